// Platform version.
#include <win/system.h>

namespace win {

namespace {
constexpr DWORD kMajor = 4, kMinor = 0, kBuild = 1381;
}

DWORD GetVersion() noexcept {
    return kMajor | (kMinor << 8) | (kBuild << 16);
}

}  // namespace win
