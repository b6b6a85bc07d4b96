// Selecting, describing and deleting GDI objects; brushes and stock objects.
#include <win/error.h>

#include <cstring>

#include "gdi_internal.h"

namespace win {

using namespace gdi;

namespace {

GdiObject* findObject(HGDIOBJ object) {
    switch (HandleTableCore::kindOf(object.value)) {
        case HandleKind::Bitmap:
            return bitmaps().find(HBITMAP(object.value));
        case HandleKind::Brush:
            return brushes().find(HBRUSH(object.value));
        case HandleKind::Palette:
            return palettes().find(HPALETTE(object.value));
        default:
            return nullptr;
    }
}

template <class T, class H>
bool removeObject(HandleTable<T, H>& table, uint32_t value) {
    return table.remove(H(value)) != nullptr;
}

HBRUSH insertBrush(std::unique_ptr<Brush> brush) {
    HBRUSH h = brushes().insert(std::move(brush));
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF colour) noexcept {
    return locked(HBRUSH(), [&] {
        auto b = std::make_unique<Brush>();
        b->colour = colour;
        return insertBrush(std::move(b));
    });
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) noexcept {
    return locked(HBRUSH(), [&]() -> HBRUSH {
        const Bitmap* bm = findBitmap(bitmap);
        if (bm == nullptr) return nullptr;
        auto b = std::make_unique<Brush>();
        b->pattern = true;
        b->monoTile = bm->surface.monochrome;
        b->tileWidth = bm->surface.width();
        b->tileHeight = bm->surface.height();
        b->tile.resize(size_t(b->tileWidth) * b->tileHeight);
        for (int y = 0; y < b->tileHeight; ++y) {
            std::memcpy(&b->tile[size_t(y) * b->tileWidth], bm->surface.row(y),
                        size_t(b->tileWidth) * sizeof(uint32_t));
        }
        return insertBrush(std::move(b));
    });
}

HGDIOBJ GetStockObject(int index) noexcept {
    return locked(HGDIOBJ(), [&]() -> HGDIOBJ {
        const Stock& s = stock();
        if (index >= WHITE_BRUSH && index <= BLACK_BRUSH) return s.brushes[index];
        if (index == DEFAULT_PALETTE) return s.palette;
        return nullptr;
    });
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) noexcept {
    return locked(HGDIOBJ(), [&]() -> HGDIOBJ {
        Dc* dc = findDc(hdc);
        if (dc == nullptr) return nullptr;
        switch (HandleTableCore::kindOf(object.value)) {
            case HandleKind::Bitmap: {
                Bitmap* bm = findBitmap(HBITMAP(object.value));
                if (bm == nullptr) return nullptr;
                if (dc->kind != DcKind::Memory ||
                    (bm != dc->bitmap && bm->selections > 0 && !bm->stock)) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return nullptr;
                }
                dc->surface = &bm->surface;
                return reselect(dc->bitmap, dc->bitmapHandle, bm, HBITMAP(object.value));
            }
            case HandleKind::Brush: {
                Brush* b = brushes().find(HBRUSH(object.value));
                if (b == nullptr) break;
                return reselect(dc->brush, dc->brushHandle, b, HBRUSH(object.value));
            }
            default:  // palettes go through SelectPalette
                break;
        }
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    });
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer) noexcept {
    return locked(0, [&]() -> int {
        int need = 0;
        uint8_t out[sizeof(BITMAP)];
        switch (HandleTableCore::kindOf(object.value)) {
            case HandleKind::Bitmap: {
                const Bitmap* bm = findBitmap(HBITMAP(object.value));
                if (bm == nullptr) return 0;
                BITMAP info{};
                info.bmWidth = bm->surface.width();
                info.bmHeight = bm->surface.height();
                info.bmWidthBytes = LONG((int64_t(info.bmWidth) * bm->bitsPixel + 15) / 16 * 2);
                info.bmPlanes = bm->planes;
                info.bmBitsPixel = bm->bitsPixel;
                std::memcpy(out, &info, sizeof info);
                need = sizeof info;
                break;
            }
            case HandleKind::Palette: {
                const Palette* p = palettes().find(HPALETTE(object.value));
                if (p == nullptr) break;
                WORD count = WORD(p->entries.size());
                std::memcpy(out, &count, sizeof count);
                need = sizeof count;
                break;
            }
            default:
                break;
        }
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

BOOL DeleteObject(HGDIOBJ object) noexcept {
    return locked(FALSE, [&]() -> BOOL {
        GdiObject* o = findObject(object);
        if (o == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (o->stock) return TRUE;
        if (o->selections > 0) return FALSE;
        const uint32_t v = object.value;
        bool removed =
            removeObject(bitmaps(), v) || removeObject(brushes(), v) || removeObject(palettes(), v);
        return removed ? TRUE : FALSE;
    });
}

}  // namespace win
