// Grey error diffusion (whole images and strips), the inverse colour map and
// colour diffusion to palette images.
#include <gtest/gtest.h>
#include <pixmill/floyd.h>
#include <pixmill/props.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "floyd_ref.h"
#include "pages.h"
#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;

namespace {

// Checks the error-diffusion calls three ways: pixel by pixel against a reference model, by the
// mean level that a dithered flat area keeps, and by comparing strip runs with the whole-image
// result. Sources come from the fixture's image builders and its random generator, pass through a
// tone table and the call under test, and the output is then compared, counted or checked for a
// clear border. Strip runs carry a state object from Start through First and Next to Finish.
// Colour tests first build a palette and its inverse map, which must match when passed together.
// Error cases also check that outputs and the live block count stay unchanged.
std::vector<uint8_t> identityTone() {
    std::vector<uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = (uint8_t)i;
    return t;
}

class Floyd : public pxmtest::ContextTest {
  protected:
    // The x and y resolutions differ on purpose of the checks that read them back: a swap of the
    // two would show. The border of 32 pixels lets diffusion read beyond the image edge. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    pixr* make(int w, int h, int d) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, 300u << 16, 200u << 16, 32, &img), PXM_OK);
        return img;
    }
    pixr* uniform(int w, int h, int d, uint32_t v) {
        pixr* img = make(w, h, d);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pxmtest::setPixel(img, x, y, v);
        return img;
    }
    // Text-like grey page: paper with noise, dark strokes, a few gradients.
    pixr* greyPage(int w, int h, int d) {
        pixr* img = make(w, h, d);
        // Levels are built on the 8-bit scale and then cut to the depth: at depth 4 the shift is
        // 4, so paper at 235 becomes 14 and a stroke at 40 becomes 2.
        const int shift = 8 - d;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Paper runs from 225 to 245, since the remainder adds 0 to 20 before 10 is taken
                // off.
                int v = 235 + (int)(rng() % 21) - 10;
                // Strokes fill the middle one of every three 12-row bands, so rows 12 to 23, then
                // 48 to 59. Within a band, three of five 7-pixel columns are dark at 30 to 69, and
                // the y / 36 term shifts the pattern by one column from one text band to the next.
                if ((y / 12) % 3 == 1 && (x / 7 + y / 36) % 5 < 3) v = 30 + (int)(rng() % 40);
                // The ramp comes last so that it replaces both paper and strokes in the lower
                // right quarter. Its levels start near 127 in the middle and stay below 255 at the
                // right edge.
                if (x > w / 2 && y > h / 2) v = (x * 255) / w;
                pxmtest::setPixel(img, x, y, (uint32_t)std::clamp(v, 0, 255) >> shift);
            }
        return img;
    }
    // The fixed seed makes failures repeatable. GoogleTest builds a new fixture object for each
    // test, so the sequence restarts there, and adding a draw inside one test changes the later
    // images of that test but not those of others.
    std::mt19937 rng{7};
    const std::vector<uint8_t> identity = identityTone();
};

using GreyFn = PxmError (*)(PxmContext*, const pixr*, const PxmRect*, const uint8_t*, pixr**);
// The group is the number of pixels by which the model's row width is rounded up, so it decides
// how far past the rectangle source pixels still take part in the diffusion.
struct GreyOp {
    const char* name;
    GreyFn fn;
    int srcDepth, outDepth, group;
};
const GreyOp kGreyOps[] = {{"8to1", pxmFloydGrey8ToBilevel, 8, 1, 4},
                           {"4to1", pxmFloydGrey4ToBilevel, 4, 1, 8},
                           {"8to2", pxmFloydGrey8To2, 8, 2, 4}};

// The whole-image operations against the per-pixel model, with rectangles
// that leave source pixels right of and below them (diffused, never
// written) and rectangles that reach the border.
TEST_F(Floyd, WholeImageMatchesModel) {
    // In the 45x9 source, the first rectangle covers everything, the second leaves pixels on both
    // sides and below, the third ends exactly at the right and bottom edges (5 + 40 and 1 + 8),
    // and the last is narrower than one group.
    struct Rect {
        int x, y, w, h;
    } rects[] = {{0, 0, 45, 9}, {3, 2, 30, 5}, {5, 1, 40, 8}, {1, 0, 1, 3}};
    for (const GreyOp& op : kGreyOps) {
        pixr* src = make(45, 9, op.srcDepth);
        pxmtest::fillRandom(src, rng);
        std::vector<uint8_t> tone(256);
        // A random table has no order, so a call that skipped the table or applied it after
        // diffusion would not match the model.
        for (auto& t : tone) t = (uint8_t)(rng() & 255);
        for (const Rect& r : rects) {
            SCOPED_TRACE(testing::Message()
                         << op.name << " rect " << r.x << "," << r.y << " " << r.w << "x" << r.h);
            PxmRect rect{};
            rect.x = r.x, rect.y = r.y, rect.width = r.w, rect.height = r.h;
            pixr* out = nullptr;
            ASSERT_EQ(op.fn(ctx, src, &rect, tone.data(), &out), PXM_OK);
            EXPECT_EQ(out->width, r.w);
            EXPECT_EQ(out->height, r.h);
            EXPECT_EQ(out->depth, op.outDepth);
            EXPECT_EQ(out->xRes, src->xRes);
            EXPECT_EQ(out->yRes, src->yRes);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            // Rounds the width up to whole groups: a width of 30 gives 32 for either group size,
            // 45 gives 48, and 1 gives 4 or 8. The pixels between r.w and n spread their error
            // back into the visible ones, so the model has to process them as well.
            const int n = (r.w + op.group - 1) / op.group * op.group;
            auto levels = [&](int y) {
                // There is one level more than n because the model also gets the pixel right of
                // the last group. For the full rectangle that is x = 48 in a 45-pixel row, so the
                // read goes into the border, and border pixels pass through the tone table like
                // the others.
                std::vector<int> l(n + 1);
                for (int x = 0; x <= n; ++x) l[x] = tone[getPixel(src, r.x + x, r.y + y)];
                return l;
            };
            pxmtest::GreyModel model{op.outDepth, levels(0)};
            model.pending.resize(n);
            for (int y = 0; y < r.h; ++y) {
                // The model holds row y already and takes the row below it to produce the output
                // of y. On the last pass this reads the row under the rectangle, which is a source
                // row or, when the rectangle ends at the bottom, a border row.
                std::vector<uint32_t> want = model.step(levels(y + 1), r.w);
                for (int x = 0; x < r.w; ++x)
                    ASSERT_EQ(getPixel(out, x, y), want[x]) << "pixel " << x << "," << y;
            }
            pxmDestroyImage(ctx, &out);
        }
        pxmDestroyImage(ctx, &src);
    }
}

TEST_F(Floyd, UniformLevelsKeepTheirMean) {
    for (int v : {16, 50, 100, 128, 180, 230}) {
        pixr* src = uniform(200, 200, 8, (uint32_t)v);
        pixr* out = nullptr;
        ASSERT_EQ(pxmFloydGrey8ToBilevel(ctx, src, nullptr, identity.data(), &out), PXM_OK);
        long set = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) set += getPixel(out, x, y);
        // A set bit stands for black, so the share of set bits falls as the level rises: level 100
        // should set about 0.608 of the 40000 pixels. The tolerance of 0.01 allows 400 pixels
        // either way.
        EXPECT_NEAR(set / 40000.0, 1.0 - v / 255.0, 0.01) << v;
        // The same pointer goes into the next call, which would take a non-null value as an output
        // to reuse, here one of the wrong depth.
        pxmDestroyImage(ctx, &out);

        ASSERT_EQ(pxmFloydGrey8To2(ctx, src, nullptr, identity.data(), &out), PXM_OK);
        double sum = 0;
        // Two-bit output has the opposite sense to bilevel: value 0 is black and 3 is white, in
        // steps of 85. The sum is therefore a mean grey level that can be compared with v
        // directly.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) sum += 85.0 * getPixel(out, x, y);
        EXPECT_NEAR(sum / 40000.0, v, 2.55) << v;
        pxmDestroyImage(ctx, &out);
        pxmDestroyImage(ctx, &src);
    }
    // A 4-bit source through a tone table that spreads it to 0-255.
    std::vector<uint8_t> tone16(16);
    // The factor 17 maps 15 to exactly 255, so a 4-bit level v4 has the brightness v4 / 15. Level
    // 3 becomes 51, a fifth of full scale, and should leave 0.8 of the bits set.
    for (int i = 0; i < 16; ++i) tone16[i] = (uint8_t)(17 * i);
    for (uint32_t v4 : {3u, 8u, 12u}) {
        pixr* src = uniform(200, 200, 4, v4);
        pixr* out = nullptr;
        ASSERT_EQ(pxmFloydGrey4ToBilevel(ctx, src, nullptr, tone16.data(), &out), PXM_OK);
        long set = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) set += getPixel(out, x, y);
        EXPECT_NEAR(set / 40000.0, 1.0 - v4 / 15.0, 0.01) << v4;
        pxmDestroyImage(ctx, &out);
        pxmDestroyImage(ctx, &src);
    }
}

TEST_F(Floyd, TwoBitLevels) {
    // Levels 0, 85, 170, 255 carry no error; 64 mixes values 0 and 1.
    for (uint32_t v : {0u, 85u, 170u, 255u, 64u}) {
        // The width of 37 is not a multiple of the 4-pixel group, so the last group of each row is
        // partly outside the image and the padding check after the call has something to catch.
        pixr* src = uniform(37, 20, 8, v);
        pixr* out = nullptr;
        ASSERT_EQ(pxmFloydGrey8To2(ctx, src, nullptr, identity.data(), &out), PXM_OK);
        int seen[4] = {0, 0, 0, 0};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 37; ++x) ++seen[getPixel(out, x, y)];
        if (v == 64) {
            EXPECT_GT(seen[0], 0);
            EXPECT_GT(seen[1], 0);
            EXPECT_EQ(seen[2] + seen[3], 0);
        } else {
            // An exact level must give one value everywhere: 170 / 85 is 2, so all 740 pixels have
            // to be 2. A single stray pixel would mean that an error was carried where none
            // exists.
            EXPECT_EQ(seen[v / 85], 37 * 20) << v;
        }
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        pxmDestroyImage(ctx, &out);
        pxmDestroyImage(ctx, &src);
    }
}

TEST_F(Floyd, ArgumentErrors) {
    pixr* src = make(40, 30, 8);
    pixr* src4 = make(40, 30, 4);
    pixr* bilevel = make(40, 30, 1);
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 40, 30, 8, 0, 0, 32, 3, PXM_MODEL_RGB, 0, &colour), PXM_OK);
    pixr* noBorder = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 40, 30, 8, 0, 0, 0, &noBorder), PXM_OK);
    pixr* wrongOut = make(40, 30, 8);
    // At 80 pixels this output is 40 wider than the source, beyond the 32 pixels of difference
    // that a reused output may have.
    pixr* farOut = make(80, 30, 1);
    const uint8_t* tone = identity.data();
    struct Rect {
        int x, y, w, h;
    };
    // One row describes one refused call; existing is the value of the output pointer on entry.
    // Empty or negative sizes give code 100, while a rectangle that leaves the image gives 2: x 1
    // plus width 40 ends at 41 in a 40-pixel row, and y 26 plus height 5 ends at 31 of 30.
    struct Case {
        const char* what;
        GreyFn fn;
        const pixr* source;
        bool hasRect;
        Rect rect;
        bool nullTone;
        pixr* existing;
        PxmError code;
    } cases[] = {
        {"null source", pxmFloydGrey8ToBilevel, nullptr, false, {}, false, nullptr, 118},
        {"null tone", pxmFloydGrey8To2, src, false, {}, true, nullptr, 118},
        {"4-bit into 8-bit op", pxmFloydGrey8ToBilevel, src4, false, {}, false, nullptr, 1001},
        {"8-bit into 4-bit op", pxmFloydGrey4ToBilevel, src, false, {}, false, nullptr, 1001},
        {"three planes", pxmFloydGrey8To2, colour, false, {}, false, nullptr, 1002},
        {"no border", pxmFloydGrey8ToBilevel, noBorder, false, {}, false, nullptr, 1004},
        {"zero width", pxmFloydGrey8ToBilevel, src, true, {0, 0, 0, 5}, false, nullptr, 100},
        {"negative height", pxmFloydGrey8To2, src, true, {0, 0, 5, -1}, false, nullptr, 100},
        {"negative x", pxmFloydGrey4ToBilevel, src4, true, {-1, 0, 5, 5}, false, nullptr, 2},
        {"past the right", pxmFloydGrey8ToBilevel, src, true, {1, 0, 40, 5}, false, nullptr, 2},
        {"past the bottom", pxmFloydGrey8To2, src, true, {0, 26, 5, 5}, false, nullptr, 2},
        {"output of depth 8", pxmFloydGrey8ToBilevel, src, false, {}, false, wrongOut, 1001},
        {"output too wide", pxmFloydGrey8ToBilevel, src, false, {}, false, farOut, 112},
        {"2-bit op, bilevel output", pxmFloydGrey8To2, src, false, {}, false, bilevel, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PxmRect rect{};
        rect.x = c.rect.x, rect.y = c.rect.y, rect.width = c.rect.w, rect.height = c.rect.h;
        pixr* out = c.existing;
        // Taken after the test images exist, so that an equal count after the call shows that the
        // refused call kept no block of its own.
        const long live = stats.liveBlocks;
        EXPECT_EQ(
            c.fn(ctx, c.source, c.hasRect ? &rect : nullptr, c.nullTone ? nullptr : tone, &out),
            c.code);
        EXPECT_EQ(out, c.existing);
        EXPECT_EQ(stats.liveBlocks, live);
    }
    // The table passes the address of a local in every row, so a null output argument needs its
    // own call.
    EXPECT_EQ(pxmFloydGrey8ToBilevel(ctx, src, nullptr, tone, nullptr), 118);
    // Reports name the file of the operation, innermost first.
    stats.reports.clear();
    pixr* out = wrongOut;
    EXPECT_EQ(pxmFloydGrey8To2(ctx, src, nullptr, tone, &out), 1001);
    ASSERT_EQ(stats.reports.size(), 1u);
    EXPECT_NE(stats.reports[0].find("File:floyd3 "), std::string::npos) << stats.reports[0];
    EXPECT_NE(stats.reports[0].find("Error: 1001"), std::string::npos);
    // The loop variable is a copy, so destroying through it cannot reset the named pointers. They
    // must not be used after this loop.
    for (pixr* p : {src, src4, bilevel, colour, noBorder, wrongOut, farOut})
        pxmDestroyImage(ctx, &p);
}

// Reused outputs up to 32 pixels smaller or larger hold the fresh result
// where they overlap and have a clear border.
TEST_F(Floyd, ReusedOutputs) {
    for (const GreyOp& op : kGreyOps) {
        pixr* src = greyPage(70, 50, op.srcDepth);
        const uint8_t* tone = identity.data();
        pixr* fresh = nullptr;
        ASSERT_EQ(op.fn(ctx, src, nullptr, tone, &fresh), PXM_OK);
        for (int d : {-32, -5, 0, 7, 32}) {
            SCOPED_TRACE(testing::Message() << op.name << " size change " << d);
            pixr* reused = make(70 + d, 50 + d, op.outDepth);
            // Old random contents make the test strict: a bit that the call fails to overwrite or
            // clear differs from the expected image or shows up in the border.
            pxmtest::fillRandom(reused, rng);
            pixr* out = reused;
            ASSERT_EQ(op.fn(ctx, src, nullptr, tone, &out), PXM_OK);
            EXPECT_EQ(out, reused);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            for (int y = 0; y < out->height; ++y)
                for (int x = 0; x < out->width; ++x) {
                    // A larger output must be zero beyond the 70x50 source: with a change of 32 it
                    // is 102x82, so columns 70 to 101 and rows 50 to 81 are expected clear. A
                    // smaller one just holds the top left part of the fresh result.
                    uint32_t want = x < 70 && y < 50 ? getPixel(fresh, x, y) : 0;
                    ASSERT_EQ(getPixel(out, x, y), want) << x << "," << y;
                }
            pxmDestroyImage(ctx, &reused);
        }
        pxmDestroyImage(ctx, &fresh);
        pxmDestroyImage(ctx, &src);
    }
}

TEST_F(Floyd, ProgressStopAndMemory) {
    pixr* src = greyPage(60, 40, 8);
    // A stop on the first poll ends the call after one row; the output made
    // here is gone again.
    pxmtest::progressStopAfter(0);
    pixr* out = nullptr;
    const long live = stats.liveBlocks;
    EXPECT_EQ(pxmFloydGrey8ToBilevel(ctx, src, nullptr, identity.data(), &out), 14);
    EXPECT_EQ(pxmtest::progressPolls(), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(stats.liveBlocks, live);
    // A reused narrower output keeps the rows written so far, border clear.
    pixr* reused = make(40, 40, 1);
    out = reused;
    // The argument is the number of polls that may pass before the stop, so here the third poll
    // ends the call with code 14, part way down the image.
    pxmtest::progressStopAfter(2);
    EXPECT_EQ(pxmFloydGrey8ToBilevel(ctx, src, nullptr, identity.data(), &out), 14);
    EXPECT_EQ(out, reused);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(reused));
    // The stop has to be lifted before the allocation test, whose calls must be able to run to
    // their end.
    pxmtest::progressGoOn();
    pxmDestroyImage(ctx, &reused);
    // Destroying through reused leaves out with the old address, since the two are separate
    // variables. It must be null again so that the next call makes its own output.
    out = nullptr;
    // Failing allocations of the output leave nothing behind.
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmFloydGrey8To2(ctx, src, nullptr, identity.data(), &out); },
        [&] { pxmDestroyImage(ctx, &out); });
    EXPECT_EQ(fault, "");
    pxmDestroyImage(ctx, &src);
}

// A strip run over the image cut in bands of `strip` rows: Start primes row
// 0, First takes the rest of the first band, Next one row at a time, and a
// blank row pushes out the last row, as the whole-image call does with the
// bottom border.
void runStrips(PxmContext* ctx, const pixr* page, int x, int width, int strip, const uint8_t* tone,
               pixr* out) {
    const int h = page->height;
    pixr* blank = nullptr;
    // The blank row has the depth and width of the page because a run refuses a strip of another
    // depth or one that does not cover its columns.
    ASSERT_EQ(pxmCreateImage(ctx, page->width, 1, page->depth, 0, 0, 32, &blank), PXM_OK);
    std::vector<pixr*> bands;
    for (int y = 0; y < h; y += strip) {
        PxmRect r{};
        // The last band takes what is left: 200 rows in strips of 64 give bands of 64, 64, 64 and
        // 8.
        r.x = 0, r.y = y, r.width = page->width, r.height = std::min(strip, h - y);
        pixr* band = nullptr;
        ASSERT_EQ(pxmCropImage(ctx, const_cast<pixr*>(page), &r, &band), PXM_OK);
        bands.push_back(band);
    }
    // Start consumes row 0 of the band, so First has one row less to read: 63 for a band of 64.
    // With First starting at source row 1, those rows produce output rows 0 to 62.
    uint32_t firstRows = (uint32_t)bands[0]->height - 1;
    PxmFloydStrip* state = nullptr;
    ASSERT_EQ(pxmFloydStripStart(ctx, bands[0], x, 0, width, tone, &firstRows, &state), PXM_OK);
    ASSERT_EQ(pxmFloydStripFirst(ctx, 0, bands[0], x, 1, state, out), PXM_OK);
    // Output runs one row behind the input, so the first row still to be written is the last row
    // of the first band: row 63 when the band has 64 rows, written when source row 64 arrives.
    int row = (int)firstRows;
    for (size_t b = 1; b < bands.size(); ++b)
        for (int y = 0; y < bands[b]->height; ++y, ++row)
            ASSERT_EQ(pxmFloydStripNext(ctx, row, bands[b], x, y, state, out), PXM_OK);
    // After the loops, row is h - 1. For 200 rows it started at 63 and went up by the 136 rows of
    // the other bands to 199, the one row still held in the state.
    ASSERT_EQ(pxmFloydStripNext(ctx, row, blank, x, 0, state, out), PXM_OK);
    ASSERT_EQ(pxmFloydStripFinish(ctx, width, h, &state, out), PXM_OK);
    EXPECT_EQ(state, nullptr);
    // The reference matters: it lets the call work on the pointer stored in the vector and not on
    // a copy.
    for (pixr*& band : bands) pxmDestroyImage(ctx, &band);
    pxmDestroyImage(ctx, &blank);
}

TEST_F(Floyd, StripsEqualWholeImage) {
    std::vector<uint8_t> tone16(16);
    for (int i = 0; i < 16; ++i) tone16[i] = (uint8_t)(17 * i);
    // Windows starting at 5 or 3 and ending before column 301 have real source pixels on their
    // right, which both methods must diffuse in the same way. Strips of 17 rows leave a short last
    // band of 13.
    struct Case {
        int depth, x, width, strip;
    } cases[] = {{8, 0, 301, 64}, {8, 5, 290, 64}, {4, 0, 301, 64}, {4, 3, 201, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << "-bit x " << c.x << " width " << c.width);
        pixr* page = greyPage(301, 200, c.depth);
        const uint8_t* tone = c.depth == 4 ? tone16.data() : identity.data();
        PxmRect r{};
        r.x = c.x, r.y = 0, r.width = c.width, r.height = page->height;
        pixr* whole = nullptr;
        auto fn = c.depth == 4 ? pxmFloydGrey4ToBilevel : pxmFloydGrey8ToBilevel;
        ASSERT_EQ(fn(ctx, page, &r, tone, &whole), PXM_OK);
        pixr* strips = make(c.width, page->height, 1);
        runStrips(ctx, page, c.x, c.width, c.strip, tone, strips);
        EXPECT_TRUE(pxmtest::sameImage(whole, strips));
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(strips));
        pxmDestroyImage(ctx, &strips);
        pxmDestroyImage(ctx, &whole);
        pxmDestroyImage(ctx, &page);
    }
}

// The standard 8-bit page in 64-row strips, row for row.
TEST_F(Floyd, StandardPageInStrips) {
    pixr* page = pxmtest::makeGreyImage(ctx);
    ASSERT_NE(page, nullptr);
    pixr* whole = nullptr;
    ASSERT_EQ(pxmFloydGrey8ToBilevel(ctx, page, nullptr, identity.data(), &whole), PXM_OK);
    pixr* strips = make(page->width, page->height, 1);
    runStrips(ctx, page, 0, page->width, 64, identity.data(), strips);
    // Whole 32-bit words are compared, so the unused bits after the last pixel have to agree too.
    // Each image is walked with its own bytesPerLine, as the two need not share a row length.
    const size_t words = pxm::rowWords(page->width, 1);
    for (int y = 0; y < page->height; ++y) {
        const uint32_t* a = pxm::rowAt(pxm::originOf(whole), (size_t)y, whole->bytesPerLine);
        const uint32_t* b = pxm::rowAt(pxm::originOf(strips), (size_t)y, strips->bytesPerLine);
        ASSERT_EQ(std::memcmp(a, b, words * 4), 0) << "row " << y;
    }
    pxmDestroyImage(ctx, &strips);
    pxmDestroyImage(ctx, &whole);
    pxmDestroyImage(ctx, &page);
}

TEST_F(Floyd, StripOutputTrailsByOneRow) {
    // Start primes a black row; First over one white row writes the black one.
    pixr* black = uniform(50, 1, 8, 0);
    pixr* white = uniform(50, 1, 8, 255);
    pixr* out = make(50, 3, 1);
    uint32_t one = 1;
    PxmFloydStrip* state = nullptr;
    ASSERT_EQ(pxmFloydStripStart(ctx, black, 0, 0, 50, identity.data(), &one, &state), PXM_OK);
    // Output row 1 receives the black row held since Start, although the strip passed here is
    // white. The white row then waits in the state and is not written, which is why row 2 stays 0
    // below.
    ASSERT_EQ(pxmFloydStripFirst(ctx, 1, white, 0, 0, state, out), PXM_OK);
    // The run is an 8-bit one: a 4-bit strip does not continue it.
    pixr* grey4 = make(50, 1, 4);
    EXPECT_EQ(pxmFloydStripNext(ctx, 2, grey4, 0, 0, state, out), PXM_ERR_DEPTH);
    pxmDestroyImage(ctx, &grey4);
    // Finish still succeeds after the refused 4-bit strip, so a depth error does not end the run.
    ASSERT_EQ(pxmFloydStripFinish(ctx, 50, 3, &state, out), PXM_OK);
    for (int x = 0; x < 50; ++x) {
        EXPECT_EQ(getPixel(out, x, 0), 0u);
        EXPECT_EQ(getPixel(out, x, 1), 1u);
        EXPECT_EQ(getPixel(out, x, 2), 0u);
    }
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
    for (pixr* p : {black, white, out}) pxmDestroyImage(ctx, &p);
}

TEST_F(Floyd, StripErrors) {
    pixr* grey = greyPage(64, 20, 8);
    pixr* grey4 = make(64, 20, 4);
    pixr* bilevel = make(64, 20, 1);
    pixr* narrow = make(40, 20, 1);
    const uint8_t* tone = identity.data();
    uint32_t rows = 10;
    // The address of rows serves merely as a value that is not null, so that a null result proves
    // that Start has reset the pointer.
    PxmFloydStrip* state = reinterpret_cast<PxmFloydStrip*>(&rows);  // not null
    // Start: a failure leaves the state pointer null and nothing allocated.
    struct Start {
        const char* what;
        const pixr* image;
        int x, y, width;
        bool nullTone, nullRows;
        PxmError code;
    } starts[] = {
        {"null image", nullptr, 0, 0, 64, false, false, 118},
        {"null tone", grey, 0, 0, 64, true, false, 118},
        {"null row count", grey, 0, 0, 64, false, true, 118},
        {"bilevel image", bilevel, 0, 0, 64, false, false, 1001},
        {"columns past the image", grey, 1, 0, 64, false, false, 100},
        {"negative x", grey, -1, 0, 10, false, false, 100},
        {"zero width", grey, 0, 0, 0, false, false, 100},
        {"row below the image", grey, 0, 20, 64, false, false, 100},
    };
    const long live = stats.liveBlocks;
    for (const Start& s : starts) {
        SCOPED_TRACE(s.what);
        // Set again for every case, because the case before has left it null.
        state = reinterpret_cast<PxmFloydStrip*>(&rows);
        EXPECT_EQ(pxmFloydStripStart(ctx, s.image, s.x, s.y, s.width, s.nullTone ? nullptr : tone,
                                     s.nullRows ? nullptr : &rows, &state),
                  s.code);
        EXPECT_EQ(state, nullptr);
        EXPECT_EQ(stats.liveBlocks, live);
    }
    EXPECT_EQ(pxmFloydStripStart(ctx, grey, 0, 0, 64, tone, &rows, nullptr), 118);
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmFloydStripStart(ctx, grey, 0, 0, 64, tone, &rows, &state); },
        [&] { pxmFloydStripFinish(ctx, 0, 0, &state, bilevel); });
    EXPECT_EQ(fault, "");
    // A 4-bit run needs 16 tone entries, one for each pixel value; the 8-bit run above uses 256.
    uint8_t tone16[16] = {};
    fault = pxmtest::injectFailures(
        stats, [&] { return pxmFloydStripStart(ctx, grey4, 0, 0, 64, tone16, &rows, &state); },
        [&] { pxmFloydStripFinish(ctx, 0, 0, &state, bilevel); });
    EXPECT_EQ(fault, "");

    // First and Next check every range before writing anything.
    ASSERT_EQ(pxmFloydStripStart(ctx, grey, 0, 0, 64, tone, &rows, &state), PXM_OK);
    // Random contents make an unwanted write visible when the image is compared with its copy
    // after the refused calls.
    pxmtest::fillRandom(bilevel, rng);
    pixr* before = nullptr;
    ASSERT_EQ(pxmDuplicateImage(ctx, bilevel, &before), PXM_OK);
    // First handles the 10 rows given to Start, so starting at output or source row 11 would end
    // at 21 of 20. Next handles one row, so 20 is its first bad index. The narrow output has 40
    // columns for a run of 64.
    struct Step {
        const char* what;
        bool first;
        int outRow;
        const pixr* strip;
        int x, y;
        pixr* out;
        PxmError code;
    } steps[] = {
        {"null strip", false, 0, nullptr, 0, 0, bilevel, 118},
        {"null output", true, 0, grey, 0, 0, nullptr, 118},
        {"4-bit strip in an 8-bit run", false, 0, grey4, 0, 0, bilevel, 8},
        {"grey output", false, 0, grey, 0, 0, grey, 1001},
        {"output narrower than the run", false, 0, grey, 0, 0, narrow, 100},
        {"first strip past the output", true, 11, grey, 0, 0, bilevel, 100},
        {"first strip past the source", true, 0, grey, 0, 11, bilevel, 100},
        {"output row below", false, 20, grey, 0, 0, bilevel, 100},
        {"negative output row", false, -1, grey, 0, 0, bilevel, 100},
        {"source row below", false, 0, grey, 0, 20, bilevel, 100},
        {"source columns past", false, 0, grey, 1, 0, bilevel, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        auto fn = s.first ? pxmFloydStripFirst : pxmFloydStripNext;
        EXPECT_EQ(fn(ctx, s.outRow, s.strip, s.x, s.y, state, s.out), s.code);
    }
    EXPECT_TRUE(pxmtest::sameImage(bilevel, before));
    EXPECT_EQ(pxmFloydStripNext(ctx, 0, grey, 0, 0, nullptr, bilevel), 118);
    EXPECT_EQ(pxmFloydStripFirst(ctx, 0, grey, 0, 0, nullptr, bilevel), 118);

    // A stop leaves the run usable.
    pxmtest::progressStopAfter(3);
    EXPECT_EQ(pxmFloydStripFirst(ctx, 0, grey, 0, 1, state, bilevel), 14);
    // Three polls pass and the fourth stops the call, one poll for each row, so output rows 0 to 3
    // are done.
    EXPECT_EQ(pxmtest::progressPolls(), 4);
    pxmtest::progressGoOn();
    // The run goes on exactly where it stopped: source row 0 came from Start and rows 1 to 4 from
    // First, so row 5 is next and pushes out output row 4.
    EXPECT_EQ(pxmFloydStripNext(ctx, 4, grey, 0, 5, state, bilevel), PXM_OK);

    // Finish frees the state even when its clearing is refused.
    EXPECT_EQ(pxmFloydStripFinish(ctx, 64, 21, &state, bilevel), 100);
    EXPECT_EQ(state, nullptr);
    // The call before has already freed the state and set the pointer to null, so a second Finish
    // is an error with code 118 and not a double free.
    EXPECT_EQ(pxmFloydStripFinish(ctx, 64, 20, &state, bilevel), 118);
    EXPECT_EQ(pxmFloydStripFinish(ctx, 64, 20, nullptr, bilevel), 118);
    ASSERT_EQ(pxmFloydStripStart(ctx, grey, 0, 0, 64, tone, &rows, &state), PXM_OK);
    EXPECT_EQ(pxmFloydStripFinish(ctx, 65, 20, &state, bilevel), 100);
    EXPECT_EQ(state, nullptr);
    ASSERT_EQ(pxmFloydStripStart(ctx, grey, 0, 0, 64, tone, &rows, &state), PXM_OK);
    // Even without an output to clear, Finish must release the state, or the run would leak.
    EXPECT_EQ(pxmFloydStripFinish(ctx, 64, 20, &state, nullptr), 118);
    EXPECT_EQ(state, nullptr);
    for (pixr* p : {grey, grey4, bilevel, narrow, before}) pxmDestroyImage(ctx, &p);
}

// ---- Inverse colour map and colour diffusion ----

struct Palette {
    // Four bytes per colour: the three plane values and a zero. The record points into this
    // vector, so it must not grow after construction, and the Palette has to outlive every use of
    // its record.
    std::vector<uint8_t> entries;
    PxmPalette record{};
    explicit Palette(const std::vector<std::array<int, 3>>& colours) {
        for (const auto& c : colours)
            entries.insert(entries.end(), {(uint8_t)c[0], (uint8_t)c[1], (uint8_t)c[2], 0});
        record.count = (uint16_t)colours.size();
        record.flags = 1;
        record.entries = entries.data();
    }
};

// Builds an even grid with the last plane changing fastest, so a colour sits at index (i * n1 + j)
// * n2 + k. Each count must be at least 2, as the step divides by the count less one. Four levels
// give 0, 85, 170 and 255; eight give 0, 36, 72 and so on, rounded down.
Palette cubePalette(int n0, int n1, int n2) {
    std::vector<std::array<int, 3>> c;
    for (int i = 0; i < n0; ++i)
        for (int j = 0; j < n1; ++j)
            for (int k = 0; k < n2; ++k)
                c.push_back({i * 255 / (n0 - 1), j * 255 / (n1 - 1), k * 255 / (n2 - 1)});
    return Palette(c);
}

TEST_F(Floyd, InverseColorMap) {
    std::vector<std::array<int, 3>> colours;
    for (int i = 0; i < 20; ++i)
        colours.push_back({(int)(rng() % 256), (int)(rng() % 256), (int)(rng() % 256)});
    colours.push_back(colours[3]);  // a duplicate never wins
    Palette pal(colours);
    uint8_t* map = nullptr;
    ASSERT_EQ(pxmCreateInverseColorMap(ctx, &pal.record, &map), PXM_OK);
    for (int cell = 0; cell < 4096; ++cell) {
        // A cell number holds four bits per plane, the first plane on top, and stands for the
        // lowest colour of its cell. Cell 1000 is 3, 14, 8 in those bits, so it is tested as the
        // colour 48, 224, 128.
        const int c[3] = {(cell >> 8) * 16, (cell >> 4 & 15) * 16, (cell & 15) * 16};
        auto dist = [&](int k) {
            int d = 0;
            for (int p = 0; p < 3; ++p) d += (c[p] - colours[k][p]) * (c[p] - colours[k][p]);
            return d;
        };
        int best = 0;
        // The strict comparison keeps the lower index when distances are equal, so the copy of
        // colour 3 at index 20 cannot replace it.
        for (int k = 1; k < (int)colours.size(); ++k)
            if (dist(k) < dist(best)) best = k;
        ASSERT_EQ(map[cell], best) << cell;
    }
    pxmDestroyInverseColorMap(ctx, &map);

    // Equal distances go to the lower index; an empty palette gives 0.
    Palette tie({{200, 200, 200}, {0, 8, 0}, {8, 0, 0}});
    map = nullptr;
    ASSERT_EQ(pxmCreateInverseColorMap(ctx, &tie.record, &map), PXM_OK);
    EXPECT_EQ(map[0], 1);
    pxmDestroyInverseColorMap(ctx, &map);
    Palette empty(std::vector<std::array<int, 3>>{});
    map = nullptr;
    ASSERT_EQ(pxmCreateInverseColorMap(ctx, &empty.record, &map), PXM_OK);
    EXPECT_EQ(std::count(map, map + 4096, 0), 4096);

    // Errors.
    EXPECT_EQ(pxmCreateInverseColorMap(ctx, &tie.record, &map), 120);
    pxmDestroyInverseColorMap(ctx, &map);
    map = nullptr;
    EXPECT_EQ(pxmCreateInverseColorMap(ctx, nullptr, &map), 118);
    EXPECT_EQ(pxmCreateInverseColorMap(ctx, &tie.record, nullptr), 118);
    // The copy claims 257 colours while three entries exist behind it, so the count has to be
    // refused before the entries are read.
    PxmPalette big = tie.record;
    big.count = 257;
    EXPECT_EQ(pxmCreateInverseColorMap(ctx, &big, &map), 2);
    PxmPalette noEntries = tie.record;
    noEntries.entries = nullptr;
    EXPECT_EQ(pxmCreateInverseColorMap(ctx, &noEntries, &map), 118);
    EXPECT_EQ(map, nullptr);
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmCreateInverseColorMap(ctx, &tie.record, &map); },
        [&] {
            pxmDestroyInverseColorMap(ctx, &map);
            // The next attempt needs a null pointer on entry, or it would fail with 120 in place
            // of the injected failure.
            map = nullptr;
        });
    EXPECT_EQ(fault, "");
}

class ColourFloyd : public Floyd {
  protected:
    pixr* colour(int w, int h) {
        pixr* img = nullptr;
        EXPECT_EQ(
            pxmCreateImageEx(ctx, w, h, 8, 300u << 16, 300u << 16, 32, 3, PXM_MODEL_RGB, 0, &img),
            PXM_OK);
        return img;
    }
    // With tables given, the three planes use consecutive 256-byte parts of one buffer. Without
    // them the offsets become 0 and all planes share the identity table. Passing first shifts the
    // palette indices written to the output.
    PxmError diffuse(const pixr* src, const PxmRect* rect, const Palette& pal, const uint8_t* map,
                     uint8_t first, int depth, pixr** out, const uint8_t* tables = nullptr) {
        const uint8_t* t = tables ? tables : identity.data();
        return pxmFloydColorToPalette(ctx, src, rect, t, t + (tables ? 256 : 0),
                                      t + (tables ? 512 : 0), &pal.record, map, first, depth, out);
    }
    // The caller owns the returned map and has to destroy it. It is valid just for the palette it
    // was made from, since its cells hold indices into that palette.
    uint8_t* mapOf(const Palette& pal) {
        uint8_t* map = nullptr;
        EXPECT_EQ(pxmCreateInverseColorMap(ctx, &pal.record, &map), PXM_OK);
        return map;
    }
};

// Random images (saturated colours included) against sparse and dense
// palettes, both depths, through random plane tables: every output pixel
// matches the model, whose errors run over -255..255.
TEST_F(ColourFloyd, MatchesModel) {
    // The index range has to fit the depth: five entries from 11 end at 15, the highest 4-bit
    // value, and 256 entries from 0 fill 8 bits. The one-entry palette must give 7 everywhere,
    // whatever error builds up.
    struct Case {
        int entries, depth, first;
        int x, y, w, h;
    } cases[] = {
        {2, 4, 0, 0, 0, 33, 9},  {1, 8, 7, 1, 1, 20, 7},  {5, 4, 11, 3, 2, 17, 6},
        {16, 4, 0, 0, 0, 33, 9}, {27, 8, 0, 2, 0, 31, 9}, {256, 8, 0, 0, 0, 33, 9},
    };
    pixr* src = colour(33, 9);
    // About a third of the samples are forced to 0 or 255. The others are spread over the full
    // range.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 33; ++x)
                pxmtest::setPixel(src->planes[p], x, y,
                                  rng() % 3 == 0 ? (rng() & 1) * 255 : rng() & 255);
    std::vector<uint8_t> tables(768);
    for (auto& t : tables) t = (uint8_t)(rng() & 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, depth " << c.depth);
        std::vector<std::array<int, 3>> colours;
        for (int i = 0; i < c.entries; ++i)
            colours.push_back({(int)(rng() % 256), (int)(rng() % 256), (int)(rng() % 256)});
        Palette pal(colours);
        uint8_t* map = mapOf(pal);
        PxmRect rect{};
        rect.x = c.x, rect.y = c.y, rect.width = c.w, rect.height = c.h;
        pixr* out = nullptr;
        ASSERT_EQ(diffuse(src, &rect, pal, map, (uint8_t)c.first, c.depth, &out, tables.data()),
                  PXM_OK);
        EXPECT_EQ(out->depth, c.depth);
        EXPECT_EQ(out->width, c.w);
        EXPECT_EQ(out->xRes, 300u << 16);
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        // Levels are stored row by row with three values per pixel, after the plane's own table.
        // Only pixels inside the rectangle are collected, so for a match the call must not let
        // source pixels around it affect the result.
        std::vector<int> levels;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int p = 0; p < 3; ++p)
                    levels.push_back(tables[256 * p + getPixel(src->planes[p], c.x + x, c.y + y)]);
        std::vector<int> want = pxmtest::colourModel(levels, c.w, c.h, pal.entries.data(), map);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ((int)getPixel(out, x, y), c.first + want[(size_t)y * c.w + x])
                    << x << "," << y;
        pxmDestroyImage(ctx, &out);
        pxmDestroyInverseColorMap(ctx, &map);
    }
    pxmDestroyImage(ctx, &src);
}

// A colour test image of flat patches and a ramp, to a 16- and a 256-entry
// palette: only palette indices appear and the patches keep their mean.
TEST_F(ColourFloyd, FlatAreasKeepTheirMean) {
    const std::array<int, 3> patches[] = {{200, 40, 90},  {30, 160, 220}, {128, 128, 128},
                                          {250, 250, 10}, {90, 60, 30},   {10, 10, 10}};
    // Six patches of 64x64 stand in two rows of three, with a 16-row ramp below them, so the image
    // is 192x144.
    const int side = 64, w = 3 * side, h = 2 * side + 16;
    pixr* src = colour(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int p = 0; p < 3; ++p) {
                int v = y < 2 * side ? patches[(y / side) * 3 + x / side][p] : (x * 255) / w;
                pxmtest::setPixel(src->planes[p], x, y, (uint32_t)v);
            }
    // The cubes hold 4 * 2 * 2 = 16 and 8 * 8 * 4 = 256 colours, which fill the 4-bit and the
    // 8-bit index range completely.
    struct Case {
        Palette pal;
        int depth, first;
    } cases[] = {{cubePalette(4, 2, 2), 4, 0}, {cubePalette(8, 8, 4), 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pal.record.count << " entries");
        uint8_t* map = mapOf(c.pal);
        pixr* out = nullptr;
        ASSERT_EQ(diffuse(src, nullptr, c.pal, map, (uint8_t)c.first, c.depth, &out), PXM_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int v = (int)getPixel(out, x, y) - c.first;
                ASSERT_TRUE(v >= 0 && v < c.pal.record.count) << x << "," << y;
            }
        for (int i = 0; i < 6; ++i) {
            double sum[3] = {0, 0, 0};
            int count = 0;
            // Eight pixels are left out along each patch edge, where error carried over from the
            // neighbours still disturbs the mean. That leaves 48x48 = 2304 pixels to average.
            for (int y = (i / 3) * side + 8; y < (i / 3 + 1) * side - 8; ++y)
                for (int x = (i % 3) * side + 8; x < (i % 3 + 1) * side - 8; ++x, ++count) {
                    // The output holds indices, so each one is turned back into its colour through
                    // the four-byte entries before summing. The mean is then taken over the
                    // colours shown, not over index values.
                    const uint8_t* e = &c.pal.entries[4 * (getPixel(out, x, y) - c.first)];
                    for (int p = 0; p < 3; ++p) sum[p] += e[p];
                }
            for (int p = 0; p < 3; ++p)
                EXPECT_NEAR(sum[p] / count, patches[i][p], 3.0) << "patch " << i << " plane " << p;
        }
        pxmDestroyImage(ctx, &out);
        pxmDestroyInverseColorMap(ctx, &map);
    }
    pxmDestroyImage(ctx, &src);
}

TEST_F(ColourFloyd, BlackAndWhiteMidGrey) {
    Palette bw({{0, 0, 0}, {255, 255, 255}});
    uint8_t* map = mapOf(bw);
    pixr* src = colour(64, 64);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) pxmtest::setPixel(src->planes[p], x, y, 128);
    pixr* out = nullptr;
    ASSERT_EQ(diffuse(src, nullptr, bw, map, 0, 4, &out), PXM_OK);
    // The first pixel has no incoming error. Its level 128 falls in the cell whose corner is 128
    // in each plane, which is 127 away from white and 128 from black, so the map gives index 1.
    EXPECT_EQ(getPixel(out, 0, 0), 1u);  // white first
    long white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) white += getPixel(out, x, y);
    // Index 1 is white, so the sum of the pixels counts white ones. The exact share is 128 / 255,
    // about 0.502, well inside the tolerance.
    EXPECT_NEAR(white / 4096.0, 0.5, 0.02);
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &src);
    pxmDestroyInverseColorMap(ctx, &map);
}

TEST_F(ColourFloyd, ArgumentErrors) {
    Palette pal16 = cubePalette(2, 4, 2);
    uint8_t* map = mapOf(pal16);
    pixr* src = colour(20, 10);
    pixr* flagged = colour(20, 10);
    for (int p = 0; p < 3; ++p) flagged->planes[p]->attribute = 5;
    pixr* grey = make(20, 10, 8);
    pixr* out4 = make(20, 10, 4);
    pixr* far4 = make(60, 10, 4);
    // The outside rectangle ends at column 21 of 20, while the empty one has a height but no
    // width.
    PxmRect inside{}, outside{}, empty{};
    inside.x = 1, inside.y = 1, inside.width = 5, inside.height = 5;
    outside.x = 16, outside.y = 0, outside.width = 5, outside.height = 5;
    empty.width = 0, empty.height = 3;
    std::vector<uint8_t> badMap(map, map + 4096);
    // The palette has indices 0 to 15, so 16 is the smallest map value that lies outside it.
    badMap[100] = 16;
    // Sixteen entries from 1 would need the index 16, which does not fit in 4 bits; from 0 they
    // end at 15 and pass. As in the grey table, existing is the output pointer on entry and must
    // survive a refusal.
    struct Case {
        const char* what;
        const pixr* source;
        const PxmRect* rect;
        const uint8_t* map;
        int first, depth;
        pixr* existing;
        PxmError code;
    } cases[] = {
        {"16 entries from 0 at depth 4", src, nullptr, map, 0, 4, nullptr, PXM_OK},
        {"16 entries from 1 at depth 4", src, nullptr, map, 1, 4, nullptr, 2},
        {"depth 5", src, nullptr, map, 0, 5, nullptr, 2},
        {"depth 2", src, nullptr, map, 0, 2, nullptr, 2},
        {"null source", nullptr, nullptr, map, 0, 8, nullptr, 118},
        {"null map", src, nullptr, nullptr, 0, 8, nullptr, 118},
        {"single plane", grey, nullptr, map, 0, 8, nullptr, 1002},
        {"attribute word set", flagged, nullptr, map, 0, 8, nullptr, 120},
        {"rectangle past the image", src, &outside, map, 0, 8, nullptr, 2},
        {"empty rectangle", src, &empty, map, 0, 8, nullptr, 100},
        {"map entry outside the palette", src, nullptr, badMap.data(), 0, 8, nullptr, 2},
        {"output of the other depth", src, nullptr, map, 0, 8, out4, 1001},
        {"output too wide", src, nullptr, map, 0, 4, far4, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pixr* out = c.existing;
        const long live = stats.liveBlocks;
        EXPECT_EQ(diffuse(c.source, c.rect, pal16, c.map, (uint8_t)c.first, c.depth, &out), c.code);
        if (c.code == PXM_OK) {
            pxmDestroyImage(ctx, &out);
        } else {
            EXPECT_EQ(out, c.existing);
            EXPECT_EQ(stats.liveBlocks, live);
        }
    }
    PxmPalette noEntries = pal16.record;
    noEntries.entries = nullptr;
    pixr* out = nullptr;
    // Called directly because the helper passes the record of a complete Palette and derives all
    // three tables from one pointer, so it cannot leave out the entries or a single table.
    EXPECT_EQ(pxmFloydColorToPalette(ctx, src, nullptr, identity.data(), identity.data(),
                                     identity.data(), &noEntries, map, 0, 8, &out),
              118);
    EXPECT_EQ(pxmFloydColorToPalette(ctx, src, nullptr, identity.data(), nullptr, identity.data(),
                                     &pal16.record, map, 0, 8, &out),
              118);
    // A rectangle from (1, 1): the first output pixel comes from (1, 1).
    pixr* one = colour(8, 8);
    // Only the source pixel at (1, 1) is set to white. The rectangle starts there, so index 15,
    // the white corner of the 2x4x2 cube at (1 * 4 + 3) * 2 + 1, must appear at output (0, 0).
    for (int p = 0; p < 3; ++p) pxmtest::setPixel(one->planes[p], 1, 1, 255);
    ASSERT_EQ(diffuse(one, &inside, pal16, map, 0, 4, &out), PXM_OK);
    EXPECT_EQ(getPixel(out, 0, 0), 15u);
    pxmDestroyImage(ctx, &out);
    // Planes of different sizes (a record edited field by field) are refused.
    pixr* odd = colour(20, 10);
    odd->planes[2]->width = 10;
    EXPECT_EQ(diffuse(odd, nullptr, pal16, map, 0, 8, &out), PXM_ERR_SIZE_DIFFERS);
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return diffuse(src, nullptr, pal16, map, 0, 8, &out); },
        [&] { pxmDestroyImage(ctx, &out); });
    EXPECT_EQ(fault, "");
    for (pixr* p : {src, flagged, grey, out4, far4, one, odd}) pxmDestroyImage(ctx, &p);
    pxmDestroyInverseColorMap(ctx, &map);
}

}  // namespace
