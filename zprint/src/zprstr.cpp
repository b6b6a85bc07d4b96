// The module's string table: the profile's key and section names.
#include "zprprof.h"

namespace zpr {

const char* zprString(int id) {
    static const char* const kStrings[] = {
        "",         "OpaqueColorBlts", "OpaqueBinaryBlts", "TopToBottom", "ErrorDiffusion",
        "Location", "ProfileDir",      "TRCProfile",       "DEFAULT.ZLP", "LimitBandSize",
        "BandSize", "OpaquePatBlts",
    };
    constexpr int kCount = int(sizeof kStrings / sizeof kStrings[0]);
    return id > 0 && id < kCount ? kStrings[id] : "";
}

}  // namespace zpr
