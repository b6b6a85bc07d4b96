// Glyph program encoding: the bytes of simple and compound glyphs, and
// encoded glyphs written by the recorder and decoded by the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/recdriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

using Bytes = std::vector<uint8_t>;

// A contour over points given in the order they are to be written (its
// orientation bit equals its outer bit: walked forward).
struct TestContour {
    std::vector<ContourPoint> points;
    RecContour record{};
};

void makeContour(TestContour& c, std::vector<ContourPoint> pts, bool outer = true) {
    c.points = std::move(pts);
    c.record.points = c.points.data();
    c.record.pointCount = static_cast<int16_t>(c.points.size());
    c.record.flags = outer ? 3 : 0;  // forward
    c.record.outerStart = 0;
    c.record.innerStart = 0;
}

void addAxis(HintAxis& a, std::vector<int16_t> coords) {
    a.total = a.primary = static_cast<int16_t>(coords.size());
    for (size_t i = 0; i < coords.size(); ++i) a.entries[i].coordinate = coords[i];
}

class Encode : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(0, t.open(20000)); }
    Bytes simple(RecContour* contours, HintRecord* hints) {
        GlyphRecord g{};
        uint8_t* at = t.rc->low;
        EXPECT_EQ(1, PfrEncodeSimpleGlyph(t.rc, contours, 0, hints, &g));
        EXPECT_EQ(at + g.size, t.rc->low);
        Bytes b(at, at + g.size);
        RecDropGlyphString(t.rc);
        return b;
    }
    TestRecorder t;
};

TEST_F(Encode, EmptyGlyphIsTwoZeros) {
    EXPECT_EQ((Bytes{0, 0}), simple(nullptr, nullptr));
    HintRecord h{};
    EXPECT_EQ((Bytes{0, 0}), simple(nullptr, &h));
}

TEST_F(Encode, LinesUseIndexAndShortForms) {
    TestContour c;
    makeContour(c, {{100, 200, 0}, {150, 200, 0}, {150, 260, 0}});
    HintRecord h{};
    addAxis(h.x, {20, 40, 150});
    const Bytes b = simple(&c.record, &h);
    // Format 4 (one count byte), count 0x03, mask 0, 20, 20, 110.
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(0x04, b[0]);
    EXPECT_EQ(0x03, b[1]);
    EXPECT_EQ(0x00, b[2]);
    EXPECT_EQ((Bytes{20, 20, 110}), Bytes(b.begin() + 3, b.begin() + 6));
    // Move: x 100 as difference (2), y 200 absolute (1): formats 0x06.
    EXPECT_EQ((Bytes{0x56, 100, 0, 200}), Bytes(b.begin() + 6, b.begin() + 10));
    EXPECT_EQ(0x22, b[10]);                                           // to (150, 200)
    EXPECT_EQ((Bytes{0x1B, 60, 0}), Bytes(b.begin() + 11, b.end()));  // y +60, end
}

TEST_F(Encode, CurvesAndTheirShortForms) {
    for (int depth : {0, 3, 9}) {
        const uint16_t cf = static_cast<uint16_t>(16 + depth);
        TestContour c;
        makeContour(c, {{0, 0, 0}, {30, 0, cf}, {60, 40, 16}, {60, 80, 0}});
        const int d = std::min(depth, 7);
        HintRecord h{};
        const Bytes plain = simple(&c.record, &h);
        // Move to (0, 0) is 0x5F with no bytes.
        EXPECT_EQ(
            (Bytes{0, 0x5F, static_cast<uint8_t>(0x80 + (d << 4) + 0x0E), 0xBA, 30, 30, 40, 40, 0}),
            plain)
            << depth;
        HintRecord hx{};
        addAxis(hx.x, {60});
        const Bytes shorter = simple(&c.record, &hx);
        EXPECT_EQ(
            (Bytes{0x04, 0x01, 0x00, 60, 0x5F, static_cast<uint8_t>(0x60 + d), 30, 0, 40, 40, 0}),
            shorter)
            << depth;
    }
}

TEST_F(Encode, ControlledCoordinates) {
    HintRecord h{};
    addAxis(h.x, {300, 310});
    EXPECT_EQ((Bytes{0x04, 0x02, 0x01, 0x01, 0x2C, 10, 0}), simple(nullptr, &h));
    struct Case {
        int nx, ny;
        Bytes head;
    } cases[] = {
        {15, 15, {0x04, 0xFF}},
        {16, 15, {0x03, 16, 15}},
        {16, 0, {0x01, 16}},
        {0, 3, {0x04, 0x30}},
    };
    for (const Case& c : cases) {
        HintRecord k{};
        std::vector<int16_t> xs, ys;
        for (int i = 0; i < c.nx; ++i) xs.push_back(static_cast<int16_t>(i * 10));
        for (int i = 0; i < c.ny; ++i) ys.push_back(static_cast<int16_t>(i * 10));
        addAxis(k.x, xs);
        addAxis(k.y, ys);
        const Bytes b = simple(nullptr, &k);
        EXPECT_EQ(c.head, Bytes(b.begin(), b.begin() + static_cast<long>(c.head.size())))
            << c.nx << " " << c.ny;
        // Mask bytes ahead of every group of 8, one byte per value (the
        // step back from the last x value to the first y value two), the end.
        const size_t n = static_cast<size_t>(c.nx + c.ny);
        const size_t back = c.nx && c.ny ? 1 : 0;
        EXPECT_EQ(c.head.size() + n + back + (n + 7) / 8 + 1, b.size()) << c.nx << " " << c.ny;
    }
}

TEST_F(Encode, ExtraItemsForSecondaryStrokesAndEdges) {
    HintRecord h{};
    h.x.total = 4;
    h.x.primary = 2;
    h.x.entries[0] = {100, 0, 3};
    h.x.entries[1] = {180, 0, 0};
    h.x.entries[2] = {400, 0, 0};
    h.x.entries[3] = {480, 20, 0};
    const Bytes b = simple(nullptr, &h);
    const Bytes expected = {0x04 | 0x08,
                            0x02,
                            0x00,
                            100,
                            80,  // format, counts, mask, 100, 180
                            2,   // two items
                            6,
                            1,
                            1,
                            0x01,
                            0x90,
                            0x01,
                            0xE0,
                            0,  // strokes: one x stroke 400, 480; no y strokes
                            5,
                            2,
                            2,
                            0x03,
                            0xC4,
                            0xEC,
                            0,  // edges: x (0, +3), (3, -20); no y records
                            0};
    EXPECT_EQ(expected, b);
    EXPECT_GE(t.rc->maxX, 6);
}

TEST_F(Encode, CompoundElements) {
    CompoundElement e[2] = {};
    e[0] = {0x10000, 0, 0x10000, 0, 40, 12, 0};
    e[1] = {0x8000, 5 << 16, 0x20000, -300 << 16, 70000, 300, 0};
    GlyphRecord g{};
    uint8_t* at = t.rc->low;
    ASSERT_EQ(1, PfrEncodeCompoundGlyph(t.rc, e, 2, &g));
    const Bytes b(at, at + g.size);
    const Bytes expected = {
        0x82, 0x0F, 12,   0,    40,   static_cast<uint8_t>(16 | 32 | 2 | 1 << 2 | 64 | 128),
        0x08, 0x00, 0x20, 0x00, 5,    0xFE,
        0xD4, 0x01, 0x2C, 0x01, 0x11, 0x70};
    EXPECT_EQ(expected, b);
    EXPECT_EQ(0u, g.offset);
}

TEST_F(Encode, NoRoomGivesZeroAndLeavesTheAreaAsItWas) {
    TestContour c;
    std::vector<ContourPoint> pts;
    for (int i = 0; i < 8000; ++i)
        pts.push_back(
            {static_cast<int16_t>(i * 300 % 20000), static_cast<int16_t>(i * 7919 % 30000), 0});
    makeContour(c, pts);
    uint8_t* low = t.rc->low;
    GlyphRecord g{};
    EXPECT_EQ(0, PfrEncodeSimpleGlyph(t.rc, &c.record, 0, nullptr, &g));
    EXPECT_EQ(low, t.rc->low);
}

}  // namespace

namespace {

using namespace dsq;
using namespace dsqtest;

// A fitted contour (a quarter circle and two lines), encoded, kept, written
// by the writer pass and decoded by the reader at the font's own units:
// the reader gives back exactly the fitted contour.
TEST(EncodeRoundTrip, FittedContourThroughWriterAndReader) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(45000));
    PhysicalFont* f = t.addPhysical("QvRound");
    ASSERT_NE(nullptr, f);
    f->bbox[0] = f->bbox[1] = -100;
    f->bbox[2] = f->bbox[3] = 1100;
    t.addLogical(f);
    RecContour contour{};
    contour.flags = 3;
    t.rc->contour = &contour;
    std::vector<IntakePoint> arc;
    for (int deg = 0; deg <= 90; deg += 6) {
        const double a = deg * M_PI / 180;
        arc.push_back({static_cast<int16_t>(std::lround(1000 * std::cos(a))),
                       static_cast<int16_t>(std::lround(1000 * std::sin(a))), 0, 0, 0, 0});
    }
    ASSERT_EQ(
        0, CurveFitRun(t.rc, arc.data(), static_cast<int32_t>(arc.size()), 0, 100, -100, 0, 0x100));
    ASSERT_EQ(0, CurveAddLine(t.rc, 0, 0, 0x100));
    ASSERT_EQ(0, CurveAddLine(t.rc, 1000, 0, 0x100));
    ASSERT_EQ(5, contour.pointCount);
    const ContourPoint* p = contour.points;
    HintRecord h{};
    GlyphRecord g{};
    ASSERT_EQ(1, PfrEncodeSimpleGlyph(t.rc, &contour, 0, &h, &g));
    ASSERT_EQ(0, RecKeepGlyphString(t.rc, g.size));
    ASSERT_NE(nullptr, t.addChar(f, 'a', 500, g.size, g.offset));
    ASSERT_EQ(0, RecorderEndFontData(t.rc));

    TestUser user;
    TestCore core;
    ASSERT_EQ(0, openCore({memorySource(t.out)}, 0, grantMaximum, &user, core));
    ASSERT_EQ(0, selectFont(core.core, 0));
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(1000 << 16, 0, 0, 1000 << 16)));
    ASSERT_EQ(0, PfrMakeChar(core.core, 'a', 0));
    std::vector<std::string> got;
    for (const std::string& s : user.calls)
        if (s[0] == 'M' || s[0] == 'L' || s[0] == 'C') got.push_back(s);
    auto pt = [](const ContourPoint& q) { return std::to_string(q.x) + " " + std::to_string(q.y); };
    // The array runs against the order of the outline: walked from its
    // first entry, the lines come first and the curve closes the contour.
    const std::vector<std::string> expected = {"M " + pt(p[0]), "L " + pt(p[1]), "L " + pt(p[2]),
                                               "C " + pt(p[3]) + " " + pt(p[4]) + " " + pt(p[0])};
    EXPECT_EQ(expected, got);
}

}  // namespace
