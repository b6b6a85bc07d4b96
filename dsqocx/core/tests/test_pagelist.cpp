// The document record and the page list read from written containers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/model/pagelist.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/documentwriter.h"
#include "core/testsupport/memoryfile.h"
#include "fonts/docfontlist.h"

namespace dsq {
namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::ByteBuilder;
using testsupport::MemoryFileC;
using testsupport::TestDocument;
using testsupport::TestPage;

constexpr uint32_t kSignatures[] = {kDocumentSignature, kDocumentSignature2};

// A container and page list opened on the bytes.
struct Opened {
    // Only stores the bytes. Opening is a separate step so that a test can alter the file first,
    // and so that an exception from it leaves a complete object to inspect or destroy.
    explicit Opened(Bytes bytes) : file(std::move(bytes)) {}
    void open() {
        // The position is set explicitly because the container is opened from wherever the file
        // stands.
        file.Seek(0, 0);
        container.Open(&file, kSignatures, 2);
        list.ReadFromContainer(container);
    }
    // Declared first and therefore destroyed last: the container is given a pointer to this file,
    // and the list reads through the container.
    MemoryFileC file;
    ChunkContainerC container;
    DocPageListC list;
};

// True only for a CFileException whose cause is invalidFile. A successful open or another cause
// gives false, and an exception of another type passes through to the test.
bool opensInvalid(Bytes bytes) {
    Opened o(std::move(bytes));
    try {
        o.open();
    } catch (const CFileException& e) {
        return e.m_cause == CFileException::invalidFile;
    }
    return false;
}

TEST(PageList, ReadsTheWrittenDocumentInBothCodings) {
    for (int16_t coding : {0, 2}) {
        SCOPED_TRACE(coding);
        Opened o(testsupport::DocumentBytes(testsupport::ThreePageDocument(coding)));
        ASSERT_NO_THROW(o.open());
        ASSERT_EQ(o.list.PageCount(), 3);
        const int32_t sizes[3][2] = {{612, 792}, {612, 792}, {792, 612}};
        const char* labels[3] = {"i", "ii", nullptr};
        const int32_t places[3] = {0, 1, 0};
        // Text starts run on across chunks while places begin again: page 2 is the first of its
        // chunk, with place 0, yet its text starts at 16.
        const uint32_t starts[3] = {0, 10, 16};
        for (int32_t i = 0; i < 3; ++i) {
            DocPageC* p = o.list.GetPage(i);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->document, &o.list);
            EXPECT_EQ(p->pageIndex, i);
            EXPECT_EQ(p->width, sizes[i][0] << 16);
            EXPECT_EQ(p->height, sizes[i][1] << 16);
            // A null entry stands for a page whose record has no label. Its label text is not
            // compared, only the flag that says where it came from.
            EXPECT_EQ(p->labelFromFile, labels[i] != nullptr);
            if (labels[i] != nullptr) {
                EXPECT_EQ(p->label, labels[i]);
            }
            // Reading the list brings in the page entries alone. Content and text stay in their
            // chunks until someone asks for them.
            EXPECT_FALSE(p->contentLoaded);
            EXPECT_EQ(p->placeInChunk, places[i]);
            EXPECT_EQ(p->text.positionInChunk, places[i]);
            EXPECT_EQ(p->text.start, starts[i]);
            EXPECT_FALSE(p->text.loaded);
        }
        EXPECT_EQ(o.list.GetPage(2)->contentChunk, 6);
        EXPECT_EQ(o.list.GetPage(2)->text.chunkIndex, 3);
        for (int32_t t = 0; t < kDocumentTables; ++t) {
            ASSERT_NE(o.list.GetReadTable(t), nullptr);
            EXPECT_NE(o.list.GetReadTable(t)->file, nullptr);
            // A document that was only opened has read tables and no write tables, so callers must
            // not assume that both exist.
            EXPECT_EQ(o.list.GetWriteTable(t), nullptr);
        }
        EXPECT_EQ(o.list.GetReadTable(0)->bufferSize, 0u);
        EXPECT_EQ(o.list.GetReadTable(1)->bufferSize, 512u);
        EXPECT_EQ(o.list.GetFonts().resourceContainer, o.list.GetReadTable(2));
        // After the release the list no longer refers to the container or its tables. Anything
        // still needed from them has to be fetched earlier.
        o.list.Release(0);
        EXPECT_EQ(o.list.container, nullptr);
        EXPECT_EQ(o.list.GetReadTable(0), nullptr);
    }
}

TEST(PageList, DocumentRecordVariants) {
    {
        TestDocument d = testsupport::ThreePageDocument();
        // Extra bytes in the skipped part and a different end mark must not shift or stop the
        // reading of the pages.
        d.skipped = {1, 2, 3, 4, 5};
        d.endMark = 0x1234;
        Opened o(testsupport::DocumentBytes(d));
        ASSERT_NO_THROW(o.open());
        EXPECT_EQ(o.list.PageCount(), 3);
        EXPECT_EQ(o.list.GetPage(1)->label, "ii");
    }
    {
        TestDocument d;
        Opened o(testsupport::DocumentBytes(d));
        ASSERT_NO_THROW(o.open());
        EXPECT_EQ(o.list.PageCount(), 0);
        EXPECT_EQ(o.list.GetPage(0), nullptr);
    }
    {
        TestDocument d = testsupport::ThreePageDocument();
        // With two tables recorded, the table objects from index 2 on still exist but have no
        // file. Callers have to test the file and not just the table pointer.
        d.tableCount = 2;
        Opened o(testsupport::DocumentBytes(d));
        ASSERT_NO_THROW(o.open());
        EXPECT_NE(o.list.GetReadTable(1)->file, nullptr);
        for (int32_t t = 2; t < kDocumentTables; ++t)
            EXPECT_EQ(o.list.GetReadTable(t)->file, nullptr);
    }
}

TEST(PageList, BadDocumentsAreInvalidFiles) {
    Bytes good = testsupport::DocumentBytes(testsupport::ThreePageDocument(0));
    Bytes signature = good;
    // Exclusive-or with 0xFF changes the byte whatever its value was.
    signature[0] ^= 0xFF;
    EXPECT_TRUE(opensInvalid(signature));

    {
        // The directory cut short.
        Opened o(good);
        // The cut has to come between construction and opening, so opensInvalid cannot be used
        // here. This check also accepts a CFileException with whatever cause.
        o.file.CutAfter(good.size() - 2);
        bool invalid = false;
        try {
            o.open();
        } catch (const CFileException&) {
            invalid = true;
        }
        EXPECT_TRUE(invalid);
    }
    // A chunk 0 that ends after any of its bytes (its length recorded in
    // the directory): a document record cut short.
    const size_t recordSize =
        testsupport::DocumentRecordBytes(testsupport::ThreePageDocument(0)).size();
    // The cuts run from 0 to recordSize - 2, so a record of 10 bytes would be tried with 0 to 8.
    // Losing the last byte alone is not part of the test. Writing k + 1 on the left avoids an
    // unsigned subtraction that would wrap for a size of 0.
    for (size_t k = 0; k + 1 < recordSize; ++k) {
        // Built anew in each pass, because the resize below shortens the chunk for good.
        auto layout = testsupport::DocumentLayout(testsupport::ThreePageDocument(0));
        layout.entrySize = 8;
        layout.chunks[0].bytes.resize(k);
        ASSERT_TRUE(opensInvalid(testsupport::ContainerBytes(layout))) << k;
    }
}

TEST(PageList, PlacesCountEarlierPagesOfTheSameChunk) {
    struct Case {
        std::vector<int32_t> chunks;
        std::vector<int32_t> places;
    };
    // A page without a chunk, marked -1, gets the place -1 and does not disturb the counting: in
    // {0, -1, 0, 1} the second page of chunk 0 still gets place 1. Chunk numbers may have gaps and
    // need not begin at 0.
    const Case cases[] = {
        {{0, 0, 1, 1, 1}, {0, 1, 0, 1, 2}},
        {{0, 0, 2, 2}, {0, 1, 0, 1}},
        {{0, -1, 0, 1}, {0, -1, 1, 0}},
        {{3, 3, 3}, {0, 1, 2}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlacesInChunks(c.chunks), c.places);

    // The same rule through a written document, for content and text alike. The last page returns
    // to chunk 0 after pages of other chunks and gets place 2, because two earlier pages lie
    // there.
    TestDocument d;
    for (int16_t chunk : {0, 0, 2, 2, -1, 0})
        d.pages.push_back(testsupport::MakeTestPage(10, 10, "x", chunk, chunk, "ab"));
    Opened o(testsupport::DocumentBytes(d));
    ASSERT_NO_THROW(o.open());
    const int32_t expected[] = {0, 1, 0, 1, -1, 2};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(o.list.GetPage(i)->placeInChunk, expected[i]);
        EXPECT_EQ(o.list.GetPage(i)->text.positionInChunk, expected[i]);
    }
}

// An entry followed by a page record and a text descriptor.
Bytes entry(uint16_t length, const Bytes& afterChunk) {
    ByteBuilder b;
    // The fixed part is 2 + 4 + 4 + 2 = 12 bytes: the length, width 100.0, height 200.0 and
    // content chunk 4. The length counts itself, so 12 means that nothing follows the chunk
    // number.
    b.u16(length).i32(100 << 16).i32(200 << 16).i16(4).bytes(afterChunk);
    DocPageC blank;
    b.bytes(testsupport::Written(blank.pageRecord));
    // The text descriptor is built the same way: its own length 12, then start 7, text length 3
    // and chunk 1.
    b.u16(12).u32(7).u32(3).u16(1);
    return b.data();
}

TEST(PageEntry, Forms) {
    {
        DocPageC p;
        // The shortest entry has neither the flag byte nor a label. The page then gets textHint
        // set, wideText clear and an empty label.
        Bytes bytes = entry(12, {});
        MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in.SetShortReadInvalid(true);
        p.ReadEntry(in);
        EXPECT_TRUE(p.textHint);
        EXPECT_FALSE(p.wideText);
        EXPECT_TRUE(p.label.empty());
        EXPECT_EQ(p.contentChunk, 4);
        EXPECT_EQ(p.text.start, 7u);
        EXPECT_EQ(p.text.length, 3);
        EXPECT_EQ(p.text.chunkIndex, 1);
    }
    {
        DocPageC p;
        ByteBuilder after;
        // Eight bytes follow the fixed part: a flag byte, the label length, three characters and
        // two bytes the reader does not know, which makes 12 + 1 + 2 + 3 + 2 = 20. The text length
        // of 3 checked below is found only if the reader uses the entry length to skip the last
        // two.
        after.u8(3).u16(3).text("abc").u16(0xEEEE);
        Bytes bytes = entry(20, after.data());
        MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in.SetShortReadInvalid(true);
        p.ReadEntry(in);
        EXPECT_FALSE(p.textHint);
        EXPECT_TRUE(p.wideText);
        EXPECT_EQ(p.label, "abc");
        EXPECT_EQ(p.text.length, 3);
    }
    // Lengths below 12, and labels longer than the length leaves room for.
    const std::pair<uint16_t, Bytes> invalid[] = {
        {11, {}},
        {14, {0, 3}},
        {16, ByteBuilder().u8(0).u16(3).text("abc").data()},
    };
    // 11 is one less than the fixed part. 14 leaves a single byte for the two-byte label length.
    // 16 leaves one byte for a label of three characters, which would need a length of 18.
    for (const auto& [length, after] : invalid) {
        DocPageC p;
        Bytes bytes = entry(length, after);
        MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in.SetShortReadInvalid(true);
        EXPECT_THROW(p.ReadEntry(in), CFileException) << length;
    }
    {
        // A text descriptor shorter than 12.
        DocPageC p;
        Bytes bytes = entry(12, {});
        // The descriptor is the last 12 bytes, so this is the low byte of its little-endian
        // length, turned from 12 into 11.
        bytes[bytes.size() - 12] = 11;
        MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in.SetShortReadInvalid(true);
        EXPECT_THROW(p.ReadEntry(in), CFileException);
    }
}

TEST(PageEntry, MadeLabelsAreFivePrintableCharactersAndADot) {
    for (int i = 0; i < 4; ++i) {
        DocPageC p(i);
        // The page has no label yet, so this call makes one. It is not marked as coming from a
        // file.
        const std::string& label = p.GetLabel();
        ASSERT_EQ(label.size(), 6u);
        EXPECT_EQ(label[5], '.');
        // Compared as unsigned, since a character of 0x80 or more would be negative where char is
        // signed.
        for (int k = 0; k < 5; ++k) EXPECT_GE(static_cast<uint8_t>(label[k]), 32);
        EXPECT_FALSE(p.labelFromFile);
    }
}

TEST(PageList, WrittenRecordReadsBackTheSame) {
    Opened o(testsupport::DocumentBytes(testsupport::ThreePageDocument()));
    ASSERT_NO_THROW(o.open());
    // This page had no label in the file, so the new one must find its way into the written
    // record.
    o.list.GetPage(2)->label = "iii";
    const Bytes written = testsupport::Written(o.list);
    DocPageListC again;
    MemoryInputStreamC in(written.data(), static_cast<uint32_t>(written.size()));
    in.SetShortReadInvalid(true);
    again.Read(in);
    ASSERT_EQ(again.PageCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.GetPage(i)->label, o.list.GetPage(i)->label);
        EXPECT_EQ(again.GetPage(i)->width, o.list.GetPage(i)->width);
        EXPECT_EQ(again.GetPage(i)->placeInChunk, o.list.GetPage(i)->placeInChunk);
    }
    // Writing the copy again must give identical bytes, which also covers the fields not compared
    // one by one above.
    EXPECT_EQ(testsupport::Written(again), written);
}

// A list of pages with the labels, built by insertion.
void fill(DocPageListC& list, const std::vector<std::string>& labels) {
    for (const std::string& l : labels) {
        auto* p = new DocPageC;
        p->label = l;
        // Index -1 appends. The list takes over the page, which is why nothing here deletes it.
        list.InsertPage(p, -1);
    }
}

TEST(PageList, InsertRemoveAndDeleteRenumber) {
    DocPageListC list;
    fill(list, {"a", "b", "c"});
    EXPECT_EQ(list.GetPage(-1), nullptr);
    EXPECT_EQ(list.GetPage(3), nullptr);
    auto* added = new DocPageC;
    list.InsertPage(added, -1);
    EXPECT_EQ(added->pageIndex, 3);
    EXPECT_EQ(added->document, &list);
    auto* front = new DocPageC;
    list.InsertPage(front, 0);
    for (int32_t i = 0; i < list.PageCount(); ++i) EXPECT_EQ(list.GetPage(i)->pageIndex, i);

    // RemovePage hands the page back without destroying it, so the caller has to delete it.
    // DeletePage below does both.
    DocPageC* removed = list.RemovePage(0);
    ASSERT_EQ(removed, front);
    EXPECT_EQ(removed->document, nullptr);
    delete removed;
    // Four pages are left, so index 4 is just past the end and gives null.
    EXPECT_EQ(list.RemovePage(4), nullptr);
    list.DeletePage(0);
    // An index out of range is ignored: only \"a\" was deleted, and \"b\", \"c\" and the appended
    // page remain.
    list.DeletePage(7);
    ASSERT_EQ(list.PageCount(), 3);
    EXPECT_EQ(list.GetPage(0)->label, "b");
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.GetPage(i)->pageIndex, i);
}

TEST(PageList, LabelsAndWideText) {
    DocPageListC list;
    fill(list, {"x", "dup", "dup"});
    // With equal labels the page with the lowest index is found.
    EXPECT_EQ(list.FindPageByLabel("dup"), list.GetPage(1));
    EXPECT_EQ(list.FindPageByLabel("none"), nullptr);

    EXPECT_FALSE(list.AnyPageWideText());
    auto* wide = new DocPageC;
    wide->wideText = true;
    // The answer false has already been given once, so inserting this page must not leave it
    // standing.
    list.InsertPage(wide, 1);
    EXPECT_TRUE(list.AnyPageWideText());
    delete list.RemovePage(1);
    // Removing the page only marks the remembered answer as out of date. The next AnyPageWideText
    // works it out again and marks it valid.
    EXPECT_FALSE(list.info.wideTextValid);
    EXPECT_FALSE(list.AnyPageWideText());
    EXPECT_TRUE(list.info.wideTextValid);
}

}  // namespace
}  // namespace dsq
