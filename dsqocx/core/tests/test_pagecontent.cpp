// Page records loaded on demand from the chunks of table 1.
#include <gtest/gtest.h>

#include <vector>

#include "core/chunkcontainer.h"
#include "core/model/object.h"
#include "core/model/pagelist.h"
#include "core/objects/graphicstate/graphicstate.h"
#include "core/objects/objectframe.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/documentwriter.h"
#include "core/testsupport/dsqrecords.h"
#include "core/testsupport/memoryfile.h"
#include "fonts/docfontlist.h"
#include "openeddocument.h"

namespace dsq {
namespace {

using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::TestDocument;

using Opened = OpenedDocument;

// Serializes the page as it stands now and copies the bytes out, because the stream's memory ends
// with this function.
Bytes recordOf(DocPageC& page) {
    MemoryOutputStreamC out;
    page.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

TEST(PageContent, TheWaitingPagesOfAChunkLoadInOnePass) {
    for (int16_t coding : {0, 2}) {
        SCOPED_TRACE(coding);
        Opened o(testsupport::ContentDocument(coding));
        // Taken before any page content is asked for, so the later check measures only what
        // loading the pages adds.
        const int32_t uses = o.resource(4)->useCount;
        // Asking for page 1 reads page 0 in the same pass, since both wait on one chunk. Page 2
        // stays unloaded, and the later request for page 0 must not open a chunk again.
        ASSERT_EQ(o.list.GetPage(1)->GetObjectCount(), 2);
        EXPECT_EQ(o.contentOpens(), 1);
        EXPECT_TRUE(o.list.GetPage(0)->contentLoaded);
        EXPECT_FALSE(o.list.GetPage(2)->contentLoaded);
        ASSERT_EQ(o.list.GetPage(0)->GetObjectCount(), 2);
        EXPECT_EQ(o.contentOpens(), 1);
        EXPECT_EQ(o.list.GetPage(0)->GetObject(0), o.resource(4));
        EXPECT_EQ(o.resource(4)->useCount, uses + 1);
        EXPECT_EQ(o.list.GetPage(0)->GetObject(1)->classTag, kTagLine);
        EXPECT_EQ(o.list.GetPage(0)->GetObject(2), nullptr);
        EXPECT_EQ(o.list.GetPage(0)->GetObject(-1), nullptr);
        EXPECT_EQ(o.list.GetPage(0)->GetObject(1)->owner, o.list.GetPage(0));
        EXPECT_EQ(o.list.GetPage(1)->GetObject(1), o.resource(2));
        EXPECT_EQ(o.list.GetPage(3)->GetObjectCount(), 0);
    }
}

TEST(PageContent, RecordsWriteBackAsRead) {
    const TestDocument d = testsupport::ContentDocument();
    Opened o(d);
    for (int32_t i : {0, 1}) {
        SCOPED_TRACE(i);
        // The expected bytes are the element count followed by the elements as they were given to
        // the document writer. Only pages 0 and 1 are compared, as page 2 does not write back the
        // bytes it was read from.
        const Bytes expected =
            ByteBuilder().u16(d.pages[i].elementCount).bytes(d.pages[i].elements).data();
        EXPECT_EQ(recordOf(*o.list.GetPage(i)), expected);
    }
}

TEST(PageContent, AResourceGivenInlineJoinsTheResourceList) {
    Opened o(testsupport::ContentDocument());
    auto* state = dynamic_cast<GraphicStateI*>(o.list.GetPage(2)->GetObject(0));
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state->resourceIndex, kNoResourceIndex);
    EXPECT_EQ(state->useCount, 1);
    // The state was read inline but is written as a reference: a count of 1 and the 16-bit index
    // it received on joining the resource list.
    EXPECT_EQ(recordOf(*o.list.GetPage(2)), ByteBuilder().u16(1).u16(state->resourceIndex).data());
}

TEST(PageContent, ABadRecordDamagesOnlyItsPage) {
    TestDocument d = testsupport::ContentDocument();
    // An index past the resource list.
    d.pages[2].elements = ByteBuilder().u16(0x0100).data();
    Opened o(d);
    EXPECT_EQ(o.list.GetPage(2)->GetObjectCount(), 0);
    EXPECT_TRUE(o.list.GetPage(2)->IsDamaged());
    EXPECT_EQ(o.list.GetPage(0)->GetObjectCount(), 2);
    EXPECT_FALSE(o.list.GetPage(0)->IsDamaged());
    // A failed load is not tried again. The second request answers 0 objects without opening the
    // chunk once more.
    const int32_t opens = o.contentOpens();
    EXPECT_EQ(o.list.GetPage(2)->GetObjectCount(), 0);
    EXPECT_EQ(o.contentOpens(), opens);
}

TEST(PageContent, ReleaseLoadsEveryPageFirst) {
    // Installs itself as the current text converter. Being declared before the document, it is
    // destroyed after it.
    AnsiTextConverterC converter;
    Opened o(testsupport::ContentDocument());
    o.list.Release(0);
    // Releasing the list drops its container, after which nothing more could be read on demand.
    // Contents and text must therefore all be in memory by now.
    for (DocPageC* page : o.list.pages) {
        EXPECT_TRUE(page->contentLoaded);
        EXPECT_TRUE(page->text.loaded);
    }
    EXPECT_EQ(o.list.GetPage(1)->GetObjectCount(), 2);
    // The length is given explicitly, so the check does not depend on a terminator after the text.
    EXPECT_EQ(std::string(o.list.GetPage(3)->text.GetText(), 4), "four");
}

}  // namespace
}  // namespace dsq
