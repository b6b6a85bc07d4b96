// The handle table: issue, lookup, refusal of stale, forged and foreign
// values, reuse order, limits; and the handle types.
#include <gtest/gtest.h>
#include <win/handles.h>

#include <set>
#include <type_traits>

namespace {

using win::HandleKind;
using win::HandleTable;
using win::HandleTableCore;

// Exercises HandleTable through a payload that counts its living instances, so a test can see when
// the table destroys an object as well as what it returns. A handle packs a kind, a generation and
// a slot index into 32 bits; the tests take values apart, alter one field at a time and expect
// lookup, removal and visiting to refuse the result. Others free and refill slots to check reuse
// order, generation wrap and the capacity limit. Compile-time checks then fix which handle types
// convert to which.
struct Counted {
    explicit Counted(int v, int* live = nullptr) : value(v), live(live) {
        if (live) ++*live;
    }
    ~Counted() {
        if (live) --*live;
    }
    int value;
    // Borrowed and optional: the counter must outlive the object, because the destructor writes to
    // it.
    int* live;
};

using Table = HandleTable<Counted>;

// Shifts the slot index out, then masks off the kind bits that sit above the generation.
uint32_t generationOf(uint32_t v) {
    return (v >> HandleTableCore::kIndexBits) & HandleTableCore::kMaxGeneration;
}
// Subtracting one from kMaxSlots gives a mask of the low bits, which works because the slot count
// is a power of two.
uint32_t indexOf(uint32_t v) {
    return v & (HandleTableCore::kMaxSlots - 1);
}

TEST(HandleTable, IssuesNonZeroValuesOfItsKindThatFindTheirObjects) {
    Table t(HandleKind::Test);
    std::set<uint32_t> seen;
    for (int i = 0; i < 100; ++i) {
        uint32_t h = t.insert(std::make_unique<Counted>(i));
        ASSERT_NE(h, 0u);
        // The set refuses duplicates, so a repeated handle value would fail here.
        EXPECT_TRUE(seen.insert(h).second);
        EXPECT_EQ(HandleTableCore::kindOf(h), HandleKind::Test);
        EXPECT_NE(generationOf(h), 0u);
    }
    for (uint32_t h : seen) {
        ASSERT_NE(t.find(h), nullptr);
    }
    EXPECT_EQ(t.count(), 100u);
}

TEST(HandleTable, RefusesStaleForgedForeignAndNeverIssuedValues) {
    int live = 0;
    Table t(HandleKind::Test);
    uint32_t kept = t.insert(std::make_unique<Counted>(1, &live));
    uint32_t removed = t.insert(std::make_unique<Counted>(2, &live));
    // remove hands the object over to the caller. The temporary dies at the end of this statement,
    // bringing the live count from 2 to 1.
    EXPECT_EQ(t.remove(removed)->value, 2);
    // Takes the slot just freed, so the removed value now points at an occupied slot and can be
    // refused only by its generation.
    uint32_t reused = t.insert(std::make_unique<Counted>(3, &live));
    // Gives the invented values the right kind, and they get generation 1 below, so that the slot
    // itself is what causes the refusal.
    uint32_t kindBits = static_cast<uint32_t>(HandleKind::Test) << HandleTableCore::kKindShift;

    const struct {
        const char* what;
        uint32_t value;
    } refused[] = {
        {"zero", 0},
        {"removed (stale)", removed},
        {"kept, other kind",
         (kept & ~(63u << HandleTableCore::kKindShift)) |
             (static_cast<uint32_t>(HandleKind::Bitmap) << HandleTableCore::kKindShift)},
        {"kept, other generation", kept ^ (1u << HandleTableCore::kIndexBits)},
        {"kept, generation 0",
         kept & ~(HandleTableCore::kMaxGeneration << HandleTableCore::kIndexBits)},
        {"slot never used", kindBits | (1u << HandleTableCore::kIndexBits) | 5000},
        {"last slot", kindBits | (1u << HandleTableCore::kIndexBits) | 0xFFFF},
        {"all bits", 0xFFFFFFFFu},
        {"predefined key", 0x80000001u},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(t.find(c.value), nullptr);
        EXPECT_EQ(t.remove(c.value), nullptr);
        // The callback must not run for a refused value; returning false after running it would
        // still fail the test.
        EXPECT_FALSE(t.visit(c.value, [](Counted&) { ADD_FAILURE(); }));
    }
    EXPECT_EQ(t.find(kept)->value, 1);
    EXPECT_EQ(t.find(reused)->value, 3);
    // One object was removed out of three; the refused calls must not have destroyed either of the
    // others.
    EXPECT_EQ(live, 2);
}

TEST(HandleTable, EveryGenerationOfASlotIsRefusedButTheLiveOne) {
    // A limit of one slot; the loop then tries the full generation range, including 0, on that
    // slot and expects a single match.
    Table t(HandleKind::Test, 1);
    uint32_t h = t.insert(std::make_unique<Counted>(7));
    int found = 0;
    for (uint32_t g = 0; g <= HandleTableCore::kMaxGeneration; ++g) {
        uint32_t v = (h & ~(HandleTableCore::kMaxGeneration << HandleTableCore::kIndexBits)) |
                     (g << HandleTableCore::kIndexBits);
        if (t.find(v) != nullptr) ++found;
    }
    EXPECT_EQ(found, 1);
}

TEST(HandleTable, FreedSlotsAreReusedOldestFirst) {
    Table t(HandleKind::Test);
    uint32_t a = t.insert(std::make_unique<Counted>(0));
    uint32_t b = t.insert(std::make_unique<Counted>(1));
    uint32_t c = t.insert(std::make_unique<Counted>(2));
    // Freed in the order b, a, c and expected back in that order. A last-freed-first list would
    // give c, a, b, and would bring a stale value's slot back into use sooner.
    t.remove(b);
    t.remove(a);
    t.remove(c);
    EXPECT_EQ(indexOf(t.insert(std::make_unique<Counted>(3))), indexOf(b));
    EXPECT_EQ(indexOf(t.insert(std::make_unique<Counted>(4))), indexOf(a));
    EXPECT_EQ(indexOf(t.insert(std::make_unique<Counted>(5))), indexOf(c));
}

TEST(HandleTable, GenerationsWrapWithoutIssuingZero) {
    Table t(HandleKind::Test, 1);
    uint32_t first = t.insert(std::make_unique<Counted>(0));
    std::set<uint32_t> values{first};
    uint32_t h = first;
    // With one slot, each remove and insert steps the generation once. If the maximum were 3, the
    // first insert and two passes would give generations 1, 2, 3, and the next insert would wrap
    // to 1, skipping 0 and repeating the first value.
    for (uint32_t i = 1; i < HandleTableCore::kMaxGeneration; ++i) {
        t.remove(h);
        h = t.insert(std::make_unique<Counted>(0));
        ASSERT_NE(generationOf(h), 0u);
        values.insert(h);
    }
    EXPECT_EQ(values.size(), HandleTableCore::kMaxGeneration);
    t.remove(h);
    EXPECT_EQ(t.insert(std::make_unique<Counted>(0)), first);
}

TEST(HandleTable, AFullTableRefusesAndDestroysTheObject) {
    int live = 0;
    Table t(HandleKind::Test, 2);
    EXPECT_NE(t.insert(std::make_unique<Counted>(0, &live)), 0u);
    uint32_t second = t.insert(std::make_unique<Counted>(1, &live));
    EXPECT_NE(second, 0u);
    // The table takes ownership even when it is full, so the rejected object is destroyed at once
    // and the count stays at 2.
    EXPECT_EQ(t.insert(std::make_unique<Counted>(2, &live)), 0u);
    EXPECT_EQ(live, 2);
    EXPECT_EQ(t.insert(nullptr), 0u);
    t.remove(second);
    EXPECT_NE(t.insert(std::make_unique<Counted>(3, &live)), 0u);
}

TEST(HandleTable, DestroysWhatItStillOwns) {
    // Declared outside the block because the table's destructor still updates it through the
    // objects.
    int live = 0;
    {
        Table t(HandleKind::Test);
        for (int i = 0; i < 5; ++i) t.insert(std::make_unique<Counted>(i, &live));
        // Inserted and removed in one statement, so the sixth object is gone before the table is,
        // leaving five.
        t.remove(t.insert(std::make_unique<Counted>(9, &live)));
        EXPECT_EQ(live, 5);
    }
    EXPECT_EQ(live, 0);
}

TEST(HandleTable, VisitReachesTheObjectInPlace) {
    Table t(HandleKind::Test);
    uint32_t h = t.insert(std::make_unique<Counted>(1));
    EXPECT_TRUE(t.visit(h, [](Counted& c) { c.value = 5; }));
    EXPECT_EQ(t.find(h)->value, 5);
}

TEST(HandleTable, TypedHandlesWorkAsKeys) {
    // With a handle type as second argument, insert, find and the null test work on HBITMAP
    // instead of a raw number.
    HandleTable<Counted, win::HBITMAP> t(HandleKind::Bitmap);
    win::HBITMAP h = t.insert(std::make_unique<Counted>(4));
    ASSERT_TRUE(h);
    EXPECT_EQ(t.find(h)->value, 4);
    // Adding one to the value names the next slot, which has not been issued.
    EXPECT_EQ(t.find(win::HBITMAP(h.value + 1)), nullptr);
    EXPECT_EQ(t.find(nullptr), nullptr);
}

// What converts to what, checked by the compiler.
static_assert(std::is_convertible_v<win::HBITMAP, win::HGDIOBJ>);
// Conversion runs from a specific handle to a general one, not back and not sideways between
// unrelated kinds.
static_assert(std::is_convertible_v<win::HBITMAP, win::HANDLE>);
static_assert(std::is_convertible_v<win::HGLOBAL, win::HANDLE>);
static_assert(!std::is_convertible_v<win::HGDIOBJ, win::HBITMAP>);
static_assert(!std::is_convertible_v<win::HANDLE, win::HGLOBAL>);
static_assert(!std::is_convertible_v<win::HGLOBAL, win::HMODULE>);
static_assert(!std::is_convertible_v<win::HPEN, win::HBITMAP>);
// Raw numbers do not turn into handles or back by themselves; code must write HGLOBAL(n) or read
// .value.
static_assert(!std::is_convertible_v<uint32_t, win::HGLOBAL>);
static_assert(!std::is_convertible_v<win::HGLOBAL, uint32_t>);
static_assert(std::is_convertible_v<std::nullptr_t, win::HGLOBAL>);
static_assert(std::is_same_v<win::HINSTANCE, win::HMODULE>);
static_assert(sizeof(win::HWND) == 4 && sizeof(win::HKEY) == 4);

TEST(HandleTypes, NullComparesAndTestsFalse) {
    win::HGLOBAL h = NULL;
    EXPECT_FALSE(h);
    EXPECT_TRUE(h == nullptr);
    EXPECT_TRUE(h == 0);
    // Widening to the general type keeps the bits unchanged, so the kind stays readable from the
    // value.
    win::HGDIOBJ g = win::HBITMAP(0x44010003u);
    EXPECT_EQ(g.value, 0x44010003u);
    EXPECT_TRUE(g);
}

}  // namespace
