// Size limits of documents, lowered for fuzzers by ZF_SetLimits.
#pragma once

#include <zfile/zflimits.h>

#include <cstdint>

namespace zf {

struct Limits {
    int32_t maxWidth = 1 << 20;
    int32_t maxHeight = 1 << 20;
    int32_t maxPages = 65536;
    int32_t maxZwfPages = 1 << 20;
    int32_t maxImagesPerPage = 4096;
    int32_t maxAnnotations = 65535;
    int32_t maxAnnotationBytes = 16 << 20;
    int32_t maxAuthorBytes = 65535;
    int64_t maxImageBytes = int64_t{1} << 30;
};

// Lowers `limits` by the record; ZF_E_ARG for a bad size word or a raised field.
int32_t applyLimits(const ZF_LIMITS_S& record, Limits& limits);

// Checks an image of `type` against the limits: ZF_E_CORRUPT for a width or
// height below 1, ZF_E_LIMIT beyond them, else 0.
int32_t checkImageSize(const Limits& limits, int64_t width, int64_t height, int32_t type);

}  // namespace zf
