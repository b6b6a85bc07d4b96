// LZW decoding through the decoding stream: code vectors, invalid codes,
// the growth and the limit of the table, long streams read in any pieces,
// and the lending of the shared decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/exceptions.h"
#include "core/streams.h"
#include "core/testsupport/memoryfile.h"
#include "render/raster/decodingstream.h"
#include "render/raster/lzwdecoder.h"
#include "render/testsupport/lzssmemory.h"
#include "render/testsupport/lzwcodes.h"
#include "render/testsupport/samples.h"

namespace dsq {
namespace {

using testsupport::kLzwClear;
using testsupport::kLzwEnd;
using Bytes = std::vector<uint8_t>;

// A decoding stream made as the chunk container makes it.
struct ChunkStream {
    ChunkStream(const Bytes& coded, uint32_t bufferSize = 512)
        : source(coded.data(), static_cast<uint32_t>(coded.size())),
          stream(&source, bufferSize, 8, 0, 0, 0, 0, 0, 0) {}
    MemoryInputStreamC source;
    DecodingInputStreamC stream;
};

// What the bytes decode to, read in pieces of the given size; nothing when
// they are refused as invalid data.
std::optional<Bytes> decode(const Bytes& coded, uint32_t piece = 65536, uint32_t bufferSize = 512) {
    ChunkStream c(coded, bufferSize);
    try {
        return testsupport::ReadAll(c.stream, piece);
    } catch (const CNotSupportedException&) {
        return std::nullopt;
    }
}

Bytes repeated(size_t n, uint8_t b) {
    return Bytes(n, b);
}

struct VectorCase {
    const char* name;
    std::vector<uint16_t> codes;  // what the bytes are, when they are whole codes
    Bytes bytes;
    std::optional<Bytes> decoded;
};

TEST(LzwDecoder, Vectors) {
    const std::vector<VectorCase> cases = {
        {"clear, A, B, the entry AB, end",
         {256, 65, 66, 258, 257},
         {0x00, 0x83, 0x08, 0x11, 0x18, 0x10},
         Bytes{'A', 'B', 'A', 'B'}},
        {"the string being defined",
         {256, 65, 258, 257},
         {0x00, 0x83, 0x08, 0x0C, 0x08},
         Bytes{'A', 'A', 'A'}},
        {"the undefined code with no previous code",
         {256, 258, 257},
         {0x00, 0x05, 0x06, 0x04},
         std::nullopt},
        {"a code beyond the next code",
         {256, 65, 300, 257},
         {0x00, 0x83, 0xB0, 0x0C, 0x08},
         std::nullopt},
        {"the end code alone", {257}, {0x01, 0x01}, Bytes{}},
        {"no input", {}, {}, Bytes{}},
        {"input ends inside the third code", {}, {0x00, 0x83, 0x08}, Bytes{'A'}},
        {"input ends inside the fourth code", {}, {0x00, 0x83, 0x08, 0x11}, Bytes{'A', 'B'}},
        {"no clear code first", {65, 66, 258, 257}, {}, Bytes{'A', 'B', 'A', 'B'}},
        {"a literal right after a clear has no previous code",
         {256, 65, 256, 66, 257},
         {},
         Bytes{'A', 'B'}},
    };
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes coded = c.bytes;
        if (!c.codes.empty() && !c.bytes.empty()) {
            EXPECT_EQ(testsupport::PackLzwCodes(c.codes), c.bytes);
        }
        if (coded.empty() && !c.codes.empty()) coded = testsupport::PackLzwCodes(c.codes);
        for (uint32_t piece : {1u, 3u, 65536u}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(decode(coded, piece), c.decoded);
        }
    }
}

TEST(LzwDecoder, RefusedDataFailsOnEveryLaterRead) {
    const Bytes coded{0x00, 0x83, 0xB0, 0x0C, 0x08};
    ChunkStream c(coded);
    uint8_t b[8];
    EXPECT_THROW(c.stream.Read(b, sizeof b), CNotSupportedException);
    EXPECT_THROW(c.stream.Read(b, sizeof b), CNotSupportedException);
}

// Clear, then literal A codes: the codes after the first each assign an
// entry, all of them "AA".
TEST(LzwDecoder, WidthGrowsWhenItsLastEntryIsAssigned) {
    struct Case {
        bool earlyChange;
        int nineBitCodes;  // data codes read at 9 bits
    };
    // Without early change entry 511 is assigned by the 255th data code;
    // with it entry 510 by the 254th.
    for (const Case& c : {Case{false, 255}, Case{true, 254}}) {
        SCOPED_TRACE(c.earlyChange);
        testsupport::LzwBitWriter w;
        w.Put(kLzwClear, 9);
        for (int i = 0; i < c.nineBitCodes; ++i) w.Put('A', 9);
        w.Put('B', 10);
        w.Put(kLzwEnd, 10);
        Bytes coded = w.Bytes();
        MemoryInputStreamC source(coded.data(), static_cast<uint32_t>(coded.size()));
        DecodingInputStreamC stream(&source, 512, 8, c.earlyChange ? 1 : 0, 0, 0, 0, 0, 0);
        Bytes expected = repeated(c.nineBitCodes, 'A');
        expected.push_back('B');
        EXPECT_EQ(testsupport::ReadAll(stream, 4096), expected);

        std::vector<uint16_t> codes{kLzwClear};
        codes.insert(codes.end(), c.nineBitCodes, 'A');
        codes.push_back('B');
        codes.push_back(kLzwEnd);
        EXPECT_EQ(testsupport::PackLzwCodes(codes, c.earlyChange), coded);
    }
}

TEST(LzwDecoder, TableHoldsEntry4095AndRefusesTheNext) {
    auto literals = [](std::vector<uint16_t>& codes, int n, uint16_t code) {
        codes.insert(codes.end(), n, code);
    };
    // 3839 data codes assign 3838 entries, the last 4095.
    std::vector<uint16_t> full{kLzwClear};
    literals(full, 3839, 'A');
    std::vector<uint16_t> whole = full;
    whole.push_back(kLzwEnd);
    EXPECT_EQ(decode(testsupport::PackLzwCodes(whole)), repeated(3839, 'A'));
    // Entry 4095 itself, the string being defined when it is the next code.
    std::vector<uint16_t> last = full;
    last.pop_back();
    last.push_back(4095);
    last.push_back(kLzwEnd);
    EXPECT_EQ(decode(testsupport::PackLzwCodes(last)), repeated(3838 + 2, 'A'));

    std::vector<uint16_t> over = full;
    over.push_back('A');
    over.push_back(kLzwEnd);
    EXPECT_EQ(decode(testsupport::PackLzwCodes(over)), std::nullopt);

    // A clear code resets the table and the width (12 bits before it, 9
    // after), and the data goes on.
    std::vector<uint16_t> cleared = full;
    cleared.push_back(kLzwClear);
    cleared.insert(cleared.end(), {'B', 'C', 258, kLzwEnd});
    Bytes expected = repeated(3839, 'A');
    expected.insert(expected.end(), {'B', 'C', 'B', 'C'});
    EXPECT_EQ(decode(testsupport::PackLzwCodes(cleared)), expected);
}

TEST(LzwDecoder, LongStreamWithClearsInAnyPieces) {
    const Bytes text = testsupport::SampleText(10u << 20);
    const std::vector<uint16_t> codes = testsupport::LzwCodesOf(text.data(), text.size());
    EXPECT_GT(std::count(codes.begin(), codes.end(), kLzwClear), 100);
    const Bytes coded = testsupport::PackLzwCodes(codes);
    for (uint32_t piece : {1u, 4097u, static_cast<uint32_t>(text.size())}) {
        SCOPED_TRACE(piece);
        ChunkStream c(coded, 4096);
        const Bytes got = testsupport::ReadAll(c.stream, piece);
        ASSERT_EQ(got.size(), text.size());
        EXPECT_TRUE(got == text);
    }
}

TEST(LzwDecoder, EarlyChangeCodesThroughAStreamThatSaysSo) {
    // Codes packed with early change decode through a stream that says so.
    const Bytes text = testsupport::SampleText(200000, 7);
    const Bytes coded = testsupport::LzwEncode(text, true);
    MemoryInputStreamC source(coded.data(), static_cast<uint32_t>(coded.size()));
    DecodingInputStreamC stream(&source, 512, 8, 1, 0, 0, 0, 0, 0);
    EXPECT_TRUE(testsupport::ReadAll(stream, 1000) == text);
}

TEST(LzwDecoder, MostSignificantBitFirst) {
    // 256, 65, 66, 258, 257 in 9 bits from the top of each byte.
    const Bytes coded{0x80, 0x10, 0x48, 0x50, 0x28, 0x08};
    MemoryInputStreamC source(coded.data(), static_cast<uint32_t>(coded.size()));
    DecodingInputStreamC stream(&source, 512, 8, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(testsupport::ReadAll(stream, 3), (Bytes{'A', 'B', 'A', 'B'}));
}

TEST(LzwDecoder, RowModeAndUnsupportedCodeSizesAreRefused) {
    const Bytes coded = testsupport::LzwEncode(Bytes{'A', 'B'});
    struct Case {
        int32_t codeSize, bitOrder, rowMode;
    };
    for (const Case& c : {Case{8, 0, 1}, Case{9, 0, 0}, Case{1, 0, 0}, Case{7, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.codeSize << " " << c.bitOrder << " " << c.rowMode);
        MemoryInputStreamC source(coded.data(), static_cast<uint32_t>(coded.size()));
        DecodingInputStreamC stream(&source, 512, c.codeSize, 0, c.bitOrder, c.rowMode, 1, 1, 1);
        uint8_t b[4];
        EXPECT_THROW(stream.Read(b, sizeof b), CNotSupportedException);
    }
    // A smaller alphabet: code size 4, clear 16, end 17, 5-bit codes.
    testsupport::LzwBitWriter w;
    for (uint32_t code : {16u, 3u, 4u, 18u, 17u}) w.Put(code, 5);
    const Bytes small = w.Bytes();
    MemoryInputStreamC source(small.data(), static_cast<uint32_t>(small.size()));
    DecodingInputStreamC stream(&source, 512, 4, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(testsupport::ReadAll(stream, 16), (Bytes{3, 4, 3, 4}));
}

// Lending of the shared decoder.

TEST(LzwLending, TwoStreamsReadAlternately) {
    const Bytes a = testsupport::SampleText(60000, 1);
    const Bytes b = testsupport::RandomBytes(50000, 2);
    const Bytes codedA = testsupport::LzwEncode(a);
    const Bytes codedB = testsupport::LzwEncode(b);
    ChunkStream first(codedA);
    ChunkStream second(codedB);
    Bytes gotA, gotB;
    uint8_t piece[1000];
    for (bool more = true; more;) {
        uint32_t n = first.stream.Read(piece, sizeof piece);
        gotA.insert(gotA.end(), piece, piece + n);
        uint32_t m = second.stream.Read(piece, sizeof piece);
        gotB.insert(gotB.end(), piece, piece + m);
        more = n != 0 || m != 0;
        if (gotA.size() == 1000) {
            ASSERT_NE(DecodingInputStreamC::SharedDecoder(), nullptr);
            EXPECT_EQ(first.stream.Decoder(), DecodingInputStreamC::SharedDecoder());
            ASSERT_NE(second.stream.Decoder(), nullptr);
            EXPECT_NE(second.stream.Decoder(), DecodingInputStreamC::SharedDecoder());
        }
    }
    EXPECT_TRUE(gotA == a);
    EXPECT_TRUE(gotB == b);
    EXPECT_EQ(decode(codedA), a);
    EXPECT_EQ(decode(codedB), b);
}

TEST(LzwLending, DiscardStartsAFreshDecoderWhereTheSourceStands) {
    const Bytes a = testsupport::SampleText(30000, 3);
    const Bytes b = testsupport::SampleText(20000, 4);
    const Bytes codedA = testsupport::LzwEncode(a);
    const Bytes codedB = testsupport::LzwEncode(b);

    // Two chunks in one file: read a part of the first, move the file to
    // the second, discard, read.
    Bytes file = codedA;
    file.insert(file.end(), codedB.begin(), codedB.end());
    testsupport::MemoryFileC disk(file);
    FileInputStreamC raw(disk, 0);
    raw.DiscardBuffer();
    DecodingInputStreamC stream(&raw, 512, 8, 0, 0, 0, 0, 0, 0);
    uint8_t some[5000];
    ASSERT_EQ(stream.Read(some, sizeof some), sizeof some);
    EXPECT_TRUE(Bytes(some, some + sizeof some) == Bytes(a.begin(), a.begin() + sizeof some));
    disk.Seek(static_cast<int64_t>(codedA.size()), 0);
    stream.DiscardBuffer();
    EXPECT_EQ(stream.Decoder(), nullptr);
    EXPECT_TRUE(testsupport::ReadAll(stream, 777) == b);
    // And back to the first from its start.
    disk.Seek(0, 0);
    stream.DiscardBuffer();
    EXPECT_TRUE(testsupport::ReadAll(stream, 4096) == a);

    // A source read one byte at a time stands right after the first chunk
    // once it is decoded: the end of its data, until a discard.
    MemoryInputStreamC source(file.data(), static_cast<uint32_t>(file.size()));
    DecodingInputStreamC exact(&source, 1, 8, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(testsupport::ReadAll(exact, 4096) == a);
    uint8_t byte;
    EXPECT_EQ(exact.Read(&byte, 1), 0u);
    exact.DiscardBuffer();
    EXPECT_TRUE(testsupport::ReadAll(exact, 4096) == b);
}

TEST(LzwLending, LastStreamFreesTheSharedDecoder) {
    const Bytes a = testsupport::SampleText(5000, 5);
    const Bytes coded = testsupport::LzwEncode(a);
    ASSERT_EQ(DecodingInputStreamC::SharedDecoder(), nullptr);
    {
        ChunkStream first(coded);
        EXPECT_EQ(DecodingInputStreamC::SharedDecoder(), nullptr);
        EXPECT_TRUE(testsupport::ReadAll(first.stream, 100) == a);
        EXPECT_NE(DecodingInputStreamC::SharedDecoder(), nullptr);
        {
            // A later stream takes the shared decoder once the first has
            // let it go.
            ChunkStream second(coded);
            first.stream.DiscardBuffer();
            EXPECT_TRUE(testsupport::ReadAll(second.stream, 100) == a);
            EXPECT_EQ(second.stream.Decoder(), DecodingInputStreamC::SharedDecoder());
        }
        EXPECT_NE(DecodingInputStreamC::SharedDecoder(), nullptr);
    }
    EXPECT_EQ(DecodingInputStreamC::SharedDecoder(), nullptr);
    ChunkStream next(coded);
    EXPECT_TRUE(testsupport::ReadAll(next.stream, 100) == a);
    EXPECT_NE(DecodingInputStreamC::SharedDecoder(), nullptr);
    EXPECT_EQ(next.stream.Decoder(), DecodingInputStreamC::SharedDecoder());
}

}  // namespace
}  // namespace dsq
