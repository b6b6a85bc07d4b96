/* Vectors and matrices of doubles and of 32-bit integers whose indices run
   over an arbitrary range [low, high], for the geometric fitting.

   A vector handle v addresses its elements as v[low] .. v[high]; the block
   behind it holds high - low + 1 elements and begins at v + low. A matrix
   handle m is a vector of row handles over [rlow, rhigh], each row a vector
   over [clow, chigh] in a block of its own. Element values of a new vector
   or matrix are undefined.

   Ownership: every block comes from allocator set 0 of the context (its
   plain routine) and is given back through that set's free routine by the
   matching destroyer below, called with the same context and ranges. */
#ifndef PIXMILL_NRUTIL_H
#define PIXMILL_NRUTIL_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

/* New vector over [low, high]. PXM_ERR_NO_MEMORY (1) when the block cannot
   be had, also without a context; PXM_ERR_BAD_ARG (2) for high < low or a
   null out. Failures are reported; *out is written only on success. */
PxmError pxmVectorD(PxmContext* ctx, int32_t low, int32_t high, double** out);
PxmError pxmVectorI(PxmContext* ctx, int32_t low, int32_t high, int32_t** out);

/* New matrix over [rlow, rhigh] x [clow, chigh]: the row vector, then the
   rows from rlow upwards. When a row cannot be had, the rows made so far and
   the row vector are freed again and 1 is returned. 2 as for the vectors. */
PxmError pxmMatrixD(PxmContext* ctx, int32_t rlow, int32_t rhigh, int32_t clow, int32_t chigh,
                    double*** out);
PxmError pxmMatrixI(PxmContext* ctx, int32_t rlow, int32_t rhigh, int32_t clow, int32_t chigh,
                    int32_t*** out);

/* Destroyers: give the blocks back (a matrix row by row from rhigh down to
   rlow, then its row vector). Nothing happens for a null handle or without
   a context. Always PXM_OK. */
PxmError pxmFreeVectorD(PxmContext* ctx, double* vector, int32_t low);
PxmError pxmFreeVectorI(PxmContext* ctx, int32_t* vector, int32_t low);
PxmError pxmFreeMatrixD(PxmContext* ctx, double** matrix, int32_t rlow, int32_t rhigh, int32_t clow,
                        int32_t chigh);
PxmError pxmFreeMatrixI(PxmContext* ctx, int32_t** matrix, int32_t rlow, int32_t rhigh,
                        int32_t clow, int32_t chigh);

#ifdef __cplusplus
}
#endif

#endif
