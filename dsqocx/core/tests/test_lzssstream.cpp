// The LZSS-decoding input stream: the shared and private decoders, a fresh
// decoding after DiscardBuffer, and the life of the shared decoder.
#include <gtest/gtest.h>

#include <vector>

#include "core/lzssstream.h"
#include "core/streams.h"
#include "core/testsupport/memoryfile.h"
#include "render/testsupport/lzssmemory.h"
#include "render/testsupport/samples.h"

namespace dsq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes take(InputStreamI& stream, uint32_t n) {
    Bytes out(n);
    out.resize(stream.Read(out.data(), n));
    return out;
}

TEST(LzssDecodingStream, TwoStreamsFilledAlternatelyEachGiveTheirOwnBytes) {
    const Bytes a = testsupport::SampleText(20000, 1), b = testsupport::SampleText(15000, 2);
    const Bytes codedA = testsupport::LzssEncode(a), codedB = testsupport::LzssEncode(b);
    // One source buffered (its bytes come straight from its buffer), one not.
    testsupport::MemoryFileC fileA(codedA);
    FileInputStreamC sourceA(fileA, 512);
    sourceA.DiscardBuffer();
    MemoryInputStreamC sourceB(codedB.data(), static_cast<uint32_t>(codedB.size()));
    LzssDecodingStreamC first(&sourceA, 512), second(&sourceB, 0);
    EXPECT_EQ(first.codingKind, 2u);
    EXPECT_EQ(first.GetSource(), &sourceA);
    Bytes gotA, gotB;
    for (uint32_t piece = 7; gotA.size() < a.size() || gotB.size() < b.size();
         piece = piece * 5 % 997 + 1) {
        Bytes x = take(first, piece), y = take(second, piece);
        gotA.insert(gotA.end(), x.begin(), x.end());
        gotB.insert(gotB.end(), y.begin(), y.end());
        if (x.empty() && y.empty()) break;
        EXPECT_EQ(first.decoder, LzssDecodingStreamC::SharedDecoder());
        EXPECT_NE(second.decoder, nullptr);
        EXPECT_NE(second.decoder, LzssDecodingStreamC::SharedDecoder());
    }
    EXPECT_EQ(gotA, a);
    EXPECT_EQ(gotB, b);
}

TEST(LzssDecodingStream, DiscardBufferDecodesAfreshFromTheSourcesPosition) {
    const Bytes a = testsupport::SampleText(6000, 3), b = testsupport::SampleText(5000, 4);
    const Bytes codedA = testsupport::LzssEncode(a), codedB = testsupport::LzssEncode(b);
    Bytes both = codedA;
    both.insert(both.end(), codedB.begin(), codedB.end());
    testsupport::MemoryFileC file(both);
    FileInputStreamC source(file, 0);
    source.DiscardBuffer();
    LzssDecodingStreamC stream(&source, 512);
    EXPECT_TRUE(stream.IsFresh());
    EXPECT_EQ(take(stream, 1000), Bytes(a.begin(), a.begin() + 1000));
    EXPECT_FALSE(stream.IsFresh());
    // Put the file on the second coding: the source takes that position,
    // and the decoding starts there with a window of spaces.
    file.Seek(static_cast<int64_t>(codedA.size()), 0);
    stream.DiscardBuffer();
    EXPECT_TRUE(stream.IsFresh());
    EXPECT_EQ(stream.decoder, nullptr);
    EXPECT_EQ(take(stream, static_cast<uint32_t>(b.size()) + 1), b);
}

TEST(LzssDecodingStream, TheLastStreamFreesTheSharedDecoder) {
    const Bytes coded = testsupport::LzssEncode(testsupport::SampleText(100, 5));
    EXPECT_EQ(LzssDecodingStreamC::SharedDecoder(), nullptr);
    {
        MemoryInputStreamC s1(coded.data(), static_cast<uint32_t>(coded.size()));
        MemoryInputStreamC s2(coded.data(), static_cast<uint32_t>(coded.size()));
        LzssDecodingStreamC one(&s1, 0);
        {
            LzssDecodingStreamC two(&s2, 0);
            take(two, 10);
            EXPECT_NE(LzssDecodingStreamC::SharedDecoder(), nullptr);
            EXPECT_EQ(two.decoder, LzssDecodingStreamC::SharedDecoder());
            take(one, 10);
            EXPECT_NE(one.decoder, LzssDecodingStreamC::SharedDecoder());
        }
        // The shared decoder outlives the stream that held it while
        // another decoding stream lives, and is free again.
        EXPECT_NE(LzssDecodingStreamC::SharedDecoder(), nullptr);
        one.DiscardBuffer();
        take(one, 5);
        EXPECT_EQ(one.decoder, LzssDecodingStreamC::SharedDecoder());
    }
    EXPECT_EQ(LzssDecodingStreamC::SharedDecoder(), nullptr);
    MemoryInputStreamC s3(coded.data(), static_cast<uint32_t>(coded.size()));
    LzssDecodingStreamC three(&s3, 0);
    EXPECT_EQ(take(three, 100), testsupport::SampleText(100, 5));
    EXPECT_NE(LzssDecodingStreamC::SharedDecoder(), nullptr);
}

}  // namespace
}  // namespace dsq
