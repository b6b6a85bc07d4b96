// The Redaction (object code 11): no object, but an area of the
// annotation's background image filled with a colour. RedactBackground
// writes packed DIBs of 1, 4, 8, 16 and 24 bits per pixel in place, rows
// bottom-up or top-down, and fills bitmaps through a memory DC.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/memory.h>
#include <win/paint.h>
#include <win/update.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/handle.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Fills a rectangle of the annotation's background image with one colour, either straight from a
// parameter block or after the user has dragged a band on the host window. Both ways meet in
// RedactBackground, which takes two corners in physical coordinates and uses the first background
// it finds: DIB handle, DIB pointer, then bitmap. A DIB passes through layoutOf before fillDib,
// which relies on the layout being checked; a bitmap is filled by GDI. The record only carries the
// colour, so table entries such as paint and move do nothing.
constexpr size_t kColour = 16;
constexpr uint32_t kSize = 20;
constexpr uint32_t kInfoHeaderSize = 40;

// Copying the bytes instead of casting the pointer means p needs no alignment; the value is taken
// in the machine's byte order.
int32_t getI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t getU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t getU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The layout a DIB header gives: the colour table, the rows, their order.
struct DibLayout {
    // 64 bits, so that a stored height of -2147483648 can be negated and offsets computed from
    // these do not wrap.
    int64_t width, height;  // height: the number of rows
    bool topDown;
    uint16_t bits;
    uint32_t colours;  // entries in the colour table
    uint64_t stride;   // bytes per stored row
    // Byte offsets from the start of the header; total is one past the last row.
    uint64_t tableAt, bitsAt, total;
};

// 0, -43 for a depth this routine does not write, -23 for a header that
// gives no image.
MKP_error_code layoutOf(const uint8_t* dib, DibLayout* l) {
    // Reads as far as offset 35, so the block must hold that much before the call. The depth is
    // judged first and decides the error code when the header size is wrong too.
    const uint32_t headerSize = getU32(dib);
    l->bits = getU16(dib + 14);
    if (l->bits != 1 && l->bits != 4 && l->bits != 8 && l->bits != 16 && l->bits != 24) {
        return MKP_ERR_BIT_DEPTH_INVALID;
    }
    // The fields below sit at the offsets of the 40-byte header. A longer header is accepted, and
    // its size then moves the colour table.
    if (headerSize < kInfoHeaderSize) return MKP_ERR_DIB_INVALID;
    l->width = getI32(dib + 4);
    const int64_t height = getI32(dib + 8);
    if (l->width <= 0 || height == 0) return MKP_ERR_DIB_INVALID;
    l->topDown = height < 0;
    l->height = std::llabs(height);
    l->colours = 0;
    // At 8 bits a count of 16 is kept, while 0 or 300 becomes 256. The count also decides where
    // the pixels start, 64 bytes after the header for 16 entries.
    if (l->bits <= 8) {
        const uint32_t full = 1u << l->bits;
        const uint32_t used = getU32(dib + 32);
        l->colours = used != 0 && used <= full ? used : full;
    }
    // Rows are padded to 32 bits: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
    // 32 bytes, of which 2 are padding.
    l->stride = (uint64_t(l->width) * l->bits + 31) / 32 * 4;
    l->tableAt = headerSize;
    l->bitsAt = l->tableAt + 4 * uint64_t(l->colours);
    // The largest width and height at 24 bits give about 1.4e19, which still fits in 64 unsigned
    // bits.
    l->total = l->bitsAt + l->stride * uint64_t(l->height);
    return MKP_SUCCESS;
}

// Entry i of the colour table as red, green, blue.
void entryOf(const uint8_t* dib, const DibLayout& l, uint32_t i, int rgb[3]) {
    // An entry is stored as blue, green, red and a spare byte, hence the reversed indexes.
    const uint8_t* q = dib + l.tableAt + 4 * uint64_t(i);
    rgb[0] = q[2];
    rgb[1] = q[1];
    rgb[2] = q[0];
}

// The entry nearest to the colour by the smallest sum of the components'
// |entry² − colour²|; the first smallest wins.
uint32_t nearestEntry(const uint8_t* dib, const DibLayout& l, const int c[3]) {
    uint32_t best = 0;
    int64_t bestSum = INT64_MAX;
    for (uint32_t i = 0; i < l.colours; ++i) {
        int e[3];
        entryOf(dib, l, i, e);
        int64_t sum = 0;
        // Squares make a step between bright values weigh more than one between dark values: 190
        // against 200 counts 3900, 10 against 20 only 300.
        for (int k = 0; k < 3; ++k) sum += std::llabs(int64_t(e[k]) * e[k] - int64_t(c[k]) * c[k]);
        if (sum < bestSum) {
            best = i;
            bestSum = sum;
            // No later entry can beat an exact match.
            if (sum == 0) break;
        }
    }
    return best;
}

// A grey below 128 takes the darker entry, else the brighter; entry 0 is
// taken as the darker unless entry 1 is strictly darker.
uint32_t monoIndex(const uint8_t* dib, const DibLayout& l, const int c[3]) {
    // The colour 200, 100, 50 has the mean 116 and is dark; with black as entry 0 and white as
    // entry 1 it gets index 0.
    const bool dark = (c[0] + c[1] + c[2]) / 3 < 128;
    uint32_t darker = 0;
    // A table of one entry has no entry 1 to read.
    if (l.colours >= 2) {
        int e0[3], e1[3];
        entryOf(dib, l, 0, e0);
        entryOf(dib, l, 1, e1);
        if (e1[0] + e1[1] + e1[2] < e0[0] + e0[1] + e0[2]) darker = 1;
    }
    return dark ? darker : 1 - darker;
}

// The right column is excluded but the bottom row is filled: r = {4, 4, 8, 8} covers columns 4 to
// 7 and rows 4 to 8. The limits are cut to the image first, so the loops need no test per pixel.
// Pixels outside the area keep their values even where they share a byte with it.
void fillDib(uint8_t* dib, const DibLayout& l, win::COLORREF colour, win::RECT r) {
    const int64_t left = std::max<int64_t>(r.left, 0);
    const int64_t right = std::min<int64_t>(r.right, l.width);
    const int64_t top = std::max<int64_t>(r.top, 0);
    const int64_t bottom = std::min<int64_t>(r.bottom, l.height - 1);
    // An area wholly outside the image changes nothing, and the callers still report success.
    if (left >= right || top > bottom) return;
    // A COLORREF has red in its lowest byte.
    const int c[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    uint32_t index = 0;
    if (l.bits == 1) index = monoIndex(dib, l, c);
    if (l.bits == 4 || l.bits == 8) index = nearestEntry(dib, l, c);
    // Five bits per component with red on top: pure red gives 31 * 1024 = 0x7C00, white 0x7FFF.
    const uint16_t word = uint16_t((c[0] / 8) * 1024 + (c[1] / 8) * 32 + c[2] / 8);
    for (int64_t y = top; y <= bottom; ++y) {
        // Row 0 is the top of the picture; a bottom-up DIB of 10 rows stores it as row 9.
        const int64_t stored = l.topDown ? y : l.height - 1 - y;
        uint8_t* row = dib + l.bitsAt + uint64_t(stored) * l.stride;
        switch (l.bits) {
            case 1:
                for (int64_t x = left; x < right; ++x) {
                    // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
                    const uint8_t bit = uint8_t(0x80u >> (x & 7));
                    row[x >> 3] =
                        index != 0 ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
                }
                break;
            case 4:
                for (int64_t x = left; x < right; ++x) {
                    // An even x is the high half of the byte; the other half belongs to the
                    // neighbour and is kept.
                    uint8_t& b = row[x >> 1];
                    b = (x & 1) == 0 ? uint8_t((b & 0x0F) | (index << 4))
                                     : uint8_t((b & 0xF0) | index);
                }
                break;
            case 8:
                std::memset(row + left, int(index), size_t(right - left));
                break;
            case 16:
                for (int64_t x = left; x < right; ++x) {
                    // Low byte first, written bytewise so that the row needs no alignment.
                    row[2 * x] = uint8_t(word & 0xFF);
                    row[2 * x + 1] = uint8_t(word >> 8);
                }
                break;
            default:  // 24
                for (int64_t x = left; x < right; ++x) {
                    row[3 * x] = uint8_t(c[2]);
                    row[3 * x + 1] = uint8_t(c[1]);
                    row[3 * x + 2] = uint8_t(c[0]);
                }
                break;
        }
    }
}

// Windows lets a bitmap be selected into one DC at a time, so this one must not be selected
// elsewhere during the call.
MKP_error_code fillBitmap(win::HBITMAP bitmap, uint8_t* rec, const win::RECT& r) {
    win::HDC screen = win::GetDC(win::HWND());
    win::HDC dc = win::CreateCompatibleDC(screen);
    // The screen DC only served as a model; releasing it before the test covers the failure path
    // as well.
    win::ReleaseDC(win::HWND(), screen);
    if (!dc) return MKP_ERR_OUT_OF_MEMORY;
    const win::HGDIOBJ previous = win::SelectObject(dc, bitmap);
    // Asked once the bitmap is selected, so the answer fits the bitmap's own colours. The record
    // then holds the colour really used.
    const win::COLORREF colour = win::GetNearestColor(dc, MKP_rec_get<uint32_t>(rec, kColour));
    MKP_rec_put<uint32_t>(rec, kColour, colour);
    win::HBRUSH brush = win::CreateSolidBrush(colour);
    if (brush) {
        win::FillRect(dc, &r, brush);
        win::DeleteObject(brush);
    }
    // The bitmap has to leave the DC before the DC is deleted.
    win::SelectObject(dc, previous);
    win::DeleteDC(dc);
    // The brush is already deleted here; its value only tells whether it was ever made.
    return brush ? MKP_SUCCESS : MKP_ERR_OUT_OF_MEMORY;
}

}  // namespace

// The corners may come in any order. Each side is moved by -1, so corners at 5 and 9 give the
// sides 4 and 8.
MKP_error_code RedactBackground(Annotation* ann, uint8_t* rec, win::POINT a,
                                win::POINT b) noexcept {
    const win::RECT r = {MKP_add32(std::min(a.x, b.x), -1), MKP_add32(std::min(a.y, b.y), -1),
                         MKP_add32(std::max(a.x, b.x), -1), MKP_add32(std::max(a.y, b.y), -1)};
    const win::COLORREF colour = MKP_rec_get<uint32_t>(rec, kColour);
    if (win::HGLOBAL handle = MKP_next_dib_handle_get(ann)) {
        auto* dib = static_cast<uint8_t*>(win::GlobalLock(handle));
        if (dib == nullptr) return MKP_ERR_DIB_INVALID;
        const uint64_t size = win::GlobalSize(handle);
        DibLayout l{};
        // No header field may be read from a block shorter than the header itself.
        MKP_error_code e = size < kInfoHeaderSize ? MKP_ERR_DIB_INVALID : layoutOf(dib, &l);
        // A header that promises more rows than the block holds is refused before a pixel is
        // written.
        if (e == MKP_SUCCESS && l.total > size) e = MKP_ERR_DIB_INVALID;
        if (e == MKP_SUCCESS) fillDib(dib, l, colour, r);
        // Reached after errors too, which is why they are carried in e instead of being returned
        // at once.
        win::GlobalUnlock(handle);
        return e;
    }
    if (const void* pointer = MKP_next_dib_pointer_get(ann)) {
        // The caller vouches for the size of the block it gave.
        auto* dib = static_cast<uint8_t*>(const_cast<void*>(pointer));
        DibLayout l{};
        const MKP_error_code e = layoutOf(dib, &l);
        if (e == MKP_SUCCESS) fillDib(dib, l, colour, r);
        return e;
    }
    if (win::HBITMAP bitmap = MKP_next_ddb_get(ann)) return fillBitmap(bitmap, rec, r);
    return MKP_ERR_DIB_OR_DDB_UNDEFINED;
}

// Makes a temporary record with the size at 0, the type at 4 and the colour at 16, in place of
// prepare and create. The block holds the two device corners as x, y pairs at offsets 6 and 14.
// Nothing is invalidated here, unlike in create.
MKP_error_code MKP_redaction_from_block(Annotation* ann, const uint8_t* block) noexcept {
    uint8_t rec[kSize] = {};
    MKP_rec_put<uint32_t>(rec, 0, kSize);
    MKP_rec_put<uint16_t>(rec, 4, MKP_OBJECT_REDACTION);
    MKP_rec_put<uint32_t>(rec, kColour, ann->next_attributes->foreground);
    const win::POINT a = MKP_view_device_to_physical(
        ann, {MKP_rec_get<int32_t>(block, 6), MKP_rec_get<int32_t>(block, 10)});
    const win::POINT b = MKP_view_device_to_physical(
        ann, {MKP_rec_get<int32_t>(block, 14), MKP_rec_get<int32_t>(block, 18)});
    return RedactBackground(ann, rec, a, b);
}

namespace {

void paint(Annotation*, uint8_t*, win::HDC) {}
int hitTest(Annotation*, uint8_t*, win::POINT) {
    return 0;
}
// The caller's rectangle is left as it was.
void bounds(Annotation*, uint8_t*, win::RECT*) {}
void move(Annotation*, uint8_t*, win::POINT) {}
void resize(Annotation*, uint8_t*, const win::RECT*) {}
void penExtent(Annotation*, uint8_t*, win::SIZE* extent) {
    *extent = {0, 0};
}
void rotate(Annotation*, uint8_t*, double, double, double, win::POINT, win::POINT) {}
void reflect(Annotation*, uint8_t*, int32_t) {}
int attributeSet(Annotation*, uint8_t*, uint16_t, uintptr_t) {
    return 0;
}
int attributeGet(Annotation*, uint8_t*, uint16_t, uintptr_t*) {
    return 0;
}
void frameGet(Annotation*, uint8_t*, uint16_t* kind, win::RECT*) {
    *kind = 1;
}

// Must run before create, which reads the colour from the record for both the band and the fill.
MKP_error_code prepare(Annotation* ann, uint8_t* rec) {
    MKP_rec_put<uint32_t>(rec, kColour, ann->next_attributes->foreground);
    return MKP_SUCCESS;
}

// Set while a band runs and cleared by MKP_rubber_band_run. There is one for all annotations, so
// only one redaction can be dragged at a time.
RubberBandState* runningBand = nullptr;

// Inverting the same rectangle twice restores the pixels, which is how the band is erased. The
// corners are sorted because the drag may go up or left.
void bandFigure(win::HDC dc, win::POINT a, win::POINT b) {
    const win::RECT r = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                         std::max(a.y, b.y)};
    win::InvertRect(dc, &r);
}

// The area is burnt into the background image and repainted unclipped;
// no record is kept.
MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    // A second call during a drag reports success and leaves the first drag alone.
    if (runningBand != nullptr) return MKP_SUCCESS;
    win::POINT a, b;
    const int end = MKP_rubber_band_run(ann, host, logical, MKP_rec_get<uint32_t>(rec, kColour),
                                        win::PS_NULL, &runningBand, bandFigure, &a, &b);
    if (end == kBandRunning) return MKP_SUCCESS;
    // Negative results are error codes and go to the caller unchanged.
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    // The band's corners include the view origin; taking it off gives the client coordinates
    // InvalidateRect expects. The -1 matches the shift in RedactBackground.
    const win::POINT origin = MKP_view_origin_get(ann, host);
    const win::RECT window = {MKP_add32(std::min(a.x, b.x) - int64_t(origin.x), -1),
                              MKP_add32(std::min(a.y, b.y) - int64_t(origin.y), -1),
                              MKP_add32(std::max(a.x, b.x) - int64_t(origin.x), -1),
                              MKP_add32(std::max(a.y, b.y) - int64_t(origin.y), -1)};
    // The result is kept until the end, so the window is repainted even when the fill fails.
    const MKP_error_code result = RedactBackground(ann, rec, MKP_view_device_to_physical(ann, a),
                                                   MKP_view_device_to_physical(ann, b));
    ann->clip_to_paint_rect = 0;
    // UpdateWindow has the paint done at once, while the flag is still 0. Left to the message
    // queue, it would come after the flag is back at 1.
    win::InvalidateRect(host, &window, 1);
    win::UpdateWindow(host);
    ann->clip_to_paint_rect = 1;
    return result;
}

void fromBlock(Annotation*, uint8_t*, const uint8_t*) {}
void describe(Annotation*, const uint8_t*, uint8_t*) {}

}  // namespace

// The one reflect stands in both the mirror and the flip slot.
const MKP_object_type kRedactionType = {
    MKP_OBJECT_REDACTION,
    kSize,
    {
        paint,
        hitTest,
        bounds,
        move,
        resize,
        penExtent,
        rotate,
        reflect,
        reflect,
        attributeSet,
        attributeGet,
        nullptr,  // edit
        nullptr,  // activate
        frameGet,
    },
    prepare,
    create,
    fromBlock,
    describe,
};

}  // namespace mkp
