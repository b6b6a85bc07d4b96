// A drawing port for tests: every slot appends its call to a log, with the
// page values as given and the device values as the port computes them.
// Drawing slots select a pending font, fill or line first (slots 60 to 62
// when the selected flag is 0), as a device port does, so the log shows what
// reaches a device. Slots that answer give configured values.
//
// Log lines read "<slot> <Name> <arguments>": page values in points as exact
// decimals ("12.5"), device values as whole numbers, page rectangles
// "{x y w h}->[l t r b]", page points "(x y)->(dx dy)", colours "rgb(r g b)";
// an outline (slot 27) lists the device points the object gives through
// GetPathDevicePoints: "device <count> (x y) ...".
#ifndef DSQ_RENDER_PORT_TESTSUPPORT_RECORDINGPORT_H
#define DSQ_RENDER_PORT_TESTSUPPORT_RECORDINGPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "render/port/drawport.h"

namespace dsq {

struct RecordedCall {
    int32_t slot;
    // "<slot> <Name> <arguments>".
    std::string text;
    // The object a slot was given (region, path, segment, bitmap, port,
    // driver record), or null.
    const void* object = nullptr;
};

// A 16.16 value as an exact decimal: "3", "-0.5", "0.0000152587890625".
std::string FormatFixed(Fixed v);

class RecordingPortC : public DrawPortI {
  public:
    // A port of the kind, with the greeking size; the device clip box is
    // {0, 0, 1000, 1000} at the placement {0, 0, 1.0, 1.0, 1.0}, and the
    // state is reset (the first log lines are the reset's).
    explicit RecordingPortC(DrawPortKind kind = DrawPortKind::Screen, Fixed greekSize = 0);

    const std::vector<RecordedCall>& Calls() const { return calls_; }
    // The texts of the calls, of all or of one slot.
    std::vector<std::string> Lines() const;
    std::vector<std::string> Lines(int32_t slot) const;
    std::vector<int32_t> Slots() const;
    int32_t Count(int32_t slot) const;
    void ClearLog() { calls_.clear(); }

    // Set-up, not logged: the placement with the page clip rectangle
    // following it, the device clip box with the page clip rectangle
    // following it, or the page clip rectangle alone.
    void UsePlacement(const PortPlacement& p);
    void UseDeviceClip(const Extent& box);
    void UsePageClip(const Box& rect) { pageClip = rect; }
    // Answers: every byte's advance (or one byte's) in page units and the
    // text height (slots 39, 42); the highlight queries (51, 53); the
    // escape (56 to 58); the transfer operation (43); a system colour
    // (12); the resolution of slot 13.
    void UseCharAdvance(Fixed advance);
    void UseCharAdvance(uint8_t byte, Fixed advance) { advances_[byte] = advance; }
    void UseTextHeight(Fixed height) { textHeight_ = height; }
    void UseHighlights(bool andAllowed, bool orAllowed) {
        canAnd_ = andAllowed;
        canOr_ = orAllowed;
    }
    void UseDriver(int32_t accepts, int32_t answersEscape, int16_t reply) {
        driverAccepts_ = accepts;
        escape_ = answersEscape;
        reply_ = reply;
    }
    void UseTransferOp(int32_t op) { transferOp_ = op; }
    void UseSystemColour(int32_t index, RgbColor colour);
    void UseResolution(int32_t xDpi, int32_t yDpi) {
        xDpi_ = xDpi;
        yDpi_ = yDpi;
    }

    void SetXorMode(bool on) override;
    void DrawRect(const Box& rect) override;
    void DrawDeviceRect(const Extent& rect) override;
    void FillRectWithColour(const Box& rect, RgbColor colour, bool exact) override;
    void FillDeviceArea(int32_t x, int32_t y, int32_t width, int32_t height) override;
    const RgbColor* GetSystemColour(int32_t index) override;
    void SetPlacementFromResolution() override;
    void SetPlacement(const PortPlacement& placement) override;
    void IntersectClipRect(const Box& rect) override;
    void ClipToRegion(RegionObjectC& region) override;
    void ClipToPath(PathObjectC& path) override;
    void SaveClip() override;
    void RestoreClip() override;
    void ResetClip() override;
    void SetClipRect(const Box& rect) override;
    void ExcludeClipRect(const Box& rect) override;
    void SaveState() override;
    void RestoreState() override;
    void DrawLine(const Point& from, const Point& to) override;
    void DrawPolyline(const Point* points, int32_t count, const Box* bounds) override;
    void DrawPathOutline(SegmentObjectI& object, const Box* bounds) override;
    bool DrawCurveChain(SegmentObjectI& chain, const Box* bounds) override;
    void DrawArc(const Box& box, const Point& start, const Point& end) override;
    void DrawRoundRect(const Box& rect, const Point& corner) override;
    void DrawPolygon(const Point* points, int32_t count, const Box* bounds) override;
    void DrawPolygonWithBreaks(const Point* points, int32_t count, const uint16_t* breaks,
                               int32_t breakCount, const Box* bounds) override;
    void DrawEllipse(const Box& rect) override;
    void DrawPie(const Box& box, const Point& start, const Point& end) override;
    void DrawChord(const Box& box, const Point& start, const Point& end) override;
    void DrawPath(PathObjectC& path, const Box* bounds) override;
    void FillAreaWithColour(const Box& rect, RgbColor colour, bool exact) override;
    void PaintRegion(RegionObjectC& region, const Box* bounds) override;
    Fixed MeasureText(const char* text, int32_t length, Fixed targetWidth, Fixed wordSpacing,
                      Fixed charSpacing, Fixed* positions) override;
    void DrawTextPositioned(const Point& origin, const char* text, int32_t length,
                            const Fixed* positions, Fixed endPosition, const Box* clip,
                            int32_t options) override;
    void DrawText(const Point& origin, const char* text, int32_t length, Fixed targetWidth,
                  Fixed wordSpacing, Fixed charSpacing, const Box* clip, int32_t options) override;
    void GetTextExtent(const char* text, int32_t length, FixedSize& size) override;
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
    void Hook() override;
    int32_t DriverAccepts(int32_t recordType) override;
    int32_t QueryDriverEscape() override;
    int16_t CallDriverEscape(DriverRecord& record) override;
    void ApplyClip() override;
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

  private:
    struct ClipLevel {
        Extent device;
        Box page;
    };

    void log(int32_t slot, const char* name, const std::string& args = {},
             const void* object = nullptr);
    std::string rect(const Box& r) const;
    std::string point(const Point& p) const;
    std::string points(const Point* p, int32_t count) const;
    std::string bounds(const Box* b) const;
    void needFont();
    void needFill();
    void needLine();
    Fixed naturalWidth(const char* text, int32_t length, Fixed* positions) const;

    std::vector<RecordedCall> calls_;
    std::vector<ClipLevel> clipLevels_;
    Fixed advances_[256] = {};
    Fixed textHeight_ = 0;
    bool canAnd_ = true;
    bool canOr_ = true;
    int32_t driverAccepts_ = 0;
    int32_t escape_ = 0;
    int16_t reply_ = 0;
    int32_t transferOp_ = 0xCC0020;
    RgbColor systemColours_[4] = {{192, 192, 192}, {128, 128, 128}, {255, 255, 255}, {0, 0, 0}};
    int32_t xDpi_ = 96;
    int32_t yDpi_ = 96;
};

}  // namespace dsq

#endif
