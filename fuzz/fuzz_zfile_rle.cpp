// The run-length decoders on raw data: byte 0 picks BMP RLE8, RLE4 or PCX,
// bytes 1 and 2 the width and height. Decoded PCX lines must survive our
// encoder and the decoder again.
#include <algorithm>
#include <vector>

#include "rle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The three bytes that pick kind, width and height must be there; what follows them is the
    // encoded data, which may be empty.
    if (size < 3) return 0;
    const int kind = data[0] % 3;
    const int32_t width = 1 + data[1];
    const int32_t height = 1 + data[2] % 64;
    zf::ByteSource src(data + 3, size - 3);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    if (kind < 2) {
        const int bits = kind == 0 ? 8 : 4;
        zf::BmpRleDecoder decoder(bits, width, height);
        for (int32_t y = 0; y < height; ++y) {
            decoder.nextRow(src, row.data());
            for (uint8_t v : row) {
                // A pixel must fit its depth: in RLE4 a value of 16 leaves 1 after the shift and
                // traps, while 15 passes. In RLE8 the shift by 8 gives 0 for any byte.
                if (v >> bits) __builtin_trap();
            }
        }
        return 0;
    }
    zf::PcxDecoder decoder(true);
    std::vector<uint8_t> lines;
    // Lines are kept up to the first one that fill cannot deliver.
    for (int32_t y = 0; y < height && decoder.fill(src, row.data(), row.size()); ++y) {
        lines.insert(lines.end(), row.begin(), row.end());
    }
    // PCX needs two bytes for a lone value of 0xC0 or more, so a row can at worst double.
    std::vector<uint8_t> encoded(2 * row.size()), again(row.size());
    for (size_t at = 0; at < lines.size(); at += row.size()) {
        const size_t n = zf::pcxEncode(&lines[at], row.size(), encoded.data());
        zf::ByteSource back(encoded.data(), n);
        zf::PcxDecoder redo(true);
        if (!redo.fill(back, again.data(), again.size())) __builtin_trap();
        if (!std::equal(again.begin(), again.end(), lines.begin() + static_cast<ptrdiff_t>(at)))
            __builtin_trap();
        uint8_t extra = 0;
        // One more byte must not decode, or the encoder wrote more than the row.
        if (redo.fill(back, &extra, 1)) __builtin_trap();
    }
    return 0;
}
