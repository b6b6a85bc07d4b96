// The L1 line fit behind pxmFitLineL1, for the library's own callers that
// also need the solver's status.
#ifndef PIXMILL_GEOUTIL_INTERNAL_H
#define PIXMILL_GEOUTIL_INTERNAL_H

#include <pixmill/context.h>

#include <cstdint>

namespace pxm {

// Fits y = slope x + intercept through n points (n >= 1) in the L1 sense;
// *status is the solver's (PXM_L1_OPTIMAL when solved). Outputs other than
// *status are written only on PXM_OK; failures are not reported.
PxmError fitLineL1(PxmContext* ctx, const int32_t* xs, const int32_t* ys, int32_t n,
                   double* slope, double* intercept, double* residualSum, int32_t* status);

}  // namespace pxm

#endif
