// Grey rotation and the fixed-point trigonometry: the values the
// trigonometry must give, the blend at angle 0 against its formula, the
// whites and greys the truncations give, limits, planes, in place against
// the copy, and where a turned dot lands.
#include <pixmill/gsrot.h>
#include <pixmill/props.h>

#include <cmath>
#include <random>
#include <vector>

#include "gsrot_internal.h"
#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"

namespace {

using pxmtest::getPixel;
using pxmtest::setPixel;

class GreyRotate : public pxmtest::ImageTest {
  public:
    pixr* uniform(int w, int h, int d, uint32_t v) {
        pixr* img = make(w, h, d);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) setPixel(img, x, y, v);
        return img;
    }
};

TEST(FixedTrig, GivesTheTabledValues) {
    struct Case {
        int32_t angle, sin, cos;
    } cases[] = {{0, 0, 32769},         {4096, 23171, -1},     {8192, 32769, 0},
                 {16384, 0, -32767},    {24576, -32767, -1},   {910, 5689, 32271},
                 {-910, -5689, 32271}};
    for (const Case& c : cases) {
        int32_t v = 0;
        ASSERT_EQ(pxmFixedSin(c.angle, &v), PXM_OK);
        EXPECT_EQ(v, c.sin) << "sin " << c.angle;
        if (c.cos != -1) {
            ASSERT_EQ(pxmFixedCos(c.angle, &v), PXM_OK);
            EXPECT_EQ(v, c.cos) << "cos " << c.angle;
        }
    }
    int32_t v = 0;
    EXPECT_EQ(pxmFixedSin(32769, &v), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmFixedCos(-32769, &v), PXM_ERR_BAD_ARG);

    struct Atan {
        int32_t x, y, angle;
    } atans[] = {{1024, 0, 0},         {0, 1024, 8192},      {-1024, 0, 16384},
                 {1024, -1024, -4096}, {1024, -100, -508},   {1024, 300, 1486},
                 {0, 0, 0}};
    for (const Atan& a : atans) {
        ASSERT_EQ(pxmFixedAtan2(a.x, a.y, &v), PXM_OK);
        EXPECT_EQ(v, a.angle) << a.x << "," << a.y;
    }
    EXPECT_EQ(pxmFixedAtan2(32768, 0, &v), PXM_ERR_BAD_ARG);
    EXPECT_EQ(v, 32769);
}

// With no turn the worker still blends: output (X, Y) draws on the 2 x 2
// block at (X, Y) with the weights 1/16 and 15/16 the Part's formula gives.
TEST_F(GreyRotate, WorkerAtAngleZeroBlendsTheBlockBelowRight) {
    const int W = 37, H = 23;
    pixr* img = random(W, H, 8);
    pixr* out = make(W, H, 8);
    ASSERT_EQ(pxmRotateGreyBufferCopy(img->data, W + 64, H + 64, img->bytesPerLine, 8, 0, out->data,
                                      out->bytesPerLine, 300, 300),
              PXM_OK);
    auto src = [&](int x, int y) -> int {
        if (x >= W || y >= H) return 254;
        return (int)getPixel(img, x, y) & ~1;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int a = src(x, y), a1 = src(x + 1, y), b = src(x, y + 1), b1 = src(x + 1, y + 1);
            int want = a / 16 / 16 + 15 * b / 16 / 16 + 15 * (a1 / 16) / 16 + 15 * (15 * b1 / 16) / 16;
            ASSERT_EQ((int)getPixel(out, x, y), want) << x << "," << y;
        }
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
    destroy({img, out});
}

TEST_F(GreyRotate, UniformAreasKeepTheirLevels) {
    struct Case {
        int depth;
        uint32_t in, out;
    } cases[] = {{8, 255, 251}, {8, 254, 251}, {8, 128, 126}, {4, 15, 15}, {4, 8, 8}};
    for (const Case& c : cases)
        for (int units : {0, 300, -700}) {
            pixr* img = uniform(120, 90, c.depth, c.in);
            pixr* out = make(120, 90, c.depth);
            ASSERT_EQ(pxmRotateGreyBufferCopy(img->data, 184, 154, img->bytesPerLine, c.depth,
                                              units, out->data, out->bytesPerLine, 300, 300),
                      PXM_OK);
            EXPECT_EQ(getPixel(out, 60, 45), c.out) << c.depth << " " << c.in << " " << units;
            // The uncovered corners are the white of the depth.
            if (units) {
                EXPECT_EQ(getPixel(out, 0, 0), c.depth == 8 ? 251u : 15u);
            }
            destroy({img, out});
        }
}

TEST_F(GreyRotate, EntriesCheckTheirArguments) {
    pixr* img = random(60, 40, 8);
    pixr* bilevel = make(60, 40, 1);
    struct Case {
        float angle;
        PxmError want;
    } cases[] = {{0.1745329f, PXM_OK},
                 {-0.1745329f, PXM_OK},
                 {0.17453294f, PXM_ERR_BAD_ARG},
                 {-0.17453294f, PXM_ERR_BAD_ARG},
                 {0.17453293f, PXM_ERR_BAD_ARG}};
    for (const Case& c : cases) {
        pixr* out = nullptr;
        EXPECT_EQ(pxmRotateGreyCopy(ctx, img, c.angle, &out), c.want) << c.angle;
        EXPECT_EQ(pxmRotateGrey(ctx, c.angle, img), c.want) << c.angle;
        destroy({out});
    }
    pixr* self = img;
    EXPECT_EQ(pxmRotateGreyCopy(ctx, img, 0.05f, &self), PXM_ERR_BAD_ARG);
    pixr* none = nullptr;
    EXPECT_EQ(pxmRotateGreyCopy(ctx, bilevel, 0.05f, &none), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmRotateGreyCopy(ctx, nullptr, 0.05f, &none), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmRotateGrey(ctx, 0.05f, nullptr), PXM_ERR_NULL_POINTER);
    // Angle 0 copies the image rather than resampling it.
    pixr* copy = nullptr;
    ASSERT_EQ(pxmRotateGreyCopy(ctx, img, 0.0f, &copy), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(copy, img));
    destroy({img, bilevel, copy});
}

TEST_F(GreyRotate, PlanesTurnAlikeAndInPlaceMatchesTheCopy) {
    for (int d : {4, 8})
        for (float a : {0.05f, -0.12f, 0.17f})
            for (auto [xd, yd] : {std::pair{300, 300}, {200, 100}}) {
                SCOPED_TRACE(::testing::Message() << d << " " << a << " " << xd << "x" << yd);
                pixr* img = random(150, 110, d, 0.5, 3);
                pxmSetResolution(ctx, img, (uint32_t)xd << 16, (uint32_t)yd << 16);
                pixr* out = nullptr;
                ASSERT_EQ(pxmRotateGreyCopy(ctx, img, a, &out), PXM_OK);
                ASSERT_EQ(out->planeCount, 3);
                for (int i = 0; i < 3; ++i) {
                    pixr* one = nullptr;
                    ASSERT_EQ(pxmRotateGreyCopy(ctx, img->planes[i], a, &one), PXM_OK);
                    EXPECT_TRUE(pxmtest::sameImage(one, out->planes[i]));
                    destroy({one});
                }
                ASSERT_EQ(pxmRotateGrey(ctx, a, img), PXM_OK);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_TRUE(pxmtest::sameImage(img->planes[i], out->planes[i]));
                    EXPECT_TRUE(pxmtest::borderAndPaddingClear(img->planes[i]));
                }
                destroy({img, out});
            }
}

// A dark dot right of the centre moves down on a positive angle, to where
// the turn about the centre takes it (the blend draws on the block below
// right of each position: about a pixel up and left).
TEST_F(GreyRotate, DotLandsWhereTheTurnTakesIt) {
    const int W = 401, H = 301;
    for (float a : {0.1f, -0.1f, 0.17f}) {
        pixr* img = uniform(W, H, 8, 255);
        const int px = 350, py = 150;
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) setPixel(img, px + dx, py + dy, 0);
        pixr* out = nullptr;
        ASSERT_EQ(pxmRotateGreyCopy(ctx, img, a, &out), PXM_OK);
        double sx = 0, sy = 0, sw = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double wgt = 251.0 - getPixel(out, x, y);
                if (wgt > 0) sx += wgt * x, sy += wgt * y, sw += wgt;
            }
        ASSERT_GT(sw, 0);
        const double cx = W / 2, cy = H / 2, X = px + 1 - cx, Y = py + 1 - cy;
        const double wantX = cx + X * std::cos(a) - Y * std::sin(a) - 1;
        // Negative angles walk the rows bottom-up: the pixel shift is down.
        const double wantY = cy + X * std::sin(a) + Y * std::cos(a) + (a > 0 ? -1 : 1);
        EXPECT_NEAR(sx / sw, wantX, 1.5) << a;
        EXPECT_NEAR(sy / sw, wantY, 1.5) << a;
        destroy({img, out});
    }
}

// The vector forms of the 8-bit kernel give what the table form gives: one
// and two row steps within a group, repeated columns (a wide image, or a
// large angle with the vertical steps shortened by the resolutions), and the
// edges of every row.
TEST_F(GreyRotate, VectorAndWordFormsAgree) {
    struct Size {
        int w, h;
    } sizes[] = {{333, 201}, {1999, 97}, {70, 400}};
    for (Size sz : sizes)
        for (int units : {5, 182, -500, 455, 910})
            for (auto [xd, yd] : {std::pair{300, 300}, {150, 300}, {300, 150}}) {
                pixr* img = random(sz.w, sz.h, 8);
                pixr* a = make(sz.w, sz.h, 8);
                pixr* b = make(sz.w, sz.h, 8);
                for (auto [o, simd] : {std::pair{a, true}, {b, false}}) {
                    pxm::kernelSimd = simd;
                    ASSERT_EQ(
                        pxmRotateGreyBufferCopy(img->data, sz.w + 64, sz.h + 64, img->bytesPerLine,
                                                8, units, o->data, o->bytesPerLine, xd, yd),
                        PXM_OK);
                }
                pxm::kernelSimd = true;
                EXPECT_TRUE(pxmtest::sameImage(a, b))
                    << sz.w << "x" << sz.h << " " << units << " " << xd << "x" << yd;
                destroy({img, a, b});
            }
}

// The split row kernel the worker runs, in its vector and word forms,
// against the table row kernel: rows inside, crossing an edge of the image,
// starting or ending outside it or missing it, with short and long climbs.
TEST_F(GreyRotate, SplitRowKernelMatchesTheTableKernel) {
    const int W = 301, H = 120;
    pixr* img = random(W, H, 8);
    const auto* src = reinterpret_cast<const uint8_t*>(img->data) + 32 * img->bytesPerLine + 32;
    uint16_t* weights = nullptr;
    ASSERT_EQ(pxmBuildGreyRotateTable8(&weights), PXM_OK);
    std::vector<uint8_t> split(pxm::kGreySplitBytes);
    pxm::buildGreySplit8(weights, split.data());
    std::mt19937 rng(15);
    auto uni = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    const size_t words = (W + 3) / 4;
    for (int i = 0; i < 3000; ++i) {
        const auto c = (int32_t)uni(64540, 65538);
        const auto sc = (int32_t)(i % 2 ? uni(0, 4400) : uni(0, 23000));
        const int64_t X = uni(-80 * 65536, (W + 80) * 65536);
        const int64_t Y = uni(-20 * 65536, (H + 100) * 65536);
        std::vector<uint32_t> want(words, 0xA5A5A5A5u), vec = want, word = want;
        pxmRotateGreyRow8(src, img->bytesPerLine, want.data(), W, c, sc, X, Y, weights, H);
        for (auto [o, simd] : {std::pair{&vec, true}, {&word, false}}) {
            pxm::kernelSimd = simd;
            pxm::greyRowSplit8(src, img->bytesPerLine, o->data(), W, c, sc, X, Y, weights,
                               split.data(), H, 0, W);
        }
        pxm::kernelSimd = true;
        ASSERT_EQ(vec, want) << "vector c " << c << " sc " << sc << " at " << X << "," << Y;
        ASSERT_EQ(word, want) << "word c " << c << " sc " << sc << " at " << X << "," << Y;
    }
    free(weights);
    destroy({img});
}

TEST_F(GreyRotate, WorkerFailures) {
    pixr* img = random(80, 70, 8);
    pixr* out = make(80, 70, 8);
    auto copy = [&](int units, int d, int xd, int yd) {
        return pxmRotateGreyBufferCopy(img->data, 144, 134, img->bytesPerLine, d, units, out->data,
                                       out->bytesPerLine, xd, yd);
    };
    EXPECT_EQ(copy(910, 8, 300, 300), PXM_OK);
    EXPECT_EQ(copy(911, 8, 300, 300), PXM_ERR_ANGLE);
    EXPECT_EQ(copy(100, 2, 300, 300), PXM_ERR_DEPTH);
    EXPECT_EQ(copy(100, 8, 0, 300), PXM_ERR_BAD_ARG);
    EXPECT_EQ(copy(900, 8, 300, 20), PXM_ERR_STEP_RANGE);
    pxmtest::progressStopAfter(0);
    pixr* tall = random(40, 600, 8);
    EXPECT_EQ(pxmRotateGreyBufferInPlace(tall->data, 104, 664, tall->bytesPerLine, 8, 100, 300, 300),
              PXM_ERR_CANCELLED);
    pxmtest::progressGoOn();
    std::string fault = pxmtest::injectHeapFailures(
        [&] {
            return pxmRotateGreyBufferInPlace(img->data, 144, 134, img->bytesPerLine, 8, 300, 300,
                                              300);
        },
        [] {});
    EXPECT_EQ(fault, "");
    destroy({img, out, tall});
}

}  // namespace
