// The module table, for the kernel's own sources.
#ifndef WIN_SRC_MODULES_INTERNAL_H
#define WIN_SRC_MODULES_INTERNAL_H

#include <win/types.h>

namespace win::detail {

// The loader's record (link_map) of a module, or null for a bad handle.
const void* moduleRecord(HMODULE module) noexcept;
// The loader's record of the module holding an address, or null.
const void* recordOfAddress(const void* address) noexcept;

}  // namespace win::detail

#endif
