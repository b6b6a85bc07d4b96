// The readers behind the shell-link object's Load: each takes the bytes of
// one kind of link file and answers its target path, or false.
#ifndef WIN_SHELLLINKREAD_H
#define WIN_SHELLLINKREAD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win {

// A Windows shortcut file: its local base path (a drive path "X:\a\b" as
// "/a/b"), else its relative path joined to linkFolder, "\" read as "/".
// False for bytes that are not a shortcut, a length or offset outside the
// file, or a shortcut with neither path.
bool shortcutTarget(const uint8_t* data, size_t size, std::string_view linkFolder,
                    std::string& target);
// A freedesktop entry of Type=Link whose URL is a local file: URL
// ("file:///path" or "file://localhost/path", %XX decoded). False for
// anything else, a NUL or a malformed escape included.
bool desktopLinkTarget(std::string_view text, std::string& target);
// The lexically normal form of a path: "." and "x/.." parts dropped,
// repeated "/" made one.
std::string normalPath(std::string_view path);

}  // namespace win

#endif
