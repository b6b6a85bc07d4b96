// Generator of the standard pages: a glyph coverage map of a typed page is
// drawn once, then thresholded (bilevel), shaded with paper and ink (grey), or
// tinted with photo-like rectangles on top (colour).
#include "pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pxmtest {
namespace {

constexpr int kW = kPageWidth;
constexpr int kH = kPageHeight;
// The text block stays this many pixels from the page edges, while the page number and the stray
// dots may lie outside it.
constexpr int kMargin = 300;
// Must stay at least kCellH, so that the cells of neighbouring lines share no row: ink levels are
// kept per row, and a shared row could hold only one.
constexpr int kLinePitch = 50;
constexpr int kAscent = 35;  // baseline row within a glyph cell
// Tall enough for the deepest descender, which ends at row 45 of the cell.
constexpr int kCellH = 46;
constexpr float kHalfStroke = 1.9f;
constexpr double kPi = 3.14159265358979323846;

// splitmix64: fixed sequences on every platform.
class Rng {
  public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both bounds are included, and hi must not be below lo: hi = lo - 1 would make the modulus 0.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % uint64_t(hi - lo + 1)); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  private:
    uint64_t s_;
};

// Cheap per-pixel noise in [-amp, amp].
struct Noise {
    // Must start non-zero, because the shifts and xors below map 0 to 0 and the noise would then
    // be -amp for each pixel.
    uint32_t s;
    int operator()(int amp) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // With amp 5 the remainder runs from 0 to 10, so the result runs from -5 to 5.
        return static_cast<int>((s >> 8) % uint32_t(2 * amp + 1)) - amp;
    }
};

// A straight stroke from (x0, y0) to (x1, y1) in cell coordinates; equal end points make a round
// dot.
struct Capsule {
    float x0, y0, x1, y1;
};
// An elliptical stroke. topOnly keeps the upper half, for arches, and openRight cuts a gap in the
// right side, as in e and c.
struct Ring {
    float cx, cy, rx, ry;
    bool topOnly, openRight;
};
struct Shape {
    int width;
    std::vector<Capsule> caps;
    std::vector<Ring> rings;
};

// Projects the point onto the segment and clamps t to 0..1, which rounds the stroke ends. A
// segment of length 0 takes t = 0 and becomes a disc, as the dot of the i needs. Squared distances
// are compared, so no root is taken.
bool inCapsule(const Capsule& c, float x, float y) {
    float dx = c.x1 - c.x0, dy = c.y1 - c.y0;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? std::clamp(((x - c.x0) * dx + (y - c.y0) * dy) / len2, 0.f, 1.f) : 0.f;
    float ex = x - (c.x0 + t * dx), ey = y - (c.y0 + t * dy);
    return ex * ex + ey * ey <= kHalfStroke * kHalfStroke;
}

// The distance to the outline is estimated as the relative radius error times the smaller radius,
// which is exact only for a circle. With radii 7.5 and 10.5 the half stroke is 1.9 pixels at the
// sides but about 2.7 at the top and bottom.
bool inRing(const Ring& r, float x, float y) {
    if (r.topOnly && y > r.cy) return false;
    float u = (x - r.cx) / r.rx, v = (y - r.cy) / r.ry;
    if (r.openRight && u > 0.3f && std::fabs(v) < 0.45f) return false;
    float e = std::sqrt(u * u + v * v);
    return std::fabs(e - 1.f) * std::min(r.rx, r.ry) <= kHalfStroke;
}

// Lower-case-like letters of a 12 pt face at 300 dpi: x-height 24, ascender
// 34, descender 10 pixels.
std::vector<Shape> letterShapes() {
    const float xt = 11, base = kAscent, asc = 1, desc = 45, mid = 23;
    // A closed ring centred in a cell w wide: w = 20 gives centre 10 and radius 7.5, so the
    // outline runs from 2.5 to 17.5. dx moves it sideways to meet a stem.
    auto bowl = [&](float w, float dx = 0) {
        return Ring{w / 2 + dx, mid, w / 2 - 2.5f, 10.5f, false, false};
    };
    // The order of the add calls is the glyph numbering. The weights in letterOf, the constants
    // after this function and the page number all index into it, so a shape put in the middle
    // renumbers those behind it.
    std::vector<Shape> s;
    auto add = [&](int w, std::vector<Capsule> c, std::vector<Ring> r) {
        s.push_back({w, std::move(c), std::move(r)});
    };
    add(20, {}, {bowl(20)});                                     // o
    add(9, {{4.5f, asc, 4.5f, base}}, {});                       // l
    add(19, {{2.5f, xt, 2.5f, base}, {16.5f, 19, 16.5f, base}},  // n
        {{9.5f, 19, 7, 8, true, false}});
    add(20, {{2.5f, asc, 2.5f, base}}, {bowl(20, 1)});                               // b
    add(20, {{17.5f, asc, 17.5f, base}}, {bowl(20, -1)});                            // d
    add(20, {{2.5f, xt, 2.5f, desc}}, {bowl(20, 1)});                                // p
    add(20, {{17.5f, xt, 17.5f, desc}}, {bowl(20, -1)});                             // q
    add(19, {{3, mid, 16, mid}}, {{9.5f, mid, 7, 10.5f, false, true}});              // e
    add(18, {}, {{9, mid, 6.5f, 10.5f, false, true}});                               // c
    add(9, {{4.5f, 13, 4.5f, base}, {4.5f, 5, 4.5f, 5}}, {});                        // i
    add(13, {{6, 4, 6, base}, {1.5f, 12, 11.5f, 12}}, {});                           // t
    add(19, {{2, xt, 9.5f, base}, {9.5f, base, 17, xt}}, {});                        // v
    add(19, {{2.5f, xt, 16.5f, base}, {16.5f, xt, 2.5f, base}}, {});                 // x
    add(30, {{2.5f, xt, 2.5f, base}, {15, 19, 15, base}, {27.5f, 19, 27.5f, base}},  // m
        {{8.75f, 19, 6.25f, 8, true, false}, {21.25f, 19, 6.25f, 8, true, false}});
    add(19, {{2.5f, asc, 2.5f, base}, {16.5f, 19, 16.5f, base}},  // h
        {{9.5f, 19, 7, 8, true, false}});
    add(18, {{2.5f, asc, 2.5f, base}, {3, 25, 15, xt}, {7, 21, 15.5f, base}}, {});             // k
    add(18, {{2.5f, xt, 15.5f, xt}, {15.5f, xt, 2.5f, base}, {2.5f, base, 15.5f, base}}, {});  // z
    add(14, {{2.5f, xt, 2.5f, base}}, {{9, 19, 6.5f, 8, true, false}});                        // r
    add(24, {{2.5f, asc, 2.5f, base}, {21.5f, asc, 21.5f, base}, {2.5f, 18, 21.5f, 18}}, {});  // H
    add(22, {{11, asc, 11, base}, {1.5f, 2, 20.5f, 2}}, {});                                   // T
    add(6, {{3, base - 1.5f, 3, base - 1.5f}}, {});                                            // .
    add(6, {{3.5f, base - 1.5f, 1.5f, base + 6}}, {});                                         // ,
    return s;
}
// Positions in letterShapes: the first kLetters entries are the lower-case ones that letterOf
// draws from, and the capitals and punctuation follow.
constexpr int kLetters = 18, kCapitalH = 18, kCapitalT = 19, kPeriod = 20, kComma = 21;

struct Glyph {
    int width;
    std::vector<uint8_t> cov;  // kCellH rows of width values, 0..255
};

// Tests 16 sample points per pixel, at offsets 0.125, 0.375, 0.625 and 0.875 each way. A point
// counts once even where strokes overlap, so joints are no darker than a single stroke; 16 hits
// give 255.
Glyph rasterise(const Shape& sh) {
    Glyph g{sh.width, std::vector<uint8_t>(size_t(sh.width) * kCellH)};
    for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < sh.width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    float px = x + (sx + 0.5f) / 4, py = y + (sy + 0.5f) / 4;
                    bool in = false;
                    for (const Capsule& c : sh.caps) in = in || inCapsule(c, px, py);
                    for (const Ring& r : sh.rings) in = in || inRing(r, px, py);
                    hits += in;
                }
            g.cov[size_t(y) * sh.width + x] = static_cast<uint8_t>(hits * 255 / 16);
        }
    return g;
}

// Ink coverage of the page and the ink level of every row.
struct Layout {
    std::vector<uint8_t> cov = std::vector<uint8_t>(size_t(kW) * kH);
    // Rows outside the text lines keep 40, which is the level that the page number gets.
    std::vector<uint8_t> ink = std::vector<uint8_t>(kH, 40);
};

// Puts row kAscent of the cell on the baseline. Rows off the page and columns past the right edge
// are skipped, but x0 must not be negative. Taking the maximum keeps ink already there when cells
// overlap.
void blit(Layout& l, const Glyph& g, int x0, int baseline) {
    for (int y = 0; y < kCellH; ++y) {
        int py = baseline - kAscent + y;
        if (py < 0 || py >= kH) continue;
        uint8_t* row = &l.cov[size_t(py) * kW];
        const uint8_t* src = &g.cov[size_t(y) * g.width];
        for (int x = 0; x < g.width && x0 + x < kW; ++x)
            row[x0 + x] = std::max(row[x0 + x], src[x]);
    }
}

// Picks a letter with probability weight / total by subtracting weights until the draw turns
// negative. The weights add up to 85; a draw of 10 becomes 1 after the first weight (9) and -4
// after the second (5), giving letter 1.
int letterOf(Rng& rng) {
    // Rough letter frequencies: round and short letters most often.
    static const int weights[kLetters] = {9, 5, 8, 3, 4, 2, 1, 12, 4, 8, 9, 2, 1, 3, 5, 1, 1, 7};
    int total = 0;
    for (int w : weights) total += w;
    int r = rng.range(0, total - 1);
    for (int i = 0; i < kLetters; ++i)
        if ((r -= weights[i]) < 0) return i;
    // Not reached, since the draw is at most total - 1 and the weights use it up.
    return 0;
}

// Sets paragraphs line by line, then the page number and the dots, all from one random sequence. A
// draw added, removed or moved changes everything placed after it, and with it all three pages.
Layout buildLayout() {
    std::vector<Glyph> font;
    for (const Shape& s : letterShapes()) font.push_back(rasterise(s));
    Layout l;
    Rng rng(0x5EED0001);
    const int right = kW - kMargin;
    // Puts the top of the first cell exactly on the margin row, 300.
    int baseline = kMargin + kAscent;
    bool sentenceStart = true;
    // Checks the bottom of the cell, not the baseline: baseline + 11 must stay below row 3000. The
    // inner loop repeats the test, so a paragraph can be cut short at the bottom margin.
    while (baseline + kCellH - kAscent < kH - kMargin) {
        const int lines = rng.range(3, 9);
        for (int n = 0; n < lines && baseline + kCellH - kAscent < kH - kMargin; ++n) {
            const uint8_t ink = static_cast<uint8_t>(rng.range(20, 60));
            // The whole height of the line gets one ink level, which the grey and colour pages
            // look up by row.
            for (int y = baseline - kAscent; y < baseline - kAscent + kCellH; ++y) l.ink[y] = ink;
            int x = kMargin + (n == 0 ? 60 : 0);
            // The last line of a paragraph stops at 30 to 90 percent of the 1950-pixel text width,
            // so its end lies between column 885 and 2055.
            const int end =
                n + 1 == lines ? kMargin + (right - kMargin) * rng.range(30, 90) / 100 : right;
            while (true) {
                // Length 1 to 9, with middle lengths more frequent than the extremes. A capital
                // counts towards it, a period or comma does not.
                int len = rng.range(1, 4) + rng.range(0, 5);
                std::vector<int> word;
                if (sentenceStart) word.push_back(rng.range(0, 1) ? kCapitalH : kCapitalT);
                while (int(word.size()) < len) word.push_back(letterOf(rng));
                // Decided before the word is placed: one word in ten ends a sentence, and the next
                // word then begins with a capital.
                sentenceStart = rng.range(0, 9) == 0;
                if (sentenceStart)
                    word.push_back(kPeriod);
                else if (rng.range(0, 14) == 0)
                    word.push_back(kComma);
                int wordWidth = 0;
                for (int g : word) wordWidth += font[g].width + 2;
                // The width is measured before anything is drawn, so no word is split. One that
                // does not fit is dropped rather than carried to the next line.
                if (x + wordWidth > end) break;
                for (int g : word) {
                    blit(l, font[g], x, baseline);
                    x += font[g].width + 2;
                }
                // Together with the 2 pixels added after the last glyph this leaves 16 between
                // words.
                x += 14;
            }
            baseline += kLinePitch;
        }
        // A second step after the last line leaves one line empty between paragraphs.
        baseline += kLinePitch;
    }
    // Page number and stray dots.
    int x = kW / 2 - 20;
    // Glyphs 9 and 1 are the i and the l. The three take 44 pixels starting at column 1255, close
    // to the middle of the page.
    for (int g : {kCapitalT, 9, 1}) {
        blit(l, font[g], x, kH - kMargin / 2);
        x += font[g].width + 2;
    }
    for (int n = 0; n < 400; ++n) {
        // Centres keep 2 pixels from the edges and the radius is at most 2, so the loops below
        // need no bounds check. Radius 0 sets one pixel, 1 sets five and 2 sets thirteen.
        int cx = rng.range(2, kW - 3), cy = rng.range(2, kH - 3), r = rng.range(0, 2);
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    l.cov[size_t(y) * kW + x] = 255;
    }
    return l;
}

// Built on the first call and shared, so the bilevel, grey and colour pages carry the same text in
// the same places.
const Layout& layout() {
    static const Layout l = buildLayout();
    return l;
}

RawPage blankPage(int depth) {
    RawPage p;
    p.width = kW;
    p.height = kH;
    p.depth = depth;
    p.bytesPerLine = pageStride(kW, depth);
    p.rows = pageRows(kH, depth);
    // The zero fill is what makes the border and padding 0, since the page builders write image
    // pixels only.
    p.data.assign(size_t(p.bytesPerLine / 4) * p.rows, 0);
    return p;
}

// Start of the stored row, which is the left border and not pixel 0; y counts from the first image
// row.
uint8_t* byteRow(RawPage& p, int y) {
    return reinterpret_cast<uint8_t*>(p.data.data()) + size_t(y + kPageBorder) * p.bytesPerLine;
}

// 8-bit pixel x of an image row (border included in the offset).
void putGrey(uint8_t* row, int x, int v) {
    // The leftmost pixel of a word is its most significant byte, which is the last of the four in
    // little-endian memory, so the xor reverses the order within each word: x = 0 goes to byte 35,
    // x = 1 to byte 34. The clamp is needed because noise can push a value past either end.
    row[(kPageBorder + x) ^ 3] = static_cast<uint8_t>(std::clamp(v, 0, 255));
}

RawPage buildBilevel() {
    const Layout& l = layout();
    RawPage p = blankPage(1);
    const int wordsPerRow = p.bytesPerLine / 4;
    for (int y = 0; y < kH; ++y) {
        uint32_t* row = p.data.data() + size_t(y + kPageBorder) * wordsPerRow;
        const uint8_t* c = &l.cov[size_t(y) * kW];
        // A pixel is set from 9 of 16 samples on: 9 give a coverage of 143, while 8 give 127 and
        // stay white. Pixel 0 is the top bit of word 1, as the border fills word 0.
        for (int x = 0; x < kW; ++x)
            if (c[x] >= 128) row[(kPageBorder + x) >> 5] |= 0x80000000u >> ((kPageBorder + x) & 31);
    }
    return p;
}

// Paper brightness: 220 with a slow +-12 shading.
struct Paper {
    // The shading is a product of a column wave and a row wave, so the sines are computed once per
    // column and row instead of once per pixel.
    std::vector<float> col = std::vector<float>(kW), row = std::vector<float>(kH);
    Paper() {
        for (int x = 0; x < kW; ++x) col[x] = static_cast<float>(std::sin(2 * kPi * x / 1700));
        for (int y = 0; y < kH; ++y) row[y] = static_cast<float>(std::cos(2 * kPi * y / 2300));
    }
    int at(int x, int y) const { return 220 + static_cast<int>(12 * col[x] * row[y]); }
};

// Linear mix: coverage 0 gives the paper and 255 the ink. Paper 220, ink 40 and coverage 143 give
// 120.
int shade(int paper, int ink, int cov) {
    return paper + (ink - paper) * cov / 255;
}

// The noise advances one step per pixel in row order, so changing the loop order changes the page.
RawPage buildGrey() {
    const Layout& l = layout();
    const Paper paper;
    RawPage p = blankPage(8);
    Noise noise{0x9E3779B9u};
    for (int y = 0; y < kH; ++y) {
        uint8_t* row = byteRow(p, y);
        const uint8_t* c = &l.cov[size_t(y) * kW];
        for (int x = 0; x < kW; ++x)
            putGrey(row, x, shade(paper.at(x, y), l.ink[y], c[x]) + noise(5));
    }
    return p;
}

// The rectangle and the blob centres are in page coordinates. c0 and c1 are the gradient colours
// at the top-left and bottom-right corners.
struct Photo {
    int x, y, w, h;
    int c0[3], c1[3];
    struct Blob {
        int cx, cy, r;
        int c[3];
    } blobs[5];
};

Photo makePhoto(Rng& rng, int x, int y, int w, int h) {
    Photo ph{x, y, w, h, {}, {}, {}};
    for (int k = 0; k < 3; ++k) {
        ph.c0[k] = rng.range(20, 235);
        ph.c1[k] = rng.range(20, 235);
    }
    for (Photo::Blob& b : ph.blobs) {
        // The draws stand in a braced list, which C++ evaluates from left to right, so their order
        // is fixed. The radius is at least 60, so dividing by its square is always possible.
        b = {rng.range(x, x + w), rng.range(y, y + h), rng.range(60, 200), {}};
        for (int& v : b.c) v = rng.range(0, 255);
    }
    return ph;
}

// Colour of a photo pixel: a diagonal gradient under soft blobs.
void photoColour(const Photo& ph, int x, int y, int out[3]) {
    float t = float((x - ph.x) + (y - ph.y)) / float(ph.w + ph.h);
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = ph.c0[k] + (ph.c1[k] - ph.c0[k]) * t;
    for (const Photo::Blob& b : ph.blobs) {
        float d2 = float((x - b.cx) * (x - b.cx) + (y - b.cy) * (y - b.cy)) / float(b.r * b.r);
        if (d2 >= 1) continue;
        // The weight is 1 at the centre and falls smoothly to 0 at the rim, so blobs have no
        // visible edge; at d2 = 0.5 it is 0.25.
        float a = (1 - d2) * (1 - d2);
        for (int k = 0; k < 3; ++k) c[k] += (b.c[k] - c[k]) * a;
    }
    for (int k = 0; k < 3; ++k) out[k] = static_cast<int>(c[k]);
}

struct ColourPage {
    RawPage planes[3];
};

// Each row is first written as tinted text and then overwritten where a photo crosses it, so
// photos hide the text beneath them. Noise is drawn separately per channel, which makes the grain
// coloured.
ColourPage buildColour() {
    const Layout& l = layout();
    const Paper paper;
    Rng rng(0x5EED0003);
    // The rectangles must lie wholly on the page, because the loop that paints them does not clip.
    const Photo photos[] = {makePhoto(rng, 420, 720, 780, 560),
                            makePhoto(rng, 1380, 1460, 760, 520),
                            makePhoto(rng, 520, 2380, 1500, 430)};
    ColourPage cp{{blankPage(8), blankPage(8), blankPage(8)}};
    const int paperTint[3] = {6, 2, -8}, inkTint[3] = {0, 2, 14};
    Noise noise{0x2545F491u};
    for (int y = 0; y < kH; ++y) {
        uint8_t* rows[3] = {byteRow(cp.planes[0], y), byteRow(cp.planes[1], y),
                            byteRow(cp.planes[2], y)};
        const uint8_t* c = &l.cov[size_t(y) * kW];
        for (int x = 0; x < kW; ++x) {
            int base = paper.at(x, y);
            for (int k = 0; k < 3; ++k)
                putGrey(rows[k], x,
                        shade(base + paperTint[k], l.ink[y] + inkTint[k], c[x]) + noise(5));
        }
        for (const Photo& ph : photos) {
            if (y < ph.y || y >= ph.y + ph.h) continue;
            for (int x = ph.x; x < ph.x + ph.w; ++x) {
                int rgb[3];
                photoColour(ph, x, y, rgb);
                for (int k = 0; k < 3; ++k) putGrey(rows[k], x, rgb[k] + noise(10));
            }
        }
    }
    return cp;
}

const ColourPage& colourPage() {
    static const ColourPage p = buildColour();
    return p;
}

// Copies a raw page into the buffer of a single-plane image of the same size.
void copyInto(const RawPage& page, pixr* img) {
    const size_t bytes = std::min<size_t>(size_t(page.bytesPerLine), img->bytesPerLine);
    const int fullRows = page.height + 2 * static_cast<int>(img->border);
    const uint8_t* from = reinterpret_cast<const uint8_t*>(page.data.data());
    uint8_t* to = reinterpret_cast<uint8_t*>(img->data);
    for (int y = 0; y < fullRows; ++y)
        std::memcpy(to + size_t(y) * img->bytesPerLine, from + size_t(y) * page.bytesPerLine,
                    bytes);
}

pixr* imageOf(PxmContext* ctx, const RawPage& page) {
    pixr* img = nullptr;
    if (pxmCreateImage(ctx, page.width, page.height, page.depth, kPageDpi << 16, kPageDpi << 16,
                       kPageBorder, &img) != PXM_OK)
        return nullptr;
    copyInto(page, img);
    return img;
}

}  // namespace

// The width is rounded up to whole words before the two side borders are added: 2550 pixels take
// 320 + 8 = 328 bytes at depth 1 and 2552 + 64 = 2616 at depth 8.
int32_t pageStride(int32_t width, int32_t depth) {
    return 4 * ((width * depth + 31) / 32) + 2 * kPageBorder * depth / 8;
}

// Rounds height times depth up to a multiple of 32 before adding the borders: 3300 rows become
// 3328 + 64 = 3392 at depth 1 and stay 3300 + 64 = 3364 at depth 8.
int32_t pageRows(int32_t height, int32_t depth) {
    const int32_t bits = (height * depth + 31) / 32 * 32;
    return bits / depth + 2 * kPageBorder;
}

// Skips the top border rows and then the left border, which is 4 bytes at depth 1 and 32 at depth
// 8, so the result falls on a word boundary.
uint32_t* RawPage::origin() {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(data.data()) +
                                       size_t(kPageBorder) * bytesPerLine +
                                       kPageBorder * depth / 8);
}
const uint32_t* RawPage::origin() const {
    // Casting const away is harmless here, as the other overload only computes an address.
    return const_cast<RawPage*>(this)->origin();
}

const RawPage& bilevelPage() {
    static const RawPage p = buildBilevel();
    return p;
}

const RawPage& greyPage() {
    static const RawPage p = buildGrey();
    return p;
}

const RawPage& colourPlane(int plane) {
    // Numbers out of range give the nearest plane: -1 is red and 7 is blue.
    return colourPage().planes[std::clamp(plane, 0, 2)];
}

pixr* makeBilevelImage(PxmContext* ctx) {
    return imageOf(ctx, bilevelPage());
}
pixr* makeGreyImage(PxmContext* ctx) {
    return imageOf(ctx, greyPage());
}

pixr* makeColourImage(PxmContext* ctx) {
    pixr* img = nullptr;
    if (pxmCreateImageEx(ctx, kW, kH, 8, kPageDpi << 16, kPageDpi << 16, kPageBorder, 3,
                         PXM_MODEL_RGB, 0, &img) != PXM_OK)
        return nullptr;
    for (int k = 0; k < 3; ++k) copyInto(colourPlane(k), img->planes[k]);
    return img;
}

}  // namespace pxmtest
