// EnumFontFamiliesA: the installed families and their faces.
#include <win/error.h>
#include <win/font.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fontdc.h"

namespace win {

using namespace gdi;

namespace {

// Enumerates fonts in two steps: matching faces are first turned into Listed copies, then the
// caller's procedure is run over them. With a family name each of its faces that isn't hidden is
// reported, without one a single face per family. describe() realises a face to measure it, and
// one that can't be realised is left out. The procedure's last answer is returned, and zero stops
// the walk.
struct Listed {
    LOGFONTA font;
    TEXTMETRICA metrics;
    DWORD type;
};

DWORD typeOf(const FaceEntry& e) {
    switch (e.kind) {
        case FaceKind::TrueType:
        case FaceKind::Cff:
            return TRUETYPE_FONTTYPE;
        case FaceKind::Type1:
            return DEVICE_FONTTYPE;
        default:
            return RASTER_FONTTYPE;
    }
}

// What the procedure gets for a face: its family at a cell of 16 device
// pixels.
bool describe(Dc& dc, const FaceEntry& e, Listed* out) {
    LOGFONTA lf{};
    lf.lfHeight = 16;
    lf.lfWeight = e.weight;
    lf.lfItalic = e.italic ? 1 : 0;
    // One byte less than the array, in a zeroed structure, so a longer name is cut but stays
    // terminated.
    std::strncpy(lf.lfFaceName, e.family.c_str(), LF_FACESIZE - 1);
    std::shared_ptr<RealFont> f = RealFont::realizeFace(e, lf, 1, 1);
    if (f == nullptr) return false;
    const TEXTMETRICA& tm = f->metrics();
    // Until here lf was the request; now its size and character set are replaced by what the
    // realised face measured.
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    lf.lfCharSet = tm.tmCharSet;
    lf.lfOutPrecision = e.outline() ? OUT_STROKE_PRECIS : OUT_STRING_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    // The pitch bits come from the catalogue entry, the family bits in the high nibble from the
    // metrics.
    lf.lfPitchAndFamily =
        BYTE((e.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | (tm.tmPitchAndFamily & 0xF0));
    out->font = lf;
    out->metrics = tm;
    out->metrics.tmDigitizedAspectX = dc.device.dpiX;
    out->metrics.tmDigitizedAspectY = dc.device.dpiY;
    out->type = typeOf(e);
    return true;
}

}  // namespace

int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA procedure, LPARAM data) noexcept {
    if (procedure == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Listed under the lock, called without it: the procedure may call GDI.
    std::vector<Listed> listed;
    const bool ok = withDc(hdc, false, [&](Dc& dc) {
        const FontCatalogue& cat = FontCatalogue::current();
        if (family != nullptr) {
            // The length is bounded, so a name filling a whole LF_FACESIZE array without a
            // terminator is not read past its end.
            for (const FaceEntry* e :
                 cat.family(std::string_view(family, strnlen(family, LF_FACESIZE)))) {
                Listed l;
                if (!e->hidden && describe(dc, *e, &l)) listed.push_back(l);
            }
            return true;
        }
        for (std::string_view name : cat.families()) {
            // The face nearest the regular one stands for the family.
            const FaceEntry* best = nullptr;
            for (const FaceEntry* e : cat.family(name)) {
                if (e->hidden) continue;
                // Catalogue weights end at 1000, so the distance from 400 is at most 600 and an
                // upright face beats an italic one. Weights 300 and 500 tie at 100, and the first,
                // lighter one stays.
                auto cost = [](const FaceEntry* f) {
                    return (f->italic ? 10000 : 0) + std::abs(f->weight - 400);
                };
                if (best == nullptr || cost(e) < cost(best)) best = e;
            }
            Listed l;
            // A family whose faces are all hidden has no best face and is skipped.
            if (best != nullptr && describe(dc, *best, &l)) listed.push_back(l);
        }
        return true;
    });
    if (!ok) return 0;
    // The result when nothing was listed, for example for an unknown family.
    int answer = 1;
    for (const Listed& l : listed) {
        answer = procedure(&l.font, &l.metrics, l.type, data);
        if (answer == 0) break;
    }
    return answer;
}

}  // namespace win
