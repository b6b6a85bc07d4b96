// Bit sets, file specs and page records against byte vectors
// written by hand, and what each does with bytes that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/bitset.h"
#include "core/exceptions.h"
#include "core/filepath.h"
#include "core/filespec.h"
#include "core/model/object.h"
#include "core/pagerecord.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"

namespace dsq {
namespace {

using testsupport::ByteBuilder;
using testsupport::Written;

// Reads a record from the bytes as the container hands out chunk streams:
// a short read is an invalid file.
void readFrom(ObjectC& object, const std::vector<uint8_t>& bytes) {
    MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetShortReadInvalid(true);
    object.Read(in);
}

// Both the cause and the OS error of -1 must match. A read that succeeds gives false, and an
// exception of another type passes through and fails the test.
bool failsAsInvalidFile(const std::function<void()>& read) {
    try {
        read();
    } catch (const CFileException& e) {
        return e.m_cause == CFileException::invalidFile && e.m_lOsError == -1;
    }
    return false;
}

// Every proper prefix of a record is an invalid file.
template <typename Record>
void expectEveryCutFails(const std::vector<uint8_t>& bytes) {
    // Starts with the empty input and stops one byte short of the whole record. Each cut gets a
    // new Record, so nothing read by an earlier cut can influence it.
    for (size_t k = 0; k < bytes.size(); ++k) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(k));
        Record record;
        EXPECT_TRUE(failsAsInvalidFile([&] { readFrom(record, cut); })) << "cut after " << k;
    }
}

// Bit sets.

TEST(BitSet, SizesAndStoredForm) {
    struct Case {
        int32_t bits, bytes;
    };
    // The byte count is the bit count divided by eight and rounded up: 34 bits need 5 bytes, 8
    // need 1 and 9 need 2.
    for (const Case& c : {Case{34, 5}, Case{8, 1}, Case{9, 2}, Case{0, 0}}) {
        EXPECT_EQ(BitSetC(c.bits).ByteCount(), c.bytes) << c.bits;
    }
    BitSetC empty;
    EXPECT_EQ(Written(empty), (std::vector<uint8_t>{0x00, 0x00}));
    // Starts with 9 bits so that reading an empty record has to drop storage that exists.
    BitSetC back(9);
    readFrom(back, {0x00, 0x00});
    EXPECT_EQ(back.BitCount(), 0);
    EXPECT_EQ(back.Bytes(), nullptr);

    // The bit count comes first as a little-endian 16-bit number, 0x22 = 34, followed by the 5
    // bytes without a length of their own.
    const std::vector<uint8_t> stored = {0x22, 0x00, 0x81, 0x00, 0xFF, 0x10, 0x03};
    BitSetC set(34);
    const uint8_t bits[] = {0x81, 0x00, 0xFF, 0x10, 0x03};
    set.SetBytes(bits);
    EXPECT_EQ(Written(set), stored);
    BitSetC read;
    readFrom(read, stored);
    EXPECT_EQ(read.BitCount(), 34);
    ASSERT_EQ(read.ByteCount(), 5);
    EXPECT_EQ(std::memcmp(read.Bytes(), bits, 5), 0);
    BitSetC copy(read);
    EXPECT_EQ(Written(copy), stored);
}

TEST(BitSet, ResizingKeepsTheCommonBytes) {
    BitSetC set(16);
    set.Bytes()[0] = 0xAB;
    set.Bytes()[1] = 0xCD;
    // Going from 16 to 24 bits adds a third byte, which must be zero.
    set.SetSize(24);
    EXPECT_EQ(set.Bytes()[0], 0xAB);
    EXPECT_EQ(set.Bytes()[2], 0);
    // Three bits still need one byte. It is kept whole: 0xAB stays as it was, including the bits
    // above the third.
    set.SetSize(3);
    EXPECT_EQ(set.ByteCount(), 1);
    EXPECT_EQ(set.Bytes()[0], 0xAB);
    set.SetSize(0);
    EXPECT_EQ(set.Bytes(), nullptr);
}

TEST(BitSet, HostileRecords) {
    BitSetC set;
    // The counts 0x8000 and 0xFFFF would need 4096 and 8192 bytes, but none and one follow.
    EXPECT_TRUE(failsAsInvalidFile([&] { readFrom(set, {0x00, 0x80}); }));
    EXPECT_TRUE(failsAsInvalidFile([&] { readFrom(set, {0xFF, 0xFF, 0x00}); }));
    // Ten bits take two bytes, so the cuts fall inside the count as well as inside the data.
    expectEveryCutFails<BitSetC>({0x0A, 0x00, 0x01, 0x02});
}

// File specs.

const std::vector<uint8_t> kDocsSpec =
    ByteBuilder().counted("").counted("C").counted("docs").counted("").counted("a.dsq").data();

TEST(FileSpec, StoredFormByteForByte) {
    // Each text is a 16-bit little-endian length and its characters without a terminator; an empty
    // text is just two zero bytes.
    EXPECT_EQ(kDocsSpec, (std::vector<uint8_t>{0,   0, 1, 0, 'C', 4,   0,   'd', 'o', 'c',
                                               's', 0, 0, 5, 0,   'a', '.', 'd', 's', 'q'}));
    FileSpecC spec;
    readFrom(spec, kDocsSpec);
    EXPECT_EQ(spec.volume, "C");
    EXPECT_EQ(spec.folderSpec, "docs");
    EXPECT_EQ(spec.fileName, "a.dsq");
    // The five texts take 2 + 3 + 6 + 2 + 7 bytes.
    EXPECT_EQ(spec.RecordSize(), 20u);
    EXPECT_EQ(Written(spec), kDocsSpec);
    FileSpecC none;
    // Five empty texts still store their lengths, two bytes each.
    EXPECT_EQ(Written(none), std::vector<uint8_t>(10, 0));
}

TEST(FileSpec, BuildsPaths) {
    struct Case {
        const char *server, *volume, *folder, *sub, *name, *path;
    };
    // A colon separates folders inside a spec and becomes a backslash in the path. The sub folder
    // follows the folder, and an empty part adds no separator. With a server the volume is the
    // share name, without one it is the drive letter.
    const Case cases[] = {
        {"", "C", "docs", "", "a.dsq", "C:\\docs\\a.dsq"},
        {"", "C", "docs", "x:y", "a.dsq", "C:\\docs\\x\\y\\a.dsq"},
        {"", "C", "docs:sub", "", "a.dsq", "C:\\docs\\sub\\a.dsq"},
        {"srv", "share", "docs", "", "a.dsq", "\\\\srv\\share\\docs\\a.dsq"},
        {"", "C", "", "", "a.dsq", "C:\\a.dsq"},
        {"srv", "", "docs", "", "a.dsq", "docs\\a.dsq"},  // a server without a volume
    };
    for (const Case& c : cases) {
        FileSpecC spec;
        spec.server = c.server;
        spec.volume = c.volume;
        spec.folderSpec = c.folder;
        spec.subFolderSpec = c.sub;
        spec.fileName = c.name;
        FilePathC path;
        path.SetFromSpec(spec);
        EXPECT_EQ(path.GetText(), c.path);
        // Drive and UNC paths come back unchanged through their spec.
        if (c.sub[0] == '\0' && c.volume[0] != '\0') {
            FilePathC again;
            // Takes the path apart into a new spec and builds it again, so parsing and building
            // have to agree on drive, share and folders.
            again.SetFromSpec(FileSpecC(path));
            EXPECT_EQ(again.GetText(), c.path);
        }
    }
}

TEST(FileSpec, ResolveSetsThePathEvenWhenTheFileIsMissing) {
    FileSpecC spec;
    spec.volume = "C";
    spec.folderSpec = "no-such-folder-of-quorvane";
    spec.fileName = "a.dsq";
    FilePathC path;
    // The result tells whether the file was found, the path does not: it is filled in either way.
    // The test relies on this folder being absent from the machine.
    EXPECT_FALSE(spec.Resolve(path));
    EXPECT_EQ(path.GetText(), "C:\\no-such-folder-of-quorvane\\a.dsq");
}

TEST(FileSpec, FixedRecordCutsEachTextToItsField) {
    FileSpecC spec;
    spec.server = std::string(200, 's');
    spec.volume = "C";
    spec.fileName = std::string(300, 'n');
    FileSpecRecord record;
    // Filling the record with nonzero bytes first means the terminators found below must have been
    // written by CopyToRecord, even for empty texts.
    std::memset(&record, 0x55, sizeof record);
    spec.CopyToRecord(record);
    // The field has 128 characters and the last is kept for the terminator, so 127 of the 200
    // remain; the file name likewise keeps 255 of 300.
    EXPECT_EQ(std::string(record.server), std::string(127, 's'));
    EXPECT_STREQ(record.volume, "C");
    EXPECT_STREQ(record.folderSpec, "");
    EXPECT_EQ(std::string(record.fileName), std::string(255, 'n'));
    // A record without terminators reads no further than each field.
    std::memset(&record, 'x', sizeof record);
    FileSpecC back;
    back.CopyFromRecord(record);
    // Without a terminator the whole field is taken, which is one character more than CopyToRecord
    // would store in it.
    EXPECT_EQ(back.server.size(), 128u);
    EXPECT_EQ(back.fileName.size(), 256u);
}

TEST(FileSpec, HostileRecords) {
    FileSpecC spec;
    EXPECT_TRUE(failsAsInvalidFile(
        [&] { readFrom(spec, ByteBuilder().u16(0).u16(0x8001).text("C").data()); }));
    // The lengths and the characters of all five texts are cut in turn.
    expectEveryCutFails<FileSpecC>(kDocsSpec);
    FilePathC path;
    EXPECT_TRUE(failsAsInvalidFile([&] { readFrom(path, {5, 0, 'a'}); }));
}

TEST(FilePath, StoredFormIsTheFileSpecification) {
    FilePathC path("C:\\docs\\a.dsq");
    // A path is stored as the five texts of its spec and not as one string, so both types can read
    // the same bytes.
    EXPECT_EQ(Written(path), kDocsSpec);
    FilePathC back;
    readFrom(back, kDocsSpec);
    EXPECT_EQ(back.GetText(), "C:\\docs\\a.dsq");
    // An absolute POSIX path is stored on the drive that is the root here.
    FilePathC posix("/home/u/a.dsq");
    FilePathC again;
    readFrom(again, Written(posix));
    EXPECT_EQ(again.GetText(), "C:\\home\\u\\a.dsq");
}

// Page records.

// L, values 1, 2, 5, 6, the rectangle, value 11, value 12 (u16).
ByteBuilder pageRecordHead(uint16_t length) {
    // Only the number L is written here; the caller must append the tail that fits it. The lengths
    // used below add up when counting from the rectangle: 16 + 4 + 2 = 22 bytes, and values 3 and
    // 4 make it 30.
    ByteBuilder b;
    b.u16(length).u32(0x10000).u32(0x20000).u32(5).u32(6);
    b.u32(0x00010000).u32(0x00020000).u32(0x02640000).u32(0x03180000);
    b.u32(11).u16(12);
    return b;
}

// Reads a record from the bytes; the byte that follows it.
uint8_t byteAfter(ObjectC& record, const ByteBuilder& bytes) {
    // Returning the next byte shows a record that read too little as well as one that read too
    // much.
    MemoryInputStreamC in(bytes.data().data(), static_cast<uint32_t>(bytes.size()));
    record.Read(in);
    return ReadU8(in);
}

TEST(PageRecord, ReadsRecordsOfOtherLengths) {
    PageRecordC shortest;
    // With L = 22 the record ends after value 12, so only the list count of zero follows and
    // values 3 and 4 need a substitute.
    readFrom(shortest, pageRecordHead(22).u16(0).data());
    EXPECT_EQ(shortest.deviceUnitX, 0x10000u);
    EXPECT_EQ(shortest.value3, 0x10000u);  // copies of values 1 and 2
    EXPECT_EQ(shortest.value4, 0x20000u);
    EXPECT_EQ(shortest.margin1, 5u);
    EXPECT_EQ(shortest.margin2, 6u);
    EXPECT_EQ(shortest.rect[3], 0x03180000u);
    EXPECT_EQ(shortest.value11, 11u);
    EXPECT_EQ(shortest.value12, 12u);

    // L = 34: values 3 and 4, then 4 bytes skipped; the next byte follows.
    PageRecordC record;
    EXPECT_EQ(byteAfter(record, pageRecordHead(34).u32(33).u32(44).u32(0xDEADBEEF).u16(0).u8(0x99)),
              0x99);
    EXPECT_EQ(record.value3, 33u);
    EXPECT_EQ(record.value4, 44u);

    // A list of two elements: one without a data chunk, one with a full data
    // reference and 5 bytes; all of it read, the fields as before.
    ByteBuilder list = pageRecordHead(30);
    // Values 3 and 4, then the number of list elements as 16 bits.
    list.u32(3).u32(4).u16(2);
    list.u16(1).u32(2).dataRef(0xFFFF).counted("");
    list.u16(1).u32(2).dataRef(7, 4, 0xC0FFEE, 5).counted("abcde");
    list.u8(0x77);
    PageRecordC withList;
    // The list leaves no trace in the fields checked here; the byte behind it is the proof that
    // both elements were consumed completely.
    EXPECT_EQ(byteAfter(withList, list), 0x77);
    EXPECT_EQ(withList.value3, 3u);
    EXPECT_EQ(withList.value12, 12u);
}

TEST(PageRecord, WritesLength30AndAnEmptyList) {
    // A new record is not all zero: the rectangle and value 12 have defaults of their own, and
    // these are written too.
    PageRecordC record;
    ByteBuilder expected;
    expected.u16(30);                          // L
    expected.u32(0).u32(0).u32(0).u32(0);      // values 1, 2, 5, 6
    expected.u32(0xE0000000).u32(0xE0000000);  // the rectangle
    expected.u32(0x3FFFFFFF).u32(0x3FFFFFFF);
    expected.u32(0).u16(1);  // values 11, 12
    expected.u32(0).u32(0);  // values 3, 4
    expected.u16(0);         // no list
    EXPECT_EQ(Written(record), expected.data());
    record.deviceUnitX = 0x8000;
    record.value3 = 7;
    PageRecordC back;
    // Two changed fields make sure that values and not just defaults survive writing and reading.
    readFrom(back, Written(record));
    EXPECT_EQ(back.deviceUnitX, 0x8000u);
    EXPECT_EQ(back.value3, 7u);
}

TEST(PageRecord, HostileRecords) {
    PageRecordC record;
    // One less than the shortest accepted length of 22, then zero. Both are refused although the
    // bytes of the head are all there.
    EXPECT_TRUE(failsAsInvalidFile([&] { readFrom(record, pageRecordHead(21).u16(0).data()); }));
    EXPECT_TRUE(failsAsInvalidFile([&] { readFrom(record, pageRecordHead(0).u16(0).data()); }));
    ByteBuilder full = pageRecordHead(30);
    // One list element with data lets the cuts also fall inside the list count, the data reference
    // and the text behind it.
    full.u32(3).u32(4).u16(1).u16(1).u32(2).dataRef(7, 4, 1, 5).counted("ab");
    expectEveryCutFails<PageRecordC>(full.data());
}

}  // namespace
}  // namespace dsq
