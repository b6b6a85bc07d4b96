// Bitmap transforms on small images of every depth: mirrors, flips, quarter
// turns and reflections, rotations, degenerate and oversized transforms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "core/fixed.h"
#include "core/geometry.h"
#include "core/memblock.h"
#include "render/raster/bitmap.h"
#include "render/testsupport/rasters.h"

using namespace dsq;
using testsupport::MakeBitmap;
using testsupport::PixelAt;

namespace {

// These tests apply matrices to small images whose pixel values depend on their position, then
// check where each pixel went. Mirrors, flips and quarter turns are exact, so every result pixel
// is traced back to its source. Other rotations are checked by size, corners and centre only.
// Transforms that cannot or need not change the image must leave its size and pixels as they were.
constexpr Fixed F(int v) {
    return Fixed(v * kFixedOne);
}

constexpr int32_t kDepths[] = {1, 2, 4, 8, 24};

// A distinct value per pixel, within the depth.
uint32_t Value(int32_t bits, int32_t x, int32_t y) {
    // At 24 bits the factor gives the three channels different values, so swapped bytes show up.
    // At low depths the mask makes values repeat: at 1 bit the image is just a checkerboard.
    const uint32_t v = uint32_t(x * 5 + y * 3 + 1);
    return bits == 24 ? v * 0x010305 : v & ((1u << bits) - 1);
}

std::unique_ptr<BitmapC> Sample(int32_t bits, int32_t w, int32_t h) {
    return MakeBitmap(bits, w, h, [bits](int32_t x, int32_t y) { return Value(bits, x, y); });
}

void Apply(BitmapC& b, Fixed a, Fixed bb, Fixed c, Fixed d) {
    // Only the linear part varies here; the two offsets are zero.
    b.Transform(TransformC(a, bb, c, d, 0, 0));
}

TEST(Transform, MirrorFlipAndNothing) {
    for (int32_t bits : kDepths) {
        auto b = Sample(bits, 5, 3);
        Apply(*b, F(-1), 0, 0, F(1));
        ASSERT_EQ(b->width, 5);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(PixelAt(*b, x, y), Value(bits, 4 - x, y)) << bits;

        auto f = Sample(bits, 5, 3);
        const BitmapC before(*f);
        Apply(*f, F(1), 0, 0, F(-1));
        // A flip only changes the row order flag and leaves the pixel bytes untouched, which the
        // comparison below confirms.
        EXPECT_EQ(f->bottomUp, 0) << bits;
        EXPECT_EQ(std::memcmp(f->pixels, before.pixels, BlockSize(before.pixels)), 0) << bits;

        // Three matrices with no effect: a pure scaling, all zeros, and one whose determinant is 1
        // * 1 - 1 * 1 = 0.
        for (const TransformC& t :
             {TransformC(F(2), 0, 0, F(3), 0, 0), TransformC(0, 0, 0, 0, 0, 0),
              TransformC(F(1), F(1), F(1), F(1), 0, 0)}) {
            auto n = Sample(bits, 5, 3);
            n->Transform(t);
            EXPECT_EQ(n->width, 5);
            EXPECT_EQ(n->height, 3);
            EXPECT_EQ(n->bottomUp, 1);
            EXPECT_EQ(std::memcmp(n->pixels, before.pixels, BlockSize(before.pixels)), 0)
                << bits << ": " << t.a << " " << t.b;
        }
    }
}

// The four results of a quarter-turn transform of a w x h source: for a
// result pixel (x, y), counted from the top, the source pixel it shows.
using SourceOf = std::pair<int32_t, int32_t> (*)(int32_t x, int32_t y, int32_t w, int32_t h);
// For the 3 x 2 source, result (0, 0) shows source (0, 1), the bottom of the left column, and (1,
// 0) shows (0, 0) above it.
constexpr SourceOf kClockwise = [](int32_t x, int32_t y, int32_t, int32_t h) {
    return std::pair{y, h - 1 - x};
};
// Here result (0, 0) shows the source's top right pixel, (2, 0).
constexpr SourceOf kAnticlockwise = [](int32_t x, int32_t y, int32_t w, int32_t) {
    return std::pair{w - 1 - y, x};
};
constexpr SourceOf kTranspose = [](int32_t x, int32_t y, int32_t, int32_t) {
    return std::pair{y, x};
};
// The reflection in the other diagonal: result (0, 0) shows the bottom right pixel, (2, 1).
constexpr SourceOf kAntiTranspose = [](int32_t x, int32_t y, int32_t w, int32_t h) {
    return std::pair{w - 1 - y, h - 1 - x};
};

// Fixed to a 3 x 2 source, so the result must already be known to be 2 x 3. It returns a bool
// instead of reporting failures, because the caller tries all four mappings and expects three of
// them not to match.
bool Shows(const BitmapC& b, int32_t bits, SourceOf source) {
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            const auto [sx, sy] = source(x, y, 3, 2);
            if (PixelAt(b, x, y) != Value(bits, sx, sy)) return false;
        }
    return true;
}

TEST(Transform, QuarterTurnsAndDiagonalReflections) {
    const SourceOf kinds[4] = {kClockwise, kAnticlockwise, kTranspose, kAntiTranspose};
    // Each pair holds the signs of the matrix entries b and c, with a and d zero.
    const std::pair<int, int> signs[4] = {{1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
    // 8 bits tell the four results apart: each sign pair gives another.
    int kindOf[4] = {-1, -1, -1, -1};
    bool seen[4] = {};
    for (int s = 0; s < 4; ++s) {
        auto b = Sample(8, 3, 2);
        Apply(*b, 0, F(signs[s].first), F(signs[s].second), 0);
        ASSERT_EQ(b->width, 2);
        ASSERT_EQ(b->height, 3);
        for (int k = 0; k < 4; ++k)
            if (Shows(*b, 8, kinds[k])) kindOf[s] = k;
        ASSERT_NE(kindOf[s], -1) << s;
        // Two sign pairs with the same result would mean that a turn and a reflection are
        // confused.
        EXPECT_FALSE(seen[kindOf[s]]) << s;
        seen[kindOf[s]] = true;
    }
    // (0, 1, -1, 0): the top row is the source's left column read upward.
    EXPECT_EQ(kindOf[0], 0);
    // Every depth gives the same results.
    for (int32_t bits : kDepths) {
        // The mapping found at 8 bits is used again, since at low depths repeated values could let
        // several mappings match.
        for (int s = 0; s < 4; ++s) {
            auto b = Sample(bits, 3, 2);
            Apply(*b, 0, F(signs[s].first), F(signs[s].second), 0);
            ASSERT_EQ(b->width, 2);
            ASSERT_EQ(b->height, 3);
            EXPECT_TRUE(Shows(*b, bits, kinds[kindOf[s]])) << bits << ", pair " << s;
        }
    }
}

// The turned square spans 10 * (cos 45 + sin 45) = 14.14 pixels, which gives 14. Its corners touch
// the middle of the new sides, so the four corners of the result lie outside it and are 0, while
// the centre keeps a source pixel.
TEST(Transform, FortyFiveDegreesOfTenByTen) {
    for (int32_t bits : kDepths) {
        auto b = MakeBitmap(bits, 10, 10, [bits](int32_t, int32_t) {
            return bits == 24 ? 0xFFFFFFu : (1u << bits) - 1;
        });
        b->Transform(TransformC(F(45)));
        ASSERT_EQ(b->width, 14) << bits;
        ASSERT_EQ(b->height, 14) << bits;
        EXPECT_EQ(b->bits, bits);
        EXPECT_EQ(BlockSize(b->pixels), RowStride(14, uint32_t(bits)) * 14);
        for (auto [x, y] : {std::pair{0, 0}, {13, 0}, {0, 13}, {13, 13}})
            EXPECT_EQ(PixelAt(*b, x, y), 0u) << bits << ": " << x << ", " << y;
        EXPECT_NE(PixelAt(*b, 7, 7), 0u) << bits;
        EXPECT_EQ(b->GetBitmapInfo()->bmiHeader.biWidth, 14);
    }
}

// Doubling all four entries adds a scale of 2 to the same 30 degree rotation, and the result must
// still have the size of the plain one.
TEST(Transform, ScaleIsTakenOutOfARotation) {
    auto plain = Sample(8, 20, 12);
    plain->Transform(TransformC(F(30)));
    const TransformC rotation(F(30));
    auto scaled = Sample(8, 20, 12);
    Apply(*scaled, 2 * rotation.a, 2 * rotation.b, 2 * rotation.c, 2 * rotation.d);
    EXPECT_EQ(scaled->width, plain->width);
    EXPECT_EQ(scaled->height, plain->height);
}

// The sheared image would take 32001 rows of 96000 bytes, about 3.07 thousand million in all, more
// than a signed 32 bit number can hold. The unchanged pointer shows that the old buffer was not
// even replaced.
TEST(Transform, ResultPastTheSizeCapChangesNothing) {
    // A shear of a 32000-pixel row: 32000 x 32001 pixels of 24 bits.
    auto b = MakeBitmap(24, 32000, 1, [](int32_t x, int32_t) { return uint32_t(x); });
    const uint8_t* pixels = b->pixels;
    Apply(*b, F(1), F(1), 0, F(1));
    EXPECT_EQ(b->width, 32000);
    EXPECT_EQ(b->height, 1);
    EXPECT_EQ(b->pixels, pixels);
    EXPECT_EQ(PixelAt(*b, 31999, 0), 31999u);
}

TEST(Transform, TurnClockwise) {
    auto b = Sample(4, 3, 2);
    ASSERT_TRUE(b->TurnClockwise());
    ASSERT_EQ(b->width, 2);
    ASSERT_EQ(b->height, 3);
    // Seen clockwise: the top row is the left column read from the bottom.
    EXPECT_EQ(PixelAt(*b, 0, 0), Value(4, 0, 1));
    EXPECT_EQ(PixelAt(*b, 1, 0), Value(4, 0, 0));
    EXPECT_EQ(PixelAt(*b, 0, 2), Value(4, 2, 1));
}

}  // namespace
