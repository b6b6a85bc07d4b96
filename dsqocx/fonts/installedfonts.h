// The installed-font list: every TrueType and device face the reference
// display offers, grouped into families by family key (sorted without
// regard to letter case), and the matcher that finds the installed face
// nearest to a document font.
#ifndef DSQ_FONTS_INSTALLEDFONTS_H
#define DSQ_FONTS_INSTALLEDFONTS_H

#include <win/font.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/objectroot.h"
#include "core/mrucache.h"
#include "fonts/fontdescriptor.h"

namespace afx {
class Dc;
}

namespace dsq {

class FontFamilyC;
class FontListC;

// One face: its descriptor (owned), its index in the list, its family.
struct InstalledFaceC {
    FontDescriptorC* descriptor;
    int32_t index;
    FontFamilyC* family;
};

class FontFamilyC : public ObjectC {
  public:
    FontFamilyC(const std::string& key, FontListC* list) : familyKey(key), list(list) {}

    // The position of the face whose face name (case-sensitive), nominal
    // weight and style flags but underline and strike-out equal the
    // descriptor's; -1 when none.
    int32_t FindFace(const FontDescriptorC& descriptor) const;
    int32_t GetFaceCount() const { return static_cast<int32_t>(faces.size()); }
    int32_t GetFaceIndex(int32_t position) const { return faces[position]->index; }
    FontDescriptorC& GetFaceDescriptor(int32_t position) const {
        return *faces[position]->descriptor;
    }

    std::string familyKey;
    FontListC* list;
    std::vector<InstalledFaceC*> faces;  // not owned: the list owns them
};

// One table of family names of the matcher: groups of names.
using FaceTable = std::vector<std::vector<const char*>>;

class FontListC : public ObjectC {
  public:
    FontListC();
    // Clear, then the cache.
    ~FontListC() override;
    FontListC(const FontListC&) = delete;
    FontListC& operator=(const FontListC&) = delete;

    virtual void Enumerate() = 0;
    virtual int32_t GetFaceCount() const = 0;
    virtual int32_t EnsureFilled() = 0;
    // Computes the 12-point metrics of the next face; 1 at the end.
    virtual int32_t ComputeNextMetrics();
    virtual int32_t MatchByFamily(FontDescriptorC& descriptor);
    virtual int32_t MatchFamily(FontDescriptorC& descriptor);
    virtual int32_t MatchFace(const FontFamilyC& family, FontDescriptorC& descriptor);

    // Takes the descriptor (owned now); the index of its face, new or
    // existing (an existing face takes the TrueType bit of the new one).
    int32_t AddFace(FontDescriptorC* descriptor);
    // The face equal by family key, face name, nominal weight and style
    // (underline and strike-out aside); -1 when none. Fills the list.
    int32_t FindIndex(const FontDescriptorC& descriptor);
    int32_t GetCount() const { return static_cast<int32_t>(faces_.size()); }
    const FontDescriptorC& GetDescriptor(int32_t index) const { return *faces_[index]->descriptor; }
    FontDescriptorC& GetDescriptor(int32_t index) { return *faces_[index]->descriptor; }
    int32_t GetFamilyCount();
    FontFamilyC* GetFamily(int32_t position);
    // The position of the family with the key (letter case ignored); -1.
    int32_t FindFamilyIndex(const std::string& key);
    // The index of the best installed face for the descriptor; -1 when no
    // family is installed. Scoring may fill the descriptor's metrics.
    int32_t MatchFont(FontDescriptorC& descriptor);

    // The matcher's steps.
    int32_t FindFamilyByName(const std::string& name, bool cut);
    const std::vector<const char*>* FindGroup(const FaceTable& table, const std::string& name,
                                              bool cut) const;
    int32_t BestFamilyInGroup(const std::vector<const char*>& group, FontDescriptorC& descriptor);
    int32_t Score(FontDescriptorC& document, FontDescriptorC& candidate);

    // Deletes every face with its descriptor and every family.
    void Clear();

    MruCacheC& GetMatchCache() { return matchCache_; }

  protected:
    // Families not filled first (AddFace's own search).
    int32_t findFamily(const std::string& key, int32_t* insertAt) const;

    std::vector<FontFamilyC*> families_;
    std::vector<InstalledFaceC*> faces_;
    MruCacheC matchCache_{60};
    int32_t metricsCursor_ = 0;
};

class InstalledFontListC : public FontListC {
  public:
    using EnumProc = int (*)(const win::LOGFONTA*, const win::TEXTMETRICA*, win::DWORD,
                             win::LPARAM);
    InstalledFontListC();
    ~InstalledFontListC() override = default;

    // Fills the list from the reference display's fonts.
    void Enumerate() override;
    int32_t GetFaceCount() const override { return GetCount(); }
    int32_t EnsureFilled() override;
    virtual int OnEnumFace(const win::LOGFONTA& font, win::DWORD type);
    virtual int OnEnumFamily(const win::LOGFONTA& font, win::DWORD type);

    // The enumeration procedure: the list is the user value.
    static int EnumCallback(const win::LOGFONTA* font, const win::TEXTMETRICA* metrics,
                            win::DWORD type, win::LPARAM data);

  private:
    EnumProc callback_;
    afx::Dc* dc_ = nullptr;
    bool facesPass_ = false;
    std::string familyName_;
};

}  // namespace dsq

#endif
