// LZSS coders over memory and whole-block reading.
#include "render/testsupport/lzssmemory.h"

#include <algorithm>
#include <cstring>

#include "core/streams.h"

namespace dsq::testsupport {

uint32_t LzssMemoryDecoderC::ReadInput(uint8_t* buffer, uint32_t size) {
    const auto k = static_cast<uint32_t>(std::min<size_t>(size, left_));
    if (k != 0) std::memcpy(buffer, data_, k);
    data_ += k;
    left_ -= k;
    return k;
}

void LzssMemoryEncoderC::WriteOutput(const uint8_t* bytes, uint32_t count) {
    out.insert(out.end(), bytes, bytes + count);
}

std::vector<uint8_t> LzssDecode(const uint8_t* data, size_t n, uint32_t piece) {
    LzssMemoryDecoderC decoder(data, n);
    decoder.Start();
    std::vector<uint8_t> out;
    for (;;) {
        const size_t at = out.size();
        out.resize(at + piece);
        const uint32_t got = decoder.Read(out.data() + at, piece);
        out.resize(at + got);
        if (got < piece) break;
    }
    decoder.Finish();
    return out;
}

std::vector<uint8_t> LzssEncode(const uint8_t* data, size_t n) {
    LzssMemoryEncoderC encoder;
    encoder.Start();
    // A null pointer would end the input; an empty block gives nothing.
    if (n != 0) encoder.Encode(data, static_cast<uint32_t>(n));
    encoder.Finish();
    return std::move(encoder.out);
}

std::vector<uint8_t> ReadAll(InputStreamI& stream, uint32_t piece) {
    std::vector<uint8_t> out;
    for (;;) {
        const size_t at = out.size();
        out.resize(at + piece);
        const uint32_t got = stream.Read(out.data() + at, piece);
        out.resize(at + got);
        if (got == 0) break;
    }
    return out;
}

}  // namespace dsq::testsupport
