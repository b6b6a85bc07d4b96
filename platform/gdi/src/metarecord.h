// What metafiles hold: the operations a metafile DC records and a player
// plays back. The recorder turns the calls of a metafile DC into operations
// on objects of the metafile's own (made from the descriptions of the
// objects the calls name, in numbered slots: the lowest free one), so that
// a recording never names a handle; a sink keeps them (Windows Metafile
// Format records, or an enhanced metafile's list in memory).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gdi_internal.h"

namespace win::gdi {

enum class Op : uint8_t {
    // State, with the arguments of the calls of the same name (record.h).
    SaveDC,
    RestoreDC,
    SetROP2,
    SetPolyFillMode,
    SetBrushOrgEx,
    SetTextAlign,
    SetBkMode,
    SetBkColor,
    SetTextColor,
    SetStretchBltMode,
    SetMapMode,
    SetWindowOrgEx,
    SetViewportOrgEx,
    SetWindowExtEx,
    SetViewportExtEx,
    MoveToEx,
    SelectObject,   // (slot)
    SelectPalette,  // (slot, force background)
    RealizePalette,
    SelectClipRgn,  // (slot, or -1 for none)
    IntersectClipRect,
    ExcludeClipRect,
    // Only read from other programs' metafiles.
    OffsetWindowOrg,    // (dx, dy)
    OffsetViewportOrg,  // (dx, dy)
    ScaleWindowExt,     // (x num, x den, y num, y den)
    ScaleViewportExt,   // (x num, x den, y num, y den)
    // Drawing.
    LineTo,
    Polyline,     // data 0: the POINTs
    Polygon,      // data 0: the POINTs
    PolyPolygon,  // data 0: the POINTs, data 1: the INT counts
    Rectangle,
    RoundRect,
    Ellipse,
    Arc,
    Pie,
    Chord,
    PatBlt,
    SetPixel,
    PaintRgn,   // (slot)
    InvertRgn,  // (slot)
    FillRgn,    // (region slot, brush slot); only read
    StretchDIBits,
    SetDIBitsToDevice,
    Escape,      // (escape), data 0: the input
    TextOut,     // (x, y), data 0: the bytes
    ExtTextOut,  // (x, y, options, has rect, left, top, right, bottom), data 0: the
                 // bytes, data 1: the INT advances or none
    // Objects, each made in the lowest free slot.
    CreatePen,           // data 0: LOGPEN
    CreateBrush,         // (style, colour, hatch): BS_SOLID, BS_NULL or BS_HATCHED
    CreatePatternBrush,  // (style), data 0: DIB header and colour table, data 1: pixels;
                         // BS_PATTERN: a one-bit DIB is a monochrome pattern
    CreateFont,          // data 0: LOGFONTA
    CreateRegion,        // data 0: the RECTs
    CreatePalette,       // data 0: the PALETTEENTRYs
    CreateEmpty,         // a slot taken by an object that cannot be made
    DeleteObject,        // (slot)
};

// Whether an operation makes an object.
constexpr bool makesObject(Op op) {
    return op >= Op::CreatePen && op <= Op::CreateEmpty;
}

// One operation, its values as spans of bytes that live elsewhere.
struct OpView {
    Op op;
    std::span<const int32_t> args;
    std::span<const uint8_t> data0, data1;
    int32_t arg(size_t i) const { return i < args.size() ? args[i] : 0; }
};

// An operation that owns its values.
struct OwnedOp {
    explicit OwnedOp(const OpView& v);
    OpView view() const { return {op, std::span<const int32_t>(args.data(), count), data0, data1}; }
    Op op;
    uint8_t count;
    std::array<int32_t, 10> args;
    std::vector<uint8_t> data0, data1;
};

// Where a recording goes.
class MetaSink {
  public:
    virtual ~MetaSink() = default;
    // Keeps an operation; false when it cannot be kept (values outside what
    // the sink can hold), with nothing kept.
    virtual bool put(const OpView& op) = 0;
    // The sink's present end, and going back to it.
    virtual size_t mark() const = 0;
    virtual void rollback(size_t mark) = 0;
};

// The recorder of a metafile DC. Runs under the GDI lock.
class MetaRecorder final : public CallRecorder {
  public:
    explicit MetaRecorder(std::unique_ptr<MetaSink> sink);
    ~MetaRecorder() override;
    bool record(Dc& dc, const Call& call) override;

    MetaSink& sink() { return *sink_; }
    // The ExtTextOut (and, with a mark, the underline of DrawText's prefix
    // character) of a laid-out line; see recordTextLine.
    bool textLine(Dc& dc, const OpView& line, bool topLeft, const RECT* mark);
    // The most slots the recording's objects ever took at once.
    int objectSlots() const;

    struct Objects;

  private:
    bool translate(Dc& dc, const Call& call);
    std::unique_ptr<MetaSink> sink_;
    std::unique_ptr<Objects> objects_;
};

// The metafile DC's recorder, or null for another DC.
MetaRecorder* metaRecorderOf(Dc& dc);

struct TextLayout;  // textdraw.h
class RealFont;     // fontreal.h

// Records a line of text that a text call laid out on a metafile DC (tabs
// expanded, lines broken) as ExtTextOut of its bytes, the tabs as spaces,
// at the layout's advances: at the logical point (x, y) by the DC's text
// alignment, or with `topLeft` at the device point (x, y) by TA_TOP |
// TA_LEFT. True, and nothing done, for a DC that is not a metafile DC.
// Under the GDI lock.
bool recordTextLine(Dc& dc, RealFont& font, int x, int y, bool topLeft, UINT options,
                    const RECT* rect, const char* text, int count, const TextLayout& layout);

}  // namespace win::gdi
