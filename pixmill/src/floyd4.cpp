// Strip-wise grey diffusion to bilevel: the error carries from strip to
// strip through the pending row of the run's state.
#include <pixmill/floyd.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>

#include "pxm_internal.h"

namespace {
// Turns a grey image that arrives in strips into one bilevel image. pxmFloydStripStart primes the
// pending row from one image row; pxmFloydStripFirst and pxmFloydStripNext then go through
// runSteps, where each step hands over the pending row, one strip row and one output row. The
// strips of a run share one PxmFloydStrip record, so they must come in row order and keep the
// depth seen at the start. pxmFloydStripFinish releases the record and clears the padding of the
// output rows.
constexpr char kSrcFile[] = "floyd4";

void freeState(PxmContext* ctx, PxmFloydStrip* s) {
    pxm::freeRecord(ctx, s->pendingBlock);
    pxm::freeRecord(ctx, s->nibbleMaps);
    // The record goes last because it holds the pointers to the other two blocks.
    pxm::freeRecord(ctx, s);
}

// The 64-bit sum keeps 32-bit arguments from wrapping: start 2147483647 with count 1 gives
// 2147483648 and is refused for any 32-bit size.
bool fits(int64_t start, int64_t count, int64_t size) {
    return start >= 0 && count >= 0 && start + count <= size;
}

// Runs `rows` row steps; every range is checked before the first write.
PxmError runSteps(PxmContext* ctx, int32_t outRow, const pixr* strip, int32_t x, int32_t y,
                  PxmFloydStrip* s, pixr* out, uint32_t rows) {
    if (!strip || !s || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err =
        pxmValidateImage(ctx, strip, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                         PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    err = pxmValidateImage(ctx, out, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                           PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (strip->depth != s->depth) return PXM_FAIL(ctx, PXM_ERR_DEPTH);
    // x shifts the reading position in the strip alone; output rows are written from column 0, so
    // the run's width is compared with the full output width.
    if (!fits(x, s->width, strip->width) || !fits(y, rows, strip->height) ||
        !fits(outRow, rows, out->height) || s->width > out->width)
        return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    const uint32_t* src = pxm::originOf(strip);
    uint32_t* dst = pxm::originOf(out);
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t* next = pxm::rowAt(src, (size_t)y + i, strip->bytesPerLine);
        uint32_t* row = pxm::rowAt(dst, (size_t)outRow + i, out->bytesPerLine);
        if (s->depth == 4)
            pxmFloydStep4(s->pending, s->width, next, x, s->nibbleMaps, row);
        else
            pxmFloydStep8(s->pending, s->width, next, x, s->tone, row);
        // A cancelled call has already written rows and moved the pending row on, so repeating it
        // with the same strip would not continue the run correctly.
        if (ZiReportProgress() != 0) return PXM_FAIL(ctx, PXM_ERR_CANCELLED);
    }
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmFloydStripStart(PxmContext* ctx, const pixr* image, int32_t x, int32_t y, int32_t width,
                            const uint8_t* tone, const uint32_t* firstRows, PxmFloydStrip** state) {
    if (!state) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *state = nullptr;
    // From here on a failure leaves *state null, since the record is handed over only after the
    // pending row is primed.
    if (!image || !tone || !firstRows) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err =
        pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                         PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (width < 1 || !fits(x, width, image->width) || !fits(y, 1, image->height))
        return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);

    auto* s = pxm::newRecord<PxmFloydStrip>(ctx);
    if (!s) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    s->depth = image->depth;
    s->firstRows = *firstRows;
    s->width = width;
    // The pointer is kept, not the table's contents: for 8-bit input the caller's table must stay
    // alive and unchanged until the last step. The 4-bit steps use the nibble maps built below
    // instead.
    s->tone = tone;
    pxmFloydTables(1, &s->decision, &s->nextShares, &s->clamp);
    s->pendingBlock = pxm::newRecord<uint8_t>(ctx, pxmFloydPendingBytes(width) + 3);
    if (s->pendingBlock && s->depth == 4) s->nibbleMaps = pxm::newRecord<uint8_t>(ctx, 512);
    if (!s->pendingBlock || (s->depth == 4 && !s->nibbleMaps)) {
        freeState(ctx, s);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    auto at = reinterpret_cast<uintptr_t>(s->pendingBlock);
    // Moves up to the next multiple of 4, which the 3 spare bytes allow for: an address with
    // remainder 1 moves by 3, one with remainder 0 stays. pendingBlock keeps the original address
    // for freeing.
    s->pending = s->pendingBlock + ((4 - (at & 3)) & 3);

    const uint32_t* row = pxm::rowAt(pxm::originOf(image), (size_t)y, image->bytesPerLine);
    if (s->depth == 4) {
        pxmFloydNibbleMaps(tone, s->nibbleMaps);
        s->lowNibbleMap = s->nibbleMaps + 256;
        pxmFloydPrime4(s->pending, width, row, x, s->nibbleMaps);
    } else {
        pxmFloydPrime8(s->pending, width, row, x, tone);
    }
    *state = s;
    return PXM_OK;
}

PxmError pxmFloydStripFirst(PxmContext* ctx, int32_t outRow, const pixr* strip, int32_t x,
                            int32_t y, PxmFloydStrip* state, pixr* out) {
    // firstRows is read from the state to make the call, before runSteps could test the pointer.
    if (!state) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = runSteps(ctx, outRow, strip, x, y, state, out, state->firstRows);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmFloydStripNext(PxmContext* ctx, int32_t outRow, const pixr* strip, int32_t x, int32_t y,
                           PxmFloydStrip* state, pixr* out) {
    PxmError err = runSteps(ctx, outRow, strip, x, y, state, out, 1);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmFloydStripFinish(PxmContext* ctx, int32_t width, int32_t height, PxmFloydStrip** state,
                             pixr* out) {
    if (!state || !*state) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // The state is released before the output is examined, so a run can be abandoned by passing a
    // null out: the call reports an error, but the record is gone and *state is null.
    freeState(ctx, *state);
    *state = nullptr;
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, out, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!fits(0, width, out->width) || !fits(0, height, out->height))
        return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    pxmClearRowPadding(pxm::originOf(out), width, height, (int32_t)out->bytesPerLine, 1);
    return PXM_OK;
}

}  // extern "C"
