// GetGlyphOutlineA: metrics, one-bit bitmaps and native outlines of glyphs.
#include <win/error.h>
#include <win/font.h>

#include <cstring>

#include "fontdc.h"
#include "glyphs.h"

namespace win {

using namespace gdi;

namespace {

// Joins the signed whole part and the unsigned fraction into one 16.16 number: -0.5 arrives as
// value -1 and fract 0x8000, giving 0xFFFF8000, which is -32768 / 65536.
FT_Fixed fixedOf(FIXED f) {
    return FT_Fixed(int32_t(uint32_t(uint16_t(f.value)) << 16 | f.fract));
}

DWORD refuse(DWORD error) {
    SetLastError(error);
    return GDI_ERROR;
}

}  // namespace

DWORD GetGlyphOutlineA(HDC hdc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       LPVOID buffer, const MAT2* transform) noexcept {
    const UINT kind = format & ~GGO_GLYPH_INDEX;
    if (metrics == nullptr || transform == nullptr ||
        (kind != GGO_METRICS && kind != GGO_BITMAP && kind != GGO_NATIVE))
        return refuse(ERROR_INVALID_PARAMETER);
    return withDc(hdc, GDI_ERROR, [&](Dc& dc) -> DWORD {
        RealFont* f = dcFont(dc);
        if (f == nullptr) return GDI_ERROR;
        const FT_UInt glyph =
            (format & GGO_GLYPH_INDEX) != 0 ? FT_UInt(character) : f->ofCode(character).index;
        if (glyph >= FT_UInt(f->face().ft()->num_glyphs)) return refuse(ERROR_INVALID_PARAMETER);
        // FT_Matrix lists xx, xy, yx, yy, and its xy is the share of y in the new x, which MAT2
        // keeps in eM21; hence the crossed order.
        const FT_Matrix m{fixedOf(transform->eM11), fixedOf(transform->eM21),
                          fixedOf(transform->eM12), fixedOf(transform->eM22)};
        const bool identity = m.xx == 0x10000 && m.yy == 0x10000 && m.xy == 0 && m.yx == 0;
        GlyphOutline outline;
        if (!outline.load(*f, glyph, identity ? nullptr : &m))
            return refuse(ERROR_INVALID_PARAMETER);

        GLYPHMETRICS gm{};
        PixelBox box;
        std::vector<uint8_t> data;
        if (outline.empty()) {
            // A glyph without an outline, such as a space, reports a 1 x 1 box and no data, but
            // still gets its advance below.
            gm.gmBlackBoxX = gm.gmBlackBoxY = 1;
        } else {
            box = blackBox(outline.outline());
            if (kind == GGO_NATIVE) data = nativeRecords(outline.outline());
            // Must come before the box is copied into gm, because monoBitmap shrinks it to the
            // pixels actually set.
            if (kind == GGO_BITMAP) data = monoBitmap(outline.outline(), box);
            gm.gmBlackBoxX = UINT(box.width());
            gm.gmBlackBoxY = UINT(box.height());
            gm.gmptGlyphOrigin = {box.left, box.top};
        }
        // Rounds 26.6 units to whole pixels: 610 is 9.53 pixels, and (610 + 32) >> 6 gives 10.
        gm.gmCellIncX = SHORT((outline.advance().x + 32) >> 6);
        gm.gmCellIncY = SHORT((outline.advance().y + 32) >> 6);
        *metrics = gm;

        const size_t need = data.size();
        // The metrics are already stored here, so a call without a buffer gets them along with the
        // size to allocate, and so does one whose buffer proves too small.
        if (buffer == nullptr || size == 0 || need == 0) return DWORD(need);
        if (size < need) return refuse(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(buffer, data.data(), need);
        return DWORD(need);
    });
}

}  // namespace win
