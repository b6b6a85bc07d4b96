// What every page-content record shares: the data reference of objects
// whose data lies in a chunk, point lists in their full and compact forms
// with the two process-wide switches of the compact writer, the owner in
// swap records, the byte checks readers make before they allocate, and the
// visibility test of drawing.
#ifndef DSQ_CORE_OBJECTS_OBJECTFRAME_H
#define DSQ_CORE_OBJECTS_OBJECTFRAME_H

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/model/objectroot.h"
#include "core/rgbcolor.h"

namespace dsq {

class DocPageC;
class InputStreamI;
class OutputStreamI;

// The 16-bit class tag stored in front of every page object.
using ObjectTag = uint16_t;

// Tags of the classes the core builds so far (the factory's table has all).
inline constexpr ObjectTag kTagPageItem = 0xFF01;
inline constexpr ObjectTag kTagPath = 0xFF43;
inline constexpr ObjectTag kTagDrawMode = 0xFF4A;
inline constexpr ObjectTag kTagGroup = 0xFFB0;
inline constexpr ObjectTag kTagPathWithoutLength = 0xFFE9;
inline constexpr ObjectTag kTagCurveChain = 0xFFFA;
inline constexpr ObjectTag kTagSubpathBreak = 0xFFFB;
inline constexpr ObjectTag kTagCurve = 0xFFFC;
inline constexpr ObjectTag kTagArc = 0xFFFD;
inline constexpr ObjectTag kTagPolyline = 0xFFFE;
inline constexpr ObjectTag kTagLine = 0xFFFF;

inline constexpr uint16_t kNoChunk = 0xFFFF;

// Names the table and the chunk that hold an object's data. Stored as the
// u16 chunk and, unless it is kNoChunk, the u16 table and the two u32
// values: 2 or 12 bytes.
class DataRefC : public ObjectC {
  public:
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;

    bool HasData() const { return chunk != kNoChunk; }

    uint16_t chunk = kNoChunk;
    uint16_t table = 0;
    // Images: the check value and the byte length; page items, item groups
    // and extension objects: the byte length and a value kept unchanged.
    uint32_t firstValue = 0;
    uint32_t secondValue = 0;
};

// Compact writing of point lists, a process-wide switch that is on.
bool CompactWriting();
void SetCompactWriting(bool on);

// Set while a clip-path resource writes its path, so that a path shared by
// pages never depends on one page's grid: point lists go in the full form.
bool ResourceWriting();
void SetResourceWriting(bool on);

// Sets the resource-writing flag for its lifetime.
class ResourceWritingScope {
  public:
    ResourceWritingScope() { SetResourceWriting(true); }
    ~ResourceWritingScope() { SetResourceWriting(false); }
    ResourceWritingScope(const ResourceWritingScope&) = delete;
    ResourceWritingScope& operator=(const ResourceWritingScope&) = delete;
};

// The grid steps of compact coordinates: the device unit of the page's
// record, 1.0 on both axes without a page.
struct GridSteps {
    Fixed x;
    Fixed y;
};
GridSteps PageGridSteps(const DocPageC* page);

// Whether point lists of an object of the page are written compact: the
// switch on, a page, no resource being written and both steps non-zero.
bool WritesCompact(const DocPageC* page);

// Point lists: an i16 count c, then c points of i32 x, i32 y when c >= 0,
// or for c < 0 the -c x deltas and the -c y deltas as i16, each coordinate
// the running 16-bit sum of its deltas times the step of its axis.
//
// ReadPointList replaces points by the stored list; a count of -32768 and a
// count the stream cannot hold are an invalid file.
void ReadPointList(InputStreamI& stream, const DocPageC* owner, std::vector<Point>& points);
// Writes count points in the form WritesCompact chooses; a coordinate
// becomes its quotient by the step, truncated toward zero, modulo 65536.
void WritePointList(OutputStreamI& stream, const DocPageC* owner, const Point* points,
                    int32_t count);
// The bytes WritePointList writes.
uint32_t PointListSize(const DocPageC* owner, int32_t count);

// The largest count an i16 count field stores.
inline constexpr int32_t kMaxStoredCount = 0x7FFF;

// A reader about to take n bytes: the invalid-file failure when the stream
// can tell that it holds fewer (a plain stream with a limit); nothing
// otherwise, and the reads then meet the end of the data themselves.
void RequireBytes(InputStreamI& stream, uint64_t n);

// Reads n points of 8 bytes each into points (resized), after RequireBytes;
// a short read is an invalid file.
void ReadPoints(InputStreamI& stream, uint32_t n, std::vector<Point>& points);
void WritePoints(OutputStreamI& stream, const Point* points, uint32_t n);

// Swap records carry the owner as a 64-bit in-process value.
void WriteOwnerRef(OutputStreamI& stream, const DocPageC* owner);
DocPageC* ReadOwnerRef(InputStreamI& stream);

// Record fields: an i32 16.16 value, a rectangle {x, y, width, height} as
// four of them, a colour as red, green, blue.
void ReadFixed(InputStreamI& stream, Fixed& value);
void WriteFixed(OutputStreamI& stream, Fixed value);
void ReadBox(InputStreamI& stream, Box& box);
void WriteBox(OutputStreamI& stream, const Box& box);
void ReadColour(InputStreamI& stream, RgbColor& colour);
void WriteColour(OutputStreamI& stream, const RgbColor& colour);

// Rectangles {x, y, width, height} meet when they overlap or touch; the
// edges are taken in 64 bits.
bool BoxesMeet(const Box& a, const Box& b);

}  // namespace dsq

#endif
