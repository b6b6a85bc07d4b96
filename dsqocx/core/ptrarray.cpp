/*
 * Stores object pointers in one heap block, with slots below size_ in use and the rest spare up to
 * capacity_. SetSize handles allocation and growth for all three classes, and Insert grows through
 * it. The base frees the block alone, while the owning class also deletes the elements.
 */
#include "core/ptrarray.h"

#include <algorithm>
#include <utility>

namespace dsq {

PtrArrayC::~PtrArrayC() {
    delete[] data_;
}

void PtrArrayC::SetSize(int32_t n, int32_t growthStep) {
    if (growthStep != -1) growthStep_ = growthStep;
    if (n <= 0) {
        delete[] data_;
        data_ = nullptr;
        size_ = capacity_ = 0;
        return;
    }
    if (data_ == nullptr) {
        data_ = new ObjectC*[n]();
        size_ = capacity_ = n;
        return;
    }
    if (n <= capacity_) {
        // Slots past size_ can hold stale pointers after a removal or a shrink, so they are
        // cleared before reuse.
        if (n > size_) std::fill(data_ + size_, data_ + n, nullptr);
        size_ = n;
        return;
    }
    // With capacity 4 and step 2, asking for 5 gives 6 and asking for 9 gives 9.
    const int32_t capacity = std::max(n, capacity_ + growthStep_);
    ObjectC** grown = new ObjectC*[capacity];
    std::copy(data_, data_ + size_, grown);
    std::fill(grown + size_, grown + n, nullptr);
    delete[] data_;
    data_ = grown;
    capacity_ = capacity;
    size_ = n;
}

ObjectC* PtrArrayC::RemoveAt(int32_t i) {
    ObjectC* element = data_[i];
    std::copy(data_ + i + 1, data_ + size_, data_ + i);
    --size_;
    return element;
}

OwningPtrArrayC::~OwningPtrArrayC() {
    // Runs before the base destructor frees the block that holds these pointers.
    for (int32_t i = 0; i < size_; ++i) delete data_[i];
}

void OwningPtrArrayC::RemoveRange(int32_t start, int32_t count) {
    for (int32_t i = start; i < start + count; ++i) delete data_[i];
    std::copy(data_ + start + count, data_ + size_, data_ + start);
    size_ -= count;
}

int32_t SortedPtrArrayC::Insert(ObjectC* element) {
    // A linear search: the array may be out of order between a change of
    // its elements and the next Sort.
    int32_t i = 0;
    while (i < size_ && data_[i]->IsLess(*element)) ++i;
    const int32_t end = size_;
    SetSize(size_ + 1);
    // Copies from the back because the ranges overlap, and after SetSize because that may replace
    // data_.
    std::copy_backward(data_ + i, data_ + end, data_ + end + 1);
    data_[i] = element;
    return i;
}

void SortedPtrArrayC::Sort() {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < size_; ++i) {
            if (data_[i + 1]->IsLess(*data_[i])) {
                std::swap(data_[i], data_[i + 1]);
                swapped = true;
            }
        }
    }
}

}  // namespace dsq
