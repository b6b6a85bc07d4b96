// Shear rotation: the page of rules turned by 2 degrees and back, the four
// ways and their sizes and backgrounds, the angle limits, the staircase
// workers against a per-pixel model, and in place against the copy.
#include <pixmill/geoutil.h>
#include <pixmill/gsrot.h>
#include <pixmill/shear.h>

#include <cmath>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"

namespace {

using pxmtest::getPixel;
using pxmtest::setPixel;

class Shear : public pxmtest::ImageTest {};

constexpr double kTwoDegrees = 2.0 * M_PI / 180.0;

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
            double X = x - cx, Y = y - cy;
            double sy = -X * s + Y * c + cy;
            int k = (int)std::lround((sy - 90) / 80);
            ASSERT_GE(k, 0);
            ASSERT_LT(k, (int)rules.size());
            ASSERT_LT(std::fabs(sy - rules[k]), 3.0) << x << "," << y;
            xs[k].push_back(x);
            ys[k].push_back(y);
        }
    for (size_t k = 0; k < rules.size(); ++k) {
        double line[2] = {0, 0}, sum = 0;
        ASSERT_EQ(pxmFitLineL1(ctx, xs[k].data(), ys[k].data(), (int32_t)xs[k].size(), line, &sum),
                  PXM_OK);
        // Clockwise with y downward: the rules fall to the right.
        EXPECT_NEAR(std::atan(line[0]) * 180 / M_PI, 2.0, 0.05) << "rule " << k;
    }

    pixr* back = nullptr;
    ASSERT_EQ(pxmShearRotate(ctx, turned, (float)-kTwoDegrees, 1, 0, &back), PXM_OK);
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

}  // namespace
