// Window longs: procedure, instance, id, styles, user data, extra bytes.
#include <win/error.h>

#include <cstring>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Reads the long at `index` (`width` bytes: 4 or 8) into *old and, when
// `value` is given, stores it. Answers 0 or the last error to set.
DWORD accessLong(Window& w, int index, size_t width, const LONG_PTR* value, LONG_PTR* old) {
    switch (index) {
        case GWLP_WNDPROC:
            // A procedure is a pointer and needs the full width, so the 4-byte calls fail here
            // where LONG_PTR has 8 bytes.
            if (width != sizeof(LONG_PTR)) return ERROR_INVALID_INDEX;
            if (value != nullptr && *value == 0) return ERROR_INVALID_PARAMETER;
            *old = reinterpret_cast<LONG_PTR>(w.proc);
            if (value != nullptr) w.proc = reinterpret_cast<WNDPROC>(*value);
            return 0;
        case GWLP_HINSTANCE:
            *old = w.instance.value;
            if (value != nullptr) w.instance = HINSTANCE(static_cast<uint32_t>(*value));
            return 0;
        case GWLP_HWNDPARENT:
            // Read-only here: a child answers its parent, other windows their owner.
            if (value != nullptr) return ERROR_INVALID_INDEX;
            *old = (w.parent ? w.parent : w.owner).value;
            return 0;
        case GWLP_ID:
            *old = w.id;
            if (value != nullptr) w.id = static_cast<uint32_t>(*value);
            return 0;
        // The cast to LONG sign-extends, so a style with WS_POPUP (0x80000000) reads as negative;
        // casting back to DWORD restores the bits.
        case GWL_STYLE:
            *old = static_cast<LONG>(w.style);
            if (value != nullptr) w.style = static_cast<DWORD>(*value);
            return 0;
        case GWL_EXSTYLE:
            *old = static_cast<LONG>(w.exStyle);
            if (value != nullptr) w.exStyle = static_cast<DWORD>(*value);
            return 0;
        case GWLP_USERDATA:
            *old = w.userData;
            if (value != nullptr) w.userData = *value;
            return 0;
        default:
            break;
    }
    // Subtracting after the size check avoids overflow. With 8 extra bytes and width 4, index 4
    // fits, while index 5 leaves 3 bytes and fails. Negative indexes not handled above end here
    // too.
    if (index < 0 || size_t(index) > w.extra.size() || w.extra.size() - size_t(index) < width) {
        return ERROR_INVALID_INDEX;
    }
    unsigned char* at = w.extra.data() + index;
    if (width == sizeof(LONG)) {
        LONG v;
        // memcpy is used because the index may be any byte offset, aligned or not.
        std::memcpy(&v, at, sizeof v);
        *old = v;
        if (value != nullptr) {
            v = static_cast<LONG>(*value);
            std::memcpy(at, &v, sizeof v);
        }
    } else {
        std::memcpy(old, at, sizeof *old);
        if (value != nullptr) std::memcpy(at, value, sizeof *value);
    }
    return 0;
}

LONG_PTR windowLong(HWND hwnd, int index, size_t width, const LONG_PTR* value) {
    LONG_PTR old = 0;
    // This error stands when withWindow finds no window and the callback never runs.
    DWORD error = ERROR_INVALID_WINDOW_HANDLE;
    withWindow(hwnd, [&](Window& w) { error = accessLong(w, index, width, value, &old); });
    if (error != 0) {
        SetLastError(error);
        // A stored value of 0 also answers 0, and success does not clear the last error, so a
        // caller must clear it beforehand to tell the two apart.
        return 0;
    }
    // Runs after the new style is stored and gets the old one to compare with.
    if (value != nullptr && (index == GWL_STYLE || index == GWL_EXSTYLE)) {
        styleChanged(hwnd, index, static_cast<DWORD>(old));
    }
    return old;
}

}  // namespace
}  // namespace user

LONG GetWindowLongA(HWND hwnd, int index) noexcept {
    return static_cast<LONG>(user::windowLong(hwnd, index, sizeof(LONG), nullptr));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) noexcept {
    // Widened because accessLong takes a LONG_PTR; it narrows the value again for 4-byte fields,
    // while user data keeps the sign-extended form.
    LONG_PTR v = value;
    return static_cast<LONG>(user::windowLong(hwnd, index, sizeof(LONG), &v));
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) noexcept {
    return user::windowLong(hwnd, index, sizeof(LONG_PTR), nullptr);
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) noexcept {
    return user::windowLong(hwnd, index, sizeof(LONG_PTR), &value);
}

}  // namespace win
