// Resolution conversion against per-pixel models of its rounding rules.
#include <gtest/gtest.h>
#include <pixmill/resconv.h>

#include <random>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

using Row = std::vector<int>;
using Pic = std::vector<Row>;

// Enlargement along a row.
Row threeHalves(const Row& p, int d) {
    // Turns each pair a, b into a, mean, b. A single last pixel gives one output, so 5 pixels
    // become 7. At 4 bits the mean is truncated, 0 and 15 giving 7.
    Row o;
    for (size_t k = 0; 2 * k < p.size(); ++k) {
        const int a = p[2 * k], q = (int)(k % 4);
        const bool hasB = 2 * k + 1 < p.size();
        const int b = hasB ? p[2 * k + 1] : 0;
        if (d == 4) {
            o.push_back(a);
            if (hasB) o.push_back((a + b) / 2), o.push_back(b);
            continue;
        }
        // At 8 bits the rounding repeats every four pairs: q decides which end pixel loses its
        // lowest bit and which mean is used. Adding first keeps the carry of the low bits, while
        // halving first loses it, so two pixels of 255 give 255 one way and 254 the other.
        o.push_back(q == 1 ? a : a & 254);
        if (!hasB) continue;
        o.push_back(q == 0 || q == 3 ? (a + b) / 2 : a / 2 + b / 2);
        o.push_back(q == 1 ? b & 254 : b);
    }
    return o;
}
Row twice(const Row& p, int d) {
    Row o;
    const size_t n = p.size();
    auto at = [&](size_t i) { return i < n ? p[i] : 0; };
    for (size_t i = 0; i < n; ++i) {
        // The last pixel has no neighbour to average with, so it is put out twice, its lowest bit
        // kept, unlike the 8-bit pixels before it.
        if (i + 1 == n) {
            o.push_back(p[i]), o.push_back(p[i]);
            break;
        }
        if (d == 4) {
            o.push_back(p[i]);
            // Even positions round an odd sum up; odd ones do so only if the pixel after next is
            // 15. With a sum of 15, a following 15 gives 256 / 32 = 8, and a following 14 gives
            // 255 / 32 = 7.
            o.push_back(i % 2 == 0 ? (p[i] + p[i + 1] + 1) / 2
                                   : (16 * (p[i] + p[i + 1]) + at(i + 2) + 1) / 32);
        } else {
            o.push_back(p[i] & 254);
            o.push_back(i % 4 == 0 ? (p[i] + p[i + 1]) / 2 : p[i] / 2 + p[i + 1] / 2);
        }
    }
    return o;
}
// Both rows must have the same length. At 4 bits the mean rounds up; at 8 bits both values are
// halved first, so two equal odd values come out one lower.
Row meanRow(const Row& a, const Row& b, int d) {
    Row o(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        o[i] = d == 4 ? (a[i] + b[i] + 1) / 2 : a[i] / 2 + b[i] / 2;
    return o;
}

// Rows are enlarged along their length first and averaged downwards afterwards; the other order
// would round differently. At 3:2 an odd last row gives just one row.
Pic expand(const Pic& p, int d, bool threeHalf) {
    Pic o;
    if (threeHalf) {
        for (size_t r = 0; r < p.size(); r += 2) {
            const Row a = threeHalves(p[r], d);
            o.push_back(a);
            if (r + 1 < p.size()) {
                const Row b = threeHalves(p[r + 1], d);
                o.push_back(meanRow(a, b, d));
                o.push_back(b);
            }
        }
    } else {
        for (size_t r = 0; r < p.size(); ++r) {
            const Row a = twice(p[r], d);
            if (r > 0) o.push_back(meanRow(o.back(), a, d));
            o.push_back(a);
        }
        // The loop gives one row for the first source row and two for each further one, so
        // repeating the last makes exactly twice the height. p must not be empty, since o.back()
        // needs a row.
        o.push_back(o.back());
    }
    return o;
}

Pic reduce(const Pic& p, int d, bool half) {
    const int w = (int)p[0].size(), h = (int)p.size();
    // Integer division drops the columns and rows that do not fill a whole block: 7 pixels to a
    // third give 2.
    const int W = half ? w / 2 : w / 3, H = half ? h / 2 : h / 3;
    Pic o(H, Row(W));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int v;
            if (half) {
                const int a = p[2 * y][2 * x], b = p[2 * y][2 * x + 1], c = p[2 * y + 1][2 * x],
                          e = p[2 * y + 1][2 * x + 1];
                // At 8 bits, whole groups of four output pixels halve each value before adding,
                // while the pixels left over add first. Four pixels of 255 give 4 x 127 / 2 = 254
                // in a group and 255 after it.
                v = d == 4          ? (a + b + c + e + 2) / 4
                    : x < W / 4 * 4 ? (a / 2 + c / 2 + b / 2 + e / 2) / 2
                                    : (a + b + c + e) / 4;
            } else {
                auto px = [&](int r, int c) { return p[3 * y + r][3 * x + c]; };
                auto col = [&](int c) {
                    return d == 4 ? (px(0, c) + 2 * px(1, c) + px(2, c) + 2) / 4
                                  : px(0, c) / 4 + px(1, c) / 2 + px(2, c) / 4;
                };
                // The weights are 1, 2, 1 in both directions, and the branches differ in rounding.
                // For uniform 255, whole groups of twelve get columns of 63 + 127 + 63 = 253 and
                // then 63 + 126 + 63 = 252; the pixels left over get 63 + 4 x 31 + 4 x 15 = 247.
                if (d == 4)
                    v = (col(0) + 2 * col(1) + col(2)) / 4;
                else if (x < W - W % 12)
                    v = col(0) / 4 + col(1) / 2 + col(2) / 4;
                else
                    v = px(1, 1) / 4 + px(0, 1) / 8 + px(2, 1) / 8 + px(1, 0) / 8 + px(1, 2) / 8 +
                        px(0, 0) / 16 + px(0, 2) / 16 + px(2, 0) / 16 + px(2, 2) / 16;
            }
            o[y][x] = v;
        }
    return o;
}

class ResConv : public pxmtest::ImageTest {
  protected:
    Pic picOf(const pixr* img) {
        Pic p(img->height, Row(img->width));
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) p[y][x] = (int)getPixel(img, x, y);
        return p;
    }
    ::testing::AssertionResult equals(const pixr* img, const Pic& p) {
        if (img->height != (int)p.size() || (p.size() && img->width != (int)p[0].size()))
            return ::testing::AssertionFailure() << "size " << img->width << "x" << img->height;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                if ((int)getPixel(img, x, y) != p[y][x])
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " is " << getPixel(img, x, y) << " not "
                           << p[y][x];
        if (!pxmtest::borderAndPaddingClear(img)) return ::testing::AssertionFailure() << "padding";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ResConv, EveryRatioMatchesItsRounding) {
    struct Ratio {
        int from, to;
    } ratios[] = {{200, 300}, {100, 200}, {200, 100}, {300, 100}, {2, 3}, {3, 1}};
    const int sizes[][2] = {{1, 1}, {2, 3}, {5, 4}, {7, 7}, {13, 9}, {37, 6}, {130, 5}, {200, 3}};
    for (bool simd : {false, true})
        for (int d : {4, 8})
            for (const auto& sz : sizes)
                for (const Ratio& r : ratios) {
                    pxm::kernelSimd = simd;
                    pixr* src = random(sz[0], sz[1], d);
                    pixr* out = nullptr;
                    ASSERT_EQ(pxmConvertResolution(ctx, src, r.from, r.to, &out), PXM_OK);
                    const Pic p = picOf(src);
                    // An empty picture means that there is nothing to compare, as when a source
                    // one pixel wide is halved. A third of too small a source likewise leaves
                    // reduce without rows or columns. For those sizes the return code is the sole
                    // check.
                    const Pic want = r.to > r.from ? expand(p, d, 2 * r.to == 3 * r.from)
                                     : (sz[0] < 2 || sz[1] < 2) && r.from == 2 * r.to
                                         ? Pic()
                                         : reduce(p, d, r.from == 2 * r.to);
                    if (!want.empty() && !want[0].empty()) {
                        EXPECT_TRUE(equals(out, want)) << d << "-bit " << sz[0] << "x" << sz[1]
                                                       << " " << r.from << "->" << r.to;
                    }
                    destroy({src, out});
                }
    pxm::kernelSimd = true;
}

TEST_F(ResConv, SizesResolutionsAndRefusedPairs) {
    struct Case {
        int w, h, from, to, W, H;
    } cases[] = {{5, 5, 200, 100, 2, 2},
                 {7, 7, 300, 100, 2, 2},
                 {5, 4, 200, 300, 7, 6},
                 {5, 4, 100, 200, 10, 8}};
    for (const Case& c : cases) {
        pixr* src = random(c.w, c.h, 8);
        pixr* out = nullptr;
        ASSERT_EQ(pxmConvertResolution(ctx, src, c.from, c.to, &out), PXM_OK);
        EXPECT_EQ(out->width, c.W);
        EXPECT_EQ(out->height, c.H);
        // 300 << 16 times 300 does not fit 32 bits, hence the 64-bit product. 200 to 300 turns 300
        // dpi into 450.
        EXPECT_EQ(out->xRes, (uint32_t)((uint64_t)(300u << 16) * c.to / c.from));
        destroy({src, out});
    }
    pixr* src = random(6, 6, 4);
    pixr* out = nullptr;
    // The pair 0, 0 satisfies a cross-multiplied test such as 2 * to == 3 * from, and so does -2,
    // -3, so the signs have to be checked apart from the ratio.
    for (auto pair : {std::pair{200, 250}, {200, 200}, {0, 0}, {1, 1}, {0, 1}, {-2, -3}, {3, 0}}) {
        EXPECT_EQ(pxmConvertResolution(ctx, src, pair.first, pair.second, &out), PXM_ERR_BAD_ARG)
            << pair.first << "->" << pair.second;
        EXPECT_EQ(out, nullptr);
    }
    pixr* bits = make(6, 6, 1);
    EXPECT_EQ(pxmConvertResolution(ctx, bits, 200, 100, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    // The cores refuse mixed depths.
    pixr* eight = make(6, 6, 8);
    // The sizes are right for halving 6 to 3, with 64 added to each, which leaves the depths 4 and
    // 8 as the mismatch under test.
    EXPECT_EQ(pxmReduceGreyHalf(src->data, 70, 70, (int32_t)src->bytesPerLine, 4, eight->data, 67,
                                67, (int32_t)eight->bytesPerLine, 8),
              PXM_ERR_DEPTH);
    EXPECT_EQ(
        pxmtest::injectHeapFailures([&] { return pxmConvertResolution(ctx, src, 100, 200, &out); },
                                    [&] { pxmDestroyImage(ctx, &out); }),
        "");
    destroy({src, bits, eight});
}

TEST_F(ResConv, ValuesTheKernelsPromise) {
    // Doubling the 4-bit row 0, 15: the inserted pixel rounds up, the last
    // repeats.
    pixr* row = make(2, 1, 4);
    setPixel(row, 1, 0, 15);
    pixr* out = nullptr;
    ASSERT_EQ(pxmConvertResolution(ctx, row, 1, 2, &out), PXM_OK);
    const uint32_t doubled[] = {0, 8, 15, 15};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(getPixel(out, x, 0), doubled[x]);
    EXPECT_EQ(getPixel(out, 3, 1), 15u);  // one source row gives two equal rows
    destroy({row});
    pxmDestroyImage(ctx, &out);
    // Uniform 4-bit 15 stays 15 under every ratio; 8-bit 255 to a third is
    // 252 in whole groups of twelve.
    pixr* white4 = make(36, 9, 4);
    pixr* white8 = make(36, 9, 8);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 36; ++x) setPixel(white4, x, y, 15), setPixel(white8, x, y, 255);
    for (auto pair : {std::pair{2, 3}, {1, 2}, {2, 1}, {3, 1}}) {
        ASSERT_EQ(pxmConvertResolution(ctx, white4, pair.first, pair.second, &out), PXM_OK);
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x) ASSERT_EQ(getPixel(out, x, y), 15u);
        pxmDestroyImage(ctx, &out);
    }
    ASSERT_EQ(pxmConvertResolution(ctx, white8, 3, 1, &out), PXM_OK);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(getPixel(out, x, 0), 252u);
    destroy({white4, white8, out});
}

// The 8-bit halving and third rows in their vector and word forms: every
// output width from 1 to 97 (whole vectors, whole words and the last
// pixels), rows starting at every word of a 16-byte span, and the bytes
// past the output left as they were.
TEST_F(ResConv, ReductionRowsAgreeInEveryForm) {
    std::mt19937 gen(97);
    using Kernel = void (*)(const uint32_t*, int32_t, int32_t, uint32_t*, int32_t);
    const struct {
        Kernel kernel;
        int factor;
    } kernels[] = {{pxmHalveRow8, 2}, {pxmThirdRow8, 3}};
    for (const auto& k : kernels)
        for (int outWidth = 1; outWidth <= 97; ++outWidth)
            for (int shift = 0; shift < 4; ++shift) {
                // Odd shifts add one source column, too few for another output pixel at either
                // factor, which the kernel has to ignore.
                const int srcWidth = k.factor * outWidth + shift % 2;
                const int stride = 4 * ((srcWidth + 3) / 4 + 8);
                std::vector<uint32_t> src((size_t)(k.factor * stride / 4 + 4));
                for (uint32_t& w : src) w = gen();
                // Levels near 255 and 0 as well, where the halves carry.
                for (int i = 0; i < 8; ++i) src[(size_t)i] = i % 2 ? 0xFFFFFFFFu : 0x01FE01FEu;
                const uint32_t* row = src.data() + shift;
                std::vector<uint32_t> outs[2];
                for (bool simd : {false, true}) {
                    pxm::kernelSimd = simd;
                    std::vector<uint32_t>& out = outs[simd];
                    // At least two words stay free past the shifted row. The fill value makes a
                    // stray write by one form visible, because the buffers are compared in full.
                    out.assign((size_t)outWidth / 4 + 6, 0xA5A5A5A5u);
                    k.kernel(row, srcWidth, stride, out.data() + shift, outWidth);
                }
                // Put back before the assertion, because a failing ASSERT leaves the function at
                // once.
                pxm::kernelSimd = true;
                ASSERT_EQ(outs[0], outs[1])
                    << "factor " << k.factor << " width " << outWidth << " shift " << shift;
            }
}

}  // namespace
