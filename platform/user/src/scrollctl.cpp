// SCROLLBAR: the scroll bar control, a Qt scroll bar given a window. The
// scroll bar calls with SB_CTL reach it as SBM_ messages; the user's
// actions go to its parent as WM_HSCROLL or WM_VSCROLL with its handle.
#include <win/paint.h>
#include <win/update.h>
#include <win/winstate.h>

#include "controls_internal.h"
#include "scrollbar_widget.h"

namespace win {
namespace user {
namespace {

// Runs the scroll bar control: the window procedure keeps a ScrollData, and a ControlBar shows it.
// WM_NCCREATE makes the data and WM_CREATE shows it for the first time; later the SBM_ messages
// that set values change it through applyScrollInfo and show it again. The user's actions reach
// the parent through notify, and the thumb moves for good when the program answers with a new
// position. WM_NCDESTROY gives the data up.
struct ScrollData : ControlData {
    ScrollBarState state;
    bool vertical = false;
};

class ControlBar final : public ScrollBarWidget {
  public:
    ControlBar(HWND hwnd, QWidget* parent, bool vertical)
        : ScrollBarWidget(vertical ? Qt::Vertical : Qt::Horizontal, parent), hwnd_(hwnd) {
        // Replaces the NoFocus of the base class, so a click can give the control the keyboard
        // focus.
        setFocusPolicy(Qt::ClickFocus);
    }

  protected:
    void notify(WORD code, int pos) override {
        std::shared_ptr<ScrollData> d = controlAs<ScrollData>(hwnd_);
        HWND parent = GetParent(hwnd_);
        // Without a parent there is no window to tell, and without data no direction to choose the
        // message by.
        if (!d || !parent) return;
        d->state.trackPos = pos;
        const UINT message = d->vertical ? WM_VSCROLL : WM_HSCROLL;
        const WPARAM wParam = code | (WPARAM(pos & 0xFFFF) << 16);
        const LPARAM lParam = static_cast<LPARAM>(hwnd_.value);
        // Sent, not posted: the parent's handler has finished when notify returns, so acted puts
        // the thumb at the position the parent has just set. The handle in lParam tells the parent
        // which control it was.
        SendMessageA(parent, message, wParam, lParam);
    }

  private:
    HWND hwnd_;
};

void show(HWND hwnd, ScrollData& d) {
    if (auto* bar = controlWidget<ControlBar>(hwnd)) bar->showState(d.state);
}

}  // namespace

QWidget* scrollBarWidget(HWND hwnd, QWidget* parent, DWORD style) {
    return new ControlBar(hwnd, parent, (style & SBS_VERT) != 0);
}

LRESULT scrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    ControlCall call;
    LRESULT result = 0;
    if (commonControlMessage(hwnd, message, wParam, lParam, &result)) return result;
    // This can be null, for example at WM_NCCREATE before the data is stored, so the cases that
    // use it test it first.
    std::shared_ptr<ScrollData> d = controlAs<ScrollData>(hwnd);
    switch (message) {
        case WM_NCCREATE: {
            try {
                auto data = std::make_shared<ScrollData>();
                auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
                // The direction is kept with the data, because notify needs it to choose between
                // WM_VSCROLL and WM_HSCROLL.
                data->vertical = cs != nullptr && (cs->style & SBS_VERT);
                data->state.max = 100;  // the default range
                if (!setControlData(hwnd, data)) return FALSE;
            } catch (...) {
                // FALSE at WM_NCCREATE makes the window's creation fail. The exception must not
                // leave this noexcept procedure.
                return FALSE;
            }
            return DefAttachedProcA(hwnd, message, wParam, lParam);
        }
        case WM_CREATE:
            if (d) show(hwnd, *d);
            return 0;
        case SBM_SETSCROLLINFO: {
            auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
            if (!d || info == nullptr) return 0;
            applyScrollInfo(d->state, *info);
            show(hwnd, *d);
            // Answers the new, clamped position, while SBM_SETPOS answers the old one.
            return d->state.pos;
        }
        case SBM_GETSCROLLINFO: {
            auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
            if (!d || info == nullptr) return FALSE;
            readScrollInfo(d->state, info);
            return TRUE;
        }
        case SBM_SETPOS: {
            if (!d) return 0;
            const int old = d->state.pos;
            SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, int(wParam), 0};
            applyScrollInfo(d->state, info);
            show(hwnd, *d);
            return old;
        }
        case SBM_GETPOS:
            return d ? d->state.pos : 0;
        case SBM_SETRANGE: {
            if (!d) return FALSE;
            // Goes through the same rules as SetScrollInfo: a range of 10 to 5 becomes 10 to 10,
            // and the position is moved into it.
            SCROLLINFO info{sizeof info, SIF_RANGE, int(wParam), int(lParam), 0, 0, 0};
            applyScrollInfo(d->state, info);
            show(hwnd, *d);
            return TRUE;
        }
        case SBM_GETRANGE:
            if (!d) return 0;
            // Either pointer may be null; that end of the range is then left out.
            if (auto* min = reinterpret_cast<int*>(wParam)) *min = d->state.min;
            if (auto* max = reinterpret_cast<int*>(lParam)) *max = d->state.max;
            return 0;
        case SBM_ENABLE_ARROWS:
            if (!d || wParam > ESB_DISABLE_BOTH || d->state.arrows == UINT(wParam)) return FALSE;
            d->state.arrows = UINT(wParam);
            show(hwnd, *d);
            return TRUE;
        case WM_PAINT:
            if (HDC dc = GetDC(hwnd)) {
                // The program still gets its WM_CTLCOLORSCROLLBAR, but the answer isn't used here,
                // as the Qt widget draws the bar.
                askColours(hwnd, WM_CTLCOLORSCROLLBAR, dc);
                ReleaseDC(hwnd, dc);
            }
            // No BeginPaint runs here, so the area must be validated by hand, or WM_PAINT would
            // keep coming.
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_NCDESTROY:
            // The default handling comes first, while the control's data is still in place.
            result = DefAttachedProcA(hwnd, message, wParam, lParam);
            setControlData(hwnd, nullptr);
            return result;
        default:
            return DefAttachedProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace user
}  // namespace win
