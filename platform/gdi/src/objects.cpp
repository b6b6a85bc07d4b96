// Selecting, describing and deleting GDI objects; stock objects.
#include <win/error.h>

#include <cstring>

#include "dibsection.h"
#include "gdi_internal.h"

namespace win {

using namespace gdi;

namespace {

// The kind held in the handle value picks the one table to search, and the search decides whether
// the handle is live. The result is the common base, enough for callers to test stock and
// selections without knowing the type. Null covers both a dead handle and a kind without a table
// here; UnrealizeObject and DeleteObject turn it into ERROR_INVALID_HANDLE.
GdiObject* findObject(HGDIOBJ object) {
    switch (HandleTableCore::kindOf(object.value)) {
        case HandleKind::Bitmap:
            return bitmaps().find(HBITMAP(object.value));
        case HandleKind::Brush:
            return brushes().find(HBRUSH(object.value));
        case HandleKind::Pen:
            return pens().find(HPEN(object.value));
        case HandleKind::Font:
            return fonts().find(HFONT(object.value));
        case HandleKind::Region:
            return regions().find(HRGN(object.value));
        case HandleKind::Palette:
            return palettes().find(HPALETTE(object.value));
        default:
            return nullptr;
    }
}

// Wraps the raw value in the table's own handle type, so that DeleteObject can offer one value to
// tables of different types.
template <class T, class H>
bool removeObject(HandleTable<T, H>& table, uint32_t value) {
    return table.remove(H(value)) != nullptr;
}

HGDIOBJ selectBitmap(Dc& dc, HDC hdc, HBITMAP handle) {
    Bitmap* bm = findBitmap(handle);
    if (bm == nullptr) return nullptr;
    // Only a memory DC takes a bitmap, and a bitmap that isn't stock can be in one DC at a time.
    // With a bitmap selected in DC A, selecting it into B fails, while selecting it into A again
    // passes because ownerDc matches.
    if (dc.kind != DcKind::Memory ||
        (bm->selections > 0 && !bm->stock && bm->ownerDc != hdc.value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // This points into the bitmap object itself, so the bitmap must outlive its selection;
    // DeleteObject refuses objects whose selections count is above zero.
    dc.surface = &bm->surface;
    // Taken before reselect, which is handed dc.bitmap, because the outgoing bitmap's owner still
    // has to be settled afterwards.
    Bitmap* previous = dc.bitmap;
    HGDIOBJ old = reselect(dc.bitmap, dc.bitmapHandle, bm, handle);
    // The old owner is cleared before the new one is set, so reselecting the same bitmap still
    // ends with ownerDc naming this DC. Stock bitmaps get no owner, which lets several DCs hold
    // one.
    if (previous != nullptr && previous->selections == 0) previous->ownerDc = 0;
    if (!bm->stock) bm->ownerDc = hdc.value;
    return old;
}

// The record GetObject writes for an object; its size, 0 for none.
int describe(HGDIOBJ object, uint8_t (&out)[sizeof(LOGFONTA)]) {
    // Copies the raw bytes of a record to the start of out, so no record may be larger than
    // LOGFONTA; GetObject asserts this for BITMAP and LOGBRUSH.
    auto put = [&](const auto& record) {
        std::memcpy(out, &record, sizeof record);
        return int(sizeof record);
    };
    switch (HandleTableCore::kindOf(object.value)) {
        case HandleKind::Bitmap: {
            const Bitmap* bm = findBitmap(HBITMAP(object.value));
            if (bm == nullptr) return 0;
            BITMAP info{};
            info.bmWidth = bm->surface.width();
            info.bmHeight = bm->surface.height();
            // Rows are counted in whole 16-bit words: 17 pixels at 1 bit give (17 + 15) / 16 * 2 =
            // 4 bytes, and 3 pixels at 24 bits give 87 / 16 * 2 = 10. Widening first keeps the
            // product from overflowing.
            info.bmWidthBytes = LONG((int64_t(info.bmWidth) * bm->bitsPixel + 15) / 16 * 2);
            info.bmPlanes = bm->planes;
            info.bmBitsPixel = bm->bitsPixel;
            describeDibSection(*bm, &info);
            return put(info);
        }
        case HandleKind::Brush: {
            const Brush* b = brushes().find(HBRUSH(object.value));
            if (b == nullptr) return 0;
            LOGBRUSH info{b->style, b->colour, 0};
            // The meaning of lbHatch depends on the style: a hatch index here, the bitmap's handle
            // value for a pattern, and zero for the rest.
            if (b->style == BS_HATCHED) info.lbHatch = UINT_PTR(b->hatch);
            if (b->style == BS_PATTERN) info.lbHatch = b->bitmapValue;
            return put(info);
        }
        case HandleKind::Pen: {
            const Pen* p = pens().find(HPEN(object.value));
            return p != nullptr ? put(p->logPen) : 0;
        }
        case HandleKind::Font: {
            const Font* f = fonts().find(HFONT(object.value));
            return f != nullptr ? put(f->logFont) : 0;
        }
        case HandleKind::Palette: {
            const Palette* p = palettes().find(HPALETTE(object.value));
            if (p == nullptr) return 0;
            // A palette is described by its entry count alone, so GetObject returns 2 for it.
            return put(WORD(p->entries.size()));
        }
        // Regions end here too, so GetObject reports ERROR_INVALID_HANDLE even for a live region.
        default:
            return 0;
    }
}

}  // namespace

HGDIOBJ GetStockObject(int index) noexcept {
    return locked(HGDIOBJ(), [&]() -> HGDIOBJ {
        const Stock& s = stock();
        if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return s.brushes[index];
        // Stock brush indices start at zero and serve directly as array indices, but the pens
        // follow the brushes, so WHITE_PEN has to be subtracted to reach pens[0].
        if (index >= WHITE_PEN && index <= NULL_PEN) return s.pens[index - WHITE_PEN];
        if (index == SYSTEM_FONT) return s.systemFont;
        if (index == DEVICE_DEFAULT_FONT) return s.deviceDefaultFont;
        if (index == DEFAULT_PALETTE) return s.palette;
        return nullptr;
    });
}

// On success the handle previously selected for that kind comes back, so that the caller can
// restore it later; regions are the exception. A handle that its table doesn't know leaves the
// switch and meets the shared error at the end.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) noexcept {
    return setState(hdc, HGDIOBJ(), Call(GdiCall::SelectObject, {int32_t(object.value)}),
                    [&](Dc& dc) -> HGDIOBJ {
                        switch (HandleTableCore::kindOf(object.value)) {
                            case HandleKind::Bitmap:
                                // Returns directly, even on failure, so that the
                                // ERROR_INVALID_PARAMETER set by selectBitmap isn't replaced by
                                // the error below.
                                return selectBitmap(dc, hdc, HBITMAP(object.value));
                            case HandleKind::Brush:
                                if (Brush* b = brushes().find(HBRUSH(object.value)))
                                    return reselect(dc.brush, dc.brushHandle, b,
                                                    HBRUSH(object.value));
                                break;
                            case HandleKind::Pen:
                                if (Pen* p = pens().find(HPEN(object.value)))
                                    return reselect(dc.pen, dc.penHandle, p, HPEN(object.value));
                                break;
                            case HandleKind::Font:
                                if (Font* f = fonts().find(HFONT(object.value)))
                                    return reselect(dc.font, dc.fontHandle, f, HFONT(object.value));
                                break;
                            case HandleKind::Region:
                                // A region isn't held by the DC like a pen: selectClip gets its
                                // shape, and the number it returns is passed back in handle form.
                                // Callers must not select that value again as an old object.
                                if (const Region* r = regions().find(HRGN(object.value)))
                                    return HGDIOBJ(uint32_t(selectClip(dc, &r->region)));
                                break;
                            default:  // palettes go through SelectPalette
                                break;
                        }
                        SetLastError(ERROR_INVALID_HANDLE);
                        return nullptr;
                    });
}

// The record is built in a local buffer and copied only when it fits whole, so a failed call
// leaves the caller's buffer untouched. A null buffer asks for the size, and the size argument is
// then ignored.
int GetObject(HGDIOBJ object, int size, LPVOID buffer) noexcept {
    return locked(0, [&]() -> int {
        uint8_t out[sizeof(LOGFONTA)];
        static_assert(sizeof out >= sizeof(BITMAP) && sizeof out >= sizeof(LOGBRUSH));
        const int need = describe(object, out);
        if (need == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        if (buffer == nullptr) return need;
        if (size < need) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, out, size_t(need));
        return need;
    });
}

// Only checks the handle and changes no object. Live objects of kinds other than brush and palette
// fail as well.
BOOL UnrealizeObject(HGDIOBJ object) noexcept {
    return locked(FALSE, [&]() -> BOOL {
        const HandleKind kind = HandleTableCore::kindOf(object.value);
        if ((kind == HandleKind::Brush || kind == HandleKind::Palette) &&
            findObject(object) != nullptr)
            return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    });
}

BOOL DeleteObject(HGDIOBJ object) noexcept {
    return locked(FALSE, [&]() -> BOOL {
        GdiObject* o = findObject(object);
        if (o == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Deleting a stock object reports success but leaves it in place, since it is shared by
        // everyone who asks for it.
        if (o->stock) return TRUE;
        // A DC still points at the object, so it must be selected out first. No error code is set
        // on this path.
        if (o->selections > 0) return FALSE;
        const uint32_t v = object.value;
        // The chain stops at the first table that gives the object up. findObject has already
        // shown that the value is live.
        bool removed = removeObject(bitmaps(), v) || removeObject(brushes(), v) ||
                       removeObject(pens(), v) || removeObject(fonts(), v) ||
                       removeObject(regions(), v) || removeObject(palettes(), v);
        return removed ? TRUE : FALSE;
    });
}

}  // namespace win
