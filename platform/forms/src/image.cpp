// Image controls: a picture shown at its size, or stretched to the control.
#include <forms/controls.h>
#include <win/controls.h>
#include <win/input.h>
#include <win/window.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "forms_internal.h"

namespace win::forms {

// Shows a picture in a static window through its QLabel. SetPicture, SetStretch and CopyFrom store
// their values and then go through show, which alone updates the label. Without stretch the
// control takes the picture's size; with it the picture is scaled to the control. Mouse messages
// reach Control first, and Click or DblClick is raised after that.
Image::Image(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    AttachWindow(CreateWindowExA(0, WC_STATICA, "", WS_CHILD | SS_LEFT, 0, 0, 32, 32,
                                 ParentWindow(), HMENU(ControlId()), HINSTANCE{}, nullptr));
}

void Image::show() {
    auto* l = qobject_cast<QLabel*>(Widget());
    if (l == nullptr) return;
    l->setScaledContents(stretch_);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No picture clears the label but leaves the control's size as it was.
    if (picture_.IsEmpty()) {
        l->setPixmap(QPixmap());
        return;
    }
    l->setPixmap(QPixmap::fromImage(picture_.Image()));
    if (!stretch_)
        Move(Left(), Top(), ScaleXFromPixels(float(picture_.PixelWidth())),
             ScaleYFromPixels(float(picture_.PixelHeight())));
}

void Image::SetPicture(const forms::Picture& picture) {
    picture_ = picture;
    show();
}

void Image::SetStretch(bool stretch) {
    stretch_ = stretch;
    show();
}

void Image::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (auto* i = dynamic_cast<const Image*>(&from)) {
        // Set before SetPicture, whose show would otherwise use the old value and might resize a
        // stretched control.
        stretch_ = i->stretch_;
        SetPicture(i->picture_);
        Click = i->Click.handler();
        DblClick = i->DblClick.handler();
    }
}

bool Image::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        // A plain static window answers HTTRANSPARENT, which would pass the mouse to the window
        // beneath.
        case WM_NCHITTEST:
            result = HTCLIENT;
            return true;
        case WM_LBUTTONUP: {
            bool r = Control::OnMessage(message, wParam, lParam, result);
            Click(Index());
            return r;
        }
        case WM_LBUTTONDBLCLK: {
            bool r = Control::OnMessage(message, wParam, lParam, result);
            DblClick(Index());
            return r;
        }
        default:
            return Control::OnMessage(message, wParam, lParam, result);
    }
}

}  // namespace win::forms
