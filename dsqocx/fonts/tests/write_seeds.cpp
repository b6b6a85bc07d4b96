// Writes the fixture blocks of the font library's tests as the seed corpora
// of the fuzz targets pfr_reader, pfr_glyphs, pfr_ttf (which also gets
// the TrueType builder's fixture font) and player_resource, and byte strings that
// describe contours and hint records for pfr_encode:
// <folder>/<target>/seed-<n>.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/tests/ttfcheck.h"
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
    std::vector<std::vector<uint8_t>> ttfSeeds = seeds;
    ttfSeeds.push_back(dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face)));
    // player_resource: a flag byte (bit 0: pad the data to the length its
    // header names) and a seed of the read piece lengths before the PFR data.
    std::vector<std::vector<uint8_t>> playerSeeds;
    for (size_t i = 0; i < ttfSeeds.size(); ++i) {
        std::vector<uint8_t> seed{static_cast<uint8_t>(i & 1), static_cast<uint8_t>(0x5A + i)};
        seed.insert(seed.end(), ttfSeeds[i].begin(), ttfSeeds[i].end());
        playerSeeds.push_back(seed);
    }
    for (const char* target : {"pfr_reader", "pfr_glyphs", "pfr_ttf", "player_resource"}) {
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / target;
        std::filesystem::create_directories(dir);
        const std::string name = target;
        const auto& list = name == "pfr_ttf"           ? ttfSeeds
                           : name == "player_resource" ? playerSeeds
                                                       : seeds;
        for (size_t i = 0; i < list.size(); ++i) {
            std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(list[i].data()),
                      static_cast<std::streamsize>(list[i].size()));
            if (!out) return 1;
        }
    }
    // pfr_encode reads its input as counts, coordinates and kinds; these
    // strings cover glyphs without hints, with stems and offsets, and with
    // several contours of lines and curves.
    std::vector<std::vector<uint8_t>> encodeSeeds;
    for (uint32_t n = 0; n < 6; ++n) {
        std::vector<uint8_t> bytes;
        uint32_t v = 0x9E3779B9u * (n + 1);
        for (uint32_t i = 0; i < 64 + 48 * n; ++i) {
            v = v * 1664525u + 1013904223u;
            bytes.push_back(static_cast<uint8_t>(v >> 24));
        }
        if (n == 0) bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;  // no controlled coordinates
        encodeSeeds.push_back(bytes);
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "pfr_encode";
    std::filesystem::create_directories(dir);
    for (size_t i = 0; i < encodeSeeds.size(); ++i) {
        std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(encodeSeeds[i].data()),
                  static_cast<std::streamsize>(encodeSeeds[i].size()));
        if (!out) return 1;
    }
    // recorder_outlines reads its input as an area size, a resolution,
    // strikes and bitmaps, then glyph steps: pseudo-random strings of a few
    // lengths, one of them a glyph of DejaVu-sized boxes.
    const std::filesystem::path rec = std::filesystem::path(argv[1]) / "recorder_outlines";
    std::filesystem::create_directories(rec);
    for (uint32_t n = 0; n < 6; ++n) {
        std::vector<uint8_t> bytes;
        uint32_t v = 0x85EBCA6Bu * (n + 3);
        for (uint32_t i = 0; i < 96 + 160 * n; ++i) {
            v = v * 1664525u + 1013904223u;
            bytes.push_back(static_cast<uint8_t>(v >> 24));
        }
        if (n == 0) {
            // 40000 bytes, 1000 units, no strikes, two glyphs of five steps.
            const uint8_t head[] = {34, 0,    0,    2,    65, 5, 0,    0,    0,    0,    0,
                                    1,  0x03, 0xE8, 0,    0,  1, 0x03, 0xE8, 0x02, 0xBC, 1,
                                    0,  0,    0x02, 0xBC, 1,  0, 0,    0,    0};
            std::copy(std::begin(head), std::end(head), bytes.begin());
        }
        std::ofstream out(rec / ("seed-" + std::to_string(n)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
