// Writes the seed corpus of the DEVNAMES/DEVMODEA fuzz target into the
// folder named on the command line: blocks as the print dialog makes them,
// of several printers, sizes and driver extras.
#include <win/memory.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devblocks.h"

using namespace win;
using namespace win::cdlg;

namespace {

// Builds names and mode blocks from a small table and writes each pair to one file, seed0 onwards.
// A file holds the length of the names block in two bytes, low byte first, then that block, then
// the mode block up to the end of the file. bytesOf copies a global block and frees it, so the
// handle passed in is gone afterwards.
std::vector<BYTE> bytesOf(HGLOBAL block) {
    std::vector<BYTE> out(GlobalSize(block));
    std::memcpy(out.data(), GlobalLock(block), out.size());
    GlobalUnlock(block);
    GlobalFree(block);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    struct Seed {
        DevNamesText names;
        SHORT orientation, copies;
        WORD size;
        std::vector<BYTE> extra;
    };
    const Seed seeds[] = {
        {{"laser", "Laser", "PDF:", true}, 1, 1, sizeof(DEVMODEA), {}},
        {{"PDF", "PDF", "PDF:", false}, 2, 3, sizeof(DEVMODEA), {1, 2, 3, 4}},
        {{"colour-test", "Office Colour", "CUPS:", false}, 1, 9, kDevModeMinSize, {}},
        {{"", "", "", false}, 2, 1, 120, std::vector<BYTE>(16, 0xAB)},
    };
    int i = 0;
    for (const Seed& s : seeds) {
        std::vector<BYTE> names = bytesOf(makeDevNames(s.names));
        DEVMODEA m{};
        // At most 31 characters are copied into the zeroed record, which keeps the name
        // terminated.
        std::strncpy(reinterpret_cast<char*>(m.dmDeviceName), s.names.device.c_str(), 31);
        // The 0x8000 bit is set only when the shortened record still contains dmCollate in full.
        m.dmFields = s.size >= offsetof(DEVMODEA, dmCollate) + 2 ? 0x8101 : 0x101;
        m.dmOrientation = s.orientation;
        m.dmCopies = s.copies;
        std::vector<BYTE> mode = bytesOf(makeDevMode(m, s.extra));
        // makeDevMode writes the whole record; shorter ones are cut here.
        DEVMODEA head;
        std::memcpy(&head, mode.data(), sizeof head);
        head.dmSize = s.size;
        std::memcpy(mode.data(), &head, sizeof head);
        // Keeps the first s.size bytes and puts the extra right behind them: the last seed becomes
        // 120 + 16 = 136 bytes.
        std::vector<BYTE> cut(mode.begin(), mode.begin() + s.size);
        cut.insert(cut.end(), s.extra.begin(), s.extra.end());

        std::string path = std::string(argv[1]) + "/seed" + std::to_string(i++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        const BYTE len[2] = {BYTE(names.size() & 0xFF), BYTE(names.size() >> 8)};
        std::fwrite(len, 1, 2, f);
        std::fwrite(names.data(), 1, names.size(), f);
        std::fwrite(cut.data(), 1, cut.size(), f);
        std::fclose(f);
    }
    return 0;
}
