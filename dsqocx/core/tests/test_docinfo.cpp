// The version record and the document information record against byte
// vectors written by hand: their stored forms, the text fields, the
// password field's scrambling, the class descriptors and what the reader
// refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/model/docinfo.h"
#include "core/model/object.h"
#include "core/model/versionrecord.h"
#include "core/testsupport/bytebuilder.h"
#include "objecttesting.h"

namespace dsq {
namespace {

using testing::ChunkBytes;
using testing::FailsAsInvalidFile;
using testsupport::ByteBuilder;
using Bytes = std::vector<uint8_t>;

// A default version record: 7.0.1, stage 3, build 135, values 1, 0, 0, the
// 34 flags clear, triples {2, 0, 0} and {1, 0, 0}.
const Bytes kDefaultVersion = {0x07, 0x00, 0x01, 0x03, 0x87, 0x00, 0x01, 0x00,
                               0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00};
// 34 bits, none set.
const Bytes kNoFlags = {0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The bytes are copied into a vector before the stream goes out of scope, so the result does not
// depend on the stream's buffer.
template <typename Record>
Bytes written(Record& record) {
    MemoryOutputStreamC out;
    record.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

// Reads the record from the bytes as a chunk stream hands them out; the
// bytes left unread.
template <typename Record>
uint32_t readFrom(Record& record, const Bytes& bytes) {
    ChunkBytes in(bytes);
    record.Read(in.stream);
    return in.Left();
}

// Version records.

TEST(VersionRecord, DefaultIsWrittenAsTheFixedBytes) {
    VersionRecordC record;
    EXPECT_EQ(written(record), kDefaultVersion);
}

TEST(VersionRecord, ReadAndWrittenAgainGivesTheSameBytes) {
    // The flag block stores its bit count and then whole bytes: 12 bits take two, 0xA5 and 0x0F,
    // where the default 34 take five. The two triples follow directly, so a wrong byte count would
    // shift both of them.
    const Bytes bytes = ByteBuilder()
                            .u8(8)
                            .u8(2)
                            .u8(5)
                            .u8(1)
                            .u16(0x1234)
                            .u8(9)
                            .u8(0xFE)
                            .u16(0xBEEF)
                            .u16(12)
                            .u8(0xA5)
                            .u8(0x0F)
                            .u8(3)
                            .u8(4)
                            .u8(5)
                            .u8(6)
                            .u8(7)
                            .u8(0xFF)
                            .data();
    VersionRecordC record;
    EXPECT_EQ(readFrom(record, bytes), 0u);
    EXPECT_EQ(record.major, 8u);
    EXPECT_EQ(record.buildNumber, 0x1234u);
    EXPECT_EQ(record.valueB, 0xFEu);
    EXPECT_EQ(record.valueC, 0xBEEF);
    EXPECT_EQ(record.flagBlock.BitCount(), 12);
    EXPECT_EQ(record.secondTriple, VersionTripleC(6, 7, 0xFF));
    // Equal bytes also show that the block keeps the 12 bits it read and is not widened back to
    // the default 34.
    EXPECT_EQ(written(record), bytes);
}

TEST(VersionRecord, CopyTakesTheFlagBlockAndBothTriples) {
    VersionRecordC original;
    // Byte 4 is the last of the five that hold 34 flags, so a copy that stopped at the first four
    // bytes would lose this value.
    original.flagBlock.Bytes()[4] = 0x03;
    original.firstTriple = {5, 6, 7};
    original.secondTriple = {8, 9, 10};
    original.valueB = 42;
    VersionRecordC copy(original);
    // The original is changed after the copy is made. If the two shared a flag buffer, the copy
    // would now show 0 here instead of 0x03.
    original.flagBlock.Bytes()[4] = 0;
    original.firstTriple.first = 0;
    EXPECT_EQ(copy.flagBlock.BitCount(), 34);
    EXPECT_EQ(copy.flagBlock.Bytes()[4], 0x03);
    EXPECT_NE(copy.flagBlock.Bytes(), original.flagBlock.Bytes());
    EXPECT_EQ(copy.firstTriple, VersionTripleC(5, 6, 7));
    EXPECT_EQ(copy.secondTriple, VersionTripleC(8, 9, 10));
    EXPECT_EQ(copy.valueB, 42u);
}

TEST(VersionRecord, CutShortIsAnInvalidFile) {
    // The loop stops one short of the full length, since the whole record is valid. It starts at
    // 0, so an empty input must be refused as well.
    for (size_t k = 0; k < kDefaultVersion.size(); ++k) {
        const Bytes cut(kDefaultVersion.begin(), kDefaultVersion.begin() + static_cast<long>(k));
        VersionRecordC record;
        EXPECT_TRUE(FailsAsInvalidFile([&] { readFrom(record, cut); })) << k;
    }
}

// Document information records.

// The fields in front of the header: four triples {2, 0, 0}, the default
// version record, the 34-flag block.
ByteBuilder front() {
    // These parts come to 42 bytes: 12 for the triples, 23 for the version record and 7 for the
    // flag block. The header length comes next in the tests that build on this.
    ByteBuilder b;
    for (int k = 0; k < 4; ++k) b.u8(2).u8(0).u8(0);
    return b.bytes(kDefaultVersion).bytes(kNoFlags);
}

// Header length 4 with the value and flags, no descriptors or references.
ByteBuilder upToFields(uint16_t headerValue, uint16_t flags) {
    // The header length counts the bytes after itself, here two for the value and two for the
    // flags. The last two zeros are the descriptor count and the reference count, which stand
    // outside the header.
    return front().u16(4).u16(headerValue).u16(flags).u16(0).u16(0);
}

// F texts, no items, the data block.
ByteBuilder& tail(ByteBuilder& b, const std::vector<std::string>& texts, const Bytes& data = {}) {
    // The builder passed in is extended in place and returned by reference, so callers need a
    // named builder and each call adds another tail to it. Each text carries its own length, and
    // the data block has a 32-bit size in front.
    b.u16(static_cast<uint16_t>(texts.size()));
    for (const std::string& t : texts) b.counted(t);
    return b.u16(0).u32(static_cast<uint32_t>(data.size())).bytes(data);
}

Bytes record(uint16_t flags, const std::vector<std::string>& texts = {}, const Bytes& data = {}) {
    ByteBuilder b = upToFields(0, flags);
    return tail(b, texts, data).data();
}

TEST(DocumentInfo, NewRecordIsWrittenWithHeaderFourAndFlagsTwo) {
    DocumentInfoC info;
    EXPECT_EQ(info.GetVersion(), VersionTripleC(2, 0, 0));
    EXPECT_EQ(info.FieldCount(), 0);
    EXPECT_EQ(info.DataSize(), 0u);
    EXPECT_TRUE(info.wideTextValid);
    // Flag bit 1, which marks the password as scrambled, is written even when there are no fields.
    // Setting wideText adds bit 0 and gives 3.
    EXPECT_EQ(written(info), record(0x0002));

    info.wideText = true;
    EXPECT_EQ(written(info), record(0x0003));
}

TEST(DocumentInfo, DescriptorsWithoutSizeFlagCarryAU16Size) {
    ByteBuilder b = front().u16(4).u16(0x1357).u16(0x0002);
    // Bit 0 of a descriptor's flags decides its length: flags 1 and 3 give four bytes, flags 2
    // gives six with the size 0x0140. Putting the sized one in the middle means that a wrong
    // choice for any of the three misplaces whatever follows it. A descriptor without a stored
    // size reads as size 0.
    b.u16(3)
        .u16(0xFE00)
        .u16(0x0001)  // no size
        .u16(0xFE01)
        .u16(0x0002)
        .u16(0x0140)
        .u16(0xFE02)
        .u16(0x0003);  // no size
    b.u16(0);
    const Bytes bytes = tail(b, {}).data();

    DocumentInfoC info;
    EXPECT_EQ(readFrom(info, bytes), 0u);
    ASSERT_EQ(info.descriptors.size(), 3u);
    EXPECT_EQ(info.descriptors[0].size, 0u);
    EXPECT_EQ(info.descriptors[1].flags, 0x0002);
    EXPECT_EQ(info.descriptors[1].size, 0x140u);
    EXPECT_EQ(info.descriptors[2].tag, 0xFE02);
    EXPECT_EQ(info.headerValue, 0x1357);
    EXPECT_EQ(written(info), bytes);
}

TEST(DocumentInfo, DataReferencesAreReadAndDropped) {
    ByteBuilder b = front().u16(4).u16(0).u16(0x0002).u16(0);
    b.u16(2).dataRef(0xFFFF).dataRef(3, 1, 0xDEADBEEF, 77);
    const Bytes bytes = tail(b, {"", "second"}, {9, 8, 7}).data();
    // Both records hold the reference count, so the 14 extra bytes are the two references
    // themselves. Writing gives the shorter record with a count of 0, so a record with references
    // does not come back byte for byte.
    ASSERT_EQ(bytes.size(), record(0x0002, {"", "second"}, {9, 8, 7}).size() + 14);

    DocumentInfoC info;
    EXPECT_EQ(readFrom(info, bytes), 0u);
    EXPECT_EQ(info.FieldCount(), 2);
    EXPECT_EQ(info.GetField(1), "second");
    EXPECT_EQ(info.DataSize(), 3u);
    EXPECT_EQ(written(info), record(0x0002, {"", "second"}, {9, 8, 7}));
}

TEST(DocumentInfo, DataBlockReadsBack) {
    // The block is taken by its stored size, so the zero in the middle does not end it.
    const Bytes data = {1, 0, 0xFF, 0x80, 5};
    DocumentInfoC info;
    EXPECT_EQ(readFrom(info, record(0x0002, {}, data)), 0u);
    ASSERT_EQ(info.DataSize(), 5u);
    EXPECT_EQ(Bytes(info.Data(), info.Data() + 5), data);
    EXPECT_EQ(written(info), record(0x0002, {}, data));
}

TEST(DocumentInfo, NoFieldsWithTheScrambledFlagReads) {
    DocumentInfoC info;
    // Only the password in field 0 is scrambled, and here there is no field 0. The reader has to
    // check the count before it undoes anything.
    EXPECT_EQ(readFrom(info, record(0x0002)), 0u);
    EXPECT_EQ(info.FieldCount(), 0);
}

TEST(DocumentInfo, HeaderLengthTwoGivesAValueAndNoFlags) {
    // Both starting values are tried because a header of two bytes has no flags. The reader must
    // leave wideText as it was, not reset it to false.
    for (bool constructed : {false, true}) {
        ByteBuilder b = front().u16(2).u16(0xABCD).u16(0).u16(0);
        // Without flags the field is taken as it stands.
        const Bytes bytes = tail(b, {"plain"}).data();
        DocumentInfoC info;
        info.wideText = constructed;
        EXPECT_EQ(readFrom(info, bytes), 0u);
        EXPECT_EQ(info.headerValue, 0xABCD);
        EXPECT_EQ(info.wideText, constructed);
        EXPECT_EQ(info.GetField(0), "plain");
    }
}

TEST(DocumentInfo, WideTextBitSetsTheFlagAndAClearBitLeavesIt) {
    DocumentInfoC info;
    readFrom(info, record(0x0003));
    EXPECT_TRUE(info.wideText);
    // Reading into a used record does not start afresh: flags 2 have bit 0 clear, yet wideText
    // stays true from the read before. Code that reuses a record must reset it first if that
    // matters.
    readFrom(info, record(0x0002));
    EXPECT_TRUE(info.wideText);
}

TEST(DocumentInfo, LongerHeaderIsSkippedAndHeaderZeroHasNothing) {
    // Of the seven header bytes, four are the value and flags, and the last three must be passed
    // over to reach the counts. Flag bit 1 is clear, so "x" is stored as plain text.
    ByteBuilder longer = front().u16(7).u16(0x0102).u16(0x0001).u8(0xEE).u16(0xEEEE).u16(0).u16(0);
    DocumentInfoC a;
    EXPECT_EQ(readFrom(a, tail(longer, {"x"}).data()), 0u);
    EXPECT_EQ(a.headerValue, 0x0102);
    EXPECT_TRUE(a.wideText);
    EXPECT_EQ(a.GetField(0), "x");

    ByteBuilder none = front().u16(0).u16(0).u16(0);
    DocumentInfoC b;
    // With header length 0 the descriptor count follows at once, and the value set here must
    // outlast the read.
    b.headerValue = 9;
    EXPECT_EQ(readFrom(b, tail(none, {"y"}).data()), 0u);
    EXPECT_EQ(b.headerValue, 9);
    EXPECT_EQ(b.GetField(0), "y");
}

TEST(DocumentInfo, GetFieldGrowsTheFields) {
    DocumentInfoC info;
    readFrom(info, record(0x0000, {"a", "b", "c"}));
    ASSERT_EQ(info.FieldCount(), 3);
    // Asking for a field past the end is not a pure read: index 12 on three fields adds empty ones
    // up to a count of 13. A negative index answers an empty text and adds nothing.
    EXPECT_EQ(info.GetField(12), "");
    EXPECT_EQ(info.FieldCount(), 13);
    EXPECT_EQ(info.GetField(2), "c");
    info.SetField(14, "Title");
    EXPECT_EQ(info.FieldCount(), 15);
    EXPECT_EQ(info.GetField(14), "Title");
    EXPECT_EQ(info.GetField(-1), "");
    EXPECT_EQ(info.FieldCount(), 15);
}

TEST(DocumentInfo, PasswordIsWrittenScrambledAndStaysPlain) {
    DocumentInfoC info;
    info.SetField(0, "Ab\xFF");
    info.SetField(4, "Ab\xFF");
    // At positions 0, 1, 2 the offsets are 37, 74 and 111.
    const Bytes expected = record(0x0002, {"\x66\xAC\x6F", "", "", "", "Ab\xFF"});
    EXPECT_EQ(written(info), expected);
    // Scrambling must work on a copy, or a second write would scramble the text twice.
    EXPECT_EQ(info.GetField(0), "Ab\xFF");

    DocumentInfoC back;
    EXPECT_EQ(readFrom(back, expected), 0u);
    EXPECT_EQ(back.GetField(0), "Ab\xFF");
    EXPECT_EQ(back.GetField(4), "Ab\xFF");
}

TEST(DocumentInfo, EveryByteAtEveryPositionSurvivesScrambling) {
    // The length is above 256, so positions that no longer fit in one byte are covered too.
    constexpr size_t kLength = 301;
    for (int start = 0; start < 255; ++start) {
        std::string password(kLength, '\0');
        // The values run from 1 to 255 and leave out 0, which would end the C string handed to
        // SetField. Over the 255 starts, each position meets every one of these values once.
        for (size_t i = 0; i < kLength; ++i) password[i] = static_cast<char>((start + i) % 255 + 1);
        DocumentInfoC info;
        info.SetField(0, password.c_str());
        const Bytes bytes = written(info);
        EXPECT_EQ(info.GetField(0), password);

        // The field's bytes follow its length, after the header, D, R and F.
        const size_t at = upToFields(0, 0).size() + 2 + 2;
        ASSERT_GE(bytes.size(), at + kLength);
        // The stored bytes keep to the same range: because sums wrap by 255, none of them turns
        // into 0.
        for (size_t i = 0; i < kLength; ++i) ASSERT_NE(bytes[at + i], 0) << start << " " << i;

        DocumentInfoC back;
        EXPECT_EQ(readFrom(back, bytes), 0u);
        ASSERT_EQ(back.GetField(0), password) << start;
    }
}

TEST(DocumentInfo, FindClassDescriptorAnswersTheFirstOfATag) {
    DocumentInfoC info;
    EXPECT_EQ(info.FindClassDescriptor(0xFE00), nullptr);
    // The first element names std::pair so that the list's type can be deduced, and the others
    // then need only braces. Tag 0xFE00 appears twice, with sizes 10 and 30, to show that the
    // earlier one is found.
    for (auto [tag, size] : {std::pair{0xFE00, 10u}, {0xFE01, 20u}, {0xFE00, 30u}}) {
        ClassDescriptorC& d = info.descriptors.emplace_back();
        d.tag = static_cast<uint16_t>(tag);
        d.size = size;
    }
    ASSERT_NE(info.FindClassDescriptor(0xFE00), nullptr);
    EXPECT_EQ(info.FindClassDescriptor(0xFE00)->size, 10u);
    EXPECT_EQ(info.FindClassDescriptor(0xFE01)->size, 20u);
    EXPECT_EQ(info.FindClassDescriptor(0xFE02), nullptr);
}

TEST(DocumentInfo, RecordsThatDoNotFitAreInvalidFiles) {
    // The builder supplies as many zero bytes as the length claims, so lengths 1 and 3 are refused
    // for their value and not because the input runs out.
    auto withHeader = [](uint16_t length) {
        ByteBuilder b = front().u16(length).fill(length, 0).u16(0).u16(0);
        return tail(b, {}).data();
    };
    // All the text bytes are present here as well, so what is refused is the length. 0x8000 is the
    // first value with the top bit of 16 set, and 0xFFFF is the largest.
    ByteBuilder longText = upToFields(0, 2).u16(1).u16(0x8000).fill(0x8000, 'a');
    ByteBuilder longestText = upToFields(0, 2).u16(1).u16(0xFFFF).fill(0xFFFF, 'a');
    // The field count is 0 and the item count 1, where the records that read well have 0 items.
    ByteBuilder withItem = upToFields(0, 2).u16(0).u16(1).u16(0).u32(8);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"header length 1", withHeader(1)},
        {"header length 3", withHeader(3)},
        {"text of 0x8000", longText.u16(0).u32(0).data()},
        {"text of 0xFFFF", longestText.u16(0).u32(0).data()},
        {"a document-level item", withItem.data()},
        {"descriptors past the end", front().u16(4).u16(0).u16(2).u16(2).u16(1).u16(1).data()},
        {"references past the end", front().u16(4).u16(0).u16(2).u16(0).u16(1).u16(7).data()},
        {"fields past the end", upToFields(0, 2).u16(2).counted("one").data()},
        {"data past the end", upToFields(0, 2).u16(0).u16(0).u32(100000).fill(10, 1).data()},
    };
    for (const auto& c : cases) {
        DocumentInfoC info;
        EXPECT_TRUE(FailsAsInvalidFile([&] { readFrom(info, c.bytes); })) << c.what;
    }
    // The same helper with lengths 2, 4 and 5 must read without failing, which shows that the
    // refusals above come from the lengths and not from the rest of the record. One record takes
    // all three reads.
    EXPECT_FALSE(FailsAsInvalidFile([&] {
        DocumentInfoC info;
        readFrom(info, withHeader(2));
        readFrom(info, withHeader(4));
        readFrom(info, withHeader(5));
    }));
}

TEST(DocumentInfo, EveryCutOfAFullRecordIsAnInvalidFile) {
    // Every part of variable length is filled: a descriptor without a size and one with size 4,
    // two references, three texts and five data bytes. The cuts therefore fall inside each kind of
    // part. The password is put in unscrambled, which does not matter since its text is not
    // checked.
    ByteBuilder b =
        front().u16(4).u16(1).u16(3).u16(2).u16(0xFE00).u16(1).u16(0xFE01).u16(0).u16(4);
    b.u16(2).dataRef(0xFFFF).dataRef(1, 2, 3, 4);
    const Bytes bytes = tail(b, {"pw", "", "org"}, {1, 2, 3, 4, 5}).data();
    DocumentInfoC whole;
    // The full record must read with nothing left over. If trailing bytes went unread, cutting
    // them off would not fail and the loop below would test the wrong thing.
    ASSERT_EQ(readFrom(whole, bytes), 0u);
    for (size_t k = 0; k < bytes.size(); ++k) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(k));
        DocumentInfoC info;
        EXPECT_TRUE(FailsAsInvalidFile([&] { readFrom(info, cut); })) << k;
    }
}

}  // namespace
}  // namespace dsq
