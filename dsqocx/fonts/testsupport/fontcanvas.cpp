/*
 * Opens a font core on bytes in memory and records what its bitmap procedures draw. openFontCore
 * supplies the memory and opens the core, canvasSpec fills an output record with the procedures
 * below, and these cast their user pointer to the Canvas that collects the result. Each procedure
 * counts its call; the painting ones stop there unless keep is set. The Canvas's depth and cached
 * layout are not set here, so the caller has to make them agree with the core's output.
 */
#include "fonts/testsupport/fontcanvas.h"

#include <cmath>

namespace dsqtest {

using namespace dsq;

namespace {

Canvas* canvasOf(void* user) {
    return static_cast<Canvas*>(user);
}

int32_t beginProc(uint32_t position, uint32_t size, void* user) {
    Canvas* c = canvasOf(user);
    ++c->begins;
    c->lastPosition = position;
    c->lastSize = size;
    return 0;
}

int32_t rowProc(int32_t row, int32_t x1, int32_t x2, void* user) {
    Canvas* c = canvasOf(user);
    ++c->runs;
    if (!c->keep) return 0;
    const int32_t ink = (1 << c->depth) - 1;
    // x2 is exclusive; ink is 255 at depth 8.
    for (int32_t x = x1; x < x2; ++x) c->px[{x, row}] = ink;
    return 0;
}

int32_t greyProc(int32_t row, int32_t x, int32_t count, const uint8_t* values, void* user) {
    Canvas* c = canvasOf(user);
    ++c->greys;
    if (!c->keep) return 0;
    // Zero values are skipped, so they neither create a pixel nor erase an earlier one.
    for (int32_t i = 0; i < count; ++i)
        if (values[i]) c->px[{x + i, row}] = values[i];
    return 0;
}

int32_t endProc(void* user) {
    ++canvasOf(user)->ends;
    return 0;
}

int32_t cachedProc(uint32_t position, uint32_t size, const uint8_t* bitmap, void* user) {
    Canvas* c = canvasOf(user);
    ++c->cached;
    c->lastPosition = position;
    c->lastSize = size;
    if (!c->keep) return 0;
    // Position and size hold x or width in the low half and y or height in the high half; only the
    // position is signed.
    const int32_t x0 = static_cast<int16_t>(position & 0xFFFF);
    const int32_t y0 = static_cast<int16_t>(position >> 16);
    const int32_t w = static_cast<int32_t>(size & 0xFFFF), h = static_cast<int32_t>(size >> 16);
    const int32_t d = c->depth, unit = 8 * c->alignment;
    // Rows are padded to whole alignment units: 10 pixels at depth 4 and alignment 4 are 40 bits,
    // so (40 + 31) / 32 * 4 = 8 bytes.
    const int32_t rowBytes = (d * w + unit - 1) / unit * c->alignment;
    const int32_t top = (1 << d) - 1;
    for (int32_t i = 0; i < h; ++i) {
        const uint8_t* r = bitmap + i * rowBytes;
        // With bottomUp set, row 0 lands on the highest y: for y0 = 5 and h = 3 the rows go to 7,
        // 6, 5.
        const int32_t y = c->bottomUp ? y0 + h - 1 - i : y0 + i;
        for (int32_t x = 0; x < w; ++x) {
            int32_t v = 0;
            for (int32_t k = 0; k < d; ++k) {
                const int32_t b = d * x + k;
                v = (v << 1) | ((r[b >> 3] >> (7 - (b & 7))) & 1);
            }
            if (!c->polarity) v = top - v;
            if (v) c->px[{x0 + x, y}] = v;
        }
    }
    return 0;
}

struct Grant {
    bool minimum;
    std::unique_ptr<uint8_t[]>* block;
    uint32_t* granted;
};
// Carries the request to grantProc, whose user pointer belongs to the canvas. It points at a local
// of openFontCore, so it is set only around FontCoreOpen and one open may run at a time.
Grant* pending = nullptr;

void* grantProc(uint32_t minimum, uint32_t, uint32_t maximum, uint32_t* granted, void*) {
    Grant* g = pending;
    const uint32_t size = g->minimum ? minimum : maximum;
    if (size > (64u << 20)) return nullptr;
    g->block->reset(new uint8_t[size]);
    *granted = *g->granted = size;
    return g->block->get();
}

}  // namespace

int64_t Canvas::sum() const {
    int64_t s = 0;
    for (const auto& [k, v] : px) s += v;
    return s;
}

int32_t openFontCore(const std::vector<uint8_t>& pfr, uint32_t sizing, bool minimum,
                     uint32_t cacheSize, void* user, FontCoreHandle& out) {
    out = FontCoreHandle{};
    // The cache has to be initialised before the open call that receives it; size 0 leaves it
    // null.
    if (cacheSize) {
        out.cacheBlock.reset(new uint8_t[cacheSize]);
        FontCoreInitGlyphCache(&out.cache, out.cacheBlock.get(), cacheSize);
    }
    PfrSource source{};
    source.kind = 2;
    source.data = pfr.data();
    source.context = static_cast<uint32_t>(pfr.size());
    Grant g{minimum, &out.block, &out.granted};
    pending = &g;
    const int32_t rc = FontCoreOpen(&out.core, out.cache, sizing, 1, &source, grantProc, user);
    pending = nullptr;
    return rc;
}

FontCoreOutputSpec canvasSpec(uint16_t mode, int16_t greyBits, const int32_t matrix[4],
                              const int16_t clip[4]) {
    FontCoreOutputSpec s{};
    s.mode = mode;
    for (int i = 0; i < 4; ++i) s.matrix[i] = matrix[i];
    if (clip)
        for (int i = 0; i < 4; ++i) s.bitmap.clip[i] = clip[i];
    s.bitmap.drawCached = cachedProc;
    s.bitmap.beginBitmap = beginProc;
    s.bitmap.rowRun = rowProc;
    s.bitmap.endBitmap = endProc;
    s.bitmap.greyRow = greyProc;
    s.bitmap.greyBits = greyBits;
    return s;
}

void rotatedMatrix(int32_t ppem, double degrees, int32_t out[4]) {
    const double r = degrees * M_PI / 180.0, s = ppem * 65536.0;
    out[0] = static_cast<int32_t>(std::lround(std::cos(r) * s));
    out[1] = static_cast<int32_t>(std::lround(std::sin(r) * s));
    // Copying the rounded entries keeps the matrix an exact rotation pattern; 12 pixels at 0
    // degrees give 786432, 0, 0, 786432.
    out[2] = -out[1];
    out[3] = out[0];
}

}  // namespace dsqtest
