// Writes the seed corpus of the cursor and icon resource fuzz target: each
// seed is an option byte (bit 0: the resource has a hot spot) and the bytes
// of a resource made by the tests' own writer.
#include <cstdio>
#include <string>

#include "cursor_bytes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const struct {
        const char* name;
        int side;
        unsigned short bits;
        bool hotSpot;
    } seeds[] = {{"cursor32-1.cur", 32, 1, true},   {"cursor16-4.cur", 16, 4, true},
                 {"icon32-8.ico", 32, 8, false},    {"icon32-24.ico", 32, 24, false},
                 {"cursor48-24.cur", 48, 24, true}, {"icon7-1.ico", 7, 1, false}};
    for (const auto& s : seeds) {
        std::vector<unsigned char> bytes = usertest::cursorResource(s.side, s.bits, s.hotSpot);
        bytes.insert(bytes.begin(), s.hotSpot ? 1 : 0);
        std::string path = std::string(argv[1]) + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
