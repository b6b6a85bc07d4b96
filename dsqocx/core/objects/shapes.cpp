// The closed shapes, the dot and the blend: records, bounds, transforms and
// drawing.
#include "core/objects/shapes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/exceptions.h"
#include "core/model/docpage.h"
#include "render/port/drawport.h"

namespace dsq {

namespace {

// The sixteen bits are read unsigned and then reinterpreted as signed, so 0xFFFF becomes -1. The
// point count and the blend body length rely on this to detect a negative value.
int16_t readI16(InputStreamI& stream) {
    uint16_t raw = 0;
    ReadU16(stream, raw);
    return static_cast<int16_t>(raw);
}

// The box by its mapped corners, {0, 0, 0, 0} when it is no longer
// axis-parallel.
Box mapBox(const TransformC& transform, const Box& box, bool* parallel = nullptr) {
    Point corners[4];
    transform.TransformRect(box, corners);
    Box out{0, 0, 0, 0};
    const bool ok = PolygonBoxIfRect(4, corners, out);
    if (parallel != nullptr) *parallel = ok;
    // A failed test discards whatever out holds. A caller that must tell failure from a genuinely
    // empty box asks through parallel.
    return ok ? out : Box{0, 0, 0, 0};
}

// Edges are summed in 64 bits because x + width can pass the 32-bit range. {0, 0, 10, 10} and {20,
// 5, 10, 10} give right 30 and bottom 15, hence {0, 0, 30, 15}. An empty box still counts through
// its position.
Box unionOf(const Box& a, const Box& b) {
    const int64_t left = std::min<int64_t>(a.x, b.x), top = std::min<int64_t>(a.y, b.y);
    const int64_t right = std::max(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    const int64_t bottom = std::max(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    return {static_cast<Fixed>(left), static_cast<Fixed>(top), static_cast<Fixed>(right - left),
            static_cast<Fixed>(bottom - top)};
}

}  // namespace

// Polygons.

PolygonObjectC::PolygonObjectC() {
    classTag = kTagPolygon;
}

void PolygonObjectC::SetPoints(std::vector<Point> p) {
    points = std::move(p);
    // The cached box belongs to the old points, so the next GetBounds must measure again. Code
    // that edits points directly gets no such reset.
    boundsValid_ = false;
}

void PolygonObjectC::Read(InputStreamI& stream) {
    ReadPointList(stream, owner, points);
    boundsValid_ = false;
}

void PolygonObjectC::Write(OutputStreamI& stream) {
    WritePointList(stream, owner, points.data(), Count());
}

// Unlike Read, this restores the cached box and its flag, so a valid box needs no recomputation.
// The count comes early but the points come last, the order WriteBody uses.
void PolygonObjectC::ReadBody(InputStreamI& stream) {
    owner = ReadOwnerRef(stream);
    const int16_t count = readI16(stream);
    // Must come before the cast below: -1 as uint32_t would ask for 4294967295 points.
    if (count < 0) ThrowInvalidFile();
    ReadBox(stream, bounds_);
    uint16_t flag = 0;
    ReadU16(stream, flag);
    boundsValid_ = flag != 0;
    ReadPoints(stream, static_cast<uint32_t>(count), points);
}

void PolygonObjectC::WriteBody(OutputStreamI& stream) {
    WriteOwnerRef(stream, owner);
    WriteU16(stream, static_cast<uint16_t>(Count()));
    WriteBox(stream, bounds_);
    WriteU16(stream, boundsValid_ ? 1 : 0);
    WritePoints(stream, points.data(), static_cast<uint32_t>(points.size()));
}

uint32_t PolygonObjectC::ObjectSize() const {
    // Each point adds 8 bytes to the fixed size, so a triangle adds 24. Spare vector capacity is
    // not counted.
    return static_cast<uint32_t>(sizeof(PolygonObjectC) + 8 * points.size());
}

ObjectC* PolygonObjectC::Clone() const {
    return new PolygonObjectC(*this);
}

void PolygonObjectC::Draw(DrawPortI& port) {
    Box bounds;
    GetBounds(bounds);
    if (points.empty() || !BoxesMeet(bounds, port.pageClip)) return;
    port.DrawPolygon(points.data(), Count(), &bounds);
}

void PolygonObjectC::GetBounds(Box& bounds) const {
    if (!boundsValid_) {
        PointsBounds(Count(), points.data(), bounds_);
        boundsValid_ = true;
    }
    bounds = bounds_;
}

// The points are mapped in place, and a valid cached box is mapped by its corners instead of being
// rebuilt. An invalid one is left for GetBounds to compute from the mapped points.
void PolygonObjectC::Transform(const TransformC& transform) {
    transform.TransformPoints(points.data(), Count());
    if (!boundsValid_) return;
    Point corners[4];
    transform.TransformRect(bounds_, corners);
    // The test result becomes the flag. After a 30 degree turn the corners form no axis-parallel
    // box, so the cache goes invalid and GetBounds measures the points again.
    boundsValid_ = PolygonBoxIfRect(4, corners, bounds_);
}

HiddenEdgePolygonC::HiddenEdgePolygonC() {
    classTag = kTagHiddenEdgePolygon;
}

// Needs points already filled, since every index is checked against their count. The old list is
// cleared first, so a count of 0 leaves no hidden edges.
void HiddenEdgePolygonC::readEdges(InputStreamI& stream) {
    hiddenEdges.clear();
    uint16_t m = 0;
    ReadU16(stream, m);
    if (m == 0) return;
    const bool bytes = m < 256;
    // The entry width follows the count: 255 entries take 255 bytes, 256 take 512. The whole list
    // is required before the vector is sized.
    RequireBytes(stream, bytes ? m : 2 * uint64_t{m});
    hiddenEdges.resize(m);
    for (uint16_t& e : hiddenEdges) {
        if (bytes) {
            e = ReadU8(stream);
        } else {
            ReadU16(stream, e);
        }
        if (e >= points.size()) ThrowInvalidFile();
    }
    // Duplicate indexes survive the sort.
    std::sort(hiddenEdges.begin(), hiddenEdges.end());
}

void HiddenEdgePolygonC::writeEdges(OutputStreamI& stream) const {
    const size_t m = hiddenEdges.size();
    WriteU16(stream, static_cast<uint16_t>(m));
    for (uint16_t e : hiddenEdges) {
        if (m < 256) {
            WriteU8(stream, static_cast<uint8_t>(e));
        } else {
            WriteU16(stream, e);
        }
    }
}

void HiddenEdgePolygonC::Read(InputStreamI& stream) {
    // The base record must be read first, because readEdges checks its indexes against the points
    // loaded here.
    PolygonObjectC::Read(stream);
    readEdges(stream);
}

void HiddenEdgePolygonC::Write(OutputStreamI& stream) {
    PolygonObjectC::Write(stream);
    writeEdges(stream);
}

void HiddenEdgePolygonC::ReadBody(InputStreamI& stream) {
    PolygonObjectC::ReadBody(stream);
    readEdges(stream);
}

void HiddenEdgePolygonC::WriteBody(OutputStreamI& stream) {
    PolygonObjectC::WriteBody(stream);
    writeEdges(stream);
}

ObjectC* HiddenEdgePolygonC::Clone() const {
    return new HiddenEdgePolygonC(*this);
}

// Repeats the clip test of the base class, whose Draw would end in DrawPolygon even with hidden
// edges.
void HiddenEdgePolygonC::Draw(DrawPortI& port) {
    Box bounds;
    GetBounds(bounds);
    if (points.empty() || !BoxesMeet(bounds, port.pageClip)) return;
    if (hiddenEdges.empty()) {
        port.DrawPolygon(points.data(), Count(), &bounds);
    } else {
        port.DrawPolygonWithBreaks(points.data(), Count(), hiddenEdges.data(),
                                   static_cast<int32_t>(hiddenEdges.size()), &bounds);
    }
}

// Rectangle-based shapes.

BoxShapeI::BoxShapeI(ObjectTag tag, int32_t extraPoints) : extraPoints_(extraPoints) {
    classTag = tag;
}

// extraPoints_ sets the record length: 0 reads the rectangle alone (16 bytes), 1 adds start (24),
// 2 adds end as well (32). Points beyond the count keep their values.
void BoxShapeI::Read(InputStreamI& stream) {
    ReadBox(stream, rect);
    Point* extra[2] = {&start, &end};
    for (int32_t i = 0; i < extraPoints_; ++i) {
        ReadFixed(stream, extra[i]->x);
        ReadFixed(stream, extra[i]->y);
    }
}

void BoxShapeI::Write(OutputStreamI& stream) {
    WriteBox(stream, rect);
    const Point* extra[2] = {&start, &end};
    for (int32_t i = 0; i < extraPoints_; ++i) {
        WriteFixed(stream, extra[i]->x);
        WriteFixed(stream, extra[i]->y);
    }
}

void BoxShapeI::ReadBody(InputStreamI& stream) {
    owner = ReadOwnerRef(stream);
    // The body reuses the document record, so a change to Read alters both forms and needs the
    // same change in Write.
    Read(stream);
}

void BoxShapeI::WriteBody(OutputStreamI& stream) {
    WriteOwnerRef(stream, owner);
    Write(stream);
}

uint32_t BoxShapeI::ObjectSize() const {
    // Holds for the derived shapes here because none of them adds a data member; one that does
    // needs its own override.
    return sizeof(BoxShapeI);
}

void BoxShapeI::Draw(DrawPortI& port) {
    // The test uses rect alone, so start and end have no say in whether the shape is drawn.
    // Subclasses supply just the port call.
    if (BoxesMeet(rect, port.pageClip)) drawShape(port);
}

void BoxShapeI::Transform(const TransformC& transform) {
    rect = mapBox(transform, rect);
    // A single extra point is not mapped here: it is a corner size, not a position, and
    // RoundRectObjectC handles it in its own Transform.
    if (extraPoints_ == 2) {
        Point mapped;
        transform.TransformPoint(start, mapped);
        start = mapped;
        transform.TransformPoint(end, mapped);
        end = mapped;
    }
}

void RectangleObjectC::drawShape(DrawPortI& port) {
    port.DrawRect(rect);
}

void EllipseObjectC::drawShape(DrawPortI& port) {
    port.DrawEllipse(rect);
}

void RoundRectObjectC::Transform(const TransformC& transform) {
    rect = mapBox(transform, rect);
    TransformC linear(transform);
    // A size must not shift with the shape, so the offset is dropped from a copy. With scale 2 and
    // offset 100, {10, 6} becomes {20, 12}, not {120, 112}.
    linear.tx = linear.ty = 0;
    Point mapped;
    linear.TransformPoint(start, mapped);
    // Corner sizes are magnitudes; the most negative value saturates.
    auto magnitude = [](Fixed v) { return v >= 0 ? v : v == INT32_MIN ? INT32_MAX : -v; };
    // A mirror in x maps {10, 6} to {-10, 6}, which is stored as {10, 6}. A quarter turn swaps the
    // two sizes.
    start = {magnitude(mapped.x), magnitude(mapped.y)};
}

void RoundRectObjectC::drawShape(DrawPortI& port) {
    port.DrawRoundRect(rect, start);
}

void PieObjectC::drawShape(DrawPortI& port) {
    port.DrawPie(rect, start, end);
}

void ChordObjectC::drawShape(DrawPortI& port) {
    port.DrawChord(rect, start, end);
}

// Dots.

DotObjectC::DotObjectC() {
    classTag = kTagDot;
}

// The size is not in this record. A new dot stays 0 by 0 until GetBounds looks it up.
void DotObjectC::Read(InputStreamI& stream) {
    ReadFixed(stream, position.x);
    ReadFixed(stream, position.y);
    ReadColour(stream, colour);
}

void DotObjectC::Write(OutputStreamI& stream) {
    WriteFixed(stream, position.x);
    WriteFixed(stream, position.y);
    WriteColour(stream, colour);
}

void DotObjectC::ReadBody(InputStreamI& stream) {
    owner = ReadOwnerRef(stream);
    Read(stream);
    ReadFixed(stream, width_);
    ReadFixed(stream, height_);
}

void DotObjectC::WriteBody(OutputStreamI& stream) {
    WriteOwnerRef(stream, owner);
    Write(stream);
    WriteFixed(stream, width_);
    WriteFixed(stream, height_);
}

// Each zero dimension is filled on its own: width 0, height 5 and a unit of {3, 4} give 3 by 5.
// The result is cached, so a non-zero size is not looked up again, even under another owner.
// Without an owner the zero stays and a later call tries again.
void DotObjectC::GetBounds(Box& bounds) const {
    if ((width_ == 0 || height_ == 0) && owner != nullptr) {
        const GridSteps unit = PageGridSteps(owner);
        if (width_ == 0) width_ = unit.x;
        if (height_ == 0) height_ = unit.y;
    }
    bounds = {position.x, position.y, width_, height_};
}

void DotObjectC::Draw(DrawPortI& port) {
    Box bounds;
    GetBounds(bounds);
    if (bounds.width == 0 || bounds.height == 0 || !BoxesMeet(bounds, port.pageClip)) return;
    port.FillRectWithColour(bounds, colour, true);
}

// width_ and height_ stay as they are, so a scale of 2 moves the dot without enlarging it.
void DotObjectC::Transform(const TransformC& transform) {
    Point mapped;
    transform.TransformPoint(position, mapped);
    position = mapped;
}

// Blends.

BlendObjectC::BlendObjectC() {
    classTag = kTagBlend;
}

void BlendObjectC::Read(InputStreamI& stream) {
    kind = readI16(stream);
    // Cleared before the kind is tested, so a body from an earlier read cannot linger in a blend
    // of kind 0.
    otherBody.clear();
    if (kind == 0) {
        steps = readI16(stream);
        ReadBox(stream, startRect);
        ReadBox(stream, endRect);
        ReadColour(stream, startColour);
        ReadColour(stream, endColour);
        return;
    }
    const int16_t n = readI16(stream);
    if (n < 0) ThrowInvalidFile();
    RequireBytes(stream, static_cast<uint64_t>(n));
    otherBody.resize(static_cast<size_t>(n));
    const auto count = static_cast<uint32_t>(n);
    // A body shorter than its stated length is rejected; a length of 0 is valid and reads nothing.
    if (n != 0 && ReadBytes(stream, otherBody.data(), count) != count) ThrowInvalidFile();
}

void BlendObjectC::Write(OutputStreamI& stream) {
    WriteU16(stream, static_cast<uint16_t>(kind));
    if (kind != 0) {
        // Read takes the length as signed and rejects negatives, so 0x7FFF is the largest it
        // accepts. A body of 40000 bytes is cut to 32767, with the count and the bytes still in
        // agreement.
        const auto n = static_cast<uint16_t>(std::min<size_t>(otherBody.size(), 0x7FFF));
        WriteU16(stream, n);
        if (n != 0) WriteBytes(stream, otherBody.data(), n);
        return;
    }
    WriteU16(stream, static_cast<uint16_t>(steps));
    WriteBox(stream, startRect);
    WriteBox(stream, endRect);
    WriteColour(stream, startColour);
    WriteColour(stream, endColour);
}

void BlendObjectC::ReadBody(InputStreamI& stream) {
    owner = ReadOwnerRef(stream);
    Read(stream);
}

void BlendObjectC::WriteBody(OutputStreamI& stream) {
    WriteOwnerRef(stream, owner);
    Write(stream);
}

uint32_t BlendObjectC::ObjectSize() const {
    return static_cast<uint32_t>(sizeof(BlendObjectC) + otherBody.size());
}

void BlendObjectC::GetBounds(Box& bounds) const {
    bounds = unionOf(startRect, endRect);
}

void BlendObjectC::Draw(DrawPortI& port) {
    Box bounds;
    GetBounds(bounds);
    if (BoxesMeet(bounds, port.pageClip)) port.DrawBlend(*this);
}

void BlendObjectC::Transform(const TransformC& transform) {
    bool parallel = false;
    // The test on the start rectangle governs both: when its corners stop being axis-parallel, the
    // start is emptied and the end is left unmapped.
    const Box mappedStart = mapBox(transform, startRect, &parallel);
    startRect = mappedStart;
    if (parallel) endRect = mapBox(transform, endRect);
}

int32_t BlendObjectC::GetParameters(int32_t& stepsOut, Box& startOut, Box& endOut,
                                    RgbColor& startColourOut, RgbColor& endColourOut) const {
    // The output arguments are left untouched here, so callers must check the result before using
    // them.
    if (kind != 0) return 0;
    stepsOut = steps;
    startOut = startRect;
    endOut = endRect;
    startColourOut = startColour;
    endColourOut = endColour;
    return 1;
}

// BlendObjectC::Draw hands the whole blend to the port, and this passes its unpacked values on to
// DrawBlendBands. A kind other than 0 stops at the return and draws nothing.
void DrawPortI::DrawBlend(BlendObjectC& blend) {
    int32_t stepCount = 0;
    Box start, end;
    RgbColor startColour, endColour;
    if (blend.GetParameters(stepCount, start, end, startColour, endColour) == 0) return;
    DrawBlendBands(stepCount, start, end, startColour, endColour);
}

}  // namespace dsq
