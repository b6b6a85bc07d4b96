// Reads and writes of private profile (INI) files, reads of the Windows
// profile.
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

#include <string>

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
// Writes key=value into section of a profile file, or with a null value
// removes the key from the section, or with a null key removes the section
// (every section of that name, with its lines); a missing file or section is
// made. The file's other lines, comments and their order stay as they were
// (see detail::editProfile for where new lines go). The file is replaced
// whole (a temporary file in its folder, synced and renamed over it) while
// a lock on its folder keeps other writers waiting, so a reader sees the old
// or the new file, never a part; a read-only file is not written
// (ERROR_ACCESS_DENIED). Names are taken without blanks around them. FALSE
// with ERROR_INVALID_PARAMETER for a null section or file name, a line
// break in any text, an empty key, a key that holds "=" or begins with ";"
// or "[", or a section that holds "]" (none of which would read back); TRUE
// when all three texts are null (nothing is cached).
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) noexcept;
// GetPrivateProfileStringA on the Windows profile, WIN.INI in the Windows
// folder, with the sections that providers keep (below) in their place.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                        DWORD size) noexcept;

// Sections of the Windows profile that another layer keeps: the printer
// lists belong to the print system, not to WIN.INI. A provider appends the
// section's entries to `entries` as "key=value" lines (called on the reading
// thread, with no lock of this layer held) and answers false when it cannot
// tell them, which reads as a section without entries. With `replace` the
// section of WIN.INI is not read at all; otherwise the provider's entries
// come before the file's, so a key of both takes the provider's value.
using ProfileSectionProvider = bool (*)(std::string* entries);
// Sets the provider of a section (names compared ignoring letter case), or
// removes it with a null provider. FALSE for a null or empty name.
BOOL SetProfileSectionProvider(LPCSTR section, ProfileSectionProvider provider,
                               BOOL replace) noexcept;

}  // namespace win

#endif
