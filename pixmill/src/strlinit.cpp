// Shapes of the standard structuring elements 1-64.
#include <pixmill/strel.h>

#include "strel_internal.h"

namespace {

// Line lengths of ids 21-38, one per horizontal/vertical pair.
constexpr int32_t kLongLines[] = {15, 19, 20, 25, 30, 35, 40, 45, 50};

// A pattern written row by row (X hit, o miss, anything else don't care),
// rows separated by '/'.
struct Drawn {
    // centreX and centreY count cells from the top left, starting at 0. rows should spell out
    // height rows of width characters; draw leaves a cell untouched where the string is shorter.
    int32_t id, width, height, centreX, centreY;
    const char* rows;
};

constexpr Drawn kDrawn[] = {
    {44, 2, 2, 0, 0, ".X/X."},
    {45, 2, 2, 0, 0, "X./.X"},
    {46, 3, 3, 1, 1, "ooo/oXo/ooo"},
    {50, 3, 3, 1, 1, "XXX/XoX/XXX"},
    {53, 5, 5, 2, 2, "X.X.X/...../X.X.X/...../X.X.X"},
    {54, 7, 7, 3, 3, "...X.../.XXXX../.X....X/XX.X..X/XX....X/......./...XX.."},
    {55, 9, 9, 4, 4,
     "o...o...o/........./........./........./X.X.X.X.X/........./........./"
     "........./o...o...o"},
    {56, 9, 9, 4, 4,
     "o...X...o/........./....X..../........./o...X...o/........./....X..../"
     "........./o...X...o"},
    {59, 3, 3, 1, 1, ".o./o../.XX"},
    {60, 6, 10, 3, 5, "...o.X/....../....../..o.X./....../....../.o.X../....../....../o.X..."},
    {61, 5, 2, 2, 1, "ooooo/XXXXo"},
    {62, 2, 5, 1, 1, "oo/oX/oX/oX/oX"},
    {64, 2, 2, 0, 0, "../.."},
};

// Walks the string with i as column and j as row. A '/' starts the next row at column 0, so
// "X./.X" puts hits at (0,0) and (1,1).
void draw(PxmStrel* s, const char* rows) {
    int32_t i = 0, j = 0;
    for (const char* c = rows; *c; ++c) {
        if (*c == '/') {
            ++j;
            i = 0;
            continue;
        }
        // Characters beyond the grid are skipped, so a string that is too long cannot write
        // outside cells.
        if (j < s->height && i < s->width)
            s->cells[j][i] = *c == 'X'   ? PXM_CELL_HIT
                             : *c == 'o' ? PXM_CELL_MISS
                                         : PXM_CELL_DONT_CARE;
        ++i;
    }
}

// The border cells of the grid take value; the inside stays don't care.
void ring(PxmStrel* s, uint16_t value) {
    for (int32_t j = 0; j < s->height; ++j)
        for (int32_t i = 0; i < s->width; ++i)
            if (j == 0 || i == 0 || j == s->height - 1 || i == s->width - 1) s->cells[j][i] = value;
}

// Takes the size and centre from kDrawn or from the switch; the two share no id. An id found in
// neither leaves w at 0, which is the sign for a bad argument. The element goes to out only once
// its cells are filled.
PxmError pattern(PxmContext* ctx, int32_t id, PxmStrel** out) {
    int32_t w = 0, h = 0, cx = 0, cy = 0;
    const char* rows = nullptr;
    for (const Drawn& d : kDrawn) {
        if (d.id == id) {
            w = d.width, h = d.height, cx = d.centreX, cy = d.centreY, rows = d.rows;
        }
    }
    switch (id) {
        case 47:
            w = h = 4, cx = cy = 1;
            break;
        case 48:
            w = h = 5, cx = cy = 2;
            break;
        case 49:
            w = h = 6, cx = cy = 2;
            break;
        case 51:
            w = h = 4, cx = cy = 1;
            break;
        case 52:
            w = h = 5, cx = cy = 2;
            break;
        case 57:
            w = 40, h = 1, cx = 19, cy = 0;
            break;
        case 58:
            w = 1, h = 40, cx = 0, cy = 19;
            break;
        case 63:
            w = 5, h = 21, cx = 4, cy = 10;
            break;
        default:
            break;
    }
    if (w == 0) return PXM_ERR_BAD_ARG;
    PxmStrel* s = nullptr;
    PxmError err = pxmCreateStrel(ctx, w, h, &s);
    if (err != PXM_OK) return err;
    s->centreX = cx;
    s->centreY = cy;
    // The ids without a drawing set just some cells below, and the others keep what pxmCreateStrel
    // put there.
    if (rows) draw(s, rows);
    if (id >= 47 && id <= 49) ring(s, PXM_CELL_MISS);
    if (id == 51 || id == 52) ring(s, PXM_CELL_HIT);
    // Hits stand at columns 0, 3, ..., 39, which makes 14 of them; the centre at 19 is not one.
    if (id == 57)
        for (int32_t i = 0; i < w; i += 3) s->cells[0][i] = PXM_CELL_HIT;
    if (id == 58)
        for (int32_t j = 0; j < h; j += 3) s->cells[j][0] = PXM_CELL_HIT;
    // Column 0 gets 11 hits on the even rows and column 4 gets 5 misses, on rows 0, 5, 10, 15 and
    // 20.
    if (id == 63) {
        for (int32_t j = 0; j < h; j += 2) s->cells[j][0] = PXM_CELL_HIT;
        for (int32_t j = 0; j < h; j += 5) s->cells[j][4] = PXM_CELL_MISS;
    }
    *out = s;
    return PXM_OK;
}

}  // namespace

namespace pxm {

// Clears *out before the range check, so a rejected id leaves the caller with null.
PxmError buildStdStrel(PxmContext* ctx, int32_t id, PxmStrel** out) {
    if (!out) return PXM_ERR_NULL_POINTER;
    *out = nullptr;
    if (id < PXM_STD_STREL_FIRST || id > PXM_STD_STREL_LAST) return PXM_ERR_BAD_ARG;
    int32_t w = 0, h = 0;
    if (id <= 38) {
        // Odd ids are horizontal and the even id after them is the vertical twin. Ids 1 and 2 give
        // length 2, 19 and 20 give 11, 21 and 22 take kLongLines[0] = 15, and 38 takes the last
        // entry, 50.
        int32_t length = id <= 20 ? (id + 1) / 2 + 1 : kLongLines[(id - 21) / 2];
        bool horizontal = id % 2 == 1;
        w = horizontal ? length : 1;
        h = horizontal ? 1 : length;
    } else if (id <= 43) {
        // Squares with sides from 1 (id 39) to 5 (id 43).
        w = h = id - 38;
    }
    // w is still 0 for ids above 43, which sends them to pattern.
    PxmError err = w ? pxmCreateCenteredRectStrel(ctx, w, h, out) : pattern(ctx, id, out);
    if (err != PXM_OK) return err;
    (*out)->kind = id;
    return PXM_OK;
}

}  // namespace pxm
