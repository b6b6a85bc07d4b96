// Test-only drivers of the core's entry points: a core opened through
// FontCoreOpen in a block of its own (minimum or maximum grant), an
// optional glyph cache, and a canvas that the bitmap procedures paint into
// (device pixels, y up), with counts of the calls.
#ifndef DSQ_FONTS_TESTSUPPORT_FONTCANVAS_H
#define DSQ_FONTS_TESTSUPPORT_FONTCANVAS_H

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "fonts/fontlib/fontcore.h"

namespace dsqtest {

// Device pixels painted by the procedures: (x, y) to the value written
// (one-bit ink is the depth's largest value).
struct Canvas {
    std::map<std::pair<int32_t, int32_t>, int32_t> px;
    int32_t depth = 8;
    int32_t begins = 0, runs = 0, greys = 0, cached = 0, ends = 0;
    uint32_t lastPosition = 0, lastSize = 0;  // of the last begin bitmap or cached draw
    // The layout of cached bitmaps (the cache's parameters).
    int32_t polarity = 1, alignment = 4, bottomUp = 1;
    bool keep = true;  // paint (else only count)

    void clear() {
        px.clear();
        begins = runs = greys = cached = ends = 0;
    }
    int64_t sum() const;
};

struct FontCoreHandle {
    std::unique_ptr<uint8_t[]> block;
    std::unique_ptr<uint8_t[]> cacheBlock;
    dsq::PfrCore* core = nullptr;
    dsq::GlyphCache* cache = nullptr;
    uint32_t granted = 0;
};

// Opens `pfr` (kept by the caller) with the sizing parameter and the
// minimum or maximum grant, with a glyph cache of `cacheSize` bytes (0:
// none); `user` becomes the user value of every procedure.
int32_t openFontCore(const std::vector<uint8_t>& pfr, uint32_t sizing, bool minimum,
                     uint32_t cacheSize, void* user, FontCoreHandle& out);

// A bitmap output record (mode 1 or 4) painting into the Canvas user value.
dsq::FontCoreOutputSpec canvasSpec(uint16_t mode, int16_t greyBits, const int32_t matrix[4],
                                   const int16_t clip[4] = nullptr);

// The matrix of `ppem` pixels per em rotated by `degrees`.
void rotatedMatrix(int32_t ppem, double degrees, int32_t out[4]);

}  // namespace dsqtest

#endif
