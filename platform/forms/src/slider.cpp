// Slider: a Qt slider given a window; Change when the value settles, Scroll
// while the thumb is dragged.
#include <forms/comctl.h>
#include <win/attach.h>

#include <QSlider>
#include <algorithm>

#include "comctl_internal.h"

namespace win::forms {

namespace {
// Hosts a QSlider and keeps the range, value and steps in its own members, which apply() pushes to
// the widget. User movement returns through moved(), which raises Scroll during a drag and Change
// otherwise. The pressed and released signals add a Change when a drag ends on a different value.
// The applying_ flag keeps pushed values from coming back as user input.
constexpr char kSliderClass[] = "QvSlider";
}  // namespace

Slider::Slider(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    if (!RegisterCommonClass(kSliderClass)) RaiseError(7);
    auto* slider = new QSlider(Qt::Horizontal, ParentWidget());
    slider->setTickPosition(QSlider::TicksBelow);
    HWND hwnd = AttachWidget(slider, kSliderClass, ControlId());
    // If attaching fails, the slider is deleted here before the error leaves the constructor.
    if (!hwnd) {
        delete slider;
        RaiseError(7);
    }
    // The slider is also the context object of these connections, so they end when it is
    // destroyed.
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [this, slider](int v) { moved(v, slider->isSliderDown()); });
    QObject::connect(slider, &QSlider::sliderPressed, slider, [this] { dragStart_ = value_; });
    QObject::connect(slider, &QSlider::sliderReleased, slider, [this] {
        if (value_ != dragStart_) Change(Index());
    });
    apply();
    AttachWindow(hwnd);
}

void Slider::apply() {
    auto* slider = qobject_cast<QSlider*>(Widget());
    if (!slider) return;
    // setRange() may clamp the widget's old value and emit valueChanged. With the flag set moved()
    // ignores that, so value_ is not overwritten before setValue() reads it.
    applying_ = true;
    slider->setRange(min_, max_);
    slider->setValue(value_);
    slider->setSingleStep(smallChange_);
    slider->setPageStep(largeChange_);
    slider->setTickInterval(tickFrequency_);
    applying_ = false;
}

void Slider::moved(int value, bool dragging) {
    if (applying_ || value == value_) return;
    value_ = value;
    if (dragging)
        Scroll(Index());
    else
        Change(Index());
}

void Slider::SetMin(int value) {
    min_ = value;
    // Max is pushed along so that std::clamp gets a valid range: with 0 to 10, SetMin(15) gives 15
    // to 15 and the value becomes 15.
    if (max_ < min_) max_ = min_;
    const int old = value_;
    value_ = std::clamp(value_, min_, max_);
    apply();
    if (value_ != old) Change(Index());
}

void Slider::SetMax(int value) {
    max_ = value;
    if (min_ > max_) min_ = max_;
    const int old = value_;
    value_ = std::clamp(value_, min_, max_);
    apply();
    if (value_ != old) Change(Index());
}

void Slider::SetValue(int value) {
    if (value < min_ || value > max_) RaiseError(vbErrInvalidProperty);
    if (value == value_) return;
    value_ = value;
    apply();
    // moved() stays silent during apply(), so Change is raised here, once.
    Change(Index());
}

void Slider::SetSmallChange(int value) {
    if (value < 0) RaiseError(vbErrInvalidProperty);
    smallChange_ = value;
    apply();
}

void Slider::SetLargeChange(int value) {
    if (value < 0) RaiseError(vbErrInvalidProperty);
    largeChange_ = value;
    apply();
}

void Slider::SetTickFrequency(int value) {
    if (value < 0) RaiseError(vbErrInvalidProperty);
    tickFrequency_ = value;
    apply();
}

void Slider::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    const auto* other = dynamic_cast<const Slider*>(&from);
    if (!other) return;
    // The members are written directly, since the setters would clamp against the old range and
    // could raise Change.
    min_ = other->min_;
    max_ = other->max_;
    value_ = other->value_;
    smallChange_ = other->smallChange_;
    largeChange_ = other->largeChange_;
    tickFrequency_ = other->tickFrequency_;
    Change = other->Change.handler();
    Scroll = other->Scroll.handler();
    apply();
}

}  // namespace win::forms
