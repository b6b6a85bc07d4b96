// GIF: the first image drawn on its logical screen (made through giflib's
// own writer): offsets, clipping, interlace, colour maps, the background;
// truncated files, bombs, progress and the writer's refusals.
#include <gtest/gtest.h>

#include <string>

#include "libcraft.h"
#include "zftest.h"

namespace {

using zftest::GifFrame;
using zftest::GifRgb;
using zftest::GifSpec;
using zftest::Image;
using zftest::Instance;
using zftest::MemStream;

// The red byte steps by 37, an odd number, so modulo 256 no two entries of a map of up to 256
// share a red value and a wrong index shows up as a wrong colour. With seed 1, entry 7 gets red 7
// * 37 + 1 = 260, stored as 4.
std::vector<GifRgb> colours(int n, int seed) {
    std::vector<GifRgb> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        c[static_cast<size_t>(i)] = {uint8_t(i * 37 + seed), uint8_t(255 - i * 11),
                                     uint8_t(i * 5 + 3 * seed)};
    }
    return c;
}

// Fills the frame with pseudo-random indices from 0 to count - 1, row by row; the same seed gives
// the same frame. count must be 1 to 256, as it is a divisor and the indices are bytes.
GifFrame frame(int left, int top, int width, int height, int count, uint32_t seed) {
    GifFrame f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    f.indices.resize(static_cast<size_t>(width * height));
    for (size_t i = 0; i < f.indices.size(); ++i) {
        // Unsigned arithmetic wraps here by definition, so the sequence is the same on every
        // platform. The index comes from the upper half because the low bits of such a generator
        // repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        f.indices[i] = static_cast<uint8_t>((seed >> 16) % count);
    }
    return f;
}

// The screen as R, G, B: the background, then the first frame clipped, its
// indices through its map (local, else global, else grey), indices past the
// map's end as 0.
std::vector<uint8_t> drawn(const GifSpec& s) {
    // Needs at least one frame; later frames have no influence on the expected picture.
    const GifFrame& f = s.frames[0];
    // One zero dimension is enough to give up the screen: the frame's size replaces both
    // dimensions and its offset is dropped. A 13 x 6 frame at (5, 5) on a 0 x 0 screen then fills
    // a 13 x 6 picture from its corner.
    const bool zero = s.width == 0 || s.height == 0;
    const int w = zero ? f.width : s.width, h = zero ? f.height : s.height;
    const int left = zero ? 0 : f.left, top = zero ? 0 : f.top;
    const std::vector<GifRgb>& map = f.colours.empty() ? s.colours : f.colours;
    auto colour = [&](int index) -> GifRgb {
        if (map.empty()) return {uint8_t(index), uint8_t(index), uint8_t(index)};
        // An index past the end falls back to entry 0, which also covers a background index too
        // large for a local map.
        return map[static_cast<size_t>(index) < map.size() ? static_cast<size_t>(index) : 0];
    };
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int index = s.background;
            // Walking the screen rather than the frame does the clipping. A 20 x 11 frame at (40,
            // 35) on a 50 x 40 screen supplies only columns 40 to 49 and rows 35 to 39; its other
            // pixels are never looked up.
            if (x >= left && x < left + f.width && y >= top && y < top + f.height) {
                // The stride is the frame's own width, even where part of each row lies off the
                // screen.
                index = f.indices[static_cast<size_t>((y - top) * f.width + (x - left))];
            }
            const GifRgb c = colour(index);
            rgb.insert(rgb.end(), c.begin(), c.end());
        }
    }
    return rgb;
}

// Each spec goes two ways: through buildGif and the reader, and through drawn(). The results are
// compared as RGB, so a mismatch means a wrong colour on the screen, while the packing of the
// pixels is checked only through the type.
TEST(GifRead, FirstImageOnItsScreen) {
    struct Case {
        const char* name;
        GifSpec spec;
        int32_t type;
    };
    std::vector<Case> cases;
    // The spec is taken by value, so each case keeps its own copy and the blocks below can go on
    // changing s for the next case.
    auto add = [&](const char* name, GifSpec s, int32_t type) {
        cases.push_back({name, std::move(s), type});
    };
    {
        GifSpec s;
        s.width = 40, s.height = 30, s.colours = colours(256, 1);
        s.frames = {frame(0, 0, 40, 30, 256, 1)};
        add("whole screen", s, ZF_TYPE_PALETTE8);
        s.frames[0].interlace = true;
        add("interlaced", s, ZF_TYPE_PALETTE8);
        // Interlaced rows come in four passes: every 8th from row 0, every 8th from row 4, every
        // 4th from row 2, every 2nd from row 1. With 3 rows the second pass is empty and the
        // stored order is 0, 2, 1.
        s.frames[0] = frame(0, 0, 40, 3, 256, 2);
        s.frames[0].interlace = true;
        add("interlaced, 3 rows", s, ZF_TYPE_PALETTE8);
    }
    {
        GifSpec s;
        // A background other than 0 tells a screen filled with the background colour from one
        // merely cleared to index 0.
        s.width = 50, s.height = 40, s.colours = colours(16, 2), s.background = 5;
        s.frames = {frame(7, 9, 20, 11, 16, 3)};
        add("offset frame on the background", s, ZF_TYPE_PALETTE4);
        s.frames = {frame(40, 35, 20, 11, 16, 4)};
        add("frame past the screen's corner", s, ZF_TYPE_PALETTE4);
        // The frame starts at column 60 of a 50-column screen, so the expected picture is entry 5
        // throughout.
        s.frames = {frame(60, 0, 5, 5, 16, 5)};
        add("frame outside the screen", s, ZF_TYPE_PALETTE4);
    }
    {
        GifSpec s;
        s.width = 0, s.height = 0, s.colours = colours(4, 3);
        s.frames = {frame(5, 5, 13, 6, 4, 6)};
        add("screen 0 x 0 takes the frame's size", s, ZF_TYPE_PALETTE4);
    }
    {
        GifSpec s;
        s.width = 12, s.height = 12, s.colours = colours(2, 4);
        // The indices run to 7 while the global map has 2 entries, so only the local map of 8
        // gives the right colours. The second frame has other indices and would show if it were
        // drawn over the first.
        GifFrame f = frame(0, 0, 12, 12, 8, 7);
        f.colours = colours(8, 9);
        s.frames = {f, frame(0, 0, 12, 12, 2, 8)};
        s.graphicsControl = true;
        add("local map, extensions, a second frame", s, ZF_TYPE_PALETTE4);
    }
    {
        GifSpec s;
        s.width = 9, s.height = 5, s.colours = {{0, 0, 0}, {255, 255, 255}};
        s.frames = {frame(0, 0, 9, 5, 2, 9)};
        add("black and white", s, ZF_TYPE_BILEVEL);
        // The same indices under a swapped map: the type stays bilevel, so the comparison in RGB
        // is what catches black and white read the wrong way round.
        s.colours = {{255, 255, 255}, {0, 0, 0}};
        add("white and black", s, ZF_TYPE_BILEVEL);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image back;
        ASSERT_EQ(zftest::readFirstImage(zftest::buildGif(c.spec), ZF_FORMAT_GIF, back, 4, 1),
                  ZF_OK);
        EXPECT_EQ(back.type, c.type);
        // GIF stores no resolution, so the reader has to supply 96.
        EXPECT_EQ(back.xDpi, 96);
        EXPECT_EQ(zftest::expanded(back, false).pixels, drawn(c.spec));
    }
}

// A file without any colour map reads as grey indices; indices past the
// end of the map read as index 0.
TEST(GifRead, ColourMapEdges) {
    GifSpec s;
    s.width = 8, s.height = 4, s.colours = colours(256, 0);
    s.frames = {frame(0, 0, 8, 4, 256, 10)};
    std::vector<uint8_t> bytes = zftest::buildGif(s);
    // Drop the global map: flags at 10, the map's 768 bytes at 13.
    bytes[10] &= 0x7F;
    // The flag and the map's bytes must go together: with only the flag cleared, the reader would
    // take the colours for the blocks that follow the header.
    bytes.erase(bytes.begin() + 13, bytes.begin() + 13 + 768);
    Image back;
    ASSERT_EQ(zftest::readFirstImage(bytes, ZF_FORMAT_GIF, back, 0, 0), ZF_OK);
    EXPECT_EQ(back.type, ZF_TYPE_GREY8);
    // Without a map the stored indices are themselves the grey values, unchanged.
    EXPECT_EQ(back.pixels, s.frames[0].indices);

    // 16 colours in the data, the map cut to its first 8.
    s.colours = colours(16, 1);
    s.frames = {frame(0, 0, 8, 4, 16, 11)};
    bytes = zftest::buildGif(s);
    // The low three bits n of the flags mean a map of 2^(n + 1) entries, so 2 declares 8 where the
    // 16-colour map had 3.
    bytes[10] = static_cast<uint8_t>((bytes[10] & ~7) | 2);
    // At 3 bytes an entry, bytes 24 to 47 of the map are entries 8 to 15. The image data is left
    // alone, so it can still hold indices up to 15.
    bytes.erase(bytes.begin() + 13 + 24, bytes.begin() + 13 + 48);
    ASSERT_EQ(zftest::readFirstImage(bytes, ZF_FORMAT_GIF, back, 0, 0), ZF_OK);
    EXPECT_EQ(back.type, ZF_TYPE_PALETTE4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const int index = s.frames[0].indices[static_cast<size_t>(y * 8 + x)];
            // Two pixels share a byte, the even column in the high half: column 5 is the low half
            // of byte 2.
            EXPECT_EQ((back.row(y)[x / 2] >> (x % 2 ? 0 : 4)) & 15, index < 8 ? index : 0);
        }
    }
}

// Truncated data and a missing image are corrupt; a screen or a frame
// beyond the limits is refused before anything is decoded.
TEST(GifRead, Refusals) {
    GifSpec s;
    s.width = 30, s.height = 30, s.colours = colours(16, 1);
    s.frames = {frame(0, 0, 30, 30, 16, 1)};
    const std::vector<uint8_t> whole = zftest::buildGif(s);
    // The cut takes the trailer and the tail of the image data but leaves the headers whole, so
    // the file opens and fails only when its pixels are read.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 40);
    // Keeps the 13 header bytes and the map of 16 * 3 = 48 bytes; the trailer byte added next ends
    // the file properly, with no image in it.
    std::vector<uint8_t> noImage(whole.begin(), whole.begin() + 13 + 48);
    noImage.push_back(0x3B);
    std::vector<uint8_t> hugeScreen = whole;
    hugeScreen[6] = hugeScreen[7] = hugeScreen[8] = hugeScreen[9] = 0xFF;
    GifSpec big = s;
    big.frames = {frame(0, 0, 1, 1, 16, 1)};
    std::vector<uint8_t> hugeFrame = zftest::buildGif(big);
    // The image descriptor after the map: 0x2C, left, top, width, height.
    const size_t desc = 13 + 48;
    ASSERT_EQ(hugeFrame[desc], 0x2C);
    // Width and height are two bytes each, so both become 0xEAEA = 60138, the rough 60000 of the
    // case name. The data still holds a single pixel: the declared size alone must cause the
    // refusal.
    hugeFrame[desc + 5] = hugeFrame[desc + 6] = hugeFrame[desc + 7] = hugeFrame[desc + 8] = 0xEA;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // read counts only where open is ZF_OK; the 0 in the other rows is never compared.
        int32_t open, read;
    } const cases[] = {
        {"cut in the data", cut, ZF_OK, ZF_E_CORRUPT},
        {"no image", noImage, ZF_E_CORRUPT, 0},
        {"65535 x 65535 screen", hugeScreen, ZF_E_LIMIT, 0},
        {"60000 x 60000 frame", hugeFrame, ZF_E_LIMIT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemStream file(c.bytes);
        Instance inst;
        int32_t doc = 0, format = 0;
        ZF_IMAGEINFO_S info;
        ASSERT_EQ(zftest::openPage(inst, file, 1, doc, format, info), c.open);
        if (c.open != ZF_OK) continue;
        Image back;
        EXPECT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), c.read);
        ZF_CloseDocument(inst, doc);
    }
}

// The frame is decoded at ReadStart with progress to 100; answer 1 cancels.
TEST(GifRead, ProgressOfTheDecode) {
    GifSpec s;
    s.width = 64, s.height = 300, s.colours = colours(256, 2);
    s.frames = {frame(0, 0, 64, 300, 256, 3)};
    MemStream file(zftest::buildGif(s));
    for (int32_t stop : {0, 1}) {
        // The recorder's list and answer are shared by all tests that use it, so both are set
        // before each run; old entries would spoil the counts below.
        zftest::progressSeen.clear();
        zftest::progressAnswer = stop;
        Instance inst;
        ASSERT_EQ(ZF_SetProgressFunc(inst, zftest::recordProgress), ZF_OK);
        int32_t doc = 0, format = 0;
        ZF_IMAGEINFO_S info;
        ASSERT_EQ(zftest::openPage(inst, file, 1, doc, format, info), ZF_OK);
        Image back;
        const int32_t r = zftest::readImage(inst, doc, 1, 0, 0, back);
        if (stop) {
            EXPECT_EQ(r, ZF_E_CANCELLED);
            // The first report is answered with 1 and no second one may follow.
            EXPECT_EQ(zftest::progressSeen.size(), 1u);
        } else {
            EXPECT_EQ(r, ZF_OK);
            // 300 rows yield one report for each percentage, not one for each row.
            EXPECT_EQ(zftest::progressSeen.size(), 101u);  // 0 to 100
            EXPECT_EQ(zftest::progressSeen.back(), 100);
        }
        ZF_CloseDocument(inst, doc);
    }
}

// Written as GIF87a with a map of 2, 16 or 256 entries; a 24-bit page and a
// page wider than GIF's 16-bit fields are refused.
TEST(GifWrite, MapsAndRefusals) {
    const struct {
        int32_t type;
        uint8_t mapBits;
    } kinds[] = {{ZF_TYPE_BILEVEL, 1}, {ZF_TYPE_GREY4, 4}, {ZF_TYPE_PALETTE8, 8}};
    for (const auto& k : kinds) {
        MemStream file;
        ASSERT_EQ(
            zftest::writeDocument(file, ZF_FORMAT_GIF, {zftest::randomImage(k.type, 5, 3, 1)}),
            ZF_OK);
        EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.begin() + 6), "GIF87a");
        // The mask keeps the global map flag and the three size bits and ignores the bits between.
        // For 16 entries mapBits is 4 and the expected value 0x80 | 3 = 0x83.
        EXPECT_EQ(file.bytes[10] & 0x87, 0x80 | (k.mapBits - 1));
    }
    // A width of 65536 is one more than a 16-bit field can hold.
    struct Case {
        int32_t type, width;
        int32_t result;
    } const cases[] = {{ZF_TYPE_RGB, 5, ZF_E_TYPE}, {ZF_TYPE_GREY8, 65536, ZF_E_LIMIT}};
    for (const Case& c : cases) {
        MemStream file;
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, n = 0;
        ASSERT_EQ(ZF_CreateDocument(inst, &doc, ZF_FORMAT_GIF, &token), ZF_OK);
        ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
        Image image;
        // No pixels are set, since the refusal is due at ZF_AddImage, before any strip is written.
        image.type = c.type, image.width = c.width, image.height = 1;
        ZF_IMAGEINFO_S rec = zftest::recordOf(image);
        EXPECT_EQ(ZF_AddImage(inst, doc, &rec, &n), c.result) << c.type;
        ZF_CloseDocument(inst, doc);
    }
}

}  // namespace
