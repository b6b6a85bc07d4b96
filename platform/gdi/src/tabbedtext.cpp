// TabbedTextOutA: text whose tab characters move to tab stops.
#include <win/error.h>
#include <win/text.h>

#include "metarecord.h"
#include "textout.h"

namespace win {

using namespace gdi;

LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR text, int count, int stopCount, const INT* stops,
                    int tabOrigin) noexcept {
    if (count < 0 || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Without usable stops the count becomes 0 before the call is built, so no bytes are taken
    // from a null array.
    if (stops == nullptr || stopCount < 0) stopCount = 0;
    const Call call(GdiCall::TabbedTextOutA, {x, y, count, stopCount, tabOrigin},
                    bytesOf(text, size_t(count)), bytesOf(stops, size_t(stopCount)));
    return onTextCall(hdc, LONG(0), call, [&](Dc& dc, bool draw) -> LONG {
        RealFont* f = dcFont(dc);
        if (f == nullptr) return 0;
        const FontScale s = fontScale(dc);
        // With TA_UPDATECP the text starts at the current position, and tab stops have to be
        // measured from there and not from x.
        const int startX = (dc.textAlign & TA_UPDATECP) != 0 ? dc.position.x : x;
        TextLayout layout;
        // The offset from the tab origin in device pixels: start 100, origin 20 and scale 2 give
        // 160.
        tabbedLayout(*f, text, count, (double(startX) - tabOrigin) * s.x, stops, stopCount, s.x,
                     layout);
        if (draw) drawAtPoint(dc, *f, x, y, 0, nullptr, layout);
        if (!draw && !recordTextLine(dc, *f, x, y, false, 0, nullptr, text, count, layout)) return 0;
        const LONG width = toLogicalLength(layout.width, s.x);
        const LONG height = toLogicalLength(f->metrics().tmHeight, s.y);
        // Height in the high word, width in the low: 16 and 100 give 0x00100064. Each keeps only
        // its low 16 bits.
        return LONG(uint32_t(height & 0xFFFF) << 16 | uint32_t(width & 0xFFFF));
    });
}

}  // namespace win
