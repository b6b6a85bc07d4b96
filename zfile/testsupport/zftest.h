// Test support: a memory stream behind a token, and images written and read
// through the API.
#pragma once

#include <zfile/zfile.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zftest {

// A stream in memory. Writes past the end grow it; seeks may go past it.
struct MemStream {
    std::vector<uint8_t> bytes;
    int64_t pos = 0;
    int64_t writeBudget = -1;  // bytes accepted before writes fail, -1 none
    bool failLength = false;
    int64_t seeks = 0;
    int64_t reads = 0;
    int64_t writes = 0;

    MemStream() = default;
    explicit MemStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    ZF_TOKEN_S token();
};

// A Zfile instance for the scope.
class Instance {
  public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    operator int32_t() const { return handle_; }

  private:
    int32_t handle_ = 0;
};

// An image in the API's strip layout: packed rows, top row first, pad bits 0.
struct Image {
    int32_t type = ZF_TYPE_BILEVEL;
    int32_t width = 1;
    int32_t height = 1;
    int32_t xDpi = 96;
    int32_t yDpi = 96;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};

    size_t rowBytes() const;
    uint8_t* row(int32_t y) { return pixels.data() + rowBytes() * static_cast<size_t>(y); }
    const uint8_t* row(int32_t y) const {
        return pixels.data() + rowBytes() * static_cast<size_t>(y);
    }
    bool operator==(const Image& o) const;
};

// Random pixels (and a random palette for the palette types), from `seed`.
Image randomImage(int32_t type, int32_t width, int32_t height, uint32_t seed);
// A photo-like image for lossy codecs: smooth gradients and a few soft
// shapes (grey types: their grey ramp; palette types: a smooth palette
// indexed by the gradient).
Image smoothImage(int32_t type, int32_t width, int32_t height);
// Peak signal-to-noise ratio in dB between two 8-bit grey or two RGB images
// of the same size (infinity when equal).
double psnr(const Image& a, const Image& b);
// The image as 8-bit grey (grey types and grey palettes) or as RGB.
Image expanded(const Image& image, bool grey);
ZF_IMAGEINFO_S recordOf(const Image& image);
int64_t packedBytes(int32_t type, int32_t width);

// Writes `image` as a new page of `doc` in strips of stripRows (0: all),
// rows bottom first when bottomUp, rows rowBytes + extra apart. Answers the
// first failing result.
int32_t writePage(int32_t inst, int32_t doc, const Image& image, int32_t stripRows, bool bottomUp,
                  int32_t extra = 0);

// Adds `image` at (x, y) to the open page (as the mask of image `base`
// when base > 0) and writes it in strips of stripRows (0: all) with
// `option` and `quality`, which get what was used; *n gets its number.
// Answers the first failing result.
int32_t writeLayer(int32_t inst, int32_t doc, const Image& image, int32_t base, int32_t x,
                   int32_t y, int32_t& option, int32_t& quality, int32_t stripRows, int32_t* n);

// Reads image n of the current page in strips of stripRows (0: all) with
// read flags `flags`, rows rowBytes + extra apart, into `out` (type, size,
// resolution and palette from its information). Answers the first failing
// result, or 1 when a strip's padding was not zero or bytes past the strip
// were touched.
int32_t readImage(int32_t inst, int32_t doc, int32_t n, int32_t stripRows, int32_t flags,
                  Image& out, int32_t extra = 0);

// Starts a page with `image` and writes its first `rows` rows in one strip
// (top rows, packed), without finishing the image or the page.
int32_t startImage(int32_t inst, int32_t doc, const Image& image, int32_t rows);

// Opens bytes for reading, expects `format` and reads page 1's image 1 in
// strips of `strip` rows, `extra` bytes of padding per row (see readImage).
int32_t readFirstImage(const std::vector<uint8_t>& bytes, int32_t format, Image& out, int32_t strip,
                       int32_t extra);

// A new document of `format` on stream holding one page per image.
int32_t writeDocument(MemStream& stream, int32_t format, const std::vector<Image>& pages,
                      int32_t stripRows = 0);

// Opens stream for reading and reads every page's first image.
int32_t readDocument(MemStream& stream, int32_t& format, std::vector<Image>& pages,
                     int32_t stripRows = 0);

// Opens stream for reading on inst, selects page and fills the information
// of its image 1: the first failing result, else 0 (format and doc set).
int32_t openPage(int32_t inst, MemStream& stream, int32_t page, int32_t& doc, int32_t& format,
                 ZF_IMAGEINFO_S& info);

// Whether a format passes strips bottom row first.
bool bottomUp(int32_t format);

// A progress callback that records every percent in progressSeen and
// answers progressAnswer (1 stops).
extern std::vector<int32_t> progressSeen;
extern int32_t progressAnswer;
int32_t recordProgress(int32_t word, int32_t percent);

}  // namespace zftest
