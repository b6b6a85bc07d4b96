// A packed DIB put into a page through the image module.
#include "edit/editpaste.h"

#include <win/dib.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace imgctl {

using namespace win;

namespace {

// Checks a packed DIB and puts its visible part into a page. Both entry points pass through
// wholeLayout, so no pixel is read from a block too short for its own header's claims. pasteDib
// then clips to the page's first segment, unpacks the pixels to top-down RGB lines, loads them
// into a temporary image, converts that to the page's pixel type and blits it at x, y.
bool wholeLayout(const void* block, size_t size, DibLayout* layout) {
    // The offset is tested before it is subtracted, so the difference cannot wrap. Two-byte colour
    // entries are refused because pasteDib reads three bytes from each entry.
    return block != nullptr && GetDibLayout(block, size, DIB_RGB_COLORS, layout) &&
           layout->bitsOffset <= size && layout->imageBytes <= size - layout->bitsOffset &&
           layout->entryBytes != 2;
}

}  // namespace

bool dibIsWhole(const void* block, size_t size) {
    DibLayout layout;
    return wholeLayout(block, size, &layout);
}

Status pasteDib(int32_t page, const void* block, size_t size, int32_t x, int32_t y) {
    const std::string what = "Cannot paste";
    DibLayout layout;
    if (!wholeLayout(block, size, &layout)) {
        return failure(ZP_ERR_BAD_VALUE, what + ": the clipboard's image is damaged");
    }
    ZP_PAGEINFO_S info{};
    info.size = sizeof info;
    int32_t r = ZP_GetPageInfo(page, &info);
    if (r != 0) return pageFailure(r, what);
    ZP_SEGINFO_S seg{};
    seg.size = sizeof seg;
    r = ZP_GetSegmentInfo(page, 1, &seg);
    if (r != 0) return pageFailure(r, what);
    // A corner outside the segment is a success that changes nothing; past this test both
    // differences below are at least 1.
    if (x < 0 || y < 0 || x >= seg.width || y >= seg.height) return {};
    // An image 500 wide put at x = 1500 into a segment 1700 wide keeps min(500, 200) = 200
    // columns.
    const uint32_t w = static_cast<uint32_t>(std::min<int64_t>(layout.width, seg.width - x));
    const uint32_t h = static_cast<uint32_t>(std::min<int64_t>(layout.height, seg.height - y));

    // The visible part as red, green, blue lines.
    const auto* bytes = static_cast<const uint8_t*>(block);
    const uint8_t* table = bytes + layout.headerSize;
    const uint8_t* pixels = bytes + layout.bitsOffset;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(size_t(w) * 3 * h);
    } catch (const std::bad_alloc&) {
        return failure(ZP_ERR_NO_MEMORY, what + ": out of memory");
    }
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t stored = layout.topDown ? row : uint32_t(layout.height) - 1 - row;
        const uint8_t* line = pixels + size_t(stored) * layout.rowBytes;
        uint8_t* out = rgb.data() + size_t(row) * w * 3;
        for (uint32_t col = 0; col < w; ++col, out += 3) {
            if (layout.bitCount == 24) {
                // DIB pixels are stored blue, green, red, so the order is turned round.
                out[0] = line[col * 3 + 2];
                out[1] = line[col * 3 + 1];
                out[2] = line[col * 3];
                continue;
            }
            uint32_t index;
            if (layout.bitCount == 8) {
                index = line[col];
            } else if (layout.bitCount == 4) {
                // The left pixel is the high half: byte 0xA3 gives 10 for an even col and 3 for an
                // odd one.
                index = (line[col / 2] >> ((col & 1) ? 0 : 4)) & 0x0F;
            } else {
                // The leftmost pixel is the highest bit: col 10 is in byte 1, shifted right by 5.
                index = (line[col / 8] >> (7 - col % 8)) & 1;
            }
            // An index beyond the colour table becomes black instead of reading past the table.
            if (index >= layout.colorEntries) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            const uint8_t* entry = table + size_t(index) * layout.entryBytes;
            out[0] = entry[2];
            out[1] = entry[1];
            out[2] = entry[0];
        }
    }

    const ZI_Handle instance = ZP_GetZImageInstance();
    const ZI_Handle target = ZP_GetZImageImgHandle(page, 0);
    if (instance == 0 || target == 0) return pageFailure(ZP_ERR_BAD_VALUE, what);
    ZI_Handle image = 0;
    if (ZI_CreateImage(instance, w, h, uint32_t(std::max(1, seg.xDpi)),
                       uint32_t(std::max(1, seg.yDpi)), ZI_TYPE_RGB24, &image) != 0) {
        return failure(ZP_ERR_NO_MEMORY, what + ": out of memory");
    }
    ZI_Handle stream = 0;
    // The lines of rgb follow each other without padding, hence a spacing of w * 3.
    bool ok = ZI_PutStart(instance, image, 0, w * 3, 0, 0, &stream) == 0;
    if (ok) {
        ok = ZI_Put(stream, rgb.data(), 0, h) == 0;
        ZI_PutFinish(stream);
    }
    if (ok && seg.imageType != ZP_TYPE_RGB) {
        ok = ZI_ScaleAndDepthConv(instance, image, w, h, static_cast<ZI_ImageType>(seg.imageType),
                                  ZI_CONV_FAST, nullptr) == 0;
    }
    // The first step that changes the page, so an earlier failure leaves it as it was. The
    // temporary image is destroyed either way.
    if (ok) ok = ZI_BitBlt(instance, target, image, uint32_t(x), uint32_t(y), ZI_ROP_COPY) == 0;
    ZI_DestroyImage(instance, image);
    if (!ok) return failure(ZP_ERR_BAD_VALUE, what + ": the image cannot be put into the page");
    return {};
}

}  // namespace imgctl
