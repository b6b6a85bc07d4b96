// The one-bit stage: where the outline crosses the scan lines through the
// pixel centres, kept per row in the crossing buffers, filled by the
// non-zero winding rule with facing span ends of neighbouring rows joined
// and zero-width spans given one pixel; in bands when the buffers run
// short.
#include <algorithm>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

namespace {

constexpr int32_t kEmpty = 32000;
constexpr uint8_t kUp = 0x80;
constexpr int32_t kMaxSpans = 64;

void resetBand(PfrCore* core) {
    PfrRasterState& s = core->raster;
    const int32_t n = core->crossCapacity;
    int32_t rows = s.high - s.low + 1;
    if (rows < 1) rows = 1;
    if (rows >= n) {
        s.overflow = true;
        rows = n - 1;
        s.low = s.high - rows + 1;
    } else {
        s.overflow = false;
    }
    s.rows = rows;
    for (int32_t i = 0; i < rows; ++i) {
        core->crossY[i] = 0;
        core->crossFlags[i] = 0;
    }
    s.nextFree = rows;
    s.elementMark = rows;
}

// Crossing flags: bit 7 the direction, bits 2-6 the position within the
// column in 1/32 pixel (crossings at the same position and of opposite
// directions cancel), bits 0-1 the drop-out counter.
constexpr uint8_t kFracMask = 0x7C;

int32_t keyOf(const PfrCore* core, int32_t e) {
    return core->crossX[e] * 32 + ((core->crossFlags[e] & kFracMask) >> 2);
}

// Inserts a crossing at 16.16 column X into row list `i`: in order of
// position, after the entries of earlier elements at the same position.
void insert(PfrCore* core, int32_t i, int64_t X, uint8_t dir) {
    PfrRasterState& s = core->raster;
    const int32_t col = static_cast<int32_t>(std::clamp<int64_t>(X >> 16, -32000, 32000));
    const uint8_t frac = static_cast<uint8_t>(((X >> 11) & 31) << 2);
    const int32_t e = s.nextFree++;
    core->crossX[e] = static_cast<int16_t>(col);
    core->crossFlags[e] = dir | frac;
    const int32_t key = col * 32 + (frac >> 2);
    int32_t prev = i, next = core->crossY[i];
    while (next != 0) {
        const int32_t k = keyOf(core, next);
        if (k > key || (k == key && next >= s.elementMark)) break;
        prev = next;
        next = core->crossY[next];
    }
    core->crossY[e] = static_cast<int16_t>(next);
    core->crossY[prev] = static_cast<int16_t>(e);
}

void monoLine(PfrCore* core, uint32_t point) {
    PfrRasterState& s = core->raster;
    const int32_t x1 = PfrPointX(point), y1 = PfrPointY(point);
    pfrTrackBounds(s, x1, y1);
    const int32_t x0 = s.curX, y0 = s.curY;
    s.curX = x1;
    s.curY = y1;
    const int32_t P = core->xf.P, half = core->xf.halfPixel;
    const int32_t r0 = (y0 + half) >> P, r1 = (y1 + half) >> P;
    if (r0 == r1 || s.overflow) return;
    const bool up = r1 > r0;
    int32_t first = up ? r0 : r1, last = up ? r1 - 1 : r0 - 1;
    first = std::max(first, s.low);
    last = std::min(last, s.low + s.rows - 1);
    if (first > last) return;
    if (s.nextFree + (last - first + 1) > core->crossCapacity) {
        s.overflow = true;
        return;
    }
    uint8_t dir = up ? kUp : 0;
    if (core->contourReversed) dir ^= kUp;
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    if (dx == 0) {
        const int64_t X = int64_t{x0 + half} << (16 - P);
        for (int32_t k = first; k <= last; ++k) insert(core, k - s.low, X, dir);
        return;
    }
    // x at the centre of row k in 16.16 pixels, stepped by the slope.
    const int64_t m = dx * 65536 / dy;
    int64_t X = (((int64_t{first} << P) + half - y0) * m >> P) + (int64_t{x0 + half} << (16 - P));
    for (int32_t k = first; k <= last; ++k, X += m) insert(core, k - s.low, X, dir);
}

int32_t monoSetTransform(PfrCore*, const int32_t*, int32_t) {
    return 0;
}

int32_t monoBeginChar(PfrCore* core, uint32_t escapement, uint32_t low, uint32_t high) {
    PfrRasterState& s = core->raster;
    const int32_t P = core->xf.P, pixel = core->xf.pixel;
    s.escapement = escapement;
    s.low = (PfrPointY(low) - pixel + 1) >> P;
    s.high = (PfrPointY(high) + pixel - 1) >> P;
    s.bands = 0;
    s.firstPass = true;
    s.gmin[0] = s.gmin[1] = kEmpty;
    s.gmax[0] = s.gmax[1] = -kEmpty;
    resetBand(core);
    return 0;
}

int32_t monoBeginElement(PfrCore* core, uint32_t, uint32_t, uint32_t) {
    core->raster.elementMark = core->raster.nextFree;
    return 0;
}

void monoBeginContour(PfrCore* core, uint32_t point, int32_t outer) {
    PfrContourDirection(core, outer);
    PfrRasterState& s = core->raster;
    s.curX = s.startX = PfrPointX(point);
    s.curY = s.startY = PfrPointY(point);
    pfrTrackBounds(s, s.curX, s.curY);
}

void monoCurve(PfrCore* core, uint32_t p1, uint32_t p2, uint32_t p3, int32_t depth) {
    const PfrRasterState& s = core->raster;
    pfrSubdivide<monoLine>(core, PfrPackPoint(s.curX, s.curY), p1, p2, p3, depth);
}

void monoEndContour(PfrCore* core) {
    PfrRasterState& s = core->raster;
    if (s.curX != s.startX || s.curY != s.startY) monoLine(core, PfrPackPoint(s.startX, s.startY));
}

int32_t monoEndElement(PfrCore* core) {
    core->raster.elementMark = core->raster.nextFree;
    return 1;
}

// The spans of a row by the non-zero winding rule: entries of their start
// and end crossings.
struct Spans {
    int32_t count = 0;
    int32_t start[kMaxSpans], end[kMaxSpans];
};

void spansOf(const PfrCore* core, int32_t i, Spans& out) {
    out.count = 0;
    int32_t w = 0;
    for (int32_t e = core->crossY[i]; e != 0;) {
        // The crossings at one position count together.
        const int32_t key = keyOf(core, e);
        const int32_t first = e;
        int32_t last = e, net = 0;
        for (; e != 0 && keyOf(core, e) == key; e = core->crossY[e]) {
            net += (core->crossFlags[e] & kUp) ? 1 : -1;
            last = e;
        }
        const int32_t before = w;
        w += net;
        if (before == 0 && w != 0) {
            if (out.count == kMaxSpans) return;
            out.start[out.count] = first;
        } else if (before != 0 && w == 0) {
            out.end[out.count++] = last;
        }
    }
}

void raise(PfrCore* core, int32_t e) {
    uint8_t& f = core->crossFlags[e];
    if ((f & 3) != 3) ++f;
}

// Joins the facing span ends of band row i (spans a) and the row below
// (spans b) and raises the counters of their zero-width spans; true when
// a position of the row below moved, so that its spans must be found again.
bool join(PfrCore* core, const Spans& a, const Spans& b) {
    int16_t* x = core->crossX;
    bool moved = false;
    if (a.count != b.count) return false;
    for (int32_t k = 0; k < a.count; ++k) {
        const int32_t as = a.start[k], ae = a.end[k], bs = b.start[k], be = b.end[k];
        if (x[as] == x[ae]) {
            if (x[bs] < x[as]) raise(core, as);
            if (x[be] > x[ae]) raise(core, ae);
        }
        if (x[bs] == x[be]) {
            if (x[as] < x[bs]) raise(core, bs);
            if (x[ae] > x[be]) raise(core, be);
        }
        if (x[ae] < x[bs]) {
            const int16_t m = static_cast<int16_t>((x[ae] + x[bs] + 1) >> 1);
            moved |= x[bs] != m;
            x[ae] = x[bs] = m;
        } else if (x[be] < x[as]) {
            const int16_t m = static_cast<int16_t>((x[be] + x[as] + 1) >> 1);
            moved |= x[be] != m;
            x[be] = x[as] = m;
        }
    }
    return moved;
}

// Outputs band row i with its spans a.
void outputRow(PfrCore* core, int32_t i, const Spans& a) {
    PfrRasterState& s = core->raster;
    const int16_t* x = core->crossX;
    const int32_t k = s.low + i;
    if (k < s.bottom || k >= s.top) return;
    const int32_t row = s.top - 1 - k;
    for (int32_t n = 0; n < a.count; ++n) {
        int32_t x1 = x[a.start[n]], x2 = x[a.end[n]];
        if (x1 == x2) {
            // Drop-out: one pixel beside the crossing point.
            const int32_t c = x1;
            const int32_t prevEnd = n > 0 ? x[a.end[n - 1]] : INT32_MIN;
            const int32_t nextStart = n + 1 < a.count ? x[a.start[n + 1]] : INT32_MAX;
            const bool left = prevEnd <= c - 1 && nextStart >= c && c > s.left;
            const bool right = nextStart >= c + 1 && prevEnd <= c && c < s.right;
            if (left && right) {
                if ((core->crossFlags[a.start[n]] & 3) > (core->crossFlags[a.end[n]] & 3))
                    x1 = c - 1;
                x2 = x1 + 1;
            } else if (left) {
                x1 = c - 1;
                x2 = c;
            } else if (right) {
                x2 = c + 1;
            } else {
                continue;
            }
        }
        x1 = std::max(x1, s.left);
        x2 = std::min(x2, s.right);
        if (x2 > x1) core->sink->rowRun(core, row, x1 - s.left, x2 - s.left);
    }
}

// Band rows from the highest down to the second, each joined to the row
// below first; the lowest is output by the next band or by the finish. The
// spans of the row below serve as the next row's unless the join moved
// one of its positions.
void fill(PfrCore* core) {
    const PfrRasterState& s = core->raster;
    Spans spans[2];
    int32_t current = 0;
    bool known = false;
    for (int32_t i = s.rows - 1; i >= 1; --i) {
        Spans& a = spans[current];
        Spans& b = spans[current ^ 1];
        if (!known) spansOf(core, i, a);
        spansOf(core, i - 1, b);
        known = !join(core, a, b);
        outputRow(core, i, a);
        current ^= 1;
    }
}

int32_t finish(PfrCore* core) {
    Spans a;
    spansOf(core, 0, a);
    outputRow(core, 0, a);
    if (core->sink->endBitmap) core->sink->endBitmap(core);
    return 1;
}

int32_t monoEndChar(PfrCore* core) {
    PfrRasterState& s = core->raster;
    const int32_t P = core->xf.P, half = core->xf.halfPixel;
    if (s.firstPass) {
        s.firstPass = false;
        if (s.gmin[0] > s.gmax[0]) {
            s.left = s.right = s.bottom = s.top = 0;
        } else {
            s.left = (s.gmin[0] + half - 1) >> P;
            s.bottom = (s.gmin[1] + half - 1) >> P;
            s.right = (s.gmax[0] + half) >> P;
            s.top = (s.gmax[1] + half) >> P;
            // A glyph thinner than a pixel between two centres keeps the
            // pixels it touches, where drop-out control puts its ink.
            if (s.right <= s.left) {
                s.left = s.gmin[0] >> P;
                s.right = (s.gmax[0] >> P) + 1;
            }
            if (s.top <= s.bottom) {
                s.bottom = s.gmin[1] >> P;
                s.top = (s.gmax[1] >> P) + 1;
            }
        }
        PfrBeginBitmap(core);
        if (s.top <= s.bottom) {
            if (core->sink->endBitmap) core->sink->endBitmap(core);
            return 1;
        }
        if (!s.overflow) {
            fill(core);
            return finish(core);
        }
        s.high = s.top - 1;
        s.low = (s.bottom + s.high) >> 1;  // rounded down, also below 0
        resetBand(core);
        return 0;
    }
    return PfrNextBand(core, fill, finish, resetBand);
}

}  // namespace

extern "C" {

const PfrStage kPfrMonoStage = {monoSetTransform, monoBeginChar, monoBeginElement, nullptr,
                                monoBeginContour, monoCurve,     monoLine,         monoEndContour,
                                monoEndElement,   monoEndChar};

}  // extern "C"

}  // namespace dsq
