// Library context, allocator sets and the error report.
#include <gtest/gtest.h>
#include <pixmill/context.h>
#include <pixmill/strel.h>

#include <string>
#include <vector>

#include "pxmtest.h"

using pxmtest::AllocStats;

// Null for a whole group of routines means the library's own heap functions: after creation the
// context holds the default pointers, not nulls. pxmSetAllocators differs, as it stores nulls as
// given.
TEST(Context, NullRoutinesUseTheHeap) {
    PxmContext* ctx = nullptr;
    ASSERT_EQ(pxmCreateContext(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                               nullptr, 0, nullptr, 0, &ctx),
              PXM_OK);
    ASSERT_NE(ctx, nullptr);
    for (int set = 0; set < 2; ++set) {
        EXPECT_EQ(ctx->alloc[set], pxmDefaultAlloc);
        EXPECT_EQ(ctx->calloc[set], pxmDefaultCalloc);
        EXPECT_EQ(ctx->realloc[set], pxmDefaultRealloc);
        EXPECT_EQ(ctx->free[set], pxmDefaultFree);
    }
    EXPECT_NE(ctx->strelManager, nullptr);
    // Destruction takes the address of the pointer, so it can set the caller's copy to null as
    // well as release the context.
    EXPECT_EQ(pxmDestroyContext(&ctx), PXM_OK);
    EXPECT_EQ(ctx, nullptr);
}

TEST(Context, SetsKeepTheirOwnUserValues) {
    AllocStats records, pixels;
    PxmContext* ctx = pxmtest::makeContext(records, pixels);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->user[PXM_SET_RECORDS], reinterpret_cast<uintptr_t>(&records));
    EXPECT_EQ(ctx->user[PXM_SET_PIXELS], reinterpret_cast<uintptr_t>(&pixels));
    EXPECT_GT(records.liveBlocks, 0);  // the context and its manager
    // Creating a context takes nothing from the pixel set, so its count is still zero here.
    EXPECT_EQ(pixels.liveBlocks, 0);
    pxmtest::destroyContext(ctx);
    // Every record block must go back through the record set's own free routine; a block released
    // elsewhere, or kept, would leave the count above zero.
    EXPECT_EQ(records.liveBlocks, 0);
}

TEST(Context, CreatingOverAnExistingContextIsRefusedSilently) {
    std::vector<std::string> lines;
    PxmContext* ctx = nullptr;
    // The lambda captures ctx by reference, so the second call sees the non-null pointer left by
    // the first, and that is what gets refused.
    auto create = [&] {
        return pxmCreateContext(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                nullptr, 0, pxmtest::collectReports,
                                reinterpret_cast<uintptr_t>(&lines), &ctx);
    };
    ASSERT_EQ(create(), PXM_OK);
    PxmContext* first = ctx;
    EXPECT_EQ(create(), PXM_ERR_BAD_ARG);
    // The refused call must leave the pointer alone; overwriting it would lose the first context,
    // which is still needed for the release below.
    EXPECT_EQ(ctx, first);
    EXPECT_TRUE(lines.empty());
    pxmDestroyContext(&ctx);
}

// Each allocation made during creation fails in turn. If the second one fails, the first has
// already raised liveBlocks to 1, so creation has to free that block itself to bring the count
// back to 0.
TEST(Context, FailureAfterAllocationFreesTheContext) {
    AllocStats stats;
    PxmContext* ctx = nullptr;
    auto u = reinterpret_cast<uintptr_t>(&stats);
    // Only the record set is ours; the element manager is the second record
    // allocation, so failing it exercises the clean-up path.
    std::string fault = pxmtest::injectFailures(
        stats,
        [&] {
            PxmContext* c = nullptr;
            PxmError err = pxmCreateContext(nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                            [](size_t n, size_t s, uintptr_t r, uintptr_t user) {
                                                // The lambda captures nothing and finds its counters
                                                // through the user value, which the library hands
                                                // back as the last argument.
                                                AllocStats& st = *reinterpret_cast<AllocStats*>(user);
                                                // The count is raised before the comparison, so
                                                // failAt counts from 1. A refused call leaves
                                                // liveBlocks alone, and the cast gives both return
                                                // statements the same type.
                                                if (++st.calls == st.failAt) return (void*)nullptr;
                                                ++st.liveBlocks;
                                                return pxmDefaultCalloc(n, s, r, user);
                                            },
                                            nullptr,
                                            [](void* b, uintptr_t r, uintptr_t user) {
                                                --reinterpret_cast<AllocStats*>(user)->liveBlocks;
                                                pxmDefaultFree(b, r, user);
                                            },
                                            u, nullptr, 0, &c);
            if (err == PXM_OK) {
                // Only a finished context reaches the outer pointer, from which the second lambda
                // destroys it.
                ctx = c;
            } else {
                EXPECT_EQ(c, nullptr);
            }
            return err;
        },
        [&] { pxmDestroyContext(&ctx); });
    EXPECT_EQ(fault, "");
    EXPECT_EQ(stats.liveBlocks, 0);
}

TEST(Context, SetAllocatorsChecksItsArguments) {
    AllocStats stats;
    PxmContext* ctx = pxmtest::makeContext(stats);
    ASSERT_NE(ctx, nullptr);
    // Valid sets are 0 and 1, so 2 and -1 lie just outside on either side.
    for (int set : {2, -1})
        EXPECT_EQ(pxmSetAllocators(ctx, set, nullptr, nullptr, nullptr, nullptr, 0), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSetAllocators(nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0),
              PXM_ERR_NO_CONTEXT);
    EXPECT_EQ(pxmSetErrorHandler(nullptr, nullptr, 0), PXM_ERR_NO_CONTEXT);
    // Null routines are stored as given.
    PxmFreeFn keep = ctx->free[1];
    // The context's own free routine is passed back in, because a null one would be stored too and
    // leave this set without a way to release blocks.
    EXPECT_EQ(pxmSetAllocators(ctx, 1, nullptr, nullptr, nullptr, keep, 7), PXM_OK);
    EXPECT_EQ(ctx->alloc[1], nullptr);
    EXPECT_EQ(ctx->user[1], 7u);
    pxmtest::destroyContext(ctx);
}

TEST(ErrorReport, FormatAndSilence) {
    std::vector<std::string> lines;
    PxmContext* ctx = nullptr;
    ASSERT_EQ(pxmCreateContext(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                               nullptr, 0, pxmtest::collectReports,
                               reinterpret_cast<uintptr_t>(&lines), &ctx),
              PXM_OK);
    EXPECT_EQ(pxmReportError(ctx, "utils1", 42, 118), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "--Pixmill Error-- File:utils1 Line:42 Error: 118\n");

    // A long source name is cut, never overruns.
    std::string longName(300, 'x');
    pxmReportError(ctx, longName.c_str(), 1, 2);
    ASSERT_EQ(lines.size(), 2u);
    // The fixed start, up to and including "File:", takes 23 characters, which leaves at most 76
    // of the 99 for everything after it.
    EXPECT_EQ(lines[1].size(), 99u);
    EXPECT_EQ(lines[1].rfind("--Pixmill Error-- File:xxx", 0), 0u);

    // Silent without a context or callback; the result is always 0.
    EXPECT_EQ(pxmReportError(nullptr, "utils1", 1, 1), 0);
    pxmSetErrorHandler(ctx, nullptr, 0);
    // A refused argument shows that errors raised inside the library are silent as well once the
    // callback is null.
    EXPECT_EQ(pxmSetAllocators(ctx, 5, nullptr, nullptr, nullptr, nullptr, 0), PXM_ERR_BAD_ARG);
    EXPECT_EQ(lines.size(), 2u);
    pxmDestroyContext(&ctx);
}

TEST(CellRows, ZeroRowsAndFailures) {
    AllocStats stats;
    PxmContext* ctx = pxmtest::makeContext(stats);
    ASSERT_NE(ctx, nullptr);
    uint16_t** rows = nullptr;
    ASSERT_EQ(pxmAllocCellRows(ctx, 5, 0, &rows), PXM_OK);
    // Zero rows still give a non-null table, so the caller must free it like any other.
    EXPECT_NE(rows, nullptr);
    ASSERT_EQ(pxmFreeCellRows(ctx, &rows, 0), PXM_OK);
    EXPECT_EQ(rows, nullptr);
    // A table pointer that is already null is accepted, so freeing twice is harmless; a null
    // address for that pointer is an error.
    EXPECT_EQ(pxmFreeCellRows(ctx, &rows, 0), PXM_OK);
    EXPECT_EQ(pxmFreeCellRows(ctx, nullptr, 0), PXM_ERR_NULL_POINTER);

    // Without a context the allocation answers with the memory error, whereas pxmFreeCellRows
    // answers PXM_ERR_NO_CONTEXT.
    EXPECT_EQ(pxmAllocCellRows(nullptr, 3, 3, &rows), PXM_ERR_NO_MEMORY);

    uint16_t** made = nullptr;
    std::string fault = pxmtest::injectFailures(
        stats,
        [&] {
            uint16_t** r = nullptr;
            PxmError err = pxmAllocCellRows(ctx, 7, 4, &r);
            if (err != PXM_OK) {
                EXPECT_EQ(r, nullptr);
            }
            // Hands the table to the second lambda, which checks and frees it after a successful
            // run.
            made = r;
            return err;
        },
        [&] {
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 7; ++i) EXPECT_EQ(made[j][i], 0);
            // The refused free must leave the table in place, since the next call still has to
            // release it.
            EXPECT_EQ(pxmFreeCellRows(nullptr, &made, 4), PXM_ERR_NO_CONTEXT);
            EXPECT_EQ(pxmFreeCellRows(ctx, &made, 4), PXM_OK);
        });
    EXPECT_EQ(fault, "");
    // One report per failing allocation run.
    EXPECT_FALSE(stats.reports.empty());
    pxmtest::destroyContext(ctx);
    EXPECT_EQ(stats.liveBlocks, 0);
}
