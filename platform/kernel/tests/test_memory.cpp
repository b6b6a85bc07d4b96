// Global memory handles and the out-of-memory handler.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/memory.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace win;

// Exercises global memory blocks through the three values a caller can hold: the handle, the
// locked address and the size. A handle comes from GlobalAlloc, GlobalLock turns it into an
// address and raises a count, GlobalHandle leads back from the address, and GlobalFree ends both.
// The tests follow these steps through nesting, resizing, exhaustion and stale handles. The last
// part swaps new handlers and calls the installed one directly, since the handler is global state
// that must be put back.
TEST(GlobalMemory, ZeroInitFillsAndTheSizeIsKept) {
    for (UINT flags : {GHND, GPTR}) {
        HGLOBAL h = GlobalAlloc(flags, 4096);
        ASSERT_TRUE(h);
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::count(p, p + 4096, 0), 4096);
        EXPECT_EQ(GlobalSize(h), 4096u);
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
}

TEST(GlobalMemory, LockCountsNest) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_TRUE(h);
    void* first = GlobalLock(h);
    EXPECT_EQ(GlobalLock(h), first);
    EXPECT_EQ(GlobalLock(h), first);
    // Five bytes, so the terminator is copied too and the later string comparison has an end.
    std::memcpy(first, "kept", 5);
    // Three locks were taken. Two unlocks answer TRUE because locks remain; the third answers
    // FALSE with NO_ERROR, meaning the count reached zero; a fourth answers FALSE with
    // ERROR_NOT_LOCKED.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_TRUE(GlobalUnlock(h));
    // A FALSE from GlobalUnlock is told apart by the last error alone, so the call must overwrite
    // this 99 with NO_ERROR.
    SetLastError(99);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), NO_ERROR);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "kept");
    GlobalFree(h);
}

TEST(GlobalMemory, AZeroByteBlockStillHasAnAddress) {
    HGLOBAL h = GlobalAlloc(GHND, 0);
    ASSERT_TRUE(h);
    // The address is non-null although the size is 0, so a null result from GlobalLock can keep
    // meaning failure.
    EXPECT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    GlobalFree(h);
}

TEST(GlobalMemory, FreedStaleAndNeverIssuedHandlesAreRefused) {
    HGLOBAL freed = GlobalAlloc(GHND, 8);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    HGLOBAL live = GlobalAlloc(GHND, 8);  // may take the freed slot
    const HGLOBAL refused[] = {
        freed,
        HGLOBAL(),
        HGLOBAL(live.value ^ (1u << 16)),                  // another generation of its slot
        HGLOBAL(live.value + 4000),                        // a slot never used
        HGLOBAL((live.value & 0x03FFFFFFu) | (2u << 26)),  // a module's kind
        HGLOBAL(0xFFFFFFFFu),
    };
    for (HGLOBAL h : refused) {
        SCOPED_TRACE(h.value);
        SetLastError(0);
        EXPECT_EQ(GlobalLock(h), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(GlobalUnlock(h));
        EXPECT_EQ(GlobalSize(h), 0u);
        // GlobalFree answers null on success and the handle itself on failure, the reverse of the
        // usual test.
        EXPECT_EQ(GlobalFree(h), h);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_NE(GlobalLock(live), nullptr);
    EXPECT_EQ(GlobalFree(live), nullptr);
}

TEST(GlobalMemory, ALockedBlockIsFreedAndItsHandleGoesStale) {
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
}

// Run under LeakSanitizer: a failed allocation must leave nothing behind.
TEST(GlobalMemory, OutOfMemoryLeaksNothing) {
    SetLastError(0);
    EXPECT_FALSE(GlobalAlloc(GHND, SIZE_T(1) << 62));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // The largest SIZE_T: adding even 1 to it wraps to 0, so a size calculation that overflowed
    // could make this look like a small request.
    EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, ~SIZE_T(0)));

    // Out of handles: every slot of the table taken.
    std::vector<HGLOBAL> all;
    // Allocates until the table gives out; the assertion inside keeps the loop from running on if
    // no limit were enforced.
    for (;;) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1);
        if (!h) break;
        all.push_back(h);
        ASSERT_LE(all.size(), 65536u);
    }
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_GE(all.size(), 65000u);
    // Returning the handles must make slots available again, which the next allocation confirms.
    for (HGLOBAL h : all) ASSERT_EQ(GlobalFree(h), nullptr);
    HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 1);
    EXPECT_TRUE(again);
    GlobalFree(again);
}

// The text block road of a clipboard copy: a 0x2002 block filled, grown
// with GlobalReAlloc and found again from its address.
TEST(MovableBlocks, AGrownBlockKeepsItsHandleItsBytesAndZeroGrowth) {
    const UINT flags = GMEM_MOVEABLE | GMEM_DDESHARE;
    ASSERT_EQ(flags, 0x2002u);
    HGLOBAL h = GlobalAlloc(flags, 10);
    ASSERT_TRUE(h);
    std::memcpy(GlobalLock(h), "0123456789", 10);
    // The single lock drops to zero here, so FALSE is the successful answer.
    EXPECT_FALSE(GlobalUnlock(h));
    // Growing from 10 to 100 bytes with GMEM_ZEROINIT must clear just the added part, bytes 10 to
    // 99, which the count of 90 below checks.
    ASSERT_EQ(GlobalReAlloc(h, 100, flags | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 100u);
    auto* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 10), "0123456789");
    EXPECT_EQ(std::count(p + 10, p + 100, 0), 90);
    EXPECT_EQ(GlobalHandle(p), h);

    int onTheStack = 0;
    // GlobalHandle accepts the exact start of a block: one byte further in, a stack address and
    // null are all refused.
    for (const void* other :
         {static_cast<const void*>(p + 1), static_cast<const void*>(&onTheStack),
          static_cast<const void*>(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(GlobalHandle(other));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    GlobalUnlock(h);
    ASSERT_EQ(GlobalFree(h), nullptr);
    EXPECT_FALSE(GlobalHandle(p)) << "a freed block's address names nothing";
}

TEST(MovableBlocks, ALockedBlockMovesOnlyWithGmemMoveable) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memset(p, 'x', 16);
    // Shrinking and growing back within its room keep the address.
    ASSERT_EQ(GlobalReAlloc(h, 8, 0), h);
    // Bytes 8 to 15 held 'x' before the shrink. They must come back as zeros, so growth within the
    // old room has to clear them as well.
    ASSERT_EQ(GlobalReAlloc(h, 16, GMEM_ZEROINIT), h);
    // This is the second lock on the block, and it counts towards the unlocks at the end.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(std::string(p, 16), std::string(8, 'x') + std::string(8, '\0'));
    // Growing past it would move the block.
    SetLastError(0);
    // The caller still holds the address p. Without GMEM_MOVEABLE the locked block may not move,
    // so the call fails and leaves size, address and contents alone.
    EXPECT_FALSE(GlobalReAlloc(h, 1 << 20, GMEM_ZEROINIT));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalSize(h), 16u);
    EXPECT_EQ(GlobalHandle(p), h);

    ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
    // The old address may be dangling now, so the block is locked a third time to get the current
    // one.
    auto* moved = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(std::string(moved, 8), std::string(8, 'x'));
    EXPECT_EQ(GlobalHandle(moved), h);
    // The allocator may have grown the block where it stood; the old address is unknown only if it
    // really moved.
    if (moved != p) {
        EXPECT_FALSE(GlobalHandle(p));
    }
    // Three locks were taken: the count survived the move.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), NO_ERROR);
    GlobalFree(h);
}

TEST(MovableBlocks, AFailedReallocationKeepsTheBlockAndBadHandlesAreRefused) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abc", 4);
    GlobalUnlock(h);
    SetLastError(0);
    // The old block must survive a failed resize, because the caller still owns it and has no
    // other copy.
    EXPECT_FALSE(GlobalReAlloc(h, SIZE_T(1) << 62, GMEM_MOVEABLE));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "abc");
    GlobalUnlock(h);
    ASSERT_EQ(GlobalFree(h), nullptr);
    // The first handle was freed just above, so it stands for a stale one beside the null and the
    // all-ones value.
    for (HGLOBAL bad : {h, HGLOBAL(), HGLOBAL(0xFFFFFFFFu)}) {
        SetLastError(0);
        EXPECT_FALSE(GlobalReAlloc(bad, 8, GMEM_MOVEABLE));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

// The annotation allocator's road: the block is locked once for its life
// and freed from its address. LeakSanitizer checks that nothing stays.
TEST(MovableBlocks, FreeingThroughTheAddressLeavesNoBlock) {
    std::vector<void*> pointers;
    for (int i = 0; i < 1000; ++i) {
        // The handle is dropped on purpose and only the address is kept. The sizes run from 24 to
        // 1023 bytes.
        void* p = GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 24 + i));
        ASSERT_NE(p, nullptr);
        pointers.push_back(p);
    }
    for (void* p : pointers) {
        // Recovers the handle while the block is still locked; the one unlock then brings the
        // count to zero, hence FALSE.
        HGLOBAL h = GlobalHandle(p);
        ASSERT_TRUE(h);
        EXPECT_FALSE(GlobalUnlock(h));
        ASSERT_EQ(GlobalFree(h), nullptr);
        EXPECT_FALSE(GlobalHandle(p));
    }
}

// A type unrelated to std::bad_alloc, so the test can tell which exception came out.
struct OwnFailure {};
int handlerCalls = 0;
// Any nonzero answer means "try again"; returning the running count gives that and records the
// call.
int retryingHandler(size_t) {
    return ++handlerCalls;
}
// Zero means "give up", which the installed handler turns into std::bad_alloc.
int failingHandler(size_t) {
    ++handlerCalls;
    return 0;
}
int throwingHandler(size_t) {
    throw OwnFailure{};
}

// What operator new calls when it finds no memory is the runtime's new
// handler; calling it as operator new would shows what the installed one does.
TEST(NewHandler, TheInstalledHandlerDecidesWhatAFailedNewDoes) {
    // Each call returns the handler it replaces. The first one is kept so that it can be restored
    // at the end.
    _PNH before = _set_new_handler(retryingHandler);
    ASSERT_NE(std::get_new_handler(), nullptr);
    handlerCalls = 0;
    std::get_new_handler()();  // answers "retry": returns
    EXPECT_EQ(handlerCalls, 1);

    EXPECT_EQ(_set_new_handler(failingHandler), retryingHandler);
    EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);
    // The count was not reset, so the retrying call and this one add up to 2.
    EXPECT_EQ(handlerCalls, 2);

    _set_new_handler(throwingHandler);
    // The handler's own exception must pass through the installed one unchanged.
    EXPECT_THROW(std::get_new_handler()(), OwnFailure);

    EXPECT_EQ(_set_new_handler(before), throwingHandler);
    // With no earlier handler to restore, the runtime's own must be cleared too, or a failed new
    // would go on calling into ours.
    if (before == nullptr) {
        EXPECT_EQ(std::get_new_handler(), nullptr);
    }
}

}  // namespace
