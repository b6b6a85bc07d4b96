// LZW-coded chunk bytes read through decoding streams. The first byte
// chooses the coding options and the stream's buffer size, the second seeds
// the sizes of the reads; the rest is the coded data. Each read ends with
// bytes or CNotSupportedException. The data is read twice, in the chosen
// pieces and in one read, through two streams alive at once (the second
// decodes with a private decoder): both must give the same bytes (of the
// first 64 KB).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/exceptions.h"
#include "core/streams.h"
#include "render/raster/decodingstream.h"

namespace {

using namespace dsq;

constexpr uint32_t kBufferSizes[] = {0, 1, 3, 64, 512, 4096, 4097, 32768};
constexpr size_t kEnough = 64u << 10;

enum class Outcome { end, refused, enough };

// Reads the stream to its end, to a refusal of the data, or to the first
// 64 KB (codes of long strings give up to about 7 MB a table).
Outcome readAll(InputStreamI& stream, uint32_t seed, bool chosenPieces, std::vector<uint8_t>& out) {
    std::vector<uint8_t> piece(70000);
    uint32_t x = seed;
    try {
        for (;;) {
            x = x * 1103515245u + 12345u;
            const uint32_t n = chosenPieces ? 1 + (x >> 8) % 5000 : 65536;
            const uint32_t got = stream.Read(piece.data(), n);
            if (got > n) std::abort();
            out.insert(out.end(), piece.data(), piece.data() + got);
            if (got == 0) return Outcome::end;
            if (out.size() >= kEnough) return Outcome::enough;
        }
    } catch (const CNotSupportedException&) {
        return Outcome::refused;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t options = data[0];
    const uint32_t seed = data[1];
    const uint8_t* coded = data + 2;
    const auto length = static_cast<uint32_t>(size - 2);
    const int32_t earlyChange = options & 1;
    const int32_t bitOrder = options >> 1 & 1;
    const uint32_t bufferSize = kBufferSizes[options >> 2 & 7];

    MemoryInputStreamC sourceA(coded, length);
    DecodingInputStreamC a(&sourceA, bufferSize, 8, earlyChange, bitOrder, 0, 0, 0, 0);
    std::vector<uint8_t> pieces;
    const Outcome a1 = readAll(a, seed, true, pieces);

    MemoryInputStreamC sourceB(coded, length);
    DecodingInputStreamC b(&sourceB, bufferSize, 8, earlyChange, bitOrder, 0, 0, 0, 0);
    std::vector<uint8_t> whole;
    const Outcome b1 = readAll(b, seed, false, whole);
    if (a.Decoder() != nullptr && b.Decoder() == a.Decoder()) std::abort();
    // What each delivered is the start of the same decoded bytes; unless a
    // reader stopped early, both end alike.
    const size_t common = std::min(pieces.size(), whole.size());
    if (!std::equal(pieces.begin(), pieces.begin() + common, whole.begin())) std::abort();
    if (a1 != Outcome::enough && b1 != Outcome::enough) {
        if (a1 != b1) std::abort();
        if (a1 == Outcome::end && pieces.size() != whole.size()) std::abort();
    }
    return 0;
}
