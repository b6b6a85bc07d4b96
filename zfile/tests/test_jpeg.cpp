// JPEG: every type written at a quality and read back close, the stored
// colour spaces read (made through libjpeg's own writer), density units,
// progressive files with progress and the memory limit, refusals, bombs
// and truncated files.
#include <gtest/gtest.h>
#include <zfile/zflimits.h>

#include <algorithm>
#include <string>

#include "libcraft.h"
#include "zftest.h"

namespace {

using zftest::Image;
using zftest::Instance;
using zftest::JpegSpec;
using zftest::MemStream;

// Offset of the frame header's marker (SOF0..SOF15 but DHT, JPG and DAC).
size_t frameMarker(const std::vector<uint8_t>& b) {
    for (size_t i = 2; i + 1 < b.size();) {
        if (b[i] != 0xFF) return 0;
        const uint8_t m = b[i + 1];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return i;
        i += 2 + (b[i + 2] << 8 | b[i + 3]);
    }
    return 0;
}

int32_t writeJpeg(MemStream& file, const Image& image, int32_t quality) {
    Instance inst;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, n = 0, option = 0;
    if (int32_t r = ZF_CreateDocument(inst, &doc, ZF_FORMAT_JPEG, &token)) return r;
    ZF_IMAGEINFO_S rec = zftest::recordOf(image);
    int32_t r = ZF_AddPageStart(inst, doc, 0);
    if (!r) r = ZF_AddImage(inst, doc, &rec, &n);
    const int32_t rowBytes = static_cast<int32_t>(image.rowBytes());
    if (!r) r = ZF_ImageWriteStart(inst, doc, n, 0, rowBytes, &option, &quality);
    for (int32_t y = 0; !r && y < image.height; y += 7) {
        r = ZF_ImageWriteStrip(inst, doc, std::min(7, image.height - y), image.row(y));
    }
    if (!r) r = ZF_ImageWriteFinish(inst, doc);
    if (!r) r = ZF_AddPageFinish(inst, doc);
    const int32_t closed = ZF_CloseDocument(inst, doc);
    return r ? r : closed;
}

// Every type at qualities 75 and 95: grey types and grey palettes as grey,
// other palettes and RGB as colour; 8-bit grey and RGB within 30 and 40 dB.
// Colour is 4:2:0 below quality 90 and 4:4:4 from there; the resolution is
// kept as dots per inch.
TEST(JpegWrite, TypesAndQualities) {
    struct Case {
        int32_t type;
        bool greyPalette;
        int32_t readType;
    } const cases[] = {
        {ZF_TYPE_BILEVEL, false, ZF_TYPE_GREY8}, {ZF_TYPE_GREY4, false, ZF_TYPE_GREY8},
        {ZF_TYPE_GREY8, false, ZF_TYPE_GREY8},   {ZF_TYPE_PALETTE4, false, ZF_TYPE_RGB},
        {ZF_TYPE_PALETTE8, false, ZF_TYPE_RGB},  {ZF_TYPE_PALETTE8, true, ZF_TYPE_GREY8},
        {ZF_TYPE_RGB, false, ZF_TYPE_RGB},
    };
    for (const Case& c : cases) {
        for (int32_t quality : {75, 95}) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " q " + std::to_string(quality));
            Image image = zftest::smoothImage(c.type, 203, 117);
            image.xDpi = 200, image.yDpi = 100;
            if (c.greyPalette) {
                for (int i = 0; i < 256; ++i) std::fill_n(&image.palette[3 * i], 3, 255 - i);
            }
            MemStream file;
            ASSERT_EQ(writeJpeg(file, image, quality), ZF_OK);
            const size_t sof = frameMarker(file.bytes);
            ASSERT_GT(sof, 0u);
            const bool grey = c.readType == ZF_TYPE_GREY8;
            EXPECT_EQ(file.bytes[sof + 9], grey ? 1 : 3);  // components
            if (!grey) {
                EXPECT_EQ(file.bytes[sof + 11], quality < 90 ? 0x22 : 0x11);
            }
            Image back;
            ASSERT_EQ(zftest::readFirstImage(file.bytes, ZF_FORMAT_JPEG, back, 10, 3), ZF_OK);
            ASSERT_EQ(back.type, c.readType);
            EXPECT_EQ(back.xDpi, 200);
            EXPECT_EQ(back.yDpi, 100);
            const double minimum =
                c.type == ZF_TYPE_GREY8 || c.type == ZF_TYPE_RGB ? (quality == 75 ? 30 : 40) : 25;
            EXPECT_GE(zftest::psnr(back, zftest::expanded(image, grey)), minimum);
        }
    }
}

// The stored colour spaces: grey, YCbCr, RGB, CMYK as Adobe writes it
// (inverted), CMYK without the Adobe marker, YCCK.
TEST(JpegRead, ColourSpaces) {
    const int32_t w = 48, h = 32;
    struct Case {
        const char* name;
        int components, in, file;
        bool adobe;
    } const cases[] = {
        {"grey", 1, 1, 1, false},      {"ycbcr", 3, 2, 3, false},      {"rgb", 3, 2, 2, true},
        {"cmyk adobe", 4, 4, 4, true}, {"cmyk plain", 4, 4, 4, false}, {"ycck", 4, 4, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSpec spec;
        spec.width = w, spec.height = h, spec.components = c.components;
        spec.inSpace = c.in, spec.fileSpace = c.file, spec.adobe = c.adobe, spec.quality = 100;
        // Flat areas of a few colours over whole blocks, which JPEG keeps
        // nearly exactly.
        Image expected;
        expected.type = c.components == 1 ? ZF_TYPE_GREY8 : ZF_TYPE_RGB;
        expected.width = w, expected.height = h;
        expected.pixels.resize(expected.rowBytes() * h);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int area = (x / 16) + 3 * (y / 16);
                uint8_t s[4] = {uint8_t(40 * area), uint8_t(200 - 30 * area),
                                uint8_t(90 + 20 * area), uint8_t(25 * area)};
                spec.samples.insert(spec.samples.end(), s, s + c.components);
                uint8_t* e = expected.row(y) + (expected.type == ZF_TYPE_RGB ? 3 * x : x);
                if (c.components == 1) {
                    e[0] = s[0];
                } else if (c.components == 3) {
                    std::copy(s, s + 3, e);
                } else {
                    // Samples as inks; an Adobe file stores them inverted,
                    // and the reader turns them back.
                    for (int k = 0; k < 3; ++k) {
                        const int ink = c.adobe ? 255 - s[k] : s[k];
                        const int black = c.adobe ? 255 - s[3] : s[3];
                        e[k] = uint8_t(((255 - ink) * (255 - black) + 127) / 255);
                    }
                }
            }
        }
        Image back;
        ASSERT_EQ(zftest::readFirstImage(zftest::buildJpeg(spec), ZF_FORMAT_JPEG, back, 3, 0),
                  ZF_OK);
        ASSERT_EQ(back.type, expected.type);
        // Inside the areas: libjpeg blends subsampled colour across their edges.
        const size_t bytes = expected.type == ZF_TYPE_RGB ? 3 : 1;
        int worst = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                if (x % 16 < 3 || x % 16 > 12 || y % 16 < 3 || y % 16 > 12) continue;
                for (size_t k = 0; k < bytes; ++k) {
                    const size_t i = expected.rowBytes() * y + bytes * x + k;
                    worst = std::max(worst, std::abs(back.pixels[i] - expected.pixels[i]));
                }
            }
        }
        EXPECT_LE(worst, 4);
    }
}

// Density: dots per inch as stored, per centimetre times 2.54, no unit or 0 as 96.
TEST(JpegRead, DensityUnits) {
    struct Case {
        int unit, x, y;
        int32_t dpiX, dpiY;
    } const cases[] = {
        {1, 300, 150, 300, 150}, {2, 118, 59, 300, 150}, {0, 1, 2, 96, 96}, {1, 0, 0, 96, 96}};
    for (const Case& c : cases) {
        JpegSpec spec;
        spec.components = 1, spec.inSpace = spec.fileSpace = 1;
        spec.densityUnit = c.unit, spec.xDensity = c.x, spec.yDensity = c.y;
        spec.samples = {128};
        Image back;
        ASSERT_EQ(zftest::readFirstImage(zftest::buildJpeg(spec), ZF_FORMAT_JPEG, back, 1, 0),
                  ZF_OK);
        EXPECT_EQ(back.xDpi, c.dpiX) << c.unit;
        EXPECT_EQ(back.yDpi, c.dpiY) << c.unit;
    }
}

JpegSpec progressive(int32_t w, int32_t h) {
    JpegSpec spec;
    spec.width = w, spec.height = h, spec.components = 1, spec.inSpace = spec.fileSpace = 1;
    spec.progressive = true, spec.quality = 90;
    spec.samples = zftest::smoothImage(ZF_TYPE_GREY8, w, h).pixels;
    return spec;
}

// A progressive file is decoded whole at ReadStart, reporting progress up to
// 100, and can be cancelled there; a baseline file reports nothing.
TEST(JpegRead, ProgressiveFilesReportProgress) {
    const JpegSpec spec = progressive(300, 200);
    for (int32_t stop : {0, 1}) {
        for (bool multiScan : {true, false}) {
            JpegSpec s = spec;
            s.progressive = multiScan;
            MemStream file(zftest::buildJpeg(s));
            zftest::progressSeen.clear();
            zftest::progressAnswer = stop;
            Instance inst;
            ASSERT_EQ(ZF_SetProgressFunc(inst, zftest::recordProgress), ZF_OK);
            int32_t doc = 0, format = 0;
            ZF_IMAGEINFO_S info;
            ASSERT_EQ(zftest::openPage(inst, file, 1, doc, format, info), ZF_OK);
            EXPECT_TRUE(zftest::progressSeen.empty());
            Image back;
            const int32_t r = zftest::readImage(inst, doc, 1, 50, 0, back);
            if (!multiScan) {
                EXPECT_EQ(r, ZF_OK);
                EXPECT_TRUE(zftest::progressSeen.empty());
            } else if (stop) {
                EXPECT_EQ(r, ZF_E_CANCELLED);
                EXPECT_EQ(zftest::progressSeen.size(), 1u);
            } else {
                ASSERT_EQ(r, ZF_OK);
                ASSERT_GT(zftest::progressSeen.size(), 2u);
                EXPECT_TRUE(
                    std::is_sorted(zftest::progressSeen.begin(), zftest::progressSeen.end()));
                EXPECT_EQ(zftest::progressSeen.back(), 100);
                Image original;
                original.type = ZF_TYPE_GREY8, original.width = 300, original.height = 200;
                original.pixels = spec.samples;
                EXPECT_GE(zftest::psnr(back, original), 35);
            }
            ZF_CloseDocument(inst, doc);
        }
    }
}

// libjpeg's memory is bounded by the image limit: a progressive file, which
// holds all its coefficients (twice the bytes of its grey pixels), fails
// under a limit that its pixels fit; a baseline file of the same size reads.
TEST(JpegRead, MemoryLimitHolds) {
    const int32_t w = 512, h = 512;
    struct Case {
        bool multiScan;
        int64_t limit;
        int32_t result;
    } const cases[] = {{true, 300000, ZF_E_LIMIT}, {true, 4 << 20, ZF_OK}, {false, 300000, ZF_OK}};
    for (const Case& c : cases) {
        JpegSpec spec = progressive(w, h);
        spec.progressive = c.multiScan;
        MemStream file(zftest::buildJpeg(spec));
        Instance inst;
        ZF_LIMITS_S limits{};
        limits.size = sizeof limits;
        limits.maxImageBytes = c.limit;
        ASSERT_EQ(ZF_SetLimits(inst, &limits), ZF_OK);
        int32_t doc = 0, format = 0;
        ZF_IMAGEINFO_S info;
        ASSERT_EQ(zftest::openPage(inst, file, 1, doc, format, info), ZF_OK);
        Image back;
        EXPECT_EQ(zftest::readImage(inst, doc, 1, 64, 0, back), c.result)
            << c.multiScan << " " << c.limit;
        ZF_CloseDocument(inst, doc);
    }
}

// Refused at open: 12-bit samples, arithmetic coding, the lossless process,
// a header declaring more than the limits; at ReadStart: more than 1000
// scans. A file cut inside its header is corrupt.
TEST(JpegRead, Refusals) {
    JpegSpec spec;
    spec.width = 16, spec.height = 16, spec.components = 1, spec.inSpace = spec.fileSpace = 1;
    spec.samples.assign(256, 100);
    const std::vector<uint8_t> base = zftest::buildJpeg(spec);
    const size_t sof = frameMarker(base);
    ASSERT_GT(sof, 0u);
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = base;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    std::vector<uint8_t> cut(base.begin(), base.begin() + static_cast<long>(sof + 4));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
    } const cases[] = {
        {"12-bit", patched(sof + 4, {12}), ZF_E_UNSUPPORTED},
        {"arithmetic", patched(sof + 1, {0xC9}), ZF_E_UNSUPPORTED},
        {"lossless", patched(sof + 1, {0xC3}), ZF_E_UNSUPPORTED},
        {"65000 x 65000", patched(sof + 5, {0xFD, 0xE8, 0xFD, 0xE8}), ZF_E_LIMIT},
        {"cut in the header", cut, ZF_E_CORRUPT},
    };
    for (const Case& c : cases) {
        MemStream file(c.bytes);
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &token, &format), c.result) << c.name;
    }
    // A progressive file whose last scan repeats past 1000 scans.
    std::vector<uint8_t> many = zftest::buildJpeg(progressive(16, 16));
    size_t lastScan = 0;
    for (size_t i = 2; i + 1 < many.size(); ++i) {
        if (many[i] == 0xFF && many[i + 1] == 0xDA) lastScan = i;
    }
    ASSERT_GT(lastScan, 0u);
    const std::vector<uint8_t> scan(many.begin() + static_cast<long>(lastScan), many.end() - 2);
    for (int i = 0; i < 1000; ++i) many.insert(many.end() - 2, scan.begin(), scan.end());
    MemStream file(many);
    Instance inst;
    int32_t doc = 0, format = 0;
    ZF_IMAGEINFO_S info;
    ASSERT_EQ(zftest::openPage(inst, file, 1, doc, format, info), ZF_OK);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, 0, 16), ZF_E_LIMIT);
    ZF_CloseDocument(inst, doc);
}

// A file cut in its data reads to the end: the rows before the cut as
// decoded from the whole file.
TEST(JpegRead, TruncatedDataIsReadLeniently) {
    JpegSpec spec = progressive(256, 256);
    spec.progressive = false;
    const std::vector<uint8_t> whole = zftest::buildJpeg(spec);
    size_t data = 0;
    for (size_t i = 2; i + 1 < whole.size() && !data; ++i) {
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) data = i;
    }
    ASSERT_GT(data, 0u);
    Image full, part;
    ASSERT_EQ(zftest::readFirstImage(whole, ZF_FORMAT_JPEG, full, 8, 0), ZF_OK);
    const std::vector<uint8_t> cut(whole.begin(),
                                   whole.begin() + static_cast<long>((data + whole.size()) / 2));
    ASSERT_EQ(zftest::readFirstImage(cut, ZF_FORMAT_JPEG, part, 8, 0), ZF_OK);
    const long rows = 256 * 64;
    EXPECT_TRUE(std::equal(full.pixels.begin(), full.pixels.begin() + rows, part.pixels.begin()));
    EXPECT_FALSE(std::equal(full.pixels.begin(), full.pixels.end(), part.pixels.begin()));
}

}  // namespace
