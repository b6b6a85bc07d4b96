// Geometric operations through their exports: raster codes against a
// per-pixel model, rotation (sizes, pixel mapping, the mask, in place
// against a new image, failures), clear, crop and the vertical flip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "zicall.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

using zitest::CountingHeap;
using zitest::fill;
using zitest::pixelAt;
using zitest::pixelsOf;
using zitest::ProgressLog;

using GeomTest = zitest::InstanceTest;

// The raster codes' meaning on values whose white is all ones.
uint32_t logic(uint32_t code, uint32_t s, uint32_t d, uint32_t ones) {
    uint32_t v = 0;
    switch (code) {
        case 1: v = s & d; break;
        case 2: v = ~(s & d); break;
        case 3: v = s | d; break;
        case 4: v = ~(s | d); break;
        case 5: v = s ^ d; break;
        case 6: v = ~(s ^ d); break;
        case 7: v = ~s & d; break;
        case 8: v = s | ~d; break;
        case 9: v = s & ~d; break;
        case 10: v = ~s | d; break;
        case 11: v = s; break;
        case 12: v = ~s; break;
        case 13: v = ~d; break;
        case 14: v = 0; break;
        // Code 15 lands here together with any number outside 1-14, so a mistyped code gives white
        // and no error.
        default: v = ones; break;
    }
    // The complements above work on all 32 bits; this cuts them back to the pixel. With s = 0x0F,
    // code 12 gives 0xFFFFFFF0 and then 0xF0 for ones = 255.
    return v & ones;
}

// Bilevel images store black as a set bit: codes 1-10 and the fills act
// on the complemented bits, 11-13 on the stored ones.
uint32_t bilevelModel(uint32_t code, uint32_t s, uint32_t d) {
    // Worked in stored bits: code 1 with s = 1 (black) and d = 0 (white) becomes 0 & 1 = 0 after
    // the complement and 1 when turned back, so black wins. Code 15 gives 1 and is stored as 0, a
    // clear bit for white; code 14 is stored as 1.
    if (code >= 11 && code <= 13) return logic(code, s, d, 1);
    return logic(code, s ^ 1, d ^ 1, 1) ^ 1;
}

TEST_F(GeomTest, RasterCodesFollowTheModelOnBilevelAndGreyImages) {
    // The first column alone, 0x0F over 0x33, holds all four pairs of a source and a destination
    // bit, so no two codes give the same byte there. From the third column on each pair is a
    // complement, where codes such as 1 and 14 agree.
    const uint8_t greySrc[8] = {0x0F, 0xF0, 0x55, 0xFF, 0x00, 0x3C, 0xA5, 0x81};
    const uint8_t greyDst[8] = {0x33, 0x33, 0xAA, 0x00, 0xFF, 0xC3, 0x5A, 0x7E};
    for (uint32_t code = 1; code <= 15; ++code) {
        SCOPED_TRACE(code);
        // Bilevel: the four bit pairs twice over.
        const ZI_Handle bs = makeImage(ZI_TYPE_BILEVEL, 8, 2), bd = makeImage(ZI_TYPE_BILEVEL, 8, 2);
        fill(bs, [](uint32_t x, uint32_t, int) { return x & 1; });
        // With the source bit from x & 1 this gives (s, d) = (0,0), (1,0), (0,1), (1,1) for x = 0
        // to 3. The check below reads row 1, so a transfer that stopped after the first line would
        // show.
        fill(bd, [](uint32_t x, uint32_t, int) { return (x >> 1) & 1; });
        ASSERT_EQ(ZI_BitBlt(inst, bd, bs, 0, 0, code), ZI_OK);
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(pixelAt(bd, x, 1), bilevelModel(code, x & 1, (x >> 1) & 1)) << x;
        // 8-bit grey; code 1 copies a source without mask.
        const ZI_Handle gs = makeImage(ZI_TYPE_GREY8, 8, 1), gd = makeImage(ZI_TYPE_GREY8, 8, 1);
        fill(gs, [&](uint32_t x, uint32_t, int) { return greySrc[x]; });
        fill(gd, [&](uint32_t x, uint32_t, int) { return greyDst[x]; });
        ASSERT_EQ(ZI_BitBlt(inst, gd, gs, 0, 0, code), ZI_OK);
        // For 0x0F over 0x33 the expected byte is therefore 0x0F and not the 0x03 that combining
        // with "and" would give; every other code keeps its own meaning.
        const uint32_t modelCode = code == 1 ? 11 : code;
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(pixelAt(gd, x, 0), logic(modelCode, greySrc[x], greyDst[x], 255)) << x;
        for (ZI_Handle h : {bs, bd, gs, gd}) ZI_DestroyImage(inst, h);
    }
}

TEST_F(GeomTest, RasterCodeExceptions) {
    // White into an 8-bit palette image is index 0; black is 0 too.
    const ZI_Handle palette = makeImage(ZI_TYPE_PALETTE8, 4, 1);
    fill(palette, [](uint32_t, uint32_t, int) { return 77; });
    // The image can be its own source because the result of code 15 depends on neither operand.
    // The 77 put in first makes sure that the zeros come from the call.
    ASSERT_EQ(ZI_BitBlt(inst, palette, palette, 0, 0, 15), ZI_OK);
    EXPECT_EQ(pixelsOf(palette), std::vector<uint32_t>(4, 0));

    // Code 1 into 8 bits through the source's mask; the source stays.
    const ZI_Handle src = makeImage(ZI_TYPE_GREY8, 4, 2), dst = makeImage(ZI_TYPE_GREY8, 4, 2);
    const ZI_Handle mask = makeImage(ZI_TYPE_BILEVEL, 4, 2);
    // Values run from 10 to 17, one for each position, and stay clear of the 200 in the
    // destination, so a pixel tells both whether it was copied and from where.
    fill(src, [](uint32_t x, uint32_t y, int) { return 10 + x + 4 * y; });
    fill(dst, [](uint32_t, uint32_t, int) { return 200; });
    // Set where x + y is odd: (1, 0) must take 11 from the source, while (0, 0) must keep 200.
    fill(mask, [](uint32_t x, uint32_t y, int) { return (x + y) & 1; });
    ASSERT_EQ(ZI_AssignMask(inst, src, mask), ZI_OK);
    // Saved once the mask is assigned and before the transfer, so the later comparison sees a
    // change made by the transfer alone.
    const std::vector<uint32_t> source = pixelsOf(src);
    ASSERT_EQ(ZI_BitBlt(inst, dst, src, 0, 0, 1), ZI_OK);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(dst, x, y), (x + y) & 1 ? 10 + x + 4 * y : 200u);
    EXPECT_EQ(pixelsOf(src), source);

    // Bilevel into 8 bits: 1 paints black, 3 keeps under black and whitens
    // elsewhere, 13-15 need no source, the rest are refused.
    const ZI_Handle bits = makeImage(ZI_TYPE_BILEVEL, 4, 2);
    fill(bits, [](uint32_t x, uint32_t, int) { return x & 1; });
    const uint32_t d = 100;
    for (uint32_t code = 1; code <= 15; ++code) {
        SCOPED_TRACE(code);
        const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 4, 2);
        fill(grey, [&](uint32_t, uint32_t, int) { return d; });
        const bool taken = code == 1 || code == 3 || code >= 13;
        EXPECT_EQ(ZI_BitBlt(inst, grey, bits, 0, 0, code), taken ? ZI_OK : ZI_ERR_PROCESSING);
        for (uint32_t x = 0; x < 4; ++x) {
            const bool black = x & 1;
            // Starting from the untouched value also covers the refused codes: 2 and 4 to 12 must
            // return the error and still leave 100 in the destination.
            uint32_t want = d;
            if (code == 1) want = black ? 0 : d;
            if (code == 3) want = black ? d : 255;
            // The model reads no source for these codes, so 0 is passed. From 100 they give 155
            // for code 13, 0 for code 14 and 255 for code 15.
            if (code >= 13) want = logic(code, 0, d, 255);
            EXPECT_EQ(pixelAt(grey, x, 1), want) << x;
        }
        ZI_DestroyImage(inst, grey);
    }
    // A source smaller than the destination cannot be a mask over it.
    const ZI_Handle big = makeImage(ZI_TYPE_GREY8, 8, 2);
    EXPECT_EQ(ZI_BitBlt(inst, big, bits, 0, 0, 1), ZI_ERR_PROCESSING);

    // Same depths: the source lands at (x, y), clipped to the destination.
    fill(big, [](uint32_t, uint32_t, int) { return 1; });
    // The 4 x 2 source at column 6, row 1 of an 8 x 2 image has only two pixels inside: (6, 1) and
    // (7, 1) take 10 and 11 from its first row. Its other columns and its second row fall outside.
    ASSERT_EQ(ZI_BitBlt(inst, big, src, 6, 1, 11), ZI_OK);
    for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(pixelAt(big, x, 0), 1u);
        EXPECT_EQ(pixelAt(big, x, 1), x >= 6 ? 10 + x - 6 : 1u);
    }
    // The largest 32-bit column: adding the source's 4 columns in 32 bits would wrap round to 3,
    // so clipping must not rest on such a sum. A source that misses the destination counts as
    // success.
    EXPECT_EQ(ZI_BitBlt(inst, big, src, 0xFFFFFFFFu, 0, 11), ZI_OK);
}

TEST_F(GeomTest, BitBltReportsNoOperationAndClearReportsItsOwn) {
    zitest::FakeClock clock(10, 0, 1000);
    ASSERT_EQ(ZI_SetProgressFunc(inst, ProgressLog::callback), ZI_OK);
    const ZI_Handle a = makeImage(ZI_TYPE_GREY8, 4, 4), b = makeImage(ZI_TYPE_GREY8, 4, 4);
    // Emptied after the images are made, so that only what the next calls report is counted.
    ProgressLog::reset();
    ASSERT_EQ(ZI_BitBlt(inst, a, b, 0, 0, 11), ZI_OK);
    EXPECT_TRUE(ProgressLog::calls().empty());
    const ZI_Rect rect = {0, 0, 2, 2};
    ASSERT_EQ(ZI_Clear(inst, a, &rect, nullptr), ZI_OK);
    // One operation is expected to report its own code and then the idle code, in this order and
    // with nothing between them.
    EXPECT_EQ(ProgressLog::codes(), (std::vector<ZI_Operation>{ZI_OP_CLEAR, ZI_OP_IDLE}));
    // Taken off before the fixture tears down, so nothing reports to the log after the test.
    ZI_SetProgressFunc(inst, nullptr);
}

// Where pixel (x, y) of a w x h image lands after a turn by tenths.
struct Turned {
    // Position in the turned image, whose width is h and whose height is w after a quarter turn.
    uint32_t x, y;
};
Turned turned(int32_t tenths, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    switch (tenths) {
        case 900:
        case -2700:
            // The top right pixel (36, 0) of an image 37 wide goes to (0, 37 - 1 - 36) = (0, 0),
            // the top left. A turn by -2700 ends in the same place as one by 900.
            return {y, w - 1 - x};  // counter-clockwise
        case -900:
        case 2700:
            return {h - 1 - y, x};
        // Meant for 1800 and -1800, but it takes every other angle as well, so callers must pass
        // only whole quarter turns.
        default:
            return {w - 1 - x, h - 1 - y};
    }
}

TEST_F(GeomTest, ExactTurnsMapEveryPixelAndTheMaskInPlaceAndIntoANewImage) {
    // Neither 37 nor 70 is a multiple of 8, so bilevel lines end inside a byte both before the
    // turn and after it, when 70 becomes the width.
    const uint32_t w = 37, h = 70;
    for (ZI_ImageType type : {ZI_TYPE_BILEVEL, ZI_TYPE_GREY4, ZI_TYPE_PALETTE8, ZI_TYPE_RGB24}) {
        for (int32_t tenths : {900, 1800, 2700, -900, -1800, -2700}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " angle " << tenths);
            // The largest value of one plane's pixel. For RGB24 the bits of type 2, an 8-bit grey,
            // are asked for, since each of its three planes holds 8 bits; this gives 255, and 15
            // for GREY4.
            const uint32_t ones = (1u << ZiTypeBits(type == ZI_TYPE_RGB24 ? 2 : type)) - 1;
            // Computed from the position, so it can be asked for again after the image has been
            // overwritten. In GREY4, x = 5 and y = 2 give 41 % 16 = 9. The term p makes the planes
            // of RGB24 differ.
            auto value = [&](uint32_t x, uint32_t y, int p) { return (x * 7 + y * 3 + p) % (ones + 1); };
            const ZI_Handle image = makeImage(type, w, h), mask = makeImage(ZI_TYPE_BILEVEL, w, h);
            fill(image, value);
            fill(mask, [](uint32_t x, uint32_t y, int) { return (x * x + y) % 3 == 0; });
            ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
            ZI_Handle made = 0;
            // The new image has to be made first: the next call turns the image itself, and after
            // that both results can be compared. The other way round the new image would be turned
            // twice.
            ASSERT_EQ(ZI_Rotate(inst, image, tenths, &made), ZI_OK);
            EXPECT_EQ(ZI_GetWidth(inst, image), w);  // the image stays
            ASSERT_EQ(ZI_Rotate(inst, image, tenths, nullptr), ZI_OK);
            // The remainder is 900 or -900 for the odd quarters and 0 for 1800 and -1800. In C++
            // it keeps the sign of the angle, so the test is against zero and not against 900.
            const bool quarter = tenths % 1800 != 0;
            EXPECT_EQ(ZI_GetWidth(inst, image), quarter ? h : w);
            EXPECT_EQ(ZI_GetHeight(inst, image), quarter ? w : h);
            EXPECT_EQ(ZI_GetImageType(inst, made), type);
            EXPECT_EQ(pixelsOf(made), pixelsOf(image));
            ZI_Handle madeMask = 0, inPlaceMask = 0;
            ASSERT_EQ(ZI_GetMask(inst, made, &madeMask), ZI_OK);
            ASSERT_EQ(ZI_GetMask(inst, image, &inPlaceMask), ZI_OK);
            ASSERT_NE(madeMask, 0u);
            ASSERT_NE(inPlaceMask, 0u);
            EXPECT_EQ(pixelsOf(madeMask), pixelsOf(inPlaceMask));
            // The loop walks the original positions and looks each one up where it must have
            // landed. Only the image turned in place is read, because the new one was already
            // found equal to it.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const Turned t = turned(tenths, x, y, w, h);
                    for (int p = 0; p < zitest::planesOf(image); ++p)
                        ASSERT_EQ(pixelAt(image, t.x, t.y, p), value(x, y, p)) << x << "," << y;
                    ASSERT_EQ(pixelAt(inPlaceMask, t.x, t.y), (x * x + y) % 3 == 0 ? 1u : 0u);
                }
            // The masks are not destroyed by name: a mask ends with the image that holds it.
            ZI_DestroyImage(inst, image);
            ZI_DestroyImage(inst, made);
        }
    }
}

// An odd quarter turn swaps the axes, so the two resolutions swap too, of
// the image and of its mask, in place and into a new image.
TEST_F(GeomTest, QuarterTurnsSwapTheResolutions) {
    // The expected values fit an angle brought between -180 and 180 degrees and then taken to its
    // nearest quarter, with ties going towards zero. So 450 does not swap and 451 does; 1350
    // counts as 90 degrees and 1351 as 180. 2250 is the same as -1350 and counts as -90, and -2251
    // is the same as 1349. 3500 and -3599 are -10 and 0.1 degrees, with no quarter in them.
    const struct {
        int32_t tenths;
        bool swaps;
    } cases[] = {{900, true},   {-900, true},   {2700, true},   {-2700, true}, {1800, false},
                 {451, true},   {1350, true},   {-1350, true},  {1351, false}, {450, false},
                 {10, false},   {3500, false},  {-3599, false}, {2250, true},  {-2251, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenths);
        const ZI_Handle image = makeImage(ZI_TYPE_BILEVEL, 64, 40);
        const ZI_Handle mask = makeImage(ZI_TYPE_BILEVEL, 64, 40);
        ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
        // Two unequal values make a swap visible. They are set while the mask is already held, so
        // the mask takes them too.
        ASSERT_EQ(ZI_SetResolution(inst, image, 204, 98), ZI_OK);
        const uint32_t x = c.swaps ? 98 : 204, y = c.swaps ? 204 : 98;
        ZI_Handle made = 0;
        ASSERT_EQ(ZI_Rotate(inst, image, c.tenths, &made), ZI_OK);
        ASSERT_EQ(ZI_Rotate(inst, image, c.tenths, nullptr), ZI_OK);
        // All four are read after both calls: the turned image, the new one and the mask of each.
        // A swap done twice or left out on any of them would show as 204 and 98 in the wrong
        // places.
        for (ZI_Handle h : {image, made}) {
            EXPECT_EQ(ZI_GetXResolution(inst, h), x);
            EXPECT_EQ(ZI_GetYResolution(inst, h), y);
            ZI_Handle m = 0;
            ASSERT_EQ(ZI_GetMask(inst, h, &m), ZI_OK);
            EXPECT_EQ(ZI_GetXResolution(inst, m), x);
            EXPECT_EQ(ZI_GetYResolution(inst, m), y);
        }
        ZI_DestroyImage(inst, image);
        ZI_DestroyImage(inst, made);
    }
}

// The row of the darkest pixel of a column.
uint32_t darkestRow(ZI_Handle image, uint32_t x) {
    // The getters do not look at the instance, so 0 will do for it here.
    const bool bilevel = ZI_GetImageType(0, image) == ZI_TYPE_BILEVEL;
    // The start is lighter than any dark pixel: 256 lies above every 8-bit value, so row 0 is
    // taken at once in grey and palette images. A bilevel column without a set bit returns row 0.
    uint32_t best = 0, bestValue = bilevel ? 0 : 256;
    for (uint32_t y = 0; y < ZI_GetHeight(0, image); ++y) {
        const uint32_t v = pixelAt(image, x, y);
        // Black is the higher value in bilevel images and the lower one elsewhere. The strict
        // comparison keeps the topmost of several equally dark rows.
        if (bilevel ? v > bestValue : v < bestValue) {
            bestValue = v;
            best = y;
        }
    }
    return best;
}

TEST_F(GeomTest, OtherAnglesTurnCounterClockwise) {
    for (ZI_ImageType type : {ZI_TYPE_BILEVEL, ZI_TYPE_GREY8, ZI_TYPE_PALETTE4}) {
        for (int32_t tenths : {10, 50, -50, 300, 451, 1350, 3500, -3599}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " angle " << tenths);
            const ZI_Handle image = makeImage(type, 200, 120);
            // A dark horizontal line through the middle on white.
            const uint32_t white = type == ZI_TYPE_BILEVEL ? 0 : type == ZI_TYPE_GREY8 ? 255 : 15;
            const uint32_t black = type == ZI_TYPE_BILEVEL ? 1 : 0;
            // The line is two rows thick, 59 and 60, which puts it evenly about the middle of 120
            // rows. It leaves 20 white columns at each end.
            fill(image, [&](uint32_t x, uint32_t y, int) {
                return y >= 59 && y <= 60 && x >= 20 && x < 180 ? black : white;
            });
            ZI_Handle made = 0;
            ASSERT_EQ(ZI_Rotate(inst, image, tenths, &made), ZI_OK);
            ASSERT_EQ(ZI_Rotate(inst, image, tenths, nullptr), ZI_OK);
            // Beyond 45 degrees a quarter turn comes first.
            const bool quarter = tenths == 451 || tenths == 1350;
            // The size follows the quarter turn alone: the rest of the angle does not enlarge the
            // image, and what it moves past the edges is lost.
            EXPECT_EQ(ZI_GetWidth(inst, image), quarter ? 120u : 200u);
            EXPECT_EQ(ZI_GetHeight(inst, image), quarter ? 200u : 120u);
            EXPECT_EQ(pixelsOf(made), pixelsOf(image));
            // Between columns 50 and 150 a turn by 1 degree shifts the line by about 100 * tan(1)
            // = 1.7 rows, enough for a strict comparison. -3599 is a turn by only 0.1 degree,
            // about 0.2 rows, so no direction is asked of it. Rows count downwards, so the end
            // that rises has the smaller number.
            if (tenths == 10 || tenths == 50 || tenths == -50 || tenths == 300) {
                // Counter-clockwise: the right end rises. 3500 is -10 degrees.
                const int32_t right = static_cast<int32_t>(darkestRow(image, 150));
                const int32_t left = static_cast<int32_t>(darkestRow(image, 50));
                if (tenths > 0) {
                    EXPECT_LT(right, left);
                } else {
                    EXPECT_GT(right, left);
                }
            }
            if (tenths == 3500) {
                EXPECT_GT(darkestRow(image, 150), darkestRow(image, 50));
            }
            ZI_DestroyImage(inst, image);
            ZI_DestroyImage(inst, made);
        }
    }
}

TEST_F(GeomTest, PaletteImagesFillTurnedCornersWithTheLightestStoredEntry) {
    // Without a stored palette the all-ones fill stays (white in both
    // default palettes); 8-bit images no longer turn it into entry 179.
    for (ZI_ImageType type : {ZI_TYPE_PALETTE4, ZI_TYPE_PALETTE8}) {
        const ZI_Handle image = makeImage(type, 64, 64);
        fill(image, [](uint32_t, uint32_t, int) { return 1; });
        // At 10 degrees the corner (0, 0) comes from outside the old image and gets the fill,
        // while the middle still shows the old pixels.
        ASSERT_EQ(ZI_Rotate(inst, image, 100, nullptr), ZI_OK);
        EXPECT_EQ(pixelAt(image, 0, 0), type == ZI_TYPE_PALETTE4 ? 15u : 255u);
        EXPECT_EQ(pixelAt(image, 32, 32), 1u);
    }
    // With one, every all-ones pixel takes the lightest entry (3 here).
    const ZI_Handle image = makeImage(ZI_TYPE_PALETTE4, 64, 64);
    uint8_t palette[48] = {};
    // Entry 3 sits at bytes 9 to 11 and sums to 750; entry 15 has a sum of only 255, and the
    // remaining entries are black. A choice by the red byte alone would take 15 instead of 3.
    palette[3 * 3] = palette[3 * 3 + 1] = palette[3 * 3 + 2] = 250;
    palette[3 * 15] = 255;  // red: lighter by red alone, darker by the sum
    ASSERT_EQ(ZI_SetPalette(inst, image, palette), ZI_OK);
    // One pixel in the middle already has the all-ones index before the turn. It must become 3 as
    // well, which shows that the replacement works on values and cannot tell the fill from drawn
    // pixels.
    fill(image, [](uint32_t x, uint32_t y, int) { return x == 32 && y == 32 ? 15 : 1; });
    ASSERT_EQ(ZI_Rotate(inst, image, 100, nullptr), ZI_OK);
    EXPECT_EQ(pixelAt(image, 0, 0), 3u);
    EXPECT_EQ(pixelAt(image, 32, 32), 3u);
}

// Fails each allocation of a rotation in turn: every call either succeeds
// (the scratch strip is halved and found again) or fails with the image
// and its mask as they were and nothing left behind.
TEST(GeomFailureTest, AFailingRotationLeavesImageAndMaskAsTheyWere) {
    for (ZI_ImageType type : {ZI_TYPE_GREY8, ZI_TYPE_BILEVEL}) {
        // The angles take different ways through the rotation: 100 has no quarter in it, 451 is a
        // quarter turn with a small turn left over, 1800 and 900 are exact.
        for (int32_t tenths : {100, 451, 1800, 900}) {
            for (bool intoNew : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << " angle " << tenths << " new " << intoNew);
                long total = -1, failures = 0;
                // The first round, n = -1, runs because total is still negative, and it sets
                // total. With 3 allocations counted the loop goes on with n = 0, 1 and 2, one
                // failing allocation for each round.
                for (long n = -1; n < total || total < 0; ++n) {
                    // Each round starts with a fresh count and its own instance, so damage from
                    // one failure cannot reach the next.
                    CountingHeap::reset();
                    const ZI_InstanceSettings settings = CountingHeap::settings();
                    ZI_Handle inst = 0, image = 0, mask = 0, made = 0;
                    ASSERT_EQ(ZI_InitInstance(0, &settings, &inst), ZI_OK);
                    ASSERT_EQ(ZI_CreateImage(inst, 90, 70, 300, 300, type, &image), ZI_OK);
                    ASSERT_EQ(ZI_CreateImage(inst, 90, 70, 300, 300, 0, &mask), ZI_OK);
                    fill(image, [](uint32_t x, uint32_t y, int) { return (x ^ y) & 1; });
                    fill(mask, [](uint32_t x, uint32_t, int) { return x < 30; });
                    ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
                    const std::vector<uint32_t> pixels = pixelsOf(image), maskPixels = pixelsOf(mask);
                    // Taken after the whole setup: before leaves the setup's allocations out of
                    // the total, and live is the level a failed rotation has to return to.
                    const long live = CountingHeap::live(), before = CountingHeap::allocations();
                    CountingHeap::failAt(n);  // n = -1: the run that counts the allocations
                    const ZI_Result r = ZI_Rotate(inst, image, tenths, intoNew ? &made : nullptr);
                    // Switched off before anything is checked, so the calls below cannot run into
                    // the planned failure.
                    CountingHeap::failAt(-1);
                    if (n < 0) {
                        ASSERT_EQ(r, ZI_OK);
                        total = CountingHeap::allocations() - before;
                    } else if (r != ZI_OK) {
                        ++failures;
                        ZI_Handle maskNow = 0;
                        ASSERT_EQ(ZI_GetMask(inst, image, &maskNow), ZI_OK);
                        EXPECT_TRUE(ZI_Failed(r)) << n;
                        EXPECT_EQ(made, 0u);
                        EXPECT_EQ(CountingHeap::live(), live) << n;
                        EXPECT_EQ(pixelsOf(image), pixels) << n;
                        // The handle must be the same one, not just a mask with equal pixels,
                        // because callers may have kept it.
                        EXPECT_EQ(maskNow, mask);
                        EXPECT_EQ(pixelsOf(mask), maskPixels) << n;
                    }
                    ZI_EndInstance(inst);
                    // Holds for every round, also for those that succeeded: ending the instance
                    // has to free the image, the mask and a new image.
                    EXPECT_EQ(CountingHeap::live(), 0);
                }
                // Without one real failure the checks above would never have run and the test
                // would prove nothing.
                EXPECT_GT(failures, 0);
            }
        }
    }
}

TEST_F(GeomTest, ClearWritesWhiteOfEachType) {
    const struct {
        ZI_ImageType type;
        uint32_t white;
    } cases[] = {{ZI_TYPE_BILEVEL, 0}, {ZI_TYPE_GREY4, 15},   {ZI_TYPE_GREY8, 255},
                 {ZI_TYPE_PALETTE4, 15}, {ZI_TYPE_PALETTE8, 0}, {ZI_TYPE_RGB24, 255}};
    // Given as x, y, width and height: columns 1 to 3 and rows 2 to 3 of a 5 x 4 image. The empty
    // one starts at (5, 4), just past the last column and row.
    const ZI_Rect rect = {1, 2, 3, 2}, empty = {5, 4, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ZI_Handle image = makeImage(c.type, 5, 4);
        fill(image, [](uint32_t, uint32_t, int) { return 1; });
        ZI_Handle made = 0;
        ASSERT_EQ(ZI_Clear(inst, image, &rect, &made), ZI_OK);
        // Making a new image must leave every pixel of every plane at 1; only the second call may
        // change the image.
        EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>(5 * 4 * zitest::planesOf(image), 1));
        ASSERT_EQ(ZI_Clear(inst, image, &rect, nullptr), ZI_OK);
        EXPECT_EQ(pixelsOf(made), pixelsOf(image));
        for (int p = 0; p < zitest::planesOf(image); ++p)
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 5; ++x) {
                    const bool in = x >= 1 && x < 4 && y >= 2;
                    EXPECT_EQ(pixelAt(image, x, y, p), in ? c.white : 1u);
                }
        // Clearing nothing is a success, unlike cropping to nothing, which is refused.
        EXPECT_EQ(ZI_Clear(inst, image, &empty, nullptr), ZI_OK);
    }
}

TEST_F(GeomTest, CropTakesTheMaskAlongInPlaceAndIntoANewImage) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 10, 8), mask = makeImage(ZI_TYPE_BILEVEL, 10, 8);
    // The value spells out the position, up to 79 for (9, 7), so the offset of the crop can be
    // read from any pixel.
    fill(image, [](uint32_t x, uint32_t y, int) { return x + 10 * y; });
    fill(mask, [](uint32_t x, uint32_t y, int) { return (x + y) % 3 == 0; });
    ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
    // Columns 2 to 6 and rows 3 to 6. The new (0, 0) must hold 2 + 30 = 32, and the mask there is
    // clear because 5 is no multiple of 3.
    const ZI_Rect rect = {2, 3, 5, 4};
    ZI_Handle made = 0;
    ASSERT_EQ(ZI_Crop(inst, image, &rect, &made), ZI_OK);
    ASSERT_EQ(ZI_Crop(inst, image, &rect, nullptr), ZI_OK);
    for (ZI_Handle h : {made, image}) {
        ASSERT_EQ(ZI_GetWidth(inst, h), 5u);
        ASSERT_EQ(ZI_GetHeight(inst, h), 4u);
        ZI_Handle m = 0;
        ASSERT_EQ(ZI_GetMask(inst, h, &m), ZI_OK);
        ASSERT_EQ(ZI_GetWidth(inst, m), 5u);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 5; ++x) {
                EXPECT_EQ(pixelAt(h, x, y), (x + 2) + 10 * (y + 3));
                EXPECT_EQ(pixelAt(m, x, y), (x + 2 + y + 3) % 3 == 0 ? 1u : 0u);
            }
    }
    // Starts at the right edge of the image, which is 5 wide by now, and has no columns. The crop
    // is refused, and the width must stay as it was.
    const ZI_Rect empty = {5, 0, 0, 4};
    EXPECT_EQ(ZI_Crop(inst, image, &empty, nullptr), ZI_ERR_PROCESSING);
    EXPECT_EQ(ZI_GetWidth(inst, image), 5u);
}

TEST_F(GeomTest, FlipVerticalSwapsTheLinesOfEveryPlaneAndTheMask) {
    const ZI_Handle image = makeImage(ZI_TYPE_RGB24, 6, 5), mask = makeImage(ZI_TYPE_BILEVEL, 6, 5);
    // No two pixels are alike: a plane reaches 45 at most and the next starts 60 higher. The
    // largest, 165, still fits in 8 bits.
    fill(image, [](uint32_t x, uint32_t y, int p) { return x + 10 * y + 60 * p; });
    fill(mask, [](uint32_t x, uint32_t y, int) { return x == y; });
    ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
    // Called on the object itself and not through an export. It must turn the mask along with the
    // three planes.
    ASSERT_EQ(ZiImage::Find(image)->FlipVertical(), ZI_OK);
    for (int p = 0; p < 3; ++p)
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 6; ++x) {
                // With 5 lines, row 0 changes places with row 4 and the middle row 2 stays where
                // it is. The mask's diagonal x == y becomes x == 4 - y.
                EXPECT_EQ(pixelAt(image, x, y, p), x + 10 * (4 - y) + 60 * p);
                EXPECT_EQ(pixelAt(mask, x, y), x == 4 - y ? 1u : 0u);
            }
}

}  // namespace

namespace {

// What each operation in place leaves of a full analysis state, and that
// an operation into a new image leaves it all.
TEST_F(GeomTest, TheAnalysisStateForgetsWhatTheOperationMakesWrong) {
    struct Known {
        bool text, skew, rect, grey;
        bool operator==(const Known&) const = default;
    };
    const Known all = {true, true, true, true}, none = {false, false, false, false};
    // Columns 0 to 29 and rows 0 to 19, so it holds all of the rectangle {2, 2, 10, 10} set below.
    // That is why the crop case may keep the skew; a crop that cut the rectangle would lose it.
    const ZI_Rect crop = {0, 0, 30, 20};
    // The turns follow their angle: 90 degrees keeps text and skew, 3 degrees loses the skew, 10
    // degrees loses the text too, and each forgets the rectangle but keeps the grey flag.
    // Operations that change the pixel values forget everything, with the 8-bit blur as the
    // exception.
    const struct {
        const char* name;
        ZI_ImageType type;
        // Takes the instance, the image and the place for the new handle; with a null place it
        // works on the image itself. This lets one loop run every operation both ways.
        std::function<ZI_Result(ZI_Handle, ZI_Handle, ZI_Handle*)> run;
        Known inPlace;
    } cases[] = {
        {"clear", ZI_TYPE_GREY8,
         [&](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_Clear(i, m, &crop, o); }, none},
        {"crop around the known rectangle", ZI_TYPE_GREY8,
         [&](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_Crop(i, m, &crop, o); },
         {true, true, false, true}},
        {"quarter turn", ZI_TYPE_BILEVEL,
         [](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_Rotate(i, m, 900, o); },
         {true, true, false, true}},
        {"3 degrees", ZI_TYPE_BILEVEL,
         [](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_Rotate(i, m, 30, o); },
         {true, false, false, true}},
        {"10 degrees", ZI_TYPE_GREY8,
         [](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_Rotate(i, m, -100, o); },
         {false, false, false, true}},
        {"invert", ZI_TYPE_GREY8,
         [](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_Invert(i, m, o); }, none},
        {"8-bit blur", ZI_TYPE_GREY8,
         [](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_Blur(i, m, 0, o); }, all},
        {"4-bit blur", ZI_TYPE_GREY4,
         [](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_Blur(i, m, 0, o); }, none},
        {"conversion", ZI_TYPE_GREY8,
         [](ZI_Handle i, ZI_Handle m, ZI_Handle* o) { return ZI_ScaleAndDepthConv(i, m, 40, 30, 1, 0, o); },
         none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZI_Handle image = makeImage(c.type, 40, 30);
        // The reference is kept across both runs and known reads through it each time, which needs
        // an operation in place to keep the same image object.
        ZiAnalysisState& state = ZiImage::Find(image)->Analysis();
        auto known = [&] {
            return Known{state.textKnown, state.skewKnown, state.rectKnown, state.greyKnown};
        };
        // Set by hand, without running an analysis, so that every flag has something to lose.
        state.textKnown = state.skewKnown = state.rectKnown = state.greyKnown = true;
        state.textFound = 1;
        state.rect = {2, 2, 10, 10};
        ZI_Handle made = 0;
        // The run into a new image comes first, while all flags are still set; the run in place
        // would clear some of them.
        ASSERT_EQ(c.run(inst, image, &made), ZI_OK);
        EXPECT_TRUE(known() == all);
        // The new image starts without knowledge: the flags of its source are not carried over.
        EXPECT_FALSE(ZiImage::Find(made)->Analysis().textKnown);
        ASSERT_EQ(c.run(inst, image, nullptr), ZI_OK);
        EXPECT_TRUE(known() == c.inPlace);
    }
    // A block transfer into the image forgets everything.
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 8, 8), other = makeImage(ZI_TYPE_GREY8, 2, 2);
    ZiAnalysisState& state = ZiImage::Find(image)->Analysis();
    state.textKnown = state.skewKnown = state.rectKnown = state.greyKnown = true;
    ASSERT_EQ(ZI_BitBlt(inst, image, other, 1, 1, 11), ZI_OK);
    EXPECT_FALSE(state.textKnown || state.skewKnown || state.rectKnown || state.greyKnown);
}

}  // namespace

namespace {

// Mixed depths other than a bilevel mask go through strips of the source
// converted to the destination's kind of pixels: codes 1 and 3 keep their
// meaning (white all ones), on every plane and past one strip of 80 lines.
TEST_F(GeomTest, MixedDepthsCombineConvertedStrips) {
    // Makes two full strips of 80 lines and a last one of 10, so both the step from strip to strip
    // and a short end are tested.
    const uint32_t h = 170;
    const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 6, h);
    fill(grey, [](uint32_t x, uint32_t y, int) { return (x * 40 + y) & 255; });
    for (uint32_t code : {1u, 3u}) {
        SCOPED_TRACE(code);
        const ZI_Handle colour = makeImage(ZI_TYPE_RGB24, 6, h);
        fill(colour, [](uint32_t x, uint32_t y, int p) { return (x * 7 + y * 3 + p * 50) & 255; });
        ASSERT_EQ(ZI_BitBlt(inst, colour, grey, 0, 0, code), ZI_OK);
        for (int p = 0; p < 3; ++p)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < 6; ++x) {
                    // The one grey value meets each plane on its own. At x = 3, y = 0, p = 1 the
                    // source is 120 and the destination 71: code 1 gives 64 and code 3 gives 127.
                    const uint32_t s = (x * 40 + y) & 255, d = (x * 7 + y * 3 + p * 50) & 255;
                    ASSERT_EQ(pixelAt(colour, x, y, p), code == 1 ? (s & d) : (s | d));
                }
        // Into bilevel: the grey thresholded at the middle first.
        const ZI_Handle bits = makeImage(ZI_TYPE_BILEVEL, 6, h);
        fill(bits, [](uint32_t x, uint32_t y, int) { return (x + y) & 1; });
        ASSERT_EQ(ZI_BitBlt(inst, bits, grey, 0, 0, code), ZI_OK);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < 6; ++x) {
                const bool sourceBlack = ((x * 40 + y) & 255) < 128, destBlack = (x + y) & 1;
                // White is all ones, so "and" leaves white only where both are white, which is
                // black where either is. At x = 3, y = 1 the source 121 is below 128 and black
                // while the destination is white: code 1 gives black, code 3 white.
                const bool black = code == 1 ? sourceBlack || destBlack : sourceBlack && destBlack;
                ASSERT_EQ(pixelAt(bits, x, y), black ? 1u : 0u) << x << "," << y;
            }
    }
}

}  // namespace
