// Window scroll bars: their state, the QScrollBar widgets that show them at
// the window's edges, and the user's actions as WM_HSCROLL and WM_VSCROLL.
#include <win/controls.h>
#include <win/error.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/scrollbar.h>

#include <QScrollBar>
#include <algorithm>

#include "scrollbar_widget.h"
#include "window_ext.h"

namespace win {
namespace user {
namespace {

// Keeps the range, page, position and disabled arrows of a window's bars in its WindowExt and
// shows them through Qt widgets. A set call changes the state by applyScrollInfo, decides from it
// whether the bar shows, makes the widget on first need, sets the style bit and layout, and then
// hands the state to the widget. The user's actions travel the other way: the widget calls notify,
// which stores the track position and posts a scroll message, and the position waits for the
// program to set it. With SB_CTL the calls become SBM_ messages to the control.
class BarWidget final : public ScrollBarWidget {
  public:
    BarWidget(HWND hwnd, int bar, QWidget* parent)
        : ScrollBarWidget(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, parent),
          hwnd_(hwnd),
          bar_(bar) {}

  protected:
    void notify(WORD code, int pos) override {
        if (std::shared_ptr<WindowExt> ext = windowExt(hwnd_)) ext->bars[bar_].trackPos = pos;
        // The high word has room for 16 bits of the position, so 70000 arrives as 4464. The full
        // value stays in trackPos, where GetScrollInfo reads it with SIF_TRACKPOS.
        WPARAM wParam = code | (WPARAM(pos & 0xFFFF) << 16);
        // Posted, so the Qt event handler returns before the window procedure runs. An lParam of 0
        // marks a window's own bar; the control passes its handle there.
        PostMessageA(hwnd_, bar_ == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, wParam, 0);
    }

  private:
    HWND hwnd_;
    int bar_;
};

// Shows the state on the bar widget.
void showState(HWND hwnd, int bar) {
    std::shared_ptr<WindowExt> ext = windowExt(hwnd);
    if (!ext || !haveWidgetApplication()) return;
    ScrollBarState& s = ext->bars[bar];
    // The cast holds because createScrollBars stores a BarWidget in this field.
    if (auto* widget = static_cast<BarWidget*>(s.widget.data())) widget->showState(s);
}

// Shows or hides a bar with its style bit; the client area changes with it.
void setBarShown(HWND hwnd, int bar, bool shown, bool notify) {
    const DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    const uint8_t flag = bar == SB_HORZ ? kHorzBar : kVertBar;
    bool changed = false;
    QRect before, after;
    withWindow(hwnd, [&](Window& w) {
        before = clientArea(w);
        // Compares with the flag in w.bars, not with the style bit: SetScrollInfo may already have
        // set the style bit while the bar is still to be shown.
        changed = ((w.bars & flag) != 0) != shown;
        if (shown) {
            w.style |= bit;
            w.bars |= flag;
        } else {
            w.style &= ~bit;
            w.bars &= ~flag;
        }
        after = clientArea(w);
    });
    // Setting a position again and again on a visible bar ends here, without a new layout or a
    // WM_SIZE.
    if (!changed) return;
    layoutScrollBars(hwnd);
    refreshSurfaces(hwnd);
    // The procedure runs after the layout and outside the withWindow callback, so a WM_SIZE
    // handler finds the bars already in place.
    if (notify && before.size() != after.size()) {
        callProcedure(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                      MAKELPARAM(after.width(), after.height()));
    }
}

// Guards the index into bars: nothing but SB_HORZ and SB_VERT passes. SB_CTL with a handle that is
// no window also ends up here, since isControl refuses it, and gives ERROR_INVALID_PARAMETER.
std::shared_ptr<WindowExt> barsOf(HWND hwnd, int bar) {
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return windowExt(hwnd);
}

}  // namespace

// Makes widgets for the bars that the window's style asks for and brings w.bars in line with the
// style. It can run again for the same window: a widget that exists is kept.
void createScrollBars(HWND hwnd) noexcept {
    QWidget* widget = widgetOf(hwnd);
    std::shared_ptr<WindowExt> ext = windowExt(hwnd);
    if (widget == nullptr || !ext || ext->attached || !haveWidgetApplication()) return;
    DWORD style = 0;
    withWindow(hwnd, [&](Window& w) { style = w.style; });
    for (int bar : {SB_HORZ, SB_VERT}) {
        const bool wanted = (style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
        if (wanted && !ext->bars[bar].widget) {
            ScrollBarState& state = ext->bars[bar];
            // SetScrollInfo stores its values before the widget exists, so the default must not
            // overwrite them: a range of 0 to 50 stays, and a state with nothing set becomes 0 to
            // 100.
            if (state.min == 0 && state.max == 0 && state.page == 0)
                state.max = 100;  // the default range
            try {
                ext->bars[bar].widget = new BarWidget(hwnd, bar, widget);
            } catch (...) {
                // The function is noexcept, so the failure must end here. This bar keeps its old
                // flag, and the loop still tries the other one.
                continue;
            }
            showState(hwnd, bar);
        }
        setBarShown(hwnd, bar, wanted, false);
    }
    layoutScrollBars(hwnd);
}

void layoutScrollBars(HWND hwnd) noexcept {
    std::shared_ptr<WindowExt> ext = windowExt(hwnd);
    if (!ext || !haveWidgetApplication()) return;
    int width = 0, height = 0;
    uint8_t bars = 0;
    withWindow(hwnd, [&](Window& w) {
        width = w.width;
        height = w.height;
        bars = w.bars;
    });
    const bool h = bars & kHorzBar, v = bars & kVertBar;
    if (QScrollBar* bar = ext->bars[SB_HORZ].widget) {
        // With both bars shown, each stops kBarSize short of the corner, so they don't overlap
        // there. A bar shown alone runs along the full edge.
        bar->setGeometry(0, height - kBarSize, width - (v ? kBarSize : 0), kBarSize);
        bar->setVisible(h);
        bar->raise();
    }
    if (QScrollBar* bar = ext->bars[SB_VERT].widget) {
        bar->setGeometry(width - kBarSize, 0, kBarSize, height - (h ? kBarSize : 0));
        bar->setVisible(v);
        bar->raise();
    }
}

}  // namespace user

// SB_CTL: the scroll bar control takes the calls as its messages.
namespace {
bool isControl(HWND hwnd, int bar) {
    return bar == SB_CTL && IsWindow(hwnd);
}
}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) noexcept {
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (isControl(hwnd, bar)) {
        return int(
            SendMessageA(hwnd, SBM_SETSCROLLINFO, WPARAM(redraw), reinterpret_cast<LPARAM>(info)));
    }
    std::shared_ptr<user::WindowExt> ext = user::barsOf(hwnd, bar);
    if (!ext) return 0;
    user::ScrollBarState& s = ext->bars[bar];
    user::applyScrollInfo(s, *info);
    // SIF_DISABLENOSCROLL keeps a bar in view when the whole range fits on a page. The widget's
    // showState then disables it, because barShows is still false.
    bool shown = user::barShows(s) || (info->fMask & SIF_DISABLENOSCROLL);
    if (shown && !s.widget) {
        // createScrollBars reads the style to learn which widgets to make, so the bit has to be
        // set before the call.
        user::withWindow(
            hwnd, [&](user::Window& w) { w.style |= bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; });
        user::createScrollBars(hwnd);
    }
    user::setBarShown(hwnd, bar, shown, true);
    user::showState(hwnd, bar);
    // This is the position after clamping, which can differ from the one asked for. `ext` keeps
    // `s` alive although setBarShown may have run the window procedure.
    return s.pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) noexcept {
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (isControl(hwnd, bar)) {
        return SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0;
    }
    std::shared_ptr<user::WindowExt> ext = user::barsOf(hwnd, bar);
    if (!ext) return FALSE;
    user::readScrollInfo(ext->bars[bar], info);
    return TRUE;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) noexcept {
    SCROLLINFO info{sizeof info, SIF_RANGE, min, max, 0, 0, 0};
    // Checked beforehand because SetScrollInfo answers a position, and its 0 can mean either a
    // failure or position 0.
    if (!isControl(hwnd, bar) && !user::barsOf(hwnd, bar)) return FALSE;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) noexcept {
    SCROLLINFO info{sizeof info, SIF_RANGE, 0, 0, 0, 0, 0};
    // On failure the caller's variables stay untouched; on success a null pointer skips that end
    // of the range.
    if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
    if (min != nullptr) *min = info.nMin;
    if (max != nullptr) *max = info.nMax;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) noexcept {
    // Read before the change, since SetScrollInfo answers the new position and this call the old
    // one.
    int old = GetScrollPos(hwnd, bar);
    if (!isControl(hwnd, bar) && !user::barsOf(hwnd, bar)) return 0;
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) noexcept {
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) noexcept {
    if (bar == UINT(SB_BOTH)) {
        // Both calls finish before the results are joined, so a change to the horizontal bar
        // doesn't keep the vertical one from being set.
        BOOL h = EnableScrollBar(hwnd, SB_HORZ, arrows);
        BOOL v = EnableScrollBar(hwnd, SB_VERT, arrows);
        return h || v;
    }
    if (isControl(hwnd, int(bar))) return SendMessageA(hwnd, SBM_ENABLE_ARROWS, arrows, 0) != 0;
    std::shared_ptr<user::WindowExt> ext = user::barsOf(hwnd, int(bar));
    if (!ext || arrows > ESB_DISABLE_BOTH) return FALSE;
    // Arrows already in the wanted state count as no change and give FALSE, as in the control's
    // SBM_ENABLE_ARROWS.
    if (ext->bars[bar].arrows == arrows) return FALSE;
    ext->bars[bar].arrows = arrows;
    user::showState(hwnd, int(bar));
    return TRUE;
}

}  // namespace win
