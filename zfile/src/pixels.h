// Packed rows of the image types, palettes and the row conversions that the
// format back ends share.
#pragma once

#include <zfile/zfrecords.h>

#include <cstddef>
#include <cstdint>

namespace zf {

// Bits per pixel of a type 1..6 (1, 4, 8, 4, 8, 24); 0 for other values.
int bitsOfType(int32_t type);
// Packed row bytes: (width * bits + 7) / 8.
int64_t packedRowBytes(int32_t type, int64_t width);
// Mask of the bits of the last packed byte of a row that hold pixels.
uint8_t lastByteMask(int32_t type, int32_t width);

// The grey ramp of a grey type into a 768-byte palette (rest zero): bilevel
// black and white, 16 entries v * 17, 256 entries v; zeros for other types.
void greyRamp(int32_t type, uint8_t* palette);

// How indices of a palette image map to a type (reading back): the smallest
// exact type, the value each source index becomes and the palette reported.
struct IndexMap {
    int32_t type = 0;
    bool identity = false;  // lut[i] == i for every index of the source
    uint8_t lut[256] = {};
    uint8_t palette[768] = {};
};

// Classifies `count` R, G, B entries of a source of `sourceBits` (1, 2, 4
// or 8) bits per index: exactly black and white (either order) -> bilevel;
// sources of up to 4 bits: a 16-entry v * 17 ramp -> 4-bit grey, else 4-bit
// palette; 8 bits: the 256-entry identity ramp -> 8-bit grey, else 8-bit
// palette. Indices at or above count become 0; palettes are padded with black.
void classifyPalette(const uint8_t* rgb, int count, int sourceBits, IndexMap& map);

// Unpacks `width` indices of `bits` (1, 2, 4, 8) per pixel, MSB first, into
// one byte each.
void unpackIndices(const uint8_t* src, int bits, int32_t width, uint8_t* indices);
// Packs lut[index] of `width` indices at `bits` (1, 4, 8) per pixel, MSB
// first; the pad bits of the last byte are 0.
void packIndices(const uint8_t* indices, int32_t width, int bits, const uint8_t* lut, uint8_t* dst);

// Converts a packed index row of `sourceBits` to the map's type at dst,
// taking the fast paths where the map is the identity or an inversion.
void mapIndexRow(const uint8_t* src, int sourceBits, int32_t width, const IndexMap& map,
                 uint8_t* scratch, uint8_t* dst);

// dst = ~src for n bytes, a 64-bit word at a time (src and dst may be the same).
void invertBytes(const uint8_t* src, size_t n, uint8_t* dst);

// Swaps the first and third byte of `width` 3-byte pixels (RGB <-> BGR).
void swapRgb(const uint8_t* src, int32_t width, uint8_t* dst);

}  // namespace zf
