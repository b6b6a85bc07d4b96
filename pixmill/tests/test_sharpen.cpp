// Sharpen and blur against a per-pixel model: every amount, widths around
// the word, neighbours from the border, in place, planes, stops.
#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <pixmill/sharpen.h>

#include <vector>

#include "imagetest.h"
#include "kernel_internal.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

enum Kind { kSharpen, kBlur };

PxmError filter(Kind k, PxmContext* ctx, pixr* img, int a, pixr** out) {
    return k == kSharpen ? pxmSharpen(ctx, img, a, out) : pxmBlur(ctx, img, a, out);
}

int32_t value(Kind k, int a, int32_t c, int32_t s) {
    int32_t r;
    if (k == kSharpen) {
        r = c * ((1 << a) + 1) - (s >> (3 - a));
    } else {
        const int32_t w[4] = {56, 24, 8, 0};
        r = (s + w[a] * c) >> (6 - a);
    }
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

// The filter of one plane; inPlace: the row above is taken from the result.
std::vector<uint32_t> model(Kind k, int a, const pixr* p, bool inPlace) {
    const int w = p->width, h = p->height;
    std::vector<uint32_t> out((size_t)w * h);
    auto px = [&](int x, int y) { return (int32_t)getPixel(p, x, y); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int32_t s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    const int xx = x + dx, yy = y + dy;
                    const bool filtered = inPlace && dy == -1 && yy >= 0 && xx >= 0 && xx < w;
                    s += filtered ? (int32_t)out[(size_t)yy * w + xx] : px(xx, yy);
                }
            out[(size_t)y * w + x] = (uint32_t)value(k, a, px(x, y), s);
        }
    return out;
}

::testing::AssertionResult matches(const pixr* p, const std::vector<uint32_t>& want) {
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x)
            if (getPixel(p, x, y) != want[(size_t)y * p->width + x])
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": " << getPixel(p, x, y) << " not "
                       << want[(size_t)y * p->width + x];
    return ::testing::AssertionSuccess();
}

class Filter : public pxmtest::ImageTest {
  protected:
    // Random values in the ring of border pixels around the image (the
    // right column only where it is border, not row padding).
    void fillRing(pixr* p) {
        std::uniform_int_distribution<int> v(0, 255);
        for (int x = -1; x <= p->width; ++x) {
            setPixel(p, x, -1, (uint32_t)v(rng));
            setPixel(p, x, p->height, (uint32_t)v(rng));
        }
        for (int y = 0; y < p->height; ++y) {
            setPixel(p, -1, y, (uint32_t)v(rng));
            if (p->width % 4 == 0) setPixel(p, p->width, y, (uint32_t)v(rng));
        }
    }
};

// Every filter and amount over widths around the word, into a new output,
// with a ring of non-zero border pixels; the vector forms and the word form.
TEST_F(Filter, EveryAmountMatchesModel) {
    for (bool simd : {true, false})
        for (Kind k : {kSharpen, kBlur})
            for (int a = 0; a < 4; ++a)
                for (int w : {1, 2, 3, 4, 5, 7, 31, 32, 33, 64, 97}) {
                    pxm::kernelSimd = simd;
                    SCOPED_TRACE(::testing::Message() << (k ? "blur" : "sharpen") << " a " << a
                                                      << " w " << w << " simd " << simd);
                    pixr* img = random(w, 4, 8);
                    fillRing(img);
                    pixr* out = nullptr;
                    ASSERT_EQ(filter(k, ctx, img, a, &out), PXM_OK);
                    EXPECT_TRUE(matches(out, model(k, a, img, false)));
                    EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
                    destroy({img, out});
                }
    pxm::kernelSimd = true;
}

TEST_F(Filter, LoneWhitePixel) {
    struct Case {
        Kind k;
        int a;
        uint32_t centre, around;
    } cases[] = {{kSharpen, 3, 255, 0}, {kBlur, 3, 0, 31}, {kBlur, 0, 223, 3}};
    for (const Case& c : cases) {
        pixr* img = make(5, 5, 8);
        setPixel(img, 2, 2, 255);
        pixr* out = nullptr;
        ASSERT_EQ(filter(c.k, ctx, img, c.a, &out), PXM_OK);
        EXPECT_EQ(getPixel(out, 2, 2), c.centre);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) {
                    EXPECT_EQ(getPixel(out, 2 + dx, 2 + dy), c.around) << dx << dy;
                }
        EXPECT_EQ(getPixel(out, 0, 0), 0u);
        destroy({img, out});
    }
}

// A uniform image inside a border of 0: the inside keeps its value, the
// edge brightens under sharpen (clamped) and darkens under blur.
TEST_F(Filter, UniformImageEdges) {
    pixr* img = make(6, 5, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) setPixel(img, x, y, 100);
    for (int a = 0; a < 4; ++a) {
        pixr* s = nullptr;
        pixr* b = nullptr;
        ASSERT_EQ(pxmSharpen(ctx, img, a, &s), PXM_OK);
        ASSERT_EQ(pxmBlur(ctx, img, a, &b), PXM_OK);
        EXPECT_EQ(getPixel(s, 2, 2), 100u);
        EXPECT_EQ(getPixel(b, 2, 2), 100u);
        EXPECT_GT(getPixel(s, 0, 0), 100u);
        EXPECT_LT(getPixel(b, 0, 0), 100u);
        destroy({s, b});
    }
    destroy({img});
}

// In place the row above is already blurred; a three-plane image takes the
// same kernel in every plane.
TEST_F(Filter, BlurInPlaceAndPlanes) {
    for (int w : {3, 8, 37}) {
        pixr* img = random(w, 6, 8);
        fillRing(img);
        const auto want = model(kBlur, 1, img, true);
        pixr* same = img;
        ASSERT_EQ(pxmBlur(ctx, img, 1, &same), PXM_OK);
        EXPECT_EQ(same, img);
        EXPECT_TRUE(matches(img, want)) << w;
        destroy({img});
    }
    pixr* c = random(19, 5, 8, 0.5, 3);
    for (Kind k : {kSharpen, kBlur}) {
        pixr* out = nullptr;
        ASSERT_EQ(filter(k, ctx, c, 2, &out), PXM_OK);
        ASSERT_EQ(out->planeCount, 3);
        for (int p = 0; p < 3; ++p)
            EXPECT_TRUE(matches(out->planes[p], model(k, 2, c->planes[p], false))) << p;
        destroy({out});
    }
    destroy({c});
}

TEST_F(Filter, ReusedOutputsAndRefusals) {
    pixr* img = random(40, 6, 8);
    // A reused output 5 pixels narrower and 3 rows shorter.
    pixr* small = make(35, 3, 8);
    ASSERT_EQ(pxmSharpen(ctx, img, 1, &small), PXM_OK);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(small));
    const auto want = model(kSharpen, 1, img, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 35; ++x) ASSERT_EQ(getPixel(small, x, y), want[(size_t)y * 40 + x]);
    for (Kind k : {kSharpen, kBlur}) {
        pixr* out = nullptr;
        EXPECT_EQ(filter(k, ctx, img, -1, &out), PXM_ERR_BAD_ARG);
        EXPECT_EQ(filter(k, ctx, img, 4, &out), PXM_ERR_BAD_ARG);
        EXPECT_EQ(filter(k, ctx, nullptr, 1, &out), PXM_ERR_NULL_IMAGE);
        EXPECT_EQ(filter(k, ctx, img, 1, nullptr), PXM_ERR_NULL_IMAGE);
        pixr* four = make(8, 8, 4);
        EXPECT_EQ(filter(k, ctx, four, 1, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
        EXPECT_EQ(out, nullptr);
        pixr* alias = nullptr;
        ASSERT_EQ(pxmCreateSharedImage(ctx, img, &alias), PXM_OK);
        EXPECT_EQ(filter(k, ctx, img, 1, &alias), PXM_ERR_BAD_ARG);
        destroy({four, alias});
    }
    pixr* same = img;
    EXPECT_EQ(pxmSharpen(ctx, img, 1, &same), PXM_ERR_BAD_ARG);
    destroy({img, small});
}

// A stop after the second row: the created output is gone, a reused one
// keeps the two rows done.
TEST_F(Filter, StopAfterRows) {
    pixr* img = random(20, 8, 8);
    pixr* out = nullptr;
    pxmtest::progressStopAfter(2);
    EXPECT_EQ(pxmBlur(ctx, img, 2, &out), PXM_ERR_CANCELLED);
    EXPECT_EQ(out, nullptr);
    pixr* reused = make(20, 8, 8);
    pxmtest::progressStopAfter(2);
    EXPECT_EQ(pxmSharpen(ctx, img, 2, &reused), PXM_ERR_CANCELLED);
    EXPECT_EQ(pxmtest::progressPolls(), 3);
    const auto want = model(kSharpen, 2, img, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(getPixel(reused, x, y), y < 3 ? want[(size_t)y * 20 + x] : 0u) << y;
    pxmtest::progressGoOn();
    destroy({img, reused});
}

}  // namespace
