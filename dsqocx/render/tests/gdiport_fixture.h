// What the GDI port tests draw on: a 32-bit memory DC whose pixels can be
// read back, and a port that fills through its clip with the selected brush.
#ifndef DSQ_RENDER_TESTS_GDIPORT_FIXTURE_H
#define DSQ_RENDER_TESTS_GDIPORT_FIXTURE_H

#include <afx/dc.h>
#include <win/gdi.h>
#include <win/recorddc.h>

#include <cstdint>
#include <vector>

#include "render/port/gdiport.h"

namespace dsq::testing {

// Gives tests a drawing surface, a port bound to it and a way to read back the outcome. A test
// builds a Canvas or a RecordingPrinter, hands its dc to a TestPort or DrawingPort, draws with
// coordinates from P and B, then checks Pixels, At or Stretches. A port built this way is given
// the address of the holder's dc, so the holder must outlive the port.
inline constexpr PortPlacement kUnitPlacement{0, 0, kFixedOne, kFixedOne, kFixedOne};

// Takes whole pixels and scales them to Fixed: P(3, 2) gives {3 * kFixedOne, 2 * kFixedOne}. With
// 16 fraction bits, coordinates past 32767 no longer fit.
inline Point P(int32_t x, int32_t y) {
    return {x * kFixedOne, y * kFixedOne};
}
inline Box B(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {x * kFixedOne, y * kFixedOne, w * kFixedOne, h * kFixedOne};
}

// A white w x h memory DC held by a framework DC object.
class Canvas {
  public:
    explicit Canvas(int width = 200, int height = 200) : w(width), h(height) {
        hdc = win::CreateCompatibleDC(nullptr);
        bitmap = win::CreateBitmap(w, h, 1, 32, nullptr);
        // A new memory DC holds only a 1 x 1 monochrome bitmap, so this one must be selected
        // before PatBlt can whiten it. The previous object is kept for the destructor.
        old = win::SelectObject(hdc, bitmap);
        win::PatBlt(hdc, 0, 0, w, h, win::WHITENESS);
        dc.Attach(hdc);
    }
    // The order matters: dc lets go of the handle first because it is destroyed after this body,
    // and the bitmap is deselected before it is deleted, since GDI does not delete a bitmap that
    // is still selected into a DC.
    ~Canvas() {
        dc.Detach();
        win::SelectObject(hdc, old);
        win::DeleteObject(bitmap);
        win::DeleteDC(hdc);
    }
    // A copy would hold the same handles and release them a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Pixels as 0x00RRGGBB, rows top down.
    std::vector<uint32_t> Pixels() const {
        // At 32 bits a pixel the rows have no padding, so w * h values hold the whole bitmap.
        std::vector<uint32_t> raw(static_cast<size_t>(w) * h);
        win::GetBitmapBits(bitmap, static_cast<win::LONG>(raw.size() * 4), raw.data());
        // Clears the top byte, which is not part of the colour, so an untouched pixel compares
        // equal to 0xFFFFFF.
        for (uint32_t& p : raw) p &= 0xFFFFFF;
        return raw;
    }
    // Copies the whole bitmap on each call; to check many pixels, call Pixels once and index it.
    // There is no range check: on a canvas 200 wide, At(200, 0) reads index 200, which is pixel
    // (0, 1).
    uint32_t At(int x, int y) const { return Pixels()[static_cast<size_t>(y) * w + x]; }

    int w, h;
    win::HDC hdc;
    win::HBITMAP bitmap;
    win::HGDIOBJ old;
    afx::Dc dc;
};

// The drawing operations of later parts are not needed here; slot 11 fills
// with the port's brush through the clip.
class TestPort : public GdiDrawPortC {
  public:
    TestPort(afx::Dc& d, DrawPortKind k = DrawPortKind::Screen, bool align = true)
        : GdiDrawPortC(&d, kUnitPlacement, k, 0, align, 0, 0) {}
    explicit TestPort(win::HWND window) : GdiDrawPortC(window) {}

    // Takes device pixels and applies no placement. PATCOPY paints with whatever brush the DC
    // holds at that moment, so the blit has to come after SelectFill.
    void FillDeviceArea(int32_t x, int32_t y, int32_t width, int32_t height) override {
        SelectFill();
        Prologue();
        dc->PatBlt(x, y, width, height, win::PATCOPY);
    }
    // The empty overrides from here on leave the canvas unchanged; a test of these operations
    // needs DrawingPort.
    void DrawRect(const Box&) override {}
    void DrawDeviceRect(const Extent&) override {}
    void FillRectWithColour(const Box&, RgbColor, bool) override {}
    void DrawPolyline(const Point*, int32_t, const Box*) override {}
    void DrawPathOutline(SegmentObjectI&, const Box*) override {}
    void DrawArc(const Box&, const Point&, const Point&) override {}
    void DrawRoundRect(const Box&, const Point&) override {}
    void DrawPolygon(const Point*, int32_t, const Box*) override {}
    void DrawPolygonWithBreaks(const Point*, int32_t, const uint16_t*, int32_t,
                               const Box*) override {}
    void DrawEllipse(const Box&) override {}
    void DrawPie(const Box&, const Point&, const Point&) override {}
    void DrawChord(const Box&, const Point&, const Point&) override {}
    void DrawPath(PathObjectC&, const Box*) override {}
    void FillAreaWithColour(const Box&, RgbColor, bool) override {}
    void PaintRegion(RegionObjectC&, const Box*) override {}
    Fixed MeasureText(const char*, int32_t, Fixed, Fixed, Fixed, Fixed*) override { return 0; }
    void DrawTextPositioned(const Point&, const char*, int32_t, const Fixed*, Fixed, const Box*,
                            int32_t) override {}
    void DrawText(const Point&, const char*, int32_t, Fixed, Fixed, Fixed, const Box*,
                  int32_t) override {}
    // Leaves the size argument as the caller set it.
    void GetTextExtent(const char*, int32_t, FixedSize&) override {}
    int32_t PrepareImageTransfer(int32_t) override { return 0; }
    void DrawImage(BitmapC&, const Extent*, const Extent&, const Box&, int32_t) override {}
    void BlitBitmap(win::HBITMAP, const Extent&, const Point&) override {}
    void InvertRect(const Box&) override {}
    void InvertRegion(RegionObjectC&) override {}
    void AndRectWithColour(const Box&, const RgbColor*) override {}
    // Answers from the port's own flag, although AndRectWithColour above draws nothing.
    bool CanAndWithColour() override { return colourAndAllowed != 0; }
    void OrRectWithColour(const Box&, const RgbColor*) override {}
    bool CanOrWithColour() override { return colourOrAllowed != 0; }
    void CopyFromPort(DrawPortI&, const Box&, const Point&) override {}
    void Hook() override {}
    int32_t DriverAccepts(int32_t) override { return 0; }
    int32_t QueryDriverEscape() override { return 0; }
    int16_t CallDriverEscape(DriverRecord&) override { return 0; }
};

// A port whose drawing slots are all the GDI port's own.
class DrawingPort : public GdiDrawPortC {
  public:
    explicit DrawingPort(afx::Dc& d, DrawPortKind k = DrawPortKind::Screen)
        : GdiDrawPortC(&d, kUnitPlacement, k, 0, true, 0, 0) {
        // Runs after the base constructor, so virtual calls made from here reach this class's
        // overrides.
        SetPlacement(kUnitPlacement);
    }
    void Hook() override {}
};

// A recording printer DC of size x size pixels held by a framework DC
// object; technology as GETTECHNOLOGY answers it (null: not asked).
class RecordingPrinter {
  public:
    explicit RecordingPrinter(int size, const char* technology = nullptr) {
        win::RecordingDevice d;
        d.width = d.height = size;
        d.technology = technology;
        hdc = win::CreateRecordingDC(d);
        dc.Attach(hdc);
    }
    ~RecordingPrinter() {
        dc.Detach();
        win::DeleteDC(hdc);
    }
    RecordingPrinter(const RecordingPrinter&) = delete;
    RecordingPrinter& operator=(const RecordingPrinter&) = delete;

    std::vector<win::RecordedStretch> Stretches() const {
        // The first call, with no buffer, only asks for the count. A negative answer is raised to
        // 0, because -1 cast to size_t would request an enormous vector.
        std::vector<win::RecordedStretch> out(
            static_cast<size_t>(std::max(win::GetRecordedStretches(hdc, nullptr, 0), 0)));
        win::GetRecordedStretches(hdc, out.data(), static_cast<int>(out.size()));
        return out;
    }

    win::HDC hdc;
    afx::Dc dc;
};

}  // namespace dsq::testing

#endif
