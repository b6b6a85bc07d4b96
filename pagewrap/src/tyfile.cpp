// File, page, drawing, bitmap and segment exports: the page API's file road
// and page objects with the main program's records and values.
#include <algorithm>

#include "tyconv.h"

using namespace korvanta;

namespace {

// Image types of the bitmap exports: -1 the page's (or the device's) own.
constexpr bool isBitmapType(int32_t imageType) {
    // -1 to 5 pass, so 6 or -2 is refused. The four page bitmap exports below share this check;
    // the segment ones take no image type and do without it.
    return inRange(imageType, -1, 5);
}

}  // namespace

/* ---- Files ---- */

int32_t OpenZPFile(const char* path, int32_t* file, int32_t mode, int32_t fileType,
                   int32_t option) {
    // Both values are checked before the page API is reached, so a refusal leaves *file as it was.
    // fileType may be -1 while mode may not; option goes on unchecked.
    if (!inRange(mode, 0, 3) || !inRange(fileType, -1, 9)) return kRefused;
    return forward([&] { return ZP_OpenFile(path, file, mode, fileType, option); });
}

int32_t CloseZPFile(int32_t file) {
    return forward([&] { return ZP_CloseFile(file); });
}

/* The caller's fifth field is 16 bits wide and the two bytes after it are
   its own: they are neither read nor written. */
int32_t GetFileInfo(int32_t file, TyFileInfo* info) {
    enterPageApi();
    // A missing record still goes to the page API, so the answer is its own and not a refusal made
    // here.
    if (!info) return normalise(ZP_GetFileInfo(file, nullptr));
    ZP_FILEINFO_S own{};
    // The size word is that of the wrapper's record; whatever the caller put in info->size is
    // ignored on the way in.
    own.size = int32_t(sizeof own);
    own.pageCount = info->pageCount;
    own.word = info->word;
    own.text = info->text;
    own.textWord = info->textWord;
    own.fileType = info->fileType;
    const int32_t result = ZP_GetFileInfo(file, &own);
    // The copy back runs on failure too. Where the page API wrote nothing, the caller gets its own
    // input again, except for size, which becomes sizeof own.
    info->size = own.size;
    info->pageCount = own.pageCount;
    info->word = own.word;
    info->text = own.text;
    info->textWord = own.textWord;
    info->fileType = own.fileType;
    return normalise(result);
}

int32_t FileGetPageInfo(int32_t file, int32_t pageNumber, TyPageInfo* info) {
    // The lambda works on a page-API record that throughRecord supplies, not on the caller's info;
    // GetPageInfo does the same for a page handle.
    return throughRecord<ZP_PAGEINFO_S>(
        info, [&](ZP_PAGEINFO_S* own) { return ZP_FileGetPageInfo(file, pageNumber, own); });
}

int32_t FileReadPage(int32_t file, int32_t pageNumber, int32_t* page) {
    return forward([&] { return ZP_FileReadPage(file, pageNumber, page); });
}

/* The file's page count is asked first: a file of more pages than count is
   refused before anything is read, and the list is sized for the file. */
int32_t FileReadAllPages(int32_t file, int32_t* pages, int32_t count) {
    // count 0 may come with null pages, and can then succeed only for a file without pages.
    if (count < 0 || (count > 0 && !pages)) return kRefused;
    enterPageApi();
    ZP_FILEINFO_S info{};
    info.size = int32_t(sizeof info);
    const int32_t asked = ZP_GetFileInfo(file, &info);
    if (asked != 0) return normalise(asked);
    // A negative page count is taken as 0, which keeps the allocation and the copy bounds below
    // from going negative.
    const int32_t inFile = std::max(info.pageCount, 0);
    // With count 3 and a file of 5 pages the call ends here: no page has been read, so there are
    // no handles the caller would have to delete.
    if (inFile > count) return kRefused;
    // Widened to 64 bits before the addition, so a page count near the 32-bit limit cannot
    // overflow. The words beyond the page count leave space for the list's own count.
    const auto words = allocWords(int64_t(inFile) + 2);
    if (!words) return kRefused;
    ZP_HANDLELIST_S* list = asHandleList(words);
    const int32_t result = ZP_FileReadAllPages(file, list);
    if (result == 0) {
        // For a 5-page file a reported count of 7 is cut to 5, which fits both the list and the
        // caller's array, as inFile is at most count. Entries past the pages read stay as they
        // were.
        const int32_t read = std::clamp(list->count, 0, inFile);
        std::copy_n(list->handles, read, pages);
    }
    return normalise(result);
}

int32_t FileZPSaveAllPages(int32_t file, const int32_t* pages, int32_t count) {
    // words owns the memory behind the list handed on, so it has to live until forward returns.
    const auto words = countedList(pages, count);
    if (!words) return kRefused;
    return forward([&] { return ZP_FileSaveAllPages(file, asHandleList(words)); });
}

int32_t FileAppendPage(int32_t file, int32_t page) {
    return forward([&] { return ZP_FileAppendPage(file, page); });
}

int32_t FileZWFInsertPage(const char* path, int32_t page, int32_t position) {
    // This export and FileZWFDeletePage name the file by path, while the others around them take
    // the number OpenZPFile gives.
    return forward([&] { return ZP_FileZWFInsertPage(path, page, position); });
}

int32_t FileZWFDeletePage(const char* path, int32_t position) {
    return forward([&] { return ZP_FileZWFDeletePage(path, position); });
}

int32_t FileZWFSetReferencePage(int32_t file, int32_t pageNumber) {
    return forward([&] { return ZP_FileZWFSetReferencePage(file, pageNumber); });
}

int32_t FileZWFSetAuthor(int32_t file, const char* author) {
    return forward([&] { return ZP_FileZWFSetAuthor(file, author); });
}

int32_t FileZWFReadAnnotInfo(int32_t file, int32_t pageNumber, int32_t annotation,
                             TyAnnotInfo* info) {
    return throughRecord<ZP_ANNOTINFO_S>(info, [&](ZP_ANNOTINFO_S* own) {
        return ZP_FileZWFReadAnnotInfo(file, pageNumber, annotation, own);
    });
}

/* The page API copies the whole data block, so the buffer it is given holds
   the block's size (from the annotation's information) or the caller's,
   whichever is larger; the caller receives its size. */
int32_t FileZWFReadAnnot(int32_t file, int32_t pageNumber, int32_t annotation, int32_t size,
                         void* destination) {
    // A negative size would turn into a huge size_t, so it is refused before the comparison and
    // the copy.
    if (size < 0) return kRefused;
    enterPageApi();
    ZP_ANNOTINFO_S info{};
    info.size = int32_t(sizeof info);
    const int32_t asked = ZP_FileZWFReadAnnotInfo(file, pageNumber, annotation, &info);
    if (asked != 0) return normalise(asked);
    // With wordB 300 and size 100 the buffer is 300 bytes and 100 are copied out; with wordB 100
    // and size 300 it is 300 and all are copied. The 1 keeps the allocation non-empty when neither
    // value is above 0.
    const size_t bytes = size_t(std::max({info.wordB, size, int32_t{1}}));
    // The trailing () zeroes the buffer, so bytes the page API does not write reach the caller as
    // 0 and not as old heap contents.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]());
    if (!buffer) return kRefused;
    const int32_t result = ZP_FileZWFReadAnnot(file, pageNumber, annotation, buffer.get());
    // size 0 still reads the block but copies nothing, so destination is not used then.
    if (result == 0 && size > 0) std::memcpy(destination, buffer.get(), size_t(size));
    return normalise(result);
}

/* The caller's record goes on as it is, size word included. */
int32_t FileZWFSaveAnnot(int32_t file, int32_t pageNumber, const TyAnnotInfo* info,
                         const void* data, int32_t dataWord) {
    enterPageApi();
    ZP_ANNOTINFO_S copy{};
    // A raw copy of sizeof(ZP_ANNOTINFO_S) bytes: it holds only while TyAnnotInfo has the same
    // layout, so a change to one record needs the same change to the other.
    if (info) std::memcpy(&copy, info, sizeof copy);
    return normalise(ZP_FileZWFSaveAnnot(file, pageNumber, info ? &copy : nullptr, data, dataWord));
}

int32_t FileZWFDeleteAnnot(int32_t file, int32_t pageNumber, int32_t annotation) {
    return forward([&] { return ZP_FileZWFDeleteAnnot(file, pageNumber, annotation); });
}

/* ---- Pages ---- */

int32_t CreateEmptyPage(int32_t* page, int32_t width, int32_t height, int32_t xDpi, int32_t yDpi) {
    return forward([&] { return ZP_CreateEmptyPage(page, width, height, xDpi, yDpi); });
}

int32_t CopyPage(int32_t page, int32_t* copy) {
    return forward([&] { return ZP_CopyPage(page, copy); });
}

/* A page deleted is never kept: the caller's variable becomes 0. */
int32_t DeletePage(int32_t* page) {
    enterPageApi();
    // A null variable is passed on as page 0, leaving the answer to the page API.
    const int32_t result = ZP_DeletePage(page ? *page : 0);
    // On failure the handle is kept, since the page may still exist and the caller needs its
    // number.
    if (result == 0 && page) *page = 0;
    return normalise(result);
}

int32_t GetPageInfo(int32_t page, TyPageInfo* info) {
    return throughRecord<ZP_PAGEINFO_S>(
        info, [&](ZP_PAGEINFO_S* own) { return ZP_GetPageInfo(page, own); });
}

int32_t CachePage(int32_t page) {
    return forward([&] { return ZP_CachePage(page); });
}

int32_t FlushPage(int32_t page, int32_t flag) {
    if (!inRange(flag, 0, 1)) return kRefused;
    return forward([&] { return ZP_FlushPage(page, flag); });
}

int32_t GetDefaultPalette(win::HPALETTE* palette, int32_t depth) {
    return forward([&] { return ZP_GetDefaultPalette(palette, depth); });
}

int32_t Render(win::HDC dc, int32_t page, int32_t displayHeight, int32_t displayWidth,
               int32_t flags, int32_t, const win::RECT* clip) {
    // The unnamed argument is accepted and dropped: the page API gets nullptr in its place. Height
    // comes before width here, the reverse of SegmentHit, and both are int32_t, so a swap would
    // compile unnoticed.
    return forward(
        [&] { return ZP_Render(dc, page, displayHeight, displayWidth, flags, nullptr, clip); });
}

/* ---- Bitmaps ---- */

int32_t GetPageDIBInfo(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi, int32_t width,
                       int32_t height, int32_t* size) {
    if (!isBitmapType(imageType)) return kRefused;
    return forward(
        [&] { return ZP_GetPageDIBInfo(page, imageType, xDpi, yDpi, width, height, size); });
}

int32_t GetPageDIB(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi, int32_t width,
                   int32_t height, const win::RECT* region, int32_t flags, int32_t,
                   win::HGLOBAL* dib) {
    // Tested before forward, so a bad type leaves *dib unchanged and there is no memory block for
    // the caller to free.
    if (!isBitmapType(imageType)) return kRefused;
    return forward([&] {
        return ZP_GetPageDIB(page, imageType, xDpi, yDpi, width, height, region, flags, nullptr,
                             dib);
    });
}

int32_t GetPageDDBInfo(int32_t page, win::HDC dc, int32_t imageType, int32_t xDpi, int32_t yDpi,
                       int32_t width, int32_t height, int32_t* size) {
    if (!isBitmapType(imageType)) return kRefused;
    return forward(
        [&] { return ZP_GetPageDDBInfo(page, dc, imageType, xDpi, yDpi, width, height, size); });
}

int32_t GetPageDDB(int32_t page, win::HDC dc, int32_t imageType, int32_t xDpi, int32_t yDpi,
                   int32_t width, int32_t height, const win::RECT* region, int32_t flags, int32_t,
                   win::HGLOBAL* dib) {
    if (!isBitmapType(imageType)) return kRefused;
    return forward([&] {
        return ZP_GetPageDDB(page, dc, imageType, xDpi, yDpi, width, height, region, flags, nullptr,
                             dib);
    });
}

/* ---- Segments ---- */

int32_t GetNumberOfSegments(int32_t page, int32_t* count) {
    return forward([&] { return ZP_GetNumberOfSegments(page, count); });
}

int32_t GetSegmentInfo(int32_t page, int32_t segment, TySegmentInfo* info) {
    return throughRecord<ZP_SEGINFO_S>(
        info, [&](ZP_SEGINFO_S* own) { return ZP_GetSegmentInfo(page, segment, own); });
}

/* A segment number, not a result code: passed as the page API answers it. */
int32_t SegmentHit(int32_t page, const win::POINT* point, int32_t displayWidth,
                   int32_t displayHeight) {
    enterPageApi();
    return ZP_SegmentHit(page, point, displayWidth, displayHeight);
}

int32_t DeleteSegment(int32_t page, int32_t segment, int32_t* outPage) {
    return forward([&] { return ZP_DeleteSegment(page, segment, outPage); });
}

int32_t GetSegmentDIBInfo(int32_t page, int32_t segment, int32_t width, int32_t height,
                          int32_t* size) {
    return forward([&] { return ZP_GetSegmentDIBInfo(page, segment, width, height, size); });
}

int32_t GetSegmentDIB(int32_t page, int32_t segment, int32_t width, int32_t height,
                      const win::RECT* region, int32_t flags, int32_t, win::HGLOBAL* dib) {
    return forward([&] {
        // As in the page versions, nullptr stands where the caller's unnamed argument came in.
        return ZP_GetSegmentDIB(page, segment, width, height, region, flags, nullptr, dib);
    });
}

int32_t GetSegmentDDBInfo(int32_t page, win::HDC dc, int32_t segment, int32_t width, int32_t height,
                          int32_t* size) {
    return forward([&] { return ZP_GetSegmentDDBInfo(page, dc, segment, width, height, size); });
}

int32_t GetSegmentDDB(int32_t page, win::HDC dc, int32_t segment, int32_t width, int32_t height,
                      const win::RECT* region, int32_t flags, int32_t, win::HGLOBAL* dib) {
    return forward([&] {
        return ZP_GetSegmentDDB(page, dc, segment, width, height, region, flags, nullptr, dib);
    });
}
