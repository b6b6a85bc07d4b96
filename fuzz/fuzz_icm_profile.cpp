// A profile file from outside: opened, its intent and quality words set,
// and chained before, after and with sRGB into worlds that match a few
// pixels of both byte orders.
#include <icm/icm.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "icm_internal.h"
#include "icm_testprofiles.h"

namespace {

IcmProfileRef srgb() {
    static const std::vector<uint8_t> bytes = icmtest::profileBytes(icmtest::Profile::Srgb);
    static IcmProfileRef ref = [] {
        IcmProfileRef r = nullptr;
        icmOpenProfileBytes(bytes.data(), bytes.size(), &r);
        return r;
    }();
    return ref;
}

void matchThrough(IcmProfileRef first, IcmProfileRef second, const uint8_t* data, size_t size) {
    icmtest::ProfileSet set({first, second});
    IcmWorldRef world = nullptr;
    if (CWConcatColorWorld(&world, set.get()) != ICM_OK) return;
    uint8_t pixels[3][16] = {};
    for (size_t i = 0; i < sizeof pixels; ++i)
        pixels[i / 16][i % 16] = size ? data[(i * 7) % size] : 0;
    for (uint32_t space : {uint32_t{ICM_RGB24_SPACE}, uint32_t{ICM_BGR24_SPACE}}) {
        IcmBitmap bitmap{&pixels[0][0], 5, 3, 16, 24, space, 0, 0};
        CWMatchBitmap(world, &bitmap, nullptr, nullptr, nullptr);
    }
    CWDisposeColorWorld(world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IcmProfileRef profile = nullptr;
    if (icmOpenProfileBytes(data, size, &profile) != ICM_OK) return 0;
    IcmProfileHeader header;
    if (CMGetProfileHeader(profile, &header) == ICM_OK) {
        // The words the image module sets: intent bits and quality.
        header.flags |= (header.cmm & 3u) << ICM_INTENT_SHIFT;
        header.quality = header.model & 7u;
        CMSetProfileHeader(profile, &header);
    }
    matchThrough(profile, srgb(), data, size);
    matchThrough(srgb(), profile, data, size);
    matchThrough(profile, profile, data, size);
    CMCloseProfile(profile);
    return 0;
}
