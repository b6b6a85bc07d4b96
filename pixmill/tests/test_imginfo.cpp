// Text-line marking and region colour statistics.
#include <gtest/gtest.h>
#include <pixmill/imginfo.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <algorithm>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"
#include "imginfo_internal.h"

namespace {

using pxmtest::getPixel;
using pxmtest::setPixel;

struct Box {
    int x, y, w, h;
};

class TextLineTest : public pxmtest::ImageTest {
  protected:
    void fill(pixr* img, Box b) {
        ASSERT_EQ(pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_SET, b.x, b.y, b.w, b.h, img),
                  PXM_OK);
    }
    // A word of `letters` solid letters of the given width, 20 pixels high
    // with every third letter an ascender of 28, sitting on baseline y; 3
    // columns between letters. Returns the word's box.
    Box word(pixr* img, int x, int baseline, int letters, int letterWidth = 12) {
        Box box{x, baseline, 0, 0};
        int top = baseline;
        for (int k = 0; k < letters; ++k) {
            int h = k % 3 == 1 ? 28 : 20;
            fill(img, {x, baseline - h, letterWidth, h});
            top = std::min(top, baseline - h);
            x += letterWidth + 3;
        }
        box.w = x - 3 - box.x;
        box.y = top;
        box.h = baseline - top;
        return box;
    }
    // A line of words separated by 15 columns; returns its box.
    Box line(pixr* img, int x, int baseline, int words) {
        Box box{x, baseline, 0, 0};
        int top = baseline;
        for (int k = 0; k < words; ++k) {
            Box w = word(img, x, baseline, 3 + (k * 7) % 5);
            top = std::min(top, w.y);
            x = w.x + w.w + 15;
            box.w = w.x + w.w - box.x;
        }
        box.y = top;
        box.h = baseline - top;
        return box;
    }
    // The standard page size: 20 lines, a 3-inch rule 8 pixels thick and a
    // boxed paragraph of five lines in a 5-pixel frame.
    pixr* textPage(std::vector<Box>* lines, Box* rule, Box* frame) {
        pixr* p = make(2550, 3300, 1);
        for (int k = 0; k < 20; ++k) lines->push_back(line(p, 300, 360 + 60 * k, 14 + k % 4));
        *rule = {300, 1700, 900, 8};
        fill(p, *rule);
        *frame = {280, 1900, 1500, 420};
        fill(p, {frame->x, frame->y, frame->w, 5});
        fill(p, {frame->x, frame->y + frame->h - 5, frame->w, 5});
        fill(p, {frame->x, frame->y, 5, frame->h});
        fill(p, {frame->x + frame->w - 5, frame->y, 5, frame->h});
        for (int k = 0; k < 5; ++k) lines->push_back(line(p, 340, 1990 + 70 * k, 12));
        return p;
    }
    pixr* expectedMask(const std::vector<Box>& boxes) {
        pixr* m = make(2550, 3300, 1);
        for (const Box& b : boxes) fill(m, b);
        return m;
    }
    uint64_t setIn(const pixr* img, Box b) {
        PxmRect r{};
        r.x = b.x;
        r.y = b.y;
        r.width = b.w;
        r.height = b.h;
        uint64_t n = 0;
        EXPECT_EQ(pxmCountSetPixelsInRect(ctx, img, &r, &n), PXM_OK);
        return n;
    }
};

TEST_F(TextLineTest, MarksTheLineBoxesOnlyAndAddsToAGivenMask) {
    std::vector<Box> lines;
    Box rule, frame;
    pixr* page = textPage(&lines, &rule, &frame);
    pixr* mask = nullptr;
    ASSERT_EQ(pxmMarkTextLines(ctx, page, &mask), PXM_OK);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->xRes, 300u);  // plain dpi
    EXPECT_EQ(mask->yRes, 300u);
    pixr* want = expectedMask(lines);
    EXPECT_TRUE(pxmtest::sameImage(mask, want));
    EXPECT_EQ(setIn(mask, rule), 0u);
    EXPECT_EQ(setIn(mask, {frame.x, frame.y, frame.w, 5}), 0u);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(mask));

    // A given mask keeps what it holds.
    pixr* given = make(2550, 3300, 1);
    setPixel(given, 2500, 3200, 1);
    ASSERT_EQ(pxmMarkTextLines(ctx, page, &given), PXM_OK);
    EXPECT_EQ(getPixel(given, 2500, 3200), 1u);
    setPixel(want, 2500, 3200, 1);
    EXPECT_TRUE(pxmtest::sameImage(given, want));
    destroy({page, mask, want, given});
}

TEST_F(TextLineTest, ResolutionFieldsAndFallback) {
    struct Case {
        uint32_t xRes, yRes, want;
    } cases[] = {
        {300u << 16, 300u << 16, 300},
        {200u << 16, 300u << 16, 300},
        {(72u << 16) + 0x8000, 0, 73},
        {300, 300, 300},  // plain numbers: the rounded value is 0
    };
    for (const Case& c : cases) {
        pixr* page = make(400, 300, 1);
        ASSERT_EQ(pxmSetResolution(ctx, page, c.xRes, c.yRes), PXM_OK);
        pixr* mask = nullptr;
        ASSERT_EQ(pxmMarkTextLines(ctx, page, &mask), PXM_OK);
        EXPECT_EQ(mask->xRes, c.want);
        EXPECT_EQ(mask->yRes, c.want);
        uint64_t n = 1;
        EXPECT_EQ(pxmCountSetPixels(ctx, mask, &n), PXM_OK);
        EXPECT_EQ(n, 0u);  // blank page
        destroy({page, mask});
    }
}

TEST_F(TextLineTest, WeakWordsNeedANeighbour) {
    std::vector<Box> lines;
    Box rule, frame;
    pixr* page = textPage(&lines, &rule, &frame);
    // Far from everything: narrow words of 5 and 6 letters (at most three
    // times as wide as high); only the one of six members stays.
    Box five = word(page, 2000, 2900, 5, 8);
    Box six = word(page, 2000, 3150, 6, 8);
    ASSERT_LE(six.w, 3 * six.h);
    // Two weak words on one line keep each other.
    Box left = word(page, 1900, 2700, 3), right = word(page, 1990, 2700, 3);
    pixr* mask = nullptr;
    ASSERT_EQ(pxmMarkTextLines(ctx, page, &mask), PXM_OK);
    EXPECT_EQ(setIn(mask, five), 0u);
    EXPECT_EQ(setIn(mask, six), (uint64_t)six.w * six.h);
    EXPECT_EQ(setIn(mask, left), (uint64_t)left.w * left.h);
    EXPECT_EQ(setIn(mask, right), (uint64_t)right.w * right.h);
    destroy({page, mask});
}

TEST_F(TextLineTest, LongRuleNeedsItsRuns) {
    // A rule longer than half the page, two inches and eight times its
    // thickness goes.
    std::vector<Box> lines;
    Box rule, frame;
    pixr* page = textPage(&lines, &rule, &frame);
    Box longRule{100, 3000, 2000, 40};
    fill(page, longRule);
    pixr* mask = nullptr;
    ASSERT_EQ(pxmMarkTextLines(ctx, page, &mask), PXM_OK);
    EXPECT_EQ(setIn(mask, longRule), 0u);
    destroy({page, mask});
}

TEST_F(TextLineTest, SparsePagePrunedToLongLines) {
    // A stack of short words (kept by their vertical neighbours, yet linked
    // to nothing) and one long line, all within half the page's width: the
    // page is weak, and only the long line survives the pruning.
    pixr* page = make(2550, 3300, 1);
    Box longLine = line(page, 300, 400, 8);
    std::vector<Box> stack;
    for (int k = 0; k < 4; ++k) stack.push_back(word(page, 1000, 1000 + 60 * k, 3));
    pixr* mask = nullptr;
    ASSERT_EQ(pxmMarkTextLines(ctx, page, &mask), PXM_OK);
    EXPECT_EQ(setIn(mask, longLine), (uint64_t)longLine.w * longLine.h);
    for (const Box& b : stack) EXPECT_EQ(setIn(mask, b), 0u);
    // With a second stack far to the right and below, the records span half
    // the page each way and all stay.
    pixr* wide = make(2550, 3300, 1);
    for (int k = 0; k < 4; ++k) word(wide, 1000, 1000 + 60 * k, 3);
    for (int k = 0; k < 4; ++k) stack.push_back(word(wide, 2400, 2700 + 60 * k, 3));
    line(wide, 300, 400, 8);
    pixr* mask2 = nullptr;
    ASSERT_EQ(pxmMarkTextLines(ctx, wide, &mask2), PXM_OK);
    for (const Box& b : stack) EXPECT_EQ(setIn(mask2, b), (uint64_t)b.w * b.h);
    destroy({page, mask, wide, mask2});
}

TEST_F(TextLineTest, GridWalkChainsAsThePlainWalk) {
    // Random blobs of text sizes, taller ones and some lines of words, on
    // pages where chains cross; then rows of specks whose gaps straddle the
    // reach of the searches, on the whole page or (where the page verdict
    // counts linked records) in a corner of it; then rows of specks between
    // blobs of one taller height at gaps about that height (the sideways
    // reach of a walk is bounded by the tallest record): the walks over grids
    // (chaining, and the neighbour searches after it) must give the same
    // lines as the walks over every record. Last, a line that takes a small
    // blob only in the second pass (four times lower, at the least text
    // height) and so comes within reach of a line listed between the two,
    // which had nothing in reach when the pass began: that line's own walk
    // joins them. And a line that grows in the first pass, rising to the
    // right, up to a low blob listed before it that only the second pass
    // (over the first pass's grid) joins to it, with loose blobs that keep
    // most records alive.
    for (int seed = 1; seed <= 18; ++seed) {
        std::mt19937 r(seed);
        pixr* page = make(1400, 1200, 1);
        if (seed == 18) {
            const int B = 430;
            for (int k = 0; k < 4; ++k) fill(page, {100 + 28 * k, B - k - 23, 20, 24});
            fill(page, {209, B - 6, 10, 7});
            for (int k = 0; k < 8; ++k) fill(page, {500 + 100 * k, 100 + 100 * k, 20, 24});
        } else if (seed == 17) {
            for (int k = 0; k < 6; ++k) fill(page, {100 + 18 * k, 400, 10, 24});
            fill(page, {205, 409, 6, 6});
            for (int k = 0; k < 6; ++k) fill(page, {227 + 18 * k, 399, 10, 24});
        } else if (seed >= 14) {
            const int H = seed == 14 ? 8 : seed == 15 ? 11 : 16;
            for (int k = 0; k < 30; ++k) {
                const int g = H - 2 + k % 4, y = 20 + 38 * k;
                for (int j = 0, x = 10; j < 16; ++j) {
                    if (j % 2 == 0) {
                        fill(page, {x, y + (H - 6) / 2, 3, 6});
                        x += 3 + g;
                    } else {
                        fill(page, {x, y, 4, H});
                        x += 4 + g;
                    }
                }
            }
        } else if (seed == 13) {
            // Stacks of blobs that keep each other but are not linked, and a
            // line of words, within 600 x 500.
            for (int k = 0; k < 6 * 12; ++k) fill(page, {30 + 95 * (k % 6), 20 + 34 * (k / 6), 14, 12});
            line(page, 20, 480, 4);
        } else if (seed > 10) {
            // Lines of words and loose blobs of text sizes, more of them
            // with each seed, within 600 x 500.
            std::uniform_int_distribution<int> px(0, 560), py(0, 470), w(3, 30), h(6, 28);
            for (int k = 0; k < 5; ++k) line(page, 20, 60 + 90 * k, 4);
            for (int k = 0; k < 40 * (seed - 10); ++k) fill(page, {px(r), py(r), w(r), h(r)});
        } else if (seed > 6) {
            // Specks of 3 or 4 by 6 in rows 9 apart, a few pixels astray.
            std::uniform_int_distribution<int> dx(0, 6), dy(0, 1 + seed % 3);
            for (int i = 0; i < 130 * 60; ++i)
                fill(page, {i % 130 * 10 + dx(r), i / 130 * 9 + dy(r), 3 + seed % 2, 6});
        } else {
            std::uniform_int_distribution<int> px(0, 1350), py(0, 1150), w(3, 40), h(6, 34),
                tall(40, 160), kind(0, 9);
            std::uniform_int_distribution<int> lx(0, 500), ly(40, 1180), words(2, 12);
            for (int k = 0; k < 24; ++k) line(page, lx(r), ly(r), words(r));
            for (int k = 0; k < 250; ++k) {
                int bw = w(r), bh = kind(r) == 0 ? tall(r) : h(r);
                int x = px(r), y = py(r);
                fill(page, {x, y, std::min(bw, 1400 - x), std::min(bh, 1200 - y)});
            }
        }
        pixr* fast = nullptr;
        pixr* plain = nullptr;
        ASSERT_EQ(pxmMarkTextLines(ctx, page, &fast), PXM_OK);
        pxm::imginfo::plainChainWalk = true;
        PxmError err = pxmMarkTextLines(ctx, page, &plain);
        pxm::imginfo::plainChainWalk = false;
        ASSERT_EQ(err, PXM_OK);
        uint64_t n = 0;
        ASSERT_EQ(pxmCountSetPixels(ctx, fast, &n), PXM_OK);
        EXPECT_GT(n, 0u) << seed;
        EXPECT_TRUE(pxmtest::sameImage(fast, plain)) << seed;
        destroy({page, fast, plain});
    }
}

TEST_F(TextLineTest, Refusals) {
    pixr* page = make(100, 80, 1);
    pixr* grey = make(100, 80, 8);
    pixr* other = make(100, 81, 1);
    pixr* mask = other;
    EXPECT_EQ(pxmMarkTextLines(ctx, page, &mask), PXM_ERR_BAD_ARG);
    EXPECT_EQ(mask, other);
    mask = nullptr;
    EXPECT_EQ(pxmMarkTextLines(ctx, grey, &mask), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(pxmMarkTextLines(ctx, nullptr, &mask), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmMarkTextLines(ctx, page, nullptr), PXM_ERR_NULL_POINTER);
    destroy({page, grey, other});
}

TEST_F(TextLineTest, AllocationFailuresLeaveNothing) {
    pixr* page = make(1200, 900, 1);
    for (int k = 0; k < 6; ++k) line(page, 100, 100 + 60 * k, 10);
    pixr* mask = nullptr;
    // Record-set failures: the mask or a record; the scan stops with 13.
    for (long n = 1;; ++n) {
        long live = stats.liveBlocks;
        stats.failAt = stats.calls + n;
        PxmError err = pxmMarkTextLines(ctx, page, &mask);
        stats.failAt = 0;
        if (err == PXM_OK) break;
        ASSERT_TRUE(err == PXM_ERR_NO_MEMORY || err == PXM_ERR_CALLBACK_STOP) << err;
        EXPECT_EQ(mask, nullptr);
        EXPECT_EQ(stats.liveBlocks, live) << n;
    }
    pixr* want = nullptr;
    pxmDestroyImage(ctx, &mask);
    ASSERT_EQ(pxmMarkTextLines(ctx, page, &want), PXM_OK);
    EXPECT_EQ(pxmtest::injectHeapFailures([&] { return pxmMarkTextLines(ctx, page, &mask); },
                                          [&] {
                                              EXPECT_TRUE(pxmtest::sameImage(mask, want));
                                              pxmDestroyImage(ctx, &mask);
                                          }),
              "");
    destroy({page, want});
}

// ---- Text frames ----

class TextFrameTest : public TextLineTest {
  protected:
    void clear(pixr* img, Box b) {
        ASSERT_EQ(pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, b.x, b.y, b.w, b.h, img),
                  PXM_OK);
    }
    // A shaded box (solid rows alternating with rows of 6-pixel dashes 4
    // apart, ending in a set pixel) holding lines of white letters, each line in a solid band.
    void shadedBox(pixr* img, Box box, int lines) {
        for (int y = box.y; y < box.y + box.h; ++y) {
            if ((y - box.y) % 2 == 0) {
                fill(img, {box.x, y, box.w, 1});
            } else {
                for (int x = box.x; x < box.x + box.w; x += 10)
                    fill(img, {x, y, std::min(6, box.x + box.w - x), 1});
                fill(img, {box.x + box.w - 2, y, 2, 1});
            }
        }
        for (int k = 0; k < lines; ++k) {
            int baseline = box.y + 60 + 70 * k, x = box.x + 40;
            fill(img, {x - 2, baseline - 30, box.w - 76, 32});
            for (; x + 12 < box.x + box.w - 40; x += 15) {
                int h = (x / 15) % 3 == 1 ? 28 : 20;
                clear(img, {x, baseline - h, 12, h});
            }
        }
    }
};

TEST_F(TextFrameTest, MarksAShadedBoxOfTextNotASolidBlock) {
    std::vector<Box> lines;
    Box rule, frame;
    pixr* page = textPage(&lines, &rule, &frame);
    Box shaded{300, 2450, 1500, 400};
    shadedBox(page, shaded, 5);
    Box block{1900, 2450, 400, 400};
    fill(page, block);
    pixr* mask = nullptr;
    ASSERT_EQ(pxmMarkTextFrames(ctx, page, &mask), PXM_OK);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->xRes, 300u);
    EXPECT_EQ(setIn(mask, shaded), (uint64_t)shaded.w * shaded.h);
    EXPECT_EQ(setIn(mask, block), 0u);
    uint64_t n = 0;
    ASSERT_EQ(pxmCountSetPixels(ctx, mask, &n), PXM_OK);
    EXPECT_EQ(n, (uint64_t)shaded.w * shaded.h);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(mask));

    // A given mask keeps what it holds; a box without text is no frame.
    pixr* given = make(2550, 3300, 1);
    setPixel(given, 5, 5, 1);
    clear(page, {shaded.x, shaded.y, shaded.w, shaded.h});
    shadedBox(page, shaded, 0);
    ASSERT_EQ(pxmMarkTextFrames(ctx, page, &given), PXM_OK);
    ASSERT_EQ(pxmCountSetPixels(ctx, given, &n), PXM_OK);
    EXPECT_EQ(n, 1u);
    destroy({page, mask, given});
}

TEST_F(TextFrameTest, TallNarrowFrameSkipsTheRowTest) {
    // Isolated white squares are no text lines: a wide shaded box holding
    // them is dropped by the row test, a tall narrow one (height at least
    // twice the width, width at most an inch) is kept without it.
    struct Case {
        Box box;
        bool marked;
    } cases[] = {{{200, 200, 250, 600}, true}, {{200, 200, 1000, 300}, false}};
    for (const Case& c : cases) {
        pixr* page = make(1500, 1000, 1);
        shadedBox(page, c.box, 0);
        for (int k = 0; k < 3; ++k) {
            fill(page, {c.box.x + 40, c.box.y + 40 + 80 * k, 24, 24});
            clear(page, {c.box.x + 42, c.box.y + 42 + 80 * k, 20, 20});
        }
        pixr* mask = nullptr;
        ASSERT_EQ(pxmMarkTextFrames(ctx, page, &mask), PXM_OK);
        EXPECT_EQ(setIn(mask, c.box), c.marked ? (uint64_t)c.box.w * c.box.h : 0u) << c.box.w;
        destroy({page, mask});
    }
}

TEST_F(TextFrameTest, EdgeStrokeIsCutOff) {
    // A narrow bar an inch right of a shaded box, joined to it by a thin
    // line along the top: the bar's rows lose it, so the frame's rows end
    // at the box and the gap between stays clear.
    pixr* page = make(1600, 600, 1);
    Box shaded{100, 100, 1000, 300};
    shadedBox(page, shaded, 3);
    fill(page, {1100, 100, 305, 3});
    fill(page, {1400, 100, 5, 300});
    pixr* mask = nullptr;
    ASSERT_EQ(pxmMarkTextFrames(ctx, page, &mask), PXM_OK);
    EXPECT_EQ(setIn(mask, {100, 103, 1000, 297}), 1000u * 297u);
    EXPECT_EQ(setIn(mask, {1100, 103, 305, 297}), 0u);
    destroy({page, mask});
}

TEST_F(TextFrameTest, BlankPageRefusalsAndFailures) {
    pixr* blank = make(300, 200, 1);
    pixr* mask = nullptr;
    ASSERT_EQ(pxmMarkTextFrames(ctx, blank, &mask), PXM_OK);
    uint64_t n = 1;
    ASSERT_EQ(pxmCountSetPixels(ctx, mask, &n), PXM_OK);
    EXPECT_EQ(n, 0u);
    pixr* other = make(300, 201, 1);
    pixr* given = other;
    EXPECT_EQ(pxmMarkTextFrames(ctx, blank, &given), PXM_ERR_BAD_ARG);
    pixr* grey = make(300, 200, 4);
    pixr* none = nullptr;
    EXPECT_EQ(pxmMarkTextFrames(ctx, grey, &none), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(none, nullptr);
    destroy({blank, mask, other, grey});

    mask = nullptr;
    pixr* page = make(1200, 700, 1);
    Box shaded{100, 100, 1000, 300};
    shadedBox(page, shaded, 3);
    pixr* want = nullptr;
    ASSERT_EQ(pxmMarkTextFrames(ctx, page, &want), PXM_OK);
    ASSERT_EQ(setIn(want, shaded), (uint64_t)shaded.w * shaded.h);
    for (long k = 1;; ++k) {
        long live = stats.liveBlocks;
        stats.failAt = stats.calls + k;
        PxmError err = pxmMarkTextFrames(ctx, page, &mask);
        stats.failAt = 0;
        if (err == PXM_OK) break;
        ASSERT_TRUE(err == PXM_ERR_NO_MEMORY || err == PXM_ERR_CALLBACK_STOP) << err;
        EXPECT_EQ(mask, nullptr);
        EXPECT_EQ(stats.liveBlocks, live) << k;
    }
    EXPECT_TRUE(pxmtest::sameImage(mask, want));
    pxmDestroyImage(ctx, &mask);
    // C-heap failures: inside the extraction's callback they stop it (13).
    for (long k = 1;; ++k) {
        PxmError err;
        {
            pxmtest::HeapFailure failing(k);
            err = pxmMarkTextFrames(ctx, page, &mask);
        }
        if (err == PXM_OK) break;
        ASSERT_TRUE(err == PXM_ERR_NO_MEMORY || err == PXM_ERR_CALLBACK_STOP) << err;
        EXPECT_EQ(mask, nullptr);
    }
    EXPECT_TRUE(pxmtest::sameImage(mask, want));
    destroy({page, want, mask});
}

// ---- Region colour statistics ----

class RegionTest : public pxmtest::ImageTest {
  protected:
    struct Run {
        int row, start, end;  // page coordinates
    };
    struct Region {
        int x0, y0, x1, y1;
        std::vector<Run> runs;  // bottom row first, right to left
        uint8_t mean[3];
    };
    // The components of the mask and their means, the obvious way.
    std::vector<Region> expected(const pixr* mask, const pixr* img, bool eight, int minW,
                                 int minH) {
        const int W = mask->width, H = mask->height;
        std::vector<int> label(W * H, -1);
        auto at = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < W && y < H && getPixel(mask, x, y);
        };
        std::vector<std::vector<std::pair<int, int>>> comps;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (!at(x, y) || label[y * W + x] >= 0) continue;
                int id = (int)comps.size();
                comps.emplace_back();
                std::vector<std::pair<int, int>> stack{{x, y}};
                label[y * W + x] = id;
                while (!stack.empty()) {
                    auto [cx, cy] = stack.back();
                    stack.pop_back();
                    comps[id].push_back({cx, cy});
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            if (!eight && dx && dy) continue;
                            int nx = cx + dx, ny = cy + dy;
                            if (at(nx, ny) && label[ny * W + nx] < 0) {
                                label[ny * W + nx] = id;
                                stack.push_back({nx, ny});
                            }
                        }
                }
            }
        auto interior = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (!at(x + dx, y + dy)) return false;
            return true;
        };
        const int planes = img->planeCount > 1 ? 3 : 1;
        std::vector<Region> out;
        for (size_t id = 0; id < comps.size(); ++id) {
            Region r{W, H, -1, -1, {}, {0, 0, 0}};
            for (auto [x, y] : comps[id]) {
                r.x0 = std::min(r.x0, x);
                r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x);
                r.y1 = std::max(r.y1, y);
            }
            if (r.x1 - r.x0 + 1 < minW || r.y1 - r.y0 + 1 < minH) continue;
            for (int y = r.y1; y >= r.y0; --y)
                for (int x = r.x1; x >= r.x0; --x) {
                    if (label[y * W + x] != (int)id) continue;
                    int s = x;
                    while (s > 0 && label[y * W + s - 1] == (int)id) --s;
                    r.runs.push_back({y, s, x});
                    x = s;
                }
            uint64_t sum[3] = {0, 0, 0}, count = 0;
            for (const Run& run : r.runs) {
                int first = -1, last = -1;
                for (int c = run.start; c < W && first < 0; ++c)
                    if (interior(c, run.row)) first = c;
                for (int c = run.end; c >= 0 && last < 0; --c)
                    if (interior(c, run.row)) last = c;
                if (first < 0 || last < 0 || !(first < run.end && run.start < last)) continue;
                for (int k = 0; k < planes; ++k)
                    for (int c = first; c <= last; ++c)
                        sum[k] += getPixel(pxm::planeOf(img, k), c, run.row);
                count += last - first + 1;
            }
            for (int k = 0; k < 3; ++k)
                r.mean[k] = count ? (uint8_t)(sum[planes == 1 ? 0 : k] / count) : 0;
            out.push_back(r);
        }
        return out;
    }
    // Compares the list with the expected regions (in any order).
    void check(PxmRegionStats* list, const std::vector<Region>& want) {
        size_t n = 0;
        for (PxmRegionStats* s = list; s; s = s->next, ++n) {
            auto it = std::find_if(want.begin(), want.end(), [&](const Region& r) {
                return r.x0 + 32 == s->x && r.y0 + 32 == s->y;
            });
            ASSERT_NE(it, want.end()) << s->x << "," << s->y;
            const Region& r = *it;
            EXPECT_EQ(s->width, r.x1 - r.x0 + 1);
            EXPECT_EQ(s->height, r.y1 - r.y0 + 1);
            EXPECT_EQ(s->bottom, r.y1);
            EXPECT_EQ(s->firstRunX, r.runs.front().start);
            EXPECT_EQ(s->mean0, r.mean[0]);
            EXPECT_EQ(s->mean1, r.mean[1]);
            EXPECT_EQ(s->mean2, r.mean[2]);
            size_t k = 0;
            const PxmRegionRun* c = s->runs;
            for (; c && k < r.runs.size(); c = c->next, ++k) {
                EXPECT_EQ(c->start, r.runs[k].start + 32);
                EXPECT_EQ(c->end, r.runs[k].end + 32);
            }
            EXPECT_EQ(k, r.runs.size());
            EXPECT_EQ(c, nullptr);
        }
        EXPECT_EQ(n, want.size());
    }
    void fillMask(pixr* m, int x, int y, int w, int h) {
        ASSERT_EQ(pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_SET, x, y, w, h, m), PXM_OK);
    }
};

TEST_F(RegionTest, TwoRegionsOfAColourImage) {
    pixr* mask = make(120, 90, 1);
    // An L-shaped region and a disc-like one, beside a thin line.
    fillMask(mask, 5, 5, 40, 12);
    fillMask(mask, 5, 17, 12, 40);
    for (int y = 0; y < 30; ++y) {
        int half = 14 - std::abs(y - 15) / 2;
        fillMask(mask, 85 - half, 40 + y, 2 * half, 1);
    }
    fillMask(mask, 60, 5, 50, 2);  // two pixels thick: no interior
    pixr* img = random(120, 90, 8, 0.5, 3);
    PxmRegionStats* list = nullptr;
    ASSERT_EQ(pxmMeasureRegionColors(ctx, mask, img, PXM_CONNECT_4, 1, 1, &list), PXM_OK);
    auto want = expected(mask, img, false, 1, 1);
    ASSERT_EQ(want.size(), 3u);
    check(list, want);
    for (PxmRegionStats* s = list; s; s = s->next)
        if (s->height == 2) {
            EXPECT_EQ(s->mean0 | s->mean1 | s->mean2, 0);
        }
    EXPECT_EQ(pxmFreeRegionStatsList(ctx, &list), PXM_OK);
    EXPECT_EQ(list, nullptr);

    // Minimum sizes skip the line; a grey image gives three equal means.
    pixr* grey = random(120, 90, 8);
    ASSERT_EQ(pxmMeasureRegionColors(ctx, mask, grey, PXM_CONNECT_4, 3, 3, &list), PXM_OK);
    want = expected(mask, grey, false, 3, 3);
    ASSERT_EQ(want.size(), 2u);
    check(list, want);
    for (PxmRegionStats* s = list; s; s = s->next) {
        EXPECT_EQ(s->mean0, s->mean1);
        EXPECT_EQ(s->mean0, s->mean2);
    }
    pxmFreeRegionStatsList(ctx, &list);
    destroy({mask, img, grey});
}

TEST_F(RegionTest, EightConnectedRowsStayApart) {
    // Two blocks touching only at a corner, the upper one to the left: the
    // row above the lower block ends one column before its start.
    pixr* mask = make(70, 50, 1);
    fillMask(mask, 30, 20, 20, 10);
    fillMask(mask, 10, 10, 20, 10);
    fillMask(mask, 8, 2, 30, 8);
    pixr* img = make(70, 50, 8, 3);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 70; ++x)
                setPixel(img->planes[k], x, y, (uint32_t)(y * 5 + x + 40 * k) & 255);
    for (int eight = 0; eight < 2; ++eight) {
        PxmRegionStats* list = nullptr;
        ASSERT_EQ(pxmMeasureRegionColors(ctx, mask, img, eight, 1, 1, &list), PXM_OK);
        auto want = expected(mask, img, eight, 1, 1);
        ASSERT_EQ(want.size(), eight ? 1u : 2u);
        check(list, want);
        pxmFreeRegionStatsList(ctx, &list);
    }
    destroy({mask, img});
}

TEST_F(RegionTest, EmptyMaskAndRefusals) {
    pixr* mask = make(40, 30, 1);
    pixr* img = make(40, 30, 8);
    PxmRegionStats* list = reinterpret_cast<PxmRegionStats*>(&list);
    ASSERT_EQ(pxmMeasureRegionColors(ctx, mask, img, PXM_CONNECT_4, 1, 1, &list), PXM_OK);
    EXPECT_EQ(list, nullptr);

    pixr* smaller = make(40, 29, 8);
    pixr* four = make(40, 30, 4);
    pixr* wide = make(32767 - 63, 1, 1);
    pixr* wideImg = make(32767 - 63, 1, 8);
    struct Case {
        const pixr* mask;
        const pixr* image;
        int32_t connectivity;
        PxmError want;
    } cases[] = {
        {mask, smaller, 0, PXM_ERR_SIZE_DIFFERS}, {mask, four, 0, PXM_ERR_DEPTH_NOT_ALLOWED},
        {img, img, 0, PXM_ERR_DEPTH_NOT_ALLOWED}, {mask, img, 2, PXM_ERR_BAD_ARG},
        {wide, wideImg, 0, PXM_ERR_BAD_ARG},      {nullptr, img, 0, PXM_ERR_NULL_POINTER},
    };
    for (const Case& c : cases) {
        list = nullptr;
        EXPECT_EQ(pxmMeasureRegionColors(ctx, c.mask, c.image, c.connectivity, 1, 1, &list),
                  c.want);
        EXPECT_EQ(list, nullptr);
    }
    destroy({mask, img, smaller, four, wide, wideImg});
}

TEST_F(RegionTest, AllocationFailuresLeaveNothing) {
    pixr* mask = make(60, 40, 1);
    for (int k = 0; k < 4; ++k) fillMask(mask, 2 + 14 * k, 3, 10, 30);
    pixr* img = random(60, 40, 8);
    PxmRegionStats* list = nullptr;
    for (long n = 1;; ++n) {
        long live = stats.liveBlocks;
        stats.failAt = stats.calls + n;
        PxmError err = pxmMeasureRegionColors(ctx, mask, img, PXM_CONNECT_8, 1, 1, &list);
        stats.failAt = 0;
        if (err == PXM_OK) break;
        ASSERT_TRUE(err == PXM_ERR_NO_MEMORY || err == PXM_ERR_CALLBACK_STOP) << err;
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(stats.liveBlocks, live) << n;
    }
    check(list, expected(mask, img, true, 1, 1));
    pxmFreeRegionStatsList(ctx, &list);
    destroy({mask, img});
}

}  // namespace
