// Control objects: buttons and progress controls over their messages.
#include <afx/controls.h>

namespace afx {

using namespace win;

BOOL Button::Create(LPCSTR caption, DWORD style, const RECT& rect, Wnd* parent, UINT id) noexcept {
    return CreateEx(0, WC_BUTTONA, caption, style | WS_CHILD, rect, parent, id);
}

int Button::GetCheck() const noexcept {
    return int(SendMessage(BM_GETCHECK));
}
void Button::SetCheck(int check) const noexcept {
    SendMessage(BM_SETCHECK, WPARAM(check));
}
UINT Button::GetState() const noexcept {
    return UINT(SendMessage(BM_GETSTATE));
}
void Button::SetState(BOOL pushed) const noexcept {
    SendMessage(BM_SETSTATE, WPARAM(pushed));
}

// The base draws nothing. An owner-drawn button overrides this, and OnChildNotify calls it with
// the item to paint.
void Button::DrawItem(DRAWITEMSTRUCT*) {}

// Turns a WM_DRAWITEM notification into a DrawItem call on the button itself. TRUE goes into
// result as the message's answer and back to the caller as the sign that it was handled; other
// messages take the Wnd path.
BOOL Button::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return Wnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return TRUE;
}

BOOL ProgressCtrl::Create(DWORD style, const RECT& rect, Wnd* parent, UINT id) noexcept {
    return CreateEx(0, "msctls_progress32", "", style | WS_CHILD, rect, parent, id);
}

// Both limits travel in one LPARAM, lower in the low word and upper in the high word, hence the
// short parameters: 0 and 100 make 0x00640000.
void ProgressCtrl::SetRange(short lower, short upper) const noexcept {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}
int ProgressCtrl::SetPos(int position) const noexcept {
    return int(SendMessage(PBM_SETPOS, WPARAM(position)));
}
int ProgressCtrl::GetPos() const noexcept {
    return int(SendMessage(PBM_GETPOS));
}

}  // namespace afx
