// The raw cores (no context, no reports) answer a null buffer with
// PXM_ERR_BAD_ARG, every family alike, instead of reading through it.
#include <gtest/gtest.h>
#include <pixmill/ccs.h>
#include <pixmill/ccthresh.h>
#include <pixmill/dib.h>
#include <pixmill/fill.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/morphg.h>
#include <pixmill/packtables.h>
#include <pixmill/pixr.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/rotatop.h>
#include <pixmill/runfilt.h>
#include <pixmill/thrshold.h>

#include <functional>
#include <string>
#include <vector>

#include "heapfail.h"

namespace {

// A bordered buffer of 64 x 64 pixels at any depth up to 8 (full sizes 128).
constexpr int32_t kFull = 128, kStride = kFull * 8 / 8;

// One core call under a name that labels its failures. The closures capture the test's locals by
// reference, so a case must not outlive the test body that built it.
struct Case {
    const char* name;
    std::function<PxmError()> call;
};

// Runs each listed core with a null where a buffer, or a pointer to one, belongs. The null moves
// between source, destination and mask positions from case to case, so the check must cover more
// than the first argument.
TEST(Cores, NullBuffersAreRefused) {
    // 128 rows of 128 bytes make 16384 bytes, or 4096 words; 64 spare words bring each buffer to
    // 4160.
    std::vector<uint32_t> a(kFull * kStride / 4 + 64), b(a.size());
    uint32_t* A = a.data();
    const uint32_t* B = b.data();
    uint64_t count = 0;
    int32_t n = 0, pos = 0;
    int32_t* end = nullptr;
    int32_t* runs = nullptr;
    // The rotation setup and pack table cases receive the address of this pointer, so it starts
    // null and is handed to the spread table release at the end.
    uint32_t* table = nullptr;
    const uint8_t cells[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    PxmGreyStrel grey{};
    PxmComponent component{};
    // Four null threshold tables. The heap test below passes nulls in the same places to
    // pxmThresholdAbove4 and expects success, so for that family null tables are no reason to
    // refuse.
    const uint32_t* t[4] = {};
    // Working callbacks are supplied here and below, so that a missing callback cannot be what the
    // component cores refuse.
    auto scan = [](uintptr_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                   int32_t) { return 0; };
    auto extract = [](uintptr_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      const PxmRunNode*) { return 0; };
    // The setup cores take the address of a buffer pointer. That address is valid here while the
    // pointer behind it is null, so the check has to look one level down.
    const uint8_t* src = nullptr;
    ptrdiff_t step = 0, stripBytes = 0;
    int32_t units = 0, strips = 0, rows = 0;
    const Case cases[] = {
        {"Rasterop",
         [&] {
             return pxmRasterop(nullptr, 64, 64, 32, 32, 0, 0, 8, 8, 1, kStride, PXM_ROP_SET,
                                nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
         }},
        {"ClearBorder", [&] { return pxmClearBorder(nullptr, kFull, kFull, kStride, 1); }},
        {"CopyBordered",
         [&] { return pxmCopyBordered(nullptr, kFull, kFull, 1, kStride, A, kStride); }},
        {"CopyBordered out",
         [&] { return pxmCopyBordered(B, kFull, kFull, 1, kStride, nullptr, kStride); }},
        {"ClearRowPadding", [&] { return pxmClearRowPadding(nullptr, 5, 5, kStride, 1); }},
        {"ClearOverhangBuffer",
         [&] { return pxmClearOverhangBuffer(nullptr, kFull, kFull, kStride, 1, 3, 3); }},
        {"ExpandToBorderedInPlace",
         [&] { return pxmExpandToBorderedInPlace(nullptr, 5, 5, 1, 4); }},
        {"CountBitsInBuffer",
         [&] { return pxmCountBitsInBuffer(nullptr, 0, 0, 5, 5, 1, kStride, &count); }},
        {"SubtractBuffers",
         [&] {
             // The first source and the output are real; only the second source is null.
             return pxmSubtractBuffers(B, kStride, nullptr, kStride, kFull, kFull, 8, A, kStride);
         }},
        {"FindFirstSetPixel", [&] { return pxmFindFirstSetPixel(nullptr, 10, 0, &pos); }},
        {"FindLastSetPixel", [&] { return pxmFindLastSetPixel(nullptr, 0, 10, &pos); }},
        {"ConvertDibRows",
         [&] { return pxmConvertDibRows(nullptr, A, 1, 0, 8, kStride, PXM_DIB_TO_IMAGE, 8); }},
        {"ConvertDibRows24",
         [&] { return pxmConvertDibRows24(A, nullptr, A, A, 1, 1, 4, kStride, 1); }},
        {"DilateStrips",
         [&] {
             // The third argument is where the heap test passes a generated plan. No plan is built
             // in this test, so it is null as well as the destination.
             return pxmDilateStrips(nullptr, B, nullptr, kFull, kFull, kStride, kStride, 4, 3, 3, 1,
                                    1, cells);
         }},
        {"ErodeStrips",
         [&] {
             return pxmErodeStrips(A, nullptr, nullptr, kFull, kFull, kStride, kStride, 4, 3, 3, 1,
                                   1, cells);
         }},
        {"GenerateDilation",
         [&] {
             void* routine = nullptr;
             // The null in fifth place stands where the heap test passes the nine cells. The
             // output address is valid, so it is not the reason for the refusal.
             return pxmGenerateDilation(3, 3, 1, 1, nullptr, nullptr, &routine, nullptr);
         }},
        {"MaxFilterRows",
         [&] { return pxmMaxFilterRows(5, 5, kStride, 32, nullptr, kStride, 32, 3, 1, A); }},
        {"MaxFilterColumns",
         [&] { return pxmMaxFilterColumns(5, 5, kStride, 32, B, kStride, 32, 3, 1, nullptr); }},
        {"MaxFilterShape",
         [&] { return pxmMaxFilterShape(5, 5, kStride, nullptr, kStride, &grey, A); }},
        {"SeedFillPass4",
         [&] {
             // Of the three buffers the third is null here, while the eight-connected case below
             // leaves out the first.
             return pxmSeedFillPass4(A, B, nullptr, kStride, kStride, kStride, kFull, kFull, 1, &n);
         }},
        {"SeedFillPass8",
         [&] {
             return pxmSeedFillPass8(nullptr, B, B, kStride, kStride, kStride, kFull, kFull, 1, &n);
         }},
        {"FillRowRunsCore",
         [&] {
             return pxmFillRowRunsCore(A, nullptr, B, kStride, kStride, kStride, kFull, kFull, 3);
         }},
        {"FillColumnRunsCore",
         [&] {
             return pxmFillColumnRunsCore(A, B, nullptr, kStride, kStride, kStride, kFull, kFull,
                                          3);
         }},
        {"NearestFillPasses",
         [&] { return pxmNearestFillPasses(nullptr, 5, 5, kStride, 8, A, kStride); }},
        {"NearestFillForward",
         [&] { return pxmNearestFillForward(A, 5, 5, kStride, nullptr, kStride); }},
        {"NearestFillBackward",
         [&] { return pxmNearestFillBackward(nullptr, 5, 5, kStride, A, kStride); }},
        {"ScanComponents",
         [&] {
             return pxmScanComponents(nullptr, kStride, 32, 32, 5, 5, 0, 0, PXM_CONNECT_8, 0, scan,
                                      nullptr);
         }},
        {"ExtractComponents",
         [&] {
             return pxmExtractComponents(nullptr, kStride, 32, 32, 5, 5, 0, 0, PXM_CONNECT_4, 0,
                                         extract, nullptr);
         }},
        {"DrawComponentRuns",
         [&] { return pxmDrawComponentRuns(nullptr, kStride, &component, 0, 0, 0, 0, 64, 64); }},
        {"RowRunsToArray", [&] { return pxmRowRunsToArray(nullptr, 10, 0, &n, 1, 0, &end); }},
        {"RowRunsToList", [&] { return pxmRowRunsToList(nullptr, 10, 0, nullptr, nullptr); }},
        {"PoolCreate", [&] { return pxmPoolCreate(nullptr, 16, 4); }},
        {"RunFilterRowsCore",
         [&] {
             // A null run array with a count of 0 is not the error: the heap test passes the same
             // pair to the column version and expects success. The null image buffer is what
             // counts here.
             return pxmRunFilterRowsCore(runs, 0, nullptr, kFull, kFull, kStride, kStride,
                                         PXM_FILTER_RUNS, PXM_EDGES_MEASURED, 1, 5,
                                         PXM_SELECT_WITHIN, A);
         }},
        {"RunFilterColumnsCore",
         [&] {
             // These are the arguments of the heap test's column case except for the last, the
             // output, which is null here and a real buffer there. The refusal can therefore only
             // come from the output.
             return pxmRunFilterColumnsCore(runs, 0, nullptr, 0, B, kFull, kFull, kStride, kStride,
                                            PXM_FILTER_RUNS, PXM_EDGES_MEASURED, 1, 5,
                                            PXM_SELECT_WITHIN, nullptr);
         }},
        {"RotateBuffer90",
         [&] { return pxmRotateBuffer90(nullptr, B, kFull, kFull, kStride, kStride, 1); }},
        {"RotateBuffer270",
         [&] { return pxmRotateBuffer270(A, nullptr, kFull, kFull, kStride, kStride, 1); }},
        {"RotateBuffer90InPlace",
         [&] {
             // The in-place rotations work with two buffers, and the pair of cases leaves out one
             // each: the first argument here, the second below.
             return pxmRotateBuffer90InPlace(nullptr, A, kFull, kFull, 64, kStride, kStride, 1);
         }},
        {"RotateBuffer270InPlace",
         [&] {
             return pxmRotateBuffer270InPlace(A, nullptr, kFull, kFull, 64, kStride, kStride, 1);
         }},
        {"RotateBuffer180", [&] { return pxmRotateBuffer180(nullptr, kFull, kFull, kStride, 1); }},
        {"BuildSpreadTable", [&] { return pxmBuildSpreadTable(nullptr, 1); }},
        {"Rotate90Setup",
         [&] {
             // The setup takes the address of the destination pointer, so it gets a local copy and
             // A keeps its value for the other cases.
             uint32_t* dst = A;
             return pxmRotate90Setup(&src, 5, 5, 1, kStride, &dst, kStride, &table, &units, &strips,
                                     &step, &stripBytes, &rows);
         }},
        {"Rotate270Setup",
         [&] {
             // The mirror of the case above: the source pointer is valid and the destination
             // pointer behind its address is null.
             uint32_t* dst = nullptr;
             const uint8_t* from = reinterpret_cast<const uint8_t*>(B);
             return pxmRotate270Setup(&from, 5, 5, 1, kStride, &dst, 5, kStride, &table, &units,
                                      &strips, &step, &stripBytes, &rows);
         }},
        {"SumWindowMinima", [&] { return pxmSumWindowMinima(nullptr, 4, &n); }},
        {"PackTableSize", [&] { return pxmPackTableSize(8, 1, 0, nullptr); }},
        {"BuildPackTables8To1",
         [&] { return pxmBuildPackTables8To1(nullptr, &table, &table, &table); }},
        {"ThresholdUpperHalf8",
         [&] {
             // The upper-half and lower-half cases take turns with the null, source here and
             // destination in the next one, so both ends of the threshold family are covered.
             return pxmThresholdUpperHalf8(nullptr, kFull, kFull, kStride, A, kStride, t[0], t[1],
                                           t[2], t[3]);
         }},
        {"ThresholdLowerHalf4",
         [&] {
             return pxmThresholdLowerHalf4(B, kFull, kFull, kStride, nullptr, kStride, t[0], t[1],
                                           t[2], t[3]);
         }},
        {"ThresholdUpperHalf2",
         [&] {
             return pxmThresholdUpperHalf2(nullptr, kFull, kFull, kStride, A, kStride, t[0], t[1],
                                           t[2], t[3]);
         }},
        {"ThresholdAbove8",
         [&] {
             return pxmThresholdAbove8(nullptr, kFull, kFull, kStride, 9, A, kStride, t[0], t[1],
                                       t[2], t[3]);
         }},
        {"ThresholdBelow4",
         [&] {
             return pxmThresholdBelow4(B, kFull, kFull, kStride, 9, nullptr, kStride, t[0], t[1],
                                       t[2], t[3]);
         }},
        {"ThresholdInside8",
         [&] {
             return pxmThresholdInside8(nullptr, kFull, kFull, kStride, 0, 255, A, kStride, t[0],
                                        t[1], t[2], t[3]);
         }},
        {"ThresholdOutside4",
         [&] {
             return pxmThresholdOutside4(B, kFull, kFull, kStride, 3, 2, nullptr, kStride, t[0],
                                         t[1], t[2], t[3]);
         }},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
    // which core gave the wrong answer.
    for (const Case& c : cases) EXPECT_EQ(c.call(), PXM_ERR_BAD_ARG) << c.name;
    pxmFreeSpreadTable(&table);
}

// Working storage that cores take from the C heap can fail: every core
// below answers PXM_ERR_NO_MEMORY at each of its allocations in turn, and
// succeeds once they are all there (nothing is left behind: the leak check
// at exit sees it).
TEST(Cores, CHeapFailuresAreAnswered) {
    // The third buffer is the extra working image that the in-place rotation needs besides A.
    std::vector<uint32_t> a(kFull * kStride / 4 + 64), b(a.size()), c(a.size());
    uint32_t* A = a.data();
    const uint32_t* B = b.data();
    int32_t changed = 0;
    const uint8_t cells[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    void* plan = nullptr;
    // The plan is built before any failure is armed, so its own allocations are neither counted
    // nor made to fail. It serves every repeat of the dilation and is released at the end.
    ASSERT_EQ(pxmGenerateDilation(3, 3, 1, 1, cells, nullptr, &plan, nullptr), PXM_OK);
    // 32 values with one extra entry at each end. The call gets data() + 1, so an access at index
    // -1 or 32 still falls inside the vectors.
    std::vector<int32_t> values(34, 3), result(34);
    const Case cases[] = {
        {"RotateBuffer90",
         [&] { return pxmRotateBuffer90(A, B, kFull, kFull, kStride, kStride, 1); }},
        {"RotateBuffer180", [&] { return pxmRotateBuffer180(A, kFull, kFull, kStride, 2); }},
        {"RotateBuffer270InPlace",
         [&] {
             return pxmRotateBuffer270InPlace(c.data(), A, kFull, kFull, 64, kStride, kStride, 1);
         }},
        {"ThresholdAbove4",
         [&] {
             // With null tables the core has to build its own, which is where its heap allocations
             // come from.
             return pxmThresholdAbove4(B, kFull, kFull, kStride, 5, A, kStride, nullptr, nullptr,
                                       nullptr, nullptr);
         }},
        {"DilateStrips",
         [&] {
             return pxmDilateStrips(A, B, plan, kFull, kFull, kStride, kStride, 4, 3, 3, 1, 1,
                                    cells);
         }},
        {"MaxFilterRows",
         [&] { return pxmMaxFilterRows(60, 60, kStride, 32, B, kStride, 32, 5, 2, A); }},
        {"MaxFilterColumns",
         [&] { return pxmMaxFilterColumns(60, 60, kStride, 32, B, kStride, 32, 5, 2, A); }},
        {"RunFilterColumnsCore",
         [&] {
             return pxmRunFilterColumnsCore(nullptr, 0, nullptr, 0, B, kFull, kFull, kStride,
                                            kStride, PXM_FILTER_RUNS, PXM_EDGES_MEASURED, 1, 5,
                                            PXM_SELECT_WITHIN, A);
         }},
        {"SeedFillPass8",  // goes on without its scratch row
         [&] {
             return pxmSeedFillPass8(A, B, B, kStride, kStride, kStride, kFull, kFull, 1, &changed);
         }},
        {"SumWindowMinima",
         [&] { return pxmSumWindowMinima(values.data() + 1, 32, result.data() + 1); }},
    };
    // Each core runs once without failures to count its allocations, then once per allocation with
    // that one failing. The buffers keep what earlier runs wrote, which does no harm because only
    // the answer codes are compared.
    for (const Case& c : cases) {
        long needed = 0;
        {
            // An argument of 0 makes no allocation fail, so this run only counts. The braces end
            // the object's life before the loop below arms the next one.
            pxmtest::HeapFailure count(0);
            // A core that fails here gives no usable count, so the test stops instead of going on
            // with the loop.
            ASSERT_EQ(c.call(), PXM_OK) << c.name;
            needed = pxmtest::HeapFailure::calls;
        }
        // With a count of 0 the loop below would not run at all and the case would pass without
        // testing anything.
        EXPECT_GT(needed, 0) << c.name;
        // For a core with two allocations, n = 1 refuses the first and n = 2 the second, which
        // also checks that the first is released on the way out.
        for (long n = 1; n <= needed; ++n) {
            pxmtest::HeapFailure fail(n);
            PxmError err = c.call();
            // The name is compared as a string because == on two char pointers would compare
            // addresses. This core treats its scratch row as optional, so a failed allocation must
            // still end in success.
            if (std::string(c.name) == "SeedFillPass8")
                EXPECT_EQ(err, PXM_OK) << c.name;
            else
                EXPECT_EQ(err, PXM_ERR_NO_MEMORY) << c.name << " allocation " << n;
        }
    }
    pxmDefaultFree(plan, 0, 0);
}

}  // namespace
