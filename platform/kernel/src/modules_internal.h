// The module table, for the kernel's own sources.
#ifndef WIN_SRC_MODULES_INTERNAL_H
#define WIN_SRC_MODULES_INTERNAL_H

#include <win/types.h>

#include <string>

namespace win::detail {

// The loader's record (link_map) of a module, or null for a bad handle.
const void* moduleRecord(HMODULE module) noexcept;
// The loader's record of the module holding an address, or null.
const void* recordOfAddress(const void* address) noexcept;
// LoadLibraryA for a caller at the given code address.
HMODULE loadLibraryFrom(LPCSTR name, const void* caller) noexcept;
// The file a data-file module of that name is read from (searched as
// LoadLibraryA searches, the name taken as it is); "" when there is none.
std::string findDataFile(const std::string& requested, const void* caller);

}  // namespace win::detail

#endif
