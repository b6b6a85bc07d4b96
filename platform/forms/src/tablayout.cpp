// The rows of a tab strip.
#include <algorithm>

#include "forms/comctl_layout.h"

namespace win::forms {

// Places tabs from left to right by their pixel widths, either wrapped into rows or in one row
// that can scroll. Negative widths count as 0. In the single row, arrows are asked for only when
// the tabs together overrun the strip, and tabs before the first shown one keep a default place.
TabRows layoutTabs(std::span<const int> widths, int stripWidth, bool multiRow, int firstShown) {
    TabRows rows;
    rows.tabs.resize(widths.size());
    const int left = kTabMargin;
    const int right = std::max(left, stripWidth - kTabMargin);
    if (multiRow) {
        int x = left;
        int row = 0;
        bool rowUsed = false;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const int w = std::max(widths[i], 0);
            // An empty row never wraps, so a tab wider than the strip still gets placed. With room
            // for 120, widths 50, 50, 50 land in rows 0, 0, 1.
            if (rowUsed && x + w > right) {
                ++row;
                x = left;
            }
            rows.tabs[i] = {x, row * kTabRowHeight, w, kTabRowHeight, row, true};
            x += w;
            rowUsed = true;
        }
        rows.rows = row + 1;
        return rows;
    }
    int total = 0;
    for (int w : widths) total += std::max(w, 0);
    rows.arrows = left + total > right;
    const int count = static_cast<int>(widths.size());
    rows.firstShown = rows.arrows ? std::clamp(firstShown, 0, std::max(count - 1, 0)) : 0;
    const int end = rows.arrows ? std::max(left, right - 2 * kTabArrowSize) : right;
    int x = left;
    for (int i = rows.firstShown; i < count; ++i) {
        const int w = std::max(widths[static_cast<std::size_t>(i)], 0);
        // A tab that starts before end is shown even if its right part is cut off.
        rows.tabs[static_cast<std::size_t>(i)] = {x, 0, w, kTabRowHeight, 0, x < end};
        x += w;
    }
    return rows;
}

}  // namespace win::forms
