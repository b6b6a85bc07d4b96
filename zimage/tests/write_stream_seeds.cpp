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
    std::printf("%d seeds\n", written);
    return written == 24 ? 0 : 1;
}
