// The region object: an area of a page as horizontal bands of spans (16.16
// page units when read from a document), and the scan conversion that turns
// device polygons into such bands.
#ifndef DSQ_CORE_OBJECTS_REGION_H
#define DSQ_CORE_OBJECTS_REGION_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/geometry.h"
#include "core/model/object.h"
#include "core/objects/objectframe.h"
#include "core/objects/path.h"
#include "core/regionoutline.h"

namespace dsq {

inline constexpr ObjectTag kTagRegion = 0xFFC0;

// A band of count x values, zeroed, as one block (FreeRegionBand frees it).
RegionBand* NewRegionBand(uint32_t count, int32_t top, int32_t bottom);
RegionBand* CopyRegionBand(const RegionBand& band);
void FreeRegionBand(RegionBand* band);

class RegionObjectC : public ContentObjectI {
  public:
    RegionObjectC();
    // Copies every band.
    RegionObjectC(const Box& bounds, std::span<const RegionBand* const> bands);
    RegionObjectC(const RegionObjectC& other);
    RegionObjectC& operator=(const RegionObjectC&) = delete;
    ~RegionObjectC() override;

    // Bounds (4 x i32), u16 band count, each band u16 n, i32 top, i32
    // bottom and n i32 x values. Counts the stream cannot hold are an
    // invalid file.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The swap record is the document record; the cache never keeps it.
    void ReadBody(InputStreamI& stream) override { Read(stream); }
    void WriteBody(OutputStreamI& stream) override { Write(stream); }
    uint32_t ObjectSize() const override { return 0; }
    // Equal bounds and bands word for word.
    bool IsEqual(const ObjectC& other) const override;
    ObjectC* Clone() const override;
    // PaintRegion with the stored bounds; no visibility test.
    void Draw(DrawPortI& port) override;
    void GetBounds(Box& bounds) const override { bounds = bounds_; }
    // Traces the outline in the owner's device units, maps it and scan
    // converts it back; bands and bounds end in page units.
    void Transform(const TransformC& transform) override;

    // Frees the bands held and takes these over (owned from now on).
    void SetBands(const Box& bounds, std::vector<RegionBand*>&& bands);
    // Frees the bands held and takes over bands that all lie in one block
    // (freed with the block, not one by one).
    void SetBandBlock(const Box& bounds, std::unique_ptr<uint32_t[]> block,
                      std::vector<RegionBand*>&& bands);

    const std::vector<RegionBand*>& Bands() const { return bands_; }
    std::span<const RegionBand* const> BandSpan() const {
        return {const_cast<const RegionBand* const*>(bands_.data()), bands_.size()};
    }

  private:
    void freeBands();

    Box bounds_{0, 0, 0, 0};
    std::vector<RegionBand*> bands_;
    // When set, holds every band of bands_.
    std::unique_ptr<uint32_t[]> block_;
};

// An edge of a polygon during scan conversion, from its top row down to its
// end row (exclusive). x advances by whole steps and an error term, so a
// row costs no division.
class EdgeRecordC : public ObjectC {
  public:
    // Current x, then dx / dy (integer quotients).
    bool IsLess(const ObjectC& other) const override {
        return Less(static_cast<const EdgeRecordC&>(other));
    }
    bool Less(const EdgeRecordC& o) const {
        if (currentX != o.currentX) return currentX < o.currentX;
        return dx / dy < o.dx / o.dy;
    }
    // One row down.
    void Step() {
        currentX += step;
        error += remainder;
        if (error >= dy) {
            currentX += stepSign;
            error -= dy;
        }
    }

    int64_t endRow = 0;
    int64_t startX = 0;
    int64_t currentX = 0;
    int64_t dx = 0;
    int64_t dy = 1;
    int32_t direction = 0;
    int64_t error = 0;
    // |dx| = whole * dy + remainder; step = whole with dx's sign.
    int64_t step = 0;
    int64_t remainder = 0;
    int64_t stepSign = 0;
};

// Fill rules of scan conversion.
inline constexpr int32_t kFillAlternate = 0;
inline constexpr int32_t kFillWinding = 1;

// Polygons whose rows span more than this give no region.
inline constexpr int64_t kScanRowLimit = 1 << 20;

// The region of the polygons (each closed back to its first point when it
// ends elsewhere) by the rule, in the polygons' device units; one band per
// row that has spans. Null without polygons or beyond the row limit; an
// empty region (bounds {0, 0, 0, 0}) when no row has spans.
RegionObjectC* ScanConvertPolygons(const DevicePolygonList& polygons, int32_t fillRule);

}  // namespace dsq

#endif
