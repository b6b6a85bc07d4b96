// Size limits of documents.
#include "sizelimits.h"

#include "pixels.h"

namespace zf {

namespace {

// Narrows the built-in document limits by a caller's record and tests image dimensions against the
// result. Every field follows one rule: zero keeps the default, a positive value up to the default
// replaces it, and anything else is refused. The fields are gathered in a local copy that reaches
// the caller only when all of them pass.
int32_t lower(int32_t asked, int32_t& field) {
    if (asked < 0 || asked > field) return ZF_E_ARG;
    if (asked > 0) field = asked;
    return ZF_OK;
}

}  // namespace

int32_t applyLimits(const ZF_LIMITS_S& record, Limits& limits) {
    if (record.size != static_cast<int32_t>(sizeof(ZF_LIMITS_S))) return ZF_E_ARG;
    Limits out;  // every call starts from the defaults
    int32_t r = ZF_OK;
    r = r ? r : lower(record.maxWidth, out.maxWidth);
    r = r ? r : lower(record.maxHeight, out.maxHeight);
    r = r ? r : lower(record.maxPages, out.maxPages);
    r = r ? r : lower(record.maxZwfPages, out.maxZwfPages);
    r = r ? r : lower(record.maxImagesPerPage, out.maxImagesPerPage);
    r = r ? r : lower(record.maxAnnotations, out.maxAnnotations);
    r = r ? r : lower(record.maxAnnotationBytes, out.maxAnnotationBytes);
    r = r ? r : lower(record.maxAuthorBytes, out.maxAuthorBytes);
    if (r) return r;
    // The rule of lower() written out, since this field is 64 bits wide.
    if (record.maxImageBytes < 0 || record.maxImageBytes > out.maxImageBytes) return ZF_E_ARG;
    if (record.maxImageBytes > 0) out.maxImageBytes = record.maxImageBytes;
    limits = out;
    return ZF_OK;
}

int32_t checkImageSize(const Limits& limits, int64_t width, int64_t height, int32_t type) {
    if (width < 1 || height < 1 || bitsOfType(type) == 0) return ZF_E_CORRUPT;
    if (width > limits.maxWidth || height > limits.maxHeight) return ZF_E_LIMIT;
    // Multiplied only after both dimensions are within their limits, which keeps the 64-bit
    // product small.
    if (packedRowBytes(type, width) * height > limits.maxImageBytes) return ZF_E_LIMIT;
    return ZF_OK;
}

}  // namespace zf
