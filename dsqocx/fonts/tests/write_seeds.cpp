// Writes the fixture blocks of the font library's tests as the seed corpora
// of the fuzz targets pfr_reader and pfr_glyphs: <folder>/<target>/seed-<n>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz corpus folder>\n", argv[0]);
        return 2;
    }
    auto seeds = dsqtest::fixtureSeeds();
    // DejaVu's digits with their extremes as controlled coordinates and
    // blue zones: real outlines for the hinting.
    dsqtest::DejaVuFace face;
    if (!face.ok()) return 1;
    dsqtest::DejaVuBlockOptions options;
    options.first = '0';
    options.last = '9';
    options.control = dsqtest::extremes;
    dsqtest::PfrBlockDef digits = dsqtest::dejavuBlock(face, options);
    digits.physical[0].blues = {-29, 0, 1493, 1520};
    digits.physical[0].stdVStem = 184;
    digits.physical[0].stdHStem = 170;
    seeds.push_back(dsqtest::assemblePfr(digits));
    for (const char* target : {"pfr_reader", "pfr_glyphs"}) {
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / target;
        std::filesystem::create_directories(dir);
        for (size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[i].data()),
                      static_cast<std::streamsize>(seeds[i].size()));
            if (!out) return 1;
        }
    }
    return 0;
}
