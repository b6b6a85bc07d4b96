// Writes the seed corpus of the page-object fuzz target into a folder: a
// page's device unit (8 bytes), then tagged objects, written by the core's
// own classes and by hand.
#include <cstdio>
#include <string>
#include <vector>

#include "core/model/docpage.h"
#include "core/objects/path.h"
#include "core/objects/region.h"
#include "core/objects/segments.h"
#include "core/objects/shapes.h"
#include "core/testsupport/dsqrecords.h"

using namespace dsq;
using namespace dsq::testsupport;

namespace {

// Builds page objects in memory, lets Seed turn them into bytes and saves each finished byte
// string as one file. A Seed starts with the unit and grows by chained calls, so the order of the
// calls is the order of the records in the file. Object has a class write itself, Record takes
// bytes made by hand, and both append to the same buffer. main writes the path and the areas
// twice, with a 300 dpi unit and with a zero unit. Coordinates are 16.16 fixed point: pt(10, 0.5)
// gives 655360 and 32768.
Point pt(double x, double y) {
    return {static_cast<Fixed>(x * 65536), static_cast<Fixed>(y * 65536)};
}

// The device unit, then the objects.
class Seed {
  public:
    // The unit goes into page_ as well as into the bytes, so the page handed to the objects
    // carries the same unit that stands at the front of the file.
    Seed(Fixed unitX, Fixed unitY) {
        page_.pageRecord.deviceUnitX = static_cast<uint32_t>(unitX);
        page_.pageRecord.deviceUnitY = static_cast<uint32_t>(unitY);
        bytes_.u32(page_.pageRecord.deviceUnitX).u32(page_.pageRecord.deviceUnitY);
    }
    // The object as its class writes it on the page.
    Seed& Object(uint16_t tag, GraphicObjectI& object) {
        // The owner is set on each call, before the write, so an object that goes into a second
        // Seed, as shapes does, gets that Seed's page first.
        object.SetOwner(&page_, 3);
        bytes_.u16(tag).bytes(Written(object));
        return *this;
    }
    Seed& Record(uint16_t tag, const Bytes& record) {
        bytes_.bytes(Tagged(tag, record));
        return *this;
    }
    // The reference is good only as long as the Seed: main uses it while the temporary Seed still
    // lives, and Areas::Data returns a copy.
    const Bytes& data() const { return bytes_.data(); }

  private:
    DocPageC page_;
    ByteBuilder bytes_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // 72 in 16.16 is 4718592; divided by 300 in whole numbers it gives 15728, about 0.24.
    const Fixed at300 = 0x480000 / 300;

    // A closed square, a break, an S curve and an arc.
    PathObjectC shapes;
    for (const auto& [a, b] :
         {std::pair{pt(10, 10), pt(110, 10)}, std::pair{pt(110, 10), pt(110, 110)},
          std::pair{pt(110, 110), pt(10, 110)}, std::pair{pt(10, 110), pt(10, 10)}}) {
        shapes.AddSegment(new LineSegmentC(a, b));
    }
    // The square ends at (10, 10) and the next curve starts at (200, 200), so the break keeps the
    // two apart.
    shapes.AddSegment(new SubpathBreakC);
    shapes.AddSegment(new CurveSegmentC(pt(200, 200), pt(300, 250), pt(250, 200), pt(250, 250)));
    shapes.AddSegment(new CurveSegmentC(pt(300, 250), pt(400, 200), pt(350, 300), pt(380, 180)));
    auto* arc = new ArcSegmentC;
    // The box starts at (400, 0) and is 50 wide and 30 high, so the start (450, 15) is the middle
    // of its right side and the end (425, 0) the middle of the side at y 0.
    arc->ellipse = {pt(400, 0).x, 0, pt(50, 0).x, pt(30, 0).x};
    arc->start = pt(450, 15);
    arc->end = pt(425, 0);
    shapes.AddSegment(arc);

    // The vector dies at the end of this declaration, so its points can be read only during
    // construction; the 4 must match their number.
    PolylineSegmentC zigzag(
        4, std::vector<Point>{pt(1, 1), pt(50, 80), pt(100, 2), pt(150, 90)}.data());
    // The control points lie crosswise, x 200 for the end at 0 and x -100 for the end at 100, so
    // the curve crosses itself at x 50.
    CurveSegmentC loop(pt(0, 0), pt(100, 0), pt(200, 300), pt(-100, 300));
    LineSegmentC dot(pt(5, 5), pt(5, 5));

    // An L-shaped region, every closed shape, a dot and blends of two kinds.
    struct Areas {
        Bytes Data(Fixed unit) {
            Seed seed(unit, unit);
            // The region is laid out in whole device units. A zero unit would collapse it to a
            // point, so one whole fixed-point unit takes its place there, while the seed keeps the
            // zero.
            const Fixed u = unit == 0 ? kFixedOne : unit;
            RegionBand* bands[2] = {NewRegionBand(2, 10 * u, 30 * u),
                                    NewRegionBand(2, 30 * u, 110 * u)};
            // The upper band spans x 10 to 110 and the lower one only 10 to 30, which makes the L;
            // the box below starts at 10 and is 100 wide and high, so it ends at 110 too.
            bands[0]->X()[0] = 10 * u, bands[0]->X()[1] = 110 * u;
            bands[1]->X()[0] = 10 * u, bands[1]->X()[1] = 30 * u;
            const RegionBand* const held[2] = {bands[0], bands[1]};
            RegionObjectC region({10 * u, 10 * u, 100 * u, 100 * u}, held);
            // Data made the bands and frees them itself once the region is built; bands and held
            // must not be used after this.
            FreeRegionBand(bands[0]);
            FreeRegionBand(bands[1]);
            PolygonObjectC polygon;
            polygon.SetPoints({pt(0, 0), pt(40, 5), pt(20, 30), pt(30, -10)});
            HiddenEdgePolygonC hidden;
            hidden.SetPoints({pt(0, 0), pt(10, 0), pt(10, 10), pt(5, 15), pt(0, 10)});
            hidden.hiddenEdges = {1, 4};
            RectangleObjectC rect;
            rect.rect = {pt(5, 0).x, pt(6, 0).x, pt(50, 0).x, pt(20, 0).x};
            EllipseObjectC ellipse;
            ellipse.rect = rect.rect;
            RoundRectObjectC round;
            round.rect = rect.rect;
            round.start = pt(4, 3);
            PieObjectC pie;
            pie.rect = rect.rect;
            pie.start = pt(60, 10);
            pie.end = pt(5, 30);
            ChordObjectC chord;
            chord.rect = rect.rect;
            // The chord takes the pie's two points in reverse order, so the same box is seen with
            // both directions.
            chord.start = pie.end;
            chord.end = pie.start;
            DotObjectC dot;
            dot.position = pt(7, 8);
            dot.colour = {10, 20, 30};
            BlendObjectC blend;
            blend.steps = 8;
            blend.startRect = rect.rect;
            blend.endRect = {pt(100, 0).x, pt(6, 0).x, pt(5, 0).x, pt(20, 0).x};
            blend.endColour = {0, 0, 255};
            BlendObjectC other;
            other.kind = 2;
            other.otherBody = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            return seed.Object(kTagRegion, region)
                .Object(kTagPolygon, polygon)
                .Object(kTagHiddenEdgePolygon, hidden)
                .Object(kTagRectangle, rect)
                .Object(kTagEllipse, ellipse)
                .Object(kTagRoundRect, round)
                .Object(kTagPie, pie)
                .Object(kTagChord, chord)
                .Object(kTagDot, dot)
                .Object(kTagBlend, blend)
                .Object(kTagBlend, other)
                .data();
        }
    } areas;

    const Bytes withMode =
        PathRecord({0, 0, pt(100, 0).x, pt(100, 0).x})
            .Element(0xFFFF, LineRecord(pt(0, 0), pt(100, 0)))
            .Element(0xFF4A, {0x06})
            .Element(0xFFFB, BreakRecord(false))
            .Element(0xFFFC, CurveRecord(pt(0, 0), pt(100, 100), pt(100, 0), pt(0, 100)))
            .WithoutLength();
    // Seven points are one start and three for each of two curves, which meet at (100, 50). The
    // one-point chain saved below is the same form with no curve at all.
    const Bytes chain = CurveChainRecord(
        {pt(0, 0), pt(50, 0), pt(50, 50), pt(100, 50), pt(150, 50), pt(150, 0), pt(200, 0)});

    // The chain stops at the first file that cannot be saved, so later seeds are then missing and
    // the exit code is 1. The far curve runs from -30000 to 30000: each end fits 32-bit fixed
    // point, but their distance of 60000 does not.
    const bool ok =
        SaveSeed(folder, "path-shapes-300dpi", Seed(at300, at300).Object(0xFF43, shapes).data()) &&
        SaveSeed(folder, "path-shapes-no-unit", Seed(0, 0).Object(0xFF43, shapes).data()) &&
        SaveSeed(folder, "path-without-length",
                 Seed(at300, at300).Record(0xFFE9, withMode).data()) &&
        SaveSeed(folder, "segments-in-a-row",
                 Seed(at300, at300 * 2)
                     .Object(0xFFFE, zigzag)
                     .Object(0xFFFC, loop)
                     .Object(0xFFFF, dot)
                     .Record(0xFFFA, chain)
                     .Record(0xFFFA, CurveChainRecord({pt(7, 7)}))
                     .Record(0xFFFB, BreakRecord())
                     .Record(0xFFFE, CompactPointList({10, 12, 7}, {0, -1, 3}))
                     .data()) &&
        SaveSeed(folder, "far-curve",
                 Seed(kFixedOne, kFixedOne)
                     .Record(0xFFFC, CurveRecord(pt(-30000, -30000), pt(30000, 30000),
                                                 pt(30000, -30000), pt(-30000, 30000)))
                     .data()) &&
        SaveSeed(folder, "areas-300dpi", areas.Data(at300)) &&
        SaveSeed(folder, "areas-no-unit", areas.Data(0));
    return ok ? 0 : 1;
}
