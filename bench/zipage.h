// The standard pages as images of the image module, for the benchmarks of
// the modules above the library.
#pragma once

#include <zimage/zimage.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pages.h"

namespace bench {

// A module image of the given type holding the page: its lines put in
// through a put stream in strips of 64 (library words are little-endian
// with the leftmost pixel highest, caller lines are bytes left to right).
// 0 when the image cannot be made.
inline ZI_Handle zimagePage(ZI_Handle instance, const pxmtest::RawPage& page, ZI_ImageType type) {
    constexpr uint32_t kStrip = 64;
    ZI_Handle image = 0, put = 0;
    if (ZI_CreateImage(instance, uint32_t(page.width), uint32_t(page.height), pxmtest::kPageDpi,
                       pxmtest::kPageDpi, type, &image) != 0)
        return 0;
    const uint32_t lineBytes = uint32_t(page.width * page.depth + 7) / 8;
    const uint32_t bytesPerLine = (lineBytes + 3) / 4 * 4;
    std::vector<uint8_t> lines(size_t{bytesPerLine} * uint32_t(page.height));
    for (int32_t y = 0; y < page.height; ++y) {
        const auto* row =
            reinterpret_cast<const uint8_t*>(page.origin()) + size_t(y) * size_t(page.bytesPerLine);
        uint8_t* line = lines.data() + size_t(y) * bytesPerLine;
        for (uint32_t x = 0; x < lineBytes; ++x) line[x] = row[x ^ 3];
    }
    // Bilevel caller lines hold the stored bits only with the invert flag.
    const ZI_StreamFlags flags = type == ZI_TYPE_BILEVEL ? ZI_STREAM_INVERT : 0;
    bool ok = ZI_PutStart(instance, image, flags, bytesPerLine, 0, 0, &put) == 0;
    for (uint32_t y = 0; ok && y < uint32_t(page.height); y += kStrip) {
        const uint32_t n = std::min<uint32_t>(kStrip, uint32_t(page.height) - y);
        ok = ZI_Put(put, lines.data() + size_t(y) * bytesPerLine, 1, n) == 0;
    }
    ok = ZI_PutFinish(put) == 0 && ok;
    return ok ? image : 0;
}

// The grey page as caller lines: pixels left to right, padded to words.
struct CallerPage {
    uint32_t bytesPerLine = 0;
    std::vector<uint8_t> lines;
};

inline const CallerPage& callerGreyPage() {
    static const CallerPage page = [] {
        const pxmtest::RawPage& raw = pxmtest::greyPage();
        CallerPage p;
        p.bytesPerLine = static_cast<uint32_t>((raw.width + 3) / 4 * 4);
        p.lines.resize(size_t{p.bytesPerLine} * raw.height);
        for (int32_t y = 0; y < raw.height; ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(raw.origin()) +
                              size_t(y) * size_t(raw.bytesPerLine);
            uint8_t* line = p.lines.data() + size_t(y) * p.bytesPerLine;
            for (int32_t x = 0; x < raw.width; ++x) line[x] = row[x ^ 3];
        }
        return p;
    }();
    return page;
}

}  // namespace bench
