// Logic combination, emptiness, set-bit counts, grey difference and the
// set-pixel searches, against per-pixel references.
#include <gtest/gtest.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>

#include <bit>
#include <random>
#include <vector>

#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Drives the logic functions with random and hand-built pixel data and checks the results against
// slow references that read one pixel at a time. The image tests take their context, allocation
// counters and seeded generator from the fixture, whose helpers hand out images that the tests
// destroy themselves. Operations that write into an existing image are judged against a copy taken
// beforehand, because the old pixels are part of the expected result. The LogicCores tests need no
// context: they pass raw 32-bit word buffers straight to the buffer and row routines, where word
// ends, masks and strides can be chosen freely.
const pixr* planeOf(const pixr* img, int i) {
    return img->planeCount > 1 ? img->planes[i] : img;
}
// A single-plane image carries its own pixels, so the image itself is returned for index 0; with
// more planes the pixels are in planes[i]. Callers must keep i below planeCount, as nothing is
// checked here.
pixr* planeOf(pixr* img, int i) {
    return img->planeCount > 1 ? img->planes[i] : img;
}

// Googletest builds a new fixture object for each test, so the generator restarts from its seed
// and a test's images don't depend on which tests ran before it.
class Logic : public pxmtest::ContextTest {
  protected:
    // The checks are EXPECT and not ASSERT because ASSERT needs a function returning void. After a
    // failed creation the caller therefore still receives whatever img holds, null unless the call
    // wrote to it.
    pixr* make(int w, int h, int d, int planes = 1, uint32_t border = 32,
               uint32_t res = 300u << 16) {
        pixr* img = nullptr;
        if (planes == 1)
            EXPECT_EQ(pxmCreateImage(ctx, w, h, d, res, res, border, &img), PXM_OK);
        else
            EXPECT_EQ(
                pxmCreateImageEx(ctx, w, h, d, res, res, border, planes, PXM_MODEL_RGB, 0, &img),
                PXM_OK);
        return img;
    }
    // Takes its values from the shared generator, so adding or moving a call changes the contents
    // of all images drawn later in the same test.
    pixr* random(int w, int h, int d, int planes = 1, double density = 0.5) {
        pixr* img = make(w, h, d, planes);
        pxmtest::fillRandom(img, rng, density);
        return img;
    }
    pixr* copyOf(const pixr* img) {
        pixr* c = nullptr;
        EXPECT_EQ(pxmDuplicateImage(ctx, img, &c), PXM_OK);
        return c;
    }
    std::mt19937 rng{2024};
};

// The value one pixel should get under combine modes 1 to 6. Inverting s also sets the bits above
// the pixel's depth, so they are masked off: at depth 2, s = 1 gives ~s = 0xFFFFFFFE, and with
// maxv = 3 the result is 2.
uint32_t combineRef(int mode, uint32_t s, uint32_t d, uint32_t maxv) {
    switch (mode) {
        case 1:
            return s | d;
        case 2:
            return s & d;
        case 3:
            return s ^ d;
        case 4:
            return d & ~s & maxv;
        case 5:
            return s;
        // Stands for mode 6, the one remaining mode the tests pass in.
        default:
            return ~s & maxv;
    }
}

TEST_F(Logic, CombineMatchesPerPixelReference) {
    struct Sizes {
        int sw, sh, dw, dh;
    } sizes[] = {
        {37, 5, 37, 5},  // same size
        {30, 8, 40, 4},  // destination 10 columns wider, 4 rows shorter
        {70, 3, 29, 6},  // destination narrower and taller
        {5, 2, 64, 3},
    };
    struct Layout {
        int depth, planes;
    } layouts[] = {{1, 1}, {2, 1}, {4, 1}, {8, 1}, {8, 3}};
    for (const Layout& L : layouts) {
        // The largest value at this depth, for example (1 << 4) - 1 = 15.
        const uint32_t maxv = (1u << L.depth) - 1;
        for (const Sizes& z : sizes) {
            for (int mode = 1; mode <= 6; ++mode) {
                SCOPED_TRACE(testing::Message()
                             << "depth " << L.depth << " planes " << L.planes << " " << z.sw << "x"
                             << z.sh << " onto " << z.dw << "x" << z.dh << " mode " << mode);
                pixr* src = random(z.sw, z.sh, L.depth, L.planes);
                pixr* dst = random(z.dw, z.dh, L.depth, L.planes);
                // The combination overwrites dst, yet most modes need the old destination value,
                // so it is kept here.
                pixr* before = copyOf(dst);
                ASSERT_EQ(pxmCombineBinaryImages(ctx, src, mode, dst), PXM_OK);
                // Widths such as 37 end inside a word at depth 1: two words hold 64 pixels, which
                // leaves 27 bits behind the row that must stay clear.
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(dst));
                for (int p = 0; p < L.planes; ++p) {
                    const pixr *s = planeOf(src, p), *d = planeOf(dst, p), *b = planeOf(before, p);
                    for (int y = 0; y < z.dh; ++y)
                        for (int x = 0; x < z.dw; ++x) {
                            uint32_t old = getPixel(b, x, y), want;
                            // Where the source has no pixel the destination keeps its value,
                            // except in mode 5, which clears it. With 30x8 onto 40x4, columns 30
                            // to 39 are such pixels, and source rows 4 to 7 have no destination
                            // and are dropped.
                            if (x < z.sw && y < z.sh)
                                want = combineRef(mode, getPixel(s, x, y), old, maxv);
                            else
                                want = mode == 5 ? 0 : old;
                            ASSERT_EQ(getPixel(d, x, y), want)
                                << "plane " << p << " " << x << "," << y;
                        }
                }
                pxmDestroyImage(ctx, &src);
                pxmDestroyImage(ctx, &dst);
                pxmDestroyImage(ctx, &before);
            }
        }
    }
}

TEST_F(Logic, CombineRejectsBadArguments) {
    pixr* a1 = random(20, 4, 1);
    pixr* b1 = random(20, 4, 1);
    pixr* a8 = random(20, 4, 8);
    pixr* c8 = random(20, 4, 8, 3);
    pixr* before = copyOf(b1);
    // Modes 0 and 7 lie just outside the valid range 1 to 6. The plane mismatch is tried in both
    // directions, and a8 onto b1 differs in depth alone.
    struct Case {
        const pixr* src;
        int mode;
        pixr* dst;
        PxmError code;
    } cases[] = {
        {nullptr, 1, b1, PXM_ERR_NULL_POINTER}, {a1, 1, nullptr, PXM_ERR_NULL_POINTER},
        {a1, 0, b1, PXM_ERR_BAD_ARG},           {a1, 7, b1, PXM_ERR_BAD_ARG},
        {a8, 1, b1, PXM_ERR_SIZE_DIFFERS},      {c8, 1, a8, PXM_ERR_PLANES_DIFFER},
        {a8, 5, c8, PXM_ERR_PLANES_DIFFER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pxmCombineBinaryImages(ctx, c.src, c.mode, c.dst), c.code) << c.mode;
    }
    // b1 was the destination in several of the refused calls, so this shows that a refusal writes
    // no pixels.
    EXPECT_TRUE(pxmtest::sameImage(b1, before));
    // One failure, one report line, naming this file.
    stats.reports.clear();
    EXPECT_EQ(pxmCombineBinaryImages(ctx, a1, 7, b1), PXM_ERR_BAD_ARG);
    // ASSERT, because the next line indexes the first report and would read past an empty list.
    ASSERT_EQ(stats.reports.size(), 1u);
    EXPECT_NE(stats.reports[0].find("File:logicops"), std::string::npos);
    for (pixr* p : {a1, b1, a8, c8, before}) pxmDestroyImage(ctx, &p);
}

TEST_F(Logic, IsImageEmpty) {
    for (int depth : {1, 2, 4, 8}) {
        // At depth 1 the widths 31, 32 and 33 end just before, on and just after a word boundary;
        // 70 leaves 6 pixels in a third word.
        for (int w : {1, 31, 32, 33, 70}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " width " << w);
            pixr* img = make(w, 3, depth);
            // Neither valid answer is -1, so a call that returned without writing its answer would
            // be noticed.
            int32_t empty = -1;
            ASSERT_EQ(pxmIsImageEmpty(ctx, img, &empty), PXM_OK);
            EXPECT_EQ(empty, 1);
            // Only the image area counts, not the border around it.
            setPixel(img, -1, 0, 1);
            // The rows are 0 to 2, so -1 and 3 lie in the border directly above and below the
            // image.
            setPixel(img, 0, -1, 1);
            setPixel(img, 0, 3, 1);
            ASSERT_EQ(pxmIsImageEmpty(ctx, img, &empty), PXM_OK);
            EXPECT_EQ(empty, 1);
            // The last pixel of the last row, with just its lowest bit set: it is missed if the
            // final partial word is skipped or masked too tightly.
            setPixel(img, w - 1, 2, 1);
            ASSERT_EQ(pxmIsImageEmpty(ctx, img, &empty), PXM_OK);
            EXPECT_EQ(empty, 0);
            pxmDestroyImage(ctx, &img);
        }
    }
    pixr* img = make(8, 8, 1);
    pixr* colour = make(8, 8, 8, 3);
    // Left unset on purpose of no value: the three calls below must fail, and just their codes are
    // looked at.
    int32_t empty;
    EXPECT_EQ(pxmIsImageEmpty(ctx, nullptr, &empty), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmIsImageEmpty(ctx, img, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmIsImageEmpty(ctx, colour, &empty), PXM_ERR_PLANES_NOT_ALLOWED);
    pxmDestroyImage(ctx, &img);
    pxmDestroyImage(ctx, &colour);
}

// Adds up the set bits of the pixel values in the rectangle over all planes, so an 8-bit pixel can
// add up to 8 per plane. The rectangle must lie inside the image; a width or height of 0 gives 0.
uint64_t bitsRef(const pixr* img, int x0, int y0, int w, int h) {
    uint64_t n = 0;
    for (int p = 0; p < img->planeCount; ++p)
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += std::popcount(getPixel(planeOf(img, p), x, y));
    return n;
}

TEST_F(Logic, CountSetPixels) {
    // The layouts with border 0 have no spare words around the rows, so reading beyond a row's end
    // meets the next row or leaves the buffer.
    struct Layout {
        int depth, planes;
        uint32_t border;
    } layouts[] = {{1, 1, 32}, {2, 1, 32}, {4, 1, 32}, {8, 1, 32},
                   {8, 3, 32}, {1, 1, 0},  {8, 1, 0},  {8, 3, 0}};
    for (const Layout& L : layouts) {
        for (int w : {1, 13, 32, 33, 100}) {
            SCOPED_TRACE(testing::Message() << "depth " << L.depth << " planes " << L.planes
                                            << " border " << L.border << " width " << w);
            pixr* img = make(w, 7, L.depth, L.planes, L.border);
            pxmtest::fillRandom(img, rng, 0.3);
            uint64_t n = 0;
            ASSERT_EQ(pxmCountSetPixels(ctx, img, &n), PXM_OK);
            EXPECT_EQ(n, bitsRef(img, 0, 0, w, 7));
            pxmDestroyImage(ctx, &img);
        }
    }
    // Bits of the values, not non-zero pixels.
    pixr* two = make(9, 4, 2);
    uint8_t three = 3;
    ASSERT_EQ(pxmFillRect(ctx, two, nullptr, &three), PXM_OK);
    uint64_t n = 0;
    ASSERT_EQ(pxmCountSetPixels(ctx, two, &n), PXM_OK);
    // The value 3 has two bits, so 9 x 4 pixels give 72, whereas counting non-zero pixels would
    // give 36.
    EXPECT_EQ(n, 2u * 9 * 4);
    pixr* grey = make(5, 5, 8);
    // 0x81 is 1000 0001 in binary, so this one pixel must count as 2. It is also the last pixel of
    // the image.
    setPixel(grey, 4, 4, 0x81);
    ASSERT_EQ(pxmCountSetPixels(ctx, grey, &n), PXM_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(pxmCountSetPixels(ctx, nullptr, &n), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmCountSetPixels(ctx, grey, nullptr), PXM_ERR_NULL_POINTER);
    pxmDestroyImage(ctx, &two);
    pxmDestroyImage(ctx, &grey);
}

TEST_F(Logic, CountSetPixelsInRect) {
    for (int depth : {1, 2, 4, 8}) {
        for (int planes : {1, 3}) {
            // Three planes are tried at depth 8 alone, the same pairing as in the layouts of the
            // other tests.
            if (planes == 3 && depth != 8) continue;
            pixr* img = random(71, 9, depth, planes);
            for (int i = 0; i < 40; ++i) {
                int x = (int)(rng() % 71), y = (int)(rng() % 9);
                // The moduli keep the rectangle inside 71x9 and still allow empty ones: x = 70
                // gives a width of 0 or 1, and x = 0 gives 0 to 71. Empty rectangles must count 0.
                int w = (int)(rng() % (72 - x)), h = (int)(rng() % (10 - y));
                PxmRect r{};
                r.x = x, r.y = y, r.width = w, r.height = h;
                uint64_t n = 0;
                ASSERT_EQ(pxmCountSetPixelsInRect(ctx, img, &r, &n), PXM_OK);
                ASSERT_EQ(n, bitsRef(img, x, y, w, h))
                    << depth << " " << planes << ": " << x << "," << y << " " << w << "x" << h;
            }
            pxmDestroyImage(ctx, &img);
        }
    }
    pixr* img = random(40, 10, 1);
    // A rectangle that sticks out is refused, not clipped: x = 1 with width 40 ends at 41 in an
    // image 40 wide. The first case fits exactly and must pass.
    struct Case {
        int x, y, w, h;
        PxmError code;
    } cases[] = {
        {0, 0, 40, 10, PXM_OK},
        {1, 0, 40, 10, PXM_ERR_RECT_OUTSIDE},
        {0, 1, 40, 10, PXM_ERR_RECT_OUTSIDE},
        {-1, 0, 5, 5, PXM_ERR_RECT_OUTSIDE},
        {10, 2, -3, 4, PXM_ERR_RECT_OUTSIDE},  // a negative size is no area inside
        {10, 2, 3, -4, PXM_ERR_RECT_OUTSIDE},
    };
    for (const Case& c : cases) {
        PxmRect r{};
        r.x = c.x, r.y = c.y, r.width = c.w, r.height = c.h;
        uint64_t n = 0;
        EXPECT_EQ(pxmCountSetPixelsInRect(ctx, img, &r, &n), c.code)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    PxmRect r{};
    uint64_t n;
    // This function answers a null image, rectangle or result with the same null-image code,
    // unlike pxmCountSetPixels, which reports a null pointer.
    EXPECT_EQ(pxmCountSetPixelsInRect(ctx, nullptr, &r, &n), PXM_ERR_NULL_IMAGE);
    EXPECT_EQ(pxmCountSetPixelsInRect(ctx, img, nullptr, &n), PXM_ERR_NULL_IMAGE);
    EXPECT_EQ(pxmCountSetPixelsInRect(ctx, img, &r, nullptr), PXM_ERR_NULL_IMAGE);
    pxmDestroyImage(ctx, &img);
}

// The arguments after the buffer are x, y, width, height, depth and the stride in bytes, here 12
// for three words. Pixel 0 is the highest bit of a word.
TEST(LogicCores, CountBitsInBufferMasksTheEnds) {
    // Four pixels from x = 30: the 2 low bits of word 0, the 2 high bits of word 1.
    uint32_t row[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint64_t n = 0;
    ASSERT_EQ(pxmCountBitsInBuffer(row, 30, 0, 4, 1, 1, 12, &n), PXM_OK);
    EXPECT_EQ(n, 4u);
    // Sets pixel 30 (bit 1 of word 0) and pixel 33 (bit 30 of word 1), the two ends of the span,
    // so a mask one bit too narrow on either side loses a count.
    row[0] = 0x00000002u, row[1] = 0x40000000u;
    ASSERT_EQ(pxmCountBitsInBuffer(row, 30, 0, 4, 1, 1, 12, &n), PXM_OK);
    EXPECT_EQ(n, 2u);
    row[0] = 0xFFFFFFFCu, row[1] = 0x3FFFFFFFu;  // everything outside the span
    ASSERT_EQ(pxmCountBitsInBuffer(row, 30, 0, 4, 1, 1, 12, &n), PXM_OK);
    EXPECT_EQ(n, 0u);
    // A width of zero is a valid request with the answer 0, while a negative width below is a bad
    // argument.
    ASSERT_EQ(pxmCountBitsInBuffer(row, 30, 0, 0, 1, 1, 12, &n), PXM_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(pxmCountBitsInBuffer(nullptr, 0, 0, 1, 1, 1, 12, &n), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCountBitsInBuffer(row, -1, 0, 1, 1, 1, 12, &n), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCountBitsInBuffer(row, 0, 0, -1, 1, 1, 12, &n), PXM_ERR_BAD_ARG);
}

TEST(LogicCores, CountBitsInBufferMatchesReference) {
    std::mt19937 rng(7);
    const int stride = 6 * 4, rows = 3;
    std::vector<uint32_t> buf(6 * rows);
    for (uint32_t& w : buf) w = rng();
    for (int depth : {1, 2, 4, 8}) {
        // Pixels in a row of six words: 192 at depth 1, 24 at depth 8.
        const int perRow = 6 * 32 / depth;
        // Random steps of 1 to 3 in x and 1 to 5 in width mix many start and end positions within
        // a word, without the cost of trying all pairs.
        for (int x = 0; x < perRow; x += 1 + (int)(rng() % 3))
            for (int w = 0; x + w <= perRow; w += 1 + (int)(rng() % 5)) {
                uint64_t want = 0, n = 0;
                // Counting starts at row 1 to match the y = 1 and rows - 1 passed below. Row 0
                // holds random bits too, so ignoring y would give a wrong total.
                for (int y = 1; y < rows; ++y)
                    for (int k = x; k < x + w; ++k)
                        want += std::popcount(pxmtest::getRowPixel(&buf[6 * y], k, depth));
                ASSERT_EQ(pxmCountBitsInBuffer(buf.data(), x, 1, w, rows - 1, depth, stride, &n),
                          PXM_OK);
                ASSERT_EQ(n, want) << depth << ": " << x << " " << w;
            }
    }
}

TEST(LogicCores, CountBitsInRowTableAndOwnCountAgree) {
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = (uint8_t)std::popcount((unsigned)v);
    std::mt19937 rng(11);
    std::vector<uint32_t> row(9);
    for (int i = 0; i < 200; ++i) {
        for (uint32_t& w : row) w = rng();
        // Between 0 and 9 words; with n = 0 the loop below does nothing and the row must count 0
        // whatever the masks are.
        int n = (int)(rng() % 10);
        uint32_t fm = rng(), lm = rng();
        uint64_t want = 0;
        // The first mask applies to word 0 and the last mask to word n - 1. With n = 1 both fall
        // on the same word and are combined.
        for (int k = 0; k < n; ++k) {
            uint32_t w = row[k];
            if (k == 0) w &= fm;
            if (k == n - 1) w &= lm;
            want += std::popcount(w);
        }
        // The same row is counted with a caller's table of bits per byte and then with a null
        // table; both must give the reference total.
        ASSERT_EQ(pxmCountBitsInRow(row.data(), n, fm, lm, table), want) << n;
        ASSERT_EQ(pxmCountBitsInRow(row.data(), n, fm, lm, nullptr), want) << n;
    }
}

// Pixels of a and b side by side, so that every lane position of a word is used.
TEST_F(Logic, SubtractSaturatesAtTheEdges) {
    // The values sit around the top bit of a pixel, where arithmetic on several pixels in one word
    // is most easily wrong: 128 - 127 = 1, 127 - 128 = 0 and 129 - 1 = 128.
    struct Case {
        int depth;
        uint32_t a, b, want;
    } cases[] = {
        {8, 200, 50, 150}, {8, 50, 200, 0},  {8, 255, 0, 255}, {8, 0, 255, 0},
        {8, 255, 255, 0},  {8, 128, 127, 1}, {8, 127, 128, 0}, {8, 0, 0, 0},
        {8, 129, 1, 128},  {8, 1, 129, 0},   {4, 3, 9, 0},     {4, 15, 1, 14},
        {4, 15, 0, 15},    {4, 0, 15, 0},    {4, 8, 7, 1},     {4, 7, 8, 0},
    };
    for (const Case& c : cases) {
        pixr* a = make(19, 2, c.depth);
        pixr* b = make(19, 2, c.depth);
        // Row 0: the case in every column; row 1: the case only in odd columns.
        for (int x = 0; x < 19; ++x) {
            setPixel(a, x, 0, c.a);
            setPixel(b, x, 0, c.b);
            // The even columns hold 0 - 0, so a borrow or carry that leaks out of an odd column
            // shows up as a non-zero neighbour.
            setPixel(a, x, 1, x & 1 ? c.a : 0);
            setPixel(b, x, 1, x & 1 ? c.b : 0);
        }
        // A null output pointer asks for a new image.
        pixr* out = nullptr;
        ASSERT_EQ(pxmSubtractImages(ctx, a, b, &out), PXM_OK);
        for (int x = 0; x < 19; ++x) {
            ASSERT_EQ(getPixel(out, x, 0), c.want) << c.depth << ": " << c.a << "-" << c.b;
            ASSERT_EQ(getPixel(out, x, 1), x & 1 ? c.want : 0u);
        }
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        for (pixr* p : {a, b, out}) pxmDestroyImage(ctx, &p);
    }
}

TEST_F(Logic, SubtractMatchesReference) {
    struct Case {
        int aw, ah, bw, bh;
        int grow;  // reused output of the wanted size + grow; 99 new output, 100 into a itself
    } cases[] = {
        {37, 5, 37, 5, 99},  {45, 6, 37, 5, 99},  // a wider than the result
        {37, 5, 45, 6, 99},  {40, 7, 40, 7, 3},   {40, 7, 40, 7, -5},
        {40, 7, 40, 7, 100}, {45, 6, 37, 5, 100},
    };
    for (int depth : {4, 8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " " << c.aw << "x" << c.ah
                                            << " - " << c.bw << "x" << c.bh << " grow " << c.grow);
            pixr* a = random(c.aw, c.ah, depth);
            pixr* b = random(c.bw, c.bh, depth);
            // With grow 100 the output is a itself, so the reference has to read the minuend from
            // this copy.
            pixr* a0 = copyOf(a);
            // The result covers the area common to both inputs: 45x6 minus 37x5 gives 37x5.
            int w = std::min(c.aw, c.bw), h = std::min(c.ah, c.bh);
            pixr* out = nullptr;
            if (c.grow == 100) {
                out = a;
            } else if (c.grow != 99) {
                // For a 40x7 result, grow 3 gives a 43x10 output and grow -5 a 35x2 one. The
                // random filling makes stale pixels visible.
                out = random(w + c.grow, h + c.grow, depth);
            }
            pixr* given = out;
            ASSERT_EQ(pxmSubtractImages(ctx, a, b, &out), PXM_OK);
            if (given) {
                EXPECT_EQ(out, given);
            }
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            // Runs over the output's own size, which may be smaller or larger than the result.
            // When a is 45x6 and is its own output, columns 37 to 44 and row 5 must end up 0.
            for (int y = 0; y < out->height; ++y)
                for (int x = 0; x < out->width; ++x) {
                    // Outside the result a reused output is cleared.
                    uint32_t want = 0;
                    if (x < w && y < h) {
                        uint32_t va = getPixel(a0, x, y), vb = getPixel(b, x, y);
                        want = va > vb ? va - vb : 0;
                    }
                    ASSERT_EQ(getPixel(out, x, y), want) << x << "," << y;
                }
            // With grow 100 out and a are the same image, which the next line destroys; destroying
            // it here as well would release it twice.
            if (out != a) pxmDestroyImage(ctx, &out);
            for (pixr* p : {a, b, a0}) pxmDestroyImage(ctx, &p);
        }
    }
}

TEST_F(Logic, SubtractRejectsBadArguments) {
    const uint32_t res = 300u << 16;
    pixr* a8 = random(20, 5, 8);
    pixr* a4 = random(20, 5, 4);
    pixr* a1 = random(20, 5, 1);
    pixr* b1 = random(20, 5, 1);
    // Resolutions may differ by up to 0x10000: near lies exactly on that limit and is accepted
    // further down, far is one above it and is refused in both argument orders.
    pixr* near = make(20, 5, 8, 1, 32, res + 0x10000);
    pixr* far = make(20, 5, 8, 1, 32, res + 0x10001);
    pixr* colour = make(20, 5, 8, 3);
    pixr* out = nullptr;
    struct Case {
        const pixr *a, *b;
        PxmError code;
    } cases[] = {
        {nullptr, a8, PXM_ERR_NULL_POINTER},      {a8, nullptr, PXM_ERR_NULL_POINTER},
        {a8, a4, PXM_ERR_SIZE_DIFFERS},           {a8, far, PXM_ERR_SIZE_DIFFERS},
        {far, a8, PXM_ERR_SIZE_DIFFERS},          {a1, b1, PXM_ERR_DEPTH},
        {colour, a8, PXM_ERR_PLANES_NOT_ALLOWED},
    };
    for (const Case& c : cases) {
        // Comparing the live block count around the call shows that a refusal releases whatever it
        // had allocated on the way.
        long live = stats.liveBlocks;
        EXPECT_EQ(pxmSubtractImages(ctx, c.a, c.b, &out), c.code);
        EXPECT_EQ(out, nullptr);  // a created output is destroyed again
        EXPECT_EQ(stats.liveBlocks, live);
    }
    EXPECT_EQ(pxmSubtractImages(ctx, a8, a8, nullptr), PXM_ERR_NULL_POINTER);
    ASSERT_EQ(pxmSubtractImages(ctx, a8, near, &out), PXM_OK);
    pxmDestroyImage(ctx, &out);

    // An unfit output: the chain of reports ends with this file's line.
    pixr* small = make(60, 5, 8);  // 40 columns too wide
    // Drops the reports of the earlier refusals, so that the last entry belongs to the call below.
    stats.reports.clear();
    EXPECT_EQ(pxmSubtractImages(ctx, a8, a8, &small), PXM_ERR_OUTPUT_MISMATCH);
    // At least two lines are expected, because the inner failure is reported first and the
    // subtraction adds its own line behind it.
    ASSERT_GE(stats.reports.size(), 2u);
    EXPECT_NE(stats.reports.back().find("File:intops2"), std::string::npos);
    EXPECT_NE(stats.reports.back().find("Error: 112"), std::string::npos);

    // Repeats the subtraction under allocation failures; the second function releases the output
    // of a run that succeeded. An empty string means there is nothing to complain about.
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmSubtractImages(ctx, a8, near, &out); },
        [&] { pxmDestroyImage(ctx, &out); });
    EXPECT_EQ(fault, "");
    for (pixr* p : {a8, a4, a1, b1, near, far, colour, small}) pxmDestroyImage(ctx, &p);
}

// The buffer routine refuses depths 1 and 2 by itself, without relying on the depth check of the
// image function.
TEST(LogicCores, SubtractBuffersChecksDepth) {
    uint32_t buf[4 * 66] = {};
    EXPECT_EQ(pxmSubtractBuffers(buf, 16, buf, 16, 65, 66, 1, buf, 16), PXM_ERR_DEPTH);
    EXPECT_EQ(pxmSubtractBuffers(buf, 16, buf, 16, 65, 66, 2, buf, 16), PXM_ERR_DEPTH);
    EXPECT_EQ(pxmSubtractBuffers(buf, 16, nullptr, 16, 65, 66, 8, buf, 16), PXM_ERR_BAD_ARG);
}

// Reference searches over single pixels.
int firstRef(const uint32_t* row, int limit, int start) {
    for (int x = std::max(start, 0); x <= limit; ++x)
        if (pxmtest::getRowPixel(row, x, 1)) return x;
    return -1;
}
// Searches downwards, so limit is the lower end here and belongs to the range. A negative limit is
// moved to 0; a negative start finds nothing.
int lastRef(const uint32_t* row, int limit, int start) {
    for (int x = start; x >= std::max(limit, 0); --x)
        if (pxmtest::getRowPixel(row, x, 1)) return x;
    return -1;
}

TEST(LogicCores, FindSetPixelsMatchReference) {
    std::mt19937 rng(5);
    const int bits = 5 * 32;
    std::vector<uint32_t> row(5);
    for (int round = 0; round < 12; ++round) {
        std::fill(row.begin(), row.end(), 0u);
        // Sparse rows, so that whole empty words are crossed.
        int set = (int)(rng() % 5);
        for (int i = 0; i < set; ++i) pxmtest::setRowPixel(row.data(), (int)(rng() % bits), 1, 1);
        // Starts and limits begin at -2, so ranges that are partly or wholly before the row, and
        // ranges whose ends are crossed, are covered too.
        for (int start = -2; start < bits; start += 1 + (int)(rng() % 4))
            for (int limit = -2; limit < bits; limit += 1 + (int)(rng() % 4)) {
                // No position can be -7, so a search that reports success without storing a
                // position fails the comparison.
                int32_t pos = -7;
                int want = firstRef(row.data(), limit, start);
                ASSERT_EQ(pxmFindFirstSetPixel(row.data(), limit, start, &pos),
                          want < 0 ? PXM_ERR_NOT_FOUND : PXM_OK)
                    << "first " << start << ".." << limit;
                if (want >= 0) {
                    ASSERT_EQ(pos, want);
                }
                // Set back so that the answer of the forward search can't pass for that of the
                // backward one.
                pos = -7;
                want = lastRef(row.data(), limit, start);
                ASSERT_EQ(pxmFindLastSetPixel(row.data(), limit, start, &pos),
                          want < 0 ? PXM_ERR_NOT_FOUND : PXM_OK)
                    << "last " << start << ".." << limit;
                if (want >= 0) {
                    ASSERT_EQ(pos, want);
                }
            }
    }
}

TEST(LogicCores, FindSetPixelEdges) {
    uint32_t row[3] = {};
    int32_t pos = -1;
    pxmtest::setRowPixel(row, 3, 1, 1);
    // The set pixel 3 shares a word with the start 5 but lies before it, so the first word must be
    // masked. Starting at 3 itself must find it.
    EXPECT_EQ(pxmFindFirstSetPixel(row, 95, 5, &pos), PXM_ERR_NOT_FOUND);
    EXPECT_EQ(pxmFindFirstSetPixel(row, 95, 3, &pos), PXM_OK);
    EXPECT_EQ(pos, 3);
    // The same for the backward search: limit 4 excludes pixel 3 within its word, limit 3 includes
    // it.
    EXPECT_EQ(pxmFindLastSetPixel(row, 4, 95, &pos), PXM_ERR_NOT_FOUND);
    EXPECT_EQ(pxmFindLastSetPixel(row, 3, 95, &pos), PXM_OK);
    EXPECT_EQ(pos, 3);
    row[0] = 0;
    // Pixel 40 is in the second word, so the searches now cross a word boundary and the limits 39,
    // 40 and 41 test the mask of the word in which they end.
    pxmtest::setRowPixel(row, 40, 1, 1);
    EXPECT_EQ(pxmFindFirstSetPixel(row, 39, 0, &pos), PXM_ERR_NOT_FOUND);
    EXPECT_EQ(pxmFindFirstSetPixel(row, 40, 0, &pos), PXM_OK);
    EXPECT_EQ(pos, 40);
    EXPECT_EQ(pxmFindLastSetPixel(row, 41, 95, &pos), PXM_ERR_NOT_FOUND);
    EXPECT_EQ(pxmFindLastSetPixel(row, 0, 40, &pos), PXM_OK);
    EXPECT_EQ(pos, 40);
    EXPECT_EQ(pxmFindFirstSetPixel(row, 95, 0, nullptr), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmFindLastSetPixel(nullptr, 0, 95, &pos), PXM_ERR_BAD_ARG);
}

}  // namespace
