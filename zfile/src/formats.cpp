// The formats: numbers, flags, options and the back ends built in.
#include "backend.h"

namespace zf {

namespace {

constexpr uint32_t kAllOptions = ZF_OPTION_NONE | ZF_OPTION_LOSSLESS | ZF_OPTION_FAX_PACKBITS |
                                 ZF_OPTION_LZW | ZF_OPTION_DEFLATE | ZF_OPTION_JPEG;
// Bits 0 to 5 are set, so six pixel types. The GIF row takes this mask and clears one bit with
// ZF_TYPE_BIT.
constexpr uint32_t kAllTypes = 0x3F;

// Rows are positional and must follow the field order of FormatInfo. Each format number may appear
// once, since findFormat stops at the first match.
const FormatInfo kFormats[] = {
    {ZF_FORMAT_ZWF, ZF_SUPPORT_PAGES | ZF_SUPPORT_IMAGES, kAllOptions, kAllTypes, true, openZwf,
     createZwf},
    {ZF_FORMAT_TIFF, ZF_SUPPORT_PAGES, kAllOptions, kAllTypes, false, openTiff, createTiff},
    {ZF_FORMAT_PCX, 0, 0, kAllTypes, false, openPcx, createPcx},
    {ZF_FORMAT_DCX, ZF_SUPPORT_PAGES, 0, kAllTypes, false, openDcx, createDcx},
    {ZF_FORMAT_BMP, ZF_SUPPORT_BOTTOMUP, 0, kAllTypes, false, openBmp, createBmp},
    {ZF_FORMAT_JPEG, 0, ZF_OPTION_JPEG, 0, false, openJpeg, createJpeg},
    {ZF_FORMAT_GIF, 0, 0, kAllTypes & ~ZF_TYPE_BIT(ZF_TYPE_RGB), false, openGif, createGif},
};

}  // namespace

// Returns null for an unlisted number. Document::info() dereferences the result directly, so a
// document's format must have a row.
const FormatInfo* findFormat(int32_t format) {
    for (const FormatInfo& f : kFormats) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

}  // namespace zf
