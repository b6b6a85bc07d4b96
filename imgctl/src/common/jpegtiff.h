// TIFF files whose grey 8-bit and 24-bit pages are JPEG-compressed, written
// through the file-format module's TIFF writer (the page API's TIFF file
// types hold no JPEG).
#ifndef IMGCTL_COMMON_JPEGTIFF_H
#define IMGCTL_COMMON_JPEGTIFF_H

#include <cstdint>
#include <string>
#include <vector>

#include "filepages.h"

namespace imgctl {

// Writes the pages of plan as a new TIFF file replacing target as
// writePages does: grey 8-bit and 24-bit pages as JPEG at quality (1 to
// 100), bilevel pages as G4, the others as LZW. Pages of one segment only
// (6 for a page of several).
Status writeJpegTiff(const std::string& target, const std::vector<PageSource>& plan,
                     int32_t quality);

}  // namespace imgctl

#endif
