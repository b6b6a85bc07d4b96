// Bitmaps for the raster tests, fuzz seeds and benchmarks, made by code: a
// bitmap filled pixel by pixel, the standard colour and grey pages as
// bitmaps, and JPEG coding of plain rows through libjpeg-turbo itself (the
// reference the glue is measured and compared against).
#ifndef DSQ_RENDER_TESTSUPPORT_RASTERS_H
#define DSQ_RENDER_TESTSUPPORT_RASTERS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/raster/bitmap.h"

namespace dsq::testsupport {

// value(x, y) of the image row y counted from the top: an index, or for 24
// bits 0xRRGGBB (stored as the bytes blue, green, red).
using PixelValue = std::function<uint32_t(int32_t x, int32_t y)>;

// A w x h bitmap of `bits` with its pixels, bottom-up unless told; the table
// (taken over) for depths up to 8, the standard one of the depth when null
// (four greys for 2 bits).
std::unique_ptr<BitmapC> MakeBitmap(int32_t bits, int32_t w, int32_t h, const PixelValue& value,
                                    ColorTableC* table = nullptr, bool bottomUp = true);
// The value of pixel (x, image row y) as MakeBitmap takes it.
uint32_t PixelAt(const BitmapBufferI& b, int32_t x, int32_t y);

// The standard colour page (2550 x 3300, 24 bits, bottom-up) and the grey
// page (8 bits, a table of 256 greys, bottom-up).
std::unique_ptr<BitmapC> ColourPage();
std::unique_ptr<BitmapC> GreyPage();

// libjpeg-turbo on plain rows. EncodeJpeg: h rows of w pixels of
// `components` bytes (3: declared RGB, 1 greyscale, 4 CMYK), library
// defaults at a quality with baseline tables. DecodeJpeg: the rows as RGB,
// 3 x width bytes each, into one plain buffer. Empty on a library error.
std::vector<uint8_t> EncodeJpeg(const uint8_t* rows, size_t stride, int32_t w, int32_t h,
                                int quality, int components = 3);
std::vector<uint8_t> DecodeJpeg(const uint8_t* jpeg, size_t size, int32_t* w, int32_t* h);

}  // namespace dsq::testsupport

#endif
