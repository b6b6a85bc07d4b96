// SpinButton: an up arrow over a down arrow; a left press on one raises
// SpinUp or SpinDown.
#include <forms/comctl.h>
#include <win/attach.h>
#include <win/input.h>
#include <win/message.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWidget>

#include "comctl_internal.h"

namespace win::forms {

namespace {

// Paints two arrow halves on a Qt widget and turns left presses into events. OnMessage() picks the
// half from the y position, marks it in the view and raises SpinUp or SpinDown. The view draws the
// marked half without its raised edge until a mouse release clears the mark.
constexpr char kSpinClass[] = "QvSpinButton";

class SpinView : public QWidget {
  public:
    // WA_OpaquePaintEvent stops Qt from clearing the background first, so the two halves together
    // must fill the whole widget.
    explicit SpinView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    // The half pressed: 1 up, -1 down, 0 none.
    int pressed = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int half = height() / 2;
        // With an odd height the lower half gets the extra row: 17 splits into 8 and 9.
        const QRect up(0, 0, width(), half), down(0, half, width(), height() - half);
        for (int side : {1, -1}) {
            const QRect& r = side == 1 ? up : down;
            p.fillRect(r, kFace);
            DrawEdge3D(p, r, pressed != side);
            const QPoint c = r.center();
            // d flips the arrow: at -1 the base lies one pixel below the centre and the tip two
            // above it, and at 1 the other way round.
            const int d = side == 1 ? -1 : 1;
            QPolygon glyph;
            glyph << QPoint(c.x() - 3, c.y() - d) << QPoint(c.x() + 3, c.y() - d)
                  << QPoint(c.x(), c.y() + 2 * d);
            p.setPen(isEnabled() ? QColor(Qt::black) : kShadow);
            p.setBrush(p.pen().color());
            p.drawPolygon(glyph);
            p.setBrush(Qt::NoBrush);
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        pressed = 0;
        update();
    }
};

}  // namespace

SpinButton::SpinButton(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    if (!RegisterCommonClass(kSpinClass)) RaiseError(7);
    auto* view = new SpinView(ParentWidget());
    HWND hwnd = AttachWidget(view, kSpinClass, ControlId());
    if (!hwnd) {
        delete view;
        RaiseError(7);
    }
    AttachWindow(hwnd);
}

bool SpinButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const bool taken = Control::OnMessage(message, wParam, lParam, result);
    // One event is raised for each press, after the base class has handled the message.
    if (message == WM_LBUTTONDOWN) {
        auto* view = dynamic_cast<SpinView*>(Widget());
        const int y = GET_Y_LPARAM(lParam);
        // Splits at the same half height as paintEvent(), so the half that reacts is the half that
        // was drawn. Without a view the press counts as up.
        const bool up = !view || y < view->height() / 2;
        if (view) {
            // Marked before the event is raised; mouseReleaseEvent() sets it back to 0.
            view->pressed = up ? 1 : -1;
            view->update();
        }
        if (up)
            SpinUp(Index());
        else
            SpinDown(Index());
    }
    return taken;
}

void SpinButton::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (const auto* other = dynamic_cast<const SpinButton*>(&from)) {
        SpinUp = other->SpinUp.handler();
        SpinDown = other->SpinDown.handler();
    }
}

}  // namespace win::forms
