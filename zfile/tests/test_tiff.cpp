// TIFF: the option table's compressions, JPEG in TIFF, the stored layouts
// read (made through libtiff's own writer), the page chain, appends,
// abandoned pages, limits and progress.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zfile/zflimits.h>

#include <cmath>
#include <cstring>
#include <string>

#include "libcraft.h"
#include "zftest.h"

namespace {

using zftest::Image;
using zftest::Instance;
using zftest::MemStream;
using zftest::TiffDir;

// Writes one page with `option` and `quality`; the option written back.
int32_t writeWithOption(MemStream& file, const Image& image, int32_t option, int32_t quality,
                        int32_t* written = nullptr) {
    Instance inst;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, n = 0;
    // Without a document there is nothing to close, so this failure returns at once; from here on
    // a failed step only skips the later ones and the close still runs.
    if (int32_t r = ZF_CreateDocument(inst, &doc, ZF_FORMAT_TIFF, &token)) return r;
    ZF_IMAGEINFO_S rec = zftest::recordOf(image);
    int32_t r = ZF_AddPageStart(inst, doc, 0);
    if (!r) r = ZF_AddImage(inst, doc, &rec, &n);
    const int32_t rowBytes = static_cast<int32_t>(image.rowBytes());
    // The call replaces `option` with the one it used, and the parameter is a copy, so the
    // caller's value is untouched and the answer leaves through `written`. If an earlier step
    // failed, `written` gets the option as requested.
    if (!r) r = ZF_ImageWriteStart(inst, doc, n, 0, rowBytes, &option, &quality);
    if (!r) r = ZF_ImageWriteStrip(inst, doc, image.height, image.pixels.data());
    if (!r) r = ZF_ImageWriteFinish(inst, doc);
    if (!r) r = ZF_AddPageFinish(inst, doc);
    const int32_t closed = ZF_CloseDocument(inst, doc);
    if (written) *written = option;
    // The first failed step is reported in preference to the close, whose result counts only when
    // the steps before it worked.
    return r ? r : closed;
}

// Opens bytes and selects page 1: the result of SetPage (0 when it
// answers "no annotations"), the information of its image.
int32_t selectFirst(const std::vector<uint8_t>& bytes, ZF_IMAGEINFO_S& info,
                    const ZF_LIMITS_S* limits = nullptr) {
    MemStream file(bytes);
    Instance inst;
    // Limits go in before the open, because opening already applies some of them, such as the page
    // count.
    if (limits) ZF_SetLimits(inst, limits);
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = 0;
    if (int32_t r = ZF_OpenDocumentRead(inst, &doc, &token, &format)) return r;
    int32_t r = ZF_SetPage(inst, doc, 1);
    // ZF_NO_ANNOTATIONS means the page was selected; the result then becomes that of
    // ZF_GetImageInfo. Any other answer is returned as it is and leaves `info` unfilled, so
    // callers check the result first.
    if (r == ZF_NO_ANNOTATIONS) {
        info = ZF_IMAGEINFO_S{};
        info.size = sizeof info;
        r = ZF_GetImageInfo(inst, doc, 1, &info);
    }
    ZF_CloseDocument(inst, doc);
    return r;
}

// Every type with every lossless option comes back exactly, stored with
// the compression and photometric of the option table, predictor 2 for
// LZW and Deflate on 8-bit grey and RGB, palettes as a ColorMap.
TEST(TiffOptions, LosslessTableRoundTrips) {
    for (int32_t type = ZF_TYPE_BILEVEL; type <= ZF_TYPE_RGB; ++type) {
        const bool bilevel = type == ZF_TYPE_BILEVEL;
        // These two types are the ones option 64 stores as JPEG, and also the ones that get a
        // predictor.
        const bool jpegType = type == ZF_TYPE_GREY8 || type == ZF_TYPE_RGB;
        // `written` is the option the library reports, which names the compression used and not
        // the one requested: on a grey page options 0, 2 and 8 end as LZW and come back as 8.
        struct Case {
            int32_t option;
            uint16_t compression;
            int32_t written;
        } const cases[] = {
            {1, COMPRESSION_NONE, 1},
            {2, uint16_t(bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW), bilevel ? 2 : 8},
            {0, uint16_t(bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW), bilevel ? 2 : 8},
            {4, uint16_t(bilevel ? COMPRESSION_CCITTFAX3 : COMPRESSION_PACKBITS), 4},
            {8, COMPRESSION_LZW, 8},
            {32, COMPRESSION_ADOBE_DEFLATE, 32},
            {64, uint16_t(bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW), bilevel ? 2 : 8},
        };
        for (const Case& c : cases) {
            if (c.option == 64 && jpegType) continue;  // lossy: below
            SCOPED_TRACE("type " + std::to_string(type) + " option " + std::to_string(c.option));
            Image image =
                zftest::randomImage(type, 37, 23, static_cast<uint32_t>(type * 7 + c.option));
            image.xDpi = 300, image.yDpi = 150;
            MemStream file;
            int32_t written = -1;
            ASSERT_EQ(writeWithOption(file, image, c.option, 0, &written), ZF_OK);
            EXPECT_EQ(written, c.written);
            const zftest::TiffTags tags = zftest::readTiffTags(file.bytes);
            EXPECT_EQ(tags.directories, 1);
            EXPECT_EQ(tags.compression, c.compression);
            EXPECT_EQ(tags.subfileType, uint32_t{FILETYPE_PAGE});
            const bool palette = type == ZF_TYPE_PALETTE4 || type == ZF_TYPE_PALETTE8;
            EXPECT_EQ(tags.photometric, bilevel               ? PHOTOMETRIC_MINISWHITE
                                        : palette             ? PHOTOMETRIC_PALETTE
                                        : type == ZF_TYPE_RGB ? PHOTOMETRIC_RGB
                                                              : PHOTOMETRIC_MINISBLACK);
            EXPECT_EQ(tags.colormap, palette);
            // Both parts are needed: an RGB page stored with PackBits has no predictor, and
            // neither has a palette page stored with LZW.
            const bool predicted =
                (c.compression == COMPRESSION_LZW || c.compression == COMPRESSION_ADOBE_DEFLATE) &&
                jpegType;
            EXPECT_EQ(tags.predictor, predicted ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
            Image back;
            ASSERT_EQ(zftest::readFirstImage(file.bytes, ZF_FORMAT_TIFF, back, 5, 2), ZF_OK);
            EXPECT_TRUE(back == image);
            ZF_IMAGEINFO_S info;
            ASSERT_EQ(selectFirst(file.bytes, info), ZF_OK);
            EXPECT_EQ(info.option, c.written);
        }
    }
}

// JPEG in TIFF for 8-bit grey and RGB: within 30 dB at quality 75 and 40 dB
// at 95; colour as YCbCr, 4:2:0 below quality 90; strips of 16-row multiples.
TEST(TiffOptions, JpegKeepsTheImageClose) {
    // A subsampling of 0 marks a grey case, where the colour tags are not checked; 2 means colour
    // at half resolution both ways and 1 at full resolution.
    struct Case {
        int32_t type, quality;
        double minPsnr;
        uint16_t subsampling;
    } const cases[] = {
        {ZF_TYPE_GREY8, 75, 30, 0},
        {ZF_TYPE_GREY8, 95, 40, 0},
        {ZF_TYPE_RGB, 75, 30, 2},
        {ZF_TYPE_RGB, 95, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " q " + std::to_string(c.quality));
        // Wide enough for several strips and odd against the 16-pixel blocks.
        const Image image = zftest::smoothImage(c.type, 1003, 77);
        MemStream file;
        int32_t written = 0;
        ASSERT_EQ(writeWithOption(file, image, ZF_OPTION_JPEG, c.quality, &written), ZF_OK);
        EXPECT_EQ(written, ZF_OPTION_JPEG);
        const zftest::TiffTags tags = zftest::readTiffTags(file.bytes);
        EXPECT_EQ(tags.compression, COMPRESSION_JPEG);
        // With 4:2:0 colour a JPEG block unit covers 16 x 16 pixels, so a strip of another height
        // would end inside a unit. The image's 77 rows do not divide by 16, which leaves a short
        // last strip.
        EXPECT_EQ(tags.rowsPerStrip % 16, 0u);
        EXPECT_GT(tags.strips, 1u);
        if (c.subsampling) {
            EXPECT_EQ(tags.photometric, PHOTOMETRIC_YCBCR);
            EXPECT_EQ(tags.subsampling[0], c.subsampling);
            EXPECT_EQ(tags.subsampling[1], c.subsampling);
        }
        Image back;
        ASSERT_EQ(zftest::readFirstImage(file.bytes, ZF_FORMAT_TIFF, back, 16, 0), ZF_OK);
        ASSERT_EQ(back.type, c.type);
        EXPECT_GE(zftest::psnr(back, image), c.minPsnr);
    }
}

// Samples of a crafted image: n bytes from a seed.
std::vector<uint8_t> bytesOf(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The byte comes from bits 16 to 23, because the low bits of such a generator repeat after
        // a few steps. The same seed gives the same bytes, so the layouts hold the same samples in
        // each run.
        b[i] = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

// A 16-bit sample of the host's order as libtiff wants it.
void put16(std::vector<uint8_t>& b, size_t index, uint16_t v) {
    // `index` counts samples, not bytes, and the vector must already hold 2 * index + 2 bytes.
    // memcpy keeps the host's byte order and needs no alignment.
    std::memcpy(b.data() + 2 * index, &v, 2);
}
uint16_t get16(const std::vector<uint8_t>& b, size_t index) {
    uint16_t v;
    std::memcpy(&v, b.data() + 2 * index, 2);
    return v;
}

// Composites a sample over white: a = 0 gives 255 and a = 255 gives v itself. Adding 127 before
// the division rounds to the nearest value; v = 100 with a = 128 gives (12800 + 32385 + 127) / 255
// = 177.
uint8_t over(int v, int a) {
    return static_cast<uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
}

// The stored layouts, each against the pixels it must give: grey of every
// depth and both polarities, palettes, RGB and CMYK contiguous, in planes
// and in tiles, 16-bit samples, alpha over white, JPEG YCbCr.
TEST(TiffLayouts, StoredLayoutsReadAsTheirPixels) {
    // 37 x 21 fits no byte or tile boundary: packed rows end in unused bits, and tiles of 16 x 16
    // make a grid of 3 x 2 that reaches past the right and lower edges.
    const uint32_t w = 37, h = 21;
    const size_t n = size_t{w} * h;
    struct Case {
        std::string name;
        TiffDir dir;
        Image expected;
        int tolerance = 0;  // JPEG
    };
    std::vector<Case> cases;
    // Turns a stored layout into a case: `pixel` is called once per pixel with a pointer to the
    // start of its row and writes the expected value there. The layout is taken by value and gets
    // its size here, so the lambdas work on their own copy of its data.
    auto add = [&](std::string name, TiffDir dir, int32_t type, auto pixel, int tolerance = 0) {
        dir.width = w, dir.height = h;
        Image e;
        e.type = type, e.width = w, e.height = h;
        // The rows start as zeros because setBits only ORs bits in. As whole rows are compared
        // later, unused bits at a row's end must come back as zero too.
        e.pixels.assign(e.rowBytes() * h, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) pixel(x, y, e.row(static_cast<int32_t>(y)));
        cases.push_back({std::move(name), std::move(dir), std::move(e), tolerance});
    };
    // Bit fields of packed rows.
    auto bitsAt = [](const std::vector<uint8_t>& d, size_t rowBytes, uint32_t x, uint32_t y,
                     int bits) {
        // Fields are packed from the high bit down and do not cross a byte, since the widths used
        // divide 8. With 4 bits, x = 3 starts at bit 12: byte 1, shift 0, the low half.
        const size_t bit = size_t{x} * bits;
        return (d[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
    };
    auto setBits = [](uint8_t* row, uint32_t x, int bits, int v) {
        const size_t bit = size_t{x} * bits;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
    };

    for (int bits : {1, 2, 4}) {
        for (uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
            TiffDir d;
            d.bits = static_cast<uint16_t>(bits), d.photometric = photometric;
            d.compression = bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
            const size_t rowBytes = (size_t{w} * bits + 7) / 8;
            d.data = bytesOf(rowBytes * h, static_cast<uint32_t>(bits + photometric));
            const int max = (1 << bits) - 1;
            add("grey" + std::to_string(bits) + "/" + std::to_string(photometric), d,
                bits == 1 ? ZF_TYPE_BILEVEL : ZF_TYPE_GREY4,
                [=, data = d.data](uint32_t x, uint32_t y, uint8_t* row) {
                    int v = bitsAt(data, rowBytes, x, y, bits);
                    // White-is-zero samples are inverted within their own depth, before any
                    // widening, so that in the expected pixels the highest value is white in both
                    // polarities.
                    if (photometric == PHOTOMETRIC_MINISWHITE) v = max - v;
                    // Two-bit greys become 4-bit ones by a factor of 5, so 0, 1, 2, 3 turn into 0,
                    // 5, 10, 15 and white stays white.
                    setBits(row, x, bits == 1 ? 1 : 4, bits == 2 ? v * 5 : v);
                });
        }
    }
    {
        TiffDir d;
        d.photometric = PHOTOMETRIC_MINISWHITE, d.compression = COMPRESSION_PACKBITS;
        d.data = bytesOf(n, 3);
        add("grey8 white-is-zero", d, ZF_TYPE_GREY8,
            [data = d.data](uint32_t x, uint32_t y, uint8_t* row) {
                row[x] = uint8_t(255 - data[y * w + x]);
            });
    }
    {
        TiffDir d;
        d.bits = 16, d.compression = COMPRESSION_ADOBE_DEFLATE, d.rowsPerStrip = 4;
        d.data.resize(2 * n);
        // Multiples of 997 put values in both bytes of a sample. The second one is 0x03E5, which
        // must read as 0x03: the high byte is kept and the low one dropped without rounding.
        for (size_t i = 0; i < n; ++i) put16(d.data, i, static_cast<uint16_t>(i * 997));
        add("grey16", d, ZF_TYPE_GREY8, [data = d.data](uint32_t x, uint32_t y, uint8_t* row) {
            row[x] = uint8_t(get16(data, y * w + x) >> 8);
        });
    }
    {
        // Grey with unassociated alpha, composited over white.
        TiffDir d;
        d.samples = 2, d.extraSamples = {EXTRASAMPLE_UNASSALPHA};
        d.data = bytesOf(2 * n, 5);
        add("grey+alpha", d, ZF_TYPE_GREY8, [data = d.data](uint32_t x, uint32_t y, uint8_t* row) {
            const size_t i = 2 * (y * w + x);
            row[x] = over(data[i], data[i + 1]);
        });
    }
    // Palettes: 16-bit ColorMaps, and an old 8-bit one.
    struct Pal {
        const char* name;
        int bits;
        int32_t type;
        int kind;  // 0 colours, 1 ramp, 2 black and white, 3 colours in 8-bit entries
    } const pals[] = {
        {"pal2", 2, ZF_TYPE_PALETTE4, 0},   {"pal4", 4, ZF_TYPE_PALETTE4, 0},
        {"pal4 ramp", 4, ZF_TYPE_GREY4, 1}, {"pal8", 8, ZF_TYPE_PALETTE8, 0},
        {"pal1 bw", 1, ZF_TYPE_BILEVEL, 2}, {"pal8 8-bit map", 8, ZF_TYPE_PALETTE8, 3}};
    for (const Pal& p : pals) {
        TiffDir d;
        d.bits = static_cast<uint16_t>(p.bits), d.photometric = PHOTOMETRIC_PALETTE;
        d.compression = COMPRESSION_LZW;
        const int entries = 1 << p.bits;
        // A TIFF ColorMap holds the reds first, then the greens, then the blues, while the image's
        // palette keeps the three of an entry together; hence the two ways of indexing below.
        d.colormap.resize(3 * entries);
        std::vector<uint8_t> rgb(3 * entries);
        for (int i = 0; i < entries; ++i) {
            for (int c = 0; c < 3; ++c) {
                // The three channels use different factors, so an exchange of channels shows:
                // entry 1 is 37, 98, 159.
                uint8_t v = static_cast<uint8_t>((i * (37 + 50 * c) + 11 * c) & 255);
                // Only a 4-bit case uses this ramp; 15 * 17 = 255 ends it on white. As the
                // channels are equal and climb evenly, the page must come back as grey and not as
                // a palette page.
                if (p.kind == 1) v = static_cast<uint8_t>(i * 17);
                if (p.kind == 2) v = i ? 0 : 255;  // index 0 white
                rgb[3 * i + c] = v;
                // Multiplying by 257 repeats the byte, 0x25 becoming 0x2525, and spreads 0..255
                // over 16 bits. The old-style map keeps plain values up to 255, and within the map
                // only their small size tells a reader not to scale them down.
                d.colormap[c * entries + i] = static_cast<uint16_t>(p.kind == 3 ? v : v * 257);
            }
        }
        const size_t rowBytes = (size_t{w} * p.bits + 7) / 8;
        d.data = bytesOf(rowBytes * h, static_cast<uint32_t>(p.bits * 3 + p.kind));
        Image expected;
        add(p.name, d, p.type, [=, data = d.data](uint32_t x, uint32_t y, uint8_t* row) {
            const int index = bitsAt(data, rowBytes, x, y, p.bits);
            if (p.kind == 2) {
                setBits(row, x, 1, index == 0);
            } else {
                // Two-bit indexes move into 4-bit fields unchanged; unlike the two-bit greys they
                // must not be multiplied, as they point into the palette.
                setBits(row, x, p.bits == 8 ? 8 : 4, index);
            }
        });
        if (p.type == ZF_TYPE_PALETTE4 || p.type == ZF_TYPE_PALETTE8) {
            // The palette is added after the call, since `add` fills in pixels only. Entries past
            // those of the map keep the value a new Image has, and the whole palette is compared.
            std::copy(rgb.begin(), rgb.end(), cases.back().expected.palette.begin());
        }
    }
    // RGB and CMYK, contiguous, in planes, in tiles, 16-bit, with alpha.
    struct Colour {
        const char* name;
        uint16_t photometric, samples, bits, planar;
        uint32_t tile;
        std::vector<uint16_t> extras;
    } const colours[] = {
        {"rgb", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, 0, {}},
        {"rgb planes", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_SEPARATE, 0, {}},
        {"rgb tiles", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, 16, {}},
        {"rgb tiled planes", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_SEPARATE, 16, {}},
        {"rgb16", PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_CONTIG, 0, {}},
        {"rgb16 tiled planes", PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_SEPARATE, 32, {}},
        {"rgba", PHOTOMETRIC_RGB, 4, 8, PLANARCONFIG_CONTIG, 0, {EXTRASAMPLE_UNASSALPHA}},
        {"rgba premultiplied",
         PHOTOMETRIC_RGB,
         4,
         8,
         PLANARCONFIG_CONTIG,
         0,
         {EXTRASAMPLE_ASSOCALPHA}},
        {"rgb + unspecified",
         PHOTOMETRIC_RGB,
         4,
         8,
         PLANARCONFIG_SEPARATE,
         0,
         {EXTRASAMPLE_UNSPECIFIED}},
        {"cmyk", PHOTOMETRIC_SEPARATED, 4, 8, PLANARCONFIG_CONTIG, 0, {}},
        {"cmyk planes", PHOTOMETRIC_SEPARATED, 4, 8, PLANARCONFIG_SEPARATE, 0, {}},
        {"cmyk16 tiles", PHOTOMETRIC_SEPARATED, 4, 16, PLANARCONFIG_CONTIG, 16, {}},
    };
    for (const Colour& c : colours) {
        TiffDir d;
        d.photometric = c.photometric, d.samples = c.samples, d.bits = c.bits, d.planar = c.planar;
        d.tileWidth = d.tileLength = c.tile, d.extraSamples = c.extras;
        d.compression = COMPRESSION_LZW, d.rowsPerStrip = 5;
        const size_t count = n * c.samples;
        // The samples are kept as 16-bit values in pixel order, whatever the layout. The expected
        // pixels are worked out from these and not from the stored bytes, so one formula serves
        // strips, tiles, planes and both depths.
        std::vector<uint16_t> values(count);  // per pixel, sample after sample
        const std::vector<uint8_t> random = bytesOf(2 * count, c.samples * 31u + c.bits + c.tile);
        for (size_t i = 0; i < count; ++i)
            values[i] = static_cast<uint16_t>(random[2 * i] << 8 | random[2 * i + 1]);
        const bool separate = c.planar == PLANARCONFIG_SEPARATE;
        d.data.resize(count * (c.bits / 8));
        for (size_t p = 0; p < n; ++p) {
            for (size_t s = 0; s < c.samples; ++s) {
                // In planes, one sample of the whole image comes before the next: sample 1 of
                // pixel 2 lies at 777 + 2 = 779, against 2 * 3 + 1 = 7 in contiguous RGB.
                const size_t at = separate ? s * n + p : p * c.samples + s;
                const uint16_t v = values[p * c.samples + s];
                if (c.bits == 8) {
                    d.data[at] = static_cast<uint8_t>(v >> 8);
                } else {
                    put16(d.data, at, v);
                }
            }
        }
        const bool cmyk = c.photometric == PHOTOMETRIC_SEPARATED;
        // An extra sample of unspecified meaning is not alpha: it is left out and the colours come
        // through unchanged.
        const bool alpha = !c.extras.empty() && c.extras[0] != EXTRASAMPLE_UNSPECIFIED;
        const bool premultiplied = alpha && c.extras[0] == EXTRASAMPLE_ASSOCALPHA;
        add(c.name, d, ZF_TYPE_RGB, [=](uint32_t x, uint32_t y, uint8_t* row) {
            const uint16_t* px = values.data() + (size_t{y} * w + x) * c.samples;
            for (int k = 0; k < 3; ++k) {
                int v = px[k] >> 8;
                // Ink and black both darken, so the light left is the product of the two
                // remainders: ink 100 with black 51 gives 155 * 204 / 255 = 124. Black is the
                // fourth sample.
                if (cmyk) v = ((255 - v) * (255 - (px[3] >> 8)) + 127) / 255;
                if (alpha) {
                    const int a = px[3] >> 8;
                    // Premultiplied colours already contain the alpha, so only the white share 255
                    // - a is added. Random samples may exceed their alpha, as 200 with a = 100
                    // does, and the sum of 355 is cut to 255.
                    v = premultiplied ? std::min(255, v + 255 - a) : over(v, a);
                }
                row[3 * x + k] = static_cast<uint8_t>(v);
            }
        });
    }
    {
        // JPEG-compressed YCbCr, made by libtiff from RGB rows.
        TiffDir d;
        d.photometric = PHOTOMETRIC_YCBCR, d.samples = 3, d.compression = COMPRESSION_JPEG;
        d.subsampling[0] = d.subsampling[1] = 2, d.jpegRgb = true, d.quality = 100;
        d.rowsPerStrip = 16;
        // A smooth image is used because JPEG with halved colour resolution would move random
        // pixels much further than the tolerance of 12 allows.
        Image smooth =
            zftest::smoothImage(ZF_TYPE_RGB, static_cast<int32_t>(w), static_cast<int32_t>(h));
        d.data = smooth.pixels;
        add(
            "ycbcr jpeg", d, ZF_TYPE_RGB,
            [smooth](uint32_t x, uint32_t y, uint8_t* row) {
                std::memcpy(row + 3 * x, smooth.row(static_cast<int32_t>(y)) + 3 * x, 3);
            },
            12);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = zftest::buildTiff({c.dir});
        Image back;
        ASSERT_EQ(zftest::readFirstImage(bytes, ZF_FORMAT_TIFF, back, 4, 1), ZF_OK);
        ASSERT_EQ(back.type, c.expected.type);
        ASSERT_EQ(back.pixels.size(), c.expected.pixels.size());
        if (c.tolerance == 0) {
            EXPECT_EQ(back.pixels, c.expected.pixels);
        } else {
            int worst = 0;
            // The largest difference of a single sample counts, not an average, so one badly wrong
            // pixel fails the case.
            for (size_t i = 0; i < back.pixels.size(); ++i)
                worst = std::max(worst, std::abs(back.pixels[i] - c.expected.pixels[i]));
            EXPECT_LE(worst, c.tolerance);
        }
        if (c.expected.type == ZF_TYPE_PALETTE4 || c.expected.type == ZF_TYPE_PALETTE8) {
            EXPECT_EQ(back.palette, c.expected.palette);
        }
    }
}

// What only libtiff's RGBA road reads comes back as RGB: subsampled YCbCr
// without JPEG, CIE L*a*b*.
TEST(TiffLayouts, OtherPhotometricsThroughRgba) {
    // 4 x 2 YCbCr 2x2: two blocks of four Y, then Cb, Cr; grey when Cb = Cr = 128.
    TiffDir ycc;
    ycc.width = 4, ycc.height = 2, ycc.samples = 3, ycc.photometric = PHOTOMETRIC_YCBCR;
    // The strip is stored raw because its bytes are already in the subsampled block order.
    ycc.subsampling[0] = ycc.subsampling[1] = 2, ycc.rawStrip = true;
    ycc.data = {10, 20, 30, 40, 128, 128, 200, 210, 220, 230, 128, 128};
    TiffDir lab;
    lab.width = 2, lab.height = 1, lab.samples = 3, lab.photometric = PHOTOMETRIC_CIELAB;
    lab.data = {0, 0, 0, 255, 0, 0};  // L* 0 and L* 100
    for (const auto& [dir, check] :
         {std::pair<TiffDir, int>{ycc, 0}, std::pair<TiffDir, int>{lab, 1}}) {
        Image back;
        ASSERT_EQ(zftest::readFirstImage(zftest::buildTiff({dir}), ZF_FORMAT_TIFF, back, 1, 0),
                  ZF_OK);
        ASSERT_EQ(back.type, ZF_TYPE_RGB);
        if (check == 0) {
            // Row 0 holds Y 10 20 | 200 210, row 1 Y 30 40 | 220 230.
            const int ys[2][4] = {{10, 20, 200, 210}, {30, 40, 220, 230}};
            // With neutral chroma R, G and B equal Y, give or take 2 for the rounding of the
            // conversion.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.row(y)[3 * x + c], ys[y][x], 2);
        } else {
            EXPECT_LE(back.row(0)[0], 10);   // black
            EXPECT_GE(back.row(0)[3], 245);  // white
        }
    }
}

// Resolution: inches as stored, centimetres times 2.54, no unit or none at
// all 96 dpi, clamped to 1..65535.
TEST(TiffLayouts, Resolution) {
    // 118.11 per centimetre is 299.9994 per inch, so the result has to be rounded and not cut, or
    // it would be 299. 0.2 would round to 0 and is raised to 1.
    struct Case {
        float x, y;
        uint16_t unit;
        int32_t dpiX, dpiY;
    } const cases[] = {
        {300, 150, RESUNIT_INCH, 300, 150},   {118.11f, 59.06f, RESUNIT_CENTIMETER, 300, 150},
        {300, 300, RESUNIT_NONE, 96, 96},     {0, 0, 0, 96, 96},
        {1e9f, 0.2f, RESUNIT_INCH, 65535, 1},
    };
    for (const Case& c : cases) {
        TiffDir d;
        d.xResolution = c.x, d.yResolution = c.y, d.resolutionUnit = c.unit;
        d.data = {7};
        ZF_IMAGEINFO_S info;
        ASSERT_EQ(selectFirst(zftest::buildTiff({d}), info), ZF_OK);
        EXPECT_EQ(info.xDpi, c.dpiX) << c.x;
        EXPECT_EQ(info.yDpi, c.dpiY) << c.y;
    }
}

// Layouts no road reads, and sizes beyond the limits, are refused when the
// page is selected, before anything is decoded.
TEST(TiffLayouts, RefusedLayoutsAndSizes) {
    struct Case {
        const char* name;
        TiffDir dir;
        int32_t result;
    };
    TiffDir flt;
    flt.bits = 32, flt.sampleFormat = SAMPLEFORMAT_IEEEFP, flt.data.assign(4, 0);
    TiffDir twelve;
    twelve.bits = 12, twelve.data.assign(2, 0);
    TiffDir thirtyTwo;
    thirtyTwo.bits = 32, thirtyTwo.data.assign(4, 0);
    TiffDir signedGrey;
    signedGrey.sampleFormat = SAMPLEFORMAT_INT, signedGrey.data.assign(1, 0);
    // A page declaring 60000 x 60000 RGB in one strip of 16 bytes.
    TiffDir bomb;
    // The declared size comes to 10.8 GB of pixels against 16 bytes of data, so the refusal has to
    // rest on the tags alone.
    bomb.width = bomb.height = 60000, bomb.samples = 3, bomb.photometric = PHOTOMETRIC_RGB;
    bomb.rawStrip = true, bomb.data.assign(16, 0);
    // A tile of 8192 x 8192 16-bit RGB: 384 MiB at once.
    TiffDir tile;
    tile.width = tile.height = 8192, tile.samples = 3, tile.bits = 16;
    tile.photometric = PHOTOMETRIC_RGB, tile.tileWidth = tile.tileLength = 8192;
    tile.rawStrip = true, tile.data.assign(16, 0);
    const Case cases[] = {
        {"float", flt, ZF_E_UNSUPPORTED},
        {"12-bit", twelve, ZF_E_UNSUPPORTED},
        {"32-bit", thirtyTwo, ZF_E_UNSUPPORTED},
        {"signed", signedGrey, ZF_E_UNSUPPORTED},
        {"bomb", bomb, ZF_E_LIMIT},
        {"huge tile", tile, ZF_E_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZF_IMAGEINFO_S info;
        EXPECT_EQ(selectFirst(zftest::buildTiff({c.dir}), info), c.result);
    }
}

// The chain's pages skip reduced images and masks; pages read in any order.
TEST(TiffPages, ThumbnailsAndMasksAreNotPages) {
    std::vector<TiffDir> dirs(5);
    // The first and third directories are the pages. The last has the page bit set as well, but
    // the reduced-image bit outweighs it.
    const uint32_t kinds[] = {0, FILETYPE_REDUCEDIMAGE, FILETYPE_PAGE, FILETYPE_MASK,
                              FILETYPE_PAGE | FILETYPE_REDUCEDIMAGE};
    for (size_t i = 0; i < dirs.size(); ++i) {
        dirs[i].subfileType = kinds[i];
        // The width tells the directories apart: page 1 must be 1 pixel wide and page 2, the third
        // directory, 3.
        dirs[i].width = static_cast<uint32_t>(i + 1);
        dirs[i].data.assign(i + 1, static_cast<uint8_t>(i));
    }
    MemStream file(zftest::buildTiff(dirs));
    Instance inst;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = 0;
    ASSERT_EQ(ZF_OpenDocumentRead(inst, &doc, &token, &format), ZF_OK);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
    EXPECT_EQ(info.pages, 2);
    for (int32_t page : {2, 1}) {
        ASSERT_EQ(ZF_SetPage(inst, doc, page), ZF_NO_ANNOTATIONS);
        Image back;
        ASSERT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), ZF_OK);
        EXPECT_EQ(back.width, page == 1 ? 1 : 3);
    }
    EXPECT_EQ(ZF_SetPage(inst, doc, 3), ZF_E_PAGE);
    ZF_CloseDocument(inst, doc);
}

// A damaged chain keeps the pages it has but takes no more: after a second
// directory that does not read, libtiff would link new pages out of reach;
// a strip table past the end would be completed by the bytes appended.
TEST(TiffPages, DamagedChainsTakeNoMorePages) {
    TiffDir d;
    // One row per strip gives three strips, so their byte counts do not fit in the 4-byte value
    // field of a directory entry and the entry holds an offset to a table. The damage below
    // depends on that.
    d.width = 3, d.height = 3, d.rowsPerStrip = 1, d.data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<uint8_t> good = zftest::buildTiff({d});
    // A classic TIFF header keeps the offset of the first directory in bytes 4 to 7; the directory
    // opens with a 2-byte entry count.
    uint32_t ifd = 0;
    std::memcpy(&ifd, good.data() + 4, 4);
    uint16_t count = 0;
    std::memcpy(&count, good.data() + ifd, 2);
    const uint32_t past = 0x7FFFFF00;
    for (bool table : {false, true}) {
        SCOPED_TRACE(table ? "strip table past the end" : "next directory past the end");
        std::vector<uint8_t> bytes = good;
        // This field follows the count and the 12-byte entries. It is 0 at the end of an intact
        // chain; the damage makes it point far outside the file.
        size_t at = ifd + 2 + 12 * count;  // the next directory's offset
        // The loop runs only for the strip-table case. An entry's tag is its first two bytes and
        // its value field starts 8 bytes in, so `at` moves to the offset of the byte counts.
        for (uint16_t e = 0; table && e < count; ++e) {
            const uint8_t* entry = bytes.data() + ifd + 2 + 12 * e;
            if ((entry[0] | entry[1] << 8) == TIFFTAG_STRIPBYTECOUNTS) at = ifd + 2 + 12 * e + 8;
        }
        std::memcpy(bytes.data() + at, &past, 4);
        MemStream file(bytes);
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        ASSERT_EQ(ZF_OpenDocumentWrite(inst, &doc, &token, &format), ZF_OK);
        ZF_DOCINFO_S info{};
        info.size = sizeof info;
        ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
        EXPECT_EQ(info.pages, 1);
        // The pixels are read back only when the page's own strip table is intact.
        if (!table) {
            ASSERT_EQ(ZF_SetPage(inst, doc, 1), ZF_NO_ANNOTATIONS);
            Image back;
            ASSERT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), ZF_OK);
            EXPECT_EQ(back.pixels, d.data);
        }
        EXPECT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_E_CORRUPT);
        EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        // Opening for writing, the refused page and the close must leave not one byte changed.
        EXPECT_EQ(file.bytes, bytes);
    }
}

// A TIFF from another writer, big-endian, opened to modify takes pages at
// the end of its chain.
TEST(TiffPages, AppendsToAForeignFile) {
    TiffDir d;
    d.width = 5, d.height = 2, d.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MemStream file(zftest::buildTiff({d}, true));
    const Image added = zftest::randomImage(ZF_TYPE_RGB, 6, 4, 9);
    {
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = ZF_FORMAT_TIFF;
        ASSERT_EQ(ZF_OpenDocumentWrite(inst, &doc, &token, &format), ZF_OK);
        ASSERT_EQ(zftest::writePage(inst, doc, added, 3, false), ZF_OK);
        ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
    }
    // The header still starts with M, the big-endian mark, so the added page has to follow the
    // file's byte order; the read below would fail otherwise.
    EXPECT_EQ(file.bytes[0], 'M');
    int32_t format = 0;
    std::vector<Image> pages;
    ASSERT_EQ(zftest::readDocument(file, format, pages), ZF_OK);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].pixels, d.data);
    EXPECT_TRUE(pages[1] == added);
}

// Pages that are not finished leave no directory: a page dropped by the
// next AddPageStart or by Close, a first page never finished (then no TIFF
// signature).
TEST(TiffPages, UnfinishedPagesLeaveNoDirectory) {
    const Image a = zftest::randomImage(ZF_TYPE_GREY8, 30, 20, 1);
    const Image b = zftest::randomImage(ZF_TYPE_BILEVEL, 50, 40, 2);
    {
        MemStream file;
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0;
        ASSERT_EQ(ZF_CreateDocument(inst, &doc, ZF_FORMAT_TIFF, &token), ZF_OK);
        ASSERT_EQ(zftest::startImage(inst, doc, a, a.height), ZF_OK);
        // The image is finished here but the page is not: without ZF_AddPageFinish it does not
        // count, although its rows were all sent.
        ASSERT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_OK);
        ASSERT_EQ(zftest::writePage(inst, doc, b, 7, false), ZF_OK);  // drops the first
        ASSERT_EQ(zftest::startImage(inst, doc, a, 5), ZF_OK);
        ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);  // drops the third
        EXPECT_EQ(zftest::readTiffTags(file.bytes).directories, 1);
        int32_t format = 0;
        std::vector<Image> pages;
        ASSERT_EQ(zftest::readDocument(file, format, pages), ZF_OK);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0] == b);
    }
    {
        MemStream file;
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        ASSERT_EQ(ZF_CreateDocument(inst, &doc, ZF_FORMAT_TIFF, &token), ZF_OK);
        ASSERT_EQ(zftest::startImage(inst, doc, a, 20), ZF_OK);
        ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        token = file.token();
        EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &token, &format), ZF_E_FORMAT);
    }
}

// A 2000 x 3000 bilevel page in the page module's 22 strips of 131 rows and
// one of 118 is one G4 strip in the file; its information still says 131.
TEST(TiffPages, OneStripG4ReportsThePageModulesStrips) {
    const Image image = zftest::randomImage(ZF_TYPE_BILEVEL, 2000, 3000, 4);
    MemStream file;
    ASSERT_EQ(zftest::writeDocument(file, ZF_FORMAT_TIFF, {image}, 131), ZF_OK);
    const zftest::TiffTags tags = zftest::readTiffTags(file.bytes);
    EXPECT_EQ(tags.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(tags.strips, 1u);
    ZF_IMAGEINFO_S info;
    ASSERT_EQ(selectFirst(file.bytes, info), ZF_OK);
    // The file's single strip covers all 3000 rows, so 131 cannot be its height; it follows from
    // the 250-byte row, as 32768 / 250 = 131.
    EXPECT_EQ(info.rowsPerStrip, 131);
}

// Opening a chain of 64 pages or more reports progress up to 100 and can be
// cancelled; the page limit refuses longer chains and further pages.
TEST(TiffPages, LongChainsProgressAndLimits) {
    std::vector<Image> pages(70, zftest::randomImage(ZF_TYPE_GREY4, 3, 2, 5));
    MemStream file;
    ASSERT_EQ(zftest::writeDocument(file, ZF_FORMAT_TIFF, pages), ZF_OK);
    for (int32_t stop : {0, 1}) {
        zftest::progressSeen.clear();
        zftest::progressAnswer = stop;
        Instance inst;
        ASSERT_EQ(ZF_SetProgressFunc(inst, zftest::recordProgress), ZF_OK);
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        const int32_t r = ZF_OpenDocumentRead(inst, &doc, &token, &format);
        if (stop) {
            EXPECT_EQ(r, ZF_E_CANCELLED);
            // The callback's first nonzero answer ends the opening, so it is not called again.
            EXPECT_EQ(zftest::progressSeen.size(), 1u);
            continue;
        }
        ASSERT_EQ(r, ZF_OK);
        ASSERT_FALSE(zftest::progressSeen.empty());
        EXPECT_TRUE(std::is_sorted(zftest::progressSeen.begin(), zftest::progressSeen.end()));
        EXPECT_EQ(zftest::progressSeen.back(), 100);
        ZF_CloseDocument(inst, doc);
    }
    ZF_LIMITS_S limits{};
    limits.size = sizeof limits;
    // One less than the file holds: the open itself is refused, rather than the chain being cut to
    // 69 pages.
    limits.maxPages = 69;
    {
        Instance inst;
        ASSERT_EQ(ZF_SetLimits(inst, &limits), ZF_OK);
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &token, &format), ZF_E_LIMIT);
    }
    // At exactly 70 the file still opens, but there is no room for page 71.
    limits.maxPages = 70;
    Instance inst;
    ASSERT_EQ(ZF_SetLimits(inst, &limits), ZF_OK);
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = 0;
    ASSERT_EQ(ZF_OpenDocumentWrite(inst, &doc, &token, &format), ZF_OK);
    EXPECT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_E_FULL);
    ZF_CloseDocument(inst, doc);
}

// Damaged data fails the read of its strip with the library's error, and
// the stream can be finished.
TEST(TiffPages, DamagedStripsFailTheirRead) {
    const Image image = zftest::randomImage(ZF_TYPE_GREY8, 64, 64, 6);
    MemStream file;
    int32_t written = 0;
    ASSERT_EQ(writeWithOption(file, image, ZF_OPTION_LZW, 0, &written), ZF_OK);
    // The strip follows the 8-byte header; its bytes turn into noise.
    for (size_t i = 8; i < 8 + 1500 && i < file.bytes.size(); ++i)
        file.bytes[i] = static_cast<uint8_t>(i * 7);
    Instance inst;
    int32_t doc = 0, format = 0;
    ZF_IMAGEINFO_S info;
    // Opening still works because the damage lies in the strip's data and spares the header and
    // the directory; only decoding notices it.
    ASSERT_EQ(zftest::openPage(inst, file, 1, doc, format, info), ZF_OK);
    Image back;
    EXPECT_EQ(zftest::readImage(inst, doc, 1, 64, 0, back), ZF_E_CODEC);
    EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
}

}  // namespace
