// Depth reduction in place: error diffusion with a little noise to the
// colour cube, the sixteen colours or black and white, and plain mapping to
// the nearest colour of a table.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "render/raster/bitmap.h"
#include "render/raster/nearest.h"
#include "render/raster/rowconvert.h"

namespace dsq {

namespace {

// The noise of the ditherers: 2048 bytes of a pseudo-random generator seeded
// with 1991 at every reduction, so that a reduction always dithers alike.
// (The generator is the C standard's sample rand(), private to the noise.)
class NoiseC {
  public:
    // Draws are (byte - 128) / divisor, toward zero.
    explicit NoiseC(int divisor) {
        for (int8_t& v : table_)
            v = static_cast<int8_t>((static_cast<int>(next() & 0xFF) - 128) / divisor);
        index_ = next() % 2048;
    }
    int Draw() {
        index_ = index_ == 2047 ? next() % 2048 : index_ + 1;
        return table_[index_];
    }

  private:
    uint32_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ / 65536) % 32768;
    }

    uint32_t state_ = 1991;
    uint32_t index_ = 0;
    int8_t table_[2048];
};

constexpr int clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The error terms of `channels` components for a row of w pixels: pixel i
// at entry i + 1, entries 0 and w + 1 margins; the current row and the next.
struct ErrorRows {
    ErrorRows(int32_t w, int channels)
        : a(size_t(w + 2) * channels), b(a.size()), current(a.data()), next(b.data()) {}
    std::vector<int16_t> a, b;
    int16_t* current;
    int16_t* next;
    void Swap() { std::swap(current, next); }
};

// Spreads the error e of a pixel at entry `at` travelling in direction Dir
// (one component; entries `channels` apart).
template <int Dir, int Channels>
inline void Spread(int16_t* current, int16_t* next, int at, int e) {
    current[at + Dir * Channels] = static_cast<int16_t>(current[at + Dir * Channels] + e * 7 / 16);
    next[at - Dir * Channels] = static_cast<int16_t>(next[at - Dir * Channels] + e * 3 / 16);
    next[at] = static_cast<int16_t>(next[at] + e * 5 / 16);
    next[at + Dir * Channels] = static_cast<int16_t>(e / 16);
}

// Even rows run from the left, odd rows from the right; before a row, the
// next row's entries behind and at its first pixel are cleared.
template <int Channels, typename Row>
void Serpentine(int32_t w, int32_t h, ErrorRows& e, Row row) {
    for (int32_t y = 0; y < h; ++y) {
        if (y % 2 == 0) {
            std::fill(e.next, e.next + 2 * Channels, int16_t(0));
            row(y, std::integral_constant<int, 1>{});
        } else {
            std::fill(e.next + w * Channels, e.next + (w + 2) * Channels, int16_t(0));
            row(y, std::integral_constant<int, -1>{});
        }
        e.Swap();
    }
}

// The colours of a table's 256 indices (black past its end).
std::vector<RgbColor> ColoursOf(const BitmapFormatI& b) {
    std::vector<RgbColor> c(256);
    for (int32_t i = 0; i < 256; ++i) c[size_t(i)] = b.TableColor(i);
    return c;
}

// Bytes a converter writes into a destination row of w pixels.
uint64_t UsedBytes(int32_t sourceBits, int32_t destinationBits, int32_t w) {
    if (sourceBits == 4)
        return destinationBits == 1 ? RowStride(uint32_t(w), 4) / 4 : RowStride(uint32_t(w), 4);
    return destinationBits == 1   ? (uint64_t(w) + 7) / 8
           : destinationBits == 4 ? (uint64_t(w) + 1) / 2
                                  : uint64_t(w);
}

void ClearPadding(uint8_t* row, uint64_t used, uint64_t stride) {
    if (used < stride) std::memset(row + used, 0, stride - used);
}

}  // namespace

void BitmapBufferI::ConvertToDepth(int32_t depth) {
    if (depth != 1 && depth != 4 && depth != 8) return;
    ConvertToTable(ColorTableC(depth));
}

void BitmapBufferI::ConvertToTable(const ColorTableC& target) {
    if (target.bits > bits || bits < 1 || bits > 24) return;
    const ColorTableKind k = target.kind;
    switch (bits) {
        case 1:
            ReduceToTable(target);
            break;
        case 4:
            if (k == ColorTableKind::BlackWhite)
                DitherToBlackWhite(target);
            else
                ReduceToTable(target);
            break;
        case 8:
        case 24:
            if (k == ColorTableKind::ColorCube) {
                const bool cubeAlready = bits == 8 && colorTable != nullptr &&
                                         colorTable->kind == ColorTableKind::ColorCube;
                if (!cubeAlready) DitherToColorTable(target);
            } else if (k == ColorTableKind::SixteenColors) {
                DitherToColorTable(target);
            } else if (k == ColorTableKind::BlackWhite) {
                DitherToBlackWhite(target);
            } else {
                ReduceToTable(target);
            }
            break;
        default:
            break;
    }
}

void BitmapBufferI::ReduceToDepth(int32_t depth) {
    if (depth != 1 && depth != 4 && depth != 8) return;
    ReduceToTable(ColorTableC(depth));
}

void BitmapBufferI::ReduceToTable(const ColorTableC& target) {
    if (colorTable != nullptr && colorTable->kind == target.kind) return;
    if (bits == 4 || bits == 8)
        RemapIndices(target);
    else if (bits == 24)
        ReduceTrueColor(target);
}

void BitmapBufferI::RemapIndices(const ColorTableC& target) {
    if (pixels == nullptr || (bits != 4 && bits != 8)) return;
    uint8_t map[256] = {};
    for (int32_t i = 0; i < std::min(colours, 256); ++i)
        map[i] = static_cast<uint8_t>(target.NearestIndex(TableColor(i)));
    const std::unique_ptr<RowConverterI> converter =
        MakeRowConverter(bits, target.bits, width, map);
    if (!converter) return;
    const uint64_t from = Stride(), to = RowStride(uint32_t(width), uint32_t(target.bits));
    const uint64_t used = UsedBytes(bits, target.bits, width);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + to * uint64_t(y);
        converter->ConvertRow(row, pixels + from * uint64_t(y));
        ClearPadding(row, used, to);
    }
    SetColorTable(new ColorTableC(target));
    AllocatePixels();
}

void BitmapBufferI::ReduceTrueColor(const ColorTableC& target) {
    if (pixels == nullptr || bits != 24) return;
    auto* cube = new ColorTableC(ColorTableKind::ColorCube);
    const uint8_t* map = CubeInverseMap();
    const uint64_t from = Stride(), to = RowStride(uint32_t(width), 8);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = pixels + from * uint64_t(y);
        uint8_t* d = pixels + to * uint64_t(y);
        for (int32_t x = 0; x < width; ++x, s += 3)
            d[x] = nearest::CubeIndex(map, s[2], s[1], s[0]);
        ClearPadding(d, uint64_t(width), to);
    }
    SetColorTable(cube);
    AllocatePixels();
    if (target.kind != ColorTableKind::ColorCube) RemapIndices(target);
}

void BitmapBufferI::DitherToColorTable(const ColorTableC& target) {
    const bool toCube = target.kind == ColorTableKind::ColorCube;
    if (pixels == nullptr || (bits != 8 && bits != 24) ||
        (!toCube && target.kind != ColorTableKind::SixteenColors))
        return;
    const int32_t w = width;
    const uint8_t* map = toCube ? CubeInverseMap() : SixteenColorMap();
    const RgbColor* chosen = target.entries;
    const std::vector<RgbColor> source = bits == 8 ? ColoursOf(*this) : std::vector<RgbColor>();
    const uint64_t from = Stride(), to = RowStride(uint32_t(w), uint32_t(target.bits));
    const uint64_t used = UsedBytes(8, target.bits, w);
    std::vector<uint8_t> indices(RowStride(uint32_t(w), 8) + 1);
    const std::unique_ptr<RowConverterI> pack =
        toCube ? nullptr : MakeRowConverter(8, 4, w, nullptr);
    ErrorRows e(w, 3);
    NoiseC noise(64);
    const bool deep = bits == 24;
    Serpentine<3>(w, height, e, [&](int32_t y, auto direction) {
        constexpr int dir = decltype(direction)::value;
        const uint8_t* s = pixels + from * uint64_t(y);
        int16_t* cur = e.current;
        int16_t* nxt = e.next;
        for (int32_t x = dir > 0 ? 0 : w - 1; x >= 0 && x < w; x += dir) {
            RgbColor c;
            if (deep)
                c = {s[3 * x + 2], s[3 * x + 1], s[3 * x]};
            else
                c = source[s[x]];
            const int at = 3 * (x + 1);
            const int r = clamp255(c.red + noise.Draw() + cur[at]);
            const int g = clamp255(c.green + noise.Draw() + cur[at + 1]);
            const int b = clamp255(c.blue + noise.Draw() + cur[at + 2]);
            const uint8_t k = toCube
                                  ? nearest::CubeIndex(map, uint8_t(r), uint8_t(g), uint8_t(b))
                                  : nearest::SixteenIndex(map, uint8_t(r), uint8_t(g), uint8_t(b));
            indices[size_t(x)] = k;
            const RgbColor& q = chosen[k];
            Spread<dir, 3>(cur, nxt, at, r - q.red);
            Spread<dir, 3>(cur, nxt, at + 1, g - q.green);
            Spread<dir, 3>(cur, nxt, at + 2, b - q.blue);
        }
        uint8_t* d = pixels + to * uint64_t(y);
        if (toCube)
            std::memcpy(d, indices.data(), size_t(w));
        else
            pack->ConvertRow(d, indices.data());
        ClearPadding(d, used, to);
    });
    SetColorTable(new ColorTableC(target));
    AllocatePixels();
}

void BitmapBufferI::DitherToBlackWhite(const ColorTableC& target) {
    if (pixels == nullptr || (bits != 4 && bits != 8 && bits != 24)) return;
    const int32_t w = width;
    int16_t luminance[256];
    for (int32_t i = 0; i < 256; ++i) {
        const RgbColor c = TableColor(i);
        luminance[i] = static_cast<int16_t>(nearest::Luminance(c.red, c.green, c.blue));
    }
    const uint64_t from = Stride(), to = RowStride(uint32_t(w), 1);
    const uint64_t used = UsedBytes(8, 1, w);
    std::vector<uint8_t> unpacked(bits == 4 ? size_t(w) + 1 : 0);
    std::vector<uint8_t> out(RowStride(uint32_t(w), 8));
    const std::unique_ptr<RowConverterI> pack = MakeRowConverter(8, 1, w, nullptr);
    ErrorRows e(w, 1);
    NoiseC noise(16);
    const int32_t depth = bits;
    Serpentine<1>(w, height, e, [&](int32_t y, auto direction) {
        constexpr int dir = decltype(direction)::value;
        const uint8_t* s = pixels + from * uint64_t(y);
        if (depth == 4) {
            for (int32_t x = 0; x < w; ++x)
                unpacked[size_t(x)] = x % 2 ? s[x / 2] & 15 : s[x / 2] >> 4;
            s = unpacked.data();
        }
        int16_t* cur = e.current;
        int16_t* nxt = e.next;
        for (int32_t x = dir > 0 ? 0 : w - 1; x >= 0 && x < w; x += dir) {
            const int l = depth == 24 ? nearest::Luminance(s[3 * x + 2], s[3 * x + 1], s[3 * x])
                                      : luminance[s[x]];
            const int v = clamp255(l + noise.Draw() + cur[x + 1]);
            const bool white = v >= 127;
            out[size_t(x)] = white;
            Spread<dir, 1>(cur, nxt, x + 1, white ? v - 255 : v);
        }
        uint8_t* d = pixels + to * uint64_t(y);
        pack->ConvertRow(d, out.data());
        ClearPadding(d, used, to);
    });
    SetColorTable(new ColorTableC(target));
    AllocatePixels();
}

}  // namespace dsq
