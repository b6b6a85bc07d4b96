// Row kernels of grey rotation: one output row each, blending the 2 x 2
// source pixels around a position that steps through the turned grid.
#include <pixmill/gsrot.h>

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
    uint32_t word = 0;
    for (int32_t x = 0; x < width; ++x, X += c, Y -= sc) {
        // The pixel pair (col, col + 1) holds X in (col, col + 1]; k counts
        // eighths from the right pixel (j from the lower one).
        const int64_t xm = X - 1, ym = Y - 1;
        const int32_t col = (int32_t)(xm >> 16), row = (int32_t)(ym >> 16);
        const int32_t k = (int32_t)((65535 - (xm & 65535)) >> 13);
        const int32_t j = (int32_t)((65535 - (ym & 65535)) >> 13);
        // Left and upper pixels take the far weights of the phases.
        const uint16_t* up = weights + (k << kShift) + ((7 - j) << bShift);
        const uint16_t* lo = weights + (k << kShift) + (j << bShift);
        int32_t a, a1, b, b1;
        if ((uint32_t)col < (uint32_t)(width - 1) && (uint32_t)row < (uint32_t)(height - 1)) {
            const uint8_t* r0 = src + (ptrdiff_t)row * stride;
            const uint8_t* r1 = r0 + stride;
            a = pixelAt<Depth>(r0, col);
            a1 = pixelAt<Depth>(r0, col + 1);
            b = pixelAt<Depth>(r1, col);
            b1 = pixelAt<Depth>(r1, col + 1);
        } else {
            auto at = [&](int32_t cc, int32_t r) {
                if (cc < 0 || cc >= width || r < 0 || r >= height) return white;
                return pixelAt<Depth>(src + (ptrdiff_t)r * stride, cc);
            };
            a = at(col, row);
            a1 = at(col + 1, row);
            b = at(col, row + 1);
            b1 = at(col + 1, row + 1);
        }
        if constexpr (Depth == 8) {
            int32_t v = (up[a >> 1] & 255) + (lo[b >> 1] & 255) + (up[a1 >> 1] >> 8) +
                        (lo[b1 >> 1] >> 8);
            bytes[x ^ 3] = (uint8_t)v;
        } else {
            int32_t v = (up[a] & 255) + (lo[b] & 255) + (up[a1] >> 8) + (lo[b1] >> 8);
            word |= (uint32_t)((v + 8) >> 4) << (28 - 4 * (x & 7));
            if ((x & 7) == 7 || x == width - 1) {
                out[x >> 3] = word;
                word = 0;
            }
        }
    }
}

}  // namespace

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
