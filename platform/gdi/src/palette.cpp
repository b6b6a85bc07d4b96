// Logical palettes on a true-colour platform.
#include <win/error.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gdi_internal.h"

namespace win {

using namespace gdi;

HPALETTE CreatePalette(const LOGPALETTE* palette) noexcept {
    if (palette == nullptr || palette->palVersion != 0x300) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HPALETTE(), [&]() -> HPALETTE {
        auto p = std::make_unique<Palette>();
        p->entries.resize(palette->palNumEntries);
        // The entries run past the record's one declared entry.
        const auto* first =
            reinterpret_cast<const uint8_t*>(palette) + offsetof(LOGPALETTE, palPalEntry);
        if (!p->entries.empty())
            std::memcpy(p->entries.data(), first, p->entries.size() * sizeof(PALETTEENTRY));
        HPALETTE h = palettes().insert(std::move(p));
        if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return h;
    });
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground) noexcept {
    const Call call(GdiCall::SelectPalette, {int32_t(palette.value), forceBackground});
    return setState(hdc, HPALETTE(), call, [&](Dc& dc) -> HPALETTE {
        Palette* p = palettes().find(palette);
        if (p == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return reselect(dc.palette, dc.paletteHandle, p, palette);
    });
}

UINT RealizePalette(HDC hdc) noexcept {
    return setState(hdc, GDI_ERROR, Call(GdiCall::RealizePalette, {}),
                    [](Dc&) -> UINT { return 0; });
}

UINT GetSystemPaletteEntries(HDC hdc, UINT, UINT, PALETTEENTRY*) noexcept {
    return locked(UINT(0), [&]() -> UINT {
        findDc(hdc);
        return 0;
    });
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) noexcept {
    return locked(UINT(0), [&]() -> UINT {
        const Palette* p = palettes().find(palette);
        if (p == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        const UINT size = UINT(p->entries.size());
        if (entries == nullptr) return size;
        if (start >= size) return 0;
        const UINT n = std::min(count, size - start);
        std::memcpy(entries, p->entries.data() + start, n * sizeof(PALETTEENTRY));
        return n;
    });
}

}  // namespace win
