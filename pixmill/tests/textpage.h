// Synthetic 300 dpi text pages for the page-analysis tests: lines of
// word-shaped blobs (letters with ascenders and descenders, gaps between
// words), a rule under the heading, margins around the text.
#pragma once

#include <pixmill/pixr.h>

#include <cstdint>
#include <random>

namespace pxmtest {

// Sets pixels [x, x + w) x [y, y + h) of a bilevel image, clipped to it.
inline void fillRect(pixr* img, int x, int y, int w, int h) {
    const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int x1 = x + w > img->width ? img->width : x + w;
    const int y1 = y + h > img->height ? img->height : y + h;
    auto* base = reinterpret_cast<uint8_t*>(img->data);
    for (int yy = y0; yy < y1; ++yy) {
        auto* row = reinterpret_cast<uint32_t*>(base + (size_t)(32 + yy) * img->bytesPerLine + 4);
        for (int xx = x0; xx < x1; ++xx) row[xx >> 5] |= 0x80000000u >> (xx & 31);
    }
}

struct TextLayout {
    int margin = 150;       // blank margin on every side
    int xHeight = 22;       // rows of a lower-case letter
    int lineSpacing = 50;   // baseline to baseline
    int stroke = 3;         // stem thickness
    bool rule = true;       // a rule under the first line
};

// Lines of words over the image (bilevel, border 32): letters are a left
// stem (some with an ascender or a descender) and a bar over the x-height,
// some with a right stem or a bar on the baseline, so that more ink stands at
// the left ends of bars than at their right ends, as in Latin type; words
// are 2-9 letters. Seeded: the same seed gives the same page.
inline void drawTextPage(pixr* img, uint32_t seed, const TextLayout& t = {}) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int right = img->width - t.margin;
    int lineNo = 0;
    for (int base = t.margin + t.xHeight + 12; base + 14 < img->height - t.margin;
         base += t.lineSpacing, ++lineNo) {
        int x = t.margin + (lineNo % 7 == 0 ? 60 : 0);  // paragraph indent
        const int end = lineNo % 7 == 6 ? right - pick(200, 900) : right;
        while (x < end - 40) {
            const int letters = pick(2, 9);
            for (int k = 0; k < letters && x < end - 16; ++k) {
                const int w = pick(11, 17);
                const int kind = pick(0, 9);
                int top = base - t.xHeight, bottom = base;
                if (kind == 0) top -= 12;      // ascender
                if (kind == 1) bottom += 11;   // descender
                fillRect(img, x, top, t.stroke, bottom - top);                // left stem
                if (kind >= 4 && kind <= 7)  // right stem
                    fillRect(img, x + w - t.stroke, base - t.xHeight, t.stroke, t.xHeight);
                fillRect(img, x, base - t.xHeight, w, t.stroke);               // top bar
                if (kind > 5) fillRect(img, x, base - t.stroke, w, t.stroke);  // bottom bar
                x += w + 4;
            }
            x += pick(16, 28);
        }
        if (lineNo == 0 && t.rule) fillRect(img, t.margin, base + 16, right - t.margin, 3);
    }
}

}  // namespace pxmtest
