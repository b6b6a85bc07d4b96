// Stem hints: edges collected from fitted contours and facing edges paired
// into the stems of a glyph's hint record.
#include <gtest/gtest.h>

#include <deque>

#include "fonts/testsupport/recdriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

constexpr uint16_t kVertical = 0x8000 | 0x4000;  // arriving and leaving nearly vertical
constexpr uint16_t kCorner = 0x100;

class Stems : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, t.open(30000));
        PhysicalFont* f = t.addPhysical("F");
        ASSERT_NE(nullptr, f);
    }
    RecContour& contour(std::vector<ContourPoint> pts, uint16_t flags = 3) {
        store.push_back(std::move(pts));
        records.push_back(RecContour{});
        RecContour& c = records.back();
        c.points = store.back().data();
        c.pointCount = static_cast<int16_t>(store.back().size());
        c.flags = flags;
        return c;
    }
    TestRecorder t;
    std::deque<std::vector<ContourPoint>> store;
    std::deque<RecContour> records;
};

TEST_F(Stems, SmoothExtremumOpensAnEdgeHalfwayToItsBreaks) {
    RecContour& c = contour({{200, 0, 0x300 | 0x80},
                             {0, 300, kVertical | 0x80},
                             {200, 600, 0x300 | 0x80},
                             {400, 300, kVertical | 0x80}});
    StemCollectEdges(t.rc, &c, 1);
    ASSERT_EQ(2, c.xEdgeCount);
    // Descending positions: 400 first, then 0.
    const StemEdge& e = c.xEdges[1];
    EXPECT_EQ(0, e.position);
    EXPECT_EQ(150, e.runStart);
    EXPECT_EQ(450, e.runEnd);
    EXPECT_EQ(0x10, e.flags);
    EXPECT_EQ(400, c.xEdges[0].position);
}

TEST_F(Stems, RectangleKeepsNoEdge) {
    RecContour& c = contour({{0, 0, kCorner | 0x2000 | 0x4000},
                             {0, 600, kCorner | 0x8000 | 0x1000},
                             {1000, 600, kCorner | 0x2000 | 0x4000},
                             {1000, 0, kCorner | 0x8000 | 0x1000}});
    StemCollectEdges(t.rc, &c, 1);
    EXPECT_EQ(0, c.xEdgeCount);
    StemCollectEdges(t.rc, &c, 0);
    EXPECT_EQ(0, c.yEdgeCount);
}

TEST_F(Stems, ThirtyLongestRunsAreKept) {
    // 31 vertical edges at x = 0, 10, ..., each between two breaks, runs of
    // growing length.
    std::vector<ContourPoint> pts;
    int y = 0;
    for (int i = 0; i < 31; ++i) {
        pts.push_back({static_cast<int16_t>(i * 10 + 5), static_cast<int16_t>(y), 0x300});
        pts.push_back(
            {static_cast<int16_t>(i * 10), static_cast<int16_t>(y + 50 + 2 * i), kVertical});
        y += 100 + 4 * i;
    }
    RecContour& c = contour(pts);
    StemCollectEdges(t.rc, &c, 1);
    ASSERT_EQ(30, c.xEdgeCount);
    for (int i = 0; i < 30; ++i) EXPECT_NE(0, c.xEdges[i].position);  // the shortest went
    for (int i = 1; i < 30; ++i) EXPECT_GT(c.xEdges[i - 1].position, c.xEdges[i].position);
}

// Two facing x edges given directly as a contour's edge list (descending
// positions); on an outer contour the lower edge of a stem runs downward.
struct Pair {
    int a, b, aStart, aEnd, bStart, bEnd;
};

TEST_F(Stems, FacingEdgesFormStemsByScore) {
    struct Case {
        Pair p;
        bool stem;
    } cases[] = {
        {{100, 180, 0, 700, 0, 700}, true},   // 680
        {{100, 800, 0, 80, 0, 80}, false},    // 80 - 175
        {{100, 105, 0, 700, 0, 700}, false},  // narrower than the minimum
        {{100, 110, 0, 700, 0, 700}, true},   // the minimum
    };
    for (const Case& k : cases) {
        RecContour& c = contour({}, 3);
        StemEdge edges[2] = {
            {0, 1, static_cast<int16_t>(k.p.b), 0, static_cast<int16_t>(k.p.bStart),
             static_cast<int16_t>(k.p.bEnd)},
            {0, 0, static_cast<int16_t>(k.p.a), 0, static_cast<int16_t>(k.p.aEnd),
             static_cast<int16_t>(k.p.aStart)},
        };
        c.xEdges = edges;
        c.xEdgeCount = 2;
        HintRecord h{};
        StemFindHints(t.rc, &c, 0, &h);
        if (k.stem) {
            ASSERT_EQ(2, h.x.primary) << k.p.a << " " << k.p.b;
            EXPECT_EQ(k.p.a, h.x.entries[0].coordinate);
            EXPECT_EQ(k.p.b, h.x.entries[1].coordinate);
        } else {
            EXPECT_EQ(0, h.x.total) << k.p.a << " " << k.p.b;
        }
    }
}

TEST_F(Stems, OverlappingSecondStemIsSecondary) {
    RecContour& c = contour({}, 3);
    // Lower edges at 100 and 150, upper ones at 180 and 230: 150-180 scores
    // best, 100-230 comes second and lies across it.
    StemEdge edges[4] = {
        {0, 3, 230, 0, 0, 700},
        {0, 1, 180, 0, 0, 700},
        {0, 2, 150, 0, 700, 0},
        {0, 0, 100, 0, 700, 0},
    };
    c.xEdges = edges;
    c.xEdgeCount = 4;
    HintRecord h{};
    StemFindHints(t.rc, &c, 0, &h);
    ASSERT_EQ(2, h.x.primary);
    ASSERT_EQ(4, h.x.total);
    EXPECT_EQ(150, h.x.entries[0].coordinate);
    EXPECT_EQ(180, h.x.entries[1].coordinate);
    EXPECT_EQ(100, h.x.entries[2].coordinate);
    EXPECT_EQ(230, h.x.entries[3].coordinate);
    EXPECT_GE(t.rc->maxX, 4);
    // Hint options drop the secondary stems, or the whole axis.
    t.rc->hintOptions = 4;
    StemFindHints(t.rc, &c, 0, &h);
    EXPECT_EQ(2, h.x.total);
    t.rc->hintOptions = 1;
    StemFindHints(t.rc, &c, 0, &h);
    EXPECT_EQ(0, h.x.total);
}

}  // namespace
