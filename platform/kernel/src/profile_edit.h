// Profile (INI) writes: the edit of the text, and the file a profile name
// stands for.
#ifndef WIN_SRC_PROFILE_EDIT_H
#define WIN_SRC_PROFILE_EDIT_H

#include <win/types.h>

#include <string>
#include <string_view>

namespace win::detail {

// Whether a write's names and value can be stored so that they read back:
// none holds a line break, the key (without blanks around it) is not empty,
// holds no "=" and begins with neither ";" nor "[", and the section holds no
// "]". Null key and value pass.
bool profileWriteValid(LPCSTR section, LPCSTR key, LPCSTR value) noexcept;

// The text after one write, as WritePrivateProfileStringA makes it: with a
// null key every section of that name goes (header and lines up to the next
// header); with a null value every entry of the key in the first section of
// that name goes; otherwise the key's first entry there becomes key=value in
// its place, or a new entry follows the section's last entry, or a new
// section with the entry ends the text. Names are taken without the blanks
// around them and compared ignoring letter case, as the reader does. Every
// other line keeps its bytes and its order, and a byte-order mark stays; new lines end as the
// text's first line does (CR LF in a text without line ends). False (out untouched) when the text
// does not change.
bool editProfile(std::string_view text, std::string_view section, const char* key,
                 const char* value, std::string* out);

// The file of a profile name: a name without a folder is in the Windows
// folder, found ignoring letter case ("" when it is not there, unless
// forWriting, which then names it as given); any other name is its own
// native path. "" for a null or empty name.
std::string profileFilePath(LPCSTR fileName, bool forWriting);

}  // namespace win::detail

#endif
