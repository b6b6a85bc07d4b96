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

namespace {

// What read(buffer, n) delivers until it delivers less than asked (or, with
// untilNothing, nothing), in pieces of the given size.
template <typename Read>
std::vector<uint8_t> readPieces(Read read, uint32_t piece, bool untilNothing) {
    std::vector<uint8_t> out;
    for (;;) {
        const size_t at = out.size();
        out.resize(at + piece);
        const uint32_t got = read(out.data() + at, piece);
        out.resize(at + got);
        if (untilNothing ? got == 0 : got < piece) return out;
    }
}

}  // namespace

std::vector<uint8_t> LzssDecode(const uint8_t* data, size_t n, uint32_t piece) {
    LzssMemoryDecoderC decoder(data, n);
    decoder.Start();
    std::vector<uint8_t> out =
        readPieces([&](uint8_t* to, uint32_t k) { return decoder.Read(to, k); }, piece, false);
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
    return readPieces([&](uint8_t* to, uint32_t k) { return stream.Read(to, k); }, piece, true);
}

}  // namespace dsq::testsupport
