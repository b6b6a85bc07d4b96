// Speck removal by size 1-4.
#include <gtest/gtest.h>
#include <pixmill/morph.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include <random>
#include <string>
#include <vector>

#include "morph_ref.h"
#include "pxmtest.h"

using morphref::Bits;
using pxmtest::AllocStats;

namespace {

// Clears, for s = 1 .. size in turn, every s x s window (a set pixel for
// s = 1) that touches the image and whose one-pixel ring is clear in the
// image the step starts from; pixels outside the image count as clear.
Bits removeSpecksByHand(Bits img, int size) {
    // Each size starts from what the smaller sizes left behind, so the result for size 4 includes
    // the removals of sizes 1 to 3.
    for (int s = 1; s <= size; ++s) {
        std::vector<std::pair<int, int>> windows;
        // Starting at 1 - s takes in windows that hang over the top or left edge but keep at least
        // one row or column inside: for s = 2, x = -1 covers columns -1 and 0.
        for (int y = 1 - s; y < img.h; ++y)
            for (int x = 1 - s; x < img.w; ++x) {
                if (s == 1 && !img.at(x, y)) continue;
                bool clear = true;
                // Walks the (s + 2) x (s + 2) square but tests only its perimeter, 4s + 4 pixels:
                // 8 for s = 1, 12 for s = 2. What lies inside the window has no say.
                for (int v = y - 1; v <= y + s && clear; ++v)
                    for (int u = x - 1; u <= x + s && clear; ++u)
                        if ((v == y - 1 || v == y + s || u == x - 1 || u == x + s) && img.at(u, v))
                            clear = false;
                if (clear) windows.push_back({x, y});
            }
        // Clearing waits until the windows of this size are all chosen. Clearing during the scan
        // could empty part of a later window's ring and let that window pass as well.
        for (auto [x, y] : windows)
            for (int v = y; v < y + s; ++v)
                for (int u = x; u < x + s; ++u)
                    if (u >= 0 && v >= 0 && u < img.w && v < img.h) img.set(u, v, 0);
    }
    return img;
}

class Specks : public ::testing::Test {
  protected:
    // Removal takes its elements from the context, as the Failures test shows, so both sets have
    // to be loaded before a test calls it.
    void SetUp() override {
        ctx = pxmtest::makeContext(stats);
        ASSERT_EQ(pxmLoadBaseStrels(ctx), PXM_OK);
        ASSERT_EQ(pxmLoadExtraStrels(ctx), PXM_OK);
    }
    // The images go first because destroying them still needs the context; the block count is only
    // meaningful once both are gone.
    void TearDown() override {
        for (pixr*& img : images) pxmDestroyImage(ctx, &img);
        pxmtest::destroyContext(ctx);
        EXPECT_EQ(stats.liveBlocks, 0);
    }
    // The fixture keeps the pointer and destroys the image in TearDown, so callers must not
    // destroy it themselves.
    pixr* fromBits(const Bits& b) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, b.w, b.h, 1, 0, 0, 32, &img), PXM_OK);
        morphref::pack(b, img);
        images.push_back(img);
        return img;
    }
    // Into a new image and in place; both must agree.
    Bits remove(const Bits& src, int size) {
        pixr* in = fromBits(src);
        pixr* out = nullptr;
        EXPECT_EQ(pxmRemoveSpecks(ctx, in, size, &out), PXM_OK);
        // A failed call leaves nothing to unpack; returning here keeps the null pointer out of the
        // checks below.
        if (!out) return Bits();
        images.push_back(out);
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        // The first call must leave its source alone. This has to be checked before the second
        // call overwrites the same image.
        EXPECT_TRUE(morphref::unpack(in) == src);
        pixr* same = in;
        EXPECT_EQ(pxmRemoveSpecks(ctx, in, size, &same), PXM_OK);
        EXPECT_EQ(same, in);
        Bits got = morphref::unpack(out);
        EXPECT_TRUE(morphref::unpack(in) == got) << "in place differs";
        return got;
    }
    AllocStats stats;
    PxmContext* ctx = nullptr;
    std::vector<pixr*> images;
};

struct Shape {
    const char* what;
    std::vector<std::string> rows;  // '#' set
    int removedFrom;                // smallest size that removes it; 0 never
};

// A shape goes at the first size whose window holds it entirely. The 3x3 with a pixel attached is
// 4 wide, so it needs size 4; in the diagonal pair each pixel lies in the other's ring, so size 1
// leaves both.
const Shape kShapes[] = {
    {"lone pixel", {"#"}, 1},
    {"diagonal pair", {"#.", ".#"}, 2},
    {"L of three", {"#.", "##"}, 2},
    {"2x2", {"##", "##"}, 2},
    {"2x3", {"##", "##", "##"}, 3},
    {"3x3", {"###", "###", "###"}, 3},
    {"3x3 touching a pixel", {"###.", "####", "###."}, 4},
    {"4x4", {"####", "####", "####", "####"}, 4},
    {"line of 10", {"##########"}, 0},
    {"5x5", {"#####", "#####", "#####", "#####", "#####"}, 0},
};

// Every shape on one page, 8 pixels apart; the page's edges hold a lone
// pixel at (0, 0) and a 2x2 in the bottom-right corner.
Bits page(int size, bool expected) {
    Bits b(140, 20);
    int x = 3;
    for (const Shape& s : kShapes) {
        // For size 2 the L of three (2) goes, while the 2x3 (3) and the line of 10 (0) stay.
        bool keep = s.removedFrom == 0 || s.removedFrom > size;
        for (int j = 0; j < (int)s.rows.size(); ++j)
            for (int i = 0; i < (int)s.rows[j].size(); ++i)
                if (s.rows[j][i] == '#') b.set(x + i, 5 + j, !expected || keep);
        // The step uses the width of the first row, so the rows of a shape must be equally long.
        // The last shape ends at column 109, well short of the block at column 138.
        x += (int)s.rows[0].size() + 8;
    }
    b.set(0, 0, !expected);
    for (int y = 18; y < 20; ++y)
        for (int xx = 138; xx < 140; ++xx) b.set(xx, y, !expected || size < 2);
    return b;
}

TEST_F(Specks, ExactlyTheSpecksOfEachSizeGo) {
    for (int size = 1; size <= 4; ++size) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(remove(page(size, false), size) == page(size, true));
    }
}

TEST_F(Specks, EdgeSpecksGoWhenTheRingInsideIsClear) {
    // A vertical pair in column 0 next to a line two columns away: only the
    // window starting left of the image has a clear ring.
    Bits src(12, 12);
    src.set(0, 4, 1);
    src.set(0, 5, 1);
    for (int y = 1; y < 11; ++y) src.set(2, y, 1);
    Bits want = src;
    want.set(0, 4, 0);
    want.set(0, 5, 0);
    // At size 1 each pixel of the pair sits in the other's ring, so nothing goes. At size 2 the
    // window at x = -1 has ring columns -2 and 1, both clear, while the one at x = 0 has ring
    // column 2, where the line is.
    EXPECT_TRUE(remove(src, 1) == src);
    EXPECT_TRUE(remove(src, 2) == want);
}

TEST_F(Specks, RandomPagesMatchTheWindowRule) {
    std::mt19937 rng(77);
    for (double density : {0.03, 0.12, 0.3}) {
        // The width is no multiple of 8, so rows end inside a byte and the unused bits after them
        // come into play.
        Bits src(157, 61);
        std::bernoulli_distribution bit(density);
        for (auto& p : src.px) p = bit(rng) ? 1 : 0;
        for (int size = 1; size <= 4; ++size) {
            SCOPED_TRACE(testing::Message() << density << " size " << size);
            EXPECT_TRUE(remove(src, size) == removeSpecksByHand(src, size));
        }
    }
}

TEST_F(Specks, ReusedOutput) {
    Bits src = page(4, false);
    pixr* in = fromBits(src);
    // The output starts larger than the 140x20 source and fully set, so stale pixels right of
    // column 139 or below row 19 would show up in the comparison.
    pixr* out = fromBits(Bits(150, 25, 1));
    pixr* o = out;
    ASSERT_EQ(pxmRemoveSpecks(ctx, in, 3, &o), PXM_OK);
    EXPECT_EQ(o, out);
    Bits got = morphref::unpack(out), want(150, 25);
    Bits kept = page(3, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 140; ++x) want.set(x, y, kept.at(x, y));
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
}

TEST_F(Specks, Failures) {
    pixr* in = fromBits(page(1, false));
    pixr* out = nullptr;
    for (int size : {0, 5, -1}) EXPECT_EQ(pxmRemoveSpecks(ctx, in, size, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmRemoveSpecks(ctx, nullptr, 1, &out), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmRemoveSpecks(ctx, in, 1, nullptr), PXM_ERR_NULL_POINTER);
    pixr* grey = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 10, 10, 8, 0, 0, 32, &grey), PXM_OK);
    images.push_back(grey);
    EXPECT_EQ(pxmRemoveSpecks(ctx, grey, 1, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    // None of the refused calls above may have stored an image.
    EXPECT_EQ(out, nullptr);

    // Elements not loaded in the context: 4004, nothing left behind.
    AllocStats otherStats;
    PxmContext* other = pxmtest::makeContext(otherStats);
    pixr* img = nullptr;
    ASSERT_EQ(pxmCreateImage(other, 30, 30, 1, 0, 0, 32, &img), PXM_OK);
    // Only id 46 is loaded, which is enough for size 1; size 2 needs a further element and must
    // fail without creating an output.
    ASSERT_EQ(pxmLoadStdStrel(other, 46), PXM_OK);
    for (int size : {1, 2}) {
        pixr* o = nullptr;
        EXPECT_EQ(pxmRemoveSpecks(other, img, size, &o),
                  size == 1 ? PXM_OK : PXM_ERR_STREL_NOT_BUILT);
        EXPECT_EQ(o != nullptr, size == 1);
        pxmDestroyImage(other, &o);
    }
    pxmDestroyImage(other, &img);
    pxmtest::destroyContext(other);
    EXPECT_EQ(otherStats.liveBlocks, 0);

    pixr* made = nullptr;
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmRemoveSpecks(ctx, in, 4, &made); },
                  [&] { pxmDestroyImage(ctx, &made); }),
              "");
    pixr* same = in;
    // The cleanup is empty here because the output is the fixture's own image, which must also
    // survive failed calls.
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmRemoveSpecks(ctx, in, 4, &same); }, [] {}),
              "");
    EXPECT_EQ(same, in);
}

}  // namespace
