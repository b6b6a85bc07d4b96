// The page's palette: its combined type chooses between the first
// segment's own palette, a grey ramp, the palette of the first segment of a
// palette type and the image module's default palette.
#include "zppalette.h"

#include <zimage/zimage.h>

#include <algorithm>

#include "zpexcept.h"
#include "zpmanager.h"
#include "zpmaps.h"
#include "zppage.h"

namespace {

// The entries of the palette as RGB triples; answers their number.
int32_t paletteColours(CPage& page, int32_t flags, uint8_t* rgb) {
    const int32_t c = page.CombinedType();
    CSegment& first = page.Segment(0);
    if (page.SegmentCount() == 1) {
        if (c != ZI_TYPE_BILEVEL) return first.Palette(rgb);
        return first.Palette(rgb, (flags & 1) ? ZI_TYPE_GREY8 : ZI_TYPE_BILEVEL);
    }
    switch (c) {
        case ZI_TYPE_BILEVEL:
            return first.Palette(rgb, (flags & 1) ? ZI_TYPE_GREY8 : ZI_TYPE_BILEVEL);
        case ZI_TYPE_GREY4:
        case ZI_TYPE_GREY8:
            return first.Palette(rgb, c);
        case ZI_TYPE_PALETTE4:
        case ZI_TYPE_PALETTE8:
            for (int32_t i = 0; i < page.SegmentCount(); ++i)
                if (page.Segment(i).Type() == c) return page.Segment(i).Palette(rgb);
            return 0;
        default: {
            CPageManager& m = first.Image().Manager();
            ZpCheck(ZI_GetDefaultPalette(m.EnsureImageInstance(), 8, rgb), kZpModuleZimage);
            return 256;
        }
    }
}

}  // namespace

void ZpPagePalette(win::HDC dc, CPage& page, int32_t flags, win::LOGPALETTE& palette) {
    palette.palVersion = 0x300;
    palette.palNumEntries = 0;
    if (page.SegmentCount() == 0) return;
    const int32_t depth = DeviceDepth(dc);
    if (depth != 4 && depth != 8) return;
    uint8_t rgb[3 * kZpPaletteEntries] = {};
    const int32_t count = std::clamp(paletteColours(page, flags, rgb), 0, kZpPaletteEntries);
    win::PALETTEENTRY* entries = palette.palPalEntry;
    for (int32_t i = 0; i < count; ++i)
        entries[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
    palette.palNumEntries = win::WORD(count);
}
