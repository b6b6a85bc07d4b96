// Writes the seed corpus of the pixmill_ops fuzz target: for every
// operation a few inputs with small and large images, each kind of output,
// and one with an allocation failure, the rest of each input random.
// Usage: pixmill_seeds <folder>.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::mt19937 rng(2024);
    int written = 0;
    for (int op = 0; op < 10; ++op) {
        for (int variant = 0; variant < 4; ++variant) {
            // Operation, depth, width, height, output kind, allocation failure.
            std::vector<uint8_t> bytes = {(uint8_t)op,
                                          (uint8_t)variant,
                                          (uint8_t)(variant % 2 ? 69 : 7),
                                          (uint8_t)(variant % 2 ? 39 : 5),
                                          (uint8_t)variant,
                                          (uint8_t)(variant == 3 ? 240 : 0)};
            for (int k = 0; k < 1500; ++k) bytes.push_back((uint8_t)rng());
            std::string path = std::string(argv[1]) + "/seed-" + std::to_string(op) + "-" +
                               std::to_string(variant);
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) {
                std::perror(path.c_str());
                return 1;
            }
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            ++written;
        }
    }
    std::printf("%d seeds\n", written);
    return 0;
}
