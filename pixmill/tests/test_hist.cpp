// Histogram records, run-count histograms and the curve filters.
#include <gtest/gtest.h>
#include <pixmill/hist.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel_internal.h"
#include "pages.h"
#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::AllocStats;
using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Exercises the histogram records, the run-count histogram and the integer curve filters through
// the public calls, comparing results with hand-worked numbers or with a slow model computed in
// the test. Tests build a record or a one-row image with the fixture helpers, call the library
// through a holder pointer, read the counts back as a vector and release what they made. Run
// counts are checked against referenceRuns, which walks the pixels one at a time, across depths,
// sizes, directions and both kernel forms. The kernel switch is a global shared by the tests, so
// code that turns it off must turn it on again.
constexpr uint32_t kRes = 300u << 16;

// Shared helpers for the tests below. The records and images they return belong to the test, which
// must free them through the context.
class Hist : public pxmtest::ContextTest {
  protected:
    // Puts counts[0] at value lo and leaves the margin slots at zero, so a test that wants
    // something in the margins writes it afterwards.
    PxmHist* hist(int lo, const std::vector<int32_t>& counts, int margin = 1) {
        PxmHist* h = nullptr;
        EXPECT_EQ(pxmCreateHistCleared(ctx, lo, lo + (int)counts.size() - 1, margin, &h), PXM_OK);
        for (size_t i = 0; i < counts.size(); ++i) h->base[lo + (int)i] = counts[i];
        return h;
    }
    // Builds an image one pixel high with a border of 32, since the run counter refuses images
    // without a border.
    pixr* row(int depth, const std::vector<int>& levels) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, (int)levels.size(), 1, depth, kRes, kRes, 32, &img), PXM_OK);
        for (size_t x = 0; x < levels.size(); ++x) setPixel(img, (int)x, 0, levels[x]);
        return img;
    }
    // Both ends are included. A range such as -1 .. 256 on a 0 .. 255 record reads margin slots,
    // so the record needs a margin of at least 1.
    std::vector<int32_t> counts(const PxmHist* h, int from, int to) {
        std::vector<int32_t> v;
        for (int i = from; i <= to; ++i) v.push_back(h->base[i]);
        return v;
    }
    // A fixed seed, and a new fixture object for each test, make the random images the same on
    // every run.
    std::mt19937 rng{99};
};

// ---- records ----

TEST_F(Hist, CreateShapes) {
    PxmHist* h = nullptr;
    ASSERT_EQ(pxmCreateHist(ctx, 5, 5, 1, &h), PXM_OK);
    // One value plus a margin slot on either side gives 1 + 2 * 1 = 3 slots, with base[4] as the
    // lower margin.
    EXPECT_EQ(h->slotCount, 3);
    EXPECT_EQ(&h->base[4], &h->slots[0]);
    EXPECT_EQ(&h->base[6], &h->slots[2]);
    pxmFreeHist(ctx, &h);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(pxmCreateHistCleared(ctx, -3, 300, 2, &h), PXM_OK);
    // 300 - (-3) + 1 = 304 values and two margins of 2 give 308 slots. base is indexed by value,
    // so the first slot is base[-3 - 2].
    EXPECT_EQ(h->slotCount, 308);
    EXPECT_EQ(&h->base[-5], &h->slots[0]);
    bool clear = true;
    for (int i = 0; i < h->slotCount; ++i) clear = clear && h->slots[i] == 0;
    EXPECT_TRUE(clear);
    PxmHist* like = nullptr;
    ASSERT_EQ(pxmCreateHistLike(ctx, h, &like), PXM_OK);
    EXPECT_EQ(like->first, -3);
    EXPECT_EQ(like->last, 300);
    EXPECT_EQ(like->slotCount, 308);
    EXPECT_EQ(&like->base[-5], &like->slots[0]);
    // Slot 0 is a margin slot, so dirtying it shows that clearing covers the whole record and not
    // just first .. last.
    like->slots[0] = 1;
    ASSERT_EQ(pxmClearHist(ctx, like), PXM_OK);
    EXPECT_EQ(like->slots[0], 0);
    pxmFreeHist(ctx, &like);
    pxmFreeHist(ctx, &h);
    // The holder was already set to null by the free above, and freeing an empty holder is
    // accepted.
    EXPECT_EQ(pxmFreeHist(ctx, &h), PXM_OK);

    // An inverted range and a negative margin are refused by both create calls, and h, null on
    // entry, stays null.
    struct Bad {
        int lo, hi, margin;
        PxmError code;
    } bad[] = {{5, 4, 0, PXM_ERR_BAD_ARG}, {0, 255, -1, PXM_ERR_BAD_ARG}};
    for (const Bad& b : bad) {
        EXPECT_EQ(pxmCreateHist(ctx, b.lo, b.hi, b.margin, &h), b.code);
        EXPECT_EQ(pxmCreateHistCleared(ctx, b.lo, b.hi, b.margin, &h), b.code);
        EXPECT_EQ(h, nullptr);
    }
    // A null context is reported as a memory failure, while a null record gives the bad argument
    // code.
    EXPECT_EQ(pxmCreateHist(nullptr, 0, 255, 1, &h), PXM_ERR_NO_MEMORY);
    EXPECT_EQ(pxmCreateHistLike(ctx, nullptr, &h), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmClearHist(ctx, nullptr), PXM_ERR_BAD_ARG);
    EXPECT_EQ(h, nullptr);
    for (bool cleared : {false, true}) {
        std::string fault = pxmtest::injectFailures(
            stats,
            [&] {
                PxmError err = cleared ? pxmCreateHistCleared(ctx, 0, 255, 1, &h)
                                       : pxmCreateHist(ctx, 0, 255, 1, &h);
                if (err != PXM_OK) {
                    // A create that fails must not leave a partly built record in the holder.
                    EXPECT_EQ(h, nullptr);
                }
                return err;
            },
            [&] { pxmFreeHist(ctx, &h); });
        EXPECT_EQ(fault, "");
    }
}

TEST_F(Hist, CopyTakesMarginsAndChecksShapes) {
    PxmHist* src = hist(10, {1, 2, 3});
    // The record spans 10 .. 12 with margin 1, so these two writes land in the margin slots. The
    // copy must carry them over.
    src->base[9] = -7;
    src->base[13] = 8;
    PxmHist* dst = nullptr;
    ASSERT_EQ(pxmCopyHist(ctx, src, &dst), PXM_OK);
    EXPECT_EQ(counts(dst, 9, 13), (std::vector<int32_t>{-7, 1, 2, 3, 8}));
    // A holder that already points at the source is a valid target: the call succeeds and the
    // pointer stays the same.
    PxmHist* same = src;
    EXPECT_EQ(pxmCopyHist(ctx, src, &same), PXM_OK);
    EXPECT_EQ(same, src);
    // Same range and counts but margin 2. The different slot layout alone makes both the copy and
    // the smoothing refuse it, and the holder keeps its record.
    PxmHist* other = hist(10, {1, 2, 3}, 2);
    PxmHist* o = other;
    EXPECT_EQ(pxmCopyHist(ctx, src, &o), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSmoothHist(ctx, src, 3, &o), PXM_ERR_BAD_ARG);
    EXPECT_EQ(o, other);
    EXPECT_EQ(pxmCopyHist(ctx, nullptr, &o), PXM_ERR_BAD_ARG);
    // The loop variable is a copy, so only that copy is set to null. same and o are aliases of src
    // and other and must not be freed as well.
    for (PxmHist* h : {src, dst, other}) pxmFreeHist(ctx, &h);
}

TEST_F(Hist, Smoothing) {
    // Eleven counts, so widths 12 and 40 make windows longer than the curve itself. Width 2 is
    // worked by hand: the first entry is (8 + 0) / 2 = 4, and the last pairs 4 with itself.
    const std::vector<int32_t> base = {8, 0, 3, 10, 2, 2, 9, 1, 0, 6, 4};
    struct Case {
        int width;
        std::vector<int32_t> want;  // empty: compare with the window definition
    } cases[] = {
        {1, base}, {2, {4, 1, 6, 6, 2, 5, 5, 0, 3, 5, 4}}, {3, {}}, {4, {}}, {12, {}}, {40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PxmHist* src = hist(-2, base);
        // A margin leaking into an end window would show at once: with width 3 the first result is
        // (8 + 8 + 0) / 3 = 5, but 1000 in place of the repeated 8 would give 336.
        src->base[-3] = 1000;  // margins are not read
        src->base[9] = 1000;
        std::vector<int32_t> want = c.want;
        if (want.empty()) {
            // An even width takes its extra entry from the right: width 4 covers one entry before
            // v and two after it, width 2 none before and one after.
            const int n = (int)base.size(), left = (c.width - 1) / 2, right = c.width / 2;
            for (int v = 0; v < n; ++v) {
                long long s = 0;
                // Positions beyond either end repeat the end count, so the divisor stays the full
                // width everywhere.
                for (int u = v - left; u <= v + right; ++u) s += base[std::clamp(u, 0, n - 1)];
                want.push_back((int32_t)(s / c.width));
            }
        }
        PxmHist* dst = nullptr;
        ASSERT_EQ(pxmSmoothHist(ctx, src, c.width, &dst), PXM_OK);
        EXPECT_EQ(counts(dst, -2, 8), want);
        // In place: the same counts, margins untouched.
        PxmHist* self = src;
        ASSERT_EQ(pxmSmoothHist(ctx, src, c.width, &self), PXM_OK);
        EXPECT_EQ(self, src);
        // Smoothing in place must still use the old counts. With width 3 the second entry is (8 +
        // 0 + 3) / 3 = 3; reading back the 5 just written for the first entry would give 2.
        EXPECT_EQ(counts(src, -3, 9), [&] {
            std::vector<int32_t> v = {1000};
            v.insert(v.end(), want.begin(), want.end());
            v.push_back(1000);
            return v;
        }());
        pxmFreeHist(ctx, &src);
        pxmFreeHist(ctx, &dst);
    }
    // Negative sums truncate toward zero; sums beyond 32 bits stay exact.
    PxmHist* neg = hist(0, {-7, 0, 2000000000, 2000000000, 2000000000});
    PxmHist* out = nullptr;
    ASSERT_EQ(pxmSmoothHist(ctx, neg, 3, &out), PXM_OK);
    EXPECT_EQ(counts(out, 0, 4),
              (std::vector<int32_t>{-4, 666666664, 1333333333, 2000000000, 2000000000}));
    // A width of zero is refused even though out already holds a record of the right shape.
    EXPECT_EQ(pxmSmoothHist(ctx, neg, 0, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSmoothHist(ctx, nullptr, 3, &out), PXM_ERR_BAD_ARG);
    pxmFreeHist(ctx, &neg);
    pxmFreeHist(ctx, &out);
}

// ---- run-count histogram ----

// The per-pixel rules, followed literally; counts of levels -1 .. 256.
std::vector<int32_t> referenceRuns(const pixr* img, int direction, bool raw) {
    // Levels -1 and 256 need slots of their own: a change at level 0 is booked one below, and in
    // the other direction a change at level 255 is booked one above.
    std::vector<int32_t> c(258);
    auto at = [&](int v) -> int32_t& { return c[v + 1]; };
    auto level = [&](int x, int y) {
        int p = (int)getPixel(img, x, y);
        // 4-bit pixels are scaled to the 8-bit range, so their highest level is 15 * 16 = 240.
        return img->depth == 4 ? p * 16 : p;
    };
    // Each row starts with a count of one at the end where the later summing begins: level 255 for
    // direction 0, level 0 otherwise. The entries are differences between neighbouring levels, not
    // counts.
    at(direction == 0 ? 255 : 0) = img->height;
    for (int y = 0; y < img->height; ++y) {
        int t = level(0, y);
        // t is the level being followed and rising the current trend. Direction 0 starts in the
        // falling state and the others in the rising state, so the first move against that state
        // is what changes the differences.
        bool rising = direction != 0;
        for (int x = 0; x < img->width; ++x) {
            const int p = level(x, y);
            if (p == t) continue;
            // A pixel that goes on with the trend moves t to its level. One that reverses it books
            // a difference at the old t and flips the trend, but leaves t alone, so t moves only
            // if a later pixel confirms the new trend. In 5, 9, 9, 5, 5 the first 9 books -1 at
            // level 4, the second moves t to 9, the first 5 books +1 at level 8, and the last
            // moves t back to 5.
            if (direction == 0) {
                if (p > t) {
                    if (rising)
                        t = p;
                    else
                        at(t - 1) -= 1, rising = true;
                } else {
                    if (!rising)
                        t = p;
                    else
                        at(t - 1) += 1, rising = false;
                }
            } else {
                if (p < t) {
                    if (!rising)
                        t = p;
                    else
                        at(t + 1) -= 1, rising = false;
                } else {
                    if (rising)
                        t = p;
                    else
                        at(t + 1) += 1, rising = true;
                }
            }
        }
        // Closes the row so that its differences, with the starting one, sum to zero. In 5, 9, 9,
        // 5 the last pixel books +1 at level 8 and this step takes it back, which leaves a count
        // of 1 from level 5 up.
        if (direction == 0 && !rising) at(t - 1) -= 1;
        if (direction != 0 && rising) at(t + 1) -= 1;
    }
    // Turns differences into counts by a running sum away from the starting level. The slots at -1
    // and 256 are not summed and keep their differences.
    if (!raw) {
        if (direction == 0)
            for (int v = 254; v >= 0; --v) at(v) += at(v + 1);
        else
            for (int v = 1; v <= 255; ++v) at(v) += at(v - 1);
    }
    return c;
}

TEST_F(Hist, RunCountsOfSingleRows) {
    // count(t) for t = 0 .. 255 given as (level, value) steps: value holds
    // from level up to the next step.
    struct Case {
        // The pairs 5, 9, 5 and 5, 9, 9, 5, 5 show the effect of run length: a single 9 does not
        // move the followed level and adds no run, while two in a row followed by two 5s raise the
        // count to 2 for levels 5 .. 8.
        std::vector<int> row;
        int direction;
        std::vector<std::pair<int, int>> steps;
    } cases[] = {
        {{5, 5, 5}, 0, {{0, 0}, {5, 1}}},
        {{5, 9, 9, 5, 5}, 0, {{0, 0}, {5, 2}, {9, 1}}},
        {{5, 9, 9, 5}, 0, {{0, 0}, {5, 1}}},
        {{5, 9, 5}, 0, {{0, 0}, {5, 1}}},
        {{9, 5, 5, 9, 9}, 1, {{0, 1}, {6, 2}, {10, 0}}},
        {{9, 5, 9}, 1, {{0, 1}, {10, 0}}},
        {{200, 10, 10, 200, 200, 10, 10, 200}, 0, {{0, 0}, {10, 2}, {200, 1}}},
        {{200, 10, 10, 200, 10, 10, 200}, 0, {{0, 0}, {10, 1}}},
    };
    for (const Case& c : cases) {
        pixr* img = row(8, c.row);
        PxmHist* h = nullptr;
        ASSERT_EQ(pxmRunCountHist(ctx, img, c.direction, 0, &h), PXM_OK);
        std::vector<int32_t> want(256);
        // Later steps overwrite the tail of earlier ones, so steps must be listed by rising level.
        // {0, 0}, {5, 2}, {9, 1} gives 0 up to 4, 2 for 5 .. 8 and 1 from 9 on.
        for (size_t s = 0; s < c.steps.size(); ++s)
            for (int t = c.steps[s].first; t < 256; ++t) want[t] = c.steps[s].second;
        EXPECT_EQ(counts(h, 0, 255), want) << "row of " << c.row.size() << " dir " << c.direction;
        pxmFreeHist(ctx, &h);
        pxmDestroyImage(ctx, &img);
    }
}

TEST_F(Hist, RunCountsFollowTheRules) {
    for (int depth : {4, 8}) {
        for (int h : {1, 3, 4, 5, 9, 16, 21, 37}) {
            for (int w : {1, 2, 7, 16, 33, 48, 61}) {
                // The five levels are 0, 63, 127, 191 and 255 at 8 bits, and 0, 3, 7, 11 and 15 at
                // 4 bits, because the division truncates.
                pixr* img = nullptr;
                ASSERT_EQ(pxmCreateImage(ctx, w, h, depth, kRes, kRes, 32, &img), PXM_OK);
                // Few levels, so that runs and flat stretches occur.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        setPixel(img, x, y, (rng() % 5) * ((1u << depth) - 1) / 4);
                // Direction 3 stands for any nonzero value: the result must follow the same rules
                // as the other direction, not be refused.
                for (int direction : {0, 3})
                    for (int raw : {0, 1}) {
                        PxmHist* hg = nullptr;
                        ASSERT_EQ(pxmRunCountHist(ctx, img, direction, raw, &hg), PXM_OK);
                        // The margins are compared too, which pins down what the call leaves in
                        // slots -1 and 256.
                        EXPECT_EQ(counts(hg, -1, 256), referenceRuns(img, direction, raw))
                            << depth << " " << w << "x" << h << " dir " << direction << " raw "
                            << raw;
                        pxmFreeHist(ctx, &hg);
                    }
                pxmDestroyImage(ctx, &img);
            }
        }
    }
    // 4-bit level 3 reads as 8-bit level 48.
    pixr* a = row(4, {3, 3, 3, 3});
    pixr* b = row(8, {48, 48, 48, 48});
    PxmHist *ha = nullptr, *hb = nullptr;
    ASSERT_EQ(pxmRunCountHist(ctx, a, 0, 0, &ha), PXM_OK);
    ASSERT_EQ(pxmRunCountHist(ctx, b, 0, 0, &hb), PXM_OK);
    EXPECT_EQ(counts(ha, -1, 256), counts(hb, -1, 256));
    // A flat row at 48 has a starting +1 at 255 and a closing -1 at 47, so the sum is 1 down to
    // level 48 and 0 from 47 down.
    EXPECT_EQ(ha->base[47], 0);
    EXPECT_EQ(ha->base[48], 1);
    pxmFreeHist(ctx, &ha);
    pxmFreeHist(ctx, &hb);
    pxmDestroyImage(ctx, &a);
    pxmDestroyImage(ctx, &b);
}

// Page-like images of every width class the scans split rows into (vector
// blocks of 16, word groups, tails) and heights around the groups of 16 and
// 64 rows, through the vector and the word forms.
TEST_F(Hist, RunCountsOfPatternsMatchTheRules) {
    enum Pattern { Noise, Flat, Extremes, Text, Stripes, Zigzag };
    const struct {
        Pattern pattern;
        const char* name;
    } patterns[] = {{Noise, "noise"},
                    {Flat, "flat"},
                    {Extremes, "extremes"},
                    {Text, "text"},
                    {Stripes, "stripes"},
                    {Zigzag, "zigzag"}};
    // 8-bit level of pixel (x, y); 4-bit images take its top four bits.
    auto level = [&](Pattern pattern, int x, int y) -> int {
        switch (pattern) {
        case Noise:
            return (int)(rng() & 255);
        case Flat:
            // Every row is constant, so only the starting and closing differences occur. Alternate
            // rows sit at the top level, whose slot above is the upper margin.
            return y % 2 ? 255 : 200;
        case Extremes:
            return rng() % 2 ? 255 : 0;
        case Text: {
            // Paper near 220 with a little noise; strokes of ink every few
            // columns on most rows.
            const bool ink = y % 7 != 0 && x % 23 >= 17 && x % 23 <= 19;
            // Ink lies in 40 .. 48 and paper in 215 .. 225, so the noise makes small moves within
            // a stroke as well as the large ones at its edges.
            return ink ? 40 + (int)(rng() % 9) : 215 + (int)(rng() % 11);
        }
        case Stripes:
            // Bands five pixels wide cycle through 0, 120 and 240, and each row is shifted by one
            // band from the row above.
            return (x / 5 + y) % 3 * 120;
        // For direction 0 the followed level stays at 128 throughout: 192 and 64 lie on opposite
        // sides of it, so no trend is confirmed by a second pixel.
        case Zigzag:
            // A reversal at every pixel after the first.
            return x == 0 ? 128 : x % 2 ? 192 : 64;
        }
        return 0;
    };
    for (const auto& pt : patterns)
        for (int depth : {4, 8})
            for (int w : {1, 15, 16, 17, 33, 1000})
                for (int h : {1, 15, 16, 17, 33, 64, 81}) {
                    pixr* img = nullptr;
                    ASSERT_EQ(pxmCreateImage(ctx, w, h, depth, kRes, kRes, 32, &img), PXM_OK);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const int v = level(pt.pattern, x, y);
                            // The shift drops the low four bits, which scaling by 16 does not
                            // bring back: 215 is stored as 13 and read as 208.
                            setPixel(img, x, y, depth == 8 ? v : v >> 4);
                        }
                    for (bool simd : {true, false})
                        for (int direction : {PXM_RUNS_DARK, PXM_RUNS_LIGHT})
                            for (int raw : {0, 1}) {
                                // The switch is global, so it is set just before the call and put
                                // back to true as soon as the result is in.
                                pxm::kernelSimd = simd;
                                PxmHist* hg = nullptr;
                                ASSERT_EQ(pxmRunCountHist(ctx, img, direction, raw, &hg), PXM_OK);
                                pxm::kernelSimd = true;
                                // Both kernel forms are held to the reference rather than to each
                                // other, so a mistake they share would still show.
                                EXPECT_EQ(counts(hg, -1, 256), referenceRuns(img, direction, raw))
                                    << pt.name << " " << depth << "-bit " << w << "x" << h
                                    << " dir " << direction << " raw " << raw << " simd "
                                    << simd;
                                pxmFreeHist(ctx, &hg);
                            }
                    pxmDestroyImage(ctx, &img);
                }
}

// The standard grey page: every form gives the same differences.
TEST_F(Hist, RunCountsOfTheGreyPageAgreeAcrossForms) {
    pixr* page = pxmtest::makeGreyImage(ctx);
    ASSERT_NE(page, nullptr);
    for (int direction : {PXM_RUNS_DARK, PXM_RUNS_LIGHT}) {
        PxmHist *fast = nullptr, *plain = nullptr;
        // This call relies on the switch still being on. Comparing raw differences keeps a
        // mismatch at its own level, whereas summing would spread it over the levels that follow.
        ASSERT_EQ(pxmRunCountHist(ctx, page, direction, 1, &fast), PXM_OK);
        pxm::kernelSimd = false;
        ASSERT_EQ(pxmRunCountHist(ctx, page, direction, 1, &plain), PXM_OK);
        pxm::kernelSimd = true;
        EXPECT_EQ(counts(fast, -1, 256), counts(plain, -1, 256)) << "dir " << direction;
        pxmFreeHist(ctx, &fast);
        pxmFreeHist(ctx, &plain);
    }
    pxmDestroyImage(ctx, &page);
}

TEST_F(Hist, RunCountRecordsAndImages) {
    pixr* img = row(8, {5, 9, 9, 5, 5});
    // A caller's record is cleared and filled.
    PxmHist* h = nullptr;
    // This create call does not promise cleared slots, and its margin of 2 is wider than the
    // counter needs. The zero expected at base[-2] shows that the outermost slots are cleared too.
    ASSERT_EQ(pxmCreateHist(ctx, 0, 255, 2, &h), PXM_OK);
    PxmHist* given = h;
    ASSERT_EQ(pxmRunCountHist(ctx, img, 0, 0, &h), PXM_OK);
    EXPECT_EQ(h, given);
    EXPECT_EQ(h->base[-2], 0);
    EXPECT_EQ(h->base[6], 2);
    pxmFreeHist(ctx, &h);
    // The record must cover exactly these levels at least, 0 .. 255, with a margin of 1 or more,
    // because differences can fall at -1 and 256.
    struct Bad {
        int lo, hi, margin;
    } bad[] = {{0, 254, 1}, {1, 255, 1}, {0, 255, 0}};
    for (const Bad& b : bad) {
        ASSERT_EQ(pxmCreateHist(ctx, b.lo, b.hi, b.margin, &h), PXM_OK);
        // A second pointer is passed so that h still holds the record for the free below.
        PxmHist* o = h;
        EXPECT_EQ(pxmRunCountHist(ctx, img, 0, 0, &o), PXM_ERR_BAD_ARG);
        pxmFreeHist(ctx, &h);
    }
    // Three planes are read through the primary (green) plane.
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 5, 1, 8, kRes, kRes, 32, 3, PXM_MODEL_RGB, 0, &colour), PXM_OK);
    const int green[] = {5, 9, 9, 5, 5};
    for (int x = 0; x < 5; ++x) {
        // Plane 0 is flat at 200, which would give a plain count of 1 from level 200 up. Matching
        // the single-plane image is therefore possible only if plane 1 is the one read.
        setPixel(colour->planes[0], x, 0, 200);
        setPixel(colour->planes[1], x, 0, green[x]);
    }
    PxmHist *hc = nullptr, *hg = nullptr;
    ASSERT_EQ(pxmRunCountHist(ctx, colour, 0, 0, &hc), PXM_OK);
    ASSERT_EQ(pxmRunCountHist(ctx, img, 0, 0, &hg), PXM_OK);
    EXPECT_EQ(counts(hc, -1, 256), counts(hg, -1, 256));
    pxmFreeHist(ctx, &hc);
    pxmFreeHist(ctx, &hg);

    pixr* bits = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 5, 5, 1, kRes, kRes, 32, &bits), PXM_OK);
    pixr* bare = nullptr;
    // A border of zero is refused with its own error, separate from the depth error of the 1-bit
    // image above.
    ASSERT_EQ(pxmCreateImage(ctx, 5, 5, 8, kRes, kRes, 0, &bare), PXM_OK);
    EXPECT_EQ(pxmRunCountHist(ctx, bits, 0, 0, &h), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmRunCountHist(ctx, bare, 0, 0, &h), PXM_ERR_BORDER_NOT_ALLOWED);
    EXPECT_EQ(pxmRunCountHist(ctx, nullptr, 0, 0, &h), PXM_ERR_NULL_IMAGE);
    EXPECT_EQ(pxmRunCountHist(ctx, img, 0, 0, nullptr), PXM_ERR_NULL_POINTER);
    // h was null before the refused calls, and none of them may put a record in it.
    EXPECT_EQ(h, nullptr);
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmRunCountHist(ctx, img, 0, 0, &h); }, [&] { pxmFreeHist(ctx, &h); });
    EXPECT_EQ(fault, "");
    for (pixr* p : {img, colour, bits, bare}) pxmDestroyImage(ctx, &p);
}

// ---- curves ----

// On a quadratic curve every least-squares quadratic fit is exact: the
// value, the slope and the quadratic coefficient come back at every
// position, ends and short curves included (up to truncation).
TEST_F(Hist, FilterReproducesQuadratics) {
    // Indexed by the class number passed to the filter; a centred window holds 2 * m + 1 entries,
    // for instance 13 for class 1.
    const int halfWidths[] = {2, 6, 16};
    for (int cls = 0; cls < 3; ++cls) {
        const int m = halfWidths[cls];
        // Lengths start at the half width, so many of these curves are shorter than a full window.
        // At least three points are used because two do not fix a quadratic.
        for (int n = std::max(m, 3); n <= 40; ++n) {
            std::vector<int32_t> x(n);
            // 4 i^2 - 30 i + 7: integer value, slope 8 i - 30, coefficient 4.
            for (int i = 0; i < n; ++i) x[i] = 4 * i * i - 30 * i + 7;
            for (int order = 0; order < 3; ++order) {
                int32_t* out = nullptr;
                ASSERT_EQ(pxmFilterCurve(ctx, x.data(), n, order, cls, &out), PXM_OK);
                for (int i = 0; i < n; ++i) {
                    // Order 2 yields the coefficient of the squared term, 4 here, and not the
                    // second derivative, which would be 8.
                    const double want = order == 0 ? x[i] : order == 1 ? 8.0 * i - 30 : 4.0;
                    EXPECT_LE(std::fabs(out[i] - want), 1.0)
                        << "class " << cls << " n " << n << " order " << order << " at " << i;
                }
                pxmFreeCurve(ctx, &out);
            }
        }
    }
}

TEST_F(Hist, FilterCoefficients) {
    // The narrowest class row by row, on a curve that is not a quadratic.
    const std::vector<int32_t> x = {400, -1200, 2000, 800, 4000, -400, 1600, 2400, 0};
    const int n = (int)x.size();
    // Applies one row of fit weights to the samples from start on and divides by the row's
    // divisor.
    auto dot = [&](int start, std::vector<double> w, double div) {
        double s = 0;
        for (size_t j = 0; j < w.size(); ++j) s += x[start + j] * w[j];
        return s / div;
    };
    // Rows are orders and entries are positions. At position 1 of order 0 the sum 1200 - 13200 +
    // 18000 - 2400 = 3600 over 20 gives 180. The weights at the far end are those of the near end
    // reversed, with the sign changed for the slope.
    const std::vector<double> want[3] = {
        {(double)x[0], dot(0, {3, 11, 9, -3}, 20), (double)x[2], (double)x[3], (double)x[4],
         (double)x[5], (double)x[6], dot(5, {-3, 9, 11, 3}, 20), (double)x[8]},
        {dot(0, {-3, 4, -1}, 2), dot(0, {-11, 3, 7, 1}, 20), dot(0, {1, -4, 3}, 2),
         dot(1, {-2, -1, 0, 1, 2}, 10), dot(2, {-2, -1, 0, 1, 2}, 10),
         dot(3, {-2, -1, 0, 1, 2}, 10), dot(4, {-2, -1, 0, 1, 2}, 10), dot(5, {-1, -7, -3, 11}, 20),
         dot(6, {1, -4, 3}, 2)},
        {dot(0, {1, -2, 1}, 2), dot(0, {1, -1, -1, 1}, 4), dot(0, {1, -2, 1}, 2),
         dot(1, {2, -1, -2, -1, 2}, 14), dot(2, {2, -1, -2, -1, 2}, 14),
         dot(3, {2, -1, -2, -1, 2}, 14), dot(4, {2, -1, -2, -1, 2}, 14), dot(5, {1, -1, -1, 1}, 4),
         dot(6, {1, -2, 1}, 2)}};
    for (int order = 0; order < 3; ++order) {
        int32_t* out = nullptr;
        ASSERT_EQ(pxmFilterCurve(ctx, x.data(), n, order, 0, &out), PXM_OK);
        for (int i = 0; i < n; ++i)
            EXPECT_LE(std::fabs(out[i] - std::trunc(want[order][i])), 1.0)
                << "order " << order << " at " << i;
        pxmFreeCurve(ctx, &out);
    }
    // Class 1 through impulses: the centred row and the first edge row.
    const int32_t centre[] = {-11, 0, 9, 16, 21, 24, 25, 24, 21, 16, 9, 0, -11};
    const int32_t edge[] = {32, 15, 3, -4, -6, -3, 5};
    std::vector<int32_t> imp(20);
    int32_t* out = nullptr;
    for (int j = 0; j < 13; ++j) {
        std::fill(imp.begin(), imp.end(), 0);
        // The centre weights sum to 143, so an impulse of 143000 returns its weight times 1000.
        // Positions 4 .. 16 are the 13 entries around out[10]; the impulse at 10 itself gives
        // 25000.
        imp[4 + j] = 143000;
        ASSERT_EQ(pxmFilterCurve(ctx, imp.data(), 20, 0, 1, &out), PXM_OK);
        EXPECT_LE(std::abs(out[10] - centre[j] * 1000), 1) << j;
    }
    for (int j = 0; j < 7; ++j) {
        std::fill(imp.begin(), imp.end(), 0);
        // The edge weights sum to 42, so the impulse is 42000 and position 0 must answer with
        // 32000. The first output depends on the first seven entries.
        imp[j] = 42000;
        ASSERT_EQ(pxmFilterCurve(ctx, imp.data(), 20, 0, 1, &out), PXM_OK);
        EXPECT_LE(std::abs(out[0] - edge[j] * 1000), 1) << j;
    }
    pxmFreeCurve(ctx, &out);
}

TEST_F(Hist, FilterFlatAndLinearCurves) {
    for (int cls = 0; cls < 3; ++cls) {
        std::vector<int32_t> flat(256, 1234), ramp(256);
        for (int i = 0; i < 256; ++i) ramp[i] = 3 * i;
        for (int order : {1, 2}) {
            int32_t* out = nullptr;
            ASSERT_EQ(pxmFilterCurve(ctx, flat.data(), 256, order, cls, &out), PXM_OK);
            // Slope and curvature of a constant must come out as exactly zero, at the ends as
            // well, with no tolerance for rounding.
            EXPECT_EQ(std::count(out, out + 256, 0), 256) << cls << " " << order;
            pxmFreeCurve(ctx, &out);
        }
        int32_t* out = nullptr;
        ASSERT_EQ(pxmFilterCurve(ctx, ramp.data(), 256, 1, cls, &out), PXM_OK);
        // The true slope is 3, but a result just under it truncates to 2, so both are accepted.
        EXPECT_EQ(std::count(out, out + 256, 3) + std::count(out, out + 256, 2), 256);
        // A filled holder is overwritten.
        int32_t* kept = out;
        ASSERT_EQ(pxmFilterCurve(ctx, flat.data(), 256, 0, cls, &out), PXM_OK);
        EXPECT_EQ(out, kept);
        EXPECT_NEAR(out[100], 1234, 1);
        pxmFreeCurve(ctx, &out);
    }
}

TEST_F(Hist, FilterRefusals) {
    // The contents do not matter, since every case is refused because of its length, order, class
    // or pointer.
    const int32_t x[16] = {};
    struct Case {
        const int32_t* curve;
        int n, order, cls;
        PxmError code;
        bool holderFilled;
    } cases[] = {
        {x, 1, 0, 0, PXM_ERR_CURVE, true},      {x, 5, 1, 1, PXM_ERR_CURVE, true},
        {x, 15, 2, 2, PXM_ERR_CURVE, true},     {x, 0, 0, 0, PXM_ERR_CURVE, false},
        {x, 16, 3, 0, PXM_ERR_BAD_ARG, false},  {x, 16, 0, 3, PXM_ERR_BAD_ARG, false},
        {x, 16, -1, 0, PXM_ERR_BAD_ARG, false}, {nullptr, 16, 0, 0, PXM_ERR_BAD_ARG, false},
    };
    for (const Case& c : cases) {
        int32_t* out = nullptr;
        EXPECT_EQ(pxmFilterCurve(ctx, c.curve, c.n, c.order, c.cls, &out), c.code);
        // A curve that is too short for its class still leaves an array in the holder, which the
        // caller has to free. An empty curve or a bad argument leaves the holder null.
        EXPECT_EQ(out != nullptr, c.holderFilled);
        pxmFreeCurve(ctx, &out);
    }
    EXPECT_EQ(pxmFilterCurve(ctx, x, 16, 0, 0, nullptr), PXM_ERR_NULL_POINTER);
    // Failing allocations: the result array, then the scratch (the holder
    // then holds the new array).
    for (long failAt : {1, 2}) {
        int32_t* out = nullptr;
        // Counts from the allocations made so far, so 1 fails the next one and 2 the one after;
        // zero turns the failures off again.
        stats.failAt = stats.calls + failAt;
        EXPECT_EQ(pxmFilterCurve(ctx, x, 16, 0, 0, &out), PXM_ERR_NO_MEMORY);
        stats.failAt = 0;
        EXPECT_EQ(out != nullptr, failAt == 2);
        pxmFreeCurve(ctx, &out);
    }
}

TEST_F(Hist, FillCurveGaps) {
    struct Case {
        // Only zeros between two nonzero entries are filled; leading and trailing zeros stay. The
        // first gap entry repeats the left value and the rest step towards the right one,
        // truncated: 10, 0, 0, 0, 2 becomes 10, 10, 7, 4, 2.
        std::vector<int32_t> in, want;
    } cases[] = {
        {{4, 0, 0, 8}, {4, 4, 6, 8}},
        {{0, 0, 4, 0}, {0, 0, 4, 0}},
        {{10, 0, 0, 0, 2, 0, 5}, {10, 10, 7, 4, 2, 2, 5}},
        {{0, 3, 0, 3, 0}, {0, 3, 3, 3, 0}},
        {{7}, {7}},
        {{0, 0, 0}, {0, 0, 0}},
        // A ramp through zero: the scan goes on over the filled entries.
        {{2, 0, 0, 0, -2}, {2, 2, 2, 2, -2}},
    };
    // The curve is changed in place. In the last case the first pass writes 2, 0, 0 into the gap
    // of 2 .. -2, the zeros count as a new gap starting one entry later, and repeating this fills
    // it with 2s.
    for (Case& c : cases) {
        EXPECT_EQ(pxmFillCurveGaps(ctx, c.in.data(), (int32_t)c.in.size()), PXM_OK);
        EXPECT_EQ(c.in, c.want);
    }
    // A null curve is accepted as nothing to do, even with a nonzero length.
    EXPECT_EQ(pxmFillCurveGaps(ctx, nullptr, 4), PXM_OK);
}

}  // namespace
