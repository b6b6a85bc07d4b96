// LZSS coders over memory for tests: a decoder whose coded bytes come from
// a block, an encoder whose coded bytes go to a vector, and whole-block
// coding through them.
#ifndef DSQ_RENDER_TESTSUPPORT_LZSSMEMORY_H
#define DSQ_RENDER_TESTSUPPORT_LZSSMEMORY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/raster/lzssencoder.h"
#include "render/raster/lzsswindow.h"

namespace dsq {
class InputStreamI;
}

namespace dsq::testsupport {

// Decodes a block (not owned); Start it before reading.
class LzssMemoryDecoderC : public LzssInputStreamC {
  public:
    LzssMemoryDecoderC(const uint8_t* data, size_t n) : data_(data), left_(n) {}
    uint32_t ReadInput(uint8_t* buffer, uint32_t size) override;
    // Another block to decode from (Start again first).
    void SetInput(const uint8_t* data, size_t n) {
        data_ = data;
        left_ = n;
    }

  private:
    const uint8_t* data_;
    size_t left_;
};

// Keeps what it codes in out; Start it before encoding.
class LzssMemoryEncoderC : public LzssEncoderI {
  public:
    void WriteOutput(const uint8_t* bytes, uint32_t count) override;
    std::vector<uint8_t> out;
};

// The block decoded, read in pieces of the given size.
std::vector<uint8_t> LzssDecode(const uint8_t* data, size_t n, uint32_t piece = 65536);
inline std::vector<uint8_t> LzssDecode(const std::vector<uint8_t>& data, uint32_t piece = 65536) {
    return LzssDecode(data.data(), data.size(), piece);
}

// The block coded in one call.
std::vector<uint8_t> LzssEncode(const uint8_t* data, size_t n);
inline std::vector<uint8_t> LzssEncode(const std::vector<uint8_t>& data) {
    return LzssEncode(data.data(), data.size());
}

// Everything a stream delivers, read in pieces of the given size.
std::vector<uint8_t> ReadAll(InputStreamI& stream, uint32_t piece);

}  // namespace dsq::testsupport

#endif
