// Capture through the platform's glyph outlines: the DC's font at an em of
// 2048 device units, its synthetic bold and oblique as logical font styles,
// the auxiliary data, the native outlines (lines, quadratic and cubic
// splines) fed into the core, and the bitmap strikes from the platform's
// one-bit glyphs.
#include <cstring>
#include <initializer_list>
#include <new>

#include "fonts/fontlib/recorder/fontrecorder.h"

namespace dsq {

using namespace win;

namespace {

// In units of the 2048 em, about 2.5% of it.
constexpr int32_t kBoldThickness = 51;
// 65536 * 21 / 100 truncates to 13762, a slant of about 0.21 in 16.16.
constexpr int32_t kObliqueShear = 0x10000 * 21 / 100;

// GetGlyphOutlineA needs a matrix even for no transform. Only the whole parts of the diagonal are
// set; the fractions stay zero.
MAT2 identityMatrix() {
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    return m;
}

// Writes the high byte first and returns the position after it, so calls can be chained. Only the
// low 16 bits survive: 1000 is stored as 03 E8.
uint8_t* putBe16(uint8_t* p, int32_t v) {
    *p++ = static_cast<uint8_t>(v >> 8);
    *p++ = static_cast<uint8_t>(v);
    return p;
}

int32_t describe(const char*, void* description, uint32_t user);

int32_t wanted(const char*, const void*, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    return r && r->strikeCount > 0;
}

// Feeds one native outline into the core; false when its records do not
// hold together.
bool feedOutline(RecorderContext* rc, const uint8_t* data, uint32_t size) {
    uint32_t at = 0;
    // Takes the whole part of each FIXED coordinate and drops the fraction.
    auto point = [](const POINTFX& p, int16_t* x, int16_t* y) {
        *x = p.x.value;
        *y = p.y.value;
    };
    // One pass per contour: a 16-byte header, then curve records of a 4-byte head and 8 bytes per
    // point. A contour with one three-point line record has cb = 16 + 4 + 24 = 44.
    while (at + sizeof(TTPOLYGONHEADER) <= size) {
        TTPOLYGONHEADER h;
        std::memcpy(&h, data + at, sizeof h);
        // A cb smaller than the header could stop the loop from advancing. Comparing with size -
        // at, rather than adding cb to at, keeps a huge cb from wrapping round.
        if (h.cb < sizeof h || h.cb > size - at) return false;
        int16_t x, y;
        point(h.pfxStart, &x, &y);
        RecorderMoveTo(rc, x, y);
        uint32_t c = at + sizeof h;
        const uint32_t end = at + h.cb;
        while (c + 4 <= end) {
            uint16_t type, n;
            std::memcpy(&type, data + c, 2);
            std::memcpy(&n, data + c + 2, 2);
            c += 4;
            // Every point of the record must lie inside this contour; get reads them without
            // further checks.
            if (uint64_t{n} * sizeof(POINTFX) > end - c) return false;
            POINTFX pts[3];
            auto get = [&](uint32_t i, int16_t* px, int16_t* py) {
                POINTFX p;
                std::memcpy(&p, data + c + i * sizeof(POINTFX), sizeof p);
                point(p, px, py);
            };
            (void)pts;
            if (type == TT_PRIM_LINE) {
                for (uint32_t i = 0; i < n; ++i) {
                    get(i, &x, &y);
                    RecorderLineTo(rc, x, y);
                }
            } else if (type == TT_PRIM_QSPLINE) {
                // Each point but the last is a control point, and the curve between two
                // neighbouring controls ends at their midpoint. Points (0,100), (100,100), (100,0)
                // give one curve with control (0,100) ending at (50,100), then one with control
                // (100,100) ending at the real last point (100,0).
                for (uint32_t i = 0; i + 1 < n; ++i) {
                    int16_t cx, cy, nx, ny;
                    get(i, &cx, &cy);
                    get(i + 1, &nx, &ny);
                    if (i + 2 < n) {
                        nx = static_cast<int16_t>((cx + nx) / 2);
                        ny = static_cast<int16_t>((cy + ny) / 2);
                    }
                    RecorderQuadTo(rc, cx, cy, nx, ny);
                }
            } else if (type == TT_PRIM_CSPLINE) {
                // Two controls and an end point per curve. Points left over after the last full
                // triple are ignored: seven points give two curves.
                for (uint32_t i = 0; i + 2 < n; i += 3) {
                    int16_t ax, ay, bx, by, ex, ey;
                    get(i, &ax, &ay);
                    get(i + 1, &bx, &by);
                    get(i + 2, &ex, &ey);
                    RecorderCubicTo(rc, ax, ay, bx, by, ex, ey);
                }
            } else {
                // Contours fed before this point have already reached the core; the false result
                // makes glyph report failure for the character.
                return false;
            }
            c += n * sizeof(POINTFX);
        }
        at = end;
    }
    return true;
}

// Asks for the size, fetches the outline, compares it with the default glyph and feeds it to the
// core. Returns 0 when recorded, 1 when the character is missing or cannot be read.
int32_t glyph(RecorderContext* rc, void* reference, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r || !reference) return 1;
    const uint32_t code = *static_cast<const uint16_t*>(reference);
    const MAT2 m = identityMatrix();
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineA(r->dc, code, GGO_NATIVE, &gm, 0, nullptr, &m);
    // The upper limit keeps the size within the 16-bit defaultOutlineSize.
    if (size == GDI_ERROR || size > 0xFFFF) return 1;
    uint8_t* data = nullptr;
    if (size) {
        data = new (std::nothrow) uint8_t[size];
        if (!data) return 1;
        if (GetGlyphOutlineA(r->dc, code, GGO_NATIVE, &gm, size, data, &m) != size) {
            delete[] data;
            return 1;
        }
    }
    // The outline of code 0 is kept as the pattern for missing characters, and the instance takes
    // over the buffer. Until it is stored, later codes have nothing to be compared with, so code 0
    // has to be recorded before them.
    if (code == 0) {
        delete[] r->defaultOutline;
        r->defaultOutline = data;
        r->defaultOutlineSize = static_cast<uint16_t>(size);
    } else if (size && size == r->defaultOutlineSize && r->defaultOutline &&
               std::memcmp(data, r->defaultOutline, size) == 0) {
        // The font lacks the character: the platform gave its default glyph.
        delete[] data;
        return 1;
    }
    // A size of 0 is a blank glyph such as a space: no contours are fed, but its advance is still
    // recorded below.
    const bool fed = !size || feedOutline(rc, data, size);
    // The buffer for code 0 now belongs to the instance and must survive this call.
    if (code != 0) delete[] data;
    if (!fed) return 1;
    // The closing move carries the advance, so it has to follow the last contour.
    RecorderMoveTo(rc, gm.gmCellIncX, gm.gmCellIncY);
    return 0;
}

// Makes a temporary font at the strike's size and passes its one-bit glyph to the core. The
// horizontal size is not used; the vertical one sets the font's height.
int32_t bitmapGlyph(RecorderContext* rc, void* reference, uint32_t, uint32_t yppm, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r || !reference) return 1;
    const uint32_t code = *static_cast<const uint16_t*>(reference);
    LOGFONTA lf = r->recordingLogFont;
    // A negative height asks GDI for the em height rather than the cell height, so this is pixels
    // per em.
    lf.lfHeight = -static_cast<LONG>(yppm);
    const HFONT font = CreateFontIndirectA(&lf);
    if (!font) return 1;
    const HGDIOBJ previous = SelectObject(r->dc, font);
    const MAT2 m = identityMatrix();
    GLYPHMETRICS gm{};
    int32_t answer = 1;
    const DWORD size = GetGlyphOutlineA(r->dc, code, GGO_BITMAP, &gm, 0, nullptr, &m);
    if (size != GDI_ERROR) {
        // Stands in for the bitmap of a blank glyph, so the core gets a valid pointer and a null
        // from new still means failure.
        uint8_t empty = 0;
        uint8_t* bits = size ? new (std::nothrow) uint8_t[size] : &empty;
        if (bits &&
            (!size || GetGlyphOutlineA(r->dc, code, GGO_BITMAP, &gm, size, bits, &m) == size)) {
            BitmapGlyphRecord b{};
            const bool blank = size == 0;
            b.width = static_cast<int16_t>(blank ? 0 : gm.gmBlackBoxX);
            b.height = static_cast<int16_t>(blank ? 0 : gm.gmBlackBoxY);
            b.xOrigin = gm.gmptGlyphOrigin.x * 65536;
            // GDI gives the top edge of the black box; subtracting the height gives the bottom
            // edge. A top of 9 and a height of 12 give -3, stored in 16.16 as -196608.
            b.yOrigin = (gm.gmptGlyphOrigin.y - static_cast<int32_t>(b.height)) * 65536;
            b.xEscapement = gm.gmCellIncX * 65536;
            b.yEscapement = gm.gmCellIncY * 65536;
            b.colourSense = 1;
            // GDI pads each row of a one-bit glyph to four bytes, so a row 9 pixels wide takes 4
            // bytes.
            b.rowAlignment = 4;
            b.rowOrder = 1;
            answer = RecorderBitmapGlyph(rc, &b, bits) == kRecOk ? 0 : 1;
        }
        if (bits != &empty) delete[] bits;
    }
    // Puts the recording font back for the next outline, and must precede DeleteObject because a
    // font still selected in a DC cannot be deleted.
    SelectObject(r->dc, previous);
    DeleteObject(font);
    return answer;
}

int32_t describe(const char*, void* description, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    auto* d = static_cast<PhysicalFontDescription*>(description);
    if (!r) return 1;
    d->outlineResolution = 2048;
    d->metricsResolution = 2048;
    d->aux = r->aux;
    d->auxSize = static_cast<int32_t>(r->auxSize);
    // The strike callbacks and keys are filled in only when strikes were asked for. The key array,
    // like the auxiliary data, still belongs to the instance.
    if (r->strikeCount > 0) {
        d->strikeWanted = wanted;
        d->bitmapGlyph = bitmapGlyph;
        d->keyCount = static_cast<int16_t>(r->strikeCount);
        d->keys = r->strikeKeys;
    }
    return 0;
}

}  // namespace

// Each instance has a single cell, so the returned reference holds this code only until the next
// lookup overwrites it. Codes below 32 get null.
void* CaptureLookup(uint32_t code, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r || code < 32 || !r->characterCell) return nullptr;
    *r->characterCell = static_cast<uint16_t>(code);
    return r->characterCell;
}

// Reads the DC's current font and turns it into a request for the same face at the given em. It
// has to run before CaptureSelectRecordingFont, or it would describe the recording font instead.
bool CaptureStart(FontRecorderInstance* r, int32_t em, TEXTMETRICA* tm, LOGFONTA* lf) {
    char face[32] = {};
    if (!GetTextMetricsA(r->dc, tm) || !GetTextFaceA(r->dc, 32, face)) return false;
    std::memset(&r->logical, 0, sizeof r->logical);
    // Identity in 16.16; callers put a shear in matrix[2] afterwards.
    r->logical.matrix[0] = r->logical.matrix[3] = 0x10000;
    std::memset(lf, 0, sizeof *lf);
    lf->lfHeight = -em;
    lf->lfWeight = tm->tmWeight;
    lf->lfItalic = tm->tmItalic;
    lf->lfCharSet = DEFAULT_CHARSET;
    lf->lfOutPrecision = OUT_TT_PRECIS;
    std::memcpy(lf->lfFaceName, face, sizeof face);
    return true;
}

bool CaptureSelectRecordingFont(FontRecorderInstance* r, const LOGFONTA& font) {
    // Kept so that bitmapGlyph can make the same font at other heights.
    r->recordingLogFont = font;
    r->recordingFont = CreateFontIndirectA(&font);
    if (!r->recordingFont) return false;
    // The replaced font is remembered so that it can be selected back into the DC.
    r->recordingFontPrevious = SelectObject(r->dc, r->recordingFont);
    return true;
}

// Builds the auxiliary data and the font's id, then opens the font in the core. The recording font
// must already be selected, since the face name is read from the DC, and r->encoding and
// r->logical must be final.
int32_t CaptureBeginFonts(FontRecorderInstance* r, RecorderContext* rc, const TEXTMETRICA& tm,
                          int32_t weight, const char* suffixes, RecFontDescProc describeProc,
                          RecGlyphProc glyphProc, uint16_t* logical) {
    char face[80] = {};
    GetTextFaceA(r->dc, 80, face);
    const uint32_t n = static_cast<uint32_t>(std::strlen(face));
    // Four bytes of head, then the name with at least one zero byte, rounded to an even length.
    // "Arial" (5) takes 4 + 6 = 10, so the whole block is 10 + 36 + 4 = 50 bytes.
    const uint32_t nameItem = 4 + ((n + 2) & ~1u);
    r->auxSize = nameItem + 36 + 4;
    delete[] r->aux;
    r->aux = new (std::nothrow) uint8_t[r->auxSize];
    if (!r->aux) {
        r->auxSize = 0;
        return kRecNoRoom;
    }
    std::memset(r->aux, 0, r->auxSize);
    uint8_t* p = r->aux;
    p = putBe16(p, static_cast<int32_t>(nameItem));
    p = putBe16(p, 1);
    std::memcpy(p, face, n);
    p += nameItem - 4;
    // This item's 36 bytes are 4 of head, 10 left zero, eight 16-bit values, 4 single bytes and
    // the 2-byte overhang. Adding a field means changing this length and auxSize together.
    p = putBe16(p, 36);
    p = putBe16(p, 2);
    p += 10;
    // The metrics were read before the recording font was selected, so they are in the size of the
    // DC's own font. The weight is the recorded one, 400 for a synthetic bold.
    for (int32_t v : {tm.tmAscent, tm.tmDescent, tm.tmHeight, tm.tmInternalLeading,
                      tm.tmExternalLeading, tm.tmAveCharWidth, tm.tmMaxCharWidth, weight})
        p = putBe16(p, v);
    *p++ = tm.tmItalic;
    *p++ = static_cast<uint8_t>(r->encoding);
    *p++ = tm.tmPitchAndFamily;
    *p++ = tm.tmBreakChar;
    p = putBe16(p, tm.tmOverhang);
    // The end of the items: four zero bytes.
    char id[128];
    std::memcpy(id, face, n);
    std::strcpy(id + n, suffixes);
    return RecorderBeginFont(rc, id, &r->logical, describeProc, CaptureLookup, glyphProc, logical);
}

// Decides which styles the face really has and which are left to the logical description, then
// records the face without the latter.
int32_t CaptureTrueTypeBegin(FontRecorderInstance* r, RecorderContext* rc, uint16_t* logical) {
    TEXTMETRICA tm{};
    LOGFONTA lf{};
    if (!CaptureStart(r, 2048, &tm, &lf)) return kFontRecorderNotOutline;
    const UINT size = GetOutlineTextMetricsA(r->dc, 0, nullptr);
    if (size < sizeof(OUTLINETEXTMETRICA)) return kFontRecorderNotOutline;
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(new (std::nothrow) uint8_t[size]);
    if (!otm) return kFontRecorderNotOutline;
    const UINT got = GetOutlineTextMetricsA(r->dc, size, otm);
    const UINT selection = otm->otmfsSelection;
    const int32_t italicAngle = otm->otmItalicAngle;
    delete[] reinterpret_cast<uint8_t*>(otm);
    if (got == 0) return kFontRecorderNotOutline;
    LogicalFontDescription& l = r->logical;
    int32_t weight = tm.tmWeight;
    // Bit 0x20 of the selection flags marks a truly bold face. At weight 700 with the bit clear,
    // the request drops to normal weight; otherwise GDI's own emboldening would be recorded and
    // the thickness added on top.
    if (tm.tmWeight > 500 && !(selection & 0x20)) {
        // The bold is the player's: the outlines recorded are the regular
        // ones.
        l.style = 2;
        l.thickness = kBoldThickness;
        lf.lfWeight = FW_NORMAL;
        weight = 400;
    }
    char suffixes[16];
    std::strcpy(suffixes, (selection & 0x20) ? "_700" : "_400");
    // Italic metrics with a zero angle mean GDI is slanting an upright face. The slant moves to
    // the matrix and the request becomes upright, so that it is not applied twice.
    if (tm.tmItalic && italicAngle == 0) {
        l.matrix[2] = kObliqueShear;
        lf.lfItalic = 0;
    }
    std::strcat(suffixes, italicAngle != 0 ? "_015" : "_0");
    // Only now are the weight and italic of the request final; the font made here supplies the
    // outlines.
    if (!CaptureSelectRecordingFont(r, lf)) return kFontRecorderNotOutline;
    // A caller's map takes precedence over the character set; without one, ANSI (0) gives 0 and
    // other sets give 1.
    r->encoding = r->callerMap ? 5 : tm.tmCharSet != 0 ? 1 : 0;
    return CaptureBeginFonts(r, rc, tm, weight, suffixes, describe, glyph, logical);
}

}  // namespace dsq
