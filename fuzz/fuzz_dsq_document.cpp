// A DSQ document opened from hostile bytes: the input is written as a file
// and opened with DocumentC::Open; when it opens, every page is looked at
// and the document is released. A bad file must make Open answer false.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/document.h"

namespace {

const std::string& inputPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/fuzz_dsq_document." +
               std::to_string(getpid()) + ".dsq";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = inputPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    dsq::DocumentC document;
    if (document.Open(path, nullptr, true, false)) {
        int32_t smallest[2];
        int32_t largest[2];
        document.GetPageExtents(smallest, largest);
        for (int32_t i = 0; i < document.PageCount(); ++i) {
            dsq::DocPageC* page = document.GetPage(i);
            if (page == nullptr || page->pageIndex != i) std::abort();
            (void)page->GetLabel();
        }
        document.Release(0);
    } else if (document.file != nullptr || document.container != nullptr) {
        std::abort();
    }
    return 0;
}
