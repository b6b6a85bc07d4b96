// Writes the seed corpora of the raster fuzz targets into two folders:
// stored bitmap records of every depth and table kind, and JPEG image data
// written by the glue (every depth it writes, several levels) and by the
// library itself (greyscale, CMYK), one of them cut short.
#include <cstdio>
#include <string>
#include <vector>

#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "render/raster/bitmap.h"
#include "render/raster/jpegglue.h"
#include "render/testsupport/rasters.h"

using namespace dsq;
using Bytes = std::vector<uint8_t>;
using testsupport::SaveSeed;

namespace {

// Makes small bitmaps from formulas and saves each one as a stored record or as JPEG data. record
// and jpeg let the bitmap or the glue write into a memory stream, and taken flushes that stream
// before copying its bytes out. main saves the records first, then the glue's JPEGs, then two that
// libjpeg makes directly. All saves are chained with ok &&, so after the first failure no further
// seed is written and main returns 1.
Bytes taken(MemoryOutputStreamC& out) {
    out.Flush();
    return Bytes(out.Data(), out.Data() + out.Size());
}

Bytes record(BitmapBufferI& b) {
    MemoryOutputStreamC out;
    b.Write(out);
    return taken(out);
}

Bytes jpeg(BitmapBufferI& b, int32_t level) {
    MemoryOutputStreamC out;
    WriteJpeg(out, b, level);
    return taken(out);
}

// Keeps the low eight bits of the sum, so values wrap: x = 3, y = 2 gives 133, and x = 7, y = 0
// gives 259 & 255 = 3.
uint32_t pattern(int32_t x, int32_t y) {
    return uint32_t(x * 37 + y * 11) & 255;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bitmap record folder> <jpeg folder>\n", argv[0]);
        return 2;
    }
    const std::string records = argv[1];
    const std::string jpegs = argv[2];
    bool ok = true;
    for (int32_t bits : {1, 2, 4, 8, 24}) {
        auto b = testsupport::MakeBitmap(bits, 13, 7, [bits](int32_t x, int32_t y) {
            // For 24 bits the factor puts one, two and three times the pattern into red, green and
            // blue: 37 (0x25) becomes 0x254A6F. Larger values carry between channels, and
            // MakeBitmap drops what passes 24 bits. The other depths mask the index to their
            // range, so 37 at 4 bits becomes 5.
            return bits == 24 ? pattern(x, y) * 0x010203 : pattern(x, y) & ((1u << bits) - 1);
        });
        ok = ok && SaveSeed(records, "depth-" + std::to_string(bits), record(*b));
        // The flip has to follow the first save, since both records come from the same bitmap
        // object.
        b->FlipRows();
        ok = ok && SaveSeed(records, "top-down-" + std::to_string(bits), record(*b));
    }
    const RgbColor own[5] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    // The index is a remainder by 5, so it stays within the table's five entries although 8 bits
    // could reach 255. MakeBitmap takes the table over, so nothing is deleted here.
    auto ownTable = testsupport::MakeBitmap(
        8, 9, 9, [](int32_t x, int32_t y) { return uint32_t(x + y) % 5; },
        new ColorTableC(8, own, 5));
    ok = ok && SaveSeed(records, "own-table", record(*ownTable));
    auto wide =
        testsupport::MakeBitmap(1, 33, 3, [](int32_t x, int32_t) { return uint32_t(x & 1); });
    ok = ok && SaveSeed(records, "wide-1-bit", record(*wide));

    auto colour = testsupport::MakeBitmap(24, 40, 24, [](int32_t x, int32_t y) {
        // At 40 x 24 red reaches at most 39 * 6 = 234 and green 23 * 10 = 230, so neither spills
        // into the next channel.
        return uint32_t(x * 6) << 16 | uint32_t(y * 10) << 8 | pattern(x, y);
    });
    for (int32_t level : {0, 5, 7})
        ok = ok && SaveSeed(jpegs, "level-" + std::to_string(level), jpeg(*colour, level));
    auto four =
        testsupport::MakeBitmap(4, 17, 9, [](int32_t x, int32_t y) { return pattern(x, y) & 15; });
    ok = ok && SaveSeed(jpegs, "four-bit", jpeg(*four, 5));
    auto eight = testsupport::MakeBitmap(8, 16, 16, pattern);
    ok = ok && SaveSeed(jpegs, "eight-bit", jpeg(*eight, 3));
    Bytes cut = jpeg(*colour, 5);
    cut.resize(cut.size() / 2);
    ok = ok && SaveSeed(jpegs, "cut-short", cut);
    std::vector<uint8_t> grey(24 * 16), cmyk(8 * 8 * 4);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 5);
    for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = uint8_t(i * 3);
    // EncodeJpeg returns a bare JPEG stream, so one byte is put in front of it: 0 for the
    // greyscale seed, 1 for the CMYK one.
    Bytes g{0};
    const Bytes gj = testsupport::EncodeJpeg(grey.data(), 24, 24, 16, 75, 1);
    g.insert(g.end(), gj.begin(), gj.end());
    Bytes c{1};
    // The stride is 32 because each of the 8 pixels in a row takes four bytes.
    const Bytes cj = testsupport::EncodeJpeg(cmyk.data(), 32, 8, 8, 75, 4);
    c.insert(c.end(), cj.begin(), cj.end());
    ok = ok && SaveSeed(jpegs, "greyscale", g) && SaveSeed(jpegs, "cmyk", c);
    if (!ok) {
        std::fprintf(stderr, "could not write the seeds\n");
        return 1;
    }
    return 0;
}
