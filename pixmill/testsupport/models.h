// Reference models of image-level operations for tests and fuzz targets:
// images read pixel by pixel into plain planes, and each operation computed
// from its definition, the slow and obvious way.
#pragma once

#include <pixmill/pixr.h>
#include <pixmill/rasterop.h>
#include <pixmill/strel.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "pxmtest.h"

namespace pxmmodel {

// One plane, one value per pixel. With a border, x and y run from -border.
struct Plane {
    int w = 0, h = 0, depth = 1, border = 0;
    std::vector<uint32_t> v;
    Plane() = default;
    Plane(int width, int height, int d, int b = 0, uint32_t fill = 0)
        : w(width),
          h(height),
          depth(d),
          border(b),
          v((size_t)(width + 2 * b) * (size_t)(height + 2 * b), fill) {}
    bool inside(int x, int y) const {
        return x >= -border && y >= -border && x < w + border && y < h + border;
    }
    uint32_t at(int x, int y) const {
        return v[(size_t)(y + border) * (size_t)(w + 2 * border) + (size_t)(x + border)];
    }
    uint32_t& at(int x, int y) {
        return v[(size_t)(y + border) * (size_t)(w + 2 * border) + (size_t)(x + border)];
    }
    uint32_t maxValue() const { return depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1; }
    bool operator==(const Plane& o) const {
        return w == o.w && h == o.h && depth == o.depth && border == o.border && v == o.v;
    }
};

// The pixels of a single-plane image; withBorder reads its border as well.
inline Plane read(const pixr* img, bool withBorder = false) {
    const int b = withBorder ? (int)img->border : 0;
    Plane p(img->width, img->height, img->depth, b);
    for (int y = -b; y < img->height + b; ++y)
        for (int x = -b; x < img->width + b; ++x) p.at(x, y) = pxmtest::getPixel(img, x, y);
    return p;
}
inline void write(const Plane& p, pixr* img) {
    for (int y = -p.border; y < p.h + p.border; ++y)
        for (int x = -p.border; x < p.w + p.border; ++x) pxmtest::setPixel(img, x, y, p.at(x, y));
}

// Every pixel complemented.
inline Plane invert(Plane p) {
    for (uint32_t& x : p.v) x ^= p.maxValue();
    return p;
}

// Bit b of the result is bit (2s + d) of the table, s and d bit b of the
// pixels.
inline uint32_t byTable(unsigned table, uint32_t s, uint32_t d, int depth) {
    uint32_t r = 0;
    for (int b = 0; b < depth; ++b) {
        unsigned idx = 2 * ((s >> b) & 1) + ((d >> b) & 1);
        r |= ((table >> idx) & 1u) << b;
    }
    return r;
}

// The image-level rasterop on planes read with their borders: the
// rectangle is clipped to both image areas, or without clipping
// (PXM_ROP_NOCLIP) to both bordered areas; a null source is the fill.
inline void rasterop(const Plane* src, int srcX, int srcY, int op, int dstX, int dstY, int width,
                     int height, Plane& dst) {
    const bool noClip = (op & PXM_ROP_NOCLIP) != 0;
    const unsigned table = ((uint32_t)op >> 1) & 15;
    const uint32_t fill = ((uint32_t)op & ~31u) ? dst.maxValue() : 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const int64_t dx = (int64_t)dstX + i, dy = (int64_t)dstY + j;
            const int64_t sx = (int64_t)srcX + i, sy = (int64_t)srcY + j;
            auto fits = [&](const Plane& p, int64_t x, int64_t y) {
                const int b = noClip ? p.border : 0;
                return x >= -b && y >= -b && x < p.w + b && y < p.h + b;
            };
            if (!fits(dst, dx, dy) || (src && !fits(*src, sx, sy))) continue;
            uint32_t s = src ? src->at((int)sx, (int)sy) : fill;
            uint32_t& d = dst.at((int)dx, (int)dy);
            d = byTable(table, s, d, dst.depth);
        }
}

// out(p) = max over the element's non-zero cells m of S(p + m), with
// m = (i - centreX, j - centreY); pixels outside count as the smallest
// value of the image.
inline Plane greyDilate(const Plane& s, const PxmStrel* e) {
    uint32_t lo = 255;
    for (uint32_t x : s.v) lo = std::min(lo, x);
    Plane out(s.w, s.h, s.depth);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            uint32_t m = lo;
            for (int j = 0; j < e->height; ++j)
                for (int i = 0; i < e->width; ++i) {
                    if (!e->cells[j][i]) continue;
                    int64_t sx = (int64_t)x + i - e->centreX, sy = (int64_t)y + j - e->centreY;
                    if (sx >= 0 && sy >= 0 && sx < s.w && sy < s.h)
                        m = std::max(m, s.at((int)sx, (int)sy));
                }
            out.at(x, y) = m;
        }
    return out;
}

// Breadth-first reconstruction of seed within mask (bilevel planes).
inline Plane seedFill(const Plane& seed, const Plane& mask, bool eight) {
    const int w = mask.w, h = mask.h;
    Plane out(w, h, 1);
    std::deque<std::pair<int, int>> q;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (seed.at(x, y) && mask.at(x, y)) out.at(x, y) = 1, q.push_back({x, y});
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!eight && dx && dy) continue;
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || out.at(nx, ny) || !mask.at(nx, ny))
                    continue;
                out.at(nx, ny) = 1;
                q.push_back({nx, ny});
            }
    }
    return out;
}

// max(a - b, 0) over the smaller width and height.
inline Plane subtract(const Plane& a, const Plane& b) {
    Plane out(std::min(a.w, b.w), std::min(a.h, b.h), a.depth);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            out.at(x, y) = a.at(x, y) > b.at(x, y) ? a.at(x, y) - b.at(x, y) : 0;
    return out;
}

// Bilevel: set where the level lies in [lo, hi] (inside) or outside it.
inline Plane threshold(const Plane& s, uint32_t lo, uint32_t hi, bool inside) {
    Plane out(s.w, s.h, 1);
    for (size_t k = 0; k < s.v.size(); ++k) out.v[k] = (s.v[k] >= lo && s.v[k] <= hi) == inside;
    return out;
}

}  // namespace pxmmodel
