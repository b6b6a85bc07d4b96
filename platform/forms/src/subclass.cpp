// The window-subclassing control over the window layer's subclass chains
// and posted messages.
#include <forms/form.h>
#include <forms/subclass.h>
#include <win/geometry.h>
#include <win/message.h>
#include <win/subclass.h>

#include <algorithm>

namespace win::forms {

namespace {
// Posted to the form's window for the deferred event: wParam the value,
// lParam the control's subclass id.
constexpr UINT kDeferredMessage = WM_APP + 0x2A31;
}  // namespace

SubClass::SubClass(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    home_ = form.hWnd();
    if (home_) AddWindow(home_);
}

// Detaches the procedure from the windows still watched. Its data argument is this object, so a
// message arriving later would otherwise use freed memory.
SubClass::~SubClass() {
    for (HWND hwnd : watched_) RemoveWindowSubclass(hwnd, &SubClass::proc, UINT_PTR(this));
}

// The copy takes over the handlers only. Windows added to the source are not carried over, and the
// copy keeps the home window its own constructor set.
void SubClass::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (const auto* s = dynamic_cast<const SubClass*>(&from)) {
        Message = s->Message.handler();
        Deferred = s->Deferred.handler();
    }
}

void SubClass::SetProperty(long id, long value) {
    switch (id) {
        case kSubClassDeferred:
            PostDeferred(value);
            return;
        case kSubClassAddWindow:
            // Going through uint32_t keeps a handle with its top bit set, which reads as a
            // negative long, from being sign-extended.
            AddWindow(HWND(uint32_t(value)));
            return;
        case kSubClassRemoveWindow:
            RemoveWindow(HWND(uint32_t(value)));
            return;
        default:
            RaiseError(438);
    }
}

void SubClass::PostDeferred(long value) {
    if (!home_ || !PostMessageA(home_, kDeferredMessage, WPARAM(value), LPARAM(UINT_PTR(this))))
        RaiseError(vbErrInvalidCall);
}

// Adding a watched window again does nothing. The handle is recorded after the subclass is
// installed, so a failed call leaves the list unchanged.
void SubClass::AddWindow(HWND hwnd) {
    if (std::find(watched_.begin(), watched_.end(), hwnd) != watched_.end()) return;
    if (!SetWindowSubclass(hwnd, &SubClass::proc, UINT_PTR(this), DWORD_PTR(this)))
        RaiseError(vbErrInvalidCall);
    watched_.push_back(hwnd);
}

void SubClass::RemoveWindow(HWND hwnd) {
    auto it = std::find(watched_.begin(), watched_.end(), hwnd);
    // The home window cannot be removed here, because deferred messages are posted to it. Unknown
    // handles are ignored.
    if (it == watched_.end() || hwnd == home_) return;
    RemoveWindowSubclass(hwnd, &SubClass::proc, UINT_PTR(this));
    watched_.erase(it);
}

LRESULT SubClass::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                       DWORD_PTR data) {
    auto* self = reinterpret_cast<SubClass*>(data);
    switch (message) {
        case kDeferredMessage:
            // Several SubClass controls can watch the same form window, so a message meant for
            // another one is passed on down the chain.
            if (UINT_PTR(lParam) != UINT_PTR(self)) break;
            self->Deferred(self->Index(), long(wParam));
            return 0;
        case WM_PAINT:
        case WM_GETMINMAXINFO:
        case WM_DROPFILES: {
            LRESULT result = 0;
            bool skip = false;
            self->Message(self->Index(), hwnd, message, wParam, lParam, result, skip);
            // The handler's result counts only if it also sets skip; otherwise the message goes on
            // and result is dropped.
            if (skip) return result;
            break;
        }
        case WM_NCDESTROY: {
            auto& w = self->watched_;
            w.erase(std::remove(w.begin(), w.end(), hwnd), w.end());
            // With home_ cleared, a later PostDeferred raises an error instead of posting to a
            // dead handle.
            if (hwnd == self->home_) self->home_ = HWND{};
            RemoveWindowSubclass(hwnd, &SubClass::proc, UINT_PTR(self));
            break;
        }
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace win::forms
