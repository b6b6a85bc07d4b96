// qvart: turns artwork drawn as text pixel grids into the C++ source of a
// module's resource table (a win::ResourceTable of RT_CURSOR and RT_BITMAP
// resources).
//
//   qvart OUTPUT GRID...
//
// A grid file holds one picture: a header line "cursor ID hotspot X Y",
// "bitmap ID" or "bitmap16 ID", then its rows, one character a pixel, all
// rows as long as the first and as many rows as columns (at most 256). A
// cursor's pixels are '.' clear, '#' black, 'o' white, '~' inverted; a
// bitmap's '#' black (a 0 bit) and 'o' white (a 1 bit); a bitmap16's a hex
// digit, the index into the 16 standard colours (0 black, 7 light grey,
// 8 dark grey, f white...). Lines beginning with "#" before the header are
// comments; a carriage return ending a line is dropped.
//
// A cursor becomes a 1-bit DIB with the colours black and white, twice as
// high as the picture: the colour rows, then the mask rows, both bottom-up,
// after the hot spot (two little-endian WORDs). A bitmap becomes a 1-bit
// DIB with the colours black and white, rows bottom-up; a bitmap16 a 4-bit
// DIB with the 16 standard colours.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    std::string file;
    unsigned id = 0;
    bool bitmap = false;
    bool colour = false;  // bitmap16
    unsigned hotX = 0, hotY = 0;
    std::vector<std::string> rows;
};

bool fail(const std::string& where, const std::string& why) {
    std::fprintf(stderr, "qvart: %s: %s\n", where.c_str(), why.c_str());
    return false;
}

bool parse(const std::string& file, Picture* p) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(file, "cannot read");
    p->file = file;
    std::string line;
    bool header = false;
    for (int n = 1; std::getline(in, line); ++n) {
        const std::string where = file + ":" + std::to_string(n);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!header) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string kind, hotspot;
            words >> kind >> p->id;
            p->colour = kind == "bitmap16";
            p->bitmap = kind == "bitmap" || p->colour;
            if (!p->bitmap && !(words >> hotspot >> p->hotX >> p->hotY)) hotspot.clear();
            if (!words || (!p->bitmap && (kind != "cursor" || hotspot != "hotspot")) ||
                p->id == 0 || p->id > 0xFFFF) {
                return fail(where,
                            "expected \"cursor ID hotspot X Y\", \"bitmap ID\" or \"bitmap16 ID\"");
            }
            header = true;
            continue;
        }
        if (line.empty()) continue;
        if (!p->rows.empty() && line.size() != p->rows.front().size()) {
            return fail(where, "a row of another length");
        }
        const char* pixels = p->colour ? "0123456789abcdef" : p->bitmap ? "#o" : ".#o~";
        if (line.find_first_not_of(pixels) != std::string::npos) {
            return fail(where, std::string("a pixel other than ") + pixels);
        }
        p->rows.push_back(line);
    }
    if (!header) return fail(file, "no header");
    const size_t side = p->rows.size();
    if (side == 0 || side > 256 || p->rows.front().size() != side) {
        return fail(file, "the picture must be square, 1 to 256 pixels");
    }
    if (p->hotX >= side || p->hotY >= side) return fail(file, "the hot spot lies outside");
    return true;
}

void putU16(std::vector<uint8_t>* out, unsigned v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void putU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// The BITMAPINFOHEADER and colour table of a 1-bit DIB, black and white.
void putMonoHeader(std::vector<uint8_t>* out, uint32_t width, uint32_t height) {
    putU32(out, 40);
    putU32(out, width);
    putU32(out, height);
    putU16(out, 1);
    putU16(out, 1);
    for (int i = 0; i < 4; ++i) putU32(out, 0);  // compression, image size, resolution
    putU32(out, 2);                              // colours used
    putU32(out, 0);
    putU32(out, 0x00000000);  // black
    putU32(out, 0x00FFFFFF);  // white
}

std::vector<uint8_t> bitmapBytes(const Picture& p) {
    const uint32_t side = uint32_t(p.rows.size());
    const uint32_t stride = (side + 31) / 32 * 4;
    std::vector<uint8_t> out;
    putMonoHeader(&out, side, side);
    for (uint32_t r = side; r-- > 0;) {
        std::vector<uint8_t> row(stride, 0);
        for (uint32_t x = 0; x < side; ++x) {
            if (p.rows[r][x] == 'o') row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The 16 standard colours, as RGBQUADs.
constexpr uint32_t kStandardColours[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

std::vector<uint8_t> colourBitmapBytes(const Picture& p) {
    const uint32_t side = uint32_t(p.rows.size());
    const uint32_t stride = (side * 4 + 31) / 32 * 4;
    std::vector<uint8_t> out;
    putU32(&out, 40);
    putU32(&out, side);
    putU32(&out, side);
    putU16(&out, 1);
    putU16(&out, 4);
    for (int i = 0; i < 4; ++i) putU32(&out, 0);
    putU32(&out, 16);
    putU32(&out, 0);
    // RGBQUADs are blue, green, red: the colours above are 0xRRGGBB.
    for (uint32_t c : kStandardColours) putU32(&out, c);
    for (uint32_t r = side; r-- > 0;) {
        std::vector<uint8_t> row(stride, 0);
        for (uint32_t x = 0; x < side; ++x) {
            const char c = p.rows[r][x];
            const unsigned v = c <= '9' ? unsigned(c - '0') : unsigned(c - 'a' + 10);
            row[x / 2] |= uint8_t(x % 2 == 0 ? v << 4 : v);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> cursorBytes(const Picture& p) {
    const uint32_t side = uint32_t(p.rows.size());
    const uint32_t stride = (side + 31) / 32 * 4;
    std::vector<uint8_t> out;
    putU16(&out, p.hotX);
    putU16(&out, p.hotY);
    putMonoHeader(&out, side, 2 * side);
    // Colour (XOR) rows, then mask (AND) rows, bottom-up.
    for (int part = 0; part < 2; ++part) {
        for (uint32_t r = side; r-- > 0;) {
            std::vector<uint8_t> row(stride, 0);
            for (uint32_t x = 0; x < side; ++x) {
                const char c = p.rows[r][x];
                const bool bit = part == 0 ? (c == 'o' || c == '~') : (c == '.' || c == '~');
                if (bit) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

std::string source(const std::vector<Picture>& pictures) {
    std::string out = "// Artwork of the module, written by qvart from its pixel grids.\n";
    out += "#include <win/resource.h>\n\nnamespace {\n";
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string name = pictures[i].file.substr(pictures[i].file.find_last_of('/') + 1);
        out += "// " + name + "\nconst unsigned char kArt" + std::to_string(i) + "[] = {";
        const std::vector<uint8_t> bytes = pictures[i].colour   ? colourBitmapBytes(pictures[i])
                                           : pictures[i].bitmap ? bitmapBytes(pictures[i])
                                                                : cursorBytes(pictures[i]);
        for (size_t b = 0; b < bytes.size(); ++b) {
            out += (b % 16 == 0 ? "\n    " : " ") + std::to_string(bytes[b]) + ",";
        }
        out += "\n};\n";
    }
    out += "const win::ResourceEntry kArtwork[] = {\n";
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string n = "kArt" + std::to_string(i);
        out += std::string("    {") + (pictures[i].bitmap ? "win::RT_BITMAP" : "win::RT_CURSOR") +
               ", " + std::to_string(pictures[i].id) + ", " + n + ", sizeof " + n + "},\n";
    }
    out += "};\nconst win::ResourceTable kArtworkTable(kArtwork);\n}  // namespace\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT GRID...\n", argv[0]);
        return 2;
    }
    std::vector<Picture> pictures(size_t(argc - 2));
    for (int i = 2; i < argc; ++i) {
        if (!parse(argv[i], &pictures[size_t(i - 2)])) return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << source(pictures);
    if (!out.flush()) {
        std::fprintf(stderr, "qvart: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
