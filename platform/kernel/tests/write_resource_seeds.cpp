// Writes the seed corpora of the resource-container and code-page text fuzz
// targets into the two folders named on the command line: containers as
// qvres writes them and some the reader refuses; texts of 1252, 932 and
// UTF-8, and formats.
#include <cstdio>
#include <string>
#include <vector>

#include "rescontainer.h"

namespace {

using win::detail::ContainerItem;

// Builds seeds in memory and writes them as files into two folders. Valid containers come from
// writeContainer; the damaged ones are such containers with one 32-bit field overwritten, low byte
// first, by this function. Its counterpart getU32 reads a field so that it can be copied
// elsewhere. The bytes are held in strings of explicit length wherever a zero occurs inside them.
void putU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

struct Seed {
    const char* name;
    std::string bytes;
};

// Stops at the first seed that fails. Empty bytes count as a failure, so a container that
// writeContainer could not build ends the run instead of leaving an empty file.
bool writeSeeds(const std::string& folder, const std::vector<Seed>& seeds) {
    for (const Seed& s : seeds) {
        std::string path = folder + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f != nullptr && !s.bytes.empty() &&
                  std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) == s.bytes.size();
        // The file is closed even after a short write, and a failed close counts too, since
        // buffered bytes may only be written then.
        if (f != nullptr) ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

uint32_t getU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // Without the step through unsigned char, a byte such as 0xF6 could be sign-extended and
        // set all the higher bits.
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CONTAINER_FOLDER TEXT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string typeLibrary("MSFT\x02\x00\x01", 7);
    // Each item is a type, an id and its bytes; a key is a number, or 0 with a name. The split
    // literal keeps the letters ff out of the hex escape, and its length of 33 is 32 characters
    // and the terminating zero.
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
    // Entries start at byte 12 and take 16 bytes each, with the start of their data at byte 8: the
    // field at 20 is copied over the one at 36.
    putU32(overlapping, 12 + 16 + 8, getU32(overlapping, 12 + 8));  // entry 1 starts at entry 0
    std::string counted = win::detail::writeContainer(named);
    // Four items were written, so a count of 5 claims one entry too many.
    putU32(counted, 8, 5);
    const std::vector<Seed> containers = {
        {"satellite.qvrc", win::detail::writeContainer(satellite)},
        {"named.qvrc", win::detail::writeContainer(named)},
        {"empty.qvrc", win::detail::writeContainer({})},
        {"overlapping.qvrc", overlapping},
        {"counted.qvrc", counted},
    };
    // The explicit lengths, 22 and 5, keep the text behind an embedded zero, where a plain literal
    // would end.
    const std::vector<Seed> texts = {
        {"cp1252.txt",
         "Stra\xDF"
         "e \x80 \x81\x8D\x8F\x90\x9D \xFF\x9F \xE9t\xE9"},
        {"cp932.txt",
         std::string("\x93\xFA\x96\x7B \xB1\xB2 \x82\xA0\x83\x41\x83\x61 abc\0ABC", 22)},
        {"utf8.txt", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xED\xA0\x80 \xC0\x80"},
        {"format.txt", "Cannot find '%s'. Page %d of %5.3u, %#x %-8s %c%%"},
        {"pair.txt", std::string("\x83\x41\0\x83\x61", 5)},
    };
    return writeSeeds(argv[1], containers) && writeSeeds(argv[2], texts) ? 0 : 1;
}
