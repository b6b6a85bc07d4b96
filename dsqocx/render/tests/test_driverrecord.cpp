// Driver records: exact bytes of the writer, and the reader's decoding and
// skip rules on hand-built replies, hostile ones included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/streams.h"
#include "render/print/driverrecord.h"
#include "render/print/testsupport/fakedriver.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

Bytes Write(const DriverRecord& record) {
    return testsupport::EncodeDriverRecord(record);
}

// Reads the bytes into a copy of start; answers the bytes left unread.
uint32_t Read(const Bytes& bytes, DriverRecord& record) {
    MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The whole decoding happens in this statement, which leaves the stream where the reader
    // stopped.
    DriverReplyReader(record, in);
    // What can still be read tells the stopping place, up to the 65536 bytes this buffer holds.
    uint8_t rest[1 << 16];
    return in.Read(rest, sizeof rest);
}

// Frees whatever the reader allocated, even when an assertion ends the test early. Only records
// filled by the reader belong in here; those built for writing point at local arrays and stay
// plain DriverRecords.
struct Reply {
    DriverRecord record;
    ~Reply() { FreeDriverReply(record); }
};

TEST(DriverRecordBytes, QueryForPageItems) {
    DriverRecord query;
    // The unset answer is sent as well: after the 7 comes a further item with value 0, in the
    // place where a reply carries its answer.
    query.recordType = 0;
    query.queryValue = 7;
    EXPECT_EQ(Write(query), (Bytes{0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                   0x02, 0x00, 0x07, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFE, 0xFF}));
}

TEST(DriverRecordBytes, LabelAndNullLabel) {
    DriverRecord label;
    label.recordType = 2;
    char text[] = "A-1";
    label.text = text;
    // A string is its length word and its characters, with neither terminator nor padding, so this
    // record has an odd size: 10 + 2 + 3 + 2 = 17 bytes.
    EXPECT_EQ(Write(label), (Bytes{0xFF, 0xFF, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,
                                   0x00, 0x41, 0x2D, 0x31, 0xFE, 0xFF}));
    // A null text is written like an empty one, as length 0. The reader does not restore the null:
    // it gives an empty string that has to be freed.
    label.text = nullptr;
    const Bytes empty = Write(label);
    EXPECT_EQ(empty, (Bytes{0xFF, 0xFF, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xFE, 0xFF}));
    Reply back;
    EXPECT_EQ(Read(empty, back.record), 0u);
    ASSERT_NE(back.record.text, nullptr);
    EXPECT_STREQ(back.record.text, "");
}

TEST(DriverRecordBytes, TypesWithoutPayloadWriteTheHeaderAlone) {
    // The 12 bytes are the 10-byte header and the closing marker, so the 99 is not sent. Byte 4 is
    // the low byte of the type, after the marker and a length word; for 300 it is 0x2C.
    for (int16_t type : {int16_t{8}, int16_t{-1}, int16_t{300}}) {
        DriverRecord record;
        record.recordType = type;
        record.value = 99;
        const Bytes bytes = Write(record);
        ASSERT_EQ(bytes.size(), 12u) << type;
        EXPECT_EQ(bytes[4], static_cast<uint8_t>(type));
    }
}

TEST(DriverRecordBytes, LongStringsAreCutBelowTheMarkers) {
    // 0x9000 is 36864 characters, of which 0x7FFE, or 32766, are sent. The length word at bytes 10
    // and 11 can then not be taken for 0xFFFE or 0xFFFF.
    std::string text(0x9000, 'x');
    DriverRecord record;
    record.recordType = 2;
    record.text = text.data();
    const Bytes bytes = Write(record);
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), 0x7FFE);
    Reply back;
    EXPECT_EQ(Read(bytes, back.record), 0u);
    EXPECT_EQ(std::strlen(back.record.text), 0x7FFEu);
}

TEST(DriverRecordRoundTrip, GeometryAndIdStringList) {
    DriverRecord geometry;
    geometry.recordType = 3;
    DriverGeometry& g = geometry.geometry;
    // The values differ from field to field, so two fields swapped between writer and reader would
    // show up in the comparison.
    g = {1, 2, {-3, 4}, 5, 6, {7, -8}, 9, 10, 11, 0xFFFF, {-100, 200, 300, -400}};
    Reply gBack;
    const Bytes gBytes = Write(geometry);
    // Two markers, two header items, two points of 2 + 8 bytes, a rectangle of 2 + 16 and eight
    // single-word items: 82 bytes in all.
    EXPECT_EQ(gBytes.size(), 4u + 8 + 10 + 10 + 18 + 8 * 4);
    EXPECT_EQ(Read(gBytes, gBack.record), 0u);
    EXPECT_EQ(std::memcmp(&gBack.record.geometry, &g, sizeof g), 0);

    DriverRecord list;
    list.recordType = 1;
    char a[] = "first", b[] = "", c[] = "third";
    list.list.count = 3;
    list.list.ids[0] = 10;
    // An id equal to the opening marker must survive: it follows a length word, so it is read as a
    // value and opens no group.
    list.list.ids[1] = 0xFFFF;
    list.list.ids[2] = 30;
    list.list.strings[0] = a;
    list.list.strings[1] = b;
    list.list.strings[2] = c;
    Reply lBack;
    EXPECT_EQ(Read(Write(list), lBack.record), 0u);
    ASSERT_EQ(lBack.record.list.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lBack.record.list.ids[i], list.list.ids[i]);
        EXPECT_STREQ(lBack.record.list.strings[i], list.list.strings[i]);
    }
}

TEST(DriverRecordRoundTrip, NumberedStringAndNumber) {
    DriverRecord numbered;
    numbered.recordType = 5;
    numbered.value = -2;
    char text[] = "five";
    numbered.text = text;
    Reply back;
    EXPECT_EQ(Read(Write(numbered), back.record), 0u);
    EXPECT_EQ(back.record.value, -2);
    EXPECT_STREQ(back.record.text, "five");

    DriverRecord number;
    number.recordType = 6;
    number.value = 0x12345;  // sent as its low 16 bits
    Reply nBack;
    Read(Write(number), nBack.record);
    EXPECT_EQ(nBack.record.value, 0x2345);
}

// Replies built word by word.
struct ReplyBuilder {
    Bytes bytes;
    // Appends the low byte first, the order the reader expects, and returns the builder so that
    // calls can be chained.
    ReplyBuilder& w(uint16_t word) {
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
        return *this;
    }
    ReplyBuilder& item(uint16_t value) { return w(2).w(value); }
    // Ten bytes: the marker, the type and a zero item, laid out as the writer does it.
    ReplyBuilder& header(uint16_t type) { return w(0xFFFF).item(type).item(0); }
};

TEST(DriverReplyDecoding, ExtraItemsAndNestedGroupsAreSkipped) {
    const uint32_t trailing = 0xABCD;
    {
        ReplyBuilder r;
        // After the answer comes an unknown item of 4 bytes, which the reader must step over by
        // its length to find the closing marker.
        r.header(0).item(7).item(1).w(4).w(0x1111).w(0x2222).w(0xFFFE).w(trailing);
        Reply back;
        EXPECT_EQ(Read(r.bytes, back.record), 2u);  // ends at the closing word
        EXPECT_EQ(back.record.answer, 1);
        EXPECT_EQ(back.record.queryValue, 7);
    }
    {
        ReplyBuilder r;
        r.header(0).item(7).item(2);
        // Three groups are opened and three closed, so the reader has to count depth: stopping at
        // the first 0xFFFE would leave more than the two trailing bytes.
        r.w(0xFFFF).item(5).w(0xFFFF).w(0xFFFF).w(4).w(0).w(0).w(0xFFFE).w(0xFFFE).w(0xFFFE);
        r.w(0xFFFE).w(trailing);
        Reply back;
        EXPECT_EQ(Read(r.bytes, back.record), 2u);
        EXPECT_EQ(back.record.answer, 2);
    }
}

TEST(DriverReplyDecoding, AnswerSignAndReplyType) {
    ReplyBuilder r;
    r.header(0).item(7).item(0xFFFF).w(0xFFFE);
    Reply back;
    Read(r.bytes, back.record);
    EXPECT_EQ(back.record.answer, -1);

    // Asked as type 0, answered as type 2: read as type 2.
    ReplyBuilder s;
    // The low byte goes out first, so this word puts the characters in the order "ok" behind their
    // length 2.
    s.header(2).w(2).w('o' | ('k' << 8)).w(0xFFFE);
    Reply other;
    other.record.recordType = 0;
    EXPECT_EQ(Read(s.bytes, other.record), 0u);
    EXPECT_EQ(other.record.recordType, 2);
    EXPECT_STREQ(other.record.text, "ok");
    EXPECT_EQ(other.record.answer, 0);
}

TEST(DriverReplyDecoding, ListOfTwentyStoresSixteen) {
    ReplyBuilder r;
    r.header(1).item(20);
    // Each entry is an id item and a 2-byte string, here a letter and a zero byte. The last four
    // entries have no slot but must still be read, or more than the 2 bytes after the closing
    // marker would be left.
    for (uint16_t i = 0; i < 20; ++i) r.item(i).w(2).w(static_cast<uint16_t>('a' + i));
    r.w(0xFFFE).w(0x4242);
    Reply back;
    EXPECT_EQ(Read(r.bytes, back.record), 2u);
    ASSERT_EQ(back.record.list.count, 16);
    EXPECT_EQ(back.record.list.ids[15], 15);
    EXPECT_EQ(back.record.list.strings[15][0], 'a' + 15);
}

struct HostileCase {
    const char* name;
    ReplyBuilder reply;
    uint32_t left;  // bytes after where the reading stops
};

TEST(DriverReplyDecoding, HostileRepliesEndTheReading) {
    std::vector<HostileCase> cases;
    cases.push_back({"cut before close", ReplyBuilder{}.header(0).item(7).item(1), 0});
    cases.push_back({"skip past end", ReplyBuilder{}.header(0).item(7).item(1).w(400).w(1), 0});
    // A length of 0x8000 must not move the stream: reading ends at the length word, and the word
    // behind it stays unread.
    cases.push_back({"backward skip", ReplyBuilder{}.header(0).item(7).item(1).w(0x8000).w(0), 2});
    cases.push_back({"largest length", ReplyBuilder{}.header(0).item(7).item(1).w(0xFFFD), 0});
    cases.push_back(
        {"open groups", ReplyBuilder{}.header(0).item(7).item(1).w(0xFFFF).w(0xFFFF), 0});
    cases.push_back({"string past end", ReplyBuilder{}.header(2).w(50).w(0x4141), 0});
    // Where a string length is due, a marker ends the reading, so the second marker is left.
    cases.push_back({"marker as string", ReplyBuilder{}.header(2).w(0xFFFE).w(0xFFFE), 2});
    cases.push_back({"half a word", ReplyBuilder{}.header(0).w(2), 0});
    for (HostileCase& c : cases) {
        // The builder adds whole words only, so the odd byte is appended here.
        if (std::strcmp(c.name, "half a word") == 0) c.reply.bytes.push_back(7);
        Reply back;
        back.record.queryValue = 99;
        EXPECT_EQ(Read(c.reply.bytes, back.record), c.left) << c.name;
        if (back.record.recordType == 0) {
            // Header, query value and answer take 10 + 4 + 4 = 18 bytes. The half-word reply has
            // 13, so its answer was never delivered and stays 0.
            EXPECT_EQ(back.record.answer, c.reply.bytes.size() >= 18 ? 1 : 0) << c.name;
        }
    }
    // A cut reply keeps the values it does not deliver.
    ReplyBuilder cut;
    // The length announces a value that never comes, so neither field may be overwritten, not even
    // with zero.
    cut.header(0).w(2);
    Reply back;
    back.record.queryValue = 99;
    back.record.answer = 5;
    Read(cut.bytes, back.record);
    EXPECT_EQ(back.record.queryValue, 99);
    EXPECT_EQ(back.record.answer, 5);
}

}  // namespace
