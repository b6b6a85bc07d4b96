// The record part of the DSQ test writer: page-object records assembled by
// hand, field by field, independent of the classes that read them. Points
// and rectangles are 16.16 page units.
#ifndef DSQ_CORE_TESTSUPPORT_DSQRECORDS_H
#define DSQ_CORE_TESTSUPPORT_DSQRECORDS_H

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/testsupport/bytebuilder.h"

namespace dsq::testsupport {

using Bytes = std::vector<uint8_t>;

// i32 x, i32 y.
ByteBuilder& AddPoint(ByteBuilder& b, const Point& p);
// i32 x, y, width, height.
ByteBuilder& AddBox(ByteBuilder& b, const Box& box);

// A point list in the full form: i16 n, then n points.
Bytes FullPointList(const std::vector<Point>& points);
// A point list in the compact form: i16 -n, the n x deltas, the n y
// deltas; the coordinates are given as counts of grid steps and the deltas
// taken in 16 bits, the first from 0.
Bytes CompactPointList(const std::vector<int32_t>& xSteps, const std::vector<int32_t>& ySteps);

// Element records (behind their tags).
Bytes LineRecord(const Point& start, const Point& end);
Bytes CurveRecord(const Point& start, const Point& end, const Point& control1,
                  const Point& control2);
Bytes ArcRecord(const Box& ellipse, const Point& start, const Point& end);
// i16 curve count (points.size() - 1) / 3, then every point.
Bytes CurveChainRecord(const std::vector<Point>& points);
// The separator byte, or nothing.
Bytes BreakRecord(bool withByte = true);

// The tag, then the record.
Bytes Tagged(uint16_t tag, const Bytes& record);

// A path record: the bounds, the count and the elements, with or without
// the u16 length in front (the bytes after it).
class PathRecord {
  public:
    explicit PathRecord(const Box& bounds) : bounds_(bounds) {}
    PathRecord& Element(uint16_t tag, const Bytes& record);
    // The stored count (the number of elements unless set).
    PathRecord& Count(uint16_t count);

    Bytes WithLength() const;
    Bytes WithoutLength() const;

  private:
    Box bounds_;
    Bytes elements_;
    uint16_t count_ = 0;
    bool countSet_ = false;
    uint16_t added_ = 0;
};

}  // namespace dsq::testsupport

#endif
