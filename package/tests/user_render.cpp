// A user of the installed libraries, in C++17: opens a TIFF, renders page 1
// into a memory device context and saves it as a ZWF file, then reads the
// ZWF file's page back.
//
// usage: user_render_cxx IN.tif OUT.zwf
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdiobj.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kDisplayWidth = 200;
constexpr int kDisplayHeight = 150;

int failed(const char* what, int32_t result) {
    int32_t module = 0;
    const int32_t code = ZP_GetLastError(&module);
    std::fprintf(stderr, "user_render_cxx: %s answered %d (last error %d of module %d)\n", what,
                 result, code, module);
    return 1;
}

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
    const uint8_t tones[4] = {40, 100, 160, 220};
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int x = quarter % 2 == 0 ? 50 : 150;
        const int y = quarter < 2 ? 37 : 112;
        const uint8_t* pixel = &bgr[size_t(y) * rowBytes + size_t(x) * 3];
        if (pixel[0] != tones[quarter] || pixel[1] != tones[quarter] ||
            pixel[2] != tones[quarter]) {
            std::fprintf(stderr, "user_render_cxx: pixel (%d, %d) is %d %d %d, not grey %d\n", x, y,
                         pixel[2], pixel[1], pixel[0], tones[quarter]);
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

    int32_t file = 0;
    int32_t page = 0;
    if ((result = ZP_OpenFile(argv[1], &file, 1, ZP_FILE_TIFF_NONE, 0)) != ZP_OK)
        return failed("ZP_OpenFile of the TIFF", result);
    if ((result = ZP_FileReadPage(file, 1, &page)) != ZP_OK)
        return failed("ZP_FileReadPage", result);
    if ((result = ZP_CloseFile(file)) != ZP_OK) return failed("ZP_CloseFile", result);
    if (render(page) != 0) return 1;

    if ((result = ZP_OpenFile(argv[2], &file, 0, ZP_FILE_ZWF, 0)) != ZP_OK)
        return failed("ZP_OpenFile of the ZWF file", result);
    if ((result = ZP_FileAppendPage(file, page)) != ZP_OK)
        return failed("ZP_FileAppendPage", result);
    if ((result = ZP_CloseFile(file)) != ZP_OK) return failed("ZP_CloseFile", result);
    if ((result = ZP_DeletePage(page)) != ZP_OK) return failed("ZP_DeletePage", result);

    if ((result = ZP_OpenFile(argv[2], &file, 1, ZP_FILE_ZWF, 0)) != ZP_OK)
        return failed("ZP_OpenFile of the saved file", result);
    ZP_FILEINFO_S fileInfo{};
    fileInfo.size = sizeof fileInfo;
    ZP_PAGEINFO_S pageInfo{};
    pageInfo.size = sizeof pageInfo;
    if ((result = ZP_GetFileInfo(file, &fileInfo)) != ZP_OK)
        return failed("ZP_GetFileInfo", result);
    if ((result = ZP_FileGetPageInfo(file, 1, &pageInfo)) != ZP_OK)
        return failed("ZP_FileGetPageInfo", result);
    ZP_CloseFile(file);
    if (fileInfo.fileType != ZP_FILE_ZWF || fileInfo.pageCount != 1 || pageInfo.width != 400 ||
        pageInfo.height != 300 || pageInfo.xDpi != 300) {
        std::fprintf(
            stderr, "user_render_cxx: the saved file has type %d, %d pages, %d x %d at %d dpi\n",
            fileInfo.fileType, fileInfo.pageCount, pageInfo.width, pageInfo.height, pageInfo.xDpi);
        return 1;
    }
    if ((result = ZP_EndInstance()) != ZP_OK) return failed("ZP_EndInstance", result);
    std::puts("user_render_cxx: page 1 rendered and saved as ZWF");
    return 0;
}
