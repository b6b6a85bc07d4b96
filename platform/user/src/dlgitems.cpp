// Calls on a dialog's controls by id.
#include <win/controls.h>
#include <win/dialog.h>
#include <win/error.h>
#include <win/winstate.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

#include "controls_internal.h"

namespace win {
namespace {

// Reaches a dialog's controls by id, by finding the window and sending it the matching message or
// text call. A missing control gives 0 or FALSE, except in CheckRadioButton, which skips it. The
// integer calls go through the control's text, so the number is parsed or formatted on each call
// and nothing is stored here.
HWND item(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control;
}

}  // namespace

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam,
                            LPARAM lParam) noexcept {
    HWND control = item(dialog, id);
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) noexcept {
    HWND control = item(dialog, id);
    return control ? SetWindowTextA(control, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) noexcept {
    // Emptied first, so that the caller has a valid string even when the control does not exist.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    HWND control = item(dialog, id);
    return control ? UINT(GetWindowTextA(control, buffer, size)) : 0;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) noexcept {
    // Every early return below leaves this FALSE, which is how a caller tells a failure from a
    // real 0.
    if (translated != nullptr) *translated = FALSE;
    HWND control = item(dialog, id);
    if (!control) return 0;
    std::string text;
    try {
        text = user::windowText(control);
    } catch (...) {
        return 0;
    }
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // For an unsigned read the minus is not skipped, so no digit follows and the parse fails.
    if (isSigned && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    const size_t digits = i;
    uint64_t value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + uint64_t(text[i] - '0');
        // Checking at each digit keeps the 64-bit value from overflowing, however long the text
        // is.
        if (value > UINT_MAX) return 0;
        ++i;
    }
    if (i == digits) return 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return 0;
    // The negative range reaches one further: "-2147483648" passes and "2147483648" does not.
    if (isSigned && value > (negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX))) return 0;
    if (translated != nullptr) *translated = TRUE;
    // A negative result comes back as its 32-bit pattern: "-5" gives 4294967291, which the caller
    // casts to int.
    return negative ? UINT(-int64_t(value)) : UINT(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) noexcept {
    char text[16];
    if (isSigned) {
        std::snprintf(text, sizeof text, "%d", int(value));
    } else {
        std::snprintf(text, sizeof text, "%u", value);
    }
    return SetDlgItemTextA(dialog, id, text);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) noexcept {
    HWND control = item(dialog, id);
    if (!control) return FALSE;
    SendMessageA(control, BM_SETCHECK, check, 0);
    // TRUE says only that the control exists, not that it took the check state.
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) noexcept {
    HWND control = item(dialog, id);
    return control ? UINT(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) noexcept {
    if (!IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Both ends are included. A check id outside the range clears every button in it.
    for (int id = first; id <= last; ++id) {
        if (HWND control = GetDlgItem(dialog, id))
            SendMessageA(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

}  // namespace win
