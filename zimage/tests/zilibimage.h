// Library images in the scaling and band tests: made, filled, compared
// row by row and read back as lines of a stream.
#pragma once

#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <zimage/zimage.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ziimage.h"

namespace zitest {

inline pixr* libraryOf(ZI_Handle image) {
    ZiImage* found = ZiImage::Find(image);
    return found ? found->Library() : nullptr;
}

// Whether two library images have the same size, depth, planes and
// pixels (padding bits ignored).
inline ::testing::AssertionResult sameLibrary(PxmContext* ctx, const pixr* a, const pixr* b) {
    int32_t w[2], h[2], d[2], n[2];
    const pixr* images[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        if (!images[i]) return ::testing::AssertionFailure() << "no image " << i;
        pxmGetWidth(ctx, images[i], &w[i]);
        pxmGetHeight(ctx, images[i], &h[i]);
        pxmGetDepth(ctx, images[i], &d[i]);
        pxmGetPlaneCount(ctx, images[i], &n[i]);
    }
    if (w[0] != w[1] || h[0] != h[1] || d[0] != d[1] || n[0] != n[1])
        return ::testing::AssertionFailure() << w[0] << "x" << h[0] << "x" << d[0] << "/" << n[0]
                                             << " against " << w[1] << "x" << h[1] << "x"
                                             << d[1] << "/" << n[1];
    const uint64_t bits = uint64_t(w[0]) * uint64_t(d[0]);
    for (int p = 0; p < n[0]; ++p) {
        pixr* planes[2];
        uint32_t* origin[2];
        uint32_t stride[2];
        for (int i = 0; i < 2; ++i) {
            pxmGetPlane(ctx, const_cast<pixr*>(images[i]), p, &planes[i]);
            pxmGetOrigin(ctx, planes[i], &origin[i]);
            pxmGetBytesPerLine(ctx, planes[i], &stride[i]);
        }
        for (int32_t y = 0; y < h[0]; ++y) {
            const auto* ra = reinterpret_cast<const uint8_t*>(origin[0]) + size_t(y) * stride[0];
            const auto* rb = reinterpret_cast<const uint8_t*>(origin[1]) + size_t(y) * stride[1];
            const size_t whole = bits / 8;
            if (std::memcmp(ra, rb, whole) != 0)
                return ::testing::AssertionFailure() << "plane " << p << " row " << y;
            if (bits % 8) {
                const auto keep = static_cast<uint8_t>(0xFF00u >> (bits % 8));
                if ((ra[whole] ^ rb[whole]) & keep)
                    return ::testing::AssertionFailure() << "plane " << p << " row " << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A deterministic mixture: runs of set and clear pixels of varied lengths
// in 1-bit images, a drifting ramp with noise in deeper ones.
inline uint32_t pagePixel(uint32_t x, uint32_t y, int plane, uint32_t bits) {
    const uint32_t hash = (x * 73856093u) ^ (y * 19349663u) ^ (uint32_t(plane) * 83492791u);
    if (bits == 1) return ((x / (1 + (y / 8) % 5)) ^ (y / 3) ^ (hash >> 29)) & 1;
    const uint32_t level = (x * 3 + y * 5 + uint32_t(plane) * 40 + ((hash >> 24) & 31)) & 255;
    return bits == 4 ? level >> 4 : level;
}

// Every line of a stream, read in requests of `chunk` lines.
inline std::vector<uint8_t> readLines(ZI_Handle stream, uint32_t bytesPerLine, uint32_t lines,
                                      uint32_t chunk, ZI_Result* result) {
    std::vector<uint8_t> out(size_t{bytesPerLine} * lines, 0xEE);
    *result = ZI_OK;
    for (uint32_t done = 0; done < lines && *result == ZI_OK; done += chunk) {
        const uint32_t n = std::min(chunk, lines - done);
        *result = ZI_Get(stream, out.data() + size_t{done} * bytesPerLine, 1, n);
    }
    return out;
}

}  // namespace zitest
