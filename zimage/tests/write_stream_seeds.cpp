// Writes the seed corpus of the stream fuzz target into the folder named on
// the command line: for each image type a few flag sets and bytes-per-line
// slacks, with a put, a wrong-direction get, a switch and gets.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const struct {
        uint8_t flags;
        int8_t slack;
    } variants[] = {{0, 0}, {5, 4}, {31, 0}, {18, -4}};
    int written = 0;
    for (uint8_t type = 0; type < 6; ++type) {
        for (const auto& v : variants) {
            const uint8_t width = static_cast<uint8_t>(13 + 10 * type), height = 5;
            const uint8_t head[] = {type, v.flags, width, 0, height - 1,
                                    static_cast<uint8_t>(v.slack)};
            const uint8_t ops[] = {0, 1, 2, 0, 2, 9, 1, 1, 1, 2, 0, 0, 3, 3, 2, 3, 0, 4};
            std::vector<uint8_t> seed(sizeof head + sizeof ops);
            std::copy(std::begin(head), std::end(head), seed.begin());
            std::copy(std::begin(ops), std::end(ops), seed.begin() + sizeof head);
            for (int i = 0; i < 40; ++i) seed.push_back(static_cast<uint8_t>(i * 37 + type));
            const std::string name = std::string(argv[1]) + "/type" + std::to_string(type) +
                                     "-flags" + std::to_string(v.flags) + ".bin";
            std::ofstream out(name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()),
                      static_cast<std::streamsize>(seed.size()));
            written += out.good() ? 1 : 0;
        }
    }
    // Converting streams: a descriptor that asks for nothing, and displays
    // that reduce, enlarge, clip, dither and diffuse.
    const struct {
        const char* name;
        uint8_t bytes[16];
    } descriptors[] = {
        // marker, type, width-1, height-1, mode, flags, band lines, then
        // target, options, display w, h, x, y, width, height (or options
        // and slack when asking for nothing).
        {"nothing-grey8", {0x80, 2, 40, 20, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"nothing-rgb-up", {0x80, 5, 30, 9, 4, 3, 0, 8, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"bilevel-quarter", {0x80, 0, 63, 39, 2, 0, 3, 1, 0, 16, 10, 0, 0, 16, 10, 0}},
        {"bilevel-to-grey8-map", {0x80, 0, 20, 9, 1, 0, 4, 2, 0, 42, 20, 3, 2, 30, 25, 0}},
        {"colour-to-palette8", {0x80, 5, 47, 31, 2, 1, 7, 4, 0, 24, 16, 0, 3, 24, 16, 0}},
        {"colour-to-palette4", {0x80, 5, 47, 31, 2, 2, 6, 3, 1, 48, 32, 0, 0, 48, 32, 0}},
        {"grey-diffused", {0x80, 2, 50, 30, 2, 0, 7, 0, 8, 51, 31, 0, 0, 51, 31, 0}},
        {"clipped-beyond", {0x80, 2, 20, 9, 2, 0, 0, 2, 0, 21, 10, 30, 12, 5, 5, 4}},
    };
    for (const auto& d : descriptors) {
        std::vector<uint8_t> seed(std::begin(d.bytes), std::end(d.bytes));
        const uint8_t gets[] = {1, 3, 0, 7, 1, 16, 2, 1, 0, 23, 1, 5};
        seed.insert(seed.end(), std::begin(gets), std::end(gets));
        const std::string name = std::string(argv[1]) + "/convert-" + d.name + ".bin";
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()),
                  static_cast<std::streamsize>(seed.size()));
        written += out.good() ? 1 : 0;
    }
    std::printf("%d seeds\n", written);
    return written == 32 ? 0 : 1;
}
