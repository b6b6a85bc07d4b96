// Events: a slot a form's code sets to handle an event of a form or a
// control, and that the run time raises. Control events carry the control's
// Index first (-1 for a control that is no element of an array), so that one
// handler serves every element of an array. Arguments a handler may change
// (Cancel, KeyCode, KeyAscii) are passed by reference.
#ifndef FORMS_EVENT_H
#define FORMS_EVENT_H

#include <forms/error.h>

#include <functional>
#include <utility>

namespace win::forms {

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event& operator=(Handler handler) {
        handler_ = std::move(handler);
        return *this;
    }
    explicit operator bool() const noexcept { return static_cast<bool>(handler_); }
    const Handler& handler() const noexcept { return handler_; }

    // Raises the event: calls the handler when one is set. An Error the
    // handler lets out goes to ReportUnhandledError, not to the caller.
    template <class... A>
    void operator()(A&&... args) const {
        if (!handler_) return;
        Handler keep = handler_;  // the handler may replace itself
        try {
            keep(std::forward<A>(args)...);
        } catch (const Error& e) {
            ReportUnhandledError(e);
        }
    }

  private:
    Handler handler_;
};

}  // namespace win::forms

#endif
