// Builders of files in the layouts our writers do not make: every BMP
// header kind and encoding, PCX plane layouts, DCX tables.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zftest {

using Rgb = std::array<uint8_t, 3>;

struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;  // negative: top-down
    int bpp = 8;
    uint32_t compression = 0;
    uint32_t headerSize = 40;  // 12 core, 16..64 OS/2, 40/52/56/108/124
    std::vector<Rgb> palette;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {};  // R, G, B, A for bit fields
    int32_t xppm = 0;
    int32_t yppm = 0;
    std::vector<uint8_t> data;  // pixel data as stored
};

// File header, info header, masks, palette and data; the data offset
// follows the palette.
std::vector<uint8_t> buildBmp(const BmpSpec& spec);

// Index rows (width bytes each, bottom row first) as BMP runs of 8 or 4
// bits: runs of equal indices, an end of line per row, an end of image.
std::vector<uint8_t> encodeBmpRle(const std::vector<uint8_t>& indices, int32_t width,
                                  int32_t height, int bits);

// Stored rows of a BMP: packed indices or pixels of `bpp`, `rows` given top
// row first, written bottom first unless topDown, each padded to 4 bytes.
std::vector<uint8_t> storeBmpRows(const std::vector<std::vector<uint8_t>>& rows, bool topDown);

struct PcxSpec {
    int32_t width = 1;
    int32_t height = 1;
    int bpp = 1;
    int planes = 1;
    bool compressed = true;
    int32_t bytesPerLine = 0;  // 0: the even minimum
    std::array<uint8_t, 48> headerPalette{};
    bool endPalette = false;
    std::array<uint8_t, 768> palette{};
    int32_t dpi = 0;
    // Per row, per plane: bytesPerLine bytes (shorter lines are padded).
    std::vector<std::vector<uint8_t>> lines;
};

std::vector<uint8_t> buildPcx(const PcxSpec& spec);
int32_t pcxBytesPerLine(const PcxSpec& spec);

// A DCX of the given PCX pages, its table sized for exactly them.
std::vector<uint8_t> buildDcx(const std::vector<std::vector<uint8_t>>& pages);

}  // namespace zftest
