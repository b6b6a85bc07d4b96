// The GDI lock, the handle tables, stock objects and colour resolution.
#include <win/error.h>

#include <cstring>

#include "dibsection.h"
#include "gdi_internal.h"
#include "printer.h"

namespace win::gdi {

// Gives the surface pixels of its own, all set to fill. The image is built aside, so a failure
// returns false and leaves the old pixels and size as they were.
bool Surface::allocate(int w, int h, uint32_t fill) {
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.fill(fill);
    pixels_ = std::move(image);
    // Taken only after the move, so that it points into the image the surface now holds. data_ and
    // stride_ describe that buffer and have to change together with it.
    data_ = pixels_.bits();
    stride_ = size_t(pixels_.bytesPerLine());
    width_ = w;
    height_ = h;
    return true;
}

// Frees the surface's own pixels; memory that was attached is only forgotten, not freed.
void Surface::clear() {
    pixels_ = QImage();
    data_ = nullptr;
    stride_ = 0;
    width_ = height_ = 0;
}

// Borrows pixels: the surface drops its own image and does not free data, which has to stay alive
// while attached. Null data gives a size of 0 by 0, whatever w and h say.
void Surface::attach(uchar* data, int w, int h, size_t stride) {
    pixels_ = QImage();
    data_ = data;
    stride_ = stride;
    width_ = data != nullptr ? w : 0;
    height_ = data != nullptr ? h : 0;
}

// Made on first use and never destroyed, like the tables below, so it can still be locked from
// static destructors.
std::mutex& gdiMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// The tables are never destroyed: other libraries may delete objects from
// their own static destructors.
HandleTable<Dc, HDC>& dcs() {
    static auto* t = new HandleTable<Dc, HDC>(HandleKind::DeviceContext);
    return *t;
}
HandleTable<Bitmap, HBITMAP>& bitmaps() {
    static auto* t = new HandleTable<Bitmap, HBITMAP>(HandleKind::Bitmap);
    return *t;
}
HandleTable<Brush, HBRUSH>& brushes() {
    static auto* t = new HandleTable<Brush, HBRUSH>(HandleKind::Brush);
    return *t;
}
HandleTable<Pen, HPEN>& pens() {
    static auto* t = new HandleTable<Pen, HPEN>(HandleKind::Pen);
    return *t;
}
HandleTable<Font, HFONT>& fonts() {
    static auto* t = new HandleTable<Font, HFONT>(HandleKind::Font);
    return *t;
}
HandleTable<Region, HRGN>& regions() {
    static auto* t = new HandleTable<Region, HRGN>(HandleKind::Region);
    return *t;
}
HandleTable<Palette, HPALETTE>& palettes() {
    static auto* t = new HandleTable<Palette, HPALETTE>(HandleKind::Palette);
    return *t;
}

// Sets the error itself, so callers only need to test for null.
Dc* findDc(HDC dc) {
    Dc* p = dcs().find(dc);
    if (p == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// Every path that draws has to pass here first, as this is where the selected bitmap goes through
// useDibSection and a printer's page is marked as drawn. A DC without a surface fails with a
// different error from a bad handle.
bool drawable(Dc& dc) {
    if (dc.surface == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (dc.bitmap != nullptr) useDibSection(*dc.bitmap);
    if (dc.printer) markPageDrawn(dc);
    return true;
}

// Null means either a bad handle or a DC without a surface; the error is already set in both
// cases.
Dc* findDrawableDc(HDC dc) {
    Dc* p = findDc(dc);
    return p != nullptr && drawable(*p) ? p : nullptr;
}

// Looking in bitmaps() directly would skip the useDibSection step that goes with each successful
// find here.
Bitmap* findBitmap(HBITMAP bitmap) {
    Bitmap* p = bitmaps().find(bitmap);
    if (p == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    useDibSection(*p);
    return p;
}

namespace {

// The static colours of the default palette.
constexpr PALETTEENTRY kDefaultPalette[20] = {
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
    {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};

// The flag is set before the table takes ownership. holdState reads it to keep stock bitmaps free
// of an owner.
template <class T, class H>
H insertStock(HandleTable<T, H>& table, std::unique_ptr<T> object) {
    object->stock = true;
    return table.insert(std::move(object));
}

// A positive lfHeight asks for a cell height, so 16 includes the internal leading. The copy stops
// at LF_FACESIZE - 1 and leaves the last byte of the name alone.
HFONT stockFont(const char* face, LONG weight, BYTE pitchAndFamily) {
    auto f = std::make_unique<Font>();
    f->logFont.lfHeight = 16;
    f->logFont.lfWeight = weight;
    f->logFont.lfPitchAndFamily = pitchAndFamily;
    std::strncpy(f->logFont.lfFaceName, face, LF_FACESIZE - 1);
    return insertStock(fonts(), std::move(f));
}

Stock makeStock() {
    Stock s{};
    // In the order of the stock numbers from WHITE_BRUSH (0) to BLACK_BRUSH (4), since the loop
    // uses its index for both.
    const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                              RGB(64, 64, 64), RGB(0, 0, 0)};
    for (int i = 0; i <= BLACK_BRUSH; ++i) {
        auto b = std::make_unique<Brush>();
        b->colour = greys[i];
        s.brushes[i] = insertStock(brushes(), std::move(b));
    }
    auto hollow = std::make_unique<Brush>();
    hollow->style = BS_NULL;
    s.brushes[NULL_BRUSH] = insertStock(brushes(), std::move(hollow));
    // In the order WHITE_PEN, BLACK_PEN, NULL_PEN. The pens array starts at 0, so a stock number
    // has to have WHITE_PEN taken off to find its pen.
    const LOGPEN stockPens[] = {{PS_SOLID, {0, 0}, RGB(255, 255, 255)},
                                {PS_SOLID, {0, 0}, RGB(0, 0, 0)},
                                {PS_NULL, {0, 0}, RGB(0, 0, 0)}};
    for (int i = 0; i <= NULL_PEN - WHITE_PEN; ++i) {
        auto p = std::make_unique<Pen>();
        p->logPen = stockPens[i];
        s.pens[i] = insertStock(pens(), std::move(p));
    }
    // Bold variable-pitch sans-serif faces (FF_SWISS | VARIABLE_PITCH).
    s.systemFont = stockFont("System", 700, 0x22);
    s.deviceDefaultFont = stockFont("System", 700, 0x22);
    auto pal = std::make_unique<Palette>();
    pal->entries.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
    s.palette = insertStock(palettes(), std::move(pal));
    auto bm = std::make_unique<Bitmap>();
    bm->surface.monochrome = true;
    // If the single black pixel cannot be allocated, s.bitmap keeps its null value from the
    // initialiser.
    if (bm->surface.allocate(1, 1, kBlack)) s.bitmap = insertStock(bitmaps(), std::move(bm));
    return s;
}

}  // namespace

// The first call creates the objects and puts them in the tables; later calls give the same
// handles. Initialisation of the local static is thread-safe.
const Stock& stock() {
    static const Stock s = makeStock();
    return s;
}

// An index past the end wraps round: with 20 entries, 23 gives entry 3. No palette, or an empty
// one, gives black, which also avoids a division by zero.
uint32_t paletteEntry(const Palette* palette, uint32_t index) {
    if (palette == nullptr || palette->entries.empty()) return kBlack;
    const PALETTEENTRY& e = palette->entries[index % palette->entries.size()];
    return pixelOf(e.peRed, e.peGreen, e.peBlue);
}

// Compares by the squared distance in red, green and blue. For 0x808080 against black and white
// the sums are 3 * 128 * 128 = 49152 and 3 * 127 * 127 = 48387, so white wins. The first of equals
// is kept, an exact match ends the search, and an empty table also answers 0.
uint32_t nearestEntry(const uint32_t* table, size_t count, uint32_t px) {
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < count && bestDistance != 0; ++i) {
        const int64_t dr = int64_t((px >> 16) & 0xFF) - ((table[i] >> 16) & 0xFF);
        const int64_t dg = int64_t((px >> 8) & 0xFF) - ((table[i] >> 8) & 0xFF);
        const int64_t db = int64_t(px & 0xFF) - (table[i] & 0xFF);
        const int64_t d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = uint32_t(i);
        }
    }
    return best;
}

uint32_t resolveColour(const Dc& dc, COLORREF colour) {
    // A top byte of 1 is the PALETTEINDEX form with the index in the low 16 bits: 0x01000003 is
    // entry 3 of the DC's palette.
    if ((colour >> 24) == 1) return paletteEntry(dc.palette, colour & 0xFFFF);
    return pixelOf(colour);
}

// The palette is resolved before the reduction to one bit. The DC has to have a surface.
uint32_t devicePixel(const Dc& dc, COLORREF colour) {
    uint32_t px = resolveColour(dc, colour);
    return dc.surface->monochrome ? toMono(px) : px;
}

void hold(GdiObject* object) {
    if (object != nullptr) ++object->selections;
}

// Stops at zero, so a surplus release cannot make the count wrap or go negative.
void release(GdiObject* object) {
    if (object != nullptr && object->selections > 0) --object->selections;
}

// Counts one selection for each object of the state; releaseState has to see the same pointers
// later for the counts to balance.
void holdState(const DcState& state, uint32_t hdc) {
    if (state.bitmap != nullptr) {
        hold(state.bitmap);
        // A stock bitmap is shared between DCs, so it gets no owner.
        if (!state.bitmap->stock) state.bitmap->ownerDc = hdc;
    }
    hold(state.brush);
    hold(state.pen);
    hold(state.font);
    hold(state.palette);
}

void releaseState(const DcState& state) {
    if (state.bitmap != nullptr) {
        release(state.bitmap);
        // The owner goes only with the last selection: a bitmap held by two states keeps it after
        // the first release.
        if (state.bitmap->selections == 0) state.bitmap->ownerDc = 0;
    }
    release(state.brush);
    release(state.pen);
    release(state.font);
    release(state.palette);
}

}  // namespace win::gdi
