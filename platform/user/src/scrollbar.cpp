// Window scroll bars: their state, the QScrollBar widgets that show them at
// the window's edges, and the user's actions as WM_HSCROLL and WM_VSCROLL.
#include <win/error.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/scrollbar.h>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

class BarWidget final : public QScrollBar {
  public:
    BarWidget(HWND hwnd, int bar, QWidget* parent)
        : QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, parent),
          hwnd_(hwnd),
          bar_(bar) {
        setTracking(false);
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractSlider::actionTriggered, this,
                [this](int action) { acted(action); });
        // Without tracking a drag moves the thumb only.
        connect(this, &QAbstractSlider::sliderMoved, this,
                [this](int pos) { notify(SB_THUMBTRACK, pos); });
        connect(this, &QAbstractSlider::sliderReleased, this,
                [this] { notify(SB_THUMBPOSITION, sliderPosition()); });
    }
    UINT arrows = ESB_ENABLE_BOTH;
    int stored = 0;  // the position the window set

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        QStyle::SubControl part = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option,
                                                                 event->position().toPoint(), this);
        if ((part == QStyle::SC_ScrollBarSubLine && (arrows & ESB_DISABLE_LTUP)) ||
            (part == QStyle::SC_ScrollBarAddLine && (arrows & ESB_DISABLE_RTDN))) {
            event->accept();
            ignoring_ = true;
            return;
        }
        QScrollBar::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (ignoring_) {
            ignoring_ = false;
            event->accept();
            return;
        }
        QScrollBar::mouseReleaseEvent(event);
        notify(SB_ENDSCROLL, 0);
    }
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (arrows == ESB_ENABLE_BOTH || arrows == ESB_DISABLE_BOTH) return;
        // A disabled arrow is drawn again as a disabled bar draws it.
        QStyleOptionSlider option;
        initStyleOption(&option);
        QStyle::SubControl part =
            (arrows & ESB_DISABLE_LTUP) ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine;
        QRect area = style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
        option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Disabled);
        QPainter painter(this);
        painter.setClipRect(area);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    }

  private:
    void acted(int action) {
        switch (action) {
            case SliderSingleStepAdd:
                notify(SB_LINEDOWN, 0);
                break;
            case SliderSingleStepSub:
                notify(SB_LINEUP, 0);
                break;
            case SliderPageStepAdd:
                notify(SB_PAGEDOWN, 0);
                break;
            case SliderPageStepSub:
                notify(SB_PAGEUP, 0);
                break;
            case SliderToMinimum:
                notify(SB_TOP, 0);
                break;
            case SliderToMaximum:
                notify(SB_BOTTOM, 0);
                break;
            case SliderMove:
                if (isSliderDown()) return;  // the thumb follows the pointer
                break;
            default:
                break;
        }
        setSliderPosition(stored);  // the window moves the bar, not the user
    }
    void notify(WORD code, int pos) {
        if (std::shared_ptr<WindowExt> ext = windowExt(hwnd_)) ext->bars[bar_].trackPos = pos;
        WPARAM wParam = code | (WPARAM(pos & 0xFFFF) << 16);
        PostMessageA(hwnd_, bar_ == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, wParam, 0);
    }

    HWND hwnd_;
    int bar_;
    bool ignoring_ = false;
};

bool shows(const ScrollBarState& s) {
    return s.max > s.min && int64_t(s.page) <= int64_t(s.max) - s.min;
}

int lastPos(const ScrollBarState& s) {
    return std::max(s.min, int(int64_t(s.max) - std::max<int64_t>(int64_t(s.page) - 1, 0)));
}

// Shows the state on the bar widget.
void showState(HWND hwnd, int bar) {
    std::shared_ptr<WindowExt> ext = windowExt(hwnd);
    if (!ext || !haveWidgetApplication()) return;
    ScrollBarState& s = ext->bars[bar];
    auto* widget = static_cast<BarWidget*>(s.widget.data());
    if (widget == nullptr) return;
    QSignalBlocker block(widget);
    widget->setRange(s.min, lastPos(s));
    widget->setPageStep(std::max<int>(int(s.page), 1));
    widget->stored = s.pos;
    widget->setValue(s.pos);
    widget->arrows = s.arrows;
    widget->setEnabled(s.arrows != ESB_DISABLE_BOTH && shows(s));
    widget->update();
}

// Shows or hides a bar with its style bit; the client area changes with it.
void setBarShown(HWND hwnd, int bar, bool shown, bool notify) {
    const DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    const uint8_t flag = bar == SB_HORZ ? kHorzBar : kVertBar;
    bool changed = false;
    QRect before, after;
    withWindow(hwnd, [&](Window& w) {
        before = clientArea(w);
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
    if (!changed) return;
    layoutScrollBars(hwnd);
    refreshSurfaces(hwnd);
    if (notify && before.size() != after.size()) {
        callProcedure(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                      MAKELPARAM(after.width(), after.height()));
    }
}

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
            if (state.min == 0 && state.max == 0 && state.page == 0)
                state.max = 100;  // the default range
            try {
                ext->bars[bar].widget = new BarWidget(hwnd, bar, widget);
            } catch (...) {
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

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL) noexcept {
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<user::WindowExt> ext = user::barsOf(hwnd, bar);
    if (!ext) return 0;
    user::ScrollBarState& s = ext->bars[bar];
    if (info->fMask & SIF_RANGE) {
        s.min = info->nMin;
        s.max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) s.page = info->nPage;
    int64_t span = int64_t(s.max) - s.min + 1;
    if (int64_t(s.page) > span) s.page = UINT(span);
    if (info->fMask & SIF_POS) s.pos = info->nPos;
    s.pos = std::clamp(s.pos, s.min, user::lastPos(s));
    bool shown = user::shows(s) || (info->fMask & SIF_DISABLENOSCROLL);
    if (shown && !s.widget) {
        user::withWindow(
            hwnd, [&](user::Window& w) { w.style |= bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; });
        user::createScrollBars(hwnd);
    }
    user::setBarShown(hwnd, bar, shown, true);
    user::showState(hwnd, bar);
    return s.pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) noexcept {
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<user::WindowExt> ext = user::barsOf(hwnd, bar);
    if (!ext) return FALSE;
    const user::ScrollBarState& s = ext->bars[bar];
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.min;
        info->nMax = s.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = s.page;
    if (info->fMask & SIF_POS) info->nPos = s.pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.trackPos;
    return TRUE;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) noexcept {
    SCROLLINFO info{sizeof info, SIF_RANGE, min, max, 0, 0, 0};
    if (!user::barsOf(hwnd, bar)) return FALSE;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) noexcept {
    SCROLLINFO info{sizeof info, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
    if (min != nullptr) *min = info.nMin;
    if (max != nullptr) *max = info.nMax;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) noexcept {
    std::shared_ptr<user::WindowExt> ext = user::barsOf(hwnd, bar);
    if (!ext) return 0;
    int old = ext->bars[bar].pos;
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
        BOOL h = EnableScrollBar(hwnd, SB_HORZ, arrows);
        BOOL v = EnableScrollBar(hwnd, SB_VERT, arrows);
        return h || v;
    }
    std::shared_ptr<user::WindowExt> ext = user::barsOf(hwnd, int(bar));
    if (!ext || arrows > ESB_DISABLE_BOTH) return FALSE;
    if (ext->bars[bar].arrows == arrows) return FALSE;
    ext->bars[bar].arrows = arrows;
    user::showState(hwnd, int(bar));
    return TRUE;
}

}  // namespace win
