// Reading, setting and deleting values.
#include <win/registry.h>

#include <algorithm>
#include <cstring>

#include "regstate.h"

namespace win {

using detail::KeyRef;
using detail::onKey;
using detail::RegChange;
using detail::Registry;

namespace {

// A null name and "" both mean the key's default value.
const char* nameOr(LPCSTR name) {
    return name != nullptr ? name : "";
}

}  // namespace

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) noexcept {
    if (reserved != nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
    return onKey(key, KEY_QUERY_VALUE, [&](Registry&, KeyRef& ref) -> DWORD {
        const detail::RegValue* v = ref.key->findValue(detail::foldName(nameOr(name)));
        if (v == nullptr) return ERROR_FILE_NOT_FOUND;
        // Set before the copy, so the type is known even when the buffer turns out too small.
        if (type != nullptr) *type = v->type;
        return detail::copyOut(v->data, data, size);
    });
}

// The bytes are stored exactly as given: no terminator is added and the type is not compared with
// the data. At most 1 MiB (1048576 bytes) is taken.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data,
                    DWORD size) noexcept {
    // Must come before the strlen below, which needs a real string.
    name = nameOr(name);
    if ((data == nullptr && size != 0) || size > detail::kMaxValueSize ||
        std::strlen(name) > detail::kMaxValueNameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    return onKey(key, KEY_SET_VALUE, [&](Registry& r, KeyRef& ref) {
        std::string bytes(reinterpret_cast<const char*>(data), size);
        return r.change(
            ref, RegChange{RegChange::Kind::SetValue, *ref.path, name, type, std::move(bytes)});
    });
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* size) noexcept {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    HKEY target = key;
    if (subKey != nullptr && *subKey != '\0') {
        // A temporary handle with just the right to read; it is closed again below.
        if (LONG err = RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &target)) return err;
    }
    LONG result = onKey(target, KEY_QUERY_VALUE, [&](Registry&, KeyRef& ref) -> DWORD {
        // The text up to its first NUL, with a terminator; "" when not set.
        std::string text;
        if (const detail::RegValue* v = ref.key->findValue("")) {
            // Without a NUL, find gives npos and substr takes everything. The bytes "ab", NUL,
            // "cd" give "ab", and 3 is the size answered with its terminator.
            text = v->data.substr(0, v->data.find('\0'));
        }
        text.push_back('\0');
        // The size is signed here; a null, zero or negative one counts as no room.
        DWORD n = size != nullptr && *size > 0 ? static_cast<DWORD>(*size) : 0;
        DWORD err = detail::copyOut(text, reinterpret_cast<LPBYTE>(data), &n);
        if (size != nullptr) *size = static_cast<LONG>(n);
        return err;
    });
    // Only the handle opened here is closed, never the caller's. It made no change, so closing it
    // writes nothing.
    if (target != key) RegCloseKey(target);
    return result;
}

// The length passed in is ignored and measured instead, with the terminator: "abc" is stored as 4
// bytes.
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD) noexcept {
    if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
    const auto* bytes = reinterpret_cast<const BYTE*>(data);
    // The cap keeps the cast from wrapping round to a small number; RegSetValueExA then refuses a
    // size that large.
    const auto size = static_cast<DWORD>(std::min<size_t>(std::strlen(data) + 1, 0xFFFFFFFFu));
    if (subKey == nullptr || *subKey == '\0')
        return RegSetValueExA(key, "", 0, REG_SZ, bytes, size);
    HKEY target;
    if (LONG err = RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                   nullptr, &target, nullptr)) {
        return err;
    }
    LONG err = RegSetValueExA(target, "", 0, REG_SZ, bytes, size);
    // This close writes the new key and its value together, so its result tells whether they
    // reached the file. An earlier error from setting the value takes precedence.
    LONG closed = RegCloseKey(target);
    return err != ERROR_SUCCESS ? err : closed;
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) noexcept {
    return onKey(key, KEY_SET_VALUE, [&](Registry& r, KeyRef& ref) -> DWORD {
        // Looked up here because Registry::change does not report a change that did not apply.
        if (ref.key->findValue(detail::foldName(nameOr(name))) == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        return r.change(ref,
                        RegChange{RegChange::Kind::DeleteValue, *ref.path, nameOr(name), 0, {}});
    });
}

}  // namespace win
