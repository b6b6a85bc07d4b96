// Builders of TIFF, JPEG and GIF files through libtiff's, libjpeg's and
// giflib's own writing APIs, for the layouts our writers do not make
// (tiles, planes, 16-bit samples, YCbCr, CMYK, progressive JPEG, interlaced
// and offset GIF frames ...). Used by the tests and the fuzz seed writer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zftest {

// One TIFF directory. Tags left 0 or empty are not written.
struct TiffDir {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t bits = 8;
    uint16_t samples = 1;
    uint16_t photometric = 1;  // BlackIsZero
    uint16_t planar = 1;       // contiguous
    uint16_t compression = 1;  // none
    uint16_t sampleFormat = 0;
    std::vector<uint16_t> extraSamples;
    uint32_t tileWidth = 0;  // tiled when both are set
    uint32_t tileLength = 0;
    uint32_t rowsPerStrip = 0;
    uint32_t subfileType = 0;
    uint16_t inkSet = 0;
    std::vector<uint16_t> colormap;  // 2^bits reds, then greens, then blues
    float xResolution = 0;
    float yResolution = 0;
    uint16_t resolutionUnit = 0;
    uint16_t subsampling[2] = {0, 0};  // YCbCr
    bool jpegRgb = false;              // JPEG-compressed YCbCr made from RGB rows by libjpeg
    int quality = 0;                   // JPEG
    bool rawStrip = false;             // `data` is the first strip or tile as stored (no codec)
    // Rows as stored, top first: a contiguous image's scanlines, or for
    // separate planes each plane's rows, plane after plane.
    std::vector<uint8_t> data;
};

// A TIFF of the directories in order, little-endian unless bigEndian.
std::vector<uint8_t> buildTiff(const std::vector<TiffDir>& dirs, bool bigEndian = false);

// Tags of directory `dir` of a TIFF as libtiff reads them, and the number
// of directories in its chain (0 when libtiff cannot open it).
struct TiffTags {
    int directories = 0;
    uint16_t compression = 0;
    uint16_t photometric = 0;
    uint16_t predictor = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint32_t rowsPerStrip = 0;
    uint32_t strips = 0;
    uint32_t subfileType = 0;
    uint16_t subsampling[2] = {0, 0};
    bool colormap = false;
};
TiffTags readTiffTags(const std::vector<uint8_t>& bytes, int dir = 0);

struct JpegSpec {
    int32_t width = 1;
    int32_t height = 1;
    int components = 3;
    int inSpace = 2;    // J_COLOR_SPACE of the samples: 1 grey, 2 RGB, 4 CMYK
    int fileSpace = 3;  // as stored: 1 grey, 2 RGB, 3 YCbCr, 4 CMYK, 5 YCCK
    bool adobe = true;  // APP14 marker (libjpeg's default for CMYK and YCCK)
    bool progressive = false;
    int quality = 90;
    int densityUnit = 1;
    int xDensity = 96;
    int yDensity = 96;
    std::vector<uint8_t> samples;  // rows of width * components
};

std::vector<uint8_t> buildJpeg(const JpegSpec& spec);

using GifRgb = std::array<uint8_t, 3>;

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlace = false;
    std::vector<GifRgb> colours;   // local map (a power of two entries), empty none
    std::vector<uint8_t> indices;  // top row first; the builder orders interlaced rows
};

struct GifSpec {
    int width = 1;
    int height = 1;
    std::vector<GifRgb> colours;  // global map (a power of two entries), empty none
    int background = 0;
    bool graphicsControl = false;  // an extension block before each frame (GIF89a)
    std::vector<GifFrame> frames;
};

std::vector<uint8_t> buildGif(const GifSpec& spec);

}  // namespace zftest
