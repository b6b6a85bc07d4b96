// DIBs into bitmaps and onto devices: every depth, both row orders, both
// header kinds, bands, source origins and headers that must be refused.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

// One way to store a DIB: its depth, its row order and its header. `core` means the 12-byte header
// with three-byte table entries in place of the 40-byte one with four-byte entries.
struct Format {
    int bits;
    bool topDown;
    bool core;
};
// Each depth comes in three forms. Core headers appear bottom-up only, because their height is
// unsigned and cannot ask for top-down rows by being negative.
const Format kFormats[] = {{1, false, false},  {1, true, false},  {1, false, true},
                           {4, false, false},  {4, true, false},  {4, false, true},
                           {8, false, false},  {8, true, false},  {8, false, true},
                           {24, false, false}, {24, true, false}, {24, false, true}};

// Names the format in failure messages, since the loop over the formats runs inside one test.
std::string name(const Format& f) {
    return std::to_string(f.bits) + (f.topDown ? " top-down" : " bottom-up") +
           (f.core ? " core" : "");
}

// A DIB of odd width (rows padded) with random pixels and a random table.
Dib randomDib(const Format& f, int w, int h, std::mt19937& rng) {
    DibSpec spec{w, h, f.bits, f.topDown, f.core, {}, {}};
    // The table is full: 2, 16 or 256 entries. The mask clears the top byte, so each entry is a
    // plain RGB value.
    if (f.bits <= 8) {
        for (int i = 0; i < 1 << f.bits; ++i) spec.colours.push_back(rng() & 0xFFFFFF);
    }
    // The generated values are not kept. Tests read the pixel back from the bytes with colourAt,
    // so the DIB itself is the reference.
    return makeDib(spec, [&](int, int) { return f.bits == 24 ? rng() & 0xFFFFFF : rng(); });
}

// What the DIB's pixel (x, y) shows.
COLORREF colourAt(const Dib& dib, int x, int y) {
    uint32_t v = dibValue(dib, x, y);
    // A 24-bit pixel is its own colour and has no table to look in.
    if (dib.bitCount == 24) return v;
    // The table ends where the bits begin, so its start is found by stepping back over a full
    // table: at 4 bits with a 40-byte header, 16 * 4 = 64 bytes. This needs the full tables that
    // randomDib makes. The first byte is the header size, 12 for a core header.
    const uint8_t* t = dib.bytes.data() + dib.bitsOffset -
                       (size_t(1) << dib.bitCount) * (dib.bytes[0] == 12 ? 3 : 4);
    const uint8_t* e = t + v * (dib.bytes[0] == 12 ? 3 : 4);
    // Table entries are stored as blue, green, red, the reverse of the argument order of RGB.
    return RGB(e[2], e[1], e[0]);
}

TEST(Dib, EveryFormatRoundTripsThroughABitmapAndADevice) {
    // The fixed seed makes a failing picture come back the same on the next run.
    std::mt19937 rng(11);
    // At a width of 37 each depth needs row padding: 5 bytes become 8, 19 become 20, 37 become 40
    // and 111 become 112. A wrong row stride therefore shows from the second row on.
    const int w = 37, h = 9;
    // The screen is larger than the DIB, so it can be placed at (3, 2) with a margin around it.
    OwnedDc screen(CreateScreenDC(w + 6, h + 4, 24, 1));
    for (const Format& f : kFormats) {
        SCOPED_TRACE(name(f));
        Dib dib = randomDib(f, w, h, rng);
        Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, w, h));
        // The return value is the number of scan lines set, here the whole height.
        ASSERT_EQ(SetDIBits(screen, bm, 0, UINT(h), dib.bits(), dib.info(), DIB_RGB_COLORS), h);
        std::vector<COLORREF> got = readBitmap(bm);
        ASSERT_EQ(SetDIBitsToDevice(screen, 3, 2, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), dib.bits(),
                                    dib.info(), DIB_RGB_COLORS),
                  h);
        std::vector<COLORREF> shown = readDc(screen, w + 6, h + 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(got[size_t(y) * w + x], colourAt(dib, x, y)) << x << "," << y;
                // The index moves by the destination offset: DIB pixel (0, 0) is at row 2, column
                // 3 of a screen that is w + 6 wide.
                ASSERT_EQ(shown[size_t(y + 2) * (w + 6) + x + 3], colourAt(dib, x, y));
            }
        }
        // The corner lies in the margin and must still have the screen's white.
        EXPECT_EQ(shown[0], RGB(255, 255, 255));
        // Back out as a DIB of 24 bits in the same row order: the same bytes
        // as a 24-bit source.
        if (f.bits == 24 && !f.core) {
            std::vector<uint8_t> bytes(dib.rowBytes() * h);
            // GetDIBits takes a header it may write to, so it gets a copy and the source DIB stays
            // as the reference.
            Dib copy = dib;
            ASSERT_EQ(GetDIBits(screen, bm, 0, UINT(h), bytes.data(),
                                reinterpret_cast<BITMAPINFO*>(copy.bytes.data()), DIB_RGB_COLORS),
                      h);
            // The comparison covers the padding as well, one byte after the 111 of each row.
            EXPECT_EQ(0, std::memcmp(bytes.data(), dib.bits(), bytes.size()));
        }
    }
}

TEST(Dib, MonochromeBitmapsKeepTheNearerOfBlackAndWhite) {
    // The two near-greys sit on either side of the border. Their channels add up to 382 and 383,
    // and half of the full 765 is 382.5, so the first goes to black and the second to white. Red
    // (255) is black and cyan (510) white by the same measure.
    const COLORREF colours[] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(127, 128, 127),
                                RGB(128, 128, 127), RGB(255, 0, 0),     RGB(0, 255, 255)};
    const bool white[] = {false, true, false, true, false, true};
    DibSpec spec{6, 1, 24, false, false, {}, {}};
    Dib dib = makeDib(spec, [&](int x, int) { return colours[x]; });
    Owned<HBITMAP> mono(CreateBitmap(6, 1, 1, 1, nullptr));
    // No DC is needed here, because DIB_RGB_COLORS takes the colours from the DIB's own table.
    ASSERT_EQ(SetDIBits(nullptr, mono, 0, 1, dib.bits(), dib.info(), DIB_RGB_COLORS), 1);
    std::vector<COLORREF> got = readBitmap(mono);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(got[size_t(x)], white[x] ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;

    // A 1-bit DIB through a monochrome bitmap comes back bit for bit (with
    // the standard table black, white).
    std::mt19937 rng(5);
    DibSpec bits{45, 7, 1, false, false, {RGB(0, 0, 0), RGB(255, 255, 255)}, {}};
    Dib in = makeDib(bits, [&](int, int) { return rng() & 1; });
    Owned<HBITMAP> bm(CreateBitmap(45, 7, 1, 1, nullptr));
    ASSERT_EQ(SetDIBits(nullptr, bm, 0, 7, in.bits(), in.info(), DIB_RGB_COLORS), 7);
    Dib out = in;
    // Overwriting the copied bits means that a match below can come only from what GetDIBits
    // wrote.
    std::memset(out.bytes.data() + out.bitsOffset, 0xEE, out.bytes.size() - out.bitsOffset);
    auto* info = reinterpret_cast<BITMAPINFO*>(out.bytes.data());
    ASSERT_EQ(GetDIBits(nullptr, bm, 0, 7, out.bytes.data() + out.bitsOffset, info, DIB_RGB_COLORS),
              7);
    // The first 40 bytes are left out, because the call fills in header fields such as
    // biSizeImage. The table and the bits must match in full.
    EXPECT_TRUE(std::equal(in.bytes.begin() + 40, in.bytes.end(), out.bytes.begin() + 40));
    // 45 pixels take 6 bytes, padded to 8, for 7 rows.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 8u * 7);
}

TEST(Dib, BandsWriteOnlyTheirScanLines) {
    // Bottom-up: scan line 0 is the bottom row. The band's bits hold only its
    // own rows.
    DibSpec spec{3, 6, 8, false, false, {RGB(0, 0, 0), RGB(255, 255, 255)}, {}};
    // Index 0 is black, so the lines a band writes stand out as '#' on the white targets.
    Dib dib = makeDib(spec, [](int, int) { return 0; });
    const std::vector<Legend> legend = {{'#', RGB(0, 0, 0)}, {'.', RGB(255, 255, 255)}};
    const char* bitmapWant = "...\n...\n...\n###\n###\n...\n";
    const char* deviceWant = "...\n...\n###\n###\n...\n...\n";
    OwnedDc screen(CreateScreenDC(3, 6, 24, 1));
    Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, 3, 6));
    fill(screen, 0, 0, 3, 6, RGB(255, 255, 255));
    OwnedDc mem(CreateCompatibleDC(screen));
    HGDIOBJ old = SelectObject(mem, bm.h);
    fill(mem, 0, 0, 3, 6, RGB(255, 255, 255));
    // The bitmap is taken out of the DC before SetDIBits writes to it.
    SelectObject(mem, old);
    // The pointer is to the band's first line and not to the whole DIB's bits; the start line
    // passed to the call says where in the picture that line belongs.
    const uint8_t* band = static_cast<const uint8_t*>(dib.bits()) + dib.rowBytes();
    EXPECT_EQ(SetDIBits(nullptr, bm, 1, 2, band, dib.info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(showRaster(readBitmap(bm), 3, legend), bitmapWant);
    // Lines past the DIB's end are not counted; a band after its end does
    // nothing.
    band = static_cast<const uint8_t*>(dib.bits()) + 2 * dib.rowBytes();
    EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 3, 6, 0, 0, 2, 2, band, dib.info(), DIB_RGB_COLORS),
              2);
    EXPECT_EQ(showRaster(readDc(screen, 3, 6), 3, legend), deviceWant);
    EXPECT_EQ(SetDIBits(nullptr, bm, 5, 9, dib.bits(), dib.info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(SetDIBits(nullptr, bm, 6, 1, dib.bits(), dib.info(), DIB_RGB_COLORS), 0);
}

TEST(Dib, SourceOriginIsTheLowerLeftCornerOfABottomUpDib) {
    // Rows (top down) numbered 0..3; the two-row source rectangle at y 0 is
    // the bottom pair of a bottom-up DIB and the top pair of a top-down one.
    for (bool topDown : {false, true}) {
        DibSpec spec{2, 4, 24, topDown, false, {}, {}};
        // Each pixel encodes its place: red is ten times the row from the top, green the column.
        Dib dib = makeDib(spec, [](int x, int y) { return RGB(y * 10, x, 0); });
        OwnedDc screen(CreateScreenDC(2, 2, 24, 1));
        // The source rectangle starts at column 1 and is two rows high, yet the answer is 4: the
        // scan lines given are counted, not the rows that were drawn.
        ASSERT_EQ(SetDIBitsToDevice(screen, 0, 0, 2, 2, 1, 0, 0, 4, dib.bits(), dib.info(),
                                    DIB_RGB_COLORS),
                  4);
        std::vector<COLORREF> got = readDc(screen, 2, 2);
        // Bottom-up, the lower pair is rows 2 and 3, with red values 20 and 30; top-down, it is
        // rows 0 and 1, with 0 and 10.
        int firstRow = topDown ? 0 : 2;
        EXPECT_EQ(got[0], RGB(firstRow * 10, 1, 0)) << topDown;
        EXPECT_EQ(got[2], RGB((firstRow + 1) * 10, 1, 0)) << topDown;
        EXPECT_EQ(got[1], RGB(255, 255, 255));  // column 2 lies outside the DIB
    }
}

TEST(Dib, ShortTablesShowBlackBeyondTheirEnd) {
    // The table has two entries while the pixels use indices 0 to 3, so indices 2 and 3 fall
    // beyond it and must show black.
    DibSpec spec{4, 1, 8, false, false, {RGB(10, 20, 30), RGB(40, 50, 60)}, {}};
    Dib dib = makeDib(spec, [](int x, int) { return x; });
    OwnedDc screen(CreateScreenDC(4, 1, 24, 1));
    ASSERT_EQ(
        SetDIBitsToDevice(screen, 0, 0, 4, 1, 0, 0, 0, 1, dib.bits(), dib.info(), DIB_RGB_COLORS),
        1);
    std::vector<COLORREF> got = readDc(screen, 4, 1);
    EXPECT_EQ(got, (std::vector<COLORREF>{RGB(10, 20, 30), RGB(40, 50, 60), 0, 0}));
}

// 8-bit DIBs under the ascending grey ramp are drawn without their table's
// lookups: every width and source column shows what a 24-bit DIB of the
// same greys shows, and a table one entry off the ramp still shows that
// entry.
TEST(Dib, GreyRampDibsShowTheirGreys) {
    std::mt19937 rng(5);
    std::vector<COLORREF> ramp;
    for (int i = 0; i < 256; ++i) ramp.push_back(RGB(i, i, i));
    std::vector<COLORREF> offRamp = ramp;
    // A single entry differs, by one step of blue, which is enough to tell a real lookup from grey
    // values copied straight through.
    offRamp[200] = RGB(200, 200, 201);
    struct Case {
        int width, xSrc;
        const std::vector<COLORREF>* table;
    } cases[] = {{1, 0, &ramp},  {15, 0, &ramp},  {16, 0, &ramp},    {17, 0, &ramp},
                 {37, 5, &ramp}, {64, 17, &ramp}, {37, 3, &offRamp}, {64, 0, &offRamp}};
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " from " + std::to_string(c.xSrc) +
                     (c.table == &ramp ? "" : " off the ramp"));
        // The DIB is wide enough that the part shown ends exactly at its right edge, so a read
        // past the row would leave the picture.
        const int w = c.width + c.xSrc, h = 3;
        std::vector<uint8_t> values(size_t(w) * h);
        for (uint8_t& v : values) v = uint8_t(rng());
        // This makes sure that the altered entry is used whatever the random values are; it is in
        // view when the source column is 0. The last value brings in the top of the ramp, in the
        // final column.
        values[0] = 200;
        values.back() = 255;
        Dib grey = makeDib(DibSpec{w, h, 8, false, false, *c.table, {}},
                           [&](int x, int y) { return values[size_t(y) * w + x]; });
        // The twin stores the looked-up colours directly, so drawing it needs no table.
        Dib rgb = makeDib(DibSpec{w, h, 24, false, false, {}, {}},
                          [&](int x, int y) { return (*c.table)[values[size_t(y) * w + x]]; });
        std::vector<COLORREF> shown[2];
        const Dib* dibs[2] = {&grey, &rgb};
        for (int k = 0; k < 2; ++k) {
            // Each DIB gets a fresh screen, so pixels from the first drawing cannot stand in for
            // missing ones in the second.
            OwnedDc screen(CreateScreenDC(c.width, h, 24, 1));
            ASSERT_EQ(SetDIBitsToDevice(screen, 0, 0, DWORD(c.width), DWORD(h), c.xSrc, 0, 0,
                                        UINT(h), dibs[k]->bits(), dibs[k]->info(), DIB_RGB_COLORS),
                      h);
            shown[k] = readDc(screen, c.width, h);
        }
        EXPECT_EQ(shown[0], shown[1]);
        // Two equally wrong pictures would pass the comparison above, so the pixels are also
        // checked against the table itself.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(shown[0][size_t(y) * c.width + x],
                          (*c.table)[values[size_t(y) * w + x + c.xSrc]])
                    << x << "," << y;
    }
}

// Headers outside the accepted formats are refused by every call.
TEST(Dib, BadHeadersAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*change)(BITMAPINFOHEADER&);
        UINT colorUse;
    };
    // Each case spoils one thing in a header that is otherwise good. 257 colours is one more than
    // 8 bits can index, INT32_MIN has no positive counterpart for a top-down height, and 50000 x
    // 50000 bytes are 2.5 billion, more than 2 GiB. The last case leaves the header alone and
    // passes an unknown colour use.
    const Case cases[] = {
        {"size 0", [](BITMAPINFOHEADER& h) { h.biSize = 0; }, DIB_RGB_COLORS},
        {"size 41", [](BITMAPINFOHEADER& h) { h.biSize = 41; }, DIB_RGB_COLORS},
        {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }, DIB_RGB_COLORS},
        {"2 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }, DIB_RGB_COLORS},
        {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }, DIB_RGB_COLORS},
        {"32 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }, DIB_RGB_COLORS},
        {"run-length", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }, DIB_RGB_COLORS},
        {"width 0", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, DIB_RGB_COLORS},
        {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }, DIB_RGB_COLORS},
        {"height 0", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }, DIB_RGB_COLORS},
        {"height INT_MIN", [](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }, DIB_RGB_COLORS},
        {"table too long", [](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }, DIB_RGB_COLORS},
        {"over 2 GiB", [](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 50000; }, DIB_RGB_COLORS},
        {"colour use 2", [](BITMAPINFOHEADER&) {}, 2},
    };
    OwnedDc screen(CreateScreenDC(4, 4, 8, 1));
    Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, 4, 4));
    DibSpec spec{4, 4, 8, false, false, std::vector<COLORREF>(256, RGB(1, 2, 3)), {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The DIB is made anew for each case, so one change does not carry over into the next.
        Dib dib = makeDib(spec, [](int, int) { return 0; });
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.bytes.data());
        c.change(*h);
        SetLastError(0);
        EXPECT_EQ(SetDIBits(screen, bm, 0, 4, dib.bits(), dib.info(), c.colorUse), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(
            SetDIBitsToDevice(screen, 0, 0, 4, 4, 0, 0, 0, 4, dib.bits(), dib.info(), c.colorUse),
            0);
        EXPECT_EQ(StretchDIBits(screen, 0, 0, 4, 4, 0, 0, 4, 4, dib.bits(), dib.info(), c.colorUse,
                                SRCCOPY),
                  0);
        DibLayout l;
        // The layout function must turn down the same headers as the drawing calls do, even when
        // told the full size of the buffer.
        EXPECT_FALSE(GetDibLayout(dib.bytes.data(), dib.bytes.size(), c.colorUse, &l));
    }
    // This DIB is unspoilt, so the refusals that follow are due to the missing pointers or the
    // missing DC.
    Dib dib = makeDib(spec, [](int, int) { return 0; });
    EXPECT_EQ(SetDIBits(screen, bm, 0, 4, nullptr, dib.info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBits(screen, bm, 0, 4, dib.bits(), nullptr, DIB_RGB_COLORS), 0);
    // Palette indices need a DC to take the palette from.
    EXPECT_EQ(SetDIBits(nullptr, bm, 0, 4, dib.bits(), dib.info(), DIB_PAL_COLORS), 0);
    // The same call with a DC succeeds and sets all four lines.
    EXPECT_EQ(SetDIBits(screen, bm, 0, 4, dib.bits(), dib.info(), DIB_PAL_COLORS), 4);
}

TEST(Dib, GetDIBitsDescribesTheBitmap) {
    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    Owned<HBITMAP> colour(CreateCompatibleBitmap(screen, 10, 3));
    Owned<HBITMAP> mono(CreateBitmap(10, 3, 1, 1, nullptr));
    struct Case {
        HBITMAP bm;
        WORD bits;
        DWORD size;
    };
    // The sizes follow from rows padded to four bytes: 10 pixels at 24 bits are 30 bytes, padded
    // to 32, and at 1 bit 2 bytes, padded to 4, each for 3 rows.
    for (const Case& c : {Case{colour, 24, 32 * 3}, Case{mono, 1, 4 * 3}}) {
        struct {
            BITMAPINFOHEADER bmiHeader;
            RGBQUAD colours[2];  // room for the 1-bit table
        } buffer{};
        auto& info = buffer;
        // Only the size is set. A bit count of 0 with no buffer asks GetDIBits to describe the
        // bitmap in the header.
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        EXPECT_NE(GetDIBits(screen, c.bm, 0, 3, nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS),
                  0);
        EXPECT_EQ(info.bmiHeader.biWidth, 10);
        EXPECT_EQ(info.bmiHeader.biHeight, 3);
        EXPECT_EQ(info.bmiHeader.biBitCount, c.bits);
        EXPECT_EQ(info.bmiHeader.biSizeImage, c.size);
        // The header now has a bit count, so this is a query for a given format. Clearing the size
        // shows that the call computes it again.
        info.bmiHeader.biSizeImage = 0;
        EXPECT_NE(GetDIBits(screen, c.bm, 0, 3, nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS),
                  0);
        EXPECT_EQ(info.bmiHeader.biSizeImage, c.size);
        // 16 bits is not a depth GetDIBits delivers, and it says so even when no pixels are asked
        // for.
        info.bmiHeader.biBitCount = 16;
        EXPECT_EQ(GetDIBits(screen, c.bm, 0, 3, nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS),
                  0);
    }
}

// Into 4 and 8 bits with the caller's table: each pixel its nearest entry,
// the table left as it was; a table longer than the bit count allows is
// refused.
TEST(Dib, GetDIBitsMapsToTheCallersTable) {
    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    Owned<HBITMAP> colour(CreateCompatibleBitmap(screen, 5, 2));
    Owned<HBITMAP> mono(CreateBitmap(5, 2, 1, 1, nullptr));
    // Top row: black, white, (200, 10, 10), (10, 10, 190), (200, 200, 190);
    // bottom row white (the monochrome bitmap: white, black, ...).
    const COLORREF top[5] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 10, 10), RGB(10, 10, 190),
                             RGB(200, 200, 190)};
    for (HBITMAP bm : {colour.h, mono.h}) {
        OwnedDc mem(CreateCompatibleDC(screen));
        HGDIOBJ old = SelectObject(mem, bm);
        for (int x = 0; x < 5; ++x) {
            // Both bitmaps get the same colours, but the monochrome one keeps just black or white,
            // so its top row becomes black, white, black, black, white.
            SetPixel(mem, x, 0, top[x]);
            SetPixel(mem, x, 1, x % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255));
        }
        // The bitmap must be out of the DC before GetDIBits reads it and before the DC goes away.
        SelectObject(mem, old);
    }
    struct {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD colours[256];
    } info{};
    // RGBQUAD begins with blue, so the four entries are black, red, blue and white.
    const RGBQUAD table[4] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    for (WORD bits : {WORD(4), WORD(8)}) {
        // A count of 0 means the full table for the depth, 16 or 256 entries. Those after the
        // first four are zero, hence black, and tie with entry 0.
        for (DWORD used : {DWORD(4), DWORD(0)}) {
            info = {};
            // The height is positive, so the rows come bottom-up and the output begins with the
            // bitmap's bottom row.
            info.bmiHeader = {40, 5, 2, 1, bits, BI_RGB, 0, 0, 0, used, 0};
            std::memcpy(info.colours, table, sizeof table);
            // The filler 0xAA shows that the zeros expected in the padding were written by the
            // call.
            std::vector<uint8_t> out(16, 0xAA);
            auto* bi = reinterpret_cast<BITMAPINFO*>(&info);
            ASSERT_EQ(GetDIBits(screen, colour, 0, 2, out.data(), bi, DIB_RGB_COLORS), 2);
            EXPECT_EQ(info.bmiHeader.biClrUsed, used);
            // Five pixels take 3 bytes at 4 bits, padded to 4, and 5 bytes at 8 bits, padded to 8,
            // for two rows each.
            EXPECT_EQ(info.bmiHeader.biSizeImage, bits == 4 ? 8u : 16u);
            EXPECT_EQ(std::memcmp(info.colours, table, sizeof table), 0);
            // Entries past the four given are black, the nearest of the
            // first of equals still wins.
            if (bits == 8) {
                EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
                          (std::vector<uint8_t>{3, 0, 3, 0, 3, 0, 0, 0}));
                // The top row maps to black 0, white 3, red 1, blue 2 and white 3, then three
                // bytes of padding.
                EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.end()),
                          (std::vector<uint8_t>{0, 3, 1, 2, 3, 0, 0, 0}));
            } else {
                // Two pixels share a byte, the left one in the high half: the top row 0, 3, 1, 2,
                // 3 packs into 0x03, 0x12, 0x30.
                EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
                          (std::vector<uint8_t>{0x30, 0x30, 0x30, 0, 0x03, 0x12, 0x30, 0}));
            }
            ASSERT_EQ(GetDIBits(screen, mono, 0, 2, out.data(), bi, DIB_RGB_COLORS), 2);
            // This is the first byte of the top row, after one row of 4 or 8 bytes. At 4 bits it
            // holds black and white together, 0x03; at 8 bits it holds the black pixel alone.
            EXPECT_EQ(out[bits == 4 ? 4 : 8], bits == 4 ? 0x03 : 0x00);
        }
        // 17 or 257 entries are one more than the depth can index, and that is refused even
        // without a buffer for the pixels.
        info.bmiHeader.biClrUsed = (DWORD(1) << bits) + 1;
        EXPECT_EQ(GetDIBits(screen, colour, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS),
                  0);
    }
}

}  // namespace
