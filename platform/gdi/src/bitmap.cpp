// Device-dependent bitmaps: made in a format, from a BITMAP, compatible with
// a DC, from a DIB or from a module's bitmap resource; their pixels in their
// own format.
#include <win/error.h>
#include <win/resource.h>

#include <algorithm>
#include <cstring>

#include "dibrows.h"

namespace win {

using namespace gdi;

namespace {

// The largest bitmap accepted, in pixels (2 GiB of 32-bit pixels).
constexpr int64_t kMaxPixels = int64_t(1) << 29;

// depth is planes times bits per pixel, not the bits of one plane.
bool validFormat(int depth) {
    return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// Bytes of one row, padded to a 16-bit boundary, where a DIB pads to 32 bits. 9 pixels of 1 bit
// take (9 + 15) / 16 * 2 = 2 bytes; 3 pixels of 24 bits take 10, one of them padding.
size_t rowBytesOf(int width, int depth) {
    return (size_t(width) * size_t(depth) + 15) / 16 * 2;
}

template <size_t N>
uint32_t nearestOf(const uint32_t (&table)[N], uint32_t px) {
    return nearestEntry(table, N, px);
}

// A pixel of a row in the bitmap's own format.
uint32_t readPixel(const uint8_t* row, int x, int depth) {
    switch (depth) {
        case 1:
            // The leftmost pixel is the highest bit: x 0 shifts by 7, x 7 by 0.
            return (row[x >> 3] >> (7 - (x & 7))) & 1 ? kWhite : kBlack;
        case 4:
            // Even pixels lie in the high four bits, odd ones in the low four.
            return kSixteenColours[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        case 8: {
            const uint8_t v = row[x];
            // The static colours sit at both ends of the 256 values: 0 to 9 are table entries 0 to
            // 9, and 246 to 255 are entries 10 to 19. The values between have no fixed colour here
            // and read as black.
            return v < 10 ? kStaticColours[v] : v >= 246 ? kStaticColours[v - 236] : kBlack;
        }
        case 16: {
            const uint32_t w = row[2 * x] | (uint32_t(row[2 * x + 1]) << 8);
            // 5-6-5 bits, low byte first. Repeating each channel's top bits in its low ones
            // spreads it over the full range: 31 gives 248 | 7 = 255, where a plain shift would
            // stop at 248.
            const uint32_t r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
            return pixelOf(BYTE((r << 3) | (r >> 2)), BYTE((g << 2) | (g >> 4)),
                           BYTE((b << 3) | (b >> 2)));
        }
        case 24:
            return pixelOf(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        default:
            return pixelOf(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
}

// The inverse of readPixel, with the nearest table colour for 4 and 8 bits. Depths 1 and 4 only OR
// their bits in, so the row must be zeroed before its first pixel is written.
void writePixel(uint8_t* row, int x, int depth, uint32_t px) {
    const uint8_t r = uint8_t(px >> 16), g = uint8_t(px >> 8), b = uint8_t(px);
    switch (depth) {
        case 1:
            if (isWhite(toMono(px))) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            break;
        case 4:
            row[x >> 1] |= uint8_t(nearestOf(kSixteenColours, px) << ((x & 1) ? 0 : 4));
            break;
        case 8: {
            const uint32_t i = nearestOf(kStaticColours, px);
            // Skips the values between the two ends: entry 9 stays 9, entry 10 becomes 246.
            row[x] = uint8_t(i < 10 ? i : i + 236);
            break;
        }
        case 16: {
            const uint32_t w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            row[2 * x] = uint8_t(w);
            row[2 * x + 1] = uint8_t(w >> 8);
            break;
        }
        case 24:
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
            break;
        default:
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 0;
            break;
    }
}

// Copies the first `size` bytes of a bitmap's own-format pixels out of it
// (out) or into it; answers the bytes copied.
LONG exchangeBits(Bitmap& bm, size_t size, uint8_t* out, const uint8_t* in) {
    Surface& s = bm.surface;
    const int depth = bm.planes * bm.bitsPixel;
    const size_t rowBytes = rowBytesOf(s.width(), depth);
    // The caller's size is capped at the bitmap's own, so SIZE_MAX means all of it. A size that
    // ends inside a row makes the last pass shorter than rowBytes.
    const size_t total = std::min(size, rowBytes * size_t(s.height()));
    std::vector<uint8_t> row(rowBytes);
    size_t done = 0;
    for (int y = 0; y < s.height() && done < total; ++y) {
        const size_t n = std::min(rowBytes, total - done);
        uint32_t* px = s.row(y);
        if (out != nullptr) {
            // Each row is built in a buffer of full length and only n bytes leave it, so a short
            // last row does not write past the caller's size. Zeroing also gives the padding bytes
            // a fixed value.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < s.width(); ++x) writePixel(row.data(), x, depth, px[x]);
            std::memcpy(out + done, row.data(), n);
        } else {
            std::fill(row.begin(), row.end(), 0);
            std::memcpy(row.data(), in + done, n);
            // A row given in part keeps its other pixels.
            const int whole = n == rowBytes ? s.width() : int(n * 8 / size_t(depth));
            for (int x = 0; x < whole; ++x) {
                const uint32_t v = readPixel(row.data(), x, depth);
                px[x] = s.monochrome ? toMono(v) : v;
            }
        }
        done += n;
    }
    return LONG(done);
}

// Shared by all the creating functions here. Sizes are checked first, the surface starts black,
// and bits, when given, must hold every row in the layout of rowBytesOf.
HBITMAP insertBitmap(int width, int height, bool mono, WORD planes, WORD bitsPixel,
                     const void* bits) {
    if (width < 0 || height < 0 || int64_t(width) * height > kMaxPixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty size gives a 1 x 1 monochrome bitmap instead of a failure. The bits are dropped
    // because they do not describe that pixel.
    if (width == 0 || height == 0) {
        width = height = 1;
        mono = true;
        planes = bitsPixel = 1;
        bits = nullptr;
    }
    auto bm = std::make_unique<Bitmap>();
    bm->planes = planes;
    bm->bitsPixel = bitsPixel;
    bm->surface.monochrome = mono;
    if (!bm->surface.allocate(width, height, kBlack)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The pixels go in before the table takes ownership, since bm is empty after the move.
    if (bits != nullptr) exchangeBits(*bm, SIZE_MAX, nullptr, static_cast<const uint8_t*>(bits));
    HBITMAP h = bitmaps().insert(std::move(bm));
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

HBITMAP compatibleBitmap(const Dc& dc, int width, int height) {
    // A memory DC passes on the format of its selected bitmap, so one holding a monochrome bitmap
    // gives monochrome ones whatever its device. The selected bitmap is used without a null check,
    // so a memory DC must have one.
    if (dc.kind == DcKind::Memory) {
        const Bitmap* sel = dc.bitmap;
        return insertBitmap(width, height, sel->surface.monochrome, sel->planes, sel->bitsPixel,
                            nullptr);
    }
    const Device& d = dc.device;
    return insertBitmap(width, height, d.depth() == 1, WORD(d.planes), WORD(d.bitsPixel), nullptr);
}

// Puts a DIB's pixels (all rows) into a bitmap.
void setFromDib(Bitmap& bm, const DibLayout& l, const BITMAPINFO* info, const void* bits,
                UINT colorUse, const Palette* palette) {
    DibRows rows(l, info, bits, 0, uint32_t(l.height), colorUse, palette, bm.surface.monochrome);
    // One box serves as source and destination, so pixels go across at 1:1. Drawing is bounded by
    // the bitmap: a larger DIB is cut off, and a smaller one leaves the rest as it was. 0xCC
    // copies the source, which is why no pattern is passed.
    const Box box{0, 0, l.width, l.height};
    transfer(bm.surface, Visible(bm.surface.bounds()), box, &rows, box, 0xCC, COLORONCOLOR,
             nullptr);
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                     const void* bits) noexcept {
    const uint64_t depth = uint64_t(planes) * bitsPerPixel;
    // The product is capped at 64 before it narrows to int; otherwise 2^32 + 1 would turn into 1
    // and pass as monochrome. Colour formats must have a single plane.
    if (!validFormat(int(std::min<uint64_t>(depth, 64))) || (depth > 1 && planes != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HBITMAP(), [&] {
        return insertBitmap(width, height, depth == 1, WORD(planes), WORD(bitsPerPixel), bits);
    });
}

// When bits are given, bmWidthBytes must equal the row size that exchangeBits will step by: a
// monochrome width of 9 needs 2, and 4 is refused. Without bits it is ignored.
HBITMAP CreateBitmapIndirect(const BITMAP* b) noexcept {
    if (b == nullptr ||
        (b->bmBits != nullptr && b->bmWidth > 0 &&
         size_t(b->bmWidthBytes) != rowBytesOf(b->bmWidth, b->bmPlanes * b->bmBitsPixel))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateBitmap(b->bmWidth, b->bmHeight, b->bmPlanes, b->bmBitsPixel, b->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) noexcept {
    return locked(HBITMAP(), [&]() -> HBITMAP {
        const Dc* dc = findDc(hdc);
        return dc != nullptr ? compatibleBitmap(*dc, width, height) : nullptr;
    });
}

// Answers the bytes copied, which are fewer than size when the bitmap is smaller, and 0 on
// failure.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) noexcept {
    if (bits == nullptr || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return locked(LONG(0), [&]() -> LONG {
        Bitmap* bm = findBitmap(bitmap);
        return bm != nullptr ? exchangeBits(*bm, size_t(size), static_cast<uint8_t*>(bits), nullptr)
                             : 0;
    });
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) noexcept {
    if (bits == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return locked(LONG(0), [&]() -> LONG {
        Bitmap* bm = findBitmap(bitmap);
        return bm != nullptr ? exchangeBits(*bm, size, nullptr, static_cast<const uint8_t*>(bits))
                             : 0;
    });
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT colorUse) noexcept {
    // INT32_MIN is refused because its height is negated below and the result would not fit.
    if (header == nullptr || header->biWidth < 0 || header->biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HBITMAP(), [&]() -> HBITMAP {
        const Dc* dc = findDc(hdc);
        if (dc == nullptr) return nullptr;
        DibLayout l{};
        // info and bits matter only with CBM_INIT. They are checked before the bitmap is made, so
        // a refusal leaves no handle behind.
        if ((init & CBM_INIT) && (!checkDib(info, colorUse, &l) || bits == nullptr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const LONG h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        // The bitmap's size comes from header, while the pixels come in the size that info
        // describes; the two may differ.
        HBITMAP handle = compatibleBitmap(*dc, header->biWidth, h);
        if (handle && (init & CBM_INIT))
            setFromDib(*bitmaps().find(handle), l, info, bits, colorUse, dc->palette);
        return handle;
    });
}

HBITMAP LoadBitmapA(HMODULE module, LPCSTR name) noexcept {
    HRSRC res = FindResourceA(module, name, RT_BITMAP);
    if (!res) return nullptr;
    const DWORD size = SizeofResource(module, res);
    const void* bytes = LockResource(LoadResource(module, res));
    DibLayout l;
    // The header's own figures decide how far the pixels are read, so the image they describe has
    // to end within the resource.
    if (bytes == nullptr || !GetDibLayout(bytes, size, DIB_RGB_COLORS, &l) ||
        l.bitsOffset + l.imageBytes > size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto* info = static_cast<const BITMAPINFO*>(bytes);
    const void* bits = static_cast<const uint8_t*>(bytes) + l.bitsOffset;
    return locked(HBITMAP(), [&]() -> HBITMAP {
        // Black and white only: a monochrome bitmap.
        const bool mono =
            l.bitCount == 1 &&
            blackAndWhite(DibRows(l, info, bits, 0, 0, DIB_RGB_COLORS, nullptr, false).colours());
        // There is no DC to match, so every other image becomes 24 bits, including a 1-bit one in
        // two other colours, which would lose them in a monochrome bitmap.
        HBITMAP handle = mono ? insertBitmap(l.width, l.height, true, 1, 1, nullptr)
                              : insertBitmap(l.width, l.height, false, 1, 24, nullptr);
        if (handle) setFromDib(*bitmaps().find(handle), l, info, bits, DIB_RGB_COLORS, nullptr);
        return handle;
    });
}

}  // namespace win
