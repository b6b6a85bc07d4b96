// The page-size table and the module's string table.
#include "zspagesize.h"

#include <win/module.h>
#include <win/strings.h>
#include <zscan/zscan.h>

#include <cstring>

namespace {

// Texts are found in two steps: a page-size record or a colour type gives a string id, and
// ZsLoadString fetches that id's text from the module. The ids here must therefore match those in
// kZsPageSizes and in ZsColortypeString.
const win::StringResource kStrings[] = {
    {1, "Letter - 8.5  x 11 in"}, {2, "Legal - 8.5 x 14 in"}, {4, "A4 - 210 x 297 mm"},
    {5, "A5 - 148 x 210 mm"},     {6, "B4 - 250 x 353 mm"},   {7, "B5 - 176 x 250 mm"},
    {8, "B6 - 125 x 176 mm"},     {10, "Black & White"},      {11, "Color"},
    {12, "8-bit Gray"},           {13, "4-bit Gray"},         {14, "24-bit  Color"},
    {15, "Automatic Page Size"},
};
const win::StringTable kStringTable(kStrings);

}  // namespace

const ZsPageSize kZsPageSizes[kZsPageSizeCount] = {
    {1, 216, 279, 1}, {2, 216, 356, 2}, {3, 210, 297, 4}, {4, 148, 210, 5},
    {5, 250, 353, 6}, {6, 176, 250, 7}, {7, 125, 176, 8},
};

const ZsPageSize& ZsPageSizeOf(int32_t id) {
    for (const ZsPageSize& p : kZsPageSizes) {
        if (p.id == id) return p;
    }
    return kZsPageSizes[0];
}

uint32_t ZsColortypeString(int32_t colortype) {
    // Indexed by colour type and not in id order: type 1 gives 13, \"4-bit Gray\", and type 2
    // gives 12, \"8-bit Gray\".
    static const uint32_t kIds[] = {10, 13, 12, 14};
    return colortype >= 0 && colortype <= 3 ? kIds[colortype] : 0;
}

bool ZsLoadString(uint32_t id, char* text) {
    // Loaded into a local buffer first, so the caller's text stays as it was when the id has no
    // string.
    char loaded[ZS_TEXT_MAX];
    if (win::LoadStringA(win::ThisModule(), id, loaded, sizeof loaded) == 0) return false;
    std::strcpy(text, loaded);
    return true;
}
