// The installed faces from fontconfig, and the process's own fonts in
// fontconfig's application font set.
#include "fontcatalog.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <win/codepage.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "fontface.h"

namespace win::gdi {

// Turns fontconfig's current configuration into a sorted list of faces and answers lookups by
// family, by file and by fontconfig's own matching. A single CatalogueState holds the
// configuration, the process's own fonts, the cached catalogue and the counters that tell whether
// it is stale. Changes to the fonts raise generation, and current() rebuilds when built differs
// from it. build() and fallback() read the stored configuration without refreshing it, so config()
// must have run before them. A rebuild destroys the old catalogue, and with it the FaceEntry
// pointers and family names it handed out.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

namespace {

// There is one entry per key: adding a key again raises count, and the entry goes when count is
// back at zero. The list is also what gets replayed into fontconfig when its application fonts
// have to be set up again.
struct PrivateFont {
    std::string key;   // the name it was added by
    std::string file;  // the font file
    // Copied to the faces of this file when the catalogue is built.
    bool hidden = false;
    int count = 1;  // additions not yet removed
};

struct CatalogueState {
    FcConfig* config = nullptr;  // referenced while we use it
    uint64_t generation = 1;
    // The generation the catalogue was built under. It starts below generation, so the two differ
    // until the first build.
    uint64_t built = 0;
    std::unique_ptr<FontCatalogue> catalogue;
    std::vector<PrivateFont> privates;
};

// Allocated once and never deleted, so it stays usable while static objects are destroyed at exit.
CatalogueState& state() {
    static auto* s = new CatalogueState;
    return *s;
}

std::string utf8ToAnsi(const char* utf8) {
    // With length -1 the count includes the terminator, so an empty string gives 1. For "Arial" n
    // is 6, and the second conversion takes n - 1 = 5 characters to keep the terminator out of the
    // result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 1) return {};
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    const int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n - 1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(m > 0 ? m : 0), '\0');
    if (m > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), n - 1, out.data(), m, nullptr, nullptr);
    return out;
}

std::string ansiToUtf8(std::string_view ansi) {
    // A length of zero is an error to MultiByteToWideChar, so empty input is answered here. The
    // explicit length below is needed because a string_view may lack a terminator.
    if (ansi.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide.data(), n);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(m > 0 ? m : 0), '\0');
    if (m > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
    return out;
}

// A missing property gives an empty string, which callers test for. The text is copied because
// fontconfig's pointer belongs to the pattern and dies with it.
std::string stringOf(FcPattern* p, const char* object, int n = 0) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, n, &s) != FcResultMatch || s == nullptr) return {};
    return reinterpret_cast<const char*>(s);
}

FaceKind kindOf(FcPattern* p) {
    FcBool outline = FcTrue;
    // An explicit "no outlines" decides before the format is looked at; a pattern that doesn't say
    // is taken to have them. Formats not named below count as Raster too.
    if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline)
        return FaceKind::Raster;
    const std::string format = stringOf(p, FC_FONTFORMAT);
    if (format == "TrueType") return FaceKind::TrueType;
    if (format == "CFF") return FaceKind::Cff;
    if (format == "Type 1" || format == "CID Type 1") return FaceKind::Type1;
    return FaceKind::Raster;
}

// The name-table family of a face, kept across rebuilds of the catalogue
// while its file keeps its size and time (every installation change
// rebuilds it, and opening the faces again would cost most of that).
std::string sfntFamilyOf(const std::string& file, int index) {
    struct stat st {};
    // An unreadable file gives an empty name, which makes familyOf fall back to fontconfig's.
    if (stat(file.c_str(), &st) != 0) return {};
    using Key = std::tuple<std::string, int, int64_t, int64_t, int64_t>;
    static auto* known = new std::map<Key, std::string>;
    // Size and modification time are part of the key, so a file replaced under the same path
    // misses the cache and is read again.
    const Key key{file, index, int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
                  int64_t(st.st_mtim.tv_nsec)};
    if (auto it = known->find(key); it != known->end()) return it->second;
    // The name stays empty when the face can't be opened or has no such record. That is cached
    // too, so the file isn't opened again until it changes.
    std::string name;
    if (std::shared_ptr<FaceData> face = FaceData::open(file, index))
        name = sfntFamilyName(face->ft());
    // Entries of replaced files are not removed one by one; instead the whole map is dropped once
    // it is past 4096 entries, and it refills on demand.
    if (known->size() > 4096) known->clear();
    known->emplace(key, name);
    return name;
}

// GDI's family of a face: its only fontconfig family, else (an SFNT face
// that also has a typographic family) the family name of its name table.
std::string familyOf(FcPattern* p, const std::string& file, int index) {
    FcChar8* second = nullptr;
    // A second value means fontconfig knows several family names, for example "Foo" and "Foo
    // Light" for a light face, where the name table's plain family is "Foo Light".
    if (FcPatternGetString(p, FC_FAMILY, 1, &second) == FcResultMatch) {
        std::string name = sfntFamilyOf(file, index);
        if (!name.empty()) return name;
    }
    return utf8ToAnsi(stringOf(p, FC_FAMILY).c_str());
}

// Each local is preset before its query, since fontconfig leaves it untouched when the property is
// missing; such a face comes out regular, upright and proportional.
FaceEntry entryOf(FcPattern* p) {
    FaceEntry e;
    e.file = stringOf(p, FC_FILE);
    int index = 0;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    e.index = index;
    e.family = familyOf(p, e.file, index);
    e.style = stringOf(p, FC_STYLE);
    e.fullName = stringOf(p, FC_FULLNAME);
    double weight = FC_WEIGHT_REGULAR;
    FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
    // Fontconfig has its own weight scale, on which regular is 80 and bold 200; these become 400
    // and 700. The clamp also catches the negative result for a weight outside that scale.
    e.weight = std::clamp(int(std::lround(FcWeightToOpenTypeDouble(weight))), 1, 1000);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    // Oblique lies above italic on fontconfig's scale, so it counts as italic as well.
    e.italic = slant > FC_SLANT_ROMAN;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    // Monospaced and character-cell faces pass; dual-width ones lie below FC_MONO and don't.
    e.fixedPitch = spacing >= FC_MONO;
    e.kind = kindOf(p);
    return e;
}

void addToConfig(FcConfig* config, const std::string& file) {
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
}

// Makes fontconfig's current configuration ours: a new one (fontconfig was
// set up again) gets the process's fonts too.
FcConfig* config() {
    CatalogueState& s = state();
    FcConfig* now = FcConfigGetCurrent();
    // Comparing addresses works because we hold a reference to the old configuration: it can't be
    // freed and its address reused by a new one.
    if (now != s.config) {
        if (s.config != nullptr) FcConfigDestroy(s.config);
        s.config = now != nullptr ? FcConfigReference(now) : nullptr;
        if (s.config != nullptr)
            for (const PrivateFont& f : s.privates) addToConfig(s.config, f.file);
        // Raised even when there is no configuration now, so that the catalogue of the old one is
        // not used further.
        ++s.generation;
    }
    return s.config;
}

std::unique_ptr<FontCatalogue> build();

}  // namespace

uint64_t FontCatalogue::generation() {
    // Called for its side effect: a replaced configuration raises the counter before it is read.
    config();
    return state().generation;
}

const FontCatalogue& FontCatalogue::current() {
    CatalogueState& s = state();
    // Must come before the comparison, as it may raise generation, and before build(), which uses
    // the configuration it stores.
    config();
    if (s.catalogue == nullptr || s.built != s.generation) {
        s.catalogue = build();
        s.built = s.generation;
    }
    return *s.catalogue;
}

bool FontCatalogue::addPrivate(const std::string& key, const std::string& file, bool hidden) {
    CatalogueState& s = state();
    FcConfig* c = config();
    // A key already present is only counted: the file and hidden flag of the first addition stay,
    // and generation doesn't move. A font added twice has to be removed twice.
    for (PrivateFont& f : s.privates) {
        if (f.key == key) {
            ++f.count;
            return true;
        }
    }
    // Recorded only after fontconfig has accepted the file, so a failed addition leaves no entry
    // and no new generation.
    if (c == nullptr || !FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(file.c_str())))
        return false;
    s.privates.push_back({key, file, hidden, 1});
    ++s.generation;
    return true;
}

bool FontCatalogue::removePrivate(const std::string& key) {
    CatalogueState& s = state();
    FcConfig* c = config();
    // The name it was added by first, else the font file it named.
    auto it = std::find_if(s.privates.begin(), s.privates.end(),
                           [&](const PrivateFont& f) { return f.key == key; });
    if (it == s.privates.end())
        it = std::find_if(s.privates.begin(), s.privates.end(),
                          [&](const PrivateFont& f) { return f.file == key; });
    if (it == s.privates.end()) return false;
    // Other additions still hold the font, so nothing changes for the catalogue.
    if (--it->count > 0) return true;
    // Has to precede the loop below, which would otherwise add the removed file back.
    s.privates.erase(it);
    // fontconfig forgets application fonts only all at once.
    if (c != nullptr) {
        FcConfigAppFontClear(c);
        for (const PrivateFont& f : s.privates) addToConfig(c, f.file);
    }
    ++s.generation;
    return true;
}

// The pointers lead into faces_ and keep its order, so within the result the lighter faces come
// first.
std::vector<const FaceEntry*> FontCatalogue::family(std::string_view name) const {
    std::vector<const FaceEntry*> installed, added;
    for (const FaceEntry& e : faces_) {
        if (!sameName(e.family, name)) continue;
        (e.added ? added : installed).push_back(&e);
    }
    return added.empty() ? installed : added;
}

// Comparing with the last name alone is enough because sorting puts a family's faces next to each
// other. "Arial", "arial", "Courier" gives "Arial" and "Courier": the first face's spelling
// stands.
std::vector<std::string_view> FontCatalogue::families() const {
    std::vector<std::string_view> out;
    for (const FaceEntry& e : faces_)
        if (out.empty() || !sameName(out.back(), e.family)) out.push_back(e.family);
    return out;
}

const FaceEntry* FontCatalogue::find(std::string_view file, int index) const {
    for (const FaceEntry& e : faces_)
        if (e.file == file && e.index == index) return &e;
    return nullptr;
}

const FaceEntry* FontCatalogue::fallback(std::string_view name, int weight, bool italic,
                                         double pixels) const {
    FcConfig* c = state().config;
    FcPattern* p = FcPatternCreate();
    if (c == nullptr || p == nullptr) {
        if (p != nullptr) FcPatternDestroy(p);
        return nullptr;
    }
    const std::string utf8 = ansiToUtf8(name);
    // Without a usable name no family is asked for, and fontconfig's defaults decide.
    if (!utf8.empty())
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    FcPatternAddDouble(p, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(p, FC_PIXEL_SIZE, pixels);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitution steps to have been done on the pattern: the
    // configuration's rules add alternative families, then defaults fill in what is still unset.
    FcConfigSubstitute(c, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(c, p, &result);
    FcPatternDestroy(p);
    const FaceEntry* e = nullptr;
    if (m != nullptr) {
        int index = 0;
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        // The match is translated into this catalogue's own entry, so a face that build() left out
        // gives null.
        e = find(stringOf(m, FC_FILE), index);
        FcPatternDestroy(m);
    }
    return e;
}

namespace {

std::unique_ptr<FontCatalogue> build() {
    FcConfig* c = state().config;
    // An empty catalogue rather than null, since current() dereferences the result.
    if (c == nullptr) return std::make_unique<FontCatalogue>(std::vector<FaceEntry>());
    FcPattern* all = FcPatternCreate();
    // The empty pattern matches every font, and the listed patterns carry only the properties
    // named here. One that entryOf reads but this set omits would silently take its default.
    FcObjectSet* os =
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                         FC_SPACING, FC_FONTFORMAT, FC_OUTLINE, nullptr);
    FcFontSet* set = all != nullptr && os != nullptr ? FcFontList(c, all, os) : nullptr;
    std::vector<FaceEntry> faces;
    std::set<std::pair<std::string, int>> seen;  // a file added twice lists twice
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            int index = 0;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            // The upper 16 bits number the instance: 0x20000 is instance 2 of face 0.
            if (index > 0xFFFF) continue;  // a named instance of a variable font
            // Checked before entryOf, which may have to open the font file.
            if (!seen.insert({stringOf(p, FC_FILE), index}).second) continue;
            FaceEntry e = entryOf(p);
            if (e.file.empty() || e.family.empty()) continue;
            for (const PrivateFont& f : state().privates) {
                // Faces are tied to the process's fonts by path alone. If two keys name the same
                // file, the later entry's hidden flag stands.
                if (f.file == e.file) {
                    e.added = true;
                    e.hidden = f.hidden;
                }
            }
            faces.push_back(std::move(e));
        }
        FcFontSetDestroy(set);
    }
    if (os != nullptr) FcObjectSetDestroy(os);
    if (all != nullptr) FcPatternDestroy(all);
    // fontconfig lists in no particular order; families sort by name, faces
    // by weight and slant.
    auto lower = [](std::string s) {
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        return s;
    };
    // Process-added faces go before installed ones of the same family, and 400 upright, 400
    // italic, 700 upright keep that order. File and index settle the remaining ties, so the result
    // doesn't depend on fontconfig's listing order.
    std::stable_sort(faces.begin(), faces.end(), [&](const FaceEntry& a, const FaceEntry& b) {
        const std::string fa = lower(a.family), fb = lower(b.family);
        if (fa != fb) return fa < fb;
        if (a.added != b.added) return a.added;
        if (a.weight != b.weight) return a.weight < b.weight;
        if (a.italic != b.italic) return !a.italic;
        if (a.file != b.file) return a.file < b.file;
        return a.index < b.index;
    });
    return std::make_unique<FontCatalogue>(std::move(faces));
}

}  // namespace

}  // namespace win::gdi
