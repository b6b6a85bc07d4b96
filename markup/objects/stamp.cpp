// The Stamp (object code 12): a bitmap of the resource store stretched into
// its box, opaque, tinted (AND) or transparent (white shows the page).
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/module.h>

#include <cstdint>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

constexpr size_t kMode = 30, kBitmapId = 34;
constexpr uint32_t kSize = 38;
constexpr int kFallbackBitmap = 23;
constexpr uint16_t kTransparent = 1, kTinted = 4;

// The record's bitmap, or the module's fallback (then *loaded, the caller's).
win::HBITMAP stampBitmap(Annotation* ann, const uint8_t* rec, win::HBITMAP* loaded) {
    *loaded = {};
    if (win::HBITMAP b = MKP_res_bitmap_get(ann, MKP_rec_get<uint32_t>(rec, kBitmapId) & 0xFFFF))
        return b;
    *loaded = win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(kFallbackBitmap));
    return *loaded;
}

win::SIZE bitmapSize(win::HBITMAP bitmap) {
    win::BITMAP info{};
    if (!bitmap || win::GetObject(bitmap, sizeof info, &info) == 0) return {0, 0};
    return {info.bmWidth, info.bmHeight};
}

// The page shows where the bitmap is pure white: a mask of its white
// pixels clears the box elsewhere, and a copy whose white pixels are made
// black is added (the shared bitmap is not changed).
void paintTransparent(win::HDC dc, const win::RECT& box, win::HBITMAP bitmap) {
    const win::SIZE size = bitmapSize(bitmap);
    win::HDC source = win::CreateCompatibleDC(dc);
    win::HDC work = win::CreateCompatibleDC(dc);
    win::HBITMAP mask = win::CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
    win::HBITMAP copy = win::CreateCompatibleBitmap(dc, size.cx, size.cy);
    if (source && work && mask && copy) {
        const win::HGDIOBJ heldSource = win::SelectObject(source, bitmap);
        win::SetBkColor(source, 0xFFFFFF);
        const win::HGDIOBJ heldWork = win::SelectObject(work, mask);
        win::BitBlt(work, 0, 0, size.cx, size.cy, source, 0, 0, win::SRCCOPY);
        win::SelectObject(work, copy);
        win::BitBlt(work, 0, 0, size.cx, size.cy, source, 0, 0, win::SRCCOPY);
        win::SelectObject(source, mask);
        win::SetBkColor(work, 0x000000);
        win::SetTextColor(work, 0xFFFFFF);
        win::BitBlt(work, 0, 0, size.cx, size.cy, source, 0, 0, win::SRCAND);
        win::SelectObject(work, heldWork);
        win::SelectObject(source, heldSource);
        MKP_geom_masked_blit(dc, box.left, box.top, box.right, box.bottom, copy, mask,
                             win::SRCPAINT);
    }
    if (copy) win::DeleteObject(copy);
    if (mask) win::DeleteObject(mask);
    if (work) win::DeleteDC(work);
    if (source) win::DeleteDC(source);
}

void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    win::HBITMAP loaded;
    win::HBITMAP bitmap = stampBitmap(ann, rec, &loaded);
    if (!bitmap) return;
    const SizedBox b = MKP_sized_get(rec);
    const win::POINT corner = MKP_view_to_device(ann, {b.left, b.top});
    const win::POINT extent = MKP_view_to_device(ann, {b.width, b.height});
    // left, top, width, height
    const win::RECT box{corner.x, corner.y, extent.x, extent.y};
    switch (MKP_rec_get<uint16_t>(rec, kMode)) {
        case kTransparent:
            paintTransparent(dc, box, bitmap);
            break;
        case kTinted:
            MKP_geom_masked_blit(dc, box.left, box.top, box.right, box.bottom, bitmap, {},
                                 win::SRCAND);
            break;
        default:
            MKP_geom_masked_blit(dc, box.left, box.top, box.right, box.bottom, bitmap, {},
                                 win::SRCCOPY);
            break;
    }
    if (loaded) win::DeleteObject(loaded);
}

int attributeSet(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t value) {
    switch (attribute) {
        case MKP_ATTRIBUTE_PAINT_MODE:
            MKP_rec_put<uint16_t>(rec, kMode, uint16_t(value));
            return 1;
        case MKP_ATTRIBUTE_BITMAP: {
            const MKP_error_code id =
                MKP_res_bitmap_add(ann, win::HBITMAP(static_cast<uint32_t>(value)));
            MKP_rec_put<uint32_t>(rec, kBitmapId, id < 0 ? 0xFFFF : uint32_t(id));
            return 1;
        }
        default:
            return 0;
    }
}

int attributeGet(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t* value) {
    switch (attribute) {
        case MKP_ATTRIBUTE_PAINT_MODE:
            *value = MKP_rec_get<uint16_t>(rec, kMode);
            return 1;
        case MKP_ATTRIBUTE_BITMAP:
            *value = MKP_res_bitmap_get(ann, MKP_rec_get<uint32_t>(rec, kBitmapId) & 0xFFFF).value;
            return 1;
        default:
            return 0;
    }
}

MKP_error_code prepare(Annotation* ann, uint8_t* rec) {
    MKP_rec_put<uint16_t>(rec, kMode, ann->next_attributes->paint_mode);
    MKP_rec_put<uint32_t>(rec, kBitmapId, ann->next_attributes->bitmap_id);
    return MKP_SUCCESS;
}

void* placing = nullptr;

MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    if (placing != nullptr) return MKP_SUCCESS;
    win::HBITMAP loaded;
    const win::SIZE size = bitmapSize(stampBitmap(ann, rec, &loaded));
    win::POINT corner{};
    const int end =
        MKP_placement_run(ann, host, logical, int(size.cx), int(size.cy), &placing, &corner);
    if (loaded) win::DeleteObject(loaded);
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    const win::POINT left = MKP_view_to_logical(ann, corner);
    const win::POINT extent = MKP_view_to_logical(ann, {size.cx, size.cy});
    MKP_sized_set(rec, {left.x, left.y, extent.x, extent.y});
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kStampType.ops, rec);
    return MKP_SUCCESS;
}

}  // namespace

const MKP_object_type kStampType = {
    MKP_OBJECT_STAMP,
    kSize,
    {
        paint,
        MKP_sized_hit_test,
        MKP_sized_bounds_get,
        MKP_sized_move,
        MKP_sized_resize,
        MKP_sized_pen_extent_get,
        MKP_sized_rotate_bounding,
        MKP_sized_mirror,
        MKP_sized_flip,
        attributeSet,
        attributeGet,
        nullptr,  // edit
        nullptr,  // activate
        MKP_sized_frame_get,
    },
    prepare,
    create,
    MKP_sized_from_block,
    MKP_sized_describe,
};

}  // namespace mkp
