// Buffered streams: reads, skips, bytes given back, writes, the memory and
// file streams, the fixed-width helpers and the short-read rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "core/exceptions.h"
#include "core/memblock.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "core/testsupport/memoryfile.h"

namespace dsq {
namespace {

// The element at index i is i modulo 256, because the uint8_t counter wraps after 255. A byte
// therefore tells its own position, which lets the tests check places as well as contents.
std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{0});
    return v;
}

// An input stream over a vector that records every fill and every Read.
class ScriptedStream : public InputStreamI {
  public:
    ScriptedStream(std::vector<uint8_t> source, uint32_t bufferSize)
        : InputStreamI(bufferSize, 0), source_(std::move(source)) {}
    // Delivers what is left when n is larger, and 0 at the end. The list keeps the requested
    // count, not the delivered one, so it shows what the base class asked for. The copy is left
    // out for k == 0 because an empty vector may give a null pointer.
    uint32_t Fill(void* destination, uint32_t n) override {
        fills.push_back(n);
        uint32_t k = std::min<uint32_t>(n, static_cast<uint32_t>(source_.size() - at_));
        if (k != 0) std::memcpy(destination, source_.data() + at_, k);
        at_ += k;
        return k;
    }
    // Records the calls that go through the virtual Read. A helper that takes its value straight
    // out of the buffer leaves no entry here.
    uint32_t Read(void* destination, uint32_t n) override {
        reads.push_back(n);
        return InputStreamI::Read(destination, n);
    }
    std::vector<uint32_t> fills;
    std::vector<uint32_t> reads;

  private:
    std::vector<uint8_t> source_;
    size_t at_ = 0;
};

// An output stream that keeps what it emits and counts its Write calls.
class RecordingSink : public OutputStreamI {
  public:
    // The list of emits can live outside the sink, for a test that looks at it after the sink is
    // gone. Without one, emits_ points at own_.
    explicit RecordingSink(uint32_t bufferSize, std::vector<uint32_t>* emits = nullptr)
        : OutputStreamI(bufferSize, 0), emits_(emits != nullptr ? emits : &own_) {}
    // The count in emitted is inherited and advanced here; after emits of 8 and 2 bytes the helper
    // test expects Flush to answer 10.
    void Emit(const void* source, uint32_t n) override {
        emits_->push_back(n);
        const uint8_t* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + n);
        emitted += n;
    }
    void Write(const void* source, uint32_t n) override {
        ++writes;
        OutputStreamI::Write(source, n);
    }
    const std::vector<uint32_t>& emits() const { return *emits_; }
    std::vector<uint8_t> bytes;
    int writes = 0;

  private:
    std::vector<uint32_t> own_;
    std::vector<uint32_t>* emits_;
};

// requests[i] and answers[i] belong together, so both lists need the same length. fills holds the
// sizes asked of Fill, including those that bring 0 bytes.
struct ReadCase {
    const char* name;
    uint32_t bufferSize;
    uint32_t prime;  // bytes read first, so that the rest of a refill stays buffered
    uint32_t limit;
    std::vector<uint32_t> requests;
    std::vector<uint32_t> answers;
    std::vector<uint32_t> fills;  // fills after the prime read
};

TEST(InputStream, ReadsFillAsTheBufferRulesSay) {
    // In the last case 100 bytes over a 16-byte buffer would go straight for 96; the limit cuts
    // that to 40, and the refill for the rest is then asked for 0.
    const ReadCase cases[] = {
        {"zero bytes from a buffered stream call nothing", 32, 0, kUnlimited, {0}, {0}, {}},
        {"zero bytes from an unbuffered stream reach its fill", 0, 0, kUnlimited, {0}, {0}, {0}},
        {"10 buffered, 100 asked: 10 copied, 64 straight, refill for 26",
         32,
         22,
         kUnlimited,
         {100},
         {100},
         {64, 32}},
        {"a limit of 5 answers 5, then 0", 0, 0, 5, {8, 8}, {5, 0}, {5, 0}},
        {"a limit bounds the straight fill and the refill", 16, 0, 40, {100}, {40}, {40, 0}},
    };
    const std::vector<uint8_t> source = counting(200);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream s(source, c.bufferSize);
        s.limit = c.limit;
        // 0xEE is 238, a value the 200 source bytes do not contain, so a position that was counted
        // but not written fails the final comparison.
        std::vector<uint8_t> got(256, 0xEE);
        if (c.prime != 0) {
            ASSERT_EQ(s.Read(got.data(), c.prime), c.prime);
        }
        uint32_t at = c.prime;
        // The prime read has caused a refill of its own, which must not show up among the expected
        // fills.
        s.fills.clear();
        for (size_t i = 0; i < c.requests.size(); ++i) {
            uint32_t n = s.Read(got.data() + at, c.requests[i]);
            EXPECT_EQ(n, c.answers[i]);
            at += n;
        }
        EXPECT_EQ(s.fills, c.fills);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + at, source.begin()));
    }
}

// Three pieces of 32768 make 98304, which leaves 1696 for the last. The stream has no buffer, so
// each piece shows as one Fill.
TEST(InputStream, ReadLargeMovesPiecesOfAtMost32K) {
    ScriptedStream s(counting(100000), 0);
    std::vector<uint8_t> out(100000);
    EXPECT_EQ(s.ReadLarge(out.data(), 100000), 100000u);
    EXPECT_EQ(s.fills, (std::vector<uint32_t>{32768, 32768, 32768, 1696}));
    EXPECT_EQ(out, counting(100000));
}

TEST(InputStream, SkipStopsAtTheEndInBothForms) {
    ScriptedStream buffered(counting(40), 16);
    EXPECT_EQ(buffered.Skip(100), 40u);
    const std::vector<uint8_t> forty = counting(40);
    MemoryInputStreamC unbuffered(forty.data(), 40);
    EXPECT_EQ(unbuffered.Skip(100), 40u);
    // The skip lands where the next read starts.
    ScriptedStream s(counting(100), 16);
    // With a 16-byte buffer the skip passes two whole buffers and ends 5 bytes into the third. The
    // byte at position 37 has the value 37.
    EXPECT_EQ(s.Skip(37), 37u);
    EXPECT_EQ(ReadU8(s), 37);
}

TEST(InputStream, BytesGivenBackComeFirstInReverseOrder) {
    // Size 0 covers the case where there is no buffer to step back in, yet two bytes must still be
    // kept for the next read.
    for (uint32_t bufferSize : {0u, 8u}) {
        SCOPED_TRACE(bufferSize);
        std::vector<uint8_t> source = counting(20);
        ScriptedStream s(source, bufferSize);
        uint8_t first[3];
        ASSERT_EQ(s.Read(first, 3), 3u);  // the buffered form refilled here
        s.Unread(0xAA);
        s.Unread(0xBB);
        uint8_t next[4];
        ASSERT_EQ(s.Read(next, 4), 4u);
        EXPECT_EQ(next[0], 0xBB);
        EXPECT_EQ(next[1], 0xAA);
        EXPECT_EQ(next[2], 3);
        EXPECT_EQ(next[3], 4);
    }
    // The one byte just read goes back through the helpers of an unbuffered
    // memory stream.
    const uint8_t bytes[] = {0x41, 0x7E};
    MemoryInputStreamC m(bytes, 2);
    EXPECT_EQ(ReadU8(m), 0x41);
    m.PutBack(0x41);
    // The values are little-endian: 0x41, given back, is the low byte and 0x7E, still unread, the
    // high one.
    uint16_t both = 0;
    ReadU16(m, both);
    EXPECT_EQ(both, 0x7E41);
}

TEST(InputStream, TwoFileStreamsOnOneFileKeepTheirOwnPlaces) {
    testsupport::MemoryFileC file(counting(64));
    FileInputStreamC a(file, 4);
    FileInputStreamC b(file, 4);
    a.DiscardBuffer();
    b.DiscardBuffer();
    uint8_t got[6];
    for (int round = 0; round < 3; ++round) {
        // Each read of 6 bytes is larger than the 4-byte buffer, so both streams go to the file in
        // every round and find its position moved by the other. They must seek back to their own
        // place to see round * 6 onwards.
        for (FileInputStreamC* s : {&a, &b}) {
            ASSERT_EQ(ReadBytes(*s, got, 6), 6u);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], round * 6 + i);
        }
    }
    EXPECT_GT(file.seeks, 0);
}

TEST(InputStream, FileStreamTakesItsPlaceFromTheFile) {
    testsupport::MemoryFileC file(counting(64));
    file.Seek(10, 0);
    // The file now ends after the bytes 0 to 11. From position 10 that leaves two: one for ReadU8
    // and one for the longer read.
    file.CutAfter(12);
    FileInputStreamC s(file, 16);
    s.DiscardBuffer();
    EXPECT_EQ(ReadU8(s), 10);
    uint8_t rest[8] = {};
    EXPECT_EQ(s.Read(rest, 8), 1u);  // the file ends at the cut
}

// The helpers.

TEST(StreamHelpers, AValueNotWhollyBufferedIsOneReadCall) {
    // After five bytes the buffer holds 5, 6 and 7. The four-byte value needs 8 as well, so the
    // helper hands the whole value to one Read instead of taking three bytes itself. The refill
    // leaves 9 and 10 buffered for the next helper.
    ScriptedStream s(counting(16), 8);
    uint8_t five[5];
    ASSERT_EQ(s.Read(five, 5), 5u);  // 3 bytes stay buffered
    s.reads.clear();
    uint32_t v = 0;
    ReadU32(s, v);
    EXPECT_EQ(s.reads, std::vector<uint32_t>{4});
    EXPECT_EQ(v, 0x08070605u);
    // Wholly buffered values make no call.
    s.reads.clear();
    uint16_t w = 0;
    ReadU16(s, w);
    EXPECT_TRUE(s.reads.empty());
    EXPECT_EQ(w, 0x0A09);
}

// The helpers differ from Write here: two times 4 bytes fill the 8-byte buffer and nothing is
// emitted, while a direct Write that takes exactly the free space emits at once.
TEST(StreamHelpers, AWriteOfExactlyTheFreeBytesIsServedFromTheBuffer) {
    RecordingSink s(8);
    WriteU32(s, 0x04030201);
    uint8_t four[4] = {5, 6, 7, 8};
    EXPECT_EQ(WriteBytes(s, four, 4), 4u);
    EXPECT_EQ(s.writes, 0);
    EXPECT_TRUE(s.emits().empty());
    WriteU16(s, 0x0A09);  // no room: through Write, which emits the full buffer
    EXPECT_EQ(s.writes, 1);
    EXPECT_EQ(s.emits(), std::vector<uint32_t>{8});
    EXPECT_EQ(s.Flush(), 10u);
    EXPECT_EQ(s.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(StreamHelpers, ShortReadsAreInvalidOnlyWhereTheStreamSaysSo) {
    struct Case {
        const char* name;
        size_t sourceBytes;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*read)(InputStreamI&);
    };
    const Case cases[] = {
        {"ReadU8", 0, [](InputStreamI& s) { ReadU8(s); }},
        {"ReadU16", 3,
         [](InputStreamI& s) {
             // Of the 3 bytes the first value takes two, so it is the second one that comes up
             // short.
             uint16_t v = 0;
             ReadU16(s, v);
             ReadU16(s, v);
         }},
        {"ReadU32", 3,
         [](InputStreamI& s) {
             uint32_t v = 0;
             ReadU32(s, v);
         }},
        {"ReadBytes", 3,
         [](InputStreamI& s) {
             uint8_t b[4];
             ReadBytes(s, b, 4);
         }},
        {"Skip", 3, [](InputStreamI& s) { s.Skip(4); }},
    };
    const uint8_t three[] = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sizes are needed because a value can come out of the buffer or through Read, and
        // the rule must hold on either path.
        for (uint32_t bufferSize : {0u, 16u}) {
            ScriptedStream lenient({three, three + c.sourceBytes}, bufferSize);
            EXPECT_NO_THROW(c.read(lenient));
            ScriptedStream strict({three, three + c.sourceBytes}, bufferSize);
            strict.SetShortReadInvalid(true);
            try {
                c.read(strict);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << "no failure";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_cause, CFileException::invalidFile);
                EXPECT_EQ(e.m_lOsError, -1);
            }
        }
    }
    // A short value leaves what was not read as it was.
    MemoryInputStreamC one(three, 1);
    // One byte arrives and replaces the lowest one, 0xDD, by 0x01; the upper three stay.
    uint32_t v = 0xAABBCCDD;
    ReadU32(one, v);
    EXPECT_EQ(v, 0xAABBCC01u);
}

// Blocks sized by the data.

TEST(ReadBlock, DeliversWhatCameAndRefusesWhatDidNot) {
    std::vector<uint8_t> source = counting(200000);
    MemoryInputStreamC s(source.data(), 200000);
    // The caller owns the block and releases it with FreeBlock.
    void* block = ReadBlock(s, 150000);
    ASSERT_EQ(BlockSize(block), 150000u);
    EXPECT_EQ(std::memcmp(block, source.data(), 150000), 0);
    FreeBlock(block);
    // A size far beyond the data fails at its end, not in the allocator.
    MemoryInputStreamC small(source.data(), 100);
    // The stream was not told to treat short reads as invalid, yet ReadBlock throws; the same goes
    // for ReadText below. Both need the full size they were asked for.
    EXPECT_THROW(ReadBlock(small, 0xFFFFFFF0), CFileException);
    MemoryInputStreamC text(source.data(), 3);
    std::string out;
    EXPECT_THROW(ReadText(text, 4, out), CFileException);
}

// Output streams.

TEST(OutputStream, WritesEmitAsTheBufferFills) {
    struct Case {
        const char* name;
        uint32_t bufferSize;
        std::vector<uint32_t> writes;
        std::vector<uint32_t> emitsBeforeFlush;
    };
    // The write of 40 bytes first fills the 16-byte buffer, then sends one more multiple of 16 out
    // of the remaining 24, and keeps 8 for the flush.
    const Case cases[] = {
        {"exactly the free space emits the full buffer at once", 16, {10, 6}, {16}},
        {"a large write: the full buffer, whole multiples, the rest kept", 16, {40}, {16, 16}},
        {"unbuffered: every write is emitted", 0, {3, 5}, {3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink s(c.bufferSize);
        std::vector<uint8_t> all;
        for (uint32_t n : c.writes) {
            // Each part continues the sequence of the one before. After 10 bytes, a write of 6
            // takes counting(16) without its first 10, which gives 10 to 15.
            std::vector<uint8_t> part = counting(all.size() + n);
            part.erase(part.begin(), part.begin() + static_cast<long>(all.size()));
            s.Write(part.data(), n);
            all.insert(all.end(), part.begin(), part.end());
        }
        // Compared before Flush, which would add the kept bytes as a further emit.
        EXPECT_EQ(s.emits(), c.emitsBeforeFlush);
        s.Flush();
        EXPECT_EQ(s.bytes, all);
    }
}

TEST(OutputStream, UnflushedBytesAreLostWithTheStream) {
    std::vector<uint32_t> emits;
    {
        // Five bytes stay in the 16-byte buffer and no Flush follows, so a user of a stream must
        // flush before it goes out of scope.
        RecordingSink s(16, &emits);
        uint8_t five[5] = {};
        s.Write(five, 5);
    }
    EXPECT_TRUE(emits.empty());
}

// Two pieces of 32768 make 65536, which leaves 4464. The sink is unbuffered, so every piece is one
// emit.
TEST(OutputStream, WriteLargeMovesPiecesOfAtMost32K) {
    RecordingSink s(0);
    std::vector<uint8_t> data = counting(70000);
    s.WriteLarge(data.data(), 70000);
    EXPECT_EQ(s.emits(), (std::vector<uint32_t>{32768, 32768, 4464}));
    EXPECT_EQ(s.bytes, data);
}

// After 10 bytes the capacity is 1024. A total of 3010 is short by 1986, more than 1024, so the
// block grows by exactly that; a total of 2010 is short by 986, so it grows by 1024 to 2048.
TEST(MemoryOutputStream, GrowsByTheShortfallOrBy1024) {
    struct Case {
        uint32_t first, second, capacityAfterFirst, capacityAfterSecond;
    };
    for (const Case& c : {Case{10, 3000, 1024, 3010}, Case{10, 2000, 1024, 2048}}) {
        SCOPED_TRACE(c.second);
        MemoryOutputStreamC s;
        std::vector<uint8_t> data = counting(c.first + c.second);
        s.Write(data.data(), c.first);
        EXPECT_EQ(s.Capacity(), c.capacityAfterFirst);
        // The second part goes through the helper, so growth is checked on that path as well as on
        // Write.
        WriteBytes(s, data.data() + c.first, c.second);
        EXPECT_EQ(s.Capacity(), c.capacityAfterSecond);
        ASSERT_EQ(s.Size(), c.first + c.second);
        EXPECT_EQ(std::memcmp(s.Data(), data.data(), s.Size()), 0);
    }
}

// A read beyond the end answers the bytes that were there and leaves the rest of the destination
// alone. Once at the end, further reads answer 0.
TEST(MemoryInputStream, EndsAtTheBlockAndLeavesTheDestination) {
    const uint8_t bytes[] = {1, 2, 3};
    LargeMemoryInputStreamC s(bytes, 3);
    uint8_t out[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(s.Read(out, 5), 3u);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(s.Read(out, 5), 0u);
}

}  // namespace
}  // namespace dsq
