// Mode resources: drawing-mode codes (fill rule, clip levels, text
// visibility, raster operation, line join and cap), the miter limit, and
// the transform resource, which is kept and compared but draws nothing.
#ifndef DSQ_CORE_OBJECTS_GRAPHICSTATE_MODES_H
#define DSQ_CORE_OBJECTS_GRAPHICSTATE_MODES_H

#include <cstdint>

#include "core/objects/graphicstate/graphicstate.h"

namespace dsq {

// Drawing-mode codes.
inline constexpr uint32_t kModeWinding = 0;
inline constexpr uint32_t kModeAlternate = 1;
inline constexpr uint32_t kModeSaveClip = 3;
inline constexpr uint32_t kModeRestoreClip = 4;
inline constexpr uint32_t kModeResetClip = 5;
inline constexpr uint32_t kModeTextHidden = 6;
inline constexpr uint32_t kModeTextShown = 7;
// 11 to 26: raster operations 1 to 16 (code - 10).
inline constexpr uint32_t kModeFirstRasterOp = 11;
inline constexpr uint32_t kModeLastRasterOp = 26;
// 32 to 34: line join miter, round, bevel; 64 to 66: line cap butt, round,
// square.
inline constexpr uint32_t kModeFirstJoin = 32;
inline constexpr uint32_t kModeLastJoin = 34;
inline constexpr uint32_t kModeFirstCap = 64;
inline constexpr uint32_t kModeLastCap = 66;

// The port's fill-mode codes: winding, and the page's code for alternate.
inline constexpr int32_t kFillModeWinding = 0x1C8;
inline constexpr int32_t kFillModeAlternate = 0x21C5;

class DrawModeResourceC : public GraphicStateI {
  public:
    DrawModeResourceC();

    // The code as one byte.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The codes equal.
    bool IsEqual(const ObjectC& other) const override;
    // A private copy.
    ObjectC* Clone() const override;
    // The fill rule, raster operation, line join and cap reach the port
    // only when they differ from its cached code, which then takes the new
    // one; codes 3 to 7 act every time; other codes do nothing.
    void Draw(DrawPortI& port) override;

    uint32_t mode = kModeWinding;
};

// Miter kinds: 0 sets the limit; other kinds do nothing.
inline constexpr uint32_t kMiterLimitKind = 0;

class MiterResourceC : public GraphicStateI {
  public:
    MiterResourceC();

    // u8 kind, i32 limit (16.16 page units), i32 third value: 9 bytes.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // Kind, limit and third value equal.
    bool IsEqual(const ObjectC& other) const override;
    // A private copy.
    ObjectC* Clone() const override;
    // Kind 0: SetMiterLimit when the port's cached limit differs, which then
    // takes it.
    void Draw(DrawPortI& port) override;

    uint32_t kind = kMiterLimitKind;
    Fixed limit = 0;
    // Kept and compared; nothing draws with it.
    int32_t thirdValue = 0;
};

class TransformResourceC : public GraphicStateI {
  public:
    // The identity.
    TransformResourceC();

    // i32 a, b, c, d, tx, ty (16.16): 24 bytes.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The six coefficients equal.
    bool IsEqual(const ObjectC& other) const override;
    // A private copy.
    ObjectC* Clone() const override;
    // Draws nothing.

    TransformC transform;
};

}  // namespace dsq

#endif
