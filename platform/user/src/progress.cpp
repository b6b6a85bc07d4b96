// The progress control "msctls_progress32": a Qt progress bar given a
// window, its range and position set by PBM_ messages.
#include <win/update.h>

#include <QProgressBar>
#include <algorithm>

#include "controls_internal.h"

namespace win {
namespace user {
namespace {

// Keeps each progress control's range and position and mirrors them into a QProgressBar, so PBM_
// messages are answered from this data and not from the widget. WM_NCCREATE attaches the data and
// WM_CREATE pushes its starting values to the bar. Later range and position changes end in setPos,
// which clamps the position and calls show. WM_NCDESTROY drops the data after the default
// handling.
struct ProgressData : ControlData {
    int min = 0, max = 100, pos = 0;
};

void show(HWND hwnd, const ProgressData& d) {
    if (auto* bar = controlWidget<QProgressBar>(hwnd)) {
        bar->setRange(d.min, std::max(d.min, d.max));
        bar->setValue(d.pos);
    }
}

LRESULT setPos(HWND hwnd, ProgressData& d, int pos) {
    const int old = d.pos;
    // std::clamp needs its low bound not above its high one. With min 50 and max 10 the upper
    // bound becomes 50, so the position ends at 50.
    d.pos = std::clamp(pos, d.min, std::max(d.min, d.max));
    show(hwnd, d);
    return old;
}

}  // namespace

QWidget* progressWidget(HWND, QWidget* parent, DWORD) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

LRESULT progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    ControlCall call;
    LRESULT result = 0;
    if (commonControlMessage(hwnd, message, wParam, lParam, &result)) return result;
    std::shared_ptr<ProgressData> d = controlAs<ProgressData>(hwnd);
    switch (message) {
        case WM_NCCREATE:
            try {
                if (!setControlData(hwnd, std::make_shared<ProgressData>())) return FALSE;
            } catch (...) {
                return FALSE;
            }
            return DefAttachedProcA(hwnd, message, wParam, lParam);
        case WM_CREATE:
            if (d) show(hwnd, *d);
            return 0;
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            if (!d) return 0;
            const LRESULT old = MAKELRESULT(UINT(d->min), UINT(d->max));
            if (message == PBM_SETRANGE) {
                // Both limits are unsigned 16-bit halves here: an lParam of 0x00C80032 gives 50 to
                // 200.
                d->min = LOWORD(uintptr_t(lParam));
                d->max = HIWORD(uintptr_t(lParam));
            } else {
                d->min = int(wParam);
                d->max = int(lParam);
            }
            // Clamps the kept position to the new range: 80 becomes 50 under 0 to 50.
            setPos(hwnd, *d, d->pos);
            return old;
        }
        case PBM_SETPOS:
            return d ? setPos(hwnd, *d, int(wParam)) : 0;
        case PBM_DELTAPOS:
            return d ? setPos(hwnd, *d, d->pos + int(wParam)) : 0;
        case PBM_GETPOS:
            return d ? d->pos : 0;
        case WM_PAINT:
            // Without this the update region stays and takePaint produces WM_PAINT again.
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_NCDESTROY:
            result = DefAttachedProcA(hwnd, message, wParam, lParam);
            setControlData(hwnd, nullptr);
            return result;
        default:
            return DefAttachedProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace user
}  // namespace win
