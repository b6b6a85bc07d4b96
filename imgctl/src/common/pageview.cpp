// Drawing the visible part of a scrolled page.
#include "pageview.h"

#include <win/dc.h>
#include <win/draw.h>
#include <zpage/zpage.h>

#include <algorithm>

namespace imgctl {

using namespace win;

namespace {

// Repaints a damaged rectangle of a scrolled view: fill paints the background right of the page
// and below it, and drawPageView renders only the page pixels inside the rectangle. The strips may
// come out empty or inverted, which fill passes over, so they are computed without tests. The
// viewport origin is moved for the render and then put back.
void fill(HDC dc, const RECT& r, COLORREF colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace

int32_t drawPageView(HDC dc, int32_t page, const PageView& view, const RECT& invalid,
                     COLORREF background) {
    if (page == 0) {
        fill(dc, invalid, background);
        return 0;
    }
    // The page's edges in view pixels. With shownWidth 800, scrollX 300 and invalid from 0 to 640,
    // the right edge is 500: background covers 500 to 640, and part runs from 300 to 800.
    const RECT shown{-view.scrollX, -view.scrollY, view.shownWidth - view.scrollX,
                     view.shownHeight - view.scrollY};
    // Right of the page, then below it.
    fill(dc, RECT{std::max(invalid.left, shown.right), invalid.top, invalid.right, invalid.bottom},
         background);
    fill(dc,
         RECT{invalid.left, std::max(invalid.top, shown.bottom),
              std::min(invalid.right, shown.right), invalid.bottom},
         background);
    // The page's display pixels in view: the view origin moved by the scroll.
    const RECT part{std::max(invalid.left, shown.left) + view.scrollX,
                    std::max(invalid.top, shown.top) + view.scrollY,
                    std::min(invalid.right, shown.right) + view.scrollX,
                    std::min(invalid.bottom, shown.bottom) + view.scrollY};
    if (part.right <= part.left || part.bottom <= part.top) return 0;
    POINT old;
    SetViewportOrgEx(dc, -view.scrollX, -view.scrollY, &old);
    const int32_t r =
        ZP_Render(dc, page, view.shownHeight, view.shownWidth, view.renderFlags, nullptr, &part);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
    return r;
}

}  // namespace imgctl
