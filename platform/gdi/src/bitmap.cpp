// Device-dependent bitmaps: monochrome and compatible.
#include <win/error.h>

#include "gdi_internal.h"

namespace win {

using namespace gdi;

namespace {

// The largest bitmap accepted, in pixels (2 GiB of 32-bit pixels).
constexpr int64_t kMaxPixels = int64_t(1) << 29;

HBITMAP insertBitmap(int width, int height, bool mono, WORD planes, WORD bitsPixel,
                     const void* monoBits) {
    if (width < 0 || height < 0 || int64_t(width) * height > kMaxPixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0) {
        width = height = 1;
        mono = true;
        planes = bitsPixel = 1;
        monoBits = nullptr;
    }
    auto bm = std::make_unique<Bitmap>();
    bm->planes = planes;
    bm->bitsPixel = bitsPixel;
    bm->surface.monochrome = mono;
    if (!bm->surface.allocate(width, height, kBlack)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (monoBits != nullptr) {
        const auto* src = static_cast<const uint8_t*>(monoBits);
        const size_t stride = (size_t(width) + 15) / 16 * 2;
        for (int y = 0; y < height; ++y) {
            uint32_t* row = bm->surface.row(y);
            const uint8_t* s = src + stride * size_t(y);
            for (int x = 0; x < width; ++x)
                row[x] = (s[x >> 3] >> (7 - (x & 7))) & 1 ? kWhite : kBlack;
        }
    }
    HBITMAP h = bitmaps().insert(std::move(bm));
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                     const void* bits) noexcept {
    if (planes * bitsPerPixel != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HBITMAP(), [&] { return insertBitmap(width, height, true, 1, 1, bits); });
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) noexcept {
    return locked(HBITMAP(), [&]() -> HBITMAP {
        Dc* dc = findDc(hdc);
        if (dc == nullptr) return nullptr;
        if (dc->kind == DcKind::Memory) {
            const Bitmap* sel = dc->bitmap;
            return insertBitmap(width, height, sel->surface.monochrome, sel->planes, sel->bitsPixel,
                                nullptr);
        }
        const Device& d = dc->device;
        return insertBitmap(width, height, d.depth() == 1, WORD(d.planes), WORD(d.bitsPixel),
                            nullptr);
    });
}

}  // namespace win
