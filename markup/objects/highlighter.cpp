// The Highlighter (object code 10): a quadrilateral of four corners in a
// colour combined with the page by AND, so that dark content stays visible.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/paint.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Keeps a coloured quadrilateral as four separate corners and paints it so that it only darkens
// what lies beneath. Moving, resizing, rotating, mirroring and flipping rewrite the corners, and
// no angle is stored. Creation drags a rubber band and, like loading from a block, passes two
// opposite corners to setBox, which derives the other two. Hit tests, resizing and the frame all
// start from the upright bounds of the corners.
constexpr size_t kColour = 14, kCorners = 18;
// Four corners of 8 bytes each after offset 18 end at 18 + 32 = 50.
constexpr uint32_t kSize = 50;

// Corner i starts at 18 + 8 * i with x first, so corner 2 has its x at 34 and its y at 38.
win::POINT corner(const uint8_t* rec, int i) {
    return {MKP_rec_get<int32_t>(rec, kCorners + 8 * size_t(i)),
            MKP_rec_get<int32_t>(rec, kCorners + 8 * size_t(i) + 4)};
}
void setCorner(uint8_t* rec, int i, win::POINT p) {
    MKP_rec_put<int32_t>(rec, kCorners + 8 * size_t(i), p.x);
    MKP_rec_put<int32_t>(rec, kCorners + 8 * size_t(i) + 4, p.y);
}
// p0 = (x1, y1), p1 = (x2, y1), p2 = (x2, y2), p3 = (x1, y2), x1 the smaller x.
void setBox(uint8_t* rec, win::POINT a, win::POINT b) {
    // Only x is put in order, by swapping whole points. (30, 5) and (10, 25) become a = (10, 25)
    // and b = (30, 5), so y1 can be the larger y.
    if (b.x < a.x) std::swap(a, b);
    setCorner(rec, 0, a);
    setCorner(rec, 1, {b.x, a.y});
    setCorner(rec, 2, b);
    setCorner(rec, 3, {a.x, b.y});
}

void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    win::HDC screen = win::GetDC(win::HWND());
    const win::COLORREF colour = win::GetNearestColor(screen, MKP_rec_get<uint32_t>(rec, kColour));
    win::ReleaseDC(win::HWND(), screen);
    // R2_MASKPEN combines the brush with the page by AND: 0x00FFFF over white gives 0x00FFFF, and
    // over black it stays black.
    const int rop = win::SetROP2(dc, win::R2_MASKPEN);
    const int backMode = win::SetBkMode(dc, win::OPAQUE);
    win::SetBkColor(dc, colour);
    win::HBRUSH brush = win::CreateSolidBrush(colour);
    const win::HGDIOBJ previousBrush = win::SelectObject(dc, brush);
    // Without a pen the polygon has no outline, only its fill.
    const win::HGDIOBJ previousPen = win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
    win::POINT p[4];
    for (int i = 0; i < 4; ++i) p[i] = MKP_view_to_device(ann, corner(rec, i));
    win::Polygon(dc, p, 4);
    // The stock pen and the brush are swapped out first, since the brush must not be selected when
    // it is deleted.
    win::SelectObject(dc, previousPen);
    win::SelectObject(dc, previousBrush);
    win::DeleteObject(brush);
    win::SetBkMode(dc, backMode);
    win::SetROP2(dc, rop);
}

void bounds(Annotation*, uint8_t* rec, win::RECT* b) {
    const win::POINT p0 = corner(rec, 0);
    *b = {p0.x, p0.y, p0.x, p0.y};
    // After a rotation or a flip any corner can be the outermost one, so each is compared.
    for (int i = 1; i < 4; ++i) {
        const win::POINT p = corner(rec, i);
        b->left = std::min(b->left, p.x);
        b->top = std::min(b->top, p.y);
        b->right = std::max(b->right, p.x);
        b->bottom = std::max(b->bottom, p.y);
    }
}

// Tests the upright bounds widened by 6 and not the quadrilateral itself. The 64-bit sums keep the
// margin from overflowing at the ends of the range.
int hitTest(Annotation* ann, uint8_t* rec, win::POINT p) {
    win::RECT b;
    bounds(ann, rec, &b);
    return int64_t(p.x) >= int64_t(b.left) - 6 && int64_t(p.x) <= int64_t(b.right) + 6 &&
                   int64_t(p.y) >= int64_t(b.top) - 6 && int64_t(p.y) <= int64_t(b.bottom) + 6
               ? 1
               : 0;
}

void move(Annotation*, uint8_t* rec, win::POINT offset) {
    for (int i = 0; i < 4; ++i) {
        const win::POINT p = corner(rec, i);
        setCorner(rec, i, {MKP_add32(p.x, offset.x), MKP_add32(p.y, offset.y)});
    }
}

// Scales about the edge that stays, truncating towards zero.
void resize(Annotation* ann, uint8_t* rec, const win::RECT* r) {
    win::RECT b;
    bounds(ann, rec, &b);
    // Extents are held to at least 1, so a flat figure causes no division by zero below.
    const int64_t ow = std::max<int64_t>(int64_t(b.right) - b.left, 1);
    const int64_t nw = std::max<int64_t>(int64_t(r->right) - r->left, 1);
    const int64_t oh = std::max<int64_t>(int64_t(b.bottom) - b.top, 1);
    const int64_t nh = std::max<int64_t>(int64_t(r->bottom) - r->top, 1);
    // The edge that moved less is the fixed one, and on a tie it is the left or the top edge.
    // Resizing x from 100..200 to 100..250 moves the right edge by 50 and the left by 0, so 100
    // stays.
    const int64_t ax =
        std::llabs(int64_t(r->right) - b.right) >= std::llabs(int64_t(r->left) - b.left) ? b.left
                                                                                         : b.right;
    const int64_t ay =
        std::llabs(int64_t(r->top) - b.top) <= std::llabs(int64_t(r->bottom) - b.bottom) ? b.top
                                                                                         : b.bottom;
    for (int i = 0; i < 4; ++i) {
        const win::POINT p = corner(rec, i);
        // With ax = 100, an old width of 100 and a new one of 150, a corner at 200 goes to 100 +
        // 100 * 150 / 100 = 250.
        setCorner(rec, i,
                  {MKP_add32(ax, MKP_scale32(p.x - ax, nw, ow)),
                   MKP_add32(ay, MKP_scale32(p.y - ay, nh, oh))});
    }
}

// There is no outline, so the extent is just one device unit expressed in logical units.
void penExtent(Annotation* ann, uint8_t*, win::SIZE* extent) {
    const int32_t one = MKP_view_length_to_logical(ann, 1);
    *extent = {one, one};
}

// Turns the corners themselves, so the angle argument is not needed.
void rotate(Annotation*, uint8_t* rec, double, double cos, double sin, win::POINT pivot,
            win::POINT offset) {
    for (int i = 0; i < 4; ++i) {
        win::POINT p = corner(rec, i);
        MKP_geom_rotate_point(&p, cos, sin, pivot, offset);
        setCorner(rec, i, p);
    }
}

void mirror(Annotation*, uint8_t* rec, int32_t axis) {
    for (int i = 0; i < 4; ++i) {
        const win::POINT p = corner(rec, i);
        // Reflection about the axis is 2 * axis - x: with the axis at 100, x 130 becomes 70. The
        // doubling is done in 64 bits.
        setCorner(rec, i, {MKP_add32(2 * int64_t(axis), -int64_t(p.x)), p.y});
    }
}

void flip(Annotation*, uint8_t* rec, int32_t axis) {
    for (int i = 0; i < 4; ++i) {
        const win::POINT p = corner(rec, i);
        setCorner(rec, i, {p.x, MKP_add32(2 * int64_t(axis), -int64_t(p.y))});
    }
}

// The single colour is exposed as the background attribute; a request for another one returns 0
// and changes nothing.
int attributeSet(Annotation*, uint8_t* rec, uint16_t attribute, uintptr_t value) {
    if (attribute != MKP_ATTRIBUTE_BACKGROUND) return 0;
    MKP_rec_put<uint32_t>(rec, kColour, uint32_t(value));
    return 1;
}

int attributeGet(Annotation*, uint8_t* rec, uint16_t attribute, uintptr_t* value) {
    if (attribute != MKP_ATTRIBUTE_BACKGROUND) return 0;
    *value = MKP_rec_get<uint32_t>(rec, kColour);
    return 1;
}

void frameGet(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) {
    *kind = 1;
    bounds(ann, rec, frame);
}

MKP_error_code prepare(Annotation* ann, uint8_t* rec) {
    // Only the colour is set here; the corners follow from create or fromBlock.
    MKP_rec_put<uint32_t>(rec, kColour, ann->next_attributes->background);
    return MKP_SUCCESS;
}

void fromBlock(Annotation* ann, uint8_t* rec, const uint8_t* block) {
    // The block holds device coordinates, which are converted back to logical ones. setBox builds
    // an upright box from the two points.
    setBox(
        rec,
        MKP_view_to_logical(ann, {MKP_rec_get<int32_t>(block, 6), MKP_rec_get<int32_t>(block, 10)}),
        MKP_view_to_logical(ann,
                            {MKP_rec_get<int32_t>(block, 14), MKP_rec_get<int32_t>(block, 18)}));
}

// The block holds the first and the third corner.
void describe(Annotation* ann, const uint8_t* rec, uint8_t* block) {
    const win::POINT a = MKP_view_to_device(ann, corner(rec, 0));
    const win::POINT b = MKP_view_to_device(ann, corner(rec, 2));
    MKP_rec_put<int32_t>(block, 6, a.x);
    MKP_rec_put<int32_t>(block, 10, a.y);
    MKP_rec_put<int32_t>(block, 14, b.x);
    MKP_rec_put<int32_t>(block, 18, b.y);
}

RubberBandState* runningBand = nullptr;
// bandFigure has no parameter for a brush, so create passes it through this variable. It is valid
// only while the band runs.
win::HBRUSH bandBrush{};

void bandFigure(win::HDC dc, win::POINT a, win::POINT b) {
    const win::HGDIOBJ previous = win::SelectObject(dc, bandBrush);
    win::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                   std::max(a.y, b.y));
    win::SelectObject(dc, previous);
}

MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    // This test must come before the brush is made: a nested call would otherwise replace and
    // delete the brush of the running band.
    if (runningBand != nullptr) return MKP_SUCCESS;
    const win::COLORREF colour = MKP_rec_get<uint32_t>(rec, kColour);
    // The band is drawn with the inverted colour, and the mask clears the top byte: 0x00FFFF
    // becomes 0xFF0000.
    bandBrush = win::CreateSolidBrush(~colour & 0xFFFFFF);
    win::POINT a, b;
    const int end = MKP_rubber_band_run(ann, host, logical, colour, win::PS_NULL, &runningBand,
                                        bandFigure, &a, &b);
    // Deleted before the result is looked at, so each of the returns below leaves no brush behind.
    win::DeleteObject(bandBrush);
    bandBrush = {};
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    setBox(rec, MKP_view_to_logical(ann, a), MKP_view_to_logical(ann, b));
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kHighlighterType.ops, rec);
    return MKP_SUCCESS;
}

}  // namespace

// Supplies its own corner routines where the ellipse uses the box ones. The two null entries mean
// no dialog and no press behaviour.
const MKP_object_type kHighlighterType = {
    MKP_OBJECT_HIGHLIGHTER,
    kSize,
    {
        paint,
        hitTest,
        bounds,
        move,
        resize,
        penExtent,
        rotate,
        mirror,
        flip,
        attributeSet,
        attributeGet,
        nullptr,  // edit
        nullptr,  // activate
        frameGet,
    },
    prepare,
    create,
    fromBlock,
    describe,
};

}  // namespace mkp
