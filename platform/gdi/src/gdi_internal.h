// GDI state shared by the sources of the library: surfaces, objects, DCs,
// their handle tables and the one lock that guards them. Every exported call
// takes the lock once (Guard) and works on the objects below while it holds
// it; nothing here locks.
#pragma once

#include <win/error.h>
#include <win/gdi.h>
#include <win/handles.h>

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace win::gdi {

// Surface pixels: QImage::Format_RGB32 words 0xFFRRGGBB.
inline constexpr uint32_t kAlpha = 0xFF000000u;
inline constexpr uint32_t kBlack = 0xFF000000u;
inline constexpr uint32_t kWhite = 0xFFFFFFFFu;

inline uint32_t pixelOf(COLORREF c) {
    return kAlpha | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline uint32_t pixelOf(BYTE r, BYTE g, BYTE b) {
    return kAlpha | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}
// The nearer of black and white (white from a sum of the channels above half).
inline uint32_t toMono(uint32_t px) {
    uint32_t sum = ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF);
    return sum > 382 ? kWhite : kBlack;
}
inline bool isWhite(uint32_t monoPx) {
    return (monoPx & 0xFFFFFFu) != 0;
}

// Where a DC draws: 32-bit pixels; a monochrome surface holds only black and
// white. Memory DCs draw into their selected bitmap's surface, the display
// DC into its own; window and printer surfaces derive from this.
class Surface {
  public:
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    virtual ~Surface() = default;

    // Makes the pixels w x h, every one `fill`; false when memory runs out.
    bool allocate(int w, int h, uint32_t fill);
    // Frees the pixels (0 x 0).
    void clear();
    // Draws into pixels the caller owns (w x h words, rows `stride` bytes
    // apart) instead, until allocate, clear or the next attach.
    void attach(uchar* data, int w, int h, size_t stride);
    int width() const { return width_; }
    int height() const { return height_; }
    QRect bounds() const { return QRect(0, 0, width(), height()); }
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(data_ + size_t(y) * stride_); }
    const uint32_t* row(int y) const {
        return reinterpret_cast<const uint32_t*>(data_ + size_t(y) * stride_);
    }
    const QImage& image() const { return pixels_; }

    bool monochrome = false;

  private:
    QImage pixels_;  // never shared, so writing never copies it
    uchar* data_ = nullptr;
    size_t stride_ = 0;
    int width_ = 0, height_ = 0;
};

struct GdiObject {
    virtual ~GdiObject() = default;
    bool stock = false;
    uint32_t selections = 0;  // DCs that hold it
};

struct Bitmap : GdiObject {
    Surface surface;
    WORD planes = 1;
    WORD bitsPixel = 1;
};

struct Brush : GdiObject {
    COLORREF colour = 0;
    // A pattern brush: the tile's pixels, rows top down.
    bool pattern = false;
    bool monoTile = false;
    int tileWidth = 0;
    int tileHeight = 0;
    std::vector<uint32_t> tile;
};

struct Palette : GdiObject {
    std::vector<PALETTEENTRY> entries;
};

// What a DC's device reports.
struct Device {
    int technology = DT_RASDISPLAY;
    int width = 1024;
    int height = 768;
    int dpiX = 96;
    int dpiY = 96;
    int bitsPixel = 24;
    int planes = 1;
    int depth() const { return bitsPixel * planes; }
};

struct Mapping {
    // The device point that surface pixel (0, 0) shows (window DCs, whose
    // surface covers only the visible part of the client area).
    POINT surfaceOrigin{0, 0};
    int mode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
};

// Printer: a printer DC, whose surface is the page raster while a page is
// open (none between pages); Information: a printer's information context,
// which never has a surface.
enum class DcKind { Memory, Display, Printer, Information };

struct PrinterState;  // printer.h
struct PrinterStateDeleter {
    void operator()(PrinterState* state) const;
};

struct Dc {
    DcKind kind = DcKind::Memory;
    Device device;
    std::unique_ptr<Surface> ownSurface;  // the display DC's
    Surface* surface = nullptr;
    HBITMAP bitmapHandle;  // memory DCs
    Bitmap* bitmap = nullptr;
    HBRUSH brushHandle;
    Brush* brush = nullptr;
    HPALETTE paletteHandle;
    Palette* palette = nullptr;
    COLORREF bkColour = 0xFFFFFF;
    COLORREF textColour = 0;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    Mapping mapping;
    std::unique_ptr<PrinterState, PrinterStateDeleter> printer;  // printer and information DCs
    std::unique_ptr<std::vector<RecordedStretch>> recording;     // recording DCs
    QRect limit;  // window DCs: the surface pixels drawing may change (null: all)

    // The surface pixels drawing may change: the surface (within the limit),
    // or the device's page for a DC without one.
    QRect clip() const {
        if (surface == nullptr) return QRect(0, 0, device.width, device.height);
        return limit.isNull() ? surface->bounds() : surface->bounds().intersected(limit);
    }
};

using Guard = std::lock_guard<std::mutex>;
std::mutex& gdiMutex();

// Runs f under the GDI lock; an exception (memory running out) gives
// `failure` with ERROR_NOT_ENOUGH_MEMORY.
template <class R, class F>
R locked(R failure, F&& f) noexcept {
    try {
        Guard guard(gdiMutex());
        return f();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

HandleTable<Dc, HDC>& dcs();
HandleTable<Bitmap, HBITMAP>& bitmaps();
HandleTable<Brush, HBRUSH>& brushes();
HandleTable<Palette, HPALETTE>& palettes();

// Gives a new DC the default objects and a handle; null (with the last
// error) when memory or handles run out.
HDC insertDc(std::unique_ptr<Dc> dc);

// Lookups; null (and ERROR_INVALID_HANDLE) for a handle that names nothing.
Dc* findDc(HDC dc);
// A DC that can be drawn on now; null also for one without a surface (an
// information context, a printer between pages: ERROR_INVALID_PARAMETER).
Dc* findDrawableDc(HDC dc);
Bitmap* findBitmap(HBITMAP bitmap);

// Stock objects, made on first use.
struct Stock {
    HBRUSH brushes[BLACK_BRUSH + 1];
    HPALETTE palette;
    HBITMAP bitmap;  // the 1 x 1 bitmap of a new memory DC
};
const Stock& stock();

// A colour of a DC as a pixel: PALETTEINDEX through its palette, anything
// else as RGB; devicePixel also reduces it for a monochrome surface.
uint32_t resolveColour(const Dc& dc, COLORREF colour);
uint32_t devicePixel(const Dc& dc, COLORREF colour);
// A palette entry by index, wrapped around the palette's size (black for an
// empty palette).
uint32_t paletteEntry(const Palette* palette, uint32_t index);

// Selection bookkeeping: the DC takes or drops its hold of an object.
void hold(GdiObject* object);
void release(GdiObject* object);

// Puts object in the place of the DC's current object of its kind and
// answers the handle of the one it replaces.
template <class T, class H>
H reselect(T*& current, H& currentHandle, T* object, H handle) {
    H old = currentHandle;
    release(current);
    hold(object);
    current = object;
    currentHandle = handle;
    return old;
}

}  // namespace win::gdi
