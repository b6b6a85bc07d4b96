// BMP reading: header kinds, row order, bit fields, run-length data, palette
// types, resolutions and hostile headers; unfinished writes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "craft.h"
#include "zftest.h"

namespace {

using zftest::BmpSpec;
using zftest::Image;
using zftest::Instance;
using zftest::MemStream;
using zftest::Rgb;

// Returns the library's result code, so a test can expect a given error as well as success.
// Several tests vary strip to show that the image read back does not depend on it.
int32_t readBmp(const std::vector<uint8_t>& bytes, Image& out, int32_t strip = 2) {
    return zftest::readFirstImage(bytes, ZF_FORMAT_BMP, out, strip, 1);
}

// The same seed gives the same palette on every run. Each step keeps the top byte, because the low
// bits of such a generator repeat after short cycles. seed is a copy, so the caller's value does
// not change.
std::vector<Rgb> randomPalette(int n, uint32_t seed) {
    std::vector<Rgb> p(static_cast<size_t>(n));
    for (Rgb& e : p) {
        for (uint8_t& c : e) c = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    }
    return p;
}

// Entry i is the grey i * step, which must stay at or below 255 or the cast wraps. Thus (2, 255)
// gives black and white, (16, 17) an even ramp from 0 to 255, and (255, 1) stops at 254.
std::vector<Rgb> greyPalette(int n, int step) {
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back({static_cast<uint8_t>(i * step), static_cast<uint8_t>(i * step),
                     static_cast<uint8_t>(i * step)});
    return p;
}

// Rows of an image as stored rows, top first.
std::vector<std::vector<uint8_t>> rowsOf(const Image& image) {
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < image.height; ++y) {
        rows.emplace_back(image.row(y), image.row(y) + image.rowBytes());
    }
    return rows;
}

// An 8-bit palette image behind every info header kind.
TEST(BmpRead, EveryHeaderKind) {
    // The grey bytes serve as palette indices here, since both kinds hold one byte per pixel.
    const Image indices = zftest::randomImage(ZF_TYPE_GREY8, 7, 4, 1);
    // Among these, 12 is the OS/2 core header, and 40, 108 and 124 are the Windows info, V4 and V5
    // headers.
    for (uint32_t headerSize : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpSpec spec;
        spec.headerSize = headerSize;
        spec.width = 7;
        spec.height = 4;
        spec.bpp = 8;
        spec.palette = randomPalette(256, headerSize);
        spec.data = zftest::storeBmpRows(rowsOf(indices), false);
        Image back;
        ASSERT_EQ(readBmp(zftest::buildBmp(spec), back), ZF_OK);
        EXPECT_EQ(back.type, ZF_TYPE_PALETTE8);
        EXPECT_EQ(back.pixels, indices.pixels);
        // A spot check of the green byte of entry 200. It fails if the reader mistakes the
        // palette's position or its entry size for this header kind.
        EXPECT_EQ(back.palette[3 * 200 + 1], spec.palette[200][1]);
    }
}

// Top-down files give the same rows, still bottom row first.
TEST(BmpRead, TopDownAndBottomUp) {
    for (int32_t type : {ZF_TYPE_BILEVEL, ZF_TYPE_RGB}) {
        // Width 19 needs padding in both types. An RGB row has 57 bytes and is stored as 60; a
        // bilevel row has 3 bytes, the last with 5 unused bits, and is stored as 4.
        const Image image = zftest::randomImage(type, 19, 6, 2);
        for (bool topDown : {false, true}) {
            BmpSpec spec;
            spec.width = 19;
            // In a BMP header a negative height marks rows stored from the top down.
            spec.height = topDown ? -6 : 6;
            spec.bpp = type == ZF_TYPE_RGB ? 24 : 1;
            // Black first and white second lets the file read back as bilevel with its bits
            // unchanged. The reverse order would invert them, as the PaletteTypes test shows.
            if (type == ZF_TYPE_BILEVEL) spec.palette = greyPalette(2, 255);
            std::vector<std::vector<uint8_t>> rows = rowsOf(image);
            if (type == ZF_TYPE_RGB) {
                for (auto& row : rows) {
                    // BMP stores blue first and the image holds red first, so the outer bytes of
                    // each pixel trade places.
                    for (size_t x = 0; x < row.size(); x += 3) std::swap(row[x], row[x + 2]);
                }
            }
            spec.data = zftest::storeBmpRows(rows, topDown);
            // Of these, 4 does not divide the height of 6, while 6 equals it.
            for (int32_t strip : {1, 4, 6}) {
                Image back;
                ASSERT_EQ(readBmp(zftest::buildBmp(spec), back, strip), ZF_OK);
                EXPECT_TRUE(back == image) << "type " << type << " top-down " << topDown;
            }
        }
    }
}

// 16- and 32-bit pixels through default and given masks.
TEST(BmpRead, BitFields) {
    // Expected values scale each field to 0..255 with rounding. In 0x4210 every 5-bit field is 16,
    // and 16 * 255 / 31 gives 132. In 0x8410 the 6-bit green is 32, and 32 * 255 / 63 gives 130.
    // Fields wider than 8 bits shrink the same way, so a full 10-bit field gives 255.
    struct Case {
        const char* name;
        int bpp;
        uint32_t compression, headerSize;
        uint32_t masks[4];
        std::vector<uint32_t> pixels;
        std::vector<Rgb> expected;
    } const cases[] = {
        {"555 default",
         16,
         0,
         40,
         {},
         {0x7FFF, 0x7C00, 0x4210, 0x0001},
         {{255, 255, 255}, {255, 0, 0}, {132, 132, 132}, {0, 0, 8}}},
        {"565 fields",
         16,
         3,
         40,
         {0xF800, 0x07E0, 0x001F},
         {0xFFFF, 0x07E0, 0x8410, 0x0020},
         {{255, 255, 255}, {0, 255, 0}, {132, 130, 132}, {0, 4, 0}}},
        {"X8R8G8B8 default",
         32,
         0,
         40,
         {},
         {0xFF123456, 0x00ABCDEF},
         {{0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF}}},
        {"alpha fields",
         32,
         6,
         40,
         {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
         {0x80123456},
         {{0x56, 0x34, 0x12}}},
        {"fields in V4 header",
         32,
         3,
         108,
         {0x3FF00000, 0x000FFC00, 0x000003FF},
         {0x3FF003FF},
         {{255, 0, 255}}},
        {"fields in V2 header", 16, 3, 52, {0x0F00, 0x00F0, 0x000F}, {0x0F5A}, {{255, 85, 170}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.width = static_cast<int32_t>(c.pixels.size());
        spec.height = 1;
        spec.bpp = c.bpp;
        spec.compression = c.compression;
        spec.headerSize = c.headerSize;
        // The length comes from spec.masks, so both arrays must have the same size. Cases that
        // list fewer than four masks leave the others zero.
        std::memcpy(spec.masks, c.masks, sizeof spec.masks);
        // Pixels go out low byte first, as BMP stores them: 0x7C00 becomes 0x00, 0x7C.
        for (uint32_t px : c.pixels) {
            for (int b = 0; b < c.bpp / 8; ++b)
                spec.data.push_back(static_cast<uint8_t>(px >> (8 * b)));
        }
        // Stored rows are multiples of 4 bytes. With a height of 1, padding the whole data is the
        // same as padding the row: a single 16-bit pixel grows from 2 bytes to 4.
        spec.data.resize((spec.data.size() + 3) & ~size_t{3}, 0);
        Image back;
        ASSERT_EQ(readBmp(zftest::buildBmp(spec), back), ZF_OK);
        ASSERT_EQ(back.type, ZF_TYPE_RGB);
        for (size_t x = 0; x < c.expected.size(); ++x) {
            EXPECT_EQ(back.pixels[3 * x], c.expected[x][0]) << x;
            EXPECT_EQ(back.pixels[3 * x + 1], c.expected[x][1]) << x;
            EXPECT_EQ(back.pixels[3 * x + 2], c.expected[x][2]) << x;
        }
    }
}

// Run-length data: encoded rows round trip; the escapes, clipping and the
// early ends of hand-made data.
TEST(BmpRead, RunLengthData) {
    for (int bits : {8, 4}) {
        // The odd width leaves half a byte unused at the end of each 4-bit row.
        const int32_t w = 37, h = 9;
        std::vector<uint8_t> indices(static_cast<size_t>(w * h));
        uint32_t s = 5;
        for (size_t i = 0; i < indices.size(); ++i) {
            // The value changes only every fifth pixel, which gives the encoder runs to find. As
            // 37 is not a multiple of 5, runs also reach across row ends, where the encoder must
            // split them.
            if (i % 5 == 0) s = s * 1103515245 + 12345;
            indices[i] = static_cast<uint8_t>((s >> 16) & (bits == 8 ? 255 : 15));
        }
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        spec.bpp = bits;
        // In BMP headers, compression 1 is 8-bit run-length data and 2 is the 4-bit kind.
        spec.compression = bits == 8 ? 1 : 2;
        spec.palette = randomPalette(1 << bits, 9);
        spec.data = zftest::encodeBmpRle(indices, w, h, bits);
        Image back;
        ASSERT_EQ(readBmp(zftest::buildBmp(spec), back), ZF_OK);
        ASSERT_EQ(back.type, bits == 8 ? ZF_TYPE_PALETTE8 : ZF_TYPE_PALETTE4);
        for (int32_t k = 0; k < h; ++k) {
            for (int32_t x = 0; x < w; ++x) {
                // indices starts with the bottom row, as the file does, while row 0 of the image
                // is the top one, so the row number is turned around.
                const uint8_t* row = back.row(h - 1 - k);
                // Two 4-bit pixels share a byte with the left one in the high half. Pixel 3 is
                // therefore the low half of byte 1.
                const int got = bits == 8 ? row[x] : (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
                ASSERT_EQ(got, indices[static_cast<size_t>(k * w + x)])
                    << "row " << k << " x " << x;
            }
        }
    }

    // The first case runs through the escapes. 3, 5 writes three fives and 0, 0 ends the row. 0, 3
    // copies the literals 1, 2, 3 and skips a padding byte. After the next row end, 0, 2, 2, 0
    // moves two pixels right, and the run of five nines is cut to the two that still fit. 0, 1
    // ends the image.
    struct Case {
        const char* name;
        int bits;
        int32_t width, height;
        std::vector<uint8_t> data;
        std::vector<std::vector<uint8_t>> rows;  // bottom first, one index per pixel
    } const cases[] = {
        {"run, literal, move, clipped run",
         8,
         4,
         3,
         {3, 5, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 0, 5, 9, 0, 1},
         {{5, 5, 5, 0}, {1, 2, 3, 0}, {0, 0, 9, 9}}},
        {"move up skips rows",
         8,
         3,
         4,
         {1, 7, 0, 2, 1, 2, 1, 8, 0, 1},
         {{7, 0, 0}, {0, 0, 0}, {0, 0, 8}, {0, 0, 0}}},
        {"move out of the image ends decoding",
         8,
         2,
         2,
         {2, 4, 0, 2, 0, 5, 2, 6},
         {{4, 4}, {0, 0}}},
        {"data ends without end of image", 8, 3, 2, {1, 3, 1}, {{3, 0, 0}, {0, 0, 0}}},
        {"literal over the row end is clipped", 8, 2, 1, {0, 3, 1, 2, 3, 0, 0, 1}, {{1, 2}}},
        {"4-bit runs alternate, literals by nibble",
         4,
         5,
         2,
         {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1},
         {{1, 2, 1, 2, 1}, {3, 4, 5, 6, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.bpp = c.bits;
        spec.compression = c.bits == 8 ? 1 : 2;
        // A full random palette keeps the indices comparable. With only black and white the image
        // would come back as bilevel, and the unpacking below would not fit it.
        spec.palette = randomPalette(1 << c.bits, 3);
        spec.data = c.data;
        Image back;
        // Success is expected even where the data stops early or moves out of the image. Pixels
        // that were not written must read as index 0.
        ASSERT_EQ(readBmp(zftest::buildBmp(spec), back, 1), ZF_OK);
        for (int32_t k = 0; k < c.height; ++k) {
            const uint8_t* row = back.row(c.height - 1 - k);
            for (int32_t x = 0; x < c.width; ++x) {
                const int got = c.bits == 8 ? row[x] : (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
                EXPECT_EQ(got, c.rows[static_cast<size_t>(k)][static_cast<size_t>(x)])
                    << "row " << k << " x " << x;
            }
        }
    }
}

// Palettes map to the smallest exact type; indices past the colour count
// become 0.
TEST(BmpRead, PaletteTypes) {
    const Rgb black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255};
    // 0xA0 holds the pixels 1, 0, 1. With white first they invert to 0, 1, 0, which packs to 0x40
    // with the unused bits left zero. With red and blue they widen to one nibble each, giving
    // 0x10, 0x10. In the 4-bit case with two entries, the indices 0, 1, 2 become 0, 1, 0 and again
    // pack to 0x40.
    struct Case {
        const char* name;
        int bpp;
        std::vector<Rgb> palette;
        uint32_t colorsUsed;
        std::vector<uint8_t> row;  // stored row
        int32_t type;
        std::vector<uint8_t> pixels;  // read back, packed
    } const cases[] = {
        {"black and white", 1, {black, white}, 0, {0xA0, 0, 0, 0}, ZF_TYPE_BILEVEL, {0xA0}},
        {"white and black inverts", 1, {white, black}, 0, {0xA0, 0, 0, 0}, ZF_TYPE_BILEVEL, {0x40}},
        {"two colours widen", 1, {red, blue}, 0, {0xA0, 0, 0, 0}, ZF_TYPE_PALETTE4, {0x10, 0x10}},
        {"one colour used", 1, {red, blue}, 1, {0xA0, 0, 0, 0}, ZF_TYPE_PALETTE4, {0x00, 0x00}},
        {"4-bit ramp is grey",
         4,
         greyPalette(16, 17),
         0,
         {0x3F, 0x70, 0, 0},
         ZF_TYPE_GREY4,
         {0x3F, 0x70}},
        {"4-bit with two entries",
         4,
         {black, white},
         2,
         {0x01, 0x23, 0, 0},
         ZF_TYPE_BILEVEL,
         {0x40}},
        {"8-bit ramp is grey", 8, greyPalette(256, 1), 0, {9, 200, 0, 0}, ZF_TYPE_GREY8, {9, 200}},
        {"255 greys are a palette",
         8,
         greyPalette(255, 1),
         255,
         {9, 255, 0, 0},
         ZF_TYPE_PALETTE8,
         {9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.bpp = c.bpp;
        // Three pixels leave part of the last byte unused at 1 and 4 bits, so the comparison also
        // covers the filler bits.
        spec.width = c.bpp == 8 ? 2 : 3;
        spec.palette = c.palette;
        // A count of 0 stands for the full palette of that bit depth.
        spec.colorsUsed = c.colorsUsed;
        spec.data = c.row;
        Image back;
        ASSERT_EQ(readBmp(zftest::buildBmp(spec), back), ZF_OK);
        EXPECT_EQ(back.type, c.type);
        EXPECT_EQ(back.pixels, c.pixels);
    }

    // A data offset inside the palette cuts it short: entries past it are black.
    BmpSpec spec;
    spec.bpp = 8;
    spec.width = 2;
    spec.palette = randomPalette(256, 7);
    spec.data = {3, 1, 0, 0};
    std::vector<uint8_t> bytes = zftest::buildBmp(spec);
    const uint32_t offset = 14 + 40 + 4 * 2;  // two entries
    // The offset field takes four bytes from byte 10, low byte first. The new value is 62, and the
    // upper two bytes are already zero because the old offset was small as well.
    bytes[10] = static_cast<uint8_t>(offset), bytes[11] = static_cast<uint8_t>(offset >> 8);
    // The pixel row now overwrites what was the third palette entry, and the resize drops
    // everything after it.
    std::memcpy(&bytes[offset], spec.data.data(), 4);
    bytes.resize(offset + 4);
    Image back;
    ASSERT_EQ(readBmp(bytes, back), ZF_OK);
    EXPECT_EQ(back.type, ZF_TYPE_PALETTE8);
    EXPECT_EQ(back.pixels, (std::vector<uint8_t>{0, 1}));  // index 3 is past the two colours
    // Byte 3 is the red of entry 1, the last entry before the cut.
    EXPECT_EQ(back.palette[3], spec.palette[1][0]);
    EXPECT_EQ(back.palette[6], 0);
}

TEST(BmpRead, Resolutions) {
    // Pixels per metre times 0.0254 gives dpi, rounded: 11811 gives 299.9994 and so 300. Zero and
    // negative values fall back to 96. A tiny value is raised to 1, and a huge one is capped at
    // 65535.
    struct Case {
        int32_t ppm;
        int32_t dpi;
    } const cases[] = {{0, 96},     {-5, 96}, {3780, 96},        {11811, 300},
                       {7874, 200}, {1, 1},   {INT32_MAX, 65535}};
    for (const Case& c : cases) {
        BmpSpec spec;
        spec.bpp = 24;
        spec.xppm = c.ppm;
        // The vertical value stays fixed at 100 dpi while the horizontal one varies, which shows
        // that the axes are converted separately.
        spec.yppm = 3937;
        spec.data = {1, 2, 3, 0};
        Image back;
        ASSERT_EQ(readBmp(zftest::buildBmp(spec), back), ZF_OK);
        EXPECT_EQ(back.xDpi, c.dpi) << c.ppm;
        EXPECT_EQ(back.yDpi, 100);
    }
}

// Hostile headers give CORRUPT, LIMIT or UNSUPPORTED at open, never a crash
// or a huge allocation.
TEST(BmpRead, HostileHeaders) {
    // The run-length size case is just over its limit: 32768 * 32769 is 1073774592, which is 32768
    // more than 1 GiB. INT32_MIN has no positive counterpart in 32 bits, so that height cannot
    // simply be negated. Compression 3 means bit fields except in the 64-byte OS/2 header, where
    // it means Huffman coding.
    struct Case {
        const char* name;
        int32_t width, height;
        int bpp;
        uint32_t compression, headerSize;
        int32_t expected;
    } const cases[] = {
        {"width 0", 0, 1, 8, 0, 40, ZF_E_CORRUPT},
        {"negative width", -4, 1, 8, 0, 40, ZF_E_CORRUPT},
        {"height 0", 4, 0, 8, 0, 40, ZF_E_CORRUPT},
        {"height INT32_MIN", 4, INT32_MIN, 8, 0, 40, ZF_E_CORRUPT},
        {"width near 2^31", INT32_MAX, 1, 1, 0, 40, ZF_E_LIMIT},
        {"height near 2^31", 1, -INT32_MAX, 24, 0, 40, ZF_E_LIMIT},
        {"run-length page over 1 GiB", 32768, 32769, 8, 1, 40, ZF_E_LIMIT},
        {"rows past the end", 4000, 4000, 24, 0, 40, ZF_E_CORRUPT},
        {"bpp 3", 4, 1, 3, 0, 40, ZF_E_CORRUPT},
        {"bpp 64", 4, 1, 64, 0, 40, ZF_E_CORRUPT},
        {"RLE8 at 4 bpp", 4, 1, 4, 1, 40, ZF_E_CORRUPT},
        {"RLE4 at 8 bpp", 4, 1, 8, 2, 40, ZF_E_CORRUPT},
        {"bit fields at 24 bpp", 4, 1, 24, 3, 40, ZF_E_CORRUPT},
        {"embedded JPEG", 4, 1, 24, 4, 40, ZF_E_UNSUPPORTED},
        {"embedded PNG", 4, 1, 24, 5, 40, ZF_E_UNSUPPORTED},
        {"unknown compression", 4, 1, 24, 7, 40, ZF_E_CORRUPT},
        {"run-length top-down", 4, -1, 8, 1, 40, ZF_E_CORRUPT},
        {"OS/2 Huffman", 4, 1, 1, 3, 64, ZF_E_UNSUPPORTED},
        {"header size 11", 4, 1, 8, 0, 11, ZF_E_CORRUPT},
        {"header size 200", 4, 1, 8, 0, 200, ZF_E_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.bpp = c.bpp;
        spec.compression = c.compression;
        // Header sizes outside 12 to 124 are built as a 40-byte header, and only the size field is
        // patched afterwards.
        spec.headerSize = c.headerSize < 12 || c.headerSize > 124 ? 40 : c.headerSize;
        spec.data.assign(64, 0);
        std::vector<uint8_t> bytes = zftest::buildBmp(spec);
        // Byte 14 is the low byte of the header size. Patching it alone is enough, since 11, 40
        // and 200 all fit in one byte.
        if (spec.headerSize != c.headerSize) bytes[14] = static_cast<uint8_t>(c.headerSize);
        Image back;
        EXPECT_EQ(readBmp(bytes, back), c.expected);
    }

    BmpSpec spec;
    spec.bpp = 24;
    spec.width = 2;
    // Two 24-bit pixels take 6 bytes, and the two zeros pad the row to 8.
    spec.data = {1, 2, 3, 4, 5, 6, 0, 0};
    const std::vector<uint8_t> good = zftest::buildBmp(spec);
    // Each call patches a fresh copy of the good file, so the damage from one check does not reach
    // the next. The value is written as four bytes, low byte first.
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    Image back;
    EXPECT_EQ(readBmp(patched(10, 0x7FFFFFF0), back), ZF_E_CORRUPT);  // data offset past the end
    EXPECT_EQ(readBmp(patched(10, 20), back), ZF_E_CORRUPT);          // data offset in the header
    // An offset equal to the file size lies within the file's bounds but leaves no bytes for the
    // row.
    EXPECT_EQ(readBmp(patched(10, static_cast<uint32_t>(good.size())), back), ZF_E_CORRUPT);
    EXPECT_EQ(readBmp(patched(14, 124), back), ZF_E_CORRUPT);  // header past the end
    // Sixteen bytes end in the middle of the header size field, which occupies bytes 14 to 17.
    EXPECT_EQ(readBmp(std::vector<uint8_t>(good.begin(), good.begin() + 16), back), ZF_E_CORRUPT);
    // One missing byte is enough for an error; the reader does not fill up a short last row.
    EXPECT_EQ(readBmp(std::vector<uint8_t>(good.begin(), good.end() - 1), back), ZF_E_CORRUPT);

    // Masks that are zero or not contiguous.
    for (uint32_t bad : {0u, 0x0F0Fu}) {
        BmpSpec f;
        f.bpp = 16;
        f.compression = 3;
        // Only the red mask varies; green and blue are ordinary 5-bit fields. 0x0F0F consists of
        // two groups of four bits with a gap between them.
        f.masks[0] = bad, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
        f.data = {0, 0, 0, 0};
        EXPECT_EQ(readBmp(zftest::buildBmp(f), back), ZF_E_CORRUPT) << bad;
    }

    // A colour count far past the file reads only what fits.
    BmpSpec many;
    many.bpp = 8;
    many.colorsUsed = 0xFFFFFFFF;
    // The single pixel uses index 2, the last of these three entries, so it must keep its value
    // and not become 0.
    many.palette = randomPalette(3, 1);
    many.data = {2, 0, 0, 0};
    ASSERT_EQ(readBmp(zftest::buildBmp(many), back), ZF_OK);
    EXPECT_EQ(back.type, ZF_TYPE_PALETTE8);
    EXPECT_EQ(back.pixels, (std::vector<uint8_t>{2}));
}

// A page that is never finished leaves no signature: the file does not open.
TEST(BmpWrite, UnfinishedPageLeavesNoSignature) {
    // Declared outside the block so that the bytes outlive the instance and can be read back after
    // it is gone.
    MemStream file;
    {
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0;
        ASSERT_EQ(ZF_CreateDocument(inst, &doc, ZF_FORMAT_BMP, &token), ZF_OK);
        const Image image = zftest::randomImage(ZF_TYPE_RGB, 4, 4, 3);
        ASSERT_EQ(zftest::startImage(inst, doc, image, 4), ZF_OK);
        // The image is completed but its page is not, so the missing page finish is the only step
        // left out.
        ASSERT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_OK);
        ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);  // without AddPageFinish
    }
    // Some bytes must have been written. Otherwise the error below could come from an empty file
    // instead of the missing signature.
    ASSERT_FALSE(file.bytes.empty());
    Image back;
    // The expected code is FORMAT and not CORRUPT: without its signature the file is not
    // recognised as a BMP at all.
    EXPECT_EQ(readBmp(file.bytes, back), ZF_E_FORMAT);
}

}  // namespace
