// Line fitting and line geometry: the L1 fit (exact lines, an outlier that
// a least-squares fit would follow), the solver's constraints and
// statuses, intersections and line gaps.
#include <pixmill/geoutil.h>
#include <pixmill/nrutil.h>

#include <array>
#include <cmath>
#include <vector>

#include "pxmfixture.h"

namespace {

class Geo : public pxmtest::ContextTest {
  protected:
    // Solves the K equations a x + b = y (rows (x, 1, y)) with extra
    // constraint rows; returns the status.
    int32_t solve(const std::vector<std::array<double, 3>>& rows, int32_t K, int32_t L, int32_t M,
                  double out[2], int32_t limit = 100) {
        const int32_t m = K + L + M;
        double** q = nullptr;
        double* x = nullptr;
        double* r = nullptr;
        EXPECT_EQ(pxmMatrixD(ctx, 1, m + 2, 1, 4, &q), PXM_OK);
        EXPECT_EQ(pxmVectorD(ctx, 1, 4, &x), PXM_OK);
        EXPECT_EQ(pxmVectorD(ctx, 1, m, &r), PXM_OK);
        for (int32_t i = 1; i <= m; ++i)
            for (int32_t j = 1; j <= 3; ++j) q[i][j] = rows[i - 1][j - 1];
        int32_t status = 0, iterations = limit;
        double sum = 0;
        EXPECT_EQ(pxmSolveL1(ctx, K, L, M, 2, q, 1e-9, &status, &iterations, x, r, &sum), PXM_OK);
        out[0] = x[1];
        out[1] = x[2];
        pxmFreeVectorD(ctx, r, 1);
        pxmFreeVectorD(ctx, x, 1);
        pxmFreeMatrixD(ctx, q, 1, m + 2, 1, 4);
        return status;
    }
};

TEST_F(Geo, FitsTheLineThroughItsPointsAndIgnoresAnOutlier) {
    std::vector<int32_t> xs, ys;
    for (int x = -5; x <= 20; x += 3) xs.push_back(x), ys.push_back(2 * x + 3);
    double line[2] = {0, 0}, sum = -1;
    ASSERT_EQ(pxmFitLineL1(ctx, xs.data(), ys.data(), (int32_t)xs.size(), line, &sum), PXM_OK);
    EXPECT_NEAR(line[0], 2.0, 1e-9);
    EXPECT_NEAR(line[1], 3.0, 1e-9);
    EXPECT_NEAR(sum, 0.0, 1e-9);
    xs.push_back(7);
    ys.push_back(500);  // far off the line: least squares would tilt towards it
    ASSERT_EQ(pxmFitLineL1(ctx, xs.data(), ys.data(), (int32_t)xs.size(), line, &sum), PXM_OK);
    EXPECT_NEAR(line[0], 2.0, 1e-9);
    EXPECT_NEAR(line[1], 3.0, 1e-9);
    EXPECT_NEAR(sum, 500.0 - 17.0, 1e-6);
    // Points that straddle a line: the fit minimises the absolute sum.
    std::vector<int32_t> px = {0, 1, 2, 3, 4}, py = {1, -1, 1, -1, 1};
    ASSERT_EQ(pxmFitLineL1(ctx, px.data(), py.data(), 5, line, &sum), PXM_OK);
    EXPECT_NEAR(sum, 4.0, 1e-9);
    EXPECT_EQ(pxmFitLineL1(ctx, px.data(), py.data(), 0, line, &sum), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmFitLineL1(ctx, nullptr, py.data(), 5, line, &sum), PXM_ERR_NULL_POINTER);
}

TEST_F(Geo, FitGivesBackItsMemoryWhenAllocationsFail) {
    std::vector<int32_t> xs = {0, 1, 2, 3}, ys = {3, 5, 7, 9};
    double line[2], sum;
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmFitLineL1(ctx, xs.data(), ys.data(), 4, line, &sum); },
                  [] {}),
              "");
}

TEST_F(Geo, SolverHonoursConstraintsAndReportsItsStatus) {
    const std::vector<std::array<double, 3>> eq = {{0, 1, 0}, {1, 1, 2}, {2, 1, 4}, {3, 1, 6}};
    double ab[2];
    // Free: y = 2x.
    EXPECT_EQ(solve(eq, 4, 0, 0, ab), PXM_L1_OPTIMAL);
    EXPECT_NEAR(ab[0], 2.0, 1e-9);
    // Equality b = 1 (row 0 a + 1 b = 1).
    auto withEq = eq;
    withEq.push_back({0, 1, 1});
    EXPECT_EQ(solve(withEq, 4, 1, 0, ab), PXM_L1_OPTIMAL);
    EXPECT_NEAR(ab[1], 1.0, 1e-7);
    // Inequality a <= 1.
    auto withLe = eq;
    withLe.push_back({1, 0, 1});
    EXPECT_EQ(solve(withLe, 4, 0, 1, ab), PXM_L1_OPTIMAL);
    EXPECT_NEAR(ab[0], 1.0, 1e-7);
    // a = 1 and a = 2 cannot both hold.
    auto clash = eq;
    clash.push_back({1, 0, 1});
    clash.push_back({1, 0, 2});
    EXPECT_EQ(solve(clash, 4, 2, 0, ab), PXM_L1_INFEASIBLE);
    // No iterations allowed.
    EXPECT_EQ(solve(eq, 4, 0, 0, ab, 0), PXM_L1_ITERATIONS);
}

TEST_F(Geo, IntersectionsAndGaps) {
    double x = -7, y = -7;
    int32_t singular = -1;
    ASSERT_EQ(pxmSolveLinear2(ctx, 1, 1, 3, 1, -1, -1, &x, &y, &singular), PXM_OK);
    EXPECT_EQ(singular, 0);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 2.0);
    x = y = -7;
    ASSERT_EQ(pxmSolveLinear2(ctx, 1, 2, 3, 2, 4, 5, &x, &y, &singular), PXM_OK);
    EXPECT_EQ(singular, 1);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);

    const double a[3] = {0, 1, 5}, b[3] = {0, 1, 8}, c[3] = {0, 1, 10};
    double d = 0;
    ASSERT_EQ(pxmLineDistance(ctx, a, b, 0, 100, 0, &d), PXM_OK);
    EXPECT_DOUBLE_EQ(d, 3.0);
    ASSERT_EQ(pxmLineDistance(ctx, a, b, 0, 100, 1, &d), PXM_OK);
    EXPECT_DOUBLE_EQ(d, 1000000.0);
    // A tilted pair measured at two positions: the root mean square.
    const double t1[3] = {-1, 1, 0}, t2[3] = {-2, 1, 0};
    ASSERT_EQ(pxmLineDistance(ctx, t1, t2, 0, 10, 0, &d), PXM_OK);
    EXPECT_NEAR(d, std::sqrt(50.0), 1e-12);
    int32_t close = -1;
    ASSERT_EQ(pxmLinesClose(ctx, a, b, 0, 100, 0, 5.0, &close), PXM_OK);
    EXPECT_EQ(close, 1);
    ASSERT_EQ(pxmLinesClose(ctx, a, c, 0, 100, 0, 5.0, &close), PXM_OK);
    EXPECT_EQ(close, 0);
}

}  // namespace
