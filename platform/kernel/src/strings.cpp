// Module string tables.
#include <win/error.h>
#include <win/strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "module_tables.h"
#include "modules_internal.h"
#include "resources_internal.h"

namespace win {

namespace {

using Registry = detail::ModuleTables<StringResource>;

// Never destroyed, so StringTable objects with static lifetime can still unregister while the
// process exits.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

}  // namespace

// A table that the registry does not take leaves entries_ null, which makes the destructor do
// nothing.
StringTable::StringTable(const StringResource* entries, size_t count) noexcept
    : entries_(registry().add(entries, count) ? entries : nullptr) {}

StringTable::~StringTable() {
    if (entries_ == nullptr) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.removeLocked(entries_);
}

namespace detail {

// Copies ids and text pointers, not the texts, so the result is good only while the tables'
// strings exist. Entries with null text are included, although LoadStringA passes over them.
std::vector<ModuleString> moduleStrings(HMODULE module) {
    std::vector<ModuleString> out;
    const void* record = moduleRecord(module);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const Registry::Table& t : r.tables) {
        if (t.record != record) continue;
        for (size_t i = 0; i < t.count; ++i) out.push_back({t.entries[i].id, t.entries[i].text});
    }
    return out;
}

}  // namespace detail

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int bufferMax) noexcept {
    if (detail::isDataModule(module)) return detail::loadDataString(module, id, buffer, bufferMax);
    const void* record = detail::moduleRecord(module);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (buffer == nullptr || bufferMax < 1) return 0;
    Registry& r = registry();
    // Held while the text is copied, so a StringTable destructor on another thread waits until the
    // copy is done.
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const Registry::Table& t : r.tables) {
        if (t.record != record) continue;
        for (size_t i = 0; i < t.count; ++i) {
            if (t.entries[i].id != id || t.entries[i].text == nullptr) continue;
            // bufferMax counts the terminator: "Hello" with bufferMax 4 stores "Hel" and returns
            // 3.
            size_t n = std::min(std::strlen(t.entries[i].text), static_cast<size_t>(bufferMax - 1));
            std::memcpy(buffer, t.entries[i].text, n);
            buffer[n] = '\0';
            return static_cast<int>(n);
        }
    }
    // There is room for this byte because a null buffer and a bufferMax below 1 have already
    // returned.
    buffer[0] = '\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
}

}  // namespace win
