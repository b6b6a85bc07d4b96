/* Straight lines in the image plane: a least-absolute-deviation line fit,
   its L1 solver, the intersection of two lines and the gap between two
   lines. A line (A, B, C) is A * x + B * y = C. Every array these take is an
   index-offset vector or matrix of nrutil.h addressed from index 1; the
   caller owns it. Failures are reported with the source file "geoutil". */
#ifndef PIXMILL_GEOUTIL_H
#define PIXMILL_GEOUTIL_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status of pxmSolveL1 on exit. */
enum {
    PXM_L1_OPTIMAL = 0,    /* optimal solution found */
    PXM_L1_INFEASIBLE = 1, /* the constraints cannot all be met */
    PXM_L1_ROUNDING = 2,   /* ended early: a pivot lost to rounding */
    PXM_L1_ITERATIONS = 3  /* iteration limit reached */
};

/* Minimises the sum of the absolute residuals of K equations in N unknowns
   subject to L equalities and M inequalities (constraint row . x <= right
   side). tableau: rows 1..K+L+M+2, columns 1..N+2 (coefficients in 1..N,
   right side in N+1; the rest is working space); it is overwritten.
   *status on entry must be 0 (no sign restrictions), on exit one of the
   PXM_L1_ values; *iterations on entry the limit, on exit the count made.
   solution[1..N] receives the unknowns (solution has N + 2 entries from
   index 1), residuals[1..K+L+M] right side minus row . x, *sum the
   absolute sum over the K equations. Results: PXM_OK (whatever the status);
   PXM_ERR_NO_MEMORY for the working arrays; PXM_ERR_NULL_POINTER for a
   missing array; PXM_ERR_BAD_ARG for a negative count, N < 1 or a status
   other than 0. */
PxmError pxmSolveL1(PxmContext* ctx, int32_t K, int32_t L, int32_t M, int32_t N, double** tableau,
                    double tolerance, int32_t* status, int32_t* iterations, double* solution,
                    double* residuals, double* sum);

/* Fits y = line[0] * x + line[1] to the n points (xs[i], ys[i]), plain
   0-based arrays, in the L1 sense; *residualSum receives the sum of the
   absolute residuals. The solver's status is not looked at. Results:
   PXM_OK; PXM_ERR_NO_MEMORY; PXM_ERR_NULL_POINTER; PXM_ERR_BAD_ARG for
   n < 1. */
PxmError pxmFitLineL1(PxmContext* ctx, const int32_t* xs, const int32_t* ys, int32_t n,
                      double* line, double* residualSum);

/* Solves a x + b y = c, d x + e y = f by Cramer's rule. When |a e - b d| <
   1e-6, *singular = 1 and *x, *y are not written: a caller must look at the
   flag before using them. Always PXM_OK (PXM_ERR_NULL_POINTER for a null
   out pointer). */
PxmError pxmSolveLinear2(PxmContext* ctx, double a, double b, double c, double d, double e,
                         double f, double* x, double* y, int32_t* singular);

/* Root-mean-square gap of two lines measured at two positions p and q: of
   their x values at y = p, q (vertical flag non-zero) or of their y values
   at x = p, q (flag 0); 1,000,000.0 when a line is parallel to the
   measuring direction. line1, line2 hold (A, B, C). PXM_OK
   (PXM_ERR_NULL_POINTER for a null pointer). */
PxmError pxmLineDistance(PxmContext* ctx, const double* line1, const double* line2, int32_t p,
                         int32_t q, int32_t vertical, double* distance);
/* *close = 1 when pxmLineDistance is below threshold, else 0. */
PxmError pxmLinesClose(PxmContext* ctx, const double* line1, const double* line2, int32_t p,
                       int32_t q, int32_t vertical, double threshold, int32_t* close);
/* Square root (0 for a negative value). PXM_OK. */
PxmError pxmGeoSqrt(PxmContext* ctx, double value, double* root);

#ifdef __cplusplus
}
#endif

#endif
