// The page sizes both back ends offer and the module's texts for page sizes
// and colour types.
#ifndef ZSCAN_SRC_ZSPAGESIZE_H
#define ZSCAN_SRC_ZSPAGESIZE_H

#include <cstddef>
#include <cstdint>

struct ZsPageSize {
    int32_t id;  // ZS_SETUP_S::scanAreaIndex
    int32_t widthMm;
    int32_t heightMm;
    uint32_t stringId;  // its text in the module's string table
};

// Letter, Legal, A4, A5, B4, B5, B6: ids 1 to 7, in the order they are offered.
inline constexpr size_t kZsPageSizeCount = 7;
extern const ZsPageSize kZsPageSizes[kZsPageSizeCount];
// The text of ZS_AUTOMATIC_PAGE.
inline constexpr uint32_t kZsAutomaticPageString = 15;

// The page size of an id; an id without a size (not in the table) counts as
// id 1.
const ZsPageSize& ZsPageSizeOf(int32_t id);
// The TWAIN back end's text of a colour type 0-3; 0 for any other.
uint32_t ZsColortypeString(int32_t colortype);
// Loads text id of the module's string table into text (ZS_TEXT_MAX bytes);
// false when there is none.
bool ZsLoadString(uint32_t id, char* text);

#endif
