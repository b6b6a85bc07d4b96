// DIB sections and the exchange of their pixels with their surfaces.
#include "dibsection.h"

#include <win/error.h>

#include <algorithm>
#include <cstring>

#include "dibrows.h"

namespace win::gdi {

namespace {

// The sections the running call took in (under the GDI lock).
std::vector<Bitmap*>& inUse() {
    // Never deleted, so the list still exists if a Bitmap is destroyed while the program exits.
    static auto* v = new std::vector<Bitmap*>;
    return *v;
}

// Serves both the live pixels and the bitsSeen copy, which share one layout; y counts from the top
// of the picture.
uint8_t* dibRow(DibSection& s, uint8_t* base, int y) {
    const int64_t scan = s.layout.topDown ? y : int64_t(s.layout.height) - 1 - y;
    return base + size_t(scan) * s.layout.rowBytes;
}

// Writes a surface row into a DIB row.
void exportRow(const DibSection& s, const uint32_t* px, uint8_t* out) {
    const int w = s.layout.width;
    // The padding at the end of a 24-bit row is left as it was. Narrower pixels are ORed into
    // their bytes, so that path must clear the row first, padding included.
    if (s.layout.bitCount == 24) {
        for (int x = 0; x < w; ++x) {
            out[3 * x] = uint8_t(px[x]);
            out[3 * x + 1] = uint8_t(px[x] >> 8);
            out[3 * x + 2] = uint8_t(px[x] >> 16);
        }
        return;
    }
    const int bits = s.layout.bitCount;
    std::memset(out, 0, s.layout.rowBytes);
    // The first pixel is always looked up: any value, ~0 too, is a colour.
    uint32_t lastPx = 0, lastIndex = 0;
    for (int x = 0; x < w; ++x) {
        // A run of equal pixels costs one search of the table.
        if (x == 0 || px[x] != lastPx) {
            lastPx = px[x];
            lastIndex = nearestEntry(s.colours.data(), s.colours.size(), px[x]);
        }
        const int bit = x * bits;
        // Shifts the index to its place from the high end of the byte: with 4 bits, pixel 0 shifts
        // by 4 and pixel 1 by 0; with 1 bit, pixel 3 shifts by 4.
        out[bit >> 3] |= uint8_t(lastIndex << (8 - bits - (bit & 7)));
    }
}

// Decodes only the rows whose bytes differ from the last exchange. Both copies are refreshed along
// with the surface; were surfaceSeen left stale, giveBack would take the row for one drawn on and
// write it back.
void takeIn(Bitmap& bm) {
    DibSection& s = *bm.section;
    const size_t rowBytes = s.layout.rowBytes;
    const int w = s.layout.width;
    // The section's own header always has RGB entries, even if it was created with palette
    // indices, so no palette is needed here.
    DibRows rows(s.layout, reinterpret_cast<const BITMAPINFO*>(s.header.data()), s.bits.get(), 0,
                 uint32_t(s.layout.height), DIB_RGB_COLORS, nullptr, bm.surface.monochrome);
    for (int y = 0; y < s.layout.height; ++y) {
        uint8_t* now = dibRow(s, s.bits.get(), y);
        uint8_t* seen = dibRow(s, s.bitsSeen.data(), y);
        if (std::memcmp(now, seen, rowBytes) == 0) continue;
        std::memcpy(seen, now, rowBytes);
        rows.fetch(y, 0, w, bm.surface.row(y));
        std::memcpy(&s.surfaceSeen[size_t(y) * size_t(w)], bm.surface.row(y), size_t(w) * 4);
    }
}

void giveBack(Bitmap& bm) {
    DibSection& s = *bm.section;
    const int w = s.layout.width;
    for (int y = 0; y < s.layout.height; ++y) {
        uint32_t* seen = &s.surfaceSeen[size_t(y) * size_t(w)];
        const uint32_t* now = bm.surface.row(y);
        if (std::memcmp(now, seen, size_t(w) * 4) == 0) continue;
        std::memcpy(seen, now, size_t(w) * 4);
        exportRow(s, now, dibRow(s, s.bits.get(), y));
        // Recording the exported bytes keeps the next takeIn from decoding them again, which would
        // replace surface colours missing from the table by their nearest entries.
        std::memcpy(dibRow(s, s.bitsSeen.data(), y), dibRow(s, s.bits.get(), y), s.layout.rowBytes);
    }
}

}  // namespace

// Frees the pixel buffer too, so the pointer handed out by CreateDIBSection ends with the bitmap.
void DibSectionDeleter::operator()(DibSection* section) const {
    delete section;
}

Bitmap::~Bitmap() {
    // A bitmap destroyed during a call must leave the list, or flushDibSections would follow a
    // dangling pointer. Its surface is not given back.
    if (section) std::erase(inUse(), this);
}

void useDibSection(Bitmap& bm) {
    // A bitmap used twice in one call is taken in and listed once; flushDibSections clears the
    // flag for the next call.
    if (!bm.section || bm.section->used) return;
    takeIn(bm);
    bm.section->used = true;
    inUse().push_back(&bm);
}

void flushDibSections() noexcept {
    std::vector<Bitmap*>& v = inUse();
    for (Bitmap* bm : v) {
        giveBack(*bm);
        bm->section->used = false;
    }
    v.clear();
}

void describeDibSection(const Bitmap& bm, BITMAP* info) {
    if (!bm.section) return;
    info->bmWidthBytes = LONG(bm.section->layout.rowBytes);
    info->bmBits = bm.section->bits.get();
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT colorUse, void** bits,
                         HANDLE section, DWORD offset) noexcept {
    // Cleared first, so that every failure below leaves the caller a null pointer.
    if (bits != nullptr) *bits = nullptr;
    DibLayout l;
    if (section || offset != 0 || !GetDibLayout(info, SIZE_MAX, colorUse, &l)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HBITMAP(), [&]() -> HBITMAP {
        const Palette* palette = nullptr;
        // The DC matters only for palette indices; with RGB entries hdc is not looked at.
        if (colorUse == DIB_PAL_COLORS) {
            const Dc* dc = findDc(hdc);
            if (dc == nullptr) return nullptr;
            palette = dc->palette;
        }
        auto s = std::make_unique<DibSection>();
        s->layout = l;
        // The table as RGB entries (palette indices resolved now).
        DibRows table(l, info, nullptr, 0, 0, colorUse, palette, false);
        // No rows are given to this DibRows, as it serves only to convert the table. For 24 bits
        // the result is empty, even if the caller's header had entries.
        s->colours = table.colours();
        // The section keeps its header as a 40-byte one with RGB entries.
        s->layout.headerSize = 40;
        s->layout.entryBytes = 4;
        s->layout.colorEntries = DWORD(s->colours.size());
        s->layout.bitsOffset = 40 + 4 * s->colours.size();
        s->header.assign(s->layout.bitsOffset, 0);
        // The layout's height is always positive, so the sign that marks a top-down DIB is put
        // back here.
        BITMAPINFOHEADER h{40, l.width, l.topDown ? -l.height : l.height, 1, l.bitCount, BI_RGB, 0,
                           0,  0,       DWORD(s->colours.size()),         0};
        std::memcpy(s->header.data(), &h, sizeof h);
        for (size_t i = 0; i < s->colours.size(); ++i) {
            const uint32_t c = s->colours[i];
            const RGBQUAD q{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
            std::memcpy(s->header.data() + 40 + 4 * i, &q, 4);
        }
        s->bits = std::make_unique<uint8_t[]>(l.imageBytes);
        std::memset(s->bits.get(), 0, l.imageBytes);
        s->bitsSeen.assign(l.imageBytes, 0);
        auto bm = std::make_unique<Bitmap>();
        bm->planes = 1;
        bm->bitsPixel = l.bitCount;
        // Black and white only: a monochrome bitmap (as bitmap resources).
        bm->surface.monochrome = l.bitCount == 1 && blackAndWhite(s->colours);
        // A zeroed DIB shows entry 0 in every pixel, so the surface starts in that colour (black
        // for 24 bits). Surface, pixels and both seen copies then agree, and the first exchange
        // finds nothing to do.
        const uint32_t zero = s->colours.empty() ? kBlack : s->colours[0];
        if (!bm->surface.allocate(l.width, l.height,
                                  bm->surface.monochrome ? toMono(zero) : zero)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        s->surfaceSeen.resize(size_t(l.width) * size_t(l.height));
        for (int y = 0; y < l.height; ++y)
            std::memcpy(&s->surfaceSeen[size_t(y) * size_t(l.width)], bm->surface.row(y),
                        size_t(l.width) * 4);
        // Taken before the section moves into the bitmap; the buffer itself stays where it is.
        void* pixels = s->bits.get();
        bm->section.reset(s.release());
        HBITMAP handle = bitmaps().insert(std::move(bm));
        if (!handle) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (bits != nullptr) *bits = pixels;
        return handle;
    });
}

}  // namespace win
