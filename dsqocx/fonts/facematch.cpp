// Face matching: the installed face nearest to a document font, through
// its family key, the alias, look-alike and class tables, the stand-ins
// the font layer puts in for the common faces, and a weighted score.
#include <win/codepage.h>
#include <win/font.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fonts/facetables.h"
#include "fonts/installedfonts.h"

namespace dsq {

namespace {

// Finds the installed face for a document font. MatchFont fills the font list, then asks the match
// cache, then an exact index lookup, and last MatchByFamily, which picks a family by name tables
// or score and then a face within it. The steps below MatchFont index the family list directly and
// rely on it being filled and not empty. Underline and strikeout are masked out of the cache keys,
// so they do not lead to separate matches.
constexpr uint16_t kStyleCompared = static_cast<uint16_t>(~(kStyleUnderline | kStyleStrikeOut));

// The name parser puts a name's digits after a dot, so cutting turns "Abc.55" into "Abc"; a name
// without a dot comes back whole.
std::string cutAtDot(const std::string& name) {
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return win::_mbsicmp(a.c_str(), b.c_str()) == 0;
}

// The match cache's value: a face index.
class FaceIndexC : public ObjectC {
  public:
    explicit FaceIndexC(int32_t index) : index(index) {}
    int32_t index;
};

// The stand-in faces with the family keys of the names they stand in for.
struct StandIn {
    std::string key;
    std::string family;  // key of the stand-in family
};

// Built on the first call and kept, so later changes to the system's substitutes are not seen.
const std::vector<StandIn>& standIns() {
    static const std::vector<StandIn> table = [] {
        std::vector<StandIn> t;
        for (int32_t i = 0; i < kStandInFaceCount; ++i) {
            const char* with = win::GetFontSubstitute(kStandInFaces[i]);
            // A face the system has no substitute for gets no row.
            if (!with) continue;
            FontDescriptorC name;
            name.faceName = kStandInFaces[i];
            // Both names go through the parser because the lookups compare family keys, not face
            // names.
            ParseFaceName(name);
            FontDescriptorC family;
            family.faceName = with;
            ParseFaceName(family);
            t.push_back({name.familyKey, family.familyKey});
        }
        return t;
    }();
    return table;
}

}  // namespace

const std::vector<const char*>* FontListC::FindGroup(const FaceTable& table,
                                                     const std::string& name, bool cut) const {
    const std::string wanted = cut ? cutAtDot(name) : name;
    // Look-alike entries are compared whole even when the name is cut. In the other tables
    // "Abc.55" finds an entry "Abc.75", as both are cut to "Abc".
    const bool cutEntries = cut && &table != &kLookAlikeTable;
    for (const auto& group : table)
        for (const char* entry : group)
            if (equalNoCase(cutEntries ? cutAtDot(entry) : std::string(entry), wanted))
                return &group;
    return nullptr;
}

int32_t FontListC::FindFamilyByName(const std::string& name, bool cut) {
    const std::string wanted = cut ? cutAtDot(name) : name;
    int32_t position = FindFamilyIndex(wanted);
    if (position >= 0) return position;
    const auto* group = FindGroup(kAliasTable, name, cut);
    if (group)
        for (const char* entry : *group)
            if ((position = FindFamilyIndex(entry)) >= 0) return position;
    // The font layer's stand-ins: of the name, then of its alias group's
    // names in order.
    auto standInOf = [&](const std::string& key) {
        for (const StandIn& s : standIns())
            if (equalNoCase(s.key, key)) {
                const int32_t p = FindFamilyIndex(s.family);
                if (p >= 0) return p;
            }
        return int32_t{-1};
    };
    if ((position = standInOf(wanted)) >= 0) return position;
    if (group)
        for (const char* entry : *group)
            if ((position = standInOf(entry)) >= 0) return position;
    return -1;
}

// A higher score is a nearer face. Both descriptions have their metrics completed here, which is
// why neither parameter is const.
int32_t FontListC::Score(FontDescriptorC& d, FontDescriptorC& c) {
    d.ComputeMetrics();
    c.ComputeMetrics();
    // An unknown weight counts as 400.
    const int32_t w = d.nominalWeight == 0 ? 400 : d.nominalWeight;
    int32_t score = 0;
    const bool sameName = d.faceName == c.faceName;
    if (IsDoubleByteCharSet(d.charSetCode)) {
        if (sameName) score += 0x1000000;
        if (d.charSetCode == c.charSetCode) score += 0x800000;
        if ((d.styleFlags & kStyleVertical) == (c.styleFlags & kStyleVertical)) score += 0x400000;
    } else if (sameName) {
        score += 0x400000;
    }
    // An unknown pitch in the wanted font earns nothing for any candidate.
    if (d.pitch != 0 && d.pitch == c.pitch) score += 0x200000;
    if (d.widthClass != 0) {
        // An equal width class earns six steps and each class of distance costs one: 3 against 5
        // gives 4 * 174762 = 699048. A candidate of unknown width is treated as one class off.
        if (c.widthClass == 0)
            score += 5 * 0x2AAAA;
        else
            score += (6 - std::abs(static_cast<int32_t>(d.widthClass) -
                                   static_cast<int32_t>(c.widthClass))) *
                     0x2AAAA;
    }
    // Equal weights earn 250 * 2096 = 524000; 400 against 700 earns 175 * 2096 = 366800; a gap of
    // 1000 or more earns nothing.
    score += (1000 - std::min(std::abs(w - c.nominalWeight), 1000)) / 4 * 2096;
    if ((d.styleFlags & kStyleItalic) == (c.styleFlags & kStyleItalic)) score += 0x80000;
    // Counts only when at least one side has small caps; a mismatch is subtracted, so a total can
    // fall below zero.
    if ((d.styleFlags | c.styleFlags) & kStyleSmallCaps)
        score += ((d.styleFlags ^ c.styleFlags) & kStyleSmallCaps) ? -0x80000 : 0x80000;
    if (d.sampleWidth != 0) {
        // Taken in 64 bits, since the difference of two extreme widths may not fit in 32.
        const int64_t gap = std::abs(static_cast<int64_t>(c.sampleWidth) - d.sampleWidth);
        const Fixed difference = gap > kFixedMax ? kFixedMax : static_cast<Fixed>(gap);
        Fixed ratio = FixedDiv(difference, d.sampleWidth);
        if (ratio < 0 || ratio > kFixedOne) ratio = kFixedOne;
        // The relative difference is rounded down to a multiple of 8192, so nearly equal widths
        // score alike: a ratio of 10000 costs 8192.
        score += kFixedOne - 8192 * (ratio / 8192);
    }
    return score;
}

int32_t FontListC::MatchFace(const FontFamilyC& family, FontDescriptorC& d) {
    const int32_t exact = family.FindFace(d);
    if (exact >= 0) return exact;
    // Ties keep the earlier face, and face 0 is the answer when no score rises above zero.
    int32_t best = 0, bestScore = 0;
    for (int32_t i = 0; i < family.GetFaceCount(); ++i) {
        const int32_t s = Score(d, family.GetFaceDescriptor(i));
        if (s > bestScore) {
            bestScore = s;
            best = i;
        }
    }
    return best;
}

int32_t FontListC::BestFamilyInGroup(const std::vector<const char*>& group, FontDescriptorC& d) {
    int32_t best = -1, bestScore = 0;
    for (const char* name : group) {
        const int32_t position = FindFamilyByName(name, false);
        if (position < 0) continue;
        FontFamilyC& family = *families_[position];
        const int32_t face = MatchFace(family, d);
        const int32_t s = Score(d, family.GetFaceDescriptor(face));
        if (s > bestScore) {
            bestScore = s;
            best = position;
        }
    }
    return best;
}

int32_t FontListC::MatchFamily(FontDescriptorC& d) {
    int32_t found = -1;
    // For double-byte character sets the name tables are not used: every family whose first face
    // has the same character set is scored by its best face.
    if (IsDoubleByteCharSet(d.charSetCode)) {
        int32_t bestScore = 0;
        for (size_t i = 0; i < families_.size(); ++i) {
            FontFamilyC& family = *families_[i];
            if (family.faces.empty() || family.GetFaceDescriptor(0).charSetCode != d.charSetCode)
                continue;
            const int32_t s = Score(d, family.GetFaceDescriptor(MatchFace(family, d)));
            if (s > bestScore) {
                bestScore = s;
                found = static_cast<int32_t>(i);
            }
        }
    } else {
        const std::string& key = d.familyKey;
        auto inGroup = [&](const FaceTable& table, const std::string& name, bool cut) {
            const auto* group = FindGroup(table, name, cut);
            return group ? BestFamilyInGroup(*group, d) : -1;
        };
        std::string upper = key;
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        // The steps run from strict to loose, and the first hit ends them. For "Abc.55" these are
        // the full key, its look-alikes, "Abc", the look-alikes of "Abc", then the class lists
        // with both sides cut.
        found = FindFamilyByName(key, false);
        if (found < 0) found = inGroup(kLookAlikeTable, key, false);
        if (found < 0) found = FindFamilyByName(key, true);
        if (found < 0) found = inGroup(kLookAlikeTable, cutAtDot(key), false);
        if (found < 0) found = inGroup(kClassLists, key, true);
        if (found < 0 && upper.find("SCRIPT") != std::string::npos)
            found = inGroup(kClassLists, "Script", false);
        // Classes 1 to 3 are what the name parser gives for condensed and narrower names.
        if (found < 0 && d.widthClass >= 1 && d.widthClass <= 3)
            found = inGroup(kClassLists, "Arial", false);
    }
    if (found >= 0) return found;
    const char* fallback;
    // Pitch is tested before class, so a font with pitch 2 and class 2 goes to CourierNew.
    if (d.pitch == 2)
        fallback = "CourierNew";
    else if (d.familyClass == 2)
        fallback = "Arial";
    else if (d.familyClass == 1)
        fallback = "TimesNew";
    else if (d.familyKey.find("Helv") != std::string::npos ||
             d.familyKey.find("Arial") != std::string::npos ||
             d.familyKey.find("Geneva") != std::string::npos)
        fallback = "Arial";
    else
        fallback = "TimesNew";
    found = FindFamilyByName(fallback, true);
    // Position 0 is the last resort, which needs at least one family in the list.
    return found >= 0 ? found : 0;
}

int32_t FontListC::MatchByFamily(FontDescriptorC& d) {
    const int32_t position = MatchFamily(d);
    const FontFamilyC& family = *families_[position];
    // Turns the face's position within its family into an index in the whole font list.
    return family.GetFaceIndex(MatchFace(family, d));
}

int32_t FontListC::MatchFont(FontDescriptorC& d) {
    EnsureFilled();
    // No family at all: no answer.
    if (families_.empty()) return -1;
    FontDescriptorC key(d);
    key.styleFlags &= kStyleCompared;
    if (ObjectC* hit = matchCache_.Find(key)) {
        const int32_t index = static_cast<FaceIndexC*>(hit)->index;
        // The index is copied out before the cached object is released.
        matchCache_.Release(hit);
        return index;
    }
    int32_t index = FindIndex(d);
    if (index < 0) index = MatchByFamily(d);
    auto* cached = new FontDescriptorC(d);
    // The same bits are cleared as in the lookup key, so a font that differs only in underline or
    // strikeout can share the entry.
    cached->styleFlags &= kStyleCompared;
    auto* value = new FaceIndexC(index);
    matchCache_.Add(value, cached, 1, false);
    return index;
}

}  // namespace dsq
