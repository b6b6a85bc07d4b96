// The outlines of a region: its bands converted to device rows, vertically
// touching rows whose spans overlap one to one grouped into runs, and one
// closed polygon of device points per span of each run.
#ifndef DSQ_CORE_REGIONOUTLINE_H
#define DSQ_CORE_REGIONOUTLINE_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/geometry.h"
#include "core/model/objectroot.h"

namespace dsq {

// A band of a region, one block: the rows top <= y < bottom, then count x
// values right behind the record; pair j is the span [x(2j), x(2j + 1)].
struct RegionBand {
    uint32_t count;
    int32_t top;
    int32_t bottom;

    int32_t* X() { return reinterpret_cast<int32_t*>(this + 1); }
    const int32_t* X() const { return reinterpret_cast<const int32_t*>(this + 1); }
};

class RegionOutlinerC : public ObjectC {
  public:
    // Converts every band, in 16.16 page units, to a device row with the
    // placement's two scales (its origin plays no part). A last x value
    // without a partner is ignored.
    RegionOutlinerC(const PortPlacement& placement, std::span<const RegionBand* const> bands);

    // The number of outlines (counted on the first call).
    int32_t CountOutlines();
    // Outline i as a new closed polygon of device points and its count in
    // *count; null and 0 for an index outside the outlines. With simplify,
    // staircases of one-unit rows become diagonal edges.
    std::unique_ptr<Point[]> GetOutline(int32_t i, int32_t& count, bool simplify);

  private:
    struct Row {
        int32_t top;
        int32_t height;
        int32_t spanValues;  // x values in use: an even count
        size_t first;        // index of the first in xs_
    };
    struct Outline {
        int32_t firstRow;
        int32_t lastRow;
        int32_t span;  // even index of the span's left x
    };

    bool continues(const Row& a, const Row& b) const;
    void closeRun(int32_t first, int32_t last);

    std::vector<Row> rows_;
    std::vector<int32_t> xs_;
    std::vector<Outline> outlines_;
    bool counted_ = false;
};

}  // namespace dsq

#endif
