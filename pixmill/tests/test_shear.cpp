// Shear rotation: the page of rules turned by 2 degrees and back, the four
// ways and their sizes and backgrounds, the angle limits, the staircase
// workers against a per-pixel model, and in place against the copy.
#include <pixmill/geoutil.h>
#include <pixmill/gsrot.h>
#include <pixmill/props.h>
#include <pixmill/shear.h>

#include <cmath>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"

namespace {

using pxmtest::getPixel;
using pxmtest::setPixel;

// Fixture for the shear tests. solid() paints the value opposite to what background() returns at
// the same depth, 1 against 0 when bilevel and 0 against the highest value when deeper, so a
// covered pixel can be told from an uncovered one.
class Shear : public pxmtest::ImageTest {
  public:
    // Every pixel ink (bilevel) or black (deeper): what stays background is
    // what no source pixel covers.
    pixr* solid(int w, int h, int d) {
        pixr* img = make(w, h, d);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) setPixel(img, x, y, d == 1 ? 1 : 0);
        return img;
    }
};

// The rotation takes radians, and a positive angle turns clockwise because y runs downward.
constexpr double kTwoDegrees = 2.0 * M_PI / 180.0;

// The 40 rules lie at rows 90, 170 and so on to 3210, from column 100 to 2449. Two degrees move a
// rule's ends by about 41 rows (1175 * sin 2°), so the outermost rules reach roughly rows 49 and
// 3251 and none is cut off by the kept page size. Moving the rules nearer to the edge would lose
// ink and upset the count after turning back.
TEST_F(Shear, PageOfRulesTurnsByTwoDegreesAndBack) {
    const int W = 2550, H = 3300;
    pixr* page = make(W, H, 1);
    std::vector<int> rules;
    for (int k = 0; k < 40; ++k) rules.push_back(90 + 80 * k);
    for (int y : rules)
        for (int x = 100; x < 2450; ++x) setPixel(page, x, y, 1);

    pixr* turned = nullptr;
    ASSERT_EQ(pxmShearRotate(ctx, page, (float)kTwoDegrees, 1, 0, &turned), PXM_OK);
    ASSERT_EQ(turned->width, W);
    ASSERT_EQ(turned->height, H);

    // Give every ink pixel to the rule it came from (undoing the turn
    // about the centre) and fit each rule.
    const double c = std::cos(kTwoDegrees), s = std::sin(kTwoDegrees);
    const double cx = W / 2.0, cy = H / 2.0;
    std::vector<std::vector<int32_t>> xs(rules.size()), ys(rules.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!getPixel(turned, x, y)) continue;
            // The turn sends an offset (X, Y) from the centre to (X*c - Y*s, X*s + Y*c), so the
            // source row is -X*s + Y*c. A pixel 1000 columns right of the centre has dropped about
            // 35 rows, and the -X*s term takes those 35 off again.
            double X = x - cx, Y = y - cy;
            double sy = -X * s + Y * c + cy;
            // Rounds to the nearest rule: a source row of 171 gives 81 / 80, which rounds to 1,
            // the rule at 170. The checks on k must stop the test and not merely record a failure,
            // because k indexes rules, xs and ys right after. Rules are 80 rows apart, so the
            // limit of 3 rows leaves no doubt which rule a pixel belongs to.
            int k = (int)std::lround((sy - 90) / 80);
            ASSERT_GE(k, 0);
            ASSERT_LT(k, (int)rules.size());
            ASSERT_LT(std::fabs(sy - rules[k]), 3.0) << x << "," << y;
            xs[k].push_back(x);
            ys[k].push_back(y);
        }
    for (size_t k = 0; k < rules.size(); ++k) {
        // line[0] is the fitted slope. Over the 2350 columns of a rule, the 0.05 degree allowed
        // below amounts to about 2 rows from end to end.
        double line[2] = {0, 0}, sum = 0;
        ASSERT_EQ(pxmFitLineL1(ctx, xs[k].data(), ys[k].data(), (int32_t)xs[k].size(), line, &sum),
                  PXM_OK);
        // Clockwise with y downward: the rules fall to the right.
        EXPECT_NEAR(std::atan(line[0]) * 180 / M_PI, 2.0, 0.05) << "rule " << k;
    }

    pixr* back = nullptr;
    ASSERT_EQ(pxmShearRotate(ctx, turned, (float)-kTwoDegrees, 1, 0, &back), PXM_OK);
    // Counts the original rule pixels that have ink in their 3 x 3 neighbourhood after both turns,
    // since each shear places pixels to whole positions and the way back need not land exactly. Of
    // the 94000 pixels up to 940 may miss.
    long total = 0, near = 0;
    for (int y : rules)
        for (int x = 100; x < 2450; ++x) {
            ++total;
            bool hit = false;
            for (int dy = -1; dy <= 1 && !hit; ++dy)
                for (int dx = -1; dx <= 1 && !hit; ++dx) hit = getPixel(back, x + dx, y + dy) != 0;
            near += hit;
        }
    EXPECT_GE((double)near / total, 0.99);
    destroy({page, turned, back});
}

// The value uncovered pixels are expected to have: 0 when bilevel, where ink is 1, otherwise the
// highest value of the depth, such as 3 for depth 2 and 255 for depth 8.
uint32_t background(int d) {
    return d == 1 ? 0u : (1u << d) - 1;
}

TEST_F(Shear, EachWayGivesItsSizeAndBackground) {
    const int W = 300, H = 200;
    const float small = 0.05f, large = 0.3f;
    // Expected size after two shears. Each gain is cut to a whole number, and the second works on
    // the height already grown: 300 x 200 at 0.05 gains 15 rows, then (int)(215 * 0.05004) = 10
    // columns, giving 310 x 215.
    auto expandSmall = [](int w, int h, float a) {
        float t = std::fabs((float)std::tan((double)a));
        int h1 = h + (int)((float)w * t);
        return std::pair<int, int>(w + (int)((float)h1 * t), h1);
    };
    // Expected size after three shears: width by the tangent of half the angle, height by the
    // sine, width again, each from the size reached so far. 300 x 200 at 0.3 goes to 330 wide, 297
    // high and finally 374 wide. The absolute values make the result the same for both signs.
    auto expandLarge = [](int w, int h, float a) {
        float t = std::fabs((float)std::tan((double)a / 2)), s = std::fabs((float)std::sin((double)a));
        int w1 = w + (int)((float)h * t);
        int h2 = h + (int)((float)w1 * s);
        return std::pair<int, int>(w1 + (int)((float)h2 * t), h2);
    };
    struct Case {
        const char* name;
        float angle;
        int keep;
        bool inPlace;
        std::pair<int, int> size;
    } cases[] = {
        {"staircase copy", small, 1, false, {W, H}},
        {"staircase in place", small, 1, true, {W, H}},
        {"three shears in place", large, 1, true, {W, H}},
        {"three shears keep size", -large, 1, false, {W, H}},
        {"two shears enlarging", small, 0, false, expandSmall(W, H, small)},
        {"three shears enlarging", -large, 0, false, expandLarge(W, H, -large)},
    };
    for (const Case& c : cases)
        for (int d : {1, 2, 8}) {
            SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(d));
            pixr* img = solid(W, H, d);
            // Passing the source as the output asks for the turn in place, while a null output
            // asks for a new image.
            pixr* out = c.inPlace ? img : nullptr;
            ASSERT_EQ(pxmShearRotate(ctx, img, c.angle, c.keep, 0, &out), PXM_OK);
            EXPECT_EQ(out->width, c.size.first);
            EXPECT_EQ(out->height, c.size.second);
            const int ow = out->width, oh = out->height;
            // The corners are the places a turn about the centre surely uncovers, and the centre
            // pixel checked after them must still hold the source's value. Together they catch
            // both a missing fill and a fill that covers too much.
            for (auto [x, y] : {std::pair{0, 0}, {ow - 1, 0}, {0, oh - 1}, {ow - 1, oh - 1}})
                EXPECT_EQ(getPixel(out, x, y), background(d)) << x << "," << y;
            EXPECT_EQ(getPixel(out, ow / 2, oh / 2), d == 1 ? 1u : 0u);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            // In the in-place cases out and img are the same image, which must be destroyed just
            // once.
            if (out != img) pxmDestroyImage(ctx, &out);
            destroy({img});
        }
}

// Enlarging: every pixel that no source pixel covers is background, not
// only the corners. The source holds 1 everywhere, so a 0 anywhere in the
// result is a pixel left as the new image was made.
TEST_F(Shear, EnlargingLeavesNoUncoveredPixelAtZero) {
    // Depth 1 is left out because its background is 0, the very value looked for here. At the
    // depths used the source value 1 also differs from the background of 3, 15 or 255. The angles
    // take in both signs of the two-shear and the three-shear way.
    for (int d : {2, 4, 8})
        for (float a : {0.05f, -0.05f, 0.3f, -0.3f, 0.7f, -0.7f})
            for (auto [w, h] : {std::pair{100, 100}, {131, 57}}) {
                SCOPED_TRACE(testing::Message()
                             << "depth " << d << " angle " << a << " " << w << " x " << h);
                pixr* img = make(w, h, d);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) setPixel(img, x, y, 1);
                pixr* out = nullptr;
                ASSERT_EQ(pxmShearRotate(ctx, img, a, 0, 0, &out), PXM_OK);
                // The increment stands before the comparison, so zeros counts the whole image
                // while just the first three are reported one by one.
                int zeros = 0;
                for (int y = 0; y < out->height; ++y)
                    for (int x = 0; x < out->width; ++x)
                        if (getPixel(out, x, y) == 0 && ++zeros <= 3)
                            ADD_FAILURE() << "0 at " << x << "," << y;
                EXPECT_EQ(zeros, 0);
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
                destroy({img, out});
            }
}

TEST_F(Shear, PositiveAngleMovesThePixelRightOfTheCentreDown) {
    for (float a : {0.05f, 0.3f})
        for (int keep : {1, 0}) {
            pixr* img = make(201, 201, 1);
            // The pixel lies 60 columns right of the centre (100, 100). At 0.3 it should end about
            // 17.7 rows below the centre and 57.3 columns to its right. If the ink is lost, found
            // stays -1 and the distance check fails.
            setPixel(img, 160, 100, 1);
            pixr* out = nullptr;
            ASSERT_EQ(pxmShearRotate(ctx, img, a, keep, 0, &out), PXM_OK);
            int found = -1, foundX = -1;
            for (int y = 0; y < out->height; ++y)
                for (int x = 0; x < out->width; ++x)
                    if (getPixel(out, x, y)) found = y, foundX = x;
            const int cy = out->height / 2, cx = out->width / 2;
            // The enlarging shears place their bands to a pixel or so each.
            const double slack = keep ? 1.5 : 3.0;
            EXPECT_NEAR(found - cy, 60 * std::sin(a), slack) << a << " keep " << keep;
            EXPECT_NEAR(foundX - cx, 60 * std::cos(a), slack) << a << " keep " << keep;
            destroy({img, out});
        }
}

TEST_F(Shear, AngleLimitsAndTheSmallAngleBoundary) {
    // A quarter of pi, about 0.785398, lies between the accepted 0.78535 and the refused 0.7854,
    // with the same limit for both signs. The last two angles come to about 0.78534, still inside.
    struct Case {
        float angle;
        PxmError want;
    } cases[] = {{0.78535f, PXM_OK},        {0.7854f, PXM_ERR_BAD_ARG},
                 {-0.78535f, PXM_OK},       {-0.7854f, PXM_ERR_BAD_ARG},
                 {450 * 0.0017452007f, PXM_OK}, {-450 * 0.0017452007f, PXM_OK}};
    for (const Case& c : cases) {
        pixr* img = random(64, 48, 1);
        pixr* out = nullptr;
        EXPECT_EQ(pxmShearRotate(ctx, img, c.angle, 1, 0, &out), c.want) << c.angle;
        destroy({img, out});
    }
    // The float nearest 0.12 lies below it and takes the staircase; the next
    // float up takes three shears.
    const float below = 0.12f, above = std::nextafter(0.12f, 1.0f);
    // Shows which way was chosen by running the expected in-place worker on a duplicate and
    // comparing the pixels. Random content is used so that a different way of moving the rows
    // shows up in the result.
    for (auto [angle, staircase] : {std::pair{below, true}, {above, false}}) {
        pixr* img = random(120, 90, 1);
        pixr* want = nullptr;
        ASSERT_EQ(pxmDuplicateImage(ctx, img, &want), PXM_OK);
        ASSERT_EQ(staircase ? pxmShearRotateSmallInPlace(ctx, angle, 0, want)
                            : pxmShearRotateInPlace(ctx, angle, want),
                  PXM_OK);
        pixr* out = nullptr;
        ASSERT_EQ(pxmShearRotate(ctx, img, angle, 1, 0, &out), PXM_OK);
        EXPECT_TRUE(pxmtest::sameImage(out, want)) << angle;
        destroy({img, want, out});
    }
}

TEST_F(Shear, ZeroAndTinyAngles) {
    pixr* img = random(90, 70, 4);
    pixr* copy = nullptr;
    ASSERT_EQ(pxmShearRotate(ctx, img, 0.0f, 0, 0, &copy), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(copy, img));
    pixr* same = img;
    // The snapshot has to be taken before the in-place call, which has no other source to compare
    // with. At 0.0015 radian a pixel 45 columns from the centre would move by less than a tenth of
    // a row.
    pixr* before = nullptr;
    ASSERT_EQ(pxmDuplicateImage(ctx, img, &before), PXM_OK);
    ASSERT_EQ(pxmShearRotate(ctx, img, 0.0015f, 1, 0, &same), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(img, before));
    destroy({img, copy, before});
}

TEST_F(Shear, OutputsAndArguments) {
    pixr* img = random(100, 80, 1);
    // An enlarged result cannot go back into its own source, so in place is accepted with
    // keep-size alone.
    pixr* out = img;
    EXPECT_EQ(pxmShearRotate(ctx, img, 0.05f, 0, 0, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmShearRotate(ctx, nullptr, 0.05f, 1, 0, &out), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmShearRotate(ctx, img, 0.05f, 1, 0, nullptr), PXM_ERR_NULL_POINTER);
    // A fitting keep-size output is filled like a new one.
    pixr* fresh = nullptr;
    ASSERT_EQ(pxmShearRotate(ctx, img, 0.05f, 1, 0, &fresh), PXM_OK);
    pixr* given = make(100, 80, 1);
    // The call gets a copy of the pointer, so the test can tell that the given image was filled
    // and not replaced by another. The same is done with wrong, whose pointer must survive the
    // refusal.
    pixr* g = given;
    ASSERT_EQ(pxmShearRotate(ctx, img, 0.05f, 1, 0, &g), PXM_OK);
    EXPECT_EQ(g, given);
    EXPECT_TRUE(pxmtest::sameImage(given, fresh));
    pixr* wrong = make(100, 40, 1);
    pixr* wr = wrong;
    EXPECT_EQ(pxmShearRotate(ctx, img, 0.05f, 1, 0, &wr), PXM_ERR_OUTPUT_MISMATCH);
    EXPECT_EQ(wr, wrong);
    // Enlarging needs equal resolutions; keeping the size does not.
    pxmSetResolution(ctx, img, 200 << 16, 100 << 16);
    // img keeps its unequal resolutions from here on, so a new case that enlarges img has to go
    // above this point.
    pixr* none = nullptr;
    EXPECT_EQ(pxmShearRotate(ctx, img, 0.05f, 0, 0, &none), PXM_ERR_BAD_ARG);
    EXPECT_EQ(none, nullptr);
    pixr* self = img;
    EXPECT_EQ(pxmShearRotate(ctx, img, 0.05f, 1, 0, &self), PXM_OK);
    // Three planes: an output of another plane count is refused.
    pixr* colour = random(40, 30, 8, 0.5, 3);
    // Matches the colour image in size and depth, which leaves the plane count as the one reason
    // to refuse it.
    pixr* one = make(40, 30, 8);
    pixr* o1 = one;
    EXPECT_EQ(pxmShearRotate(ctx, colour, 0.05f, 1, 0, &o1), PXM_ERR_PLANES_DIFFER);
    pixr* turned = nullptr;
    ASSERT_EQ(pxmShearRotate(ctx, colour, 0.3f, 0, 0, &turned), PXM_OK);
    EXPECT_EQ(turned->planeCount, 3);
    destroy({img, fresh, given, wrong, colour, one, turned});
}

// The in-place worker walks the rows through a ring; it must give what the
// copy gives, for every depth, both signs and with the refined kernels.
TEST_F(Shear, InPlaceWorkerMatchesTheCopy) {
    for (int d : {1, 2, 4, 8})
        for (int units : {37, -37, 300, -910})
            for (uint8_t keep : {0, 1})
                for (auto [w, h] : {std::pair{97, 133}, {260, 70}}) {
                    SCOPED_TRACE(::testing::Message() << "depth " << d << " units " << units
                                                      << " keep " << (int)keep << " " << w << "x" << h);
                    pixr* img = random(w, h, d, 0.3);
                    pixr* out = make(w, h, d);
                    // The copy must run first, because the in-place call then overwrites the
                    // source both start from. The sizes passed are 64 more than the image's in
                    // each direction, to take in the border.
                    ASSERT_EQ(pxmShearBufferCopy(img->data, w + 64, h + 64, img->bytesPerLine,
                                                 units, out->data, out->bytesPerLine, d, keep, 300,
                                                 300),
                              PXM_OK);
                    ASSERT_EQ(pxmShearBufferInPlace(img->data, w + 64, h + 64, img->bytesPerLine,
                                                    units, d, keep, 300, 300),
                              PXM_OK);
                    EXPECT_TRUE(pxmtest::sameImage(img, out));
                    EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
                    destroy({img, out});
                }
}

TEST_F(Shear, WorkerLimitsAndFailures) {
    pixr* img = random(80, 80, 1);
    pixr* out = make(80, 80, 1);
    // Calls the copying worker on the same source each time, with 144 being 80 plus the 64 of
    // border. img stays as it was, while out holds the result of the latest successful call.
    auto copy = [&](int units, int d, int xd, int yd) {
        return pxmShearBufferCopy(img->data, 144, 144, img->bytesPerLine, units, out->data,
                                  out->bytesPerLine, d, 0, xd, yd);
    };
    // The limit lies just under ten degrees: 910 units are 9.998 degrees and 911 are 10.009.
    EXPECT_EQ(copy(910, 1, 300, 300), PXM_OK);
    EXPECT_EQ(copy(-910, 1, 300, 300), PXM_OK);
    EXPECT_EQ(copy(911, 1, 300, 300), PXM_ERR_ANGLE);
    EXPECT_EQ(copy(100, 3, 300, 300), PXM_ERR_DEPTH);
    EXPECT_EQ(copy(100, 1, 300, 0), PXM_ERR_BAD_ARG);
    // Unequal resolutions are accepted by the worker, unlike in an enlarging rotation; a zero one
    // is refused.
    EXPECT_EQ(copy(100, 1, 200, 100), PXM_OK);
    // A slope of 2/65536 or less copies the image.
    EXPECT_EQ(copy(0, 1, 300, 300), PXM_OK);
    // out still held a turned image from the call before, so equality also proves that the plain
    // copy replaces the old content.
    EXPECT_TRUE(pxmtest::sameImage(img, out));
    pxmtest::progressStopAfter(0);
    EXPECT_EQ(copy(200, 1, 300, 300), PXM_ERR_CANCELLED);
    // Progress has to be released before the next calls, or they would be cancelled too.
    pxmtest::progressGoOn();
    // The cleanup callback is empty because the worker hands back no object to destroy. Runs that
    // succeed turn img further, so its pixels are of no use for comparisons after this.
    std::string fault = pxmtest::injectHeapFailures(
        [&] {
            return pxmShearBufferInPlace(img->data, 144, 144, img->bytesPerLine, 200, 1, 1, 300,
                                         300);
        },
        [] {});
    EXPECT_EQ(fault, "");
    destroy({img, out});
}

TEST_F(Shear, KeptStrokesStayJoinedAcrossShearSteps) {
    // A two-pixel vertical stroke: the plain kernel moves it a pixel at every
    // horizontal step; the refined one keeps the piece under the row above.
    const int W = 64, H = 400;
    pixr* img = make(W, H, 1);
    for (int y = 0; y < H; ++y) setPixel(img, 30, y, 1), setPixel(img, 31, y, 1);
    // Counts the rows whose leftmost ink is in another column than in the row above. 200 units are
    // about 2.2 degrees, a drift of some 14 columns over the 360 rows looked at, so the stroke
    // stays well inside the 64 columns. The 20 rows at either end are skipped, keeping the
    // stroke's ends out of the count.
    auto jumps = [&](uint8_t keep) {
        pixr* out = make(W, H, 1);
        EXPECT_EQ(pxmShearBufferCopy(img->data, W + 64, H + 64, img->bytesPerLine, 200, out->data,
                                     out->bytesPerLine, 1, keep, 300, 300),
                  PXM_OK);
        int count = 0, last = -1;
        for (int y = 20; y < H - 20; ++y) {
            int first = -1;
            for (int x = 0; x < W && first < 0; ++x)
                if (getPixel(out, x, y)) first = x;
            // An inkless row leaves last at -1, so losing the stroke counts as a jump but finding
            // it again does not.
            if (last >= 0 && first != last) ++count;
            last = first;
        }
        destroy({out});
        return count;
    };
    // The plain count must be above zero, or the comparison would say nothing about the refined
    // kernel.
    const int plain = jumps(0), kept = jumps(1);
    EXPECT_GT(plain, 0);
    EXPECT_LT(kept, plain);
    // Without dark pairs there is nothing to keep: both kernels agree.
    pixr* dots = make(W, H, 1);
    // Dots sit 3 columns apart on each third row, starting at column 0, 1, 2 and then 0 again, so
    // no two touch, even diagonally.
    for (int y = 0; y < H; y += 3)
        for (int x = (y / 3) % 3; x < W; x += 3) setPixel(dots, x, y, 1);
    pixr* a = make(W, H, 1);
    pixr* b = make(W, H, 1);
    for (auto [o, keep] : {std::pair{a, 0}, {b, 1}})
        ASSERT_EQ(pxmShearBufferCopy(dots->data, W + 64, H + 64, dots->bytesPerLine, 200, o->data,
                                     o->bytesPerLine, 1, (uint8_t)keep, 300, 300),
                  PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(a, b));
    destroy({img, dots, a, b});
}

}  // namespace
