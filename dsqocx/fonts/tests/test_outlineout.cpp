// The outline stage (reversal options, curves as lines, stem and edge
// reports, long reversed contours delivered in chunks) and the bounds stage.
#include <gtest/gtest.h>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fixtures.h"

namespace {

using namespace dsq;
using namespace dsqtest;

using Calls = std::vector<std::string>;

// A font of resolution 1000 drawn at 1000 pixels per em: one unit, one
// device unit.
class Outline : public ::testing::Test {
  protected:
    // Assembles the glyphs into one PFR block, opens the core over it with grantMaximum and
    // selects logical font 0. A failed ASSERT returns from this helper only: the failure is
    // recorded, but the calling test goes on.
    void open(std::vector<GlyphDef> glyphs) {
        bytes = assemblePfr(smallFontBlock(std::move(glyphs)));
        ASSERT_EQ(0, openCore({memorySource(bytes)}, 0, grantMaximum, &user, core));
        ASSERT_EQ(0, selectFont(core.core, 0));
    }
    // Sets the outline output, draws one character and returns the path calls alone. When an
    // options struct is passed, flags has no effect. The checks are EXPECT because gtest's ASSERT
    // macros need a function that returns void.
    Calls draw(uint32_t code, uint32_t flags, bool curves = true,
               const FontCoreOutlineOptions* with = nullptr) {
        // A member rather than a local, so the address given to setOutput stays valid after draw
        // returns.
        options = FontCoreOutlineOptions{flags, nullptr, nullptr};
        EXPECT_EQ(0, setOutput(core.core, outlineSpec(1000 << 16, 0, 0, 1000 << 16, curves,
                                                      with ? with : &options)));
        user.calls.clear();
        EXPECT_EQ(0, PfrMakeChar(core.core, code, 0));
        Calls c;
        // Stem, stroke and edge reports begin with X or Y, path calls with M, L, C or Z, so the
        // first letter is enough to separate them.
        for (const std::string& s : user.calls)
            if (s[0] != 'X' && s[0] != 'Y') c.push_back(s);
        return c;
    }

    // Members are destroyed in reverse order, so the core goes before the user, the bytes and the
    // options it was set up with.
    FontCoreOutlineOptions options{};
    std::vector<uint8_t> bytes;
    TestUser user;
    TestCore core;
};

TEST_F(Outline, ReversalOptions) {
    // The frame is 90 wide: the outer box is 100 to 500 by 0 to 700, the inner one 190 to 410 by
    // 90 to 610.
    open({GlyphDef::simple(frameGlyph(100, 0, 500, 700, 90))});
    // The outer contour runs up first and the inner one to the right, so they turn opposite ways.
    // A reversed contour keeps its start point and changes only the order of the rest.
    const Calls outer{"M 100 0", "L 100 700", "L 500 700", "L 500 0", "L 100 0", "Z"};
    const Calls outerReversed{"M 100 0", "L 500 0", "L 500 700", "L 100 700", "L 100 0", "Z"};
    const Calls inner{"M 190 90", "L 410 90", "L 410 610", "L 190 610", "L 190 90", "Z"};
    const Calls innerReversed{"M 190 90", "L 190 610", "L 410 610", "L 410 90", "L 190 90", "Z"};
    auto both = [](const Calls& a, const Calls& b) {
        Calls c = a;
        c.insert(c.end(), b.begin(), b.end());
        return c;
    };
    EXPECT_EQ(both(outer, inner), draw('a', 0));
    EXPECT_EQ(both(outerReversed, innerReversed), draw('a', kPfrOutlineReverse));
    EXPECT_EQ(both(outer, innerReversed), draw('a', kPfrOutlineReverseInner));
    // The two flags cancel on the inner contour: one reverses both contours, the other turns the
    // inner one back.
    EXPECT_EQ(both(outerReversed, inner), draw('a', kPfrOutlineReverse | kPfrOutlineReverseInner));
}

TEST_F(Outline, ReversedCurvesSwapTheirControlPoints) {
    SimpleGlyph g;
    Contour c;
    c.start = {0, 0};
    c.segments = {Segment::line({0, 100}), Segment::cubic({50, 200}, {150, 200}, {200, 100}),
                  Segment::line({200, 0})};
    g.contours = {c};
    open({GlyphDef::simple(g)});
    EXPECT_EQ((Calls{"M 0 0", "L 0 100", "C 50 200 150 200 200 100", "L 200 0", "L 0 0", "Z"}),
              draw('a', 0));
    // The walk back starts with the closing line, so 200 0 comes first. The cubic now ends where
    // it used to begin, at 0 100, and its control points change places. Left in the old order,
    // they would describe another curve.
    EXPECT_EQ((Calls{"M 0 0", "L 200 0", "L 200 100", "C 150 200 50 200 0 100", "L 0 0", "Z"}),
              draw('a', kPfrOutlineReverse));
}

TEST_F(Outline, CurvesAsLinesWithoutACurveProcedure) {
    std::vector<GlyphDef> glyphs;
    for (int depth : {0, 1, 3}) {
        SimpleGlyph g;
        Contour c;
        c.start = {0, 0};
        c.segments = {Segment::cubic({0, 400}, {400, 400}, {400, 0}, depth)};
        g.contours = {c};
        glyphs.push_back(GlyphDef::simple(g));
    }
    open(glyphs);
    ASSERT_EQ(0, core.core->xf.depthBias);
    // A depth of n gives 2 to the power n lines, but at least two: depths 0, 1 and 3 give 2, 2 and
    // 8.
    for (auto [code, lines] : {std::pair{'a', 2}, std::pair{'b', 2}, std::pair{'c', 8}}) {
        const Calls calls = draw(static_cast<uint32_t>(code), 0, false);
        // Move, the curve's lines, the closing line, close.
        ASSERT_EQ(static_cast<size_t>(lines) + 3, calls.size()) << code;
        // Call 0 is the move, so the curve's lines are calls 1 to lines, and the last of them must
        // land exactly on the curve's end point.
        EXPECT_EQ("L 400 0", calls[static_cast<size_t>(lines)]);
        // Depths 0 and 1: to the curve's midpoint, then its end.
        if (lines == 2) {
            // The midpoint of a cubic is (p0 + 3 p1 + 3 p2 + p3) / 8: x is (0 + 0 + 1200 + 400) /
            // 8 = 200, y is (0 + 1200 + 1200 + 0) / 8 = 300.
            EXPECT_EQ("L 200 300", calls[1]);
        }
    }
    // Reversed, the lines come back in reverse order.
    const Calls forward = draw('c', 0, false);
    const Calls back = draw('c', kPfrOutlineReverse, false);
    ASSERT_EQ(forward.size(), back.size());
    // With 11 calls i runs from 1 to 8, and back[1] is compared with forward[8], back[8] with
    // forward[1]. The move, the last line to the start point and the close are left out.
    for (size_t i = 1; i + 2 < forward.size(); ++i) {
        const std::string& f = forward[forward.size() - 2 - i];
        EXPECT_EQ(f, back[i]);
    }
}

TEST_F(Outline, StemsStrokesAndEdgesAreReported) {
    open({fixtureBlockA().glyphs[3]});
    // The counterpart of draw: it keeps just the calls that draw drops. Without options the stems
    // alone are reported; kRecordEdges adds the strokes and edges.
    auto reports = [&](const FontCoreOutlineOptions* o) {
        EXPECT_EQ(0, setOutput(core.core, outlineSpec(1000 << 16, 0, 0, 1000 << 16, true, o)));
        user.calls.clear();
        EXPECT_EQ(0, PfrMakeChar(core.core, 'a', 0));
        Calls c;
        for (const std::string& s : user.calls)
            if (s[0] == 'X' || s[0] == 'Y') c.push_back(s);
        return c;
    };
    // frameGlyph(50, 0, 650, 720, 80) with an x stroke 300-380, a y stroke
    // 340-400, x edges (index 0, +2), (3, -1) and a y edge (3, +1).
    const Calls stems{"XS 50 130", "XS 570 650", "YS 0 80", "YS 640 720"};
    EXPECT_EQ(stems, reports(nullptr));
    // Edges count the stem sides in ascending order from 0: in x these are 50, 130, 570 and 650,
    // so index 3 is 650; in y index 3 is 720.
    Calls all = stems;
    all.insert(all.end(),
               {"XS 300 380", "YS 340 400", "XE 50 2 16", "XE 650 -1 16", "YE 720 1 16"});
    EXPECT_EQ(all, reports(&kRecordEdges));
}

TEST_F(Outline, BoundsIncludeControlPoints) {
    SimpleGlyph curve;
    Contour c;
    c.start = {0, 0};
    // The curve itself climbs only to about 600, so a top of 900 can come from nothing but the
    // second control point.
    c.segments = {Segment::cubic({-100, 700}, {500, 900}, {400, 0})};
    curve.contours = {c};
    open({GlyphDef::simple(curve), GlyphDef::simple(SimpleGlyph{})});
    ASSERT_EQ(0, setOutput(core.core, boundsSpec(1000 << 16, 0, 0, 1000 << 16)));
    // Bounds are kept in fractions of a pixel. At this size one font unit is one pixel, so each
    // expected coordinate is multiplied by the units per pixel.
    const int32_t p = core.core->xf.pixel;
    ASSERT_EQ(0, PfrMakeChar(core.core, 'a', 0));
    EXPECT_EQ((std::vector<int32_t>{-100 * p, 0, 500 * p, 900 * p}),
              std::vector<int32_t>(core.core->bounds, core.core->bounds + 4));
    // Drawn straight after a glyph with a large box, the empty one must give zeros and not the box
    // left from before.
    ASSERT_EQ(0, PfrMakeChar(core.core, 'b', 0));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}),
              std::vector<int32_t>(core.core->bounds, core.core->bounds + 4));
}

// Long reversed contours through a small point stack come in chunks over
// several passes; the procedures see what they see with a large stack.
TEST(OutlineChunks, SmallStackGivesTheSameCalls) {
    DejaVuFace face;
    ASSERT_TRUE(face.ok());
    DejaVuBlockOptions o;
    o.control = [](uint32_t, const std::vector<OutlineOp>&) {
        ConvertOptions c;
        c.xCtl = {100, 300};
        c.yCtl = {0, 200};
        return c;
    };
    const std::vector<uint8_t> block = assemblePfr(dejavuBlock(face, o));
    // The size hint plans the crossing buffers: 2 gives room for about 12.
    auto draw = [&](uint32_t hint, bool curves, uint32_t flags, int32_t* stack) {
        TestUser user;
        TestCore core;
        // The grant callback returns the minimum asked for, so the buffer size follows from the
        // hint and not from a generous grant.
        EXPECT_EQ(0, openCore(
                         {memorySource(block)}, hint,
                         [](uint32_t mn, uint32_t, uint32_t) { return mn; }, &user, core));
        *stack = core.core->crossCapacity - 3;
        EXPECT_EQ(0, selectFont(core.core, 0));
        const FontCoreOutlineOptions options{flags, nullptr, nullptr};
        EXPECT_EQ(0, setOutput(core.core, outlineSpec(64 << 16, 0, 0, 64 << 16, curves, &options)));
        std::vector<std::string> all;
        for (uint32_t code : {'S', '@', 'B', 'g', '&', 'o'}) {
            user.calls.clear();
            EXPECT_EQ(0, PfrMakeChar(core.core, code, 0));
            // A marker before each glyph's calls keeps them apart and shows in a failure which
            // character differs. Nothing is filtered here, so stem reports are compared too.
            all.push_back("code " + std::to_string(code));
            all.insert(all.end(), user.calls.begin(), user.calls.end());
        }
        return all;
    };
    for (bool curves : {true, false}) {
        for (uint32_t flags : {kPfrOutlineReverse, kPfrOutlineReverseInner}) {
            int32_t small = 0, large = 0;
            const auto chunked = draw(2, curves, flags, &small);
            const auto whole = draw(0, curves, flags, &large);
            // Checks that the two runs really differ in stack size. If both had room for whole
            // contours, equal calls would prove nothing about chunks.
            ASSERT_LT(small, 40);
            ASSERT_GT(large, 1000);
            EXPECT_EQ(whole, chunked) << "curves " << curves << " flags " << flags;
        }
    }
}

}  // namespace
