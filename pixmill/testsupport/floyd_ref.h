// Plain per-pixel models of grey and colour error diffusion, to compare the
// library's packed and table-driven kernels with.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace pxmtest {

// Grey diffusion, one row step at a time. pending holds the levels of the n
// pixels that are diffused (n = width rounded up to the step's group).
struct GreyModel {
    int outBits = 1;  // 1: bilevel (1 = dark), 2: values 0-3
    std::vector<int> pending;

    static int share(int e, int weight) { return e * weight / 16; }  // toward zero

    // nextLevels: tone-mapped levels of the next source row, n + 1 entries
    // or more. Returns the values of the first width pixels.
    std::vector<uint32_t> step(const std::vector<int>& nextLevels, int width) {
        const int n = (int)pending.size();
        std::vector<int> next(nextLevels.begin(), nextLevels.begin() + n + 1);
        std::vector<uint32_t> out;
        int right = 0;
        for (int x = 0; x < n; ++x) {
            int v = pending[x] + right, e = 0;
            uint32_t value = 0;
            if (outBits == 1) {
                value = v <= 127 ? 1 : 0;
                e = v < 0 || v > 255 ? 0 : (v <= 127 ? v : v - 255);
            } else if (v > 255) {
                value = 3;
            } else if (v >= 0) {
                value = (uint32_t)v / 64;
                e = v - 85 * (int)value;
            }
            if (x < width) out.push_back(value);
            right = share(e, 7);
            if (x > 0) next[x - 1] += share(e, 3);
            next[x] += share(e, 5);
            next[x + 1] += share(e, 1);
        }
        for (int x = 0; x < n; ++x) pending[x] = next[x] < 0 ? 0 : (next[x] > 255 ? 255 : next[x]);
        return out;
    }
};

// Colour diffusion over a raster given as levels (after the plane tables),
// three per pixel, row after row; returns the chosen entry per pixel.
inline std::vector<int> colourModel(const std::vector<int>& levels, int width, int height,
                                    const uint8_t* entries, const uint8_t* map) {
    std::vector<int> chosen;
    std::vector<int> err((size_t)(width + 2) * 3, 0);
    int carry[3] = {0, 0, 0}, below[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v[3];
            for (int c = 0; c < 3; ++c) {
                int l = levels[((size_t)y * width + x) * 3 + c] + err[(x + 1) * 3 + c] + carry[c];
                v[c] = l < 0 ? 0 : (l > 255 ? 255 : l);
            }
            int index = map[(v[0] / 16) * 256 + (v[1] / 16) * 16 + v[2] / 16];
            chosen.push_back(index);
            for (int c = 0; c < 3; ++c) {
                double e = v[c] - entries[4 * index + c];
                int s3 = (int)std::trunc(0.1875 * e + 0.5);
                int s5 = (int)std::trunc(0.3125 * e + 0.5);
                int s1 = (int)std::trunc(0.0625 * e + 0.5);
                int s7 = (int)e - s3 - s5 - s1;
                err[x * 3 + c] += s3;
                err[(x + 1) * 3 + c] = s5 + below[c];
                below[c] = s1;
                carry[c] = s7;
            }
        }
    return chosen;
}

}  // namespace pxmtest
