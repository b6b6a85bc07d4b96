// Writes the seed corpus of the WAV header fuzz target into the folder
// given: good files of several shapes and a few cut short.
#include <cstdio>
#include <string>

#include "wave_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    using mcitest::WaveFormat;
    const std::string folder = argv[1];
    const std::string good = mcitest::waveFile(WaveFormat{}, 400);
    const std::pair<const char*, std::string> seeds[] = {
        {"mono8", good},
        {"stereo16", mcitest::waveFile(WaveFormat{1, 2, 22050, 16}, 300)},
        {"chunk_before_data", mcitest::waveFile(WaveFormat{1, 1, 11025, 24}, 100, true)},
        {"compressed", mcitest::waveFile(WaveFormat{2, 1, 8000, 8}, 50)},
        {"header_cut", good.substr(0, 30)},
        {"data_cut", good.substr(0, good.size() - 100)},
    };
    for (const auto& [name, bytes] : seeds) {
        const std::string path = folder + "/" + name + ".wav";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
        std::fclose(f);
    }
    return 0;
}
