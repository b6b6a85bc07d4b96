// GetOutlineTextMetricsA: the metrics of an SFNT face at the realised size.
#include <win/error.h>
#include <win/font.h>

#include <cstring>
#include <string>

#include "fontdc.h"

namespace win {

using namespace gdi;

// Three kinds of call succeed: a null pointer asks for the full size, a buffer for the structure
// alone gets the numbers, and a large enough one gets the names as well.
UINT GetOutlineTextMetricsA(HDC hdc, UINT size, OUTLINETEXTMETRICA* metrics) noexcept {
    return withDc(hdc, 0u, [&](Dc& dc) -> UINT {
        RealFont* f = dcFont(dc);
        if (f == nullptr) return 0;
        FaceData& face = f->face();
        // The tables below are dereferenced without null tests, so only a face that passes sfnt()
        // may get that far.
        if (!face.sfnt()) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return 0;
        }
        const TT_OS2& os2 = *face.os2();
        const TT_HoriHeader& hhea = *face.hhea();
        const TT_Header& head = *face.head();
        const TT_Postscript& post = *face.post();
        const FontScale s = fontScale(dc);
        // Font units to logical units, rounded.
        auto y = [&](long v) { return int(toLogicalLength(FT_MulFix(v, f->yScale()), 64 * s.y)); };
        auto x = [&](long v) { return int(toLogicalLength(FT_MulFix(v, f->xScale()), 64 * s.x)); };

        // The order must match the fields array near the end: the full name goes to otmpFaceName
        // and the unique identifier to otmpFullName.
        const std::string names[4] = {f->entry().family, sfntName(face.ft(), TT_NAME_ID_FULL_NAME),
                                      sfntName(face.ft(), TT_NAME_ID_FONT_SUBFAMILY),
                                      sfntName(face.ft(), TT_NAME_ID_UNIQUE_ID)};
        size_t total = sizeof(OUTLINETEXTMETRICA);
        // Every name takes its terminator along: lengths 5, 5, 7 and 20 add 41 bytes.
        for (const std::string& n : names) total += n.size() + 1;
        if (metrics == nullptr) return UINT(total);
        if (size < sizeof(OUTLINETEXTMETRICA)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }

        OUTLINETEXTMETRICA o{};
        o.otmSize = UINT(total);
        o.otmTextMetrics = logicalMetrics(dc, *f);
        static_assert(sizeof o.otmPanoseNumber == sizeof os2.panose);
        std::memcpy(&o.otmPanoseNumber, os2.panose, sizeof os2.panose);
        o.otmfsSelection = os2.fsSelection;
        o.otmfsType = os2.fsType;
        o.otmsCharSlopeRise = hhea.caret_Slope_Rise;
        o.otmsCharSlopeRun = hhea.caret_Slope_Run;
        // The angle is stored as 16.16 degrees and reported in tenths: -819200 is -12.5 degrees
        // and becomes -125.
        o.otmItalicAngle = int(std::lround(post.italicAngle * 10.0 / 65536.0));
        o.otmEMSquare = UINT(face.unitsPerEm());
        o.otmAscent = y(os2.sTypoAscender);
        o.otmDescent = y(os2.sTypoDescender);
        // The field is unsigned, so a negative gap would turn into a huge number; the other
        // unsigned lengths are clamped likewise.
        o.otmLineGap = UINT(std::max(0, y(os2.sTypoLineGap)));
        // The OS/2 table has capital and x heights only from version 2 on; older tables report
        // zero.
        o.otmsCapEmHeight = UINT(std::max(0, y(os2.version >= 2 ? os2.sCapHeight : 0)));
        o.otmsXHeight = UINT(std::max(0, y(os2.version >= 2 ? os2.sxHeight : 0)));
        o.otmrcFontBox = {x(head.xMin), y(head.yMax), x(head.xMax), y(head.yMin)};
        o.otmMacAscent = y(hhea.Ascender);
        o.otmMacDescent = y(hhea.Descender);
        o.otmMacLineGap = UINT(std::max(0, y(hhea.Line_Gap)));
        o.otmusMinimumPPEM = head.Lowest_Rec_PPEM;
        o.otmptSubscriptSize = {x(os2.ySubscriptXSize), y(os2.ySubscriptYSize)};
        o.otmptSubscriptOffset = {x(os2.ySubscriptXOffset), y(os2.ySubscriptYOffset)};
        o.otmptSuperscriptSize = {x(os2.ySuperscriptXSize), y(os2.ySuperscriptYSize)};
        o.otmptSuperscriptOffset = {x(os2.ySuperscriptXOffset), y(os2.ySuperscriptYOffset)};
        o.otmsStrikeoutSize = UINT(std::max(0, y(os2.yStrikeoutSize)));
        o.otmsStrikeoutPosition = y(os2.yStrikeoutPosition);
        o.otmsUnderscoreSize = y(post.underlineThickness);
        o.otmsUnderscorePosition = y(post.underlinePosition);

        auto* out = reinterpret_cast<uint8_t*>(metrics);
        // No room for all the names: the structure goes out alone with its name pointers still
        // null, while otmSize tells the caller how much to ask for.
        if (size < total) {
            std::memcpy(out, &o, sizeof o);
            return UINT(sizeof o);
        }
        // The name fields hold byte offsets from the start of the structure, not addresses, so the
        // block stays valid when copied elsewhere.
        size_t at = sizeof o;
        LPSTR* fields[4] = {&o.otmpFamilyName, &o.otmpFaceName, &o.otmpStyleName, &o.otmpFullName};
        for (int i = 0; i < 4; ++i) {
            *fields[i] = reinterpret_cast<LPSTR>(uintptr_t(at));
            std::memcpy(out + at, names[i].c_str(), names[i].size() + 1);
            at += names[i].size() + 1;
        }
        // Copied only now, because the loop above has just filled in the name offsets in o.
        std::memcpy(out, &o, sizeof o);
        return UINT(total);
    });
}

}  // namespace win
