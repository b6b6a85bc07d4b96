// Scan conversion of the shapes' polygons: the two-sided scanner gives the
// general scanner's spans, and shapes far larger than the device give the
// pixels they always gave, for little work.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "gditest.h"
#include "outline.h"
#include "scan.h"

namespace {

using namespace win;
using namespace win::gdi;
using namespace gditest;

constexpr double kPi = std::numbers::pi;

struct Row {
    int y;
    std::vector<Span> spans;
    friend bool operator==(const Row&, const Row&) = default;
};

std::vector<Row> generalRows(const Polygons& polys, int rule, const QRect& box) {
    std::vector<Row> rows;
    PolygonScanner scanner(polys, rule, box.left(), box.top(), box.right() + 1, box.bottom() + 1);
    int y0, y1;
    const std::vector<Span>* spans;
    while (scanner.next(&y0, &y1, &spans))
        for (int y = y0; y < y1; ++y) rows.push_back({y, *spans});
    return rows;
}

std::vector<Row> eachSpanRows(const Polygons& polys, int rule, const QRect& box) {
    std::vector<Row> rows;
    eachSpan(polys, rule, box.left(), box.top(), box.right() + 1, box.bottom() + 1,
             [&](int y, int x0, int x1) {
                 if (rows.empty() || rows.back().y != y) rows.push_back({y, {}});
                 rows.back().spans.push_back({x0, x1});
             });
    return rows;
}

// The centre lines the shapes draw in a box l, t, r, b, inset as a pen of
// that width would be.
struct BoxShape {
    const char* name;
    int l, t, r, b;
    double inset;
};

std::vector<PointF> ellipseOf(const BoxShape& s) {
    const double cx = (s.l + s.r) / 2.0, cy = (s.t + s.b) / 2.0;
    const double a = std::max((s.r - s.l) / 2.0 - s.inset, 0.0);
    const double b = std::max((s.b - s.t) / 2.0 - s.inset, 0.0);
    std::vector<PointF> p;
    addArc(p, cx, cy, a, b, 0, 2 * kPi);
    return p;
}

std::vector<PointF> roundRectOf(const BoxShape& s, double cw, double ch) {
    const double i = s.inset;
    const double l = s.l + i, t = s.t + i, r = std::max(s.r - i, l), b = std::max(s.b - i, t);
    const double rx = std::clamp(cw / 2 - i, 0.0, (r - l) / 2);
    const double ry = std::clamp(ch / 2 - i, 0.0, (b - t) / 2);
    const double q = kPi / 2;
    std::vector<PointF> p;
    addArc(p, r - rx, t + ry, rx, ry, q, 0);
    addArc(p, r - rx, b - ry, rx, ry, 0, -q);
    addArc(p, l + rx, b - ry, rx, ry, -q, -2 * q);
    addArc(p, l + rx, t + ry, rx, ry, 2 * q, q);
    return p;
}

std::vector<PointF> arcOf(const BoxShape& s, double t0, double t1, bool pie) {
    const double cx = (s.l + s.r) / 2.0, cy = (s.t + s.b) / 2.0;
    const double a = std::max((s.r - s.l) / 2.0 - s.inset, 0.0);
    const double b = std::max((s.b - s.t) / 2.0 - s.inset, 0.0);
    std::vector<PointF> p;
    if (pie) p.push_back({cx, cy});
    addArc(p, cx, cy, a, b, t0, t1);
    return p;
}

TEST(TwoSidedScan, GivesTheGeneralScannersSpans) {
    // Odd and even sizes; insets of the one-pixel pen, of inside frames 2..5
    // wide, and of no pen (the box one smaller is passed as its own shape).
    const std::vector<BoxShape> boxes = {
        {"tiny", 3, 3, 5, 4, 0.5},          {"odd", 2, 3, 13, 10, 0.5},
        {"even", 1, 1, 17, 13, 0.5},        {"frame2", 0, 2, 20, 15, 1.0},
        {"frame3", 4, 1, 27, 30, 1.5},      {"frame4", -6, -3, 30, 21, 2.0},
        {"frame5", 5, 5, 46, 38, 2.5},      {"nopen", 7, 2, 40, 9, 0.5},
        {"thin", 3, 0, 4, 40, 0.5},         {"flat", 0, 9, 44, 10, 0.5},
        {"large", -50, -20, 350, 260, 0.5},
    };
    // Whole, cut through on every side, and beside the shape.
    const std::vector<QRect> clips = {QRect(-64, -64, 512, 512), QRect(4, 3, 9, 6),
                                      QRect(0, 6, 400, 3), QRect(200, -30, 5, 400)};
    struct Shape {
        std::string name;
        std::vector<PointF> points;
        bool convex;
    };
    std::vector<Shape> shapes;
    for (const BoxShape& b : boxes) {
        const std::string n = b.name;
        shapes.push_back({n + " ellipse", ellipseOf(b), true});
        shapes.push_back({n + " roundrect", roundRectOf(b, 9, 6), true});
        shapes.push_back({n + " roundrect odd", roundRectOf(b, 15, 21), true});
        shapes.push_back({n + " pie", arcOf(b, 0.3, 0.3 + kPi / 2, true), true});
        shapes.push_back({n + " pie wide", arcOf(b, 2.0, 2.0 + 1.6 * kPi, true), false});
        shapes.push_back({n + " chord", arcOf(b, -1.0, 2.5, false), true});
        shapes.push_back({n + " chord wide", arcOf(b, 1.2, 1.2 + 1.7 * kPi, false), true});
    }
    // Not of one down side and one up side: left to the general scanner.
    shapes.push_back({"zigzag", {{0, 0}, {10, 8}, {20, 0}, {20, 20}, {0, 20}}, false});
    shapes.push_back({"star", {{10, 0}, {13, 18}, {0, 7}, {20, 7}, {7, 18}}, false});
    int twoSided = 0;
    for (const Shape& s : shapes) {
        for (const QRect& clip : clips) {
            const Polygons polys{s.points};
            const bool valid = MonotoneScanner(s.points, clip.left(), clip.top(), clip.right() + 1,
                                               clip.bottom() + 1)
                                   .valid();
            if (s.convex) {
                EXPECT_TRUE(valid) << s.name;
            }
            twoSided += valid;
            for (int rule : {ALTERNATE, WINDING})
                EXPECT_EQ(eachSpanRows(polys, rule, clip), generalRows(polys, rule, clip))
                    << s.name << " rule " << rule << " clip " << clip.x() << "," << clip.y();
        }
    }
    EXPECT_GT(twoSided, int(clips.size() * boxes.size() * 6));
    // The outlines of wide pens, whatever their polygons.
    for (int width = 2; width <= 5; ++width) {
        const std::vector<PointF> line = arcOf(boxes[5], 0.5, 4.0, false);
        const Polygons stroke = strokeOutline(line, false, width, LineStyle{});
        for (const QRect& clip : clips)
            EXPECT_EQ(eachSpanRows(stroke, WINDING, clip), generalRows(stroke, WINDING, clip))
                << "width " << width;
    }
}

}  // namespace

namespace {

// FNV-1a over a DC's pixels.
uint64_t hashOf(const Canvas& c) {
    uint64_t h = 1469598103934665603ull;
    for (COLORREF px : c.pixels()) {
        h ^= px;
        h *= 1099511628211ull;
    }
    return h;
}

// Shapes a million pixels across whose edges run through a 40 x 32 device.
constexpr int kR = 1000000, kD = 707107;  // kD: kR / sqrt 2
const std::vector<std::function<void(HDC)>> kHuge = {
    // The right end of an ellipse, by (20, 15).
    [](HDC dc) { Ellipse(dc, 20 - 2 * kR, 15 - kR, 21, 15 + kR); },
    // A circle through (20, 16) at 45 degrees.
    [](HDC dc) { Ellipse(dc, 20 - kD - kR, 16 - kD - kR, 20 - kD + kR, 16 - kD + kR); },
    // Its arc through the device, and the arc with its ends far away.
    [](HDC dc) {
        Arc(dc, 20 - kD - kR, 16 - kD - kR, 20 - kD + kR, 16 - kD + kR, 20 - kD, 16 - kD + kR,
            20 - kD + kR, 16 - kD);
    },
    // A pie centred on the device: its radials and fill.
    [](HDC dc) { Pie(dc, 20 - kR, 16 - kR, 20 + kR, 16 + kR, 40, 0, 0, 32); },
    // A chord through the centre of the device.
    [](HDC dc) { Chord(dc, 20 - kR, 16 - kR, 20 + kR, 16 + kR, 0, 0, 40, 32); },
    // A long rounded rectangle with a small corner, and one all corner.
    [](HDC dc) { RoundRect(dc, -kR, -8, 30, kR, 60, 60); },
    [](HDC dc) { RoundRect(dc, 20 - 2 * kR, 15 - kR, 21, 15 + kR, 4 * kR, 2 * kR); },
};

struct HugeCase {
    const char* name;
    int penStyle, penWidth;
    uint64_t pinned;  // the pixels as drawn before arcs were cut to the device
};

TEST(HugeShapes, DrawTheSamePixelsOnASmallDevice) {
    const HugeCase cases[] = {
        {"solid", PS_SOLID, 1, 0x9eece8efe4d0531ull},
        {"null pen", PS_NULL, 1, 0x768553fd7d9bf0dull},
        {"dashed", PS_DASH, 1, 0x8633e84914033d8ull},
        {"wide", PS_SOLID, 3, 0x32dc4aca5c093020ull},
        {"wide even", PS_SOLID, 6, 0x9337635605e3d279ull},
        {"inside frame", PS_INSIDEFRAME, 5, 0xb967160ab5675a23ull},
    };
    for (const HugeCase& c : cases) {
        uint64_t hash = 0;
        for (size_t k = 0; k < kHuge.size(); ++k) {
            Canvas small(40, 32);
            Canvas large(160, 96);
            for (Canvas* canvas : {&small, &large}) {
                Owned<HPEN> pen(CreatePen(c.penStyle, c.penWidth, RGB(0, 0, 0)));
                Owned<HBRUSH> brush(CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0)));
                Selected p(*canvas, pen.h), b(*canvas, brush.h);
                kHuge[k](*canvas);
            }
            const std::vector<COLORREF> s = small.pixels(), l = large.pixels();
            for (int y = 0; y < small.height; ++y)
                for (int x = 0; x < small.width; ++x)
                    ASSERT_EQ(s[size_t(y * small.width + x)], l[size_t(y * large.width + x)])
                        << c.name << " shape " << k << " at " << x << "," << y;
            hash = hash * 31 + hashOf(small);
            if (std::getenv("DUMP")) {
                for (int y = 0; y < small.height; ++y) {
                    for (int x = 0; x < small.width; ++x) {
                        const COLORREF v = s[size_t(y * small.width + x)];
                        putchar(v == RGB(255, 255, 255) ? '.' : v == 0 ? '#' : 'o');
                    }
                    putchar('\n');
                }
                putchar('\n');
            }
        }
        printf("%s %llx\n", c.name, (unsigned long long)hash);
        if (c.pinned != 0) {
            EXPECT_EQ(hash, c.pinned) << c.name;
        }
    }
}

// Arcs cut to a window keep a few of their points, in order, and the same
// interior within it.
TEST(HugeShapes, KeepOnlyTheArcPointsNearTheDevice) {
    struct Case {
        double cx, cy, a, b, t0, t1;
        QRect window;
        size_t kept;  // at most
    };
    const Case cases[] = {
        {20.0 - kD, 16.0 - kD, kR - 0.5, kR - 0.5, 0, 2 * kPi, QRect(0, 0, 40, 32), 1300},
        {-999990, 15, kR - 0.5, kR - 0.5, 0, 2 * kPi, QRect(0, 0, 40, 32), 1300},
        {20, 16, 3000, 1700, 0.3, 0.3 + 1.5 * kPi, QRect(-40, 1500, 300, 250), 1000},
        {20, 16, 3000, 1700, kPi / 2, 0, QRect(2900, -600, 300, 700), 1100},
        {500, 400, 2500, 2600, -kPi / 2, -kPi, QRect(-2100, 2000, 700, 900), 400},
    };
    for (const Case& c : cases) {
        std::vector<PointF> whole, cut;
        addArc(whole, c.cx, c.cy, c.a, c.b, c.t0, c.t1);
        addArc(cut, c.cx, c.cy, c.a, c.b, c.t0, c.t1, &c.window);
        EXPECT_LE(cut.size(), c.kept) << whole.size();
        size_t at = 0;  // each kept point is one of the whole arc's, in order
        for (const PointF& p : cut) {
            while (at < whole.size() && (whole[at].x != p.x || whole[at].y != p.y)) ++at;
            ASSERT_LT(at, whole.size());
        }
        EXPECT_EQ(whole.back().x, cut.back().x);
        EXPECT_EQ(whole.back().y, cut.back().y);
        std::vector<PointF> closedWhole{{c.cx, c.cy}}, closedCut{{c.cx, c.cy}};
        closedWhole.insert(closedWhole.end(), whole.begin(), whole.end());
        closedCut.insert(closedCut.end(), cut.begin(), cut.end());
        for (int rule : {ALTERNATE, WINDING}) {
            const std::vector<Row> expected = generalRows({closedWhole}, rule, c.window);
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(generalRows({closedCut}, rule, c.window), expected);
            EXPECT_EQ(eachSpanRows({closedCut}, rule, c.window), expected);
        }
    }
    std::vector<PointF> huge;
    addArc(huge, 20.0 - kD, 16.0 - kD, kR, kR, 0, 2 * kPi);
    EXPECT_EQ(huge.size(), 65537u);
}

}  // namespace
