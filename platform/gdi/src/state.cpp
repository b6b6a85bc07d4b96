// The GDI lock, the handle tables, stock objects and colour resolution.
#include <win/error.h>

#include "gdi_internal.h"

namespace win::gdi {

bool Surface::allocate(int w, int h, uint32_t fill) {
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.fill(fill);
    pixels_ = std::move(image);
    data_ = pixels_.bits();
    stride_ = size_t(pixels_.bytesPerLine());
    width_ = w;
    height_ = h;
    return true;
}

void Surface::clear() {
    pixels_ = QImage();
    data_ = nullptr;
    stride_ = 0;
    width_ = height_ = 0;
}

void Surface::attach(uchar* data, int w, int h, size_t stride) {
    pixels_ = QImage();
    data_ = data;
    stride_ = stride;
    width_ = data != nullptr ? w : 0;
    height_ = data != nullptr ? h : 0;
}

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
HandleTable<Palette, HPALETTE>& palettes() {
    static auto* t = new HandleTable<Palette, HPALETTE>(HandleKind::Palette);
    return *t;
}

Dc* findDc(HDC dc) {
    Dc* p = dcs().find(dc);
    if (p == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

Dc* findDrawableDc(HDC dc) {
    Dc* p = findDc(dc);
    if (p != nullptr && p->surface == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return p;
}

Bitmap* findBitmap(HBITMAP bitmap) {
    Bitmap* p = bitmaps().find(bitmap);
    if (p == nullptr) SetLastError(ERROR_INVALID_HANDLE);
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

template <class T, class H>
H insertStock(HandleTable<T, H>& table, std::unique_ptr<T> object) {
    object->stock = true;
    return table.insert(std::move(object));
}

Stock makeStock() {
    Stock s{};
    const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                              RGB(64, 64, 64), RGB(0, 0, 0)};
    for (int i = 0; i <= BLACK_BRUSH; ++i) {
        auto b = std::make_unique<Brush>();
        b->colour = greys[i];
        s.brushes[i] = insertStock(brushes(), std::move(b));
    }
    auto pal = std::make_unique<Palette>();
    pal->entries.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
    s.palette = insertStock(palettes(), std::move(pal));
    auto bm = std::make_unique<Bitmap>();
    bm->surface.monochrome = true;
    if (bm->surface.allocate(1, 1, kBlack)) s.bitmap = insertStock(bitmaps(), std::move(bm));
    return s;
}

}  // namespace

const Stock& stock() {
    static const Stock s = makeStock();
    return s;
}

uint32_t paletteEntry(const Palette* palette, uint32_t index) {
    if (palette == nullptr || palette->entries.empty()) return kBlack;
    const PALETTEENTRY& e = palette->entries[index % palette->entries.size()];
    return pixelOf(e.peRed, e.peGreen, e.peBlue);
}

uint32_t resolveColour(const Dc& dc, COLORREF colour) {
    if ((colour >> 24) == 1) return paletteEntry(dc.palette, colour & 0xFFFF);
    return pixelOf(colour);
}

uint32_t devicePixel(const Dc& dc, COLORREF colour) {
    uint32_t px = resolveColour(dc, colour);
    return dc.surface->monochrome ? toMono(px) : px;
}

void hold(GdiObject* object) {
    if (object != nullptr) ++object->selections;
}

void release(GdiObject* object) {
    if (object != nullptr && object->selections > 0) --object->selections;
}

}  // namespace win::gdi
