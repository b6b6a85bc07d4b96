// Writes the seed corpus of fuzz_imgctl_pages into the folder named: small
// multi-page TIFF, DCX and ZWF files and a BMP, made through the page API;
// with a second folder, the seeds of fuzz_imgedit_paste there: a type byte
// and packed DIBs of every bit count.
#include <win/dib.h>
#include <win/memory.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imgctl_test.h"

// Writes one tagged file per table entry into the first folder and, given a second, builds four
// packed DIBs in memory and writes each behind its type byte. A seed that fails is counted and the
// loop goes on, so exit code 1 can leave a partly filled folder; wrong arguments give 2. The page
// library is started before the first file is written and ended after the last.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> [paste folder]\n", argv[0]);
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
    if (argc == 3) {
        const struct {
            const char* name;
            win::WORD bits;
            // The sign sets the row order: a negative height, as in -12, means a top-down DIB.
            win::LONG height;
            // The shifts pack small values side by side: 5 | (2 << 3) | (1 << 6) is 85.
            uint8_t type;
        } dibs[] = {{"bilevel_on_grey.dib", 1, 12, 2},
                    {"grey4_on_bilevel.dib", 4, -12, 0 | (1 << 3)},
                    {"palette8_on_rgb.dib", 8, 12, 5 | (2 << 3) | (1 << 6)},
                    {"rgb_on_palette4.dib", 24, 12, 3}};
        for (const auto& d : dibs) {
            win::PackedDibFormat f;
            f.width = 20;
            f.height = d.height;
            f.bitCount = d.bits;
            const win::HGLOBAL block = win::CreatePackedDib(f);
            // This size bounds both the fill and the copy. The fill starts after the 40-byte
            // header, which must stay as made; byte 40 becomes 200 (1480 modulo 256).
            const size_t size = win::GlobalSize(block);
            auto* bytes = static_cast<uint8_t*>(win::GlobalLock(block));
            if (bytes == nullptr) {
                ++failed;
                continue;
            }
            // A pattern in the table and pixels.
            for (size_t i = 40; i < size; ++i) bytes[i] = uint8_t(i * 37);
            // The braces make a vector of one element holding the type; parentheses would make
            // that many zero bytes.
            std::vector<uint8_t> seed{d.type};
            seed.insert(seed.end(), bytes, bytes + size);
            win::GlobalUnlock(block);
            win::GlobalFree(block);
            const std::string path = std::string(argv[2]) + "/" + d.name;
            FILE* out = std::fopen(path.c_str(), "wb");
            // A short write counts as a failure too.
            if (out == nullptr || std::fwrite(seed.data(), 1, seed.size(), out) != seed.size()) {
                ++failed;
            }
            if (out != nullptr) std::fclose(out);
        }
    }
    ZP_EndInstance();
    return failed == 0 ? 0 : 1;
}
