// DIB pixels into bitmaps and onto devices, and bitmaps back out as DIBs.
#include <win/error.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "dibrows.h"
#include "rop3.h"

namespace win {

using namespace gdi;

namespace {

// The palette DIB_PAL_COLORS indices refer to; false for a bad DC.
bool paletteFor(HDC hdc, UINT colorUse, const Palette** palette) {
    *palette = nullptr;
    // The DC is looked up only for palette indices, so with plain RGB colours a null or bad hdc
    // does no harm here.
    if (colorUse != DIB_PAL_COLORS) return true;
    const Dc* dc = findDc(hdc);
    if (dc == nullptr) return false;
    *palette = dc->palette;
    return true;
}

// The scan lines of a band that lie in the DIB.
uint32_t bandLines(const DibLayout& l, UINT start, UINT lines) {
    // The first test also keeps the unsigned subtraction from wrapping. For a DIB of 100 rows,
    // start 90 with 20 lines gives 10, and start 100 gives 0.
    return start >= uint32_t(l.height) ? 0 : std::min<uint32_t>(lines, uint32_t(l.height) - start);
}

bool missing(const void* bits) {
    if (bits != nullptr) return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

// SRCCOPY, worked out at compile time for the two SetDIBits functions, which take no raster
// operation from their caller.
constexpr uint8_t kCopy = ropFunction(0x00CC0020);

// The bytes of a DIB's header and colour table, and of its pixels, for a
// recording DC (none when the header is refused).
std::span<const uint8_t> headerBytes(const BITMAPINFO* info, UINT colorUse) {
    DibLayout l;
    // The caller gives no buffer size, so SIZE_MAX stands in for it. The span covers everything
    // before the pixels and points into the caller's memory without owning it.
    if (!GetDibLayout(info, SIZE_MAX, colorUse, &l)) return {};
    return {reinterpret_cast<const uint8_t*>(info), l.bitsOffset};
}
std::span<const uint8_t> pixelBytes(const BITMAPINFO* info, UINT colorUse, const void* bits,
                                    size_t lines) {
    DibLayout l;
    if (bits == nullptr || !GetDibLayout(info, SIZE_MAX, colorUse, &l)) return {};
    // The count is capped at the DIB's height, which lets StretchDIBits pass SIZE_MAX to mean all
    // rows.
    return {static_cast<const uint8_t*>(bits),
            std::min<size_t>(lines, size_t(l.height)) * l.rowBytes};
}

}  // namespace

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT colorUse) noexcept {
    return locked(0, [&]() -> int {
        Bitmap* bm = findBitmap(bitmap);
        DibLayout l;
        const Palette* palette;
        // The order matters: checkDib fills in the layout, and paletteFor sets the palette that is
        // used below. The first check to fail ends the call with 0.
        if (bm == nullptr || !checkDib(info, colorUse, &l) || missing(bits) ||
            !paletteFor(hdc, colorUse, &palette))
            return 0;
        const uint32_t n = bandLines(l, start, lines);
        if (n == 0) return 0;
        DibRows rows(l, info, bits, start, n, colorUse, palette, bm->surface.monochrome);
        // The same box serves as source and destination, so the DIB lands at the bitmap's origin
        // unscaled, and the bitmap's bounds do the clipping.
        const Box box{0, 0, l.width, l.height};
        transfer(bm->surface, Visible(bm->surface.bounds()), box, &rows, box, kCopy, COLORONCOLOR,
                 nullptr);
        return int(n);
    });
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT colorUse) noexcept {
    const Call call(GdiCall::SetDIBitsToDevice,
                    {xDest, yDest, int32_t(w), int32_t(h), xSrc, ySrc, int32_t(start),
                     int32_t(lines), int32_t(colorUse)},
                    headerBytes(info, colorUse), pixelBytes(info, colorUse, bits, lines));
    return onDc(hdc, 0, call, true, int(lines), [&](Dc& dc) -> int {
        DibLayout l;
        if (!checkDib(info, colorUse, &l) || missing(bits)) return 0;
        const uint32_t n = bandLines(l, start, lines);
        if (n == 0) return 0;
        DibRows rows(l, info, bits, start, n, colorUse, dc.palette, dc.surface->monochrome);
        // The source origin is the DIB's lower-left corner for bottom-up rows.
        const int64_t top = l.topDown ? ySrc : int64_t(l.height) - ySrc - int64_t(h);
        // Only the corner goes through the mapping. The width and height are used as device
        // pixels, so this call does not scale, unlike StretchDIBits, which maps its whole
        // destination.
        const POINT p = toDevice(dc.mapping, xDest, yDest);
        transfer(*dc.surface, Visible(dc), Box{p.x, p.y, w, h}, &rows, Box{xSrc, top, w, h}, kCopy,
                 COLORONCOLOR, nullptr);
        return int(n);
    });
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                  int hSrc, const void* bits, const BITMAPINFO* info, UINT colorUse,
                  DWORD rop) noexcept {
    const Call call(
        GdiCall::StretchDIBits,
        {xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, int32_t(colorUse), int32_t(rop)},
        headerBytes(info, colorUse), pixelBytes(info, colorUse, bits, SIZE_MAX));
    return onDc(hdc, 0, call, true, std::abs(hSrc), [&](Dc& dc) -> int {
        DibLayout l;
        if (!checkDib(info, colorUse, &l)) return 0;
        const uint8_t f = ropFunction(rop);
        // Operations such as PATCOPY or BLACKNESS read no source, so null bits are an error only
        // when the operation uses them.
        if (ropUsesSource(f) && missing(bits)) return 0;
        DibRows rows(l, info, bits, 0, uint32_t(l.height), colorUse, dc.palette,
                     dc.surface->monochrome);
        // Rows are counted from the top here, but ySrc counts from the bottom in a bottom-up DIB.
        // With 100 rows, ySrc 10 and hSrc 20, the box starts at row 70.
        const int64_t top = l.topDown ? ySrc : int64_t(l.height) - ySrc - hSrc;
        PatternTile pattern;
        // The brush is turned into a tile only for operations that use a pattern; for others the
        // tile stays empty.
        if (ropUsesPattern(f)) pattern = brushTile(dc);
        transfer(*dc.surface, Visible(dc), deviceBox(dc, xDest, yDest, wDest, hDest), &rows,
                 Box{xSrc, top, wSrc, hSrc}, f, dc.stretchMode, &pattern);
        if (dc.recording)
            dc.recording->push_back({xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, l.width,
                                     l.height, l.bitCount, rop, dc.stretchMode});
        return std::abs(hSrc);
    });
}

int GetDIBits(HDC /*hdc*/, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT colorUse) noexcept {
    // This works in three ways. A bit count of 0 asks for the bitmap's own format, null bits ask
    // for the header and colour table, and anything else also copies out rows. The checks run on a
    // local copy of the header, which is written back once they have passed.
    return locked(0, [&]() -> int {
        const Bitmap* bm = findBitmap(bitmap);
        if (bm == nullptr) return 0;
        BITMAPINFOHEADER h;
        if (info != nullptr) std::memcpy(&h, info, sizeof h);
        if (info == nullptr || colorUse != DIB_RGB_COLORS ||
            (h.biSize != 40 && h.biSize != 108 && h.biSize != 124)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const Surface& s = bm->surface;
        // Only the header is filled in here; no colour table is written. A monochrome bitmap
        // reports 1 bit and others 24.
        if (h.biBitCount == 0) {
            h.biWidth = s.width();
            h.biHeight = s.height();
            h.biPlanes = 1;
            h.biBitCount = s.monochrome ? 1 : 24;
            h.biCompression = BI_RGB;
            h.biSizeImage = DibRowBytes(h.biWidth, h.biBitCount) * DWORD(h.biHeight);
            h.biClrUsed = 0;
            std::memcpy(info, &h, sizeof h);
            return 1;
        }
        const WORD depth = h.biBitCount;
        const bool indexed = depth == 4 || depth == 8;
        // INT32_MIN is refused because negating it for a top-down height would overflow. A table
        // with more entries than the depth can index, such as 17 at 4 bits, is refused too.
        if ((depth != 1 && depth != 24 && !indexed) || h.biPlanes != 1 || h.biWidth <= 0 ||
            h.biHeight == 0 || h.biHeight == INT32_MIN ||
            (indexed && h.biClrUsed > (DWORD(1) << depth))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const bool topDown = h.biHeight < 0;
        const uint32_t height = uint32_t(topDown ? -h.biHeight : h.biHeight);
        const uint64_t rowBytes = DibRowBytes(h.biWidth, depth);
        // The product is taken in 64 bits and capped at 2 to the 31st, so the image size stored
        // below fits its DWORD.
        if (rowBytes * height > (uint64_t(1) << 31)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        uint8_t* const tableBytes = reinterpret_cast<uint8_t*>(info) + h.biSize;
        // 4 and 8 bits: the caller's table, each pixel its nearest entry.
        std::vector<uint32_t> table;
        if (indexed) {
            // A biClrUsed of 0 means a full table, 16 entries at 4 bits or 256 at 8. These entries
            // are read from the caller, so they must be filled in before the call.
            table.resize(h.biClrUsed != 0 ? h.biClrUsed : DWORD(1) << depth);
            for (size_t i = 0; i < table.size(); ++i) {
                RGBQUAD q;
                std::memcpy(&q, tableBytes + 4 * i, sizeof q);
                table[i] = pixelOf(q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
        }
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(rowBytes * height);
        if (!indexed) h.biClrUsed = 0;
        std::memcpy(info, &h, sizeof h);
        // At 1 bit the table is written rather than read: 0 is black and 1 is white, matching the
        // bits set for white pixels below.
        if (depth == 1) {
            const RGBQUAD mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            std::memcpy(tableBytes, mono, sizeof mono);
        }
        if (bits == nullptr) return 1;
        if (start >= height) return 0;
        const uint32_t n = std::min<uint32_t>(lines, height - start);
        // Pixels come in runs: the last one looked up is remembered.
        uint32_t lastPixel = 0, lastIndex = 0;
        // Without this flag a first pixel of 0 would match the initial lastPixel and take index 0
        // without a lookup.
        bool looked = false;
        const auto indexOf = [&](uint32_t px) {
            if (!looked || px != lastPixel) {
                lastPixel = px;
                lastIndex = nearestEntry(table.data(), table.size(), px);
                looked = true;
            }
            return lastIndex;
        };
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t scan = start + k;
            // Scan lines count from the bottom unless the header is top-down. The count uses the
            // header's height, not the bitmap's: with 100 against a bitmap of 50 rows, scan 0 is y
            // 99 and lies outside.
            const int64_t y = topDown ? scan : int64_t(height) - 1 - scan;
            // Rows are placed by k and not by scan, so the buffer starts with the first line of
            // the band.
            uint8_t* out = static_cast<uint8_t*>(bits) + rowBytes * k;
            // The clearing is needed: the 4-bit and 1-bit cases only OR bits in, the padding gets
            // a fixed value, and pixels beyond the bitmap come out black at 1 and 24 bits.
            std::memset(out, 0, rowBytes);
            const bool inside = y < s.height();
            const uint32_t* row = inside ? s.row(int(y)) : nullptr;
            const int32_t w = inside ? std::min<int32_t>(h.biWidth, s.width()) : 0;
            // Pixels outside the bitmap are black: in a table, its nearest entry.
            const int32_t last = indexed ? h.biWidth : w;
            // At 1 and 24 bits the loop can stop at the bitmap's edge, as the cleared bytes are
            // black already. With a table, 0 may be any colour, so the full width is looked up.
            for (int32_t x = 0; x < last; ++x) {
                const uint32_t px = x < w ? row[x] : kBlack;
                switch (depth) {
                    case 24:
                        // A DIB stores blue first, which is the pixel's low byte.
                        out[3 * x] = uint8_t(px);
                        out[3 * x + 1] = uint8_t(px >> 8);
                        out[3 * x + 2] = uint8_t(px >> 16);
                        break;
                    case 8:
                        out[x] = uint8_t(indexOf(px));
                        break;
                    case 4:
                        // The left pixel of a pair takes the high half of the byte: index 5
                        // followed by index 10 gives 0x5A.
                        out[x >> 1] |= uint8_t(indexOf(px) << ((x & 1) ? 0 : 4));
                        break;
                    default:
                        // The leftmost pixel is the top bit, so x = 10 sets 0x20 in byte 1. Pixels
                        // of a monochrome surface are tested as they are, without toMono.
                        if (isWhite(s.monochrome ? px : toMono(px)))
                            out[x >> 3] |= uint8_t(0x80 >> (x & 7));
                        break;
                }
            }
        }
        return int(n);
    });
}

}  // namespace win
