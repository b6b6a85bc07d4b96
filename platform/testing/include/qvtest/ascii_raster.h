// Small expected rasters written as text: one string a row, one character a
// pixel, each character standing for a colour (0x00BBGGRR) by a legend. A
// test compares the pixels it reads back with one and, on a difference, shows
// both rasters and marks the pixels that differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct Legend {
    char symbol;
    uint32_t colour;  // 0x00BBGGRR
};

class AsciiRaster {
  public:
    // Every row must be as long as the first and every character must be in
    // the legend; a raster that breaks either is marked invalid (valid()
    // false, error() says why) and equals nothing.
    AsciiRaster(std::vector<std::string> rows, std::vector<Legend> legend);

    int width() const { return width_; }
    int height() const { return int(rows_.size()); }
    bool valid() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The colours, rows top down.
    std::vector<uint32_t> pixels() const;
    // The rows, one line each ending in '\n'.
    std::string text() const;

    // Pixels as text by this raster's legend, '?' for a colour without a
    // symbol; width pixels a row.
    std::string textOf(const std::vector<uint32_t>& pixels, int width) const;

    // Success when pixels (width a row, rows top down) equal the raster;
    // otherwise a message with the expected and actual rasters and a third
    // one with 'X' where they differ.
    ::testing::AssertionResult matches(const std::vector<uint32_t>& pixels, int width) const;

  private:
    std::vector<std::string> rows_;
    std::vector<Legend> legend_;
    int width_ = 0;
    std::string error_;
};

// The colours of text rows by a legend (a shorthand of AsciiRaster's
// pixels()); an unknown symbol fails the running test.
std::vector<uint32_t> rasterPixels(const std::vector<std::string>& rows,
                                   const std::vector<Legend>& legend);
// Pixels as text (AsciiRaster::textOf without a raster).
std::string rasterText(const std::vector<uint32_t>& pixels, int width,
                       const std::vector<Legend>& legend);

}  // namespace qvtest
