// Helpers of the GDI tests: owned handles, DIBs built in memory, pixels read
// back, and rasters written as text.
#pragma once

#include <qvtest/ascii_raster.h>
#include <win/gdi.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace gditest {

// Deletes the DC or object when it goes out of scope.
struct OwnedDc {
    win::HDC h;
    explicit OwnedDc(win::HDC dc) : h(dc) {}
    OwnedDc(OwnedDc&& o) noexcept : h(o.h) { o.h = nullptr; }
    OwnedDc(const OwnedDc&) = delete;
    ~OwnedDc() {
        if (h) win::DeleteDC(h);
    }
    operator win::HDC() const { return h; }
};
template <class H>
struct Owned {
    H h;
    explicit Owned(H object) : h(object) {}
    Owned(Owned&& o) noexcept : h(o.h) { o.h = nullptr; }
    Owned(const Owned&) = delete;
    ~Owned() {
        if (h) win::DeleteObject(h);
    }
    // To the handle and to the more general handles of its family.
    template <class T>
    requires std::is_convertible_v<H, T>
    operator T() const { return T(h); }
};

// A DIB in one buffer: header, colour table, pixels.
struct Dib {
    std::vector<uint8_t> bytes;
    size_t bitsOffset = 0;
    int width = 0, height = 0, bitCount = 0;
    bool topDown = false;

    const win::BITMAPINFO* info() const {
        return reinterpret_cast<const win::BITMAPINFO*>(bytes.data());
    }
    const void* bits() const { return bytes.data() + bitsOffset; }
    size_t rowBytes() const { return win::DibRowBytes(width, win::WORD(bitCount)); }
};

struct DibSpec {
    int width = 1;
    int height = 1;
    int bitCount = 1;
    bool topDown = false;
    bool core = false;                   // 12-byte header, RGBTRIPLE entries
    std::vector<win::COLORREF> colours;  // the table (RGB), or
    std::vector<uint16_t> indices;       // a DIB_PAL_COLORS table
};

// Builds a DIB whose pixel (x, y) (y from the top) is value(x, y): an index
// for 1, 4 and 8 bits, a COLORREF for 24.
Dib makeDib(const DibSpec& spec, const std::function<uint32_t(int x, int y)>& value);

// A pixel of a DIB (y from the top): index or COLORREF as above.
uint32_t dibValue(const Dib& dib, int x, int y);

// The pixels of a bitmap as COLORREFs, rows top down (GetDIBits, 24 bits).
std::vector<win::COLORREF> readBitmap(win::HBITMAP bitmap);
// The pixels of any DC (copied through a colour bitmap), rows top down.
std::vector<win::COLORREF> readDc(win::HDC dc, int width, int height);

// A raster written as text, one string a row, one character a pixel, each
// character standing for a colour (qvtest::AsciiRaster).
using Legend = qvtest::Legend;
std::vector<win::COLORREF> raster(const std::vector<std::string>& rows,
                                  const std::vector<Legend>& legend);
std::string showRaster(const std::vector<win::COLORREF>& pixels, int width,
                       const std::vector<Legend>& legend);

// Fills a DC's rectangle with a colour by a solid brush (PATCOPY).
void fill(win::HDC dc, int x, int y, int w, int h, win::COLORREF colour);

// A white 24-bit screen DC to draw on, its pixels read back.
struct Canvas {
    OwnedDc dc;
    int width, height;
    Canvas(int w, int h, int bits = 24)
        : dc(win::CreateScreenDC(w, h, bits, 1)), width(w), height(h) {}
    operator win::HDC() const { return dc; }
    std::vector<win::COLORREF> pixels() const { return readDc(dc, width, height); }
    win::COLORREF at(int x, int y) const { return pixels()[size_t(y) * size_t(width) + size_t(x)]; }
    // Whether the pixels are the raster's.
    ::testing::AssertionResult shows(const std::vector<std::string>& rows,
                                     const std::vector<Legend>& legend) const {
        return qvtest::AsciiRaster(rows, legend).matches(pixels(), width);
    }
};

// Selects an object into a DC for a scope, and the one it replaced back.
struct Selected {
    win::HDC dc;
    win::HGDIOBJ old;
    Selected(win::HDC d, win::HGDIOBJ object) : dc(d), old(win::SelectObject(d, object)) {}
    Selected(const Selected&) = delete;
    ~Selected() {
        if (old) win::SelectObject(dc, old);
    }
};

}  // namespace gditest
