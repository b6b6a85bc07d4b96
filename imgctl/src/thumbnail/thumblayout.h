// The thumbnail strip's cells. Each cell holds a box of the thumbnail size
// (the page fitted into it, framed), a pad around the box (where the
// selection ring is drawn) and the page number under it; cells lie a gap
// apart and a gap from the edges. In columns the cells fill the width and
// the strip scrolls down; in rows they fill the height and it scrolls
// across.
#ifndef IMGCTL_THUMBNAIL_THUMBLAYOUT_H
#define IMGCTL_THUMBNAIL_THUMBLAYOUT_H

#include <win/types.h>

#include <algorithm>

namespace imgctl {

inline constexpr int kThumbGap = 6;     // between cells and at the edges
inline constexpr int kThumbPad = 5;     // around the box, inside the cell
inline constexpr int kThumbLabel = 16;  // the page number's line
inline constexpr int kThumbRing = 3;    // the selection ring, outermost in the pad
// The message the strip posts itself to make the next thumbnail in view.
inline constexpr win::UINT kThumbMakeMessage = 0x0400 + 0x161;

struct ThumbLayout {
    int thumbWidth = 85;
    int thumbHeight = 110;
    bool columns = true;

    int cellWidth() const { return thumbWidth + 2 * kThumbPad; }
    int cellHeight() const { return thumbHeight + 2 * kThumbPad + kThumbLabel; }
    // A cell and its gap across the strip, and along it.
    int stepAcross() const { return (columns ? cellWidth() : cellHeight()) + kThumbGap; }
    int stepAlong() const { return (columns ? cellHeight() : cellWidth()) + kThumbGap; }

    // Cells across a client area of that size.
    int perLine(int clientWidth, int clientHeight) const {
        const int across = columns ? clientWidth : clientHeight;
        return std::max(1, (across - kThumbGap) / stepAcross());
    }
    // The length along the strip that count cells take.
    int contentLength(int count, int perLine) const {
        const int lines = (count + perLine - 1) / perLine;
        return kThumbGap + lines * stepAlong();
    }
    // The extent across the strip of count cells, with the scroll bar's
    // thickness when asked (the control's size for that many across).
    int extent(int count, bool withScrollBar, int scrollBar) const {
        return kThumbGap + std::max(count, 0) * stepAcross() + (withScrollBar ? scrollBar : 0);
    }
    // Cell index (from 0) at its place, the strip scrolled by scroll.
    win::RECT cell(int index, int perLine, int scroll) const {
        const int line = index / perLine, pos = index % perLine;
        int x, y;
        if (columns) {
            x = kThumbGap + pos * stepAcross();
            y = kThumbGap + line * stepAlong() - scroll;
        } else {
            x = kThumbGap + line * stepAlong() - scroll;
            y = kThumbGap + pos * stepAcross();
        }
        return win::RECT{x, y, x + cellWidth(), y + cellHeight()};
    }
    win::RECT box(const win::RECT& cell) const {
        return win::RECT{cell.left + kThumbPad, cell.top + kThumbPad,
                         cell.left + kThumbPad + thumbWidth, cell.top + kThumbPad + thumbHeight};
    }
    // The page (from 1) whose cell holds the point, 0 for none.
    int hit(int count, int perLine, int scroll, int x, int y) const {
        const int u = (columns ? x : y) - kThumbGap;
        const int v = (columns ? y : x) + scroll - kThumbGap;
        if (u < 0 || v < 0) return 0;
        const int pos = u / stepAcross(), line = v / stepAlong();
        if (pos >= perLine) return 0;
        const int cellAcross = stepAcross() - kThumbGap, cellAlong = stepAlong() - kThumbGap;
        if (u % stepAcross() >= cellAcross || v % stepAlong() >= cellAlong) return 0;
        const long long index = static_cast<long long>(line) * perLine + pos;
        return index < count ? static_cast<int>(index) + 1 : 0;
    }
};

}  // namespace imgctl

#endif
