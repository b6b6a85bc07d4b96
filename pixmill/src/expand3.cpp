// One-direction replication of bilevel images: rows, or pixels along rows.
#include <pixmill/expand.h>

#include <cstring>

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "scale_internal.h"

namespace {

// Repeats the rows of a bilevel image, or the pixels along each row, 2, 4, 8 or 16 times. Rows are
// plain copies, while pixels are spread bit by bit, one output word at a time. The raw functions
// work on bordered buffers; the image-level pair goes through one helper that checks the input,
// computes the new size and resolution, and runs the raw function as a callback over the planes.
constexpr const char* kSrcFile = "expand3";

// The 32 / f bits at the low end of x, each repeated f times.
template <int F>
inline uint32_t spread(uint32_t x) {
    // Each step moves the upper half of every bit group away until bit i stands at 2 * i; the last
    // line doubles it. 0x8001 becomes 0x00800001, in the end 0x40000001, and returns 0xC0000003.
    if constexpr (F == 2) {
        x = (x | (x << 8)) & 0x00FF00FFu;
        x = (x | (x << 4)) & 0x0F0F0F0Fu;
        x = (x | (x << 2)) & 0x33333333u;
        x = (x | (x << 1)) & 0x55555555u;
        return x | (x << 1);
    } else if constexpr (F == 4) {
        // Bit i moves to 4 * i. Each nibble is then 0 or 1, so multiplying by 15 fills it without
        // a carry: 0x81 gives 0xF000000F.
        x = (x | (x << 12)) & 0x000F000Fu;
        x = (x | (x << 6)) & 0x03030303u;
        x = (x | (x << 3)) & 0x11111111u;
        return x * 0xFu;
    } else if constexpr (F == 8) {
        // The factor adds copies of x shifted by 0, 7, 14 and 21, which puts bit i at 8 * i. The
        // four-bit copies do not overlap, so nothing carries: binary 1010 gives 0xFF00FF00.
        return ((x * 0x00204081u) & 0x01010101u) * 0xFFu;
    } else {
        return ((x >> 1) & 1u) * 0xFFFF0000u | (x & 1u) * 0x0000FFFFu;
    }
}

template <int F>
void replicateColumns(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth) {
    // A negative width must not reach the word count: -40 with F = 2 gives -1, a huge size_t.
    if (srcWidth <= 0) return;
    constexpr int per = 32 / F;  // source bits per output word
    constexpr uint32_t mask = (1u << per) - 1;
    // Rounded up to whole words, and the last word is written in full, so source bits past
    // srcWidth are replicated with the rest.
    const size_t outWords = (size_t)(((int64_t)F * srcWidth + 31) / 32);
    for (size_t k = 0; k < outWords; ++k) {
        const uint32_t s = srcRow[k / F];
        // Pixels run from the high bit down. With F = 4, output word 5 takes the second byte of
        // source word 1: 32 - 8 * 2 = 16, bits 23 to 16.
        const int shift = 32 - per * (int)(k % F + 1);
        outRow[k] = spread<F>((s >> shift) & mask);
    }
}

bool validArgs(const void* out, const void* src, int32_t fullWidth, int32_t fullHeight,
               int32_t factor) {
    return out && src && fullWidth >= 2 * pxm::kBorder && fullHeight >= 2 * pxm::kBorder &&
           (factor == 2 || factor == 4 || factor == 8 || factor == 16);
}

}  // namespace

extern "C" {

void pxmReplicateColumns2(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth) {
    replicateColumns<2>(srcRow, outRow, srcWidth);
}
void pxmReplicateColumns4(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth) {
    replicateColumns<4>(srcRow, outRow, srcWidth);
}
void pxmReplicateColumns8(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth) {
    replicateColumns<8>(srcRow, outRow, srcWidth);
}
void pxmReplicateColumns16(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth) {
    replicateColumns<16>(srcRow, outRow, srcWidth);
}

PxmError pxmReplicateRows(uint32_t* out, int32_t outStride, const uint32_t* src,
                          int32_t srcFullWidth, int32_t srcFullHeight, int32_t srcStride,
                          int32_t factor) {
    if (!validArgs(out, src, srcFullWidth, srcFullHeight, factor)) return PXM_ERR_BAD_ARG;
    const int32_t w = srcFullWidth - 2 * pxm::kBorder, h = srcFullHeight - 2 * pxm::kBorder;
    const size_t bytes = 4 * pxm::rowWords(w, 1);
    const uint8_t* s = pxm::areaOf(src, srcStride, 1);
    uint8_t* o = pxm::areaOf(out, outStride, 1);
    // Source row y fills output rows y * factor to y * factor + factor - 1, so row 3 with factor 4
    // goes to rows 12 to 15. The buffers must not overlap, as memcpy requires.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t r = 0; r < factor; ++r)
            std::memcpy(o + ((size_t)y * factor + r) * outStride, s + (size_t)y * srcStride, bytes);
    return PXM_OK;
}

PxmError pxmReplicateColumns(uint32_t* out, int32_t outStride, const uint32_t* src,
                             int32_t srcFullWidth, int32_t srcFullHeight, int32_t srcStride,
                             int32_t factor) {
    if (!validArgs(out, src, srcFullWidth, srcFullHeight, factor)) return PXM_ERR_BAD_ARG;
    const int32_t w = srcFullWidth - 2 * pxm::kBorder, h = srcFullHeight - 2 * pxm::kBorder;
    // validArgs has let through just four factors, so the last branch can only mean 16.
    auto row = factor == 2   ? pxmReplicateColumns2
               : factor == 4 ? pxmReplicateColumns4
               : factor == 8 ? pxmReplicateColumns8
                             : pxmReplicateColumns16;
    const uint8_t* s = pxm::areaOf(src, srcStride, 1);
    uint8_t* o = pxm::areaOf(out, outStride, 1);
    for (int32_t y = 0; y < h; ++y)
        row(reinterpret_cast<const uint32_t*>(s + (size_t)y * srcStride),
            reinterpret_cast<uint32_t*>(o + (size_t)y * outStride), w);
    return PXM_OK;
}

}  // extern "C"

namespace {

PxmError oneAxis(PxmContext* ctx, pixr* source, int32_t factor, bool rows, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* src = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &src);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Refused here, ahead of scalePlanes, so that a bad factor is reported before any output is
    // dealt with.
    if (factor != 2 && factor != 4 && factor != 8 && factor != 16)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const int64_t w = rows ? src->width : (int64_t)src->width * factor;
    const int64_t h = rows ? (int64_t)src->height * factor : src->height;
    const uint64_t xr = rows ? src->xRes : (uint64_t)src->xRes * factor;
    const uint64_t yr = rows ? (uint64_t)src->yRes * factor : src->yRes;
    // The 64-bit sizes are compared with the limit before they are narrowed to int32_t below.
    if (w > PXM_MAX_DIMENSION || h > PXM_MAX_DIMENSION) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    const pxm::ScaledSize size{(int32_t)w, (int32_t)h, (uint32_t)xr, (uint32_t)yr};
    err = pxm::scalePlanes(ctx, source, src, size, out, [&](const pixr* s, pixr* o) {
        const pxm::Buffer b = pxm::bufferOf(s), d = pxm::outBufferOf(o, size);
        return rows ? pxmReplicateRows(d.data, d.stride, b.data, b.fullWidth, b.fullHeight,
                                       b.stride, factor)
                    : pxmReplicateColumns(d.data, d.stride, b.data, b.fullWidth, b.fullHeight,
                                          b.stride, factor);
    });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // namespace

extern "C" {

// With factor 4, a 100 x 50 image becomes 100 x 200 here and 400 x 50 in pxmExpandColumns.
PxmError pxmExpandRows(PxmContext* ctx, pixr* source, int32_t factor, pixr** out) {
    return oneAxis(ctx, source, factor, true, out);
}
PxmError pxmExpandColumns(PxmContext* ctx, pixr* source, int32_t factor, pixr** out) {
    return oneAxis(ctx, source, factor, false, out);
}

}  // extern "C"
