// Writes the seed corpus of fuzz_dde_frames: whole frames, two in a row, a
// frame cut short and bad lengths.
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Builds frames with a 4-byte length, lowest byte first, and writes each to a file named after its
// case in the folder given as argument. The length can be passed apart from the body, so a header
// may contradict what follows it.
std::string frame(const std::string& body, uint32_t length) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char(length >> (8 * i));
    return out + body;
}
std::string frame(const std::string& body) {
    return frame(body, uint32_t(body.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string load = "[LOADIMAGEFILE(\"/tmp/a b/c.tif\")]";
    // "short" keeps the 4 header bytes and 8 of the command; "huge" declares 65537, one more than
    // the body of "max".
    const std::pair<const char*, std::string> seeds[] = {
        {"load", frame(load)},
        {"two", frame(load) + frame("[PRINT]")},
        {"short", frame(load).substr(0, 12)},
        {"zero", frame("", 0)},
        {"huge", frame("x", 65537)},
        {"max", frame(std::string(65536, 'a'))},
    };
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
