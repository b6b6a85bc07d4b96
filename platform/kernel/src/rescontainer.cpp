// Reading and writing resource containers.
#include "rescontainer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace win::detail {

namespace {

// The four bytes that open a container. readContainer refuses data that starts otherwise, and
// writeContainer puts them first.
constexpr char kMagic[4] = {'Q', 'V', 'R', 'C'};
// The top bit of a type or id field tells a name from a number: 0x8000002C is the name at offset
// 44, while 0x0000002C is the number 44.
constexpr uint32_t kNamed = 0x80000000u;

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// Four readable bytes are required at p; 02 01 00 00 gives 258.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Changes ASCII letters only, so the order of names does not depend on the locale.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// A type or id field: a number, or a name lying in the file past the entry
// table (tableEnd), terminated within kMaxResourceName bytes.
bool readKey(const uint8_t* data, size_t size, size_t tableEnd, uint32_t field, ResourceKey* key) {
    if ((field & kNamed) == 0) {
        // Numbers must fit a WORD. A field with bits between 16 and 30 set is neither a number nor
        // a name, and is refused rather than cut down.
        if (field > 0xFFFF) return false;
        key->number = static_cast<WORD>(field);
        return true;
    }
    size_t offset = field & ~kNamed;
    if (offset < tableEnd || offset >= size) return false;
    // The search covers at most 256 bytes, a name of 255 and its terminator, and never runs past
    // the file: with size 100 and offset 90 it covers 10 bytes.
    size_t limit = std::min(size - offset, kMaxResourceName + 1);
    auto begin = reinterpret_cast<const char*>(data + offset);
    const void* end = std::memchr(begin, 0, limit);
    if (end == nullptr || end == begin) return false;
    key->text = std::string_view(begin, static_cast<size_t>(static_cast<const char*>(end) - begin));
    return true;
}

// An order of keys in which the same type and id (names in any letter case)
// stand together.
bool keyLess(const ResourceKey& a, const ResourceKey& b) {
    // Numbers sort before names, so a number and a name never compare as equal.
    if (a.text.empty() != b.text.empty()) return a.text.empty();
    if (a.text.empty()) return a.number < b.number;
    return std::lexicographical_compare(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
                                        [](char x, char y) { return upper(x) < upper(y); });
}

// Orders by type, then by id. Two entries of which neither is less have the same type and id,
// which is how the reader and the writer both detect duplicates.
bool entryLess(const ContainerEntry& a, const ContainerEntry& b) {
    if (keyLess(a.type, b.type)) return true;
    if (keyLess(b.type, a.type)) return false;
    return keyLess(a.id, b.id);
}

}  // namespace

bool readContainer(const uint8_t* data, size_t size, std::vector<ContainerEntry>* entries) {
    entries->clear();
    if (data == nullptr || size < kContainerHeader || std::memcmp(data, kMagic, 4) != 0 ||
        u32(data + 4) != kContainerVersion) {
        return false;
    }
    const uint64_t count = u32(data + 8);
    // The product is taken in 64 bits, so a huge count cannot wrap to a small table that seems to
    // fit. Two entries end the table at 12 + 2 * 16 = 44.
    const uint64_t tableEnd = kContainerHeader + count * kContainerEntry;
    if (tableEnd > size) return false;
    std::vector<ContainerEntry> found;
    // Must stay after the check of tableEnd, which bounds count by the real file size; before it,
    // a few header bytes could ask for an enormous allocation.
    found.reserve(static_cast<size_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kContainerHeader + i * kContainerEntry;
        ContainerEntry entry{};
        entry.offset = u32(e + 8);
        entry.size = u32(e + 12);
        // Type number 0 is refused, but id number 0 is allowed. The offset is compared with size
        // before size - entry.offset is computed, since that subtraction would otherwise wrap. In
        // a file of 100 bytes, a block at 90 may hold 10 bytes but not 11.
        if (!readKey(data, size, tableEnd, u32(e), &entry.type) ||
            (entry.type.text.empty() && entry.type.number == 0) ||
            !readKey(data, size, tableEnd, u32(e + 4), &entry.id) || entry.offset < tableEnd ||
            entry.offset > size || entry.size > size - entry.offset) {
            return false;
        }
        found.push_back(entry);
    }
    // No two blocks overlap: in offset order each starts at or after the
    // previous one's end (empty blocks overlap nothing).
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    blocks.reserve(found.size());
    for (const ContainerEntry& e : found) {
        if (e.size != 0) blocks.emplace_back(e.offset, e.size);
    }
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i) {
        // Added in 64 bits so that the end of a block cannot wrap. Blocks (44, 10) and (54, 5)
        // touch and pass; (44, 10) and (50, 5) are refused because 54 > 50.
        if (static_cast<uint64_t>(blocks[i - 1].first) + blocks[i - 1].second > blocks[i].first) {
            return false;
        }
    }
    // No type and id twice.
    std::vector<ContainerEntry> sorted = found;
    // A copy is sorted, so the caller receives the entries in file order.
    std::sort(sorted.begin(), sorted.end(), entryLess);
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (!entryLess(sorted[i - 1], sorted[i])) return false;
    }
    *entries = std::move(found);
    return true;
}

// Validates all keys first, then fixes the place of each name and block, and only then writes,
// because the entry table comes first and already needs those offsets.
std::string writeContainer(const std::vector<ContainerItem>& items) {
    std::vector<ContainerEntry> keys;
    for (const ContainerItem& item : items) {
        if (item.type.text.empty() && item.type.number == 0) return {};
        for (const ResourceKey* k : {&item.type, &item.id}) {
            if (k->text.size() > kMaxResourceName || k->text.find('\0') != std::string_view::npos) {
                return {};
            }
        }
        // Offset and size stay 0 here, as entryLess looks at type and id only.
        keys.push_back({item.type, item.id, 0, 0});
    }
    std::sort(keys.begin(), keys.end(), entryLess);
    for (size_t i = 1; i < keys.size(); ++i) {
        if (!entryLess(keys[i - 1], keys[i])) return {};
    }

    // Header and entry table, then the names (each once), then the data.
    uint64_t end = kContainerHeader + items.size() * kContainerEntry;
    // Maps each name to its offset in the file. The match is exact, so "Icon" and "ICON" are
    // stored as two names although they count as the same key.
    std::map<std::string_view, uint32_t> names;
    std::string nameBytes;
    for (const ContainerItem& item : items) {
        if (item.type.text.empty() && item.type.number == 0) return {};
        for (const ResourceKey* k : {&item.type, &item.id}) {
            if (k->text.empty() || names.count(k->text) != 0) continue;
            names.emplace(k->text, static_cast<uint32_t>(end + nameBytes.size()));
            nameBytes.append(k->text);
            nameBytes.push_back('\0');
        }
    }
    uint64_t dataStart = end + nameBytes.size();
    uint64_t total = dataStart;
    for (const ContainerItem& item : items) total += item.bytes.size();
    // Keeps all offsets below 0x80000000, so they fit 32 bits and leave the kNamed bit free. The
    // name offsets narrowed above are used only once this check has passed.
    if (total > 0x7FFFFFFF) return {};

    std::string out(kMagic, 4);
    putU32(out, kContainerVersion);
    putU32(out, static_cast<uint32_t>(items.size()));
    auto field = [&](const ResourceKey& k) {
        return k.text.empty() ? k.number : kNamed | names.at(k.text);
    };
    uint64_t offset = dataStart;
    for (const ContainerItem& item : items) {
        putU32(out, field(item.type));
        putU32(out, field(item.id));
        putU32(out, static_cast<uint32_t>(offset));
        putU32(out, static_cast<uint32_t>(item.bytes.size()));
        // An empty item does not advance the offset, so it shares its offset with the next item;
        // readContainer accepts that.
        offset += item.bytes.size();
    }
    // Names and data must follow in the same order in which their offsets were counted above.
    out += nameBytes;
    for (const ContainerItem& item : items) out.append(item.bytes);
    return out;
}

}  // namespace win::detail
