// The recording port that page objects' tests draw on: its log, the
// selections it makes before drawing, its clip levels and its answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/objects/segments.h"
#include "render/port/testsupport/recordingport.h"

namespace dsq {
namespace {

// These tests drive a recording port through its drawing calls and compare the text it logs, its
// clip rectangles and its answers with expected values. Page coordinates are 16.16 fixed point and
// this helper builds them, cutting off what lies below 1/65536, so 0.1 becomes 6553/65536 and
// prints as 0.0999908447265625. Each log line starts with a slot number, and many show a page
// value and the device value the placement turns it into. Fonts, fills and pens set beforehand
// stay pending until a drawing needs them, and then add slot lines ahead of the drawing's own.
constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

using Lines = std::vector<std::string>;

// Gives a reference that serves as an identity: each T has its own array, so the same T and index
// name the same address every time, as the comparison of a logged object with
// &object<RegionObjectC>(1) needs. The index must stay within 0 to 15.
template <typename T>
T& object(int i) {
    static int64_t storage[16];
    return *reinterpret_cast<T*>(&storage[i]);
}

// The log is cleared after the placement is set, so a test's expected lines start with its own
// first call.
struct Port : RecordingPortC {
    explicit Port(PortPlacement p = {0, 0, kFixedOne, kFixedOne, kFixedOne}) {
        UsePlacement(p);
        ClearLog();
    }
};

// Sixteen binary places always have a finite decimal form, so the text can be exact: the raw value
// 1 is 1/65536, and the largest value is 32768 less that same step.
TEST(RecordingPort, FixedValuesPrintAsExactDecimals) {
    const struct {
        Fixed v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {kFixedOne, "1"},
        {fx(1.5), "1.5"},
        {fx(-0.5), "-0.5"},
        {fx(-12.25), "-12.25"},
        {1, "0.0000152587890625"},
        {kFixedMin, "-32768"},
        {kFixedMax, "32767.9999847412109375"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.v), c.text);
}

// The placement holds points per pixel, so a device value is the origin plus page / 0.5: page x 1
// gives 10 + 2 = 12. Halves go up, as y 0.25 gives 20.5 and is logged as 21. The corner of the
// round rectangle is a size and takes the scale without the origin.
TEST(RecordingPort, DrawingSlotsLogPageAndDeviceValues) {
    // Two pixels per point, origin (10, 20).
    Port port({10, 20, fx(0.5), fx(0.5), kFixedOne});
    const Point tri[3] = {{0, 0}, {fx(1.0), 0}, {fx(0.25), fx(1.0)}};
    const Box bounds{0, 0, fx(1.0), fx(1.0)};
    const uint16_t breaks[2] = {0, 2};
    port.DrawRect({fx(1.0), fx(2.0), fx(3.0), fx(4.0)});
    port.DrawLine({0, 0}, {fx(-1.5), fx(0.25)});
    port.DrawPolyline(tri, 3, nullptr);
    port.DrawPolygonWithBreaks(tri, 3, breaks, 2, &bounds);
    port.DrawRoundRect({0, 0, fx(2.0), fx(2.0)}, {fx(0.5), fx(1.0)});
    // The page width of about 0.1 covers only a fifth of a pixel, yet the expected device width is
    // 1, so a thin area does not vanish.
    port.FillAreaWithColour({fx(0.1), 0, fx(0.2), fx(1.0)}, {192, 192, 192}, false);
    port.DrawDeviceRect({1, 2, 3, 4});
    port.ClipToRegion(object<RegionObjectC>(1));
    EXPECT_EQ(
        port.Lines(),
        (Lines{"8 DrawRect {1 2 3 4}->[12 24 18 32]",
               "25 DrawLine (0 0)->(10 20) (-1.5 0.25)->(7 21)",
               "26 DrawPolyline 3 (0 0)->(10 20) (1 0)->(12 20) (0.25 1)->(11 22) bounds none",
               "32 DrawPolygonWithBreaks 3 (0 0)->(10 20) (1 0)->(12 20) (0.25 1)->(11 22) "
               "breaks 2 0 2 bounds {0 0 1 1}->[10 20 12 22]",
               "30 DrawRoundRect {0 0 2 2}->[10 20 14 24] corner (0.5 1)->(1 2)",
               "37 FillAreaWithColour {0.0999908447265625 0 0.1999969482421875 1}->(10 20 1 2) "
               "rgb(192 192 192) exact 0",
               "9 DrawDeviceRect [1 2 3 4]", "16 ClipToRegion"}));
    // The log text of ClipToRegion does not name its region, so the recorded call's object pointer
    // is checked instead.
    EXPECT_EQ(port.Calls().back().object, &object<RegionObjectC>(1));
}

// In each expected list the last slot is the drawing itself and those before it are selections: 62
// follows from the line state, 61 from the fill state and 60 from the font. The order is part of
// the check, since a rectangle selects 62 before 61 and a polygon 61 before 62.
TEST(RecordingPort, DrawingSelectsWhatIsPendingFirst) {
    using Draw = std::function<void(RecordingPortC&)>;
    const Box r{0, 0, fx(2.0), fx(2.0)};
    const Point p[2] = {{0, 0}, {fx(1.0), fx(1.0)}};
    const struct {
        const char* name;
        Draw draw;
        std::vector<int32_t> slots;
    } cases[] = {
        {"rect", [&](RecordingPortC& port) { port.DrawRect(r); }, {62, 61, 8}},
        {"device rect",
         [&](RecordingPortC& port) {
             port.DrawDeviceRect({0, 0, 1, 1});
         },
         {62, 61, 9}},
        {"colour fill", [&](RecordingPortC& port) { port.FillRectWithColour(r, {}, true); }, {10}},
        {"area", [&](RecordingPortC& port) { port.FillDeviceArea(0, 0, 1, 1); }, {61, 11}},
        {"line", [&](RecordingPortC& port) { port.DrawLine(p[0], p[1]); }, {62, 25}},
        {"polyline", [&](RecordingPortC& port) { port.DrawPolyline(p, 2, &r); }, {62, 26}},
        {"outline",
         [&](RecordingPortC& port) {
             CurveSegmentC curve(p[0], p[1], p[0], p[1]);
             port.DrawPathOutline(curve, &r);
         },
         {62, 27}},
        {"arc", [&](RecordingPortC& port) { port.DrawArc(r, p[0], p[1]); }, {62, 29}},
        {"polygon", [&](RecordingPortC& port) { port.DrawPolygon(p, 2, &r); }, {61, 62, 31}},
        {"ellipse", [&](RecordingPortC& port) { port.DrawEllipse(r); }, {62, 61, 33}},
        {"pie", [&](RecordingPortC& port) { port.DrawPie(r, p[0], p[1]); }, {62, 61, 34}},
        {"chord", [&](RecordingPortC& port) { port.DrawChord(r, p[0], p[1]); }, {62, 61, 35}},
        {"path",
         [&](RecordingPortC& port) { port.DrawPath(object<PathObjectC>(3), &r); },
         {61, 62, 36}},
        {"region",
         [&](RecordingPortC& port) { port.PaintRegion(object<RegionObjectC>(4), &r); },
         {61, 38}},
        {"measure",
         [&](RecordingPortC& port) { port.MeasureText("ab", 2, -1, 0, 0, nullptr); },
         {60, 39}},
        {"text",
         [&](RecordingPortC& port) { port.DrawText(p[0], "ab", 2, -1, 0, 0, nullptr, 0); },
         {60, 41}},
        {"positioned",
         [&](RecordingPortC& port) {
             const Fixed at[2] = {0, fx(3.0)};
             port.DrawTextPositioned(p[0], "ab", 2, at, 0, nullptr, 0);
         },
         {60, 40}},
        {"extent",
         [&](RecordingPortC& port) {
             FixedSize size;
             port.GetTextExtent("ab", 2, size);
         },
         {60, 42}},
        {"transfer 7", [&](RecordingPortC& port) { port.PrepareImageTransfer(7); }, {61, 43}},
        {"transfer 1", [&](RecordingPortC& port) { port.PrepareImageTransfer(1); }, {43}},
        {"invert", [&](RecordingPortC& port) { port.InvertRect(r); }, {48}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh port with font, fill and line all pending, so a drawing that
        // selects too much fails as surely as one that selects too little. The log is not cleared
        // after this setup, so the two setters must log nothing.
        Port port;
        port.fontState = &object<FontStateC>(5);
        port.SetFillState(&object<FillResourceC>(6), true);
        port.SetLineState(&object<PenResourceC>(7), true);
        port.fontSelected = 0;
        c.draw(port);
        EXPECT_EQ(port.Slots(), c.slots) << c.name;
        // Once selected, the second drawing selects nothing more.
        port.ClearLog();
        c.draw(port);
        EXPECT_EQ(port.Slots(), std::vector<int32_t>{c.slots.back()}) << c.name;
    }
}

// A font state is present, so the missing slot 60 line and the unchanged fontSelected both come
// from textVisible being 0. The call itself still logs all its arguments, with "hidden" at the
// end.
TEST(RecordingPort, HiddenTextIsLoggedButSelectsNoFont) {
    Port port;
    port.fontState = &object<FontStateC>(1);
    port.textVisible = 0;
    const Box clip{0, 0, fx(5.0), fx(5.0)};
    port.DrawText({fx(1.0), fx(2.0)}, "Hi", 2, fx(10.0), fx(0.5), 0, &clip, 3);
    EXPECT_EQ(
        port.Lines(),
        (Lines{"41 DrawText (1 2)->(1 2) \"Hi\" target 10 spacing 0.5 0 clip {0 0 5 5}->[0 0 5 5] "
               "options 3 hidden"}));
    EXPECT_EQ(port.fontSelected, 0);
}

// A Box is x, y, width and height, an Extent is left, top, right and bottom. At two pixels per
// point the 100 pixel device clip is 50 points wide, and the two forms must agree after each step.
TEST(RecordingPort, ClipLevelsNarrowAndComeBack) {
    Port port({0, 0, fx(0.5), fx(0.5), kFixedOne});
    port.UseDeviceClip({0, 0, 100, 100});
    EXPECT_EQ(port.pageClip, (Box{0, 0, fx(50.0), fx(50.0)}));

    port.SaveClip();
    port.IntersectClipRect({fx(10.0), fx(10.0), fx(20.0), fx(20.0)});
    EXPECT_EQ(port.deviceClip, (Extent{20, 20, 60, 60}));
    EXPECT_EQ(port.pageClip, (Box{fx(10.0), fx(10.0), fx(20.0), fx(20.0)}));
    port.SaveClip();
    // Limited to the parent level, and empty (negative) outside it.
    port.SetClipRect({fx(20.0), fx(25.0), fx(100.0), fx(1.0)});
    // The parent level ends at x 30, so the width of 100 asked for from x 20 is cut to 10.
    EXPECT_EQ(port.pageClip, (Box{fx(20.0), fx(25.0), fx(10.0), fx(1.0)}));
    EXPECT_EQ(port.deviceClip, (Extent{40, 50, 60, 52}));
    port.SetClipRect({fx(40.0), 0, fx(5.0), fx(5.0)});
    // Worked by edges: left is max(40, 10) = 40 and right min(45, 30) = 30, giving width -10; top
    // is max(0, 10) = 10 and bottom min(5, 30) = 5, giving height -5.
    EXPECT_EQ(port.pageClip, (Box{fx(40.0), fx(10.0), fx(-10.0), fx(-5.0)}));
    port.RestoreClip();
    EXPECT_EQ(port.pageClip, (Box{fx(10.0), fx(10.0), fx(20.0), fx(20.0)}));
    port.RestoreClip();
    EXPECT_EQ(port.deviceClip, (Extent{0, 0, 100, 100}));
    // The first level stays.
    port.RestoreClip();
    EXPECT_EQ(port.deviceClip, (Extent{0, 0, 100, 100}));
    // The third restore had no level to drop but is logged like the others.
    EXPECT_EQ(port.Count(19), 3);

    // A placement brings the page clip rectangle with it.
    port.SetPlacement({10, 10, fx(0.25), fx(0.5), fx(2.0)});
    // The device clip stays at 0 to 100 and is mapped back through the new placement: x is (0 -
    // 10) * 0.25 = -2.5 and the width 100 * 0.25 = 25.
    EXPECT_EQ(port.pageClip, (Box{fx(-2.5), fx(-5.0), fx(25.0), fx(50.0)}));
    EXPECT_EQ(port.Lines(14), (Lines{"14 SetPlacement 10 10 0.25 0.5 2"}));
}

// The scale is 72 divided by the resolution. The starting 0.75 fits 96, and 72 / 300 = 0.24 is cut
// to 15728/65536, hence the long decimals. Slot 13 sets the placement by calling slot 14, so both
// are logged.
TEST(RecordingPort, PlacementFromResolutionGoesThroughSlot14) {
    Port port;
    port.SetPlacementFromResolution();
    port.UseResolution(300, 200);
    port.SetPlacementFromResolution();
    EXPECT_EQ(port.Lines(),
              (Lines{"13 SetPlacementFromResolution", "14 SetPlacement 0 0 0.75 0.75 1",
                     "13 SetPlacementFromResolution",
                     "14 SetPlacement 0 0 0.239990234375 0.3599853515625 1"}));
}

TEST(RecordingPort, QueriesAnswerWhatTheTestConfigures) {
    Port port;
    port.UseCharAdvance(fx(5.0));
    port.UseCharAdvance(' ', fx(2.5));
    port.UseTextHeight(fx(9.0));
    Fixed at[3];
    // The advances add up to 5 + 2.5 + 5 = 12.5, and the array receives the start of each
    // character, not its end.
    EXPECT_EQ(port.MeasureText("a b", 3, -1, 0, 0, at), fx(12.5));
    EXPECT_EQ(at[0], 0);
    EXPECT_EQ(at[1], fx(5.0));
    EXPECT_EQ(at[2], fx(7.5));
    // With a width of 20 passed in place of -1, the answer is that width and not the sum of the
    // advances.
    EXPECT_EQ(port.MeasureText("a b", 3, fx(20.0), 0, 0, nullptr), fx(20.0));
    FixedSize size;
    port.GetTextExtent("ab", 2, size);
    EXPECT_EQ(size, (FixedSize{fx(10.0), fx(9.0)}));

    EXPECT_TRUE(port.CanAndWithColour());
    EXPECT_TRUE(port.CanOrWithColour());
    port.UseHighlights(false, true);
    EXPECT_FALSE(port.CanAndWithColour());
    EXPECT_TRUE(port.CanOrWithColour());

    EXPECT_EQ(port.QueryDriverEscape(), 0);
    port.UseDriver(7, 1, -1);
    EXPECT_EQ(port.DriverAccepts(7), 7);
    EXPECT_EQ(port.QueryDriverEscape(), 1);
    EXPECT_EQ(port.CallDriverEscape(object<DriverRecord>(1)), -1);

    EXPECT_EQ(port.PrepareImageTransfer(3), 0xCC0020);
    port.UseTransferOp(0x8800C6);
    EXPECT_EQ(port.PrepareImageTransfer(2), 0x8800C6);

    EXPECT_EQ(*port.GetSystemColour(0), (RgbColor{192, 192, 192}));
    EXPECT_EQ(*port.GetSystemColour(7), (RgbColor{0, 0, 0}));
    // The colour stored under index 3 is also the answer for index -1.
    port.UseSystemColour(3, {1, 2, 3});
    EXPECT_EQ(*port.GetSystemColour(-1), (RgbColor{1, 2, 3}));
}

}  // namespace
}  // namespace dsq
