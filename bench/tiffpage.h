// The standard bilevel page as a TIFF G4 file the way libtiff's own user
// writes and reads it, for the benchmarks of the file roads.
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pages.h"

namespace bench {

inline constexpr int32_t kTiffRowBytes = (pxmtest::kPageWidth + 7) / 8;

// A file name in the temporary folder, unique to this process.
inline std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/qv-bench-" + std::to_string(getpid()) + "-" +
           name;
}

// One G4 strip of WhiteIsZero rows (the file's own bits, 1 = black,
// kTiffRowBytes a row), written row by row.
inline bool libtiffWriteG4(const std::string& path, const std::vector<uint8_t>& fileRows) {
    constexpr int32_t w = pxmtest::kPageWidth, h = pxmtest::kPageHeight;
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(t, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h) &&
              TIFFSetField(t, TIFFTAG_XRESOLUTION, double{pxmtest::kPageDpi}) &&
              TIFFSetField(t, TIFFTAG_YRESOLUTION, double{pxmtest::kPageDpi}) &&
              TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> line(kTiffRowBytes);
    for (int32_t y = 0; ok && y < h; ++y) {
        std::copy_n(&fileRows[size_t(y) * kTiffRowBytes], kTiffRowBytes, line.data());
        ok = TIFFWriteScanline(t, line.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

// The standard bilevel page as a G4 file of libtiff's (its rows, 1 = black,
// are the page's bytes in file order).
inline bool writeBilevelPageG4(const std::string& path) {
    const pxmtest::RawPage& raw = pxmtest::bilevelPage();
    std::vector<uint8_t> fileRows(size_t{kTiffRowBytes} * pxmtest::kPageHeight);
    for (int32_t y = 0; y < pxmtest::kPageHeight; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(raw.origin()) +
                             static_cast<size_t>(raw.bytesPerLine) * static_cast<size_t>(y);
        for (int32_t k = 0; k < kTiffRowBytes; ++k)
            fileRows[size_t(y) * kTiffRowBytes + k] = row[k ^ 3];
    }
    return libtiffWriteG4(path, fileRows);
}

// The file's rows, read row by row into rows (kTiffRowBytes a row).
inline bool libtiffReadRows(const std::string& path, std::vector<uint8_t>& rows) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return false;
    bool ok = true;
    for (int32_t y = 0; ok && y < pxmtest::kPageHeight; ++y)
        ok = TIFFReadScanline(t, &rows[size_t(y) * kTiffRowBytes], uint32_t(y), 0) == 1;
    TIFFClose(t);
    return ok;
}

}  // namespace bench
