// The registry of the process: stores, open keys, commits at exit.
#include "regstate.h"

#include <cstdlib>
#include <cstring>

namespace win {

namespace detail {

namespace {

// KeyRef holds only a pointer to its path, so the empty path of the roots needs an object that
// outlives the call.
const KeyPath kRootPath;

// Saves the changes of handles that are still open when the process ends.
void commitAtExit() {
    Registry& r = Registry::get();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.commitAll();
}

}  // namespace

Registry::Registry() {
    std::atexit(commitAtExit);
}

Registry& Registry::get() {
    // Never destroyed: calls made while the process ends still find it.
    static Registry* registry = new Registry;
    return *registry;
}

// The three root handles have consecutive values, in the order of stores_, so the distance from
// the first one is the index: 0, 1 or 2. Nothing but the value is looked at, so the lock is not
// needed.
Store* Registry::storeOf(HKEY handle) {
    const uint32_t v = handle.value;
    if (v < HKEY_CLASSES_ROOT.value || v > HKEY_LOCAL_MACHINE.value) return nullptr;
    return &stores_[v - HKEY_CLASSES_ROOT.value];
}

// Every lookup first gives the store a chance to reload, because that may replace the tree the key
// belongs to. What ref points to is good only while the lock is held.
DWORD Registry::find(HKEY handle, KeyRef* ref) {
    if (Store* store = storeOf(handle)) {
        store->refresh();
        ref->store = store;
        ref->open = nullptr;
        ref->key = store->root();
        ref->access = KEY_ALL_ACCESS;
        ref->path = &kRootPath;
        return ERROR_SUCCESS;
    }
    OpenKey* open = keys_.find(handle);
    if (open == nullptr) return ERROR_INVALID_HANDLE;
    Store* store = open->store;
    store->refresh();
    // gone is final. Once a handle has been found deleted, a new key created at the same path does
    // not bring it back; it has to be opened again.
    if (open->gone || open->key->deleted) {
        open->gone = true;
        return ERROR_KEY_DELETED;
    }
    if (open->generation != store->generation()) {
        // The file was read again: the key is the one at its path, if any.
        std::shared_ptr<RegKey> key = findKey(store->root(), open->path);
        if (key == nullptr) {
            open->gone = true;
            return ERROR_KEY_DELETED;
        }
        // The old pointer belongs to a tree that is no longer the store's, so a change made on it
        // would be lost. Noting the generation spares the search by path until the next reload.
        open->key = std::move(key);
        open->generation = store->generation();
    }
    ref->store = store;
    ref->open = open;
    ref->key = open->key;
    ref->access = open->access;
    ref->path = &open->path;
    return ERROR_SUCCESS;
}

// The callers have already looked up the key or value, so the store's own answer is not checked.
DWORD Registry::change(const KeyRef& ref, RegChange change) {
    ref.store->change(std::move(change));
    if (ref.open != nullptr) {
        ref.open->changed = true;
        return ERROR_SUCCESS;
    }
    // Closing a root handle does nothing, so there is no later moment at which this change would
    // be written.
    return commit(ref.store);
}

HKEY Registry::open(Store* store, KeyPath path, std::shared_ptr<RegKey> key, REGSAM access,
                    bool changed) {
    auto open = std::make_unique<OpenKey>();
    open->store = store;
    open->path = std::move(path);
    open->key = std::move(key);
    // The key was just taken from the current tree, so it matches the store's generation as it is
    // now.
    open->generation = store->generation();
    open->access = access;
    open->changed = changed;
    HKEY handle = keys_.insert(std::move(open));
    // Remembered so that closeAll can find every open handle.
    if (handle) live_.insert(handle.value);
    return handle;
}

DWORD Registry::close(HKEY handle) {
    if (storeOf(handle) != nullptr) return ERROR_SUCCESS;
    std::unique_ptr<OpenKey> open = keys_.remove(handle);
    if (open == nullptr) return ERROR_INVALID_HANDLE;
    live_.erase(handle.value);
    // Commits are per store: this one also writes pending changes made through other handles. If
    // it fails, the changes stay pending for a later commit.
    return open->changed ? commit(open->store) : ERROR_SUCCESS;
}

void Registry::commitAll() {
    for (Store& store : stores_) {
        if (store.pending()) commit(&store);
    }
}

void Registry::closeAll() {
    // Must come before the stores are reset, because reset drops whatever is still pending.
    commitAll();
    for (uint32_t value : live_) keys_.remove(HKEY(value));
    live_.clear();
    for (Store& store : stores_) store.reset();
}

REGSAM grantedAccess(REGSAM asked) {
    return (asked & MAXIMUM_ALLOWED) != 0 ? KEY_ALL_ACCESS : asked;
}

// With no buffer only the size is answered. With a buffer, size must not be null, which the
// callers check. Too small a buffer gets no bytes but learns the size: 10 bytes into room for 4
// gives ERROR_MORE_DATA and *size 10.
DWORD copyOut(const std::string& bytes, LPBYTE data, LPDWORD size) {
    const auto n = static_cast<DWORD>(bytes.size());
    if (data == nullptr) {
        if (size != nullptr) *size = n;
        return ERROR_SUCCESS;
    }
    if (*size < n) {
        *size = n;
        return ERROR_MORE_DATA;
    }
    if (n != 0) std::memcpy(data, bytes.data(), n);
    *size = n;
    return ERROR_SUCCESS;
}

}  // namespace detail

void regSetCommitHook(RegCommitHook hook) noexcept {
    detail::Registry& r = detail::Registry::get();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.hook = hook;
}

void regCloseStores() noexcept {
    detail::Registry& r = detail::Registry::get();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The function is noexcept, so an exception that left it would end the process.
    try {
        r.closeAll();
    } catch (...) {
    }
}

}  // namespace win
