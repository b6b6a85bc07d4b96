// The output protocol, image rasterop, duplication, inversion and the
// bordered-buffer cores.
#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <cstring>
#include <random>
#include <vector>

#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::AllocStats;
using pxmtest::getPixel;

namespace {

// Fixture for operations on whole images. The context and the allocation counts come from
// ContextTest. The generator starts from a fixed seed in each test, so a failure repeats with the
// same pixels.
class Props : public pxmtest::ContextTest {
  protected:
    pixr* make(int w, int h, int d, uint32_t res = 300u << 16) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, res, res, 32, &img), PXM_OK);
        return img;
    }
    pixr* random(int w, int h, int d) {
        pixr* img = make(w, h, d);
        pxmtest::fillRandom(img, rng, 0.5);
        return img;
    }
    std::mt19937 rng{12345};
};

TEST_F(Props, CheckOutputTolerances) {
    const uint32_t res = 300u << 16;
    pixr* out = make(100, 80, 1, res);
    // A request measured against an existing 100x80 output. Up to 32 pixels of difference either
    // way is accepted in each direction, as is a resolution difference of up to 0x10000. dx and dy
    // say how far the result is larger than the output: 103x82 gives 3 and 2, while the smaller
    // 68x48 gives 0 and 0.
    struct Case {
        int wantW, wantH;
        uint32_t wantRes;
        PxmError code;
        int dx = 0, dy = 0;
    } cases[] = {
        {103, 82, res, PXM_OK, 3, 2},
        {132, 112, res, PXM_OK, 32, 32},
        {133, 80, res, PXM_ERR_OUTPUT_MISMATCH},
        {100, 47, res, PXM_ERR_OUTPUT_MISMATCH},
        {68, 48, res, PXM_OK, 0, 0},
        {67, 80, res, PXM_ERR_OUTPUT_MISMATCH},
        {100, 80, res + 0x10000, PXM_OK, 0, 0},
        {100, 80, res + 0x10001, PXM_ERR_OUTPUT_MISMATCH},
        {100, 80, res - 0x10001, PXM_ERR_OUTPUT_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wantW << "x" << c.wantH);
        // The values start at -1, which no accepted case expects, so an output that was never
        // written shows up.
        int32_t dx = -1, dy = -1, created = -1;
        pixr* o = out;
        EXPECT_EQ(
            pxmPrepareOutput(ctx, c.wantW, c.wantH, 1, c.wantRes, res, 32, &o, &dx, &dy, &created),
            c.code);
        EXPECT_EQ(o, out);
        if (c.code == PXM_OK) {
            EXPECT_EQ(dx, c.dx);
            EXPECT_EQ(dy, c.dy);
            EXPECT_EQ(created, 0);
        }
    }
    int32_t dx, dy;
    pixr* o = out;
    EXPECT_EQ(pxmPrepareOutput(ctx, 100, 80, 8, res, res, 32, &o, &dx, &dy, nullptr),
              PXM_ERR_OUTPUT_MISMATCH);
    // Depth, plane count and model 5 agree with the output, so the last property, 7, is what makes
    // it differ. The next call differs in the plane count, and the one after is refused for model
    // 0 before any matching counts.
    EXPECT_EQ(pxmPrepareOutputEx(ctx, 100, 80, 1, res, res, 32, 1, 5, 7, &o, &dx, &dy, nullptr),
              PXM_ERR_OUTPUT_MISMATCH);
    EXPECT_EQ(pxmPrepareOutputEx(ctx, 100, 80, 1, res, res, 32, 3, 1, 0, &o, &dx, &dy, nullptr),
              PXM_ERR_OUTPUT_MISMATCH);
    EXPECT_EQ(pxmPrepareOutputEx(ctx, 100, 80, 1, res, res, 32, 1, 0, 0, &o, &dx, &dy, nullptr),
              PXM_ERR_BAD_ARG);
    // The two offsets are required and a null one gives PXM_ERR_BAD_ARG, but a null image address
    // gives PXM_ERR_NULL_POINTER. The created flag is optional, as the null passed for it in the
    // earlier calls shows.
    EXPECT_EQ(pxmPrepareOutput(ctx, 100, 80, 1, res, res, 32, &o, nullptr, &dy, nullptr),
              PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmPrepareOutput(ctx, 100, 80, 1, res, res, 32, nullptr, &dx, &dy, nullptr),
              PXM_ERR_NULL_POINTER);

    // An empty output is created.
    pixr* fresh = nullptr;
    int32_t created = 0;
    // created tells the caller whether the image is new. An operation needs this to know whether
    // it may destroy the output when it fails later.
    ASSERT_EQ(pxmPrepareOutput(ctx, 7, 9, 4, res, res, 32, &fresh, &dx, &dy, &created), PXM_OK);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(fresh->width, 7);
    EXPECT_EQ(fresh->depth, 4);
    pxmDestroyImage(ctx, &fresh);
    pxmDestroyImage(ctx, &out);
}

TEST_F(Props, ClearOverhang) {
    for (int depth : {1, 2, 4, 8}) {
        for (int dx : {0, 1, 3, 13, 32}) {
            pixr* img = make(37, 11, depth);
            // Pretend an operation wrote a (37 + dx) x (11 + 2) result.
            uint32_t maxv = (1u << depth) - 1;
            // Stands in for a result larger than its output, which spills into the padding and the
            // border. With dx 13 the excess is columns 37 to 49 and rows 11 and 12; dx 32 reaches
            // the last border column that is sure to exist.
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 37 + dx; ++x) pxmtest::setPixel(img, x, y, maxv);
            ASSERT_EQ(pxmClearOverhang(ctx, img, dx, 2), PXM_OK);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(img)) << depth << " " << dx;
            // The last real pixel has to survive, which catches a clear that starts one column or
            // one row too early.
            EXPECT_EQ(getPixel(img, 36, 10), maxv);
            pxmDestroyImage(ctx, &img);
        }
    }
    EXPECT_EQ(pxmClearOverhang(ctx, nullptr, 0, 0), PXM_OK);
    pixr* img = make(10, 10, 1);
    // An overhang of 33 would lie beyond the 32-pixel border, so it is refused. A null image, in
    // contrast, counts as nothing to clear.
    EXPECT_EQ(pxmClearOverhang(ctx, img, 33, 0), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &img);
}

// Reference: fresh result of an operation on src, written at the origin.
enum class Op { Duplicate, Invert, Rasterop };

TEST_F(Props, ReusedOutputsEqualFreshResults) {
    const int heights[] = {3};
    // Size differences across the range that a reused output may have, including both limits and
    // values around half a word.
    const int growth[] = {-32, -31, -17, -9, -1, 0, 1, 5, 16, 31, 32};
    for (int depth : {1, 2, 4, 8}) {
        for (int w = 1; w <= 70; w += (depth == 1 || depth == 8) ? 1 : 3) {
            for (int h : heights) {
                pixr* src = random(w, h, depth);
                for (int g : growth) {
                    // The remainder keeps the sign of g, so the height varies with the width: g =
                    // -32 gives -2 and one row, g = 5 gives 2 and five rows. Outputs thus come
                    // shorter and taller than the source within the allowed 32.
                    int ow = w + g, oh = h + (g % 3);
                    if (ow < 1 || oh < 1) continue;
                    for (Op op : {Op::Duplicate, Op::Invert, Op::Rasterop}) {
                        SCOPED_TRACE(testing::Message()
                                     << "depth " << depth << " w " << w << " out " << ow << "x"
                                     << oh << " op " << (int)op);
                        // The output starts with random pixels, so anything an operation should
                        // have cleared and did not will show. The copy in before is needed because
                        // a rasterop must leave the pixels outside its rectangle as they were.
                        pixr* out = random(ow, oh, depth);
                        pixr* before = nullptr;
                        ASSERT_EQ(pxmDuplicateImage(ctx, out, &before), PXM_OK);
                        pixr* o = out;
                        PxmError err = PXM_OK;
                        if (op == Op::Duplicate) err = pxmDuplicateImage(ctx, src, &o);
                        if (op == Op::Invert) err = pxmInvertImage(ctx, src, &o);
                        if (op == Op::Rasterop)
                            err = pxmImageRasterop(ctx, 0, 0, src, PXM_ROP_SRC, 0, 0, w, h, o);
                        ASSERT_EQ(err, PXM_OK);
                        // A reused output must stay the same record. If a new one were returned,
                        // the checks below would look at an image that was never written.
                        ASSERT_EQ(o, out);
                        ASSERT_TRUE(pxmtest::borderAndPaddingClear(out));
                        uint32_t maxv = (1u << depth) - 1;
                        for (int y = 0; y < oh; ++y) {
                            for (int x = 0; x < ow; ++x) {
                                uint32_t want;
                                if (x < w && y < h) {
                                    want = getPixel(src, x, y);
                                    if (op == Op::Invert) want = maxv - want;
                                } else {
                                    // Outside the source: cleared by the output
                                    // protocol, untouched by the rasterop.
                                    want = op == Op::Rasterop ? getPixel(before, x, y) : 0;
                                }
                                ASSERT_EQ(getPixel(out, x, y), want) << x << "," << y;
                            }
                        }
                        pxmDestroyImage(ctx, &before);
                        pxmDestroyImage(ctx, &out);
                    }
                }
                pxmDestroyImage(ctx, &src);
            }
        }
    }
}

TEST_F(Props, InvertInPlaceKeepsPaddingClear) {
    for (int depth : {1, 2, 4, 8}) {
        pixr* img = random(33, 4, depth);
        pixr* copy = nullptr;
        // The inversion overwrites its own source, so the expected values have to come from a copy
        // made beforehand.
        ASSERT_EQ(pxmDuplicateImage(ctx, img, &copy), PXM_OK);
        pixr* same = img;
        ASSERT_EQ(pxmInvertImage(ctx, img, &same), PXM_OK);
        // At width 33 and depth 1 the second word holds one pixel and 31 padding bits. Inverting
        // whole words would turn those bits to ones, so they must be cleared again afterwards.
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
        uint32_t maxv = (1u << depth) - 1;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 33; ++x)
                ASSERT_EQ(getPixel(img, x, y), maxv - getPixel(copy, x, y));
        pxmDestroyImage(ctx, &img);
        pxmDestroyImage(ctx, &copy);
    }
}

TEST_F(Props, ColourImagesGoPlaneByPlane) {
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 9, 5, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    pxmtest::fillRandom(colour, rng);
    pixr* dup = nullptr;
    ASSERT_EQ(pxmDuplicateImage(ctx, colour, &dup), PXM_OK);
    ASSERT_EQ(dup->planeCount, 3);
    EXPECT_TRUE(pxmtest::sameImage(colour, dup));
    pixr* inv = nullptr;
    ASSERT_EQ(pxmInvertImage(ctx, colour, &inv), PXM_OK);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(getPixel(inv->planes[p], 4, 2), 255 - getPixel(colour->planes[p], 4, 2));
    pixr* grey = make(9, 5, 8);
    // The plane counts must agree in both directions: grey is not spread over three planes, and
    // three planes are not reduced to grey.
    EXPECT_EQ(pxmImageRasterop(ctx, 0, 0, grey, PXM_ROP_SRC, 0, 0, 9, 5, dup),
              PXM_ERR_PLANES_DIFFER);
    EXPECT_EQ(pxmImageRasterop(ctx, 0, 0, dup, PXM_ROP_SRC, 0, 0, 9, 5, grey),
              PXM_ERR_PLANES_DIFFER);
    pixr* bilevel = make(9, 5, 1);
    EXPECT_EQ(pxmImageRasterop(ctx, 0, 0, grey, PXM_ROP_SRC, 0, 0, 9, 5, bilevel), PXM_ERR_DEPTH);
    EXPECT_EQ(pxmImageRasterop(ctx, 0, 0, grey, PXM_ROP_SRC, 0, 0, -1, 5, grey), PXM_ERR_BAD_ARG);
    for (pixr** p : {&colour, &dup, &inv, &grey, &bilevel}) pxmDestroyImage(ctx, p);
}

TEST_F(Props, ImageRasteropClipsOrReachesTheBorder) {
    pixr* src = make(10, 10, 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) pxmtest::setPixel(src, x, y, 1);
    pixr* dst = make(40, 20, 1);
    // The source starts at column 36 of a 40-pixel image, so 4 of its 10 columns fit. Over 10 rows
    // that makes the 40 set pixels counted below.
    ASSERT_EQ(pxmImageRasterop(ctx, 0, 0, src, PXM_ROP_SRC, 36, 0, 10, 10, dst), PXM_OK);
    int set = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) set += getPixel(dst, x, y);
    EXPECT_EQ(set, 40);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(dst));
    ASSERT_EQ(pxmImageRasterop(ctx, 0, 0, src, PXM_ROP_SRC + PXM_ROP_NOCLIP, -32, 0, 10, 10, dst),
              PXM_OK);
    // Without clipping, the ten columns from -32 to -23 lie in the left border and are written.
    // Column -22 is the first one past the rectangle.
    EXPECT_EQ(getPixel(dst, -32, 0), 1u);
    EXPECT_EQ(getPixel(dst, -23, 9), 1u);
    EXPECT_EQ(getPixel(dst, -22, 9), 0u);
    pxmDestroyImage(ctx, &src);
    pxmDestroyImage(ctx, &dst);
}

// Without clipping a rectangle may reach into the border, never beyond it:
// a rectangle far larger than a small image fills exactly its bordered
// buffer (the sanitizer sees any write past it).
TEST_F(Props, UnclippedImageRasteropStaysInTheBorderedBuffer) {
    for (int depth : {1, 8}) {
        SCOPED_TRACE(depth);
        pixr* small = make(4, 3, depth);
        pixr* big = make(100, 90, depth);
        const int32_t set = PXM_ROP_SET + PXM_ROP_NOCLIP;
        // The rectangle starts 8 pixels outside the border and ends far beyond it. It has to be
        // cut to columns -32 to 35 and rows -32 to 34, the whole bordered area of a 4x3 image.
        ASSERT_EQ(pxmImageRasterop(ctx, 0, 0, nullptr, set, -40, -40, 1000, 1000, small), PXM_OK);
        for (int y = -32; y < 3 + 32; ++y)
            for (int x = -32; x < 4 + 32; ++x)
                ASSERT_EQ(getPixel(small, x, y), (1u << depth) - 1) << x << "," << y;
        // A source read unclipped is cut at its bordered buffer as well.
        ASSERT_EQ(pxmImageRasterop(ctx, -32, -32, small, PXM_ROP_SRC + PXM_ROP_NOCLIP, 0, 0, 1000,
                                   1000, big),
                  PXM_OK);
        // The bordered source is 68x67, so the copy ends at pixel (67, 66). Column 68 and row 67
        // of big stay zero, although the rectangle asked for 1000 each way.
        EXPECT_EQ(getPixel(big, 4 + 63, 3 + 63), (1u << depth) - 1);
        EXPECT_EQ(getPixel(big, 4 + 64, 0), 0u);
        EXPECT_EQ(getPixel(big, 0, 3 + 64), 0u);
        // Positions near the 32-bit limits clip away.
        ASSERT_EQ(pxmImageRasterop(ctx, 0, 0, nullptr, set, INT32_MAX, INT32_MAX, 5, 5, small),
                  PXM_OK);
        pxmDestroyImage(ctx, &small);
        pxmDestroyImage(ctx, &big);
    }
}

TEST_F(Props, DuplicateBorderZero) {
    pixr* img = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 45, 7, 4, 0, 0, 0, &img), PXM_OK);
    size_t bytes = 0;
    ASSERT_EQ(pxmCalcImageBytes(ctx, img, &bytes), PXM_OK);
    auto* p = reinterpret_cast<uint8_t*>(img->data);
    // The pattern also covers the spare bits at the end of each row: 45 pixels of 4 bits fill 180
    // of 192 bits. Because the comparison takes in every byte, it requires that an image without a
    // border is copied word for word, padding included.
    for (size_t i = 0; i < bytes; ++i) p[i] = (uint8_t)(i * 37);
    pixr* dup = nullptr;
    ASSERT_EQ(pxmDuplicateImage(ctx, img, &dup), PXM_OK);
    EXPECT_EQ(dup->border, 0u);
    EXPECT_EQ(std::memcmp(dup->data, img->data, bytes), 0);
    pxmDestroyImage(ctx, &img);
    pxmDestroyImage(ctx, &dup);
}

TEST_F(Props, FailuresDestroyCreatedOutputs) {
    pixr* src = random(50, 20, 8);
    pixr* out = nullptr;
    // Resets out between attempts. The source was made before any failure is injected, so only the
    // allocations of the operation itself are made to fail.
    auto undo = [&] { pxmDestroyImage(ctx, &out); };
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmDuplicateImage(ctx, src, &out); }, undo),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmInvertImage(ctx, src, &out); }, undo),
              "");
    EXPECT_EQ(pxmDuplicateImage(ctx, src, nullptr), PXM_ERR_NULL_POINTER);
    pxmDestroyImage(ctx, &src);
}

TEST(BorderedCores, CopyWholeWordsAndClearPadding) {
    // 8-bit width 5: pixel 4 is byte 7 of the row, in the second word.
    const int w = 5, h = 2, d = 8;
    const int stride = 4 * 2 + 8 * d;
    // The destination starts as all ones, so a border or padding that is not written cannot pass
    // for zero.
    std::vector<uint32_t> src((h + 64) * stride / 4, 0), dst((h + 64) * stride / 4, 0xFFFFFFFFu);
    // Skips 32 border rows and then the left border. 32 pixels of d bits are exactly d words,
    // which is why d can be added to a word pointer.
    uint32_t* row = pxm::rowAt(src.data(), 32, stride) + d;
    for (int x = 0; x < w; ++x) pxmtest::setRowPixel(row, x, d, 10 + x);
    row[1] |= 0x00FFFFFFu;  // dirty padding in the source
    ASSERT_EQ(pxmCopyBordered(src.data(), w + 64, h + 64, d, stride, dst.data(), stride), PXM_OK);
    const uint32_t* out = pxm::rowAt(dst.data(), 32, stride) + d;
    for (int x = 0; x < w; ++x) EXPECT_EQ(pxmtest::getRowPixel(out, x, d), 10u + x);
    // Pixel 4 fills the top 8 bits of the second word, and the other 24 are padding. They were
    // dirty in the source, so a plain word copy would carry them over; they have to be zero here.
    EXPECT_EQ(out[1] & 0x00FFFFFFu, 0u);
    EXPECT_EQ(pxmCopyBordered(src.data(), w + 64, h + 64, 3, stride, dst.data(), stride),
              PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmClearRowPadding(row, w, h, stride, 16), PXM_ERR_BAD_ARG);
}

// Rows packed at the start of a buffer are spread to their bordered places in that same buffer.
// For width 5 at depth 8 the six packed rows fill bytes 0 to 47, which end up inside the top
// border. Old pixels left there would fail the border check.
TEST(BorderedCores, ExpandToBorderedInPlace) {
    std::mt19937 rng(7);
    for (int depth : {1, 2, 4, 8}) {
        for (int w : {1, 5, 31, 32, 33, 77}) {
            const int h = 6;
            int packed = 4 * (int)pxm::rowWords(w, depth);
            int stride = 8 * depth + packed;
            // Sized for the finished bordered image, not for the packed rows, because the
            // expansion does not allocate. The 0xA5 filling makes uncleared areas visible.
            std::vector<uint32_t> buf((size_t)(h + 64) * stride / 4, 0xA5A5A5A5u);
            std::vector<uint32_t> expect((size_t)h * packed / 4);
            // Random words also fill the padding bits of the packed rows, so the expansion has to
            // clear those too. This copy stays as the reference, since the buffer itself is
            // overwritten.
            for (uint32_t& v : expect) v = rng();
            std::memcpy(buf.data(), expect.data(), expect.size() * 4);
            ASSERT_EQ(pxmExpandToBorderedInPlace(buf.data(), w, h, depth, packed), PXM_OK);
            // A record on the stack that lets the image helpers read the vector. The vector owns
            // the memory, so the view must not be destroyed as an image.
            pixr view{};
            view.planeCount = 1;
            view.width = w;
            view.height = h;
            view.depth = depth;
            view.border = 32;
            view.bytesPerLine = stride;
            view.data = buf.data();
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(&view)) << depth << " " << w;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(getPixel(&view, x, y),
                              pxmtest::getRowPixel(expect.data() + y * packed / 4, x, depth));
        }
    }
}

TEST(BorderedCores, FillBorder8) {
    const int w = 5, h = 3, stride = 8 + 64;
    std::vector<uint32_t> buf((h + 64) * stride / 4, 0);
    uint32_t* origin = pxm::rowAt(buf.data(), 32, stride) + 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pxmtest::setRowPixel(pxm::rowAt(origin, y, stride), x, 8, 1);
    // The sizes passed are the full ones, border included. No context is needed for this call to
    // succeed.
    ASSERT_EQ(pxmFillBorder8(nullptr, buf.data(), w + 64, h + 64, stride, 32, 200), PXM_OK);
    for (int y = -32; y < h + 32; ++y) {
        const uint32_t* r = pxm::rowAt(buf.data(), y + 32, stride);
        // The loop runs to column 8 + 32, not 5 + 32, because a row of 5 pixels occupies two
        // words. The padding columns 5 to 7 must take the border value as well.
        for (int x = -32; x < 8 + 32; ++x) {
            bool inside = y >= 0 && y < h && x >= 0 && x < w;
            ASSERT_EQ(pxmtest::getRowPixel(r, x + 32, 8), inside ? 1u : 200u) << x << "," << y;
        }
    }
    EXPECT_EQ(pxmFillBorder8(nullptr, nullptr, 1, 1, 4, 32, 0), PXM_ERR_NULL_POINTER);
    // A stride that does not hold the left border and the row's words
    // is refused before anything is written.
    std::vector<uint32_t> before = buf;
    // A row needs at least 32 bytes of left border and 8 bytes of pixels, so 16 is too short, and
    // a negative stride is refused too. The comparison with the saved copy shows that neither call
    // wrote anything.
    EXPECT_EQ(pxmFillBorder8(nullptr, buf.data(), w + 64, h + 64, 16, 32, 9), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmFillBorder8(nullptr, buf.data(), w + 64, h + 64, -4, 32, 9), PXM_ERR_BAD_ARG);
    EXPECT_EQ(buf, before);
}

}  // namespace
