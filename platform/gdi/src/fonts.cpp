// Logical fonts, their faces, metrics and advances on a DC.
#include <win/error.h>
#include <win/font.h>

#include <algorithm>
#include <cstring>

#include "fontdc.h"

namespace win {

using namespace gdi;

// Keeps a copy of the description and leaves `realized` null; no face is looked up here, so a name
// that matches no installed font is not refused at this point.
HFONT CreateFontIndirectA(const LOGFONTA* font) noexcept {
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HFONT(), [&]() -> HFONT {
        auto f = std::make_unique<Font>();
        f->logFont = *font;
        HFONT h = fonts().insert(std::move(f));
        if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return h;
    });
}

int GetTextFaceA(HDC hdc, int size, LPSTR name) noexcept {
    return withDc(hdc, 0, [&](Dc& dc) -> int {
        RealFont* f = dcFont(dc);
        if (f == nullptr) return 0;
        const std::string& family = f->entry().family;
        // A null buffer asks for the length needed, terminator included, whatever size says.
        if (name == nullptr) return int(family.size()) + 1;
        if (size <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Leaves room for the terminator: "Arial" with size 4 stores "Ari" and answers 4, with
        // size 6 or more it stores the whole name and answers 6.
        const size_t n = std::min(family.size(), size_t(size) - 1);
        std::memcpy(name, family.data(), n);
        name[n] = '\0';
        return int(n) + 1;
    });
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics) noexcept {
    if (metrics == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        RealFont* f = dcFont(dc);
        if (f == nullptr) return FALSE;
        *metrics = logicalMetrics(dc, *f);
        return TRUE;
    });
}

// Measures count bytes and looks for no terminator, so null text is accepted when count is 0. The
// height comes from the font's metrics and not from the text.
BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, SIZE* size) noexcept {
    if (size == nullptr || count < 0 || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        RealFont* f = dcFont(dc);
        if (f == nullptr) return FALSE;
        // The two axes of a mapping may differ in scale, so the width is converted by x and the
        // height by y.
        const FontScale s = fontScale(dc);
        size->cx = toLogicalLength(f->width(text, count), s.x);
        size->cy = toLogicalLength(f->metrics().tmHeight, s.y);
        return TRUE;
    });
}

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, INT* widths) noexcept {
    // The limit on last also keeps the loop below finite: with last at 0xFFFFFFFF, c would wrap to
    // 0 and never exceed it. The range includes both ends, so widths needs last - first + 1
    // elements, 26 for codes 65 to 90.
    if (widths == nullptr || first > last || last > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        RealFont* f = dcFont(dc);
        if (f == nullptr) return FALSE;
        const double sx = fontScale(dc).x;
        for (UINT c = first; c <= last; ++c)
            widths[c - first] = toLogicalLength(f->ofCode(c).advance, sx);
        return TRUE;
    });
}

}  // namespace win
