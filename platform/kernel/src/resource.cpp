// Resource tables of modules, resource handles, and the resource calls.
#include <win/error.h>
#include <win/handles.h>
#include <win/resource.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "module_tables.h"
#include "modules_internal.h"
#include "paths.h"
#include "resources_internal.h"

namespace win {

namespace {

// What a resource handle names.
struct Found {
    uint32_t module;     // the module it was found in
    const void* source;  // the table or data file holding it
    // An address that stands for one resource; FindResourceA passes the address of the table
    // entry.
    const void* identity;
    const void* bytes;
    DWORD size;
};

// The modules' tables and the handles found in them, under the tables' mutex.
struct Registry : detail::ModuleTables<ResourceEntry> {
    HandleTable<Found, HRSRC> handles{HandleKind::Resource};
    // Leads from an identity to the handle already given out for it. It must change together with
    // handles: resourceHandle adds to both, and dropLocked removes from both.
    std::map<const void*, HRSRC> byIdentity;
};

// Made on first use and never destroyed, so ResourceTable objects with static lifetime can
// register during startup and unregister during exit, whatever the order of their construction.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

detail::ResourceKey keyOfId(const ResourceId& id) {
    return id.name() != nullptr ? detail::keyOf(id.name()) : detail::ResourceKey{id.number(), {}};
}

// The caller must hold the registry's mutex. Entries whose handle no longer resolves are erased as
// well.
void dropLocked(Registry& r, const void* source) {
    for (auto it = r.byIdentity.begin(); it != r.byIdentity.end();) {
        const Found* f = r.handles.find(it->second);
        if (f != nullptr && f->source != source) {
            ++it;
            continue;
        }
        // The handle goes first, because its value is read from the map entry that the next step
        // erases.
        r.handles.remove(it->second);
        it = r.byIdentity.erase(it);
    }
}

// What the handle names, copied under the lock; false when it names nothing
// or was found in another module than the one given (null: any).
bool lookUp(HMODULE module, HRSRC resource, Found* out) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const Found* f = r.handles.find(resource);
    // A handle found in one module is refused when it is presented with another; LockResource and
    // FreeResource have no module to give and pass null.
    if (f == nullptr || (module && f->module != module.value)) return false;
    *out = *f;
    return true;
}

}  // namespace

namespace detail {

// A pointer value below 0x10000 is a number, so MAKEINTRESOURCEA(10) gives number 10 and null
// gives number 0. Anything else is read as a zero-terminated string, which must outlive the key
// because the key only views it.
ResourceKey keyOf(LPCSTR asked) noexcept {
    auto value = reinterpret_cast<uintptr_t>(asked);
    if (value < 0x10000) return {static_cast<WORD>(value), {}};
    return {0, std::string_view(asked)};
}

// A number never matches a name: the number 10 and the text "10" are different keys.
bool sameKey(const ResourceKey& a, const ResourceKey& b) noexcept {
    if (a.text.empty() || b.text.empty()) {
        return a.text.empty() && b.text.empty() && a.number == b.number;
    }
    return equalsIgnoringCase(a.text, b.text);
}

// Takes the registry's mutex itself, so a caller must not hold it.
HRSRC resourceHandle(HMODULE module, const void* source, const void* identity, const void* bytes,
                     DWORD size) noexcept {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    try {
        auto it = r.byIdentity.find(identity);
        if (it != r.byIdentity.end()) return it->second;
        HRSRC h = r.handles.insert(
            std::make_unique<Found>(Found{module.value, source, identity, bytes, size}));
        if (!h) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        try {
            r.byIdentity.emplace(identity, h);
        } catch (...) {
            // Without this the handle would stay in the table with no entry in byIdentity, and
            // dropLocked, which walks that map, would never remove it.
            r.handles.remove(h);
            throw;
        }
        return h;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// For callers that do not hold the mutex; ResourceTable's destructor already holds it and calls
// dropLocked directly.
void dropResourceHandles(const void* source) noexcept {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    dropLocked(r, source);
}

std::vector<ResourceEntry> moduleResources(HMODULE module) {
    std::vector<ResourceEntry> out;
    const void* record = moduleRecord(module);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const Registry::Table& t : r.tables) {
        if (t.record == record) out.insert(out.end(), t.entries, t.entries + t.count);
    }
    return out;
}

}  // namespace detail

// entries_ stays null when the registry does not take the table, and the destructor then has
// nothing to undo.
ResourceTable::ResourceTable(const ResourceEntry* entries, size_t count) noexcept
    : entries_(registry().add(entries, count) ? entries : nullptr) {}

ResourceTable::~ResourceTable() {
    if (entries_ == nullptr) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The table and its handles go under one lock, so no other thread can see the handles outlive
    // the table. dropLocked finds them because FindResourceA records t.entries as their source.
    r.removeLocked(entries_);
    dropLocked(r, entries_);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) noexcept {
    if (detail::isDataModule(module)) return detail::findDataResource(module, name, type);
    const void* record = detail::moduleRecord(module);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Checked before keyOf, which would turn a null pointer into the number 0.
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const detail::ResourceKey wantedType = detail::keyOf(type), wantedId = detail::keyOf(name);
    const ResourceEntry* hit = nullptr;
    const void* source = nullptr;
    bool typeSeen = false;
    {
        // The lock must end with this block, because resourceHandle below locks the same mutex,
        // which is not recursive.
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const Registry::Table& t : r.tables) {
            if (t.record != record) continue;
            // The first match wins, in the order of the tables and of the entries within each.
            for (size_t i = 0; i < t.count && hit == nullptr; ++i) {
                if (!detail::sameKey(keyOfId(t.entries[i].type), wantedType)) continue;
                typeSeen = true;
                if (detail::sameKey(keyOfId(t.entries[i].id), wantedId)) {
                    hit = &t.entries[i];
                    source = t.entries;
                }
            }
            if (hit != nullptr) break;
        }
    }
    if (hit == nullptr) {
        // typeSeen separates a missing id under a known type from a type that no table of the
        // module has.
        SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    // The entry's address serves as identity, so finding the same resource again returns the same
    // handle.
    return detail::resourceHandle(module, source, hit, hit->bytes, hit->size);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) noexcept {
    Found f{};
    if (!lookUp(module, resource, &f)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The bytes are named by the resource handle's own value.
    return HGLOBAL(resource.value);
}

// Turns the value back into the HRSRC that LoadResource wrapped and returns the stored pointer
// itself. Nothing is copied, and there is no lock to release.
LPVOID LockResource(HGLOBAL data) noexcept {
    Found f{};
    if (!lookUp(nullptr, HRSRC(data.value), &f)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<void*>(f.bytes);
}

DWORD SizeofResource(HMODULE module, HRSRC resource) noexcept {
    Found f{};
    if (!lookUp(module, resource, &f)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return f.size;
}

// FALSE means success here, as in the Windows call. The handle stays usable, since handles go only
// when their source is dropped.
BOOL FreeResource(HGLOBAL data) noexcept {
    Found f{};
    if (!lookUp(nullptr, HRSRC(data.value), &f)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return TRUE;
    }
    return FALSE;
}

}  // namespace win
