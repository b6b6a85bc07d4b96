// Resource handles and data-file modules, for the kernel's own sources.
#ifndef WIN_SRC_RESOURCES_INTERNAL_H
#define WIN_SRC_RESOURCES_INTERNAL_H

#include <win/handles.h>
#include <win/resource.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win::detail {

// A type or id as it is stored: a number, or a name when text is not empty.
struct ResourceKey {
    WORD number = 0;
    std::string_view text;
};

// The key a caller's LPCSTR (MAKEINTRESOURCEA(n) or a name) stands for.
ResourceKey keyOf(LPCSTR asked) noexcept;
// Whether two keys name the same type or id (names ignore ASCII case).
bool sameKey(const ResourceKey& a, const ResourceKey& b) noexcept;

// The handle of a resource found in a module: the same one for the same
// resource (identity) until the source holding it (a table, a data file)
// drops its handles.
HRSRC resourceHandle(HMODULE module, const void* source, const void* identity, const void* bytes,
                     DWORD size) noexcept;
void dropResourceHandles(const void* source) noexcept;

// Data-file modules.
inline bool isDataModule(HMODULE module) {
    return HandleTableCore::kindOf(module.value) == HandleKind::DataModule;
}
// A data-file module over a container's bytes; null (ERROR_BAD_FORMAT) when
// they are not a sound container.
HMODULE openDataModule(std::vector<uint8_t> bytes) noexcept;
BOOL freeDataModule(HMODULE module) noexcept;
HRSRC findDataResource(HMODULE module, LPCSTR name, LPCSTR type) noexcept;
int loadDataString(HMODULE module, UINT id, LPSTR buffer, int bufferMax) noexcept;

// What qvres writes: the string table and resource table of a loaded module,
// in their declared order.
struct ModuleString {
    UINT id;
    LPCSTR text;
};
std::vector<ModuleString> moduleStrings(HMODULE module);
std::vector<ResourceEntry> moduleResources(HMODULE module);

}  // namespace win::detail

#endif
