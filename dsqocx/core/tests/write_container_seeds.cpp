// Writes the seed corpus of the container fuzz target into a folder:
// documents of the test writer in the three codings (chunk 0 and six
// tables with 8- and 12-byte entries), and smaller containers in the count
// forms and codings the reader knows and one it does not.
#include <cstdio>
#include <string>
#include <vector>

#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/containerwriter.h"
#include "render/testsupport/samples.h"

using namespace dsq;
using namespace dsq::testsupport;

namespace {

bool save(const std::string& folder, const std::string& name, const ContainerLayout& layout) {
    return SaveSeed(folder, name, ContainerBytes(layout));
}

ContainerLayout small(uint32_t signature, int16_t coding, uint16_t entrySize) {
    ContainerLayout layout;
    layout.signature = signature;
    layout.coding = coding;
    layout.entrySize = entrySize;
    layout.chunks = {DataChunk(SampleText(120, 1)), DataChunk(RandomBytes(40, 2)), DataChunk({}),
                     DataChunk(SampleText(300, 3))};
    return layout;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    const char* names[] = {"document-plain", "document-lzw", "document-lzss"};
    for (int16_t coding = 0; coding <= 2; ++coding) {
        ok = ok && save(folder, names[coding], SampleDocument(coding, SampleText(400, 7), 90));
    }
    ok = ok && save(folder, "positive-count-plain", small(kDocumentSignature2, 0, 4)) &&
         save(folder, "positive-count-lzss", small(kDocumentSignature, 2, 4)) &&
         save(folder, "entries-12-lzw", small(kDocumentSignature, 1, 12)) &&
         save(folder, "entries-8-lzss", small(kDocumentSignature2, 2, 8)) &&
         save(folder, "coding-3", small(kDocumentSignature, 3, 8));
    return ok ? 0 : 1;
}
