// Reference binary morphology for tests: images unpacked to one byte per
// pixel and the operations computed pixel by pixel from their definitions.
#pragma once

#include <pixmill/pixr.h>
#include <pixmill/strel.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morphref {

// A bilevel picture, one byte (0 or 1) per pixel.
struct Bits {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Bits() = default;
    Bits(int width, int height, uint8_t v = 0)
        : w(width), h(height), px((size_t)width * height, v) {}
    uint8_t at(int x, int y) const {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : px[(size_t)y * w + x];
    }
    void set(int x, int y, uint8_t v) { px[(size_t)y * w + x] = v; }
    bool operator==(const Bits& o) const { return w == o.w && h == o.h && px == o.px; }
};

inline const uint32_t* rowOf(const pixr* img, int y) {
    auto* base = reinterpret_cast<const uint8_t*>(img->data);
    return reinterpret_cast<const uint32_t*>(base + (size_t)(y + 32) * img->bytesPerLine) + 1;
}

inline Bits unpack(const pixr* img) {
    Bits b(img->width, img->height);
    for (int y = 0; y < img->height; ++y) {
        const uint32_t* row = rowOf(img, y);
        for (int x = 0; x < img->width; ++x) b.set(x, y, (row[x >> 5] >> (31 - (x & 31))) & 1);
    }
    return b;
}

inline void pack(const Bits& b, pixr* img) {
    for (int y = 0; y < b.h; ++y) {
        auto* row = const_cast<uint32_t*>(rowOf(img, y));
        for (int x = 0; x < b.w; ++x) {
            uint32_t bit = 1u << (31 - (x & 31));
            row[x >> 5] = b.at(x, y) ? (row[x >> 5] | bit) : (row[x >> 5] & ~bit);
        }
    }
}

// An element as plain data: cells row by row, centre anywhere.
struct Element {
    int w = 1, h = 1, cx = 0, cy = 0;
    std::vector<uint8_t> cells;  // 0 don't care, 1 hit, 2 miss
    uint8_t at(int i, int j) const { return cells[(size_t)j * w + i]; }
};

inline Element elementOf(const PxmStrel* s) {
    Element e{s->width, s->height, s->centreX, s->centreY, {}};
    for (int j = 0; j < s->height; ++j)
        for (int i = 0; i < s->width; ++i) e.cells.push_back((uint8_t)s->cells[j][i]);
    return e;
}

// Rows of X (hit), o (miss) and . (don't care) separated by '/'.
inline Element drawn(const std::string& rows, int cx, int cy) {
    Element e;
    e.cx = cx;
    e.cy = cy;
    e.h = 1;
    e.w = (int)rows.find('/');
    if (e.w < 0) e.w = (int)rows.size();
    for (char c : rows) {
        if (c == '/') {
            ++e.h;
            continue;
        }
        e.cells.push_back(c == 'X' ? 1 : c == 'o' ? 2 : 0);
    }
    return e;
}

// D(q) = 1 when S(q - d) = 1 for some hit d.
inline Bits dilate(const Bits& s, const Element& e) {
    Bits out(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            uint8_t v = 0;
            for (int j = 0; j < e.h && !v; ++j)
                for (int i = 0; i < e.w && !v; ++i)
                    if (e.at(i, j) == 1) v = s.at(x - (i - e.cx), y - (j - e.cy));
            out.set(x, y, v);
        }
    return out;
}

// E(q) = 1 when S(q + d) = 1 for every hit d and 0 for every miss d.
inline Bits erode(const Bits& s, const Element& e) {
    Bits out(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            bool ok = true;
            for (int j = 0; j < e.h && ok; ++j)
                for (int i = 0; i < e.w && ok; ++i) {
                    uint8_t c = e.at(i, j);
                    if (c == 1 || c == 2) ok = s.at(x + i - e.cx, y + j - e.cy) == (c == 1);
                }
            out.set(x, y, ok ? 1 : 0);
        }
    return out;
}

inline Bits open(const Bits& s, const Element& e) {
    return dilate(erode(s, e), e);
}
inline Bits close(const Bits& s, const Element& e) {
    return erode(dilate(s, e), e);
}

}  // namespace morphref
