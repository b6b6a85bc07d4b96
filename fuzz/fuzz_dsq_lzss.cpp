// LZSS: arbitrary bytes decoded, and coded back. The first byte chooses
// what is coded (bit 7: the data itself, or the first 5000 of its decoded
// bytes, which are up to nine times as many, with long matches, and go
// round the window) and seeds the sizes of the reads and of the pieces
// written; the rest is the data. The data decodes the same in the chosen
// reads as in one read; what is coded is written in the chosen pieces
// through an encoding stream and decodes back equal, and when short it is
// what one call of the encoder gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/model/object.h"
#include "core/streams.h"
#include "render/raster/encodingstream.h"
#include "render/testsupport/lzssmemory.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

struct Sizes {
    uint32_t x;
    uint32_t next(uint32_t most) {
        x = x * 1103515245u + 12345u;
        return 1 + (x >> 8) % most;
    }
};

Bytes decodeInPieces(const uint8_t* data, size_t n, Sizes sizes) {
    testsupport::LzssMemoryDecoderC decoder(data, n);
    decoder.Start();
    Bytes out;
    uint8_t piece[100];
    for (;;) {
        const uint32_t ask = sizes.next(sizeof piece);
        const uint32_t got = decoder.Read(piece, ask);
        if (got > ask) std::abort();
        out.insert(out.end(), piece, piece + got);
        if (got < ask) break;
    }
    return out;
}

void roundTrip(const Bytes& input, Sizes sizes) {
    MemoryOutputStreamC target;
    {
        EncodingOutputStreamC stream(&target, sizes.next(3) == 1 ? 0 : 512);
        for (size_t at = 0; at < input.size();) {
            const uint32_t n =
                std::min<uint32_t>(sizes.next(40), static_cast<uint32_t>(input.size() - at));
            WriteBytes(stream, input.data() + at, n);
            at += n;
        }
        if (stream.Flush() != input.size()) std::abort();
    }
    const Bytes written(target.Data(), target.Data() + target.Size());
    if (testsupport::LzssDecode(written) != input) std::abort();
    // A stream that was handed nothing starts no coded segment. (Short
    // inputs only, to keep the runs fast.)
    if (input.size() <= 2048 &&
        written != (input.empty() ? Bytes{} : testsupport::LzssEncode(input)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Sizes sizes{data[0] & 0x7Fu};
    const Bytes input(data + 1, data + size);
    const Bytes decoded = testsupport::LzssDecode(input);
    if (decodeInPieces(input.data(), input.size(), sizes) != decoded) std::abort();
    if ((data[0] & 0x80) == 0) {
        roundTrip(input, sizes);
    } else {
        roundTrip(Bytes(decoded.begin(), decoded.begin() + std::min<size_t>(decoded.size(), 5000)),
                  sizes);
    }
    return 0;
}
