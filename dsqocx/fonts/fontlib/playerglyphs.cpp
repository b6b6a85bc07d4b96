// The player's glyph procedures: glyphs from the core's cache are combined
// into the two work bitmaps (mask and image) of the device's size, uncached
// glyphs reach the target directly as spans or grey rows. The colour tables
// of grey glyphs run from the background to the text colour.
#include <win/gdi.h>

#include <algorithm>
#include <cstring>

#include "fonts/fontlib/fontplayer.h"

namespace dsq {

using namespace win;

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0;

FontPlayerInstance* instanceOf(void* user, HGLOBAL* handle) {
    *handle = HGLOBAL{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user))};
    return static_cast<FontPlayerInstance*>(GlobalLock(*handle));
}

int32_t lowOf(uint32_t v) {
    return static_cast<int16_t>(v & 0xFFFF);
}
int32_t highOf(uint32_t v) {
    return static_cast<int16_t>(v >> 16);
}

int16_t clamp16(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

void extendArea(FontPlayerInstance* inst, int32_t x, int32_t y, int32_t w, int32_t h) {
    inst->drawnLeft = clamp16(std::min<int32_t>(inst->drawnLeft, x));
    inst->drawnRight = clamp16(std::max<int32_t>(inst->drawnRight, x + w));
    inst->drawnTop = clamp16(std::min<int32_t>(inst->drawnTop, y));
    inst->drawnBottom = clamp16(std::max<int32_t>(inst->drawnBottom, y + h));
}

uint32_t entryCount(int16_t depth) {
    return depth == 4 ? 16 : depth == 8 ? 256 : 2;
}

// Pixels of one grey row as the colour tables' DIBs lay it out.
int32_t rowPixels(int32_t depth, int32_t width) {
    return (depth * width + 31) / 32 * 4 * (8 / depth);
}

BITMAPINFO* lockTable(HGLOBAL table) {
    return static_cast<BITMAPINFO*>(GlobalLock(table));
}

// A channel of background + (text - background) x k / n, truncated.
BYTE level(int32_t back, int32_t text, int32_t k, int32_t n) {
    return static_cast<BYTE>(back + (text - back) * k / n);
}

RGBQUAD quadOf(COLORREF c) {
    return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
}

// The rows [*first, *end) of a glyph of h rows at (x, y), w wide, that lie
// on the work bitmaps; false when none of it does. Only those rows are made
// into a bitmap (a glyph may be far larger than the device).
bool visibleRows(const FontPlayerInstance* inst, int32_t x, int32_t y, int32_t w, int32_t h,
                 int32_t* first, int32_t* end) {
    if (x >= inst->workWidth || int64_t{x} + w <= 0) return false;
    *first = std::max(0, -y);
    *end = static_cast<int32_t>(std::min<int64_t>(h, int64_t{inst->workHeight} - y));
    return *first < *end;
}

// Combines a bitmap into a work bitmap at (x, y) through the glyph DC.
void combine(FontPlayerInstance* inst, HDC work, HBITMAP bitmap, int32_t x, int32_t y, int32_t w,
             int32_t h, DWORD rop) {
    const HGDIOBJ old = SelectObject(inst->glyphDc, bitmap);
    BitBlt(work, x, y, w, h, inst->glyphDc, 0, 0, rop);
    SelectObject(inst->glyphDc, old);
}

}  // namespace

void FontPlayerBuildColorTables(FontPlayerInstance* inst) {
    const uint32_t n = entryCount(inst->bitDepth);
    const COLORREF text = GetTextColor(inst->target);
    const COLORREF back = GetBkColor(inst->target);
    const bool opaque = (inst->options & ETO_OPAQUE) != 0;
    if (inst->tableEntries != n) {
        for (HGLOBAL* t : {&inst->imageTable, &inst->maskTable}) {
            if (*t) GlobalFree(*t);
            *t = nullptr;
        }
        inst->tableEntries = 0;
    }
    const SIZE_T bytes = sizeof(BITMAPINFOHEADER) + n * sizeof(RGBQUAD);
    if (!inst->imageTable) inst->imageTable = GlobalAlloc(GHND, bytes);
    if (!inst->maskTable) inst->maskTable = GlobalAlloc(GHND, bytes);
    BITMAPINFO* image = inst->imageTable ? lockTable(inst->imageTable) : nullptr;
    BITMAPINFO* mask = inst->maskTable ? lockTable(inst->maskTable) : nullptr;
    if (image && mask) {
        if (inst->tableEntries != n || inst->tableText != text || inst->tableBack != back) {
            for (BITMAPINFO* t : {image, mask}) {
                BITMAPINFOHEADER& h = t->bmiHeader;
                h.biClrUsed = h.biClrImportant = n;
                h.biPlanes = 1;
                h.biBitCount = static_cast<WORD>(inst->bitDepth);
                h.biCompression = BI_RGB;
                h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
            }
            RGBQUAD* m = mask->bmiColors;
            RGBQUAD* c = image->bmiColors;
            m[0] = quadOf(kBlack);
            for (uint32_t k = 1; k < n; ++k) m[k] = quadOf(kWhite);
            const int32_t steps = n == 256 ? 255 : 16;
            for (uint32_t k = 1; k + 1 < n; ++k)
                c[k] = RGBQUAD{level(GetBValue(back), GetBValue(text), k, steps),
                               level(GetGValue(back), GetGValue(text), k, steps),
                               level(GetRValue(back), GetRValue(text), k, steps), 0};
            c[n - 1] = quadOf(text);
            inst->tableEntries = n;
            inst->tableText = text;
            inst->tableBack = back;
        }
        // Entry 0 follows the string's option.
        image->bmiColors[0] = quadOf(opaque ? back : kWhite);
        inst->tablesValid = 1;
    }
    if (image) GlobalUnlock(inst->imageTable);
    if (mask) GlobalUnlock(inst->maskTable);
}

void FontPlayerPrepareWorkBitmaps(FontPlayerInstance* inst) {
    const int32_t w = inst->horzRes, h = inst->vertRes;
    if (inst->imageBitmap && (inst->workWidth != w || inst->workHeight != h)) {
        SelectObject(inst->imageDc, inst->oldImageBitmap);
        SelectObject(inst->maskDc, inst->oldMaskBitmap);
        DeleteObject(inst->imageBitmap);
        DeleteObject(inst->maskBitmap);
        inst->imageBitmap = inst->maskBitmap = nullptr;
    }
    if (!inst->imageBitmap) {
        inst->imageBitmap = CreateCompatibleBitmap(inst->target, w, h);
        inst->maskBitmap = CreateCompatibleBitmap(inst->target, w, h);
        if (!inst->imageBitmap || !inst->maskBitmap) {
            if (inst->imageBitmap) DeleteObject(inst->imageBitmap);
            if (inst->maskBitmap) DeleteObject(inst->maskBitmap);
            inst->imageBitmap = inst->maskBitmap = nullptr;
            return;
        }
        inst->oldImageBitmap = HBITMAP{SelectObject(inst->imageDc, inst->imageBitmap).value};
        inst->oldMaskBitmap = HBITMAP{SelectObject(inst->maskDc, inst->maskBitmap).value};
        inst->workWidth = w;
        inst->workHeight = h;
    }
    // Cleared over the bound clip rectangle, or the whole device when none
    // was bound: no earlier string shows through an area a later one draws.
    RECT r{inst->clip[0], inst->clip[1], inst->clip[2], inst->clip[3]};
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = RECT{0, 0, w, h};
    const bool opaque = (inst->options & ETO_OPAQUE) != 0;
    const HBRUSH fill = CreateSolidBrush(opaque ? GetBkColor(inst->target) : kWhite);
    const HBRUSH black = CreateSolidBrush(kBlack);
    FillRect(inst->imageDc, &r, fill);
    FillRect(inst->maskDc, &r, black);
    DeleteObject(fill);
    DeleteObject(black);
    SetBkColor(inst->maskDc, kBlack);
    SetTextColor(inst->maskDc, kWhite);
    SetBkColor(inst->imageDc, kWhite);
    SetTextColor(inst->imageDc, GetTextColor(inst->target));
    inst->workReady = 1;
}

extern "C" {

int32_t FontPlayerMonoGlyphProc(uint32_t position, uint32_t size, const uint8_t* bits, void* user) {
    const int32_t w = lowOf(size), h = highOf(size);
    if (w <= 0 || h <= 0 || !bits) return 0;
    HGLOBAL handle;
    FontPlayerInstance* inst = instanceOf(user, &handle);
    if (!inst) return 0;
    if (!inst->workReady) FontPlayerPrepareWorkBitmaps(inst);
    if (inst->workReady) {
        const int32_t x = lowOf(position), y = highOf(position);
        inst->glyphDrawn = 1;
        extendArea(inst, x, y, w, h);
        // A clear bit is ink: it turns the mask white and leaves the text
        // colour in the image. Rows run top down, 16-bit aligned.
        int32_t r0 = 0, r1 = 0;
        const int32_t padded = (w + 15) & ~15;
        if (visibleRows(inst, x, y, w, h, &r0, &r1)) {
            const uint8_t* rows = bits + static_cast<size_t>(r0) * (padded / 8);
            if (const HBITMAP glyph = CreateBitmap(padded, r1 - r0, 1, 1, rows)) {
                combine(inst, inst->maskDc, glyph, x, y + r0, w, r1 - r0, SRCPAINT);
                combine(inst, inst->imageDc, glyph, x, y + r0, w, r1 - r0, SRCAND);
                DeleteObject(glyph);
            }
        }
    }
    GlobalUnlock(handle);
    return 0;
}

int32_t FontPlayerGreyGlyphProc(uint32_t position, uint32_t size, const uint8_t* bits, void* user) {
    const int32_t w = lowOf(size), h = highOf(size);
    if (w <= 0 || h <= 0 || !bits) return 0;
    HGLOBAL handle;
    FontPlayerInstance* inst = instanceOf(user, &handle);
    if (!inst) return 0;
    if (!inst->tablesValid) FontPlayerBuildColorTables(inst);
    if (!inst->workReady) FontPlayerPrepareWorkBitmaps(inst);
    if (inst->workReady && inst->tablesValid) {
        const int32_t x = lowOf(position), y = highOf(position);
        inst->glyphDrawn = 1;
        extendArea(inst, x, y, w, h);
        const int32_t row = rowPixels(inst->bitDepth, w);
        // Rows run bottom up: the visible rows r0 to r1 - 1 (top down) are
        // the bitmap's rows h - r1 to h - r0 - 1.
        int32_t r0 = 0, r1 = 0;
        if (!visibleRows(inst, x, y, w, h, &r0, &r1)) r0 = r1 = 0;
        const uint8_t* rows = bits + static_cast<size_t>(h - r1) * (row * inst->bitDepth / 8);
        const struct {
            HGLOBAL table;
            HDC work;
            DWORD rop;
        } passes[] = {{inst->maskTable, inst->maskDc, SRCPAINT},
                      {inst->imageTable, inst->imageDc, SRCAND}};
        for (const auto& p : passes) {
            if (r0 >= r1) break;
            BITMAPINFO* info = lockTable(p.table);
            info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info->bmiHeader.biWidth = row;
            info->bmiHeader.biHeight = r1 - r0;  // bottom row first
            info->bmiHeader.biSizeImage = 0;
            const HBITMAP glyph =
                CreateDIBitmap(p.work, &info->bmiHeader, CBM_INIT, rows, info, DIB_RGB_COLORS);
            GlobalUnlock(p.table);
            if (!glyph) continue;
            combine(inst, p.work, glyph, x, y + r0, w, r1 - r0, p.rop);
            DeleteObject(glyph);
        }
    }
    GlobalUnlock(handle);
    return 0;
}

int32_t FontPlayerGlyphAreaProc(uint32_t position, uint32_t size, void* user) {
    HGLOBAL handle;
    FontPlayerInstance* inst = instanceOf(user, &handle);
    if (!inst) return 0;
    extendArea(inst, lowOf(position), highOf(position), lowOf(size), highOf(size));
    GlobalUnlock(handle);
    return 0;
}

int32_t FontPlayerSpanProc(int32_t y, int32_t firstX, int32_t endX, void* user) {
    HGLOBAL handle;
    FontPlayerInstance* inst = instanceOf(user, &handle);
    if (!inst) return 0;
    // Rows off the device draw nothing.
    if (y >= 0 && y < inst->vertRes) {
        MoveToEx(inst->target, firstX, y, nullptr);
        LineTo(inst->target, endX, y);
    }
    GlobalUnlock(handle);
    return 0;
}

int32_t FontPlayerGreyRowProc(int32_t y, int32_t x, int32_t count, const uint8_t* values,
                              void* user) {
    if (count <= 0 || !values) return 0;
    HGLOBAL handle;
    FontPlayerInstance* inst = instanceOf(user, &handle);
    if (!inst) return 0;
    // Only the part of the row on the device is made into a bitmap.
    if (y < 0 || y >= inst->vertRes || x >= inst->horzRes || int64_t{x} + count <= 0) {
        GlobalUnlock(handle);
        return 0;
    }
    if (x < 0) {
        values -= x;
        count += x;
        x = 0;
    }
    count = std::min(count, inst->horzRes - x);
    if (!inst->tablesValid) FontPlayerBuildColorTables(inst);
    const int32_t depth = inst->bitDepth;
    const int32_t row = rowPixels(depth, count);
    const HGLOBAL block =
        inst->tablesValid ? GlobalAlloc(GPTR, static_cast<SIZE_T>(row) * depth / 8) : nullptr;
    if (block) {
        auto* packed = static_cast<uint8_t*>(GlobalLock(block));
        if (depth == 8) {
            std::memcpy(packed, values, static_cast<size_t>(count));
        } else {
            // Two levels a byte, the first in the high nibble.
            for (int32_t i = 0; i < count; ++i)
                packed[i >> 1] |= static_cast<uint8_t>((values[i] & 0x0F) << (i & 1 ? 0 : 4));
        }
        BITMAPINFO* info = lockTable(inst->imageTable);
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = row;
        info->bmiHeader.biHeight = 1;
        info->bmiHeader.biSizeImage = 0;
        const HBITMAP bitmap =
            CreateDIBitmap(inst->target, &info->bmiHeader, CBM_INIT, packed, info, DIB_RGB_COLORS);
        GlobalUnlock(inst->imageTable);
        if (bitmap) {
            // Transparent text copies only the runs of ink: level 0 is the
            // white of the work bitmaps, not a colour for the target.
            const HGDIOBJ old = SelectObject(inst->glyphDc, bitmap);
            if (inst->options & ETO_OPAQUE) {
                BitBlt(inst->target, x, y, count, 1, inst->glyphDc, 0, 0, SRCCOPY);
            } else {
                for (int32_t i = 0; i < count;) {
                    while (i < count && values[i] == 0) ++i;
                    const int32_t start = i;
                    while (i < count && values[i] != 0) ++i;
                    if (i > start)
                        BitBlt(inst->target, x + start, y, i - start, 1, inst->glyphDc, start, 0,
                               SRCCOPY);
                }
            }
            SelectObject(inst->glyphDc, old);
            DeleteObject(bitmap);
        }
        GlobalUnlock(block);
        GlobalFree(block);
    }
    GlobalUnlock(handle);
    return 0;
}

}  // extern "C"

void FontPlayerFreeDrawing(FontPlayerInstance* inst) {
    for (HGLOBAL t : {inst->imageTable, inst->maskTable})
        if (t) GlobalFree(t);
    inst->imageTable = inst->maskTable = nullptr;
    if (inst->imageBitmap) {
        SelectObject(inst->imageDc, inst->oldImageBitmap);
        SelectObject(inst->maskDc, inst->oldMaskBitmap);
        DeleteObject(inst->imageBitmap);
        DeleteObject(inst->maskBitmap);
        inst->imageBitmap = inst->maskBitmap = nullptr;
    }
    for (HDC* dc : {&inst->imageDc, &inst->maskDc, &inst->glyphDc}) {
        if (*dc) DeleteDC(*dc);
        *dc = nullptr;
    }
}

}  // namespace dsq
