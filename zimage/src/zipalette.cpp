// Default palettes, grey ramps and the grey index table of the default
// 8-bit palette.
#include <cstring>

#include "ziimage.h"

namespace {

// Fills caller buffers with palettes of three bytes per entry and maps grey values to entries of
// the 256-entry default palette. That palette is a colour cube, then a grey ramp, then white
// filling; the grey table computes its indices from the same constants, so the layout and the
// table must change together.
constexpr uint8_t kDefault4[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

constexpr int kCubeLevels = 6;
constexpr int kCubeEntries = kCubeLevels * kCubeLevels * kCubeLevels;  // 216
constexpr int kGreyEntries = 32;
constexpr int kFirstWhite = kCubeEntries + kGreyEntries;  // 248

}  // namespace

void ZiDefaultPalette(uint32_t bits, uint8_t* buffer) {
    if (bits == 4) {
        std::memcpy(buffer, kDefault4, sizeof kDefault4);
        return;
    }
    // Any depth but 4 gets 256 entries, 768 bytes. Blue runs fastest, so a colour sits at 36r + 6g
    // + b: levels 1, 2, 3 give entry 51 with (51, 102, 153).
    uint8_t* p = buffer;
    for (int r = 0; r < kCubeLevels; ++r)
        for (int g = 0; g < kCubeLevels; ++g)
            for (int b = 0; b < kCubeLevels; ++b) {
                *p++ = static_cast<uint8_t>(51 * r);
                *p++ = static_cast<uint8_t>(51 * g);
                *p++ = static_cast<uint8_t>(51 * b);
            }
    for (int i = 0; i < kGreyEntries; ++i, p += 3) std::memset(p, 8 * i, 3);
    std::memset(p, 255, 3 * (256 - kFirstWhite));
}

void ZiGreyRampPalette(uint32_t bits, uint8_t* buffer) {
    const uint32_t n = 1u << bits;
    // The last entry is forced to 255 so the ramp ends in full white: with 4 bits entry 14 is 224
    // and entry 15 is 255, not 240.
    for (uint32_t i = 0; i < n; ++i)
        std::memset(buffer + 3 * i, i + 1 == n ? 255 : static_cast<int>(i * 256 / n), 3);
}

void ZiImage::GreyIndexTable(uint8_t* table) const {
    if (!table) {
        Keep(ZI_ERR_PROCESSING);
        return;
    }
    // Grey 100 gives 216 + 12 = 228, which holds 96. From 248 up the table uses entry 215, the
    // cube's own white.
    for (int g = 0; g < 256; ++g)
        table[g] = static_cast<uint8_t>(g < kFirstWhite ? kCubeEntries + g / 8 : kCubeEntries - 1);
}
