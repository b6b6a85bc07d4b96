// A packed DIB from outside (a print band, a scanner's native transfer, the
// clipboard, a bitmap resource): checked when its block is locked, then drawn
// every way the GDI layer draws DIBs, made a bitmap and a DIB section. The first byte chooses the
// options, the rest is the block.
#include <win/gdi.h>
#include <win/memory.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace win;

// Copies the input after its first byte into a movable global block, has LockPackedDib validate
// it, and passes the result to draw, where the DIB's own width and height drive the calls.
// Scan-line counts returned by the drawing calls are compared with what those dimensions imply,
// and check traps on a mismatch so that the fuzzer sees a crash. The entry point and draw derive
// the colour usage from the same bit, so validation and drawing read the colour table alike.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr DWORD kRops[] = {SRCCOPY,   SRCAND,     SRCPAINT,  NOTSRCCOPY,
                           MERGECOPY, 0x00B8074A, SRCINVERT, WHITENESS};

// Bit 0 is the colour usage, bits 1-2 the stretch mode, bit 3 a one-bit screen, bits 4-6 the
// raster operation. 0x2B gives DIB_PAL_COLORS, BLACKONWHITE + 1, a one-bit screen and kRops[2],
// SRCPAINT.
void draw(const PackedDib& dib, uint8_t options) {
    const UINT use = options & 1 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    const int mode = BLACKONWHITE + ((options >> 1) & 3);
    const bool mono = (options >> 3) & 1;
    const DWORD rop = kRops[(options >> 4) & 7];
    const LONG w = dib.layout.width, h = dib.layout.height;
    HDC screen = CreateScreenDC(48, 40, mono ? 1 : 24, 1);
    LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
    HPALETTE pal = CreatePalette(&lp);
    HPALETTE old = SelectPalette(screen, pal, FALSE);
    SetStretchBltMode(screen, mode);
    check(SetDIBitsToDevice(screen, -3, 2, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), dib.bits, dib.info,
                            use) == h);
    check(StretchDIBits(screen, 1, 1, 31, 17, 0, 0, w, h, dib.bits, dib.info, use, rop) == h);
    // Negative extents mirror the copy, yet the count expected back is positive: a height of 5
    // gives 2. A height of 1 asks for no lines and expects 0.
    check(StretchDIBits(screen, 40, 30, -9, -25, w / 3, h / 2, w - w / 3, -(h / 2), dib.bits,
                        dib.info, use, rop) == h / 2);
    HBITMAP bm = CreateCompatibleBitmap(screen, 16, 12);
    const UINT band = UINT(h) / 2;
    // Skips the first band rows, so the pointer matches the start scan passed below: with h = 5,
    // band is 2 and 3 lines are expected.
    const auto* bandBits =
        static_cast<const uint8_t*>(dib.bits) + size_t(band) * dib.layout.rowBytes;
    check(SetDIBits(screen, bm, band, UINT(h) - band, bandBits, dib.info, use) == h - LONG(band));
    DeleteObject(bm);
    // As a device-dependent bitmap of the DIB, and as a DIB section drawn on.
    if (dib.layout.headerSize >= sizeof(BITMAPINFOHEADER)) {
        HBITMAP made =
            CreateDIBitmap(screen, &dib.info->bmiHeader, CBM_INIT, dib.bits, dib.info, use);
        check(bool(made));
        DeleteObject(made);
    }
    void* pixels = nullptr;
    HBITMAP section = CreateDIBSection(screen, dib.info, use, &pixels, HANDLE(), 0);
    check(bool(section) && pixels != nullptr);
    std::memcpy(pixels, dib.bits, dib.layout.imageBytes);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ before = SelectObject(mem, section);
    check(StretchDIBits(mem, 0, 0, w, h, 0, 0, w, h, dib.bits, dib.info, use, rop) == h);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(10, 200, 30));
    HGDIOBJ oldBrush = SelectObject(mem, hatch);
    SetROP2(mem, R2_XORPEN);
    check(Ellipse(mem, -1, -1, w + 1, h / 2 + 1));
    check(BitBlt(screen, 0, 0, 48, 40, mem, 0, 0, SRCCOPY));
    // Stock objects go back in first, because GDI objects must not be deleted while selected into
    // a DC.
    SelectObject(mem, oldBrush);
    DeleteObject(hatch);
    SelectObject(mem, before);
    DeleteDC(mem);
    DeleteObject(section);
    SelectPalette(screen, old, FALSE);
    DeleteObject(pal);
    DeleteDC(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size - 1);
    if (!mem) return 0;
    std::memcpy(GlobalLock(mem), data + 1, size - 1);
    GlobalUnlock(mem);
    PackedDib dib;
    const UINT use = options & 1 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    if (LockPackedDib(mem, use, &dib)) {
        // The options byte is not part of the block, hence size - 1.
        check(dib.layout.bitsOffset + dib.layout.imageBytes <= size - 1);
        draw(dib, options);
        // Balances the lock taken by LockPackedDib; dib points into the block, so this has to
        // follow draw.
        GlobalUnlock(mem);
    }
    GlobalFree(mem);
    return 0;
}
