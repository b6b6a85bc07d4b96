// A DSQ document opened from hostile bytes: the input is written as a file
// and opened with DocumentC::Open; when it opens, every page is looked at,
// its content and text loaded, and the document is released. A bad file must make Open answer
// false.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/docpage.h"
#include "core/model/document.h"
#include "core/model/object.h"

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

    static dsq::AnsiTextConverterC converter;
    dsq::DocumentC document;
    if (document.Open(path, nullptr, true, false)) {
        int32_t smallest[2];
        int32_t largest[2];
        document.GetPageExtents(smallest, largest);
        for (int32_t i = 0; i < document.PageCount(); ++i) {
            dsq::DocPageC* page = document.GetPage(i);
            if (page == nullptr || page->pageIndex != i) std::abort();
            (void)page->GetLabel();
            dsq::PageTextBufferC& text = page->text;
            const char* chars = text.GetText();
            if (text.length != 0 && (chars == nullptr || text.textBlock.size() < text.length))
                std::abort();
            (void)text.GetTextStart();
            for (int32_t k = 0; k < page->GetObjectCount(); ++k) {
                if (page->GetObject(k) == nullptr) std::abort();
            }
            page->LoadAll(0);
        }
        document.Release(0);
    } else if (document.file != nullptr || document.container != nullptr) {
        std::abort();
    }
    return 0;
}
