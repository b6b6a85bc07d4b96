// Writes the seed corpus of the file-format fuzz targets: files of our own
// writers for every format and type, the layouts they do not make built by
// the test builders and by the codec libraries' own writers, byte-patched
// variants and bare signatures.
//
//   zfile_seeds <corpus folder>   (fuzz/corpus: makes zfile_<target>/)
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "craft.h"
#include "libcraft.h"
#include "rle.h"
#include "zftest.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Fills a corpus folder with one subfolder per fuzz target, holding small files in ordinary and
// unusual layouts along with cut-down and patched variants. The main function makes the BMP, PCX,
// DCX, signature and run-length seeds, then leaves the remaining formats to librarySeeds and
// zwfSeeds. The crafted functions return pairs of name and bytes, which their callers store
// through save. Most whole documents go both to their format's folder and to zfile_read, while
// run-length data and edit scripts go to their own folders alone. Sample data comes from
// arithmetic or constant seeds rather than from the clock.
void save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    // Opening truncates, so a name saved twice in one folder keeps the later content. Binary mode
    // stops Windows from expanding 0x0A bytes.
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Indexed by the ZF_TYPE value, so the order has to follow those constants; the empty first entry
// keeps index and type equal.
const char* kTypeNames[] = {"", "bilevel", "grey4", "grey8", "palette4", "palette8", "rgb"};

// Writes the pages to memory as one document. A failure is reported on stderr, and the bytes
// written so far are still returned, so the run goes on.
Bytes written(int32_t format, const std::vector<zftest::Image>& pages) {
    zftest::MemStream file;
    if (zftest::writeDocument(file, format, pages, 3) != ZF_OK)
        std::fprintf(stderr, "write failed\n");
    return file.bytes;
}

// Red and blue wrap at 256 (entry 52 has red 260, stored as 4), but green falls by one per entry,
// so up to 256 colours stay distinct.
std::vector<zftest::Rgb> palette(int n) {
    std::vector<zftest::Rgb> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        p[static_cast<size_t>(i)] = {static_cast<uint8_t>(i * 5), static_cast<uint8_t>(255 - i),
                                     static_cast<uint8_t>(i * 3)};
    return p;
}

// BMP files our writer does not make.
std::vector<std::pair<std::string, Bytes>> craftedBmps() {
    std::vector<std::pair<std::string, Bytes>> out;
    const int32_t w = 11, h = 5;
    std::vector<uint8_t> indices(static_cast<size_t>(w * h));
    // Runs of three equal indices from 0 to 15, so one array serves both 8 and 4 bits. With rows
    // of 11, some runs cross a row end.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i / 3) % 16);
    for (int bits : {8, 4}) {
        zftest::BmpSpec spec;
        // Compression 1 is the 8-bit BMP run-length coding and 2 the 4-bit one.
        spec.width = w, spec.height = h, spec.bpp = bits, spec.compression = bits == 8 ? 1 : 2;
        spec.palette = palette(1 << bits);
        spec.data = zftest::encodeBmpRle(indices, w, h, bits);
        // Goes in front of the final two-byte end-of-image code, which must stay last. The bytes
        // 0, 2, 1, 1 move one right and one up, and 0, 3 starts three literals padded to an even
        // length. At 4 bits the literals fill just the bytes 1, 2, so the closing 3, 0 becomes a
        // run of three pixels of index 0.
        spec.data.insert(spec.data.end() - 2,
                         {0, 2, 1, 1, 0, 3, 1, 2, 3, 0});  // a move and literals
        out.emplace_back("rle" + std::to_string(bits) + ".bmp", zftest::buildBmp(spec));
    }
    struct Direct {
        const char* name;
        int bpp;
        uint32_t compression, headerSize;
        // In R, G, B, A order. They stay zero for compression 0, whose channel positions are
        // fixed. In alpha_v5 red is the lowest byte, so its pixels are stored as R, G, B, A.
        uint32_t masks[4];
    } const directs[] = {
        {"fields565.bmp", 16, 3, 40, {0xF800, 0x07E0, 0x001F, 0}},
        {"fields444_v2.bmp", 16, 3, 52, {0x0F00, 0x00F0, 0x000F, 0}},
        {"alpha_v5.bmp", 32, 6, 124, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
        {"x8r8g8b8.bmp", 32, 0, 108, {}},
        {"x1r5g5b5.bmp", 16, 0, 40, {}},
    };
    for (const Direct& d : directs) {
        zftest::BmpSpec spec;
        // The negative height marks a top-down image; the data below is still sized for three
        // rows.
        spec.width = 6, spec.height = -3, spec.bpp = d.bpp, spec.compression = d.compression;
        spec.headerSize = d.headerSize;
        std::copy(d.masks, d.masks + 4, spec.masks);
        // Rows are padded to 4 bytes: six 16-bit pixels give (96 + 31) / 32 * 4 = 12 bytes, so 36
        // in all, and 32-bit pixels give 24 and 72.
        spec.data.resize(static_cast<size_t>(((6 * d.bpp + 31) / 32) * 4 * 3));
        for (size_t i = 0; i < spec.data.size(); ++i) spec.data[i] = static_cast<uint8_t>(i * 37);
        out.emplace_back(d.name, zftest::buildBmp(spec));
    }
    // The same image under three header sizes that differ from the usual 40, so the palette and
    // pixels start at other offsets.
    for (uint32_t headerSize : {12u, 16u, 64u}) {
        zftest::BmpSpec spec;
        spec.width = 9, spec.height = 2, spec.bpp = 4, spec.headerSize = headerSize;
        spec.palette = palette(16);
        spec.colorsUsed = 16;
        // Nine 4-bit pixels take 5 bytes, padded to 8, so two rows make 16. The value 0x5A
        // alternates indices 5 and 10.
        spec.data.assign(16, 0x5A);
        out.emplace_back("header" + std::to_string(headerSize) + ".bmp", zftest::buildBmp(spec));
    }
    // Top-down 1-bit with the palette the other way round.
    zftest::BmpSpec mono;
    mono.width = 20, mono.height = -4, mono.bpp = 1;
    mono.palette = {{255, 255, 255}, {0, 0, 0}};
    // Twenty 1-bit pixels take 3 bytes, padded to 4, so four rows make 16.
    mono.data.assign(16, 0xC3);
    out.emplace_back("topdown_inverted.bmp", zftest::buildBmp(mono));
    return out;
}

// PCX layouts our writer does not make.
std::vector<std::pair<std::string, Bytes>> craftedPcxs() {
    std::vector<std::pair<std::string, Bytes>> out;
    // Bits per pixel and plane count together set the colour depth: 1x3 gives 8 colours, 8x4 gives
    // four 8-bit channels. One entry is stored without run-length coding.
    struct Layout {
        int bpp, planes;
        bool compressed;
    } const layouts[] = {{1, 3, true}, {2, 1, true},  {4, 1, true},
                         {8, 4, true}, {8, 1, false}, {1, 1, true}};
    for (const Layout& l : layouts) {
        zftest::PcxSpec spec;
        spec.width = 13, spec.height = 4, spec.bpp = l.bpp, spec.planes = l.planes;
        spec.compressed = l.compressed;
        for (int i = 0; i < 48; ++i)
            spec.headerPalette[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 5);
        // Needs the width, depth and planes set above, and has to come before the lines, which are
        // built to this length.
        const int32_t bpl = zftest::pcxBytesPerLine(spec);
        // One line per plane of each row, so a 4-row image with 3 planes has 12 lines.
        for (int32_t y = 0; y < spec.height * l.planes; ++y) {
            std::vector<uint8_t> line(static_cast<size_t>(bpl));
            // The first four bytes are 0xC7, whose top two bits are those of a PCX run marker, so
            // the encoder must write them as a run even where a literal would be shorter. The rest
            // rise by one and form no runs.
            for (int32_t x = 0; x < bpl; ++x)
                line[static_cast<size_t>(x)] = static_cast<uint8_t>(x < 4 ? 0xC7 : y * 29 + x);
            spec.lines.push_back(line);
        }
        out.emplace_back("layout" + std::to_string(l.bpp) + "x" + std::to_string(l.planes) +
                             (l.compressed ? "" : "_raw") + ".pcx",
                         zftest::buildPcx(spec));
    }
    return out;
}

// One page written with an option and a quality.
Bytes writtenWith(int32_t format, const zftest::Image& image, int32_t option, int32_t quality) {
    // Declared before the instance, so it is destroyed after it and the token's target outlives
    // the document calls.
    zftest::MemStream file;
    zftest::Instance inst;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, n = 0;
    ZF_IMAGEINFO_S rec = zftest::recordOf(image);
    const int32_t rowBytes = static_cast<int32_t>(image.rowBytes());
    // The chain stops at the first failing call, so later steps never run on a page or image that
    // was not started.
    bool ok = ZF_CreateDocument(inst, &doc, format, &token) == ZF_OK &&
              ZF_AddPageStart(inst, doc, 0) == ZF_OK && ZF_AddImage(inst, doc, &rec, &n) == ZF_OK &&
              ZF_ImageWriteStart(inst, doc, n, 0, rowBytes, &option, &quality) == ZF_OK &&
              ZF_ImageWriteStrip(inst, doc, image.height, image.pixels.data()) == ZF_OK &&
              ZF_ImageWriteFinish(inst, doc) == ZF_OK && ZF_AddPageFinish(inst, doc) == ZF_OK;
    // The close stands on the left of && so that it runs even after a failed step, and the earlier
    // result still counts.
    ok = ZF_CloseDocument(inst, doc) == ZF_OK && ok;
    if (!ok) std::fprintf(stderr, "write failed\n");
    return file.bytes;
}

// TIFF layouts through libtiff's writer: tiles, planes, 16-bit samples,
// alpha, CMYK, YCbCr (JPEG and subsampled), Lab, palettes, thumbnails.
std::vector<std::pair<std::string, Bytes>> craftedTiffs() {
    using zftest::TiffDir;
    std::vector<std::pair<std::string, Bytes>> out;
    // Sizes and fills the data for the layout in d, which must already have its bits, samples and
    // planar mode. It takes d by value, so a template can be reused at several sizes.
    auto filled = [](TiffDir d, uint32_t w, uint32_t h) {
        d.width = w, d.height = h;
        const size_t planes = d.planar == PLANARCONFIG_SEPARATE ? d.samples : 1;
        // Matches the row size writeDirectory computes: 19 pixels of 2 bits make 38 bits, so 5
        // bytes. Separate planes hold one sample per pixel and repeat the rows for each plane.
        const size_t row = (size_t{w} * (d.samples / planes) * d.bits + 7) / 8;
        d.data.resize(row * h * planes);
        // The i / 7 term shifts the pattern every seven bytes, so it does not simply repeat with
        // the period of i * 29.
        for (size_t i = 0; i < d.data.size(); ++i) d.data[i] = static_cast<uint8_t>(i * 29 + i / 7);
        return d;
    };
    struct Layout {
        const char* name;
        uint16_t photometric, samples, bits, planar, compression;
        // Used for both tile width and length; 0 leaves the image in strips.
        uint32_t tile;
        std::vector<uint16_t> extras;
    } const layouts[] = {
        {"rgb_tiles", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 16, {}},
        {"rgb_tiled_planes",
         PHOTOMETRIC_RGB,
         3,
         8,
         PLANARCONFIG_SEPARATE,
         COMPRESSION_NONE,
         16,
         {}},
        {"rgb_planes", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_SEPARATE, COMPRESSION_PACKBITS, 0, {}},
        {"rgb16", PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, 0, {}},
        {"grey16", PHOTOMETRIC_MINISBLACK, 1, 16, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 0, {}},
        {"grey_alpha",
         PHOTOMETRIC_MINISBLACK,
         2,
         8,
         PLANARCONFIG_CONTIG,
         COMPRESSION_NONE,
         0,
         {EXTRASAMPLE_ASSOCALPHA}},
        {"rgba_planes16",
         PHOTOMETRIC_RGB,
         4,
         16,
         PLANARCONFIG_SEPARATE,
         COMPRESSION_NONE,
         0,
         {EXTRASAMPLE_UNASSALPHA}},
        {"cmyk", PHOTOMETRIC_SEPARATED, 4, 8, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 0, {}},
        {"grey2_white", PHOTOMETRIC_MINISWHITE, 1, 2, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, {}},
        {"bilevel_g3",
         PHOTOMETRIC_MINISWHITE,
         1,
         1,
         PLANARCONFIG_CONTIG,
         COMPRESSION_CCITTFAX3,
         0,
         {}},
        {"lab", PHOTOMETRIC_CIELAB, 3, 8, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, {}},
    };
    for (const Layout& l : layouts) {
        TiffDir d;
        d.photometric = l.photometric, d.samples = l.samples, d.bits = l.bits, d.planar = l.planar;
        d.compression = l.compression, d.tileWidth = d.tileLength = l.tile,
        d.extraSamples = l.extras;
        // Nine rows then make three strips. The tiled layouts do not use it.
        d.rowsPerStrip = 3;
        out.emplace_back(std::string(l.name) + ".tif", zftest::buildTiff({filled(d, 19, 9)}));
    }
    TiffDir palette;
    palette.photometric = PHOTOMETRIC_PALETTE, palette.bits = 2;
    // Four reds, four greens, four blues in 16 bits. Entry 1 reads 65535, 65535, 0, which is
    // yellow.
    palette.colormap = {0, 65535, 30000, 1000, 0, 65535, 500, 7000, 0, 0, 65535, 40000};
    out.emplace_back("palette2.tif", zftest::buildTiff({filled(palette, 11, 4)}));
    TiffDir jpeg;
    jpeg.photometric = PHOTOMETRIC_YCBCR, jpeg.samples = 3, jpeg.compression = COMPRESSION_JPEG;
    // With 2x2 subsampling a JPEG block row covers 16 lines, so strips must be multiples of 16.
    // The 18 rows give one full strip and one of 2 rows. The data is RGB, which libjpeg converts
    // because jpegRgb is set.
    jpeg.subsampling[0] = jpeg.subsampling[1] = 2, jpeg.jpegRgb = true, jpeg.rowsPerStrip = 16;
    out.emplace_back("ycbcr_jpeg.tif", zftest::buildTiff({filled(jpeg, 20, 18)}));
    TiffDir ycc;
    ycc.width = 4, ycc.height = 2, ycc.samples = 3, ycc.photometric = PHOTOMETRIC_YCBCR;
    ycc.subsampling[0] = ycc.subsampling[1] = 2, ycc.rawStrip = true;
    // Two subsampled units, each four luma samples and then one Cb and one Cr. The first unit is
    // 10, 20, 30, 40 with 100, 150, covering the left 2x2 pixels. Stored raw, as this is not a
    // plain row of three samples per pixel.
    ycc.data = {10, 20, 30, 40, 100, 150, 200, 210, 220, 230, 90, 60};
    out.emplace_back("ycbcr_raw.tif", zftest::buildTiff({ycc}));
    // A page, its thumbnail, a mask and a second page; big-endian.
    TiffDir page = filled(TiffDir{}, 6, 5), thumb = filled(TiffDir{}, 2, 2);
    thumb.subfileType = FILETYPE_REDUCEDIMAGE;
    TiffDir mask = filled(TiffDir{}, 6, 5);
    // The mask was filled as 8-bit, 30 bytes. At 1 bit a row of 6 pixels takes one byte, so the
    // data is cut to 5.
    mask.bits = 1, mask.subfileType = FILETYPE_MASK, mask.data.resize(5);
    out.emplace_back("chain_mm.tif", zftest::buildTiff({page, thumb, mask, page}, true));
    return out;
}

// JPEG files through libjpeg's writer: colour spaces, progressive, densities.
std::vector<std::pair<std::string, Bytes>> craftedJpegs() {
    std::vector<std::pair<std::string, Bytes>> out;
    struct Kind {
        const char* name;
        // The colour space numbers are libjpeg's: in describes the samples handed over, file what
        // is stored. Their component counts must agree with components, as in CMYK 4 to YCCK 5.
        int components, in, file;
        bool progressive;
        int unit;
    } const kinds[] = {
        {"grey_progressive", 1, 1, 1, true, 1},
        {"ycbcr_progressive", 3, 2, 3, true, 2},
        {"rgb", 3, 2, 2, false, 0},
        {"cmyk", 4, 4, 4, false, 1},
        {"ycck", 4, 4, 5, true, 1},
    };
    for (const Kind& k : kinds) {
        zftest::JpegSpec spec;
        spec.width = 21, spec.height = 13, spec.components = k.components;
        spec.inSpace = k.in, spec.fileSpace = k.file, spec.progressive = k.progressive;
        spec.densityUnit = k.unit, spec.quality = 60;
        // Four components at 21 x 13 need 1092 bytes, one component 273; the builder reads exactly
        // that many.
        spec.samples.resize(static_cast<size_t>(21 * 13 * k.components));
        for (size_t i = 0; i < spec.samples.size(); ++i)
            spec.samples[i] = static_cast<uint8_t>(i * 3 + i / 17);
        out.emplace_back(std::string(k.name) + ".jpg", zftest::buildJpeg(spec));
    }
    return out;
}

// GIF files through giflib's writer: interlace, offsets, local maps,
// extensions, several frames.
std::vector<std::pair<std::string, Bytes>> craftedGifs() {
    std::vector<std::pair<std::string, Bytes>> out;
    // Indices are taken modulo the colour count so they stay inside the map the frame will use. A
    // count of 16 gives 0, 7, 14, 5 and so on.
    auto frame = [](int left, int top, int w, int h, bool interlace, int colours) {
        zftest::GifFrame f;
        f.left = left, f.top = top, f.width = w, f.height = h, f.interlace = interlace;
        f.indices.resize(static_cast<size_t>(w * h));
        for (size_t i = 0; i < f.indices.size(); ++i)
            f.indices[i] = static_cast<uint8_t>((i * 7) % colours);
        return f;
    };
    // The size must be a power of two, or the builder's map creation fails.
    auto map = [](int n) {
        std::vector<zftest::GifRgb> m(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            m[static_cast<size_t>(i)] = {uint8_t(i * 9), uint8_t(255 - i), uint8_t(i * 3)};
        return m;
    };
    zftest::GifSpec s;
    s.width = 17, s.height = 11, s.colours = map(16), s.background = 3;
    s.frames = {frame(0, 0, 17, 11, true, 16)};
    out.emplace_back("interlaced.gif", zftest::buildGif(s));
    // Reaches from column 4 to 24 on a screen 17 wide, so the frame runs past the right edge. The
    // global map and background set above carry over.
    s.frames = {frame(4, 2, 20, 5, false, 16)};
    out.emplace_back("offset.gif", zftest::buildGif(s));
    zftest::GifFrame local = frame(1, 1, 6, 6, false, 4);
    // Four entries cover the indices 0 to 3 made above. The second frame has no map of its own and
    // falls back on the global one.
    local.colours = map(4);
    s.graphicsControl = true;
    s.frames = {local, frame(0, 0, 17, 11, true, 16)};
    out.emplace_back("local_frames.gif", zftest::buildGif(s));
    return out;
}

// The TIFF, JPEG and GIF seeds: our writers' files of every type (TIFF with
// every compression) and the crafted layouts.
void librarySeeds(const fs::path& root) {
    const fs::path read = root / "zfile_read", tiff = root / "zfile_tiff",
                   jpeg = root / "zfile_jpeg", gif = root / "zfile_gif";
    // Stores the same bytes for the format's own target and for the general reader.
    auto both = [&](const fs::path& dir, const std::string& name, const Bytes& b) {
        save(dir, name, b);
        save(read, name, b);
    };
    std::vector<zftest::Image> mixed;
    for (int32_t type = ZF_TYPE_BILEVEL; type <= ZF_TYPE_RGB; ++type) {
        // The type doubles as the seed, so each type gets its own pixels.
        zftest::Image image = zftest::randomImage(type, 13, 7, static_cast<uint32_t>(type));
        image.xDpi = 200, image.yDpi = 100;
        mixed.push_back(image);
        const std::string name = kTypeNames[type];
        for (int32_t option : {0, 1, 4, 32, 64}) {
            // The option number is part of the name, which keeps the five variants of a type from
            // overwriting each other.
            both(tiff, name + "_" + std::to_string(option) + ".tif",
                 writtenWith(ZF_FORMAT_TIFF, image, option, 75));
        }
        both(jpeg, name + ".jpg",
             writtenWith(ZF_FORMAT_JPEG, zftest::smoothImage(type, 23, 17), 0, 80));
        // A GIF frame holds palette indices of at most 8 bits, so the RGB type is left out.
        if (type != ZF_TYPE_RGB) both(gif, name + ".gif", written(ZF_FORMAT_GIF, {image}));
    }
    // Positions in mixed count from the first type, so 0 is bilevel. Pages of different types
    // share one file.
    both(tiff, "three.tif", written(ZF_FORMAT_TIFF, {mixed[4], mixed[0], mixed[5]}));
    for (const auto& [name, bytes] : craftedTiffs()) both(tiff, name, bytes);
    for (const auto& [name, bytes] : craftedJpegs()) both(jpeg, name, bytes);
    for (const auto& [name, bytes] : craftedGifs()) both(gif, name, bytes);
}

// Layered page documents: every payload codec, masks, annotations, author
// and reference page, a swap page, a grown page table, edits that leave
// unreferenced chunks behind.
void zwfSeeds(const fs::path& root) {
    const fs::path zwf = root / "zfile_zwf", read = root / "zfile_read";
    auto both = [&](const std::string& name, const Bytes& bytes) {
        save(zwf, name, bytes);
        save(read, name, bytes);
    };
    using zftest::Image;
    struct Layer {
        Image image;
        int32_t option;
        bool mask;
    };
    // Appends one page and places its layers in steps: (0, 0), (5, 2), (10, 5), (15, 7). The
    // result of the page finish decides whether a message is printed.
    auto page = [](int32_t inst, int32_t doc, const std::vector<Layer>& layers, int32_t flags) {
        ZF_AddPageStart(inst, doc, flags);
        int32_t x = 0;
        for (const Layer& l : layers) {
            int32_t option = l.option, quality = 80, n = 0, m = 0;
            zftest::writeLayer(inst, doc, l.image, 0, x, x / 2, option, quality, 3, &n);
            if (l.mask) {
                // Has the size of its layer. The number the layer's own write returned in n is
                // passed along to tie the two together, so the layer must be written first.
                const Image mask =
                    zftest::randomImage(ZF_TYPE_BILEVEL, l.image.width, l.image.height, 77);
                zftest::writeLayer(inst, doc, mask, n, 0, 0, option, quality, 3, &m);
            }
            x += 5;
        }
        if (ZF_AddPageFinish(inst, doc) != ZF_OK) std::fprintf(stderr, "zwf page failed\n");
    };
    // Runs body between creating and closing a document. The bytes are taken after the close, so
    // they include what closing writes.
    auto make = [&](auto&& body) {
        zftest::MemStream file;
        zftest::Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0;
        ZF_CreateDocument(inst, &doc, ZF_FORMAT_ZWF, &token);
        body(static_cast<int32_t>(inst), doc);
        ZF_CloseDocument(inst, doc);
        return file.bytes;
    };
    const ZF_ANNOTINFO_S note = {sizeof(ZF_ANNOTINFO_S), 3, 10, 20, 110, 70, 0};
    // No calls between create and close, giving a document without pages.
    both("empty.zwf", make([](int32_t, int32_t) {}));
    both(
        "layered.zwf", make([&](int32_t inst, int32_t doc) {
            page(inst, doc,
                 {{zftest::randomImage(ZF_TYPE_BILEVEL, 40, 30, 1), 0, false},
                  {zftest::randomImage(ZF_TYPE_GREY8, 12, 9, 2), ZF_OPTION_DEFLATE, true},
                  {zftest::smoothImage(ZF_TYPE_RGB, 16, 16), ZF_OPTION_JPEG, false},
                  {zftest::randomImage(ZF_TYPE_PALETTE4, 7, 5, 3), ZF_OPTION_NONE, false}},
                 0);
            page(inst, doc, {{zftest::smoothImage(ZF_TYPE_GREY8, 9, 9), ZF_OPTION_JPEG, false}}, 0);
            // The annotation calls carry no page number, so the page is set before them, and after
            // both pages have been added.
            ZF_SetPage(inst, doc, 1);
            // The length is passed apart from the text: 10 matches "first note", and the next call
            // pairs a null text with length 0.
            ZF_AddAnnotation(inst, doc, &note, "first note", 10);
            ZF_AddAnnotation(inst, doc, &note, nullptr, 0);
            ZF_SetAuthor(inst, doc, "Seed Author");
            ZF_SetReferencePage(inst, doc, 2);
        }));
    both("swap.zwf", make([&](int32_t inst, int32_t doc) {
             page(inst, doc, {{zftest::randomImage(ZF_TYPE_PALETTE8, 13, 7, 4), 0, true}},
                  ZF_PAGE_SWAP);
         }));
    both("edited.zwf", make([&](int32_t inst, int32_t doc) {
             // One page per type, so page 3 exists when it is selected below.
             for (int32_t type = ZF_TYPE_BILEVEL; type <= ZF_TYPE_RGB; ++type)
                 page(inst, doc, {{zftest::randomImage(type, 11, 4, uint32_t(type)), 1, false}}, 0);
             ZF_SetPage(inst, doc, 3);
             ZF_AddAnnotation(inst, doc, &note, "a", 1);
             ZF_AddAnnotation(inst, doc, &note, "bb", 2);
             // Comes after both additions, so one annotation remains and the deleted one has
             // already been written.
             ZF_DeleteAnnotation(inst, doc, 1);
         }));
    both("grown.zwf", make([&](int32_t inst, int32_t doc) {
             // Many tiny pages make the page table grow while the file stays small.
             for (int32_t i = 0; i < 18; ++i)
                 page(inst, doc,
                      {{zftest::randomImage(ZF_TYPE_BILEVEL, 5, 2, uint32_t(i)), 1, false}}, 0);
         }));

    // Edit scripts: the bytes drive the steps.
    const fs::path edit = root / "zfile_zwf_edit";
    // A constant start value gives the same scripts on every run. The state carries over from one
    // script to the next, so they differ in content as well as length.
    uint32_t state = 12345;
    for (int i = 0; i < 8; ++i) {
        // Lengths run from 48 to 328 bytes in steps of 40.
        Bytes script(static_cast<size_t>(48 + 40 * i));
        for (uint8_t& b : script) {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the low bits of this kind of generator repeat after short
            // periods.
            b = static_cast<uint8_t>(state >> 16);
        }
        // Start each with a page append, so later steps have a page.
        script[0] = 0;
        save(edit, "script" + std::to_string(i), script);
    }
    save(edit, "pages_then_copy",
         {0, 1, 1, 9, 5, 2, 3, 0, 0, 0, 7,  1,  0,  1,  2, 3, 4, 5, 6, 7, 1, 0, 9,
          9, 9, 9, 9, 4, 3, 5, 0, 3, 4, 65, 66, 67, 68, 4, 1, 5, 0, 6, 1, 6, 0});
    save(edit, "torn", {0, 1, 1, 9, 5,   2,  3, 0, 0, 0, 7, 1, 0, 128, 3, 0, 1, 1, 9, 5, 2, 3, 0, 0,
                        0, 7, 1, 0, 129, 20, 0, 1, 2, 3, 4, 5, 8, 1,   2, 3, 4, 5, 6, 7, 8, 6, 0});
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one folder is expected; otherwise nothing is written and the exit code is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: zfile_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path read = root / "zfile_read", bmp = root / "zfile_bmp", pcx = root / "zfile_pcx",
                   dcx = root / "zfile_dcx", rle = root / "zfile_rle";

    // Every type through every writer.
    std::vector<zftest::Image> mixed;
    for (int32_t type = ZF_TYPE_BILEVEL; type <= ZF_TYPE_RGB; ++type) {
        zftest::Image image = zftest::randomImage(type, 13, 7, static_cast<uint32_t>(type));
        image.xDpi = 200, image.yDpi = 100;
        // Kept in type order for the multi-page documents below, which pick pages by position.
        mixed.push_back(image);
        const std::string name = kTypeNames[type];
        const Bytes b = written(ZF_FORMAT_BMP, {image}), p = written(ZF_FORMAT_PCX, {image});
        save(bmp, name + ".bmp", b);
        save(pcx, name + ".pcx", p);
        save(read, name + ".bmp", b);
        save(read, name + ".pcx", p);
    }
    const Bytes three = written(ZF_FORMAT_DCX, {mixed[4], mixed[0], mixed[5]});
    save(dcx, "three.dcx", three);
    save(read, "three.dcx", three);
    save(dcx, "all_types.dcx", written(ZF_FORMAT_DCX, mixed));
    // The 4-byte signature followed by a zero table entry, which ends a DCX page table at once: 8
    // bytes and no pages.
    Bytes empty(three.begin(), three.begin() + 4);
    empty.resize(8, 0);
    save(dcx, "empty.dcx", empty);
    // A table sized for its pages, and one whose order is not the file's.
    Bytes tight =
        zftest::buildDcx({written(ZF_FORMAT_PCX, {mixed[2]}), written(ZF_FORMAT_PCX, {mixed[3]})});
    save(dcx, "tight.dcx", tight);
    // Exchanges the first two 4-byte table entries, right after the signature, so page 1 lies
    // behind page 2 in the file. The table needs two pages for this.
    std::swap_ranges(tight.begin() + 4, tight.begin() + 8, tight.begin() + 8);
    save(dcx, "swapped.dcx", tight);

    for (const auto& [name, bytes] : craftedBmps()) {
        save(bmp, name, bytes);
        save(read, name, bytes);
    }
    for (const auto& [name, bytes] : craftedPcxs()) {
        save(pcx, name, bytes);
        save(read, name, bytes);
    }

    librarySeeds(root);
    zwfSeeds(root);

    // Bare signatures.
    const std::pair<const char*, Bytes> signatures[] = {
        {"sig.zwf", {0x89, 'Z', 'W', 'F', 0x0D, 0x0A, 0x1A, 0x0A, 1, 0}},
        {"sig.tif", {'I', 'I', '*', 0, 8, 0, 0, 0}},
        {"sig_mm.tif", {'M', 'M', 0, '*', 0, 0, 0, 8}},
        {"sig.jpg", {0xFF, 0xD8, 0xFF, 0xE0}},
        {"sig.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
        {"sig.awd", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}},
    };
    // These go to the general reader alone. In sig.tif the directory offset 8 equals the file's
    // length, so nothing follows the header.
    for (const auto& [name, bytes] : signatures) save(read, name, bytes);

    // Run-length data: kind, width - 1, height - 1, data.
    std::vector<uint8_t> indices(40 * 6);
    // Runs of five equal indices below 16, eight runs to a row of 40, valid at both 8 and 4 bits.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i / 5) % 16);
    for (int kind : {0, 1}) {
        // The sizes are stored less one, so 39 and 5 stand for 40 x 6, matching the indices.
        Bytes b = {static_cast<uint8_t>(kind), 39, 5};
        const Bytes data = zftest::encodeBmpRle(indices, 40, 6, kind == 0 ? 8 : 4);
        b.insert(b.end(), data.begin(), data.end());
        save(rle, kind == 0 ? "bmp8" : "bmp4", b);
    }
    Bytes pcxRuns = {2, 39, 5};
    // A PCX byte can take two when it needs a run marker, so twice the input is the worst case.
    // The encoder is given no capacity, so the room must be there beforehand; its returned length
    // then trims the buffer.
    std::vector<uint8_t> encoded(2 * indices.size());
    encoded.resize(zf::pcxEncode(indices.data(), indices.size(), encoded.data()));
    pcxRuns.insert(pcxRuns.end(), encoded.begin(), encoded.end());
    save(rle, "pcx", pcxRuns);
    return 0;
}
