// Writes the seed corpus of fuzz_imgctl_pages into the folder named: small
// multi-page TIFF, DCX and ZWF files and a BMP, made through the page API.
#include <zpage/zpage.h>

#include <cstdio>
#include <string>

#include "imgctl_test.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (ZP_InitInstance() != 0) return 1;
    const std::string folder = argv[1];
    struct Seed {
        const char* name;
        int32_t type;
        int pages;
    } seeds[] = {{"three.tif", ZP_FILE_TIFF_LOSSLESS, 3},
                 {"two_fax.tif", ZP_FILE_TIFF_FAX, 2},
                 {"three.dcx", ZP_FILE_DCX, 3},
                 {"two.zwf", ZP_FILE_ZWF, 2},
                 {"one.bmp", ZP_FILE_BMP, 1},
                 {"one.pcx", ZP_FILE_PCX, 1}};
    int failed = 0;
    for (const Seed& s : seeds) {
        const std::string path = folder + "/" + s.name;
        if (imgtest::writeTaggedFile(path, s.type, s.pages, 48, 40, 100, 0) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failed;
        }
    }
    ZP_EndInstance();
    return failed == 0 ? 0 : 1;
}
