/*
 * Builds DIBs in memory from a pixel function and turns bitmaps and DCs into flat lists of
 * colours, top row first. makeDib() and dibValue() share one scan order and bit packing, so they
 * must change together. readDc() copies the DC into a bitmap of its own and leaves the conversion
 * to readBitmap().
 */
#include "gditest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace gditest {

using namespace win;

Dib makeDib(const DibSpec& spec, const std::function<uint32_t(int, int)>& value) {
    Dib d;
    d.width = spec.width;
    d.height = spec.height;
    d.bitCount = spec.bitCount;
    d.topDown = spec.topDown;
    // Palette indices, if given, win over colours. Entries take 2 bytes as indices, 3 as core
    // colours and 4 otherwise; a core header with 16 colours puts the bits at 12 + 48 = 60.
    const bool pal = !spec.indices.empty();
    const size_t entries = pal ? spec.indices.size() : spec.colours.size();
    const size_t entryBytes = pal ? 2 : spec.core ? 3 : 4;
    const size_t header = spec.core ? sizeof(BITMAPCOREHEADER) : sizeof(BITMAPINFOHEADER);
    d.bitsOffset = header + entries * entryBytes;
    // The zero fill matters: 1 and 4 bit pixels are ORed in below, and row padding and the fourth
    // colour byte are never written.
    d.bytes.assign(d.bitsOffset + d.rowBytes() * size_t(spec.height), 0);
    if (spec.core) {
        BITMAPCOREHEADER h{sizeof h, WORD(spec.width), WORD(spec.height), 1, WORD(spec.bitCount)};
        std::memcpy(d.bytes.data(), &h, sizeof h);
    } else {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = spec.width;
        // A negative height marks the rows as stored top down.
        h.biHeight = spec.topDown ? -spec.height : spec.height;
        h.biPlanes = 1;
        h.biBitCount = WORD(spec.bitCount);
        h.biClrUsed = spec.bitCount <= 8 ? DWORD(entries) : 0;
        std::memcpy(d.bytes.data(), &h, sizeof h);
    }
    uint8_t* t = d.bytes.data() + header;
    for (size_t i = 0; i < entries; ++i) {
        if (pal) {
            std::memcpy(t + 2 * i, &spec.indices[i], 2);
        } else {
            COLORREF c = spec.colours[i];
            t[entryBytes * i] = GetBValue(c);
            t[entryBytes * i + 1] = GetGValue(c);
            t[entryBytes * i + 2] = GetRValue(c);
        }
    }
    for (int y = 0; y < spec.height; ++y) {
        // value() counts y from the top in either order. Bottom up with height 3, y 0 lands in
        // scan 2.
        int scan = spec.topDown ? y : spec.height - 1 - y;
        uint8_t* row = d.bytes.data() + d.bitsOffset + d.rowBytes() * size_t(scan);
        for (int x = 0; x < spec.width; ++x) {
            uint32_t v = value(x, y);
            switch (spec.bitCount) {
                case 1:
                    // The leftmost pixel is the highest bit: x 10 is byte 1, shifted by 5.
                    row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                    break;
                case 4:
                    // Even x takes the high half of the byte.
                    row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    row[x] = uint8_t(v);
                    break;
                // Here the value is a COLORREF, stored blue first.
                default:
                    row[3 * x] = GetBValue(v);
                    row[3 * x + 1] = GetGValue(v);
                    row[3 * x + 2] = GetRValue(v);
                    break;
            }
        }
    }
    return d;
}

// Gives a table index up to 8 bits a pixel and a COLORREF otherwise, as value() supplied it to
// makeDib().
uint32_t dibValue(const Dib& d, int x, int y) {
    int scan = d.topDown ? y : d.height - 1 - y;
    const uint8_t* row = d.bytes.data() + d.bitsOffset + d.rowBytes() * size_t(scan);
    switch (d.bitCount) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        case 8:
            return row[x];
        default:
            return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
}

std::vector<COLORREF> readBitmap(HBITMAP bitmap) {
    BITMAP bm{};
    EXPECT_EQ(GetObject(bitmap, sizeof bm, &bm), int(sizeof bm));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // Negative, so that the rows arrive top down.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    const DWORD rowBytes = DibRowBytes(bm.bmWidth, 24);
    std::vector<uint8_t> bits(size_t(rowBytes) * bm.bmHeight);
    EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, UINT(bm.bmHeight), bits.data(), &info, DIB_RGB_COLORS),
              bm.bmHeight);
    std::vector<COLORREF> out;
    for (int y = 0; y < bm.bmHeight; ++y) {
        // DIB rows are padded to four bytes, so each row is addressed from its own start.
        const uint8_t* row = bits.data() + size_t(rowBytes) * y;
        for (int x = 0; x < bm.bmWidth; ++x)
            out.push_back(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
    return out;
}

std::vector<COLORREF> readDc(HDC dc, int width, int height) {
    OwnedDc screen(CreateScreenDC(1, 1, 24, 1));
    OwnedDc mem(CreateCompatibleDC(screen));
    // Made compatible with the 24 bit screen DC, because a new memory DC holds a monochrome bitmap
    // and would give another.
    Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, width, height));
    HGDIOBJ old = SelectObject(mem, bm.h);
    EXPECT_TRUE(BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY));
    // GetDIBits needs a bitmap that is not selected into a DC, so this comes before readBitmap().
    SelectObject(mem, old);
    return readBitmap(bm);
}

std::vector<COLORREF> raster(const std::vector<std::string>& rows,
                             const std::vector<Legend>& legend) {
    return qvtest::rasterPixels(rows, legend);
}

std::string showRaster(const std::vector<COLORREF>& pixels, int width,
                       const std::vector<Legend>& legend) {
    return qvtest::rasterText(pixels, width, legend);
}

void fill(HDC dc, int x, int y, int w, int h, COLORREF colour) {
    Owned<HBRUSH> brush(CreateSolidBrush(colour));
    HGDIOBJ old = SelectObject(dc, brush.h);
    // PATCOPY uses only the brush, so no source DC is needed.
    EXPECT_TRUE(BitBlt(dc, x, y, w, h, nullptr, 0, 0, PATCOPY));
    // Takes the brush out of the DC before its owner goes out of scope.
    SelectObject(dc, old);
}

}  // namespace gditest
