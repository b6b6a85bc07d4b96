// Visible runs, realised brushes and the row painter.
#include "paint.h"

#include <algorithm>
#include <cstring>

#include "rop3.h"

namespace win::gdi {

namespace {

// The hatches' 8 x 8 cells, one byte a row, bit 7 leftmost.
constexpr uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

// C++ gives the remainder the sign of a, so negative coordinates need lifting: -3 with m = 8 gives
// -3, then 5. m must be positive.
int mod(int64_t a, int m) {
    int r = int(a % m);
    return r < 0 ? r + m : r;
}

}  // namespace

// QRegion yields its rectangles by rising top, then left to right, so those of one band arrive
// together. Rectangles at x 0 to 10 and 20 to 30 with top 0, then one with top 5, make two bands
// with first 0, count 2 and first 2, count 1. Bottoms and right ends are exclusive.
Visible::Visible(const QRegion& region) : box_(region.boundingRect()) {
    for (const QRect& r : region) {
        if (r.isEmpty()) continue;
        const int bottom = r.y() + r.height();
        if (bands_.empty() || bands_.back().top != r.y()) {
            bands_.push_back({r.y(), bottom, uint32_t(runs_.size()), 0});
        }
        runs_.push_back({r.x(), r.x() + r.width()});
        ++bands_.back().count;
    }
}

std::span<const Visible::Run> Visible::rowFound(int y) const {
    // The search finds the first band starting below y, so the one before it is the only
    // candidate. That band may end above y, in which case the row lies in a gap and has no runs.
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int v, const Band& band) { return v < band.top; });
    if (it == bands_.begin()) return {};
    --it;
    if (y >= it->bottom) return {};
    last_ = size_t(it - bands_.begin());
    return {runs_.data() + it->first, it->count};
}

bool Visible::contains(int x, int y) const {
    for (const Run& r : row(y))
        if (x >= r.x0 && x < r.x1) return true;
    return false;
}

PatternTile solidTile(uint32_t pixel) {
    PatternTile t;
    t.pixels.assign(1, pixel);
    return t;
}

PatternTile brushTile(const Dc& dc) {
    return brushTile(dc, dc.brush);
}

PatternTile brushTile(const Dc& dc, const Brush* b) {
    PatternTile t;
    if (b == nullptr || b->style == BS_NULL) {
        // An empty brush still gets one pixel, so the tile has data to point at; Painter::span
        // tests none and draws nothing.
        t.none = true;
        t.pixels.assign(1, kBlack);
        return t;
    }
    t.orgX = dc.brushOrg.x;
    t.orgY = dc.brushOrg.y;
    if (b->style == BS_HATCHED) {
        const uint32_t fore = devicePixel(dc, b->colour), back = devicePixel(dc, dc.bkColour);
        const bool transparent = dc.bkMode == TRANSPARENT;
        t.width = t.height = 8;
        t.pixels.resize(64);
        if (transparent) t.mask.resize(64);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Bit 7 is the leftmost pixel, so the shift runs from 7 down to 0: 0x40 lights x =
                // 1. In transparent mode the mask lets only the hatch lines paint.
                const bool line = (kHatches[b->hatch][y] >> (7 - x)) & 1;
                t.pixels[size_t(8 * y + x)] = line ? fore : back;
                if (transparent) t.mask[size_t(8 * y + x)] = line;
            }
        }
        return t;
    }
    // Any remaining style but a pattern is treated as a solid colour. The tile stays one pixel, so
    // the brush origin has no effect on it.
    if (b->style != BS_PATTERN) {
        t.pixels.assign(1, devicePixel(dc, b->colour));
        return t;
    }
    t.width = b->tileWidth;
    t.height = b->tileHeight;
    t.pixels = b->tile;
    // Only a mismatch between tile and surface needs converting. A monochrome tile on a colour
    // surface takes the background colour for white and the text colour for the rest, as set in
    // the DC when the tile is made.
    const bool mono = dc.surface->monochrome;
    if (b->monoTile && !mono) {
        const uint32_t fore = resolveColour(dc, dc.textColour);
        const uint32_t back = resolveColour(dc, dc.bkColour);
        for (uint32_t& px : t.pixels) px = isWhite(px) ? back : fore;
    } else if (!b->monoTile && mono) {
        for (uint32_t& px : t.pixels) px = toMono(px);
    }
    return t;
}

int PatternRows::rowOf(int y) const {
    // Rows count from the brush origin, upwards too: with origin 3 and height 8, y = 1 gives -2
    // and so row 6. Widening keeps the subtraction from overflowing.
    return tile_.height == 1 ? 0 : mod(int64_t(y) - tile_.orgY, tile_.height);
}

int PatternRows::phaseOf(int x) const {
    return tile_.width == 1 ? 0 : mod(int64_t(x) - tile_.orgX, tile_.width);
}

// Repeats a tile row into a cached strip long enough for the request. Growing a strip can move it,
// so pointers handed out earlier for the same row must not be used afterwards.
PatternRows::Row& PatternRows::expanded(int ty, size_t length) {
    Row& r = rows_[size_t(ty)];
    if (r.pixels.size() >= length) return r;
    const size_t w = size_t(tile_.width);
    // At least doubling keeps slowly widening requests from refilling the row each time: a strip
    // of 10 asked for 12 grows to 20.
    length = std::max(length, 2 * r.pixels.size());
    const uint32_t* src = tile_.pixels.data() + size_t(ty) * w;
    r.pixels.resize(length);
    for (size_t k = 0; k < length; ++k) r.pixels[k] = src[k % w];
    if (!tile_.mask.empty()) {
        const uint8_t* m = tile_.mask.data() + size_t(ty) * w;
        r.mask.resize(length);
        for (size_t k = 0; k < length; ++k) r.mask[k] = m[k % w];
    }
    return r;
}

const uint32_t* PatternRows::pixels(int y, int x, int n) {
    // The strip starts at a tile edge, so the phase is added to the length and skipped in the
    // pointer: phase 5 and n = 10 need 15 entries.
    const int phase = phaseOf(x);
    return expanded(rowOf(y), size_t(phase) + size_t(n)).pixels.data() + phase;
}

const uint8_t* PatternRows::mask(int y, int x, int n) {
    if (tile_.mask.empty()) return nullptr;
    const int phase = phaseOf(x);
    return expanded(rowOf(y), size_t(phase) + size_t(n)).mask.data() + phase;
}

// Expects a non-empty run already clipped to the visible region; span sees to that.
void Painter::run(int y, int x0, int x1, PatternRows& ink, uint8_t f) {
    const int n = x1 - x0;
    uint32_t* d = surface_.row(y) + x0;
    const PatternTile& tile = ink.tile();
    if (f == 0xF0 && tile.width == 1 && tile.height == 1 && tile.mask.empty()) {
        std::fill_n(d, n, tile.pixels[0]);  // a solid colour copied
        return;
    }
    const uint32_t* p = ink.pixels(y, x0, n);
    // Asks for the same row and length as the call before, so the strip isn't grown again and p
    // stays valid.
    const uint8_t* m = ink.mask(y, x0, n);
    if (m == nullptr) {
        ropRow(f, d, nullptr, p, size_t(n));
        return;
    }
    if (f == 0xF0) {  // the pattern where it paints
        for (int i = 0; i < n; ++i) d[i] = m[i] ? p[i] : d[i];
        return;
    }
    // ropRow takes no mask, so it works on a copy of the row and only the masked-in results are
    // written back.
    scratch_.assign(d, d + n);
    ropRow(f, scratch_.data(), nullptr, p, size_t(n));
    for (int i = 0; i < n; ++i)
        if (m[i]) d[i] = scratch_[size_t(i)];
}

// Ends are exclusive. A span from 0 to 10 over runs 2 to 4 and 8 to 12 paints 2 to 4 and 8 to 10.
void Painter::span(int y, int x0, int x1, PatternRows& ink, uint8_t f) {
    if (x0 >= x1 || ink.tile().none) return;
    for (const Visible::Run& r : visible_.row(y)) {
        const int a = std::max(x0, r.x0), b = std::min(x1, r.x1);
        if (a < b) run(y, a, b, ink, f);
    }
}

void Painter::rect(int x0, int y0, int x1, int y1, PatternRows& ink, uint8_t f) {
    const QRect& box = visible_.box();
    // Rows are cut to the visible box first, so an enormous rectangle costs no more than the
    // visible height. Horizontal clipping is left to span, and an inverted rectangle draws
    // nothing.
    y0 = std::max(y0, box.y());
    y1 = std::min(y1, box.y() + box.height());
    for (int y = y0; y < y1; ++y) span(y, x0, x1, ink, f);
}

}  // namespace win::gdi
