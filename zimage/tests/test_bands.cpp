// The converting get stream and its band renderer: a descriptor that asks
// for nothing, reduced bilevel pages in grey, ordered dither and diffusion
// across bands, bilevel pages shown deeper with a tone map, clipping,
// bottom-up reading and the ends of the image.
#include <gtest/gtest.h>
#include <pixmill/floyd.h>

#include <algorithm>

#include "zibands.h"
#include "zicall.h"
#include "zilibimage.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

using zitest::fill;
using zitest::libraryOf;
using zitest::pagePixel;
using zitest::readLines;
using Bytes = std::vector<uint8_t>;

// Lines are padded to whole 32-bit words: the bits are rounded up to a multiple of 32 and turned
// into bytes. 37 pixels of 8 bits give (296 + 31) / 32 = 10 words, so 40 bytes; 200 pixels of 4
// bits give 25 words, so 100 bytes.
uint32_t lineBytes(ZI_ImageType type, uint32_t width) {
    return (ZiTypeBits(type) * width + 31) / 32 * 4;
}

class BandTest : public zitest::InstanceTest {
  protected:
    PxmContext* ctx() { return ZiFind<ZiInstance>(inst)->Context(); }
    ZI_Handle page(ZI_ImageType type, uint32_t w, uint32_t h) {
        const ZI_Handle image = makeImage(type, w, h);
        // The value handed to fill is one sample of one plane, so a 24-bit page is filled with
        // 8-bit samples, plane by plane, instead of with its whole pixel depth.
        const uint32_t bits = type == ZI_TYPE_RGB24 ? 8 : ZiTypeBits(type);
        fill(image, [&](uint32_t x, uint32_t y, int p) { return pagePixel(x, y, p, bits); });
        return image;
    }
    static ZI_GetDescriptor descriptor(ZI_ImageType type, uint32_t dw, uint32_t dh,
                                       uint32_t options = 0) {
        // Value initialisation leaves the offsets, the tone map and the colour chain at zero, so a
        // test sets just the fields it is about.
        ZI_GetDescriptor d{};
        d.targetType = type;
        d.options = options;
        // The sub-rectangle starts out as the whole display; tests that want a part change x, y,
        // width and height afterwards and keep the display size, and with it the scale.
        d.displayWidth = d.width = dw;
        d.displayHeight = d.height = dh;
        return d;
    }
    // Every line of the descriptor's sub-rectangle, in requests of chunk.
    Bytes render(ZI_Handle image, const ZI_GetDescriptor& d, uint32_t bandLines,
                 ZI_StreamFlags flags = 0, uint32_t chunk = 5) {
        ZI_Handle stream = 0;
        // Uses the requested width, limited to the display but not to what remains right of x. A
        // rectangle of 30 at x 40 of a 50 wide display therefore still has 32-byte lines, although
        // 10 pixels of each are filled.
        const uint32_t bpl = lineBytes(d.targetType, std::min(d.width, d.displayWidth));
        EXPECT_EQ(ZI_GetStart(inst, image, flags, bpl, bandLines, &d, &stream), ZI_OK);
        // EXPECT does not leave the function, so a refused start returns no lines here, and the
        // caller's comparison fails instead of reading from handle 0.
        if (!stream) return {};
        ZI_Result result = ZI_OK;
        Bytes lines = readLines(stream, bpl, d.height, chunk, &result);
        EXPECT_EQ(result, ZI_OK);
        EXPECT_EQ(ZI_GetFinish(stream), ZI_OK);
        return lines;
    }
    // The lines of a plain stream on the image.
    Bytes plain(ZI_Handle image, ZI_StreamFlags flags = 0) {
        const ZI_ImageType type = ZI_GetImageType(inst, image);
        // Interleaved colour takes three bytes a pixel, padded to words: 37 pixels are 111 bytes,
        // so 112.
        const uint32_t bpl = type == ZI_TYPE_RGB24 && !(flags & ZI_STREAM_PLANAR)
                                 ? (3 * ZI_GetWidth(inst, image) + 3) / 4 * 4
                                 : lineBytes(type, ZI_GetWidth(inst, image));
        ZI_Handle stream = 0;
        EXPECT_EQ(ZI_GetStart(inst, image, flags, bpl, 0, nullptr, &stream), ZI_OK);
        ZI_Result result = ZI_OK;
        Bytes lines = readLines(stream, bpl, ZI_GetHeight(inst, image), 64, &result);
        EXPECT_EQ(result, ZI_OK);
        EXPECT_EQ(ZI_GetFinish(stream), ZI_OK);
        return lines;
    }
    ZI_Handle scaled(ZI_Handle image, uint32_t w, uint32_t h, ZI_ImageType type,
                     uint32_t options) {
        ZI_Handle made = 0;
        EXPECT_EQ(ZI_ScaleAndDepthConv(inst, image, w, h, type, options, &made), ZI_OK);
        return made;
    }
};

TEST_F(BandTest, ADescriptorThatAsksForNothingGivesThePlainLines) {
    // Runs through the image types by number; 6 is the first one that a start refuses as a target.
    for (ZI_ImageType type = 0; type <= 5; ++type) {
        for (ZI_StreamFlags flags : {0u, 1u | 4u, 2u | 16u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " flags " << flags);
            const ZI_Handle image = page(type, 37, 11);
            ZI_GetDescriptor d = descriptor(type, 37, 11);
            const uint32_t bpl = type == ZI_TYPE_RGB24 ? 112 : lineBytes(type, 37);
            ZI_Handle stream = 0;
            ASSERT_EQ(ZI_GetStart(inst, image, flags, bpl, 4, &d, &stream), ZI_OK);
            ZI_Result result = ZI_OK;
            EXPECT_EQ(readLines(stream, bpl, 11, 3, &result), plain(image, flags));
            EXPECT_EQ(result, ZI_OK);
            // Like a plain stream, lines beyond the image are refused.
            Bytes more(bpl);
            EXPECT_EQ(ZI_Get(stream, more.data(), 1, 1), ZI_ERR_BAD_ARGUMENT);
            EXPECT_EQ(ZI_GetFinish(stream), ZI_OK);
            EXPECT_EQ(ZI_DestroyImage(inst, image), ZI_OK);
        }
    }
}

TEST_F(BandTest, ABilevelPageAtAQuarterInGreyIsOneScaleToGreyInAnyBands) {
    const ZI_Handle bilevel = page(ZI_TYPE_BILEVEL, 800, 1000);
    // The reference is the whole page scaled in one call, so a band that rounds or starts
    // differently from the full picture shows up as a difference.
    const Bytes whole = plain(scaled(bilevel, 200, 250, ZI_TYPE_GREY4, 0));
    const ZI_GetDescriptor d = descriptor(ZI_TYPE_GREY4, 200, 250);
    // 250 lines are no multiple of 16, 7 or 64, so these sizes also end in a short band: with 7
    // there are 35 full bands and one of 5 lines.
    for (uint32_t band : {16u, 1u, 7u, 64u, 0u}) {
        SCOPED_TRACE(band);
        EXPECT_EQ(render(bilevel, d, band), whole);
    }
    // The reduction is kept for the next stream on the page.
    ZiDisplayCache* cache = ZiImage::Find(bilevel)->DisplayCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_NE(cache->Plan(), nullptr);
    // A grey target needed no ordered dither, so that table has not been made; the palette test
    // below finds the opposite pair.
    EXPECT_EQ(cache->DitherTable(), nullptr);

    // Read bottom-up, the same lines come last to first.
    const Bytes up = render(bilevel, d, 16, ZI_STREAM_BOTTOM_UP);
    const uint32_t bpl = lineBytes(ZI_TYPE_GREY4, 200);
    ASSERT_EQ(up.size(), whole.size());
    for (uint32_t y = 0; y < 250; ++y)
        ASSERT_TRUE(std::equal(up.begin() + size_t{y} * bpl, up.begin() + size_t{y + 1} * bpl,
                               whole.begin() + size_t{249 - y} * bpl))
            << "line " << y;

    // A sub-rectangle is the part of the display it covers.
    ZI_GetDescriptor part = d;
    part.x = 64;
    part.y = 100;
    part.width = 80;
    part.height = 50;
    const Bytes lines = render(bilevel, part, 16);
    const uint32_t partBpl = lineBytes(ZI_TYPE_GREY4, 80);
    const ZI_Handle grey = scaled(bilevel, 200, 250, ZI_TYPE_GREY4, 0);
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 80; ++x) {
            // Two pixels share a byte, the left one in the high half: x = 5 is the low half of
            // byte 2.
            const uint8_t byte = lines[size_t{y} * partBpl + x / 2];
            ASSERT_EQ(x % 2 ? byte & 15 : byte >> 4, zitest::pixelAt(grey, 64 + x, 100 + y))
                << x << "," << y;
        }
}

// An ordered dither picks its threshold by pixel position. Each band must therefore continue the
// pattern at its line of the display; starting it again at every band would leave visible seams,
// most of all with bands of 7 or 1.
TEST_F(BandTest, ColourToPaletteByOrderedDitherHasNoSeams) {
    const ZI_Handle colour = page(ZI_TYPE_RGB24, 96, 70);
    for (ZI_ImageType type : {ZI_TYPE_PALETTE8, ZI_TYPE_PALETTE4}) {
        // The first size changes the depth alone, the second also halves the page.
        for (auto [w, h] : {std::pair{96u, 70u}, {48u, 35u}}) {
            SCOPED_TRACE(testing::Message() << type << " at " << w << "x" << h);
            const Bytes whole = plain(scaled(colour, w, h, type, 0));
            for (uint32_t band : {16u, 7u, 1u})
                EXPECT_EQ(render(colour, descriptor(type, w, h, 0), band), whole) << band;
        }
    }
    ZiDisplayCache* cache = ZiImage::Find(colour)->DisplayCache();
    EXPECT_NE(cache->DitherTable(), nullptr);
    EXPECT_EQ(cache->Plan(), nullptr);
}

TEST_F(BandTest, DiffusionToBilevelCarriesItsErrorAcrossBands) {
    const uint32_t w = 61, h = 50;
    const ZI_Handle grey = page(ZI_TYPE_GREY8, w, h);
    // The strip trails by one line: the page with its first line twice.
    const ZI_Handle shifted = makeImage(ZI_TYPE_GREY8, w, h);
    fill(shifted, [&](uint32_t x, uint32_t y, int) { return pagePixel(x, y ? y - 1 : 0, 0, 8); });
    // A tone table that changes nothing, so the library diffuses the grey values as they are.
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
    pixr* diffused = nullptr;
    // The expected picture comes from the library diffusing the page in a single pass, where the
    // error runs on from line to line without a break.
    ASSERT_EQ(pxmFloydGrey8ToBilevel(ctx(), libraryOf(shifted), nullptr, identity, &diffused),
              PXM_OK);
    const ZI_Handle expected = ZiImage::Wrap(ZiFind<ZiInstance>(inst), ZI_TYPE_BILEVEL, 300, 300,
                                             diffused)
                                   ->Handle();
    const Bytes whole = plain(expected);
    const ZI_GetDescriptor d = descriptor(ZI_TYPE_BILEVEL, w, h, ZI_CONV_BIN_DIFFUSE);
    // With bands of 1 the error has to survive every line; 50 is the whole page in one band.
    for (uint32_t band : {16u, 1u, 7u, 50u}) {
        SCOPED_TRACE(band);
        EXPECT_EQ(render(grey, d, band), whole);
        // The diffusion state belongs to the image, not the stream, so a finished stream must have
        // ended it before the next one starts on the same page.
        EXPECT_FALSE(ZiImage::Find(grey)->DiffusionActive());
    }
    // A colour page goes through grey first.
    const ZI_Handle colour = page(ZI_TYPE_RGB24, w, h);
    // The band sizes differ on purpose: the result may depend neither on them nor on whether grey
    // was made beforehand.
    EXPECT_EQ(render(colour, d, 7), render(scaled(colour, w, h, ZI_TYPE_GREY8, 0), d, 16));

    // Without it every band goes through the planner: a threshold.
    EXPECT_EQ(render(grey, descriptor(ZI_TYPE_BILEVEL, w, h, 0), 16),
              plain(scaled(grey, w, h, ZI_TYPE_BILEVEL, 0)));
}

// Reduced into 8-bit grey bands, a bilevel page gives its 4-bit grey bands
// widened to 8 bits (and then mapped) in any bands, either reading
// direction and display sizes whose last band the page's end cuts short;
// at a quarter that is the widened scale to grey of the whole page.
TEST_F(BandTest, ABilevelPageReducedToEightBitGreyIsItsFourBitGreyWidened) {
    const ZI_Handle bilevel = page(ZI_TYPE_BILEVEL, 800, 1000);
    uint8_t map[256];
    // Multiplying by an odd number modulo 256 gives every input its own output, so a wrong grey
    // cannot hide behind the map. A second pass would show too: 255 maps to 252, and 252 to 231.
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>((i * 7 + 3) & 255);
    struct Size {
        uint32_t w, h;
    } sizes[] = {{200, 250}, {301, 333}, {298, 260}, {799, 997}, {13, 17}};
    // The first size is an exact quarter; the others do not divide the page evenly, from almost
    // full size down to about a sixtieth.
    for (const Size& z : sizes) {
        const uint32_t bpl = lineBytes(ZI_TYPE_GREY8, z.w), bpl4 = lineBytes(ZI_TYPE_GREY4, z.w);
        for (uint32_t band : {16u, 1u, 7u, 64u, 0u}) {
            for (const ZI_StreamFlags flags : {0u, uint32_t{ZI_STREAM_BOTTOM_UP}}) {
                // Both depths are read in the same direction, so line y of one belongs to line y
                // of the other even when reading bottom-up.
                const Bytes four = render(bilevel, descriptor(ZI_TYPE_GREY4, z.w, z.h), band, flags);
                ASSERT_EQ(four.size(), size_t{bpl4} * z.h);
                for (const bool withMap : {false, true}) {
                    SCOPED_TRACE(testing::Message() << z.w << " x " << z.h << " bands of " << band
                                                    << " flags " << flags
                                                    << (withMap ? " mapped" : ""));
                    ZI_GetDescriptor d = descriptor(ZI_TYPE_GREY8, z.w, z.h);
                    if (withMap) d.map = map;
                    const Bytes lines = render(bilevel, d, band, flags);
                    ASSERT_EQ(lines.size(), size_t{bpl} * z.h);
                    // Mismatches are counted and reported once per case, since the larger sizes
                    // have close to 800,000 pixels.
                    size_t wrong = 0;
                    for (uint32_t y = 0; y < z.h; ++y)
                        for (uint32_t x = 0; x < z.w; ++x) {
                            const uint8_t byte = four[size_t{y} * bpl4 + x / 2];
                            // Multiplying by 17 repeats the four bits in both halves of the byte,
                            // so 0 to 15 spreads over 0 to 255: 10 becomes 170.
                            const uint8_t v = uint8_t(17 * (x % 2 ? byte & 15 : byte >> 4));
                            wrong += lines[size_t{y} * bpl + x] != (withMap ? map[v] : v);
                        }
                    EXPECT_EQ(wrong, 0u);
                }
            }
        }
    }
    const Bytes whole = plain(
        scaled(scaled(bilevel, 200, 250, ZI_TYPE_GREY4, 0), 200, 250, ZI_TYPE_GREY8, 0));
    EXPECT_EQ(render(bilevel, descriptor(ZI_TYPE_GREY8, 200, 250), 16), whole);
}

TEST_F(BandTest, ABilevelPageShownDeeperGoesThroughGreyAndTakesTheMapOnce) {
    const ZI_Handle bilevel = page(ZI_TYPE_BILEVEL, 40, 30);
    uint8_t map[256];
    // An inverting map makes a double application obvious, because inverting twice gives back the
    // unmapped page.
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(255 - i);
    const ZI_Handle big = scaled(bilevel, 80, 60, ZI_TYPE_GREY8, 0);
    // The reference takes the map after scaling, on the finished 8-bit picture, which it changes
    // in place.
    ZiImage::Find(big)->MapThroughTable(map, nullptr);
    ZI_GetDescriptor d = descriptor(ZI_TYPE_GREY8, 80, 60);
    d.map = map;
    EXPECT_EQ(render(bilevel, d, 16), plain(big));
    // Reduced, through the cached reducer first.
    const ZI_Handle small = scaled(scaled(bilevel, 20, 15, ZI_TYPE_GREY4, 0), 20, 15,
                                   ZI_TYPE_RGB24, 0);
    EXPECT_EQ(render(bilevel, descriptor(ZI_TYPE_RGB24, 20, 15), 4), plain(small));
}

TEST_F(BandTest, TheSubRectangleIsClippedToTheDisplay) {
    const ZI_Handle grey = page(ZI_TYPE_GREY8, 50, 20);
    // Beyond the display: its last column.
    ZI_GetDescriptor d = descriptor(ZI_TYPE_GREY8, 50, 20);
    d.x = 70;
    d.width = 9;
    const Bytes column = render(grey, d, 16, 0, 20);
    // The nine columns asked for set the line length, 12 bytes; the start is pulled back to column
    // 49, so just the first byte of each line is checked.
    ASSERT_EQ(column.size(), 20u * 12);
    for (uint32_t y = 0; y < 20; ++y) EXPECT_EQ(column[12 * y], zitest::pixelAt(grey, 49, y));
    // Reaching past the display's end: up to it.
    d = descriptor(ZI_TYPE_GREY8, 50, 20);
    d.x = 40;
    d.width = 30;
    d.y = 5;
    const Bytes right = render(grey, d, 16, 0, 4);
    // From the corner at 40, 5 the display has 10 columns and 15 lines left, fewer than the 30 and
    // 20 asked for.
    for (uint32_t y = 0; y < 15; ++y)
        for (uint32_t x = 0; x < 10; ++x)
            ASSERT_EQ(right[32 * y + x], zitest::pixelAt(grey, 40 + x, 5 + y)) << x << "," << y;
}

TEST_F(BandTest, TheStreamEndsWithTheImage) {
    const ZI_Handle grey = page(ZI_TYPE_GREY8, 30, 20);
    ZI_GetDescriptor d = descriptor(ZI_TYPE_GREY4, 30, 20);
    const Bytes all = render(grey, d, 16);
    // More lines than remain: those that remain, and the result so far.
    d.y = 12;
    d.height = 8;
    ZI_Handle stream = 0;
    ASSERT_EQ(ZI_GetStart(inst, grey, 0, 16, 0, &d, &stream), ZI_OK);
    // The marker value shows which lines are written: of the 12 requested, 8 remain, and the last
    // four must keep it.
    Bytes lines(16 * 12, 0xEE);
    EXPECT_EQ(ZI_Get(stream, lines.data(), 1, 12), ZI_OK);
    EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + 16 * 8, all.begin() + 16 * 12));
    EXPECT_TRUE(std::all_of(lines.begin() + 16 * 8, lines.end(), [](uint8_t b) { return b == 0xEE; }));
    // Asking again at the end still succeeds, unlike the stream of a descriptor that asks for
    // nothing, which refuses lines beyond the image.
    EXPECT_EQ(ZI_Get(stream, lines.data(), 1, 1), ZI_OK);
    EXPECT_EQ(ZI_GetFinish(stream), ZI_OK);
}

TEST_F(BandTest, StartsRefuseDescriptorsTheyCannotServe) {
    const ZI_Handle grey = page(ZI_TYPE_GREY8, 30, 20);
    ZI_Handle stream = 0;
    struct Case {
        const char* what;
        ZI_GetDescriptor d;
        uint32_t bytesPerLine;
        ZI_Result result;
    } cases[] = {
        {"display of no width", descriptor(ZI_TYPE_GREY8, 0, 20), 32, ZI_ERR_BAD_ARGUMENT},
        {"display of no height", descriptor(ZI_TYPE_GREY8, 30, 0), 32, ZI_ERR_BAD_ARGUMENT},
        {"unknown target type", descriptor(6, 15, 10), 32, ZI_ERR_BAD_ARGUMENT},
        {"lines shorter than the band's", descriptor(ZI_TYPE_RGB24, 15, 10), 44,
         ZI_ERR_BAD_ARGUMENT},
    };
    // The last case is one byte short: 15 colour pixels need 45 bytes and 44 are offered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZI_GetStart(inst, grey, 0, c.bytesPerLine, 0, &c.d, &stream), c.result);
        EXPECT_EQ(stream, 0u);
        // A refused start must leave the instance idle, or the next operation on it would find one
        // still running.
        EXPECT_EQ(ZiFind<ZiInstance>(inst)->progress.operation, ZI_OP_IDLE);
    }
    // The band's lines, not the image's, must fit: a display wider than
    // the image needs longer lines, a narrower one fewer.
    ZI_GetDescriptor narrow = descriptor(ZI_TYPE_GREY8, 8, 5);
    // 8 bytes hold the 8 pixels of the band, though a line of the 30 wide image would need 32.
    ASSERT_EQ(ZI_GetStart(inst, grey, 0, 8, 0, &narrow, &stream), ZI_OK);
    EXPECT_EQ(ZI_GetFinish(stream), ZI_OK);
    ZI_GetDescriptor wide = descriptor(ZI_TYPE_GREY8, 60, 40);
    EXPECT_EQ(ZI_GetStart(inst, grey, 0, 32, 0, &wide, &stream), ZI_ERR_BAD_ARGUMENT);
}

}  // namespace
