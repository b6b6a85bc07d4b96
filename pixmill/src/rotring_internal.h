// The ring of output rows of the in-place turns: output row y is made into
// the ring and copied over image row w once no later output row reads
// source row w. minRead[y] is the lowest source row that output row y
// reads (rows are in the walking order of the caller, which may run
// bottom-up through a negative stride).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pxm_internal.h"

namespace pxm {

// A zeroed array from the C heap (null when memory runs out): what the
// turns use instead of containers that would throw.
template <typename T>
class HeapArray {
  public:
    explicit HeapArray(size_t n) : p_(static_cast<T*>(heapCalloc(n ? n : 1, sizeof(T)))), n_(n) {}
    ~HeapArray() { heapFree(p_); }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    T& operator[](size_t i) { return p_[i]; }
    const T& operator[](size_t i) const { return p_[i]; }
    T* data() { return p_; }
    size_t size() const { return n_; }

  private:
    T* p_;
    size_t n_;
};

class RowRing {
  public:
    // minRead holds height entries; it is turned into its suffix minimum.
    // rowBytes: bytes of a row to keep (image-area words).
    bool init(HeapArray<int32_t>& minRead, size_t rowBytes) {
        const int32_t h = (int32_t)minRead.size();
        for (int32_t y = h - 2; y >= 0; --y) minRead[y] = std::min(minRead[y], minRead[y + 1]);
        int32_t cap = 1;
        for (int32_t y = 0; y < h; ++y) {
            int32_t w = std::clamp(minRead[y], 0, y);
            cap = std::max(cap, y - w + 1);
        }
        cap_ = cap;
        rowWords_ = (rowBytes + 3) / 4;
        block_ = static_cast<uint32_t*>(heapCalloc((size_t)cap_ * rowWords_, 4));
        return block_ != nullptr;
    }
    ~RowRing() { heapFree(block_); }
    uint32_t* slot(int32_t y) { return block_ + (size_t)(y % cap_) * rowWords_; }
    // After output row y is made: copies back the rows that no later row
    // reads. image: origin of row 0, stride in bytes (may be negative).
    void flush(const HeapArray<int32_t>& minRead, int32_t y, uint8_t* image, ptrdiff_t stride,
               size_t rowBytes) {
        const int32_t h = (int32_t)minRead.size();
        const int32_t limit = y + 1 < h ? std::min(y + 1, minRead[y + 1]) : h;
        for (; written_ < limit; ++written_)
            std::memcpy(image + written_ * stride, slot(written_), rowBytes);
    }

  private:
    uint32_t* block_ = nullptr;
    int32_t cap_ = 1;
    size_t rowWords_ = 0;
    int32_t written_ = 0;
};

}  // namespace pxm
