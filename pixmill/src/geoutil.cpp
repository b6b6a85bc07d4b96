// Straight lines: L1 line fit and its solver, intersection, line gaps.
#include <pixmill/geoutil.h>
#include <pixmill/nrutil.h>

#include <algorithm>
#include <cmath>

#include "geoutil_internal.h"
#include "pxm_internal.h"

namespace {

constexpr char kSrcFile[] = "geoutil";

// The solver works on a condensed tableau: row i expresses its basic
// variable as right side minus the row times the nonbasic variables of the
// columns. Variables 1..N are the unknowns (free); N + i is the residual of
// row i, whose cost is |r| for an equation, W |r| for an equality and
// W max(0, -r) for an inequality (an exact penalty: with W large enough
// the penalised optimum meets every constraint that can be met).
struct RowCost {
    double left, right;  // slopes of the cost below and above 0
};

}  // namespace

namespace pxm {

PxmError fitLineL1(PxmContext* ctx, const int32_t* xs, const int32_t* ys, int32_t n,
                   double* slope, double* intercept, double* residualSum, int32_t* status) {
    double** tableau = nullptr;
    double* solution = nullptr;
    double* residuals = nullptr;
    PxmError err = pxmMatrixD(ctx, 1, n + 2, 1, 4, &tableau);
    if (!err) err = pxmVectorD(ctx, 1, 4, &solution);
    if (!err) err = pxmVectorD(ctx, 1, n, &residuals);
    if (!err) {
        for (int32_t i = 1; i <= n; ++i) {
            tableau[i][1] = xs[i - 1];
            tableau[i][2] = 1.0;
            tableau[i][3] = ys[i - 1];
            tableau[i][4] = 0;
        }
        int32_t iterations = 10 * n;
        double sum = 0;
        *status = 0;
        err = pxmSolveL1(ctx, n, 0, 0, 2, tableau, 1e-9, status, &iterations, solution,
                         residuals, &sum);
        if (!err) {
            *slope = solution[1];
            *intercept = solution[2];
            *residualSum = sum;
        }
    }
    pxmFreeVectorD(ctx, residuals, 1);
    pxmFreeVectorD(ctx, solution, 1);
    pxmFreeMatrixD(ctx, tableau, 1, n + 2, 1, 4);
    return err;
}

}  // namespace pxm

extern "C" {

PxmError pxmSolveL1(PxmContext* ctx, int32_t K, int32_t L, int32_t M, int32_t N, double** q,
                    double tolerance, int32_t* status, int32_t* iterations, double* solution,
                    double* residuals, double* sum) {
    if (!q || !status || !iterations || !solution || !residuals || !sum)
        return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (K < 0 || L < 0 || M < 0 || N < 1 || *status != 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const int32_t m = K + L + M;
    const int32_t rhs = N + 1;
    const double tol = tolerance > 0 ? tolerance : 1e-12;
    const double penalty = 1e4 * (double)(m + 1);

    int32_t* basic = nullptr;     // variable of each row
    int32_t* nonbasic = nullptr;  // variable of each column
    int32_t* order = nullptr;     // breakpoint rows
    double* breaks = nullptr;     // breakpoint positions
    if (m > 0) {
        if (pxmVectorI(ctx, 1, m, &basic) || pxmVectorI(ctx, 1, m, &order) ||
            pxmVectorD(ctx, 1, m, &breaks)) {
            pxmFreeVectorI(ctx, basic, 1);
            pxmFreeVectorI(ctx, order, 1);
            pxmFreeVectorD(ctx, breaks, 1);
            return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
        }
    }
    if (pxmVectorI(ctx, 1, N, &nonbasic)) {
        pxmFreeVectorI(ctx, basic, 1);
        pxmFreeVectorI(ctx, order, 1);
        pxmFreeVectorD(ctx, breaks, 1);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }

    auto costOf = [&](int32_t var) -> RowCost {
        int32_t row = var - N;
        if (row <= K) return {-1.0, 1.0};
        if (row <= K + L) return {-penalty, penalty};
        return {-penalty, 0.0};
    };

    for (int32_t i = 1; i <= m; ++i) basic[i] = N + i;
    for (int32_t j = 1; j <= N; ++j) nonbasic[j] = j;

    const int32_t limit = *iterations;
    int32_t done = 0;
    int32_t result = PXM_L1_ITERATIONS;
    for (;;) {
        // Steepest descent over every column and both directions.
        int32_t bestCol = 0, bestDir = 0;
        double bestSlope = -tol;
        for (int32_t s = 1; s <= N; ++s) {
            for (int32_t dir = -1; dir <= 1; dir += 2) {
                double slope = 0;
                if (nonbasic[s] > N) {
                    RowCost c = costOf(nonbasic[s]);
                    slope = dir > 0 ? c.right : -c.left;
                }
                for (int32_t i = 1; i <= m; ++i) {
                    if (basic[i] <= N) continue;
                    double dv = -dir * q[i][s];
                    if (dv == 0) continue;
                    RowCost c = costOf(basic[i]);
                    double v = q[i][rhs];
                    bool up = v > tol || (v >= -tol && dv > 0);
                    slope += (up ? c.right : c.left) * dv;
                }
                if (slope < bestSlope) {
                    bestSlope = slope;
                    bestCol = s;
                    bestDir = dir;
                }
            }
        }
        if (!bestCol) {
            result = PXM_L1_OPTIMAL;
            break;
        }
        if (done >= limit) break;
        ++done;
        // Line search: walk the kinks of the rows the move drives through 0
        // until the slope turns non-negative; that row leaves.
        const int32_t s = bestCol;
        int32_t count = 0;
        for (int32_t i = 1; i <= m; ++i) {
            if (basic[i] <= N) continue;
            double a = bestDir * q[i][s];
            if (std::fabs(a) <= tol) continue;
            double v = q[i][rhs];
            // A row at 0 already counts with the side the move takes it to.
            if (std::fabs(v) <= tol || v / a <= 0) continue;
            ++count;
            order[count] = i;
            breaks[i] = v / a;
        }
        std::sort(order + 1, order + 1 + count,
                  [&](int32_t a, int32_t b) { return breaks[a] < breaks[b]; });
        double slope = bestSlope;
        int32_t pivotRow = 0;
        for (int32_t k = 1; k <= count; ++k) {
            int32_t i = order[k];
            RowCost c = costOf(basic[i]);
            slope += (c.right - c.left) * std::fabs(q[i][s]);
            if (slope >= -tol) {
                pivotRow = i;
                break;
            }
        }
        if (!pivotRow) {
            result = count ? PXM_L1_ROUNDING : PXM_L1_INFEASIBLE;
            break;
        }
        const int32_t r = pivotRow;
        const double p = q[r][s];
        if (std::fabs(p) <= tol) {
            result = PXM_L1_ROUNDING;
            break;
        }
        // Exchange the row's basic variable with the column's.
        for (int32_t i = 1; i <= m; ++i) {
            if (i == r) continue;
            double f = q[i][s] / p;
            if (f == 0) continue;
            for (int32_t j = 1; j <= rhs; ++j)
                if (j != s) q[i][j] -= f * q[r][j];
            q[i][s] = -f;
        }
        for (int32_t j = 1; j <= rhs; ++j)
            if (j != s) q[r][j] /= p;
        q[r][s] = 1.0 / p;
        std::swap(basic[r], nonbasic[s]);
    }

    for (int32_t j = 1; j <= N; ++j) solution[j] = 0;
    for (int32_t i = 1; i <= m; ++i) residuals[i] = 0;
    double total = 0;
    for (int32_t i = 1; i <= m; ++i) {
        if (basic[i] <= N)
            solution[basic[i]] = q[i][rhs];
        else
            residuals[basic[i] - N] = q[i][rhs];
    }
    for (int32_t i = 1; i <= K; ++i) total += std::fabs(residuals[i]);
    if (result == PXM_L1_OPTIMAL) {
        for (int32_t i = K + 1; i <= m; ++i) {
            double v = residuals[i];
            if ((i <= K + L && std::fabs(v) > 1e3 * tol) || (i > K + L && v < -1e3 * tol))
                result = PXM_L1_INFEASIBLE;
        }
    }
    *sum = total;
    *status = result;
    *iterations = done;
    pxmFreeVectorI(ctx, basic, 1);
    pxmFreeVectorI(ctx, order, 1);
    pxmFreeVectorD(ctx, breaks, 1);
    pxmFreeVectorI(ctx, nonbasic, 1);
    return PXM_OK;
}


PxmError pxmFitLineL1(PxmContext* ctx, const int32_t* xs, const int32_t* ys, int32_t n,
                      double* line, double* residualSum) {
    if (!xs || !ys || !line || !residualSum) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (n < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int32_t status = 0;
    const PxmError err =
        pxm::fitLineL1(ctx, xs, ys, n, &line[0], &line[1], residualSum, &status);
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

PxmError pxmSolveLinear2(PxmContext* ctx, double a, double b, double c, double d, double e,
                         double f, double* x, double* y, int32_t* singular) {
    if (!x || !y || !singular) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    double det = a * e - b * d;
    if (std::fabs(det) < 1e-6) {
        *singular = 1;
        return PXM_OK;
    }
    *x = (c * e - b * f) / det;
    *y = (a * f - c * d) / det;
    *singular = 0;
    return PXM_OK;
}

PxmError pxmGeoSqrt(PxmContext* ctx, double value, double* root) {
    if (!root) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *root = value > 0 ? std::sqrt(value) : 0.0;
    return PXM_OK;
}

PxmError pxmLineDistance(PxmContext* ctx, const double* l1, const double* l2, int32_t p, int32_t q,
                         int32_t vertical, double* distance) {
    if (!l1 || !l2 || !distance) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // Vertical: x at y = t is (C - B t) / A; across: y at x = t is (C - A t) / B.
    const int along = vertical ? 0 : 1, other = vertical ? 1 : 0;
    if (std::fabs(l1[along]) < 1e-20 || std::fabs(l2[along]) < 1e-20) {
        *distance = 1000000.0;
        return PXM_OK;
    }
    auto at = [&](const double* l, double t) { return (l[2] - l[other] * t) / l[along]; };
    double dp = at(l2, p) - at(l1, p), dq = at(l2, q) - at(l1, q);
    return pxmGeoSqrt(ctx, (dp * dp + dq * dq) / 2, distance);
}

PxmError pxmLinesClose(PxmContext* ctx, const double* l1, const double* l2, int32_t p, int32_t q,
                       int32_t vertical, double threshold, int32_t* close) {
    if (!close) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    double distance = 0;
    PxmError err = pxmLineDistance(ctx, l1, l2, p, q, vertical, &distance);
    if (err) return PXM_FAIL(ctx, err);
    *close = distance < threshold ? 1 : 0;
    return PXM_OK;
}

}  // extern "C"
