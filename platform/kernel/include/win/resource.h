// Resources of modules: a table of typed byte blocks that a module declares,
// found by type and id (or name) and read in place.
//
// A module declares its table once, at namespace scope in one of its
// sources, as it declares its string table:
//
//   const win::ResourceEntry kResources[] = {
//       {win::RT_RCDATA, 2001, "Cannot open"},         // the text and its terminator
//       {"TYPELIB", 1, kTypeLibrary, sizeof kTypeLibrary},
//   };
//   const win::ResourceTable kResourceTable(kResources);
//
// The table belongs to the module that holds the entries (found from their
// address) from the module's load to its unload. A module loaded as a data
// file (LoadLibraryExA with LOAD_LIBRARY_AS_DATAFILE) answers the entries of
// its container instead, its strings among them as RT_STRING entries, one
// per string id.
#ifndef WIN_RESOURCE_H
#define WIN_RESOURCE_H

#include <win/module.h>
#include <win/types.h>

#include <cstddef>

namespace win {

struct ResourceTag : AnyHandleTag {};
using HRSRC = Handle<ResourceTag>;

// A resource number in the place of a type or name text (MAKEINTRESOURCEA).
struct IntResource {
    WORD value;
    operator LPCSTR() const noexcept { return MAKEINTRESOURCEA(value); }
};

inline constexpr IntResource RT_CURSOR{1};
inline constexpr IntResource RT_BITMAP{2};
inline constexpr IntResource RT_ICON{3};
inline constexpr IntResource RT_MENU{4};
inline constexpr IntResource RT_DIALOG{5};
inline constexpr IntResource RT_STRING{6};
inline constexpr IntResource RT_RCDATA{10};
inline constexpr IntResource RT_GROUP_CURSOR{12};
inline constexpr IntResource RT_GROUP_ICON{14};

// A resource type or id of a table: a number (1-65535) or a name, compared
// ignoring ASCII letter case.
class ResourceId {
  public:
    constexpr ResourceId(unsigned number) : number_(static_cast<WORD>(number)) {}
    constexpr ResourceId(IntResource number) : number_(number.value) {}
    constexpr ResourceId(LPCSTR name) : name_(name) {}

    constexpr WORD number() const { return number_; }
    constexpr LPCSTR name() const { return name_; }  // null for a number

  private:
    WORD number_ = 0;
    LPCSTR name_ = nullptr;
};

struct ResourceEntry {
    constexpr ResourceEntry(ResourceId type, ResourceId id, const void* bytes, DWORD size)
        : type(type), id(id), bytes(bytes), size(size) {}
    // A text resource: its characters and terminator.
    template <size_t N>
    constexpr ResourceEntry(ResourceId type, ResourceId id, const char (&text)[N])
        : type(type), id(id), bytes(text), size(N) {}

    ResourceId type;
    ResourceId id;
    const void* bytes;
    DWORD size;
};

class ResourceTable {
  public:
    // The entries and their bytes must outlive the table (static storage of
    // the module).
    ResourceTable(const ResourceEntry* entries, size_t count) noexcept;
    template <size_t N>
    explicit ResourceTable(const ResourceEntry (&entries)[N]) noexcept
        : ResourceTable(entries, N) {}
    ~ResourceTable();
    ResourceTable(const ResourceTable&) = delete;
    ResourceTable& operator=(const ResourceTable&) = delete;

  private:
    const ResourceEntry* entries_;
};

// The resource of the module with that id (MAKEINTRESOURCEA(n)) or name and
// that type (RT_... or a name such as "TYPELIB"). The handle is the same for
// every search of the resource and stale once its module is unloaded (or its
// data file freed). Null when there is none (ERROR_RESOURCE_TYPE_NOT_FOUND
// when the module has no resource of that type, else
// ERROR_RESOURCE_NAME_NOT_FOUND) or for a bad module (ERROR_INVALID_HANDLE).
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) noexcept;
// The handle of the resource's bytes, for LockResource; null with
// ERROR_INVALID_HANDLE for a handle that names no resource of the module
// (null stands for the module the resource was found in).
HGLOBAL LoadResource(HMODULE module, HRSRC resource) noexcept;
// The resource's bytes, read-only, valid while its module stays loaded; null
// for a handle LoadResource did not answer (ERROR_INVALID_HANDLE).
LPVOID LockResource(HGLOBAL data) noexcept;
// The size of the resource in bytes; 0 for a bad handle, as LoadResource.
DWORD SizeofResource(HMODULE module, HRSRC resource) noexcept;
// Nothing to release: FALSE (done) for a handle LoadResource answered, TRUE
// (ERROR_INVALID_HANDLE) for any other.
BOOL FreeResource(HGLOBAL data) noexcept;

}  // namespace win

#endif
