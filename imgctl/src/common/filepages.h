// Pages into and out of a multi-page file (TIFF, DCX, ZWF). The file is
// changed by a complete new file written beside it in its folder and renamed
// over it, so it is always the old file or the new one: any failure leaves
// it byte for byte as it was.
#ifndef IMGCTL_COMMON_FILEPAGES_H
#define IMGCTL_COMMON_FILEPAGES_H

#include <cstdint>
#include <string>

#include "status.h"

namespace imgctl {

// Inserts count pages of source, from its page first, so that they become
// pages position ... position + count - 1 of target (position = the page
// count + 1 appends). TIFF files are rewritten as lossless TIFF (G4 for
// bilevel pages, LZW for the others), DCX as DCX, page by page; a ZWF file is
// changed through the page API's ZWF insert, which keeps its annotations,
// author and reference page. Codes: 4 (pages or position outside the
// files), 12 (a file type of one page), the page API's results.
Status insertPages(const std::string& target, const std::string& source, int32_t first,
                   int32_t position, int32_t count);
// Removes pages first ... first + count - 1 of target (at least one page
// stays). Codes as insertPages.
Status deletePages(const std::string& target, int32_t first, int32_t count);

}  // namespace imgctl

#endif
