// DIB sections: bitmaps whose pixels are a DIB in the caller's hands. The
// bitmap's surface mirrors the DIB: a call that uses the bitmap first takes
// in the rows the caller changed since the last call, and when the call ends
// the rows it changed go back into the DIB.
#pragma once

#include <memory>
#include <vector>

#include "gdi_internal.h"

namespace win::gdi {

struct DibSection {
    DibLayout layout;
    std::vector<uint8_t> header;  // header and colour table, RGB entries
    std::unique_ptr<uint8_t[]> bits;
    std::vector<uint8_t> bitsSeen;      // the DIB as of the last exchange
    std::vector<uint32_t> surfaceSeen;  // the surface as of the last exchange
    std::vector<uint32_t> colours;      // the table as surface pixels
    bool used = false;                  // taken in by the running call
};

// Brings a DIB section's surface up to date with its DIB for the running
// call (nothing for other bitmaps).
void useDibSection(Bitmap& bitmap);
// BITMAP fields of a DIB section (nothing for other bitmaps).
void describeDibSection(const Bitmap& bitmap, BITMAP* info);

}  // namespace win::gdi
