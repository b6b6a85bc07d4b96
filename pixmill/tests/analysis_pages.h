// Grey pages of the page-analysis tests: the standard 300 dpi text page in
// ink 30 on paper 230, optionally with a patch of halftone dots.
#pragma once

#include <pixmill/pixr.h>

#include <cmath>
#include <cstdint>

#include "pages.h"

namespace pxmtest {

struct Patch {
    int32_t x, y, width, height;
};

inline uint8_t* greyRow(pixr* img, int32_t y) {
    return reinterpret_cast<uint8_t*>(img->data) + (size_t)(y + 32) * img->bytesPerLine + 32;
}
inline void putLevel(pixr* img, int32_t x, int32_t y, uint8_t v) {
    greyRow(img, y)[x ^ 3] = v;
}

// Round dots of ink on paper, period 4, their radius growing from 1 to 1.8
// pixels across the patch (a screen of 75 lines per inch).
inline void drawHalftone(pixr* img, const Patch& p, uint8_t ink, uint8_t paper) {
    for (int32_t y = p.y; y < p.y + p.height; ++y)
        for (int32_t x = p.x; x < p.x + p.width; ++x) {
            const double r = 1.0 + 0.8 * (x - p.x) / p.width;
            const double dx = (x - p.x) % 4 - 1.5, dy = (y - p.y) % 4 - 1.5;
            putLevel(img, x, y, dx * dx + dy * dy <= r * r ? ink : paper);
        }
}

// The standard page's text in `ink` on `paper` (8 bits, 300 dpi), with the
// halftone patch when it has a size. The caller destroys the image.
inline pixr* makeTextPage(PxmContext* ctx, uint8_t ink, uint8_t paper, const Patch& patch) {
    pixr* img = nullptr;
    if (pxmCreateImage(ctx, kPageWidth, kPageHeight, 8, kPageDpi << 16, kPageDpi << 16, 32, &img))
        return nullptr;
    const RawPage& text = bilevelPage();
    const size_t wordsPerRow = (size_t)text.bytesPerLine / 4;
    for (int32_t y = 0; y < kPageHeight; ++y) {
        const uint32_t* row = text.origin() + (size_t)y * wordsPerRow;
        uint8_t* out = greyRow(img, y);
        for (int32_t x = 0; x < kPageWidth; ++x) {
            const bool set = (row[x >> 5] >> (31 - (x & 31))) & 1;
            out[x ^ 3] = set ? ink : paper;
        }
    }
    if (patch.width > 0) {
        for (int32_t y = patch.y; y < patch.y + patch.height; ++y)
            for (int32_t x = patch.x; x < patch.x + patch.width; ++x) putLevel(img, x, y, paper);
        drawHalftone(img, patch, ink, paper);
    }
    return img;
}

}  // namespace pxmtest
