// The bitmap calls: StretchBlt by every raster operation, DIB sections
// whose pixels the caller and GDI share, CreateDIBitmap, bitmaps in their
// own format, and bitmaps of a module's resources.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>
#include <win/module.h>
#include <win/resource.h>

#include <cstring>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory DC holding a bitmap compatible with a 24-bit screen.
struct MemoryDc {
    OwnedDc screen{CreateScreenDC(4, 4, 24, 1)};
    OwnedDc dc{CreateCompatibleDC(screen)};
    Owned<HBITMAP> bitmap;
    Selected sel;
    int width, height;
    MemoryDc(int w, int h)
        : bitmap(CreateCompatibleBitmap(screen, w, h)), sel(dc, bitmap.h), width(w), height(h) {}
    operator HDC() const { return dc; }
    std::vector<COLORREF> pixels() const { return readDc(dc, width, height); }
};

COLORREF ropModel(uint8_t f, COLORREF p, COLORREF s, COLORREF d) {
    COLORREF out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        const unsigned pb = (p >> bit) & 1, sb = (s >> bit) & 1, db = (d >> bit) & 1;
        out |= COLORREF((f >> (4 * pb + 2 * sb + db)) & 1) << bit;
    }
    return out;
}

TEST(StretchBlt, EveryRasterOperationEqualsTheModel) {
    // A 2 x 1 source doubled onto 4 x 2 (COLORONCOLOR: each source pixel
    // twice across and down).
    const COLORREF src[2] = {RGB(0x12, 0xF0, 0x5A), RGB(0xC3, 0x3C, 0x81)};
    const COLORREF dst[8] = {
        kBlack,          kWhite, RGB(1, 2, 3), RGB(0xAA, 0x55, 0xCC), RGB(0x80, 0, 0x7F),
        RGB(9, 99, 199), kRed,   kBlue};
    const COLORREF pattern = RGB(0x66, 0x99, 0x0F);
    MemoryDc s(2, 1);
    SetPixel(s, 0, 0, src[0]);
    SetPixel(s, 1, 0, src[1]);
    for (int code = 0; code < 256; ++code) {
        MemoryDc d(4, 2);
        for (int i = 0; i < 8; ++i) SetPixel(d, i % 4, i / 4, dst[i]);
        Owned<HBRUSH> brush(CreateSolidBrush(pattern));
        Selected b(d, brush.h);
        SetStretchBltMode(d, COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(d, 0, 0, 4, 2, s, 0, 0, 2, 1, DWORD(code) << 16)) << code;
        const std::vector<COLORREF> px = d.pixels();
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(px[size_t(i)], ropModel(uint8_t(code), pattern, src[(i % 4) / 2], dst[i]))
                << code << " pixel " << i;
    }
}

TEST(StretchBlt, MirrorsAndConvertsBetweenMonochromeAndColour) {
    MemoryDc s(3, 1);
    SetPixel(s, 0, 0, kRed);
    SetPixel(s, 1, 0, kBlue);
    SetPixel(s, 2, 0, kWhite);
    MemoryDc d(3, 1);
    ASSERT_TRUE(StretchBlt(d, 3, 0, -3, 1, s, 0, 0, 3, 1, SRCCOPY));  // columns 2 to 0
    EXPECT_EQ(d.pixels(), (std::vector<COLORREF>{kWhite, kBlue, kRed}));
    // Colour to monochrome: the source's background colour becomes white.
    OwnedDc monoDc(CreateCompatibleDC(s));
    Owned<HBITMAP> mono(CreateBitmap(6, 1, 1, 1, nullptr));
    Selected m(monoDc, mono.h);
    SetBkColor(s, kBlue);
    StretchBlt(monoDc, 0, 0, 6, 1, s, 0, 0, 3, 1, SRCCOPY);
    EXPECT_EQ(readDc(monoDc, 6, 1),
              (std::vector<COLORREF>{kBlack, kBlack, kWhite, kWhite, kBlack, kBlack}));
    // Monochrome to colour: black in the text colour, white in the
    // background colour.
    MemoryDc c(3, 2);
    SetTextColor(c, kRed);
    SetBkColor(c, RGB(0, 128, 0));
    StretchBlt(c, 0, 0, 3, 2, monoDc, 0, 0, 6, 1, SRCCOPY);
    const std::vector<COLORREF> px = c.pixels();
    EXPECT_EQ(px[0], kRed);
    EXPECT_EQ(px[1], RGB(0, 128, 0));
    EXPECT_EQ(px[3], kRed);
    EXPECT_FALSE(StretchBlt(c, 0, 0, 1, 1, HDC(), 0, 0, 1, 1, SRCCOPY));
}

BITMAPINFO* infoWithTable(std::vector<uint8_t>& bytes, int w, int h, int bits,
                          std::initializer_list<COLORREF> table) {
    bytes.assign(sizeof(BITMAPINFOHEADER) + 4 * table.size(), 0);
    BITMAPINFOHEADER hdr{sizeof hdr, w, h, 1, WORD(bits), BI_RGB, 0, 0, 0, DWORD(table.size()), 0};
    std::memcpy(bytes.data(), &hdr, sizeof hdr);
    size_t i = 0;
    for (COLORREF c : table) {
        const RGBQUAD q{GetBValue(c), GetGValue(c), GetRValue(c), 0};
        std::memcpy(bytes.data() + sizeof hdr + 4 * i++, &q, 4);
    }
    return reinterpret_cast<BITMAPINFO*>(bytes.data());
}

TEST(DibSections, TheCallerAndGdiShareThePixels) {
    std::vector<uint8_t> header;
    // 8 bits, bottom up, a table of four colours.
    const BITMAPINFO* info = infoWithTable(header, 6, 3, 8, {kWhite, kRed, kBlack, kBlue});
    void* bits = nullptr;
    Owned<HBITMAP> section(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, HANDLE(), 0));
    ASSERT_TRUE(section.h);
    ASSERT_NE(bits, nullptr);
    auto* p = static_cast<uint8_t*>(bits);
    const size_t stride = 8;  // 6 bytes padded to 4
    BITMAP bm{};
    ASSERT_EQ(GetObject(section.h, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBits, bits);
    EXPECT_EQ(bm.bmWidthBytes, LONG(stride));
    EXPECT_EQ(bm.bmBitsPixel, 8);
    // The caller's pixels are what GDI reads: the bottom row is the first.
    p[0] = 1;               // bottom left red
    p[2 * stride + 5] = 3;  // top right blue
    OwnedDc mem(CreateCompatibleDC(nullptr));
    Selected s(mem, section.h);
    std::vector<COLORREF> px = readDc(mem, 6, 3);
    EXPECT_EQ(px[12], kRed);
    EXPECT_EQ(px[5], kBlue);
    EXPECT_EQ(px[0], kWhite);
    // What GDI draws is in the caller's pixels when the call returns, as
    // the nearest colours of the table.
    Owned<HBRUSH> dark(CreateSolidBrush(RGB(20, 10, 30)));
    Selected b(mem, dark.h), n(mem, GetStockObject(NULL_PEN));
    Rectangle(mem, 1, 0, 4, 3);  // without a pen: the top two rows, columns 1 to 2
    EXPECT_EQ(p[2 * stride + 1], 2);
    EXPECT_EQ(p[1 * stride + 2], 2);
    EXPECT_EQ(p[0 * stride + 1], 0);
    EXPECT_EQ(p[0], 1);
    // And a change of the caller's after drawing is seen again.
    p[1 * stride + 3] = 1;
    px = readDc(mem, 6, 3);
    EXPECT_EQ(px[6 + 3], kRed);
    EXPECT_EQ(px[6 + 2], kBlack);
}

TEST(DibSections, TakeEveryHeaderForm) {
    // A 12-byte header with RGBTRIPLE entries.
    struct {
        BITMAPCOREHEADER h;
        RGBTRIPLE t[2];
    } core{{sizeof(BITMAPCOREHEADER), 4, 1, 1, 1}, {{0, 0, 255}, {255, 0, 0}}};
    void* bits = nullptr;
    Owned<HBITMAP> a(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&core),
                                      DIB_RGB_COLORS, &bits, HANDLE(), 0));
    ASSERT_TRUE(a.h);
    static_cast<uint8_t*>(bits)[0] = 0x40;  // red, blue
    EXPECT_EQ(readBitmap(a)[0], kRed);
    EXPECT_EQ(readBitmap(a)[1], kBlue);
    // Indices into the DC's palette.
    LOGPALETTE lp{0x300, 1, {{0, 128, 0, 0}}};
    Owned<HPALETTE> palette(CreatePalette(&lp));
    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    SelectPalette(screen, palette, FALSE);
    struct {
        BITMAPINFOHEADER h;
        uint16_t indices[2];
    } pal{{sizeof(BITMAPINFOHEADER), 2, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {0, 5}};
    Owned<HBITMAP> b(CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&pal),
                                      DIB_PAL_COLORS, &bits, HANDLE(), 0));
    ASSERT_TRUE(b.h);
    EXPECT_EQ(readBitmap(b)[0], RGB(0, 128, 0));
    SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
}

TEST(DibSections, WhiteAtTheStartOfARowStaysWhite) {
    std::vector<uint8_t> header;
    const BITMAPINFO* info = infoWithTable(header, 8, 1, 8, {kBlack, kWhite});
    void* bits = nullptr;
    Owned<HBITMAP> section(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, HANDLE(), 0));
    ASSERT_TRUE(section.h);
    auto* p = static_cast<uint8_t*>(bits);
    std::memset(p, 1, 8);
    OwnedDc mem(CreateCompatibleDC(nullptr));
    Selected s(mem, section.h);
    SetPixel(mem, 4, 0, kBlack);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{1, 1, 1, 1, 0, 1, 1, 1}));
}

TEST(DibSections, TwentyFourBitsAndRefusals) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};  // top down
    void* bits = nullptr;
    Owned<HBITMAP> section(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, HANDLE(), 0));
    ASSERT_TRUE(section.h);
    OwnedDc mem(CreateCompatibleDC(nullptr));
    Selected s(mem, section.h);
    EXPECT_EQ(SetPixel(mem, 2, 0, RGB(10, 20, 30)), RGB(10, 20, 30));
    const auto* p = static_cast<const uint8_t*>(bits);
    EXPECT_EQ(p[6], 30);  // blue, green, red of the top row's third pixel
    EXPECT_EQ(p[7], 20);
    EXPECT_EQ(p[8], 10);
    info.bmiHeader.biBitCount = 7;
    EXPECT_FALSE(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, HANDLE(), 0));
    EXPECT_EQ(bits, nullptr);
    info.bmiHeader.biBitCount = 24;
    EXPECT_FALSE(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, HANDLE(1), 0));
}

TEST(DibBitmaps, AreCompatibleWithTheirDcAndTakeTheDibWhenAsked) {
    std::vector<uint8_t> header;
    BITMAPINFO* info = infoWithTable(header, 4, 2, 8, {kRed, kBlue});
    const uint8_t pixels[8] = {0, 1, 0, 1, 1, 1, 0, 0};  // bottom row first
    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    Owned<HBITMAP> made(
        CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, pixels, info, DIB_RGB_COLORS));
    ASSERT_TRUE(made.h);
    EXPECT_EQ(readBitmap(made),
              (std::vector<COLORREF>{kBlue, kBlue, kRed, kRed, kRed, kBlue, kRed, kBlue}));
    Owned<HBITMAP> blank(CreateDIBitmap(screen, &info->bmiHeader, 0, nullptr, nullptr, 0));
    EXPECT_EQ(readBitmap(blank), std::vector<COLORREF>(8, kBlack));
    BITMAP bm{};
    GetObject(blank.h, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    // A memory DC holding its first bitmap makes monochrome ones.
    OwnedDc mem(CreateCompatibleDC(screen));
    Owned<HBITMAP> mono(
        CreateDIBitmap(mem, &info->bmiHeader, CBM_INIT, pixels, info, DIB_RGB_COLORS));
    GetObject(mono.h, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_FALSE(CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, nullptr, info, 0));
    EXPECT_FALSE(CreateDIBitmap(screen, nullptr, 0, nullptr, nullptr, 0));
}

TEST(BitmapBits, RoundTripThroughCreateBitmapIndirect) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const int w = 5, h = 3;
        const size_t rowBytes = (size_t(w) * bits + 15) / 16 * 2;
        std::vector<uint8_t> data(rowBytes * h);
        // Values every format holds exactly: any for 1, 4 and 16 bits, the
        // static positions for 8, a zero fourth byte for 32.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37);
        if (bits == 8) {
            for (uint8_t& b : data) b = b < 128 ? uint8_t(b % 10) : uint8_t(246 + b % 10);
        } else if (bits == 32) {
            for (size_t i = 3; i < data.size(); i += 4) data[i] = 0;
        }
        // Padding bits stay zero.
        for (int y = 0; y < h; ++y) {
            for (size_t k = (size_t(w) * bits + 7) / 8; k < rowBytes; ++k)
                data[y * rowBytes + k] = 0;
            if ((w * bits) % 8)
                data[y * rowBytes + size_t(w) * bits / 8] &= uint8_t(0xFF << (8 - (w * bits) % 8));
        }
        Owned<HBITMAP> first(CreateBitmap(w, h, 1, UINT(bits), data.data()));
        ASSERT_TRUE(first.h);
        BITMAP bm{};
        ASSERT_EQ(GetObject(first.h, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidthBytes, LONG(rowBytes));
        std::vector<uint8_t> back(rowBytes * h, 0xEE);
        ASSERT_EQ(GetBitmapBits(first, LONG(back.size()), back.data()), LONG(back.size()));
        EXPECT_EQ(back, data);
        bm.bmBits = back.data();
        Owned<HBITMAP> copy(CreateBitmapIndirect(&bm));
        ASSERT_TRUE(copy.h);
        EXPECT_EQ(readBitmap(copy), readBitmap(first));
        // Part of the bits: only that many bytes.
        std::vector<uint8_t> part(rowBytes + 1, 0xEE);
        EXPECT_EQ(GetBitmapBits(first, LONG(rowBytes), part.data()), LONG(rowBytes));
        EXPECT_EQ(part[rowBytes], 0xEE);
    }
    BITMAP bad{0, 5, 3, 4, 1, 24, nullptr};
    Owned<HBITMAP> none(CreateBitmapIndirect(&bad));  // no bits: black
    EXPECT_TRUE(none.h);
    uint8_t row[16];
    bad.bmBits = row;
    EXPECT_FALSE(CreateBitmapIndirect(&bad));  // 4 bytes is no row of 5 pixels of 24 bits
    EXPECT_EQ(GetBitmapBits(HBITMAP(0x44000001u), 4, row), 0);
}

// Bitmap resources of this program: a 1-bit black and white DIB, and a
// 4-bit one of two colours.
struct Resources {
    std::vector<uint8_t> mono, colour;
    Resources() {
        std::vector<uint8_t> h;
        infoWithTable(h, 8, 2, 1, {kBlack, kWhite});
        mono = h;
        mono.insert(mono.end(), {0x0F, 0, 0, 0, 0xAA, 0, 0, 0});
        infoWithTable(h, 2, 1, 4, {kRed, kBlue});
        colour = h;
        colour.insert(colour.end(), {0x10, 0, 0, 0});
    }
};
const Resources kBytes;
const ResourceEntry kResources[] = {
    {RT_BITMAP, 200, kBytes.mono.data(), DWORD(kBytes.mono.size())},
    {RT_BITMAP, 201, kBytes.colour.data(), DWORD(kBytes.colour.size())},
    {RT_BITMAP, 202, kBytes.colour.data(), DWORD(kBytes.colour.size() - 1)},
};
const ResourceTable kTable(kResources);

TEST(BitmapResources, LoadAsMonochromeOrDisplayBitmaps) {
    HMODULE self = ThisModule();
    Owned<HBITMAP> mono(LoadBitmapA(self, MAKEINTRESOURCEA(200)));
    ASSERT_TRUE(mono.h);
    BITMAP bm{};
    GetObject(mono.h, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmWidth, 8);
    const std::vector<COLORREF> px = readBitmap(mono);
    // The top row is the DIB's second: AA.
    EXPECT_EQ(px[0], kWhite);
    EXPECT_EQ(px[1], kBlack);
    EXPECT_EQ(px[8], kBlack);
    EXPECT_EQ(px[15], kWhite);
    Owned<HBITMAP> colour(LoadBitmapA(self, MAKEINTRESOURCEA(201)));
    ASSERT_TRUE(colour.h);
    GetObject(colour.h, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    EXPECT_EQ(readBitmap(colour), (std::vector<COLORREF>{kBlue, kRed}));
    SetLastError(0);
    EXPECT_FALSE(LoadBitmapA(self, MAKEINTRESOURCEA(202)));  // pixels cut short
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(LoadBitmapA(self, MAKEINTRESOURCEA(203)));
}

}  // namespace
