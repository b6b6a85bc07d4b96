// The registry of the process: the three stores, the table of open keys, and
// what every call does first (finding the key a handle names).
#ifndef WIN_REGISTRY_REGSTATE_H
#define WIN_REGISTRY_REGSTATE_H

#include <win/handles.h>
#include <win/registry.h>
#include <win/registry_testing.h>

#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "keytree.h"
#include "store.h"

namespace win::detail {

// An open key: the path it was opened by, and the key itself while that is
// in the store's current tree.
struct OpenKey {
    Store* store = nullptr;
    KeyPath path;  // from the root
    std::shared_ptr<RegKey> key;
    uint64_t generation = 0;
    REGSAM access = 0;
    bool changed = false;  // made a change: its close commits
    bool gone = false;     // deleted through another handle or by another process
};

// The key a handle names, found with the registry's lock held.
struct KeyRef {
    Store* store = nullptr;
    OpenKey* open = nullptr;  // null for a root
    std::shared_ptr<RegKey> key;
    REGSAM access = 0;
    const KeyPath* path = nullptr;
};

class Registry {
  public:
    // The one registry; its pending changes are committed at exit.
    static Registry& get();

    std::mutex mutex;  // held by every call

    // The key of a handle: ERROR_INVALID_HANDLE for a value that names no
    // open key, ERROR_KEY_DELETED for a key that is gone.
    DWORD find(HKEY handle, KeyRef* ref);
    // The store of a root handle, or null.
    Store* storeOf(HKEY handle);
    // Makes a change through a key: kept for the close of its handle, or
    // committed at once when made through a root.
    DWORD change(const KeyRef& ref, RegChange change);
    // A new handle of a key (0 when the table is full).
    HKEY open(Store* store, KeyPath path, std::shared_ptr<RegKey> key, REGSAM access, bool changed);
    DWORD close(HKEY handle);
    DWORD commit(Store* store) { return store->commit(hook); }

    void commitAll();
    // Commits, closes every key and forgets the stores.
    void closeAll();

    RegCommitHook hook = nullptr;

  private:
    Registry();

    Store stores_[3] = {Store("classes.reg"), Store("user.reg"), Store("machine.reg")};
    HandleTable<OpenKey, HKEY> keys_{HandleKind::RegistryKey};
    std::unordered_set<uint32_t> live_;
};

// The rights a handle gets for the rights asked.
REGSAM grantedAccess(REGSAM asked);

// Runs a call's body: std::bad_alloc becomes ERROR_NOT_ENOUGH_MEMORY.
template <class F>
LONG guarded(F&& body) noexcept {
    try {
        return static_cast<LONG>(body());
    } catch (...) {
        return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Runs a call's body on the key a handle names (as body(registry, ref)) with
// the registry's lock held, once the handle is found and has the rights
// needed (0: none needed).
template <class F>
LONG onKey(HKEY handle, REGSAM needed, F&& body) noexcept {
    return guarded([&]() -> DWORD {
        Registry& r = Registry::get();
        std::lock_guard<std::mutex> lock(r.mutex);
        KeyRef ref;
        if (DWORD err = r.find(handle, &ref)) return err;
        if ((ref.access & needed) != needed) return ERROR_ACCESS_DENIED;
        return body(r, ref);
    });
}

// Copies data into a caller's buffer as RegQueryValueExA does.
DWORD copyOut(const std::string& bytes, LPBYTE data, LPDWORD size);

// The store file text of a root's key (null or "" the whole root), as
// regExportFile writes it.
DWORD exportText(HKEY root, LPCSTR key, std::string* text);

}  // namespace win::detail

#endif
