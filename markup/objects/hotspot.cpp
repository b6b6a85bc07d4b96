// The Hot Spot (object code 13): a click target shown as a red frame with a
// red pattern while editing and not drawn at all in run mode.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/module.h>
#include <win/paint.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

constexpr size_t kLeft = 14, kTop = 18, kWidth = 22, kHeight = 26;
constexpr uint32_t kSize = 30;
constexpr int kPatternBitmap = 202;
constexpr win::COLORREF kRed = 0x0000FF, kWhite = 0xFFFFFF;

struct Box {
    int32_t left, top, width, height;
};
Box box(const uint8_t* rec) {
    return {MKP_rec_get<int32_t>(rec, kLeft), MKP_rec_get<int32_t>(rec, kTop),
            MKP_rec_get<int32_t>(rec, kWidth), MKP_rec_get<int32_t>(rec, kHeight)};
}
void setBox(uint8_t* rec, const Box& b) {
    MKP_rec_put<int32_t>(rec, kLeft, b.left);
    MKP_rec_put<int32_t>(rec, kTop, b.top);
    MKP_rec_put<int32_t>(rec, kWidth, b.width);
    MKP_rec_put<int32_t>(rec, kHeight, b.height);
}

// The pattern brush lined up with the box's left, top against the window
// origin.
void alignPattern(win::HDC dc, win::HBRUSH brush, int32_t left, int32_t top) {
    win::POINT org{};
    win::GetWindowOrgEx(dc, &org);
    win::UnrealizeObject(brush);
    win::SetBrushOrgEx(dc, int(std::llabs(int64_t(left) - org.x) % 8),
                       int(std::llabs(int64_t(top) - org.y) % 8), nullptr);
}

void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    if (ann->run_mode == 2) return;
    const Box b = box(rec);
    const win::POINT a = MKP_view_to_device(ann, {b.left, b.top});
    const win::POINT c =
        MKP_view_to_device(ann, {MKP_add32(b.left, b.width), MKP_add32(b.top, b.height)});
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    const win::COLORREF text = win::SetTextColor(dc, kRed);
    const win::COLORREF back = win::SetBkColor(dc, kWhite);
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, kRed);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
    const win::HGDIOBJ previousBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::Rectangle(dc, a.x, a.y, c.x, c.y);

    win::SetROP2(dc, win::R2_MASKPEN);
    win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
    win::HBITMAP bitmap =
        win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(kPatternBitmap));
    win::HBRUSH brush = bitmap ? win::CreatePatternBrush(bitmap) : win::HBRUSH();
    if (brush) {
        alignPattern(dc, brush, a.x, a.y);
        win::SelectObject(dc, brush);
        win::Rectangle(dc, a.x, a.y, c.x, c.y);
    }
    win::SelectObject(dc, previousBrush);
    win::SelectObject(dc, previousPen);
    if (brush) win::DeleteObject(brush);
    if (bitmap) win::DeleteObject(bitmap);
    win::DeleteObject(pen);
    win::SetBkColor(dc, back);
    win::SetTextColor(dc, text);
    win::SetROP2(dc, rop);
}

void bounds(Annotation*, uint8_t* rec, win::RECT* r) {
    const Box b = box(rec);
    *r = {b.left, b.top, MKP_add32(b.left, b.width), MKP_add32(b.top, b.height)};
}

int hitTest(Annotation* ann, uint8_t* rec, win::POINT p) {
    win::RECT b;
    bounds(ann, rec, &b);
    return int64_t(p.x) >= int64_t(b.left) - 6 && int64_t(p.x) <= int64_t(b.right) + 6 &&
                   int64_t(p.y) >= int64_t(b.top) - 6 && int64_t(p.y) <= int64_t(b.bottom) + 6
               ? 1
               : 0;
}

void move(Annotation*, uint8_t* rec, win::POINT offset) {
    Box b = box(rec);
    b.left = MKP_add32(b.left, offset.x);
    b.top = MKP_add32(b.top, offset.y);
    setBox(rec, b);
}

void resize(Annotation*, uint8_t* rec, const win::RECT* r) {
    setBox(rec, {r->left, r->top, MKP_add32(r->right, -int64_t(r->left)),
                 MKP_add32(r->bottom, -int64_t(r->top))});
}

void penExtent(Annotation* ann, uint8_t*, win::SIZE* extent) {
    const int32_t one = MKP_view_length_to_logical(ann, 1);
    *extent = {one, one};
}

// The four corners rotated; the box becomes their bounding box.
void rotate(Annotation* ann, uint8_t* rec, double, double cos, double sin, win::POINT pivot,
            win::POINT offset) {
    win::RECT r;
    bounds(ann, rec, &r);
    win::POINT p[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    win::RECT out{};
    for (int i = 0; i < 4; ++i) {
        MKP_geom_rotate_point(&p[i], cos, sin, pivot, offset);
        if (i == 0) out = {p[0].x, p[0].y, p[0].x, p[0].y};
        out.left = std::min(out.left, p[i].x);
        out.top = std::min(out.top, p[i].y);
        out.right = std::max(out.right, p[i].x);
        out.bottom = std::max(out.bottom, p[i].y);
    }
    resize(ann, rec, &out);
}

// An odd width moves the box by one unit against an exact reflection.
void mirror(Annotation*, uint8_t* rec, int32_t axis) {
    Box b = box(rec);
    b.left = MKP_add32(2 * (int64_t(axis) - b.width / 2), -int64_t(b.left));
    setBox(rec, b);
}

void flip(Annotation*, uint8_t* rec, int32_t axis) {
    Box b = box(rec);
    b.top = MKP_add32(2 * (int64_t(axis) - b.height / 2), -int64_t(b.top));
    setBox(rec, b);
}

int attributeSet(Annotation*, uint8_t*, uint16_t, uintptr_t) {
    return 0;
}
int attributeGet(Annotation*, uint8_t*, uint16_t, uintptr_t*) {
    return 0;
}

void frameGet(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) {
    *kind = 1;
    bounds(ann, rec, frame);
}

MKP_error_code prepare(Annotation*, uint8_t*) {
    return MKP_SUCCESS;
}

// Left, top from the corner of the smaller coordinates, width and height
// converted like a point.
void store(Annotation* ann, uint8_t* rec, win::POINT a, win::POINT b) {
    const win::POINT corner = MKP_view_to_logical(ann, {std::min(a.x, b.x), std::min(a.y, b.y)});
    const win::POINT extent =
        MKP_view_to_logical(ann, {MKP_add32(std::max(a.x, b.x), -int64_t(std::min(a.x, b.x))),
                                  MKP_add32(std::max(a.y, b.y), -int64_t(std::min(a.y, b.y)))});
    setBox(rec, {corner.x, corner.y, extent.x, extent.y});
}

void fromBlock(Annotation* ann, uint8_t* rec, const uint8_t* block) {
    store(ann, rec, {MKP_rec_get<int32_t>(block, 6), MKP_rec_get<int32_t>(block, 10)},
          {MKP_rec_get<int32_t>(block, 14), MKP_rec_get<int32_t>(block, 18)});
}

// x2, y2: the corner plus the converted width and height.
void describe(Annotation* ann, const uint8_t* rec, uint8_t* block) {
    const Box b = box(rec);
    const win::POINT a = MKP_view_to_device(ann, {b.left, b.top});
    const win::POINT e = MKP_view_to_device(ann, {b.width, b.height});
    MKP_rec_put<int32_t>(block, 6, a.x);
    MKP_rec_put<int32_t>(block, 10, a.y);
    MKP_rec_put<int32_t>(block, 14, MKP_add32(a.x, e.x));
    MKP_rec_put<int32_t>(block, 18, MKP_add32(a.y, e.y));
}

RubberBandState* runningBand = nullptr;
win::HBRUSH bandBrush{};

// The band is drawn in XOR with a white pen and the pattern in white on
// black, so that a second drawing erases it.
void bandFigure(win::HDC dc, win::POINT a, win::POINT b) {
    win::SetTextColor(dc, kWhite);
    const win::HGDIOBJ previous = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    alignPattern(dc, bandBrush, b.x, b.y);
    win::SelectObject(dc, bandBrush);
    win::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                   std::max(a.y, b.y));
    win::SelectObject(dc, previous);
}

MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    if (runningBand != nullptr) return MKP_SUCCESS;
    win::HBITMAP bitmap =
        win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(kPatternBitmap));
    if (!bitmap) return MKP_ERR_OUT_OF_MEMORY;
    bandBrush = win::CreatePatternBrush(bitmap);
    if (!bandBrush) {
        win::DeleteObject(bitmap);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    win::POINT a, b;
    // Black inverted: the white pen on a black background.
    const int end = MKP_rubber_band_run(ann, host, logical, 0x000000, win::PS_SOLID, &runningBand,
                                        bandFigure, &a, &b);
    win::DeleteObject(bandBrush);
    bandBrush = {};
    win::DeleteObject(bitmap);
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    // A band of no width or no height is cancelled.
    if (end != kBandAccepted || a.x == b.x || a.y == b.y) return MKP_ERR_INTERRUPTED;
    store(ann, rec, a, b);
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kHotSpotType.ops, rec);
    return MKP_SUCCESS;
}

}  // namespace

const MKP_object_type kHotSpotType = {
    MKP_OBJECT_HOT_SPOT,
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
