// Page-item driver records (types 4 and 7): the groups of each kind on
// hand-built descriptors, their round trip, and replies whose file strings
// overrun their fields.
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

// Owns what reading a reply allocates and frees it at the end of the scope. Records built by hand
// in the tests point to local variables, so they stay plain records and are never put in here.
struct Reply {
    DriverRecord record;
    ~Reply() { FreeDriverReply(record); }
    void Read(const Bytes& bytes) {
        MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        DriverReplyReader(record, in);
    }
};

// The bytes written from the record read back into a record that writes
// the same bytes.
void ExpectRoundTrip(const DriverRecord& record) {
    const Bytes bytes = Write(record);
    Reply back;
    // An impossible type is set beforehand, so the type can only be right afterwards if it came
    // from the bytes. Comparing bytes and not records leaves out fields that a form does not send.
    back.record.recordType = -1;
    back.Read(bytes);
    EXPECT_EQ(Write(back.record), bytes);
}

// The low byte goes first, so 300 becomes 0x2C 0x01. A 32-bit value is given as two words, the low
// one first: 0x18000 is 0x8000, 1.
Bytes Words(std::initializer_list<uint16_t> words) {
    Bytes b;
    for (uint16_t w : words) {
        b.push_back(static_cast<uint8_t>(w));
        b.push_back(static_cast<uint8_t>(w >> 8));
    }
    return b;
}

// The search tries each byte offset, odd ones included, and an empty needle is found in anything.
bool Contains(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The kind selects the part of the item that is sent: 0 the note, 1 the mark, 2 the link, 3 the
// bookmark.
DriverRecord Item(uint32_t kind, int16_t type = 7) {
    DriverRecord r;
    r.recordType = type;
    r.pageItem.itemKind = kind;
    return r;
}

TEST(PageItemRecords, NoteWithEmptyTextSendsTheEmptyString) {
    DriverRecord r = Item(0);
    TextAttributes& note = r.pageItem.note;
    note.itemValues[0] = 10;
    note.itemValues[2] = 50;
    char face[] = "Sans";
    note.faceName = face;
    note.textColour = 0x00112233;
    note.bold = 1;
    note.fontSize = 12 << 16;
    const Bytes bytes = Write(r);
    // header (12), kind (4), open word, open rectangle (18), then text 0.
    ASSERT_GT(bytes.size(), 36u);
    EXPECT_EQ(bytes[34] | (bytes[35] << 8), 0);
    EXPECT_EQ(bytes[36] | (bytes[37] << 8), 0);  // the second face name, null
    ExpectRoundTrip(r);
    Reply back;
    back.Read(bytes);
    EXPECT_STREQ(back.record.pageItem.note.faceName, "Sans");
    EXPECT_STREQ(back.record.pageItem.note.text, "");
    EXPECT_EQ(back.record.pageItem.note.fontSize, 12u << 16);
    // The test sets no placement, yet a record of type 7 comes back with one, its end at 0.
    ASSERT_NE(back.record.pageItem.placement, nullptr);
    EXPECT_EQ(back.record.pageItem.placement->end, 0);
}

TEST(PageItemRecords, MarkedAreaFormsSendRectangleOrRange) {
    for (uint32_t form : {0u, 1u, 2u}) {
        DriverRecord r = Item(1);
        DriverMarkItem& mark = r.pageItem.mark;
        mark.form = form;
        mark.colour = 0x0000FF;
        mark.geometry = {1000, 5, form == 0 ? 30 : 0, form == 0 ? 40 : 0};
        DriverPlacement placement{3, 8, {1, 2, 3, 4}};
        // The record only borrows this local variable, which therefore has to outlive the writing.
        r.pageItem.placement = &placement;
        const Bytes bytes = Write(r);
        // After the string item 0: a 16-byte rectangle, or (4, 1000) (4, 5).
        const Bytes after = form == 0 ? Words({0, 16, 1000, 0, 5, 0, 30, 0, 40, 0})
                                      : Words({0, 4, 1000, 0, 4, 5, 0, 0xFFFE});
        EXPECT_TRUE(Contains(bytes, after)) << form;
        ExpectRoundTrip(r);
        Reply back;
        back.Read(bytes);
        ASSERT_NE(back.record.pageItem.placement, nullptr);
        EXPECT_EQ(back.record.pageItem.placement->start, 3);
        EXPECT_EQ(back.record.pageItem.placement->rectangle.bottom, 4);
        // The top is 5 for the three forms: it is the second number of the rectangle in form 0 and
        // the second value of the range in the others.
        EXPECT_EQ(back.record.pageItem.mark.geometry.top, 5);
    }
}

TEST(PageItemRecords, BookmarkWithoutRangeGoesOnWithItsTitle) {
    DriverRecord r = Item(3);
    DriverBookmarkItem& b = r.pageItem.bookmark;
    b.view.horizontalMode = 2;
    b.view.zoom = 0x18000;
    b.start = 77;  // not sent for form 0
    char title[] = "Intro";
    b.title = title;
    const Bytes bytes = Write(r);
    // The view group closes, then the title item follows at once.
    EXPECT_TRUE(Contains(bytes, Words({4, 0x8000, 1, 0xFFFE, 5})));
    ExpectRoundTrip(r);
    r.pageItem.bookmark.form = 1;
    // Form 1 puts the range between the close and the title: 77 and 0, each as an item of 4 bytes.
    EXPECT_TRUE(Contains(Write(r), Words({0xFFFE, 4, 77, 0, 4, 0, 0, 5})));
    ExpectRoundTrip(r);
}

TEST(PageItemRecords, LinkFileGroupAndActionKinds) {
    DriverRecord r = Item(2);
    DriverLinkItem& link = r.pageItem.link;
    link.area.form = 3;
    link.area.start = 100;
    link.area.length = 9;
    link.area.flag2 = 1;
    link.action.kind = 1;
    char label[] = "iv";
    link.action.pageLabel = label;
    const Bytes noFile = Write(r);
    // The file group is sent even without a file: 0xFFFF opens it, a word of 0 says that none
    // follows, and it closes at once. With a file the word is 1 and the first string comes next,
    // here of length 5.
    EXPECT_TRUE(Contains(noFile, Words({0xFFFF, 2, 0, 0xFFFE})));
    ExpectRoundTrip(r);

    DriverFileBlock file;
    std::strcpy(file.name, "Other");
    std::strcpy(file.part1, "vol");
    std::strcpy(file.part5, "other.dsq");
    link.action.file = &file;
    const Bytes withFile = Write(r);
    EXPECT_TRUE(Contains(withFile, Words({0xFFFF, 2, 1, 5})));
    ExpectRoundTrip(r);
    Reply back;
    back.Read(withFile);
    const DriverLinkItem& got = back.record.pageItem.link;
    EXPECT_EQ(got.action.kind, 1u);
    EXPECT_STREQ(got.action.pageLabel, "iv");
    ASSERT_NE(got.action.file, nullptr);
    EXPECT_STREQ(got.action.file->part5, "other.dsq");
    EXPECT_EQ(got.area.length, 9);
    EXPECT_EQ(got.area.flag2, 1);

    // The same strings stay set whatever the kind, and the file stays attached. The round trip
    // asks only that the reader takes the fields the writer sent for that kind, also for the
    // unknown kind 9.
    for (uint32_t kind : {0u, 2u, 3u, 9u}) {
        link.action.kind = kind;
        char name[] = "chapter", cmd[] = "run";
        link.action.bookmarkName = name;
        link.action.processor = name;
        link.action.command = cmd;
        link.area.form = kind;  // forms 0, 2, 3 and one unknown
        ExpectRoundTrip(r);
    }
}

TEST(PageItemRecords, TypeFourHasNoPlacement) {
    DriverRecord r = Item(1, 4);
    DriverPlacement placement{1, 2, {3, 4, 5, 6}};
    r.pageItem.placement = &placement;
    const Bytes bytes = Write(r);
    // Ends with the extra value and the empty extra text, then the close.
    const Bytes tail = Words({2, 0, 0, 0xFFFE});
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - tail.size()));
    Reply back;
    DriverPlacement stale;
    // The reader has to replace this pointer with null. If it stayed, the destructor of the reply
    // would pass the address of a local variable on to be freed.
    back.record.pageItem.placement = &stale;
    back.Read(bytes);
    EXPECT_EQ(back.record.pageItem.placement, nullptr);
    ExpectRoundTrip(r);
}

TEST(PageItemRecords, FileStringsLongerThanTheirFieldsAreCut) {
    // A reply built by hand: link, area form 0, action kind 2, file group
    // with six strings of 300 characters.
    // clang-format off
    Bytes reply = Words({0xFFFF, 2, 7, 2, 0, 2, 2,
                         0xFFFF,
                         0xFFFF, 2, 0, 0xFFFF, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFE, 0xFFFE,
                         0xFFFF, 2, 2, 0xFFFF, 2, 'b' | ('c' << 8), 0xFFFF, 2, 1});
    // clang-format on
    const std::string longText(300, 'q');
    // Each string is a length word of 300 and then its characters, with no terminating zero. The
    // reader must step over the part it cuts off, or it would take two of the characters for the
    // next length.
    for (int i = 0; i < 6; ++i) {
        const Bytes length = Words({300});
        reply.insert(reply.end(), length.begin(), length.end());
        reply.insert(reply.end(), longText.begin(), longText.end());
    }
    // The four closes end the groups nested around the file strings; the extra value 0 and an
    // empty extra text come after them.
    const Bytes closing = Words({0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 2, 0, 0});
    reply.insert(reply.end(), closing.begin(), closing.end());
    Reply back;
    back.Read(reply);
    const DriverFileBlock* file = back.record.pageItem.link.action.file;
    ASSERT_NE(file, nullptr);
    // Each length is one less than a power of two, which leaves the last byte of the field for the
    // terminating zero: 63 characters and the zero fill 64 bytes.
    EXPECT_EQ(std::strlen(file->name), 63u);
    EXPECT_EQ(std::strlen(file->part1), 127u);
    EXPECT_EQ(std::strlen(file->part2), 127u);
    EXPECT_EQ(std::strlen(file->part3), 255u);
    EXPECT_EQ(std::strlen(file->part5), 255u);
    // The name was read before the long strings, and it must still be intact after them.
    EXPECT_STREQ(back.record.pageItem.link.action.bookmarkName, "bc");
}

}  // namespace
