// Index-offset vectors and matrices through allocator set 0.
#include <pixmill/nrutil.h>

#include "pxm_internal.h"

namespace {
// Hands out vectors and row-pointer matrices whose valid indices run from a caller-chosen low to
// high, both included. Each handle is the block address shifted back by low elements, so
// handle[low] is the block's first element. Freeing reverses the shift and needs the low bounds
// used at creation. A matrix is a vector of row handles plus one separately allocated vector per
// row.
constexpr char kSrcFile[] = "nrutil";

// Handle of a block addressed from index low, and the block of a handle.
// The offset is formed in integers: the handle itself may point outside the
// block.
template <typename T>
T* handleOf(void* block, int32_t low) {
    // With low 5 and 8-byte elements the handle lies 40 bytes before the block; with low -2 it
    // lies 16 bytes after its start. The cast through intptr_t keeps the sign, and unsigned
    // wraparound makes blockOf the exact inverse.
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(block) -
                                (uintptr_t)(intptr_t)low * sizeof(T));
}
template <typename T>
void* blockOf(T* handle, int32_t low) {
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(handle) +
                                   (uintptr_t)(intptr_t)low * sizeof(T));
}

template <typename T>
PxmError makeVector(PxmContext* ctx, int32_t low, int32_t high, T** out) {
    if (!out || high < low) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Bounds are inclusive, so -2 to 3 gives 6 elements. The 64-bit subtraction avoids int32_t
    // overflow for widely spaced bounds.
    const size_t count = (size_t)((int64_t)high - low + 1);
    void* block = pxm::allocIn(ctx, PXM_SET_RECORDS, count * sizeof(T));
    if (!block) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    *out = handleOf<T>(block, low);
    return PXM_OK;
}

template <typename T>
void freeVector(PxmContext* ctx, T* vector, int32_t low) {
    if (vector) pxm::freeIn(ctx, PXM_SET_RECORDS, blockOf(vector, low));
}

template <typename T>
void freeRows(PxmContext* ctx, T** rows, int32_t rlow, int64_t rlast, int32_t clow) {
    // The 64-bit counter can step below rlow even at the int32_t minimum. The row array goes last
    // because the loop reads handles from it.
    for (int64_t r = rlast; r >= rlow; --r) freeVector(ctx, rows[r], clow);
    freeVector(ctx, rows, rlow);
}

template <typename T>
PxmError makeMatrix(PxmContext* ctx, int32_t rlow, int32_t rhigh, int32_t clow, int32_t chigh,
                    T*** out) {
    if (!out || rhigh < rlow || chigh < clow) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    T** rows = nullptr;
    PxmError err = makeVector(ctx, rlow, rhigh, &rows);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    for (int64_t r = rlow; r <= rhigh; ++r) {
        err = makeVector(ctx, clow, chigh, &rows[r]);
        if (err != PXM_OK) {
            // Rows from r on hold no handle yet, so only those up to r - 1 are freed. If the first
            // row fails, that range is empty and just the row array goes.
            freeRows(ctx, rows, rlow, r - 1, clow);
            return PXM_FAIL(ctx, err);
        }
    }
    *out = rows;
    return PXM_OK;
}

template <typename T>
void freeMatrix(PxmContext* ctx, T** matrix, int32_t rlow, int32_t rhigh, int32_t clow) {
    if (ctx && matrix) freeRows(ctx, matrix, rlow, rhigh, clow);
}

}  // namespace

extern "C" {

PxmError pxmVectorD(PxmContext* ctx, int32_t low, int32_t high, double** out) {
    return makeVector(ctx, low, high, out);
}
PxmError pxmVectorI(PxmContext* ctx, int32_t low, int32_t high, int32_t** out) {
    return makeVector(ctx, low, high, out);
}
PxmError pxmMatrixD(PxmContext* ctx, int32_t rlow, int32_t rhigh, int32_t clow, int32_t chigh,
                    double*** out) {
    return makeMatrix(ctx, rlow, rhigh, clow, chigh, out);
}
PxmError pxmMatrixI(PxmContext* ctx, int32_t rlow, int32_t rhigh, int32_t clow, int32_t chigh,
                    int32_t*** out) {
    return makeMatrix(ctx, rlow, rhigh, clow, chigh, out);
}

PxmError pxmFreeVectorD(PxmContext* ctx, double* vector, int32_t low) {
    freeVector(ctx, vector, low);
    return PXM_OK;
}
PxmError pxmFreeVectorI(PxmContext* ctx, int32_t* vector, int32_t low) {
    freeVector(ctx, vector, low);
    return PXM_OK;
}
// chigh is not needed, since clow alone locates each row's block.
PxmError pxmFreeMatrixD(PxmContext* ctx, double** matrix, int32_t rlow, int32_t rhigh, int32_t clow,
                        int32_t chigh) {
    (void)chigh;
    freeMatrix(ctx, matrix, rlow, rhigh, clow);
    return PXM_OK;
}
PxmError pxmFreeMatrixI(PxmContext* ctx, int32_t** matrix, int32_t rlow, int32_t rhigh,
                        int32_t clow, int32_t chigh) {
    (void)chigh;
    freeMatrix(ctx, matrix, rlow, rhigh, clow);
    return PXM_OK;
}

}  // extern "C"
