// The calls of the layer as a recording DC (a metafile DC) receives them.
// Every exported call that draws on a DC or changes its state has one
// dispatch point (onDc, gdi_internal.h) where a DC with a recorder hands the
// call over: drawing calls are then recorded instead of drawn (a recording
// DC has no surface), state calls are recorded and applied to the DC as
// well, so that its getters and mapping answer as on any DC.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace win::gdi {

struct Dc;

enum class GdiCall : uint16_t {
    // State.
    SaveDC,             // ()
    RestoreDC,          // (level)
    SetROP2,            // (mode)
    SetPolyFillMode,    // (mode)
    SetBrushOrgEx,      // (x, y)
    SetTextAlign,       // (align)
    SetBkMode,          // (mode)
    SetBkColor,         // (colour)
    SetTextColor,       // (colour)
    SetStretchBltMode,  // (mode)
    SetMapMode,         // (mode)
    SetWindowOrgEx,     // (x, y)
    SetViewportOrgEx,   // (x, y)
    SetWindowExtEx,     // (x, y)
    SetViewportExtEx,   // (x, y)
    MoveToEx,           // (x, y)
    SelectObject,       // (handle value)
    SelectPalette,      // (handle value, force background)
    RealizePalette,     // ()
    SelectClipRgn,      // (region handle value or 0)
    IntersectClipRect,  // (left, top, right, bottom)
    ExcludeClipRect,    // (left, top, right, bottom)
    // Drawing.
    LineTo,             // (x, y)
    Polyline,           // (count), data 0: the POINTs
    Polygon,            // (count), data 0: the POINTs
    PolyPolygon,        // (polygons), data 0: the POINTs, data 1: the INT counts
    Rectangle,          // (left, top, right, bottom)
    RoundRect,          // (left, top, right, bottom, width, height)
    Ellipse,            // (left, top, right, bottom)
    Arc,                // (left, top, right, bottom, xStart, yStart, xEnd, yEnd)
    Pie,                // (as Arc)
    Chord,              // (as Arc)
    FillRect,           // (left, top, right, bottom, brush handle value)
    InvertRect,         // (left, top, right, bottom)
    DrawFocusRect,      // (left, top, right, bottom)
    PatBlt,             // (x, y, w, h, rop)
    SetPixel,           // (x, y, colour)
    PaintRgn,           // (region handle value)
    InvertRgn,          // (region handle value)
    BitBlt,             // (x, y, w, h, source DC value or 0, x1, y1, rop)
    StretchBlt,         // (x, y, w, h, source DC value or 0, x1, y1, w1, h1, rop)
    StretchDIBits,      // (xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, colorUse, rop),
                        // data 0: header and colour table, data 1: the pixels
    SetDIBitsToDevice,  // (xDest, yDest, w, h, xSrc, ySrc, start, lines, colorUse), data as above
    Escape,             // (escape, in size, out size), data 0: the input
    TextOutA,           // (x, y, count), data 0: the bytes
    ExtTextOutA,        // (x, y, options, has rect, left, top, right, bottom, count),
                        // data 0: the bytes, data 1: the INT advances or none
    TabbedTextOutA,     // (x, y, count, stops, tab origin), data 0: the bytes, data 1: the stops
    DrawTextA,          // (left, top, right, bottom, format, count), data 0: the bytes
};

// One call: its arguments in the order listed above (handles as their
// values) and up to two blocks of the bytes it points to.
class Call {
  public:
    Call(GdiCall id, std::initializer_list<int32_t> args, std::span<const uint8_t> data0 = {},
         std::span<const uint8_t> data1 = {})
        : id_(id),
          count_(args.size() < args_.size() ? args.size() : args_.size()),
          data_{data0, data1} {
        size_t i = 0;
        for (int32_t a : args) {
            if (i == count_) break;
            args_[i++] = a;
        }
    }
    GdiCall id() const { return id_; }
    std::span<const int32_t> args() const { return {args_.data(), count_}; }
    std::span<const uint8_t> data(int i) const { return data_[i & 1]; }

  private:
    GdiCall id_;
    std::array<int32_t, 16> args_{};
    size_t count_;
    std::span<const uint8_t> data_[2];
};

// Bytes of a record for a call's data block.
template <class T>
std::span<const uint8_t> bytesOf(const T* p, size_t count) {
    return {reinterpret_cast<const uint8_t*>(p), p != nullptr ? count * sizeof(T) : 0};
}

// What a recording DC records with, under the GDI lock. A call reaches it
// before the DC checks what its handles name (SelectObject, SelectClipRgn,
// FillRect, PaintRgn, BitBlt's source): the recorder looks them up and
// refuses those that name nothing. False when the recording fails or is
// refused: the call then fails too.
class CallRecorder {
  public:
    virtual ~CallRecorder() = default;
    virtual bool record(Dc& dc, const Call& call) = 0;
};

}  // namespace win::gdi
