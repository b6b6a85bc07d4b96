// The grey stage: the area of every pixel covered by the outline, in 1/64
// of a pixel, from a walk of each edge through the cells it crosses; cells
// kept as codes in the crossing buffers, rows rendered to coverage levels
// and solid runs, in bands when the buffers run short.
#include <algorithm>
#include <cstdlib>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

namespace {

constexpr int32_t kEmpty = 32000;
constexpr uint8_t kRise = 0x40;
constexpr uint8_t kFall = 0x80;
constexpr int32_t kScanLimit = 32;  // entries passed before a row is left unsorted

int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

void resetBand(PfrCore* core) {
    PfrRasterState& s = core->raster;
    const int32_t n = core->crossCapacity;
    int32_t rows = s.high - s.low;
    if (rows < 1) rows = 1;
    if (rows + 3 > n) {
        s.overflow = true;
        rows = std::max(1, n - 3);
        s.low = s.high - rows;
    } else {
        s.overflow = false;
    }
    s.rows = rows;
    for (int32_t i = 0; i < rows; ++i) {
        core->crossY[i] = 0;
        core->crossFlags[i] = 0;
        core->crossX[i] = 0;  // the row is sorted
    }
    s.nextFree = rows;
    s.lastRow = -1;
}

// Puts one code into its row: left of the left limit only its winding
// counts, at or right of the right limit it is dropped.
void addCode(PfrCore* core, int32_t col, int32_t row, uint8_t code) {
    PfrRasterState& s = core->raster;
    const int32_t i = row - s.low;
    if (code == 0 || i < 0 || i >= s.rows) return;
    if (col < s.leftLimit) {
        int32_t w = static_cast<int8_t>(core->crossFlags[i]);
        if (code & kRise) ++w;
        if (code & kFall) --w;
        core->crossFlags[i] = static_cast<uint8_t>(std::clamp(w, -127, 127));
        return;
    }
    if (col >= s.rightLimit) return;
    if (s.nextFree + 1 > core->crossCapacity - 2) {
        s.overflow = true;
        return;
    }
    const int32_t e = s.nextFree++;
    core->crossX[e] = static_cast<int16_t>(col);
    core->crossFlags[e] = code;
    // Cells along an edge come in order: start from the row's last insert
    // when it lies to the left. A row whose inserts keep landing far from
    // it (a long edge walked leftwards) takes them at its head unsorted and
    // is sorted once when rendered.
    int32_t prev = i;
    if (core->crossX[i] == 0 && s.lastRow == i && core->crossX[s.lastEntry] < col)
        prev = s.lastEntry;
    s.lastRow = i;
    s.lastEntry = e;
    int32_t next = core->crossY[prev];
    if (core->crossX[i] == 0) {
        for (int32_t steps = 0; next != 0 && core->crossX[next] < col; ++steps) {
            if (steps == kScanLimit) {
                core->crossX[i] = 1;
                prev = i;
                next = core->crossY[i];
                break;
            }
            prev = next;
            next = core->crossY[next];
        }
    }
    core->crossY[e] = static_cast<int16_t>(next);
    core->crossY[prev] = static_cast<int16_t>(e);
}

// Merge sort of row i's list by column (entries are never index 0).
void sortRow(PfrCore* core, int32_t i) {
    int16_t* next = core->crossY;
    const int16_t* x = core->crossX;
    int32_t list = next[i];
    if (list == 0) return;
    for (int32_t k = 1;; k *= 2) {
        int32_t p = list, head = 0, tail = 0, merges = 0;
        while (p != 0) {
            ++merges;
            int32_t q = p, psize = 0, qsize = k;
            while (psize < k && q != 0) {
                ++psize;
                q = next[q];
            }
            while (psize > 0 || (qsize > 0 && q != 0)) {
                int32_t e;
                if (psize > 0 && (qsize == 0 || q == 0 || x[p] <= x[q])) {
                    e = p;
                    p = next[p];
                    --psize;
                } else {
                    e = q;
                    q = next[q];
                    --qsize;
                }
                if (tail != 0)
                    next[tail] = static_cast<int16_t>(e);
                else
                    head = e;
                tail = e;
            }
            p = q;
        }
        next[tail] = 0;
        list = head;
        if (merges <= 1) break;
    }
    next[i] = static_cast<int16_t>(list);
    core->crossX[i] = 0;
}

// The contribution of one cell visit: c/64 of a pixel in the cell and a
// winding change d to its right.
void encode(PfrCore* core, int32_t col, int32_t row, int32_t c, int32_t d) {
    if (core->raster.overflow) return;
    if (core->contourReversed) {
        c = -c;
        d = -d;
    }
    c = std::clamp(c, -64, 64);
    if (c == 64) {
        // Full: the winding rises before the cell and falls after it.
        addCode(core, col - 1, row, kRise);
        addCode(core, col + 1, row, kFall);
        c = 0;
    }
    if (d > 0 && c >= 0) {
        if (c == 0) {
            addCode(core, col, row, kRise);
        } else {
            addCode(core, col, row, static_cast<uint8_t>(kRise | c));
        }
        return;
    }
    if (d < 0 && c < 0) {
        addCode(core, col, row, static_cast<uint8_t>(kFall | (c + 64)));
        return;
    }
    if (d < 0 && c == 0) {
        addCode(core, col + 1, row, kFall);
        return;
    }
    uint8_t code = 0;
    if (c > 0) code = static_cast<uint8_t>(c);
    if (c < 0) code = static_cast<uint8_t>(kRise | kFall | (c + 64));
    if (d > 0) addCode(core, col, row, kRise);
    if (d < 0) addCode(core, col + 1, row, kFall);
    addCode(core, col, row, code);
}

// The area a cell's visit adds to the part swept by its path, by entry
// code + exit side (0 bottom, 1 right, 2 top, 3 left): 2p times
// (pixels p + entry x ex + exit x xx), and the winding change to its right.
struct CellTerm {
    int8_t pixels, entry, exit, winding;
};
constexpr CellTerm kCellTerms[16] = {{0, 0, 0, 0},   {0, 0, 0, 1},  {1, 0, -1, 1}, {1, 0, 0, 1},
                                     {0, 0, 0, -1},  {0, 0, 0, 0},  {1, 0, -1, 0}, {1, 0, 0, 0},
                                     {-1, 1, 0, -1}, {-1, 1, 0, 0}, {0, 1, -1, 0}, {0, 1, 0, 0},
                                     {-1, 0, 0, -1}, {-1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 0}};

// Emits the open cell, left through side `exit` at x `xx` (relative to the
// cell) with entry code `sides`.
void emitCell(PfrCore* core, int32_t sides, int32_t exit, int32_t xx, int32_t ex, int64_t a) {
    const int32_t P = core->xf.P;
    const int64_t p = int64_t{1} << P;
    const CellTerm t = kCellTerms[sides + exit];
    const int64_t v = a + 2 * p * (t.pixels * p + t.entry * int64_t{ex} + t.exit * int64_t{xx});
    const int32_t s = 2 * P - 5;
    const int64_t units = s > 0 ? (v + (int64_t{1} << (s - 1))) >> s : v << -s;
    const PfrRasterState& r = core->raster;
    encode(core, r.cellX >> P, r.cellY >> P,
           static_cast<int32_t>(std::clamp<int64_t>(units, -64, 64)), t.winding);
}

// Leaves the open cell through side `exit` at (x, y) into its neighbour.
void crossSide(PfrCore* core, int32_t exit, int32_t x, int32_t y) {
    PfrRasterState& s = core->raster;
    const int32_t p = core->xf.pixel;
    const int32_t xx = x - s.cellX;
    ++s.cellsWalked;
    if (s.sides == 16) {
        if (!s.firstKept) {
            s.firstKept = true;
            s.firstCellX = s.cellX;
            s.firstCellY = s.cellY;
            s.firstArea = s.area;
            s.firstExitCode = exit;
            s.firstExitX = xx;
        }
    } else {
        emitCell(core, s.sides, exit, xx, s.entryX, s.area);
    }
    s.area = 0;
    // Into the neighbour beyond the side, entered through the opposite one.
    static constexpr int8_t kStepX[4] = {0, 1, 0, -1}, kStepY[4] = {-1, 0, 1, 0};
    static constexpr uint8_t kEntry[4] = {8, 12, 0, 4};
    s.cellX += kStepX[exit] * p;
    s.cellY += kStepY[exit] * p;
    s.sides = kEntry[exit];
    s.entryX = x - s.cellX;
    s.entryY = y - s.cellY;
}

// Places the walk in cell (cx, cy), entered through side code `sides` at
// (x, y), without visiting the dropped cells before it.
void skipTo(PfrCore* core, int32_t cx, int32_t cy, int32_t sides, int32_t x, int32_t y) {
    PfrRasterState& s = core->raster;
    if (s.sides == 16 && !s.firstKept) {
        s.firstKept = true;
        s.firstCellX = s.cellX;
        s.firstCellY = s.cellY;
        s.firstArea = 0;
        s.firstExitCode = 0;
        s.firstExitX = 0;
    }
    s.cellX = cx;
    s.cellY = cy;
    s.area = 0;
    s.sides = sides;
    s.entryX = x - cx;
    s.entryY = y - cy;
}

// Moves to (x1, y1) without walking: for a pass that has overflowed, or a
// line (or the rest of one) wholly beyond the margins, whose cells are all
// dropped.
void jump(PfrCore* core, int32_t x1, int32_t y1) {
    PfrRasterState& s = core->raster;
    s.curX = x1;
    s.curY = y1;
    const int32_t cx = x1 & core->xf.pixelMask, cy = y1 & core->xf.pixelMask;
    skipTo(core, cx, cy, 0, cx, cy);
}

// Walks the line through (xs, ys) with direction (dx, dy) from the current
// point (x0, y0) to (x1, y1), both on it; crossings come from the line's own
// formula, so a line walked in parts visits the cells it visits whole.
void walkPart(PfrCore* core, int32_t xs, int32_t ys, int64_t dx, int64_t dy, int32_t x0, int32_t y0,
              int32_t x1, int32_t y1) {
    PfrRasterState& s = core->raster;
    const int32_t p = core->xf.pixel;
    if (x0 == x1 && y0 == y1) return;
    const int32_t P = core->xf.P;
    const int32_t rowLow = std::min(y0, y1) >> P, rowHigh = std::max(y0, y1) >> P;
    if (s.overflow || rowHigh < s.low - 1 || rowLow > s.low + s.rows) return jump(core, x1, y1);
    // The rows kept are [low, low + rows); a row beyond on either side
    // takes the cells dropped with exact positions, so only the part of the
    // line between is walked.
    const int32_t below = s.low - 2, above = s.low + s.rows + 1;
    const int32_t cellRow = s.cellY >> P;
    if ((dy > 0 && cellRow < below) || (dy < 0 && cellRow > above)) {
        // Enter the near margin row on the line's crossing of its border
        // (the walk's corner rule: horizontal first).
        const int64_t by = int64_t{dy > 0 ? below : above + 1} << P;
        const int64_t num = (by - ys) * dx;
        const int64_t xc = xs + floorDiv(num, dy);
        int64_t cx = xc & core->xf.pixelMask;
        if (dx < 0 && num % dy == 0 && cx == xc) cx -= p;
        skipTo(core, static_cast<int32_t>(cx), static_cast<int32_t>(dy > 0 ? by : by - p),
               dy > 0 ? 0 : 8, static_cast<int32_t>(xc), static_cast<int32_t>(by));
        x0 = static_cast<int32_t>(xc);
        y0 = static_cast<int32_t>(by);
    }
    const int32_t beyond = s.rightLimit + 1;
    if (dx < 0 && (s.cellX >> P) > beyond) {
        // From the right: enter the margin column on its right border.
        const int64_t bx = int64_t{beyond + 1} << P;
        if (x1 >= bx) return jump(core, x1, y1);
        const int64_t num = (bx - xs) * dy;
        const int64_t yc = ys + floorDiv(num, dx);
        int64_t cy = yc & core->xf.pixelMask;
        if (dy > 0 && num % dx == 0 && cy == yc) cy -= p;
        skipTo(core, static_cast<int32_t>(bx - p), static_cast<int32_t>(cy), 4,
               static_cast<int32_t>(bx), static_cast<int32_t>(yc));
        x0 = static_cast<int32_t>(bx);
        y0 = static_cast<int32_t>(yc);
    }
    for (;;) {
        // Past the far margin row, or right of the margin column, every cell
        // is dropped.
        if ((dy > 0 && (s.cellY >> P) > above) || (dy < 0 && (s.cellY >> P) < below) ||
            (dx > 0 && (s.cellX >> P) > beyond))
            return jump(core, x1, y1);
        const bool outX = (dx > 0 && x1 > s.cellX + p) || (dx < 0 && x1 < s.cellX);
        const bool outY = (dy > 0 && y1 > s.cellY + p) || (dy < 0 && y1 < s.cellY);
        if (!outX && !outY) {
            s.area += (int64_t{y1} + y0 - 2 * int64_t{s.cellY}) * (int64_t{x1} - x0);
            break;
        }
        const int32_t bx = dx > 0 ? s.cellX + p : s.cellX;
        const int32_t by = dy > 0 ? s.cellY + p : s.cellY;
        bool viaX = outX;
        if (outX && outY) {
            // The earlier of the two crossings along the line.
            const int64_t nx = (int64_t{bx} - xs) * (dx > 0 ? 1 : -1);
            const int64_t ny = (int64_t{by} - ys) * (dy > 0 ? 1 : -1);
            viaX = nx * std::abs(dy) <= ny * std::abs(dx);
        }
        if (viaX) {
            int64_t yc = dy == 0 ? y0 : ys + floorDiv((int64_t{bx} - xs) * dy, dx);
            yc = std::clamp<int64_t>(yc, s.cellY, s.cellY + p);
            s.area += (yc + y0 - 2 * int64_t{s.cellY}) * (int64_t{bx} - x0);
            x0 = bx;
            y0 = static_cast<int32_t>(yc);
            crossSide(core, dx > 0 ? 1 : 3, x0, y0);
        } else {
            int64_t xc = dx == 0 ? x0 : xs + floorDiv((int64_t{by} - ys) * dx, dy);
            xc = std::clamp<int64_t>(xc, s.cellX, s.cellX + p);
            s.area += (int64_t{by} + y0 - 2 * int64_t{s.cellY}) * (xc - x0);
            x0 = static_cast<int32_t>(xc);
            y0 = by;
            crossSide(core, dy > 0 ? 2 : 0, x0, y0);
        }
    }
    s.curX = x1;
    s.curY = y1;
}

// The walk of a line from the current point (its start) to (x1, y1) in
// the neighbour beyond one side of the cell, when both cells lie in the
// band's rows and left of the margin column; false (nothing done)
// otherwise.
bool crossOnce(PfrCore* core, int32_t x1, int32_t y1) {
    PfrRasterState& s = core->raster;
    if (s.overflow) return false;
    const int32_t P = core->xf.P, p = core->xf.pixel;
    const int32_t x0 = s.curX, y0 = s.curY;
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    // Beyond a side as the walk sees it: along the line's direction.
    const bool x = (dx > 0 && x1 > s.cellX + p) || (dx < 0 && x1 < s.cellX);
    const bool y = (dy > 0 && y1 > s.cellY + p) || (dy < 0 && y1 < s.cellY);
    if (x == y) return false;
    const int32_t low = s.low << P, high = (s.low + s.rows - 1) << P,
                  right = (s.rightLimit + 1) << P;
    if (s.cellY < low || s.cellY > high || s.cellX > right) return false;
    if (x) {
        const int32_t bx = dx > 0 ? s.cellX + p : s.cellX;
        if (dx > 0 ? (x1 > bx + p || bx > right) : x1 < bx - p) return false;
        int64_t yc = dy == 0 ? y0 : y0 + floorDiv((int64_t{bx} - x0) * dy, dx);
        yc = std::clamp<int64_t>(yc, s.cellY, s.cellY + p);
        s.area += (yc + y0 - 2 * int64_t{s.cellY}) * (int64_t{bx} - x0);
        crossSide(core, dx > 0 ? 1 : 3, bx, static_cast<int32_t>(yc));
        s.area += (int64_t{y1} + yc - 2 * int64_t{s.cellY}) * (int64_t{x1} - bx);
    } else {
        const int32_t by = dy > 0 ? s.cellY + p : s.cellY;
        if (dy > 0 ? (y1 > by + p || by > high) : (y1 < by - p || by - p < low)) return false;
        int64_t xc = dx == 0 ? x0 : x0 + floorDiv((int64_t{by} - y0) * dx, dy);
        xc = std::clamp<int64_t>(xc, s.cellX, s.cellX + p);
        s.area += (int64_t{by} + y0 - 2 * int64_t{s.cellY}) * (xc - x0);
        crossSide(core, dy > 0 ? 2 : 0, static_cast<int32_t>(xc), by);
        s.area += (int64_t{y1} + by - 2 * int64_t{s.cellY}) * (int64_t{x1} - xc);
    }
    s.curX = s.lineX = x1;
    s.curY = y1;
    return true;
}

// Left of the left edge only the winding of a row counts, and that depends
// on the rows an edge spans, not on where in them it runs: the part of a
// line left of the edge is walked as a vertical line on it, one cell a row.
void walkLine(PfrCore* core, int32_t x1, int32_t y1) {
    PfrRasterState& s = core->raster;
    const int32_t xs = s.lineX, ys = s.curY, L = s.leftEdge;
    s.lineX = x1;
    const int64_t dx = int64_t{x1} - xs, dy = int64_t{y1} - ys;
    if (xs >= L && x1 >= L) return walkPart(core, xs, ys, dx, dy, s.curX, ys, x1, y1);
    if (xs < L && x1 < L) return walkPart(core, L, ys, 0, dy, L, ys, L, y1);
    const auto yc = static_cast<int32_t>(ys + floorDiv((int64_t{L} - xs) * dy, dx));
    if (xs < L) {
        walkPart(core, L, ys, 0, int64_t{yc} - ys, L, ys, L, yc);
        walkPart(core, xs, ys, dx, dy, L, yc, x1, y1);
    } else {
        walkPart(core, xs, ys, dx, dy, s.curX, ys, L, yc);
        walkPart(core, L, yc, 0, int64_t{y1} - yc, L, yc, L, y1);
    }
}

int32_t greySetTransform(PfrCore*, const int32_t*, int32_t) {
    return 0;
}

int32_t greyBeginChar(PfrCore* core, uint32_t escapement, uint32_t low, uint32_t high) {
    PfrRasterState& s = core->raster;
    const int32_t P = core->xf.P;
    s.escapement = escapement;
    s.leftLimit = (PfrPointX(low) >> P) - 1;
    s.rightLimit = (PfrPointX(high) >> P) + 2;
    s.low = (PfrPointY(low) >> P) - 1;
    s.high = (PfrPointY(high) >> P) + 2;
    if (core->clipBox) {
        // Cells beyond the clip are not drawn: a column and a row of margin
        // keep the neighbours the rows look at.
        s.leftLimit = std::max(s.leftLimit, core->clipLow[0] - 2);
        s.rightLimit = std::min(s.rightLimit, core->clipHigh[0] + 2);
        s.low = std::max(s.low, core->clipLow[1] - 1);
        s.high = std::min(s.high, core->clipHigh[1] + 2);
    }
    // Two columns left of the limit, so the codes a cell on the edge puts
    // beside it stay left of the limit too.
    s.leftEdge = static_cast<int32_t>(
        std::max<int64_t>((int64_t{s.leftLimit} - 2) * core->xf.pixel, INT32_MIN));
    s.cellsWalked = 0;
    s.bands = 0;
    s.firstPass = true;
    s.gmin[0] = s.gmin[1] = kEmpty;
    s.gmax[0] = s.gmax[1] = -kEmpty;
    resetBand(core);
    return 0;
}

int32_t greyBeginElement(PfrCore*, uint32_t, uint32_t, uint32_t) {
    return 0;
}

void greyBeginContour(PfrCore* core, uint32_t point, int32_t outer) {
    PfrContourDirection(core, outer);
    PfrRasterState& s = core->raster;
    const int32_t x = PfrPointX(point), y = PfrPointY(point);
    pfrTrackBounds(s, x, y);
    s.lineX = s.startX = x;
    s.curX = std::max(x, s.leftEdge);
    s.curY = s.startY = y;
    s.cellX = s.curX & core->xf.pixelMask;
    s.cellY = y & core->xf.pixelMask;
    s.area = 0;
    s.sides = 16;
    s.firstKept = false;
}

void greyLine(PfrCore* core, uint32_t point) {
    const int32_t x = PfrPointX(point), y = PfrPointY(point);
    PfrRasterState& s = core->raster;
    pfrTrackBounds(s, x, y);
    // Most pieces of a flattened curve stay in their cell, and most others
    // cross one side into a neighbour well inside the band: those take the
    // steps of the walk without its margins.
    const int32_t p = core->xf.pixel;
    if (x >= s.leftEdge && s.lineX == s.curX) {
        if (x >= s.cellX && x <= s.cellX + p && y >= s.cellY && y <= s.cellY + p) {
            s.area += (int64_t{y} + s.curY - 2 * int64_t{s.cellY}) * (int64_t{x} - s.curX);
            s.curX = s.lineX = x;
            s.curY = y;
            return;
        }
        if (crossOnce(core, x, y)) return;
    }
    walkLine(core, x, y);
}

void greyCurve(PfrCore* core, uint32_t p1, uint32_t p2, uint32_t p3, int32_t depth) {
    const PfrRasterState& s = core->raster;
    if (!s.firstPass) {
        // After the first pass has taken the bounds, a curve whose control
        // points all lie beyond the band's rows, left of the left edge or
        // right of the margin column leaves the band as its chord does.
        const int32_t P = core->xf.P;
        const int32_t ys[3] = {PfrPointY(p1), PfrPointY(p2), PfrPointY(p3)};
        const int32_t xs[3] = {PfrPointX(p1), PfrPointX(p2), PfrPointX(p3)};
        const int32_t rowLow = std::min({s.curY, ys[0], ys[1], ys[2]}) >> P;
        const int32_t rowHigh = std::max({s.curY, ys[0], ys[1], ys[2]}) >> P;
        const int32_t xLow = std::min({s.lineX, xs[0], xs[1], xs[2]});
        const int32_t xHigh = std::max({s.lineX, xs[0], xs[1], xs[2]});
        if (rowHigh < s.low - 1 || rowLow > s.low + s.rows || xHigh < s.leftEdge ||
            (xLow >> P) > s.rightLimit + 1)
            return greyLine(core, p3);
    }
    pfrSubdivide<greyLine>(core, PfrPackPoint(s.lineX, s.curY), p1, p2, p3, depth);
}

void greyEndContour(PfrCore* core) {
    PfrRasterState& s = core->raster;
    const int32_t sx = s.startX, sy = s.startY;
    if (s.lineX != sx || s.curY != sy) walkLine(core, sx, sy);
    const int32_t p = core->xf.pixel;
    if (s.firstKept) {
        // Into the first cell when the start lies on its border.
        for (int step = 0; step < 2 && (s.cellX != s.firstCellX || s.cellY != s.firstCellY);
             ++step) {
            if (s.cellX < s.firstCellX)
                crossSide(core, 1, s.cellX + p, s.curY);
            else if (s.cellX > s.firstCellX)
                crossSide(core, 3, s.cellX, s.curY);
            else if (s.cellY < s.firstCellY)
                crossSide(core, 2, s.curX, s.cellY + p);
            else
                crossSide(core, 0, s.curX, s.cellY);
        }
        if (s.cellX == s.firstCellX && s.cellY == s.firstCellY && s.sides != 16)
            emitCell(core, s.sides, s.firstExitCode, s.firstExitX, s.entryX, s.area + s.firstArea);
    } else {
        emitCell(core, 0, 0, 0, 0, s.area);
    }
    s.sides = 16;
    s.firstKept = false;
}

int32_t greyEndElement(PfrCore*) {
    return 1;
}

struct RowOut {
    PfrCore* core;
    int32_t row;  // sink row
    int32_t left, right;
    int32_t depth;
    int32_t solid = INT32_MIN;  // start of the pending solid run
    int32_t greyStart = 0, greyCount = 0;
    uint8_t values[8] = {};

    void sendSolid(int32_t end) {
        if (solid == INT32_MIN) return;
        const int32_t a = std::max(solid, left), b = std::min(end, right);
        if (b > a) core->sink->rowRun(core, row, a - left, b - left);
        solid = INT32_MIN;
    }
    void sendGrey() {
        if (greyCount == 0) return;
        int32_t a = greyStart, n = greyCount;
        const uint8_t* v = values;
        if (a < left) {
            const int32_t cut = std::min(n, left - a);
            v += cut;
            n -= cut;
            a = left;
        }
        n = std::min(n, right - a);
        if (n > 0) core->sink->greyRow(core, row, a - left, n, v);
        greyCount = 0;
    }
};

void renderRow(PfrCore* core, int32_t k) {
    const PfrRasterState& s = core->raster;
    const int32_t i = k - s.low;
    if (core->crossX[i] != 0) sortRow(core, i);
    RowOut out{core, s.top - 1 - k, s.left, s.right, core->bitDepth};
    int32_t w = static_cast<int8_t>(core->crossFlags[i]);
    int32_t prev = s.leftLimit - 1, prevCov = 0;
    int32_t e = core->crossY[i];
    const int32_t shift = 8 - out.depth;
    while (e != 0) {
        const int32_t c = core->crossX[e];
        int32_t falls = 0, rises = 0, sum = 0;
        while (e != 0 && core->crossX[e] == c) {
            const uint8_t code = core->crossFlags[e];
            if (code & kFall) ++falls;
            if (code & kRise) ++rises;
            sum += code & 63;
            e = core->crossY[e];
        }
        if (c > prev + 1) {
            if (w != 0) {
                out.sendGrey();
                if (out.solid == INT32_MIN) out.solid = prev + 1;
            } else {
                out.sendSolid(prev + 1);
                out.sendGrey();
            }
        }
        w -= falls;
        int32_t cov = std::abs(w * 64 + sum);
        w += rises;
        // Inked to the left: a run goes on, or the column before had coverage.
        const bool inkedLeft =
            out.solid != INT32_MIN || out.greyCount != 0 || (prev == c - 1 && prevCov > 0);
        if (cov == 0) {
            out.sendSolid(c);
            out.sendGrey();
        } else if (cov < 64) {
            out.sendSolid(c);
            // An isolated hairline pixel stays visible.
            if (!inkedLeft && w == 0 && (e == 0 || core->crossX[e] != c + 1) && cov < 16) cov = 16;
            if (out.greyCount == 0) out.greyStart = c;
            out.values[out.greyCount++] = static_cast<uint8_t>(kPfrCoverageLevels[cov] >> shift);
            if (out.greyCount == 8) out.sendGrey();
        } else {
            out.sendGrey();
            if (out.solid == INT32_MIN) out.solid = c;
        }
        prev = c;
        prevCov = cov;
    }
    if (w == 0) {
        out.sendSolid(prev + 1);
        out.sendGrey();
    } else {
        out.sendGrey();
        if (out.solid == INT32_MIN) out.solid = prev + 1;
        out.sendSolid(s.rightLimit);
    }
}

void renderBand(PfrCore* core) {
    const PfrRasterState& s = core->raster;
    const int32_t from = std::min(s.top, s.low + s.rows) - 1;
    const int32_t to = std::max(s.bottom, s.low);
    for (int32_t k = from; k >= to; --k) renderRow(core, k);
}

int32_t finish(PfrCore* core) {
    if (core->sink->endBitmap) core->sink->endBitmap(core);
    return 1;
}

int32_t greyEndChar(PfrCore* core) {
    PfrRasterState& s = core->raster;
    const int32_t P = core->xf.P;
    if (s.firstPass) {
        s.firstPass = false;
        if (s.gmin[0] > s.gmax[0]) {
            s.left = s.right = s.bottom = s.top = 0;
        } else {
            s.left = s.gmin[0] >> P;
            s.bottom = s.gmin[1] >> P;
            s.right = (s.gmax[0] >> P) + 1;
            s.top = (s.gmax[1] >> P) + 1;
        }
        PfrBeginBitmap(core);
        if (s.top <= s.bottom) return finish(core);
        if (!s.overflow) {
            renderBand(core);
            return finish(core);
        }
        s.high = s.top;
        s.low = (s.bottom + s.top) >> 1;  // rounded down, also below 0
        resetBand(core);
        return 0;
    }
    return PfrNextBand(core, renderBand, finish, resetBand);
}

}  // namespace

extern "C" {

const uint8_t kPfrCoverageLevels[64] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  45,  49,  53,  57,  61,
    65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 126,
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
    194, 198, 202, 206, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

const PfrStage kPfrGreyStage = {greySetTransform, greyBeginChar, greyBeginElement, nullptr,
                                greyBeginContour, greyCurve,     greyLine,         greyEndContour,
                                greyEndElement,   greyEndChar};

}  // extern "C"

}  // namespace dsq
