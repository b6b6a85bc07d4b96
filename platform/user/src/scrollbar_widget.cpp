// The Qt scroll bar of windows' bars and of the scroll bar control.
#include "scrollbar_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace win::user {

// Makes a Qt scroll bar whose position belongs to the program. showState loads the state into the
// widget, while the user's actions arrive by Qt signals and mouse events and leave as SB_ codes
// through notify. After an action the thumb goes back to `stored`, unless it is being dragged. The
// free functions at the end keep the state itself in order, with the page no larger than the range
// and the position between min and lastPos.
ScrollBarWidget::ScrollBarWidget(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setTracking(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { acted(action); });
    // Without tracking a drag moves the thumb only.
    connect(this, &QAbstractSlider::sliderMoved, this,
            [this](int pos) { notify(SB_THUMBTRACK, pos); });
    connect(this, &QAbstractSlider::sliderReleased, this,
            [this] { notify(SB_THUMBPOSITION, sliderPosition()); });
}

void ScrollBarWidget::showState(const ScrollBarState& s) {
    // While the thumb is held, setValue can emit sliderMoved, which would come back to the program
    // as an SB_THUMBTRACK of its own making.
    QSignalBlocker block(this);
    // Qt's maximum is the last thumb position, not the end of the range: 0 to 100 with a page of
    // 10 gives 0 to 91.
    setRange(s.min, lastPos(s));
    setPageStep(std::max<int>(int(s.page), 1));
    stored = s.pos;
    setValue(s.pos);
    arrows = s.arrows;
    setEnabled(s.arrows != ESB_DISABLE_BOTH && barShows(s));
    update();
}

void ScrollBarWidget::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QStyle::SubControl part = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option,
                                                             event->position().toPoint(), this);
    if ((part == QStyle::SC_ScrollBarSubLine && (arrows & ESB_DISABLE_LTUP)) ||
        (part == QStyle::SC_ScrollBarAddLine && (arrows & ESB_DISABLE_RTDN))) {
        event->accept();
        // The release that belongs to this press must be swallowed too, or the program would get
        // SB_ENDSCROLL without a scroll before it.
        ignoring_ = true;
        return;
    }
    QScrollBar::mousePressEvent(event);
}

void ScrollBarWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (ignoring_) {
        ignoring_ = false;
        event->accept();
        return;
    }
    QScrollBar::mouseReleaseEvent(event);
    // Sent after the base handler, which emits sliderReleased at the end of a drag, so
    // SB_THUMBPOSITION comes before SB_ENDSCROLL.
    notify(SB_ENDSCROLL, 0);
}

void ScrollBarWidget::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    // With both arrows disabled showState has disabled the whole widget, so Qt has already drawn
    // it that way.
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
    // The style draws the complete bar again; the clip lets just the disabled arrow through.
    painter.setClipRect(area);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

void ScrollBarWidget::acted(int action) {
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
    // Qt emits actionTriggered before it takes the slider position over as the value, so resetting
    // it here cancels the move. If the program set a position during notify, `stored` already
    // holds the new one.
    setSliderPosition(stored);  // the window moves the bar, not the user
}

bool barShows(const ScrollBarState& s) {
    // A range of 0 to 9 has ten units: a page of 9 shows the bar, a page of 10 doesn't. The 64-bit
    // subtraction keeps a very wide range from overflowing.
    return s.max > s.min && int64_t(s.page) <= int64_t(s.max) - s.min;
}

int lastPos(const ScrollBarState& s) {
    // At the last position the page ends exactly at max: 0 to 100 with a page of 10 gives 91.
    // Pages of 0 and 1 both give max.
    return std::max(s.min, int(int64_t(s.max) - std::max<int64_t>(int64_t(s.page) - 1, 0)));
}

int applyScrollInfo(ScrollBarState& s, const SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) {
        s.min = info.nMin;
        s.max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE) s.page = info.nPage;
    int64_t span = int64_t(s.max) - s.min + 1;
    // A page of 25 on 0 to 9 becomes 10. The cast loses nothing, since span is below a UINT value
    // here.
    if (int64_t(s.page) > span) s.page = UINT(span);
    if (info.fMask & SIF_POS) s.pos = info.nPos;
    // Runs without SIF_POS as well, because a smaller range or larger page can leave the old
    // position outside. lastPos is never below min, which std::clamp requires.
    s.pos = std::clamp(s.pos, s.min, lastPos(s));
    return s.pos;
}

void readScrollInfo(const ScrollBarState& s, SCROLLINFO* info) {
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.min;
        info->nMax = s.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = s.page;
    if (info->fMask & SIF_POS) info->nPos = s.pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.trackPos;
}

}  // namespace win::user
