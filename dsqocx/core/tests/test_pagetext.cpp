// Page texts: records, loading a chunk in one pass, starts and appending.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/chunkcontainer.h"
#include "core/model/document.h"
#include "core/model/object.h"
#include "core/model/pagelist.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/documentwriter.h"
#include "core/testsupport/memoryfile.h"
#include "openeddocument.h"

namespace dsq {
namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::ByteBuilder;
using testsupport::MakeTestPage;
using testsupport::TestDocument;

using Opened = OpenedDocument;

// The buffer of a detached page read from the record bytes.
struct Record {
    // The read runs while the record is being built, so a test can look at the page at once. The
    // record keeps the stream and the page together for as long as the test needs them.
    Record(const Bytes& bytes, bool wide) : in(bytes.data(), static_cast<uint32_t>(bytes.size())) {
        // The flag must be set before the read, since it decides how the bytes are parsed: a wide
        // record carries a second count after the length, an eight-bit one does not.
        page.wideText = wide;
        page.text.Read(in);
    }
    // Takes exactly length bytes, so filler behind the converted characters shows up in a
    // comparison and no terminator is relied on.
    std::string text() { return std::string(page.text.GetText(), page.text.length); }
    AnsiTextConverterC converter;
    MemoryInputStreamC in;
    DocPageC page;
};

TEST(PageText, ThePagesOfAChunkLoadInOnePass) {
    for (int16_t coding : {0, 2}) {
        SCOPED_TRACE(coding);
        Opened o(testsupport::ThreePageDocument(coding));
        EXPECT_EQ(o.text(1), "second");
        EXPECT_EQ(o.textOpens(), 1);
        // Page 0 was never asked for; the pass that fetched page 1 loaded it on the way. Page 2 is
        // left for a second open.
        EXPECT_TRUE(o.list.GetPage(0)->text.loaded);
        EXPECT_FALSE(o.list.GetPage(2)->text.loaded);
        EXPECT_EQ(o.text(0), "first page");
        EXPECT_EQ(o.textOpens(), 1);
        EXPECT_EQ(o.text(2), "third");
        EXPECT_EQ(o.textOpens(), 2);
    }
}

TEST(PageText, WideAndEightBitPagesMixInOneChunk) {
    TestDocument d;
    d.pages = {MakeTestPage(612, 792, "a", -1, 0, "narrow", false),
               MakeTestPage(612, 792, "b", -1, 0, "wide one", true),
               MakeTestPage(612, 792, "c", -1, 0, "", false),
               MakeTestPage(612, 792, "d", -1, 0, "last", false)};
    {
        Opened o(d);
        // Asking for the last page first forces the pass through all the records before it. One
        // step of the wrong width would misplace this text.
        EXPECT_EQ(o.text(3), "last");
        EXPECT_EQ(o.textOpens(), 1);
        EXPECT_EQ(o.text(0), "narrow");
        EXPECT_EQ(o.text(1), "wide one");
        // An empty text still counts as loaded, so a length of 0 must not be taken to mean that
        // the page needs reading.
        EXPECT_TRUE(o.list.GetPage(2)->text.loaded);
        EXPECT_EQ(o.list.GetPage(2)->text.length, 0);
        EXPECT_EQ(o.textOpens(), 1);
    }
    {
        // A wide record already loaded is passed over by its own form.
        Opened o(d);
        // Only the flag is set, no text is stored. Page 3 can come out right only if the pass
        // still steps over the whole record of page 1.
        o.list.GetPage(1)->text.loaded = true;
        EXPECT_EQ(o.text(3), "last");
        EXPECT_EQ(o.text(0), "narrow");
    }
}

TEST(PageText, RecordForms) {
    {
        Record r(ByteBuilder().u16(3).text("abc").data(), false);
        EXPECT_EQ(r.text(), "abc");
        EXPECT_TRUE(r.page.text.wideCopy.empty());
    }
    {
        // 3 characters converted for a stated length of 5.
        Record r(ByteBuilder().u16(5).u16(6).u16('x').u16('y').u16('z').data(), true);
        // The length is 5 and the second count is 6 bytes, or three 16-bit units. Conversion gives
        // 3 characters and dots fill the other 2, so the text keeps its stated length.
        EXPECT_EQ(r.text(), "xyz..");
        EXPECT_EQ(r.page.text.wideCopy.size(), 6u);
    }
    {
        // With length 0 the wide record ends there: no second count follows, and the read must not
        // look for one.
        Record r(ByteBuilder().u16(0).data(), true);
        EXPECT_TRUE(r.page.text.loaded);
        EXPECT_EQ(r.page.text.length, 0);
    }
}

TEST(PageText, RecordsWriteBackAsRead) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        const Bytes bytes = testsupport::TextRecord("round trip", wide);
        Record r(bytes, wide);
        MemoryOutputStreamC out;
        r.page.text.Write(out);
        const Bytes written(out.Data(), out.Data() + out.Size());
        EXPECT_EQ(written, bytes);
    }
}

TEST(PageText, StartsFollowThePreviousPagesAndAppendMovesThem) {
    TestDocument d;
    d.pages = {MakeTestPage(612, 792, "a", -1, 0, "0123456789"),
               MakeTestPage(612, 792, "b", -1, 0, "abcde"),
               MakeTestPage(612, 792, "c", -1, 0, "xy")};
    Opened o(d);
    // Forgetting the starts makes GetTextStart work them out from the lengths before the page: 10
    // + 5 = 15 for page 2.
    for (DocPageC* p : o.list.pages) p->text.startKnown = false;
    EXPECT_EQ(o.list.GetPage(2)->text.GetTextStart(), 15u);
    EXPECT_EQ(o.list.GetPage(1)->text.GetTextStart(), 10u);
    EXPECT_FALSE(o.list.GetPage(0)->text.startKnown);
    ASSERT_TRUE(o.list.GetPage(0)->text.Append("++", 2));
    EXPECT_EQ(o.text(0), "0123456789++");
    // Both starts were already worked out above, so appending 2 characters to page 0 must move
    // them: 10 becomes 12 and 15 becomes 17.
    EXPECT_EQ(o.list.GetPage(1)->text.GetTextStart(), 12u);
    EXPECT_EQ(o.list.GetPage(2)->text.GetTextStart(), 17u);
}

TEST(PageText, LongTextsGrowAndAppendStopsAtTheU16Length) {
    DocPageC page;
    const std::string block(60000, 'q');
    ASSERT_TRUE(page.text.Append(block.data(), 60000));
    ASSERT_TRUE(page.text.Append(block.data(), 5500));
    EXPECT_EQ(page.text.length, 65500);
    EXPECT_GE(page.text.textBlock.size(), 65500u);
    EXPECT_EQ(page.text.textBlock.size() % 256, 0u);
    EXPECT_EQ(page.text.GetText(65499)[0], 'q');
    // 65500 + 36 = 65536, one more than a 16-bit length can hold. The append is refused whole, and
    // the length stays as it was.
    EXPECT_FALSE(page.text.Append(block.data(), 36));
    EXPECT_EQ(page.text.length, 65500);
}

TEST(PageText, ABadRecordDamagesThePagesOfItsPass) {
    TestDocument d;
    // The second page claims more text than its chunk holds.
    d.pages = {MakeTestPage(612, 792, "a", -1, 0, "fine"),
               MakeTestPage(612, 792, "b", -1, 1, "cut")};
    Opened o(d);
    // Read as wide, the record takes its second count from the letters "cu", bytes 0x63 and 0x75,
    // which make 30051. That is far more than is left.
    o.list.GetPage(1)->wideText = true;
    EXPECT_EQ(o.text(1), "");
    EXPECT_TRUE(o.list.GetPage(1)->text.damaged);
    EXPECT_EQ(o.text(0), "fine");
    EXPECT_FALSE(o.list.GetPage(0)->text.damaged);
}

}  // namespace
}  // namespace dsq

namespace dsq {
namespace {

TEST(DocumentText, PositionsFallOnTheirPages) {
    testsupport::TestDocument d;
    d.pages = {testsupport::MakeTestPage(612, 792, "a", -1, 0, "0123456789"),
               testsupport::MakeTestPage(612, 792, "b", -1, 0, "abcde")};
    const std::string path = ::testing::TempDir() + "pagetext-positions.dsq";
    {
        const Bytes bytes = testsupport::DocumentBytes(d);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    AnsiTextConverterC converter;
    DocumentC document;
    ASSERT_TRUE(document.Open(path, "positions", true, false));
    EXPECT_EQ(document.GetTextLength(), 15u);
    EXPECT_EQ(document.GetPageTextStart(1), 10u);
    EXPECT_EQ(document.GetPageTextCount(1), 5u);
    // A page number outside the list, on either side, gives 0 and not an error.
    EXPECT_EQ(document.GetPageTextStart(2), 0u);
    EXPECT_EQ(document.GetPageTextCount(-1), 0u);
    // Position 12 is local offset 2 of page 1.
    EXPECT_EQ(12 - static_cast<int32_t>(document.GetPageTextStart(1)), 2);
    // Forward, back past the remembered page, then beyond the end.
    const int32_t cases[][2] = {{12, 1}, {3, 0}, {9, 0}, {10, 1}, {15, 1}, {1000, 1}, {-4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(document.FindPageOfTextPosition(c[0]), c[1]);
    }
    document.Release(0);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace dsq
