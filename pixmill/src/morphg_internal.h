// Running-maximum histogram shared by the grey dilation filters.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "pxm_internal.h"

namespace pxm::grey {

// Counts of the values lo..hi in a window and the window's maximum.
class RunningMax {
public:
    RunningMax(uint32_t* counts, uint32_t lo) : counts_(counts - lo), lo_(lo), max_(lo) {}
    void add(uint32_t v) {
        ++counts_[v];
        if (v > max_) max_ = v;
    }
    void remove(uint32_t v) {
        if (--counts_[v] == 0 && v == max_)
            while (max_ > lo_ && counts_[max_] == 0) --max_;
    }
    uint32_t max() const { return max_; }
    void resetMax() { max_ = lo_; }

private:
    uint32_t* counts_;
    uint32_t lo_;
    uint32_t max_;
};

// 8-bit pixel x of a row.
inline uint8_t px(const uint32_t* row, int32_t x) {
    return reinterpret_cast<const uint8_t*>(row)[(uint32_t)x ^ 3u];
}
inline void setPx(uint32_t* row, int32_t x, uint32_t v) {
    reinterpret_cast<uint8_t*>(row)[(uint32_t)x ^ 3u] = (uint8_t)v;
}

// Smallest and largest value of an 8-bit image area.
void valueRange(const uint32_t* origin, int32_t width, int32_t height, size_t stride, uint32_t* lo,
                uint32_t* hi);

// Zeroed counters for the values lo..hi, times n windows, from the C heap.
inline uint32_t* newCounts(uint32_t lo, uint32_t hi, size_t n) {
    size_t range = (size_t)(hi - lo + 1);
    return static_cast<uint32_t*>(std::calloc(range * (n ? n : 1), sizeof(uint32_t)));
}

}  // namespace pxm::grey
