// A user of the installed libraries, in C++17: opens a TIFF, renders page 1
// into a memory device context and saves it as a ZWF file, then reads the
// ZWF file's page back.
//
// usage: user_render_cxx IN.tif OUT.zwf
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdiobj.h>

#include <cstdio>
#include <vector>

#include "user_steps.h"

namespace {

// Page 1 drawn at the display size: each quarter of the page shows its
// tone.
int render(int32_t page) {
    win::HDC screen = win::CreateScreenDC(16, 16, 24, 1);
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, kDisplayWidth, kDisplayHeight);
    win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    const win::RECT clip{0, 0, kDisplayWidth, kDisplayHeight};
    const int32_t result = ZP_Render(dc, page, kDisplayHeight, kDisplayWidth, 0, nullptr, &clip);
    win::SelectObject(dc, old);
    const win::DWORD rowBytes = win::DibRowBytes(kDisplayWidth, 24);
    std::vector<uint8_t> bgr(size_t(rowBytes) * kDisplayHeight);
    win::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kDisplayWidth;
    info.bmiHeader.biHeight = -kDisplayHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    const int lines =
        win::GetDIBits(dc, bitmap, 0, kDisplayHeight, bgr.data(), &info, win::DIB_RGB_COLORS);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    win::DeleteDC(screen);
    if (result != ZP_OK) return failed("ZP_Render", result);
    if (lines != kDisplayHeight) return failed("GetDIBits", lines);
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int x = quarterX(quarter), y = quarterY(quarter);
        const uint8_t* pixel = &bgr[size_t(y) * rowBytes + size_t(x) * 3];
        const uint8_t tone = kQuarterTones[quarter];
        if (pixel[0] != tone || pixel[1] != tone || pixel[2] != tone) {
            std::fprintf(stderr, "pixel (%d, %d) is %d %d %d, not grey %d\n", x, y, pixel[2],
                         pixel[1], pixel[0], tone);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.tif OUT.zwf\n", argv[0]);
        return 2;
    }
    int32_t result = ZP_InitInstance();
    if (result != ZP_OK) return failed("ZP_InitInstance", result);
    int32_t page = 0;
    if (readFirstPage(argv[1], &page) != 0 || render(page) != 0 || saveAsZwf(page, argv[2]) != 0)
        return 1;
    if ((result = ZP_EndInstance()) != ZP_OK) return failed("ZP_EndInstance", result);
    std::puts("user_render_cxx: page 1 rendered and saved as ZWF");
    return 0;
}
