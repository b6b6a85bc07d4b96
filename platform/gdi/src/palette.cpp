// Logical palettes on a true-colour platform, and the display's system
// palette in the palette mode of tests.
#include <win/error.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gdi_internal.h"

namespace win::gdi {

namespace {

// The display mode (under the GDI lock): no system palette, or the one that
// display DCs made from now on share.
struct DisplayMode {
    int reserved = 0;
    std::shared_ptr<const std::vector<PALETTEENTRY>> systemPalette;
};

DisplayMode& displayMode() {
    static auto* mode = new DisplayMode;  // lives as long as the process
    return *mode;
}

// Takes red from bits 16 to 23, green from bits 8 to 15 and blue from the low byte, so 0x00FF8000
// gives red 255, green 128, blue 0. The top byte is dropped and the flags are zero.
PALETTEENTRY entryOf(uint32_t pixel) {
    return {BYTE(pixel >> 16), BYTE(pixel >> 8), BYTE(pixel), 0};
}

}  // namespace

// With a palette mode set, the device shares ownership of that mode's palette, so a later mode
// change leaves devices already made with their old entries. Without one, the defaults of Device
// stand.
Device displayDevice() {
    Device d;
    const DisplayMode& mode = displayMode();
    if (mode.systemPalette) {
        // SetDisplayPaletteMode lets through no palette sizes but 16 and 256, so anything that is
        // not 256 means 4 bits.
        d.bitsPixel = mode.systemPalette->size() == 256 ? 8 : 4;
        d.reserved = mode.reserved;
        d.systemPalette = mode.systemPalette;
    }
    return d;
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

BOOL SetDisplayPaletteMode(UINT size, UINT reserved, const PALETTEENTRY* statics) noexcept {
    // Without a caller's table the reserved colours must come from a built-in one, which serves
    // just 20 of 256 or 16 of 16; with nothing reserved no table is needed.
    const bool standard = statics == nullptr && ((size == 256 && reserved == 20) ||
                                                 (size == 16 && reserved == 16) || reserved == 0);
    // The reserved count must be even because half of it goes to each end of the palette. A size
    // of 0 passes only with 0 reserved, since reserved may not exceed size.
    if ((size != 0 && size != 16 && size != 256) || reserved > size || reserved % 2 != 0 ||
        (size != 0 && statics == nullptr && !standard)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return locked(FALSE, [&]() -> BOOL {
        // Built aside and moved in as the last step, so a failed allocation leaves the mode in
        // force untouched. For size 0 it stays empty, which turns the palette mode off.
        DisplayMode mode;
        if (size != 0) {
            auto entries = std::make_shared<std::vector<PALETTEENTRY>>(size, PALETTEENTRY{});
            // The first half fills the lowest indexes and the second half the highest. With 256
            // entries and 20 reserved, half is 10: colour 9 lands at 9, colour 10 at 246 and
            // colour 19 at 255. The entries between stay zero.
            const UINT half = reserved / 2;
            for (UINT i = 0; i < reserved; ++i) {
                PALETTEENTRY e = statics != nullptr ? statics[i]
                                 : size == 256      ? entryOf(kStaticColours[i])
                                                    : entryOf(kSixteenColours[i]);
                e.peFlags = 0;
                (*entries)[i < half ? i : size - reserved + i] = e;
            }
            mode.reserved = int(reserved);
            mode.systemPalette = std::move(entries);
        }
        displayMode() = std::move(mode);
        return TRUE;
    });
}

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
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes; a palette without entries is accepted.
        if (!p->entries.empty())
            std::memcpy(p->entries.data(), first, p->entries.size() * sizeof(PALETTEENTRY));
        HPALETTE h = palettes().insert(std::move(p));
        if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return h;
    });
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground) noexcept {
    // forceBackground is recorded in the call but does not influence the selection below.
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

// No entries are mapped, so the callback answers 0 and leaves the DC alone.
UINT RealizePalette(HDC hdc) noexcept {
    return setState(hdc, GDI_ERROR, Call(GdiCall::RealizePalette, {}),
                    [](Dc&) -> UINT { return 0; });
}

// Answers 0 when the DC's device has no system palette. A null buffer asks for the palette's size,
// whatever start and count say.
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries) noexcept {
    return withDc(hdc, UINT(0), [&](Dc& dc) -> UINT {
        const auto& system = dc.device.systemPalette;
        if (!system) return 0;
        const UINT size = UINT(system->size());
        if (entries == nullptr) return size;
        if (start >= size) return 0;
        // start is below size here, so the unsigned subtraction cannot wrap. With size 256, start
        // 250 and count 20, 6 entries are copied.
        const UINT n = std::min(count, size - start);
        std::memcpy(entries, system->data() + start, n * sizeof(PALETTEENTRY));
        return n;
    });
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) noexcept {
    return locked(UINT(0), [&]() -> UINT {
        const Palette* p = palettes().find(palette);
        if (p == nullptr) {
            // An empty palette or a start past the end also answers 0, but without setting an
            // error here.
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
