// The profile (INI) text reader, on bytes held in memory.
#ifndef WIN_SRC_PROFILE_TEXT_H
#define WIN_SRC_PROFILE_TEXT_H

#include <win/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace win::detail {

// What GetPrivateProfileStringA answers for a file holding text.
DWORD profileString(std::string_view text, LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                    LPSTR buffer, DWORD size) noexcept;
// The value of a key (pointing into text); false when section or key is missing.
bool profileValue(std::string_view text, std::string_view section, std::string_view key,
                  std::string_view* value) noexcept;
// The lines of the first section of that name, each ending with "\n"
// ("" when there is none).
std::string sectionLines(std::string_view text, std::string_view section);
// A value read as GetPrivateProfileIntA reads it.
int32_t profileNumber(std::string_view value) noexcept;

// How the reader takes one line (a line ends at CR, LF or NUL): the text
// without blanks around it; a "[name]" header and its name; a "key=value"
// entry with its key and value (false for comments, headers and lines
// without a key).
std::string_view profileTrimmed(std::string_view s) noexcept;
bool profileSectionHeader(std::string_view line, std::string_view* name) noexcept;
bool profileEntry(std::string_view line, std::string_view* key, std::string_view* value) noexcept;

}  // namespace win::detail

#endif
