// Writes the seed corpus of the document fuzz target into a folder:
// documents of the test writer in both codings, with shared chunks, wide
// pages, pages without content, a skipped block and fewer tables.
#include <cstdio>
#include <string>
#include <vector>

#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/documentwriter.h"

using namespace dsq::testsupport;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (int16_t coding : {0, 2}) {
        const std::string c = std::to_string(coding);
        const TestDocument three = ThreePageDocument(coding);
        ok = SaveSeed(folder, "three-" + c, DocumentBytes(three)) && ok;

        TestDocument mixed = three;
        mixed.pages.push_back(MakeTestPage(100, 100, "w", -1, 3, "wide", true));
        mixed.pages.push_back(MakeTestPage(10, 10, "", 0, -1, ""));
        mixed.skipped = {1, 2, 3, 4, 5};
        mixed.endMark = 0x1234;
        ok = SaveSeed(folder, "mixed-" + c, DocumentBytes(mixed)) && ok;

        ok = SaveSeed(folder, "content-" + c, DocumentBytes(ContentDocument(coding))) && ok;

        TestDocument fewer = three;
        fewer.tableCount = 2;
        ok = SaveSeed(folder, "fewer-tables-" + c, DocumentBytes(fewer)) && ok;

        TestDocument empty;
        empty.coding = coding;
        ok = SaveSeed(folder, "empty-" + c, DocumentBytes(empty)) && ok;
    }
    return ok ? 0 : 1;
}
