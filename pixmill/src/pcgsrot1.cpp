// Row kernels of grey rotation: one output row each, blending the 2 x 2
// source pixels around a position that steps through the turned grid.
#include <pixmill/gsrot.h>

#include <algorithm>

namespace {

constexpr int32_t kWhite8 = 254;
constexpr int32_t kWhite4 = 15;

template <int Depth>
inline int32_t pixelAt(const uint8_t* row, int32_t c) {
    if constexpr (Depth == 8) {
        return row[c ^ 3];
    } else {
        uint8_t b = row[(c >> 1) ^ 3];
        return (c & 1) ? (b & 15) : (b >> 4);
    }
}

// The source position steps (cos, -sin) per output pixel in 16.16; the
// right and lower pixels weigh (15 - 2k) / 16 and (15 - 2j) / 16, the left
// and upper ones (2k + 1) / 16 and (2j + 1) / 16.
template <int Depth>
void greyRow(const uint8_t* src, ptrdiff_t stride, uint32_t* out, int32_t width, int32_t c,
             int32_t sc, int64_t X, int64_t Y, const uint16_t* weights, int32_t height) {
    constexpr int32_t white = Depth == 8 ? kWhite8 : kWhite4;
    constexpr int kShift = Depth == 8 ? 10 : 7;  // horizontal phase
    constexpr int bShift = Depth == 8 ? 7 : 4;   // vertical phase
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    // The pixel pair (col, col + 1) holds X in (col, col + 1]; k counts
    // eighths from the right pixel (j from the lower one).
    const int64_t xm0 = X - 1, ym0 = Y - 1;
    auto colAt = [&](int64_t x) { return (xm0 + x * c) >> 16; };
    auto rowAt = [&](int64_t x) { return (ym0 - x * sc) >> 16; };
    auto inside = [&](int64_t x) {
        const int64_t cl = colAt(x), rw = rowAt(x);
        return cl >= 0 && cl < width - 1 && rw >= 0 && rw < height - 1;
    };
    // The pixels whose four neighbours all lie inside form one run [x0, x1).
    int64_t x0 = 0, x1 = 0;
    {
        double lo = 0, hi = width;
        if (c > 0) {
            lo = std::max(lo, -(double)xm0 / c);
            hi = std::min(hi, ((double)(width - 1) * 65536 - (double)xm0) / c);
        }
        if (sc > 0) {
            lo = std::max(lo, ((double)ym0 - (double)(height - 1) * 65536) / sc);
            hi = std::min(hi, (double)ym0 / sc + 1);
        } else if (sc < 0) {
            lo = std::max(lo, (double)ym0 / sc);
            hi = std::min(hi, ((double)ym0 - (double)(height - 1) * 65536) / sc + 1);
        } else if ((ym0 >> 16) < 0 || (ym0 >> 16) >= height - 1) {
            hi = 0;
        }
        x0 = std::clamp<int64_t>((int64_t)lo - 1, 0, width);
        x1 = std::clamp<int64_t>((int64_t)hi + 1, x0, width);
        while (x0 < x1 && !inside(x0)) ++x0;
        while (x1 > x0 && !inside(x1 - 1)) --x1;
    }
    uint32_t word = 0;
    auto put = [&](int32_t x, int32_t v) {
        if constexpr (Depth == 8) {
            bytes[x ^ 3] = (uint8_t)v;
        } else {
            word |= (uint32_t)((v + 8) >> 4) << (28 - 4 * (x & 7));
            if ((x & 7) == 7 || x == width - 1) {
                out[x >> 3] = word;
                word = 0;
            }
        }
    };
    auto blend = [&](int64_t xm, int64_t ym, int32_t a, int32_t a1, int32_t b, int32_t b1) {
        const int32_t k = 7 - (int32_t)((xm >> 13) & 7), j = 7 - (int32_t)((ym >> 13) & 7);
        const uint16_t* up = weights + (k << kShift) + ((7 - j) << bShift);
        const uint16_t* lo = weights + (k << kShift) + (j << bShift);
        if constexpr (Depth == 8)
            return (up[a >> 1] & 255) + (lo[b >> 1] & 255) + (up[a1 >> 1] >> 8) + (lo[b1 >> 1] >> 8);
        else
            return (up[a] & 255) + (lo[b] & 255) + (up[a1] >> 8) + (lo[b1] >> 8);
    };
    auto edge = [&](int32_t x) {
        const int64_t xm = xm0 + (int64_t)x * c, ym = ym0 - (int64_t)x * sc;
        const int32_t col = (int32_t)(xm >> 16), row = (int32_t)(ym >> 16);
        auto at = [&](int32_t cc, int32_t r) {
            if (cc < 0 || cc >= width || r < 0 || r >= height) return white;
            return pixelAt<Depth>(src + (ptrdiff_t)r * stride, cc);
        };
        put(x, blend(xm, ym, at(col, row), at(col + 1, row), at(col, row + 1),
                     at(col + 1, row + 1)));
    };
    for (int32_t x = 0; x < (int32_t)x0; ++x) edge(x);
    // Inside: no range tests.
    int64_t xm = xm0 + x0 * c, ym = ym0 - x0 * sc;
    for (int32_t x = (int32_t)x0; x < (int32_t)x1; ++x, xm += c, ym -= sc) {
        const int32_t col = (int32_t)(xm >> 16), row = (int32_t)(ym >> 16);
        const uint8_t* r0 = src + (ptrdiff_t)row * stride;
        const uint8_t* r1 = r0 + stride;
        put(x, blend(xm, ym, pixelAt<Depth>(r0, col), pixelAt<Depth>(r0, col + 1),
                     pixelAt<Depth>(r1, col), pixelAt<Depth>(r1, col + 1)));
    }
    for (int32_t x = (int32_t)x1; x < width; ++x) edge(x);
}

}  // namespace

namespace pxm {

// Depth 8 with the weights split into byte tables by phase pair
// (64 x 256 low bytes, then 64 x 256 high bytes, indexed by the whole
// pixel): the same sums as the 16-bit table with fewer steps per pixel.
void greyRowSplit8(const uint8_t* src, ptrdiff_t stride, uint32_t* out, int32_t width, int32_t c,
                   int32_t sc, int64_t X, int64_t Y, const uint16_t* weights,
                   const uint8_t* split, int32_t height) {
    const int64_t xm0 = X - 1, ym0 = Y - 1;
    auto inside = [&](int64_t x) {
        const int64_t cl = (xm0 + x * c) >> 16, rw = (ym0 - x * sc) >> 16;
        return cl >= 0 && cl < width - 1 && rw >= 0 && rw < height - 1;
    };
    // Find the inside run by the row kernel's own rule, then do the rest
    // with it.
    int64_t x0 = 0;
    while (x0 < width && !inside(x0)) ++x0;
    int64_t x1 = x0;
    {
        int64_t step = 256;
        while (step > 0) {
            while (x1 + step <= width && inside(x1 + step - 1)) x1 += step;
            step >>= 1;
        }
    }
    if (x1 - x0 < 8 || width >= 32768 || height >= 32768) {
        greyRow<8>(src, stride, out, width, c, sc, X, Y, weights, height);
        return;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    const uint8_t* loT = split;
    const uint8_t* hiT = split + 64 * 256;
    // One pixel inside: the phase pair indexes the byte tables directly
    // ((7 - k) and j come from the fractions' top bits). Positions inside
    // the image fit 32 bits (sizes below 32768).
    auto pixel = [&](int32_t xm, int32_t ym) -> uint32_t {
        const int32_t col = xm >> 16;
        const uint8_t* r0 = src + (ptrdiff_t)(ym >> 16) * stride;
        const uint8_t* r1 = r0 + stride;
        const int32_t kk = (~xm >> 2) & 0x3800;
        const int32_t up = kk | ((ym >> 5) & 0x700), lo = kk | ((~ym >> 5) & 0x700);
        return (uint32_t)(loT[up + r0[col ^ 3]] + loT[lo + r1[col ^ 3]] +
                          hiT[up + r0[(col + 1) ^ 3]] + hiT[lo + r1[(col + 1) ^ 3]]);
    };
    int64_t x = x0;
    int32_t xm = (int32_t)(xm0 + x * c), ym = (int32_t)(ym0 - x * sc);
    for (; x < x1 && (x & 3); ++x, xm += c, ym -= sc) bytes[x ^ 3] = (uint8_t)pixel(xm, ym);
    for (; x + 4 <= x1; x += 4) {
        uint32_t w = pixel(xm, ym) << 24;
        w |= pixel(xm + c, ym - sc) << 16;
        w |= pixel(xm + 2 * c, ym - 2 * sc) << 8;
        w |= pixel(xm + 3 * c, ym - 3 * sc);
        out[x >> 2] = w;
        xm += 4 * c;
        ym -= 4 * sc;
    }
    for (; x < x1; ++x, xm += c, ym -= sc) bytes[x ^ 3] = (uint8_t)pixel(xm, ym);
    // The edges: the checked kernel pixel by pixel.
    auto edge = [&](int64_t x) {
        const int64_t exm = xm0 + x * c, eym = ym0 - x * sc;
        const int32_t col = (int32_t)(exm >> 16), row = (int32_t)(eym >> 16);
        auto at = [&](int32_t cc, int32_t r) -> int32_t {
            if (cc < 0 || cc >= width || r < 0 || r >= height) return kWhite8;
            return src[(ptrdiff_t)r * stride + (cc ^ 3)];
        };
        const int32_t k = 7 - (int32_t)((exm >> 13) & 7), j = 7 - (int32_t)((eym >> 13) & 7);
        const int32_t up = ((k << 3) | (7 - j)) << 8, lo = ((k << 3) | j) << 8;
        bytes[x ^ 3] = (uint8_t)(loT[up + at(col, row)] + loT[lo + at(col, row + 1)] +
                                 hiT[up + at(col + 1, row)] + hiT[lo + at(col + 1, row + 1)]);
    };
    for (int64_t x = 0; x < x0; ++x) edge(x);
    for (int64_t x = x1; x < width; ++x) edge(x);
}

}  // namespace pxm

extern "C" {

void pxmRotateGreyRow8(const uint8_t* src, ptrdiff_t srcStride, uint32_t* out, int32_t width,
                       int32_t cosine, int32_t colSlope, int64_t x, int64_t y,
                       const uint16_t* weights, int32_t height) {
    greyRow<8>(src, srcStride, out, width, cosine, colSlope, x, y, weights, height);
}

void pxmRotateGreyRow4(const uint8_t* src, ptrdiff_t srcStride, uint32_t* out, int32_t width,
                       int32_t cosine, int32_t colSlope, int64_t x, int64_t y,
                       const uint16_t* weights, int32_t height) {
    greyRow<4>(src, srcStride, out, width, cosine, colSlope, x, y, weights, height);
}

}  // extern "C"
