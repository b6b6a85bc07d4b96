// Path helpers shared by the kernel's sources.
#ifndef WIN_SRC_PATHS_H
#define WIN_SRC_PATHS_H

#include <win/types.h>

#include <string>
#include <string_view>

namespace win::detail {

// The path with every backslash turned into a slash; a leading "C:" (either
// case) followed by a separator is dropped, so that it names the root folder.
std::string nativePath(std::string_view path);
// Everything before the last slash ("" when there is none, "/" for the root).
std::string folderOf(std::string_view path);
// folder + "/" + name, without doubling a slash.
std::string joinPath(std::string_view folder, std::string_view name);
// Copies a text in the convention of the folder queries: the length without
// the terminator when it fits, else the size needed with it (buffer untouched).
DWORD copyOut(std::string_view text, LPSTR buffer, DWORD size) noexcept;
// Creates the folder and any missing parents with the given mode; true when
// the path ends up a folder.
bool makeFolders(const std::string& path, unsigned mode);
// The user's home folder ("" when unknown).
std::string homeFolder();
// The entry of a folder whose name equals name ignoring letter case, the
// exact name first; "" when there is none. Only regular files count when
// filesOnly (symbolic links count for what they point at).
std::string findIgnoringCase(const std::string& folder, std::string_view name, bool filesOnly);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Calls a POSIX routine that takes one path (chdir, unlink) on the native
// form of path: TRUE on success, else FALSE with the last error set.
BOOL callOnPath(LPCSTR path, int (*routine)(const char*)) noexcept;

}  // namespace win::detail

#endif
