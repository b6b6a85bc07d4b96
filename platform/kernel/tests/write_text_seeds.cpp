// Writes the seed corpus of the code-page text fuzz target into the folder
// named on the command line: texts of 1252, 932 and UTF-8, and formats.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"cp1252.txt",
         "Stra\xDF"
         "e \x80 \x81\x8D\x8F\x90\x9D \xFF\x9F \xE9t\xE9"},
        {"cp932.txt",
         std::string("\x93\xFA\x96\x7B \xB1\xB2 \x82\xA0\x83\x41\x83\x61 abc\0ABC", 22)},
        {"utf8.txt", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xED\xA0\x80 \xC0\x80"},
        {"format.txt", "Cannot find '%s'. Page %d of %5.3u, %#x %-8s %c%%"},
        {"pair.txt", std::string("\x83\x41\0\x83\x61", 5)},
    };
    for (const auto& s : seeds) {
        std::string path = std::string(argv[1]) + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
