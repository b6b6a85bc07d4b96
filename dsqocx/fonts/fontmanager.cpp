// The font manager: device fonts of descriptors, the availability test, the
// substitute of a missing face, and measuring on the reference display.
#include "fonts/fontmanager.h"

#include <afx/dc.h>
#include <win/dc.h>
#include <win/print.h>

#include <cstring>

#include "fonts/installedfonts.h"
#include "fonts/textengine.h"

namespace dsq {

namespace {

// Set by the constructor, so the most recently built manager is the one GetFontManager returns.
FontManagerI* theManager = nullptr;

inline constexpr int32_t kMeasureHeight = 4096;

// v measured at 4096 pixels, in 16.16 points at size s.
Fixed scaleMeasured(int32_t v, Fixed s) {
    // Sizes that are multiples of 1/16 point take this exact path, since dividing by 4096 is the
    // shift by 12. For v = 2048 at 12 points, 0xC0000 >> 12 is 192, and 2048 * 192 = 0x60000,
    // which is 6 points. Other sizes go through a 16.16 ratio and FixedMul.
    if ((s & 0xFFF) == 0) return static_cast<Fixed>(static_cast<uint32_t>(v) * (s >> 12));
    const int64_t unit = (static_cast<int64_t>(v) << 16) / kMeasureHeight;
    return FixedMul(static_cast<Fixed>(unit), s);
}

// A fresh information context of the display, deleted with the object.
struct DisplayIc {
    afx::Dc dc;
    DisplayIc() { dc.CreateIC("DISPLAY", nullptr, nullptr, nullptr); }
};

// GDI requires a font to be out of the DC before it is deleted. When no previous object is known,
// the stock system font takes its place.
void restoreAndDelete(afx::Dc& dc, win::HGDIOBJ previous, win::HFONT font) {
    if (previous)
        dc.SelectObject(previous);
    else
        dc.SelectStockObject(win::SYSTEM_FONT);
    if (font) win::DeleteObject(font);
}

}  // namespace

FontManagerI* GetFontManager() {
    return theManager;
}

bool FontMetricsKeyC::IsEqual(const ObjectC& other) const {
    const auto* o = dynamic_cast<const FontMetricsKeyC*>(&other);
    return o && size == o->size && scale == o->scale && descriptor.IsEqual(o->descriptor);
}

FontManagerI::FontManagerI(InstalledFontListC* installed)
    : metricsCache_(new MruCacheC(40)), installed_(installed ? installed : new InstalledFontListC) {
    theManager = this;
    // The pointer is not kept here; the destructor gets the engine back through GetFontEngine to
    // delete it.
    new FontEngineC;
}

FontManagerI::~FontManagerI() {
    // The test keeps an older manager's destruction from clearing the pointer to a newer one.
    if (theManager == this) theManager = nullptr;
    delete metricsCache_;
    delete installed_;
    delete GetFontEngine();
}

FontManagerC::FontManagerC(InstalledFontListC* installed, int32_t, int32_t)
    : FontManagerI(installed) {}

FontManagerC::~FontManagerC() {
    delete referenceIC_;
}

afx::Dc* FontManagerC::CreateReferenceIC() {
    auto* dc = new afx::Dc;
    dc->CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    return dc;
}

afx::Dc& FontManagerC::GetReferenceIC() {
    // Goes through the virtual CreateReferenceIC, so a derived class can supply another device.
    // The context is then kept until the manager is destroyed.
    if (!referenceIC_) referenceIC_ = CreateReferenceIC();
    return *referenceIC_;
}

void FontManagerC::FreeRealization(RealizationMemo* memo) {
    delete memo;
}

win::HFONT FontManagerC::CreateDeviceFont(uint32_t, afx::Dc& dc, const FontDescriptorC& d,
                                          int32_t height, int32_t escapement, int32_t width,
                                          bool player, win::HGDIOBJ* previous, int32_t reserved) {
    win::LOGFONTA lf;
    d.ToLogFont(lf);
    // A negative height asks GDI for the character height; a positive one would mean the cell
    // height, including internal leading.
    lf.lfHeight = -height;
    lf.lfWidth = width;
    lf.lfEscapement = lf.lfOrientation = escapement;
    if (player) {
        // With the default character set and no pitch or family, the face name carries more weight
        // in GDI's choice of font.
        lf.lfCharSet = win::DEFAULT_CHARSET;
        lf.lfPitchAndFamily = 0;
    } else {
        static const char* const kOldFaces[] = {"Helv",   "Tms Rmn", "MS Serif", "MS Sans Serif",
                                                "Modern", "Script",  "Roman"};
        lf.lfOutPrecision = win::OUT_STROKE_PRECIS;
        // Every old face begins with one of these letters.
        if (lf.lfFaceName[0] != 0 && std::strchr("HTMSR", lf.lfFaceName[0]))
            for (const char* f : kOldFaces)
                if (std::strcmp(lf.lfFaceName, f) == 0) lf.lfOutPrecision = win::OUT_TT_PRECIS;
        lf.lfQuality = win::PROOF_QUALITY;
    }
    // Applies to both branches. IsFaceAvailable accepts "Courier New" for a "Courier" descriptor
    // because of this renaming.
    if (lf.lfFaceName[0] == 'C' && std::strcmp(lf.lfFaceName, "Courier") == 0)
        std::strcpy(lf.lfFaceName, "Courier New");
    FontEngineC* engine = GetFontEngine();
    // Without an engine, previous is not written, so callers set it to null beforehand and
    // restoreAndDelete falls back to the stock font.
    return engine ? engine->CreateAndSelectFont(dc, d, lf, player, previous, reserved) : nullptr;
}

// GDI quietly substitutes another font for a missing face, so the test creates the font, selects
// it and asks the DC what it really got. The first two names are refused without a look.
int32_t FontManagerC::IsFaceAvailable(RealizationMemo**, const FontDescriptorC& d) {
    if (d.faceName == "Tms Rmn" || d.faceName == "Helv") return 0;
    afx::Dc& dc = GetReferenceIC();
    win::HGDIOBJ previous{};
    const win::HFONT font = CreateDeviceFont(0, dc, d, 32, 0, 0, false, &previous, 0);
    char face[64] = {};
    dc.GetTextFace(64, face);
    face[63] = 0;
    win::TEXTMETRICA tm{};
    dc.GetTextMetrics(&tm);
    restoreAndDelete(dc, previous, font);
    if (!font) return 0;
    const bool sameFace =
        d.faceName == face || (d.faceName == "Courier" && std::strcmp(face, "Courier New") == 0);
    // The weight must match exactly: a request for 600 answered by a 700 font counts as not
    // available.
    return sameFace && (tm.tmItalic != 0) == d.IsItalic() && tm.tmWeight == d.requestedWeight;
}

void FontManagerC::FindSubstitute(RealizationMemo**, FontDescriptorC& document,
                                  FontDescriptorC& out) {
    const int32_t index = installed_->MatchFont(document);
    // With no match the document font becomes its own substitute, so out is filled either way.
    if (index < 0) {
        out = document;
        return;
    }
    out = installed_->GetDescriptor(index);
    // Underline and strikeout belong to the document's text, so they replace the installed face's
    // bits; the other style flags stay those of the installed face.
    constexpr uint16_t kTaken = kStyleUnderline | kStyleStrikeOut;
    out.styleFlags =
        static_cast<uint16_t>((out.styleFlags & ~kTaken) | (document.styleFlags & kTaken));
}

void FontManagerC::GetMetrics(RealizationMemo**, const FontDescriptorC& d, Fixed size, Fixed scale,
                              FontMetricsC& metrics, bool player) {
    // On the heap because a miss hands the key to the cache with Add; on a hit it is deleted here.
    // The metrics are copied out before the entry is released.
    auto* key = new FontMetricsKeyC(d, size, scale);
    if (ObjectC* hit = metricsCache_->Find(*key)) {
        metrics = *static_cast<FontMetricsC*>(hit);
        delete key;
        metricsCache_->Release(hit);
        return;
    }
    FontEngineC* engine = GetFontEngine();
    DisplayIc ic;
    win::HGDIOBJ previous{};
    win::HFONT font = CreateDeviceFont(0, ic.dc, d, kMeasureHeight, 0, 0, player, &previous, 0);
    win::TEXTMETRICA tm{};
    if (engine) engine->GetTextMetrics(ic.dc, tm);
    if (scale != kFixedOne) {
        // An integer times a 16.16 scale is again 16.16, clamped before it is narrowed. An average
        // width of 1800 at scale 1.5 gives 2700 pixels for the second font.
        const int64_t wide = static_cast<int64_t>(scale) * tm.tmAveCharWidth;
        const int32_t width = FixedRound(static_cast<Fixed>(wide > kFixedMax    ? kFixedMax
                                                            : wide < -kFixedMax ? -kFixedMax
                                                                                : wide));
        // Selecting the scaled font pushes the first one out of the DC, so that one can be deleted
        // next. Null is passed for previous so that the DC's original object stays recorded.
        win::HFONT scaled =
            CreateDeviceFont(0, ic.dc, d, kMeasureHeight, 0, width, player, nullptr, 0);
        if (font) win::DeleteObject(font);
        font = scaled;
    }
    win::INT widths[256] = {};
    if (engine) engine->GetCharWidths(ic.dc, 0, 255, widths);
    restoreAndDelete(ic.dc, previous, font);

    metrics.height = scaleMeasured(tm.tmHeight, size);
    metrics.ascent = scaleMeasured(tm.tmAscent, size);
    metrics.averageWidth = scaleMeasured(tm.tmAveCharWidth, size);
    metrics.maximumWidth = scaleMeasured(tm.tmMaxCharWidth, size);
    metrics.externalLeading = scaleMeasured(tm.tmExternalLeading, size);
    for (int i = 0; i < 256; ++i) metrics.widths[i] = scaleMeasured(widths[i], size);
    std::memset(metrics.classification, 0, sizeof metrics.classification);
    // The cache gets its own copy, independent of the caller's object.
    metricsCache_->Add(new FontMetricsC(metrics), key, 1, false);
}

Fixed FontManagerC::GetTextWidth(RealizationMemo**, const FontDescriptorC& d, Fixed size,
                                 Fixed scale, const char* text, int32_t length, bool player) {
    if (length <= 0 || !text) return 0;
    // Longer strings are measured with a smaller font, which keeps the total extent moderate: 10
    // characters use 409 pixels. Above 4096 characters the quotient is 0 and 16 is used.
    int32_t height = kMeasureHeight / length;
    if (height == 0) height = 16;
    FontEngineC* engine = GetFontEngine();
    DisplayIc ic;
    win::HGDIOBJ previous{};
    const win::HFONT font = CreateDeviceFont(0, ic.dc, d, height, 0, 0, player, &previous, 0);
    win::SIZE extent{};
    if (engine) engine->GetTextExtent(extent, ic.dc, text, length);
    int64_t cx = extent.cx;
    // Rounds halves away from zero; the added half takes the product's sign because integer
    // division truncates toward zero. 101 pixels at scale 1.5 are 151.5 and become 152.
    if (scale != kFixedOne) cx = (cx * scale + (cx * scale >= 0 ? 0x8000 : -0x8000)) / 0x10000;
    restoreAndDelete(ic.dc, previous, font);
    // The width per point of size, in 16.16: 2045 pixels at height 409 are 5.0, which at 12 points
    // gives 60 points. It is clamped so that the cast cannot wrap.
    int64_t unit = (cx << 16) / height;
    if (unit > kFixedMax) unit = kFixedMax;
    if (unit < -kFixedMax) unit = -kFixedMax;
    return FixedMul(static_cast<Fixed>(unit), size);
}

}  // namespace dsq
