// The window-subclassing control: it watches its form's window and every
// window added through property 14 (removed through property 15). For
// WM_PAINT (15), WM_GETMINMAXINFO (36) and WM_DROPFILES (563) it raises
// Message before the window's own handling; the handler may set the result
// and the skip flag (skip: the result is the answer and the window's own
// handling does not run). Setting property 7 to a value raises Deferred
// with that value later, from the message loop, never inside the setter.
#ifndef FORMS_SUBCLASS_H
#define FORMS_SUBCLASS_H

#include <forms/control.h>
#include <win/subclass.h>
#include <win/types.h>

#include <vector>

namespace win::forms {

// Dispatch numbers of the control's properties.
inline constexpr long kSubClassDeferred = 7;
inline constexpr long kSubClassAddWindow = 14;
inline constexpr long kSubClassRemoveWindow = 15;

class SubClass : public Control {
  public:
    SubClass(Form& form, std::string name, int index = -1, Control* container = nullptr);
    ~SubClass() override;

    // Property 7, 14 or 15 (a window handle's value for 14 and 15); any
    // other raises error 438.
    void SetProperty(long id, long value);
    void PostDeferred(long value);
    void AddWindow(HWND hwnd);
    void RemoveWindow(HWND hwnd);
    const std::vector<HWND>& Windows() const noexcept { return watched_; }

    Event<int /*Index*/, HWND /*hWnd*/, UINT /*Msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
          LRESULT& /*Result*/, bool& /*Skip*/>
        Message;
    Event<int /*Index*/, long /*Value*/> Deferred;

    void CopyFrom(const Control& from) override;

  private:
    static LRESULT proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                        DWORD_PTR self);
    HWND home_{};
    std::vector<HWND> watched_;
};

}  // namespace win::forms

#endif
