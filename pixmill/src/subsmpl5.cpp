// One-direction subsampling of bilevel images by OR, AND or pick.
#include <pixmill/subsmpl.h>

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "scale_internal.h"

namespace {

constexpr const char* kSrcFile = "subsmpl5";

// Or and And combine all the pixels of a group; Pick takes a single one.
enum class Mode { Or, And, Pick };

bool validFactor(int32_t f) {
    return f == 2 || f == 4 || f == 8 || f == 16 || f == 32;
}

// Output row y is built from source rows y * f to y * f + f - 1, so the source must hold outHeight
// * f rows. An unsupported factor or an empty width returns PXM_OK with nothing written; oneAxis
// therefore checks the factor itself before it gets here.
template <Mode M>
PxmError down(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight, int32_t outStride,
              const uint32_t* srcOrigin, int32_t srcStride, int32_t f) {
    if (!outOrigin || !srcOrigin) return PXM_ERR_BAD_ARG;
    if (!validFactor(f) || outWidth <= 0) return PXM_OK;
    const size_t words = pxm::rowWords(outWidth, 1);
    const uint32_t last = pxm::lastWordMask(outWidth, 1);
    for (int32_t y = 0; y < outHeight; ++y) {
        uint32_t* o = pxm::rowAt(outOrigin, (size_t)y, (size_t)outStride);
        const uint32_t* s = pxm::rowAt(srcOrigin, (size_t)y * f, (size_t)srcStride);
        // The first row of the group seeds the result, which is already the whole answer for Pick.
        // Or and And fold in the remaining rows from r = 1, whole words at a time: with f = 4,
        // output row 2 starts from source row 8 and adds 9, 10 and 11.
        for (size_t k = 0; k < words; ++k) o[k] = s[k];
        if constexpr (M != Mode::Pick) {
            for (int32_t r = 1; r < f; ++r) {
                const uint32_t* t = pxm::rowAt(s, (size_t)r, (size_t)srcStride);
                for (size_t k = 0; k < words; ++k) {
                    if constexpr (M == Mode::Or)
                        o[k] |= t[k];
                    else
                        o[k] &= t[k];
                }
            }
        }
        // The words were copied with the source bits past the width, which must not show up in the
        // output.
        o[words - 1] &= last;
    }
    return PXM_OK;
}

// Picked bits of f = 16 and 32: output pixel j of each output byte is pixel
// 8 + j (16) or 24 + j (32) of its group; group i of output word k is pixel
// 32k + i, whose position in its byte is i mod 8.
template <int F>
inline uint32_t pickLate(uint32_t s, int firstGroup) {
    // A source word holds two groups at F = 16 and one at F = 32.
    constexpr int n = 32 / F;
    uint32_t r = 0;
    for (int g = 0; g < n; ++g) {
        // firstGroup counts output pixels from the start of the output word, so the low three bits
        // give the position in the output byte. At F = 16 with firstGroup = 2, the second group
        // has j = 3 and pos = 16 + 8 + 3 = 27, and its pixel becomes the low bit of r.
        const int j = (firstGroup + g) & 7;
        const int pos = F * g + F - 8 + j;  // pixel position in the word
        r |= ((s >> (31 - pos)) & 1u) << (n - 1 - g);
    }
    return r;
}

// F source words shrink to one output word, each giving 32 / F bits. These fill the output from
// the left: at F = 4 the bits of word m = 1 are shifted by 32 - 16 = 16.
template <int F, Mode M>
void acrossRow(const uint32_t* s, uint32_t* o, int32_t outWidth) {
    constexpr int per = 32 / F;  // output bits per source word
    const size_t outWords = pxm::rowWords(outWidth, 1);
    // Rounded up to whole words. A width of 40 at F = 4 needs 160 source pixels, or 5 words, so
    // the second output word finds one source word and takes zeros for the other three.
    const size_t srcWords = (size_t)(((int64_t)outWidth * F + 31) / 32);
    for (size_t k = 0; k < outWords; ++k) {
        uint32_t w = 0;
        for (int m = 0; m < F; ++m) {
            const size_t i = k * F + (size_t)m;
            uint32_t bits = 0;
            if (i < srcWords) {
                // Pick at 16 and 32 does not take the first pixel of the group, so the gathering
                // of top bits used for the other cases does not fit.
                if constexpr (M == Mode::Pick && F >= 16)
                    bits = pickLate<F>(s[i], m * per);
                else
                    bits = pxm::gatherTops<F>(M == Mode::Pick
                                                  ? s[i] & pxm::groupTopMask<F>()
                                                  : pxm::foldGroups<F, M == Mode::And>(s[i]));
            }
            w |= bits << (32 - per * (m + 1));
        }
        o[k] = w;
    }
    // The last source word can hold pixels beyond outWidth * F, whose bits are dropped here.
    o[outWords - 1] &= pxm::lastWordMask(outWidth, 1);
}

template <Mode M>
PxmError across(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight, int32_t outStride,
                const uint32_t* srcOrigin, int32_t srcStride, int32_t f) {
    if (!outOrigin || !srcOrigin) return PXM_ERR_BAD_ARG;
    if (!validFactor(f) || outWidth <= 0) return PXM_OK;
    // The row function is chosen once per call, so that F is a constant inside its loops.
    // validFactor has left 32 as the one remaining case.
    auto row = f == 2    ? acrossRow<2, M>
               : f == 4  ? acrossRow<4, M>
               : f == 8  ? acrossRow<8, M>
               : f == 16 ? acrossRow<16, M>
                         : acrossRow<32, M>;
    for (int32_t y = 0; y < outHeight; ++y)
        row(pxm::rowAt(srcOrigin, (size_t)y, (size_t)srcStride),
            pxm::rowAt(outOrigin, (size_t)y, (size_t)outStride), outWidth);
    return PXM_OK;
}

using Kernel = PxmError (*)(uint32_t*, int32_t, int32_t, int32_t, const uint32_t*, int32_t,
                            int32_t);

// Turns a whole buffer with its borders into the origin and net size the kernels expect. A buffer
// made of nothing but borders passes the check and gives width 0, for which the kernels do
// nothing.
PxmError core(Kernel kernel, uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
              int32_t outStride, const uint32_t* src, int32_t srcStride, int32_t f) {
    if (!out || !src || outFullWidth < 2 * pxm::kBorder || outFullHeight < 2 * pxm::kBorder)
        return PXM_ERR_BAD_ARG;
    return kernel(reinterpret_cast<uint32_t*>(pxm::areaOf(out, outStride, 1)),
                  outFullWidth - 2 * pxm::kBorder, outFullHeight - 2 * pxm::kBorder, outStride,
                  reinterpret_cast<const uint32_t*>(pxm::areaOf(src, srcStride, 1)), srcStride, f);
}

}  // namespace

extern "C" {

// Both functions of a pair have the same parameter types, so the compiler will not notice a
// mix-up: the plain one takes the image origin and net size, the Core one the start of the buffer
// and the size with borders.
#define PXM_SUBSAMPLE_PAIR(name, impl)                                                          \
    PxmError name(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight, int32_t outStride,  \
                  const uint32_t* srcOrigin, int32_t srcStride, int32_t factor) {               \
        return impl(outOrigin, outWidth, outHeight, outStride, srcOrigin, srcStride, factor);   \
    }                                                                                           \
    PxmError name##Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,             \
                        int32_t outStride, const uint32_t* src, int32_t srcStride,              \
                        int32_t factor) {                                                       \
        return core(name, out, outFullWidth, outFullHeight, outStride, src, srcStride, factor); \
    }

// The second argument must stay free of commas, as the preprocessor would split a template with
// two arguments in the middle.
PXM_SUBSAMPLE_PAIR(pxmSubsampleDownOr, down<Mode::Or>)
PXM_SUBSAMPLE_PAIR(pxmSubsampleDownAnd, down<Mode::And>)
PXM_SUBSAMPLE_PAIR(pxmSubsampleDownPick, down<Mode::Pick>)
PXM_SUBSAMPLE_PAIR(pxmSubsampleAcrossOr, across<Mode::Or>)
PXM_SUBSAMPLE_PAIR(pxmSubsampleAcrossAnd, across<Mode::And>)
PXM_SUBSAMPLE_PAIR(pxmSubsampleAcrossPick, across<Mode::Pick>)

}  // extern "C"

namespace {

// Output pixel x of every row is source pixel f * x (the kernels pick
// another pixel of the group at 16 and 32).
PxmError pickColumns(const pxm::Buffer& s, const pxm::Buffer& d, int32_t f) {
    // At f = 16, output pixel 1 is source pixel 16 here, whereas pickLate would take pixel 16 + 9
    // = 25.
    const int32_t W = d.fullWidth - 64, H = d.fullHeight - 64;
    const uint8_t* so = pxm::areaOf(s.data, s.stride, 1);
    uint8_t* oo = pxm::areaOf(d.data, d.stride, 1);
    const size_t words = pxm::rowWords(W, 1);
    for (int32_t y = 0; y < H; ++y) {
        const auto* srow = reinterpret_cast<const uint32_t*>(so + (size_t)y * s.stride);
        auto* orow = reinterpret_cast<uint32_t*>(oo + (size_t)y * d.stride);
        for (size_t k = 0; k < words; ++k) {
            uint32_t acc = 0;
            for (int32_t i = 0; i < 32; ++i) {
                const int64_t x = (int64_t)k * 32 + i;
                // The width is tested before the source is read, so the rest of the last word
                // becomes zero without reading past the row.
                acc = (acc << 1) | (x < W ? pxm::pixelAt(srow, x * f, 1) : 0u);
            }
            orow[k] = acc;
        }
    }
    return PXM_OK;
}

// Shared by both directions: rows = true shrinks the height, false the width.
PxmError oneAxis(PxmContext* ctx, pixr* source, int32_t factor, int32_t mode, bool rows,
                 pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* src = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &src);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!validFactor(factor)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // The division drops an incomplete group at the end: 100 rows at factor 8 give 12, and the
    // last 4 rows are not used. The resolution shrinks along the same axis, so the printed size
    // stays about the same.
    const pxm::ScaledSize size = rows ? pxm::ScaledSize{src->width, src->height / factor, src->xRes,
                                                        src->yRes / (uint32_t)factor}
                                      : pxm::ScaledSize{src->width / factor, src->height,
                                                        src->xRes / (uint32_t)factor, src->yRes};
    // The mode is examined only inside the lambda, after the image and the factor have passed. The
    // flag tells this error apart from others that scalePlanes may return.
    bool badMode = false;
    err = pxm::scalePlanes(ctx, source, src, size, out, [&](const pixr* s, pixr* o) {
        const pxm::Buffer b = pxm::bufferOf(s), d = pxm::outBufferOf(o, size);
        using Core =
            PxmError (*)(uint32_t*, int32_t, int32_t, int32_t, const uint32_t*, int32_t, int32_t);
        Core core = nullptr;
        switch (mode) {
            case PXM_REDUCE_ANY:
                core = rows ? pxmSubsampleDownOrCore : pxmSubsampleAcrossOrCore;
                break;
            case PXM_REDUCE_ALL:
                core = rows ? pxmSubsampleDownAndCore : pxmSubsampleAcrossAndCore;
                break;
            case PXM_REDUCE_FIRST:
                // Keeps the meaning of "first" at the large factors, where the pick kernel would
                // take a later pixel of the group.
                if (!rows && factor >= 16) return pickColumns(b, d, factor);
                core = rows ? pxmSubsampleDownPickCore : pxmSubsampleAcrossPickCore;
                break;
            default:
                badMode = true;
                return (PxmError)PXM_ERR_BAD_ARG;
        }
        return core(d.data, d.fullWidth, d.fullHeight, d.stride, b.data, b.stride, factor);
    });
    if (badMode) return PXM_ERR_BAD_ARG;  // returned without a report
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmReduceRows(PxmContext* ctx, pixr* source, int32_t factor, int32_t mode, pixr** out) {
    return oneAxis(ctx, source, factor, mode, true, out);
}
PxmError pxmReduceColumns(PxmContext* ctx, pixr* source, int32_t factor, int32_t mode, pixr** out) {
    return oneAxis(ctx, source, factor, mode, false, out);
}

}  // extern "C"
