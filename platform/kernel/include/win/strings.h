// String tables of modules and LoadStringA.
//
// A module declares its table once, at namespace scope in one of its sources:
//
//   const win::StringResource kStrings[] = {{1, "Letter - 8.5  x 11 in"}, ...};
//   const win::StringTable kStringTable(kStrings);
//
// The table belongs to the module that holds the entries (found from their
// address) from the module's load to its unload; LoadStringA with that
// module's handle (ThisModule(), or what LoadLibraryA answered) reads it.
// A module loaded as a data file (LoadLibraryExA) answers the strings of its
// container.
#ifndef WIN_STRINGS_H
#define WIN_STRINGS_H

#include <win/types.h>

#include <cstddef>

namespace win {

struct StringResource {
    UINT id;
    LPCSTR text;
};

class StringTable {
  public:
    // The entries must outlive the table (static storage of the module).
    StringTable(const StringResource* entries, size_t count) noexcept;
    template <size_t N>
    explicit StringTable(const StringResource (&entries)[N]) noexcept : StringTable(entries, N) {}
    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

  private:
    const StringResource* entries_;
};

// Copies string id of the module's table into the buffer, cut to
// bufferMax - 1 characters, and answers the number of characters copied
// (the terminator not counted); 0 when the module has no such string
// (ERROR_RESOURCE_NAME_NOT_FOUND), for a bad handle (ERROR_INVALID_HANDLE),
// or when there is no room (bufferMax below 1).
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int bufferMax) noexcept;

}  // namespace win

#endif
