// Test-only converter of DejaVu Sans glyphs (Debian's fonts-dejavu-core)
// into PFR simple glyph programs, through FreeType's unhinted outlines: lines
// stay lines, every quadratic is raised exactly to a cubic whose control
// points are rounded to whole font units, and the test may give controlled
// coordinates for the hinting. FreeType's own outline of the same glyph is
// what the decoded glyph is checked against.
#ifndef DSQ_FONTS_TESTSUPPORT_DEJAVU_H
#define DSQ_FONTS_TESTSUPPORT_DEJAVU_H

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fonts/testsupport/pfrassembler.h"

namespace dsqtest {

// DejaVuSans.ttf opened by FreeType from memory.
class DejaVuFace {
  public:
    DejaVuFace();
    ~DejaVuFace();
    DejaVuFace(const DejaVuFace&) = delete;
    DejaVuFace& operator=(const DejaVuFace&) = delete;

    bool ok() const { return face_ != nullptr; }
    FT_Face face() const { return face_; }
    FT_Library library() const { return library_; }
    uint16_t unitsPerEm() const { return face_->units_per_EM; }
    // The glyph of `code` loaded unscaled and unhinted into the face's slot;
    // its advance in font units.
    bool load(uint32_t code, int32_t* advance = nullptr) const;

  private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::vector<uint8_t> bytes_;
};

// One step of an outline: 'M' move (x, y), 'L' line (x, y), 'Q' conic
// (control, end), 'C' cubic (c1, c2, end).
struct OutlineOp {
    char op;
    int32_t v[6];
};

// FreeType's decomposition of an outline, its closing lines included.
std::vector<OutlineOp> decomposeOutline(const FT_Outline* outline);

// The same with the closing lines that go nowhere (the last point is the
// first) left out: what the decoder is expected to give back.
std::vector<OutlineOp> withoutEmptyClosings(const std::vector<OutlineOp>& ops);

struct ConvertOptions {
    std::vector<int16_t> xCtl, yCtl;
    int depth = 3;
};

// Controlled coordinates at a glyph's extremes (of its on-curve points):
// one stem per axis, where the glyph has an extent.
ConvertOptions extremes(uint32_t code, const std::vector<OutlineOp>& ops);

// The simple glyph of a FreeType outline.
SimpleGlyph convertOutline(const std::vector<OutlineOp>& ops, const ConvertOptions& options);

// A cubic outline (FT_CURVE_TAG_CUBIC) of the converted glyph, for
// transforming it with FT_Outline_Transform; its storage lives in `points`
// and `tags`.
struct CubicOutline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Outline outline{};
};
void cubicOutlineOf(const SimpleGlyph& glyph, CubicOutline* out);

// DejaVu Sans codes `first` to `last` as one PFR block: a logical font with
// the identity matrix over one physical font of the face's units per em
// (outline and metrics), its advances and box, font ID `fontId`; `control`
// gives each glyph's controlled coordinates (none when empty).
struct DejaVuBlockOptions {
    uint32_t first = 32, last = 126;
    bool vertical = false;
    std::string fontId = "DejaVuSans";
    std::function<ConvertOptions(uint32_t code, const std::vector<OutlineOp>& ops)> control;
};
PfrBlockDef dejavuBlock(const DejaVuFace& face, const DejaVuBlockOptions& options);

// The rendering set: codes 33 to 126 without controlled coordinates, every
// curve at depth 7, assembled once.
const std::vector<uint8_t>& dejavuRenderSet();

}  // namespace dsqtest

#endif
