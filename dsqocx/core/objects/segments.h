// Path segments: lines, polylines, elliptical arcs, cubic curves, chains of
// curves and the breaks between sub-paths. Each is a page object of its own
// tag that stands alone on a page (stroked with the current pen) or is an
// element of a path. Segments list their outline as device points through
// a placement, curves flattened (core/objects/flatten.cpp).
#ifndef DSQ_CORE_OBJECTS_SEGMENTS_H
#define DSQ_CORE_OBJECTS_SEGMENTS_H

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/model/object.h"
#include "core/objects/objectframe.h"

namespace dsq {

// A growing list of device points, x, y, x, y, ... as 32-bit values, and
// the budget of points that flattening may still spend. Every appended
// point and every step that ends a piece of curve spends one; once the
// budget is spent, curves end as straight lines to their end points.
class DevicePointArrayC {
  public:
    static constexpr uint32_t kPointBudget = 4194304;

    void Append(const Point& p) {
        values.push_back(p.x);
        values.push_back(p.y);
        if (budget != 0) --budget;
    }
    // Appends the point unless it equals the last one.
    void AppendNew(const Point& p) {
        const size_t n = values.size();
        if (n >= 2 && values[n - 2] == p.x && values[n - 1] == p.y) return;
        values.push_back(p.x);
        values.push_back(p.y);
    }
    size_t Count() const { return values.size() / 2; }

    std::vector<int32_t> values;
    uint32_t budget = kPointBudget;
};

// The device pixel of a page point: origin + FixedRound(FixedDiv(v,
// scale)) per axis, held to the 32-bit range.
inline int32_t PlaceValue(Fixed v, Fixed scale, int32_t origin) {
    const int64_t d = int64_t{FixedRound(FixedDiv(v, scale))} + origin;
    return static_cast<int32_t>(d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : d);
}
inline Point PlacePoint(const PagePlacement& placement, const Point& page) {
    return {PlaceValue(page.x, placement.scaleX, placement.originX),
            PlaceValue(page.y, placement.scaleY, placement.originY)};
}

// Appends the flattened cubic curve p0, c1, c2, p3 after its start (which
// the caller has appended): device points of the placement, each dropped
// when it repeats the last point. The tolerance is in device pixels, at
// least 1. With a clip rectangle (page units), pieces that start outside it
// and whose control box does not meet it become straight lines.
void FlattenCurve(const Point& p0, const Point& c1, const Point& c2, const Point& p3,
                  int32_t tolerance, const PagePlacement& placement, DevicePointArrayC& out,
                  const Box* clip);

class SegmentObjectI : public ContentObjectI {
  public:
    // The first and the last point (a break has none and answers 0, 0).
    virtual Point GetStartPoint() const = 0;
    virtual Point GetEndPoint() const = 0;
    // Appends the outline's device points; see FlattenCurve.
    virtual void AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                                    DevicePointArrayC& out, const Box* clip) const = 0;
    // Bytes of the document record, the tag excluded.
    virtual uint32_t RecordSize() const = 0;
};

// Whether two points are the same: both coordinates equal.
inline bool PointsEqual(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

class LineSegmentC : public SegmentObjectI {
  public:
    LineSegmentC() { classTag = kTagLine; }
    LineSegmentC(const Point& start, const Point& end);
    LineSegmentC(const LineSegmentC&) = default;

    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    ObjectC* Clone() const override;
    // Draws a line with the port's line state when the bounds, widened by
    // half the pen width, meet the port's page clip rectangle.
    void Draw(DrawPortI& port) override;
    void GetBounds(Box& bounds) const override;
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    void Transform(const TransformC& transform) override;
    Point GetStartPoint() const override { return start; }
    Point GetEndPoint() const override { return end; }
    void AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                            DevicePointArrayC& out, const Box* clip) const override;
    uint32_t RecordSize() const override { return 16; }

    // Draw with a pen of the width (16.16 page units) as the pen.
    void DrawWithPenWidth(DrawPortI& port, Fixed penWidth);

    Point start{0, 0};
    Point end{0, 0};
};

// The width of the port's line state; 0 for the stock and colour pens.
Fixed LineStateWidth(const DrawPortI& port);

// Bounds grown by width / 2 (integer division) on every side.
Box WidenBounds(const Box& bounds, Fixed width);

class PolylineSegmentC : public SegmentObjectI {
  public:
    PolylineSegmentC() { classTag = kTagPolyline; }
    // Copies count points.
    PolylineSegmentC(int32_t count, const Point* points);
    PolylineSegmentC(const PolylineSegmentC&) = default;

    // The points in either stored form, with the owner's grid steps.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    ObjectC* Clone() const override;
    // A polyline through the points, with its bounds.
    void Draw(DrawPortI& port) override;
    void GetBounds(Box& bounds) const override;
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    void Transform(const TransformC& transform) override;
    Point GetStartPoint() const override;
    Point GetEndPoint() const override;
    void AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                            DevicePointArrayC& out, const Box* clip) const override;
    uint32_t RecordSize() const override;

    // Takes a line that starts or ends at one of the polyline's ends; 1 when
    // it joined, 0 otherwise (also when the polyline would outgrow a record).
    int32_t JoinLine(const LineSegmentC& line);
    // Takes the points of another polyline that meets one of its ends.
    int32_t JoinPolyline(const PolylineSegmentC& other);

    int32_t Count() const { return static_cast<int32_t>(points.size()); }
    // Marks the cached bounds stale after the points changed.
    void PointsChanged() { boundsValid_ = false; }

    std::vector<Point> points;

  private:
    mutable Box bounds_{0, 0, 0, 0};
    mutable bool boundsValid_ = false;
};

class ArcSegmentC : public SegmentObjectI {
  public:
    ArcSegmentC() { classTag = kTagArc; }
    ArcSegmentC(const ArcSegmentC&) = default;

    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    ObjectC* Clone() const override;
    // The arc of the ellipse from the start to the end direction.
    void Draw(DrawPortI& port) override;
    // The ellipse rectangle.
    void GetBounds(Box& bounds) const override;
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    // Maps the points and the rectangle's corners; a rectangle that stops
    // being axis-parallel becomes {0, 0, 0, 0}.
    void Transform(const TransformC& transform) override;
    Point GetStartPoint() const override { return start; }
    Point GetEndPoint() const override { return end; }
    // Nothing: arcs give no device points.
    void AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                            DevicePointArrayC& out, const Box* clip) const override;
    uint32_t RecordSize() const override { return 32; }

    // The rectangle of the full ellipse; the points give directions from
    // its centre.
    Box ellipse{0, 0, 0, 0};
    Point start{0, 0};
    Point end{0, 0};
};

class CurveSegmentC : public SegmentObjectI {
  public:
    CurveSegmentC() { classTag = kTagCurve; }
    CurveSegmentC(const Point& start, const Point& end, const Point& control1,
                  const Point& control2);
    CurveSegmentC(const CurveSegmentC&) = default;

    // Start, end, first control, second control.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    ObjectC* Clone() const override;
    // The outline through the port's device points (slot 27).
    void Draw(DrawPortI& port) override;
    // The box of the four points.
    void GetBounds(Box& bounds) const override;
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    void Transform(const TransformC& transform) override;
    Point GetStartPoint() const override { return start; }
    Point GetEndPoint() const override { return end; }
    // The start, then the flattened curve.
    void AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                            DevicePointArrayC& out, const Box* clip) const override;
    uint32_t RecordSize() const override { return 32; }

    Point start{0, 0};
    Point end{0, 0};
    Point control1{0, 0};
    Point control2{0, 0};
};

// Ends one sub-path of a path; stored as the byte 0x7E, or as its tag alone.
class SubpathBreakC : public SegmentObjectI {
  public:
    SubpathBreakC() { classTag = kTagSubpathBreak; }
    SubpathBreakC(const SubpathBreakC&) = default;

    // Takes one byte; any byte but 0x7E is given back to the stream.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    ObjectC* Clone() const override;
    // {0, 0, 0, 0}.
    void GetBounds(Box& bounds) const override;
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    void Transform(const TransformC& transform) override;
    Point GetStartPoint() const override { return {0, 0}; }
    Point GetEndPoint() const override { return {0, 0}; }
    void AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                            DevicePointArrayC& out, const Box* clip) const override;
    uint32_t RecordSize() const override { return 1; }
};

// Curves end to end: the start, then the first control, second control and
// end of each curve; 3n + 1 points for n curves, one point for none.
class CurveChainSegmentC : public SegmentObjectI {
  public:
    CurveChainSegmentC();
    // The chain of one curve.
    explicit CurveChainSegmentC(const CurveSegmentC& curve);
    CurveChainSegmentC(const CurveChainSegmentC&) = default;

    // An i16 curve count (negative is an invalid file), then 3n + 1 points.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    ObjectC* Clone() const override;
    // Offers the chain to the port (slot 28); when the port declines, each
    // curve whose bounds meet the page clip rectangle goes to slot 27.
    void Draw(DrawPortI& port) override;
    void GetBounds(Box& bounds) const override;
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    void Transform(const TransformC& transform) override;
    Point GetStartPoint() const override { return points.front(); }
    Point GetEndPoint() const override { return points.back(); }
    // For each curve its start, then the flattened curve.
    void AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                            DevicePointArrayC& out, const Box* clip) const override;
    uint32_t RecordSize() const override { return 24 * static_cast<uint32_t>(curveCount) + 10; }

    // Appends a curve that starts at the chain's end; 1 when it did, 0
    // otherwise (also when the chain would outgrow a record).
    int32_t AppendCurve(const CurveSegmentC& curve);
    // Curve i as a segment of its own.
    CurveSegmentC GetCurve(int32_t i) const;

    int32_t curveCount = 0;
    // 3 * curveCount + 1 points.
    std::vector<Point> points;

  private:
    mutable Box bounds_{0, 0, 0, 0};
    mutable bool boundsValid_ = false;
};

}  // namespace dsq

#endif
