// Quarter turns and half turns of bordered buffers.
#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <pixmill/rotatop.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;

namespace {

// Pixel size of the image proper. The buffer calls want the full size, which adds a 32-pixel
// border on every side, hence the + 64 at each call.
struct Size {
    int w, h;
};

// Allocated rows: the height rounded so that rows * depth is a multiple of
// 32, plus the two borders.
size_t bufferBytes(const pixr* img) {
    // At depth 1 a height of 33 rounds to 64 rows and gives 128 with the borders; at depth 8 the
    // same height rounds to 36 and gives 100.
    size_t rows = (size_t)((img->height * img->depth + 31) / 32 * 32 / img->depth) + 64;
    return rows * img->bytesPerLine;
}

class Rotate : public pxmtest::ContextTest {
  protected:
    pixr* make(int w, int h, int d) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, 300 << 16, 200 << 16, 32, &img), PXM_OK);
        return img;
    }
    // Random pixels a word at a time; border and padding stay clear.
    pixr* makeRandom(int w, int h, int d) {
        pixr* img = make(w, h, d);
        size_t words = pxm::rowWords(w, d);
        uint32_t mask = pxm::lastWordMask(w, d);
        // A scratch of full width 64 is an image 0 pixels wide. The test on words keeps row[words
        // - 1] from indexing before the row in that case.
        for (int y = 0; y < h && words; ++y) {
            uint32_t* row = pxm::rowAt(pxm::originOf(img), (size_t)y, img->bytesPerLine);
            for (size_t k = 0; k < words; ++k) row[k] = (uint32_t)rng();
            // Bits past the width must be 0, because whole buffers are compared later and the
            // padding is checked on its own.
            row[words - 1] &= mask;
        }
        return img;
    }
    // Compares everything from the first border row to the last, so a stray write into border or
    // padding counts as a difference. The byte counts are compared first, which keeps memcmp
    // inside both buffers.
    bool sameBuffer(const pixr* a, const pixr* b) {
        size_t n = bufferBytes(a);
        return n == bufferBytes(b) && std::memcmp(a->data, b->data, n) == 0;
    }
    // Turns the whole bordered buffer of src into dst, which the caller has already made with
    // width and height swapped. The 270 call is the counter-clockwise turn.
    PxmError turn(bool clockwise, const pixr* src, pixr* dst) {
        auto f = clockwise ? pxmRotateBuffer90 : pxmRotateBuffer270;
        return f(dst->data, src->data, src->width + 64, src->height + 64,
                 (int32_t)src->bytesPerLine, (int32_t)dst->bytesPerLine, src->depth);
    }
    // Turns img in place with a scratch of the given full width and updates
    // the record as the image-level entry would. The scratch is taller than
    // needed and holds old pixels.
    PxmError turnInPlace(bool clockwise, pixr* img, int scratchFullWidth) {
        // The turned image has img->width rows, so the scratch needs that many; the 5 more are the
        // surplus. Its width is the full width less the border, so 64 gives a scratch with no
        // pixel columns of its own.
        pixr* scratch = makeRandom(scratchFullWidth - 64, img->width + 5, img->depth);
        auto f = clockwise ? pxmRotateBuffer90InPlace : pxmRotateBuffer270InPlace;
        PxmError err =
            f(scratch->data, img->data, img->width + 64, img->height + 64, scratchFullWidth,
              (int32_t)img->bytesPerLine, (int32_t)scratch->bytesPerLine, img->depth);
        pxmDestroyImage(ctx, &scratch);
        // After a failure the record keeps its old size and stride. The cancellation test depends
        // on this when it compares the buffer with the unturned source.
        if (err == PXM_OK) {
            std::swap(img->width, img->height);
            // The stride follows the new width: the words of a row plus 64 border pixels, which
            // take 8 * depth bytes. An image of 31x17 at depth 1 becomes 17 wide, so one word and
            // 8 bytes give 12.
            img->bytesPerLine =
                (uint32_t)(4 * pxm::rowWords(img->width, img->depth) + 8 * (size_t)img->depth);
        }
        return err;
    }
    // A fixed seed makes the pixels repeat from run to run, and each test starts the sequence
    // afresh because it gets its own fixture object.
    std::mt19937 rng{2024};
};

int scratchWidthFor(const pixr* img) {
    // A quarter of the image height, rounded up to a multiple of 32.
    return 64 + (img->height / 4 + 31) / 32 * 32;
}

TEST_F(Rotate, QuarterTurnsFollowTheMapping) {
    const Size sizes[] = {{1, 1}, {1, 33}, {33, 1}, {31, 17}, {300, 1000}};
    for (int d : {1, 2, 4, 8})
        for (Size s : sizes) {
            SCOPED_TRACE(testing::Message() << d << " bits " << s.w << "x" << s.h);
            pixr* src = makeRandom(s.w, s.h, d);
            pixr* cw = make(s.h, s.w, d);
            pixr* ccw = make(s.h, s.w, d);
            // The limit lies far above the polls of any turn here, so nothing stops and the call
            // serves to start the count again.
            pxmtest::progressStopAfter(1000000);
            ASSERT_EQ(turn(true, src, cw), PXM_OK);
            // The count equals the 32-bit words in a row of the output, whose width is s.h. For 17
            // rows at 8 bits that is (136 + 31) / 32 = 5. It has to be read before the second turn
            // adds its own polls.
            EXPECT_EQ(pxmtest::progressPolls(), (s.h * d + 31) / 32);  // once per strip
            ASSERT_EQ(turn(false, src, ccw), PXM_OK);
            // The flag ends both loops at the first wrong pixel, so a bad turn reports one
            // position and not thousands.
            bool ok = true;
            for (int y = 0; y < s.h && ok; ++y)
                for (int x = 0; x < s.w && ok; ++x) {
                    uint32_t v = getPixel(src, x, y);
                    // Clockwise, the top left pixel goes to the top right; counter-clockwise, to
                    // the bottom left. In a 31x17 image pixel 0,0 lands at 16,0 in cw and at 0,30
                    // in ccw.
                    ok = getPixel(cw, s.h - 1 - y, x) == v && getPixel(ccw, y, s.w - 1 - x) == v;
                    EXPECT_TRUE(ok) << "pixel " << x << "," << y;
                }
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(cw));
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(ccw));
            // The in-place turns give the same buffers.
            for (bool clockwise : {true, false}) {
                pixr* copy = nullptr;
                ASSERT_EQ(pxmDuplicateImage(ctx, src, &copy), PXM_OK);
                // The two directions use different scratch widths: 64, the bare border, and 96,
                // which adds one block of 32 pixels.
                ASSERT_EQ(turnInPlace(clockwise, copy, clockwise ? 64 : 96), PXM_OK);
                EXPECT_TRUE(sameBuffer(copy, clockwise ? cw : ccw));
                pxmDestroyImage(ctx, &copy);
            }
            // The loop passes the address of its own copy of each pointer, so src, cw and ccw keep
            // their old values and must not be used afterwards.
            for (pixr* p : {src, cw, ccw}) pxmDestroyImage(ctx, &p);
        }
}

TEST_F(Rotate, TurnsUndoEachOther) {
    // Each size names its own depths, so that the largest pages run at 1 and 8 bits only.
    struct Case {
        Size s;
        std::vector<int> depths;
    } cases[] = {
        {{1, 1}, {1, 2, 4, 8}},      {{1, 33}, {1, 2, 4, 8}}, {{31, 17}, {1, 2, 4, 8}},
        {{300, 1000}, {1, 2, 4, 8}}, {{1000, 300}, {1, 8}},   {{2550, 3300}, {1, 8}},
    };
    for (const Case& c : cases)
        for (int d : c.depths) {
            SCOPED_TRACE(testing::Message() << d << " bits " << c.s.w << "x" << c.s.h);
            pixr* src = makeRandom(c.s.w, c.s.h, d);
            pixr* cw = make(c.s.h, c.s.w, d);
            pixr* back = make(c.s.w, c.s.h, d);
            ASSERT_EQ(turn(true, src, cw), PXM_OK);
            ASSERT_EQ(turn(false, cw, back), PXM_OK);
            EXPECT_TRUE(sameBuffer(back, src));

            // In place, clockwise then counter-clockwise, against the copies.
            pixr* img = nullptr;
            ASSERT_EQ(pxmDuplicateImage(ctx, src, &img), PXM_OK);
            // This turn swaps the sizes in the record, so the scratch width for the turn back is
            // worked out from the new height.
            ASSERT_EQ(turnInPlace(true, img, scratchWidthFor(img)), PXM_OK);
            EXPECT_TRUE(sameBuffer(img, cw));
            ASSERT_EQ(turnInPlace(false, img, scratchWidthFor(img)), PXM_OK);
            EXPECT_TRUE(sameBuffer(img, src));

            // Two half turns.
            ASSERT_EQ(pxmRotateBuffer180(img->data, c.s.w + 64, c.s.h + 64,
                                         (int32_t)img->bytesPerLine, d),
                      PXM_OK);
            // A half turn is its own inverse, so the second call must bring back each byte of src,
            // border included.
            ASSERT_EQ(pxmRotateBuffer180(img->data, c.s.w + 64, c.s.h + 64,
                                         (int32_t)img->bytesPerLine, d),
                      PXM_OK);
            EXPECT_TRUE(sameBuffer(img, src));
            for (pixr* p : {src, cw, back, img}) pxmDestroyImage(ctx, &p);
        }
}

TEST_F(Rotate, HalfTurnFollowsTheMapping) {
    // Widths with and without a partial last word; odd and even heights.
    const Size sizes[] = {{1, 1}, {32, 3}, {40, 4}, {31, 17}, {64, 2}, {77, 5}};
    for (int d : {1, 2, 4, 8})
        for (Size s : sizes) {
            SCOPED_TRACE(testing::Message() << d << " bits " << s.w << "x" << s.h);
            pixr* src = makeRandom(s.w, s.h, d);
            pixr* img = nullptr;
            ASSERT_EQ(pxmDuplicateImage(ctx, src, &img), PXM_OK);
            pxmtest::progressStopAfter(1000000);
            ASSERT_EQ(
                pxmRotateBuffer180(img->data, s.w + 64, s.h + 64, (int32_t)img->bytesPerLine, d),
                PXM_OK);
            // Rows are handled in pairs with one poll for each pair. The middle row of an odd
            // height adds none: 17 rows give 8 polls and a single row gives 0.
            EXPECT_EQ(pxmtest::progressPolls(), s.h / 2);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x)
                    ASSERT_EQ(getPixel(img, s.w - 1 - x, s.h - 1 - y), getPixel(src, x, y))
                        << x << "," << y;
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
            pxmDestroyImage(ctx, &src);
            pxmDestroyImage(ctx, &img);
        }
}

TEST_F(Rotate, CancelledInPlaceTurnRestoresTheImage) {
    // Small scratches make several batches; every stop point is tried.
    struct Case {
        Size s;
        // The scratch value is a full width, border included.
        int d, scratch;
    } cases[] = {{{300, 100}, 1, 64},
                 {{70, 300}, 1, 96},
                 {{45, 130}, 2, 64},
                 {{37, 200}, 4, 64},
                 {{29, 150}, 8, 64}};
    for (const Case& c : cases)
        for (bool clockwise : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.d << " bits " << c.s.w << "x" << c.s.h
                                            << (clockwise ? " cw" : " ccw"));
            pixr* src = makeRandom(c.s.w, c.s.h, c.d);
            pixr* img = nullptr;
            ASSERT_EQ(pxmDuplicateImage(ctx, src, &img), PXM_OK);
            pxmtest::progressStopAfter(1000000);
            // A complete run first counts the polls, which gives the range of stop points for the
            // loop below.
            ASSERT_EQ(turnInPlace(clockwise, img, c.scratch), PXM_OK);
            long polls = pxmtest::progressPolls();
            ASSERT_GE(polls, 4);  // two per batch
            pxmDestroyImage(ctx, &img);
            // Stopping after n lets n polls pass and answers stop on the next one, so every n
            // below the full count must cancel the turn.
            for (long n = 0; n < polls; ++n) {
                ASSERT_EQ(pxmDuplicateImage(ctx, src, &img), PXM_OK);
                pxmtest::progressStopAfter(n);
                // A cancelled turn leaves the record alone, so the next line can compare the two
                // buffers at the same size.
                ASSERT_EQ(turnInPlace(clockwise, img, c.scratch), PXM_ERR_CANCELLED) << n;
                ASSERT_TRUE(sameBuffer(img, src)) << "stopped after " << n << " polls";
                pxmDestroyImage(ctx, &img);
            }
            pxmDestroyImage(ctx, &src);
        }
}

TEST_F(Rotate, Refusals) {
    pixr* img = makeRandom(40, 30, 2);
    pixr* copy = nullptr;
    ASSERT_EQ(pxmDuplicateImage(ctx, img, &copy), PXM_OK);
    pixr* out = make(30, 40, 2);
    // The image is 40x30, so its full size is 104x94 in the calls below.
    uint32_t* s = img->data;
    int32_t st = (int32_t)img->bytesPerLine;
    // Depths other than 1, 2, 4, 8 touch nothing.
    EXPECT_EQ(pxmRotateBuffer90(out->data, s, 104, 94, st, st, 3), PXM_ERR_DEPTH);
    EXPECT_EQ(pxmRotateBuffer270(out->data, s, 104, 94, st, st, 16), PXM_ERR_DEPTH);
    EXPECT_EQ(pxmRotateBuffer180(s, 104, 94, st, 0), PXM_ERR_DEPTH);
    EXPECT_EQ(pxmRotateBuffer90InPlace(out->data, s, 104, 94, 64, st, st, 12), PXM_ERR_DEPTH);
    EXPECT_EQ(pxmRotateBuffer270InPlace(out->data, s, 104, 94, 64, st, st, 5), PXM_ERR_DEPTH);
    // Scratch full widths: 80 and 0 are refused, 64 and 96 accepted.
    pixr* scratch = make(96 - 64, 40, 2);
    // 80 is not a multiple of 32, while 0 and -32 are smaller than the border alone.
    for (int f : {80, 0, -32})
        EXPECT_EQ(pxmRotateBuffer90InPlace(scratch->data, s, 104, 94, f, st,
                                           (int32_t)scratch->bytesPerLine, 2),
                  PXM_ERR_BAD_ARG);
    EXPECT_TRUE(sameBuffer(img, copy));
    for (int f : {64, 96}) {
        // An accepted turn rewrites the buffer, so each width gets its own duplicate. Its record
        // is not updated to the turned size, and it is only destroyed afterwards.
        pixr* fresh = nullptr;
        ASSERT_EQ(pxmDuplicateImage(ctx, copy, &fresh), PXM_OK);
        EXPECT_EQ(pxmRotateBuffer90InPlace(scratch->data, fresh->data, 104, 94, f, st,
                                           (int32_t)scratch->bytesPerLine, 2),
                  PXM_OK);
        pxmDestroyImage(ctx, &fresh);
    }
    // Full sizes below the border and short strides.
    EXPECT_EQ(pxmRotateBuffer90(out->data, s, 63, 94, st, st, 2), PXM_ERR_BAD_ARG);
    // A full row of 104 pixels at 2 bits takes 26 bytes, more than the source stride of 8 given
    // here.
    EXPECT_EQ(pxmRotateBuffer270(out->data, s, 104, 94, 8, st, 2), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmRotateBuffer180(s, 104, 10, st, 2), PXM_ERR_BAD_ARG);
    for (pixr* p : {img, copy, out, scratch}) pxmDestroyImage(ctx, &p);
}

TEST_F(Rotate, StopsOfCopyingAndHalfTurns) {
    pixr* src = makeRandom(50, 100, 1);
    pixr* out = make(100, 50, 1);
    // The 100 rows make four strips. Two polls pass and the third stops the turn, which gives the
    // count of 3 below.
    pxmtest::progressStopAfter(2);
    EXPECT_EQ(turn(true, src, out), PXM_ERR_CANCELLED);
    EXPECT_EQ(pxmtest::progressPolls(), 3);
    pxmtest::progressStopAfter(0);
    EXPECT_EQ(turn(false, src, out), PXM_ERR_CANCELLED);
    // A stopped half turn leaves a valid image: the first pairs turned.
    pixr* img = nullptr;
    ASSERT_EQ(pxmDuplicateImage(ctx, src, &img), PXM_OK);
    // Three polls pass and the fourth stops. Four pairs are turned by then, so the poll for a pair
    // comes after its rows are exchanged.
    pxmtest::progressStopAfter(3);
    EXPECT_EQ(pxmRotateBuffer180(img->data, 114, 164, (int32_t)img->bytesPerLine, 1),
              PXM_ERR_CANCELLED);
    for (int y = 0; y < 100; ++y) {
        bool turned = y < 4 || y >= 96;
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(getPixel(img, x, y),
                      turned ? getPixel(src, 49 - x, 99 - y) : getPixel(src, x, y));
    }
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
    for (pixr* p : {src, out, img}) pxmDestroyImage(ctx, &p);
}

// Every entry where the header's rule puts the pixels of its byte (pixel
// 0 the leftmost): depth 1 pixel i at bit 4 * (7 - i), depth 2 at bits
// 8 * (3 - i) and up, depth 4 the first pixel at bits 16-19, the second at
// bits 0-3.
TEST_F(Rotate, SpreadTables) {
    for (int depth : {1, 2, 4}) {
        uint32_t* t = nullptr;
        ASSERT_EQ(pxmBuildSpreadTable(&t, depth), PXM_OK);
        // Depth 2 has 4 pixels in a byte and a mask of 3.
        const int per = 8 / depth, mask = (1 << depth) - 1;
        for (int byte = 0; byte < 256; ++byte) {
            uint32_t want = 0;
            for (int i = 0; i < per; ++i) {
                // Takes pixel i from the high end of the byte. At depth 2 the byte 0xB1 holds 2,
                // 3, 0, 1, which go to bits 24, 16, 8 and 0 and give 0x02030001. At depth 4 the
                // byte 0xA5 gives 0x000A0005.
                const uint32_t pixel = (byte >> (8 - depth * (i + 1))) & mask;
                const int at = depth == 1 ? 4 * (7 - i) : depth == 2 ? 8 * (3 - i) : 16 * (1 - i);
                want |= pixel << at;
            }
            ASSERT_EQ(t[byte], want) << depth << " " << byte;
        }
        pxmFreeSpreadTable(&t);
        EXPECT_EQ(t, nullptr);
    }
    // The pointer starts as some non-null value that is never followed, so the null seen below
    // must have been stored by the call. Depth 8 succeeds without a table.
    uint32_t* t = reinterpret_cast<uint32_t*>(&t);
    EXPECT_EQ(pxmBuildSpreadTable(&t, 8), PXM_OK);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(pxmBuildSpreadTable(&t, 3), PXM_ERR_DEPTH);
}

}  // namespace
