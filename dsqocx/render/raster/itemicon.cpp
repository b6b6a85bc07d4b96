// Item icons: the button is painted in a memory bitmap with its edge and
// stretched into place on screens; printers get the captured button through
// the port's image drawing.
#include "render/raster/itemicon.h"

#include <afx/dc.h>
#include <win/bitblt.h>
#include <win/cursor.h>
#include <win/gdi.h>
#include <win/metrics.h>
#include <win/module.h>
#include <win/paint.h>

#include <memory>

#include "render/port/gdiport.h"
#include "render/raster/bitmap.h"

namespace dsq {

namespace {

// Paints a small framed button around an icon resource, at a pixel size taken from the system's
// icon metrics plus a fixed margin. Draw sends printer ports to DrawForPrinter and otherwise
// builds the button in a memory DC, then scales it into the page rectangle. DrawForPrinter builds
// a plainer one on a display DC and hands the port an image of it. GetSize turns the same pixel
// size into points, so it agrees with what both paths paint.
constexpr int kMargin = 6;

int buttonWidth() {
    return win::GetSystemMetrics(win::SM_CXICON) + kMargin;
}
int buttonHeight() {
    return win::GetSystemMetrics(win::SM_CYICON) + kMargin;
}

// The icons are the module's own resources.
void drawIcon(win::HDC dc, int x, int y, uint16_t id) {
    // LoadIconA returns a shared icon, so it must not be destroyed here. If the load fails, the
    // button is still drawn, only without its icon.
    const win::HICON icon = win::LoadIconA(win::ThisModule(), win::MAKEINTRESOURCEA(id));
    if (icon) win::DrawIcon(dc, x, y, icon);
}

// Fills the strips (x, y, width, height) with the DC's brush by the rop.
struct Strip {
    int x, y, w, h;
};
void strips(afx::Dc& dc, std::initializer_list<Strip> list, win::DWORD rop) {
    for (const Strip& s : list) dc.PatBlt(s.x, s.y, s.w, s.h, rop);
}

}  // namespace

void ItemIconC::Draw(DrawPortI& port, const Box& rect, int32_t raised) {
    if (port.kind == DrawPortKind::Printer) {
        DrawForPrinter(port, rect);
        return;
    }
    auto* gdi = dynamic_cast<GdiDrawPortC*>(&port);
    // Any port that is neither a printer nor a GDI port with a DC draws nothing.
    if (gdi == nullptr || gdi->dc == nullptr) return;
    const int w = buttonWidth();
    const int h = buttonHeight();
    afx::Dc memory;
    if (!memory.CreateCompatibleDC(gdi->dc)) return;
    // Made from the target DC, not the memory DC: a new memory DC holds a monochrome bitmap, and
    // one compatible with it would lose the colours.
    const win::HBITMAP bitmap = win::CreateCompatibleBitmap(gdi->dc->m_hDC, w, h);
    if (!bitmap) {
        memory.DeleteDC();
        return;
    }
    const win::HGDIOBJ oldBitmap = memory.SelectObject(win::HGDIOBJ(bitmap));
    const win::HGDIOBJ oldPen = memory.SelectStockObject(win::BLACK_PEN);
    const win::HGDIOBJ oldBrush = memory.SelectStockObject(win::LTGRAY_BRUSH);
    memory.Rectangle(0, 0, w, h);
    const win::HBRUSH shadow = win::CreateSolidBrush(win::GetSysColor(win::COLOR_BTNSHADOW));
    // The outline takes one pixel and the raised edge two, so a raised icon starts at 3. With a
    // 32-pixel icon the button is 38 wide and the icon fills columns 3 to 34. Pressed, it moves
    // one pixel right and down.
    int at = 4;
    if (raised) {
        strips(memory, {{1, 1, w - 2, 1}, {2, 2, w - 4, 1}, {1, 1, 1, h - 2}, {2, 2, 1, h - 4}},
               win::WHITENESS);
        // Without the shadow brush the light grey one stays selected, so these strips merge into
        // the face.
        if (shadow) memory.SelectObject(win::HGDIOBJ(shadow));
        strips(memory,
               {{1, h - 2, w - 2, 1},
                {2, h - 3, w - 4, 1},
                {w - 2, 1, 1, h - 2},
                {w - 3, 2, 1, h - 4}},
               win::PATCOPY);
        at = 3;
    } else {
        if (shadow) memory.SelectObject(win::HGDIOBJ(shadow));
        strips(memory, {{1, 1, w - 2, 1}, {2, 2, w - 3, 1}, {1, 1, 1, h - 2}, {2, 2, 1, h - 3}},
               win::PATCOPY);
    }
    drawIcon(memory.m_hDC, at, at, iconId_);
    const Extent e = port.PageToDeviceRect(rect);
    gdi->dc->StretchBlt(e.left, e.top, WrapSub(e.right, e.left), WrapSub(e.bottom, e.top), &memory,
                        0, 0, w, h, win::SRCCOPY);
    // The old objects go back first, because GDI does not delete a bitmap or brush that is still
    // selected into a DC.
    memory.SelectObject(oldBrush);
    memory.SelectObject(oldPen);
    memory.SelectObject(oldBitmap);
    if (shadow) win::DeleteObject(shadow);
    win::DeleteObject(bitmap);
    memory.DeleteDC();
}

void ItemIconC::DrawForPrinter(DrawPortI& port, const Box& rect) {
    const int w = buttonWidth();
    const int h = buttonHeight();
    afx::Dc display;
    if (!display.CreateDC("DISPLAY", nullptr, nullptr, nullptr)) return;
    afx::Dc memory;
    if (!memory.CreateCompatibleDC(&display)) {
        display.DeleteDC();
        return;
    }
    const win::HBITMAP bitmap = win::CreateCompatibleBitmap(display.m_hDC, w, h);
    std::unique_ptr<BitmapC> image;
    if (bitmap) {
        const win::HGDIOBJ oldBitmap = memory.SelectObject(win::HGDIOBJ(bitmap));
        const win::HGDIOBJ oldPen = memory.SelectStockObject(win::BLACK_PEN);
        const win::HGDIOBJ oldBrush = memory.SelectStockObject(win::WHITE_BRUSH);
        memory.Rectangle(0, 0, w, h);
        drawIcon(memory.m_hDC, 3, 3, iconId_);
        memory.SelectObject(oldBrush);
        memory.SelectObject(oldPen);
        memory.SelectObject(oldBitmap);
        image = std::make_unique<BitmapC>(bitmap);
        // Captures of 8 bits or fewer keep their depth.
        if (image->bits > 8) image->ReduceToDepth(8);
        win::DeleteObject(bitmap);
    }
    memory.DeleteDC();
    display.DeleteDC();
    // No bitmap could be made, so nothing is printed.
    if (!image) return;
    const Extent source{0, 0, w, h};
    const Extent device = port.PageToDeviceRect(rect);
    port.DrawImage(*image, &device, source, rect, 1);
}

FixedSize ItemIconC::GetSize() {
    // Worked out on the first call only; later changes of resolution or icon metrics are not seen.
    static const FixedSize size = [] {
        const win::HWND desktop = win::GetDesktopWindow();
        const win::HDC dc = win::GetDC(desktop);
        int dpiX = 96, dpiY = 96;
        if (dc) {
            dpiX = win::GetDeviceCaps(dc, win::LOGPIXELSX);
            dpiY = win::GetDeviceCaps(dc, win::LOGPIXELSY);
            win::ReleaseDC(desktop, dc);
        }
        constexpr Fixed kPoints = 72 * kFixedOne;
        // Points per pixel: at 96 dpi 72 / 96 = 0.75, so 38 pixels give 28.5 points. A resolution
        // of zero or less counts as one point per pixel, which avoids dividing by zero.
        const Fixed fx = dpiX > 0 ? kPoints / dpiX : kFixedOne;
        const Fixed fy = dpiY > 0 ? kPoints / dpiY : kFixedOne;
        return FixedSize{buttonWidth() * fx, buttonHeight() * fy};
    }();
    return size;
}

}  // namespace dsq
