// Labels: the window layer's "Static" class, taking clicks.
#include <forms/controls.h>
#include <win/controls.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/input.h>
#include <win/timer.h>
#include <win/update.h>
#include <win/user_qt.h>
#include <win/window.h>

#include <QFontMetrics>
#include <QLabel>
#include <cstdlib>

#include "forms_internal.h"

namespace win::forms {

// Shows a caption in a static-class window and turns mouse presses on it into events. The setters
// keep a field copy and pass the state on to the window style or, where the widget is a QLabel, to
// the widget. Changes of caption, wrapping or auto size end in fit(), which resizes the label to
// its text. Colours are not pushed: a setter repaints, and OnNotify hands them over when the
// window asks during painting. OnMessage makes Click and DblClick out of button messages.
Label::Label(Form& form, std::string name, int index, Control* container)
    : CaptionControl(form, std::move(name), index, container) {
    AttachWindow(CreateWindowExA(0, WC_STATICA, Name().c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX, 0,
                                 0, 80, 17, ParentWindow(), HMENU(ControlId()), HINSTANCE{},
                                 nullptr));
}

Label::~Label() {
    if (brush_) DeleteObject(brush_);
}

void Label::SetAlignment(int alignment) {
    if (alignment < vbLeftJustify || alignment > vbCenter) RaiseError(vbErrInvalidProperty);
    alignment_ = alignment;
    // The type bits hold a number, not separate flags, so the old value must go first: SS_CENTER
    // (1) or-ed with SS_RIGHT (2) would give 3, which is SS_ICON.
    DWORD style = DWORD(GetWindowLongA(hWnd(), GWL_STYLE)) & ~SS_TYPEMASK;
    style |= alignment == vbCenter ? SS_CENTER : alignment == vbRightJustify ? SS_RIGHT : SS_LEFT;
    SetWindowLongA(hWnd(), GWL_STYLE, LONG(style));
    if (auto* l = qobject_cast<QLabel*>(Widget())) {
        Qt::Alignment a = alignment == vbCenter         ? Qt::AlignHCenter
                          : alignment == vbRightJustify ? Qt::AlignRight
                                                        : Qt::AlignLeft;
        l->setAlignment(a | Qt::AlignTop);
    }
}

// With wrapping the width stays and only the height follows the text; without it both are
// measured.
void Label::fit() {
    if (!autoSize_) return;
    auto* l = qobject_cast<QLabel*>(Widget());
    if (l == nullptr) return;
    QFontMetrics fm(l->font());
    QString text = l->text();
    int w = 0, h = 0;
    if (wordWrap_) {
        QRect r = fm.boundingRect(QRect(0, 0, l->width(), 100000), Qt::TextWordWrap, text);
        w = l->width();
        h = r.height();
    } else {
        QRect r = fm.boundingRect(QRect(0, 0, 100000, 100000), 0, text);
        w = r.width();
        // At least one line high, so an empty caption does not flatten the label.
        h = std::max(r.height(), fm.height());
    }
    Move(Left(), Top(), ScaleXFromPixels(float(w)), ScaleYFromPixels(float(h)));
}

void Label::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    fit();
}

void Label::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    if (auto* l = qobject_cast<QLabel*>(Widget())) l->setWordWrap(wrap);
    fit();
}

void Label::SetBackColor(uint32_t color) {
    backColor_ = color;
    if (brush_) DeleteObject(brush_);
    // A non-null brush also records that a back colour was set at all; OnNotify and CopyFrom test
    // it for that.
    brush_ = CreateSolidBrush(ColorOf(color));
    InvalidateRect(hWnd(), nullptr, TRUE);
}

void Label::SetForeColor(uint32_t color) {
    foreColor_ = color;
    InvalidateRect(hWnd(), nullptr, TRUE);
}

void Label::SetBorderStyle(int style) {
    if (style < 0 || style > 1) RaiseError(vbErrInvalidProperty);
    borderStyle_ = style;
    DWORD s = DWORD(GetWindowLongA(hWnd(), GWL_STYLE)) & ~WS_BORDER;
    if (style == 1) s |= WS_BORDER;
    SetWindowLongA(hWnd(), GWL_STYLE, LONG(s));
    if (auto* l = qobject_cast<QLabel*>(Widget()))
        l->setFrameStyle(style == 1 ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
}

void Label::SetCaption(const std::string& caption) {
    CaptionControl::SetCaption(caption);
    fit();
}

void Label::CopyFrom(const Control& from) {
    CaptionControl::CopyFrom(from);
    if (auto* l = dynamic_cast<const Label*>(&from)) {
        SetAlignment(l->alignment_);
        wordWrap_ = l->wordWrap_;
        SetBorderStyle(l->borderStyle_);
        foreColor_ = l->foreColor_;
        if (l->brush_) SetBackColor(l->backColor_);
        // Comes after wordWrap_ is copied, because fit() picks its way of measuring by it.
        SetAutoSize(l->autoSize_);
        Click = l->Click.handler();
        DblClick = l->DblClick.handler();
    }
}

bool Label::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_NCHITTEST:
            // A static window without SS_NOTIFY answers HTTRANSPARENT, and the mouse messages
            // would go to the window beneath.
            result = HTCLIENT;
            return true;
        case WM_LBUTTONDOWN: {
            // The static class makes no double clicks: two presses within the
            // double-click time are one.
            uint64_t now = TimerClockNow();
            // With a limit of 500, presses at 1000 and 1300 make a double click; lastDown_ returns
            // to 0, so a press at 1500 starts a new pair.
            bool dbl = lastDown_ != 0 && now - lastDown_ <= GetDoubleClickTime();
            lastDown_ = dbl ? 0 : now;
            pressed_ = true;
            bool r = Control::OnMessage(message, wParam, lParam, result);
            if (dbl) DblClick(Index());
            return r;
        }
        case WM_LBUTTONUP: {
            bool r = Control::OnMessage(message, wParam, lParam, result);
            if (pressed_) {
                // Cleared before the handler runs, which may itself pump messages. A double click
                // gives Click, DblClick, Click.
                pressed_ = false;
                Click(Index());
            }
            return r;
        }
        default:
            return Control::OnMessage(message, wParam, lParam, result);
    }
}

bool Label::OnNotify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message != WM_CTLCOLORSTATIC) return false;
    HDC dc(static_cast<uint32_t>(wParam));
    SetTextColor(dc, ColorOf(foreColor_));
    // Without a brush the text colour is set, but the background is left to the default handling.
    if (!brush_) return false;
    SetBkColor(dc, ColorOf(backColor_));
    // The message's result is the brush the background is painted with; the label still owns it.
    result = static_cast<LRESULT>(brush_.value);
    return true;
}

}  // namespace win::forms
