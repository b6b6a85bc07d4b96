// Hand-assembled page-object records.
#include "core/testsupport/dsqrecords.h"

namespace dsq::testsupport {

ByteBuilder& AddPoint(ByteBuilder& b, const Point& p) {
    return b.i32(p.x).i32(p.y);
}

ByteBuilder& AddBox(ByteBuilder& b, const Box& box) {
    return b.i32(box.x).i32(box.y).i32(box.width).i32(box.height);
}

Bytes FullPointList(const std::vector<Point>& points) {
    ByteBuilder b;
    b.i16(static_cast<int16_t>(points.size()));
    for (const Point& p : points) AddPoint(b, p);
    return b.data();
}

Bytes CompactPointList(const std::vector<int32_t>& xSteps, const std::vector<int32_t>& ySteps) {
    ByteBuilder b;
    // The count is negated to mark the compact form, so three steps store -3. It comes from xSteps
    // alone, so ySteps must have the same length. An empty list stores 0, just as the full form
    // does.
    b.i16(static_cast<int16_t>(-static_cast<int32_t>(xSteps.size())));
    for (const std::vector<int32_t>* axis : {&xSteps, &ySteps}) {
        // Starts again at 0 for each axis, so the first y delta is taken from 0 and not from the
        // last x.
        uint16_t previous = 0;
        for (int32_t q : *axis) {
            // The difference wraps at 16 bits: steps 5 then 3 are stored as 5 and 0xFFFE, and
            // adding them up in 16 bits gives 3 again.
            b.u16(static_cast<uint16_t>(static_cast<uint16_t>(q) - previous));
            previous = static_cast<uint16_t>(q);
        }
    }
    return b.data();
}

Bytes LineRecord(const Point& start, const Point& end) {
    ByteBuilder b;
    AddPoint(AddPoint(b, start), end);
    return b.data();
}

Bytes CurveRecord(const Point& start, const Point& end, const Point& control1,
                  const Point& control2) {
    ByteBuilder b;
    AddPoint(AddPoint(AddPoint(AddPoint(b, start), end), control1), control2);
    return b.data();
}

Bytes ArcRecord(const Box& ellipse, const Point& start, const Point& end) {
    ByteBuilder b;
    AddPoint(AddPoint(AddBox(b, ellipse), start), end);
    return b.data();
}

Bytes CurveChainRecord(const std::vector<Point>& points) {
    ByteBuilder b;
    // Curves share their end points, so 7 points make (7 - 1) / 3 = 2 curves. The empty case is
    // tested first because size() - 1 would wrap. Points beyond a whole curve are still written
    // but not counted.
    b.i16(static_cast<int16_t>(points.empty() ? 0 : (points.size() - 1) / 3));
    for (const Point& p : points) AddPoint(b, p);
    return b.data();
}

Bytes BreakRecord(bool withByte) {
    return withByte ? Bytes{0x7E} : Bytes{};
}

Bytes Tagged(uint16_t tag, const Bytes& record) {
    ByteBuilder b;
    b.u16(tag).bytes(record);
    return b.data();
}

PathRecord& PathRecord::Element(uint16_t tag, const Bytes& record) {
    const Bytes tagged = Tagged(tag, record);
    elements_.insert(elements_.end(), tagged.begin(), tagged.end());
    ++added_;
    return *this;
}

PathRecord& PathRecord::Count(uint16_t count) {
    count_ = count;
    countSet_ = true;
    return *this;
}

Bytes PathRecord::WithoutLength() const {
    ByteBuilder b;
    // A count given through Count wins over the number of Element calls, so a record can state a
    // count that differs from its contents.
    AddBox(b, bounds_).u16(countSet_ ? count_ : added_).bytes(elements_);
    return b.data();
}

Bytes PathRecord::WithLength() const {
    const Bytes body = WithoutLength();
    ByteBuilder b;
    // The length leaves out its own two bytes: a path without elements stores 18, 16 for the
    // bounds and 2 for the count.
    b.u16(static_cast<uint16_t>(body.size())).bytes(body);
    return b.data();
}

}  // namespace dsq::testsupport
