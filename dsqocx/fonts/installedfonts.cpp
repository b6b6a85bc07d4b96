// The installed-font list: families sorted by key, faces by index, and the
// enumeration of the reference display's TrueType and device fonts.
#include "fonts/installedfonts.h"

#include <afx/dc.h>
#include <win/codepage.h>
#include <win/print.h>

#include <cstring>
#include <memory>

#include "fonts/fontmanager.h"

namespace dsq {

namespace {

// Keeps installed faces in two views: families sorted by key for binary search, and one flat
// vector whose positions are the face indexes handed out. Lookups by family or descriptor first
// call EnsureFilled, which enumerates when the list is empty. Enumeration drives GDI through a
// single callback in two nested passes, first families and then the faces of one family, told
// apart by facesPass_. The device context, pass flag and family name are shared by the two passes
// and mean something only while Enumerate runs. Faces found end in AddFace, which merges
// duplicates.
constexpr uint16_t kStyleCompared = static_cast<uint16_t>(~(kStyleUnderline | kStyleStrikeOut));

// Two weights of one name stay separate faces, while descriptors that differ just in underline or
// strike-out count as one face.
bool sameFace(const FontDescriptorC& a, const FontDescriptorC& b) {
    return a.faceName == b.faceName && a.nominalWeight == b.nominalWeight &&
           (a.styleFlags & kStyleCompared) == (b.styleFlags & kStyleCompared);
}

}  // namespace

int32_t FontFamilyC::FindFace(const FontDescriptorC& d) const {
    for (size_t i = 0; i < faces.size(); ++i)
        if (sameFace(*faces[i]->descriptor, d)) return static_cast<int32_t>(i);
    return -1;
}

FontListC::FontListC() = default;

FontListC::~FontListC() {
    Clear();
}

// Families hold borrowed face pointers, so the faces are deleted through the flat vector alone.
// Indexes and pointers handed out earlier are void afterwards, and the metrics cursor starts again
// at 0.
void FontListC::Clear() {
    for (InstalledFaceC* f : faces_) {
        delete f->descriptor;
        delete f;
    }
    faces_.clear();
    for (FontFamilyC* f : families_) delete f;
    families_.clear();
    metricsCursor_ = 0;
}

// One face is measured per call, so the work can be spread out. With three faces the calls return
// 0, 0, 0 and then 1.
int32_t FontListC::ComputeNextMetrics() {
    if (metricsCursor_ >= GetCount()) return 1;
    faces_[metricsCursor_++]->descriptor->ComputeMetrics();
    return 0;
}

// On a miss insertAt receives the position that keeps the order. With Arial and Courier stored,
// Bodoni compares below Courier (hi = 1), then above Arial (lo = 1), and gets 1.
int32_t FontListC::findFamily(const std::string& key, int32_t* insertAt) const {
    int32_t lo = 0, hi = static_cast<int32_t>(families_.size());
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = win::_mbsicmp(families_[mid]->familyKey.c_str(), key.c_str());
        if (c == 0) {
            if (insertAt) *insertAt = mid;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (insertAt) *insertAt = lo;
    return -1;
}

int32_t FontListC::AddFace(FontDescriptorC* d) {
    int32_t at = 0;
    int32_t position = findFamily(d->familyKey, &at);
    FontFamilyC* family;
    if (position < 0) {
        family = new FontFamilyC(d->familyKey, this);
        families_.insert(families_.begin() + at, family);
    } else {
        family = families_[position];
        const int32_t face = family->FindFace(*d);
        if (face >= 0) {
            InstalledFaceC* existing = family->faces[face];
            existing->descriptor->flags |= d->flags & kFontTrueType;
            // The descriptor is gone after a merge, so callers must go on with the returned index
            // and not with their pointer.
            delete d;
            return existing->index;
        }
    }
    // GetCount is read before the push, which makes the index equal to the face's position in
    // faces_.
    auto* face = new InstalledFaceC{d, GetCount(), family};
    family->faces.push_back(face);
    faces_.push_back(face);
    return face->index;
}

int32_t FontListC::FindIndex(const FontDescriptorC& d) {
    EnsureFilled();
    const int32_t position = findFamily(d.familyKey, nullptr);
    if (position < 0) return -1;
    const FontFamilyC* family = families_[position];
    const int32_t face = family->FindFace(d);
    return face < 0 ? -1 : family->GetFaceIndex(face);
}

int32_t FontListC::GetFamilyCount() {
    EnsureFilled();
    return static_cast<int32_t>(families_.size());
}

FontFamilyC* FontListC::GetFamily(int32_t position) {
    EnsureFilled();
    return families_[position];
}

int32_t FontListC::FindFamilyIndex(const std::string& key) {
    EnsureFilled();
    return findFamily(key, nullptr);
}

InstalledFontListC::InstalledFontListC() : callback_(&InstalledFontListC::EnumCallback) {}

int32_t InstalledFontListC::EnsureFilled() {
    // Emptiness is the sole mark of an unfilled list, so the first lookup after Clear enumerates
    // again.
    if (GetFaceCount() == 0) Enumerate();
    return 1;
}

int InstalledFontListC::EnumCallback(const win::LOGFONTA* font, const win::TEXTMETRICA*,
                                     win::DWORD type, win::LPARAM data) {
    auto* list = reinterpret_cast<InstalledFontListC*>(data);
    if (!list || !font) return 0;
    return list->facesPass_ ? list->OnEnumFace(*font, type) : list->OnEnumFamily(*font, type);
}

void InstalledFontListC::Enumerate() {
    Clear();
    // The manager keeps its reference IC; without a manager a display IC of
    // the enumeration's own.
    std::unique_ptr<afx::Dc> own;
    auto* manager = dynamic_cast<FontManagerC*>(GetFontManager());
    if (manager) {
        dc_ = &manager->GetReferenceIC();
    } else {
        own = std::make_unique<afx::Dc>();
        own->Attach(win::CreateICA("DISPLAY", nullptr, nullptr, nullptr));
        dc_ = own.get();
    }
    facesPass_ = false;
    familyName_.clear();
    win::EnumFontFamiliesA(dc_->m_hDC, nullptr, callback_, reinterpret_cast<win::LPARAM>(this));
    // A context made here dies on return, so the pointer to it is dropped first.
    dc_ = nullptr;
}

int InstalledFontListC::OnEnumFamily(const win::LOGFONTA& font, win::DWORD type) {
    if (!(type & (win::TRUETYPE_FONTTYPE | win::DEVICE_FONTTYPE))) return 1;
    // The extra byte keeps the name terminated even when all LF_FACESIZE characters are used.
    char name[win::LF_FACESIZE + 1] = {};
    std::memcpy(name, font.lfFaceName, win::LF_FACESIZE);
    if (std::strcmp(name, "Tms Rmn") == 0 || std::strcmp(name, "Helv") == 0) return 1;
    facesPass_ = true;
    familyName_ = name;
    win::EnumFontFamiliesA(dc_->m_hDC, name, callback_, reinterpret_cast<win::LPARAM>(this));
    // Back to the family pass before returning, or the outer enumeration would send its next
    // family to OnEnumFace.
    facesPass_ = false;
    familyName_.clear();
    return 1;
}

int InstalledFontListC::OnEnumFace(const win::LOGFONTA& font, win::DWORD type) {
    if (!(type & (win::TRUETYPE_FONTTYPE | win::DEVICE_FONTTYPE))) return 1;
    win::LOGFONTA named = font;
    char face[win::LF_FACESIZE + 1] = {};
    std::memcpy(face, font.lfFaceName, win::LF_FACESIZE);
    // A face reported under another name is stored under the family name that was asked for.
    // Clearing the field and copying at most LF_FACESIZE - 1 characters leaves a terminator.
    if (!familyName_.empty() && familyName_ != face) {
        std::memset(named.lfFaceName, 0, sizeof named.lfFaceName);
        std::strncpy(named.lfFaceName, familyName_.c_str(), win::LF_FACESIZE - 1);
    }
    auto* d = new FontDescriptorC(FontDescriptorC::FromLogFont(named));
    d->styleFlags &= static_cast<uint16_t>(~(kStyleUnderline | kStyleStrikeOut));
    if (type & win::TRUETYPE_FONTTYPE) d->flags |= kFontTrueType;
    AddFace(d);
    return 1;
}

}  // namespace dsq
