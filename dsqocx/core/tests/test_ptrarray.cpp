// Growable, owning and sorted arrays of object pointers.
#include <gtest/gtest.h>

#include <vector>

#include "core/ptrarray.h"

namespace dsq {
namespace {

// A value that records its destruction and counts its comparisons.
class Item : public ObjectC {
  public:
    // A null destroyed turns the recording off, and a vector given here must outlive the item,
    // because the destructor writes to it.
    Item(int value, std::vector<int>* destroyed) : value(value), destroyed_(destroyed) {}
    ~Item() override {
        if (destroyed_ != nullptr) destroyed_->push_back(value);
    }
    // The cast is unchecked, so an Item may only be compared with another Item. The counter is
    // static, which lets this const method raise it.
    bool IsLess(const ObjectC& other) const override {
        ++comparisons;
        return value < static_cast<const Item&>(other).value;
    }

    int value;
    static inline int comparisons = 0;

  private:
    std::vector<int>* destroyed_;
};

// A null slot is listed as -1, so tests give their items values of 0 or more to keep the two
// apart.
std::vector<int> values(const PtrArrayC& array) {
    std::vector<int> out;
    for (int32_t i = 0; i < array.GetSize(); ++i)
        out.push_back(array[i] == nullptr ? -1 : static_cast<const Item*>(array[i])->value);
    return out;
}

TEST(PtrArray, GrowsByItsStepAndNullsNewSlots) {
    PtrArrayC array;
    array.SetSize(3);
    EXPECT_EQ(array.GetCapacity(), 3);
    EXPECT_EQ(values(array), (std::vector<int>{-1, -1, -1}));
    Item kept(7, nullptr);
    array.SetAt(0, &kept);
    array.SetSize(5, 16);
    // Five slots do not fit into 3, so the capacity grows by the step: 3 + 16 = 19.
    EXPECT_EQ(array.GetCapacity(), 19);
    EXPECT_EQ(values(array), (std::vector<int>{7, -1, -1, -1, -1}));

    // Shrinking keeps the capacity; growing again within it nulls the slots.
    array.SetAt(4, &kept);
    // Slot 4 was filled just before, so the -1 expected there after growing again shows that it
    // was cleared and not merely left unused.
    array.SetSize(2);
    array.SetSize(5);
    EXPECT_EQ(array.GetCapacity(), 19);
    EXPECT_EQ(values(array), (std::vector<int>{7, -1, -1, -1, -1}));
    // Beyond the step the new size decides.
    array.SetSize(60);
    // One step from 19 gives 35, which is less than 60.
    EXPECT_EQ(array.GetCapacity(), 60);
    array.SetSize(0);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
}

TEST(PtrArray, RemoveAtHandsTheElementBackAndOwningArraysDestroyTheRest) {
    std::vector<int> destroyed;
    Item* taken = nullptr;
    {
        OwningPtrArrayC array;
        array.SetSize(5);
        for (int i = 0; i < 5; ++i) array.SetAt(i, new Item(i, &destroyed));
        array.RemoveRange(1, 2);
        EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
        EXPECT_EQ(values(array), (std::vector<int>{0, 3, 4}));
        // After the range is gone index 1 holds item 3. RemoveAt does not destroy it, so the test
        // must delete it.
        taken = static_cast<Item*>(array.RemoveAt(1));
        EXPECT_EQ(taken->value, 3);
        EXPECT_EQ(values(array), (std::vector<int>{0, 4}));
        array.SetSize(3);  // a null slot, skipped when destroying
        EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
    }
    // Item 3 is absent because it was handed back; 0 and 4 follow in index order when the array
    // goes out of scope.
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 0, 4}));
    delete taken;
}

TEST(PtrArray, SortedInsertGoesInFrontOfEqualElements) {
    // Declared before the array so that it is still there for an item destructor that runs as late
    // as the array's own.
    std::vector<int> destroyed;
    SortedPtrArrayC array;
    Item* first5 = new Item(5, &destroyed);
    Item* second5 = new Item(5, &destroyed);
    EXPECT_EQ(array.Insert(first5), 0);
    EXPECT_EQ(array.Insert(new Item(3, &destroyed)), 0);
    // The array holds 3 and 5 here; the new 5 takes index 1 and pushes the first one to index 2.
    EXPECT_EQ(array.Insert(second5), 1);
    EXPECT_EQ(array.Insert(new Item(1, &destroyed)), 0);
    EXPECT_EQ(array.Insert(new Item(9, &destroyed)), 4);
    EXPECT_EQ(values(array), (std::vector<int>{1, 3, 5, 5, 9}));
    EXPECT_EQ(array[2], second5);
    EXPECT_EQ(array[3], first5);
}

TEST(PtrArray, SortSwapsNeighboursUntilAPassChangesNothing) {
    SortedPtrArrayC array;
    array.SetSize(3);
    const int in[] = {2, 1, 3};
    for (int i = 0; i < 3; ++i) array.SetAt(i, new Item(in[i], nullptr));
    // The counter is shared by all items, and comparisons made by other tests would otherwise be
    // included.
    Item::comparisons = 0;
    array.Sort();
    // The first pass swaps 2 and 1 and leaves 2 and 3; the second finds both pairs in order and
    // ends the sort.
    EXPECT_EQ(values(array), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Item::comparisons, 4);  // two passes of two pairs

    // Equal elements keep their order.
    SortedPtrArrayC equal;
    equal.SetSize(3);
    Item* a = new Item(4, nullptr);
    Item* b = new Item(4, nullptr);
    equal.SetAt(0, new Item(6, nullptr));
    equal.SetAt(1, a);
    equal.SetAt(2, b);
    // The 6 moves behind a and then behind b. Neither of the equal items is less than the other,
    // so they are not swapped.
    equal.Sort();
    EXPECT_EQ(equal[0], a);
    EXPECT_EQ(equal[1], b);
}

}  // namespace
}  // namespace dsq
