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
            v = static_cast<int8_t>((static_cast<int>(Next(state_) & 0xFF) - 128) / divisor);
        index_ = Next(state_) % 2048;
    }

    // The draws of a row, taken through a copy of the position that the
    // compiler can keep in registers; Store puts the position back.
    struct Cursor {
        const int8_t* table;
        uint32_t index;
        uint32_t state;
        int Draw() {
            index = index == 2047 ? Next(state) % 2048 : index + 1;
            return table[index];
        }
    };
    Cursor Take() const { return {table_, index_, state_}; }
    void Store(const Cursor& c) {
        index_ = c.index;
        state_ = c.state;
    }

  private:
    static uint32_t Next(uint32_t& state) {
        state = state * 1103515245u + 12345u;
        return (state / 65536) % 32768;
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

// The error terms one component of a row spreads, kept in registers: the
// term for the next pixel of the row (7/16), and the next row's entries
// behind, at and ahead of the pixel, each stored once it is complete. What
// lands in the rows is what adding each share in turn gives (the sums stay
// far inside 16 bits).
template <int Dir, int Channels>
struct SpreadC {
    int ahead = 0;   // for the next pixel of this row
    int behind = 0;  // next row, entry of the previous pixel
    int below = 0;   // next row, entry of this pixel (e/16 of the previous)
    int16_t* next;
    int at;  // entry of the pixel about to be done
    SpreadC(int16_t* next, int at) : next(next), at(at) {}
    // The error of the pixel at `at`; moves to the next pixel.
    void Add(int e) {
        next[at - Dir * Channels] = static_cast<int16_t>(behind + e * 3 / 16);
        behind = below + e * 5 / 16;
        below = e / 16;
        ahead = e * 7 / 16;
        at += Dir * Channels;
    }
    // After the row's last pixel: the two entries still open.
    void Finish() {
        next[at - Dir * Channels] = static_cast<int16_t>(behind);
        next[at] = static_cast<int16_t>(below);
    }
};

// What a row of the colour ditherer reads besides its pixels.
struct ColourRowArgs {
    const RgbColor* source;  // 8 bits: the bitmap's colours
    const uint8_t* map;      // the target's classification map
    const RgbColor* chosen;  // the target's entries
    const RgbColor* cells;   // per map cell: the entry its index gives
    int32_t width;
};

// The target colour of every cell of a classification map, so that the
// ditherer looks up a pixel's index and colour side by side.
std::vector<RgbColor> CellColours(const uint8_t* map, size_t cells, const RgbColor* chosen) {
    std::vector<RgbColor> c(cells);
    for (size_t i = 0; i < cells; ++i) c[i] = chosen[map[i]];
    return c;
}

// One row of the colour ditherer into a row of indices. Everything it
// touches is passed in, so that its stores of bytes do not make the
// compiler reload the rest.
template <int Dir, bool Deep, bool ToCube>
void DitherColourRow(const ColourRowArgs& args, const uint8_t* s, uint8_t* indices,
                     const ErrorRows& e, NoiseC::Cursor& noise) {
    const RgbColor* source = args.source;
    const uint8_t* map = args.map;
    const RgbColor* chosen = args.chosen;
    const RgbColor* cells = args.cells;
    const int32_t w = args.width;
    const int16_t* cur = e.current;
    const int32_t first = Dir > 0 ? 0 : w - 1;
    const int at0 = 3 * (first + 1);
    SpreadC<Dir, 3> red(e.next, at0), green(e.next + 1, at0), blue(e.next + 2, at0);
    NoiseC::Cursor n = noise;
    for (int32_t x = first; x >= 0 && x < w; x += Dir) {
        int sr, sg, sb;
        if constexpr (Deep) {
            sr = s[3 * x + 2];
            sg = s[3 * x + 1];
            sb = s[3 * x];
        } else {
            const RgbColor c = source[s[x]];
            sr = c.red;
            sg = c.green;
            sb = c.blue;
        }
        const int at = 3 * (x + 1);
        const int r = clamp255(sr + n.Draw() + cur[at] + red.ahead);
        const int g = clamp255(sg + n.Draw() + cur[at + 1] + green.ahead);
        const int b = clamp255(sb + n.Draw() + cur[at + 2] + blue.ahead);
        // The index NearestIndex gives, and its colour.
        uint8_t k;
        RgbColor q;
        if constexpr (ToCube) {
            using nearest::kHalfTone, nearest::kLevel17;
            if (((kHalfTone[r] & kHalfTone[g] & kHalfTone[b]) |
                 (r == 192 && g == 192 && b == 192)) != 0) {
                k = nearest::CubeIndex(map, uint8_t(r), uint8_t(g), uint8_t(b));
                q = chosen[k];
            } else {
                const int cell = kLevel17[r] << 8 | kLevel17[g] << 4 | kLevel17[b];
                k = map[cell];
                q = cells[cell];
            }
        } else {
            using nearest::kLevel32;
            const int cell = kLevel32[r] << 6 | kLevel32[g] << 3 | kLevel32[b];
            k = map[cell];
            q = cells[cell];
        }
        indices[x] = k;
        red.Add(r - q.red);
        green.Add(g - q.green);
        blue.Add(b - q.blue);
    }
    red.Finish();
    green.Finish();
    blue.Finish();
    noise = n;
}

// One row of the black-and-white ditherer into a row of 0 and 1: 24-bit
// pixels, or bytes of indices (4 bits unpacked) through their luminances.
template <int Dir, bool Deep>
void DitherBlackWhiteRow(const int16_t* luminance, const uint8_t* s, uint8_t* out, int32_t w,
                         const ErrorRows& e, NoiseC::Cursor& noise) {
    const int16_t* cur = e.current;
    const int32_t first = Dir > 0 ? 0 : w - 1;
    SpreadC<Dir, 1> spread(e.next, first + 1);
    NoiseC::Cursor n = noise;
    for (int32_t x = first; x >= 0 && x < w; x += Dir) {
        int l;
        if constexpr (Deep)
            l = nearest::Luminance(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
        else
            l = luminance[s[x]];
        const int v = clamp255(l + n.Draw() + cur[x + 1] + spread.ahead);
        const bool white = v >= 127;
        out[x] = white;
        spread.Add(white ? v - 255 : v);
    }
    spread.Finish();
    noise = n;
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
    const std::vector<RgbColor> source = bits == 8 ? ColoursOf(*this) : std::vector<RgbColor>();
    const uint64_t from = Stride(), to = RowStride(uint32_t(w), uint32_t(target.bits));
    const uint64_t used = UsedBytes(8, target.bits, w);
    std::vector<uint8_t> indices(RowStride(uint32_t(w), 8) + 1);
    const std::unique_ptr<RowConverterI> pack =
        toCube ? nullptr : MakeRowConverter(8, 4, w, nullptr);
    ErrorRows e(w, 3);
    NoiseC noise(64);
    const std::vector<RgbColor> cells = CellColours(map, toCube ? 4096 : 512, target.entries);
    const ColourRowArgs args{source.data(), map, target.entries, cells.data(), w};
    const bool deep = bits == 24;
    Serpentine<3>(w, height, e, [&](int32_t y, auto direction) {
        constexpr int dir = decltype(direction)::value;
        const uint8_t* s = pixels + from * uint64_t(y);
        NoiseC::Cursor n = noise.Take();
        if (deep) {
            if (toCube)
                DitherColourRow<dir, true, true>(args, s, indices.data(), e, n);
            else
                DitherColourRow<dir, true, false>(args, s, indices.data(), e, n);
        } else {
            if (toCube)
                DitherColourRow<dir, false, true>(args, s, indices.data(), e, n);
            else
                DitherColourRow<dir, false, false>(args, s, indices.data(), e, n);
        }
        noise.Store(n);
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
        NoiseC::Cursor n = noise.Take();
        if (depth == 24)
            DitherBlackWhiteRow<dir, true>(luminance, s, out.data(), w, e, n);
        else
            DitherBlackWhiteRow<dir, false>(luminance, s, out.data(), w, e, n);
        noise.Store(n);
        uint8_t* d = pixels + to * uint64_t(y);
        pack->ConvertRow(d, out.data());
        ClearPadding(d, used, to);
    });
    SetColorTable(new ColorTableC(target));
    AllocatePixels();
}

}  // namespace dsq
