// Geometry of the common controls, free of widgets: the stored tool-bar
// layout, the flow of a wrapping tool bar and the rows of a tab strip.
// Everything here is in pixels.
#ifndef FORMS_COMCTL_LAYOUT_H
#define FORMS_COMCTL_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace win::forms {

// Tool-bar buttons are 24 x 22 pixels with 16 x 16 images; each row of the
// bar is 26 pixels high (the button centred in it, 2 pixels above and
// below), so one row is under 30 pixels and two are over it.
inline constexpr int kToolButtonWidth = 24;
inline constexpr int kToolButtonHeight = 22;
inline constexpr int kToolImageSize = 16;
inline constexpr int kToolRowHeight = 26;
// A separator whose Width is 0 is this wide.
inline constexpr int kToolSeparatorWidth = 8;

// One entry of a stored layout is a little-endian signed 32-bit number.
inline constexpr std::size_t kToolLayoutEntrySize = 4;
// Entry values: 100 + j shows button j of the design-time row at this place,
// kToolLayoutSeparator shows the separator of this place, kToolLayoutOmit
// leaves the place out.
inline constexpr std::int32_t kToolLayoutButtonBase = 100;
inline constexpr std::int32_t kToolLayoutSeparator = -1;
inline constexpr std::int32_t kToolLayoutOmit = 0;

// Reads a stored tool-bar layout. separators[k] tells whether place k of the
// design-time row is a separator; the value holds one entry per place (any
// bytes after them are not read). Answers the design-time places to show,
// in order, or nothing when the value is refused: shorter than one entry per
// place, an entry that is none of the three kinds, one naming a button that
// does not exist, -1 at a place that holds no separator, or a button named
// twice.
std::optional<std::vector<int>> readToolbarLayout(std::span<const std::uint8_t> value,
                                                  std::span<const bool> separators);

// One button of a tool bar for the flow: a separator with its width in pixels
// (0 for the standard width), or a button; hidden ones take no room.
struct ToolItem {
    bool separator = false;
    int separatorWidth = 0;
    bool visible = true;
};

// Where an item went, relative to the bar's top left; shown is false for a
// hidden item and for a separator swallowed at the end or start of a row.
struct ToolPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool shown = false;
};

struct ToolFlow {
    std::vector<ToolPlace> places;  // one per item, in the items' order
    int rows = 1;
    int height = kToolRowHeight;  // rows x 26
    int width = 0;                // the widest row
};

// Flows the items into rows of the given width, in order: an item that does
// not fit in the rest of a row starts the next row (a row holds at least one
// button however narrow the bar is); a separator where a row wraps, or at
// the start of a row, is not shown. Without wrapping everything is one row.
ToolFlow flowToolbar(std::span<const ToolItem> items, int width, bool wrappable);

// Tab strips: rows of tabs 22 pixels high, drawn 2 pixels in from the
// strip's left and right edges; the client area starts right under the last
// row and keeps 2 pixels from the other edges. A single row that does
// not fit shows two scroll arrows of 17 pixels at its right end.
inline constexpr int kTabRowHeight = 22;
inline constexpr int kTabMargin = 2;
inline constexpr int kTabArrowSize = 17;
// The room a tab keeps around its caption and its narrowest width.
inline constexpr int kTabPadding = 6;
inline constexpr int kTabMinWidth = 40;

struct TabPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = kTabRowHeight;
    int row = 0;
    bool shown = false;
};

struct TabRows {
    std::vector<TabPlace> tabs;
    int rows = 1;
    bool arrows = false;  // one row that does not fit
    int firstShown = 0;   // the first tab of the scrolled single row
};

// Lays out tabs of the given widths in a strip stripWidth pixels wide. With
// multiRow the tabs fill rows in tab order, the first row at the top, a
// row holding at least one tab; rows never move when a tab is selected.
// Otherwise they keep one row that starts at tab firstShown (clamped to the
// tabs that exist) and shows arrows when the tabs do not all fit.
TabRows layoutTabs(std::span<const int> widths, int stripWidth, bool multiRow, int firstShown);

}  // namespace win::forms

#endif
