// Writes the seed corpus of the font-resource-file fuzz target: files as
// the writer makes them, plain and hidden, with short and long paths.
#include <cstdio>
#include <string>

#include "fontresfile.h"

int main(int argc, char** argv) {
    using namespace win::gdi;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const struct {
        const char* name;
        FontResource resource;
    } seeds[] = {
        {"plain.fot", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false}},
        {"hidden.fot", {"/tmp/TTF1A2B.tmp", true}},
        {"root.fot", {"/", false}},
        {"longest.fot", {"/" + std::string(kFontResourceMaxPath - 1, 'f'), false}},
    };
    for (const auto& s : seeds) {
        const std::vector<uint8_t> bytes = writeFontResource(s.resource);
        const std::string path = std::string(argv[1]) + "/" + s.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || bytes.empty() ||
            std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
