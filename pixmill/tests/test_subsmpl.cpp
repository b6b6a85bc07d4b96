// Subsampling of bilevel images in one direction, and the both-direction
// tables, against per-pixel references.
#include <gtest/gtest.h>
#include <pixmill/subsmpl.h>

#include <random>

#include "heapfail.h"
#include "imagetest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// The largest two matter most for the across picks, since want() shifts their source column while
// 2, 4 and 8 read the first pixel of the group.
constexpr int kFactors[] = {2, 4, 8, 16, 32};

using Core = PxmError (*)(uint32_t*, int32_t, int32_t, int32_t, const uint32_t*, int32_t, int32_t);

// Pairs a core with what want() needs to model it: down chooses which dimension shrinks, mode
// chooses the branch. The cores share one signature, so run() can drive them all.
struct ModeCase {
    const char* name;
    bool down;  // rows direction
    int mode;
    Core core;
};
const ModeCase kModes[] = {
    {"down-or", true, PXM_SUBSAMPLE_OR, pxmSubsampleDownOrCore},
    {"down-and", true, PXM_SUBSAMPLE_AND, pxmSubsampleDownAndCore},
    {"down-pick", true, PXM_SUBSAMPLE_PICK, pxmSubsampleDownPickCore},
    {"across-or", false, PXM_SUBSAMPLE_OR, pxmSubsampleAcrossOrCore},
    {"across-and", false, PXM_SUBSAMPLE_AND, pxmSubsampleAcrossAndCore},
    {"across-pick", false, PXM_SUBSAMPLE_PICK, pxmSubsampleAcrossPickCore},
};

// A test makes a source image and hands it to run(), which calls the core on a new output and
// compares that output with want(), computed pixel by pixel through at().
class Subsample : public pxmtest::ImageTest {
  protected:
    // Source pixel, 0 beyond the source's size.
    static uint32_t at(const pixr* s, int x, int y) {
        // Reading 0 past the edge settles a cut-off last group: with width 5 and factor 4, output
        // pixel 1 covers columns 4 to 7, so AND gives 0 there even if column 4 is set, while OR
        // still follows column 4.
        return x < s->width && y < s->height ? getPixel(s, x, y) : 0u;
    }
    // The reference value of output pixel (x, y).
    static uint32_t want(const ModeCase& m, const pixr* s, int f, int x, int y) {
        if (m.mode == PXM_SUBSAMPLE_PICK) {
            if (m.down) return at(s, x, f * y);
            // The offset runs over 8..15 at factor 16 and 24..31 at factor 32. Output pixel 3 at
            // factor 16 reads column 48 + 11 = 59.
            const int offset = f >= 16 ? f - 8 + x % 8 : 0;  // the late picks of 16 and 32
            return at(s, f * x + offset, y);
        }
        // These are the neutral starting values of OR and AND, so the first source pixel alone
        // decides both.
        uint32_t any = 0, all = 1;
        for (int k = 0; k < f; ++k) {
            const uint32_t v = m.down ? at(s, x, f * y + k) : at(s, f * x + k, y);
            any |= v;
            all &= v;
        }
        return m.mode == PXM_SUBSAMPLE_OR ? any : all;
    }
    ::testing::AssertionResult run(const ModeCase& m, const pixr* src, int f) {
        // Rounding up keeps a part group: width 97 at factor 32 gives (97 + 31) / 32 = 4 output
        // pixels.
        const int ow = m.down ? src->width : (src->width + f - 1) / f;
        const int oh = m.down ? (src->height + f - 1) / f : src->height;
        pixr* out = make(ow, oh, 1);
        // The core is given sizes that count 64 border columns and rows on top of the output's
        // pixels.
        PxmError err = m.core(out->data, ow + 64, oh + 64, (int32_t)out->bytesPerLine, src->data,
                              (int32_t)src->bytesPerLine, f);
        ::testing::AssertionResult r = ::testing::AssertionSuccess();
        if (err != PXM_OK) r = ::testing::AssertionFailure() << "code " << err;
        for (int y = 0; y < oh && r; ++y)
            for (int x = 0; x < ow && r; ++x)
                if (getPixel(out, x, y) != want(m, src, f, x, y))
                    r = ::testing::AssertionFailure() << "pixel " << x << "," << y;
        // Looked at only while r still holds success, so a pixel mismatch keeps its own message.
        if (r && !pxmtest::borderAndPaddingClear(out))
            r = ::testing::AssertionFailure() << "padding";
        pxmDestroyImage(ctx, &out);
        return r;
    }
};

// Every mode and factor, source widths 1-97, random rows of three densities
// (so that AND sees full groups too).
TEST_F(Subsample, EveryModeAndFactorMatchesTheReference) {
    for (const ModeCase& m : kModes)
        for (int f : kFactors)
            for (int w = 1; w <= 97; ++w) {
                SCOPED_TRACE(::testing::Message() << m.name << " f " << f << " w " << w);
                // For odd w the rows stop one short of a whole group: w = 1 and f = 2 give 2 * 2 -
                // 1 = 3 rows, so the last output row has a single source row behind it.
                const int h = m.down ? f * (1 + w % 3) - w % 2 : 2;
                pixr* src = random(w, h, 1, w % 3 == 0 ? 0.5 : (w % 3 == 1 ? 0.95 : 0.05));
                EXPECT_TRUE(run(m, src, f));
                pxmDestroyImage(ctx, &src);
            }
}

TEST_F(Subsample, PicksAndLines) {
    // The first pixel of every 32-pixel group picks nothing at f = 32.
    pixr* firsts = make(256, 1, 1);
    // At factor 32 the picks read offsets 24 to 31 of a group, so pixels at offset 0 must not show
    // up in the output.
    for (int x = 0; x < 256; x += 32) setPixel(firsts, x, 0, 1);
    pixr* out = make(8, 1, 1);
    ASSERT_EQ(pxmSubsampleAcrossPickCore(out->data, 72, 65, (int32_t)out->bytesPerLine,
                                         firsts->data, (int32_t)firsts->bytesPerLine, 32),
              PXM_OK);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(getPixel(out, x, 0), 0u);
    // A line on an odd column: OR keeps it, pick drops it.
    pixr* line = make(64, 1, 1);
    // Column 13 shares the pair 12, 13 with output pixel 6. Pick reads column 12, which is clear.
    setPixel(line, 13, 0, 1);
    pixr* half = make(32, 1, 1);
    ASSERT_EQ(pxmSubsampleAcrossOrCore(half->data, 96, 65, (int32_t)half->bytesPerLine, line->data,
                                       (int32_t)line->bytesPerLine, 2),
              PXM_OK);
    EXPECT_EQ(getPixel(half, 6, 0), 1u);
    // Writing into half again also shows that the core clears the bit OR left at pixel 6.
    ASSERT_EQ(pxmSubsampleAcrossPickCore(half->data, 96, 65, (int32_t)half->bytesPerLine,
                                         line->data, (int32_t)line->bytesPerLine, 2),
              PXM_OK);
    EXPECT_EQ(getPixel(half, 6, 0), 0u);
    for (pixr* p : {firsts, out, line, half}) pxmDestroyImage(ctx, &p);

    uint32_t buf[4] = {};
    EXPECT_EQ(pxmSubsampleDownOrCore(nullptr, 64, 64, 4, buf, 4, 2), PXM_ERR_BAD_ARG);
    // The width counts the 64 border columns, so 63 is less than an image without pixels would
    // have.
    EXPECT_EQ(pxmSubsampleAcrossAndCore(buf, 63, 64, 4, buf, 4, 2), PXM_ERR_BAD_ARG);
    // A factor the kernels do not take writes nothing.
    uint32_t row[2] = {0xFFFFFFFFu, 0xFFFFFFFFu}, dst[2] = {7, 7};
    // PXM_OK here does not mean that output was written: dst has to keep its 7.
    EXPECT_EQ(pxmSubsampleAcrossOr(dst, 32, 1, 8, row, 8, 3), PXM_OK);
    EXPECT_EQ(pxmSubsampleDownAnd(dst, 32, 1, 8, row, 8, 64), PXM_OK);
    EXPECT_EQ(dst[0], 7u);
    EXPECT_EQ(pxmSubsampleDownOr(nullptr, 32, 1, 8, row, 8, 2), PXM_ERR_BAD_ARG);
}

TEST(SubsampleTables, KeepTheirPixels) {
    uint8_t *t2 = nullptr, *t4 = nullptr;
    ASSERT_EQ(pxmBuildSubsampleTable2(&t2), PXM_OK);
    ASSERT_EQ(pxmBuildSubsampleTable4(&t4), PXM_OK);
    for (int b = 0; b < 256; ++b) {
        // Pixel 0 is the top bit. For b = 0xA0 pixels 0 and 2 are set, so t2 holds 1100 in binary
        // and t4 holds 10.
        auto px = [&](int i) { return (b >> (7 - i)) & 1; };
        EXPECT_EQ(t2[b], (px(0) << 3) | (px(2) << 2) | (px(4) << 1) | px(6)) << b;
        EXPECT_EQ(t4[b], (px(0) << 1) | px(4)) << b;
    }
    uint8_t* given = t2;
    ASSERT_EQ(pxmBuildSubsampleTable2(&t2), PXM_OK);  // refilled in place
    EXPECT_EQ(t2, given);
    pxmFreeSubsampleTable(&t2);
    pxmFreeSubsampleTable(&t4);
    EXPECT_EQ(t2, nullptr);
    EXPECT_EQ(pxmBuildSubsampleTable4(nullptr), PXM_ERR_BAD_ARG);
    // t4 was freed above and is null again, so the builder has to allocate here instead of
    // refilling.
    EXPECT_EQ(pxmtest::injectHeapFailures([&] { return pxmBuildSubsampleTable4(&t4); },
                                          [&] { pxmFreeSubsampleTable(&t4); }),
              "");
}

}  // namespace
