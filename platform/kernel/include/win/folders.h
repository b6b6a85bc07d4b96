// The current folder and the platform's "Windows" and "system" folders.
//
// The Windows folder is $QV_WINDOWS_DIR when set, else
// $XDG_DATA_HOME/quorvane/windows (XDG_DATA_HOME defaulting to
// ~/.local/share); the system folder is $QV_SYSTEM_DIR, else
// $XDG_DATA_HOME/quorvane/system. Both are made (mode 0700) on first use and
// hold the entries callers probe for by name: "TWAIN_32.DLL" and the folder
// "PIXTRAN" in the Windows folder, "pixdfltn.dll" in the system folder, the
// module names being symbolic links to our libraries when those are built.
//
// Every call that takes a path here and in the other kernel headers also
// accepts backslashes as folder separators, and reads a leading "C:" (letter
// case ignored) followed by a separator as the root folder: "C:\docs" is
// "/docs". There are no other drives.
#ifndef WIN_FOLDERS_H
#define WIN_FOLDERS_H

#include <win/types.h>

#include <string>

namespace win {

// These four answer the length of the path without its terminator, or, when
// the buffer is too small (or null), the size needed including the
// terminator; 0 on failure. Paths carry no trailing slash.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) noexcept;
UINT GetSystemDirectoryA(LPSTR buffer, UINT size) noexcept;
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) noexcept;
BOOL SetCurrentDirectoryA(LPCSTR path) noexcept;

// The path with backslashes turned into slashes.
std::string ToNativePath(LPCSTR path);

}  // namespace win

#endif
