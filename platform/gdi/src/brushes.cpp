// Making brushes (solid, hatched, pattern and null) and pens.
#include <win/error.h>

#include <cstdlib>
#include <cstring>

#include "gdi_internal.h"

namespace win {

using namespace gdi;

namespace {

// The table takes over the brush. A null handle means that it could not be stored.
HBRUSH insertBrush(std::unique_ptr<Brush> brush) {
    HBRUSH h = brushes().insert(std::move(brush));
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

// Leaves style alone, so it relies on a new Brush being solid by default.
std::unique_ptr<Brush> solidBrush(COLORREF colour) {
    auto b = std::make_unique<Brush>();
    b->colour = colour;
    return b;
}

// Takes hatch as it comes; callers check it with validHatch first.
std::unique_ptr<Brush> hatchBrush(int hatch, COLORREF colour) {
    auto b = std::make_unique<Brush>();
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->colour = colour;
    return b;
}

// A pattern brush of a copy of the bitmap's pixels; null for a bad bitmap.
std::unique_ptr<Brush> patternBrush(HBITMAP bitmap) {
    const Bitmap* bm = findBitmap(bitmap);
    if (bm == nullptr) return nullptr;
    auto b = std::make_unique<Brush>();
    b->style = BS_PATTERN;
    // Only the handle's number is kept, next to a copy of the pixels, so later changes to the
    // bitmap or its deletion do not reach the brush.
    b->bitmapValue = bitmap.value;
    b->monoTile = bm->surface.monochrome;
    b->tileWidth = bm->surface.width();
    b->tileHeight = bm->surface.height();
    // Rows follow each other without gaps: in a tile 8 wide, pixel (3, 2) is element 2 * 8 + 3 =
    // 19. Widening to size_t first keeps the product from overflowing int.
    b->tile.resize(size_t(b->tileWidth) * b->tileHeight);
    for (int y = 0; y < b->tileHeight; ++y) {
        std::memcpy(&b->tile[size_t(y) * b->tileWidth], bm->surface.row(y),
                    size_t(b->tileWidth) * sizeof(uint32_t));
    }
    return b;
}

bool validHatch(int hatch) {
    return hatch >= HS_HORIZONTAL && hatch <= HS_DIAGCROSS;
}

HPEN insertPen(UINT style, int width, COLORREF colour) {
    // The style is unsigned here, so a negative one given to CreatePen becomes a huge number and
    // is refused by this single test.
    if (style > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HPEN(), [&]() -> HPEN {
        auto p = std::make_unique<Pen>();
        // A negative width counts by its magnitude: -3 gives 3. The magnitude is taken in 64 bits
        // because that of INT32_MIN does not fit in 32; it is then cut to INT32_MAX.
        p->logPen = {
            style, {int32_t(std::min<int64_t>(std::abs(int64_t(width)), INT32_MAX)), 0}, colour};
        HPEN h = pens().insert(std::move(p));
        if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return h;
    });
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF colour) noexcept {
    return locked(HBRUSH(), [&] { return insertBrush(solidBrush(colour)); });
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) noexcept {
    return locked(HBRUSH(), [&]() -> HBRUSH {
        std::unique_ptr<Brush> b = patternBrush(bitmap);
        // A bad bitmap gives no brush, and insertBrush must not be handed a null one.
        return b ? insertBrush(std::move(b)) : nullptr;
    });
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) noexcept {
    if (!validHatch(hatch)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HBRUSH(), [&] { return insertBrush(hatchBrush(hatch, colour)); });
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) noexcept {
    if (lb == nullptr || (lb->lbStyle == BS_HATCHED && !validHatch(int(lb->lbHatch)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HBRUSH(), [&]() -> HBRUSH {
        std::unique_ptr<Brush> b;
        switch (lb->lbStyle) {
            case BS_SOLID:
                b = solidBrush(lb->lbColor);
                break;
            case BS_NULL:
                b = std::make_unique<Brush>();
                b->style = BS_NULL;
                break;
            case BS_HATCHED:
                b = hatchBrush(int(lb->lbHatch), lb->lbColor);
                break;
            case BS_PATTERN:
                // A value wider than a 32-bit handle would be cut down to some other handle.
                // Breaking out leaves b null, which the test after the switch reports as a bad
                // parameter.
                if (lb->lbHatch > UINT32_MAX) break;
                b = patternBrush(HBITMAP(uint32_t(lb->lbHatch)));
                // Returns at once, so the test after the switch does not set
                // ERROR_INVALID_PARAMETER for a bitmap that was not found.
                if (!b) return nullptr;
                break;
            default:
                break;
        }
        // Reached with null for unknown styles and for a pattern value that is too wide.
        if (!b) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return insertBrush(std::move(b));
    });
}

HPEN CreatePen(int style, int width, COLORREF colour) noexcept {
    return insertPen(UINT(style), width, colour);
}

HPEN CreatePenIndirect(const LOGPEN* pen) noexcept {
    if (pen == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the x of lopnWidth counts as the width; its y is ignored.
    return insertPen(pen->lopnStyle, pen->lopnWidth.x, pen->lopnColor);
}

}  // namespace win
