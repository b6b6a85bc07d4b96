// The installed font faces as fontconfig's current configuration lists
// them (its system fonts and its application fonts, where the process's own
// fonts go), grouped by the family names GDI gives them. Used under the GDI
// lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win::gdi {

// How a face's glyphs are stored.
enum class FaceKind : uint8_t {
    TrueType,  // quadratic outlines in an SFNT file
    Cff,       // cubic outlines in an SFNT file
    Type1,     // cubic outlines of a PostScript font
    Raster,    // bitmap strikes only
};

struct FaceEntry {
    std::string family;    // the family name, ANSI code page bytes
    std::string style;     // "Bold Italic" and the like (UTF-8)
    std::string fullName;  // (UTF-8)
    std::string file;      // native path
    int index = 0;         // face in the file
    int weight = 400;      // 100 .. 900
    bool italic = false;
    bool fixedPitch = false;
    FaceKind kind = FaceKind::TrueType;
    bool added = false;   // installed by the process
    bool hidden = false;  // installed by the process, not to be enumerated

    bool outline() const { return kind != FaceKind::Raster; }
};

// Letter case aside, on ASCII letters (GDI's face names compare so).
bool sameName(std::string_view a, std::string_view b);

class FontCatalogue {
  public:
    explicit FontCatalogue(std::vector<FaceEntry> faces) : faces_(std::move(faces)) {}

    // The catalogue of now: rebuilt when fontconfig's configuration changed
    // or the process added or removed fonts since it was built.
    static const FontCatalogue& current();
    // Counts every change of the installed fonts; realised fonts remember
    // the value they were made under.
    static uint64_t generation();

    // The process's own font files (resource name, the font file, hidden);
    // after each change the catalogue and the realisation caches follow.
    static bool addPrivate(const std::string& key, const std::string& file, bool hidden);
    static bool removePrivate(const std::string& key);

    const std::vector<FaceEntry>& faces() const { return faces_; }
    // The faces of a family (letter case aside): those the process added
    // when it added any of that name, else the installed ones; empty when
    // there is none.
    std::vector<const FaceEntry*> family(std::string_view name) const;
    // The families, each once, in the order of their first face.
    std::vector<std::string_view> families() const;
    // The face of a file, or null.
    const FaceEntry* find(std::string_view file, int index) const;
    // The face fontconfig chooses for a name that names no family (its
    // substitutions and fallbacks), or null when it has none.
    const FaceEntry* fallback(std::string_view name, int weight, bool italic, double pixels) const;

  private:
    std::vector<FaceEntry> faces_;
};

}  // namespace win::gdi
