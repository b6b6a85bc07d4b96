// Platform version.
#include <win/error.h>
#include <win/system.h>

#include <cstring>

namespace win {

namespace {
constexpr DWORD kMajor = 4, kMinor = 0, kBuild = 1381;
}

DWORD GetVersion() noexcept {
    // Major version in the low byte, minor in the next, build in the high word: 1381 is 0x565, so
    // the result is 0x05650004.
    return kMajor | (kMinor << 8) | (kBuild << 16);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) noexcept {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller must set this field before the call; only the exact size is accepted, and nothing
    // is written otherwise.
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = kMajor;
    info->dwMinorVersion = kMinor;
    info->dwBuildNumber = kBuild;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

}  // namespace win
