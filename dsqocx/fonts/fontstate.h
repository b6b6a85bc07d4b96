// The font state (class tag 0xFF4C): the graphic-state resource through
// which page content selects fonts, a font description with a size, a
// second size, an angle and a horizontal scale. A state either carries its
// own description (font id 0xFFFF) or is bound to an entry of the
// document's font table, through which it then realises its font and
// fetches its metrics; unbound states go to the font manager directly.
#ifndef DSQ_FONTS_FONTSTATE_H
#define DSQ_FONTS_FONTSTATE_H

#include <win/gdiobj.h>

#include <cstdint>

#include "core/fixed.h"
#include "core/geometry.h"
#include "core/objects/graphicstate/graphicstate.h"
#include "fonts/fontdescriptor.h"

namespace afx {
class Dc;
}

namespace dsq {

class DocFontEntryC;
class FontMetricsC;
class FontStateReaderI;

// The font id of a state that carries its own description.
inline constexpr uint16_t kOwnFontId = 0xFFFF;

class FontStateC : public GraphicStateI {
  public:
    // An empty description, 12 points, second size 0, angle 0, scale 1.0.
    FontStateC();
    // The description of the face and the five style values (family class,
    // pitch, width class and sample width 0), scale 1.0.
    FontStateC(const char* faceName, int16_t weight, bool italic, bool underline, bool strikeOut,
               uint32_t charSetCode, Fixed size, Fixed secondSize, Fixed angle);
    // A temporary state for the same face.
    FontStateC(const FontDescriptorC& description, Fixed size, Fixed secondSize, Fixed angle,
               Fixed scale);
    // An unbound private copy; it marks its description played when the
    // source is bound to an entry whose document carries the font.
    FontStateC(const FontStateC& other);
    // Takes tag, owner, description, sizes, angle and scale; a private copy
    // (no index, kPrivateUse), font id 0xFFFF, no entry (the use of a
    // previous entry is not given back).
    FontStateC& operator=(const FontStateC& other);
    // Gives back the use of the entry.
    ~FontStateC() override;

    // i32 size, second size, angle, horizontal scale, u16 font id, then,
    // for font id 0xFFFF only, the description. The angle stays as read.
    void Read(InputStreamI& stream) override;
    // Writes GetFontId as the id.
    void Write(OutputStreamI& stream) override;
    // Equal descriptions, sizes, scale and angle.
    bool IsEqual(const ObjectC& other) const override;
    // A private copy (the copy constructor).
    ObjectC* Clone() const override;
    // The port's font state, selected when text is drawn.
    void Draw(DrawPortI& port) override;
    // Turns the angle against the transform's rotation.
    void Transform(const TransformC& transform) override;
    void ApplyTransform(const TransformC& transform) { Transform(transform); }

    // Binds the state to the entry; with copyDescription the state takes
    // the entry's description. A description played from document data
    // marks the entry embedded.
    void AttachFontEntry(DocFontEntryC* entry, bool copyDescription);
    // The bound entry's font id, else the state's own.
    uint16_t GetFontId() const;
    DocFontEntryC* GetFontEntry() const { return entry_; }
    // Hands the bound entry's font data to the font player now.
    void PrepareFont();
    // Bound to an entry and on a page of a document.
    bool IsDocumentFont() const;
    // The description's flags word; bit 0 (TrueType) lets the port measure
    // a rotated font as it is.
    uint16_t GetFlags() const { return description.flags; }

    // The device font for the DC and placement, left selected in it (the
    // caller deletes it); null when none can be made.
    win::HFONT RealizeFont(afx::Dc& dc, const PortPlacement& placement) const;
    // Fills the metrics of the state's font.
    void GetMetrics(FontMetricsC& metrics) const;

    FontDescriptorC description;
    Fixed size = 12 * kFixedOne;
    Fixed secondSize = 0;
    Fixed angle = 0;
    Fixed scale = kFixedOne;
    uint16_t fontId = kOwnFontId;

  private:
    DocFontEntryC* entry_ = nullptr;
};

// The reader of font states that the module installs for the drawing
// port when it loads.
const FontStateReaderI* FontStateReader();

}  // namespace dsq

#endif
