// An image of the clipboard (a packed DIB) put into a page.
#ifndef IMGCTL_EDIT_EDITPASTE_H
#define IMGCTL_EDIT_EDITPASTE_H

#include <cstddef>
#include <cstdint>

#include "common/status.h"

namespace imgctl {

// Copies the packed DIB of size bytes into segment 1 of page with its
// top-left corner at (x, y) of the page grid, converted to the segment's
// image type and clipped to it (nothing when (x, y) lies outside). Fails
// (5) for a block that is not a whole DIB.
Status pasteDib(int32_t page, const void* block, size_t size, int32_t x, int32_t y);
// Whether the packed DIB of size bytes is whole, one pasteDib can put into a page.
bool dibIsWhole(const void* block, size_t size);

}  // namespace imgctl

#endif
