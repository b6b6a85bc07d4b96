// Reads of private profile (INI) files and of the Windows profile.
//
// A file is lines of "[section]" headers, "key=value" entries and ";"
// comments; section and key names are compared ignoring letter case, blanks
// around names and values are dropped, and a value enclosed in matching
// double or single quotes loses them. The first section of a name counts,
// and in it the first entry of a key. A file name without a folder is looked
// for in the Windows folder.
#ifndef WIN_PROFILE_H
#define WIN_PROFILE_H

#include <win/types.h>

namespace win {

// Copies the value of key in section, or the default (null meaning "", its
// trailing blanks dropped) when the file, section or key is missing, into
// the buffer, cut to size - 1 characters, and answers the characters copied
// without the terminator (size - 1 when cut). With a null key it copies the
// section's key names, with a null section all section names: each name
// ends with a terminator and the list with a second one; a list that does
// not fit is cut within its last name, still ends with two terminators, and
// answers size - 2. A missing file sets ERROR_FILE_NOT_FOUND.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) noexcept;
// The value of key as a decimal number (blanks, then an optional sign and
// digits; what follows the digits is ignored; no digits read as 0), or the
// default when the file, section or key is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) noexcept;
// GetPrivateProfileStringA on the Windows profile, WIN.INI in the Windows
// folder.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                        DWORD size) noexcept;

}  // namespace win

#endif
