// Structuring-element records and the element manager's reference counts.
#include <gtest/gtest.h>
#include <pixmill/morph.h>
#include <pixmill/strel.h>

#include "morph_ref.h"
#include "pxmtest.h"

using pxmtest::AllocStats;

namespace {

// Loads standard element id `count` times into the context.
void hold(PxmContext* ctx, int id, int count) {
    // A failed assertion here leaves only this helper, not the test that called it; the test then
    // goes on with too few holds.
    for (int k = 0; k < count; ++k) ASSERT_EQ(pxmLoadStdStrel(ctx, id), PXM_OK);
}

TEST(StrelManager, SharedManagerFollowsTheContexts) {
    // Holds only if earlier tests in this process have destroyed their contexts.
    EXPECT_EQ(pxmSharedStrelManager(), nullptr);
    AllocStats s1, s2;
    PxmContext* a = pxmtest::makeContext(s1);
    PxmStrelManager* shared = pxmSharedStrelManager();
    ASSERT_NE(shared, nullptr);
    // The shared manager refers to itself, while a context's own manager refers to the shared one.
    EXPECT_EQ(shared->shared, shared);
    EXPECT_EQ(a->strelManager->shared, shared);
    PxmContext* b = pxmtest::makeContext(s2);
    EXPECT_EQ(pxmSharedStrelManager(), shared);
    EXPECT_EQ(shared->contextCount, 2);
    // The context that brought the shared manager into being goes first; the manager must stay for
    // the other one and go only with the last.
    pxmtest::destroyContext(a);
    EXPECT_EQ(shared->contextCount, 1);
    pxmtest::destroyContext(b);
    EXPECT_EQ(pxmSharedStrelManager(), nullptr);
    // After the last context is gone, a new one must be able to set the shared manager up again.
    PxmContext* c = pxmtest::makeContext(s1);
    EXPECT_NE(pxmSharedStrelManager(), nullptr);
    pxmtest::destroyContext(c);
    EXPECT_EQ(s1.liveBlocks, 0);
    EXPECT_EQ(s2.liveBlocks, 0);
}

TEST(StrelManager, ReleasingCountsDown) {
    AllocStats s1, s2;
    PxmContext* a = pxmtest::makeContext(s1);
    PxmContext* b = pxmtest::makeContext(s2);
    PxmStrelManager* shared = pxmSharedStrelManager();
    hold(a, 7, 10);
    hold(a, 8, 1);
    hold(b, 7, 2);
    // 10 holds from a plus 2 from b.
    EXPECT_EQ(shared->slots[7].count, 12);

    // Context a lets go of everything; id 7 stays for b, id 8 is destroyed.
    ASSERT_EQ(pxmFreeStrelManager(a, &a->strelManager), PXM_OK);
    EXPECT_EQ(a->strelManager, nullptr);
    EXPECT_EQ(shared->slots[7].count, 2);
    EXPECT_NE(shared->slots[7].strel, nullptr);
    EXPECT_EQ(shared->slots[8].count, 0);
    EXPECT_EQ(shared->slots[8].strel, nullptr);
    // Gives the context a fresh manager without holds, so the checks below can tell an id that is
    // not held from a missing manager.
    ASSERT_EQ(pxmAllocStrelManager(a, &a->strelManager), PXM_OK);

    // Not held, or outside the table: refused, nothing changes.
    EXPECT_EQ(pxmReleaseStdStrel(a, nullptr, 7), PXM_ERR_NOT_PRESENT);
    for (int id : {-1, 0, 65, 66, 1000})
        EXPECT_EQ(pxmReleaseStdStrel(a, nullptr, id), PXM_ERR_STREL_ID) << id;
    EXPECT_EQ(shared->slots[7].count, 2);

    EXPECT_EQ(pxmReleaseStdStrel(b, nullptr, 7), PXM_OK);
    EXPECT_EQ(b->strelManager->slots[7].count, 1);
    // Passing the context's own manager does the same as passing null. This is the last hold, so
    // the slots of both the context and the shared manager are emptied.
    EXPECT_EQ(pxmReleaseStdStrel(b, b->strelManager, 7), PXM_OK);
    EXPECT_EQ(b->strelManager->slots[7].strel, nullptr);
    EXPECT_EQ(shared->slots[7].strel, nullptr);

    EXPECT_EQ(pxmReleaseStdStrel(nullptr, nullptr, 7), PXM_ERR_NO_CONTEXT);
    EXPECT_EQ(pxmReleaseAllStdStrels(a, nullptr), PXM_ERR_NO_STREL_MANAGER);
    pxmtest::destroyContext(a);
    pxmtest::destroyContext(b);
    EXPECT_EQ(s1.liveBlocks, 0);
}

// The holds are left in place on purpose: several on one id and one on the highest id that can be
// loaded, all to be given back by the context.
TEST(StrelManager, DestroyingTheContextReleasesItsElements) {
    AllocStats s;
    PxmContext* a = pxmtest::makeContext(s);
    hold(a, 3, 4);
    hold(a, 64, 1);
    pxmtest::destroyContext(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(pxmSharedStrelManager(), nullptr);
    EXPECT_EQ(s.liveBlocks, 0);
}

// A new element has no members whatever its size: dilation by it clears
// every pixel and erosion (no cell to meet) sets every one. A hit at cell
// (0, 0) sits on the centre: dilation then copies the image, and the plan
// it compiles goes with the element.
TEST(Strel, CreateAndDestroy) {
    AllocStats s;
    PxmContext* ctx = pxmtest::makeContext(s);
    PxmStrel* e = nullptr;
    ASSERT_EQ(pxmCreateStrel(ctx, 5, 3, &e), PXM_OK);
    morphref::Bits bits(20, 9);
    // Sets one pixel in five, moving one column to the right per row: columns 0, 5, 10, 15 in row
    // 0 and 1, 6, 11, 16 in row 1. A shifted copy would differ.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x) bits.set(x, y, (x * 7 + y * 3) % 5 == 0);
    pixr* img = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 20, 9, 1, 0, 0, 32, &img), PXM_OK);
    morphref::pack(bits, img);
    pixr* out = nullptr;
    ASSERT_EQ(pxmDilate(ctx, img, e, &out), PXM_OK);
    EXPECT_TRUE(morphref::unpack(out) == morphref::Bits(20, 9, 0));
    // The output still holds the all-clear dilation result, so a full page can only come from this
    // call.
    ASSERT_EQ(pxmErode(ctx, img, e, &out), PXM_OK);
    EXPECT_TRUE(morphref::unpack(out) == morphref::Bits(20, 9, 1));
    PxmStrel* fresh = nullptr;
    ASSERT_EQ(pxmCreateStrel(ctx, 5, 3, &fresh), PXM_OK);
    fresh->cells[0][0] = PXM_CELL_HIT;
    ASSERT_EQ(pxmDilate(ctx, img, fresh, &out), PXM_OK);
    EXPECT_TRUE(morphref::unpack(out) == bits);
    EXPECT_NE(fresh->dilationCode, nullptr);  // compiled on first use
    ASSERT_EQ(pxmDestroyStrel(ctx, &fresh), PXM_OK);
    EXPECT_EQ(fresh, nullptr);
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &img);
    ASSERT_EQ(pxmDestroyStrel(ctx, &e), PXM_OK);
    // The first destroy has set the pointer to null, and destroying null again counts as success.
    EXPECT_EQ(pxmDestroyStrel(ctx, &e), PXM_OK);
    EXPECT_EQ(pxmFreeStrelCode(ctx, nullptr), PXM_ERR_NULL_POINTER);

    PxmStrel* made = nullptr;
    std::string fault = pxmtest::injectFailures(
        s,
        [&] {
            // Unlike the standard builders, this call accepts a filled output, and on failure it
            // must replace the old value with null so that nobody destroys it.
            PxmStrel* t = reinterpret_cast<PxmStrel*>(&s);  // must be overwritten
            PxmError err = pxmCreateStrel(ctx, 4, 6, &t);
            if (err != PXM_OK) {
                EXPECT_EQ(t, nullptr);
            }
            // Passes the element on to the cleanup; after a failed attempt this is null.
            made = t;
            return err;
        },
        [&] { pxmDestroyStrel(ctx, &made); });
    EXPECT_EQ(fault, "");
    PxmStrel* none = nullptr;
    // Without a context the error is the one for lack of memory, not the missing-context error
    // that the standard element calls return.
    EXPECT_EQ(pxmCreateStrel(nullptr, 2, 2, &none), PXM_ERR_NO_MEMORY);
    pxmtest::destroyContext(ctx);
    EXPECT_EQ(s.liveBlocks, 0);
}

}  // namespace
