// The GDI port's images, copies and highlights: bitmaps stretched with a
// transfer mode, copies of device pixels, inversions and colour highlights.
#include <afx/dc.h>
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdi.h>
#include <win/region.h>

#include "render/port/gdiport.h"
#include "render/raster/bitmap.h"
#include "render/raster/colortable.h"

namespace dsq {

namespace {

constexpr win::DWORD kSrcCopy = 0xCC0020;
constexpr win::DWORD kAndWithBrush = 0xA000C9;
constexpr win::DWORD kOrWithBrush = 0xFA0089;

// Keeps the sign of the difference: edges 10 and 110 give 100, edges 110 and 10 give -100, so a
// mirrored rectangle reaches GDI with a negative extent.
int32_t span(int32_t from, int32_t to) {
    return WrapSub(to, from);
}

}  // namespace

// Brings the clip in step, then turns the mode into a GDI raster code. A mode without a case, such
// as 0 or 4, becomes a plain source copy.
int32_t GdiDrawPortC::PrepareImageTransfer(int32_t mode) {
    Prologue();
    int32_t rop = kSrcCopy;
    switch (mode) {
        case 2:
            rop = 0x8800C6;
            break;
        case 3:
            rop = 0xEE0086;
            break;
        case 5:
            rop = 0xBB0226;
            break;
        case 6:
            rop = 0x660046;
            break;
        case 7:
            rop = 0xB8074A;
            break;
        case 8:
            rop = 0xE20746;
            break;
        default:
            break;
    }
    // These two codes combine the source with the selected brush as well, so the fill must be in
    // the DC before the transfer. The other codes ignore the brush.
    if ((mode == 7 || mode == 8) && !fillSelected) SelectFill();
    if (colourTable != nullptr) RealisePalette();
    return rop;
}

void GdiDrawPortC::DrawImage(BitmapC& bitmap, const Extent*, const Extent& source,
                             const Box& destination, int32_t mode) {
    // A bitmap whose pixel block could not be had draws nothing.
    if (bitmap.pixels == nullptr) return;
    // This runs the clip prologue too, which is why DrawImage has no Prologue call of its own.
    const int32_t rop = PrepareImageTransfer(mode);
    // Shrinking then drops surplus rows and columns instead of combining their bits with the
    // neighbours, which would distort colours.
    dc->SetStretchBltMode(win::COLORONCOLOR);
    // The rows go to GDI bottom-up. The info held from before the flip is released, so the one
    // fetched next describes the new row order.
    if (!bitmap.bottomUp) {
        bitmap.FlipRows();
        bitmap.ReleaseBitmapInfo();
    }
    const win::BITMAPINFO* info = bitmap.GetBitmapInfo();
    if (info == nullptr) return;
    const Extent d = PageToDeviceRect(destination);
    win::StretchDIBits(dc->m_hDC, d.left, d.top, span(d.left, d.right), span(d.top, d.bottom),
                       source.left, source.top, span(source.left, source.right),
                       span(source.top, source.bottom), bitmap.pixels, info, win::DIB_RGB_COLORS,
                       static_cast<win::DWORD>(rop));
}

bool GdiDrawPortC::NeedsImageConversion() {
    return kind == DrawPortKind::Screen && colourTable != nullptr && colourTable->bits == 8;
}

// Null means the buffer can be drawn as it is. Otherwise the answer is a new 8-bit bitmap to which
// the port keeps no pointer, so the caller has to dispose of it.
BitmapC* GdiDrawPortC::ConvertImage(BitmapBufferI& buffer) {
    if (!NeedsImageConversion() || buffer.bits <= 8) return nullptr;
    auto* converted = new BitmapC(buffer);
    converted->ConvertToDepth(8);
    return converted;
}

// Works in device pixels without scaling: the memory DC exists just for the copy, and source is
// the offset inside the bitmap.
void GdiDrawPortC::BlitBitmap(win::HBITMAP bitmap, const Extent& destination, const Point& source) {
    afx::Dc memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    const win::HGDIOBJ old = memory.SelectObject(win::HGDIOBJ(bitmap));
    if (old) {
        dc->BitBlt(destination.left, destination.top, span(destination.left, destination.right),
                   span(destination.top, destination.bottom), &memory, source.x, source.y,
                   kSrcCopy);
        // A bitmap cannot be deleted while it is selected into a DC, so the old object goes back
        // first and the caller gets its handle free.
        memory.SelectObject(old);
    }
    memory.DeleteDC();
}

void GdiDrawPortC::InvertRect(const Box& rect) {
    Prologue();
    const Extent e = PageToDeviceRect(rect);
    dc->PatBlt(e.left, e.top, span(e.left, e.right), span(e.top, e.bottom), win::DSTINVERT);
}

void GdiDrawPortC::InvertRegion(RegionObjectC& region) {
    Prologue();
    // RegionFromBands writes into an existing region handle, so an empty region is made first to
    // receive the bands.
    const win::HRGN made = win::CreateRectRgn(0, 0, 0, 0);
    if (!made) return;
    RegionFromBands(region, made);
    win::InvertRgn(dc->m_hDC, made);
    win::DeleteObject(made);
}

// Afterwards the colour remains the port's current fill with no fill resource behind it, unlike
// fillWithColour, which puts a remembered fill back.
void GdiDrawPortC::colourHighlight(const Box& rect, const RgbColor& colour, win::DWORD rop) {
    Prologue();
    const Extent e = PageToDeviceRect(rect);
    SelectColourBrush(&colour, false);
    brushKind = kColourKind;
    fillColour = colour;
    brushApproximation = 0;
    fillSelected = 1;
    fillState = nullptr;
    dc->PatBlt(e.left, e.top, span(e.left, e.right), span(e.top, e.bottom), rop);
}

// White leaves the pixels as they are and black clears them; a component of 0xF0 under 0x3C
// becomes 0x30.
void GdiDrawPortC::AndRectWithColour(const Box& rect, const RgbColor* colour) {
    if (!CanAndWithColour() || colour == nullptr) return;
    colourHighlight(rect, *colour, kAndWithBrush);
}

bool GdiDrawPortC::CanAndWithColour() {
    return colourAndAllowed != 0;
}

// The reverse of the AND case: black changes nothing and white turns the area white; 0xF0 with
// 0x0F becomes 0xFF.
void GdiDrawPortC::OrRectWithColour(const Box& rect, const RgbColor* colour) {
    if (!CanOrWithColour() || colour == nullptr) return;
    colourHighlight(rect, *colour, kOrWithBrush);
}

bool GdiDrawPortC::CanOrWithColour() {
    return colourOrAllowed != 0;
}

void GdiDrawPortC::CopyFromPort(DrawPortI& source, const Box& sourceRect,
                                const Point& destination) {
    auto* from = dynamic_cast<GdiDrawPortC*>(&source);
    if (from == nullptr) return;
    Prologue();
    // The source rectangle goes through the other port's placement and the destination through
    // this one's. Width and height come from the source pixels, so differing scales do not stretch
    // the copy.
    const Extent s = from->PageToDeviceRect(sourceRect);
    const Point d = PageToDevicePoint(destination);
    dc->BitBlt(d.x, d.y, span(s.left, s.right), span(s.top, s.bottom), from->dc, s.left, s.top,
               kSrcCopy);
}

}  // namespace dsq
