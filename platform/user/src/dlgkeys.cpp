// The dialog keyboard: tab and group navigation, Enter, Escape,
// mnemonics and F1.
#include <strings.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/input.h>
#include <win/msgbox.h>
#include <win/winstate.h>

#include <algorithm>
#include <cctype>

#include "controls_internal.h"
#include "dialog_internal.h"

namespace win {
namespace user {
namespace {

// Turns key messages into dialog navigation. IsDialogMessageA sends key presses to keyDown and
// characters to the mnemonic search; what neither uses is translated and dispatched as usual. Each
// control is asked through WM_GETDLGCODE which keys it wants, and its answer comes before most
// dialog keys. Tab order is the flattened child list with nested control parents opened, while the
// arrow keys stay among siblings bounded by WS_GROUP. All of it works on the live window styles
// and the current focus, with no state of its own.
DWORD styleOf(HWND hwnd) {
    return DWORD(GetWindowLongA(hwnd, GWL_STYLE));
}

std::vector<HWND> childrenOf(HWND hwnd) {
    std::vector<HWND> children;
    // Works on a copy, since messages sent while walking the list may create or destroy windows.
    // An unknown handle gives an empty list.
    withWindow(hwnd, [&](Window& w) { children = w.children; });
    return children;
}

void collect(HWND parent, std::vector<HWND>& out, int depth) {
    for (HWND child : childrenOf(parent)) {
        out.push_back(child);
        const bool nested = (GetWindowLongA(child, GWL_EXSTYLE) & LONG(WS_EX_CONTROLPARENT)) != 0;
        // A nested container is listed itself, directly before its children. The depth limit
        // bounds the recursion: windows at depth 8 are listed but not opened.
        if (nested && depth < 8) collect(child, out, depth + 1);
    }
}

// Visible and enabled by its own style and its parents' up to the dialog
// (which may not be shown yet).
bool usable(HWND hwnd) {
    for (HWND h = hwnd; h; h = GetParent(h)) {
        const DWORD style = styleOf(h);
        if (!(style & WS_CHILD)) break;
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return false;
        // Stops before a top-level dialog's own style is tested, as createDialog keeps the dialog
        // hidden while it looks for the first tab stop.
        if (!(GetWindowLongA(GetParent(h), GWL_STYLE) & LONG(WS_CHILD))) break;
    }
    return true;
}

// The letter after the first single "&" of a text, lower-cased, or 0.
int mnemonicOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // A doubled "&" is a literal one, so both are skipped: "Save && E&xit" gives 'x'. A single
        // "&" at the very end marks nothing.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::tolower(static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

// With a message, the control can answer for that very key; with null it describes itself in
// general. No control gives 0, which claims no keys.
LRESULT codeOf(HWND control, MSG* msg) {
    return control ? SendMessageA(control, WM_GETDLGCODE, msg ? msg->wParam : 0,
                                  reinterpret_cast<LPARAM>(msg))
                   : 0;
}

// Acts on the control whose text marks `letter`, looking from the one
// after the focus on; false when none does.
bool mnemonic(HWND dialog, int letter) {
    const std::vector<HWND> controls = dialogControls(dialog);
    if (controls.empty()) return false;
    HWND focus = GetFocus();
    auto at = std::find(controls.begin(), controls.end(), focus);
    // The search wraps and tries the focused control last, so pressing the same letter again moves
    // through controls that share it. With four controls and the focus at index 2, the order is 3,
    // 0, 1, 2.
    const size_t start = at == controls.end() ? 0 : size_t(at - controls.begin()) + 1;
    const size_t n = controls.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (start + k) % n;
        HWND control = controls[i];
        if (!usable(control)) continue;
        const LRESULT code = codeOf(control, nullptr);
        // Other controls are left out because their text is content: an "&" typed into an edit is
        // no mnemonic.
        if (!(code & (DLGC_STATIC | DLGC_BUTTON))) continue;
        bool isStatic = (code & DLGC_STATIC) != 0;
        char cls[16] = {};
        GetClassNameA(control, cls, sizeof cls);
        // With SS_NOPREFIX the static shows "&" as it is, so it marks no letter.
        if (isStatic && strcasecmp(cls, WC_STATICA) == 0 && (styleOf(control) & SS_NOPREFIX))
            continue;
        if (mnemonicOf(windowText(control)) != letter) continue;
        if (isStatic) {
            // A label passes the focus to the next control that takes it.
            for (size_t m = 1; m < n; ++m) {
                HWND next = controls[(i + m) % n];
                if (usable(next) && !(codeOf(next, nullptr) & DLGC_STATIC)) {
                    focusControl(next);
                    return true;
                }
            }
            // The letter counts as used even when no control after the label can take the focus.
            return true;
        }
        // A push button is clicked without moving the focus to it. Other buttons, such as check
        // boxes and radio buttons, get the focus first.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessageA(control, BM_CLICK, 0, 0);
        } else {
            focusControl(control);
            SendMessageA(control, BM_CLICK, 0, 0);
        }
        return true;
    }
    return false;
}

void sendHelp(HWND dialog) {
    HWND focus = GetFocus();
    HWND item = focus && isSelfOrDescendant(focus, dialog) ? focus : dialog;
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = item == dialog ? 0 : GetDlgCtrlID(item);
    info.hItemHandle = item;
    // Takes the nearest nonzero help id, from the focused control up to and including the dialog.
    // If there is none, dwContextId stays 0.
    for (HWND h = item; h; h = GetParent(h)) {
        if (DWORD id = GetWindowContextHelpId(h)) {
            info.dwContextId = id;
            break;
        }
        if (h == dialog) break;
    }
    GetCursorPos(&info.MousePos);
    SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

void pressCommand(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    // A disabled button blocks its command, but a missing one does not: Escape still sends
    // IDCANCEL in a dialog without a Cancel button, with a null control handle.
    if (button && !IsWindowEnabled(button)) return;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(UINT(id), BN_CLICKED),
                 static_cast<LPARAM>(button.value));
}

// The id Enter presses: the focused push button's, else the default one's.
int enterId(HWND dialog, HWND focus, LRESULT code) {
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) return GetDlgCtrlID(focus);
    LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    // The high word DC_HASDEFID marks a valid answer, with the id in the low word. Otherwise Enter
    // means IDOK.
    return HIWORD(uintptr_t(def)) == DC_HASDEFID ? LOWORD(uintptr_t(def)) : IDOK;
}

bool keyDown(HWND dialog, MSG* msg) {
    HWND focus = GetFocus();
    // A focus outside the dialog counts as none, so a foreign control cannot claim the dialog's
    // keys.
    if (focus && !isSelfOrDescendant(focus, dialog)) focus = HWND();
    const LRESULT code = codeOf(focus, msg);
    // Returning false hands the key to the control, because IsDialogMessageA then dispatches it.
    if (code & DLGC_WANTMESSAGE) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB) return false;
            HWND next = GetNextDlgTabItem(dialog, focus, shift);
            if (next) focusControl(next);
            return true;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) return false;
            const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dialog, focus, back);
            if (!next || next == focus) return true;
            focusControl(next);
            const LRESULT nextCode = codeOf(next, nullptr);
            // Arrows select as well as move only for automatic radio buttons; other controls in
            // the group just get the focus.
            if ((nextCode & DLGC_RADIOBUTTON) &&
                (styleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessageA(next, BM_CLICK, 0, 0);
            return true;
        }
        case VK_RETURN:
            pressCommand(dialog, enterId(dialog, focus, code));
            return true;
        case VK_ESCAPE:
            pressCommand(dialog, IDCANCEL);
            return true;
        case VK_F1:
            sendHelp(dialog);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<HWND> dialogControls(HWND dialog) {
    std::vector<HWND> out;
    collect(dialog, out, 0);
    return out;
}

void focusControl(HWND control) noexcept {
    SetFocus(control);
    // Focus handlers may have moved the focus on, so the text is selected only if this control
    // really has it. The range 0 to -1 means all of the text.
    if (GetFocus() == control && (codeOf(control, nullptr) & DLGC_HASSETSEL))
        SendMessageA(control, EM_SETSEL, 0, -1);
}

std::vector<HWND> groupOf(HWND control) {
    std::vector<HWND> group;
    HWND parent = GetParent(control);
    if (!parent) return group;
    const std::vector<HWND> siblings = childrenOf(parent);
    auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end()) return group;
    // The group starts at the nearest sibling at or before the control that has WS_GROUP, or at
    // the first sibling, and ends before the next WS_GROUP. With A and D marked among A, B, C, D,
    // the group of C is A, B, C.
    auto first = at;
    while (first != siblings.begin() && !(styleOf(*first) & WS_GROUP)) --first;
    group.push_back(*first);
    for (auto it = first + 1; it != siblings.end() && !(styleOf(*it) & WS_GROUP); ++it)
        group.push_back(*it);
    return group;
}

}  // namespace user

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) noexcept {
    if (!IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    try {
        std::vector<HWND> controls = user::dialogControls(dialog);
        // Searching backwards is the same forward search over the reversed list.
        if (previous) std::reverse(controls.begin(), controls.end());
        const size_t n = controls.size();
        auto at = std::find(controls.begin(), controls.end(), control);
        // A control not in the list, such as the null one createDialog passes, starts the search
        // at the first entry, or at the last when going backwards.
        const size_t start = at == controls.end() ? 0 : size_t(at - controls.begin()) + 1;
        for (size_t k = 0; k < n; ++k) {
            HWND h = controls[(start + k) % n];
            if ((user::styleOf(h) & WS_TABSTOP) && user::usable(h)) return h;
        }
        // Reached only when no control is a usable tab stop.
        return at == controls.end() ? HWND() : control;
    } catch (...) {
        return HWND();
    }
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) noexcept {
    if (!IsWindow(dialog) || !IsChild(dialog, control)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    try {
        std::vector<HWND> group = user::groupOf(control);
        if (previous) std::reverse(group.begin(), group.end());
        const size_t n = group.size();
        auto at = std::find(group.begin(), group.end(), control);
        if (at == group.end()) return control;
        const size_t start = size_t(at - group.begin()) + 1;
        // One step fewer than the group's size, so the control itself is not tested; it is
        // returned below if no other is usable.
        for (size_t k = 0; k + 1 < n; ++k) {
            HWND h = group[(start + k) % n];
            if (user::usable(h)) return h;
        }
        return control;
    } catch (...) {
        return HWND();
    }
}

// TRUE means that the message was dealt with, be it as a dialog key or by plain dispatch, so the
// caller must not dispatch it again. FALSE leaves it to the caller, for messages that do not
// belong to the dialog.
BOOL IsDialogMessageA(HWND dialog, MSG* msg) noexcept {
    if (msg == nullptr || !IsWindow(dialog) || !msg->hwnd ||
        !user::isSelfOrDescendant(msg->hwnd, dialog)) {
        return FALSE;
    }
    try {
        switch (msg->message) {
            case WM_KEYDOWN:
                if (user::keyDown(dialog, msg)) return TRUE;
                break;
            case WM_SYSCHAR:
                // With Alt held the mnemonic works whatever the focused control wants. The plain
                // letter below works only if the control does not take characters.
                if (user::mnemonic(dialog, std::tolower(int(msg->wParam & 0xFF)))) return TRUE;
                break;
            case WM_CHAR: {
                HWND focus = GetFocus();
                const LRESULT code = user::codeOf(focus, msg);
                // Characters up to the space are excluded, so Enter, Tab, Escape and Space are not
                // looked up as mnemonics.
                if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) && msg->wParam > ' ' &&
                    user::mnemonic(dialog, std::tolower(int(msg->wParam & 0xFF)))) {
                    return TRUE;
                }
                break;
            }
            default:
                break;
        }
    } catch (...) {
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

}  // namespace win
