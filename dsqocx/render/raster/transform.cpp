// Bitmap orientation and transforms: mirroring, quarter turns and flag
// flips for the axis-aligned cases, resampling for every other linear
// transform. Nothing is ever enlarged here.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/memblock.h"
#include "render/raster/bitmap.h"
#include "render/raster/pixelaccess.h"

namespace dsq {

namespace {

// A new zero-filled block of rows, null when memory runs out.
uint8_t* NewRows(uint64_t bytes) {
    try {
        return static_cast<uint8_t*>(AllocZeroedBlock(static_cast<uint32_t>(bytes)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The block row of image row y (counted from the top).
constexpr int32_t BlockRow(int32_t y, int32_t height, bool bottomUp) {
    return bottomUp ? height - 1 - y : y;
}

// How many whole-pixel steps from x (x itself the first) keep its sign.
int64_t SignRun(Fixed x) {
    return x < 0 ? (-int64_t(x) - 1) / 65536 + 1 : (int64_t(INT32_MAX) - x) / 65536 + 1;
}

Fixed Magnitude(Fixed v) {
    return v == kFixedMin ? kFixedMax : std::abs(v);
}

}  // namespace

void BitmapBufferI::MirrorRows() {
    if (pixels == nullptr) return;
    const uint64_t stride = Stride();
    WithDepth(bits, [&](auto depth) {
        constexpr int b = decltype(depth)::value;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = pixels + stride * uint64_t(y);
            for (int32_t x = 0, z = width - 1; x < z; ++x, --z) {
                const uint32_t left = GetRowPixel<b>(row, x);
                SetRowPixel<b>(row, x, GetRowPixel<b>(row, z));
                SetRowPixel<b>(row, z, left);
            }
        }
    });
}

bool BitmapBufferI::TurnClockwise() {
    const int32_t w = width, h = height;
    if (pixels == nullptr || !FitsSizeCap(h, w, bits)) return false;
    const uint64_t to = RowStride(uint32_t(h), uint32_t(bits)), from = Stride();
    uint8_t* block = NewRows(to * uint64_t(w));
    if (block == nullptr) return false;
    const bool up = bottomUp != 0;
    WithDepth(bits, [&](auto depth) {
        constexpr int b = decltype(depth)::value;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* s = pixels + from * uint64_t(BlockRow(y, h, up));
            for (int32_t x = 0; x < w; ++x)
                SetRowPixel<b>(block + to * uint64_t(x), h - 1 - y, GetRowPixel<b>(s, x));
        }
    });
    bottomUp = 0;
    ReplacePixels(block);
    SetSize(h, w);
    return true;
}

void BitmapBufferI::Transform(const TransformC& t) {
    PreparePixels();
    TransformC m(t.a, t.b, t.c, t.d, 0, 0);
    if (m.b == 0 && m.c == 0) {
        if (m.a < 0) MirrorRows();
        if (m.d < 0) bottomUp = !bottomUp;
        return;
    }
    if (m.a == 0 && m.d == 0) {
        // A quarter turn, with flag flips (a free vertical reversal) for the
        // other turn and the two diagonal reflections:
        // b > 0, c < 0: turn; b < 0, c > 0: flip, turn, flip;
        // b > 0, c > 0: flip, turn; b < 0, c < 0: turn, flip.
        if (m.b == 0 || m.c == 0) return;
        const bool before = m.c > 0, after = m.b < 0;
        if (before) bottomUp = !bottomUp;
        if (!TurnClockwise()) {
            if (before) bottomUp = !bottomUp;
            return;
        }
        if (after) bottomUp = !bottomUp;
        return;
    }
    // Resampling. Keep the smaller scale at 1.0 (pure rotations and scalings
    // aside), so that the result is never larger than needed.
    const Fixed s = std::min(Magnitude(m.GetScaleX()), Magnitude(m.GetScaleY()));
    if (!m.IsRotation() && !m.IsScaleOnly() && s > kFixedOne) m.DivideBy(s);
    TransformC inverse(m);
    if (!inverse.Invert() || pixels == nullptr) return;
    Point corners[4];
    m.TransformRect({0, 0, Fixed(uint32_t(width) << 16), Fixed(uint32_t(height) << 16)}, corners);
    Box bounds;
    PointsBounds(4, corners, bounds);
    const int32_t W = FixedRound(bounds.width), H = FixedRound(bounds.height);
    if (!FitsSizeCap(W, H, bits)) return;
    const uint64_t to = RowStride(uint32_t(W), uint32_t(bits)), from = Stride();
    uint8_t* block = NewRows(to * uint64_t(H));
    if (block == nullptr) return;
    const int32_t w = width, h = height;
    const bool up = bottomUp != 0;
    WithDepth(bits, [&](auto depth) {
        constexpr int b = decltype(depth)::value;
        // In tiles of the result, so that the source rows a turned tile
        // reads stay in the cache.
        constexpr int32_t kTile = 64;
        for (int32_t r0 = 0; r0 < H; r0 += kTile) {
            const int32_t r1 = std::min(H, r0 + kTile);
            for (int32_t c0 = 0; c0 < W; c0 += kTile) {
                const int32_t c1 = std::min(W, c0 + kTile);
                for (int32_t r = r0; r < r1; ++r) {
                    // The destination pixel's corner, in whole pixel steps,
                    // through the inverse (the same sums as
                    // TransformC::TransformPoint).
                    const Fixed y = WrapAdd(bounds.y, Fixed(uint32_t(r) << 16));
                    const Fixed rowX = FixedMul(inverse.c, y), rowY = FixedMul(inverse.d, y);
                    uint8_t* d = block + to * uint64_t(H - 1 - r);
                    // Along a run of columns whose x keeps its sign,
                    // FixedMul(k, x) grows by exactly k a column (its
                    // rounding bias stays): one product a run.
                    for (int32_t col = c0; col < c1;) {
                        const Fixed x = WrapAdd(bounds.x, Fixed(uint32_t(col) << 16));
                        const int32_t end = int32_t(std::min<int64_t>(c1, col + SignRun(x)));
                        uint32_t ax = uint32_t(WrapAdd(rowX, FixedMul(inverse.a, x)));
                        uint32_t bx = uint32_t(WrapAdd(rowY, FixedMul(inverse.b, x)));
                        const uint32_t da = uint32_t(inverse.a), db = uint32_t(inverse.b);
                        for (; col < end; ++col, ax += da, bx += db) {
                            const int32_t sx = FixedRound(Fixed(ax));
                            const int32_t sy = FixedRound(Fixed(bx));
                            if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
                            const uint8_t* s = pixels + from * uint64_t(BlockRow(sy, h, up));
                            SetRowPixel<b>(d, col, GetRowPixel<b>(s, sx));
                        }
                    }
                }
            }
        }
    });
    bottomUp = 1;
    ReplacePixels(block);
    SetSize(W, H);
}

}  // namespace dsq
