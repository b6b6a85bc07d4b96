// Curve splitting at extrema and inflections, through a point intake that
// records what it is given.
#include <gtest/gtest.h>

#include <tuple>

#include "fonts/testsupport/recdriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

using Added = std::vector<std::tuple<int, int, unsigned>>;
Added gAdded;
int gFailAt = -1;

int32_t record(RecorderContext*, int32_t x, int32_t y, uint32_t flags) {
    if (static_cast<int>(gAdded.size()) == gFailAt) return 1;
    gAdded.emplace_back(x, y, flags);
    return 0;
}

class Split : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, t.open(8000));
        t.rc->addPoint = record;
        t.rc->pointBuffer = start;
        t.rc->pointCount = 1;
        gAdded.clear();
        gFailAt = -1;
    }
    void from(int x, int y) {
        start[0].x = static_cast<int16_t>(x);
        start[0].y = static_cast<int16_t>(y);
    }
    TestRecorder t;
    IntakePoint start[1] = {};
};

TEST_F(Split, QuadraticAtItsExtremum) {
    from(0, 0);
    ASSERT_EQ(0, CurveQuadTo(t.rc, 50, 100, 100, 0));
    EXPECT_EQ((Added{{25, 50, 5}, {50, 50, 0}, {75, 50, 5}, {100, 0, 0}}), gAdded);
}

TEST_F(Split, QuadraticsNearTheirEndsAndStraightOnesAreNotSplit) {
    // Extremum at t = (0 - 1) / (0 - 2 + x2): below 0.001 and above 0.999.
    struct Case {
        int x0, y0, cx, cy, x, y;
        Added expected;
    } cases[] = {
        {0, 0, 10000, -1, 20000, 1000, {{10000, 0, 3}, {20000, 1000, 0}}},  // clamped
        {0, 0, 50, 50, 100, 100, {{100, 100, 0}}},                          // straight
        {0, 0, 0, 100, 100, 100, {{0, 100, 5}, {100, 100, 0}}},             // no extremum
    };
    for (const Case& c : cases) {
        gAdded.clear();
        from(c.x0, c.y0);
        ASSERT_EQ(0, CurveQuadTo(t.rc, c.cx, c.cy, c.x, c.y));
        EXPECT_EQ(c.expected, gAdded) << c.cx << " " << c.cy;
    }
}

TEST_F(Split, CubicsOnTheChordAddTheirEndAlone) {
    from(0, 0);
    ASSERT_EQ(0, CurveCubicTo(t.rc, 30, 30, 60, 60, 90, 90));
    EXPECT_EQ((Added{{90, 90, 0}}), gAdded);
}

TEST_F(Split, SCurveSplitsOnlyAtItsInflection) {
    from(0, 0);
    ASSERT_EQ(0, CurveCubicTo(t.rc, 100, 100, 0, 100, 100, 200));
    EXPECT_EQ(
        (Added{{50, 50, 3}, {50, 75, 3}, {50, 100, 0}, {50, 125, 5}, {50, 150, 5}, {100, 200, 0}}),
        gAdded);
}

TEST_F(Split, CubicAtBothExtremaIsMonotonicPerPiece) {
    from(0, 0);
    ASSERT_EQ(0, CurveCubicTo(t.rc, 0, 1000, 1000, 1000, 1000, 0));
    // One y extremum at t = 0.5: two pieces, each monotonic.
    ASSERT_EQ(6u, gAdded.size());
    EXPECT_EQ(std::make_tuple(500, 750, 0u), gAdded[2]);
    int px = 0, py = 0;
    for (int piece = 0; piece < 2; ++piece) {
        const auto& [ex, ey, ef] = gAdded[piece * 3 + 2];
        for (int k = 0; k < 2; ++k) {
            const auto& [x, y, f] = gAdded[piece * 3 + k];
            EXPECT_EQ(5u, f);
            EXPECT_GE(x, std::min(px, ex));
            EXPECT_LE(x, std::max(px, ex));
            EXPECT_GE(y, std::min(py, ey));
            EXPECT_LE(y, std::max(py, ey));
        }
        px = ex, py = ey;
    }
}

TEST_F(Split, TheIntakesCodeEndsTheSegment) {
    from(0, 0);
    gFailAt = 2;
    EXPECT_EQ(1, CurveQuadTo(t.rc, 50, 100, 100, 0));
    EXPECT_EQ(2u, gAdded.size());
}

TEST(IntakeTurn, Classes) {
    // Leaving x arriving: all four widened cross products negative, positive.
    EXPECT_EQ(0x200u, IntakeTurnClass(0, 100, 100, 0));
    EXPECT_EQ(0x100u, IntakeTurnClass(0, -100, 100, 0));
    EXPECT_EQ(0u, IntakeTurnClass(100, 0, 100, 0));  // straight on
    EXPECT_EQ(0u, IntakeTurnClass(100, 1, 100, 0));  // within a unit
}

}  // namespace
