// Scroll-bar controls: the window layer's "ScrollBar" class. The bar's
// thumb moves only when the control sets it; the user's steps and drags
// arrive as WM_HSCROLL and WM_VSCROLL at the container.
#include <forms/controls.h>
#include <win/controls.h>
#include <win/scrollbar.h>
#include <win/window.h>

#include <algorithm>

#include "forms_internal.h"

namespace win::forms {

// Keeps Min, Max, Value and the step sizes in its own members and mirrors them to a system scroll
// bar through syncBar(). Program changes come in by the setters, and user actions come in by
// OnNotify(), which uses step() or the thumb cases. Both store the value and update the bar before
// raising an event, so handlers read the new value. Change marks a settled value and Scroll a
// thumb in motion.
ScrollBarControl::ScrollBarControl(Form& form, std::string name, int index, Control* container,
                                   bool vertical)
    : Control(form, std::move(name), index, container) {
    DWORD style = WS_CHILD | WS_TABSTOP | (vertical ? SBS_VERT : SBS_HORZ);
    AttachWindow(CreateWindowExA(0, WC_SCROLLBARA, "", style, 0, 0, vertical ? 16 : 120,
                                 vertical ? 120 : 16, ParentWindow(), HMENU(ControlId()),
                                 HINSTANCE{}, nullptr));
    syncBar();
}

// The bar runs from the lower to the higher of Min and Max; with Min above
// Max its positions are mirrored.
int ScrollBarControl::toBar(int value) const noexcept {
    // With Min 100 and Max 0, value 100 sits at position 0 and value 30 at position 70. The
    // mapping is its own inverse, so fromBar() uses the same sum.
    return min_ <= max_ ? value : min_ + max_ - value;
}
int ScrollBarControl::fromBar(int pos) const noexcept {
    return min_ <= max_ ? pos : min_ + max_ - pos;
}

void ScrollBarControl::syncBar() {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    si.nMin = std::min(min_, max_);
    si.nMax = std::max(min_, max_);
    // A page of 0 lets the thumb reach nMax; a page above 1 would stop it earlier.
    si.nPage = 0;
    si.nPos = toBar(value_);
    SetScrollInfo(hWnd(), SB_CTL, &si, TRUE);
}

void ScrollBarControl::SetValue(int value) {
    if (value < std::min(min_, max_) || value > std::max(min_, max_))
        RaiseError(vbErrInvalidProperty);
    // Setting the present value raises no Change, which also ends the recursion when a Change
    // handler writes the same value back.
    if (value == value_) return;
    value_ = value;
    syncBar();
    Change(Index());
}

void ScrollBarControl::SetMin(int value) {
    if (value < -32768 || value > 32767) RaiseError(vbErrInvalidProperty);
    min_ = value;
    // The value is pulled into the new range, whichever end is higher. With Max 100 and value 10,
    // SetMin(20) gives 20 and one Change; a value that already fits raises nothing.
    int held = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
    bool changed = held != value_;
    value_ = held;
    syncBar();
    if (changed) Change(Index());
}

void ScrollBarControl::SetMax(int value) {
    if (value < -32768 || value > 32767) RaiseError(vbErrInvalidProperty);
    max_ = value;
    int held = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
    bool changed = held != value_;
    value_ = held;
    syncBar();
    if (changed) Change(Index());
}

void ScrollBarControl::SetSmallChange(int value) {
    if (value < 1 || value > 32767) RaiseError(vbErrInvalidProperty);
    small_ = value;
}

void ScrollBarControl::SetLargeChange(int value) {
    if (value < 1 || value > 32767) RaiseError(vbErrInvalidProperty);
    large_ = value;
}

void ScrollBarControl::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (auto* s = dynamic_cast<const ScrollBarControl*>(&from)) {
        // Written straight to the members, because the setters would test and clamp against a
        // half-copied range and could raise Change.
        min_ = s->min_;
        max_ = s->max_;
        value_ = s->value_;
        small_ = s->small_;
        large_ = s->large_;
        syncBar();
        Change = s->Change.handler();
        Scroll = s->Scroll.handler();
    }
}

// A step of the user along the bar (towards Max for a positive delta).
void ScrollBarControl::step(int delta) {
    // With Min 100 and Max 0 the sign is -1, so a delta of 5 takes value 50 to 45, towards Max. At
    // an end of the range the clamp leaves the value alone and no Change follows.
    int sign = min_ <= max_ ? 1 : -1;
    int next = std::clamp(value_ + sign * delta, std::min(min_, max_), std::max(min_, max_));
    if (next == value_) return;
    value_ = next;
    syncBar();
    Change(Index());
}

bool ScrollBarControl::OnNotify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message != WM_HSCROLL && message != WM_VSCROLL) return false;
    result = 0;
    // The message carries only 16 bits of the position, so the bar is asked for the full track
    // position first and the message is the fallback.
    auto trackPos = [&] {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(hWnd(), SB_CTL, &si)) return si.nTrackPos;
        return int(HIWORD(wParam));
    };
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            step(-small_);
            break;
        case SB_LINEDOWN:
            step(small_);
            break;
        case SB_PAGEUP:
            step(-large_);
            break;
        case SB_PAGEDOWN:
            step(large_);
            break;
        case SB_TOP:
            // One more than the whole range is clamped to the end, so this reaches Min from any
            // value.
            step(-(std::abs(max_ - min_) + 1));
            break;
        case SB_BOTTOM:
            step(std::abs(max_ - min_) + 1);
            break;
        case SB_THUMBTRACK: {
            // The first track message of a drag saves the value. By the time the thumb is dropped
            // value_ has already followed it, so only dragStart_ can show whether the drag changed
            // anything.
            if (!dragging_) {
                dragging_ = true;
                dragStart_ = value_;
            }
            int v = fromBar(trackPos());
            if (v != value_) {
                value_ = v;
                syncBar();
            }
            Scroll(Index());
            break;
        }
        case SB_THUMBPOSITION: {
            int before = dragging_ ? dragStart_ : value_;
            dragging_ = false;
            value_ = fromBar(trackPos());
            syncBar();
            if (value_ != before) Change(Index());
            break;
        }
        case SB_ENDSCROLL:
            break;
        default:
            break;
    }
    return true;
}

}  // namespace win::forms
