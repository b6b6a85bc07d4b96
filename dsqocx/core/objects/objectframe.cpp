// The record frame of page-content objects.
#include "core/objects/objectframe.h"

#include "core/model/docpage.h"
#include "core/model/object.h"

namespace dsq {

// Reads and writes the pieces that object records are built from: data references, point lists,
// owner references, fixed-point numbers, boxes and colours. A point list is stored as full 32-bit
// coordinates or as 16-bit deltas in steps of the owner page's grid. WritesCompact chooses from
// the page and two program-wide switches, and the sign of the stored count tells ReadPointList
// which form follows. PointListSize makes the same choice, so page steps and switches must not
// change between sizing a list and writing it.
void DataRefC::Read(InputStreamI& stream) {
    ReadU16(stream, chunk);
    if (chunk == kNoChunk) return;
    ReadU16(stream, table);
    ReadU32(stream, firstValue);
    ReadU32(stream, secondValue);
}

void DataRefC::Write(OutputStreamI& stream) {
    WriteU16(stream, chunk);
    if (chunk == kNoChunk) return;
    WriteU16(stream, table);
    WriteU32(stream, firstValue);
    WriteU32(stream, secondValue);
}

namespace {
bool compactWriting = true;
bool resourceWriting = false;
}  // namespace

bool CompactWriting() {
    return compactWriting;
}

void SetCompactWriting(bool on) {
    compactWriting = on;
}

bool ResourceWriting() {
    return resourceWriting;
}

void SetResourceWriting(bool on) {
    resourceWriting = on;
}

GridSteps PageGridSteps(const DocPageC* page) {
    if (page == nullptr) return {kFixedOne, kFixedOne};
    return {static_cast<Fixed>(page->pageRecord.deviceUnitX),
            static_cast<Fixed>(page->pageRecord.deviceUnitY)};
}

bool WritesCompact(const DocPageC* page) {
    if (!compactWriting || resourceWriting || page == nullptr) return false;
    const GridSteps steps = PageGridSteps(page);
    // encodeAxis divides by the steps, so a zero step forces the full form.
    return steps.x != 0 && steps.y != 0;
}

void RequireBytes(InputStreamI& stream, uint64_t n) {
    // For such streams nothing is checked here, so callers still compare the count of bytes read.
    if (stream.codingKind != 0 || stream.limit == kUnlimited) return;
    if (n > uint64_t{stream.available} + stream.limit) ThrowInvalidFile();
}

void ReadPoints(InputStreamI& stream, uint32_t n, std::vector<Point>& points) {
    // Checked before the allocation, so a count larger than the stream can hold fails early.
    RequireBytes(stream, uint64_t{n} * sizeof(Point));
    points.assign(n, Point{0, 0});
    if (n == 0) return;
    const uint32_t bytes = n * static_cast<uint32_t>(sizeof(Point));
    if (ReadBytes(stream, points.data(), bytes) != bytes) ThrowInvalidFile();
}

void WritePoints(OutputStreamI& stream, const Point* points, uint32_t n) {
    if (n != 0) WriteBytes(stream, points, n * static_cast<uint32_t>(sizeof(Point)));
}

namespace {

// One axis of a compact list: the running 16-bit sum of the deltas, as a
// signed count of steps, times the step (a 32-bit product).
void decodeAxis(const int16_t* deltas, uint32_t n, Fixed step, Fixed Point::*axis,
                std::vector<Point>& points) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The sum wraps at 16 bits on purpose, undoing the wrap in encodeAxis: from step 20000 to
        // -20000 the delta -40000 is stored as 25536, and 20000 + 25536 = 45536 reads as -20000
        // again.
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(deltas[i]));
        const int32_t steps = static_cast<int16_t>(sum);
        points[i].*axis =
            static_cast<Fixed>(static_cast<uint32_t>(steps) * static_cast<uint32_t>(step));
    }
}

void encodeAxis(const Point* points, uint32_t n, Fixed step, Fixed Point::*axis, int16_t* deltas) {
    uint16_t previous = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Division drops the part of a step towards zero: 3.5 steps become 3. Deltas are taken
        // between these whole steps, so the losses do not add up along the list.
        const uint16_t q = static_cast<uint16_t>(int64_t{points[i].*axis} / step);
        deltas[i] = static_cast<int16_t>(static_cast<uint16_t>(q - previous));
        previous = q;
    }
}

}  // namespace

void ReadPointList(InputStreamI& stream, const DocPageC* owner, std::vector<Point>& points) {
    points.clear();
    uint16_t stored = 0;
    ReadU16(stream, stored);
    const int16_t c = static_cast<int16_t>(stored);
    // -32768 has no positive 16-bit counterpart; refusing it limits both forms to 32767 points.
    if (c == INT16_MIN) ThrowInvalidFile();
    if (c >= 0) {
        ReadPoints(stream, static_cast<uint32_t>(c), points);
        return;
    }
    // A stored 0xFFFD is -3: three points in 12 bytes, first the three x deltas, then the three y
    // deltas.
    const uint32_t n = static_cast<uint32_t>(-c);
    const uint32_t bytes = 4 * n;
    RequireBytes(stream, bytes);
    std::vector<int16_t> deltas(2 * size_t{n});
    if (ReadBytes(stream, deltas.data(), bytes) != bytes) ThrowInvalidFile();
    const GridSteps steps = PageGridSteps(owner);
    points.assign(n, Point{0, 0});
    decodeAxis(deltas.data(), n, steps.x, &Point::x, points);
    decodeAxis(deltas.data() + n, n, steps.y, &Point::y, points);
}

void WritePointList(OutputStreamI& stream, const DocPageC* owner, const Point* points,
                    int32_t count) {
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    if (!WritesCompact(owner)) {
        WriteU16(stream, static_cast<uint16_t>(n));
        WritePoints(stream, points, n);
        return;
    }
    // The negated count marks the compact form; an empty list gives 0, which reads back as an
    // empty full list.
    WriteU16(stream, static_cast<uint16_t>(0u - n));
    const GridSteps steps = PageGridSteps(owner);
    std::vector<int16_t> deltas(2 * size_t{n});
    encodeAxis(points, n, steps.x, &Point::x, deltas.data());
    encodeAxis(points, n, steps.y, &Point::y, deltas.data() + n);
    WriteBytes(stream, deltas.data(), 4 * n);
}

uint32_t PointListSize(const DocPageC* owner, int32_t count) {
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    // Three points take 2 + 12 = 14 bytes compact and 2 + 24 = 26 in full.
    return 2 + (WritesCompact(owner) ? 4 : 8) * n;
}

void WriteOwnerRef(OutputStreamI& stream, const DocPageC* owner) {
    const uint64_t value = reinterpret_cast<uintptr_t>(owner);
    WriteBytes(stream, &value, sizeof value);
}

DocPageC* ReadOwnerRef(InputStreamI& stream) {
    uint64_t value = 0;
    if (ReadBytes(stream, &value, sizeof value) != sizeof value) ThrowInvalidFile();
    return reinterpret_cast<DocPageC*>(static_cast<uintptr_t>(value));
}

void ReadFixed(InputStreamI& stream, Fixed& value) {
    uint32_t raw = 0;
    ReadU32(stream, raw);
    // The cast brings back the sign: 0xFFFF8000 is -0.5.
    value = static_cast<Fixed>(raw);
}

void WriteFixed(OutputStreamI& stream, Fixed value) {
    WriteU32(stream, static_cast<uint32_t>(value));
}

void ReadBox(InputStreamI& stream, Box& box) {
    for (Fixed* v : {&box.x, &box.y, &box.width, &box.height}) ReadFixed(stream, *v);
}

void WriteBox(OutputStreamI& stream, const Box& box) {
    for (Fixed v : {box.x, box.y, box.width, box.height}) WriteFixed(stream, v);
}

void ReadColour(InputStreamI& stream, RgbColor& colour) {
    colour.red = ReadU8(stream);
    colour.green = ReadU8(stream);
    colour.blue = ReadU8(stream);
}

void WriteColour(OutputStreamI& stream, const RgbColor& colour) {
    WriteU8(stream, colour.red);
    WriteU8(stream, colour.green);
    WriteU8(stream, colour.blue);
}

bool BoxesMeet(const Box& a, const Box& b) {
    // Boxes that only touch also meet: x 0 with width 10 meets x 10. The 64-bit sums keep a far
    // edge from overflowing.
    return int64_t{a.x} <= int64_t{b.x} + b.width && int64_t{b.x} <= int64_t{a.x} + a.width &&
           int64_t{a.y} <= int64_t{b.y} + b.height && int64_t{b.y} <= int64_t{a.y} + a.height;
}

}  // namespace dsq
