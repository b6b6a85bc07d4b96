// Writes the seed corpus of the resource-container fuzz target into the
// folder named on the command line: containers as qvres writes them, and
// one of each kind of unsound container the reader refuses.
#include <cstdio>
#include <string>
#include <vector>

#include "rescontainer.h"

namespace {

using win::detail::ContainerItem;

void putU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t getU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string typeLibrary("MSFT\x02\x00\x01", 7);
    const std::vector<ContainerItem> satellite = {
        {{6, {}}, {0, {}}, "Deutsch"},
        {{6, {}}, {200, {}}, "Reserved"},
        {{6, {}}, {201, {}}, "&Abbrechen"},
        {{6, {}}, {3025, {}}, "Seite %d existiert nicht."},
        {{10, {}},
         {2001, {}},
         std::string_view("Datei kann nicht ge\xF6"
                          "ffnet werden",
                          33)},
        {{0, "TYPELIB"}, {1, {}}, typeLibrary},
    };
    const std::vector<ContainerItem> named = {
        {{2, {}}, {0, "LOGO"}, "BM\x00\x00"},
        {{0, "TYPELIB"}, {0, "LOGO"}, "x"},
        {{14, {}}, {1, {}}, ""},
        {{6, {}}, {7, {}}, ""},
    };
    std::string overlapping = win::detail::writeContainer(satellite);
    putU32(overlapping, 12 + 16 + 8, getU32(overlapping, 12 + 8));  // entry 1 starts at entry 0
    std::string counted = win::detail::writeContainer(named);
    putU32(counted, 8, 5);
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"satellite.qvrc", win::detail::writeContainer(satellite)},
        {"named.qvrc", win::detail::writeContainer(named)},
        {"empty.qvrc", win::detail::writeContainer({})},
        {"overlapping.qvrc", overlapping},
        {"counted.qvrc", counted},
    };
    for (const auto& s : seeds) {
        std::string path = std::string(argv[1]) + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (s.bytes.empty() || f == nullptr ||
            std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
