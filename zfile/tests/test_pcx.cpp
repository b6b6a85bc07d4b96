// PCX reading: every plane layout and its type, runs across line ends,
// short data and hostile headers.
#include <gtest/gtest.h>

#include <cstring>

#include "craft.h"
#include "zftest.h"

namespace {

using zftest::Image;
using zftest::Instance;
using zftest::MemStream;
using zftest::PcxSpec;

// Opening and reading report through one status, so a failure seen here does not tell which step
// refused. With the default strip of 1, each row is read by itself.
int32_t readPcx(const std::vector<uint8_t>& bytes, Image& out, int32_t strip = 1) {
    return zftest::readFirstImage(bytes, ZF_FORMAT_PCX, out, strip, 2);
}

// Puts the given bytes at the front and fill in the rest. first may hold at most 48 bytes, as the
// copy has no bound of its own.
std::array<uint8_t, 48> headerPalette(std::initializer_list<uint8_t> first, uint8_t fill) {
    std::array<uint8_t, 48> p{};
    p.fill(fill);
    std::copy(first.begin(), first.end(), p.begin());
    return p;
}

TEST(PcxRead, Layouts) {
    std::array<uint8_t, 48> ramp{};
    // Entry i is grey i * 17, so entry 5 is 85, 85, 85 and entry 15 is 255. This even ramp is what
    // lets the four-plane case come back as GREY4 rather than as a palette.
    for (int i = 0; i < 48; ++i) ramp[static_cast<size_t>(i)] = static_cast<uint8_t>((i / 3) * 17);
    const auto zero = headerPalette({}, 0);
    // Sixteen equal entries form no ramp, so images with this header stay palette images.
    const auto colours = headerPalette({}, 0x37);
    struct Case {
        const char* name;
        int bpp, planes, width;
        std::array<uint8_t, 48> header;
        bool endPalette;
        std::vector<std::vector<uint8_t>> lines;  // one row, plane by plane
        // For one plane of one bit the palette decides the type, and bilevel output has 1 as
        // white. With white as entry 0 the five pixels 10101 of 0xA8 turn into 01010, which is
        // 0x50 with the padding bits left at 0.
        int32_t type;
        // Plane 0 gives the lowest bit of an index. In the three-plane case 0xA0, 0x60, 0xC0 have
        // top bits 1, 0, 1, index 5; the next bits 0, 1, 1 give 6 and then 1, 1, 0 give 3, packed
        // as 0x56 0x30.
        std::vector<uint8_t> pixels;
    } const cases[] = {
        {"mono, zero palette", 1, 1, 5, zero, false, {{0xA8}}, ZF_TYPE_BILEVEL, {0xA8}},
        {"mono, black and white",
         1,
         1,
         5,
         headerPalette({0, 0, 0, 255, 255, 255}, 9),
         false,
         {{0xA8}},
         ZF_TYPE_BILEVEL,
         {0xA8}},
        {"mono, white and black",
         1,
         1,
         5,
         headerPalette({255, 255, 255, 0, 0, 0}, 9),
         false,
         {{0xA8}},
         ZF_TYPE_BILEVEL,
         {0x50}},
        {"mono, two colours",
         1,
         1,
         5,
         headerPalette({255, 0, 0, 0, 0, 255}, 0),
         false,
         {{0xA8}},
         ZF_TYPE_PALETTE4,
         {0x10, 0x10, 0x10}},
        {"eight colours in 3 planes",
         1,
         3,
         3,
         colours,
         false,
         {{0xA0}, {0x60}, {0xC0}},
         ZF_TYPE_PALETTE4,
         {0x56, 0x30}},
        {"16 greys in 4 planes",
         1,
         4,
         2,
         ramp,
         false,
         {{0x80}, {0x40}, {0xC0}, {0x00}},
         ZF_TYPE_GREY4,
         {0x56}},
        {"16 colours in 4 planes",
         1,
         4,
         2,
         colours,
         false,
         {{0x80}, {0x40}, {0xC0}, {0xC0}},
         ZF_TYPE_PALETTE4,
         {0xDE}},
        {"2 bits", 2, 1, 3, colours, false, {{0x1B}}, ZF_TYPE_PALETTE4, {0x01, 0x20}},
        {"4 bits", 4, 1, 3, colours, false, {{0x3F, 0x70}}, ZF_TYPE_PALETTE4, {0x3F, 0x70}},
        {"8 bits, end palette", 8, 1, 2, zero, true, {{9, 200}}, ZF_TYPE_PALETTE8, {9, 200}},
        {"8 bits, no end palette", 8, 1, 2, zero, false, {{9, 200}}, ZF_TYPE_GREY8, {9, 200}},
        {"RGB", 8, 3, 2, zero, false, {{1, 2}, {3, 4}, {5, 6}}, ZF_TYPE_RGB, {1, 3, 5, 2, 4, 6}},
        {"RGB and alpha",
         8,
         4,
         2,
         zero,
         false,
         {{1, 2}, {3, 4}, {5, 6}, {7, 8}},
         ZF_TYPE_RGB,
         {1, 3, 5, 2, 4, 6}},
    };
    // The same rows are stored both ways and must give the same pixels, so a failure in one pass
    // only points at the run decoding or at the raw path.
    for (bool compressed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (compressed ? "" : ", uncompressed"));
            PcxSpec spec;
            spec.width = c.width;
            spec.bpp = c.bpp;
            spec.planes = c.planes;
            spec.compressed = compressed;
            spec.headerPalette = c.header;
            spec.endPalette = c.endPalette;
            for (int i = 0; i < 768; ++i)
                spec.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
            spec.lines = c.lines;
            Image back;
            ASSERT_EQ(readPcx(zftest::buildPcx(spec), back), ZF_OK);
            EXPECT_EQ(back.type, c.type);
            EXPECT_EQ(back.pixels, c.pixels);
            if (c.type == ZF_TYPE_PALETTE8) {
                EXPECT_EQ(back.palette, spec.palette);
            }
            // The header comparison leaves out the mono image with two colours, which is also
            // PALETTE4 but has its own palette.
            if (c.type == ZF_TYPE_PALETTE4 && c.header == colours) {
                EXPECT_EQ(back.palette[9], 0x37);  // entry 3, inside every count
            }
        }
    }
}

TEST(PcxRead, UnreadLayouts) {
    for (auto [bpp, planes] : {std::pair{2, 4}, {4, 4}, {8, 2}, {1, 2}, {2, 3}}) {
        PcxSpec spec;
        spec.bpp = bpp;
        spec.planes = planes;
        // One row with a single zero byte for each plane, so that the layout is what gets refused.
        spec.lines.assign(static_cast<size_t>(planes), {0});
        Image back;
        EXPECT_EQ(readPcx(zftest::buildPcx(spec), back), ZF_E_UNSUPPORTED) << bpp << "x" << planes;
    }
}

// Runs cross line and plane ends, a run of 0 holds nothing, and data short
// of the last row fails that strip.
TEST(PcxRead, RunsAcrossLinesAndShortData) {
    PcxSpec spec;
    // The fourth byte of each line is padding; it uses up decoded data but never reaches the
    // caller.
    spec.width = 3;  // 4 bytes per line
    spec.height = 3;
    spec.bpp = 8;
    std::vector<uint8_t> bytes = zftest::buildPcx(spec);
    // 0xC0 0x55 is the run of 0, 0xC6 0x07 gives six 7s, 0x01 and 0x02 stand for themselves and
    // 0xC2 0x09 gives two 9s. Split into lines of 4 that is 7 7 7 7, then 7 7 1 2, then 9 9 with
    // two bytes lacking.
    const std::vector<uint8_t> data = {0xC0, 0x55, 0xC6, 0x07, 0x01, 0x02, 0xC2, 0x09};
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Row 3 would need 2 more bytes: reading it fails, the rows before read.
    MemStream file(bytes);
    Instance inst;
    int32_t doc = 0, format = 0;
    ZF_IMAGEINFO_S info;
    ASSERT_EQ(zftest::openPage(inst, file, 1, doc, format, info), ZF_OK);
    ASSERT_EQ(ZF_ImageReadStart(inst, doc, 1, 0, 3), ZF_OK);
    uint8_t rows[2][3];
    ASSERT_EQ(ZF_ImageReadStrip(inst, doc, 2, rows), ZF_OK);
    EXPECT_EQ(std::vector<uint8_t>(rows[0], rows[0] + 3), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(std::vector<uint8_t>(rows[1], rows[1] + 3), (std::vector<uint8_t>{7, 7, 1}));
    // Starts as ones so that the zeros expected below prove the failed strip cleared its row,
    // without passing on the two 9s it had decoded.
    uint8_t last[3] = {1, 1, 1};
    EXPECT_EQ(ZF_ImageReadStrip(inst, doc, 1, last), ZF_E_CORRUPT);
    EXPECT_EQ(std::vector<uint8_t>(last, last + 3), (std::vector<uint8_t>{0, 0, 0}));
    // After the failed strip another one is a call in the wrong state, yet the read can still be
    // finished normally.
    EXPECT_EQ(ZF_ImageReadStrip(inst, doc, 1, last), ZF_E_STATE);
    EXPECT_EQ(ZF_ImageReadFinish(inst, doc), ZF_OK);

    Image back;
    // With all three rows in one strip, the short last row fails the whole read.
    EXPECT_EQ(readPcx(bytes, back, 3), ZF_E_CORRUPT);
}

TEST(PcxRead, HostileHeaders) {
    PcxSpec spec;
    spec.width = 4;
    spec.bpp = 8;
    spec.lines = {{1, 2, 3, 4}};
    const std::vector<uint8_t> good = zftest::buildPcx(spec);
    // The header with 16-bit words (offset, value) changed.
    auto patched = [&](std::initializer_list<std::pair<size_t, uint16_t>> words) {
        std::vector<uint8_t> b = good;
        // Words are stored low byte first: {66, 3} writes 3 at offset 66 and 0 at 67.
        for (auto [at, v] : words)
            b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
        return b;
    };
    // Xmax and Ymax are inclusive, hence 65534 for a width of 65535. Bytes per line is raised
    // along with them, or the file would be refused as corrupt for its short lines before its size
    // mattered.
    std::vector<uint8_t> huge = patched({{8, 65534}, {10, 65535}, {66, 65535}});
    huge[65] = 3;  // 65535 x 65536 RGB pixels
    struct Case {
        const char* name;
        // The PCX header is 128 bytes long: a copy of 100 bytes ends inside it, while one of 128
        // has a complete header and not a single byte of pixels.
        std::vector<uint8_t> bytes;
        int32_t expected;
    } const cases[] = {
        {"Xmax below Xmin", patched({{4, 9}}), ZF_E_CORRUPT},
        {"Ymax below Ymin", patched({{6, 1}}), ZF_E_CORRUPT},
        {"line shorter than the width", patched({{66, 3}}), ZF_E_CORRUPT},
        {"12 GiB of pixels", huge, ZF_E_LIMIT},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 100), ZF_E_CORRUPT},
        {"no data", std::vector<uint8_t>(good.begin(), good.begin() + 128), ZF_E_CORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image back;
        EXPECT_EQ(readPcx(c.bytes, back), c.expected);
    }
}

}  // namespace
