// The PCX run-length encoder, and its data through the decoder.
#include <gtest/gtest.h>

#include <vector>

#include "rle.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const Bytes& in) {
    // Two output bytes per input byte is the worst case, reached when the input is lone values
    // from 0xC0 up; the extra one keeps the buffer non-empty for empty input.
    Bytes out(2 * in.size() + 1);
    out.resize(zf::pcxEncode(in.data(), in.size(), out.data()));
    return out;
}

TEST(PcxRle, Encoder) {
    struct Case {
        const char* name;
        Bytes in, out;
    } const cases[] = {
        {"literals below 0xC0", {1, 2, 0xBF}, {1, 2, 0xBF}},
        {"literals from 0xC0 as runs of one", {0xC0, 0xFF}, {0xC1, 0xC0, 0xC1, 0xFF}},
        {"runs", {5, 5, 5, 7, 7}, {0xC3, 5, 0xC2, 7}},
        {"runs of at most 63", Bytes(130, 9), {0xFF, 9, 0xFF, 9, 0xC4, 9}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.in), c.out) << c.name;
}

// Encoded lines decode to themselves, read in pieces that cut runs.
TEST(PcxRle, EncodedLinesDecodeInAnyPieces) {
    uint32_t s = 1;
    Bytes line(5000);
    for (size_t i = 0; i < line.size(); ++i) {
        if (i % 97 == 0) s = s * 1103515245 + 12345;
        // Each block of 97 starts with 60 copies of one pseudo-random byte, a run short enough for
        // one count, followed by bytes that climb by one and so form no runs.
        line[i] = (i % 97 < 60) ? static_cast<uint8_t>(s >> 24) : static_cast<uint8_t>(i);
    }
    const Bytes data = encode(line);
    for (size_t piece : {1u, 7u, 63u, 64u, 5000u}) {
        zf::ByteSource src(data.data(), data.size());
        zf::PcxDecoder decoder(true);
        Bytes back(line.size());
        for (size_t at = 0; at < back.size(); at += piece) {
            ASSERT_TRUE(decoder.fill(src, back.data() + at, std::min(piece, back.size() - at)));
        }
        EXPECT_EQ(back, line) << piece;
        uint8_t more = 0;
        // The encoded data must be used up by now, so asking for one more byte has to fail.
        EXPECT_FALSE(decoder.fill(src, &more, 1));
    }
}

}  // namespace
