// Modules: loading our shared libraries by their platform names, finding
// their exports, and a module's own handle and file.
//
// A bare name ("TWAIN_32.DLL", "LHColSyn.dll", "QV_LANG") gets ".DLL" when it
// has no extension and is looked for, letter case ignored, as our library
// for it (names the platform knows map to our libraries, such as
// "TWAIN_32.DLL" to libplatform_twain.so; any other X.DLL to libX.so) in the
// folder of the module that calls LoadLibraryA, then in the folder of this
// kernel library and the build's library folder; then as itself in the
// system and Windows folders. A name with a folder separator is loaded from
// that path only.
#ifndef WIN_MODULE_H
#define WIN_MODULE_H

#include <win/types.h>

#include <cstdint>

namespace win {

// Loads a module (RTLD_NOW) and answers its handle, or null with
// ERROR_MOD_NOT_FOUND; the reason goes to the debugger output. Loading a
// module again answers the same handle and counts one more load.
HMODULE LoadLibraryA(LPCSTR name) noexcept;
// LoadLibraryA, or with LOAD_LIBRARY_AS_DATAFILE a resource container file
// (written by qvres) opened without running anything: found as LoadLibraryA
// finds a module (but by the name as it stands), read whole, and answered by
// LoadStringA, FindResourceA and the resource calls; GetProcAddress answers
// null for it and FreeLibrary closes it. Each load is a module of its own.
// Null with ERROR_MOD_NOT_FOUND for a missing file, ERROR_BAD_FORMAT for a
// file that is no sound container (a shared library among them),
// ERROR_INVALID_PARAMETER when file is not null. Other flag bits change
// nothing.
HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) noexcept;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

// Drops one load; the last one unloads the module, and its handle is stale
// once the module is gone. FALSE (ERROR_INVALID_HANDLE) for a handle that was
// not loaded through LoadLibraryA or has no loads left.
BOOL FreeLibrary(HMODULE module) noexcept;
// The address of an export of the module itself (not of the libraries it
// uses), by name or by ordinal (MAKEINTRESOURCEA(n)); null with
// ERROR_PROC_NOT_FOUND when it has none, ERROR_INVALID_HANDLE for a bad handle.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) noexcept;
// The module's file as a full path, cut to size - 1 characters and
// terminated when longer (then answers size, ERROR_INSUFFICIENT_BUFFER);
// else its length. A null module means the program's file. 0 for a bad handle.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) noexcept;
// Stores the error mode and answers the previous one; nothing here shows a
// dialog, so the mode changes nothing else.
UINT SetErrorMode(UINT mode) noexcept;

inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// An ordinal in the place of an export or resource name.
inline LPCSTR MAKEINTRESOURCEA(unsigned n) {
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(n & 0xFFFF));
}

// The handle of the module (program or shared library) that holds the
// address; null when no module holds it. The handle stays the same for the
// life of the module and needs no FreeLibrary.
HMODULE ModuleFromAddress(const void* address) noexcept;
// The handle of the program's own file, the executable the process runs
// (what ModuleFromAddress answers for an address of its code); null only
// when the module table is full. Needs no FreeLibrary.
HMODULE ProgramModule() noexcept;

namespace {
// One per module: its address tells ThisModule which module it is in. Both
// are internal to each module, so that no module's copy stands in for another's.
inline const char thisModuleAnchor = 0;

// The handle of the module whose code calls this.
inline HMODULE ThisModule() noexcept {
    return ModuleFromAddress(&thisModuleAnchor);
}
}  // namespace

}  // namespace win

#endif
