// Packed rows, palettes and row conversions shared by the format back ends.
#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace zf {

// Holds the size arithmetic of packed rows and the conversion of palette indices to image types. A
// back end calls classifyPalette once per palette to fill an IndexMap, then mapIndexRow for each
// row, which copies, inverts, or unpacks to one byte per index and repacks through the map's lut.
// The row sizes and masks derive from the bit count given here, and no state is kept between
// calls.
int bitsOfType(int32_t type) {
    switch (type) {
        case ZF_TYPE_BILEVEL:
            return 1;
        case ZF_TYPE_GREY4:
        case ZF_TYPE_PALETTE4:
            return 4;
        case ZF_TYPE_GREY8:
        case ZF_TYPE_PALETTE8:
            return 8;
        case ZF_TYPE_RGB:
            return 24;
        default:
            return 0;
    }
}

int64_t packedRowBytes(int32_t type, int64_t width) {
    return (width * bitsOfType(type) + 7) / 8;
}

uint8_t lastByteMask(int32_t type, int32_t width) {
    // Three 4-bit pixels use 12 bits, so 4 are used in the last byte and the mask is 0xF0. A full
    // last byte needs its own case, as a shift by 8 would give 0.
    const int used = static_cast<int>((static_cast<int64_t>(width) * bitsOfType(type)) % 8);
    return used == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - used));
}

void greyRamp(int32_t type, uint8_t* palette) {
    std::memset(palette, 0, 768);
    int entries = 0, step = 0;
    switch (type) {
        case ZF_TYPE_BILEVEL:
            entries = 2, step = 255;
            break;
        case ZF_TYPE_GREY4:
            // Step 17 spreads 16 levels over the full range: 15 * 17 = 255.
            entries = 16, step = 17;
            break;
        case ZF_TYPE_GREY8:
            entries = 256, step = 1;
            break;
        default:
            return;
    }
    for (int i = 0; i < entries; ++i) {
        std::memset(palette + 3 * i, i * step, 3);
    }
}

namespace {

bool isGrey(const uint8_t* e, int v) {
    return e[0] == v && e[1] == v && e[2] == v;
}

bool isRamp(const uint8_t* rgb, int entries, int step) {
    for (int i = 0; i < entries; ++i) {
        if (!isGrey(rgb + 3 * i, i * step)) return false;
    }
    return true;
}

}  // namespace

void classifyPalette(const uint8_t* rgb, int count, int sourceBits, IndexMap& map) {
    // reach counts the indices the source can encode, n those with a colour. With count 8 and 4
    // bits, indices 8 to 15 have none and keep lut value 0.
    const int reach = 1 << sourceBits;
    const int n = std::clamp(count, 0, reach);
    std::memset(map.lut, 0, sizeof map.lut);
    std::memset(map.palette, 0, sizeof map.palette);
    const bool blackWhite = n == 2 && ((isGrey(rgb, 0) && isGrey(rgb + 3, 255)) ||
                                       (isGrey(rgb, 255) && isGrey(rgb + 3, 0)));
    if (blackWhite) {
        map.type = ZF_TYPE_BILEVEL;
        // Bilevel output has 0 for black and 1 for white, so a white-first palette gets lut 1, 0,
        // which mapIndexRow handles by inversion.
        map.lut[0] = rgb[0] == 255;
        map.lut[1] = rgb[3] == 255;
        for (int i = 2; i < 256; ++i) map.lut[i] = map.lut[0];
        greyRamp(map.type, map.palette);
    } else {
        for (int i = 0; i < n; ++i) map.lut[i] = static_cast<uint8_t>(i);
        if (sourceBits <= 4) {
            // Sources of 1 or 2 bits have at most 4 entries and so never become 4-bit grey.
            map.type = n == 16 && isRamp(rgb, 16, 17) ? ZF_TYPE_GREY4 : ZF_TYPE_PALETTE4;
        } else {
            map.type = n == 256 && isRamp(rgb, 256, 1) ? ZF_TYPE_GREY8 : ZF_TYPE_PALETTE8;
        }
        std::memcpy(map.palette, rgb, 3 * static_cast<size_t>(n));
    }
    map.identity = true;
    // Tested over the whole reach, so indices without a colour clear the flag too.
    for (int i = 0; i < reach; ++i) map.identity = map.identity && map.lut[i] == i;
}

void unpackIndices(const uint8_t* src, int bits, int32_t width, uint8_t* indices) {
    switch (bits) {
        case 8:
            std::memcpy(indices, src, static_cast<size_t>(width));
            return;
        case 4:
            for (int32_t x = 0; x < width; ++x)
                indices[x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
            return;
        case 2:
            // Pixel 5 is in byte 1 at shift 4.
            for (int32_t x = 0; x < width; ++x) indices[x] = (src[x >> 2] >> (6 - 2 * (x & 3))) & 3;
            return;
        default:
            for (int32_t x = 0; x < width; ++x) indices[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
            return;
    }
}

void packIndices(const uint8_t* indices, int32_t width, int bits, const uint8_t* lut,
                 uint8_t* dst) {
    switch (bits) {
        case 8:
            for (int32_t x = 0; x < width; ++x) dst[x] = lut[indices[x]];
            return;
        case 4:
            for (int32_t x = 0; x + 1 < width; x += 2) {
                dst[x >> 1] =
                    static_cast<uint8_t>((lut[indices[x]] << 4) | (lut[indices[x + 1]] & 15));
            }
            // An odd width leaves one index for the high nibble; the low one is 0. Width 5 ends in
            // dst[2].
            if (width & 1) dst[width >> 1] = static_cast<uint8_t>(lut[indices[width - 1]] << 4);
            return;
        default: {
            int32_t x = 0;
            for (; x + 8 <= width; x += 8) {
                uint8_t b = 0;
                for (int k = 0; k < 8; ++k)
                    b = static_cast<uint8_t>((b << 1) | (lut[indices[x + k]] & 1));
                dst[x >> 3] = b;
            }
            // The remaining pixels fill from the top bit down: width 10 puts its last two in bits
            // 7 and 6.
            if (x < width) {
                uint8_t b = 0;
                for (int k = 0; x + k < width; ++k)
                    b |= static_cast<uint8_t>((lut[indices[x + k]] & 1) << (7 - k));
                dst[x >> 3] = b;
            }
            return;
        }
    }
}

void mapIndexRow(const uint8_t* src, int sourceBits, int32_t width, const IndexMap& map,
                 uint8_t* scratch, uint8_t* dst) {
    const int outBits = bitsOfType(map.type);
    const size_t bytes = static_cast<size_t>(packedRowBytes(map.type, width));
    // Identity alone is not enough: a 2-bit source with four colours maps to itself but must widen
    // to 4 bits.
    if (sourceBits == outBits && map.identity) {
        std::memcpy(dst, src, bytes);
        return;
    }
    if (sourceBits == 1 && outBits == 1 && map.lut[0] == 1 && map.lut[1] == 0) {
        invertBytes(src, bytes, dst);
        return;
    }
    // scratch needs room for width bytes; the shortcuts above leave it untouched.
    unpackIndices(src, sourceBits, width, scratch);
    packIndices(scratch, width, outBits, map.lut, dst);
}

void invertBytes(const uint8_t* src, size_t n, uint8_t* dst) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // memcpy allows unaligned pointers, and loading each word before storing it lets src equal
        // dst.
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        w = ~w;
        std::memcpy(dst + i, &w, 8);
    }
    for (; i < n; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
}

void swapRgb(const uint8_t* src, int32_t width, uint8_t* dst) {
    for (int32_t x = 0; x < width; ++x) {
        // All three bytes are read before any is written, so a row can be swapped in place.
        const uint8_t a = src[3 * x], b = src[3 * x + 1], c = src[3 * x + 2];
        dst[3 * x] = c;
        dst[3 * x + 1] = b;
        dst[3 * x + 2] = a;
    }
}

}  // namespace zf
