// Run filters over rows and columns.
#include <gtest/gtest.h>
#include <pixmill/ccs.h>
#include <pixmill/props.h>
#include <pixmill/rotatop.h>
#include <pixmill/runfilt.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Polarity 1 filters runs of set pixels, polarity 0 the gaps between them. The edge rule applies
// when it equals the polarity. Minimum and maximum are both inclusive. Selection 0 picks lengths
// inside the range, 1 picks those outside, and 2 picks nothing.
struct Params {
    int polarity, edgeRule, minimum, maximum, selection;
};

std::ostream& operator<<(std::ostream& os, const Params& p) {
    return os << "polarity " << p.polarity << " edge " << p.edgeRule << " [" << p.minimum << ", "
              << p.maximum << "] selection " << p.selection;
}

// Lengths are long because a line that is a single run or gap can measure more than 131000 pixels
// under the edge rule.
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
    // Ink starts from an empty line to which the selected runs are added. Gaps start from a copy
    // in which the unselected ones are filled.
    std::vector<int> out = p.polarity == 1 ? std::vector<int>(in.size(), 0) : in;
    // Each pass takes one stretch of equal pixels, i to j - 1, and the step to the next stretch is
    // at the end of the body.
    for (long i = 0; i < n;) {
        long j = i;
        while (j < n && in[j] == in[i]) ++j;
        bool ink = in[i] != 0;
        if (ink == (p.polarity == 1)) {
            long first = i, last = j - 1;
            // A run starts at -65536 but a gap one pixel later. On an 18-pixel line, ten set
            // pixels at the left measure 65536 + 10 = 65546 and ten at the right 65536 - 8 + 1 =
            // 65529. An empty line is a gap from -65535 to 65535, which is 131071.
            if (edges && i == 0) first = -65536 + (ink ? 0 : 1);
            if (edges && j == n) last = 65536 - (ink ? 0 : 1);
            bool sel = selected(p, last - first + 1);
            // Only pixels inside the line are written; the extended ends count for the length
            // alone.
            for (long k = i; k < j; ++k)
                if (ink ? sel : !sel) out[k] = 1;
        }
        i = j;
    }
    return out;
}

// Straightforward forms of the cores, kept to check the word kernels
// against: each row's runs listed, then written run by run; columns
// filtered as rows of 32-column slabs turned a quarter.
namespace ref {

constexpr int64_t kFar = 65536;
// The far end stays beyond the row for any width: up to 32768 pixels it is 65536, and from there
// it moves along, so a width of 40000 gives 72768.
int64_t farRight(int32_t n) {
    return std::max<int64_t>(kFar, (int64_t)n + kFar / 2);
}

// Sets or clears the pixels first to last, both included, with the leftmost pixel in the highest
// bit. Pixel 33 is bit 0x40000000 of word 1. Nothing happens when last is before first.
void putBits(uint32_t* row, int64_t first, int64_t last, bool set) {
    for (int64_t i = first; i <= last; ++i) {
        uint32_t bit = 0x80000000u >> (i & 31);
        if (set)
            row[i >> 5] |= bit;
        else
            row[i >> 5] &= ~bit;
    }
}

// Filters one row from its list of runs, given as pairs of first and last column counted from the
// image edge. In place it removes what was not selected. Into another buffer it adds the selected
// runs or clears the selected gaps and leaves the rest of that row as it was.
void filterRow(const int32_t* runs, size_t count, int32_t w, const Params& p, bool inPlace,
               uint32_t* dstRow) {
    const bool edges = p.edgeRule == p.polarity;
    // Clips to the image columns and then adds the 32 border pixels, so the far ends used for
    // measuring never reach the buffer.
    auto write = [&](int64_t s, int64_t e, bool set) {
        s = std::max<int64_t>(s, 0);
        e = std::min<int64_t>(e, w - 1);
        if (s <= e) putBits(dstRow, s + 32, e + 32, set);
    };
    if (p.polarity == 1) {
        for (size_t i = 0; i < count; ++i) {
            int64_t s = runs[2 * i], e = runs[2 * i + 1];
            // Only a run that touches the edge is lengthened. Its real ends s and e stay in use
            // for writing.
            int64_t ms = edges && s == 0 ? -kFar : s;
            int64_t me = edges && e == w - 1 ? farRight(w) : e;
            bool sel = selected(p, (long)(me - ms + 1));
            if (inPlace && !sel) write(s, e, false);
            if (!inPlace && sel) write(s, e, true);
        }
        return;
    }
    // These stand for the last set pixel before the row and the first one after it. A gap lies
    // strictly between its neighbours, so an empty row with the rule on measures 65536 + 65536 - 1
    // = 131071.
    const int64_t before = edges ? -kFar : -1, after = edges ? farRight(w) : w;
    // A row with count runs has up to count + 1 gaps, the ones before the first run and after the
    // last included.
    for (size_t i = 0; i <= count; ++i) {
        int64_t prevEnd = i == 0 ? before : runs[2 * i - 1];
        int64_t nextStart = i == count ? after : runs[2 * i];
        // A run that touches the row end leaves no gap there. The test on count keeps an empty
        // row, where the whole row is one gap, from being skipped.
        if ((i == 0 && count > 0 && nextStart == 0) ||
            (i == count && count > 0 && prevEnd == w - 1))
            continue;
        bool sel = selected(p, (long)(nextStart - prevEnd - 1));
        // In place the unselected gaps are filled; into another buffer the selected ones are
        // cleared.
        if (inPlace && !sel) write(prevEnd + 1, nextStart - 1, true);
        if (!inPlace && sel) write(prevEnd + 1, nextStart - 1, false);
    }
}

// Lists the runs of a row and then writes it, one row at a time. Since a row is read completely
// before it is written, src and dst may be the same buffer, and that equality is what chooses the
// in-place form. On an error the rows above stay filtered.
PxmError rowsCore(int32_t* runBuffer, uint32_t runBufferSize, const uint32_t* src,
                  int32_t fullWidth, int32_t fullHeight, int32_t srcStride, int32_t dstStride,
                  const Params& p, uint32_t* dst) {
    const int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (w == 0 || h == 0) return PXM_OK;
    // A run takes two 32-bit numbers, so 8 bytes. A caller's buffer is measured in such pairs.
    size_t pairs = runBufferSize / 8;
    std::vector<int32_t> own;
    if (!runBuffer) {
        // A row of w pixels has at most (w + 1) / 2 runs. Two pairs are held back below, so w / 2
        // + 3 leaves w / 2 + 1, enough for odd widths too: 31 pixels need 16 and get 16.
        pairs = (size_t)(w / 2) + 3;
        own.resize(2 * pairs);
        runBuffer = own.data();
    }
    // Below three pairs there is no room for even one run beside the two held back, so this fails
    // before any row is looked at.
    if (pairs < 3) return PXM_ERR_LIST_FULL;
    // One pair is left free in front of the list, and the pairs - 2 passed below leaves one behind
    // it.
    int32_t* runs = runBuffer + 2;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = src + (size_t)(32 + y) * (size_t)srcStride / 4;
        int32_t* end = nullptr;
        // Reads columns 32 to 32 + w - 1 of the bordered row. The offset of -32 makes the listed
        // columns count from the image edge, as filterRow expects.
        PxmError err =
            pxmRowRunsToArray(row, 32 + w - 1, 32, runs, (int32_t)(pairs - 2), -32, &end);
        if (err != PXM_OK) return err;
        filterRow(runs, (size_t)(end - runs) / 2, w, p, src == dst,
                  dst + (size_t)(32 + y) * (size_t)dstStride / 4);
    }
    return PXM_OK;
}

// Turns each slab of 32 columns counter-clockwise, so that its columns become rows, filters those
// rows in place, turns them back and merges the words into dst. A slab reaches dst only after all
// its steps have succeeded, so an error leaves the earlier slabs done and the failing one
// untouched.
PxmError columnsCore(int32_t* runBuffer, uint32_t runBufferSize, const uint32_t* src,
                     int32_t fullWidth, int32_t fullHeight, int32_t srcStride, int32_t dstStride,
                     const Params& p, uint32_t* dst) {
    const int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (w == 0 || h == 0) return PXM_OK;
    // A turned row is as long as the full height: 141 pixels take 5 words, so 20 bytes.
    const size_t rowBytes = 4 * (((size_t)fullHeight + 31) / 32);
    std::vector<int32_t> ownRuns;
    if (!runBuffer) {
        // The turned lines are h pixels long, so the room for runs follows the height and not the
        // width.
        ownRuns.resize(2 * ((size_t)(h / 2) + 3));
        runBufferSize = (uint32_t)(ownRuns.size() * 4);
        runBuffer = ownRuns.data();
    }
    // Holds 96 rows: the 32 lines of a slab and the border of 32 above and below.
    std::vector<uint32_t> columnBuffer(96 * rowBytes / 4);
    std::vector<uint32_t> back((size_t)h + 64 + 8);
    const bool inPlace = src == dst;
    for (int32_t x0 = 0; x0 < w; x0 += 32) {
        // The source is passed as if it were an image 32 pixels wide that starts x0 / 32 words
        // further on. For inner slabs the neighbouring columns take the place of the side borders.
        PxmError err = pxmRotateBuffer270(columnBuffer.data(), src + x0 / 32, 96, fullHeight,
                                          srcStride, (int32_t)rowBytes, 1);
        if (err != PXM_OK) return err;
        // The last slab may have fewer than 32 columns inside the image.
        const int32_t lines = std::min(32, w - x0);
        uint32_t* first = columnBuffer.data() + (size_t)(32 - lines) * rowBytes / 4;
        // Source and output are the same pointer, which selects the in-place form of rowsCore
        // whatever the caller of this function asked for.
        err = rowsCore(runBuffer, runBufferSize, first, fullHeight, lines + 64, (int32_t)rowBytes,
                       (int32_t)rowBytes, p, first);
        if (err != PXM_OK) return err;
        err = pxmRotateBuffer90(back.data(), columnBuffer.data(), fullHeight, 96, (int32_t)rowBytes,
                                4, 1);
        if (err != PXM_OK) return err;
        for (int32_t y = 0; y < h; ++y) {
            // The stride of back is one word, so row 32 + y begins at word 32 + y and its pixels
            // follow one border word later, at 33 + y.
            uint32_t v = back[(size_t)33 + y];
            uint32_t& d = dst[(size_t)(32 + y) * (size_t)dstStride / 4 + 1 + (size_t)x0 / 32];
            // The filtered slab keeps the selected runs, so OR adds them to the output. For gaps
            // it has 0 exactly where a selected gap is, so AND clears just those. Bits right of
            // the image in the last slab were never filtered and are merged as the source had
            // them.
            d = inPlace ? v : p.polarity == 1 ? d | v : d & v;
        }
    }
    return PXM_OK;
}

}  // namespace ref

// A bordered page of random words: empty, full, sparse, dense, or a run
// crossing into the next word; the border is random too.
std::vector<uint32_t> randomPage(std::mt19937& rng, size_t words) {
    std::vector<uint32_t> page(words);
    uint32_t carry = 0;
    for (uint32_t& v : page) {
        // The six kinds are equally likely. Three words joined by AND leave each bit set one time
        // in eight, by OR seven times in eight. The default kind is a run that reaches the end of
        // the word.
        switch (rng() % 6) {
            case 0:
                v = 0;
                break;
            case 1:
                v = ~0u;
                break;
            case 2:
                v = rng() & rng() & rng();
                break;
            case 3:
                v = rng() | rng() | rng();
                break;
            case 4:
                v = rng();
                break;
            default:
                v = ~0u >> (rng() % 32);
                break;
        }
        // A run at the end of the last word continues at this one's start.
        if (carry && rng() % 2) v |= ~(~0u >> (1 + rng() % 31));
        carry = v & 1u;
    }
    return page;
}

class RunFilter : public pxmtest::ContextTest {
  protected:
    pixr* make(int w, int h) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, 1, 300 << 16, 200 << 16, 32, &img), PXM_OK);
        return img;
    }
    // Draws an image from text in which '#' is a set pixel. The list must not be empty, and each
    // row must be at least as long as the first, which gives the width.
    pixr* art(const std::vector<std::string>& rows) {
        pixr* img = make((int)rows[0].size(), (int)rows.size());
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                if (rows[(size_t)y][(size_t)x] == '#') setPixel(img, x, y, 1);
        return img;
    }
    // Swaps x and y without mirroring, so the rows of the result are the columns of img in the
    // same order and doing it twice gives img back.
    pixr* transposed(const pixr* img) {
        pixr* t = make(img->height, img->width);
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) setPixel(t, y, x, getPixel(img, x, y));
        return t;
    }
    // With *out null the filter makes a new image, with an existing image it adds to that one, and
    // with *out equal to src it works in place. Without a filter object the call finds its own
    // buffers.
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
        // Checks against filterLine, which shares no code with the library, so errors common to
        // both are unlikely to hide here.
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

// Gives the 12 combinations of polarity, edge rule and selection for one length range.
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
            // The column filter is judged by the row filter, which the reference has just checked:
            // filtering the transpose by columns and transposing back must give r.
            ASSERT_EQ(columns(t, p, &col), PXM_OK);
            pixr* back = transposed(col);
            EXPECT_TRUE(pxmtest::sameImage(back, r));
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(col));
            // In place gives the same images.
            for (bool byColumns : {false, true}) {
                pixr* img = nullptr;
                ASSERT_EQ(pxmDuplicateImage(ctx, byColumns ? t : src, &img), PXM_OK);
                // The same image is passed as source and as output, which is how a caller asks for
                // filtering in place.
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
        // Pass 0 filters rows into a new image, pass 1 the columns of the transpose, pass 2 the
        // rows of a duplicate in place.
        for (int pass = 0; pass < 3; ++pass) {
            pixr* out = nullptr;
            if (pass == 2) {
                ASSERT_EQ(pxmDuplicateImage(ctx, src, &out), PXM_OK);  // in place
            }
            PxmError err = pass == 1 ? columns(t, c.p, &out) : rows(pass ? out : src, c.p, &out);
            ASSERT_EQ(err, PXM_OK);
            pixr* got = pass == 1 ? transposed(out) : out;
            EXPECT_TRUE(pxmtest::sameImage(got, want)) << "pass " << pass;
            // In pass 1 got is an image of its own; in the others it is out itself and must not be
            // destroyed twice.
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
    // The output from the rows is passed again and keeps its strokes. Column 0 is 5 pixels long
    // and is added, while column 6 has only 3 and is not.
    ASSERT_EQ(columns(src, {1, 0, 4, 100, 0}, &out), PXM_OK);
    pixr* want = art({"#######....", "#..........", "#..........", "#......####", "#.........."});
    EXPECT_TRUE(pxmtest::sameImage(out, want));
    // The output starts fully set, so what is clear afterwards was cleared by the gap filter.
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
    // Mode 0 prepares buffers for columns, mode 1 for rows and mode 2 for both, as the checks
    // further down show.
    ASSERT_EQ(pxmCreateRunFilter(ctx, src, 2, &f), PXM_OK);
    for (bool byColumns : {false, true}) {
        ASSERT_EQ(byColumns ? columns(src, p, &plain) : rows(src, p, &plain), PXM_OK);
        // The second round shows that the first left nothing in the filter's buffers that changes
        // a result.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(byColumns ? columns(src, p, &viaFilter, f) : rows(src, p, &viaFilter, f),
                      PXM_OK);
            EXPECT_TRUE(pxmtest::sameImage(plain, viaFilter));
            // The next call needs a null pointer to make a new image, so this relies on the
            // destroy call clearing it. An image left there would be added to.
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
            // A filter of mode 0 is not tried on rows, and one of mode 1 is not tried on columns;
            // the size check is only asked of the direction the filter was made for.
            EXPECT_EQ(rows(src, p, &out, f), PXM_ERR_SIZE_DIFFERS) << mode;
        }
        if (mode != 1) {
            EXPECT_EQ(columns(src, p, &out, f), PXM_ERR_SIZE_DIFFERS) << mode;
        }
        // A refusal must come before an output is made, or the caller would be left with an image
        // to destroy.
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
    // The full size 154x104 is an image of 90x40. Columns are 40 long, so 20 runs of 8 bytes and
    // three spare pairs.
    EXPECT_EQ(runBytes, 20u * 8 + 24);
    // A turned line of 104 pixels takes 4 words, so 16 bytes, and the column buffer below has 96
    // such lines.
    EXPECT_EQ(rowBytes, 16u);
    EXPECT_EQ(colBytes, 16 * 96);
    ASSERT_EQ(pxmRunFilterSizes(154, 104, 1, &runBytes, &rowBytes, &colBytes), PXM_OK);
    // For rows the width counts, so there are 90 / 2 = 45 runs, and no column buffer is asked for.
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
    // The two failed creations left f null, and freeing a null filter is an error here and not a
    // silent success.
    EXPECT_EQ(pxmFreeRunFilter(ctx, &f), PXM_ERR_BAD_ARG);
    EXPECT_EQ(rows(grey, p, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(columns(src, p, &grey), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(rows(src, p, nullptr), PXM_ERR_NULL_POINTER);
    // Each of the six refusals above must report exactly once.
    EXPECT_EQ(stats.reports.size(), 6u);
    // Memory runs out at every allocation in turn: no memory, nothing left.
    for (bool byColumns : {false, true}) {
        // The helper returns an empty text when every failed allocation was handled well. The
        // second function cleans up after a run that succeeds.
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
        // Clearing the list first lets the count below show that one stop makes one report,
        // however deep in the turns it came.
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
    // The expected columns come from filtering the transpose by rows, so they do not depend on the
    // column filter under test.
    ASSERT_EQ(rows(t, p, &c), PXM_OK);
    pixr* wantColumns = transposed(c);
    for (int d : {-20, 20})
        for (bool byColumns : {false, true}) {
            pixr* out = make(75 + d, 50 + d);
            ASSERT_EQ(byColumns ? columns(src, p, &out) : rows(src, p, &out), PXM_OK);
            ASSERT_EQ(out->width, 75 + d);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            const pixr* want = byColumns ? wantColumns : wantRows;
            // Where the output is larger than the source its pixels must stay clear; where it is
            // smaller, the part that fits must match the full result.
            for (int y = 0; y < out->height; ++y)
                for (int x = 0; x < out->width; ++x)
                    ASSERT_EQ(getPixel(out, x, y), x < 75 && y < 50 ? getPixel(want, x, y) : 0u)
                        << d << " " << byColumns << " at " << x << "," << y;
            pxmDestroyImage(ctx, &out);
        }
    for (pixr* q : {src, t, c, wantRows, wantColumns}) pxmDestroyImage(ctx, &q);
}

TEST_F(RunFilter, WordCoresMatchTheStraightforwardOnes) {
    // Cores on raw bordered buffers, garbage in the border included; every
    // output buffer compared whole.
    struct Case {
        // The extra words lengthen the stride beyond what the full width needs, so a core that
        // works out the stride from the width would fail.
        int w, h, extraWords;
    } cases[] = {{1, 1, 0},   {31, 7, 0},  {32, 33, 1},  {33, 64, 0},  {63, 31, 2}, {64, 65, 0},
                 {95, 40, 0}, {97, 97, 1}, {250, 19, 0}, {13, 300, 0}, {300, 45, 1}};
    std::vector<Params> params;
    // With minimum 3 and maximum 2 the range is empty: selection 0 then picks nothing and
    // selection 1 everything.
    for (int mn : {1, 3})
        for (int mx : {2, 31, 70000})
            for (const Params& p : allParams(mn, mx)) params.push_back(p);
    // No run has length 0, so this one selects nothing. The next one selects only gaps longer than
    // 5.
    params.push_back({1, 0, 0, 0, 0});
    params.push_back({0, 0, 0, 5, 1});
    for (const Case& c : cases) {
        const int32_t fw = c.w + 64, fh = c.h + 64;
        // A width of 31 is 95 in full and takes 3 words, so 12 bytes before any extra words.
        const int32_t stride = 4 * ((fw + 31) / 32 + c.extraWords);
        const size_t words = (size_t)fh * (size_t)stride / 4;
        uint32_t runBytes = 0, colRowBytes = 0;
        int32_t colBytes = 0;
        ASSERT_EQ(pxmRunFilterSizes(fw, fh, PXM_RUNFILTER_BOTH, &runBytes, &colRowBytes, &colBytes),
                  PXM_OK);
        std::vector<int32_t> runs(runBytes / 4);
        std::vector<uint32_t> column((size_t)colBytes / 4);
        for (int trial = 0; trial < 3; ++trial) {
            const std::vector<uint32_t> src = randomPage(rng, words);
            const std::vector<uint32_t> old = randomPage(rng, words);
            for (const Params& p : params)
                for (bool byColumns : {false, true})
                    for (int into = 0; into < 2; ++into) {
                        SCOPED_TRACE(testing::Message()
                                     << c.w << "x" << c.h << " " << p << " columns " << byColumns
                                     << " into " << into);
                        // into 0: in place; 1: over an existing buffer.
                        std::vector<uint32_t> got = into ? old : src, want = got;
                        // In place the source is the output vector itself. The cores compare the
                        // two pointers to recognise this, so a copy of src would test the other
                        // form.
                        const uint32_t* gs = into ? src.data() : got.data();
                        const uint32_t* ws = into ? src.data() : want.data();
                        PxmError a, b;
                        // The first trial lets the cores take their own
                        // buffers; the others pass a filter's.
                        int32_t* rb = trial ? runs.data() : nullptr;
                        uint32_t* cb = trial ? column.data() : nullptr;
                        const auto rbBytes = (uint32_t)(4 * runs.size());
                        if (byColumns) {
                            a = pxmRunFilterColumnsCore(rb, rbBytes, cb, colRowBytes, gs, fw, fh,
                                                        stride, stride, p.polarity, p.edgeRule,
                                                        p.minimum, p.maximum, p.selection,
                                                        got.data());
                            b = ref::columnsCore(nullptr, 0, ws, fw, fh, stride, stride, p,
                                                 want.data());
                        } else {
                            a = pxmRunFilterRowsCore(rb, rbBytes, gs, fw, fh, stride, stride,
                                                     p.polarity, p.edgeRule, p.minimum, p.maximum,
                                                     p.selection, got.data());
                            b = ref::rowsCore(nullptr, 0, ws, fw, fh, stride, stride, p,
                                              want.data());
                        }
                        ASSERT_EQ(a, PXM_OK);
                        ASSERT_EQ(b, PXM_OK);
                        // The whole buffer is compared, so what happens to garbage in the border
                        // and the padding has to agree as well.
                        ASSERT_TRUE(got == want);
                    }
        }
    }
}

TEST_F(RunFilter, WordCoresStopWhereTheStraightforwardOnesStop) {
    // Short run buffers and progress stops end both forms at the same line
    // with the same code, the output filtered as far.
    const int32_t w = 90, h = 77, fw = w + 64, fh = h + 64, stride = 4 * 5;
    const size_t words = (size_t)fh * stride / 4;
    const Params p{1, 0, 1, 4, 0};
    std::vector<uint32_t> src = randomPage(rng, words);
    const std::vector<uint32_t> old = randomPage(rng, words);
    // These 64 numbers are 256 bytes, the largest size tried below.
    std::vector<int32_t> runs(64);
    // Pages whose line i has i % 40 runs (clear border), and random ones.
    auto counted = [&](bool byColumns) {
        std::vector<uint32_t> page(words, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t along = byColumns ? y : x, line = byColumns ? x : y;
                if (along % 2 == 0 && along / 2 < line % 40)
                    page[(size_t)(32 + y) * stride / 4 + (size_t)(32 + x) / 32] |=
                        0x80000000u >> ((32 + x) % 32);
            }
        return page;
    };
    for (int page = 0; page < 2; ++page)
        for (bool byColumns : {false, true})
            for (uint32_t bytes : {0u, 8u, 16u, 24u, 48u, 96u, 160u, 256u}) {
                SCOPED_TRACE(testing::Message()
                             << "columns " << byColumns << " bytes " << bytes << " page " << page);
                // The last pass leaves the page counted by columns in src, and the progress stops
                // below run on it.
                if (page == 1) src = counted(byColumns);
                std::vector<uint32_t> got = old, want = old;
                PxmError a =
                    byColumns
                        ? pxmRunFilterColumnsCore(runs.data(), bytes, nullptr, 0, src.data(), fw,
                                                  fh, stride, stride, 1, 0, 1, 4, 0, got.data())
                        : pxmRunFilterRowsCore(runs.data(), bytes, src.data(), fw, fh, stride,
                                               stride, 1, 0, 1, 4, 0, got.data());
                PxmError b = byColumns ? ref::columnsCore(runs.data(), bytes, src.data(), fw, fh,
                                                          stride, stride, p, want.data())
                                       : ref::rowsCore(runs.data(), bytes, src.data(), fw, fh,
                                                       stride, stride, p, want.data());
                EXPECT_EQ(a, b);
                EXPECT_TRUE(got == want);
            }
    // A slab takes 3 polls for the turn of 77 rows and 1 for the turn back, so the three slabs
    // take 12. Stops after 3 and 11 fall in a turn back, 4 and 5 in the second slab, 9 and 10 in
    // the third, and 1000 lets the filter finish.
    for (long polls : {0L, 1L, 3L, 4L, 5L, 9L, 10L, 11L, 1000L}) {
        SCOPED_TRACE(polls);
        std::vector<uint32_t> got = old, want = old;
        pxmtest::progressStopAfter(polls);
        PxmError a = pxmRunFilterColumnsCore(nullptr, 0, nullptr, 0, src.data(), fw, fh, stride,
                                             stride, 1, 0, 1, 4, 0, got.data());
        // Has to be saved now, because setting the stop for the reference starts the count again.
        const long aPolls = pxmtest::progressPolls();
        pxmtest::progressStopAfter(polls);
        PxmError b =
            ref::columnsCore(nullptr, 0, src.data(), fw, fh, stride, stride, p, want.data());
        EXPECT_EQ(a, b);
        // Equal counts show that the core polls as often as the reference, and so stops at the
        // same slab.
        EXPECT_EQ(aPolls, pxmtest::progressPolls());
        EXPECT_TRUE(got == want);
    }
    // Lifts the last stop so that it cannot reach calls made after this test.
    pxmtest::progressGoOn();
}

}  // namespace
