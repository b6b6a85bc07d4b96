// The GDI drawing port: the drawing port over a device context of the
// framework (an output DC for drawing, an attribute DC for questions) on
// screens, printers and metafiles. This part holds construction, the
// device set-up and placement, the system colours, palette mode, the lazy
// nested clip levels and the device half of the drawing state; the drawing
// operations come with the shapes, text and images.
#ifndef DSQ_RENDER_PORT_GDIPORT_H
#define DSQ_RENDER_PORT_GDIPORT_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/objects/path.h"
#include "render/port/drawport.h"
#include "win/types.h"

namespace afx {
class ClientDc;
}

namespace dsq {

class ColorTableC;

// The common part of two device rectangles; when they do not meet, right
// is below left or bottom below top.
inline Extent IntersectExtents(const Extent& a, const Extent& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
inline bool IsEmptyExtent(const Extent& e) {
    return e.right <= e.left || e.bottom <= e.top;
}

// One clip level: its paths (with the device fill mode each was added
// under), its region objects and the bound of all of them. Paths and
// region objects are the document's; they must outlive the level.
struct ClipRecord {
    std::vector<PathObjectC*> clipPaths;
    std::vector<int32_t> fillModes;
    std::vector<RegionObjectC*> clipRegions;
    int32_t hasRect = 0;
    Extent rect{0, 0, 0, 0};
    ClipRecord* parent = nullptr;
};

// The process-wide system colours: 0 button face, 1 button shadow, 2 button
// highlight, 3 button text, read once from the window layer.
const RgbColor* SystemColour(int32_t index);
// Reads face, shadow and highlight (the text engine's start-up) and the
// button text (the port's); both run once when the module loads.
void CaptureButtonColours();
void CaptureButtonTextColour();

// Gives a block of the scratch buffer back when the scope ends.
class ScratchHold {
  public:
    ScratchHold(ScratchBufferC& buffer, void* block) : buffer_(buffer), block_(block) {}
    ~ScratchHold() { buffer_.Release(block_); }
    ScratchHold(const ScratchHold&) = delete;
    ScratchHold& operator=(const ScratchHold&) = delete;

  private:
    ScratchBufferC& buffer_;
    void* block_;
};

class GdiDrawPortC : public DrawPortI {
  public:
    // A port on the DC object (not owned) with a placement; align asks for
    // pattern brushes aligned to the page origin plus the offsets.
    GdiDrawPortC(afx::Dc* dc, const PortPlacement& placement, DrawPortKind kind, Fixed greekSize,
                 bool align, int32_t offsetX, int32_t offsetY);
    // The window port of a pane's window: a screen port on a client-area DC
    // of its own, brush origin aligned to the client origin's screen
    // position; the placement is provisional until slot 14.
    explicit GdiDrawPortC(win::HWND window);
    ~GdiDrawPortC() override;

    // Palette mode with the table (not owned; null ends it); the palette is
    // realised again at the next need.
    void SetPalette(ColorTableC* table, bool background);

    const RgbColor* GetSystemColour(int32_t index) override;
    void SetPlacementFromResolution() override;
    void SetPlacement(const PortPlacement& placement) override;

    void IntersectClipRect(const Box& rect) override;
    void ClipToRegion(RegionObjectC& region) override;
    void ClipToPath(PathObjectC& path) override;
    void SaveClip() override;
    void RestoreClip() override;
    void SetClipRect(const Box& rect) override;
    void ExcludeClipRect(const Box& rect) override;
    void ApplyClip() override;

    void DrawLine(const Point& from, const Point& to) override;

    // Shapes and colour fills (gdishapes.cpp).
    void DrawRect(const Box& rect) override;
    void DrawDeviceRect(const Extent& rect) override;
    void FillRectWithColour(const Box& rect, RgbColor colour, bool exact) override;
    void FillDeviceArea(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void DrawArc(const Box& box, const Point& start, const Point& end) override;
    void DrawRoundRect(const Box& rect, const Point& corner) override;
    void DrawEllipse(const Box& rect) override;
    void DrawPie(const Box& box, const Point& start, const Point& end) override;

    // The private escape to the format's own printer driver (driverescape.cpp
    // in print/).
    int32_t DriverAccepts(int32_t recordType) override;
    int32_t QueryDriverEscape() override;
    int16_t CallDriverEscape(DriverRecord& record) override;
    void DrawChord(const Box& box, const Point& start, const Point& end) override;
    void FillAreaWithColour(const Box& rect, RgbColor colour, bool exact) override;

    // Point shapes, paths and regions (gdipolys.cpp).
    void DrawPolyline(const Point* points, int32_t count, const Box* bounds) override;
    void DrawPathOutline(SegmentObjectI& object, const Box* bounds) override;
    void DrawPolygon(const Point* points, int32_t count, const Box* bounds) override;
    void DrawPolygonWithBreaks(const Point* points, int32_t count, const uint16_t* breaks,
                               int32_t breakCount, const Box* bounds) override;
    void DrawPath(PathObjectC& path, const Box* bounds) override;
    void PaintRegion(RegionObjectC& region, const Box* bounds) override;
    // Strokes the sub-paths as open polylines; an empty list is filled
    // from the path first.
    void StrokePolygons(PathObjectC& path, const Box* bounds, DevicePolygonList& list);

    // Text (gditext.cpp).
    Fixed MeasureText(const char* text, int32_t length, Fixed targetWidth, Fixed wordSpacing,
                      Fixed charSpacing, Fixed* positions) override;
    void DrawTextPositioned(const Point& origin, const char* text, int32_t length,
                            const Fixed* positions, Fixed endPosition, const Box* clip,
                            int32_t options) override;
    void DrawText(const Point& origin, const char* text, int32_t length, Fixed targetWidth,
                  Fixed wordSpacing, Fixed charSpacing, const Box* clip, int32_t options) override;
    void GetTextExtent(const char* text, int32_t length, FixedSize& size) override;
    // The run's width in device pixels, measured upright.
    int32_t MeasureRun(const char* text, int32_t length);
    void EnsureCharWidths();
    // Advances of the run's bytes with extra pixels, word and character
    // spacing spread as justification wants.
    void ComputeAdvances(const char* text, int32_t length, int32_t spaces, int32_t extra,
                         int32_t wordSpacing, int32_t charSpacing, win::INT* advances);

    // Images, copies and highlights (gdiimage.cpp).
    int32_t PrepareImageTransfer(int32_t mode) override;
    void DrawImage(BitmapC& bitmap, const Extent* visible, const Extent& source,
                   const Box& destination, int32_t mode) override;
    BitmapC* ConvertImage(BitmapBufferI& buffer) override;
    bool NeedsImageConversion() override;
    void BlitBitmap(win::HBITMAP bitmap, const Extent& destination, const Point& source) override;
    void InvertRect(const Box& rect) override;
    void InvertRegion(RegionObjectC& region) override;
    void AndRectWithColour(const Box& rect, const RgbColor* colour) override;
    bool CanAndWithColour() override;
    void OrRectWithColour(const Box& rect, const RgbColor* colour) override;
    bool CanOrWithColour() override;
    void CopyFromPort(DrawPortI& source, const Box& sourceRect, const Point& destination) override;

    void SelectFont() override;
    void SelectFill() override;
    void SelectLine() override;
    void SelectColourBrush(const RgbColor* colour, bool approximate) override;
    void SelectStockBrush(int32_t kind) override;
    void SelectColourPen(const RgbColor* colour) override;
    void SelectStockPen(int32_t kind) override;
    void SetFillMode(int32_t code) override;
    void SetRasterOp(int32_t code) override;
    void SetMiterLimit(Fixed limit) override;
    void SetLineJoin(int32_t code) override;
    void SetLineCap(int32_t code) override;
    void SetTextColour(RgbColor colour) override;
    void SetBackgroundColour(RgbColor colour) override;

    // What every drawing operation runs first: the clip brought in step
    // and applied.
    void Prologue();
    // A screen port without a visible pen whose fill is solid, or a
    // pattern without set bits, outlines its polygons in the fill colour.
    bool FillNeedsOutline() const;
    // A one-pixel pen of the fill colour; nothing when it is selected.
    void SelectFillOutlinePen();

    // Helpers of the clip and the shapes.
    bool RegionFromBands(const RegionObjectC& region, win::HRGN out);
    bool RegionFromPath(const PathObjectC& path, win::HRGN out, const Box* rect);
    void BuildClipRegion(win::HRGN region);
    void RestoreDeviceState();
    void ReselectObjects();
    // Packs the lists, each closed, into scratch blocks (points, counts)
    // that the caller releases; answers the number of lists.
    int32_t GatherPolygons(const DevicePolygonList& lists, win::POINT*& points, win::INT*& counts);
    // Selects and realises the colour table's palette unless done since the
    // last device reset.
    void RealisePalette();
    // A colour for the device: palette-relative in palette mode when asked.
    win::COLORREF DeviceColour(RgbColor colour, bool relative) const;

    afx::Dc* dc = nullptr;
    std::unique_ptr<afx::ClientDc> ownDc;
    win::HFONT font;
    win::HBRUSH brush;
    win::HPEN pen;
    win::HBITMAP patternBitmap;
    int32_t pageClipInStep = 0;
    int32_t clipApplied = 0;
    win::HDC displayContext;
    int32_t alignBrushOrigin = 0;
    int32_t brushOriginOffsetX = 0;
    int32_t brushOriginOffsetY = 0;
    int32_t stockBrush = 0;
    int32_t charWidthsValid = 0;
    std::unique_ptr<std::array<int32_t, 256>> charWidths;
    int32_t overhang = 0;
    win::HBRUSH lightGreyBrush;
    int32_t paletteRealised = 0;
    int32_t paletteInBackground = 0;
    ColorTableC* colourTable = nullptr;
    int32_t fillOutlinePen = 0;
    win::COLORREF fillOutlineColour = 0;
    int32_t colourOrAllowed = 0;
    int32_t colourAndAllowed = 0;
    int32_t escapeAsked = 0;
    int32_t escapeAnswered = 0;
    // Newest last; the first is never dropped.
    std::vector<std::unique_ptr<ClipRecord>> clipRecords;
    // The stock pen and brush of slots 64 and 66 while no made one is
    // selected, so that a device reset selects them again.
    win::HGDIOBJ stockPenObject;
    win::HGDIOBJ stockBrushObject;
    // How many clip regions were built and selected (tests).
    int32_t clipBuilds = 0;
    // How many fonts, pens and brushes the port made (tests).
    int32_t fontsMade = 0;
    int32_t pensMade = 0;
    int32_t brushesMade = 0;

  protected:
    void Init(afx::Dc* dc, const PortPlacement& placement, bool align, int32_t offsetX,
              int32_t offsetY);
    void SetupDevice(afx::Dc* dc);

  private:
    ClipRecord& newest() { return *clipRecords.back(); }
    void pushRecord(const Extent* rect);
    void narrowNewest(const Extent& rect);
    // The device clip box and the page clip rectangle from the DC.
    void readClipBox();
    void syncClip();
    Extent pathDeviceBounds(const PathObjectC& path) const;
    void alignBrush(win::HBRUSH made);
    void selectBrush(win::HBRUSH made);
    void selectPen(win::HPEN made);
    void deselectObjects();
    void sendLineEscape(int escape, int32_t value);
    // The pattern and hatch brackets around a fill.
    RgbColor openBrackets(bool& pattern, bool& hatch);
    void closeBrackets(bool pattern, bool hatch, RgbColor kept);
    template <typename Call>
    void drawShape(Call call);
    // Arc, Pie or Chord of the box from the start radial to the end radial.
    void radialShape(win::BOOL (afx::Dc::*call)(int, int, int, int, int, int, int, int),
                     const Box& box, const Point& start, const Point& end);
    // Slot 10 and 37 after the area is known.
    void fillWithColour(const Box& rect, RgbColor colour, bool exact, bool bySize);
    // Draws one pixel when the bounds are no larger than one; answers
    // whether it did.
    bool onePixel(const Box* bounds, const RgbColor* colour);
    // Device points of the page points in the scratch buffer, repeated
    // ones dropped unless all are kept.
    win::POINT* convertPoints(const Point* points, int32_t count, bool keepAll, int32_t& kept);
    void colourHighlight(const Box& rect, const RgbColor& colour, win::DWORD rop);
};

}  // namespace dsq

#endif
