// The resource container file: what a module's string and resource tables
// hold, written by qvres and read by data-file modules.
//
// Little-endian. A header of 12 bytes: "QVRC", u32 version (1), u32 entry
// count; then per entry 16 bytes: u32 type, u32 id, u32 data offset, u32
// data size. A type or id below 0x10000 is a number (a type 1 or more);
// 0x80000000 | offset names a zero-terminated name of 1 to 255 bytes at that
// offset. Offsets
// count from the start of the file and point past the entry table. No two
// entries share type and id, and no two data blocks overlap. Strings are
// RT_STRING entries, one per string id, their bytes without terminator.
#ifndef WIN_SRC_RESCONTAINER_H
#define WIN_SRC_RESCONTAINER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "resources_internal.h"

namespace win::detail {

inline constexpr uint32_t kContainerVersion = 1;
inline constexpr size_t kContainerHeader = 12;
inline constexpr size_t kContainerEntry = 16;
inline constexpr size_t kMaxResourceName = 255;

struct ContainerEntry {
    ResourceKey type;  // text views point into the container's bytes
    ResourceKey id;
    uint32_t offset;
    uint32_t size;
};

// Reads the entry table of a container into entries; false, with entries
// empty, when the bytes are not a container or any entry is unsound (out of
// the file, overlapping another, a repeated type and id, a bad name).
bool readContainer(const uint8_t* data, size_t size, std::vector<ContainerEntry>* entries);

struct ContainerItem {
    ResourceKey type;
    ResourceKey id;
    std::string_view bytes;
};

// The container of the items; "" when they cannot make one (a repeated type
// and id, type number 0, a name too long or holding a zero byte, more than
// 2 GiB).
std::string writeContainer(const std::vector<ContainerItem>& items);

}  // namespace win::detail

#endif
