// The tables that modules declare (strings, resources), for the kernel's own
// sources: each belongs to the module holding its entries, from the module's
// load to its unload.
#ifndef WIN_SRC_MODULE_TABLES_H
#define WIN_SRC_MODULE_TABLES_H

#include <cstddef>
#include <mutex>
#include <vector>

#include "modules_internal.h"

namespace win::detail {

template <class Entry>
struct ModuleTables {
    struct Table {
        const void* record;  // the loader's record of the module holding the entries
        const Entry* entries;
        size_t count;
    };

    std::mutex mutex;
    std::vector<Table> tables;

    // Adds a table; false when no module holds the entries or memory runs out.
    bool add(const Entry* entries, size_t count) noexcept {
        const void* record = recordOfAddress(entries);
        if (record == nullptr || entries == nullptr) return false;
        std::lock_guard<std::mutex> lock(mutex);
        try {
            tables.push_back({record, entries, count});
            return true;
        } catch (...) {
            return false;
        }
    }
    // Takes a table out; the caller holds the mutex.
    void removeLocked(const Entry* entries) noexcept {
        std::erase_if(tables, [entries](const Table& t) { return t.entries == entries; });
    }
};

}  // namespace win::detail

#endif
