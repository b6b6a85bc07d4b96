// The imaging controls' page layer on outside bytes: the bytes as a file,
// its page count, a thumbnail of page 1, and page 1 deleted from a copy.
#include <stdlib.h>
#include <unistd.h>
#include <win/gdiobj.h>
#include <zpage/zpage.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/filepages.h"
#include "common/pagefile.h"

namespace {

// Writes each input to two scratch files in a folder made once per process, then lets the page
// layer read one and edit the other. A page count above zero gates everything after it, and a
// failed open, read or render just skips the steps that depend on it. Both files are unlinked at
// the end of a run.
const std::string& folder() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/fuzz_imgctl_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result matters because buffered data may only fail on this flush.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool live = ZP_InitInstance() == 0;
    if (!live) return 0;
    const std::string input = folder() + "/input";
    const std::string copy = folder() + "/copy";
    if (!writeFile(input, data, size) || !writeFile(copy, data, size)) return 0;
    int32_t count = 0;
    if (imgctl::pageCountOf(input, &count).ok() && count > 0) {
        imgctl::PageFile file;
        imgctl::PageHandle page;
        if (file.open(input).ok() && file.readPage(1, &page).ok()) {
            win::HBITMAP bitmap;
            int width = 0, height = 0;
            if (imgctl::renderFitted(page.get(), 85, 110, &bitmap, &width, &height).ok()) {
                win::DeleteObject(bitmap);
            }
        }
        // The page is released before the file it was read from is closed.
        page.reset();
        file.close();
        imgctl::deletePages(copy, 1, 1);
    }
    unlink(input.c_str());
    unlink(copy.c_str());
    return 0;
}
