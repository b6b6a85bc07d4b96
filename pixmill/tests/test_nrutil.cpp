// Index-offset vectors and matrices.
#include <gtest/gtest.h>
#include <pixmill/nrutil.h>

#include "pxmfixture.h"
#include "pxmtest.h"

namespace {

// Builds vectors and matrices whose indices run from a chosen low bound to a chosen high one, uses
// them through those indices and frees them with the same bounds. The tests share the fixture's
// context, and its allocation counts in stats show both block sizes and leaks. The last test turns
// to failing allocations, inverted ranges and null pointers.
class NrUtil : public pxmtest::ContextTest {};

TEST_F(NrUtil, VectorsAddressTheirRange) {
    struct Range {
        int32_t low, high;
    } ranges[] = {{1, 10}, {0, 0}, {-5, 5}, {7, 7}, {100, 130}};
    const long base = stats.liveBlocks;  // the context's own
    for (const Range& r : ranges) {
        double* d = nullptr;
        int32_t* v = nullptr;
        ASSERT_EQ(pxmVectorD(ctx, r.low, r.high, &d), PXM_OK);
        // Allocated second, so that the byte count checked next is that of the int32_t vector: -5
        // to 5 is 11 elements, 44 bytes.
        ASSERT_EQ(pxmVectorI(ctx, r.low, r.high, &v), PXM_OK);
        // Exactly high - low + 1 elements: ASan flags any index outside.
        EXPECT_EQ(stats.lastBytes, (size_t)(r.high - r.low + 1) * sizeof(int32_t));
        for (int32_t i = r.low; i <= r.high; ++i) {
            d[i] = 0.5 * i;
            v[i] = -i;
        }
        // Reading back only after all the writes also catches elements that overlap.
        for (int32_t i = r.low; i <= r.high; ++i) {
            EXPECT_EQ(d[i], 0.5 * i);
            EXPECT_EQ(v[i], -i);
        }
        EXPECT_EQ(pxmFreeVectorD(ctx, d, r.low), PXM_OK);
        EXPECT_EQ(pxmFreeVectorI(ctx, v, r.low), PXM_OK);
    }
    EXPECT_EQ(stats.liveBlocks, base);
}

TEST_F(NrUtil, MatricesOfTheSolversShapeFreeCleanly) {
    const int32_t n = 9;
    const long base = stats.liveBlocks;
    double** a = nullptr;
    int32_t** b = nullptr;
    ASSERT_EQ(pxmMatrixD(ctx, 1, n + 2, 1, 4, &a), PXM_OK);
    ASSERT_EQ(pxmMatrixI(ctx, -2, 3, 0, 0, &b), PXM_OK);
    // One block for each row and one for the row pointers: 11 + 1 for a, and 6 + 1 for b, whose
    // rows run from -2 to 3.
    EXPECT_EQ(stats.liveBlocks - base, (n + 2) + 1 + 6 + 1);  // rows and row vectors
    for (int32_t r = 1; r <= n + 2; ++r)
        for (int32_t c = 1; c <= 4; ++c) a[r][c] = r * 10 + c;
    for (int32_t r = -2; r <= 3; ++r) b[r][0] = r;
    EXPECT_EQ(a[n + 2][4], (n + 2) * 10 + 4);
    EXPECT_EQ(b[-2][0], -2);
    EXPECT_EQ(pxmFreeMatrixD(ctx, a, 1, n + 2, 1, 4), PXM_OK);
    EXPECT_EQ(pxmFreeMatrixI(ctx, b, -2, 3, 0, 0), PXM_OK);
    EXPECT_EQ(stats.liveBlocks, base);
}

TEST_F(NrUtil, FailuresReportAndLeaveNothing) {
    double** m = nullptr;
    const auto msg = pxmtest::injectFailures(
        stats, [&] { return pxmMatrixD(ctx, 0, 5, 1, 3, &m); },
        [&] { pxmFreeMatrixD(ctx, m, 0, 5, 1, 3); });
    EXPECT_EQ(msg, "");
    ASSERT_FALSE(stats.reports.empty());
    EXPECT_NE(stats.reports.back().find("File:nrutil"), std::string::npos);

    // A non-null marker that is compared but not dereferenced, so a failing call that cleared or
    // replaced the result would show.
    double* v = reinterpret_cast<double*>(&m);  // must stay untouched
    double* before = v;
    EXPECT_EQ(pxmVectorD(nullptr, 1, 3, &v), PXM_ERR_NO_MEMORY);  // no context
    EXPECT_EQ(v, before);
    // High is one below low, which would make 0 elements; an empty range is refused.
    EXPECT_EQ(pxmVectorD(ctx, 3, 2, &v), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmVectorI(ctx, 1, 2, nullptr), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmMatrixI(ctx, 1, 2, 5, 4, nullptr), PXM_ERR_BAD_ARG);
    // Freeing nothing, or without a context, does nothing.
    EXPECT_EQ(pxmFreeVectorD(ctx, nullptr, 1), PXM_OK);
    EXPECT_EQ(pxmFreeMatrixI(nullptr, nullptr, 1, 2, 1, 2), PXM_OK);
}

}  // namespace
