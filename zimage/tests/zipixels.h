// Pixel access for the operation tests: single pixels of any plane and
// depth read and written in the library's layout, whole images compared,
// and the colour a pixel shows (through the type and palette).
#pragma once

#include <gtest/gtest.h>
#include <pixmill/pixr.h>
#include <zimage/zimage.h>

#include <array>
#include <cstdint>
#include <vector>

#include "ziimage.h"

namespace zitest {

inline pixr* planeOf(ZI_Handle image, int plane) {
    ZiImage* found = ZiImage::Find(image);
    pixr* p = nullptr;
    if (!found || pxmGetPlane(found->Context(), found->Library(), plane, &p) != PXM_OK)
        return nullptr;
    return p;
}

inline int planesOf(ZI_Handle image) {
    return ZI_GetImageType(0, image) == ZI_TYPE_RGB24 ? 3 : 1;
}

// The word holding pixel x of row y and the pixel's shift in it.
inline uint32_t* pixelWord(ZI_Handle image, pixr* p, uint32_t x, uint32_t y, uint32_t* shift) {
    uint32_t* origin = nullptr;
    pxmGetOrigin(ZiImage::Find(image)->Context(), p, &origin);
    const auto depth = static_cast<uint32_t>(p->depth);
    const uint64_t bit = uint64_t{x} * depth;
    *shift = 32 - depth - static_cast<uint32_t>(bit % 32);
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(origin) +
                                       size_t{y} * p->bytesPerLine) +
           bit / 32;
}

inline uint32_t pixelAt(ZI_Handle image, uint32_t x, uint32_t y, int plane = 0) {
    pixr* p = planeOf(image, plane);
    uint32_t shift = 0;
    const uint32_t word = *pixelWord(image, p, x, y, &shift);
    const auto depth = static_cast<uint32_t>(p->depth);
    return (word >> shift) & (depth == 32 ? ~0u : (1u << depth) - 1);
}

inline void setPixel(ZI_Handle image, uint32_t x, uint32_t y, uint32_t value, int plane = 0) {
    pixr* p = planeOf(image, plane);
    uint32_t shift = 0;
    uint32_t* word = pixelWord(image, p, x, y, &shift);
    const uint32_t mask = ((1u << p->depth) - 1) << shift;
    *word = (*word & ~mask) | ((value << shift) & mask);
}

// Every pixel of every plane, plane after plane, row by row.
inline std::vector<uint32_t> pixelsOf(ZI_Handle image) {
    std::vector<uint32_t> out;
    const uint32_t w = ZI_GetWidth(0, image), h = ZI_GetHeight(0, image);
    for (int p = 0; p < planesOf(image); ++p)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) out.push_back(pixelAt(image, x, y, p));
    return out;
}

// Fills an image by a function of (x, y, plane).
template <typename F>
void fill(ZI_Handle image, F value) {
    const uint32_t w = ZI_GetWidth(0, image), h = ZI_GetHeight(0, image);
    for (int p = 0; p < planesOf(image); ++p)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) setPixel(image, x, y, value(x, y, p), p);
}

using Rgb = std::array<uint8_t, 3>;

// The colour the pixel shows: bilevel set bits black; grey levels spread
// over 0-255; palette indices through the image's palette.
inline Rgb colourAt(ZI_Handle instance, ZI_Handle image, uint32_t x, uint32_t y) {
    const ZI_ImageType type = ZI_GetImageType(0, image);
    const uint32_t v = pixelAt(image, x, y);
    switch (type) {
        case ZI_TYPE_BILEVEL:
            return v ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
        case ZI_TYPE_GREY4: {
            const auto g = static_cast<uint8_t>(17 * v);
            return {g, g, g};
        }
        case ZI_TYPE_GREY8:
            return {uint8_t(v), uint8_t(v), uint8_t(v)};
        case ZI_TYPE_PALETTE4:
        case ZI_TYPE_PALETTE8: {
            uint8_t palette[768] = {};
            EXPECT_EQ(ZI_GetPalette(instance, image, palette), ZI_OK);
            return {palette[3 * v], palette[3 * v + 1], palette[3 * v + 2]};
        }
        default:
            return {uint8_t(v), uint8_t(pixelAt(image, x, y, 1)),
                    uint8_t(pixelAt(image, x, y, 2))};
    }
}

}  // namespace zitest
