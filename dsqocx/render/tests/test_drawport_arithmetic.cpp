// Page-to-device arithmetic of the drawing port, its area fills and its
// colour blends, on the recording port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/port/drawport.h"
#include "render/port/testsupport/recordingport.h"

namespace dsq {
namespace {

constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// A port at origin (0, 0), one page unit per pixel, with an empty log.
struct Port : RecordingPortC {
    explicit Port(PortPlacement p = {0, 0, kFixedOne, kFixedOne, kFixedOne}) {
        UsePlacement(p);
        ClearLog();
    }
};

TEST(DrawPortArithmetic, PageValuesRoundHalfAwayFromZero) {
    const struct {
        Fixed page;
        int32_t device;
    } cases[] = {
        {fx(-0.5), -1},
        {fx(0.5), 1},
        {fx(-0.4999), 0},
        {fx(0.4999), 0},
        {fx(1.5), 2},
        {fx(-1.5), -2},
        {0, 0},
        {-1, 0},
        {fx(2.49), 2},
        {fx(-2.51), -3},
        {kFixedMax, 32768},
        {kFixedMin, -32768},
    };
    Port port;
    for (const auto& c : cases) {
        EXPECT_EQ(port.PageToDeviceX(c.page), c.device) << c.page;
        EXPECT_EQ(port.PageToDeviceY(c.page), c.device) << c.page;
    }
}

TEST(DrawPortArithmetic, PlacementDividesByTheScaleAndAddsTheOrigin) {
    // Two pixels per point horizontally, three quarters of a point per pixel
    // vertically.
    Port port({10, -20, fx(0.5), fx(0.75), kFixedOne});
    EXPECT_EQ(port.PageToDevicePoint({fx(3.0), fx(3.0)}), (Point{16, -16}));
    EXPECT_EQ(port.PageToDevicePoint({fx(-1.25), fx(0.375)}), (Point{7, -19}));  // -2.5, 0.5
    // A zero scale saturates the quotient; the rounding takes it in 64 bits.
    Port flat({0, 0, 0, 0, kFixedOne});
    EXPECT_EQ(flat.PageToDevicePoint({fx(1.0), fx(-1.0)}), (Point{32768, -32768}));
    EXPECT_EQ(flat.PageToDevicePoint({0, 0}), (Point{0, 0}));
    // An origin at the end of the range holds the sum there.
    Port edge({INT32_MAX, INT32_MIN, kFixedOne, kFixedOne, kFixedOne});
    EXPECT_EQ(edge.PageToDevicePoint({fx(100.0), fx(-100.0)}), (Point{INT32_MAX, INT32_MIN}));
    EXPECT_EQ(edge.PageToDevicePoint({fx(-1.0), fx(1.0)}), (Point{INT32_MAX - 1, INT32_MIN + 1}));
}

TEST(DrawPortArithmetic, RectanglesConvertEdgeByEdge) {
    const struct {
        Box page;
        Extent device;
    } cases[] = {
        // 0.3 and 0.6: the width is a difference of rounded edges.
        {{fx(0.3), 0, fx(0.3), fx(0.3)}, {0, 0, 1, 0}},
        {{fx(0.4), fx(0.4), fx(1.2), fx(1.2)}, {0, 0, 2, 2}},
        {{fx(-0.5), fx(-1.5), fx(1.0), fx(1.0)}, {-1, -2, 1, -1}},
        {{fx(2.0), fx(3.0), 0, 0}, {2, 3, 2, 3}},
    };
    Port port;
    for (const auto& c : cases) EXPECT_EQ(port.PageToDeviceRect(c.page), c.device);
}

TEST(DrawPortArithmetic, AreaFillsTakeEdgesOrSizeAndAtLeastOnePixel) {
    const struct {
        Box page;
        std::string byEdges, bySize;
    } cases[] = {
        {{fx(0.3), 0, fx(0.3), fx(0.3)}, "11 FillDeviceArea 0 0 1 1", "11 FillDeviceArea 0 0 1 1"},
        {{fx(0.1), 0, fx(0.2), 0}, "11 FillDeviceArea 0 0 1 1", "11 FillDeviceArea 0 0 1 1"},
        // Edges 0.4 and 1.6 are two pixels apart; the size 1.2 rounds to 1.
        {{fx(0.4), fx(0.4), fx(1.2), fx(1.2)},
         "11 FillDeviceArea 0 0 2 2",
         "11 FillDeviceArea 0 0 1 1"},
        {{fx(5.0), fx(6.0), fx(10.5), fx(-3.0)},
         "11 FillDeviceArea 5 6 11 1",
         "11 FillDeviceArea 5 6 11 1"},
        // Edges at the ends of the range.
        {{kFixedMin, 0, kFixedMax, fx(1.0)},
         "11 FillDeviceArea -32768 0 32768 1",
         "11 FillDeviceArea -32768 0 32768 1"},
    };
    for (const auto& c : cases) {
        Port port;
        port.FillPageRect(c.page);
        port.FillPageRectBySize(c.page);
        EXPECT_EQ(port.Lines(), (std::vector<std::string>{c.byEdges, c.bySize}));
    }
    Port port;
    port.FillDeviceRect({3, 4, 10, 6});
    port.FillDeviceRect({5, 5, 5, 5});
    EXPECT_EQ(port.Lines(),
              (std::vector<std::string>{"11 FillDeviceArea 3 4 7 2", "11 FillDeviceArea 5 5 0 0"}));
}

TEST(DrawPortArithmetic, DeviceRectanglesBecomePageRectanglesByDifference) {
    Port port({10, 20, fx(0.75), fx(0.5), kFixedOne});
    EXPECT_EQ(port.DeviceToPageRect({10, 20, 14, 28}), (Box{0, 0, fx(3.0), fx(4.0)}));
    EXPECT_EQ(port.DeviceToPageRect({8, 21, 12, 21}), (Box{fx(-1.5), fx(0.5), fx(3.0), 0}));
    EXPECT_EQ(port.DeviceToPageX(110), fx(75.0));
    EXPECT_EQ(RectFromCorners(fx(1.0), fx(2.0), fx(4.5), fx(1.0)),
              (Box{fx(1.0), fx(2.0), fx(3.5), fx(-1.0)}));
}

TEST(DrawPortArithmetic, FarAwayOriginsGivePageValuesFarOutsideEveryPage) {
    // The origin the view gives an invisible page: a client point lies some
    // 2^27 pixels above the page, which no 32-bit page value reaches.
    Port port({0, 0x7FFFFFF, fx(0.75), fx(0.75), kFixedOne});
    for (int32_t y : {0, 100, 767, -5000}) {
        EXPECT_EQ(port.DeviceToPageY(y), kFixedMin) << y;
    }
    const Box r = port.DeviceToPageRect({0, 100, 50, 700});
    EXPECT_EQ(r.y, kFixedMin);
    EXPECT_EQ(r.height, 0);
    EXPECT_EQ(r.width, fx(37.5));
    // Offsets far beyond the range on either side hold at its ends.
    Port wide({INT32_MIN, INT32_MAX, kFixedMax, kFixedMax, kFixedOne});
    EXPECT_EQ(wide.DeviceToPageX(INT32_MAX), kFixedMax);
    EXPECT_EQ(wide.DeviceToPageY(INT32_MIN), kFixedMin);
    // Right and bottom lie on the origin; the differences hold too.
    EXPECT_EQ(wide.DeviceToPageRect({INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}),
              (Box{kFixedMax, kFixedMin, -kFixedMax, kFixedMax}));
}

std::string band(const std::string& rect, int r, int g, int b) {
    return "10 FillRectWithColour " + rect + " rgb(" + std::to_string(r) + " " + std::to_string(g) +
           " " + std::to_string(b) + ") exact 1";
}

TEST(DrawPortBlend, StillRectanglesDrawTwoBandsOverTheStart) {
    Port port;
    port.DrawBlendBands(1, {0, 0, fx(10.0), fx(10.0)}, {0, 0, fx(10.0), fx(10.0)}, {0, 0, 0},
                        {255, 255, 255});
    EXPECT_EQ(port.Lines(),
              (std::vector<std::string>{band("{0 0 10 10}->[0 0 10 10]", 0, 0, 0),
                                        band("{0 0 10 10}->[0 0 10 10]", 255, 255, 255)}));
    port.ClearLog();
    port.DrawBlendBands(0, {0, 0, fx(1.0), fx(1.0)}, {fx(50.0), 0, fx(1.0), fx(1.0)}, {0, 0, 0},
                        {0, 0, 0});
    port.DrawBlendBands(-7, {0, 0, fx(1.0), fx(1.0)}, {fx(50.0), 0, fx(1.0), fx(1.0)}, {0, 0, 0},
                        {0, 0, 0});
    EXPECT_EQ(port.Count(10), 4);
}

TEST(DrawPortBlend, StepsAreLimitedByTheDeviceMovement) {
    const struct {
        int32_t steps;
        Box end;
        Fixed scale;
        int32_t bands;
    } cases[] = {
        {255, {fx(10.0), 0, fx(10.0), fx(10.0)}, kFixedOne, 11},  // 10 pixels
        {255, {fx(10.0), 0, fx(10.0), fx(10.0)}, fx(2.0), 6},     // 5 pixels
        {255, {0, 0, fx(10.0), fx(17.0)}, kFixedOne, 8},          // the bottom moves 7
        {255, {0, fx(-3.0), fx(10.0), fx(13.0)}, kFixedOne, 4},   // the top moves -3
        {5, {fx(10.0), 0, fx(10.0), fx(10.0)}, kFixedOne, 5},
        // Only the horizontal scale counts, in both directions.
        {255, {0, fx(10.0), fx(10.0), fx(10.0)}, fx(0.5), 21},
    };
    for (const auto& c : cases) {
        Port port({0, 0, c.scale, kFixedOne, kFixedOne});
        port.DrawBlendBands(c.steps, {0, 0, fx(10.0), fx(10.0)}, c.end, {0, 0, 0}, {0, 0, 0});
        EXPECT_EQ(port.Count(10), c.bands) << c.steps << " " << c.scale;
    }
}

TEST(DrawPortBlend, BandsRunFromStartToEndInRectangleAndColour) {
    Port port;
    port.DrawBlendBands(3, {0, 0, fx(10.0), fx(10.0)}, {fx(10.0), fx(20.0), fx(30.0), fx(40.0)},
                        {0, 255, 10}, {255, 0, 13});
    EXPECT_EQ(port.Lines(),
              (std::vector<std::string>{band("{0 0 10 10}->[0 0 10 10]", 0, 255, 10),
                                        band("{5 10 20 25}->[5 10 25 35]", 127, 128, 11),
                                        band("{10 20 30 40}->[10 20 40 60]", 255, 0, 13)}));
    // Four steps: t = 1/3 and 2/3 as 16.16 fractions, colours truncating
    // toward zero.
    port.ClearLog();
    port.DrawBlendBands(4, {0, 0, fx(1.0), fx(1.0)}, {fx(30.0), 0, fx(1.0), fx(1.0)}, {100, 0, 0},
                        {0, 100, 0});
    const std::vector<std::string> lines = port.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], band("{9.999847412109375 0 1 1}->[10 0 11 1]", 67, 33, 0));
    EXPECT_EQ(lines[2], band("{19.99969482421875 0 1 1}->[20 0 21 1]", 34, 66, 0));
}

TEST(DrawPortBlend, HostileRectanglesStayWithinTheRange) {
    // Document values at the ends of the range: the edge movements wrap as
    // 32-bit values and the band count stays bounded.
    Port port;
    port.DrawBlendBands(1000, {kFixedMin, 0, 0, 0}, {kFixedMax, kFixedMin, kFixedMax, kFixedMax},
                        {0, 0, 0}, {255, 255, 255});
    EXPECT_EQ(port.Count(10), 1000);
    port.ClearLog();
    port.DrawBlendBands(INT32_MAX, {0, 0, 0, 0}, {kFixedMax, 0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(port.Count(10), 32769);
}

}  // namespace
}  // namespace dsq
