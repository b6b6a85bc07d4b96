// LZSS coding: decoder and encoder vectors, round trips, feeding in
// pieces, windows that start all spaces, and the encoding stream with the
// lending of the shared encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/model/object.h"
#include "core/streams.h"
#include "render/raster/encodingstream.h"
#include "render/raster/lzssencoder.h"
#include "render/raster/lzsswindow.h"
#include "render/testsupport/lzssmemory.h"
#include "render/testsupport/samples.h"

namespace dsq {
namespace {

using Bytes = std::vector<uint8_t>;

// Only the characters before the terminating zero are taken, so an empty literal gives no bytes.
Bytes text(const char* t) {
    return Bytes(t, t + std::strlen(t));
}

// The bits of a flag byte are used from the lowest up: 1 announces a literal byte, 0 a match of
// two bytes. A match holds the low eight bits of a window position, then a byte with the high four
// bits of the position and, in its low nibble, the length less 3. So 0xEE 0xF0 is position 0xFEE,
// which is 4078, and length 3, while 0xEE 0xFF is the same position with length 18. Writing starts
// at 4078, so the first decoded byte lands there.
TEST(LzssDecoder, Vectors) {
    struct Case {
        const char* name;
        Bytes coded;
        Bytes decoded;
    };
    // Input that stops inside a match ends the output without an error. In the last case the match
    // reads from 4080 while writing from 4078, so it stays two positions ahead of its own output
    // and meets only the initial spaces.
    const std::vector<Case> cases = {
        {"a literal", {0x01, 0x41}, text("A")},
        {"a match at 4078 copying the byte it writes", {0x01, 0x41, 0xEE, 0xF0}, text("AAAA")},
        {"a match at 0 of the first window", {0x00, 0x00, 0x00}, text("   ")},
        {"a match cut after its first byte", {0x01, 0x41, 0xEE}, text("A")},
        {"a match with no bytes", {0x00}, Bytes{}},
        {"no input", {}, Bytes{}},
        {"a run: a literal and a match of 18 over its own output, a literal",
         {0x05, 0x41, 0xEE, 0xFF, 0x41},
         Bytes(20, 'A')},
        {"a second flag byte",
         {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x00, 0xEE, 0xF5},
         text("ABCDEFGHABCDEFGH")},
        {"positions ahead of the write position are spaces", {0x00, 0xF0, 0xFF}, Bytes(18, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pieces of 1 and 7 leave parts of matches pending between reads.
        for (uint32_t piece : {1u, 7u, 65536u}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(testsupport::LzssDecode(c.coded, piece), c.decoded);
        }
    }
}

TEST(LzssDecoder, OutputDependsOnTheChunkAlone) {
    // One decoder, restarted: a chunk that writes every window position,
    // then one whose match reads positions 4080 to 4095 before writing them.
    const Bytes random = testsupport::RandomBytes(5000);
    // The 5000 bytes are more than the 4096 window positions, so no initial space survives the
    // first chunk.
    const Bytes noise = testsupport::LzssEncode(random);
    const Bytes reader{0x00, 0xF0, 0xFF};
    testsupport::LzssMemoryDecoderC decoder(noise.data(), noise.size());
    decoder.Start();
    Bytes got(6000);
    // The request is larger than the chunk, so the read meets the end of the input and returns
    // only what was decoded.
    EXPECT_EQ(decoder.Read(got.data(), 6000), 5000u);
    decoder.Finish();
    decoder.SetInput(reader.data(), reader.size());
    // This second start has to fill the window with spaces again, or the match would copy bytes of
    // the first chunk.
    decoder.Start();
    EXPECT_EQ(decoder.Read(got.data(), 6000), 18u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 18), Bytes(18, ' '));
}

// The coded bytes are compared exactly, which fixes the encoder's choice of matches and not just
// that its output decodes. A remainder shorter than 3 bytes becomes literals: 20 equal bytes are 1
// + 18 + 1, and flag byte 0x05 has bits 0 and 2 set for the two literals.
TEST(LzssEncoder, Vectors) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes coded;
    };
    // The next flag byte is reserved as soon as a group has its eight items, even when nothing
    // follows, hence the closing 0x00 after eight literals. For the five spaces, 0xDC 0xF2 is
    // position 0xFDC, which is 4060, and length 2 + 3.
    const std::vector<Case> cases = {
        {"a run of 20", Bytes(20, 'A'), {0x05, 0x41, 0xEE, 0xFF, 0x41}},
        {"eight literals and the reserved flag byte",
         text("ABCDEFGH"),
         {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x00}},
        {"eight literals and a match of 8 at 4078",
         text("ABCDEFGHABCDEFGH"),
         {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x00, 0xEE, 0xF5}},
        // Every string of the first window is spaces: the last of them
        // inserted, 4060, is the match.
        {"spaces match the first window", Bytes(5, ' '), {0x00, 0xDC, 0xF2}},
        {"nothing: the first flag byte", Bytes{}, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testsupport::LzssEncode(c.input), c.coded);
    }
}

// Encodes with one call per piece of the given sizes (cycled).
Bytes encodeInPieces(const Bytes& input, const std::vector<uint32_t>& sizes) {
    testsupport::LzssMemoryEncoderC encoder;
    encoder.Start();
    size_t at = 0;
    // The sizes must not be empty, since their count is the divisor here, and at least one must be
    // above zero or the position never advances. Empty input skips the loop but is still finished.
    for (size_t k = 0; at < input.size(); ++k) {
        const uint32_t n =
            std::min<uint32_t>(sizes[k % sizes.size()], static_cast<uint32_t>(input.size() - at));
        encoder.Encode(input.data() + at, n);
        at += n;
    }
    encoder.Finish();
    return encoder.out;
}

TEST(LzssEncoder, RoundTrips) {
    struct Case {
        const char* name;
        Bytes input;
    };
    Bytes run(100000, 0x5A);
    const std::vector<Case> cases = {
        {"empty", Bytes{}},
        {"one byte", Bytes{0x7F}},
        {"17 bytes", text("seventeen bytes!!")},
        {"a run of 100000", run},
        {"the grey page", testsupport::GreyPageBytes()},
        {"1 MB of text", testsupport::SampleText(1u << 20)},
        {"1 MB of random bytes", testsupport::RandomBytes(1u << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes coded = testsupport::LzssEncode(c.input);
        EXPECT_TRUE(testsupport::LzssDecode(coded) == c.input);
        EXPECT_TRUE(testsupport::LzssDecode(coded, 4099) == c.input);
    }
    // A run codes as a literal, then matches of 18, the first over its own
    // output.
    const Bytes coded = testsupport::LzssEncode(run);
    // A flag byte, a literal and seven matches of two bytes make 16 bytes. The check comes first
    // because the loop below reads up to index 15.
    ASSERT_GE(coded.size(), 2u + 7 * 2);
    EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 4), (Bytes{0x01, 0x5A, 0xEE, 0xFF}));
    // The second byte of match k follows the flag byte, the literal and k whole matches, so it is
    // at 3 + 2k. A low nibble of 15 is length 18.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(coded[3 + 2 * k] & 0x0F, 0x0F) << k;
    // A literal, 5555 matches of 18 and one of 9: 5557 items in 695 groups.
    EXPECT_EQ(coded.size(), 695u + 1 + 5556 * 2);
}

TEST(LzssEncoder, CodesFewerThan18BytesAtFinish) {
    const Bytes input = text("seventeen bytes!!");
    testsupport::LzssMemoryEncoderC encoder;
    encoder.Start();
    encoder.Encode(input.data(), static_cast<uint32_t>(input.size()));
    // The encoder waits for 18 bytes, the longest match, before it chooses an item. With 17 it has
    // put out nothing, not even a flag byte, until it is finished.
    EXPECT_TRUE(encoder.out.empty());
    encoder.Finish();
    EXPECT_EQ(encoder.state, 0);
    EXPECT_TRUE(testsupport::LzssDecode(encoder.out) == input);
}

TEST(LzssEncoder, PiecesGiveTheSameOutputAsOneCall) {
    // Text and runs: matches of every length, steps suspended in the middle
    // when a piece runs out.
    Bytes input = testsupport::SampleText(150000, 9);
    input.insert(input.end(), 3000, 'x');
    const Bytes random = testsupport::RandomBytes(20000, 3);
    input.insert(input.end(), random.begin(), random.end());
    // The single call is the reference: the choice of a match must not depend on how much input
    // one call happens to bring.
    const Bytes whole = testsupport::LzssEncode(input);
    for (const std::vector<uint32_t>& sizes :
         {std::vector<uint32_t>{1}, {17, 18, 19}, {5, 1, 700, 3}, {4096, 1}}) {
        // The lists have 1, 3, 4 and 2 entries, so the count alone tells which one failed.
        SCOPED_TRACE(sizes.size());
        EXPECT_TRUE(encodeInPieces(input, sizes) == whole);
    }
    EXPECT_TRUE(testsupport::LzssDecode(whole) == input);
}

TEST(LzssEncoder, OutputDependsOnTheInputAlone) {
    // An encoder used before codes a short input as a fresh one does.
    const Bytes input = text("   short");
    testsupport::LzssMemoryEncoderC encoder;
    encoder.Start();
    // These 9000 bytes pass through the 4096 positions more than twice, so the spaces of the first
    // start are gone.
    const Bytes noise = testsupport::RandomBytes(9000, 5);
    encoder.Encode(noise.data(), static_cast<uint32_t>(noise.size()));
    encoder.Finish();
    encoder.out.clear();
    encoder.Start();
    encoder.Encode(input.data(), static_cast<uint32_t>(input.size()));
    encoder.Finish();
    // The input opens with three spaces, enough for a match in a fresh window, so leftovers of the
    // noise would show from the first item on.
    EXPECT_EQ(encoder.out, testsupport::LzssEncode(input));
}

// The encoding stream.

TEST(LzssEncodingStream, FlushLeavesTheWholeCodingInTheTarget) {
    const Bytes input = testsupport::SampleText(100000, 11);
    for (uint32_t bufferSize : {0u, 512u}) {
        SCOPED_TRACE(bufferSize);
        MemoryOutputStreamC target;
        EncodingOutputStreamC stream(&target, bufferSize);
        EXPECT_EQ(stream.GetSink(), &target);
        // The input is exactly 100 pieces of 1000 bytes, so no shorter last piece is needed.
        for (size_t at = 0; at < input.size(); at += 1000)
            WriteBytes(stream, input.data() + at, 1000);
        WriteBytes(stream, input.data(), 0);
        // The result counts input bytes taken, here 100000, and not coded bytes. The empty write
        // before it adds nothing.
        EXPECT_EQ(stream.Flush(), input.size());
        const Bytes coded(target.Data(), target.Data() + target.Size());
        EXPECT_EQ(target.emitted, coded.size());
        EXPECT_TRUE(coded == testsupport::LzssEncode(input));
        EXPECT_EQ(stream.Encoder(), nullptr);
    }
}

TEST(LzssEncodingStream, DestroyedWithoutFlushLacksTheLastItems) {
    const Bytes input = testsupport::SampleText(30000, 12);
    const Bytes whole = testsupport::LzssEncode(input);
    MemoryOutputStreamC target;
    {
        EncodingOutputStreamC stream(&target, 512);
        WriteBytes(stream, input.data(), static_cast<uint32_t>(input.size()));
    }
    const Bytes coded(target.Data(), target.Data() + target.Size());
    // The destructor does not finish the coding, so the target holds a shorter beginning of it.
    // This must be certain before the length is used as an offset into the whole coding.
    ASSERT_LT(coded.size(), whole.size());
    EXPECT_TRUE(Bytes(whole.begin(), whole.begin() + coded.size()) == coded);
    EXPECT_EQ(EncodingOutputStreamC::SharedEncoder(), nullptr);
}

// Lending of the shared encoder.

TEST(LzssLending, TwoStreamsWrittenAlternately) {
    const Bytes a = testsupport::SampleText(60000, 13);
    const Bytes b = testsupport::RandomBytes(50000, 14);
    MemoryOutputStreamC targetA, targetB;
    EncodingOutputStreamC first(&targetA, 512);
    EncodingOutputStreamC second(&targetB, 512);
    // The first stream writes first and so takes the shared encoder; the second finds it lent and
    // gets its own. The second runs out after 50 pieces while the first goes on to 60.
    for (size_t at = 0; at < a.size() || at < b.size(); at += 1000) {
        if (at < a.size())
            WriteBytes(first, a.data() + at, std::min<uint32_t>(1000, a.size() - at));
        if (at < b.size())
            WriteBytes(second, b.data() + at, std::min<uint32_t>(1000, b.size() - at));
        if (at == 2000) {
            // Two null pointers would compare equal, so the shared encoder must be shown to exist
            // before the comparison.
            ASSERT_NE(EncodingOutputStreamC::SharedEncoder(), nullptr);
            EXPECT_EQ(first.Encoder(), EncodingOutputStreamC::SharedEncoder());
            ASSERT_NE(second.Encoder(), nullptr);
            EXPECT_NE(second.Encoder(), EncodingOutputStreamC::SharedEncoder());
        }
    }
    first.Flush();
    second.Flush();
    EXPECT_TRUE(Bytes(targetA.Data(), targetA.Data() + targetA.Size()) ==
                testsupport::LzssEncode(a));
    EXPECT_TRUE(Bytes(targetB.Data(), targetB.Data() + targetB.Size()) ==
                testsupport::LzssEncode(b));
}

TEST(LzssLending, FlushEndsTheSegmentAndTheNextWriteStartsAFreshOne) {
    const Bytes a = testsupport::SampleText(20000, 15);
    const Bytes b = testsupport::SampleText(10000, 16);
    MemoryOutputStreamC target;
    EncodingOutputStreamC stream(&target, 512);
    WriteBytes(stream, a.data(), static_cast<uint32_t>(a.size()));
    EXPECT_EQ(stream.Flush(), a.size());
    // Flush has passed everything on, so this size is the boundary between the two segments.
    const uint32_t firstLength = target.Size();
    WriteBytes(stream, b.data(), static_cast<uint32_t>(b.size()));
    // The count runs on over both segments, 20000 and then 30000, although the coding starts
    // afresh.
    EXPECT_EQ(stream.Flush(), a.size() + b.size());
    const Bytes codedA = testsupport::LzssEncode(a);
    const Bytes codedB = testsupport::LzssEncode(b);
    ASSERT_EQ(firstLength, codedA.size());
    const Bytes all(target.Data(), target.Data() + target.Size());
    EXPECT_TRUE(Bytes(all.begin(), all.begin() + firstLength) == codedA);
    EXPECT_TRUE(Bytes(all.begin() + firstLength, all.end()) == codedB);
}

TEST(LzssLending, LastStreamFreesTheSharedEncoder) {
    const Bytes a = testsupport::SampleText(5000, 17);
    const Bytes coded = testsupport::LzssEncode(a);
    // The shared encoder outlives single tests as static state, so the checks below need no other
    // stream to be alive.
    ASSERT_EQ(EncodingOutputStreamC::SharedEncoder(), nullptr);
    {
        // The targets are declared before the streams and so are destroyed after them, which keeps
        // the streams' pointers valid.
        MemoryOutputStreamC t1, t2;
        EncodingOutputStreamC first(&t1, 512);
        // Making a stream does not create the shared encoder; the first write does.
        EXPECT_EQ(EncodingOutputStreamC::SharedEncoder(), nullptr);
        WriteBytes(first, a.data(), static_cast<uint32_t>(a.size()));
        first.Flush();
        EXPECT_NE(EncodingOutputStreamC::SharedEncoder(), nullptr);
        {
            // Once the first has let it go, a later stream takes it.
            EncodingOutputStreamC second(&t2, 512);
            WriteBytes(second, a.data(), static_cast<uint32_t>(a.size()));
            EXPECT_EQ(second.Encoder(), EncodingOutputStreamC::SharedEncoder());
            second.Flush();
        }
        // The second stream is gone, but the first still exists and keeps the shared encoder
        // alive.
        EXPECT_NE(EncodingOutputStreamC::SharedEncoder(), nullptr);
        EXPECT_TRUE(Bytes(t2.Data(), t2.Data() + t2.Size()) == coded);
    }
    EXPECT_EQ(EncodingOutputStreamC::SharedEncoder(), nullptr);
    MemoryOutputStreamC t3;
    EncodingOutputStreamC next(&t3, 512);
    WriteBytes(next, a.data(), static_cast<uint32_t>(a.size()));
    EXPECT_NE(EncodingOutputStreamC::SharedEncoder(), nullptr);
    EXPECT_EQ(next.Encoder(), EncodingOutputStreamC::SharedEncoder());
    next.Flush();
    EXPECT_TRUE(Bytes(t3.Data(), t3.Data() + t3.Size()) == coded);
}

}  // namespace
}  // namespace dsq
