// The annotation file: byte layout of what the writer makes, the round trip
// of every type, the upgrades of older builds, hostile files, the private
// data of the callback, and saves that fail or run while others read.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/gdiobj.h>
#include <win/handlefile.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/file.h"
#include "engine/handle.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/store.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes instead of casting the pointer, because fields of the file can lie at odd
// offsets. There is no bounds check: at + 4 must not exceed the size.
uint32_t u32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Overwrites four bytes in place and never grows the vector, so at + 4 must lie within it.
void putU32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Gives each test a temporary folder of its own, so tests can use fixed file names and can check
// by listing the folder that a save left no extra file.
class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // six X characters.
        char pattern[] = "/tmp/mkpfileXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // One test takes write permission off the folder. Without giving it back, its files could
        // not be removed and rmdir would fail on a folder that is not empty.
        chmod(folder.c_str(), 0700);
        for (const std::string& n : names()) std::remove((folder + "/" + n).c_str());
        rmdir(folder.c_str());
    }
    std::string path(const char* name) const { return folder + "/" + name; }
    // Lists the entries in the order readdir gives, which is not sorted. Comparisons with a whole
    // list are reliable only while one file is expected.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    // A file that cannot be opened gives an empty vector, not an error.
    static Bytes contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void store(const std::string& name, const Bytes& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the bytes are on file before anyone opens it.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The bytes MKP_annotation_save writes for the annotation.
    Bytes saved(MKP_annotation_handle a) {
        // Each call overwrites the same saved.mkp. The file stays behind, so a test can open it by
        // name afterwards, up to the next call.
        const std::string name = path("saved.mkp");
        EXPECT_EQ(MKP_annotation_save(a, name.c_str(), nullptr, 0), MKP_SUCCESS);
        return contents(name);
    }
    // Opens bytes as a file: the handle or the error.
    MKP_error_code open(const Bytes& bytes) {
        // A positive result is a new annotation that the caller has to destroy. The bytes go to a
        // different name than saved() uses, so the two do not disturb each other.
        const std::string name = path("opened.mkp");
        store(name, bytes);
        return MKP_annotation_open(name.c_str(), nullptr, 0);
    }
    std::string folder;
};

TEST_F(FileTest, AnEmptyAnnotationWritesTheHeaderOnly) {
    mkptest::Owned a;
    ASSERT_EQ(MKP_annotation_lock_set(a, 0x1234), MKP_SUCCESS);
    const Bytes b = saved(a);
    ASSERT_EQ(b.size(), 256u);
    EXPECT_EQ(u32(b, 0), 256u);
    EXPECT_EQ(u32(b, 4), 0xD2A45F9Cu);
    EXPECT_EQ(u32(b, 8), 0x0001005Du);
    // Each section has three words in the header, 12 bytes apart: its count, its offset and its
    // size. With nothing in them all four sections start at 256, right behind the header.
    for (size_t count : {20, 32, 44, 56}) {
        EXPECT_EQ(u32(b, count), 0u) << count;
        EXPECT_EQ(u32(b, count + 4), 256u) << count;
        EXPECT_EQ(u32(b, count + 8), 0u) << count;
    }
    // The lock is stored low byte first: 0x34 at 68 and 0x12 at 69 give 0x1234.
    EXPECT_EQ(b[68] | b[69] << 8, 0x1234);
    for (size_t i = 70; i < 256; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST_F(FileTest, OneTextWritesOneStringAndOneFont) {
    mkptest::Owned a;
    ASSERT_EQ(MKP_object_text_set_next(a, "abc"), MKP_SUCCESS);
    const MKP_indirect_block box = mkptest::corners(MKP_OBJECT_TEXT, 10, 10, 400, 60);
    const MKP_error_code id = MKP_object_create_indirect(a, &box);
    ASSERT_GE(id, 0);
    // The record length is taken from the store, and the sum below fixes it at 64: 256 + 4 + 64 +
    // 10 + 64 = 398.
    const uint32_t length = MKP_store_record_length(a.block(), uint32_t(id));
    const Bytes b = saved(a);
    ASSERT_EQ(b.size(), 398u);
    EXPECT_EQ(256 + 4 + length + 10 + 64, 398u);
    EXPECT_EQ(u32(b, 20), 1u);
    // The section's size counts the record alone, although a four-byte id stands in front of it in
    // the file.
    EXPECT_EQ(u32(b, 28), length);
    EXPECT_EQ(u32(b, 256), uint32_t(id));
    // The strings follow the last record directly: 256 + 4 + 64 = 324.
    const size_t strings = u32(b, 36);
    EXPECT_EQ(strings, 256 + 4 + length);
    EXPECT_EQ(u32(b, 32), 1u);
    EXPECT_EQ(u32(b, 40), 6u);  // n + 2, though the entry takes n + 6
    const uint8_t* rec = b.data() + 260;
    // The entry starts with a two-byte id, which must match the one in the text record, since that
    // is how the record finds its string.
    EXPECT_EQ(b[strings] | b[strings + 1] << 8, int(MKP_rec_get<uint32_t>(rec, text::kStringId)));
    // The length counts the closing NUL: three letters and one make 4. With two bytes of id and
    // four of length the entry takes 10, so the fonts start at 334.
    EXPECT_EQ(u32(b, strings + 2), 4u);
    EXPECT_EQ(std::memcmp(b.data() + strings + 6, "abc", 4), 0);
    EXPECT_EQ(u32(b, 44), 1u);
    EXPECT_EQ(u32(b, 48), strings + 10);
    EXPECT_EQ(u32(b, 52), 64u);
    // Without bitmaps the offset still points to where they would start, which is the end of the
    // file.
    EXPECT_EQ(u32(b, 60), 398u);
    EXPECT_EQ(u32(b, 56), 0u);
}

TEST_F(FileTest, BitmapsAreWrittenOnceWithTheTableOfTheirDepth) {
    mkptest::Owned a;
    mkptest::addEveryType(a, true);
    const Bytes b = saved(a);
    ASSERT_EQ(u32(b, 56), 2u);  // the shared bitmap once
    size_t at = u32(b, 60);
    std::vector<uint32_t> depths;
    // Walks the entries by computed sizes, as an entry does not state its own. A wrong table or
    // row size would put the next header in the wrong place.
    for (int i = 0; i < 2; ++i) {
        BITMAPINFOHEADER h;
        // Two bytes precede the 40-byte header, so it is not aligned and has to be copied out.
        // Together they make the 42 added below.
        std::memcpy(&h, b.data() + at + 2, 40);
        depths.push_back(h.biBitCount);
        // An 8-bit bitmap has 256 colours of four bytes each, 1024 in all; one of 24 bits has no
        // table.
        const size_t table = h.biBitCount == 8 ? 1024 : 0;
        const size_t bits = DibRowBytes(h.biWidth, h.biBitCount) * size_t(h.biHeight);
        EXPECT_EQ(h.biSize, 40u);
        at += 42 + table + bits;
    }
    EXPECT_EQ(depths, (std::vector<uint32_t>{24, 8}));
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(u32(b, 64), b.size() - u32(b, 60));
}

// What a reader must restore: every record with its id in drawing order,
// the current lock, and the pixels.
struct Snapshot {
    // The order of the pairs counts in the comparison, so two annotations with the same objects
    // stacked differently are not equal.
    std::vector<std::pair<uint32_t, Bytes>> records;
    uint16_t lock = 0;
    mkptest::Pixels pixels;
    bool operator==(const Snapshot&) const = default;
};

// Takes a full copy, so the result stays usable after the annotation is destroyed. Both sides of a
// comparison are walked in the same direction, from the last object back to the first.
Snapshot snapshotOf(MKP_annotation_handle a) {
    Snapshot s;
    Annotation* ann = MKP_annotation_block(a);
    MKP_list_iterator it{};
    uint32_t id = 0;
    for (int more = MKP_store_last(ann, &it, &id); more; more = MKP_store_previous(ann, &it, &id)) {
        const uint8_t* r = MKP_store_record(ann, id);
        s.records.emplace_back(id, Bytes(r, r + MKP_rec_length(r)));
    }
    s.lock = ann->current_lock;
    // Records refer to strings by id, so equal records do not prove that the text came back.
    // Painting brings in what the records refer to.
    mkptest::MemoryCanvas canvas(400, 320);
    MKP_store_paint_all(ann, canvas);
    s.pixels = mkptest::snapshot(canvas);
    return s;
}

TEST_F(FileTest, EveryTypeComesBackAsItWasSaved) {
    mkptest::Owned a;
    mkptest::addEveryType(a, true);
    const Bytes first = saved(a);
    const MKP_error_code opened = MKP_annotation_open(path("saved.mkp").c_str(), nullptr, 0);
    ASSERT_GT(opened, 0);
    // Owned starts with an annotation of its own. That one is destroyed before the opened handle
    // takes its place, as its handle would otherwise be lost.
    mkptest::Owned b;
    ::MKP_annotation_destroy(b.handle);
    b.handle = MKP_annotation_handle(opened);
    EXPECT_EQ(snapshotOf(b), snapshotOf(a));
    const Bytes second = saved(b);
    // Up to the bitmaps the same bytes; the 8-bit bitmap comes back at the
    // screen's depth with the same pixels.
    const size_t bitmaps = u32(first, 60);
    // Checked with ASSERT because the offset is used to slice both files below.
    ASSERT_EQ(u32(second, 60), bitmaps);
    // The twelve bytes from 56 to 67 are left out: they describe the bitmap section, whose size
    // changes when the 8-bit bitmap is written at another depth.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 56), Bytes(second.begin(), second.begin() + 56));
    EXPECT_EQ(Bytes(first.begin() + 68, first.begin() + ptrdiff_t(bitmaps)),
              Bytes(second.begin() + 68, second.begin() + ptrdiff_t(bitmaps)));
    // A row of 24 pixels at 24 bits is 72 bytes, already a multiple of four. Sixteen rows are
    // 1152, and with the 42 bytes in front the entry takes 1194.
    const size_t shared = 42 + DibRowBytes(24, 24) * 16;
    EXPECT_EQ(
        Bytes(first.begin() + ptrdiff_t(bitmaps), first.begin() + ptrdiff_t(bitmaps + shared)),
        Bytes(second.begin() + ptrdiff_t(bitmaps), second.begin() + ptrdiff_t(bitmaps + shared)));

    // Without a bitmap of another depth the files are the same bytes.
    mkptest::Owned c;
    mkptest::addEveryType(c, false);
    const Bytes third = saved(c);
    const MKP_error_code again = open(third);
    ASSERT_GT(again, 0);
    EXPECT_EQ(saved(MKP_annotation_handle(again)), third);
    ::MKP_annotation_destroy(MKP_annotation_handle(again));
}

TEST_F(FileTest, OlderBuildsAreUpgradedWhileRead) {
    mkptest::Owned a;
    // Set before the objects are made, because it applies to arrows created afterwards. The size
    // 25 differs from the 10 that an upgrade puts in, so the two can be told apart.
    ASSERT_EQ(MKP_object_arrow_set_next(a, 25, 1), MKP_SUCCESS);
    mkptest::addEveryType(a, false);
    const Bytes current = saved(a);
    struct Case {
        uint8_t build;
        uint16_t arrowHead;  // of every Arrow
        bool buttonCleared;  // font id and shape 0
        bool locksCleared;   // every lock and tag 0
    } cases[] = {{93, 25, false, false},
                 {31, 25, false, false},
                 {30, 25, false, true},
                 {13, 10, false, true},
                 {7, 10, true, true}};
    // Builds 31 and 30 pin the exact limit for clearing locks and tags. For arrows the table only
    // shows that the change falls between 30 and 13, and for buttons between 13 and 7.
    for (const Case& c : cases) {
        Bytes file = current;
        // The low byte of the version word is the build. The first case writes the 93 that is
        // already there and so reads an unchanged file.
        file[8] = c.build;
        const MKP_error_code h = open(file);
        ASSERT_GT(h, 0) << int(c.build);
        Annotation* ann = MKP_annotation_block(MKP_annotation_handle(h));
        MKP_list_iterator it{};
        uint32_t id = 0;
        for (int more = MKP_store_first(ann, &it, &id); more;
             more = MKP_store_next(ann, &it, &id)) {
            const uint8_t* r = MKP_store_record(ann, id);
            if (MKP_rec_code(r) == MKP_OBJECT_ARROW) {
                EXPECT_EQ(MKP_rec_get<uint16_t>(r, arrow::kHeadSize), c.arrowHead) << int(c.build);
            }
            if (MKP_rec_code(r) == MKP_OBJECT_BUTTON) {
                // Cleared means that both fields are 0. Where no upgrade is expected, one field
                // that is not 0 is enough.
                EXPECT_EQ(MKP_rec_get<uint16_t>(r, 34) == 0 && MKP_rec_get<uint16_t>(r, 36) == 0,
                          c.buttonCleared)
                    << int(c.build);
            }
            // For the builds that keep them, this needs each object of addEveryType to carry a
            // lock or a tag other than 0, or the check could not tell kept from cleared.
            EXPECT_EQ(MKP_rec_lock(r) == 0 && MKP_rec_get<uint32_t>(r, kOffTag) == 0,
                      c.locksCleared)
                << int(c.build);
        }
        ::MKP_annotation_destroy(MKP_annotation_handle(h));
    }
    // Another minor version is read as it stands.
    Bytes other = current;
    // Under minor version 0, build 7 gets all the upgrades. With the minor byte at 1 none of them
    // may run, so the records must equal the originals.
    other[8] = 7;
    other[9] = 1;
    const MKP_error_code h = open(other);
    ASSERT_GT(h, 0);
    EXPECT_EQ(snapshotOf(MKP_annotation_handle(h)).records, snapshotOf(a).records);
    ::MKP_annotation_destroy(MKP_annotation_handle(h));
}

// Offsets into the file of addEveryType(false) for the hostile cases.
struct Layout {
    size_t firstRecord, strings, fonts, bitmaps;
};

TEST_F(FileTest, HostileFilesAreRefusedWithNothingLeftBehind) {
    mkptest::Owned a;
    mkptest::addEveryType(a, false);
    const Bytes good = saved(a);
    // The offsets come from the header of the good file, so the edits still hit their fields if
    // addEveryType changes. In a bitmap entry the fields lie two bytes behind their place in the
    // header: the width at 6, the height at 10, the planes at 14 and the bit count at 16.
    const Layout at{256, u32(good, 36), u32(good, 48), u32(good, 60)};
    const uint32_t firstLength = u32(good, 260);
    using Edit = std::function<void(Bytes&)>;
    auto u16at = [](Bytes& b, size_t i, uint16_t v) { std::memcpy(b.data() + i, &v, 2); };
    struct Case {
        const char* what;
        Edit edit;
        MKP_error_code expected;
    } cases[] = {
        {"shorter than its header", [](Bytes& b) { b.erase(b.begin() + 255, b.end()); },
         MKP_ERR_FILE_READ},
        {"a wrong magic", [](Bytes& b) { b[4] ^= 1; }, MKP_ERR_FILE_INVALID},
        {"a record length below 14", [&](Bytes& b) { putU32(b, 260, 13); }, MKP_ERR_FILE_INVALID},
        {"a record length beyond the file", [&](Bytes& b) { putU32(b, 260, uint32_t(b.size())); },
         MKP_ERR_FILE_INVALID},
        {"a record length not its type's",
         [&](Bytes& b) {
             // Four zero bytes are inserted as well, so the next id still follows the longer
             // record directly and the length is what does not suit the type.
             putU32(b, 260, firstLength + 4);
             b.insert(b.begin() + ptrdiff_t(260 + firstLength), 4, 0);
         },
         MKP_ERR_FILE_INVALID},
        {"an object count the file cannot hold", [](Bytes& b) { putU32(b, 20, 0x10000000); },
         MKP_ERR_FILE_INVALID},
        {"a string count the file cannot hold", [](Bytes& b) { putU32(b, 32, 0xFFFFFFFF); },
         MKP_ERR_FILE_INVALID},
        {"a font count the file cannot hold", [](Bytes& b) { putU32(b, 44, 0x7FFFFFF); },
         MKP_ERR_FILE_INVALID},
        {"a bitmap count the file cannot hold", [](Bytes& b) { putU32(b, 56, 0x1000000); },
         MKP_ERR_FILE_INVALID},
        {"a string with n = 0", [&](Bytes& b) { putU32(b, at.strings + 2, 0); },
         MKP_ERR_FILE_INVALID},
        {"a string beyond the file", [&](Bytes& b) { putU32(b, at.strings + 2, 0x7FFFFFF0); },
         MKP_ERR_FILE_INVALID},
        {"a string without its NUL",
         [&](Bytes& b) { b[at.strings + 6 + u32(b, at.strings + 2) - 1] = 'x'; },
         MKP_ERR_FILE_INVALID},
        {"a face name without a NUL",
         [&](Bytes& b) { std::memset(b.data() + at.fonts + 32, 'F', 32); }, MKP_ERR_FILE_INVALID},
        {"a bitmap header size of 12", [&](Bytes& b) { putU32(b, at.bitmaps + 2, 12); },
         MKP_ERR_FILE_INVALID},
        {"two planes", [&](Bytes& b) { u16at(b, at.bitmaps + 14, 2); }, MKP_ERR_FILE_INVALID},
        {"a bit count of 7", [&](Bytes& b) { u16at(b, at.bitmaps + 16, 7); }, MKP_ERR_FILE_INVALID},
        {"a width of 0", [&](Bytes& b) { putU32(b, at.bitmaps + 6, 0); }, MKP_ERR_FILE_INVALID},
        {"a negative height", [&](Bytes& b) { putU32(b, at.bitmaps + 10, uint32_t(-16)); },
         MKP_ERR_FILE_INVALID},
        {"a row size that overflows", [&](Bytes& b) { putU32(b, at.bitmaps + 6, 0x7FFFFFFF); },
         MKP_ERR_FILE_INVALID},
        {"bits beyond the file", [](Bytes& b) { b.pop_back(); }, MKP_ERR_FILE_INVALID},
        {"two objects with one id",
         [&](Bytes& b) { putU32(b, 256 + 4 + firstLength, u32(b, 256)); }, MKP_ERR_FILE_INVALID},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so its error comes from one change and not from what an
        // earlier case left.
        Bytes file = good;
        c.edit(file);
        EXPECT_EQ(open(file), c.expected) << c.what;
    }
    // No annotation was left: a new one takes the next handle slot.
    mkptest::Owned probe;
    EXPECT_GT(int32_t(probe.handle), 0);
}

TEST_F(FileTest, FontsOfAnyHeightAndWidthPaint) {
    mkptest::Owned a;
    mkptest::addEveryType(a, false);
    const Bytes good = saved(a);
    const size_t fonts = u32(good, 48);
    // The largest and the smallest 32-bit integer, and -1048576. The smallest has no positive
    // counterpart in 32 bits, so code that negates a height meets its edge case here.
    for (uint32_t value : {0x7FFFFFFFu, 0x80000000u, 0xFFF00000u}) {
        for (size_t field : {4, 8}) {  // height, width
            Bytes file = good;
            // Changes each font in the file, so whichever one an object uses has the extreme
            // value.
            for (uint32_t i = 0; i < u32(good, 44); ++i)
                putU32(file, fonts + 64 * i + field, value);
            const MKP_error_code h = open(file);
            ASSERT_GT(h, 0);
            // The result is dropped: the painting inside is the test, and it passes by coming
            // back.
            snapshotOf(MKP_annotation_handle(h));
            ::MKP_annotation_destroy(MKP_annotation_handle(h));
        }
    }
}

TEST_F(FileTest, AUserDefinedObjectCannotBeReadBack) {
    mkptest::Owned a;
    MKP_user_object_type type{};
    type.code = MKP_OBJECT_USER_FIRST;
    // The type is registered with this annotation, while opening a file makes a new one that does
    // not know the code.
    ASSERT_EQ(MKP_annotation_user_object_add(a, &type), MKP_SUCCESS);
    uint8_t block[30] = {};
    MKP_rec_header(block, sizeof block, MKP_OBJECT_USER_FIRST, 0);
    ASSERT_GE(MKP_object_create_indirect(a, block), 0);
    EXPECT_EQ(open(saved(a)), MKP_ERR_OBJECT_CODE_INVALID);
}

struct Private {
    // No file position is negative, so -1 shows that the callback never ran.
    LONG position = -1;
    char text[8] = {};
};

// The callbacks find their context through a table: the user value is 32
// bits.
Private* privates[2];
void savePrivate(int32_t file, uint32_t user) {
    // Moving by 0 from the current position changes nothing and returns where the file stands.
    privates[user]->position = _llseek(file, 0, 1);
    // Eight bytes: seven letters and the NUL, which the reader needs to compare the text as a
    // string.
    _lwrite(file, "private", 8);
}
void openPrivate(int32_t file, uint32_t user) {
    privates[user]->position = _llseek(file, 0, 1);
    _lread(file, privates[user]->text, 8);
}

TEST_F(FileTest, PrivateDataOfTheSaveIsFoundByTheOpen) {
    mkptest::Owned a;
    mkptest::addEveryType(a, true);
    Private wrote, read;
    privates[0] = &wrote;
    privates[1] = &read;
    const std::string name = path("private.mkp");
    ASSERT_EQ(MKP_annotation_save(a, name.c_str(), savePrivate, 0), MKP_SUCCESS);
    const Bytes file = contents(name);
    // The private bytes are the last in the file, so the callback was called with the file
    // standing at the end of the annotation's own data.
    EXPECT_EQ(size_t(wrote.position) + 8, file.size());
    const MKP_error_code h = MKP_annotation_open(name.c_str(), openPrivate, 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(read.position, wrote.position);
    EXPECT_STREQ(read.text, "private");
    ::MKP_annotation_destroy(MKP_annotation_handle(h));
}

TEST_F(FileTest, AnOpenFileIsWrittenAndReadWhereItStands) {
    mkptest::Owned a;
    mkptest::addEveryType(a, true);
    const std::string name = path("fd.mkp");
    OFSTRUCT of{};
    HFILE f = OpenFile(name.c_str(), &of, OF_CREATE | OF_READWRITE);
    ASSERT_NE(f, HFILE_ERROR);
    // Puts the annotation at 4 instead of 0, so code that assumes it starts the file would fail.
    ASSERT_EQ(_lwrite(f, "lead", 4), 4u);
    ASSERT_EQ(MKP_annotation_save_fd(a, f, nullptr, 0), MKP_SUCCESS);
    // The save leaves the file just behind the header, at 260, and not at the end of what it
    // wrote. To append, a caller has to seek to the end first, as the next line does.
    EXPECT_EQ(_llseek(f, 0, 1), 4 + 256);
    const LONG end = _llseek(f, 0, 2);
    ASSERT_EQ(_lwrite(f, "tail", 4), 4u);
    ASSERT_EQ(_llseek(f, 4, 0), 4);
    const MKP_error_code h = MKP_annotation_open_fd(f, nullptr, 0);
    ASSERT_GT(h, 0);
    // The open stops at the end of the annotation's data and leaves the tail unread, so a caller
    // can go on reading from there.
    EXPECT_EQ(_llseek(f, 0, 1), end);
    EXPECT_EQ(snapshotOf(MKP_annotation_handle(h)), snapshotOf(a));
    ::MKP_annotation_destroy(MKP_annotation_handle(h));
    EXPECT_EQ(MKP_annotation_save_fd(a, 0x7FFF, nullptr, 0), MKP_ERR_FILE_HANDLE_INVALID);
    EXPECT_EQ(MKP_annotation_open_fd(0x7FFF, nullptr, 0), MKP_ERR_FILE_HANDLE_INVALID);
    _lclose(f);
}

TEST_F(FileTest, AFailingSaveKeepsThePreviousFile) {
    mkptest::Owned old;
    ASSERT_EQ(MKP_object_text_set_next(old, "the old one"), MKP_SUCCESS);
    const MKP_indirect_block box = mkptest::corners(MKP_OBJECT_TEXT, 10, 10, 300, 60);
    ASSERT_GE(MKP_object_create_indirect(old, &box), 0);
    const std::string name = path("kept.mkp");
    ASSERT_EQ(MKP_annotation_save(old, name.c_str(), nullptr, 0), MKP_SUCCESS);
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    const Bytes before = contents(name);

    mkptest::Owned a;
    mkptest::addEveryType(a, false);
    const size_t full = saved(a).size();
    // Removed so that kept.mkp is the only name in the folder, which the loop checks after each
    // failure.
    std::remove(path("saved.mkp").c_str());
    // Tries each limit from 0 to 300, which covers the header and the start of the first record,
    // and then steps by 97 to keep the number of processes down.
    for (size_t k = 0; k < full; k += (k < 300 ? 1 : 97)) {
        // The limit applies to a whole process and its hard part cannot be raised again without
        // privilege, so each try runs in a child and the test itself can still write.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writing past the limit raises this signal, which by default ends the process.
            // Ignored, it lets the write fail with an error that the save has to handle.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(k), rlim_t(k)};
            setrlimit(RLIMIT_FSIZE, &limit);
            // An exit status keeps eight bits, so the negative code is turned around: -15 arrives
            // as 15. _exit leaves out the exit handlers inherited from the test program.
            _exit(-MKP_annotation_save(a, name.c_str(), nullptr, 0));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 15) << k;
        EXPECT_EQ(contents(name), before) << k;
        // Catches a partly written file left under another name.
        EXPECT_EQ(names(), std::vector<std::string>{"kept.mkp"}) << k;
    }
    // A save that succeeds keeps the permissions.
    ASSERT_EQ(MKP_annotation_save(a, name.c_str(), nullptr, 0), MKP_SUCCESS);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(contents(name).size(), full);
}

TEST_F(FileTest, AFolderWithoutWritePermissionChangesNothing) {
    mkptest::Owned a;
    const std::string name = path("locked.mkp");
    ASSERT_EQ(MKP_annotation_save(a, name.c_str(), nullptr, 0), MKP_SUCCESS);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Added after the first save, so a save that got through would make the file longer than the
    // 256 bytes checked below.
    mkptest::addEveryType(a, false);
    // Permissions do not bind root: the save then runs as another user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If write access is still granted, the child gives up its user id first. Should that fail
        // it exits with 100, so the test fails instead of passing for the wrong reason.
        if (access(folder.c_str(), W_OK) == 0 && setuid(65534) != 0) _exit(100);
        _exit(-MKP_annotation_save(a, name.c_str(), nullptr, 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), -MKP_ERR_FILE_CREATION);
    EXPECT_EQ(contents(name).size(), 256u);
    EXPECT_EQ(names(), std::vector<std::string>{"locked.mkp"});
}

// A reader during a save: the callback runs while the new file is made.
std::string readDuringSave;
MKP_error_code readWhileSaving = 0;
// Writes no private data. It opens the target by name in the middle of the save and keeps the
// result for the test, which destroys it.
void openMeanwhile(int32_t, uint32_t) {
    readWhileSaving = MKP_annotation_open(readDuringSave.c_str(), nullptr, 0);
}

TEST_F(FileTest, AReaderDuringASaveGetsTheOldFile) {
    mkptest::Owned empty;
    readDuringSave = path("shared.mkp");
    ASSERT_EQ(MKP_annotation_save(empty, readDuringSave.c_str(), nullptr, 0), MKP_SUCCESS);
    mkptest::Owned a;
    mkptest::addEveryType(a, false);
    ASSERT_EQ(MKP_annotation_save(a, readDuringSave.c_str(), openMeanwhile, 0), MKP_SUCCESS);
    ASSERT_GT(readWhileSaving, 0);
    // No records means that the name still led to the earlier, empty file when the callback ran,
    // so the new one takes over the name only later.
    EXPECT_TRUE(snapshotOf(MKP_annotation_handle(readWhileSaving)).records.empty());
    ::MKP_annotation_destroy(MKP_annotation_handle(readWhileSaving));
    const MKP_error_code after = MKP_annotation_open(readDuringSave.c_str(), nullptr, 0);
    ASSERT_GT(after, 0);
    EXPECT_EQ(snapshotOf(MKP_annotation_handle(after)), snapshotOf(a));
    ::MKP_annotation_destroy(MKP_annotation_handle(after));
    // A file that does not exist gives the open error, apart from the read error of one that is
    // too short.
    EXPECT_EQ(MKP_annotation_open(path("missing.mkp").c_str(), nullptr, 0), MKP_ERR_FILE_OPEN);
}

}  // namespace
