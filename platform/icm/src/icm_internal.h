// What the module's profiles and worlds hold.
#pragma once

#include <icm/icm.h>
#include <lcms2.h>

#include <cstddef>

struct IcmProfile {
    cmsHPROFILE lcms = nullptr;
    IcmProfileHeader header{};  // as the file gave it, or as last set
};

struct IcmWorld {
    cmsHTRANSFORM rgb = nullptr;  // ICM_RGB24_SPACE lines
    cmsHTRANSFORM bgr = nullptr;  // ICM_BGR24_SPACE lines
};

// Opens a profile from the bytes of a profile file (copied; the caller
// keeps them). ICM_ERR_CANNOT_OPEN when they hold no usable profile.
IcmStatus icmOpenProfileBytes(const void* bytes, size_t size, IcmProfileRef* profile);

// Files larger than this are not taken for profiles.
inline constexpr size_t kIcmLargestProfile = size_t{64} << 20;
