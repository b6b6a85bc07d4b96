// Opening, creating, closing and deleting keys.
#include <win/registry.h>

#include "regstate.h"

namespace win {

using detail::KeyPath;
using detail::KeyRef;
using detail::onKey;
using detail::RegChange;
using detail::Registry;

namespace {

// Changes and open keys carry paths from the root, not from the handle used, so that they can be
// found again in a tree that was read anew.
KeyPath joined(const KeyPath& base, const KeyPath& rest) {
    KeyPath path = base;
    path.insert(path.end(), rest.begin(), rest.end());
    return path;
}

// Answers key itself for a null or "" subkey, once it is found.
LONG sameKey(HKEY key, HKEY* result) {
    // No new handle is made: the result is the caller's own handle, and closing either closes
    // both. No rights are needed, but an invalid or deleted key still fails.
    return onKey(key, 0, [&](Registry&, KeyRef&) -> DWORD {
        *result = key;
        return ERROR_SUCCESS;
    });
}

}  // namespace

// The result is cleared before anything can fail, so a caller never sees an old handle after an
// error. A null or "" subkey names the key itself and gives a second, independent handle to it.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result) noexcept {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = HKEY();
    return detail::guarded([&]() -> LONG {
        KeyPath rest;
        if (options != 0 || !detail::splitKeyPath(subKey, &rest)) return ERROR_INVALID_PARAMETER;
        // The parent handle needs no rights of its own; the new handle gets what access asks for,
        // not what the parent has.
        return onKey(key, 0, [&](Registry& r, KeyRef& ref) -> DWORD {
            std::shared_ptr<detail::RegKey> target = detail::findKey(ref.key, rest);
            if (target == nullptr) return ERROR_FILE_NOT_FOUND;
            *result = r.open(ref.store, joined(*ref.path, rest), std::move(target),
                             detail::grantedAccess(access), false);
            return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
        });
    });
}

// Differs from RegOpenKeyExA for a null or "" subkey: the same handle comes back instead of a new
// one.
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result) noexcept {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    if (subKey == nullptr || *subKey == '\0') return sameKey(key, result);
    return RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES*, HKEY* result, LPDWORD disposition) noexcept {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = HKEY();
    return detail::guarded([&]() -> LONG {
        KeyPath rest;
        if (reserved != 0 || options != REG_OPTION_NON_VOLATILE ||
            !detail::splitKeyPath(subKey, &rest)) {
            return ERROR_INVALID_PARAMETER;
        }
        return onKey(key, 0, [&](Registry& r, KeyRef& ref) -> DWORD {
            KeyPath path = joined(*ref.path, rest);
            // splitKeyPath limits only the part given here. A handle 300 deep with a subkey path
            // of 300 more would reach 600, over the limit of 512.
            if (path.size() > detail::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
            std::shared_ptr<detail::RegKey> target = detail::findKey(ref.key, rest);
            const bool created = target == nullptr;
            if (created) {
                // The right is needed only when something is really created; an existing key opens
                // without it.
                if ((ref.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
                // Kept for the new handle's close.
                ref.store->change(RegChange{RegChange::Kind::CreateKey, path, {}, 0, {}});
                // CreateKey may have made several levels; the lookup fetches the last one. ref.key
                // is still current, because a change edits the tree in place and does not reload
                // it.
                target = detail::findKey(ref.key, rest);
            }
            *result = r.open(ref.store, std::move(path), std::move(target),
                             detail::grantedAccess(access), created);
            if (!*result) return ERROR_NOT_ENOUGH_MEMORY;
            // Written only once the handle exists, so a failed call leaves it alone.
            if (disposition != nullptr) {
                *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
            }
            return ERROR_SUCCESS;
        });
    });
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, HKEY* result) noexcept {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    if (subKey == nullptr || *subKey == '\0') return sameKey(key, result);
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, result, nullptr);
}

// Does not go through onKey, which would answer ERROR_KEY_DELETED for a key that is gone; its
// handle must still be closable. An error here can come from the commit, and the handle is closed
// even so.
LONG RegCloseKey(HKEY key) noexcept {
    return detail::guarded([&] {
        Registry& r = Registry::get();
        std::lock_guard<std::mutex> lock(r.mutex);
        return r.close(key);
    });
}

// A null subkey is refused, but "" is allowed and deletes the key of the handle itself. The right
// asked for is the one for creating subkeys, on the handle that is passed in.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) noexcept {
    return detail::guarded([&]() -> LONG {
        KeyPath rest;
        if (subKey == nullptr || !detail::splitKeyPath(subKey, &rest))
            return ERROR_INVALID_PARAMETER;
        return onKey(key, KEY_CREATE_SUB_KEY, [&](Registry& r, KeyRef& ref) -> DWORD {
            KeyPath path = joined(*ref.path, rest);
            if (path.empty()) return ERROR_ACCESS_DENIED;  // a root
            std::shared_ptr<detail::RegKey> target = detail::findKey(ref.key, rest);
            if (target == nullptr) return ERROR_FILE_NOT_FOUND;
            // There is no recursive delete: the caller removes the subkeys first, deepest ones
            // before their parents.
            if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
            // Other handles to the key find it marked deleted at their next use. The file changes
            // when this handle closes, or at once for a root.
            return r.change(ref, RegChange{RegChange::Kind::DeleteKey, std::move(path), {}, 0, {}});
        });
    });
}

}  // namespace win
