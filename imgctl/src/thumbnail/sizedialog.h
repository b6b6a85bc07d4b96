// The thumbnail-size dialog: width and height in pixels with a live sample
// of a page of a file (a blank sample without one).
#ifndef IMGCTL_THUMBNAIL_SIZEDIALOG_H
#define IMGCTL_THUMBNAIL_SIZEDIALOG_H

#include <win/types.h>

#include <string>

namespace imgctl {

// The dialog's controls.
enum : int { kSizeWidthEdit = 101, kSizeHeightEdit = 102, kSizeSample = 103 };
inline constexpr char kSizeDialogCaption[] = "Thumbnail Size";

// Shows the dialog modally over owner with *width, *height (pixels, 1 to
// 1000) and the sample of page `page` of path (none when path is empty or
// the page cannot be read). TRUE on OK with the sizes written back; FALSE on
// Cancel (the sizes unchanged). An OK with a size outside 1 to 1000 beeps
// and keeps the dialog open.
bool runSizeDialog(win::HWND owner, const std::string& path, long page, int* width, int* height);

}  // namespace imgctl

#endif
