// The rows of a DIB as a transfer source.
#pragma once

#include <array>
#include <vector>

#include "transfer.h"

namespace win::gdi {

// Checks a DIB header whose colour table may be read without a bound (the
// calls that take a header pointer) and describes it; false, with
// ERROR_INVALID_PARAMETER, for one outside the formats of <win/dib.h>.
bool checkDib(const BITMAPINFO* info, UINT colorUse, DibLayout* layout);

// Whether a colour table (as pixels) is black and white: the DIBs that make
// monochrome bitmaps.
inline bool blackAndWhite(const std::vector<uint32_t>& c) {
    return c.size() == 2 &&
           ((c[0] == kBlack && c[1] == kWhite) || (c[0] == kWhite && c[1] == kBlack));
}

// Rows of a DIB top down in a destination's colours. Holds the scan lines
// first .. first + count - 1 of the DIB (in its own row order), starting at
// bits.
class DibRows : public RowSource {
  public:
    // palette: for DIB_PAL_COLORS; mono: colours become black or white.
    DibRows(const DibLayout& layout, const BITMAPINFO* info, const void* bits, uint32_t first,
            uint32_t count, UINT colorUse, const Palette* palette, bool mono);

    // The colour table's entries as pixels (none for 24 bits).
    std::vector<uint32_t> colours() const;

    void fetch(int y, int x, int n, uint32_t* out) override;
    bool hasRow(int y) const override;
    // 1-bit DIBs merge their rows as bits.
    bool merge(int y0, int y1, int mode, const Columns& columns, uint32_t* out) override;

  private:
    const uint8_t* rowBytes(int y) const;
    void mergePairs(uint32_t c0, uint32_t c1, uint32_t mixed, size_t n, uint32_t* out);

    DibLayout layout_;
    const uint8_t* bits_;
    uint32_t first_, count_;
    bool mono_;
    uint32_t colours_[256];
    // An 8-bit DIB whose table is the ascending grey ramp.
    bool greyRamp_ = false;
    // Bits of the merged rows: set in all of them, set in any of them.
    std::vector<uint8_t> all_, any_;
    // Four destination pixels for the pair masks of a byte, made for the
    // merged colour `quadsMixed_` once there is one.
    std::vector<std::array<uint32_t, 4>> quads_;
    uint32_t quadsMixed_ = 0;
};

}  // namespace win::gdi
