// Growable arrays of object pointers: a plain one, one that owns (destroys)
// its elements, and an owning one kept in ascending order of the elements'
// IsLess. Allocation failure throws std::bad_alloc; callers pass valid
// indexes.
#ifndef DSQ_CORE_PTRARRAY_H
#define DSQ_CORE_PTRARRAY_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

class PtrArrayC : public ObjectI {
  public:
    PtrArrayC() = default;
    ~PtrArrayC() override;
    PtrArrayC(const PtrArrayC&) = delete;
    PtrArrayC& operator=(const PtrArrayC&) = delete;

    // Makes the array n elements long; new slots are null. A growth step
    // other than -1 replaces the step: when the array must grow it grows to
    // at least its capacity plus the step. 0 frees the elements' slots.
    void SetSize(int32_t n, int32_t growthStep = -1);
    // Takes element i out (the elements after it move down) and hands it to
    // the caller undestroyed.
    ObjectC* RemoveAt(int32_t i);

    int32_t GetSize() const { return size_; }
    int32_t GetCapacity() const { return capacity_; }
    ObjectC* GetAt(int32_t i) const { return data_[i]; }
    void SetAt(int32_t i, ObjectC* element) { data_[i] = element; }
    ObjectC* operator[](int32_t i) const { return data_[i]; }

  protected:
    ObjectC** data_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t growthStep_ = 0;
};

class OwningPtrArrayC : public PtrArrayC {
  public:
    // Destroys every element that is not null.
    ~OwningPtrArrayC() override;
    // Destroys elements start ... start + count - 1 (nulls skipped) and
    // moves the rest down.
    void RemoveRange(int32_t start, int32_t count);
};

// No element is less than the one before it. Elements are not null.
class SortedPtrArrayC : public OwningPtrArrayC {
  public:
    // Stores the element (owned) in front of the first element that is not
    // less than it, or at the end; answers its index. A new element goes in
    // front of those equal to it.
    int32_t Insert(ObjectC* element);
    // Passes over neighbouring pairs from the front, swapping a pair whose
    // second element is less than its first, until a pass swaps nothing.
    // Equal elements keep their order; cheap when nearly in order.
    void Sort();
};

}  // namespace dsq

#endif
