// The GDI port's text: justification arithmetic on a width table of known
// widths, and measuring and drawing through the text engine with DejaVu
// Sans (fonts-dejavu-core) realised by a test font-state reader.
#include <gtest/gtest.h>
#include <win/codepage.h>
#include <win/font.h>

#include <array>
#include <string>
#include <vector>

#include "fonts/textengine.h"
#include "gdiport_fixture.h"

namespace dsq::testing {
namespace {

// Checks DrawingPort's text from two sides. Port fills the inherited width table by hand, so the
// justification cases compare ComputeAdvances with exact pixel lists. The EngineText fixture
// installs a Reader that turns a FakeState into a real GDI font, and its tests compare measured
// positions, in Fixed units, with each other, with the engine's own results and with ink on a
// Canvas. The reader's log of realised angles and the port's fontsMade counter show when fonts
// change. The reader has to be installed before a font state is selected.
class Port : public DrawingPort {
  public:
    using DrawingPort::DrawingPort;

    // A width table of the given widths (every other byte 6), as if the
    // font had supplied it.
    void ForceWidths(std::initializer_list<std::pair<char, int32_t>> widths) {
        fontSelected = 1;
        charWidths->fill(6);
        // The cast keeps bytes above 127 from indexing before the table where char is signed.
        for (auto [c, w] : widths) (*charWidths)[static_cast<uint8_t>(c)] = w;
        charWidthsValid = 1;
        overhang = 0;
    }
    std::vector<win::INT> Advances(const std::string& text, int32_t extra, int32_t word = 0,
                                   int32_t chars = 0) {
        // ComputeAdvances writes through a bare pointer, so the buffer needs one entry for each
        // byte of text.
        std::vector<win::INT> out(text.size());
        int32_t spaces = 0;
        for (char c : text) spaces += c == ' ';
        ComputeAdvances(text.data(), static_cast<int32_t>(text.size()), spaces, extra, word, chars,
                        out.data());
        return out;
    }
};

// ---- Justification ----

struct JustifyCase {
    const char* name;
    std::string text;
    int32_t spaceWidth;
    int32_t extra;
    std::vector<win::INT> want;
};

TEST(GdiText, JustificationSpreadsPixelsOverSpacesThenCharacters) {
    const JustifyCase cases[] = {
        // Three spaces 2 pixels narrower: the first two lose one each.
        {"spaces only", "   ", 4, -2, {3, 3, 4}},
        // One 4-pixel space, 10 wider: the space takes 3 (three quarters),
        // the others share 7 (3, 2, 2).
        {"widen", "ab c", 4, 10, {9, 8, 7, 8}},
        // 30 narrower with one 8-pixel space: the space gives 4 (half),
        // the seven characters 26 (3 each, the first five one more).
        {"shrink", "abc defg", 8, -30, {2, 2, 2, 4, 2, 2, 3, 3}},
        {"natural", "ab c", 4, 0, {6, 6, 4, 6}},
    };
    for (const JustifyCase& c : cases) {
        Canvas canvas;
        Port port(canvas.dc);
        port.ForceWidths({{' ', c.spaceWidth}});
        const auto got = port.Advances(c.text, c.extra);
        EXPECT_EQ(got, c.want) << c.name;
        int64_t sum = 0, natural = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            sum += got[i];
            natural += c.text[i] == ' ' ? c.spaceWidth : 6;
        }
        // Whatever the rounding, the advances must add up exactly: "widen" has a natural width of
        // 6+6+4+6 = 22, and 9+8+7+8 = 32 is that plus 10.
        EXPECT_EQ(sum, natural + c.extra) << c.name;
    }
}

TEST(GdiText, WordAndCharacterSpacingAddToTheirBytes) {
    Canvas canvas;
    Port port(canvas.dc);
    port.ForceWidths({{' ', 4}});
    // From natural widths 6, 4, 6 the space gains 3 and each letter 1. The 5 passed as extra
    // equals the total of those gains.
    EXPECT_EQ(port.Advances("a b", 5, 3, 1), (std::vector<win::INT>{7, 7, 7}));
}

// ---- Through the text engine ----

// Font states are opaque to the port: the reader tells them apart by
// address. The rotated state has angle 30 degrees.
struct FakeState {
    int angle;
};

class Reader : public FontStateReaderI {
  public:
    Fixed GetSize(const FontStateC&) const override { return 12 * kFixedOne; }
    int32_t GetCharSetCode(const FontStateC&) const override { return 0; }
    FontMetricsC* NewMetrics() const override { return nullptr; }
    void DeleteMetrics(FontMetricsC*) const override {}
    void GetMetrics(const FontStateC&, FontMetricsC&) const override {}
    win::HFONT RealizeFont(const FontStateC& state, afx::Dc& dc,
                           const PortPlacement&) const override {
        // Undoes the cast in asState. It is valid only because the states these tests hand to the
        // port are FakeState objects.
        const auto& s = reinterpret_cast<const FakeState&>(state);
        win::LOGFONTA lf{};
        // A negative height asks GDI for a character height of 16 pixels; a positive one would
        // mean the cell height.
        lf.lfHeight = -16;
        // LOGFONT counts tenths of a degree, so 30 becomes 300.
        lf.lfEscapement = lf.lfOrientation = s.angle * 10;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "DejaVu Sans");
        const win::HFONT f = win::CreateFontIndirectA(&lf);
        if (f) dc.SelectObject(win::HGDIOBJ(f));
        realised.push_back(s.angle);
        return f;
    }
    Fixed GetAngle(const FontStateC& state) const override {
        return reinterpret_cast<const FakeState&>(state).angle * kFixedOne;
    }
    FontStateC* NewUprightState(const FontStateC&) const override {
        // The upright state lives on the heap and has to be released through DeleteState.
        return reinterpret_cast<FontStateC*>(new FakeState{0});
    }
    void DeleteState(FontStateC* state) const override {
        // Cast back before deleting, so that delete sees the type that was allocated.
        delete reinterpret_cast<FakeState*>(state);
    }
    mutable std::vector<int> realised;
};

FontStateC* asState(FakeState& s) {
    return reinterpret_cast<FontStateC*>(&s);
}

struct EngineText : ::testing::Test {
    EngineText() : canvas(500, 60), port(canvas.dc) {
        // The returned reader is kept so the destructor can put it back; otherwise a pointer to
        // this fixture's member would outlive it.
        previous = SetFontStateReader(&reader);
        port.SetFontState(asState(upright), true);
    }
    ~EngineText() override { SetFontStateReader(previous); }

    // Ink columns in x order.
    std::vector<int> inkColumns(const Canvas& c) const {
        std::vector<int> cols;
        const auto px = c.Pixels();
        for (int x = 0; x < c.w; ++x)
            for (int y = 0; y < c.h; ++y)
                if (px[static_cast<size_t>(y) * c.w + x] != 0xFFFFFF) {
                    cols.push_back(x);
                    // One inked pixel settles the column; without the break it would be listed
                    // once for each such pixel.
                    break;
                }
        return cols;
    }

    FontEngineC engine;
    Reader reader;
    const FontStateReaderI* previous = nullptr;
    FakeState upright{0};
    FakeState rotated{30};
    // Declared before port, which is built on canvas.dc. Members are destroyed in reverse order,
    // so the canvas also outlives the port.
    Canvas canvas;
    Port port;
};

TEST_F(EngineText, MeasureWithPositionsAnswersTheTargetAndFillsStarts) {
    const char text[] = "Wide text";
    // A target of -1 asks for the natural width, which the next call then widens by 20 units.
    const Fixed natural = port.MeasureText(text, 9, -1, 0, 0, nullptr);
    ASSERT_GT(natural, 0);
    std::array<Fixed, 9> pos{};
    const Fixed target = natural + 20 * kFixedOne;
    EXPECT_EQ(port.MeasureText(text, 9, target, 0, 0, pos.data()), target);
    EXPECT_EQ(pos[0], 0);
    for (size_t i = 1; i < pos.size(); ++i) {
        EXPECT_GT(pos[i], pos[i - 1]);
        EXPECT_EQ(pos[i] % kFixedOne, 0);
    }
    // The last start plus the last advance is the target.
    EXPECT_LT(pos[8], target);
}

TEST_F(EngineText, EmptyRunsMeasureZeroAndDrawNothing) {
    EXPECT_EQ(port.MeasureText("x", 0, -1, 0, 0, nullptr), 0);
    // With a target given, even an empty run answers the target, 50 units, and not 0.
    EXPECT_EQ(port.MeasureText("x", 0, 50 * kFixedOne, 0, 0, nullptr), 50 * kFixedOne);
    const Fixed none[1] = {0};
    port.DrawTextPositioned(P(10, 40), "x", 0, none, 0, nullptr, 0);
    port.DrawText(P(10, 40), "x", 0, 50 * kFixedOne, 0, 0, nullptr, 0);
    EXPECT_TRUE(inkColumns(canvas).empty());
}

TEST_F(EngineText, InvisibleTextDrawsNothing) {
    port.textVisible = 0;
    const Fixed pos[] = {0, 10 * kFixedOne};
    port.DrawTextPositioned(P(10, 40), "ab", 2, pos, 0, nullptr, 0);
    port.DrawText(P(10, 40), "ab", 2, -1, 0, 0, nullptr, 0);
    EXPECT_TRUE(inkColumns(canvas).empty());
}

TEST_F(EngineText, AFarPositionSplitsTheRunThere) {
    const Fixed pos[] = {0, 10 * kFixedOne, 400 * kFixedOne};
    port.DrawTextPositioned(P(10, 40), "abc", 3, pos, 0, nullptr, 0);
    const auto cols = inkColumns(canvas);
    ASSERT_FALSE(cols.empty());
    // 'a' and 'b' near the origin, 'c' at 410, nothing between.
    EXPECT_LT(cols.front(), 20);
    // The empty window starts at 40 because 'b' begins at 20 and needs room for its ink; it ends a
    // few pixels short of 'c' at 410.
    bool gap = true, far = false;
    for (int x : cols) {
        if (x > 40 && x < 405) gap = false;
        if (x >= 410) far = true;
    }
    EXPECT_TRUE(gap);
    EXPECT_TRUE(far);
}

TEST_F(EngineText, InkLiesAtTheComputedAdvances) {
    const char text[] = "a bc";
    const Fixed natural = port.MeasureText(text, 4, -1, 0, 0, nullptr);
    const Fixed target = natural + 30 * kFixedOne;
    port.DrawText(P(5, 40), text, 4, target, 0, 0, nullptr, 0);
    std::array<Fixed, 4> pos{};
    port.MeasureText(text, 4, target, 0, 0, pos.data());
    std::array<win::INT, 4> adv{};
    // Turns the starts back into pixel advances. The last character has no following start, so its
    // advance comes from the target.
    for (size_t i = 0; i < 3; ++i) adv[i] = (pos[i + 1] - pos[i]) / kFixedOne;
    adv[3] = (target - pos[3]) / kFixedOne;
    Canvas direct(500, 60);
    {
        Port other(direct.dc);
        // This port serves to put the upright font into direct.dc; the engine then draws there
        // with the recovered advances, and the two canvases must match pixel for pixel.
        other.SetFontState(asState(upright), false);
        engine.ExtTextOut(direct.dc, 5, 40, 0, nullptr, text, 4, adv.data());
    }
    EXPECT_EQ(canvas.Pixels(), direct.Pixels());
    EXPECT_FALSE(inkColumns(canvas).empty());
}

TEST_F(EngineText, RotatedFontsAreMeasuredUpright) {
    const Fixed straight = port.MeasureText("Hello", 5, -1, 0, 0, nullptr);
    port.SetFontState(asState(rotated), true);
    // Cleared after the state is set, so the first 30 expected below is a font realised by
    // MeasureText itself.
    reader.realised.clear();
    const Fixed turned = port.MeasureText("Hello", 5, -1, 0, 0, nullptr);
    EXPECT_EQ(turned, straight);
    // The rotated font, then the upright one to measure, then back.
    EXPECT_EQ(reader.realised, (std::vector<int>{30, 0, 30}));
    // Measuring must also leave the caller's own state selected, not the temporary upright one.
    EXPECT_EQ(port.fontState, asState(rotated));
}

TEST_F(EngineText, DoubleByteCharactersAreMeasuredAsPairs) {
    // In code page 932 the byte 0x82 leads a two-byte character. The earlier code page is put back
    // at the end so that later tests don't inherit this one.
    const win::UINT before = win::SetACP(932);
    port.doubleByteFont = 1;
    // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
    // \xA0 escape.
    const char text[] =
        "\x82\xA0"
        "a";
    std::array<Fixed, 3> pos{};
    const Fixed width = port.MeasureText(text, 3, -1, kFixedOne, 0, pos.data());
    const int32_t pair = port.MeasureRun(text, 2);
    // The pair's width is shared between its bytes: the trail byte starts at half, rounded down,
    // and 'a' at the full width. A pair 13 wide gives 6 and 13.
    EXPECT_EQ(pos[1] / kFixedOne, pair / 2);
    EXPECT_EQ(pos[2] / kFixedOne, pair);
    EXPECT_GT(width, 0);
    win::SetACP(before);
}

TEST_F(EngineText, SwitchingToTheSameFontStateMakesOneFont) {
    const int32_t before = port.fontsMade;
    for (int i = 0; i < 100; ++i) port.SetFontState(asState(upright), true);
    port.DrawText(P(5, 40), "ab", 2, -1, 0, 0, nullptr, 0);
    port.DrawText(P(5, 40), "cd", 2, -1, 0, 0, nullptr, 0);
    // A hundred selections and two draws add one font between them; the second draw reuses it.
    EXPECT_EQ(port.fontsMade - before, 1);
}

TEST_F(EngineText, ExtentIsInPageUnits) {
    // The scales differ per axis, so swapping them would show: an extent of 10 by 10 pixels
    // becomes 20 by 30 page units.
    port.SetPlacement({0, 0, 2 * kFixedOne, 3 * kFixedOne, kFixedOne});
    FixedSize size{};
    port.GetTextExtent("Hi", 2, size);
    // Measured after the port's call, since the engine uses whatever font canvas.dc then holds.
    win::SIZE device = engine.GetTextExtent(canvas.dc, "Hi", 2);
    EXPECT_EQ(size.width, device.cx * 2 * kFixedOne);
    EXPECT_EQ(size.height, device.cy * 3 * kFixedOne);
}

}  // namespace
}  // namespace dsq::testing
