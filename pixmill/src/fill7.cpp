// Nearest-value fill: 0 pixels of an 8-bit image take the value of a near
// non-zero pixel, by a forward and a backward raster pass.
#include <pixmill/fill.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <cstring>

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "fill7";

constexpr uint32_t kNoDistance = 30000;

// 8-bit pixels: byte x ^ 3 of the row.
struct Values {
    uint8_t* origin;
    size_t stride;
    uint8_t& at(int32_t x, int32_t y) const { return origin[(size_t)y * stride + ((size_t)x ^ 3)]; }
};

// 16-bit distances, two per word, the left entry in the upper half.
struct Distances {
    uint8_t* origin;
    size_t stride;
    uint32_t& word(int32_t x, int32_t y) const {
        return *reinterpret_cast<uint32_t*>(origin + (size_t)y * stride + 4 * ((size_t)x >> 1));
    }
    uint32_t get(int32_t x, int32_t y) const { return (word(x, y) >> ((x & 1) ? 0 : 16)) & 0xFFFF; }
    void set(int32_t x, int32_t y, uint32_t d) const {
        if (d > 0xFFFF) d = 0xFFFF;  // saturate: never wrap to a short distance
        int shift = (x & 1) ? 0 : 16;
        uint32_t& w = word(x, y);
        w = (w & ~(0xFFFFu << shift)) | (d << shift);
    }
};

// The passes pixel by pixel through the accessors above.
void forwardPlain(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                  uint32_t* distanceOrigin, int32_t distanceStride) {
    Values P{reinterpret_cast<uint8_t*>(valueOrigin), (size_t)stride};
    Distances D{reinterpret_cast<uint8_t*>(distanceOrigin), (size_t)distanceStride};
    for (int32_t y = 1; y < height; ++y) {
        for (int32_t x = 1; x < width; ++x) {
            if (P.at(x, y) != 0) continue;
            uint32_t up = P.at(x, y - 1), left = P.at(x - 1, y);
            if (!up && !left) continue;
            uint32_t du = up ? D.get(x, y - 1) + 1 : kNoDistance;
            uint32_t dl = left ? D.get(x - 1, y) + 1 : kNoDistance;
            if (dl > du) {
                P.at(x, y) = (uint8_t)up;
                D.set(x, y, du);
            } else {
                P.at(x, y) = (uint8_t)left;
                D.set(x, y, dl);
            }
        }
    }
}

void backwardPlain(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                   uint32_t* distanceOrigin, int32_t distanceStride) {
    Values P{reinterpret_cast<uint8_t*>(valueOrigin), (size_t)stride};
    Distances D{reinterpret_cast<uint8_t*>(distanceOrigin), (size_t)distanceStride};
    for (int32_t y = height - 1; y >= 1; --y) {
        for (int32_t x = width - 1; x >= 1; --x) {
            uint32_t v = P.at(x, y);
            uint32_t d = v ? D.get(x, y) : kNoDistance;
            uint32_t below = P.at(x, y + 1);
            if (below && D.get(x, y + 1) + 1 < d) {
                v = below;
                d = D.get(x, y + 1) + 1;
            }
            uint32_t right = P.at(x + 1, y);
            if (right && D.get(x + 1, y) + 1 < d) {
                v = right;
                d = D.get(x + 1, y) + 1;
            }
            if (v) {
                P.at(x, y) = (uint8_t)v;
                D.set(x, y, d);
            }
        }
    }
}

// The same passes along row pointers, the neighbour just written carried
// in registers: values are bytes x ^ 3 of a row, distances 16-bit entries
// x ^ 1 (the left one of a word in its upper half).
inline uint32_t saturated(uint32_t d) {
    return d > 0xFFFF ? 0xFFFF : d;
}

// A 16-bit distance entry of a row of 32-bit words.
struct Entries {
    uint8_t* row;
    uint32_t operator[](int32_t i) const {
        uint16_t e;
        std::memcpy(&e, row + 2 * (size_t)i, 2);
        return e;
    }
    void put(int32_t i, uint32_t e) const {
        const uint16_t v = (uint16_t)e;
        std::memcpy(row + 2 * (size_t)i, &v, 2);
    }
};

void forwardCarried(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                    uint32_t* distanceOrigin, int32_t distanceStride) {
    auto* values = reinterpret_cast<uint8_t*>(valueOrigin);
    auto* distances = reinterpret_cast<uint8_t*>(distanceOrigin);
    for (int32_t y = 1; y < height; ++y) {
        uint8_t* p = values + (size_t)y * (size_t)stride;
        const uint8_t* pu = p - stride;
        const Entries d{distances + (size_t)y * (size_t)distanceStride};
        const Entries du{distances + (size_t)(y - 1) * (size_t)distanceStride};
        uint32_t left = p[0 ^ 3], dl = d[0 ^ 1];
        for (int32_t x = 1; x < width; ++x) {
            const uint32_t v = p[x ^ 3];
            if (v != 0) {
                left = v, dl = d[x ^ 1];
                continue;
            }
            const uint32_t up = pu[x ^ 3];
            if (!up && !left) continue;  // stays 0: left is 0 again
            const uint32_t fromUp = up ? du[x ^ 1] + 1u : kNoDistance;
            const uint32_t fromLeft = left ? dl + 1u : kNoDistance;
            uint32_t nv = left, nd = fromLeft;
            if (fromLeft > fromUp) nv = up, nd = fromUp;
            nd = saturated(nd);
            p[x ^ 3] = (uint8_t)nv;
            d.put(x ^ 1, nd);
            left = nv, dl = nd;
        }
    }
}

void backwardCarried(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                     uint32_t* distanceOrigin, int32_t distanceStride) {
    auto* values = reinterpret_cast<uint8_t*>(valueOrigin);
    auto* distances = reinterpret_cast<uint8_t*>(distanceOrigin);
    for (int32_t y = height - 1; y >= 1; --y) {
        uint8_t* p = values + (size_t)y * (size_t)stride;
        const uint8_t* pb = p + stride;
        const Entries d{distances + (size_t)y * (size_t)distanceStride};
        const Entries db{distances + (size_t)(y + 1) * (size_t)distanceStride};
        uint32_t right = p[width ^ 3], dr = d[width ^ 1];
        for (int32_t x = width - 1; x >= 1; --x) {
            uint32_t v = p[x ^ 3];
            uint32_t dist = v ? d[x ^ 1] : kNoDistance;
            const uint32_t below = pb[x ^ 3];
            if (below && db[x ^ 1] + 1u < dist) v = below, dist = db[x ^ 1] + 1u;
            if (right && dr + 1u < dist) v = right, dist = dr + 1u;
            if (v) {
                dist = saturated(dist);
                p[x ^ 3] = (uint8_t)v;
                d.put(x ^ 1, dist);
            }
            right = v, dr = dist;
        }
    }
}

}  // namespace

extern "C" {

PxmError pxmNearestFillForward(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                               uint32_t* distanceOrigin, int32_t distanceStride) {
    if (!valueOrigin || !distanceOrigin) return PXM_ERR_BAD_ARG;
    if (height < 2) return PXM_OK;
    (pxm::kernelSimd ? forwardCarried : forwardPlain)(valueOrigin, width, height, stride,
                                                      distanceOrigin, distanceStride);
    return PXM_OK;
}

PxmError pxmNearestFillBackward(uint32_t* valueOrigin, int32_t width, int32_t height,
                                int32_t stride, uint32_t* distanceOrigin, int32_t distanceStride) {
    if (!valueOrigin || !distanceOrigin) return PXM_ERR_BAD_ARG;
    if (height < 2) return PXM_OK;
    (pxm::kernelSimd ? backwardCarried : backwardPlain)(valueOrigin, width, height, stride,
                                                        distanceOrigin, distanceStride);
    return PXM_OK;
}

PxmError pxmNearestFillPasses(uint32_t* values, int32_t width, int32_t height, int32_t stride,
                              int32_t depth, uint32_t* distances, int32_t distanceStride) {
    if (depth != 8) return PXM_ERR_NO_KERNEL;
    if (!values || !distances) return PXM_ERR_BAD_ARG;
    uint32_t* v = pxm::rowAt(values, 32, (size_t)stride) + 8;
    uint32_t* d = pxm::rowAt(distances, 32, (size_t)distanceStride) + 8;
    pxmNearestFillForward(v, width, height, stride, d, distanceStride);
    pxmNearestFillBackward(v, width, height, stride, d, distanceStride);
    return PXM_OK;
}

PxmError pxmFillZerosFromNearest(PxmContext* ctx, pixr* image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    int32_t count = image->planeCount;
    pixr* p0 = pxm::planeOf(image, 0);
    int32_t w = p0->width, h = p0->height;
    if ((int64_t)w * 2 > INT32_MAX) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    pixr* dist = nullptr;
    err = pxmCreateImage(ctx, 2 * w, h, 8, p0->xRes, p0->yRes, 32, &dist);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < count && err == PXM_OK; ++i) {
        pixr* p = pxm::planeOf(image, i);
        if (i > 0) err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, 0, 0, 2 * w, h, dist);
        if (err == PXM_OK)
            err = pxmNearestFillPasses(p->data, w, h, (int32_t)p->bytesPerLine, 8, dist->data,
                                       (int32_t)dist->bytesPerLine);
    }
    pxmDestroyImage(ctx, &dist);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
