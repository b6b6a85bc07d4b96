// The segment classes: records, swap records, bounds, device points,
// transforms, drawing and joins.
#include "core/objects/segments.h"

#include <algorithm>

#include "render/port/drawport.h"

namespace dsq {

namespace {

// Coordinates travel as unsigned 32-bit patterns and the cast gives the sign back: the word
// 0xFFFF0000 becomes -65536, which is -1.0 in 16.16 units.
void readPoint(InputStreamI& stream, Point& p) {
    uint32_t x = 0, y = 0;
    ReadU32(stream, x);
    ReadU32(stream, y);
    p = {static_cast<Fixed>(x), static_cast<Fixed>(y)};
}

void writePoint(OutputStreamI& stream, const Point& p) {
    WriteU32(stream, static_cast<uint32_t>(p.x));
    WriteU32(stream, static_cast<uint32_t>(p.y));
}

// The four words come in the order x, y, width, height, which must stay the order of writeBox. The
// cast restores negative values as in readPoint.
void readBox(InputStreamI& stream, Box& b) {
    uint32_t v[4] = {0, 0, 0, 0};
    for (uint32_t& x : v) ReadU32(stream, x);
    b = {static_cast<Fixed>(v[0]), static_cast<Fixed>(v[1]), static_cast<Fixed>(v[2]),
         static_cast<Fixed>(v[3])};
}

void writeBox(OutputStreamI& stream, const Box& b) {
    for (Fixed v : {b.x, b.y, b.width, b.height}) WriteU32(stream, static_cast<uint32_t>(v));
}

// The word is reinterpreted as signed, so 0xFFFF comes out as -1. Both callers test for a negative
// count before they size anything by it.
void readCount(InputStreamI& stream, int16_t& count) {
    uint16_t v = 0;
    ReadU16(stream, v);
    count = static_cast<int16_t>(v);
}

// The segment's own clone: a copy without an owner.
template <typename Segment>
ObjectC* cloneOf(const Segment& segment) {
    auto* copy = new Segment(segment);
    // The copy constructor brings the owner pointer along with everything else, so it has to be
    // cleared afterwards. Cached bounds are copied together with the points they describe and stay
    // right.
    copy->owner = nullptr;
    return copy;
}

// Valid cached bounds through a transform: mapped by their corners and kept
// while they stay axis-parallel.
void transformCachedBounds(const TransformC& transform, Box& bounds, bool& valid) {
    // A stale box has nothing worth mapping; the next GetBounds computes it from the points.
    if (!valid) return;
    Point corners[4];
    transform.TransformRect(bounds, corners);
    // When the mapped corners no longer form an axis-parallel rectangle, as after a rotation by 45
    // degrees, the flag goes false and the next GetBounds goes back to the points. This only works
    // if the caller puts the points through the same transform.
    valid = PolygonBoxIfRect(4, corners, bounds);
}

// The swap record of a segment without a point list: the owner, then the
// document record.
void readPlainBody(SegmentObjectI& segment, InputStreamI& stream) {
    // The owner comes first because writePlainBody stores it first; the rest is exactly what the
    // segment's own Read takes.
    segment.owner = ReadOwnerRef(stream);
    segment.Read(stream);
}

void writePlainBody(SegmentObjectI& segment, OutputStreamI& stream) {
    WriteOwnerRef(stream, segment.owner);
    segment.Write(stream);
}

// The swap record of a point list: i16 count, the cached bounds, i16
// bounds-valid flag, the points as they lie.
void writePointsBody(OutputStreamI& stream, const DocPageC* owner, int16_t count, const Box& bounds,
                     bool valid, const std::vector<Point>& points) {
    WriteOwnerRef(stream, owner);
    // The count is not always the number of points: a curve chain passes its curve count, so 2
    // goes with 7 points. The reader derives the number of points from it.
    WriteU16(stream, static_cast<uint16_t>(count));
    writeBox(stream, bounds);
    WriteU16(stream, valid ? 1 : 0);
    WritePoints(stream, points.data(), static_cast<uint32_t>(points.size()));
}

// Reads it back; pointCount(count) is the number of stored points.
template <typename PointCount>
void readPointsBody(InputStreamI& stream, DocPageC*& owner, int16_t& count, Box& bounds,
                    bool& valid, std::vector<Point>& points, PointCount pointCount) {
    owner = ReadOwnerRef(stream);
    readCount(stream, count);
    // This must come before the count is widened to unsigned: -1 would turn into 4294967295
    // points.
    if (count < 0) ThrowInvalidFile();
    readBox(stream, bounds);
    uint16_t flag = 0;
    ReadU16(stream, flag);
    valid = flag != 0;
    ReadPoints(stream, pointCount(static_cast<uint32_t>(count)), points);
}

}  // namespace

Fixed LineStateWidth(const DrawPortI& port) {
    // Until the pen resources exist every line state is a stock or colour
    // pen, one pixel wide.
    (void)port;
    return 0;
}

Box WidenBounds(const Box& bounds, Fixed width) {
    // Halving first keeps the growth even on both sides. With width 5 the half is 2, so {10, 10,
    // 20, 20} becomes {8, 8, 24, 24}: the size grows by 4, not 5.
    const Fixed half = width / 2;
    return {WrapSub(bounds.x, half), WrapSub(bounds.y, half), WrapAdd(bounds.width, 2 * half),
            WrapAdd(bounds.height, 2 * half)};
}

// The port takes a segment's outline at the tolerance of one pixel.
Point* DrawPortI::GetPathDevicePoints(SegmentObjectI& object, int32_t& count, const Box& clip) {
    // A new array for each call gives each outline the full point budget. Segments that append
    // nothing, such as arcs and breaks, leave it empty.
    DevicePointArrayC values;
    object.AppendDevicePoints(1, placement, values, &clip);
    return CopyDevicePoints(values.values, count);
}

// Lines.

LineSegmentC::LineSegmentC(const Point& from, const Point& to) : start(from), end(to) {
    classTag = kTagLine;
}

void LineSegmentC::Read(InputStreamI& stream) {
    readPoint(stream, start);
    readPoint(stream, end);
}

void LineSegmentC::Write(OutputStreamI& stream) {
    writePoint(stream, start);
    writePoint(stream, end);
}

ObjectC* LineSegmentC::Clone() const {
    return cloneOf(*this);
}

void LineSegmentC::Draw(DrawPortI& port) {
    DrawWithPenWidth(port, LineStateWidth(port));
}

void LineSegmentC::DrawWithPenWidth(DrawPortI& port, Fixed penWidth) {
    Box bounds;
    GetBounds(bounds);
    // The test uses the widened box, so a line just outside the clip is still drawn when its
    // stroke reaches in. The port gets the unwidened end points.
    if (BoxesMeet(WidenBounds(bounds, penWidth), port.pageClip)) port.DrawLine(start, end);
}

void LineSegmentC::GetBounds(Box& bounds) const {
    const Point both[2] = {start, end};
    PointsBounds(2, both, bounds);
}

void LineSegmentC::ReadBody(InputStreamI& stream) {
    readPlainBody(*this, stream);
}

void LineSegmentC::WriteBody(OutputStreamI& stream) {
    writePlainBody(*this, stream);
}

uint32_t LineSegmentC::ObjectSize() const {
    return sizeof(LineSegmentC);
}

void LineSegmentC::Transform(const TransformC& transform) {
    transform.TransformPoint(start, start);
    transform.TransformPoint(end, end);
}

void LineSegmentC::AppendDevicePoints(int32_t, const PagePlacement& placement,
                                      DevicePointArrayC& out, const Box*) const {
    // A line needs no flattening, so tolerance and clip play no part. Append keeps repeats: two
    // points come out even when both ends fall on the same pixel.
    out.Append(PlacePoint(placement, start));
    out.Append(PlacePoint(placement, end));
}

// Polylines.

PolylineSegmentC::PolylineSegmentC(int32_t count, const Point* list)
    : points(list, list + std::max(count, 0)) {
    // A negative count was clamped to zero above, so it gives an empty polyline.
    classTag = kTagPolyline;
}

void PolylineSegmentC::Read(InputStreamI& stream) {
    // The owner takes part in decoding the points, so it must be set before Read is called.
    ReadPointList(stream, owner, points);
    // The cached box still describes the points just replaced.
    boundsValid_ = false;
}

void PolylineSegmentC::Write(OutputStreamI& stream) {
    WritePointList(stream, owner, points.data(), Count());
}

ObjectC* PolylineSegmentC::Clone() const {
    return cloneOf(*this);
}

void PolylineSegmentC::Draw(DrawPortI& port) {
    Box bounds;
    GetBounds(bounds);
    if (points.empty() || !BoxesMeet(bounds, port.pageClip)) return;
    port.DrawPolyline(points.data(), Count(), &bounds);
}

void PolylineSegmentC::GetBounds(Box& bounds) const {
    // The box is computed on the first request after a change and then kept. The points are
    // public, so code that edits them directly must call PointsChanged; otherwise Draw culls by
    // the old box and WriteBody stores it as valid.
    if (!boundsValid_) {
        PointsBounds(Count(), points.data(), bounds_);
        boundsValid_ = true;
    }
    bounds = bounds_;
}

void PolylineSegmentC::ReadBody(InputStreamI& stream) {
    int16_t count = 0;
    readPointsBody(stream, owner, count, bounds_, boundsValid_, points,
                   [](uint32_t n) { return n; });
}

void PolylineSegmentC::WriteBody(OutputStreamI& stream) {
    // Needs at most 32767 points, since the count narrows to i16. A stale box is written too, but
    // with flag 0, so it is computed afresh after reading.
    writePointsBody(stream, owner, static_cast<int16_t>(Count()), bounds_, boundsValid_, points);
}

uint32_t PolylineSegmentC::ObjectSize() const {
    // Each point takes 8 bytes, two 32-bit coordinates; spare vector capacity is not counted.
    return static_cast<uint32_t>(sizeof(PolylineSegmentC) + 8 * points.size());
}

void PolylineSegmentC::Transform(const TransformC& transform) {
    transform.TransformPoints(points.data(), Count());
    transformCachedBounds(transform, bounds_, boundsValid_);
}

Point PolylineSegmentC::GetStartPoint() const {
    return points.empty() ? Point{0, 0} : points.front();
}

Point PolylineSegmentC::GetEndPoint() const {
    return points.empty() ? Point{0, 0} : points.back();
}

void PolylineSegmentC::AppendDevicePoints(int32_t, const PagePlacement& placement,
                                          DevicePointArrayC& out, const Box*) const {
    for (const Point& p : points) out.Append(PlacePoint(placement, p));
}

uint32_t PolylineSegmentC::RecordSize() const {
    // The size depends on the owner as well as the count, so it can change when the polyline gets
    // another owner.
    return PointListSize(owner, Count());
}

int32_t PolylineSegmentC::JoinLine(const LineSegmentC& line) {
    // A join adds exactly one point, so the limit is checked before anything is changed.
    if (points.empty() || Count() >= kMaxStoredCount) return 0;
    // The back is tried before the front, and the shared point is never stored twice. With points
    // A, B, C, a line from C to A matches here first and gives the closed list A, B, C, A.
    if (PointsEqual(line.start, points.back())) {
        points.push_back(line.end);
    } else if (PointsEqual(line.end, points.back())) {
        // The line runs towards the polyline, so it is taken backwards and its start becomes the
        // new last point.
        points.push_back(line.start);
    } else if (PointsEqual(line.start, points.front())) {
        points.insert(points.begin(), line.end);
    } else if (PointsEqual(line.end, points.front())) {
        points.insert(points.begin(), line.start);
    } else {
        return 0;
    }
    boundsValid_ = false;
    return 1;
}

int32_t PolylineSegmentC::JoinPolyline(const PolylineSegmentC& other) {
    if (points.empty() || other.points.empty()) return 0;
    // The shared point is stored once, hence the minus one: 300 and 200 points make 499. The sum
    // is formed in 64 bits so it cannot overflow.
    if (int64_t{Count()} + other.Count() - 1 > kMaxStoredCount) return 0;
    // The other polyline is only read and stays as it was. It must not be this same object,
    // because a vector cannot insert a range of its own elements.
    const std::vector<Point>& o = other.points;
    if (PointsEqual(points.back(), o.front())) {
        // A, B with B, C gives A, B, C; the first point of the other list is skipped.
        points.insert(points.end(), o.begin() + 1, o.end());
    } else if (PointsEqual(points.back(), o.back())) {
        // Both lists end at the same point, so the other is appended in reverse: A, B with C, B
        // gives A, B, C.
        points.insert(points.end(), o.rbegin() + 1, o.rend());
    } else if (PointsEqual(points.front(), o.front())) {
        // Both lists start at the same point, so the other goes in front reversed, without its
        // first point: A, B with A, C, D gives D, C, A, B.
        points.insert(points.begin(), o.rbegin(), o.rend() - 1);
    } else if (PointsEqual(points.front(), o.back())) {
        // The other list ends where this one starts and goes in front as it lies, without its last
        // point: A, B with C, D, A gives C, D, A, B.
        points.insert(points.begin(), o.begin(), o.end() - 1);
    } else {
        return 0;
    }
    boundsValid_ = false;
    return 1;
}

// Arcs.

void ArcSegmentC::Read(InputStreamI& stream) {
    readBox(stream, ellipse);
    readPoint(stream, start);
    readPoint(stream, end);
}

void ArcSegmentC::Write(OutputStreamI& stream) {
    writeBox(stream, ellipse);
    writePoint(stream, start);
    writePoint(stream, end);
}

ObjectC* ArcSegmentC::Clone() const {
    return cloneOf(*this);
}

void ArcSegmentC::Draw(DrawPortI& port) {
    // The test takes the whole ellipse, so an arc may be passed on although the part it covers
    // lies outside the clip.
    if (BoxesMeet(ellipse, port.pageClip)) port.DrawArc(ellipse, start, end);
}

void ArcSegmentC::GetBounds(Box& bounds) const {
    bounds = ellipse;
}

void ArcSegmentC::ReadBody(InputStreamI& stream) {
    readPlainBody(*this, stream);
}

void ArcSegmentC::WriteBody(OutputStreamI& stream) {
    writePlainBody(*this, stream);
}

uint32_t ArcSegmentC::ObjectSize() const {
    return sizeof(ArcSegmentC);
}

void ArcSegmentC::Transform(const TransformC& transform) {
    transform.TransformPoint(start, start);
    transform.TransformPoint(end, end);
    Point corners[4];
    transform.TransformRect(ellipse, corners);
    // The result is not tested: unlike a cached box, the ellipse is the shape itself and there are
    // no points to compute it from again.
    PolygonBoxIfRect(4, corners, ellipse);
}

void ArcSegmentC::AppendDevicePoints(int32_t, const PagePlacement&, DevicePointArrayC&,
                                     const Box*) const {}

// Curves.

CurveSegmentC::CurveSegmentC(const Point& from, const Point& to, const Point& first,
                             const Point& second)
    : start(from), end(to), control1(first), control2(second) {
    classTag = kTagCurve;
}

void CurveSegmentC::Read(InputStreamI& stream) {
    // The record holds both ends before the controls, unlike a curve chain, where the controls lie
    // between the ends.
    readPoint(stream, start);
    readPoint(stream, end);
    readPoint(stream, control1);
    readPoint(stream, control2);
}

void CurveSegmentC::Write(OutputStreamI& stream) {
    writePoint(stream, start);
    writePoint(stream, end);
    writePoint(stream, control1);
    writePoint(stream, control2);
}

ObjectC* CurveSegmentC::Clone() const {
    return cloneOf(*this);
}

void CurveSegmentC::Draw(DrawPortI& port) {
    Box bounds;
    GetBounds(bounds);
    if (BoxesMeet(bounds, port.pageClip)) port.DrawPathOutline(*this, &bounds);
}

void CurveSegmentC::GetBounds(Box& bounds) const {
    // A cubic curve stays within the hull of its four points, so this box always encloses it,
    // though often not tightly. Culling by it cannot lose a visible curve.
    const Point four[4] = {start, end, control1, control2};
    PointsBounds(4, four, bounds);
}

void CurveSegmentC::ReadBody(InputStreamI& stream) {
    readPlainBody(*this, stream);
}

void CurveSegmentC::WriteBody(OutputStreamI& stream) {
    writePlainBody(*this, stream);
}

uint32_t CurveSegmentC::ObjectSize() const {
    return sizeof(CurveSegmentC);
}

void CurveSegmentC::Transform(const TransformC& transform) {
    for (Point* p : {&start, &end, &control1, &control2}) transform.TransformPoint(*p, *p);
}

void CurveSegmentC::AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                                       DevicePointArrayC& out, const Box* clip) const {
    // FlattenCurve appends only what follows the start and compares with the last point in the
    // list, so the start has to go in first.
    out.Append(PlacePoint(placement, start));
    FlattenCurve(start, control1, control2, end, tolerance, placement, out, clip);
}

// Sub-path breaks.

namespace {
constexpr uint8_t kSeparator = 0x7E;
}  // namespace

void SubpathBreakC::Read(InputStreamI& stream) {
    // At the end of the data the break is its tag alone.
    uint8_t byte = 0;
    if (stream.available != 0) {
        ReadU8(stream, byte);
    } else if (stream.Read(&byte, 1) != 1) {
        return;
    }
    // Any other byte belongs to whatever follows the break, so it must be returned or the next
    // read would start one byte late.
    if (byte != kSeparator) stream.PutBack(byte);
}

void SubpathBreakC::Write(OutputStreamI& stream) {
    // The byte is written even for a break that was read as its tag alone.
    WriteU8(stream, kSeparator);
}

ObjectC* SubpathBreakC::Clone() const {
    return cloneOf(*this);
}

void SubpathBreakC::GetBounds(Box& bounds) const {
    bounds = {0, 0, 0, 0};
}

void SubpathBreakC::ReadBody(InputStreamI& stream) {
    // The swap record carries no separator byte, so Read must not be called here.
    owner = ReadOwnerRef(stream);
}

void SubpathBreakC::WriteBody(OutputStreamI& stream) {
    WriteOwnerRef(stream, owner);
}

uint32_t SubpathBreakC::ObjectSize() const {
    return sizeof(SubpathBreakC);
}

void SubpathBreakC::Transform(const TransformC&) {}

void SubpathBreakC::AppendDevicePoints(int32_t, const PagePlacement&, DevicePointArrayC&,
                                       const Box*) const {}

// Curve chains.

CurveChainSegmentC::CurveChainSegmentC() : points(1, Point{0, 0}) {
    // The list holds one point even without curves, so GetStartPoint, GetEndPoint and AppendCurve
    // can use front and back untested. A new chain therefore accepts only a curve that starts at
    // 0, 0.
    classTag = kTagCurveChain;
}

CurveChainSegmentC::CurveChainSegmentC(const CurveSegmentC& curve)
    : curveCount(1), points{curve.start, curve.control1, curve.control2, curve.end} {
    classTag = kTagCurveChain;
}

void CurveChainSegmentC::Read(InputStreamI& stream) {
    int16_t n = 0;
    readCount(stream, n);
    if (n < 0) ThrowInvalidFile();
    // The points are read into a local list, so if reading throws, points and curveCount still
    // agree.
    std::vector<Point> read;
    ReadPoints(stream, 3 * static_cast<uint32_t>(n) + 1, read);
    points.swap(read);
    curveCount = n;
    boundsValid_ = false;
}

void CurveChainSegmentC::Write(OutputStreamI& stream) {
    // Only the curve count is stored. The record takes 2 + 8 * (3n + 1) bytes, the 24n + 10 of
    // RecordSize: 58 for two curves.
    WriteU16(stream, static_cast<uint16_t>(curveCount));
    WritePoints(stream, points.data(), static_cast<uint32_t>(points.size()));
}

ObjectC* CurveChainSegmentC::Clone() const {
    return cloneOf(*this);
}

CurveSegmentC CurveChainSegmentC::GetCurve(int32_t i) const {
    // Curve i starts at point 3i and shares its last point with the next curve: curve 1 uses
    // points 3 to 6. The index is not checked and must be below curveCount.
    const Point* p = &points[3 * static_cast<size_t>(i)];
    return CurveSegmentC(p[0], p[3], p[1], p[2]);
}

void CurveChainSegmentC::Draw(DrawPortI& port) {
    Box bounds;
    GetBounds(bounds);
    if (curveCount == 0 || !BoxesMeet(bounds, port.pageClip)) return;
    // A nonzero answer means the port has drawn the whole chain; drawing the curves as well would
    // paint it twice.
    if (port.DrawCurveChain(*this, &bounds)) return;
    for (int32_t i = 0; i < curveCount; ++i) {
        CurveSegmentC curve = GetCurve(i);
        // GetCurve returns a curve without the chain's owner, so it is set here. Draw then tests
        // each curve against the clip by itself.
        curve.owner = owner;
        curve.Draw(port);
    }
}

void CurveChainSegmentC::GetBounds(Box& bounds) const {
    if (!boundsValid_) {
        // A lone start point is not an outline, so the box is zero rather than one at that point.
        if (curveCount == 0) {
            bounds_ = {0, 0, 0, 0};
        } else {
            PointsBounds(static_cast<int32_t>(points.size()), points.data(), bounds_);
        }
        boundsValid_ = true;
    }
    bounds = bounds_;
}

void CurveChainSegmentC::ReadBody(InputStreamI& stream) {
    int16_t count = 0;
    std::vector<Point> read;
    readPointsBody(stream, owner, count, bounds_, boundsValid_, read,
                   [](uint32_t n) { return 3 * n + 1; });
    // Points and count are replaced together to keep the rule of 3 * curveCount + 1 points.
    points.swap(read);
    curveCount = count;
}

void CurveChainSegmentC::WriteBody(OutputStreamI& stream) {
    writePointsBody(stream, owner, static_cast<int16_t>(curveCount), bounds_, boundsValid_, points);
}

uint32_t CurveChainSegmentC::ObjectSize() const {
    return static_cast<uint32_t>(sizeof(CurveChainSegmentC) + 8 * points.size());
}

void CurveChainSegmentC::Transform(const TransformC& transform) {
    // Joints are stored once, so neighbouring curves still meet exactly after the transform.
    transform.TransformPoints(points.data(), static_cast<int32_t>(points.size()));
    transformCachedBounds(transform, bounds_, boundsValid_);
}

void CurveChainSegmentC::AppendDevicePoints(int32_t tolerance, const PagePlacement& placement,
                                            DevicePointArrayC& out, const Box* clip) const {
    for (int32_t i = 0; i < curveCount; ++i) {
        const Point* p = &points[3 * static_cast<size_t>(i)];
        // Append keeps repeats, so the start is listed even when the previous curve ended on the
        // same pixel. All curves draw on the one budget in out.
        out.Append(PlacePoint(placement, p[0]));
        FlattenCurve(p[0], p[1], p[2], p[3], tolerance, placement, out, clip);
    }
}

int32_t CurveChainSegmentC::AppendCurve(const CurveSegmentC& curve) {
    // Unlike JoinLine, this neither reverses the curve nor tries the chain's front. The points
    // must match exactly, without tolerance.
    if (curveCount >= kMaxStoredCount || !PointsEqual(points.back(), curve.start)) return 0;
    // The curve's start is already the chain's last point, so three points are added: one curve
    // has 4, two have 7.
    points.insert(points.end(), {curve.control1, curve.control2, curve.end});
    ++curveCount;
    boundsValid_ = false;
    return 1;
}

}  // namespace dsq
