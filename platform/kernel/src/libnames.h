// The module names that callers load by their platform names, and where our
// shared libraries are looked for.
#ifndef WIN_SRC_LIBNAMES_H
#define WIN_SRC_LIBNAMES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace win::detail {

struct LibraryName {
    const char* windowsName;      // as callers name it, compared ignoring case
    const char* fileName;         // our shared library
    const char* const* ordinals;  // ordinals[i] is the name of ordinal i + 1
    size_t ordinalCount;
};

// The ordinals of MKP32 (libnames_mkp.cpp).
inline constexpr size_t kMkpOrdinalCount = 203;
extern const char* const kMkpOrdinals[kMkpOrdinalCount];

const LibraryName* libraryByWindowsName(std::string_view name);
const LibraryName* libraryByFileName(std::string_view fileName);

// Folders our shared libraries live in: the kernel library's own folder, then
// the build's library folder when that is another.
std::vector<std::string> libraryFolders();
// Our shared library for a platform name, found in libraryFolders(); "" when
// the name is not mapped or its library is not there.
std::string locateMappedLibrary(std::string_view windowsName);

}  // namespace win::detail

#endif
