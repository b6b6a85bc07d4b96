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

TestPage page(int32_t w, int32_t h, std::string label, int16_t content, int16_t text,
              std::string chars) {
    TestPage p;
    p.width = w << 16;
    p.height = h << 16;
    p.label = std::move(label);
    p.contentChunk = content;
    p.textChunk = text;
    p.text = std::move(chars);
    return p;
}

TestDocument threePages() {
    TestDocument d;
    d.pages = {page(612, 792, "i", 5, 2, "first page"), page(612, 792, "ii", 5, 2, "second"),
               page(792, 612, "", 6, 3, "third")};
    return d;
}

class DocumentTest : public ::testing::Test {
  protected:
    // The bytes as a file of the given name in a folder of the test.
    std::string save(const Bytes& bytes, const std::string& name = "doc.dsq") {
        const std::string path = folder_ + "/" + name;
        EXPECT_TRUE(testsupport::SaveSeed(folder_, name, bytes));
        made_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& p : made_) std::remove(p.c_str());
        rmdir(folder_.c_str());
    }

  private:
    std::string folder_ = [] {
        char tmpl[] = "/tmp/dsqdocXXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    std::vector<std::string> made_;
};

TEST_F(DocumentTest, OpensTheWrittenDocument) {
    const std::string path = save(testsupport::DocumentBytes(threePages()), "three.dsq");
    DocumentC document;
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
    big->width = big->height = 2000 << 16;
    document.InsertPage(big, -1);
    document.GetPageExtents(smallest, largest);
    EXPECT_EQ(largest[0], 2000 << 16);
    EXPECT_EQ(largest[1], 2000 << 16);
}

TEST_F(DocumentTest, BadFilesDoNotOpen) {
    Bytes bytes = testsupport::DocumentBytes(threePages());
    bytes[0] ^= 0x01;
    const std::string damaged = save(bytes, "damaged.dsq");
    const std::string missing = damaged + ".none";
    for (const std::string& path : {damaged, missing}) {
        DocumentC document;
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
    EXPECT_EQ(smallest[0], 0x7FFFFFFF);
    EXPECT_EQ(smallest[1], 0x7FFFFFFF);
    EXPECT_EQ(largest[0], 0);
    EXPECT_EQ(largest[1], 0);
}

TEST_F(DocumentTest, SerialNumbersAndUntitledNames) {
    const std::string path = save(testsupport::DocumentBytes(threePages()));
    DocumentC first;
    DocumentC second;
    EXPECT_EQ(second.GetSerialNumber(), first.GetSerialNumber() + 1);
    // The first new documents of the process.
    ASSERT_TRUE(first.Open(path, nullptr, false, true));
    ASSERT_TRUE(second.Open(path, "", false, true));
    EXPECT_EQ(first.GetName(), "Untitled 1");
    EXPECT_EQ(second.GetName(), "Untitled 2");
}

}  // namespace
}  // namespace dsq
