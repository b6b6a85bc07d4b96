// The stored tool-bar layout and the flow of a wrapping tool bar.
#include <algorithm>

#include "forms/comctl_layout.h"

namespace win::forms {

// Decodes a stored tool-bar arrangement into item positions, and lays a tool bar's items out in
// rows. The two functions share no state. The reader rejects the whole value at the first bad
// entry instead of returning part of it. The flow makes one pass over the items in order and
// returns a rectangle per item together with the row count and the overall size.
std::optional<std::vector<int>> readToolbarLayout(std::span<const std::uint8_t> value,
                                                  std::span<const bool> separators) {
    const std::size_t places = separators.size();
    // Dividing the size rather than multiplying the count avoids overflow. Bytes beyond the
    // entries needed are ignored.
    if (value.size() / kToolLayoutEntrySize < places) return std::nullopt;
    std::vector<bool> named(places, false);
    std::vector<int> shown;
    shown.reserve(places);
    for (std::size_t k = 0; k < places; ++k) {
        const std::uint8_t* p = value.data() + k * kToolLayoutEntrySize;
        const auto entry =
            static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                      std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        std::int64_t place;
        if (entry == kToolLayoutOmit) continue;
        if (entry == kToolLayoutSeparator) {
            if (!separators[k]) return std::nullopt;
            place = static_cast<std::int64_t>(k);
        } else {
            // Widening to 64 bits first keeps the subtraction from overflowing for extreme stored
            // values.
            place = std::int64_t(entry) - kToolLayoutButtonBase;
            if (place < 0 || place >= static_cast<std::int64_t>(places)) return std::nullopt;
        }
        // A position may appear once, whichever form of entry named it.
        if (named[static_cast<std::size_t>(place)]) return std::nullopt;
        named[static_cast<std::size_t>(place)] = true;
        shown.push_back(static_cast<int>(place));
    }
    return shown;
}

ToolFlow flowToolbar(std::span<const ToolItem> items, int width, bool wrappable) {
    ToolFlow flow;
    flow.places.resize(items.size());
    int x = 0;
    int row = 0;
    bool rowHasButton = false;
    // Separators wait until the next button shows whether they stay on the row.
    std::vector<std::size_t> pending;
    int pendingWidth = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ToolItem& item = items[i];
        if (!item.visible || (item.separator && !rowHasButton)) continue;
        if (item.separator) {
            pending.push_back(i);
            pendingWidth += item.separatorWidth > 0 ? item.separatorWidth : kToolSeparatorWidth;
            continue;
        }
        int start = x + pendingWidth;
        // A row's first button never wraps, so a bar narrower than one button still gets one
        // button per row and no empty rows.
        if (wrappable && rowHasButton && start + kToolButtonWidth > width) {
            // Separators waiting at a wrap are dropped: their places keep the default value from
            // the resize.
            ++row;
            start = 0;
        } else {
            int sx = x;
            for (std::size_t s : pending) {
                const ToolItem& sep = items[s];
                const int w = sep.separatorWidth > 0 ? sep.separatorWidth : kToolSeparatorWidth;
                flow.places[s] = {sx, row * kToolRowHeight + 2, w, kToolButtonHeight, true};
                sx += w;
            }
        }
        pending.clear();
        pendingWidth = 0;
        flow.places[i] = {start, row * kToolRowHeight + 2, kToolButtonWidth, kToolButtonHeight,
                          true};
        x = start + kToolButtonWidth;
        rowHasButton = true;
        flow.width = std::max(flow.width, x);
    }
    // An empty bar still counts as one row.
    flow.rows = row + 1;
    flow.height = flow.rows * kToolRowHeight;
    return flow;
}

}  // namespace win::forms
