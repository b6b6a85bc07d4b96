// The profile (INI) text reader, on bytes held in memory.
#ifndef WIN_SRC_PROFILE_TEXT_H
#define WIN_SRC_PROFILE_TEXT_H

#include <win/types.h>

#include <cstdint>
#include <string_view>

namespace win::detail {

// What GetPrivateProfileStringA answers for a file holding text.
DWORD profileString(std::string_view text, LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                    LPSTR buffer, DWORD size) noexcept;
// The value of a key (pointing into text); false when section or key is missing.
bool profileValue(std::string_view text, std::string_view section, std::string_view key,
                  std::string_view* value) noexcept;
// A value read as GetPrivateProfileIntA reads it.
int32_t profileNumber(std::string_view value) noexcept;

}  // namespace win::detail

#endif
