// Writes the seed corpus of the packed-DIB fuzz target: one packed DIB of
// every accepted format, made by CreatePackedDib, each after its option byte.
#include <win/gdi.h>
#include <win/memory.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace win;
    // Exactly one argument is accepted, the folder. It has to exist already, as nothing here
    // creates it.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    struct Seed {
        const char* name;
        WORD bits;
        DWORD header;
        LONG width, height;
        uint8_t options;  // bit 0 palette indices, 1-2 stretch mode, 3 monochrome, 4-6 code
    };
    // The option byte packs several choices: 0x6C has bit 0 clear (RGB colours), 2 in bits 1-2,
    // bit 3 set and 6 in bits 4-6. A negative height asks for rows stored top-down.
    const Seed seeds[] = {
        {"bw1.dib", 1, 40, 23, 9, 0x00},
        {"bw1-topdown.dib", 1, 40, 23, -9, 0x12},
        {"core1.dib", 1, 12, 17, 5, 0x24},
        {"grey4.dib", 4, 40, 11, 7, 0x06},
        {"core4.dib", 4, 12, 9, 4, 0x38},
        {"pal8.dib", 8, 40, 13, 6, 0x41},
        {"core8-pal.dib", 8, 12, 5, 5, 0x51},
        {"rgb24.dib", 24, 40, 7, 5, 0x02},
        {"rgb24-topdown.dib", 24, 40, 7, -5, 0x6C},
        {"core24.dib", 24, 12, 6, 3, 0x74},
    };
    for (const Seed& s : seeds) {
        PackedDibFormat f;
        f.width = s.width;
        f.height = s.height;
        f.bitCount = s.bits;
        f.headerSize = s.header;
        HGLOBAL mem = CreatePackedDib(f);
        PackedDib dib;
        // Bit 0 of the options also picks the colour usage here, so the DIB is locked under the
        // same reading that its option byte announces: 0x41 gives DIB_PAL_COLORS, 0x06
        // DIB_RGB_COLORS.
        if (!mem || !LockPackedDib(mem, s.options & 1 ? DIB_PAL_COLORS : DIB_RGB_COLORS, &dib)) {
            std::fprintf(stderr, "cannot make %s\n", s.name);
            return 1;
        }
        auto* bytes = reinterpret_cast<uint8_t*>(dib.info);
        const size_t size = GlobalSize(mem);
        // Starts behind the header so that it stays valid; the rest gets a repeatable pattern, for
        // example 79 at offset 40 and 132 at 41.
        for (size_t i = s.header; i < size; ++i) bytes[i] = uint8_t(i * 53 + 7);
        std::string path = std::string(argv[1]) + "/" + s.name;
        FILE* out = std::fopen(path.c_str(), "wb");
        bool ok = out != nullptr && std::fwrite(&s.options, 1, 1, out) == 1 &&
                  std::fwrite(bytes, 1, size, out) == size;
        // Closes even after a short write, and counts a failed close as a failed write.
        if (out != nullptr) ok = std::fclose(out) == 0 && ok;
        GlobalUnlock(mem);
        GlobalFree(mem);
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
