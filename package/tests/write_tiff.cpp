// Writes the package test's page with libtiff: 400 x 300 pixels of 8-bit
// grey at 300 dpi, one tone per quarter (kTones, left to right, top to
// bottom).
#include <tiffio.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr unsigned char kTones[4] = {40, 100, 160, 220};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.tif\n", argv[0]);
        return 2;
    }
    TIFF* tif = TIFFOpen(argv[1], "w");
    if (tif == nullptr) return 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Gives 10 strips, the last with 12 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Passed as floating point because TIFFSetField is variadic and does not convert an integer.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    std::vector<unsigned char> row(kWidth);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y) {
        // The row half adds 0 or 2 and the column half 0 or 1: pixel (199, 149) gets kTones[0],
        // (200, 149) kTones[1] and (200, 150) kTones[3].
        for (int x = 0; x < kWidth; ++x)
            row[x] = kTones[(y < kHeight / 2 ? 0 : 2) + (x < kWidth / 2 ? 0 : 1)];
        // A failed row ends the loop through ok, yet the file is still closed below and the exit
        // status becomes 1.
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok ? 0 : 1;
}
