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
#include <QRegion>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "record.h"

namespace win::gdi {

// Surface pixels: QImage::Format_RGB32 words 0xFFRRGGBB.
inline constexpr uint32_t kAlpha = 0xFF000000u;
inline constexpr uint32_t kBlack = 0xFF000000u;
inline constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The colours of the 4-bit pixels of device-dependent bitmaps (the sixteen
// colours of a 16-colour display), and the twenty static colours of a
// 256-colour display (system palette positions 0 to 9, then 246 to 255), as
// surface pixels.
inline constexpr uint32_t kSixteenColours[16] = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
inline constexpr uint32_t kStaticColours[20] = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080,
    0xFFC0C0C0, 0xFFC0DCC0, 0xFFA6CAF0, 0xFFFFFBF0, 0xFFA0A0A4, 0xFF808080, 0xFFFF0000,
    0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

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
    uint32_t selections = 0;  // DCs (and their saved states) that hold it
};

struct DibSection;  // dibsection.h
struct DibSectionDeleter {
    void operator()(DibSection* section) const;
};

struct Bitmap : GdiObject {
    ~Bitmap() override;
    Surface surface;
    WORD planes = 1;
    WORD bitsPixel = 1;
    // The DC that holds it while selections is above 0 (stock bitmaps are
    // held by many).
    uint32_t ownerDc = 0;
    // A DIB section: the caller's pixels that the surface mirrors.
    std::unique_ptr<DibSection, DibSectionDeleter> section;
};

struct Brush : GdiObject {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;             // BS_HATCHED
    uint32_t bitmapValue = 0;  // BS_PATTERN: the handle it was made from
    // A pattern brush: the tile's pixels, rows top down.
    bool monoTile = false;
    int tileWidth = 0;
    int tileHeight = 0;
    std::vector<uint32_t> tile;
};

struct Pen : GdiObject {
    LOGPEN logPen{};
};

class RealFont;  // fontreal.h

// A font's description and its last realisation (fontdc.cpp): for a scale
// of the mapping, under a state of the installed fonts.
struct Font : GdiObject {
    LOGFONTA logFont{};
    std::shared_ptr<RealFont> realized;
    double realizedX = 0, realizedY = 0;
    uint64_t realizedGeneration = 0;
};

// A set of device pixels.
struct Region : GdiObject {
    QRegion region;
};

struct Palette : GdiObject {
    std::vector<PALETTEENTRY> entries;
};

// What a DC's device reports. A palette device (the display in the palette
// mode tests set) also has a system palette, whose first and last
// reserved / 2 entries are its static colours.
struct Device {
    int technology = DT_RASDISPLAY;
    int width = 1024;
    int height = 768;
    int dpiX = 96;
    int dpiY = 96;
    int bitsPixel = 24;
    int planes = 1;
    int reserved = 0;
    std::shared_ptr<const std::vector<PALETTEENTRY>> systemPalette;
    int depth() const { return bitsPixel * planes; }
    int paletteSize() const { return systemPalette ? int(systemPalette->size()) : 0; }
};

// The display's device as the display mode now makes it (palette.cpp):
// 1024 x 768, 24 bits, or a palette device.
Device displayDevice();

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

// How wide pens end and join (a printer's SETLINECAP, SETLINEJOIN and
// SETMITERLIMIT escapes).
struct LineStyle {
    int cap = 1;     // 0 flat, 1 round, 2 square
    int join = 1;    // 0 miter, 1 round, 2 bevel
    int miter = 10;  // miter length over line width
};

// What SaveDC keeps and RestoreDC brings back: the selected objects (held,
// so that they stay while a saved state names them) and the attributes.
struct DcState {
    HBITMAP bitmapHandle;  // memory DCs
    Bitmap* bitmap = nullptr;
    HBRUSH brushHandle;
    Brush* brush = nullptr;
    HPEN penHandle;
    Pen* pen = nullptr;
    HFONT fontHandle;
    Font* font = nullptr;
    HPALETTE paletteHandle;
    Palette* palette = nullptr;
    COLORREF bkColour = 0xFFFFFF;
    COLORREF textColour = 0;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    UINT textAlign = 0;
    Mapping mapping;
    POINT brushOrg{0, 0};  // device pixels
    POINT position{0, 0};  // logical
    bool hasClip = false;
    QRegion clipRegion;  // device pixels, when hasClip
    LineStyle lineStyle;
};

// What a recording DC answers of the escapes, and the line escapes it got.
struct RecordingEscapes {
    bool hasTechnology = false;
    std::string technology;
    bool lineEscapes = false;
    std::vector<RecordedEscape> sent;
};

struct Dc : DcState {
    DcKind kind = DcKind::Memory;
    Device device;
    std::unique_ptr<Surface> ownSurface;  // the display DC's
    Surface* surface = nullptr;
    std::vector<DcState> saved;                                  // oldest first
    std::unique_ptr<PrinterState, PrinterStateDeleter> printer;  // printer and information DCs
    std::unique_ptr<std::vector<RecordedStretch>> recording;     // recording DCs
    std::unique_ptr<RecordingEscapes> recordingEscapes;          // recording DCs
    std::unique_ptr<CallRecorder> recorder;                      // metafile DCs
    QRect limit;  // window DCs: the surface pixels drawing may change (null: all)

    // The device pixels drawing may change, before the clip region: the
    // surface (within the limit), or the device's page for a DC without one.
    QRect clip() const {
        if (surface == nullptr) return QRect(0, 0, device.width, device.height);
        return limit.isNull() ? surface->bounds() : surface->bounds().intersected(limit);
    }
    // The device pixels drawing reaches: clip() within the clip region.
    QRegion visible() const { return hasClip ? clipRegion.intersected(clip()) : QRegion(clip()); }
};

using Guard = std::lock_guard<std::mutex>;
std::mutex& gdiMutex();

// Runs f under the GDI lock; an exception (memory running out) gives
// `failure` with ERROR_NOT_ENOUGH_MEMORY.
// DIB sections a call used: their pixels are brought up to date when a call
// first uses one and written back when the call ends (dibsection.cpp).
void flushDibSections() noexcept;

template <class R, class F>
R locked(R failure, F&& f) noexcept {
    try {
        Guard guard(gdiMutex());
        struct Flush {
            ~Flush() { flushDibSections(); }
        } flush;
        return f();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

HandleTable<Dc, HDC>& dcs();
HandleTable<Bitmap, HBITMAP>& bitmaps();
HandleTable<Brush, HBRUSH>& brushes();
HandleTable<Pen, HPEN>& pens();
HandleTable<Font, HFONT>& fonts();
HandleTable<Region, HRGN>& regions();
HandleTable<Palette, HPALETTE>& palettes();

// Gives a new DC the default objects and a handle; null (with the last
// error) when memory or handles run out.
HDC insertDc(std::unique_ptr<Dc> dc);
// Takes a DC out of its table, releasing what it and its saved states hold;
// null (and ERROR_INVALID_HANDLE) for a bad handle.
std::unique_ptr<Dc> takeDc(HDC dc);

// Lookups; null (and ERROR_INVALID_HANDLE) for a handle that names nothing.
Dc* findDc(HDC dc);
// A DC that can be drawn on now; null also for one without a surface (an
// information context, a printer between pages: ERROR_INVALID_PARAMETER).
Dc* findDrawableDc(HDC dc);
// Whether the DC can be drawn on now (ERROR_INVALID_PARAMETER when not);
// brings its DIB section's pixels in.
bool drawable(Dc& dc);
Bitmap* findBitmap(HBITMAP bitmap);

// The dispatch point of a call on a DC: under the lock, the DC found, a
// recording DC's recorder given the call (a drawing call then answers
// `recordedAnswer` and draws nothing; `f` is left to change the state of
// other calls), then f(dc) for a DC that can take the call (drawing calls:
// drawable()).
template <class R, class F>
R onDc(HDC hdc, R failure, const Call& call, bool draws, R recordedAnswer, F&& f) noexcept {
    return locked(failure, [&]() -> R {
        Dc* dc = findDc(hdc);
        if (dc == nullptr) return failure;
        if (dc->recorder && !dc->recorder->record(*dc, call)) return failure;
        if (draws && dc->recorder) return recordedAnswer;
        if (draws && !drawable(*dc)) return failure;
        return f(*dc);
    });
}
// f(dc) under the lock, or failure for a bad DC (calls that only read).
template <class R, class F>
R withDc(HDC hdc, R failure, F&& f) noexcept {
    return locked(failure, [&]() -> R {
        Dc* dc = findDc(hdc);
        return dc != nullptr ? R(f(*dc)) : failure;
    });
}
// A call that changes the DC's state.
template <class R, class F>
R setState(HDC hdc, R failure, const Call& call, F&& f) noexcept {
    return onDc(hdc, failure, call, false, failure, std::forward<F>(f));
}
// A drawing call that answers BOOL.
template <class F>
BOOL onDrawing(HDC hdc, const Call& call, F&& f) noexcept {
    return onDc(hdc, FALSE, call, true, TRUE, [&](Dc& dc) -> BOOL { return f(dc) ? TRUE : FALSE; });
}

// Stock objects, made on first use.
struct Stock {
    HBRUSH brushes[NULL_BRUSH + 1];
    HPEN pens[NULL_PEN - WHITE_PEN + 1];
    HFONT systemFont;
    HFONT deviceDefaultFont;
    HPALETTE palette;
    HBITMAP bitmap;  // the 1 x 1 bitmap of a new memory DC
};
const Stock& stock();

// A colour of a DC as a pixel: PALETTEINDEX through its palette, anything
// else as RGB; devicePixel also reduces it for a monochrome surface.
uint32_t resolveColour(const Dc& dc, COLORREF colour);
uint32_t devicePixel(const Dc& dc, COLORREF colour);
// The index of the entry of a table of pixels nearest a pixel (by the
// squared distance of the channels; the first of equals), 0 for no entries.
uint32_t nearestEntry(const uint32_t* table, size_t count, uint32_t pixel);
// A palette entry by index, wrapped around the palette's size (black for an
// empty palette).
uint32_t paletteEntry(const Palette* palette, uint32_t index);

// Selection bookkeeping: the DC takes or drops its hold of an object.
void hold(GdiObject* object);
void release(GdiObject* object);
// The same for every object of a state (a bitmap held for the DC hdc).
void holdState(const DcState& state, uint32_t hdc);
void releaseState(const DcState& state);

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

// Makes a copy of a region (device pixels) the DC's clip, or removes the
// clip (null); answers the kind of the clip that results.
int selectClip(Dc& dc, const QRegion* region);
// The kind of a region: NULLREGION, SIMPLEREGION or COMPLEXREGION.
int regionKind(const QRegion& region);

}  // namespace win::gdi
