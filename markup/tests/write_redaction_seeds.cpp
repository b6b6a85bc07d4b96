// Writes the seed corpus of fuzz_mkp_redaction into the folder named: 20
// bytes of area and colour, then a packed DIB of each depth and row order.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds one seed in a zero-filled buffer: the area at 0, the colour at 16, a 40-byte header at
// 20, the colour table at 60 and then the rows. Header fields not put here stay zero, compression
// among them, which means uncompressed.
std::vector<uint8_t> seed(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                          int32_t width, int32_t height, uint16_t bits, uint32_t clrUsed) {
    const uint32_t full = bits <= 8 ? 1u << bits : 0;
    // A depth of 1, 4 or 8 bits gets 2, 16 or 256 entries unless clrUsed sets the number; deeper
    // pixels get no table.
    const uint32_t colours = clrUsed != 0 ? clrUsed : full;
    // Rows are padded to 4 bytes: 6 pixels of 24 bits take 18 bytes and occupy 20.
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // A negative height marks top-down rows; the row count is its magnitude.
    const size_t rows = size_t(height < 0 ? -height : height);
    std::vector<uint8_t> s(20 + 40 + 4 * size_t(colours) + stride * rows);
    auto put = [&s](size_t at, const void* v, size_t n) { std::memcpy(s.data() + at, v, n); };
    const int32_t area[4] = {x1, y1, x2, y2};
    put(0, area, 16);
    put(16, &colour, 4);
    const uint32_t headerSize = 40;
    const uint16_t planes = 1;
    put(20, &headerSize, 4);
    put(24, &width, 4);
    put(28, &height, 4);
    put(32, &planes, 2);
    put(34, &bits, 2);
    put(52, &clrUsed, 4);
    for (uint32_t i = 0; i < colours; ++i) {
        // An even grey ramp, such as 0, 127, 255 for three entries. A single entry would divide by
        // zero, hence the test.
        const uint8_t g = uint8_t(colours > 1 ? i * 255 / (colours - 1) : 0);
        const uint8_t entry[4] = {g, g, g, 0};
        put(60 + 4 * size_t(i), entry, 4);
    }
    // As 7 is odd, the bytes run through all 256 values before repeating.
    for (size_t i = 60 + 4 * size_t(colours); i < s.size(); ++i) s[i] = uint8_t(i * 7);
    return s;
}

bool write(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    ok &= write(folder, "dib1", seed(2, 1, 30, 9, 0x808080, 21, 11, 1, 0));
    ok &= write(folder, "dib4-top-down", seed(-3, -3, 5, 4, 0x555555, 9, -7, 4, 0));
    // Three table entries, while the pixel bytes also hold larger indices.
    ok &= write(folder, "dib8-used", seed(1, 1, 6, 6, 0xFFFFFF, 8, 8, 8, 3));
    ok &= write(folder, "dib16", seed(0, 0, 12, 3, 0x3366CC, 10, 5, 16, 0));
    ok &= write(folder, "dib24-top-down", seed(4, 2, 7, 20, 0x112233, 6, -6, 24, 0));
    ok &= write(folder, "dib32", seed(0, 0, 4, 4, 0, 4, 4, 32, 0));
    return ok ? 0 : 1;
}
