// The page layer over the page API.
#include "pagefile.h"

#include <win/dc.h>
#include <win/draw.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cmath>

namespace imgctl {

using namespace win;

// Keeps the page API's instance, files and pages in objects that release them when destroyed, and
// draws a page scaled into a new bitmap. A file or page handle of 0 means that nothing is held, so
// releasing twice does no harm. A PageFile has to be opened before its pages are read into a
// PageHandle, whose number can then go to renderFitted. When an API call fails, the failure text
// is made before any clean-up call, which could replace the last error it reads.
PageApiRef::PageApiRef() : live_(ZP_InitInstance() == 0) {}

PageApiRef::~PageApiRef() {
    if (live_) ZP_EndInstance();
}

// Leaves o at 0 so that the page has one owner. The self test keeps a page assigned to itself from
// being deleted.
PageHandle& PageHandle::operator=(PageHandle&& o) noexcept {
    if (this != &o) {
        reset();
        page_ = o.page_;
        o.page_ = 0;
    }
    return *this;
}

void PageHandle::reset() {
    if (page_ != 0) ZP_DeletePage(page_);
    page_ = 0;
}

// Lets go of the old file first, so a failure leaves the object closed. The members are set only
// after every check, so an open file has at least one page.
Status PageFile::open(const std::string& path) {
    close();
    const std::string what = "Cannot open \"" + path + "\"";
    int32_t file = 0;
    int32_t r = ZP_OpenFile(path.c_str(), &file, 1, 0, 0);
    if (r != 0) return pageFailure(r, what);
    ZP_FILEINFO_S info{};
    info.size = sizeof info;
    r = ZP_GetFileInfo(file, &info);
    if (r != 0) {
        Status s = pageFailure(r, what);
        ZP_CloseFile(file);
        return s;
    }
    if (info.pageCount < 1) {
        ZP_CloseFile(file);
        return failure(ZP_ERR_NOTHING_PROCESSED, what + ": the file holds no page");
    }
    file_ = file;
    pages_ = info.pageCount;
    type_ = info.fileType;
    path_ = path;
    return {};
}

void PageFile::close() {
    if (file_ != 0) ZP_CloseFile(file_);
    file_ = 0;
    pages_ = 0;
    type_ = -1;
    path_.clear();
}

// A refused number leaves the page already in *page alone; once the checks pass, out() deletes it,
// even if the read then fails.
Status PageFile::readPage(int32_t n, PageHandle* page) const {
    const std::string what = "Cannot read page " + std::to_string(n) + " of \"" + path_ + "\"";
    if (file_ == 0) return failure(ZP_ERR_BAD_FILE, what + ": no file");
    if (n < 1 || n > pages_) return failure(ZP_ERR_BAD_ARGUMENT, what + ": no such page");
    const int32_t r = ZP_FileReadPage(file_, n, page->out());
    if (r != 0) return pageFailure(r, what);
    return {};
}

Status pageCountOf(const std::string& path, int32_t* count) {
    *count = 0;
    PageFile file;
    Status s = file.open(path);
    if (s.ok()) *count = file.pageCount();
    return s;
}

Status renderFitted(int32_t page, int boxWidth, int boxHeight, HBITMAP* bitmap, int* width,
                    int* height) {
    *bitmap = HBITMAP();
    ZP_PAGEINFO_S info{};
    info.size = sizeof info;
    int32_t r = ZP_GetPageInfo(page, &info);
    if (r != 0) return pageFailure(r, "Cannot draw the page");
    if (info.width <= 0 || info.height <= 0 || boxWidth <= 0 || boxHeight <= 0) {
        return failure(ZP_ERR_BAD_ARGUMENT, "Cannot draw the page: it has no size");
    }
    // Inches across and down, so that pages of unequal resolutions keep
    // their shape.
    const double xDpi = info.xDpi > 0 ? info.xDpi : 96;
    const double yDpi = info.yDpi > 0 ? info.yDpi : 96;
    const double inchesX = info.width / xDpi, inchesY = info.height / yDpi;
    // The tighter side decides. A page of 1700 x 1100 at 200 x 100 dpi is 8.5 x 11 inches; in a
    // 100 x 100 box the scale is min(11.76, 9.09), giving 77 x 100 pixels.
    const double scale = std::min(boxWidth / inchesX, boxHeight / inchesY);
    // The lower bound keeps a very long, thin page from rounding to no width at all.
    const int w = std::clamp(static_cast<int>(std::lround(inchesX * scale)), 1, boxWidth);
    const int h = std::clamp(static_cast<int>(std::lround(inchesY * scale)), 1, boxHeight);

    HDC dc = CreateCompatibleDC(HDC());
    HBITMAP picture = CreateBitmap(w, h, 1, 32, nullptr);
    if (!dc || !picture) {
        if (dc) DeleteDC(dc);
        if (picture) DeleteObject(picture);
        return failure(ZP_ERR_NO_MEMORY, "Cannot draw the page: out of memory");
    }
    const HGDIOBJ old = SelectObject(dc, picture);
    const RECT all{0, 0, w, h};
    // The bitmap was made without initial bits, so it needs a ground before the page is drawn.
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH).value));
    r = ZP_Render(dc, page, h, w, 1, nullptr, &all);
    Status s = r == 0 ? Status{} : pageFailure(r, "Cannot draw the page");
    // Taken out of dc first, because a bitmap still selected cannot be deleted or handed on
    // properly.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!s.ok()) {
        DeleteObject(picture);
        return s;
    }
    *bitmap = picture;
    *width = w;
    *height = h;
    return {};
}

}  // namespace imgctl
