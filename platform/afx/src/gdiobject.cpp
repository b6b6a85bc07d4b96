// The GDI-object wrappers.
#include <afx/dc.h>
#include <afx/gdiobject.h>

namespace afx {

using namespace win;

// Wraps GDI handles so that an object is deleted together with its wrapper. The Create functions
// pass the new handle through take to Attach, which stores it only in an empty wrapper, and Detach
// gives it up without deleting it. A wrapper must therefore be emptied with DeleteObject or Detach
// before it is used for another Create.
GdiObject::~GdiObject() {
    DeleteObject();
}

BOOL GdiObject::Attach(HGDIOBJ object) noexcept {
    // Refuses a null handle, so a failed GDI creation comes back from the Create functions as
    // FALSE.
    if (object_ || !object) return FALSE;
    object_ = object;
    return TRUE;
}

HGDIOBJ GdiObject::Detach() noexcept {
    const HGDIOBJ h = object_;
    object_ = nullptr;
    return h;
}

BOOL GdiObject::DeleteObject() noexcept {
    if (!object_) return FALSE;
    // Detach empties the wrapper before the deletion, so the destructor cannot delete the same
    // handle twice. The object must not be selected into a device context at this point.
    return win::DeleteObject(Detach());
}

int GdiObject::GetObject(int size, void* buffer) const noexcept {
    return win::GetObject(object_, size, buffer);
}

BOOL GdiObject::UnrealizeObject() noexcept {
    return win::UnrealizeObject(object_);
}

BOOL GdiObject::take(HGDIOBJ object) noexcept {
    return Attach(object);
}

BOOL Pen::CreatePen(int style, int width, COLORREF colour) noexcept {
    return take(win::CreatePen(style, width, colour));
}

BOOL Pen::CreatePenIndirect(const LOGPEN* pen) noexcept {
    return take(win::CreatePenIndirect(pen));
}

BOOL Bitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                          const void* bits) noexcept {
    return take(win::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL Bitmap::CreateBitmapIndirect(const BITMAP* bitmap) noexcept {
    return take(win::CreateBitmapIndirect(bitmap));
}

BOOL Bitmap::CreateCompatibleBitmap(Dc* dc, int width, int height) noexcept {
    // A null dc is passed on as a null HDC, and the result is left to GDI.
    return take(win::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : HDC(), width, height));
}

int Bitmap::GetBitmap(BITMAP* bitmap) const noexcept {
    // Answers the number of bytes written, 0 on failure.
    return GetObject(sizeof(BITMAP), bitmap);
}

LONG Bitmap::GetBitmapBits(LONG size, void* bits) const noexcept {
    return win::GetBitmapBits(handle(), size, bits);
}

LONG Bitmap::SetBitmapBits(DWORD size, const void* bits) noexcept {
    return win::SetBitmapBits(handle(), size, bits);
}

BOOL Brush::CreateSolidBrush(COLORREF colour) noexcept {
    return take(win::CreateSolidBrush(colour));
}

BOOL Brush::CreateHatchBrush(int hatch, COLORREF colour) noexcept {
    return take(win::CreateHatchBrush(hatch, colour));
}

BOOL Brush::CreatePatternBrush(const Bitmap* bitmap) noexcept {
    // The brush does not take over the bitmap, which stays with its own wrapper.
    return take(win::CreatePatternBrush(bitmap != nullptr ? bitmap->handle() : HBITMAP()));
}

BOOL Brush::CreateBrushIndirect(const LOGBRUSH* brush) noexcept {
    return take(win::CreateBrushIndirect(brush));
}

BOOL Font::CreateFontIndirect(const LOGFONTA* font) noexcept {
    return take(win::CreateFontIndirectA(font));
}

BOOL Palette::CreatePalette(const LOGPALETTE* palette) noexcept {
    // LOGPALETTE has a variable length: palNumEntries entries must follow its header in memory.
    return take(win::CreatePalette(palette));
}

UINT Palette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const noexcept {
    // entries needs room for count elements.
    return win::GetPaletteEntries(handle(), start, count, entries);
}

BOOL Rgn::CreateRectRgn(int left, int top, int right, int bottom) noexcept {
    return take(win::CreateRectRgn(left, top, right, bottom));
}

BOOL Rgn::CreateRectRgnIndirect(const RECT* rect) noexcept {
    return take(win::CreateRectRgnIndirect(rect));
}

BOOL Rgn::CreatePolygonRgn(const POINT* points, int count, int mode) noexcept {
    return take(win::CreatePolygonRgn(points, count, mode));
}

BOOL Rgn::CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons,
                               int mode) noexcept {
    // counts holds one number for each polygon, and points holds their vertices one after another.
    // With polygons = 2 and counts {3, 4}, seven points are read.
    return take(win::CreatePolyPolygonRgn(points, counts, polygons, mode));
}

int Rgn::CombineRgn(const Rgn* a, const Rgn* b, int mode) noexcept {
    // Writes into the region already held here, so this object must have been created first, if
    // only as an empty rectangle. The answer is the kind of region, with ERROR for failure, and
    // not a BOOL.
    return win::CombineRgn(handle(), a != nullptr ? a->handle() : HRGN(),
                           b != nullptr ? b->handle() : HRGN(), mode);
}

int Rgn::GetRgnBox(RECT* rect) const noexcept {
    return win::GetRgnBox(handle(), rect);
}

}  // namespace afx
