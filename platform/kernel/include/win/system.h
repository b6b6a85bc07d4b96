// Version query, the clock of progress throttles, and debugger output.
#ifndef WIN_SYSTEM_H
#define WIN_SYSTEM_H

#include <win/types.h>

#include <cstdint>

namespace win {

// The platform version word: low byte the major version, next byte the minor
// version, high word the build; the high bit clear marks the NT family. This
// platform reports NT 4.0 (build 1381).
DWORD GetVersion() noexcept;

// The version record of GetVersionExA (148 bytes).
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fills the record with what GetVersion reports (NT 4.0, build 1381,
// VER_PLATFORM_WIN32_NT, no service pack text). The caller sets
// dwOSVersionInfoSize to 148 first; FALSE (ERROR_INSUFFICIENT_BUFFER) when
// it holds anything else, ERROR_INVALID_PARAMETER for a null record.
BOOL GetVersionExA(OSVERSIONINFOA* info) noexcept;

// The standard clock as whole seconds since 1970 and milliseconds 0-999.
// timezone and dstflag are always 0.
struct _timeb {
    int64_t time;
    uint16_t millitm;
    int16_t timezone;
    int16_t dstflag;
};
void _ftime(_timeb* now) noexcept;

// Replaces the clock that _ftime reads (for tests); null restores the system
// clock. Answers the clock replaced (null for the system clock).
using ClockFn = void (*)(int64_t* seconds, uint16_t* milliseconds);
ClockFn SetClock(ClockFn clock) noexcept;

// Milliseconds of the monotonic clock (the low 32 bits: it wraps after about
// 49.7 days), or of the tick source when one is set.
DWORD GetTickCount() noexcept;
// Replaces the clock that GetTickCount reads: a function answering
// milliseconds (the window layer's virtual timer clock sets one for tests);
// null restores the monotonic clock. Answers the source replaced.
using TickSourceFn = uint64_t (*)();
TickSourceFn SetTickSource(TickSourceFn source) noexcept;

// Sends a text to the debugger output: to the installed sink when there is
// one, else to stderr when the environment variable QV_DEBUG_OUTPUT is set to
// anything but "" or "0", else nowhere.
void OutputDebugStringA(LPCSTR text) noexcept;

// Installs a sink for debugger output (for tests); null restores the default.
// The sink is called with the context and the text, one call at a time.
using DebugOutputSink = void (*)(void* context, const char* text);
void SetDebugOutputSink(DebugOutputSink sink, void* context) noexcept;

}  // namespace win

#endif
