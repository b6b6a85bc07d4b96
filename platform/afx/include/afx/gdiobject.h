// The framework's GDI-object wrappers: each holds one handle and deletes it
// when it is destroyed (or with DeleteObject); Detach gives the handle up.
// Not copyable.
#ifndef AFX_GDIOBJECT_H
#define AFX_GDIOBJECT_H

#include <win/gdi.h>

namespace afx {

using win::BOOL;
class Dc;

class GdiObject {
  public:
    GdiObject() = default;
    virtual ~GdiObject();
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    // Takes a handle (FALSE when one is held already or the handle is null).
    BOOL Attach(win::HGDIOBJ object) noexcept;
    win::HGDIOBJ Detach() noexcept;
    // Deletes the handle held; FALSE when there is none or GDI refuses.
    BOOL DeleteObject() noexcept;
    win::HGDIOBJ GetSafeHandle() const noexcept { return object_; }
    int GetObject(int size, void* buffer) const noexcept;
    BOOL UnrealizeObject() noexcept;

  protected:
    // Holds a newly made handle; FALSE (and nothing held) for null.
    BOOL take(win::HGDIOBJ object) noexcept;

  private:
    win::HGDIOBJ object_;
};

class Pen : public GdiObject {
  public:
    BOOL CreatePen(int style, int width, win::COLORREF colour) noexcept;
    BOOL CreatePenIndirect(const win::LOGPEN* pen) noexcept;
    win::HPEN handle() const noexcept { return win::HPEN(GetSafeHandle().value); }
};

class Bitmap : public GdiObject {
  public:
    BOOL CreateBitmap(int width, int height, win::UINT planes, win::UINT bitsPerPixel,
                      const void* bits) noexcept;
    BOOL CreateBitmapIndirect(const win::BITMAP* bitmap) noexcept;
    BOOL CreateCompatibleBitmap(Dc* dc, int width, int height) noexcept;
    int GetBitmap(win::BITMAP* bitmap) const noexcept;
    win::LONG GetBitmapBits(win::LONG size, void* bits) const noexcept;
    win::LONG SetBitmapBits(win::DWORD size, const void* bits) noexcept;
    win::HBITMAP handle() const noexcept { return win::HBITMAP(GetSafeHandle().value); }
};

class Brush : public GdiObject {
  public:
    BOOL CreateSolidBrush(win::COLORREF colour) noexcept;
    BOOL CreateHatchBrush(int hatch, win::COLORREF colour) noexcept;
    BOOL CreatePatternBrush(const Bitmap* bitmap) noexcept;
    BOOL CreateBrushIndirect(const win::LOGBRUSH* brush) noexcept;
    win::HBRUSH handle() const noexcept { return win::HBRUSH(GetSafeHandle().value); }
};

class Font : public GdiObject {
  public:
    BOOL CreateFontIndirect(const win::LOGFONTA* font) noexcept;
    win::HFONT handle() const noexcept { return win::HFONT(GetSafeHandle().value); }
};

class Palette : public GdiObject {
  public:
    BOOL CreatePalette(const win::LOGPALETTE* palette) noexcept;
    win::UINT GetPaletteEntries(win::UINT start, win::UINT count,
                                win::PALETTEENTRY* entries) const noexcept;
    win::HPALETTE handle() const noexcept { return win::HPALETTE(GetSafeHandle().value); }
};

class Rgn : public GdiObject {
  public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom) noexcept;
    BOOL CreateRectRgnIndirect(const win::RECT* rect) noexcept;
    BOOL CreatePolygonRgn(const win::POINT* points, int count, int mode) noexcept;
    BOOL CreatePolyPolygonRgn(const win::POINT* points, const win::INT* counts, int polygons,
                              int mode) noexcept;
    // This region := a combined with b (RGN_AND ... RGN_COPY); the kind of
    // the result, RGN_ERROR on failure.
    int CombineRgn(const Rgn* a, const Rgn* b, int mode) noexcept;
    int GetRgnBox(win::RECT* rect) const noexcept;
    win::HRGN handle() const noexcept { return win::HRGN(GetSafeHandle().value); }
};

}  // namespace afx

#endif
