// The font mapper: from a LOGFONTA to an installed face, and the table of
// metric-compatible substitutes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fontreal.h"

namespace win::gdi {

namespace {

// Maps a requested face name to a metric-compatible family. chooseFace consults the table only
// when the requested family has no usable face, so an installed family of that name wins.
struct Substitute {
    const char* face;
    const char* family;
};
constexpr Substitute kSubstitutes[] = {
    {"Arial", "Liberation Sans"},         {"Helv", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
    {"Tms Rmn", "Liberation Serif"},      {"MS Serif", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},   {"Courier", "Liberation Mono"},
};

// Scans in table order and takes the first match. The result points at a string literal, so
// GetFontSubstitute can hand it to callers with nothing to free.
const char* substituteOf(std::string_view face) {
    for (const Substitute& s : kSubstitutes)
        if (sameName(face, s.face)) return s.family;
    return nullptr;
}

// The face name an empty one stands for.
const char* defaultFace(BYTE pitchAndFamily) {
    // The low two bits are the pitch and the high nibble is the family. Pitch is tested first, so
    // FIXED_PITCH | FF_ROMAN still yields Courier New.
    if ((pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
        return "Courier New";
    if ((pitchAndFamily & 0xF0) == FF_ROMAN) return "Times New Roman";
    return "Arial";
}

// The faces of a family the font may take.
std::vector<const FaceEntry*> usable(std::vector<const FaceEntry*> faces, bool trueTypeOnly) {
    std::erase_if(faces, [&](const FaceEntry* e) {
        if (!e->outline()) return true;
        return trueTypeOnly && e->kind != FaceKind::TrueType && e->kind != FaceKind::Cff;
    });
    return faces;
}

}  // namespace

FaceChoice chooseFace(const LOGFONTA& font, const FontCatalogue& catalogue, double pixels) {
    // A name may fill all LF_FACESIZE bytes with no terminator, so the length is bounded.
    std::string name(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    if (name.empty()) name = defaultFace(font.lfPitchAndFamily);
    const int weight = font.lfWeight <= 0 ? 400 : font.lfWeight > 1000 ? 1000 : font.lfWeight;
    const bool italic = font.lfItalic != 0;
    const bool ttOnly = font.lfOutPrecision == OUT_TT_ONLY_PRECIS;

    std::vector<const FaceEntry*> faces = usable(catalogue.family(name), ttOnly);
    if (faces.empty()) {
        if (const char* sub = substituteOf(name)) faces = usable(catalogue.family(sub), ttOnly);
    }
    if (faces.empty()) {
        // The fallback's entry serves only to name a family. All of that family's usable faces are
        // then ranked below.
        if (const FaceEntry* e = catalogue.fallback(name, weight, italic, pixels))
            faces = usable(catalogue.family(e->family), ttOnly);
    }
    if (faces.empty()) {
        for (const FaceEntry& e : catalogue.faces()) {
            if (!usable({&e}, ttOnly).empty()) {
                faces = usable(catalogue.family(e.family), ttOnly);
                break;
            }
        }
    }
    FaceChoice choice;
    // The slant first, then the nearest weight; between two as near, the
    // heavier for a bold request and the lighter otherwise.
    int best = 0;
    for (const FaceEntry* e : faces) {
        // A wrong slant outweighs weight differences in the usual 1 to 1000 range. Doubling the
        // weight gap leaves the last unit as tie-breaker: for a request of 400, a face of 300
        // costs 200 and one of 500 costs 201; for 700, a face of 800 costs 200 and one of 600
        // costs 201.
        const int cost = (e->italic != italic ? 10000 : 0) + 2 * std::abs(e->weight - weight) +
                         ((e->weight > weight) == (weight >= 600) ? 0 : 1);
        if (choice.entry == nullptr || cost < best) {
            choice.entry = e;
            best = cost;
        }
    }
    if (choice.entry != nullptr) {
        // Asking 700 and getting 400 turns synthesis on, while asking 500 does not. An italic face
        // taken for an upright request is left slanted.
        choice.boldSim = weight >= 600 && choice.entry->weight < 600;
        choice.italicSim = italic && !choice.entry->italic;
    }
    return choice;
}

}  // namespace win::gdi

namespace win {

LPCSTR GetFontSubstitute(LPCSTR face) noexcept {
    if (face == nullptr) return nullptr;
    return gdi::substituteOf(std::string_view(face, strnlen(face, LF_FACESIZE)));
}

}  // namespace win
