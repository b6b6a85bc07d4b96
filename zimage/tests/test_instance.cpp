// Instances, handles, allocators and result keeping.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ziinstance.h"
#include "zitest.h"

namespace {

using zitest::CountingHeap;

TEST(Handles, FirstObjectOfTheProcessIsOne) {
    // The threadsafe style runs the test binary again for the child instead of only forking. A
    // forked child would inherit the handles that earlier tests had used up, and the first handle
    // would then depend on test order.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
    EXPECT_EXIT(
        {
            ZI_Handle h = 0;
            std::exit(ZI_InitInstance(0, nullptr, &h) == ZI_OK && h == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The order of creation is a, imageA, b, imageB, c, and the handles must rise in that same order.
// Instances and images therefore draw on one sequence, not one for each kind or each instance.
TEST(Handles, RiseAcrossInstancesAndAreNeverReused) {
    ZI_Handle a = 0, b = 0, c = 0, imageA = 0, imageB = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &a), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(a, 8, 8, 300, 300, ZI_TYPE_GREY8, &imageA), ZI_OK);
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &b), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(b, 8, 8, 300, 300, ZI_TYPE_GREY8, &imageB), ZI_OK);
    // Instance a ends before c is made, so two freed numbers are there to be taken. A scheme that
    // recycled them would give c a value below imageB.
    ASSERT_EQ(ZI_EndInstance(a), ZI_OK);
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &c), ZI_OK);
    EXPECT_LT(a, imageA);
    EXPECT_LT(imageA, b);
    EXPECT_LT(b, imageB);
    EXPECT_LT(imageB, c);
    // The ended instance and its image stay unknown.
    EXPECT_EQ(ZI_EndInstance(a), ZI_ERR_BAD_INSTANCE);
    // Instance 0 finds a live image without naming its owner, as the next line shows. The -1 here
    // therefore comes from the image being gone, not from the zero.
    EXPECT_EQ(ZI_GetImageType(0, imageA), -1);
    EXPECT_EQ(ZI_GetImageType(0, imageB), ZI_TYPE_GREY8);
    EXPECT_EQ(ZI_EndInstance(b), ZI_OK);
    EXPECT_EQ(ZI_EndInstance(c), ZI_OK);
}

TEST(InitInstance, RefusesSettingsOfAnotherSizeAndLeavesNothing) {
    for (uint32_t size : {0u, 20u, 24u, uint32_t(sizeof(ZI_InstanceSettings) + 4)}) {
        SCOPED_TRACE(size);
        ZI_InstanceSettings s = CountingHeap::settings();
        s.size = size;
        // The newest object is noted before the call and compared after it. An instance that was
        // registered and then refused, but not removed, would change this pointer.
        ZiObject* newest = ZiObject::Newest();
        ZI_Handle h = 0;
        EXPECT_EQ(ZI_InitInstance(0, &s, &h), ZI_ERR_BAD_ARGUMENT);
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(ZiObject::Newest(), newest);
    }
    EXPECT_EQ(ZI_InitInstance(0, nullptr, nullptr), ZI_ERR_BAD_ARGUMENT);
}

TEST(InitInstance, EverythingGoesThroughTheCallbacksAndIsFreedAtTheEnd) {
    CountingHeap::reset();
    ZI_InstanceSettings s = CountingHeap::settings(42);
    ZI_Handle h = 0, image = 0, mask = 0, put = 0, get = 0;
    ASSERT_EQ(ZI_InitInstance(0, &s, &h), ZI_OK);
    EXPECT_GT(CountingHeap::live(), 0);  // the library context
    EXPECT_EQ(CountingHeap::lastUserData(), 42u);
    // The instance is loaded with what it can own: two images, a palette, a mask link, and a put
    // and a get that are never finished. A release that misses one of them shows up as a live
    // count above zero.
    ASSERT_EQ(ZI_CreateImage(h, 40, 30, 200, 200, ZI_TYPE_PALETTE8, &image), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(h, 40, 30, 200, 200, ZI_TYPE_BILEVEL, &mask), ZI_OK);
    uint8_t palette[768] = {};
    ASSERT_EQ(ZI_SetPalette(h, image, palette), ZI_OK);
    ASSERT_EQ(ZI_AssignMask(h, image, mask), ZI_OK);
    ASSERT_EQ(ZI_PutStart(h, image, 0, 40, 0, 0, &put), ZI_OK);
    ASSERT_EQ(ZI_GetStart(h, mask, 0, 8, 0, nullptr, &get), ZI_OK);
    // Ending the instance ends what it still owns.
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
    EXPECT_EQ(CountingHeap::live(), 0);
    // The width of an unknown image is 0, so 0 instead of 40 shows that the handle no longer
    // resolves.
    EXPECT_EQ(ZI_GetWidth(0, image), 0u);
    EXPECT_EQ(ZI_GetWidth(0, mask), 0u);
    EXPECT_EQ(ZI_PutFinish(put), ZI_ERR_BAD_HANDLE);
    EXPECT_EQ(ZI_GetFinish(get), ZI_ERR_BAD_HANDLE);
}

TEST(InitInstance, EachCallbackStandsForItsOwnRole) {
    // Only plain allocations through the callback: zero-filled blocks come
    // from the standard heap, and blocks are freed there too.
    CountingHeap::reset();
    ZI_InstanceSettings full = CountingHeap::settings();
    ZI_InstanceSettings s{sizeof s, 0, full.alloc, nullptr, nullptr, nullptr};
    ZI_Handle h = 0, image = 0;
    ASSERT_EQ(ZI_InitInstance(0, &s, &h), ZI_OK);
    // The instance makes allocations of its own, so the check below compares with this baseline
    // and not with a fixed total. If the start took 3, the total after the image must be exactly
    // 4.
    const long afterInit = CountingHeap::allocations();
    ASSERT_EQ(ZI_CreateImage(h, 16, 16, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
    EXPECT_EQ(CountingHeap::allocations(), afterInit + 1);  // the image object only
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

TEST(InitInstance, FailedAllocationsLeaveNoInstance) {
    ZI_InstanceSettings s = CountingHeap::settings();
    long failures = 0;
    // Each round moves the failing allocation one further, so every allocation made during the
    // start gets its turn to fail. The loop ends when n lies beyond the last of them and the start
    // succeeds.
    for (long n = 0;; ++n) {
        SCOPED_TRACE(n);
        CountingHeap::reset();
        CountingHeap::failAt(n);
        ZiObject* newest = ZiObject::Newest();
        ZI_Handle h = 0;
        const ZI_Result r = ZI_InitInstance(0, &s, &h);
        if (r == ZI_OK) {
            EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
            EXPECT_EQ(CountingHeap::live(), 0);
            break;
        }
        ++failures;
        // Either code is accepted, because the test does not tie a code to a particular
        // allocation. What must hold in each round is that no handle, object or block is left
        // behind.
        EXPECT_TRUE(r == ZI_ERR_NO_MEMORY || r == ZI_ERR_PROCESSING) << r;
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(ZiObject::Newest(), newest);
        EXPECT_EQ(CountingHeap::live(), 0);
        // Ends the test if the start never succeeds, as the loop has no other bound.
        ASSERT_LT(n, 10000);
    }
    // Without this the test would pass in its first round if no allocation had been made to fail.
    EXPECT_GT(failures, 0);
}

TEST(EndInstance, RefusesOtherHandlesAndDestroysNothing) {
    ZI_Handle h = 0, image = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &h), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(h, 8, 8, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
    EXPECT_EQ(ZI_EndInstance(image), ZI_ERR_BAD_INSTANCE);
    EXPECT_EQ(ZI_EndInstance(0), ZI_ERR_BAD_INSTANCE);
    EXPECT_EQ(ZI_GetWidth(h, image), 8u);
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

TEST(MemFree, FreesThroughTheInstance) {
    CountingHeap::reset();
    ZI_InstanceSettings s = CountingHeap::settings();
    ZI_Handle h = 0;
    ASSERT_EQ(ZI_InitInstance(0, &s, &h), ZI_OK);
    // The count is taken before the block exists. The block raises it by one and a single free
    // brings it back, so a refused call that freed the block as well would leave the count too
    // low.
    const long live = CountingHeap::live();
    void* block = s.alloc(0, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ZI_MemFree(h + 1000, block), ZI_ERR_BAD_INSTANCE);
    EXPECT_EQ(ZI_MemFree(h, block), ZI_OK);
    EXPECT_EQ(CountingHeap::live(), live);
    // A null block is accepted as nothing to free.
    EXPECT_EQ(ZI_MemFree(h, nullptr), ZI_OK);
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

TEST(Results, LibraryAndColourNumbersMap) {
    const struct {
        PxmError number;
        ZI_Result result;
    } library[] = {{0, 0}, {1, -1000}, {5000, 1}, {2, -992}, {14, -992}, {1003, -992}};
    for (const auto& c : library) EXPECT_EQ(ZiMapLibraryResult(c.number), c.result) << c.number;
    // The index is the colour code: code 3 must give -989. Code 7 and the negative code below both
    // give -992.
    const ZI_Result colour[] = {0, -992, -999, -989, -990, -993, -1000, -992};
    for (int32_t code = 0; code < 8; ++code) EXPECT_EQ(ZiMapColorResult(code), colour[code]);
    EXPECT_EQ(ZiMapColorResult(-1), -992);
}

TEST(Results, FailureIsExactlyTheRange) {
    // Both ends of the range, -1000 and -989, count as failures, while their outer neighbours
    // -1001 and -988 do not. Neither a negative value such as -1 nor a positive one is enough on
    // its own.
    for (ZI_Result r : {-1000, -995, -989}) EXPECT_TRUE(ZiFailed(r)) << r;
    for (ZI_Result r : {-1001, -988, -1, 0, 1, 2}) EXPECT_FALSE(ZiFailed(r)) << r;
}

TEST(Results, FirstKeptWinsUntilACancel) {
    ZI_Handle h = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &h), ZI_OK);
    ZiInstance* instance = ZiFind<ZiInstance>(h);
    ASSERT_NE(instance, nullptr);
    instance->ClearResult();
    // A success does not take the place of the first kept result. If it did, the blank page on the
    // next line would be lost.
    instance->RecordResult(ZI_OK);
    instance->RecordLibrary(PXM_ERR_BLANK_PAGE);  // a blank page is kept like a failure
    instance->RecordResult(ZI_ERR_PROCESSING);
    EXPECT_EQ(instance->Result(), ZI_BLANK_PAGE);
    // A cancel replaces even a result that is already kept, and the later memory failure cannot
    // replace the cancel.
    instance->Cancel();
    EXPECT_EQ(instance->Result(), ZI_ERR_CANCELLED);
    instance->RecordResult(ZI_ERR_NO_MEMORY);
    EXPECT_EQ(instance->Result(), ZI_ERR_CANCELLED);
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

}  // namespace
