// What the common controls share: window classes, units and drawing.
#include <forms/comctl.h>
#include <forms/form.h>
#include <win/attach.h>
#include <win/geometry.h>
#include <win/window.h>

#include <QHelpEvent>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QToolTip>
#include <mutex>
#include <set>

#include "comctl_internal.h"

namespace win::forms {

// Gives the common controls their window classes, unit conversions and simple drawing. A class
// name enters the set only after RegisterClassA succeeds, so a failed registration is tried again
// on the next call, and the lock keeps two threads from registering the same name. The conversions
// use the scale of the control's container, or the form's when there is none, which are the units
// the control's own position is kept in.
bool RegisterCommonClass(LPCSTR className) noexcept {
    static std::mutex lock;
    static std::set<std::string> registered;
    std::lock_guard guard(lock);
    if (registered.count(className)) return true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefAttachedProcA;
    wc.lpszClassName = className;
    if (!RegisterClassA(&wc)) return false;
    registered.insert(className);
    return true;
}

float ScaleXOf(const Control& c, int px) noexcept {
    return c.Container() ? c.Container()->ScaleXFromPixels(float(px))
                         : c.Parent().ScaleXFromPixels(float(px));
}

float ScaleYOf(const Control& c, int py) noexcept {
    return c.Container() ? c.Container()->ScaleYFromPixels(float(py))
                         : c.Parent().ScaleYFromPixels(float(py));
}

int PixelsXOf(const Control& c, float x) noexcept {
    const float px =
        c.Container() ? c.Container()->PixelsFromScaleX(x) : c.Parent().PixelsFromScaleX(x);
    // A half goes to the even neighbour: 10.5 gives 10 and 11.5 gives 12.
    return RoundHalfEven(static_cast<double>(px));
}

int PixelsYOf(const Control& c, float y) noexcept {
    const float py =
        c.Container() ? c.Container()->PixelsFromScaleY(y) : c.Parent().PixelsFromScaleY(y);
    return RoundHalfEven(static_cast<double>(py));
}

void ResizeWindow(const Control& c, int width, int height) noexcept {
    if (c.hWnd())
        SetWindowPos(c.hWnd(), HWND{}, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DrawEdge3D(QPainter& p, const QRect& r, bool raised) {
    const QColor& lt = raised ? kHighlight : kShadow;
    const QColor& rb = raised ? kShadow : kHighlight;
    p.setPen(lt);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    // Drawn last, so the top-right and bottom-left corner pixels, which both pairs of lines cover,
    // take this colour.
    p.setPen(rb);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

bool ShowPieceTip(QWidget& widget, const QHelpEvent& event, const std::string& tip) {
    if (tip.empty()) return false;
    QToolTip::showText(event.globalPos(), TextOf(tip), &widget);
    return true;
}

QString TextOf(const std::string& text) {
    // The length is passed along, so a NUL inside the text does not cut it short.
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace win::forms
