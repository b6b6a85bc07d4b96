// Starting other programs.
#ifndef WIN_SHELL_H
#define WIN_SHELL_H

#include <win/types.h>

namespace win {

// Starts program with the argument vector arguments[0..count) (each one
// argument as it stands, blanks and shell characters included; no shell is
// involved) and does not wait for it. A program name without '/' is looked
// up on PATH. show is the window state asked for; the started program's own
// windows decide it here. Answers ERROR_SUCCESS (0) when the program started,
// ERROR_FILE_NOT_FOUND (2) when it does not exist, ERROR_ACCESS_DENIED (5)
// when it may not be run, ERROR_INVALID_PARAMETER for a null or empty
// program or a null argument, else the error of the failed start.
DWORD StartProgram(LPCSTR program, const LPCSTR* arguments, int count, int show) noexcept;

}  // namespace win

#endif
