// Pages into and out of a multi-page file (TIFF, DCX, ZWF). The file is
// changed by a complete new file written beside it in its folder and renamed
// over it, so it is always the old file or the new one: any failure leaves
// it byte for byte as it was.
#ifndef IMGCTL_COMMON_FILEPAGES_H
#define IMGCTL_COMMON_FILEPAGES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "status.h"

namespace imgctl {

class PageFile;
class PageHandle;

// One page of a new file: page `page` of file, or (file null) a copy of the
// page handle `page`; converted to imageType (ZP_TYPE_...) unless it is -1.
struct PageSource {
    const PageFile* file;
    int32_t page;
    int32_t imageType = -1;
};

// Writes the pages of plan, in order, as a new file of fileType (ZP_FILE_...,
// quality for JPEG data) in target's folder, synced and renamed over target
// (taking its mode bits) when complete; any failure removes it and leaves
// target as it was.
Status writePages(const std::string& target, int32_t fileType, const std::vector<PageSource>& plan,
                  int32_t quality);
// The page of p (read, or copied) converted as it asks, into *page.
Status preparePage(const PageSource& p, const std::string& target, PageHandle* page);
// Calls write with the path of a new empty file reserved in target's folder;
// when it succeeds the file is synced and renamed over target (taking its
// mode bits), else removed, target left as it was.
Status writeNewFile(const std::string& target,
                    const std::function<Status(const std::string& temp)>& write);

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
