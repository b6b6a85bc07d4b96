// Conversion between image rows and bitmap rows (bottom-up, byte order,
// 24-bit blue-green-red), both directions, against a per-pixel reference.
#include <gtest/gtest.h>
#include <pixmill/dib.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

constexpr uint8_t kFill = 0xCD;  // bytes the conversion must not touch

// Tests own every image these helpers return and hand it to pxmDestroyImage themselves; the
// fixture keeps no list of them. ctx is inherited from ContextTest.
class Dib : public pxmtest::ContextTest {
  protected:
    pixr* make(int w, int h, int d, int planes = 1) {
        pixr* img = nullptr;
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be
        // used in a function that returns one. A failed creation is therefore recorded, but the
        // test goes on with whatever img holds.
        if (planes == 1)
            EXPECT_EQ(pxmCreateImage(ctx, w, h, d, 300u << 16, 300u << 16, 32, &img), PXM_OK);
        else
            EXPECT_EQ(pxmCreateImageEx(ctx, w, h, d, 300u << 16, 300u << 16, 32, planes,
                                       PXM_MODEL_RGB, 0, &img),
                      PXM_OK);
        return img;
    }
    // Pixels left as the allocator filled them (0xA5), border and padding 0.
    pixr* makeDirty(int w, int h, int d) {
        pixr* img = nullptr;
        // The stale pixels matter: a conversion that skipped a pixel, or merged into the old word
        // instead of replacing it, would leave traces that sameImage can see. A cleared image
        // would hide this wherever the source pixel is 0.
        EXPECT_EQ(pxmCreateImageNoClear(ctx, w, h, d, 300u << 16, 300u << 16, 32, &img), PXM_OK);
        return img;
    }
    pixr* random(int w, int h, int d, int planes = 1) {
        pixr* img = make(w, h, d, planes);
        pxmtest::fillRandom(img, rng);
        return img;
    }
    // The seed is fixed and gtest builds a new fixture object for each test, so a test sees the
    // same pixels whichever other tests run.
    std::mt19937 rng{31};
};

int dibRowBytes(int w, int bitsPerPixel) {
    // Rounds the row up to whole 32-bit words. Width 33 at 1 bit gives (33 + 31) / 32 = 2 words,
    // or 8 bytes; width 5 at 24 bits gives (120 + 31) / 32 = 4 words, or 16 bytes.
    return 4 * ((w * bitsPerPixel + 31) / 32);
}

// Expected bitmap rows of rows first .. first + count - 1, last row first.
std::vector<uint8_t> dibRef(const pixr* img, int first, int count, bool invert) {
    const int d = img->depth, rb = dibRowBytes(img->width, d);
    // The zero start is needed twice: pixels are ORed in below, and the padding bits must be 0
    // before any inversion.
    std::vector<uint8_t> out((size_t)rb * count, 0);
    for (int i = 0; i < count; ++i) {
        uint8_t* row = &out[(size_t)i * rb];
        // Output row 0 takes the last row of the range. With first 2 and count 3, y runs 4, 3, 2.
        int y = first + count - 1 - i;
        for (int x = 0; x < img->width; ++x) {
            int bit = x * d;  // from the high bit of byte 0
            // Depths 1, 2, 4 and 8 divide 8, so no pixel straddles two bytes. At depth 4, pixel 0
            // is shifted by 8 - 4 - 0 = 4 into the high nibble and pixel 1 by 8 - 4 - 4 = 0 into
            // the low one.
            row[bit / 8] |= (uint8_t)(getPixel(img, x, y) << (8 - d - bit % 8));
        }
        // Whole bytes are flipped, padding included, so the expected padding bits of an inverted
        // row are 1, not 0.
        if (invert)
            for (int k = 0; k < rb; ++k) row[k] = (uint8_t)~row[k];
    }
    return out;
}

std::vector<uint8_t> dib24Ref(const pixr* img, int first, int count, int rb) {
    // Unlike dibRef, the start value is kFill: the 24-bit conversion leaves a row's tail bytes
    // alone, and a caller's buffer prefilled with kFill must still show them.
    std::vector<uint8_t> out((size_t)rb * count, kFill);
    for (int i = 0; i < count; ++i) {
        int y = first + count - 1 - i;
        for (int x = 0; x < img->planes[0]->width; ++x)
            for (int c = 0; c < 3; ++c)
                out[(size_t)i * rb + 3 * x + c] = (uint8_t)getPixel(img->planes[2 - c], x, y);
    }
    return out;
}

TEST_F(Dib, SinglePlaneRoundTrip) {
    for (int depth : {1, 2, 4, 8}) {
        // At 1 bit these widths cover every possible fill of the last word and rows of one, two
        // and three words.
        for (int w = 1; w <= 65; ++w) {
            for (int invert : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "depth " << depth << " width " << w << " invert " << invert);
                const int h = 3, rb = dibRowBytes(w, depth);
                pixr* img = random(w, h, depth);
                // The caller's buffer need not be word-aligned; 8 guard bytes after it.
                const size_t offset = (size_t)w % 4, bytes = (size_t)rb * h;
                // The start moves with the width through all four byte positions of a word, for
                // example one byte in at width 5, so a conversion that relied on aligned words
                // would be exposed.
                std::vector<uint8_t> store(offset + bytes + 8, kFill);
                uint8_t* buf = store.data() + offset;
                ASSERT_EQ(pxmConvertRowsToDib(ctx, img, invert, 0, 0, buf), PXM_OK);
                std::vector<uint8_t> want = dibRef(img, 0, h, invert);
                ASSERT_EQ(std::vector<uint8_t>(buf, buf + bytes), want);
                for (size_t k = 0; k < 8; ++k) ASSERT_EQ(buf[bytes + k], kFill);

                // Back through the core ...
                pixr* back = makeDirty(w, h, depth);
                // The core gets no image record, just pointers, both strides and the row length in
                // bits, and does the bottom-up flip itself. The same invert flag is passed both
                // ways, so the two inversions cancel. The padding bits, which are 1 in an inverted
                // buffer, also return to 0.
                ASSERT_EQ(
                    pxmConvertDibRows(buf, pxm::originOf(back), h, invert, rb,
                                      (int32_t)back->bytesPerLine, PXM_DIB_TO_IMAGE, w * depth),
                    PXM_OK);
                EXPECT_TRUE(pxmtest::sameImage(back, img));
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(back));
                // ... and row by row through the handed-out routine.
                PxmDibWordFn fn = nullptr;
                // Mode 0 without colour picks the second output. The other three pointers may be
                // null because this choice does not write them.
                ASSERT_EQ(pxmSelectDibKernel(ctx, invert, 0, 0, nullptr, &fn, nullptr, nullptr),
                          PXM_OK);
                pixr* rows = makeDirty(w, h, depth);
                // The routine converts a single row, counted in words (rb / 4), so the flip is
                // left to the caller: with h = 3, bitmap row 0 goes to image row 2.
                for (int i = 0; i < h; ++i)
                    fn(buf + (size_t)i * rb,
                       pxm::rowAt(pxm::originOf(rows), h - 1 - i, rows->bytesPerLine), rb / 4);
                EXPECT_TRUE(pxmtest::sameImage(rows, img));
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(rows));
                // The list holds copies of the pointers, so img, back and rows themselves are not
                // reset and must not be used after this loop.
                for (pixr* p : {img, back, rows}) pxmDestroyImage(ctx, &p);
            }
        }
    }
}

TEST_F(Dib, ColourRoundTrip) {
    for (int w = 1; w <= 65; ++w) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        const int h = 3, rb = dibRowBytes(w, 24);
        pixr* img = random(w, h, 8, 3);
        const size_t offset = (size_t)w % 4, bytes = (size_t)rb * h;
        std::vector<uint8_t> store(offset + bytes + 8, kFill);
        uint8_t* buf = store.data() + offset;
        ASSERT_EQ(pxmConvertRowsToDib24(ctx, img, 0, 0, buf), PXM_OK);
        // Pixels blue, green, red; the bytes after each row's last pixel untouched.
        ASSERT_EQ(std::vector<uint8_t>(buf, buf + bytes), dib24Ref(img, 0, h, rb));
        for (size_t k = 0; k < 8; ++k) ASSERT_EQ(buf[bytes + k], kFill);

        pixr* back = make(w, h, 8, 3);
        pixr* const* p = back->planes;
        // One image stride, that of plane 0, serves all three planes, so they must share
        // bytesPerLine. The size is passed as height, then width in pixels, not in bits as for the
        // single-plane core.
        ASSERT_EQ(
            pxmConvertDibRows24(buf, pxm::originOf(p[0]), pxm::originOf(p[1]), pxm::originOf(p[2]),
                                h, w, rb, (int32_t)p[0]->bytesPerLine, PXM_DIB_TO_IMAGE),
            PXM_OK);
        EXPECT_TRUE(pxmtest::sameImage(back, img));
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(back));

        PxmDib24Fn split = nullptr;
        // With colour set, mode 0 yields the routine that splits bitmap pixels into planes;
        // SelectDibKernel below checks the opposite direction.
        ASSERT_EQ(pxmSelectDibKernel(ctx, 0, 0, 1, nullptr, nullptr, nullptr, &split), PXM_OK);
        pixr* rows = make(w, h, 8, 3);
        auto rowOf = [&](int plane, int y) {
            return pxm::rowAt(pxm::originOf(rows->planes[plane]), (size_t)y,
                              rows->planes[plane]->bytesPerLine);
        };
        // As with the word routine, one call handles one row and the caller flips the order. The
        // last argument is a pixel count, so the row's tail bytes are not taken for pixels.
        for (int i = 0; i < h; ++i)
            split(buf + (size_t)i * rb, rowOf(0, h - 1 - i), rowOf(1, h - 1 - i),
                  rowOf(2, h - 1 - i), w);
        EXPECT_TRUE(pxmtest::sameImage(rows, img));
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(rows));
        for (pixr* q : {img, back, rows}) pxmDestroyImage(ctx, &q);
    }
}

TEST_F(Dib, RowOrderAndByteOrder) {
    // Width 33: rows of 8 bytes; the buffer starts with image row 1.
    pixr* bi = make(33, 2, 1);
    setPixel(bi, 0, 1, 1);
    setPixel(bi, 32, 0, 1);
    uint8_t buf[16];
    // Image row 1 fills bytes 0 to 7, so its pixel 0 is the high bit of byte 0. Row 0 starts at
    // byte 8, and its pixel 32 lies 4 bytes further on, as the high bit of byte 12.
    ASSERT_EQ(pxmConvertRowsToDib(ctx, bi, 0, 0, 0, buf), PXM_OK);
    const uint8_t plain[16] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0};
    EXPECT_EQ(std::memcmp(buf, plain, 16), 0);
    // Inverted, with only pixel 0 of row 1 set: 0x7F, then 0xFF up to the row's end.
    ASSERT_EQ(pxmConvertRowsToDib(ctx, bi, 1, 1, 1, buf), PXM_OK);
    const uint8_t inverted[8] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(buf, inverted, 8), 0);

    pixr* grey = make(4, 1, 8);
    // Four 8-bit pixels fill exactly one word, so a wrong byte order within the word would show at
    // once as 4, 3, 2, 1.
    for (int x = 0; x < 4; ++x) setPixel(grey, x, 0, (uint32_t)x + 1);
    ASSERT_EQ(pxmConvertRowsToDib(ctx, grey, 0, 0, 0, buf), PXM_OK);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(buf, bytes, 4), 0);

    // Colour width 5: rows of 16 bytes, byte 15 untouched.
    pixr* colour = make(5, 1, 8, 3);
    for (int c = 0; c < 3; ++c) setPixel(colour->planes[c], 0, 0, 10u + c);
    // The buffer still holds the earlier results; without the refill, the check of byte 15 would
    // prove nothing.
    std::memset(buf, kFill, sizeof buf);
    ASSERT_EQ(pxmConvertRowsToDib24(ctx, colour, 0, 0, buf), PXM_OK);
    EXPECT_EQ(buf[0], 12);
    EXPECT_EQ(buf[1], 11);
    EXPECT_EQ(buf[2], 10);
    // Byte 14 is the red of the last pixel, 3 * 4 + 2. It must have changed from kFill to 0, which
    // shows that the row is written right up to its padding.
    EXPECT_EQ(buf[14], 0);
    EXPECT_EQ(buf[15], kFill);
    for (pixr* p : {bi, grey, colour}) pxmDestroyImage(ctx, &p);
}

TEST_F(Dib, RowRanges) {
    pixr* img = random(21, 9, 4);
    pixr* colour = random(7, 9, 8, 3);
    // Both images are 9 rows high, so one table serves both conversions. The range 7 with count 3
    // ends one row too far, and INT32_MAX with count 2 would overflow if the two were added as
    // 32-bit integers.
    struct Case {
        int first, count;
        PxmError code;
        int from = 0, rows = 0;  // rows written on success
    } cases[] = {
        {7, 0, PXM_OK, 0, 9},  // count 0: every row from row 0
        {0, 9, PXM_OK, 0, 9},          {2, 3, PXM_OK, 2, 3},
        {8, 1, PXM_OK, 8, 1},          {-1, 1, PXM_ERR_RECT_OUTSIDE},
        {0, -1, PXM_ERR_RECT_OUTSIDE}, {7, 3, PXM_ERR_RECT_OUTSIDE},
        {9, 1, PXM_ERR_RECT_OUTSIDE},  {INT32_MAX, 2, PXM_ERR_RECT_OUTSIDE},
    };
    const int rb = dibRowBytes(21, 4), rb24 = dibRowBytes(7, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " count " << c.count);
        // Room for ten rows, one more than the images have, so that the byte after the result
        // exists even when all nine are written.
        std::vector<uint8_t> buf((size_t)rb * 10, kFill), buf24((size_t)rb24 * 10, kFill);
        EXPECT_EQ(pxmConvertRowsToDib(ctx, img, 0, c.first, c.count, buf.data()), c.code);
        EXPECT_EQ(pxmConvertRowsToDib24(ctx, colour, c.first, c.count, buf24.data()), c.code);
        // A refused range must be found before any output is written, so both buffers still have
        // to be all kFill.
        if (c.code != PXM_OK) {
            EXPECT_EQ(buf, std::vector<uint8_t>(buf.size(), kFill));
            EXPECT_EQ(buf24, std::vector<uint8_t>(buf24.size(), kFill));
            continue;
        }
        std::vector<uint8_t> want = dibRef(img, c.from, c.rows, false);
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + want.size()), want);
        EXPECT_EQ(buf[want.size()], kFill);
        std::vector<uint8_t> want24 = dib24Ref(colour, c.from, c.rows, rb24);
        EXPECT_EQ(std::vector<uint8_t>(buf24.begin(), buf24.begin() + want24.size()), want24);
    }
    pxmDestroyImage(ctx, &img);
    pxmDestroyImage(ctx, &colour);
}

TEST_F(Dib, InvertedRowsIntoImageKeepPaddingClear) {
    // Bitmap rows whose padding bits are 0, converted with inversion.
    for (int depth : {1, 2, 4, 8}) {
        const int w = 13, h = 2, rb = dibRowBytes(w, depth);
        pixr* img = random(w, h, depth);
        std::vector<uint8_t> buf((size_t)rb * h);
        ASSERT_EQ(pxmConvertRowsToDib(ctx, img, 0, 0, 0, buf.data()), PXM_OK);
        pixr* back = make(w, h, depth);
        // SinglePlaneRoundTrip feeds padding bits of 1, which inversion clears by itself. Here
        // they are 0 and would turn into 1, so the core has to mask them off using the row length.
        // At depth 1 that is 13 bits of pixels and 19 of padding.
        ASSERT_EQ(pxmConvertDibRows(buf.data(), pxm::originOf(back), h, 1, rb,
                                    (int32_t)back->bytesPerLine, PXM_DIB_TO_IMAGE, w * depth),
                  PXM_OK);
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(back)) << depth;
        const uint32_t maxv = (1u << depth) - 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(getPixel(back, x, y), maxv - getPixel(img, x, y)) << depth;
        pxmDestroyImage(ctx, &img);
        pxmDestroyImage(ctx, &back);
    }
}

TEST_F(Dib, SelectDibKernel) {
    // Each choice writes the designated output only.
    const PxmDibWordFn mark = [](const void*, void*, int32_t) {};
    const PxmDib24Fn mark24 = [](void*, uint32_t*, uint32_t*, uint32_t*, int32_t) {};
    struct Case {
        int invert, mode, colour;
        int target;  // 0 mode one, 1 mode zero, 2 other modes, 3 colour
        uint8_t in[4], out[4];
    } cases[] = {
        {0, 1, 0, 0, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {1, 1, 0, 0, {1, 2, 3, 4}, {0xFB, 0xFC, 0xFD, 0xFE}},
        {0, 0, 0, 1, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {1, 0, 0, 1, {0xFF, 0, 0x0F, 0x80}, {0x7F, 0xF0, 0xFF, 0}},
        {0, 2, 0, 2, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {1, -3, 0, 2, {1, 2, 3, 4}, {0xFB, 0xFC, 0xFD, 0xFE}},
        {0, 1, 1, 3, {}, {}},
        {1, 0, 1, 3, {}, {}},
    };
    // Each word routine is also run on one word. It reverses the four bytes and, with invert,
    // complements them: 1, 2, 3, 4 becomes 4, 3, 2, 1 and then 0xFB, 0xFC, 0xFD, 0xFE. In the
    // colour cases the mode no longer picks the output.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "invert " << c.invert << " mode " << c.mode << " colour " << c.colour);
        PxmDibWordFn fns[3] = {mark, mark, mark};
        PxmDib24Fn colourFn = mark24;
        ASSERT_EQ(pxmSelectDibKernel(ctx, c.invert, c.mode, c.colour, &fns[0], &fns[1], &fns[2],
                                     &colourFn),
                  PXM_OK);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(fns[k] != mark, k == c.target) << k;
        EXPECT_EQ(colourFn != mark24, c.target == 3);
        if (c.target < 3) {
            uint8_t out[5] = {0, 0, 0, 0, kFill};
            fns[c.target](c.in, out, 1);
            EXPECT_EQ(std::memcmp(out, c.out, 4), 0);
            EXPECT_EQ(out[4], kFill);
        }
    }
    // The colour routine's direction follows the mode: interleave for mode 1.
    PxmDib24Fn join = nullptr;
    ASSERT_EQ(pxmSelectDibKernel(ctx, 0, 1, 1, nullptr, nullptr, nullptr, &join), PXM_OK);
    // Pixel 0 sits in the high byte of each plane word, so the first output pixel is 0x21, 0x11,
    // 0x01: blue, green, red.
    uint32_t r = 0x01020304u, g = 0x11121314u, b = 0x21222324u;
    uint8_t px[12];
    join(px, &r, &g, &b, 4);
    const uint8_t bgr[12] = {0x21, 0x11, 0x01, 0x22, 0x12, 0x02,
                             0x23, 0x13, 0x03, 0x24, 0x14, 0x04};
    EXPECT_EQ(std::memcmp(px, bgr, 12), 0);

    PxmDibWordFn w;
    PxmDib24Fn cf;
    // Each of these calls passes null for exactly the output its arguments select: colour, mode 0,
    // mode 1 and another mode in turn. Valid pointers for the remaining outputs do not make up for
    // it.
    EXPECT_EQ(pxmSelectDibKernel(ctx, 0, 0, 1, &w, &w, &w, nullptr), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSelectDibKernel(ctx, 0, 0, 0, &w, nullptr, &w, &cf), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSelectDibKernel(ctx, 0, 1, 0, nullptr, &w, &w, &cf), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSelectDibKernel(ctx, 0, 4, 0, &w, &w, nullptr, &cf), PXM_ERR_BAD_ARG);
}

TEST_F(Dib, RejectsBadImagesAndArguments) {
    pixr* bi = make(10, 3, 1);
    pixr* colour = make(10, 3, 8, 3);
    pixr* colour4 = make(10, 3, 4, 3);
    // Left unfilled, since every conversion in this test is expected to be refused.
    uint8_t buf[256];
    EXPECT_EQ(pxmConvertRowsToDib(ctx, bi, 0, 0, 0, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmConvertRowsToDib(ctx, nullptr, 0, 0, 0, buf), PXM_ERR_NULL_IMAGE);
    EXPECT_EQ(pxmConvertRowsToDib(ctx, colour, 0, 0, 0, buf), PXM_ERR_PLANES_NOT_ALLOWED);
    EXPECT_EQ(pxmConvertRowsToDib24(ctx, colour, 0, 0, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmConvertRowsToDib24(ctx, bi, 0, 0, buf), PXM_ERR_PLANES_NOT_ALLOWED);
    EXPECT_EQ(pxmConvertRowsToDib24(ctx, colour4, 0, 0, buf), PXM_ERR_DEPTH_NOT_ALLOWED);

    // Planes of different sizes (a record edited field by field) would be
    // read past the smaller one.
    pixr* odd = make(10, 3, 8, 3);
    odd->planes[2]->width = 9;
    EXPECT_EQ(pxmConvertRowsToDib24(ctx, odd, 0, 0, buf), PXM_ERR_SIZE_DIFFERS);

    // Cores: no routine for another mode; rows longer than the bitmap row.
    uint32_t* row = pxm::originOf(bi);
    EXPECT_EQ(pxmConvertDibRows(buf, row, 1, 0, 4, 8, 3, 10), PXM_ERR_NO_KERNEL);
    EXPECT_EQ(pxmConvertDibRows(buf, row, 1, 0, 4, 8, 0, 33), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmConvertDibRows(buf, row, -1, 0, 4, 8, 0, 10), PXM_ERR_BAD_ARG);
    // Five 24-bit pixels need 15 bytes, more than the 12-byte bitmap row given here.
    EXPECT_EQ(pxmConvertDibRows24(buf, row, row, row, 1, 5, 12, 8, 1), PXM_ERR_BAD_ARG);
    for (pixr* p : {bi, colour, colour4, odd}) pxmDestroyImage(ctx, &p);
}

}  // namespace
