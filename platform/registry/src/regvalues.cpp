// Reading, setting and deleting values.
#include <win/registry.h>

#include <cstring>

#include "regstate.h"

namespace win {

using detail::KeyRef;
using detail::RegChange;
using detail::Registry;

namespace {

const char* nameOr(LPCSTR name) {
    return name != nullptr ? name : "";
}

// The default value of key as RegQueryValueA answers it.
DWORD defaultText(HKEY key, std::string* text) {
    Registry& r = Registry::get();
    std::lock_guard<std::mutex> lock(r.mutex);
    KeyRef ref;
    if (DWORD err = r.find(key, &ref)) return err;
    if ((ref.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (const detail::RegValue* v = ref.key->findValue("")) {
        *text = v->data.substr(0, v->data.find('\0'));
    }
    text->push_back('\0');
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) noexcept {
    return detail::guarded([&]() -> DWORD {
        if (reserved != nullptr || (data != nullptr && size == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        Registry& r = Registry::get();
        std::lock_guard<std::mutex> lock(r.mutex);
        KeyRef ref;
        if (DWORD err = r.find(key, &ref)) return err;
        if ((ref.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
        const detail::RegValue* v = ref.key->findValue(detail::foldName(nameOr(name)));
        if (v == nullptr) return ERROR_FILE_NOT_FOUND;
        if (type != nullptr) *type = v->type;
        return detail::copyOut(v->data, data, size);
    });
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data,
                    DWORD size) noexcept {
    return detail::guarded([&]() -> DWORD {
        name = nameOr(name);
        if ((data == nullptr && size != 0) || size > detail::kMaxValueSize ||
            std::strlen(name) > detail::kMaxValueNameLength) {
            return ERROR_INVALID_PARAMETER;
        }
        Registry& r = Registry::get();
        std::lock_guard<std::mutex> lock(r.mutex);
        KeyRef ref;
        if (DWORD err = r.find(key, &ref)) return err;
        if ((ref.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
        std::string bytes(reinterpret_cast<const char*>(data), size);
        return r.change(
            ref, RegChange{RegChange::Kind::SetValue, *ref.path, name, type, std::move(bytes)});
    });
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* size) noexcept {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    HKEY target = key;
    if (subKey != nullptr && *subKey != '\0') {
        if (LONG err = RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &target)) return err;
    }
    LONG result = detail::guarded([&]() -> DWORD {
        std::string text;
        if (DWORD err = defaultText(target, &text)) return err;
        DWORD n = size != nullptr && *size > 0 ? static_cast<DWORD>(*size) : 0;
        DWORD err = detail::copyOut(text, reinterpret_cast<LPBYTE>(data), &n);
        if (size != nullptr) *size = static_cast<LONG>(n);
        return err;
    });
    if (target != key) RegCloseKey(target);
    return result;
}

LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD) noexcept {
    if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
    const auto* bytes = reinterpret_cast<const BYTE*>(data);
    const auto size = static_cast<DWORD>(std::min<size_t>(std::strlen(data) + 1, 0xFFFFFFFFu));
    if (subKey == nullptr || *subKey == '\0')
        return RegSetValueExA(key, "", 0, REG_SZ, bytes, size);
    HKEY target;
    if (LONG err = RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                   nullptr, &target, nullptr)) {
        return err;
    }
    LONG err = RegSetValueExA(target, "", 0, REG_SZ, bytes, size);
    LONG closed = RegCloseKey(target);
    return err != ERROR_SUCCESS ? err : closed;
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) noexcept {
    return detail::guarded([&]() -> DWORD {
        Registry& r = Registry::get();
        std::lock_guard<std::mutex> lock(r.mutex);
        KeyRef ref;
        if (DWORD err = r.find(key, &ref)) return err;
        if ((ref.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
        if (ref.key->findValue(detail::foldName(nameOr(name))) == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        return r.change(ref,
                        RegChange{RegChange::Kind::DeleteValue, *ref.path, nameOr(name), 0, {}});
    });
}

}  // namespace win
