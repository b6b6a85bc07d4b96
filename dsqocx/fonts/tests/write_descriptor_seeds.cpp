// Writes the seed corpora of the fuzz targets font_descriptor (descriptors
// in their stored form, one or several to a file, with and without the
// parsed mark, double-byte and vertical faces, and an extension) and
// font_embedded (the fixture PFR font, alone and followed by other bytes).
//   dsqocx_fonts_write_descriptor_seeds <fuzz/corpus folder>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/streams.h"
#include "fonts/fontdescriptor.h"
#include "fonts/tests/ttfcheck.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/pfrassembler.h"

namespace {

using namespace dsq;

std::vector<uint8_t> stored(FontDescriptorC d) {
    MemoryOutputStreamC out;
    d.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

// The stored form with the style word's parsed mark cleared and an
// extension of n bytes.
std::vector<uint8_t> unparsed(const FontDescriptorC& d, uint16_t extension) {
    const std::vector<uint8_t> whole = stored(d);
    // All but the extension's length.
    std::vector<uint8_t> b(whole.begin(), whole.end() - 2);
    const size_t style = 2 + d.faceName.size() + 2 + d.familyKey.size() + 2 + 4;
    b[style + 1] &= 0xBF;
    b.push_back(static_cast<uint8_t>(extension));
    b.push_back(static_cast<uint8_t>(extension >> 8));
    for (uint16_t i = 0; i < extension; ++i) b.push_back(0x5A);
    return b;
}

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/font_descriptor/";
    FontDescriptorC swiss("Swiss 721 Bold Condensed BT", 700, true, true, false, kCharSetAnsi, 2, 1,
                          3, 0x2F0000);
    swiss.height = 0xD0000;
    swiss.ascent = 0xA0000;
    for (int i = 0; i < 8; ++i) swiss.referenceWidths[i] = 0x60000 + i;
    FontDescriptorC times("Times New Roman", 400, false, false, true, kCharSetAnsi, 1, 1, 0, 0);
    FontDescriptorC mincho("@MS Mincho", 400, false, false, false, kCharSetShiftJis, 1, 2, 0, 0);
    FontDescriptorC extra("Futura Extra Bold Ext Italic", 400, false, false, false, kCharSetSymbol,
                          5, 0, 0, 0);
    save(dir + "swiss", stored(swiss));
    save(dir + "times_unparsed", unparsed(times, 0));
    save(dir + "mincho", stored(mincho));
    save(dir + "extra_extension", unparsed(extra, 9));
    std::vector<uint8_t> three = stored(swiss);
    for (const auto& part : {unparsed(times, 3), stored(mincho)})
        three.insert(three.end(), part.begin(), part.end());
    save(dir + "three", three);

    const std::string embedded = std::string(argv[1]) + "/font_embedded/";
    dsqtest::DejaVuFace face;
    if (!face.ok()) {
        std::fprintf(stderr, "DejaVu Sans is missing\n");
        return 1;
    }
    std::vector<uint8_t> pfr = dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face));
    save(embedded + "fixture", pfr);
    pfr.insert(pfr.end(), {0x12, 0x34, 0x56, 0x78});
    save(embedded + "fixture_then_more", pfr);
    return 0;
}
