// Rasterop: differential test against a per-pixel model on guard-banded
// buffers, fixed cases, overlap within one buffer, and source reads that end
// (or start) at an inaccessible page.
#include <gtest/gtest.h>
#include <pixmill/rasterop.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "pxm_internal.h"
#include "pxmtest.h"

namespace {

using pxmtest::getRowPixel;
using pxmtest::setRowPixel;

// The arguments of one call apart from buffers and strides.
struct Call {
    // Positions are relative to the origins: rectangle index i lands in buffer column dstOriginX +
    // dstX + i and is read from srcOriginX + srcX + i, and rows work the same way. In op, bits 1
    // to 4 hold the truth table. Without a source, any higher bit makes the missing source read as
    // ones.
    int32_t dstWidth, dstHeight, dstOriginX, dstOriginY, dstX, dstY, width, height, depth, op;
    bool withSource;
    int32_t srcWidth, srcHeight, srcX, srcY, srcOriginX, srcOriginY;
};

// Needs to stay in the namespace of Call, where argument-dependent lookup finds it when a failed
// assertion streams the call.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    os << "op " << c.op << " depth " << c.depth << " dst " << c.dstWidth << "x" << c.dstHeight
       << " origin (" << c.dstOriginX << "," << c.dstOriginY << ") at (" << c.dstX << "," << c.dstY
       << ") rect " << c.width << "x" << c.height;
    if (c.withSource)
        os << " src " << c.srcWidth << "x" << c.srcHeight << " origin (" << c.srcOriginX << ","
           << c.srcOriginY << ") at (" << c.srcX << "," << c.srcY << ")";
    else
        os << " no source";
    return os;
}

// Indices i of the requested rectangle (0 <= i < extent) that get written.
struct Span {
    // Half open, and hi may be below lo or negative when nothing is left; loops that test i < hi
    // then run zero times.
    int64_t lo, hi;
};

// Takes 64-bit values so that sums such as dOrigin + dPos and differences such as dSize - dPos
// cannot overflow, even for extents of INT32_MAX.
Span span(int64_t extent, int64_t dOrigin, int64_t dPos, int64_t dSize, int64_t sOrigin,
          int64_t sPos, int64_t sSize, bool noClip, bool source) {
    int64_t lo = 0, hi = extent;
    if (noClip) {
        // Without clipping only the start of the buffer bounds the call. With source origin 0 and
        // source x -6, lo becomes 6 and the first six destination pixels stay as they were. The
        // upper end remains the full extent, so the buffers have to be large enough for it.
        lo = std::max(lo, -(dOrigin + dPos));
        if (source) lo = std::max(lo, -(sOrigin + sPos));
    } else {
        // With clipping the image itself is the bound and the origin plays no part: position -4,
        // size 40 and extent 10 give lo 4 and hi 10, so six pixels are written.
        lo = std::max(lo, -dPos);
        hi = std::min(hi, dSize - dPos);
        if (source) {
            lo = std::max(lo, -sPos);
            // A position beyond the right edge makes this negative: size 30 at position 35 gives
            // hi -5.
            hi = std::min(hi, sSize - sPos);
        }
    }
    return {lo, hi};
}

Span spanX(const Call& c) {
    return span(c.width, c.dstOriginX, c.dstX, c.dstWidth, c.srcOriginX, c.srcX, c.srcWidth,
                c.op & PXM_ROP_NOCLIP, c.withSource);
}
Span spanY(const Call& c) {
    return span(c.height, c.dstOriginY, c.dstY, c.dstHeight, c.srcOriginY, c.srcY, c.srcHeight,
                c.op & PXM_ROP_NOCLIP, c.withSource);
}

// Bit b of the result is bit (2s + d) of the table, s and d bit b of the pixels.
uint32_t byTable(unsigned table, uint32_t s, uint32_t d, int depth) {
    // Table 6 is XOR, because only indices 1 and 2 are set in it. With s 1100 and d 1010 the
    // indices from bit 0 upwards are 0, 1, 2, 3, which select 0, 1, 1, 0 and give 0110.
    uint32_t r = 0;
    for (int b = 0; b < depth; ++b) {
        unsigned idx = 2 * ((s >> b) & 1) + ((d >> b) & 1);
        r |= ((table >> idx) & 1u) << b;
    }
    return r;
}

// Works one pixel at a time and reads the source while it writes the destination, so src must not
// share memory with dst. A test of overlapping buffers has to hand in a copy taken beforehand.
void model(const Call& c, uint32_t* dst, int32_t dstStride, const uint32_t* src,
           int32_t srcStride) {
    const Span xs = spanX(c), ys = spanY(c);
    const unsigned table = (static_cast<uint32_t>(c.op) >> 1) & 15;
    // The unsigned cast lets the sign bit count as a fill bit like the others. At depth 2 any such
    // bit gives a fill of 3, which is one whole pixel of ones.
    const uint32_t fill = (static_cast<uint32_t>(c.op) & ~31u) ? (1u << c.depth) - 1 : 0;
    for (int64_t j = ys.lo; j < ys.hi; ++j) {
        // Strides are in bytes, as in Buffer, not in words.
        uint32_t* drow = pxm::rowAt(dst, c.dstOriginY + c.dstY + j, dstStride);
        for (int64_t i = xs.lo; i < xs.hi; ++i) {
            // The 64-bit i can be huge when the position is far to the left, but the sum is a
            // small column again: position -0x7FFFFF00 and i 0x7FFFFF00 give column 0.
            int dcol = static_cast<int>(c.dstOriginX + c.dstX + i);
            uint32_t s = fill;
            if (c.withSource)
                s = getRowPixel(pxm::rowAt(src, c.srcOriginY + c.srcY + j, srcStride),
                                static_cast<int>(c.srcOriginX + c.srcX + i), c.depth);
            uint32_t d = getRowPixel(drow, dcol, c.depth);
            setRowPixel(drow, dcol, c.depth, byTable(table, s, d, c.depth));
        }
    }
}

// Passes one depth for both sides and a null source whenever withSource is off, whatever src is. A
// call with two different depths has to go to pxmRasterop directly.
PxmError callOn(const Call& c, void* dst, int32_t dstStride, const void* src, int32_t srcStride) {
    return pxmRasterop(dst, c.dstWidth, c.dstHeight, c.dstOriginX, c.dstOriginY, c.dstX, c.dstY,
                       c.width, c.height, c.depth, dstStride, c.op, c.withSource ? src : nullptr,
                       c.srcWidth, c.srcHeight, c.srcX, c.srcY, c.srcOriginX, c.srcOriginY, c.depth,
                       srcStride);
}

// Guard words are compared together with the pixels, so a write outside the rows shows up as an
// ordinary mismatch.
constexpr uint32_t kGuard = 0x5AC3A53Cu;
constexpr int kEdgeWords = 8;
constexpr int kRowGuardWords = 2;

// Random rows, each followed by guard words, with guard words before and
// after the whole buffer.
struct Buffer {
    // Three words per row give a stride of 4 * (3 + 2) = 20 bytes, and two such rows take 2 * 8 +
    // 2 * 5 = 26 words in total. Row r then starts at word 8 + 5r.
    Buffer(int64_t rows, int64_t rowWords, std::mt19937& rng)
        : stride(static_cast<int32_t>(4 * (rowWords + kRowGuardWords))),
          words(static_cast<size_t>(2 * kEdgeWords + rows * (rowWords + kRowGuardWords)), kGuard) {
        // Only the row words become random; the guard words keep the value the vector was built
        // with.
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t w = 0; w < rowWords; ++w) base()[r * (stride / 4) + w] = rng();
    }
    // Computed on each call instead of being stored, so a copied Buffer points into its own words.
    // The tests depend on this when they copy a buffer to get the expected result.
    uint32_t* base() { return words.data() + kEdgeWords; }
    int32_t stride;
    std::vector<uint32_t> words;
};

// Both buffers must have the same number of words, because the comparison runs over the length of
// got and reads want alongside it. Callers ensure this by making one a copy of the other.
testing::AssertionResult sameWords(const Buffer& got, const Buffer& want, const char* what) {
    auto diff = std::mismatch(got.words.begin(), got.words.end(), want.words.begin());
    if (diff.first == got.words.end()) return testing::AssertionSuccess();
    size_t at = static_cast<size_t>(diff.first - got.words.begin());
    return testing::AssertionFailure()
           << what << " word " << at << " (row region starts at " << kEdgeWords << ", "
           << got.stride / 4 << " words per row): got " << std::hex << *diff.first << " want "
           << *diff.second;
}

// Rounds up to whole 32-bit words, with a minimum of one: 9 pixels of depth 8 are 72 bits and need
// (72 + 31) / 32 = 3 words.
int64_t wordsFor(int64_t pixels, int depth) {
    return std::max<int64_t>(1, (pixels * depth + 31) / 32);
}

// Runs the call on fresh random buffers sized for it and compares the
// destination with the model and the source with its original.
testing::AssertionResult matchesModel(const Call& c, std::mt19937& rng) {
    const Span xs = spanX(c), ys = spanY(c);
    // An empty span may end below zero. Clamping keeps it from counting as written pixels when the
    // buffers are sized.
    const int64_t hx = std::max(xs.hi, int64_t{0}), hy = std::max(ys.hi, int64_t{0});
    // Covers both the declared image and the last pixel written, since a call without clipping may
    // run past the image. Huge coordinates still give small buffers: origin -0x10000000 with width
    // 0x10000040 needs only 64 columns.
    Buffer dst(
        std::max<int64_t>(c.dstOriginY + c.dstHeight, c.dstOriginY + c.dstY + hy),
        wordsFor(std::max<int64_t>(c.dstOriginX + c.dstWidth, c.dstOriginX + c.dstX + hx), c.depth),
        rng);
    // A call without a source still gets a buffer of one row and one word, so the comparison at
    // the end needs no special case.
    const int64_t srcRows =
        c.withSource ? std::max<int64_t>(c.srcOriginY + c.srcHeight, c.srcOriginY + c.srcY + hy)
                     : 1;
    const int64_t srcCols =
        c.withSource ? std::max<int64_t>(c.srcOriginX + c.srcWidth, c.srcOriginX + c.srcX + hx) : 1;
    Buffer src(srcRows, wordsFor(srcCols, c.depth), rng);
    // The copies must be taken before the call. The model starts from the same random destination
    // and reads the saved source, so damage done to the real source cannot leak into the expected
    // result.
    Buffer want = dst, srcBefore = src;
    PxmError r = callOn(c, dst.base(), dst.stride, src.base(), src.stride);
    if (r != PXM_OK) return testing::AssertionFailure() << "result " << r << " for " << c;
    model(c, want.base(), want.stride, srcBefore.base(), srcBefore.stride);
    // Pixels of the rows that lie outside the rectangle are compared too, so a call that disturbs
    // their neighbours in the same word fails here.
    auto d = sameWords(dst, want, "destination");
    if (!d) return d << " for " << c;
    auto s = sameWords(src, srcBefore, "source");
    if (!s) return s << " for " << c;
    return testing::AssertionSuccess();
}

// An unclipped call at the given bit offsets (in pixels) of source and destination.
Call placed(int depth, int op, int width, int height, int dstOff, int srcOff, int k) {
    // Whole words are added to the offsets below, which moves the rectangle without changing its
    // bit offset. At depth 8 with dstOff 3 and k 5, the origin is 3 + 4 = 7 and dstX is 8, so the
    // column is 15, again 3 within its word.
    const int perWord = 32 / depth;
    Call c{};
    c.depth = depth;
    c.op = op;
    c.width = width;
    c.height = height;
    // The destination offset goes in through the origin, while the source offset goes in through
    // srcX and leaves the source origin on a word boundary.
    c.dstOriginX = dstOff + perWord * (k % 2);
    c.dstOriginY = k % 2;
    c.dstX = perWord * (k % 3);
    c.dstY = k % 3;
    // Leaves zero to four spare columns, so the rectangle never gets clipped but sometimes ends
    // exactly at the edge of the image.
    c.dstWidth = c.dstX + width + k % 5;
    c.dstHeight = c.dstY + height + 1;
    c.withSource = true;
    c.srcOriginX = perWord * ((k + 1) % 2);
    c.srcOriginY = (k + 1) % 2;
    c.srcX = srcOff + perWord * ((k + 2) % 3);
    c.srcY = (k + 2) % 3;
    c.srcWidth = c.srcX + width + k % 3;
    c.srcHeight = c.srcY + height;
    return c;
}

// The run from 1 to 70 covers rectangles inside one word and across word boundaries at all depths.
// The longer ones sit mostly on or next to multiples of 32.
std::vector<int> tableWidths() {
    std::vector<int> w;
    for (int i = 1; i <= 70; ++i) w.push_back(i);
    for (int i : {95, 96, 97, 127, 128, 129, 160, 191, 200, 255, 256, 257, 300}) w.push_back(i);
    return w;
}

TEST(rasterop, MatchesModelForEveryCodeDepthAndWidth) {
    std::mt19937 rng(1);
    const std::vector<int> widths = tableWidths();
    // Each value has a single bit above the five that make up a code, the last one being the sign
    // bit. Any of them alone must turn the missing source into ones.
    const int32_t fills[] = {32, 64, 1 << 20, INT32_MIN};
    for (int depth : {1, 2, 4, 8}) {
        const int perWord = 32 / depth;
        for (int code = 0; code < 32; ++code) {
            for (size_t k = 0; k < widths.size(); ++k) {
                const int kk = static_cast<int>(k);
                // The height runs from 1 to 4. Multiplying by 7 and 11 makes the two bit offsets
                // drift apart as k grows, so the distance between source and destination alignment
                // changes from width to width.
                Call c = placed(depth, code, widths[k], 1 + (kk + code) % 4,
                                (kk * 7 + code) % perWord, (kk * 11 + code * 3) % perWord, kk);
                ASSERT_TRUE(matchesModel(c, rng));
                if (k % 2 == 0) {
                    c.withSource = false;
                    // Of the calls without a source, those with k divisible by 4 get a fill bit
                    // and the others keep a source of zeros. For k 8 and code 1 the index is (2 +
                    // 1) % 4 = 3, the sign bit.
                    if (k % 4 == 0) c.op |= fills[(k / 4 + code) % 4];
                    ASSERT_TRUE(matchesModel(c, rng));
                }
            }
        }
    }
}

// Every pair of source and destination bit offsets, on 1-bit rows.
TEST(rasterop, MatchesModelForEveryPairOfBitOffsets) {
    // The counter k runs on through all loops and picks the table as well as the word shifts in
    // placed. The inner loop advances it by 32, so destination offset 6 is paired with table 6
    // each time, and the op value is always even.
    std::mt19937 rng(2);
    int k = 0;
    for (int width : {1, 2, 7, 31, 32, 33, 65, 97, 160})
        for (int srcOff = 0; srcOff < 32; ++srcOff)
            for (int dstOff = 0; dstOff < 32; ++dstOff, ++k)
                ASSERT_TRUE(
                    matchesModel(placed(1, 2 * (k % 16), width, 2, dstOff, srcOff, k), rng));
}

// The first two cases show the difference clipping makes: x -4 and width 10 write columns 0-5 when
// clipped, but buffer columns 28-37 with origin 32 and no clipping. The overflow cases ask for
// enormous widths yet touch few pixels: x -0x7FFFFF00 with width INT32_MAX leaves the indices
// 0x7FFFFF00 up to 0x7FFFFF32, which are 50 pixels.
TEST(rasterop, ClipsLikeTheModel) {
    // dstW, dstH, dstOX, dstOY, dstX, dstY, w, h, depth, op, src, srcW, srcH, srcX, srcY, srcOX,
    // srcOY
    const Call cases[] = {
        {40, 4, 0, 0, -4, 0, 10, 2, 1, PXM_ROP_SRC, true, 40, 4, 0, 0, 0, 0},
        {40, 4, 32, 0, -4, 0, 10, 2, 1, PXM_ROP_SRC | PXM_ROP_NOCLIP, true, 40, 4, 0, 0, 0, 0},
        {40, 4, 32, 0, -40, 0, 50, 2, 1, PXM_ROP_XOR | PXM_ROP_NOCLIP, true, 80, 4, 0, 0, 0, 0},
        {40, 6, 0, 0, 3, -2, 20, 5, 2, PXM_ROP_OR, true, 40, 6, -3, 1, 16, 0},
        {40, 6, 0, 0, 3, 1, 20, 5, 4, PXM_ROP_AND, true, 40, 6, 5, -1, 8, 1},
        {40, 6, 0, 2, 3, -3, 20, 5, 8, PXM_ROP_NOT_SRC | PXM_ROP_NOCLIP, true, 40, 6, 5, 0, 4, 0},
        {30, 5, 0, 0, 20, 2, 50, 9, 1, PXM_ROP_SRC, true, 90, 9, 0, 0, 0, 0},
        {90, 9, 0, 0, 5, 0, 50, 9, 1, PXM_ROP_SRC, true, 30, 5, 7, 2, 32, 0},
        {30, 5, 0, 0, 30, 0, 5, 2, 1, PXM_ROP_SET, false, 0, 0, 0, 0, 0, 0},
        {30, 5, 0, 0, -6, 0, 6, 2, 1, PXM_ROP_SET, false, 0, 0, 0, 0, 0, 0},
        {30, 5, 0, 0, 0, 5, 5, 2, 1, PXM_ROP_SET, false, 0, 0, 0, 0, 0, 0},
        {30, 5, 0, 0, 0, 0, 5, 2, 1, PXM_ROP_SRC, true, 30, 5, 30, 0, 0, 0},
        {30, 5, 0, 0, 0, 0, 5, 2, 1, PXM_ROP_SRC, true, 30, 5, -5, 0, 0, 0},
        // The source's own top-left corner bounds a call without clipping.
        {30, 5, 8, 0, 0, 0, 20, 2, 1, PXM_ROP_SRC | PXM_ROP_NOCLIP, true, 30, 5, -6, 0, 0, 0},
        // Bit quantities that overflow 32 bits.
        {50, 2, 0, 0, 0, 0, INT32_MAX, 2, 8, PXM_ROP_SET, false, 0, 0, 0, 0, 0, 0},
        {50, 2, 0, 0, -0x7FFFFF00, 0, INT32_MAX, 1, 8, PXM_ROP_NOT_DST, false, 0, 0, 0, 0, 0, 0},
        {0x10000040, 2, -0x10000000, 0, 0x10000008, 0, INT32_MAX, 2, 8, PXM_ROP_XOR, true,
         0x10000040, 2, 0x10000010, 0, -0x10000000, 0},
        {60, 2, 4, 0, 10, 0, 0x40000000, 2, 8, PXM_ROP_SRC, true, 40, 2, 0, 0, 0, 0},
    };
    std::mt19937 rng(3);
    // Expects instead of asserting, so one failing case does not hide the ones after it.
    for (const Call& c : cases) EXPECT_TRUE(matchesModel(c, rng));
}

TEST(rasterop, RandomClippingMatchesModel) {
    std::mt19937 rng(4);
    // Both ends are included. The same seeded generator also fills the buffers, so adding or
    // removing a pick changes every call that follows.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 3000; ++n) {
        Call c{};
        c.depth = 1 << pick(0, 3);
        const int perWord = 32 / c.depth;
        // One call in four on average also carries bit 5, which matters only when there is no
        // source.
        c.op = pick(0, 31) | (pick(0, 3) == 0 ? 32 : 0);
        c.dstWidth = pick(1, 120);
        c.dstHeight = pick(1, 8);
        c.dstOriginX = pick(0, 2 * perWord);
        c.dstOriginY = pick(0, 3);
        // Reaches from well left of the image to just past its right edge, so partly clipped,
        // fully clipped and untouched rectangles all come up.
        c.dstX = pick(-50, c.dstWidth + 5);
        c.dstY = pick(-4, c.dstHeight + 1);
        c.width = pick(1, 130);
        c.height = pick(1, 7);
        c.withSource = pick(0, 3) != 0;
        if (c.withSource) {
            c.srcWidth = pick(1, 120);
            c.srcHeight = pick(1, 8);
            // Source origins stay on word boundaries here as well; srcX supplies the offsets
            // within a word.
            c.srcOriginX = perWord * pick(0, 2);
            c.srcOriginY = pick(0, 3);
            c.srcX = pick(-50, c.srcWidth + 5);
            c.srcY = pick(-4, c.srcHeight + 1);
        }
        ASSERT_TRUE(matchesModel(c, rng));
    }
}

// Result codes, checked in order: depth first, then zero, then negative sizes.
TEST(rasterop, ResultCodesInOrderAndNothingWrittenOnEarlyReturn) {
    // Several rows break two rules at once to pin the order: size 0 by -1 is PXM_OK because zero
    // is seen before negative. In the last row a source depth of 7 goes unnoticed because no
    // source is passed.
    struct Case {
        int32_t depth, srcDepth, width, height;
        bool withSource;
        PxmError want;
    } cases[] = {
        {3, 3, 4, 1, false, PXM_ERR_DEPTH},
        {16, 16, 4, 1, true, PXM_ERR_DEPTH},
        {8, 4, 4, 1, true, PXM_ERR_DEPTH},
        {3, 3, 0, 1, false, PXM_ERR_DEPTH},
        {8, 4, -1, 1, true, PXM_ERR_DEPTH},
        {1, 1, 0, 1, true, PXM_OK},
        {1, 1, 4, 0, true, PXM_OK},
        {1, 1, 0, -1, true, PXM_OK},
        {1, 1, 4, -1, true, PXM_ERR_BAD_ARG},
        {1, 1, -1, 4, false, PXM_ERR_BAD_ARG},
        {4, 7, 4, -1, false, PXM_ERR_BAD_ARG},
    };
    for (const Case& k : cases) {
        // Starts as zeros because PXM_ROP_SET writes ones, so a single pixel written before the
        // return would be seen.
        uint32_t dst[4] = {0, 0, 0, 0};
        const uint32_t src[4] = {~0u, ~0u, ~0u, ~0u};
        PxmError r = pxmRasterop(dst, 64, 2, 0, 0, 0, 0, k.width, k.height, k.depth, 8, PXM_ROP_SET,
                                 k.withSource ? src : nullptr, 64, 2, 0, 0, 0, 0, k.srcDepth, 8);
        EXPECT_EQ(r, k.want) << "depth " << k.depth << "/" << k.srcDepth << " " << k.width << "x"
                             << k.height;
        EXPECT_EQ(dst[0] | dst[1] | dst[2] | dst[3], 0u);
    }
}

TEST(rasterop, FixedExamples) {
    // Width 1 at x 31 of a 1-bit row: only the low bit of the first word.
    uint32_t row[2] = {0, 0};
    // Column 0 is the highest bit of a word, so column 31 is bit 0.
    EXPECT_EQ(pxmRasterop(row, 64, 1, 0, 0, 31, 0, 1, 1, 1, 8, PXM_ROP_SET, nullptr, 0, 0, 0, 0, 0,
                          0, 0, 0),
              PXM_OK);
    EXPECT_EQ(row[0], 1u);
    EXPECT_EQ(row[1], 0u);

    // Without a source, copy clears columns 3-40; with bit 5 it sets them.
    uint32_t ones[2] = {~0u, ~0u}, zeros[2] = {0, 0};
    pxmRasterop(ones, 64, 1, 0, 0, 3, 0, 38, 1, 1, 8, PXM_ROP_SRC, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    pxmRasterop(zeros, 64, 1, 0, 0, 3, 0, 38, 1, 1, 8, PXM_ROP_SRC + PXM_ROP_FILL_ONES, nullptr, 0,
                0, 0, 0, 0, 0, 0, 0);
    // Columns 0-2 survive as the top three bits. In the second word columns 32-40 are cleared,
    // which are its top nine bits.
    EXPECT_EQ(ones[0], 0xE0000000u);
    EXPECT_EQ(ones[1], 0x007FFFFFu);
    EXPECT_EQ(zeros[0], 0x1FFFFFFFu);
    EXPECT_EQ(zeros[1], 0xFF800000u);

    // Destination x -4, width 10: columns 0-5 from source columns 4-9; without
    // clipping and with origin 32, columns -4..5 from source columns 0-9.
    const uint32_t src[2] = {0xFFC00000u, 0};
    // The unclipped row needs a third word, because 32 columns of origin and 64 of image make 96
    // bits. Its stride is therefore 12.
    uint32_t clipped[2] = {0, 0}, unclipped[3] = {0, 0, 0};
    pxmRasterop(clipped, 64, 1, 0, 0, -4, 0, 10, 1, 1, 8, PXM_ROP_SRC, src, 64, 1, 0, 0, 0, 0, 1,
                8);
    pxmRasterop(unclipped, 64, 1, 32, 0, -4, 0, 10, 1, 1, 12, PXM_ROP_SRC | PXM_ROP_NOCLIP, src, 64,
                1, 0, 0, 0, 0, 1, 8);
    EXPECT_EQ(clipped[0], 0xFC000000u);
    EXPECT_EQ(clipped[1], 0u);
    // Buffer columns 28-37 receive the ten ones: four end the first word and six begin the second.
    EXPECT_EQ(unclipped[0], 0x0000000Fu);
    EXPECT_EQ(unclipped[1], 0xFC000000u);

    // NOT_SRC on 8-bit pixels: 255 - s.
    const uint32_t grey = 0x12121212u;
    uint32_t out = 0;
    pxmRasterop(&out, 4, 1, 0, 0, 0, 0, 4, 1, 8, 4, PXM_ROP_NOT_SRC, &grey, 4, 1, 0, 0, 0, 0, 8, 4);
    EXPECT_EQ(out, 0xEDEDEDEDu);
}

// Source and destination in one buffer: a row shifted left in place, and a
// region copied upward with any horizontal offset, read the original pixels.
TEST(rasterop, OverlapInOneBufferReadsOriginalPixels) {
    std::mt19937 rng(5);
    int k = 0;
    for (int depth : {1, 2, 8})
        for (int op : {PXM_ROP_SRC, PXM_ROP_XOR, PXM_ROP_OR, PXM_ROP_NOT_SRC})
            for (int width : {1, 9, 40, 150, 300})
                for (int shift : {0, 1, 5, 13, 31, 32, 33, 64, 100})
                    for (int up : {0, 1, 2}) {
                        const int perWord = 32 / depth;
                        Call c{};
                        c.depth = depth;
                        c.op = op;
                        c.withSource = true;
                        c.width = width;
                        c.height = 4;
                        c.dstOriginX = c.srcOriginX = perWord;
                        c.dstWidth = c.srcWidth = 420;
                        c.dstHeight = c.srcHeight = 8;
                        // The extra 100 columns leave room for the largest shift to the left, so
                        // srcX stays at zero or above when it is subtracted below.
                        c.dstX = (k++ * 5) % perWord + (up ? 100 : 0);
                        // When the rows stay the same, the source is never left of the
                        // destination. When the copy goes up, the direction alternates with k,
                        // which the line above has already advanced.
                        c.srcX = up ? c.dstX + (k % 2 ? shift : -shift) : c.dstX + shift;
                        c.srcY = 3;
                        c.dstY = c.srcY - up;
                        Buffer buf(8, wordsFor(perWord + 520, depth), rng);
                        // The library gets one buffer as both source and destination, whereas the
                        // model reads from the untouched copy. That is what makes the original
                        // pixels the expected input.
                        Buffer want = buf, before = buf;
                        ASSERT_EQ(callOn(c, buf.base(), buf.stride, buf.base(), buf.stride),
                                  PXM_OK);
                        model(c, want.base(), want.stride, before.base(), before.stride);
                        ASSERT_TRUE(sameWords(buf, want, "buffer")) << c;
                    }
}

// Pages of readable memory between inaccessible ones.
class GuardedPages {
  public:
    // Reserves everything as inaccessible and then opens only the middle, so one inaccessible page
    // remains on each side. If either step fails, base_ stays null and begin() returns null, which
    // the test has to check.
    explicit GuardedPages(size_t pages) : size_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        total_ = (pages + 2) * size_;
        void* p = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(p);
        if (mprotect(base_ + size_, pages * size_, PROT_READ | PROT_WRITE) != 0) {
            munmap(base_, total_);
            base_ = nullptr;
        }
        pages_ = pages;
    }
    ~GuardedPages() {
        if (base_) munmap(base_, total_);
    }
    uint8_t* begin() const { return base_ ? base_ + size_ : nullptr; }
    // One past the last readable byte, which is the first byte of the closing inaccessible page.
    uint8_t* end() const { return base_ ? base_ + (pages_ + 1) * size_ : nullptr; }

  private:
    size_t size_, total_ = 0, pages_ = 0;
    uint8_t* base_ = nullptr;
};

// A source whose rows span exactly the words holding their bits, placed so
// that the last row ends at an inaccessible page, or the first row starts
// right after one: a read of any other source word faults.
TEST(rasterop, ReadsOnlySourceWordsHoldingSourceBits) {
    GuardedPages pages(1);
    ASSERT_NE(pages.begin(), nullptr);
    std::mt19937 rng(6);
    const int ops[] = {PXM_ROP_SRC, PXM_ROP_XOR, PXM_ROP_AND, PXM_ROP_NOT_SRC,
                       PXM_ROP_SRC_OR_NOT_DST};
    int k = 0;
    for (int depth : {1, 8}) {
        const int perWord = 32 / depth;
        for (int width = 1; width <= 100; ++width)
            for (int srcOff = 0; srcOff < perWord; ++srcOff)
                for (bool atEnd : {true, false}) {
                    ++k;
                    Call c{};
                    c.depth = depth;
                    // The counter k also alternates between the two placements. Since five is odd,
                    // each op meets both of them.
                    c.op = ops[k % 5];
                    c.withSource = true;
                    c.width = width;
                    c.height = 2;
                    c.dstOriginX = perWord;
                    c.dstX = (k * 7) % perWord;
                    c.dstWidth = c.dstX + width;
                    c.dstHeight = 2;
                    c.srcX = srcOff;
                    c.srcWidth = srcOff + width;
                    c.srcHeight = 2;
                    // Counts from the word holding the first source bit to the one holding the
                    // last. At depth 1, offset 31 and width 2 cover 33 bits and need two words.
                    const int64_t spanWords = (srcOff * depth + int64_t{width} * depth + 31) / 32;
                    // Adds one unused word between the two rows, so the stride is larger than the
                    // span: two words give 12 bytes.
                    const int32_t srcStride = static_cast<int32_t>(4 * spanWords + 4);
                    // The second row starts one stride further on, at pages.end() - 4 * spanWords,
                    // so its last word touches the inaccessible page.
                    uint8_t* at = atEnd ? pages.end() - 4 * spanWords - srcStride : pages.begin();
                    std::memset(pages.begin(), 0, static_cast<size_t>(pages.end() - pages.begin()));
                    for (int64_t w = 0; w < spanWords; ++w) {
                        uint32_t* r0 = reinterpret_cast<uint32_t*>(at) + w;
                        r0[0] = rng();
                        r0[srcStride / 4] = rng();
                    }
                    Buffer dst(2, wordsFor(perWord + c.dstWidth, depth), rng);
                    Buffer want = dst;
                    ASSERT_EQ(callOn(c, dst.base(), dst.stride, at, srcStride), PXM_OK);
                    model(c, want.base(), want.stride, reinterpret_cast<uint32_t*>(at), srcStride);
                    ASSERT_TRUE(sameWords(dst, want, "destination")) << c;
                }
    }
}

}  // namespace
