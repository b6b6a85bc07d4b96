// Look-up-table mapping, grey depth conversions and histograms, with their
// row kernels, against per-pixel references.
#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>

#include <cstring>
#include <random>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"
#include "pxm_internal.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Fixture for the image-level tests. The context, the random generator and the allocation stats
// come from ImageTest. The helpers here build inputs and compare a result pixel by pixel with a
// plain function of the source, so the expected values never come from the row kernels under test.
class Prxform : public pxmtest::ImageTest {
  protected:
    // Hides the base version and fixes its fourth argument at 0.5, so that callers can give the
    // plane count in fourth place. The qualified call is needed because this name hides the base
    // overload.
    pixr* random(int w, int h, int d, int planes = 1) {
        return ImageTest::random(w, h, d, 0.5, planes);
    }
    // Entries use all eight bits even when the table serves a 4-bit image, so a map that forgets
    // to drop the high nibble gives wrong pixels.
    std::vector<uint8_t> randomTable() {
        std::vector<uint8_t> t(256);
        for (auto& v : t) v = (uint8_t)rng();
        return t;
    }
    // An image with one plane holds its pixels itself and i is ignored; only images with several
    // planes are looked up in planes.
    static const pixr* plane(const pixr* img, int i) {
        return img->planeCount > 1 ? img->planes[i] : img;
    }
    // Every pixel of every plane of out is f(the source's pixel).
    template <typename F>
    ::testing::AssertionResult mapped(const pixr* src, const pixr* out, F f) {
        // The loop runs over the source's planes only. A wrong plane count in out is not reported
        // here, so a caller that cares compares planeCount itself.
        for (int p = 0; p < src->planeCount; ++p) {
            const pixr *s = plane(src, p), *o = plane(out, p);
            // Sizes must match exactly, which is why reused outputs of another size are compared
            // by hand in MapThroughTable.
            if (o->width != s->width || o->height != s->height)
                return ::testing::AssertionFailure() << "size";
            for (int y = 0; y < s->height; ++y)
                for (int x = 0; x < s->width; ++x)
                    if (getPixel(o, x, y) != f(getPixel(s, x, y)))
                        return ::testing::AssertionFailure()
                               << "plane " << p << " pixel " << x << "," << y;
        }
        // Equal pixels are not enough: a kernel that works in whole words could still leave mapped
        // bytes to the right of the last pixel.
        if (!pxmtest::borderAndPaddingClear(out))
            return ::testing::AssertionFailure() << "border or padding not clear";
        return ::testing::AssertionSuccess();
    }
};

// The vector and the word forms in turn.
TEST(PrxformKernels, MapBytesEveryLengthAndInPlace) {
    // kernelSimd is a global switch. Both rounds seed the generator with 1, so both forms get the
    // same table and the same source bytes.
    for (bool simd : {true, false}) {
        pxm::kernelSimd = simd;
        std::mt19937 rng(1);
        std::vector<uint8_t> t(256);
        for (auto& v : t) v = (uint8_t)rng();
        // A group is four bytes. Counts 0 to 40 are taken one by one to meet every short
        // remainder, then 47, 54, 61 and 68 reach longer runs cheaply.
        for (int groups = 0; groups <= 70; groups += (groups < 40 ? 1 : 7)) {
            // Eight bytes beyond the groups keep the filler 0xCC in out, so a write past the end
            // shows. With 0 groups the whole buffer must stay untouched.
            std::vector<uint8_t> src(4 * groups + 8), out(src.size(), 0xCC);
            for (auto& v : src) v = (uint8_t)rng();
            pxmMapBytes(src.data(), out.data(), groups, t.data());
            for (size_t k = 0; k < src.size(); ++k)
                ASSERT_EQ(out[k], k < 4u * groups ? t[src[k]] : 0xCC) << groups << " " << k;
            // In place, source and output are the same buffer, so a byte read after it was written
            // would be mapped twice. Only the mapped part is compared, since the spare bytes of
            // src are random.
            pxmMapBytes(src.data(), src.data(), groups, t.data());
            EXPECT_EQ(std::memcmp(src.data(), out.data(), 4 * (size_t)groups), 0);
        }
        // Every level, through the whole vectors.
        std::vector<uint8_t> levels(256), mapped(256);
        // Level v at position v makes the output equal to the table itself: 64 groups are 256
        // bytes, so each entry is looked up once.
        for (int v = 0; v < 256; ++v) levels[(size_t)v] = (uint8_t)v;
        pxmMapBytes(levels.data(), mapped.data(), 64, t.data());
        EXPECT_EQ(mapped, t) << "simd " << simd;
    }
    // Put back because the switch outlives this test and later tests run the same kernels.
    pxm::kernelSimd = true;
}

TEST(PrxformKernels, PackHighNibblesAndCountBytes) {
    // 8-bit values 0x0F and 0xF0 give 0 and 15.
    std::mt19937 rng(2);
    for (int w = 1; w <= 97; ++w) {
        // Both rows get one word more than they need. For 9 pixels the output takes two words and
        // the third keeps its filler; the source takes three words of four pixels.
        std::vector<uint32_t> src((w + 3) / 4 + 1), out((w + 7) / 8 + 1, 0xABABABABu);
        // Two of three pixels are 0xF0 and the others random, so full nibbles stand next to
        // arbitrary ones and a shift that leaks into a neighbour is seen.
        for (int x = 0; x < w; ++x)
            pxmtest::setRowPixel(src.data(), x, 8, x % 3 ? 0xF0 : (rng() & 0xFF));
        pxmtest::setRowPixel(src.data(), 0, 8, 0x0F);
        const int ow = (w + 7) / 8, sw = (w + 3) / 4;
        // The three numbers are byte offsets: the last output word, the source words that feed it,
        // and the last source word. For 9 pixels they are 4, 8 and 8, for 13 pixels 4, 8 and 12.
        // The last two differ when the final output word needs two source words.
        pxmPackHighNibbles(src.data(), out.data(), 4 * (ow - 1), 8 * (ow - 1), 4 * (sw - 1));
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(pxmtest::getRowPixel(out.data(), x, 4),
                      pxmtest::getRowPixel(src.data(), x, 8) >> 4)
                << w << " " << x;
        EXPECT_EQ(pxmtest::getRowPixel(out.data(), 0, 4), 0u);
        // The rest of the last output word must be zero: with 9 pixels, positions 9 to 15. The
        // source bytes there are zero as well, so nothing has to be masked away for this to hold.
        for (int x = w; x < 8 * ow; ++x) EXPECT_EQ(pxmtest::getRowPixel(out.data(), x, 4), 0u);
        EXPECT_EQ(out[(size_t)ow], 0xABABABABu);  // nothing past the row
    }
    // Counting stops at n pixels, whatever lies in the rest of the word.
    const uint32_t row[2] = {0x01020304u, 0x05060708u};
    for (int n = 0; n <= 8; ++n) {
        uint32_t counts[256] = {};
        pxmCountBytes(row, n, counts);
        for (int v = 1; v <= 8; ++v) EXPECT_EQ(counts[v], v <= n ? 1u : 0u) << n << " " << v;
    }
}

// 8-bit and 4-bit, one and three planes, widths 1-97, new outputs, in
// place, and reused outputs up to 32 pixels smaller or larger.
TEST_F(Prxform, MapThroughTable) {
    // One plane takes every width, while three planes step by 7 to keep the run short, since each
    // plane goes through the same widths in words.
    for (int d : {8, 4})
        for (int planes : {1, 3})
            for (int w = 1; w <= 97; w += (planes == 3 ? 7 : 1)) {
                SCOPED_TRACE(::testing::Message() << d << "-bit " << planes << " planes w " << w);
                const auto t = randomTable();
                // A 4-bit image uses only table entries 0 to 15, and of each only the low nibble:
                // an entry 0xA7 writes 7.
                auto f = [&](uint32_t v) { return d == 8 ? t[v] : (uint32_t)(t[v] & 15u); };
                pixr* src = random(w, 3, d, planes);
                pixr* out = nullptr;
                ASSERT_EQ(pxmMapThroughTable(ctx, src, t.data(), &out), PXM_OK);
                EXPECT_TRUE(mapped(src, out, f));
                pxmDestroyImage(ctx, &out);
                // Narrower outputs keep the height of 3 and wider ones get 5 rows, so both
                // clipping and filling are met in the two directions.
                for (int delta : {-32, -5, 7, 32}) {
                    // An output needs at least one column: at width 5 the deltas -32 and -5 are
                    // left out.
                    if (w + delta < 1) continue;
                    // Random contents make leftovers visible: a pixel the mapping neither writes
                    // nor clears would most likely differ from 0.
                    pixr* reused = random(w + delta, 3 + (delta > 0 ? 2 : 0), d, planes);
                    ASSERT_EQ(pxmMapThroughTable(ctx, src, t.data(), &reused), PXM_OK);
                    // A fresh output serves as the reference; this same call was checked against f
                    // just above.
                    pixr* cut = nullptr;
                    ASSERT_EQ(pxmMapThroughTable(ctx, src, t.data(), &cut), PXM_OK);
                    // Where both images have pixels the map applies, and the rest of the reused
                    // image must be 0. At width 10 and delta 7 the output is 17 x 5, so columns 10
                    // to 16 and rows 3 and 4 are cleared.
                    for (int p = 0; p < planes; ++p)
                        for (int y = 0; y < plane(reused, p)->height; ++y)
                            for (int x = 0; x < plane(reused, p)->width; ++x)
                                ASSERT_EQ(getPixel(plane(reused, p), x, y),
                                          x < w && y < 3 ? getPixel(plane(cut, p), x, y) : 0u);
                    EXPECT_TRUE(pxmtest::borderAndPaddingClear(reused));
                    pxmDestroyImage(ctx, &reused);
                    pxmDestroyImage(ctx, &cut);
                }
                // The in-place call overwrites src, so the copy has to be taken first to have
                // something to compare with. The pointer must still name the same image
                // afterwards.
                pixr* copy = nullptr;
                ASSERT_EQ(pxmDuplicateImage(ctx, src, &copy), PXM_OK);
                pixr* same = src;
                ASSERT_EQ(pxmMapThroughTable(ctx, src, t.data(), &same), PXM_OK);
                EXPECT_EQ(same, src);
                EXPECT_TRUE(mapped(copy, src, f));
                pxmDestroyImage(ctx, &copy);
                pxmDestroyImage(ctx, &src);
            }
}

TEST_F(Prxform, MappingPollsAndStops) {
    // The image is 2100 rows tall because polling goes by the rows still to do, at multiples of
    // 1024; a short image would not poll at all.
    pixr* src = random(40, 2100, 8);
    std::vector<uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[(size_t)i] = (uint8_t)(255 - i);
    pixr* out = nullptr;
    ASSERT_EQ(pxmMapThroughTable(ctx, src, t.data(), &out), PXM_OK);
    EXPECT_EQ(pxmtest::progressPolls(), 2);  // rows 52 and 1076 (2048 and 1024 still to do)
    pxmtest::progressStopAfter(1);
    // The core takes the area with 64 added both ways: 40 + 64 = 104 and 2100 + 64 = 2164. It
    // writes into an existing buffer, so a cancelled call has no image to take back.
    EXPECT_EQ(pxmMapArea8(src->data, 104, 2164, (int32_t)src->bytesPerLine, out->data,
                          (int32_t)out->bytesPerLine, t.data()),
              PXM_ERR_CANCELLED);
    pixr* none = nullptr;
    // Here the call creates its own output, so cancelling must also destroy it and leave the
    // caller's pointer null.
    pxmtest::progressStopAfter(0);
    EXPECT_EQ(pxmMapThroughTable(ctx, src, t.data(), &none), PXM_ERR_CANCELLED);
    EXPECT_EQ(none, nullptr);  // the created output is gone again
    // Without this the 4-bit mapping below would still run under the stop request and its success
    // would prove less.
    pxmtest::progressGoOn();
    // A 4-bit image is never polled.
    pixr* grey4 = random(40, 2100, 4);
    ASSERT_EQ(pxmMapThroughTable(ctx, grey4, t.data(), &grey4), PXM_OK);
    EXPECT_EQ(pxmtest::progressPolls(), 0);
    for (pixr* p : {src, out, grey4}) pxmDestroyImage(ctx, &p);
}

TEST_F(Prxform, DepthConversions) {
    for (int w = 1; w <= 97; ++w) {
        SCOPED_TRACE(w);
        // Odd widths use one plane and even widths three, so both plane layouts are covered in one
        // sweep.
        pixr* g8 = random(w, 2, 8, w % 2 ? 1 : 3);
        pixr* g4 = nullptr;
        ASSERT_EQ(pxmConvertGrey8To4(ctx, g8, &g4), PXM_OK);
        // Checked apart from mapped, which follows the source's planes only.
        EXPECT_EQ(g4->planeCount, g8->planeCount);
        EXPECT_EQ(plane(g4, 0)->depth, 4);
        EXPECT_TRUE(mapped(g8, g4, [](uint32_t v) { return v >> 4; }));
        pixr* p4 = random(w, 2, 4);
        // Different horizontal and vertical values show a swap as well as a loss when the
        // resolution is carried to the new image.
        ASSERT_EQ(pxmSetResolution(ctx, p4, 300 << 16, 200 << 16), PXM_OK);
        pixr* p8 = nullptr;
        ASSERT_EQ(pxmConvertGrey4To8(ctx, p4, &p8), PXM_OK);
        // Multiplying by 17 repeats the nibble, so the range is filled exactly: 0 stays 0, 8 gives
        // 136 and 15 gives 255.
        EXPECT_TRUE(mapped(p4, p8, [](uint32_t v) { return 17 * v; }));
        EXPECT_EQ(p8->xRes, 300u << 16);
        EXPECT_EQ(p8->yRes, 200u << 16);
        pixr* bi = random(w, 2, 1);
        // Only flag 1 turns clear pixels into 255 and set ones into 0. Flag 5 must act like 0, so
        // the flag is compared as a whole and not tested bit by bit.
        for (int flag : {0, 1, 5}) {
            pixr* b8 = nullptr;
            ASSERT_EQ(pxmConvertBilevelTo8(ctx, bi, flag, &b8), PXM_OK);
            // With flag 1 the bytes past the width stay clear, not 255.
            EXPECT_TRUE(
                mapped(bi, b8, [&](uint32_t v) { return (v != 0) == (flag == 1) ? 0u : 255u; }));
            pxmDestroyImage(ctx, &b8);
        }
        for (pixr* p : {g8, g4, p4, p8, bi}) pxmDestroyImage(ctx, &p);
    }
    // With all pixels clear each one becomes 255. Nine pixels leave three bytes of the third word
    // over, and those must still be 0.
    pixr* clear = make(9, 3, 1);
    pixr* white = nullptr;
    ASSERT_EQ(pxmConvertBilevelTo8(ctx, clear, PXM_BILEVEL_SET_BLACK, &white), PXM_OK);
    EXPECT_TRUE(mapped(clear, white, [](uint32_t) { return 255u; }));
    // The 8 -> 4 output cannot be the 8-bit source.
    pixr* same = clear;
    EXPECT_NE(pxmConvertGrey8To4(ctx, clear, &same), PXM_OK);
    pxmDestroyImage(ctx, &clear);
    pxmDestroyImage(ctx, &white);
}

// Rectangle histograms: 8-bit every start and width; 4-bit rectangles that
// start or end on odd pixels count exactly their pixels.
TEST_F(Prxform, RectangleHistograms) {
    for (int d : {8, 4}) {
        pixr* img = random(70, 9, d);
        for (int x = 0; x < 12; ++x)
            for (int w = 1; x + w <= 70; w += 5) {
                const PxmRect r{nullptr, nullptr, x, 2, w, 5, {0, 0, 0, 0}};
                uint32_t* h = nullptr;
                ASSERT_EQ(pxmHistogram(ctx, img, &r, &h), PXM_OK);
                // One count per possible value: 256 for 8-bit images and 16 for 4-bit ones, which
                // is also how much of h may be read.
                std::vector<uint32_t> want((size_t)1 << d);
                for (int yy = 2; yy < 7; ++yy)
                    for (int xx = x; xx < x + w; ++xx) ++want[getPixel(img, xx, yy)];
                EXPECT_EQ(std::vector<uint32_t>(h, h + want.size()), want)
                    << d << " " << x << " " << w;
                pxmFreeHistogram(ctx, &h);
                // Freeing also clears the pointer. The next call depends on that, as a histogram
                // call refuses a pointer that is already set.
                EXPECT_EQ(h, nullptr);
            }
        uint32_t* all = nullptr;
        // A null rectangle means the whole image, so the counts add up to 70 x 9 = 630.
        ASSERT_EQ(pxmHistogram(ctx, img, nullptr, &all), PXM_OK);
        uint64_t total = 0;
        for (int v = 0; v < (1 << d); ++v) total += all[v];
        EXPECT_EQ(total, 70u * 9u);
        pxmFreeHistogram(ctx, &all);
        pxmDestroyImage(ctx, &img);
    }
}

// The sampled walks of the examples: n = 1 samples every pixel; n = 8 on
// 512 x 512 every 8th pixel of every 8th row, the start moving by one.
TEST_F(Prxform, SampledHistograms) {
    pixr* img = make(100, 100, 8);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) setPixel(img, x, y, (uint32_t)((x + y) % 256));
    uint32_t* h = nullptr;
    ASSERT_EQ(pxmHistogramSampled(ctx, img, nullptr, 1, &h), PXM_OK);
    uint32_t* full = nullptr;
    ASSERT_EQ(pxmHistogram(ctx, img, nullptr, &full), PXM_OK);
    EXPECT_EQ(std::vector<uint32_t>(h, h + 256), std::vector<uint32_t>(full, full + 256));
    // h still holds the first result. The call must refuse it and not overwrite it, or that
    // histogram would be lost.
    EXPECT_EQ(pxmHistogramSampled(ctx, img, nullptr, 1, &h), PXM_ERR_OUTPUT_SET);
    pxmFreeHistogram(ctx, &h);
    pxmFreeHistogram(ctx, &full);
    pxmDestroyImage(ctx, &img);

    // Each pixel's value names its position, so the counts show the walk.
    pixr* big = make(512, 512, 8);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) setPixel(big, x, y, 0);
    std::vector<uint32_t> want(256);
    for (int band = 0; band < 64; ++band) {
        // The first sampled column moves right by one per band and repeats after eight: band 0
        // takes 504, 496 down to 0, band 1 takes 505 down to 1, band 7 takes 511 down to 7. Each
        // band gives 64 samples.
        const int y = 8 * band, phase = 8 - band % 8;
        for (int x = 512 - phase; x >= 0; x -= 8) {
            // Marks are never 0, so bin 0 is left for samples that fall on unmarked pixels.
            setPixel(big, x, y, 1 + (uint32_t)(x % 255));
            ++want[1 + (size_t)(x % 255)];
        }
    }
    want[0] = 0;
    ASSERT_EQ(pxmHistogramSampled(ctx, big, nullptr, 8, &h), PXM_OK);
    std::vector<uint32_t> got(h, h + 256);
    got[0] = 0;  // the unmarked pixels
    EXPECT_EQ(got, want);
    // The marked bins already add up to 64 x 64 = 4096, so this total, which includes bin 0, shows
    // that no sample fell beside the expected walk.
    uint64_t total = 0;
    for (int v = 0; v < 256; ++v) total += h[v];
    EXPECT_EQ(total, 64u * 64u);
    pxmFreeHistogram(ctx, &h);
    pxmDestroyImage(ctx, &big);

    // 4-bit: the second pixel of sampled bytes only, odd starts widened.
    pixr* g4 = make(64, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) setPixel(g4, x, y, x % 2 ? 3u : 12u);
    // The odd start 1 is widened to byte 0, whose second pixel is column 1. Each row then gives 32
    // samples, all from odd columns, so 12 is never counted.
    const PxmRect r{nullptr, nullptr, 1, 0, 63, 4, {0, 0, 0, 0}};
    ASSERT_EQ(pxmHistogramSampled(ctx, g4, &r, 1, &h), PXM_OK);
    EXPECT_EQ(h[12], 0u);
    EXPECT_EQ(h[3], 4u * 32u);
    pxmFreeHistogram(ctx, &h);
    pxmDestroyImage(ctx, &g4);
}

// A tall narrow area is walked diagonally: from row r + 16 at the right end
// up and left to column 0 of row r + 1, sixteen samples a band of rows.
TEST_F(Prxform, SampledHistogramWalksDiagonally) {
    pixr* img = make(16, 1024, 8);
    // The value depends only on y - x, so it is constant along a diagonal that falls to the right,
    // and one straight walk fills a single bin.
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 16; ++x) setPixel(img, x, y, (uint32_t)((y - x + 256) % 256));
    uint32_t* h = nullptr;
    ASSERT_EQ(pxmHistogramSampled(ctx, img, nullptr, 8, &h), PXM_OK);
    std::vector<uint32_t> want(256);
    // For r = 0 the walk goes from column 15 of row 16 to column 0 of row 1, and y - x is 1
    // throughout. The last band is r = 1000, as 1008 + 16 would reach row 1024.
    for (int r = 0; r + 16 < 1024; r += 8) want[(size_t)(r + 1) % 256] += 16;
    EXPECT_EQ(std::vector<uint32_t>(h, h + 256), want);
    pxmFreeHistogram(ctx, &h);
    pxmDestroyImage(ctx, &img);
}

TEST_F(Prxform, MaskedHistograms) {
    for (int d : {8, 4})
        for (int dw : {-32, -3, 0, 5, 32}) {
            SCOPED_TRACE(::testing::Message() << d << " " << dw);
            pixr* img = random(75, 40, d);
            // The height moves against the width: dw = -32 gives a 43 x 56 mask and dw = 32 a 107
            // x 24 one, so either image may be the smaller in each direction.
            pixr* mask = make(75 + dw, 40 - dw / 2, 1);
            pxmtest::fillRandom(mask, rng, 0.4);
            // Rows 0, 6, 12 become all clear and rows 3, 9, 15 all set; the rows between stay
            // random.
            for (int y = 0; y < mask->height; y += 3)  // whole words set and clear
                for (int x = 0; x < mask->width; ++x) setPixel(mask, x, y, (y / 3) % 2);
            uint32_t* h = nullptr;
            ASSERT_EQ(pxmHistogramMasked(ctx, img, mask, &h), PXM_OK);
            std::vector<uint32_t> want((size_t)1 << d);
            for (int y = 0; y < img->height; ++y)
                for (int x = 0; x < img->width; ++x)
                    if (x < mask->width && y < mask->height && getPixel(mask, x, y))
                        ++want[getPixel(img, x, y)];
            EXPECT_EQ(std::vector<uint32_t>(h, h + want.size()), want);
            pxmFreeHistogram(ctx, &h);
            pxmDestroyImage(ctx, &img);
            pxmDestroyImage(ctx, &mask);
        }
    pixr* img = random(20, 20, 8);
    // 53 is 33 columns wider than the image, one more than the largest difference accepted above.
    pixr* far = make(53, 20, 1);
    uint32_t* h = nullptr;
    EXPECT_EQ(pxmHistogramMasked(ctx, img, far, &h), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmHistogramMasked(ctx, img, img, &h), PXM_ERR_DEPTH_NOT_ALLOWED);
    pxmDestroyImage(ctx, &img);
    pxmDestroyImage(ctx, &far);
}

TEST_F(Prxform, BufferCores) {
    pixr* img = random(37, 5, 8);
    uint32_t counts[256] = {};
    // The buffer core adds to what it finds, so the caller must clear the counts. The 1000 has to
    // survive under value 7.
    counts[7] = 1000;  // not cleared first
    ASSERT_EQ(pxmHistogramBuffer8(img->data, 101, 69, (int32_t)img->bytesPerLine, counts), PXM_OK);
    uint32_t want[256] = {};
    want[7] = 1000;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) ++want[getPixel(img, x, y)];
    EXPECT_EQ(std::memcmp(counts, want, sizeof want), 0);
    EXPECT_EQ(pxmHistogramBuffer8(nullptr, 101, 69, 4, counts), PXM_ERR_BAD_ARG);
    // A width of 63 is below the 64 that is part of every area size, so the call is refused. The
    // counts array only lends a non-null table pointer.
    EXPECT_EQ(
        pxmMapArea8(img->data, 63, 69, 4, img->data, 4, reinterpret_cast<const uint8_t*>(want)),
        PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &img);
}

TEST_F(Prxform, ArgumentErrors) {
    pixr* g8 = random(10, 10, 8);
    pixr* g2 = random(10, 10, 2);
    pixr* bi = random(10, 10, 1);
    pixr* c3 = random(10, 10, 8, 3);
    const std::vector<uint8_t> t(256, 1);
    pixr* out = nullptr;
    uint32_t* h = nullptr;
    // The calls run while the array is filled, before the loop compares anything. They share out
    // and h, so each refused call must leave its pointer null for the next one.
    struct Case {
        const char* what;
        PxmError got, want;
    } cases[] = {
        {"map null table", pxmMapThroughTable(ctx, g8, nullptr, &out), PXM_ERR_NULL_POINTER},
        {"map null out", pxmMapThroughTable(ctx, g8, t.data(), nullptr), PXM_ERR_NULL_POINTER},
        {"map 2-bit", pxmMapThroughTable(ctx, g2, t.data(), &out), PXM_ERR_DEPTH_NOT_ALLOWED},
        {"8to4 4-bit", pxmConvertGrey8To4(ctx, g2, &out), PXM_ERR_DEPTH_NOT_ALLOWED},
        {"4to8 colour", pxmConvertGrey4To8(ctx, c3, &out), PXM_ERR_PLANES_NOT_ALLOWED},
        {"1to8 grey", pxmConvertBilevelTo8(ctx, g8, 0, &out), PXM_ERR_DEPTH_NOT_ALLOWED},
        {"hist null out", pxmHistogram(ctx, g8, nullptr, nullptr), PXM_ERR_NULL_POINTER},
        {"hist null image", pxmHistogram(ctx, nullptr, nullptr, &h), PXM_ERR_NULL_POINTER},
        {"hist colour", pxmHistogram(ctx, c3, nullptr, &h), PXM_ERR_PLANES_NOT_ALLOWED},
        {"hist bilevel", pxmHistogram(ctx, bi, nullptr, &h), PXM_ERR_DEPTH_NOT_ALLOWED},
        {"masked null mask", pxmHistogramMasked(ctx, g8, nullptr, &h), PXM_ERR_NULL_POINTER},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(out, nullptr);
    // On the 10 x 10 image these start at column -1, span 11 columns, reach row 10, have a
    // negative width and have no width. An empty rectangle gets the same error as one outside.
    const PxmRect rects[] = {{nullptr, nullptr, -1, 0, 2, 2, {}},
                             {nullptr, nullptr, 0, 0, 11, 2, {}},
                             {nullptr, nullptr, 9, 9, 1, 2, {}},
                             {nullptr, nullptr, 2, 2, -1, 2, {}},
                             {nullptr, nullptr, 2, 2, 0, 2, {}}};  // empty
    for (const PxmRect& r : rects) {
        EXPECT_EQ(pxmHistogram(ctx, g8, &r, &h), PXM_ERR_RECT_OUTSIDE);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(pxmHistogramSampled(ctx, g8, &r, 2, &h), PXM_ERR_RECT_OUTSIDE);
    }
    // An output over the source's pixels that is not the source is refused.
    pixr* alias = nullptr;
    // The shared image is another header over the pixels of g8. Only the very same image pointer
    // counts as in place.
    ASSERT_EQ(pxmCreateSharedImage(ctx, g8, &alias), PXM_OK);
    pixr* aliasOut = alias;
    EXPECT_EQ(pxmMapThroughTable(ctx, g8, t.data(), &aliasOut), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &alias);
    // An output that does not fit is refused and kept.
    pixr* small = make(5, 5, 8);
    pixr* given = small;
    EXPECT_EQ(pxmMapThroughTable(ctx, g8, t.data(), &given), PXM_OK);  // 5 smaller: fits
    // The size is right but the depth is not, so the output is refused, while the pointer keeps
    // its image for the caller to destroy.
    pixr* tiny = make(10, 10, 4);
    given = tiny;
    EXPECT_EQ(pxmMapThroughTable(ctx, g8, t.data(), &given), PXM_ERR_OUTPUT_MISMATCH);
    EXPECT_EQ(given, tiny);
    for (pixr* p : {g8, g2, bi, c3, small, tiny}) pxmDestroyImage(ctx, &p);
}

TEST_F(Prxform, AllocationFailures) {
    pixr* g4 = random(30, 4, 4);
    pixr* g8 = random(30, 4, 8);
    pixr* bi = random(30, 4, 1);
    const std::vector<uint8_t> t(256, 3);
    pixr* out = nullptr;
    // Works on whatever the last call left in out. The pointer must be null again before the next
    // attempt, or the mapping would reuse an image and skip the allocation that is meant to fail.
    auto destroyOut = [&] { pxmDestroyImage(ctx, &out); };
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmMapThroughTable(ctx, g4, t.data(), &out); }, destroyOut),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmConvertGrey8To4(ctx, g8, &out); }, destroyOut),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmConvertGrey4To8(ctx, g4, &out); }, destroyOut),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmConvertBilevelTo8(ctx, bi, 1, &out); }, destroyOut),
              "");
    uint32_t* h = nullptr;
    auto freeHist = [&] { pxmFreeHistogram(ctx, &h); };
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmHistogram(ctx, g8, nullptr, &h); }, freeHist),
              "");
    // The 1-bit image serves as the mask and has the size of g4.
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmHistogramMasked(ctx, g4, bi, &h); }, freeHist),
              "");
    EXPECT_EQ(pxmtest::injectHeapFailures(
                  [&] { return pxmMapThroughTable(ctx, g4, t.data(), &out); }, destroyOut),
              "");
    EXPECT_EQ(
        pxmtest::injectHeapFailures([&] { return pxmConvertGrey4To8(ctx, g4, &out); }, destroyOut),
        "");
    for (pixr* p : {g4, g8, bi}) pxmDestroyImage(ctx, &p);
}

}  // namespace
