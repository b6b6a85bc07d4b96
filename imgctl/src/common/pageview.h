// A page shown at a size in a scrolled view: the part of it inside a
// rectangle of the view drawn, the rest of the rectangle filled.
#ifndef IMGCTL_COMMON_PAGEVIEW_H
#define IMGCTL_COMMON_PAGEVIEW_H

#include <win/gdiobj.h>

#include <cstdint>

namespace imgctl {

struct PageView {
    int32_t shownWidth = 0, shownHeight = 0;  // the whole page at the zoom
    int scrollX = 0, scrollY = 0;             // its pixel at the view's (0, 0)
    int32_t renderFlags = 0;                  // ZP_Render's flags
};

// Draws the part of page (0: none) inside invalid (view pixels) into dc,
// drawing only the pixels visible, and fills the rest of invalid with
// background. The page API's result of the draw.
int32_t drawPageView(win::HDC dc, int32_t page, const PageView& view, const win::RECT& invalid,
                     win::COLORREF background);

}  // namespace imgctl

#endif
