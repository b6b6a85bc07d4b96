/*
 * Converts the bands of a region to device rows and traces them into closed polygons. The
 * constructor fills rows_ and xs_, and a row refers to its x values by index, so xs_ may
 * reallocate while it grows. The first count groups consecutive rows into runs and records one
 * outline per span of a run. GetOutline triggers that count itself, so either query may come
 * first.
 */
#include "core/regionoutline.h"

#include <algorithm>

namespace dsq {

namespace {

int32_t toDevice(Fixed v, Fixed scale) {
    return FixedRound(FixedDiv(v, scale));
}

}  // namespace

RegionOutlinerC::RegionOutlinerC(const PortPlacement& placement,
                                 std::span<const RegionBand* const> bands) {
    rows_.reserve(bands.size());
    for (const RegionBand* band : bands) {
        // Clearing the low bit drops an unpaired last value: a count of 5 gives 4.
        const int32_t n = static_cast<int32_t>(std::min<uint32_t>(band->count, INT32_MAX) & ~1u);
        rows_.push_back({toDevice(band->top, placement.scaleY),
                         toDevice(WrapSub(band->bottom, band->top), placement.scaleY), n,
                         xs_.size()});
        const int32_t* x = band->X();
        for (int32_t j = 0; j < n; ++j) xs_.push_back(toDevice(x[j], placement.scaleX));
    }
}

// Device values lie within -32768 and 32768, so the sums do not overflow.
bool RegionOutlinerC::continues(const Row& a, const Row& b) const {
    if (b.spanValues != a.spanValues || b.top != a.top + a.height) return false;
    const int32_t* ax = xs_.data() + a.first;
    const int32_t* bx = xs_.data() + b.first;
    // Span ends count as touching: [0, 5] above [5, 9] continues the run, [0, 5] above [6, 9] ends
    // it.
    for (int32_t j = 0; j < a.spanValues; j += 2)
        if (bx[j + 1] < ax[j] || ax[j + 1] < bx[j]) return false;
    return true;
}

void RegionOutlinerC::closeRun(int32_t first, int32_t last) {
    for (int32_t j = 0; j < rows_[first].spanValues; j += 2) outlines_.push_back({first, last, j});
}

int32_t RegionOutlinerC::CountOutlines() {
    if (!counted_) {
        counted_ = true;
        const int32_t rows = static_cast<int32_t>(rows_.size());
        int32_t start = 0;
        for (int32_t i = 0; i + 1 < rows; ++i) {
            if (continues(rows_[i], rows_[i + 1])) continue;
            closeRun(start, i);
            start = i + 1;
        }
        // The loop closes a run only when a following row breaks it, so the last run is closed
        // here.
        if (rows > 0) closeRun(start, rows - 1);
    }
    return static_cast<int32_t>(outlines_.size());
}

std::unique_ptr<Point[]> RegionOutlinerC::GetOutline(int32_t i, int32_t& count, bool simplify) {
    if (i < 0 || i >= CountOutlines()) {
        count = 0;
        return nullptr;
    }
    const Outline& o = outlines_[i];
    const int32_t k = o.span;
    // Each row gives at most two points per edge, plus one closing point: 3 rows need 4 * 2 + 5 =
    // 13.
    auto points = std::make_unique<Point[]>(4 * size_t(o.lastRow - o.firstRow) + 5);
    int32_t n = 0;
    // Down the left edge, then up the right edge; a one-unit row of a
    // simplified outline gives one corner per edge, except at the ends.
    for (int32_t r = o.firstRow; r <= o.lastRow; ++r) {
        const Row& row = rows_[r];
        const int32_t x = xs_[row.first + k];
        points[n++] = {x, row.top};
        if (!(simplify && row.height == 1 && r != o.lastRow))
            points[n++] = {x, row.top + row.height};
    }
    for (int32_t r = o.lastRow; r >= o.firstRow; --r) {
        const Row& row = rows_[r];
        const int32_t x = xs_[row.first + k + 1];
        points[n++] = {x, row.top + row.height};
        if (!(simplify && row.height == 1 && r != o.firstRow)) points[n++] = {x, row.top};
    }
    points[n++] = {xs_[rows_[o.firstRow].first + k], rows_[o.firstRow].top};
    count = SimplifyPolyline(n, points.get());
    return points;
}

}  // namespace dsq
