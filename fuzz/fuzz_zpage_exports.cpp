// The page API over hostile files, through its exports only: the bytes are
// a memory file opened for reading, its first page is read into a page and
// drawn into memory device contexts of 24 and 8 bits (the latter with the
// page's palette), then everything is given back.
#include <sys/mman.h>
#include <unistd.h>
#include <win/dc.h>
#include <win/gdi.h>
#include <win/palette.h>
#include <zfile/zfile.h>
#include <zpage/zpage.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Pages whose images hold more bytes than this are not read.
constexpr int64_t kMaxPageBytes = 6 << 20;
constexpr int kDisplay = 96;

struct Device {
    win::HDC screen{}, dc{};
    win::HBITMAP bitmap{};
    explicit Device(int bits) {
        screen = win::CreateScreenDC(16, 16, bits, 1);
        dc = win::CreateCompatibleDC(screen);
        bitmap = win::CreateCompatibleBitmap(screen, kDisplay, kDisplay);
        win::SelectObject(dc, bitmap);
    }
};

// Whether every image of the file's first page is small enough to read.
bool pageFits(int32_t file) {
    const int32_t fi = ZP_GetZFileInstance();
    const int32_t document = ZP_GetZFileDocHandle(file);
    if (fi == 0 || document == 0 || ZF_SetPage(fi, document, 1) < 0) return false;
    ZF_PAGEINFO_S page{int32_t(sizeof page), 0, 0};
    if (ZF_GetPageInfo(fi, document, &page) != 0 || page.images > 16) return false;
    int64_t bytes = 0;
    for (int32_t n = 1; n <= page.images; ++n) {
        ZF_IMAGEINFO_S info{};
        info.size = int32_t(sizeof info);
        if (ZF_GetImageInfo(fi, document, n, &info) != 0) return false;
        if (info.width < 0 || info.height < 0) return false;
        bytes += int64_t(info.width) * info.height * 3;
        if (bytes > kMaxPageBytes) return false;
    }
    return true;
}

void drawPage(int32_t page, Device& device, int32_t flags) {
    ZP_PAGEINFO_S info{};
    info.size = int32_t(sizeof info);
    if (ZP_GetPageInfo(page, &info) != 0) return;
    const win::RECT clip{0, 0, kDisplay, kDisplay};
    ZP_Render(device.dc, page, kDisplay, kDisplay, flags, nullptr, &clip);
    std::vector<uint8_t> palette(sizeof(win::LOGPALETTE) + 256 * sizeof(win::PALETTEENTRY));
    ZP_GetPalette(device.dc, page, flags, reinterpret_cast<win::LOGPALETTE*>(palette.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = ZP_InitInstance() == 0;
    static Device colour(24), indexed(8);
    if (!started || size == 0) return 0;
    const int fd = memfd_create("zpage_exports", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return 0;
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int32_t file = 0;
    if (ZP_OpenFile(path, &file, 1, 0, 0) == 0) {
        ZP_FILEINFO_S fileInfo{};
        fileInfo.size = int32_t(sizeof fileInfo);
        ZP_GetFileInfo(file, &fileInfo);
        int32_t page = 0;
        if (pageFits(file) && ZP_FileReadPage(file, 1, &page) == 0) {
            drawPage(page, colour, 0);
            drawPage(page, indexed, 3);
            ZP_DeletePage(page);
        }
        ZP_CloseFile(file);
    }
    close(fd);
    return 0;
}
