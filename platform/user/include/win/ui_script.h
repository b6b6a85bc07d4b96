// For tests: a script that stands in for the user at message boxes, popup
// menus and beeps. While one is installed, MessageBoxA builds its box but
// asks the script which button, Enter or Escape the user gives it,
// TrackPopupMenu asks it which command the user chooses (and opens the
// submenus on the way to it), and MessageBeep only tells it; nothing is
// shown or heard. Use on the thread that shows the boxes and menus.
#ifndef WIN_UI_SCRIPT_H
#define WIN_UI_SCRIPT_H

#include <win/types.h>

#include <string>
#include <vector>

namespace win {

// A message box as it is shown: texts in UTF-8, buttons in their order.
struct MessageBoxButton {
    int id;            // IDOK, IDCANCEL, ...
    std::string text;  // "OK", "&Retry", ...
};
struct MessageBoxRequest {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style = 0;
    UINT icon = 0;  // the style's icon bits: MB_ICONHAND, ..., or 0
    std::vector<MessageBoxButton> buttons;
    int defaultId = 0;  // the button Enter presses
    int escapeId = 0;   // the button Escape presses; 0 when Escape does nothing
};
// What the user does to a box.
struct MessageBoxAction {
    enum Kind { Button, Enter, Escape };
    Kind kind = Enter;
    int id = 0;  // for Button: the button's id
};

struct MenuRequest {
    HMENU menu;
    HWND owner;
    int x = 0, y = 0;  // screen point
    UINT flags = 0;    // TPM_ flags
};

class UiScript {
  public:
    virtual ~UiScript() = default;
    // The user's next action on the box; asked again while an action does
    // not close it (Escape without a Cancel button, a button it lacks).
    virtual MessageBoxAction messageBoxAction(const MessageBoxRequest& box) = 0;
    // The box closed with this answer.
    virtual void messageBoxAnswered(const MessageBoxRequest& box, int answer) = 0;
    // The command the user chooses in the menu, 0 to dismiss it; asked after
    // the owner got WM_INITMENUPOPUP for the menu.
    virtual UINT menuChoice(const MenuRequest& menu) = 0;
    // The menu closed: the command chosen, or 0 (dismissed, or the command
    // was grey, disabled or not in the menu).
    virtual void menuAnswered(const MenuRequest& menu, UINT command) = 0;
    virtual void beep(UINT type) = 0;
};

// Installs the script (null: real boxes and menus again) and answers the
// one before. The caller keeps it alive while installed.
UiScript* SetUiScript(UiScript* script) noexcept;
UiScript* GetUiScript() noexcept;

}  // namespace win

#endif
