// Resource containers from outside, as a data-file module reads them: the
// reader and the module agree on what is sound; every entry of a sound one
// lies in the input, is found by its own type and id with its own bytes, and
// reads as a string within any buffer; its entries written again read the
// same; freeing the module makes its handles stale.
#include <win/error.h>
#include <win/module.h>
#include <win/resource.h>
#include <win/strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rescontainer.h"
#include "resources_internal.h"

namespace {

using namespace win;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The caller's form of a stored type or id.
struct Asked {
    explicit Asked(const detail::ResourceKey& k) : text(k.text), number(k.number) {}
    LPCSTR get() const { return text.empty() ? MAKEINTRESOURCEA(number) : text.c_str(); }
    std::string text;
    WORD number;
};

bool sameEntries(const std::vector<detail::ContainerEntry>& a, const uint8_t* da,
                 const std::vector<detail::ContainerEntry>& b, const uint8_t* db) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!detail::sameKey(a[i].type, b[i].type) || !detail::sameKey(a[i].id, b[i].id) ||
            a[i].type.text != b[i].type.text || a[i].id.text != b[i].id.text ||
            a[i].size != b[i].size ||
            std::memcmp(da + a[i].offset, db + b[i].offset, a[i].size) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<detail::ContainerEntry> entries;
    const bool sound = detail::readContainer(data, size, &entries);
    SetLastError(0);
    HMODULE m = detail::openDataModule(std::vector<uint8_t>(data, data + size));
    check(sound == static_cast<bool>(m));
    if (!sound) {
        check(entries.empty() && GetLastError() == ERROR_BAD_FORMAT);
        return 0;
    }

    std::vector<HRSRC> handles;
    const int small = size > 0 ? data[size - 1] % 8 : 0;
    for (size_t i = 0; i < entries.size() && i < 64; ++i) {
        const detail::ContainerEntry& e = entries[i];
        check(e.offset <= size && e.size <= size - e.offset);
        Asked type(e.type), id(e.id);
        HRSRC h = FindResourceA(m, id.get(), type.get());
        // Id 0 is a null name, which names nothing (string 0 is read below).
        check(static_cast<bool>(h) == (id.get() != nullptr));
        check(!h || SizeofResource(m, h) == e.size);
        if (h) {
            const void* bytes = LockResource(LoadResource(m, h));
            check(bytes != nullptr &&
                  (e.size == 0 || std::memcmp(bytes, data + e.offset, e.size) == 0));
            handles.push_back(h);
        }
        if (e.type.text.empty() && e.type.number == RT_STRING.value && e.id.text.empty()) {
            for (int max : {small, 256}) {
                std::vector<char> buffer(static_cast<size_t>(max) + 1, '#');
                int n = LoadStringA(m, e.id.number, buffer.data(), max);
                check(buffer[static_cast<size_t>(max)] == '#');
                if (max > 0) check(n >= 0 && n < max && buffer[static_cast<size_t>(n)] == '\0');
                if (max == 256) {
                    check(static_cast<size_t>(n) == std::min<size_t>(e.size, 255) &&
                          std::memcmp(buffer.data(), data + e.offset, static_cast<size_t>(n)) == 0);
                }
            }
        }
    }

    // Written again, the entries read the same.
    std::vector<detail::ContainerItem> items;
    for (const detail::ContainerEntry& e : entries) {
        items.push_back({e.type, e.id,
                         std::string_view(reinterpret_cast<const char*>(data) + e.offset, e.size)});
    }
    std::string again = detail::writeContainer(items);
    std::vector<detail::ContainerEntry> reread;
    check(!again.empty() && detail::readContainer(reinterpret_cast<const uint8_t*>(again.data()),
                                                  again.size(), &reread));
    check(sameEntries(entries, data, reread, reinterpret_cast<const uint8_t*>(again.data())));

    check(FreeLibrary(m));
    for (HRSRC h : handles) check(!LoadResource(nullptr, h));
    return 0;
}
