// Opening documents written by the test writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/documentwriter.h"

namespace dsq {
namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::TestDocument;
using testsupport::TestPage;

// Gives a test its own folder under /tmp. save() writes files into it and notes their paths;
// TearDown() uses that list to empty the folder again.
class DocumentTest : public ::testing::Test {
  protected:
    // The bytes as a file of the given name in a folder of the test.
    std::string save(const Bytes& bytes, const std::string& name = "doc.dsq") {
        const std::string path = folder_ + "/" + name;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this method
        // returns a string.
        EXPECT_TRUE(testsupport::SaveSeed(folder_, name, bytes));
        made_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& p : made_) std::remove(p.c_str());
        // rmdir removes only an empty folder, so the files have to go first.
        rmdir(folder_.c_str());
    }

  private:
    std::string folder_ = [] {
        // mkdtemp writes the final name over the six X characters, so the template must be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/dsqdocXXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    std::vector<std::string> made_;
};

TEST_F(DocumentTest, OpensTheWrittenDocument) {
    const std::string path =
        save(testsupport::DocumentBytes(testsupport::ThreePageDocument()), "three.dsq");
    DocumentC document;
    // With a null name, the document takes its name from the file name in upper case: three.dsq
    // gives THREE.DSQ.
    ASSERT_TRUE(document.Open(path, nullptr, false, false));
    EXPECT_NE(document.file, nullptr);
    EXPECT_NE(document.container, nullptr);
    EXPECT_EQ(document.GetName(), "THREE.DSQ");
    ASSERT_EQ(document.PageCount(), 3);
    EXPECT_EQ(document.GetPage(0)->label, "i");
    EXPECT_EQ(document.GetPage(2)->width, 792 << 16);
    int32_t smallest[2];
    int32_t largest[2];
    document.GetPageExtents(smallest, largest);
    EXPECT_EQ(smallest[0], 612 << 16);
    EXPECT_EQ(smallest[1], 612 << 16);
    EXPECT_EQ(largest[0], 792 << 16);
    EXPECT_EQ(largest[1], 792 << 16);

    // Recomputed after an insert.
    auto* big = new DocPageC;
    // Larger than the 792 << 16 found above on both axes, so extents kept from the first call
    // would fail the checks below.
    big->width = big->height = 2000 << 16;
    document.InsertPage(big, -1);
    document.GetPageExtents(smallest, largest);
    EXPECT_EQ(largest[0], 2000 << 16);
    EXPECT_EQ(largest[1], 2000 << 16);
}

TEST_F(DocumentTest, BadFilesDoNotOpen) {
    Bytes bytes = testsupport::DocumentBytes(testsupport::ThreePageDocument());
    // Flipping one bit with an exclusive or makes the byte differ whatever it was before.
    bytes[0] ^= 0x01;
    const std::string damaged = save(bytes, "damaged.dsq");
    const std::string missing = damaged + ".none";
    for (const std::string& path : {damaged, missing}) {
        DocumentC document;
        // The two paths fail differently: the damaged file exists and is refused, the missing one
        // cannot be opened at all. The given name is kept in both cases.
        EXPECT_FALSE(document.Open(path, "given", true, false)) << path;
        // A file that does not open keeps its (closed) file object.
        EXPECT_EQ(document.file == nullptr, path == damaged);
        EXPECT_EQ(document.container, nullptr);
        EXPECT_EQ(document.GetName(), "given");
    }
}

TEST_F(DocumentTest, EmptyDocumentHasNoExtents) {
    const std::string path = save(testsupport::DocumentBytes(TestDocument{}));
    DocumentC document;
    ASSERT_TRUE(document.Open(path, "", false, false));
    EXPECT_EQ(document.PageCount(), 0);
    int32_t smallest[2];
    int32_t largest[2];
    document.GetPageExtents(smallest, largest);
    // With no page to measure, the smallest stays above the largest, so a caller has to look at
    // PageCount() before using the extents.
    EXPECT_EQ(smallest[0], 0x7FFFFFFF);
    EXPECT_EQ(smallest[1], 0x7FFFFFFF);
    EXPECT_EQ(largest[0], 0);
    EXPECT_EQ(largest[1], 0);
}

TEST_F(DocumentTest, SerialNumbersAndUntitledNames) {
    const std::string path = save(testsupport::DocumentBytes(testsupport::ThreePageDocument()));
    DocumentC first;
    DocumentC second;
    // Only the difference is compared, since earlier tests in the same process may have made
    // documents and moved the count on.
    EXPECT_EQ(second.GetSerialNumber(), first.GetSerialNumber() + 1);
    // The first new documents of the process.
    ASSERT_TRUE(first.Open(path, nullptr, false, true));
    ASSERT_TRUE(second.Open(path, "", false, true));
    // The last argument of Open() makes the document a new one, so the file's name is not used,
    // whether the name passed is null or empty. The numbers 1 and 2 hold only while no earlier
    // test in the process opens a document this way.
    EXPECT_EQ(first.GetName(), "Untitled 1");
    EXPECT_EQ(second.GetName(), "Untitled 2");
}

}  // namespace
}  // namespace dsq
