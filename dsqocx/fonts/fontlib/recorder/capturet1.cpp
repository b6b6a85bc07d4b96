// Capture through the ATM font manager: the DC's Type 1 font at an em of
// 1000 units, its synthetic bold and oblique when the family has no face
// of that style, and the outlines ATM decomposes (cubic curves) fed into
// the core, each ended by the character's width.
#include <cstring>

#include "fonts/fontlib/recorder/fontrecorder.h"

namespace dsq {

using namespace win;

namespace {

// Thickness in units of the 1000 em, so 3% of the em. It goes into the logical description and
// leaves the recorded outlines alone.
constexpr int32_t kBoldThickness = 30;
constexpr int32_t kObliqueShear = 0x10000 * 18 / 100;

extern "C" {
typedef int32_t (*AtmFontAvailableProc)(LPCSTR face, int32_t weight, int32_t italic, int32_t,
                                        int32_t, int32_t* ownOutline);
typedef int32_t (*AtmGetOutlineProc)(HDC dc, uint32_t code, const int32_t* transform,
                                     AtmMoveToProc moveTo, AtmLineToProc lineTo,
                                     AtmCurveToProc curveTo, AtmClosePathProc closePath,
                                     void* user);
}

// Drops the fraction of a 16.16 coordinate. The shift rounds down, not toward zero: 500.75 becomes
// 500, but -0.5 becomes -1.
int16_t whole(const int32_t* p, int32_t i) {
    return static_cast<int16_t>(p[i] >> 16);
}

// The recorder answers 0 for success while these callbacks answer 1, hence the comparison with 0
// here and in the line and curve callbacks.
extern "C" int32_t atmMove(const int32_t* p, void* user) {
    return RecorderMoveTo(static_cast<RecorderContext*>(user), whole(p, 0), whole(p, 1)) == 0;
}
extern "C" int32_t atmLine(const int32_t* p, void* user) {
    return RecorderLineTo(static_cast<RecorderContext*>(user), whole(p, 0), whole(p, 1)) == 0;
}
extern "C" int32_t atmCurve(const int32_t* a, const int32_t* b, const int32_t* c, void* user) {
    return RecorderCubicTo(static_cast<RecorderContext*>(user), whole(a, 0), whole(a, 1),
                           whole(b, 0), whole(b, 1), whole(c, 0), whole(c, 1)) == 0;
}
// Adds nothing to the recorder and answers 1, the same value the other callbacks give for success.
extern "C" int32_t atmClose(void*) {
    return 1;
}

// Returns 0 once the outline and width have been fed and 1 when there is nothing to record with.
// The reference points to a 16-bit character code, the form CaptureLookup stores.
int32_t glyph(RecorderContext* rc, void* reference, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    if (!r || !reference || !r->atm) return 1;
    const uint32_t code = *static_cast<const uint16_t*>(reference);
    auto outline =
        reinterpret_cast<AtmGetOutlineProc>(GetProcAddress(r->atm, "_ATMGetOutline32@32"));
    if (!outline) return 1;
    // Scale of 1000.0 on both axes in 16.16, so one em comes out as 1000 units, matching describe
    // and the em given to CaptureStart.
    const int32_t transform[4] = {1000 << 16, 0, 0, 1000 << 16};
    outline(r->dc, code, transform, atmMove, atmLine, atmCurve, atmClose, rc);
    INT width = 0;
    // The recording font selected in the DC has an em of 1000, so this width is already in the
    // outline's units.
    GetCharWidthA(r->dc, code, code, &width);
    RecorderMoveTo(rc, static_cast<int16_t>(width), 0);
    return 0;
}

int32_t describe(const char*, void* description, uint32_t user) {
    FontRecorderInstance* r = FontRecorderRunning(user);
    auto* d = static_cast<PhysicalFontDescription*>(description);
    if (!r) return 1;
    d->outlineResolution = 1000;
    d->metricsResolution = 1000;
    // The pointer is lent: the instance keeps the block, and CaptureBeginFonts frees it when it
    // builds the next one.
    d->aux = r->aux;
    d->auxSize = static_cast<int32_t>(r->auxSize);
    return 0;
}

}  // namespace

int32_t CaptureType1Begin(FontRecorderInstance* r, RecorderContext* rc, uint16_t* logical) {
    TEXTMETRICA tm{};
    LOGFONTA lf{};
    // Must come first: it reads the DC's own font and clears r->logical, so style or shear set
    // earlier would be lost.
    if (!CaptureStart(r, 1000, &tm, &lf)) return kFontRecorderNotOutline;
    LogicalFontDescription& l = r->logical;
    if (!CaptureSelectRecordingFont(r, lf)) return kFontRecorderNotOutline;
    // Stays 1 when the export is missing, so the face then counts as having its own outline and
    // gets no synthetic style.
    int32_t own = 1;
    if (auto available =
            reinterpret_cast<AtmFontAvailableProc>(GetProcAddress(r->atm, "ATMFontAvailable16")))
        available(lf.lfFaceName, tm.tmWeight, tm.tmItalic, 0, 0, &own);
    char suffixes[16];
    int32_t weight = tm.tmWeight;
    // No bold face of its own: the regular is recorded and the weight moves into the logical
    // description. A 700 italic without its own outline ends as "_400_0" with thickness 30 and the
    // shear set; with its own outline it is "_700_015".
    if (!own && tm.tmWeight > 500) {
        std::strcpy(suffixes, "_400");
        l.style = 2;
        l.thickness = kBoldThickness;
        weight = 400;
    } else {
        std::strcpy(suffixes, tm.tmWeight > 500 ? "_700" : "_400");
    }
    if (!own && tm.tmItalic) {
        l.matrix[2] = kObliqueShear;
        std::strcat(suffixes, "_0");
    } else {
        std::strcat(suffixes, tm.tmItalic ? "_015" : "_0");
    }
    // Set before CaptureBeginFonts, which writes it into the auxiliary data. With a caller map the
    // result is 5 only when the list-only option is on and callKind is not 2; otherwise it is 4.
    r->encoding = !r->callerMap                                                   ? 0
                  : !(r->callOptions & kFontRecorderListOnly) || r->callKind == 2 ? 4
                                                                                  : 5;
    return CaptureBeginFonts(r, rc, tm, weight, suffixes, describe, glyph, logical);
}

}  // namespace dsq
