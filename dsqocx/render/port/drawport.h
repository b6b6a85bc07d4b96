// The drawing port: the one interface through which page objects draw on
// screens, printers and metafiles. DrawStateC is the device-independent
// drawing state; DrawPortI adds the cached device state, the deferred
// selection of resources, the saved-state stack, the scratch buffer, the
// page-to-device arithmetic and the helpers built on its virtual operations.
//
// Page values are 16.16 points, rectangles {x, y, width, height} (Box);
// device values are whole pixels, rectangles {left, top, right, bottom}
// (Extent) and points Point. Resources (font, pen and fill states) belong to
// the document; the port only refers to them.
#ifndef DSQ_RENDER_PORT_DRAWPORT_H
#define DSQ_RENDER_PORT_DRAWPORT_H

#include <cstdint>
#include <span>
#include <vector>

#include "core/fixed.h"
#include "core/geometry.h"
#include "core/memblock.h"
#include "core/model/objectroot.h"
#include "core/rgbcolor.h"
#include "win/types.h"

namespace afx {
class Dc;
}

namespace dsq {

class BitmapBufferI;
class BitmapC;
class BlendObjectC;
class DrawPortI;
class FillResourceC;
class FontMetricsC;
class FontStateC;
class PathObjectC;
class PenResourceC;
class RegionObjectC;
class SegmentObjectI;
struct DriverRecord;

enum class DrawPortKind : int32_t {
    Screen = 5464,    // a window or screen device
    Printer = 1434,   // a printer page
    Metafile = 9494,  // an enhanced-metafile recording (clipboard copy)
};

// The process-wide printing flag: 1 when the last port constructed is a
// printer port, else 0. The text engine reads it to resolve document fonts.
int32_t PrintingFlag();

// The colour the device cannot be known to have: the next colour request
// always reaches the device.
inline constexpr RgbColor kUnknownColour{254, 255, 255};
// The value of the mode codes that are not known to the device.
inline constexpr int32_t kUnknownCode = -2;
// Raster-operation codes: copy, and exclusive-or feedback.
inline constexpr int32_t kRasterCopy = 23;
inline constexpr int32_t kRasterXor = 20;
// Stock brushes and pens (slots 64, 66), and the colour brush or pen kind.
inline constexpr int32_t kStockBlack = 0;
inline constexpr int32_t kStockWhite = 1;
inline constexpr int32_t kStockHollow = 2;
inline constexpr int32_t kColourKind = 3;

// A width and a height in page units.
struct FixedSize {
    Fixed width;
    Fixed height;
    friend bool operator==(const FixedSize&, const FixedSize&) = default;
};

// What the port reads of the font states it is given: their class comes with
// the font services, whose module installs the one process-wide reader
// (SetFontStateReader) before any port meets a font state.
class FontStateReaderI {
  public:
    // The state's size in 16.16 points.
    virtual Fixed GetSize(const FontStateC& state) const = 0;
    // The character-set code of the state's descriptor.
    virtual int32_t GetCharSetCode(const FontStateC& state) const = 0;
    // A new empty metrics object, owned by the caller and given back to
    // DeleteMetrics.
    virtual FontMetricsC* NewMetrics() const = 0;
    virtual void DeleteMetrics(FontMetricsC* metrics) const = 0;
    // Fills the metrics of the state's font.
    virtual void GetMetrics(const FontStateC& state, FontMetricsC& metrics) const = 0;
    // The device font of the state for the device-context object and the
    // placement, left selected in it; the caller owns the handle. The
    // default makes none (null) and selects nothing.
    virtual win::HFONT RealizeFont(const FontStateC& state, afx::Dc& dc,
                                   const PortPlacement& placement) const;
    // The state's angle (16.16 degrees) and flags; the defaults answer 0.
    virtual Fixed GetAngle(const FontStateC& state) const;
    virtual int32_t GetFlags(const FontStateC& state) const;
    // A temporary state with the same descriptor, sizes and horizontal
    // scale at angle 0, given back to DeleteState; the default makes none.
    virtual FontStateC* NewUprightState(const FontStateC& state) const;
    virtual void DeleteState(FontStateC* state) const;

  protected:
    ~FontStateReaderI() = default;
};

// Installs the reader (not owned; null removes it) and answers the one it
// replaces.
const FontStateReaderI* SetFontStateReader(const FontStateReaderI* reader);
const FontStateReaderI* GetFontStateReader();

// The drawing state; every saved state is one more of these.
class DrawStateC : public ObjectC {
  public:
    // Re-applies this saved state to the port: colours through their
    // updates, mode codes that differ (slots 68, 67, 69, 70, 71), text
    // visibility, the font state (SetFontState, not deferred), then the line
    // and the fill (their state, or the colour or stock pen and brush).
    void ApplyTo(DrawPortI& port) const;

    PortPlacement placement{0, 0, 1, 1, kFixedOne};
    DrawPortKind kind = DrawPortKind::Screen;
    FontStateC* fontState = nullptr;
    // Null while a stock or colour pen is in use.
    PenResourceC* lineState = nullptr;
    // Null while a stock or colour brush is in use.
    FillResourceC* fillState = nullptr;
    RgbColor textColour = kUnknownColour;
    RgbColor backgroundColour = kUnknownColour;
    // 11 to 26 (slot 68).
    int32_t rasterOp = kUnknownCode;
    Fixed miterLimit = kUnknownCode;
    // 456 winding, any other value alternate.
    int32_t fillMode = kUnknownCode;
    // 64 butt, 65 round, 66 square.
    int32_t lineCap = kUnknownCode;
    // 32 miter, 33 round, 34 bevel.
    int32_t lineJoin = kUnknownCode;
    // A stock brush or pen (kStockBlack, kStockWhite, kStockHollow) or
    // kColourKind.
    int32_t brushKind = kStockWhite;
    int32_t penKind = kStockBlack;
    RgbColor fillColour{0, 0, 0};
    RgbColor lineColour{0, 0, 0};
    // The last colour brush was selected with approximation.
    int32_t brushApproximation = 0;
    // Font sizes at or below it are greeked.
    Fixed greekSize = 0;
    // 0 suppresses the text drawing of slots 40 and 41.
    int32_t textVisible = 1;

  private:
    // Gives the port this state's code through the slot when the port's
    // differs.
    void applyCode(DrawPortI& port, int32_t DrawStateC::*code,
                   void (DrawPortI::*slot)(int32_t)) const;
};

class DrawPortI : public DrawStateC {
  public:
    // Origin (0, 0), both scales the raw value 1, no resources, nothing
    // selected, font size 0x7FFFFFFF; sets the process-wide printing flag
    // from the kind. Implementations attach their device and then call
    // ResetState.
    DrawPortI(DrawPortKind kind, Fixed greekSize);
    // Deletes the metrics; the resources stay the document's.
    ~DrawPortI() override;
    DrawPortI(const DrawPortI&) = delete;
    DrawPortI& operator=(const DrawPortI&) = delete;

    // Slots 1 to 6 are ObjectC's defaults: ports are never read, written
    // or compared.

    // 7: raster operation 20 when on, 23 when off; slot 68 only when the
    // code changes.
    virtual void SetXorMode(bool on);
    // 8: outlined with the line state, filled with the fill state.
    virtual void DrawRect(const Box& rect) = 0;
    // 9: the same in device coordinates.
    virtual void DrawDeviceRect(const Extent& rect) = 0;
    // 10: solid fill; the device approximates the colour unless exact.
    virtual void FillRectWithColour(const Box& rect, RgbColor colour, bool exact) = 0;
    // 11: fill with the current fill state.
    virtual void FillDeviceArea(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // 12: 0 button face, 1 button shadow, 2 button highlight, any other
    // button text.
    virtual const RgbColor* GetSystemColour(int32_t index) = 0;
    // 13: {0, 0, 72.0 / x dpi, 72.0 / y dpi, 1.0}.
    virtual void SetPlacementFromResolution() = 0;
    // 14: installs a placement; the page clip rectangle follows.
    virtual void SetPlacement(const PortPlacement& placement) = 0;
    // 15 to 17: narrow the newest clip level.
    virtual void IntersectClipRect(const Box& rect) = 0;
    virtual void ClipToRegion(RegionObjectC& region) = 0;
    virtual void ClipToPath(PathObjectC& path) = 0;
    // 18, 19: open and drop a clip level.
    virtual void SaveClip() = 0;
    virtual void RestoreClip() = 0;
    // 20: slot 19 then slot 18.
    virtual void ResetClip();
    // 21: the newest level becomes the rectangle within its parent's.
    virtual void SetClipRect(const Box& rect) = 0;
    // 22: excludes a rectangle from the device clip at once.
    virtual void ExcludeClipRect(const Box& rect) = 0;
    // 23: slot 18, then a copy of the drawing state on the stack.
    virtual void SaveState();
    // 24: the newest saved state re-applied and dropped, then slot 19;
    // nothing at all with no saved state.
    virtual void RestoreState();
    // 25: a line with the line state.
    virtual void DrawLine(const Point& from, const Point& to) = 0;
    // 26: an open polyline; bounds (or null) enclose the object.
    virtual void DrawPolyline(const Point* points, int32_t count, const Box* bounds) = 0;
    // 27: the polyline through the device points the object lists
    // (GetPathDevicePoints).
    virtual void DrawPathOutline(SegmentObjectI& object, const Box* bounds) = 0;
    // 28: a curve chain at once; every port answers false, so chains are
    // drawn curve by curve.
    virtual bool DrawCurveChain(SegmentObjectI& chain, const Box* bounds);
    // 29: the arc of the ellipse in box from start to end.
    virtual void DrawArc(const Box& box, const Point& start, const Point& end) = 0;
    // 30: corner is the width and height of the corner ellipse.
    virtual void DrawRoundRect(const Box& rect, const Point& corner) = 0;
    // 31: closed and filled.
    virtual void DrawPolygon(const Point* points, int32_t count, const Box* bounds) = 0;
    // 32: filled whole, outlined only between the break vertices listed
    // (increasing indices); without breaks it is slot 31.
    virtual void DrawPolygonWithBreaks(const Point* points, int32_t count, const uint16_t* breaks,
                                       int32_t breakCount, const Box* bounds) = 0;
    // 33 to 35.
    virtual void DrawEllipse(const Box& rect) = 0;
    virtual void DrawPie(const Box& box, const Point& start, const Point& end) = 0;
    virtual void DrawChord(const Box& box, const Point& start, const Point& end) = 0;
    // 36: all sub-paths filled and outlined as one poly-polygon.
    virtual void DrawPath(PathObjectC& path, const Box* bounds) = 0;
    // 37: solid fill, origin and size converted (greeked text, highlights).
    virtual void FillAreaWithColour(const Box& rect, RgbColor colour, bool exact) = 0;
    // 38: a region object filled with the fill state.
    virtual void PaintRegion(RegionObjectC& region, const Box* bounds) = 0;
    // 39: the width of a run in the current font, fitted to targetWidth
    // unless it is -1; positions (when not null) receive each byte's start.
    virtual Fixed MeasureText(const char* text, int32_t length, Fixed targetWidth,
                              Fixed wordSpacing, Fixed charSpacing, Fixed* positions) = 0;
    // 40: a run at given per-byte offsets from the origin.
    virtual void DrawTextPositioned(const Point& origin, const char* text, int32_t length,
                                    const Fixed* positions, Fixed endPosition, const Box* clip,
                                    int32_t options) = 0;
    // 41: a run, justified to targetWidth unless it is -1.
    virtual void DrawText(const Point& origin, const char* text, int32_t length, Fixed targetWidth,
                          Fixed wordSpacing, Fixed charSpacing, const Box* clip,
                          int32_t options) = 0;
    // 42: width and height of a run in page units.
    virtual void GetTextExtent(const char* text, int32_t length, FixedSize& size) = 0;
    // 43: the device raster operation of an image transfer mode.
    virtual int32_t PrepareImageTransfer(int32_t mode) = 0;
    // 44: a source rectangle of the bitmap (pixels) into a page rectangle.
    virtual void DrawImage(BitmapC& bitmap, const Extent* visible, const Extent& source,
                           const Box& destination, int32_t mode) = 0;
    // 45: a copy suited to the device, owned by the caller, or null when
    // none is needed (the default).
    virtual BitmapC* ConvertImage(BitmapBufferI& buffer);
    // 46: whether callers should call slot 45 first (default false).
    virtual bool NeedsImageConversion();
    // 47: copies a device-dependent bitmap.
    virtual void BlitBitmap(win::HBITMAP bitmap, const Extent& destination,
                            const Point& source) = 0;
    // 48, 49: invert device pixels.
    virtual void InvertRect(const Box& rect) = 0;
    virtual void InvertRegion(RegionObjectC& region) = 0;
    // 50 to 53: colour highlights combined by AND and OR, and whether the
    // device takes them.
    virtual void AndRectWithColour(const Box& rect, const RgbColor* colour) = 0;
    virtual bool CanAndWithColour() = 0;
    virtual void OrRectWithColour(const Box& rect, const RgbColor* colour) = 0;
    virtual bool CanOrWithColour() = 0;
    // 54: copies pixels from another port.
    virtual void CopyFromPort(DrawPortI& source, const Box& sourceRect,
                              const Point& destination) = 0;
    // 55: a hook without behaviour on every port.
    virtual void Hook() = 0;
    // 56 to 58: the private escape to the format's own printer driver.
    virtual int32_t DriverAccepts(int32_t recordType) = 0;
    virtual int32_t QueryDriverEscape() = 0;
    virtual int16_t CallDriverEscape(DriverRecord& record) = 0;
    // 59: makes the pending clip effective (default nothing).
    virtual void ApplyClip();
    // 60 to 62: realise and select the font, fill and line states.
    virtual void SelectFont() = 0;
    virtual void SelectFill() = 0;
    virtual void SelectLine() = 0;
    // 63 to 66: colour and stock brushes and pens.
    virtual void SelectColourBrush(const RgbColor* colour, bool approximate) = 0;
    virtual void SelectStockBrush(int32_t kind) = 0;
    virtual void SelectColourPen(const RgbColor* colour) = 0;
    virtual void SelectStockPen(int32_t kind) = 0;
    // 67 to 73: mode codes and colours to the device; the callers keep the
    // fields.
    virtual void SetFillMode(int32_t code) = 0;
    virtual void SetRasterOp(int32_t code) = 0;
    virtual void SetMiterLimit(Fixed limit) = 0;
    virtual void SetLineJoin(int32_t code) = 0;
    virtual void SetLineCap(int32_t code) = 0;
    virtual void SetTextColour(RgbColor colour) = 0;
    virtual void SetBackgroundColour(RgbColor colour) = 0;

    // Resources. Each answers the state it replaces. Page objects pass defer
    // set: the resource reaches the device at the first drawing that needs
    // it.

    // Makes the state (not null) current with its size and character set
    // (through the font-state reader); see SetFontValues.
    FontStateC* SetFontState(FontStateC* state, bool defer);
    // What SetFontState does with the values it reads: the font size, the
    // double-byte flag (code & 0xFF00 is 0x400), the cached metrics
    // dropped; a size at or below the greeking size stops there, else the
    // font is to be selected again and, unless deferred, is (slot 60).
    FontStateC* SetFontValues(FontStateC* state, Fixed size, int32_t charSetCode, bool defer);
    // Clears fill selected and stores the resource; slot 61 unless deferred
    // or null.
    FillResourceC* SetFillState(FillResourceC* fill, bool defer);
    // The same for the line state and slot 62.
    PenResourceC* SetLineState(PenResourceC* line, bool defer);
    void SetGreekSize(Fixed size) { greekSize = size; }
    // The current fill resource; null while a stock or colour brush is in use.
    FillResourceC* GetFillState() const { return fillState; }
    // The metrics of the current font, made on the first call and filled
    // again at every call; owned by the port until the font state changes.
    FontMetricsC& GetFontMetrics();

    // Colours: the device is asked only when the colour differs in a byte.
    // Each answers the colour it replaces.
    RgbColor UpdateTextColor(RgbColor colour);
    RgbColor UpdateBkColor(RgbColor colour);

    // Fills through slot 11: a device rectangle as it is; a page rectangle
    // edge by edge, at least one pixel wide and high; a page rectangle by
    // origin and rounded size, at least one pixel each.
    void FillDeviceRect(const Extent& rect);
    void FillPageRect(const Box& rect);
    void FillPageRectBySize(const Box& rect);

    // Page to device: Round(FixedDiv(page, scale)) + origin per axis, halves
    // away from zero; rectangles edge by edge. Device to page: (device -
    // origin) * scale per axis, held to the 32-bit range.
    int32_t PageToDeviceX(Fixed x) const;
    int32_t PageToDeviceY(Fixed y) const;
    Point PageToDevicePoint(const Point& page) const;
    Extent PageToDeviceRect(const Box& page) const;
    Fixed DeviceToPageX(int32_t x) const;
    Fixed DeviceToPageY(int32_t y) const;
    Box DeviceToPageRect(const Extent& device) const;

    // The device points an outline object lists through the placement, as
    // a block of the scratch buffer (the caller releases it) and their
    // count. Defined with the outline objects' classes.
    Point* GetPathDevicePoints(SegmentObjectI& object, int32_t& count, const Box& clip);
    // What GetPathDevicePoints does with the object's list of 32-bit
    // values: half their number is the count, the points are copied into a
    // scratch block.
    Point* CopyDevicePoints(std::span<const int32_t> values, int32_t& count);

    // Draws the blend's bands, nothing when it has no parameters. Defined
    // with BlendObjectC.
    void DrawBlend(BlendObjectC& blend);
    // The bands of a blend: from the start rectangle and colour to the end
    // ones in min(stepCount, device movement + 1) steps, at least 2, each
    // through slot 10 with exact set.
    void DrawBlendBands(int32_t stepCount, const Box& start, const Box& end, RgbColor startColour,
                        RgbColor endColour);

    // The device half of the state from scratch: colours unknown and then
    // black text on white, copy mode, white stock brush, black stock pen,
    // no line or fill state, other codes unknown, text visible. Font
    // state, placement, kind and greeking size stay.
    void ResetState();

    // The device's clip bounds, kept by the implementation.
    Extent deviceClip{0, 0, 0, 0};
    // The same in page units; page objects skip what lies wholly outside.
    Box pageClip{0, 0, 0, 0};
    // 0: still to be selected (slots 60, 61, 62).
    int32_t fontSelected = 0;
    int32_t fillSelected = 0;
    int32_t lineSelected = 0;
    // Owned; null until GetFontMetrics, dropped when the font state changes.
    FontMetricsC* fontMetrics = nullptr;
    // The current font state's size; 0x7FFFFFFF before the first.
    Fixed fontSize = kFixedMax;
    int32_t doubleByteFont = 0;
    // Point lists, advances and positions.
    ScratchBufferC scratch;
    // Newest last.
    std::vector<DrawStateC> savedStates;

  private:
    void dropMetrics();
};

// The page rectangle {left, top, right - left, bottom - top}.
Box RectFromCorners(Fixed left, Fixed top, Fixed right, Fixed bottom);

}  // namespace dsq

#endif
