// Run filters over rows and columns.
#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <pixmill/runfilt.h>

#include <random>
#include <string>
#include <vector>

#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

struct Params {
    int polarity, edgeRule, minimum, maximum, selection;
};

std::ostream& operator<<(std::ostream& os, const Params& p) {
    return os << "polarity " << p.polarity << " edge " << p.edgeRule << " [" << p.minimum << ", "
              << p.maximum << "] selection " << p.selection;
}

bool selected(const Params& p, long length) {
    if (p.selection == 0) return p.minimum <= length && length <= p.maximum;
    if (p.selection == 1) return length < p.minimum || length > p.maximum;
    return false;
}

// The filtered line as a new output holds it: the selected runs, or the
// line with every unselected gap filled. Edge runs and gaps reach 65536
// pixels beyond the line ends when the edge rule applies.
std::vector<int> filterLine(const std::vector<int>& in, const Params& p) {
    const long n = (long)in.size();
    const bool edges = p.edgeRule == p.polarity;
    std::vector<int> out = p.polarity == 1 ? std::vector<int>(in.size(), 0) : in;
    for (long i = 0; i < n;) {
        long j = i;
        while (j < n && in[j] == in[i]) ++j;
        bool ink = in[i] != 0;
        if (ink == (p.polarity == 1)) {
            long first = i, last = j - 1;
            if (edges && i == 0) first = -65536 + (ink ? 0 : 1);
            if (edges && j == n) last = 65536 - (ink ? 0 : 1);
            bool sel = selected(p, last - first + 1);
            for (long k = i; k < j; ++k)
                if (ink ? sel : !sel) out[k] = 1;
        }
        i = j;
    }
    return out;
}

class RunFilter : public pxmtest::ContextTest {
  protected:
    pixr* make(int w, int h) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, 1, 300 << 16, 200 << 16, 32, &img), PXM_OK);
        return img;
    }
    pixr* art(const std::vector<std::string>& rows) {
        pixr* img = make((int)rows[0].size(), (int)rows.size());
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                if (rows[(size_t)y][(size_t)x] == '#') setPixel(img, x, y, 1);
        return img;
    }
    pixr* transposed(const pixr* img) {
        pixr* t = make(img->height, img->width);
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) setPixel(t, y, x, getPixel(img, x, y));
        return t;
    }
    PxmError rows(pixr* src, const Params& p, pixr** out, PxmRunFilter* f = nullptr) {
        return pxmRunFilterRows(ctx, f, src, p.polarity, p.edgeRule, p.minimum, p.maximum,
                                p.selection, out);
    }
    PxmError columns(pixr* src, const Params& p, pixr** out, PxmRunFilter* f = nullptr) {
        return pxmRunFilterColumns(ctx, f, src, p.polarity, p.edgeRule, p.minimum, p.maximum,
                                   p.selection, out);
    }
    // Every row of out against the line reference.
    void expectRowsFiltered(const pixr* src, const pixr* out, const Params& p) {
        for (int y = 0; y < src->height; ++y) {
            std::vector<int> line;
            for (int x = 0; x < src->width; ++x) line.push_back((int)getPixel(src, x, y));
            std::vector<int> want = filterLine(line, p);
            for (int x = 0; x < src->width; ++x)
                ASSERT_EQ((int)getPixel(out, x, y), want[(size_t)x])
                    << p << " at " << x << "," << y;
        }
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
    }
    std::mt19937 rng{1161};
};

std::vector<Params> allParams(int minimum, int maximum) {
    std::vector<Params> v;
    for (int polarity : {0, 1})
        for (int edge : {0, 1})
            for (int selection : {0, 1, 2})
                v.push_back({polarity, edge, minimum, maximum, selection});
    return v;
}

TEST_F(RunFilter, RowsSelectByLengthAndColumnsAreTransposedRows) {
    struct Case {
        int w, h;
        double density;
        int minimum, maximum;
    } cases[] = {{100, 37, 0.5, 2, 4}, {70, 130, 0.8, 5, 20},   {1, 50, 0.5, 1, 1},
                 {50, 1, 0.3, 1, 3},   {33, 33, 0.2, 3, 70000}, {64, 96, 0.6, 1, 65540}};
    for (const Case& c : cases) {
        pixr* src = make(c.w, c.h);
        pxmtest::fillRandom(src, rng, c.density);
        pixr* t = transposed(src);
        for (const Params& p : allParams(c.minimum, c.maximum)) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << p);
            pixr* r = nullptr;
            ASSERT_EQ(rows(src, p, &r), PXM_OK);
            expectRowsFiltered(src, r, p);
            // Columns of src are the rows of its transpose.
            pixr* col = nullptr;
            ASSERT_EQ(columns(t, p, &col), PXM_OK);
            pixr* back = transposed(col);
            EXPECT_TRUE(pxmtest::sameImage(back, r));
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(col));
            // In place gives the same images.
            for (bool byColumns : {false, true}) {
                pixr* img = nullptr;
                ASSERT_EQ(pxmDuplicateImage(ctx, byColumns ? t : src, &img), PXM_OK);
                ASSERT_EQ(byColumns ? columns(img, p, &img) : rows(img, p, &img), PXM_OK);
                EXPECT_TRUE(pxmtest::sameImage(img, byColumns ? col : r)) << byColumns;
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
                pxmDestroyImage(ctx, &img);
            }
            for (pixr* q : {r, col, back}) pxmDestroyImage(ctx, &q);
        }
        pxmDestroyImage(ctx, &src);
        pxmDestroyImage(ctx, &t);
    }
}

TEST_F(RunFilter, EdgeRules) {
    struct Case {
        std::string row;
        Params p;
        std::string want;
    } cases[] = {
        // A 10-pixel edge run measures 65546 (left) or more (right) with the rule on.
        {"##########......#.", {1, 1, 1000, 100000, 0}, "##########........"},
        {"##########......#.", {1, 1, 1, 1000, 0}, "................#."},
        {"..#.....##########", {1, 1, 1000, 100000, 0}, "........##########"},
        {"##########......#.", {1, 0, 1, 1000, 0}, "##########......#."},
        // Gaps of 1-5 filled, at a row end too; longer gaps stay clear.
        {"#.#..#......#...", {0, 1, 1, 5, 1}, "######......####"},
        {"...#.#......#...", {0, 1, 1, 5, 1}, "######......####"},
        // Edge gaps unbounded: kept clear by [1, 5] outside-selection.
        {"...#.#......#...", {0, 0, 1, 5, 1}, "...###......#..."},
        // An empty row is one gap of 131071 with the rule on, of its width without.
        {"................", {0, 0, 0, 131070, 0}, "################"},
        {"................", {0, 0, 0, 131071, 0}, "................"},
        {"................", {0, 1, 16, 16, 0}, "................"},
        {"................", {0, 1, 0, 15, 0}, "################"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.p);
        pixr* src = art({c.row});
        pixr* want = art({c.want});
        pixr* t = transposed(src);
        for (int pass = 0; pass < 3; ++pass) {
            pixr* out = nullptr;
            if (pass == 2) {
                ASSERT_EQ(pxmDuplicateImage(ctx, src, &out), PXM_OK);  // in place
            }
            PxmError err = pass == 1 ? columns(t, c.p, &out) : rows(pass ? out : src, c.p, &out);
            ASSERT_EQ(err, PXM_OK);
            pixr* got = pass == 1 ? transposed(out) : out;
            EXPECT_TRUE(pxmtest::sameImage(got, want)) << "pass " << pass;
            if (got != out) pxmDestroyImage(ctx, &got);
            pxmDestroyImage(ctx, &out);
        }
        for (pixr* q : {src, want, t}) pxmDestroyImage(ctx, &q);
    }
}

TEST_F(RunFilter, ExistingOutputsAccumulate) {
    // Horizontal strokes into an output, then vertical ones added to it; the
    // gap form clears the selected gaps of what the output holds.
    pixr* src = art({"#######....", "#.....#....", "#.....#..##", "#......####", "#.........."});
    pixr* out = nullptr;
    ASSERT_EQ(rows(src, {1, 0, 4, 100, 0}, &out), PXM_OK);
    ASSERT_EQ(columns(src, {1, 0, 4, 100, 0}, &out), PXM_OK);
    pixr* want = art({"#######....", "#..........", "#..........", "#......####", "#.........."});
    EXPECT_TRUE(pxmtest::sameImage(out, want));
    pixr* full = art({"###########", "###########", "###########", "###########", "###########"});
    ASSERT_EQ(columns(src, {0, 1, 2, 2, 0}, &full), PXM_OK);  // 2-pixel vertical gaps cleared
    pixr* wantGaps =
        art({"#########..", "#########..", "###########", "######.####", "######.####"});
    EXPECT_TRUE(pxmtest::sameImage(full, wantGaps));
    for (pixr* q : {src, out, want, full, wantGaps}) pxmDestroyImage(ctx, &q);
}

TEST_F(RunFilter, FiltersAndSizes) {
    pixr* src = make(90, 40);
    pxmtest::fillRandom(src, rng, 0.5);
    pixr* small = make(40, 20);
    const Params p{1, 0, 2, 5, 0};
    pixr *plain = nullptr, *viaFilter = nullptr;
    // One filter of mode 2 serves rows and columns repeatedly.
    PxmRunFilter* f = nullptr;
    ASSERT_EQ(pxmCreateRunFilter(ctx, src, 2, &f), PXM_OK);
    for (bool byColumns : {false, true}) {
        ASSERT_EQ(byColumns ? columns(src, p, &plain) : rows(src, p, &plain), PXM_OK);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(byColumns ? columns(src, p, &viaFilter, f) : rows(src, p, &viaFilter, f),
                      PXM_OK);
            EXPECT_TRUE(pxmtest::sameImage(plain, viaFilter));
            pxmDestroyImage(ctx, &viaFilter);
        }
        pxmDestroyImage(ctx, &plain);
    }
    ASSERT_EQ(pxmFreeRunFilter(ctx, &f), PXM_OK);
    EXPECT_EQ(f, nullptr);
    // A row filter lends its run buffer to the column filter, which then
    // makes its own column buffer.
    ASSERT_EQ(pxmCreateRunFilter(ctx, src, 1, &f), PXM_OK);
    EXPECT_EQ(f->columnBufferSize, 0);
    ASSERT_EQ(columns(src, p, &plain), PXM_OK);
    ASSERT_EQ(columns(src, p, &viaFilter, f), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(plain, viaFilter));
    pxmDestroyImage(ctx, &plain);
    pxmDestroyImage(ctx, &viaFilter);
    pxmFreeRunFilter(ctx, &f);
    // Filters made for a smaller image refuse a larger one.
    for (int mode : {0, 1, 2}) {
        ASSERT_EQ(pxmCreateRunFilter(ctx, small, mode, &f), PXM_OK);
        pixr* out = nullptr;
        if (mode != 0) {
            EXPECT_EQ(rows(src, p, &out, f), PXM_ERR_SIZE_DIFFERS) << mode;
        }
        if (mode != 1) {
            EXPECT_EQ(columns(src, p, &out, f), PXM_ERR_SIZE_DIFFERS) << mode;
        }
        EXPECT_EQ(out, nullptr);
        pxmFreeRunFilter(ctx, &f);
    }
    // A core whose run buffer cannot hold a row's runs says so.
    int32_t buffer[2 * 8];
    pixr* out = make(90, 40);
    EXPECT_EQ(
        pxmRunFilterRowsCore(buffer, sizeof buffer, src->data, 154, 104, (int32_t)src->bytesPerLine,
                             (int32_t)out->bytesPerLine, 1, 0, 1, 9, 0, out->data),
        PXM_ERR_LIST_FULL);
    // Sizes.
    uint32_t runBytes = 0, rowBytes = 0;
    int32_t colBytes = 0;
    ASSERT_EQ(pxmRunFilterSizes(154, 104, 0, &runBytes, &rowBytes, &colBytes), PXM_OK);
    EXPECT_EQ(runBytes, 20u * 8 + 24);
    EXPECT_EQ(rowBytes, 16u);
    EXPECT_EQ(colBytes, 16 * 96);
    ASSERT_EQ(pxmRunFilterSizes(154, 104, 1, &runBytes, &rowBytes, &colBytes), PXM_OK);
    EXPECT_EQ(runBytes, 45u * 8 + 24);
    EXPECT_EQ(colBytes, 0);
    EXPECT_EQ(pxmRunFilterSizes(154, 104, 3, &runBytes, &rowBytes, &colBytes), PXM_ERR_BAD_ARG);
    for (pixr* q : {src, small, out}) pxmDestroyImage(ctx, &q);
}

TEST_F(RunFilter, Failures) {
    pixr* src = make(100, 70);
    pxmtest::fillRandom(src, rng, 0.5);
    pixr* grey = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 10, 10, 8, 0, 0, 32, &grey), PXM_OK);
    const Params p{0, 0, 1, 3, 0};
    PxmRunFilter* f = nullptr;
    pixr* out = nullptr;
    EXPECT_EQ(pxmCreateRunFilter(ctx, src, 3, &f), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateRunFilter(ctx, grey, 0, &f), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmFreeRunFilter(ctx, &f), PXM_ERR_BAD_ARG);
    EXPECT_EQ(rows(grey, p, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(columns(src, p, &grey), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(rows(src, p, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(stats.reports.size(), 6u);
    // Memory runs out at every allocation in turn: no memory, nothing left.
    for (bool byColumns : {false, true}) {
        EXPECT_EQ(pxmtest::injectFailures(
                      stats, [&] { return byColumns ? columns(src, p, &out) : rows(src, p, &out); },
                      [&] { pxmDestroyImage(ctx, &out); }),
                  "");
        EXPECT_EQ(pxmtest::injectFailures(
                      stats, [&] { return pxmCreateRunFilter(ctx, src, 2, &f); },
                      [&] { pxmFreeRunFilter(ctx, &f); }),
                  "");
    }
    // A stop from the progress poll during the column turns: 14, reported,
    // and the new output destroyed again.
    for (long polls : {0L, 2L, 5L}) {
        stats.reports.clear();
        pxmtest::progressStopAfter(polls);
        EXPECT_EQ(columns(src, p, &out), PXM_ERR_CANCELLED);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(stats.reports.size(), 1u);
    }
    pxmtest::progressGoOn();
    pxmDestroyImage(ctx, &src);
    pxmDestroyImage(ctx, &grey);
}

TEST_F(RunFilter, LargerAndSmallerOutputs) {
    // Outputs up to a border width larger or smaller than the source.
    pixr* src = make(75, 50);
    pxmtest::fillRandom(src, rng, 0.5);
    const Params p{1, 0, 3, 9, 0};
    pixr *wantRows = nullptr, *t = transposed(src), *c = nullptr;
    ASSERT_EQ(rows(src, p, &wantRows), PXM_OK);
    ASSERT_EQ(rows(t, p, &c), PXM_OK);
    pixr* wantColumns = transposed(c);
    for (int d : {-20, 20})
        for (bool byColumns : {false, true}) {
            pixr* out = make(75 + d, 50 + d);
            ASSERT_EQ(byColumns ? columns(src, p, &out) : rows(src, p, &out), PXM_OK);
            ASSERT_EQ(out->width, 75 + d);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            const pixr* want = byColumns ? wantColumns : wantRows;
            for (int y = 0; y < out->height; ++y)
                for (int x = 0; x < out->width; ++x)
                    ASSERT_EQ(getPixel(out, x, y), x < 75 && y < 50 ? getPixel(want, x, y) : 0u)
                        << d << " " << byColumns << " at " << x << "," << y;
            pxmDestroyImage(ctx, &out);
        }
    for (pixr* q : {src, t, c, wantRows, wantColumns}) pxmDestroyImage(ctx, &q);
}

}  // namespace
