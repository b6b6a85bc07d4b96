// Glyph decoding checked against FreeType: converted DejaVu Sans glyphs
// decoded to outlines come back as FreeType's own points, also under
// rotated and mirrored output matrices; and the decoder's own cases
// (shortened curve commands, compound element offsets and scales, closing
// lines, vertical escapement).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fixtures.h"

namespace {

using namespace dsq;
using namespace dsqtest;

struct Call {
    std::string op;
    std::vector<int32_t> v;
};

// The outline calls (stem and edge reports left out).
std::vector<Call> parse(const std::vector<std::string>& lines) {
    std::vector<Call> out;
    for (const std::string& l : lines) {
        if (l[0] == 'X' || l[0] == 'Y') continue;
        std::istringstream in(l);
        Call c;
        in >> c.op;
        for (int32_t v; in >> v;) c.v.push_back(v);
        out.push_back(c);
    }
    return out;
}

// Compares decoded outline calls with FreeType's operations. Points must
// agree within `tolerance`; a conic is expected as its cubic, each control
// point within one unit of its exact degree-raised place.
void expectOutline(const std::vector<OutlineOp>& expected, const std::vector<Call>& got,
                   int32_t tolerance, const std::string& what) {
    std::vector<Call> want;
    int32_t cx = 0, cy = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const OutlineOp& o = expected[i];
        if (o.op == 'M' && i > 0) want.push_back({"Z", {}});
        switch (o.op) {
            case 'M':
                want.push_back({"M", {o.v[0], o.v[1]}});
                break;
            case 'L':
                want.push_back({"L", {o.v[0], o.v[1]}});
                break;
            case 'C':
                want.push_back({"C", {o.v[0], o.v[1], o.v[2], o.v[3], o.v[4], o.v[5]}});
                break;
            case 'Q':
                // Thrice the raised control points, checked below.
                want.push_back({"Q",
                                {cx + 2 * o.v[0], cy + 2 * o.v[1], o.v[2] + 2 * o.v[0],
                                 o.v[3] + 2 * o.v[1], o.v[2], o.v[3]}});
                break;
        }
        const int n = o.op == 'Q' ? 2 : o.op == 'C' ? 4 : 0;
        cx = o.v[n];
        cy = o.v[n + 1];
    }
    if (!expected.empty()) want.push_back({"Z", {}});
    auto text = [](const std::vector<Call>& calls) {
        std::string s;
        for (const Call& c : calls) {
            s += c.op;
            for (int32_t v : c.v) s += " " + std::to_string(v);
            s += "; ";
        }
        return s;
    };
    ASSERT_EQ(want.size(), got.size()) << what << "\nwant " << text(want) << "\ngot  " << text(got);
    for (size_t i = 0; i < want.size(); ++i) {
        const Call& w = want[i];
        const Call& g = got[i];
        if (w.op == "Q") {
            ASSERT_EQ("C", g.op) << what << " call " << i;
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(std::abs(3 * g.v[k] - w.v[k]), 3) << what << " call " << i;
            EXPECT_EQ(w.v[4], g.v[4]) << what << " call " << i;
            EXPECT_EQ(w.v[5], g.v[5]) << what << " call " << i;
            continue;
        }
        ASSERT_EQ(w.op, g.op) << what << " call " << i;
        ASSERT_EQ(w.v.size(), g.v.size()) << what << " call " << i;
        for (size_t k = 0; k < w.v.size(); ++k)
            EXPECT_LE(std::abs(w.v[k] - g.v[k]), tolerance)
                << what << " call " << i << " value " << k;
    }
}

class DejaVuDecode : public ::testing::Test {
  protected:
    void open(const DejaVuBlockOptions& options) {
        ASSERT_TRUE(face.ok()) << "DejaVuSans.ttf (fonts-dejavu-core) is missing";
        bytes = assemblePfr(dejavuBlock(face, options));
        ASSERT_EQ(0, openCore({memorySource(bytes)}, 0, grantMaximum, &user, core));
        ASSERT_EQ(0, selectFont(core.core, 0));
    }

    DejaVuFace face;
    std::vector<uint8_t> bytes;
    TestUser user;
    TestCore core;
};

constexpr int32_t k2048 = 2048 << 16;

TEST_F(DejaVuDecode, EveryAsciiGlyphGivesBackFreeTypesPoints) {
    open({});
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(k2048, 0, 0, k2048)));
    for (uint32_t code = 32; code <= 126; ++code) {
        ASSERT_TRUE(face.load(code));
        const auto expected = withoutEmptyClosings(decomposeOutline(&face.face()->glyph->outline));
        user.calls.clear();
        ASSERT_EQ(0, PfrMakeChar(core.core, code, 0)) << code;
        expectOutline(expected, parse(user.calls), 0, "code " + std::to_string(code));
    }
}

// The converted glyph's cubic outline under a matrix, through FreeType.
std::vector<OutlineOp> transformedByFreeType(const SimpleGlyph& g, double a, double b, double c,
                                             double d) {
    CubicOutline cubic;
    cubicOutlineOf(g, &cubic);
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(std::lround(a * 65536));
    m.xy = static_cast<FT_Fixed>(std::lround(c * 65536));
    m.yx = static_cast<FT_Fixed>(std::lround(b * 65536));
    m.yy = static_cast<FT_Fixed>(std::lround(d * 65536));
    FT_Outline_Transform(&cubic.outline, &m);
    return withoutEmptyClosings(decomposeOutline(&cubic.outline));
}

struct TransformCase {
    const char* name;
    double a, b, c, d;
    uint8_t mapX, mapY;
};

class DejaVuTransform : public DejaVuDecode, public ::testing::WithParamInterface<TransformCase> {};

// The glyphs carry their extremes as controlled coordinates (extremes()),
// so that the mappings from one oru axis go through the hinting.
TEST_P(DejaVuTransform, OutlinesMatchFreeTypeWithinOneUnit) {
    const TransformCase& t = GetParam();
    DejaVuBlockOptions options;
    options.control = extremes;
    open(options);
    auto fix = [](double v) { return static_cast<int32_t>(std::lround(v * 2048 * 65536)); };
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(fix(t.a), fix(t.b), fix(t.c), fix(t.d))));
    EXPECT_EQ(t.mapX, core.core->xf.mapX);
    EXPECT_EQ(t.mapY, core.core->xf.mapY);
    for (uint32_t code = 32; code <= 126; ++code) {
        ASSERT_TRUE(face.load(code));
        const auto ops = decomposeOutline(&face.face()->glyph->outline);
        const SimpleGlyph g = convertOutline(ops, extremes(code, ops));
        user.calls.clear();
        ASSERT_EQ(0, PfrMakeChar(core.core, code, 0)) << code;
        expectOutline(transformedByFreeType(g, t.a, t.b, t.c, t.d), parse(user.calls), 1,
                      std::string(t.name) + " code " + std::to_string(code));
    }
}

const double kCos30 = std::cos(M_PI / 6), kSin30 = std::sin(M_PI / 6);
INSTANTIATE_TEST_SUITE_P(Matrices, DejaVuTransform,
                         ::testing::Values(TransformCase{"identity", 1, 0, 0, 1, 0, 0},
                                           TransformCase{"rotated90", 0, 1, -1, 0, 3, 2},
                                           TransformCase{"rotated30", kCos30, kSin30, -kSin30,
                                                         kCos30, 4, 4},
                                           TransformCase{"mirrored", -1, 0, 0, 1, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DejaVuDecode, VerticalFontAdvancesAlongTheSecondColumn) {
    DejaVuBlockOptions options;
    options.vertical = true;
    open(options);
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(k2048, 0, 0, k2048)));
    int32_t advance = 0;
    ASSERT_TRUE(face.load('W', &advance));
    ASSERT_EQ(0, PfrMakeChar(core.core, 'W', 1));
    EXPECT_EQ(0, core.core->escX);
    EXPECT_EQ(advance * 65536, core.core->escY);
}

// A block of one font (resolution 1000) holding the given glyphs for codes
// 'a', 'b', ..., decoded at one device unit per oru through the recording
// stage, so that points arrive in subpixels.
class SmallFont : public ::testing::Test {
  protected:
    void open(std::vector<GlyphDef> glyphs, int32_t scale = 1000 << 16) {
        bytes = assemblePfr(smallFontBlock(std::move(glyphs)), &layout);
        ASSERT_EQ(0, openCore({memorySource(bytes)}, 0, grantMaximum, &user, core));
        ASSERT_EQ(0, selectFont(core.core, 0));
        ASSERT_EQ(0, setOutput(core.core, outlineSpec(scale, 0, 0, scale)));
    }
    // The outline calls of a character.
    std::vector<std::string> outline(uint32_t code) {
        user.calls.clear();
        EXPECT_EQ(0, PfrMakeChar(core.core, code, 0));
        return user.calls;
    }
    // The stage calls of a character (points in subpixels).
    std::vector<std::string> stage(uint32_t code) {
        core.core->stage = &kRecordingStage;
        user.calls.clear();
        EXPECT_EQ(0, PfrMakeChar(core.core, code, 0));
        core.core->stage = &kPfrOutlineStage;
        return user.calls;
    }

    std::vector<uint8_t> bytes;
    PfrLayout layout;
    TestUser user;
    TestCore core;
};

TEST_F(SmallFont, ShortCurveCommandsReadTheirFixedFormats) {
    // Command 6 (formats 0xB8E): the second point's x by index; command 7
    // (0xE2B): the second point's y by index.
    SimpleGlyph g;
    g.xCtl = {100};
    g.yCtl = {300};
    Contour c;
    c.start = {0, 0};
    c.segments = {Segment::cubic({10, 0}, {100, 20}, {100, 50}, 3),
                  Segment::cubic({100, 60}, {120, 300}, {150, 300}, 2)};
    g.contours = {c};
    const std::vector<uint8_t> program = encodeSimpleGlyph(g);
    // format, counts, mask, x, y; move 0x5F; 0x63 and args; 0x72 and args; end.
    const std::vector<uint8_t> want = {0x04, 0x11, 0x00, 100, 200, 0x5F, 0x63, 10,  0,
                                       20,   30,   0x72, 10,  20,  0,    30,   0x00};
    EXPECT_EQ(want, program);
    open({GlyphDef::simple(g)});
    EXPECT_EQ((std::vector<std::string>{"M 0 0", "C 10 0 100 20 100 50", "C 100 60 120 300 150 300",
                                        "L 0 0", "Z"}),
              outline('a'));
}

TEST_F(SmallFont, ClosingLineOnlyWhereTheContourIsOpen) {
    SimpleGlyph closed;
    Contour c;
    c.start = {0, 0};
    c.segments = {Segment::line({0, 100}), Segment::line({100, 100}), Segment::line({0, 0})};
    closed.contours = {c};
    SimpleGlyph open_ = closed;
    open_.contours[0].segments.pop_back();
    open({GlyphDef::simple(closed), GlyphDef::simple(open_)});
    EXPECT_EQ((std::vector<std::string>{"M 0 0", "L 0 100", "L 100 100", "L 0 0", "Z"}),
              outline('a'));
    EXPECT_EQ((std::vector<std::string>{"M 0 0", "L 0 100", "L 100 100", "L 0 0", "Z"}),
              outline('b'));
}

// A small box at the origin: the element of the compound tests.
SimpleGlyph box(int32_t size) {
    SimpleGlyph g;
    g.contours = {rectContour(0, 0, size, size, true)};
    return g;
}

TEST_F(SmallFont, CompoundElementOffsets) {
    Element first;
    first.glyph = 0;
    first.xOffset = 200;  // i16
    first.yOffset = 7;
    Element absolute;
    absolute.glyph = 0;
    absolute.xOffset = -3;  // i8: an absolute value, not a delta
    absolute.yFormat = 0;   // the previous element's
    Element previous;
    previous.glyph = 0;
    previous.xFormat = 0;
    previous.yOffset = 0;  // format 3
    open({GlyphDef::simple(box(10)), GlyphDef::compound({first, absolute, previous})});
    std::vector<std::string> moves;
    for (const std::string& s : outline('b'))
        if (s[0] == 'M') moves.push_back(s);
    EXPECT_EQ((std::vector<std::string>{"M 200 7", "M -3 7", "M -3 0"}), moves);
}

TEST_F(SmallFont, CompoundElementScalesRoundToNearest) {
    // An output matrix whose x scale is odd: halving it rounds up.
    Element keep;
    keep.glyph = 0;
    Element half;
    half.glyph = 0;
    half.xScale = 2048;
    half.yScale = 2048;
    const int32_t scale = 50967347;  // 777.7 pixels per em
    open({GlyphDef::simple(box(1000)), GlyphDef::compound({keep, half})}, scale);
    const PfrTransformState& xf = core.core->xf;
    ASSERT_EQ(1, xf.sxx & 1);
    const int64_t halved = (2048 * xf.sxx + 2048) >> 12;
    EXPECT_EQ((xf.sxx + 1) / 2, halved);
    auto device = [&](int64_t s, int64_t v) { return (s * v + xf.roundHalf) >> xf.R; };
    const std::vector<std::string> calls = stage('b');
    // Element 1 keeps the scales, element 2 halves them.
    const std::string keepLine =
        "line " + std::to_string(device(xf.sxx, 1000)) + " " + std::to_string(device(xf.syy, 1000));
    const std::string halfLine = "line " + std::to_string(device(halved, 1000)) + " " +
                                 std::to_string(device((2048 * xf.syy + 2048) >> 12, 1000));
    EXPECT_NE(std::find(calls.begin(), calls.end(), keepLine), calls.end()) << keepLine;
    EXPECT_NE(std::find(calls.begin(), calls.end(), halfLine), calls.end()) << halfLine;
}

TEST_F(SmallFont, DepthBiasFollowsTheSize) {
    SimpleGlyph g;
    Contour c;
    c.start = {0, 0};
    c.segments = {Segment::cubic({0, 500}, {500, 500}, {500, 0}, 2)};
    g.contours = {c};
    // Large sizes add depth, small sizes take it away (never below 0).
    open({GlyphDef::simple(g)}, 1000 << 16);
    EXPECT_EQ(0, core.core->xf.depthBias);
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(4000 << 16, 0, 0, 4000 << 16)));
    EXPECT_EQ(1, core.core->xf.depthBias);
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(10 << 16, 0, 0, 10 << 16)));
    EXPECT_EQ(-3, core.core->xf.depthBias);
    const auto calls = stage('a');
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(' ', calls[2][calls[2].size() - 2]);
    EXPECT_EQ('0', calls[2].back()) << calls[2];
}

}  // namespace

namespace {

// Bitmap outputs and the stroke and bold styles are not available yet.
TEST(Setup, OnlyModeThreeIsRefused) {
    using namespace dsq;
    using namespace dsqtest;
    PfrBlockDef def = smallFontBlock({GlyphDef::simple(SimpleGlyph{})});
    LogicalFontDef bold;
    bold.style = 2;
    bold.thickness = 30;
    def.logical.push_back(bold);
    const std::vector<uint8_t> block = assemblePfr(def);
    TestUser user;
    TestCore core;
    ASSERT_EQ(0, openCore({memorySource(block)}, 0, grantMaximum, &user, core));
    ASSERT_EQ(0, selectFont(core.core, 0));
    for (uint16_t mode : {kPfrOutputBitmap, kPfrOutputGrey, uint16_t{3}}) {
        FontCoreOutputSpec spec{};
        spec.mode = mode;
        spec.matrix[0] = spec.matrix[3] = 20 << 16;
        spec.bitmap.greyBits = 8;
        EXPECT_EQ(mode == 3 ? kPfrBadMode : 0, setOutput(core.core, spec)) << mode;
    }
    EXPECT_EQ(0, setOutput(core.core, outlineSpec(20 << 16, 0, 0, 20 << 16)));
    EXPECT_EQ(0, selectFont(core.core, 1));
}

}  // namespace
