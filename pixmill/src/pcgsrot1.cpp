// Row kernels of grey rotation: one output row each, blending the 2 x 2
// source pixels around a position that steps through the turned grid.
#include <pixmill/gsrot.h>

namespace {

constexpr int32_t kWhite8 = 254;
constexpr int32_t kWhite4 = 15;

// The walking state along one output row.
struct Step {
    int32_t col, row, hf, vf, vstep, hcorr;
    // Keeps hf in [-16384, 0): a column further left, on the sheared grid.
    void normalise() {
        while (hf >= 0) {
            --col;
            hf -= 16384;
            vf -= vstep;
            if (vf < -2048) {
                ++row;
                vf += 2048;
                hf -= hcorr;
            }
        }
    }
    void next() {
        ++col;
        vf += vstep;
        if (vf >= 0) {
            --row;
            vf -= 2048;
            hf += hcorr;
        }
    }
};

template <int Depth>
inline int32_t pixelAt(const uint8_t* row, int32_t c) {
    if constexpr (Depth == 8) {
        return row[c ^ 3];
    } else {
        uint8_t b = row[(c >> 1) ^ 3];
        return (c & 1) ? (b & 15) : (b >> 4);
    }
}

template <int Depth>
void greyRow(const uint8_t* src, ptrdiff_t stride, uint32_t* out, int32_t width, int32_t sr,
             int32_t sc, int32_t f1, int32_t f2, int32_t col, int32_t row,
             const uint16_t* weights, int32_t height) {
    Step st{col, row, f1 >> 2, f2 >> 5, sc >> 5, sr >> 2};
    constexpr int32_t white = Depth == 8 ? kWhite8 : kWhite4;
    constexpr int kShift = Depth == 8 ? 10 : 7;  // horizontal phase
    constexpr int bShift = Depth == 8 ? 7 : 4;   // vertical phase
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    uint32_t word = 0;
    for (int32_t x = 0; x < width; ++x) {
        st.normalise();
        const int32_t k = (st.hf + 16384) >> 11, j = (st.vf + 2048) >> 8;
        const uint16_t* up = weights + (k << kShift) + ((7 - j) << bShift);
        const uint16_t* lo = weights + (k << kShift) + (j << bShift);
        int32_t a, a1, b, b1;
        if ((uint32_t)st.col < (uint32_t)(width - 1) && (uint32_t)st.row < (uint32_t)(height - 1)) {
            const uint8_t* r0 = src + (ptrdiff_t)st.row * stride;
            const uint8_t* r1 = r0 + stride;
            a = pixelAt<Depth>(r0, st.col);
            a1 = pixelAt<Depth>(r0, st.col + 1);
            b = pixelAt<Depth>(r1, st.col);
            b1 = pixelAt<Depth>(r1, st.col + 1);
        } else {
            auto at = [&](int32_t c, int32_t r) {
                if (c < 0 || c >= width || r < 0 || r >= height) return white;
                return pixelAt<Depth>(src + (ptrdiff_t)r * stride, c);
            };
            a = at(st.col, st.row);
            a1 = at(st.col + 1, st.row);
            b = at(st.col, st.row + 1);
            b1 = at(st.col + 1, st.row + 1);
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
        st.next();
    }
}

}  // namespace

extern "C" {

void pxmRotateGreyRow8(const uint8_t* src, ptrdiff_t srcStride, uint32_t* out, int32_t width,
                       int32_t rowSlope, int32_t colSlope, int32_t hf, int32_t vf, int32_t col,
                       int32_t row, const uint16_t* weights, int32_t height) {
    greyRow<8>(src, srcStride, out, width, rowSlope, colSlope, hf, vf, col, row, weights, height);
}

void pxmRotateGreyRow4(const uint8_t* src, ptrdiff_t srcStride, uint32_t* out, int32_t width,
                       int32_t rowSlope, int32_t colSlope, int32_t hf, int32_t vf, int32_t col,
                       int32_t row, const uint16_t* weights, int32_t height) {
    greyRow<4>(src, srcStride, out, width, rowSlope, colSlope, hf, vf, col, row, weights, height);
}

}  // extern "C"
