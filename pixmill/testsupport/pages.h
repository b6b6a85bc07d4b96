// The standard pages, made by code: a 300 dpi US-Letter page (2550 x 3300)
// of typed text with margins and a few stray dots, as a bilevel, an 8-bit
// grey and a 24-bit colour page (the colour page adds photo-like
// rectangles). Benchmarks time them; tests run on whole pages. Each page is
// generated once per process.
#pragma once

#include <pixmill/context.h>
#include <pixmill/pixr.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pxmtest {

constexpr int32_t kPageWidth = 2550;
constexpr int32_t kPageHeight = 3300;
constexpr uint32_t kPageDpi = 300;
constexpr int32_t kPageBorder = 32;

// A bordered pixel buffer in the library's layout: 32-pixel border, rows of
// little-endian 32-bit words with the leftmost pixel in the most significant
// bits, border and row padding 0.
struct RawPage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t bytesPerLine = 0;
    int32_t rows = 0;            // allocated rows, border and height rounding included
    std::vector<uint32_t> data;  // starts at the top-left corner of the border

    uint32_t* origin();  // pixel (0, 0)
    const uint32_t* origin() const;
    size_t bytes() const { return data.size() * sizeof(uint32_t); }
};

// Bytes per line and allocated rows of a bordered buffer.
int32_t pageStride(int32_t width, int32_t depth);
int32_t pageRows(int32_t height, int32_t depth);

const RawPage& bilevelPage();
const RawPage& greyPage();
// Planes of the colour page: 0 red, 1 green, 2 blue.
const RawPage& colourPlane(int plane);

// The pages as library images (border 32, 300 dpi); the caller destroys them
// with pxmDestroyImage. Null when the image cannot be made.
pixr* makeBilevelImage(PxmContext* ctx);
pixr* makeGreyImage(PxmContext* ctx);
pixr* makeColourImage(PxmContext* ctx);

}  // namespace pxmtest
