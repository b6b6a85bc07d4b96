// Writes the seed corpus of the document fuzz target into a folder:
// documents of the test writer in both codings, with shared chunks, wide
// pages, pages without content, a skipped block and fewer tables.
#include <cstdio>
#include <string>
#include <vector>

#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/documentwriter.h"

using namespace dsq::testsupport;

namespace {

TestPage page(int32_t w, int32_t h, std::string label, int16_t content, int16_t text,
              std::string chars, bool wide = false) {
    TestPage p;
    p.width = w << 16;
    p.height = h << 16;
    p.label = std::move(label);
    p.contentChunk = content;
    p.textChunk = text;
    p.text = std::move(chars);
    p.wide = wide;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (int16_t coding : {0, 2}) {
        const std::string c = std::to_string(coding);
        TestDocument three;
        three.coding = coding;
        three.pages = {page(612, 792, "i", 5, 2, "first page"),
                       page(612, 792, "ii", 5, 2, "second"), page(792, 612, "", 6, 3, "third")};
        ok = SaveSeed(folder, "three-" + c, DocumentBytes(three)) && ok;

        TestDocument mixed = three;
        mixed.pages.push_back(page(100, 100, "w", -1, 3, "wide", true));
        mixed.pages.push_back(page(10, 10, "", 0, -1, ""));
        mixed.skipped = {1, 2, 3, 4, 5};
        mixed.endMark = 0x1234;
        ok = SaveSeed(folder, "mixed-" + c, DocumentBytes(mixed)) && ok;

        TestDocument fewer = three;
        fewer.tableCount = 2;
        ok = SaveSeed(folder, "fewer-tables-" + c, DocumentBytes(fewer)) && ok;

        TestDocument empty;
        empty.coding = coding;
        ok = SaveSeed(folder, "empty-" + c, DocumentBytes(empty)) && ok;
    }
    return ok ? 0 : 1;
}
