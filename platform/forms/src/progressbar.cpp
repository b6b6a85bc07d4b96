// ProgressBar: the window layer's progress control with Min, Max and Value.
#include <forms/comctl.h>
#include <win/controls.h>
#include <win/message.h>
#include <win/window.h>

#include "comctl_internal.h"

namespace win::forms {

// Wraps the system progress bar and keeps Min, Max and Value as floats. The setters check a new
// number, store it and call apply(), which rounds all three and sends them to the window. They
// keep min_ below max_ and value_ between the two.
ProgressBar::ProgressBar(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    HWND hwnd = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 0, 0, ParentWindow(),
                                HMENU(ControlId()), HINSTANCE{}, nullptr);
    AttachWindow(hwnd);
    apply();
}

void ProgressBar::apply() {
    if (!hWnd()) return;
    // The range goes first, because the bar limits a position to the range it has at that moment.
    SendMessageA(hWnd(), PBM_SETRANGE32, WPARAM(RoundHalfEven(min_)), LPARAM(RoundHalfEven(max_)));
    SendMessageA(hWnd(), PBM_SETPOS, WPARAM(RoundHalfEven(value_)), 0);
}

void ProgressBar::SetMin(float value) {
    if (value >= max_) RaiseError(vbErrInvalidProperty);
    min_ = value;
    // With a value of 10 and Max 100, SetMin(20) lifts the value to 20.
    if (value_ < min_) value_ = min_;
    apply();
}

void ProgressBar::SetMax(float value) {
    if (value <= min_) RaiseError(vbErrInvalidProperty);
    max_ = value;
    if (value_ > max_) value_ = max_;
    apply();
}

void ProgressBar::SetValue(float value) {
    if (value < min_ || value > max_) RaiseError(vbErrInvalidProperty);
    value_ = value;
    apply();
}

void ProgressBar::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (const auto* other = dynamic_cast<const ProgressBar*>(&from)) {
        min_ = other->min_;
        max_ = other->max_;
        value_ = other->value_;
        apply();
    }
}

}  // namespace win::forms
