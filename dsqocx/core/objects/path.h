// The path: segments divided into sub-paths by breaks, kept normalised as
// they are added (connected lines become polylines, connected curves curve
// chains). It knows its bounds and whether a sub-path is open, and turns
// itself into device polygons for the drawing port.
#ifndef DSQ_CORE_OBJECTS_PATH_H
#define DSQ_CORE_OBJECTS_PATH_H

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/model/object.h"
#include "core/objects/segments.h"

namespace dsq {

class RegionObjectC;

// Base of the closed shapes and the path.
class ShapeObjectI : public ContentObjectI {};

// The polygons of a path, one per sub-path, in device pixels; each has room
// for one point more (capacity), so that a port can close it in place.
using DevicePolygonList = std::vector<std::vector<Point>>;

class PathObjectC : public ShapeObjectI {
  public:
    // Form 0 reads a record length, form 1 (tag 0xFFE9) does not; the tag
    // is 0xFF43 in both.
    explicit PathObjectC(int32_t pathForm = 0);
    // Removes the segments front first, each told it is removed (SetOwner
    // with none and 5), and destroys them.
    ~PathObjectC() override;
    PathObjectC(const PathObjectC&) = delete;
    PathObjectC& operator=(const PathObjectC&) = delete;

    // Form 0: u16 record length (kept as the cached one); then the bounds,
    // a u16 count and the elements, each a u16 tag and its record. A
    // stored 0xFF4A element (a one-byte mode record) becomes a break; any
    // tag but a segment's is an invalid file.
    void Read(InputStreamI& stream) override;
    // Always the 0xFF43 form: the cached record length or 18 + the sum of
    // 2 + RecordSize over the segments, the bounds (made valid), the count
    // and every segment as its tag and record.
    void Write(OutputStreamI& stream) override;
    // Equal only when both have no segments and the same bounds.
    bool IsEqual(const ObjectC& other) const override;
    ObjectC* Clone() const override;
    // DrawPath with the bounds when they meet the page clip rectangle.
    void Draw(DrawPortI& port) override;
    // The union of the segments' bounds, breaks left out; {0, 0, 0, 0}
    // without segments.
    void GetBounds(Box& bounds) const override;
    // The owner, passed to every segment.
    void SetOwner(DocPageC* page, uint32_t mode) override;
    void Transform(const TransformC& transform) override;

    // Takes the segment (owned) and adds it normalised.
    void AddSegment(SegmentObjectI* segment);
    // Clears the list, then gives every sub-path that has points as a
    // simplified polygon.
    void GetPolygons(int32_t tolerance, const PagePlacement& placement, DevicePolygonList& list,
                     const Box* clip) const;
    // The region in whole device units of the placement: a lone
    // axis-parallel rectangle directly, anything else by scan conversion
    // with the fill rule. The caller owns it; null when there is none.
    RegionObjectC* ToRegion(int32_t tolerance, int32_t fillRule,
                            const PagePlacement& placement) const;
    // 1 when some sub-path ends elsewhere than it starts.
    int32_t IsOpen() const;
    // The record length Write gives.
    uint16_t RecordLength();
    // Drops the cached record length: the next Write counts the segments in
    // the form they are written in then.
    void ForgetRecordLength() { recordLength_ = 0; }

    int32_t SegmentCount() const { return static_cast<int32_t>(segments_.size()); }
    SegmentObjectI* GetSegment(int32_t i) const { return segments_[static_cast<size_t>(i)]; }
    int32_t SubpathCount() const { return subpathCount_; }
    int32_t Form() const { return form_; }

  private:
    void append(SegmentObjectI* segment);
    void changed();
    SegmentObjectI* last() const { return segments_.empty() ? nullptr : segments_.back(); }
    // Removes the last segment and destroys it.
    void dropLast();

    mutable Box bounds_{0, 0, 0, 0};
    mutable bool boundsValid_ = false;
    std::vector<SegmentObjectI*> segments_;
    int32_t subpathCount_ = 1;
    int32_t form_;
    uint16_t recordLength_ = 0;
};

}  // namespace dsq

#endif
