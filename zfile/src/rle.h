// Run-length codecs: the BMP RLE8/RLE4 decoder and the PCX decoder and
// encoder, over a bounded byte source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream.h"

namespace zf {

// Bytes of memory or of a stream window [begin, end), read ahead in blocks.
class ByteSource {
  public:
    ByteSource(const uint8_t* data, size_t n) : cur_(data), end_(data + n) {}
    ByteSource(Stream& stream, int64_t begin, int64_t end);

    bool get(uint8_t& b) {
        if (cur_ == end_ && !refill()) return false;
        b = *cur_++;
        return true;
    }
    // Copies n bytes; false when the data ends first.
    bool take(uint8_t* dst, size_t n);
    bool skip(size_t n);
    // A stream failure that ended the data early, else 0.
    int32_t error() const { return error_; }

  private:
    bool refill();

    Stream* stream_ = nullptr;
    int64_t pos_ = 0;
    int64_t limit_ = 0;
    std::vector<uint8_t> buffer_;
    const uint8_t* cur_ = nullptr;
    const uint8_t* end_ = nullptr;
    int32_t error_ = 0;
};

// BMP run-length data of 8 or 4 bits per index, rows bottom first:
// (count, value) runs, 0 0 end of line, 0 1 end of image, 0 2 dx dy move,
// 0 n literals padded to 16 bits. Runs are clipped at the row end, a move
// out of the image or the end of the data ends decoding, and pixels never
// written are index 0.
class BmpRleDecoder {
  public:
    BmpRleDecoder(int bits, int32_t width, int32_t height)
        : bits_(bits), width_(width), height_(height) {}
    // The next row, bottom first, as width index bytes.
    void nextRow(ByteSource& src, uint8_t* row);

  private:
    void run(int32_t count, uint8_t value, uint8_t* row);
    bool literal(ByteSource& src, int32_t count, uint8_t* row);

    int bits_;
    int32_t width_;
    int32_t height_;
    int32_t row_ = 0;  // next row delivered
    int32_t x_ = 0;    // decoding position
    int32_t y_ = 0;
    bool done_ = false;
};

// PCX run-length data: a byte of 0xC0 or above repeats the next byte
// (its low 6 bits) times, any other byte is itself. Runs may cross line ends.
class PcxDecoder {
  public:
    explicit PcxDecoder(bool compressed) : compressed_(compressed) {}
    // Fills n bytes; false when the data ends first.
    bool fill(ByteSource& src, uint8_t* out, size_t n);

  private:
    bool compressed_;
    uint32_t runLeft_ = 0;
    uint8_t runValue_ = 0;
};

// Encodes one PCX plane line: runs of at most 63, literals of 0xC0 or
// above as a run of one. `out` holds 2 * n bytes; answers the bytes used.
size_t pcxEncode(const uint8_t* in, size_t n, uint8_t* out);

}  // namespace zf
