/*
 * Defines the ZP_ functions so that they do no imaging work but log each call, letting a test see
 * exactly what its caller passed down. Every function goes through record(), which stores the
 * name, the arguments and often the words of an input structure, may run the progress callback,
 * and looks up the result to return. A test prepares answers and data first, makes its call, then
 * reads calls() or onlyCall(). All of this lives in the one Recorder behind rec(), which reset()
 * clears between cases except for the progress callback. Functions that return data write
 * recognisable patterns, so a field copied to the wrong place can be noticed.
 */
#include "zprecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>

namespace zprec {

namespace {

// The initial values here are also what reset() restores: every call succeeds, a file reports
// three pages and an annotation has four bytes.
struct Recorder {
    std::vector<Call> calls;
    std::map<std::string, int32_t> answers;
    int32_t errorCode = 0, errorModule = 0;
    int32_t pageCount = 3;
    std::vector<int32_t> handles;
    int32_t annotationBytes = 4;
    std::vector<win::RECT> rects;
    // Owns the memory that ZP_FindSegments hands out, so the list outlives that call. The pointer
    // is good until the next ZP_FindSegments or reset().
    std::vector<int32_t> rectList;  // ZP_RECTLIST_S as words
    ZP_PROGRESSFUNC progress = nullptr;
    // Keyed by function name; the pair is the task and the percentage given to the callback.
    std::map<std::string, std::pair<int32_t, int32_t>> reports;
    std::vector<std::string> devices;
};

// Built on first use, so it is ready even for a call made while other static objects are still
// being set up.
Recorder& rec() {
    static Recorder r;
    return r;
}

// Any argument as a 64-bit number.
struct Arg {
    int64_t value;
    // The constructors are implicit on purpose: a braced argument list can then mix numbers,
    // pointers and handles. A negative number keeps its sign when widened, so -1 is stored as -1.
    Arg(int32_t v) : value(v) {}
    Arg(const void* p) : value(address(p)) {}
    template <class Tag>
    Arg(win::Handle<Tag> h) : value(h.value) {}
};

// The words are copied now because an argument holds only an address, and the structure behind it
// may be a local of the caller that is gone when the test looks.
int32_t record(const char* name, std::initializer_list<Arg> args, std::vector<int32_t> words = {}) {
    Call c{name, {}, std::move(words), {}};
    for (const Arg& a : args) c.args.push_back(a.value);
    // The callback runs before the call is stored, so its answer becomes part of the record. If
    // the callback itself calls a ZP_ function, that inner call is therefore listed first. With no
    // callback registered, progressAnswers stays empty.
    const auto report = rec().reports.find(name);
    if (report != rec().reports.end() && rec().progress)
        c.progressAnswers.push_back(rec().progress(report->second.first, report->second.second));
    rec().calls.push_back(std::move(c));
    // The answer is looked up after the callback has run, so a callback can still change it. A
    // name without an answer returns 0, which is success.
    const auto it = rec().answers.find(name);
    return it == rec().answers.end() ? 0 : it->second;
}

template <class Record>
std::vector<int32_t> wordsOf(const Record* r) {
    // A null record gives an empty list, which tells it apart from a record of zeros. Any bytes
    // beyond the last whole word of the vector would overrun it, so Record must be a multiple of
    // four bytes in size.
    if (!r) return {};
    std::vector<int32_t> w(sizeof(Record) / sizeof(int32_t));
    std::memcpy(w.data(), r, sizeof(Record));
    return w;
}

// Every word after the size word gets 1000 + its index.
template <class Record>
void fill(Record* r) {
    if (!r) return;
    int32_t* w = reinterpret_cast<int32_t*>(r);
    // Word 0 is skipped because it holds the size set by the caller. Each other word gets a
    // different value, so swapped or missed fields are visible. Records with pointers must not be
    // filled this way.
    for (size_t i = 1; i < sizeof(Record) / sizeof(int32_t); ++i) w[i] = kFillBase + int32_t(i);
}

std::vector<int32_t> handleListWords(const ZP_HANDLELIST_S* list) {
    if (!list) return {};
    // A negative count is kept as the first word but copies no handles. A count of 2 with handles
    // 7 and 9 gives {2, 7, 9}, and a count of -3 gives just {-3}.
    const int32_t n = list->count > 0 ? list->count : 0;
    std::vector<int32_t> w{list->count};
    w.insert(w.end(), list->handles, list->handles + n);
    return w;
}

}  // namespace

// This is the live list, not a copy: later calls appear in it and reset() empties it.
const std::vector<Call>& calls() {
    return rec().calls;
}

Call onlyCall() {
    // The check does not stop the test, so an empty Call is returned when nothing was recorded,
    // where front() would be undefined.
    EXPECT_EQ(rec().calls.size(), 1u);
    return rec().calls.empty() ? Call{} : rec().calls.front();
}

void reset() {
    // The callback arrives through ZP_SetProgressFunc, which the code under test need not call
    // again after a reset. Without keeping it, later reports would silently do nothing.
    const ZP_PROGRESSFUNC kept = rec().progress;
    rec() = Recorder{};
    rec().progress = kept;
}

void answer(const std::string& name, int32_t result) {
    // The answer holds for all later calls of this name until it is replaced or reset. The name
    // must match exactly, since an unknown one is simply never looked up.
    rec().answers[name] = result;
}

void lastError(int32_t code, int32_t module) {
    rec().errorCode = code;
    rec().errorModule = module;
}

// The two values are independent. With filePages(5, {7, 8}) the file information says 5 pages,
// while reading all pages delivers a list of 2.
void filePages(int32_t pageCount, std::vector<int32_t> handles) {
    rec().pageCount = pageCount;
    rec().handles = std::move(handles);
}

void reportDuring(const std::string& name, int32_t task, int32_t percent) {
    // The report is made once in every later call of that function, not just in the next one.
    rec().reports[name] = {task, percent};
}

void annotationSize(int32_t bytes) {
    // One number serves both annotation calls: the size reported in the information and the count
    // of bytes written to the buffer.
    rec().annotationBytes = bytes;
}

void segmentRects(std::vector<win::RECT> rects) {
    rec().rects = std::move(rects);
}

const char* fillText() {
    // Static storage keeps the pointer valid after the call that hands it out, and gives every
    // caller the same address to compare.
    static const char text[] = "recorded author";
    return text;
}

ZP_PROGRESSFUNC progress() {
    return rec().progress;
}

const std::vector<std::string>& printDevices() {
    return rec().devices;
}

}  // namespace zprec

using namespace zprec;

extern "C" {

// A function that only records leaves its output arguments untouched. Even with a result of 0, an
// outPage keeps whatever value the caller put there.
ZPAGE_RESULT ZP_InitInstance(void) {
    return record("ZP_InitInstance", {});
}
ZPAGE_RESULT ZP_EndInstance(void) {
    return record("ZP_EndInstance", {});
}
ZPAGE_RESULT ZP_SetProgressFunc(ZP_PROGRESSFUNC progress) {
    // The callback is stored before the call is recorded, so a report set for this very function
    // already reaches the new one. It is stored whatever result is answered.
    rec().progress = progress;
    // A function pointer does not convert to const void* by itself, hence the cast to fit Arg.
    return record("ZP_SetProgressFunc", {reinterpret_cast<const void*>(progress)});
}
int32_t ZP_GetLastError(int32_t* module) {
    // The result of record() is dropped: what this function returns is set with lastError(), and
    // an answer() for its name has no effect.
    record("ZP_GetLastError", {module});
    if (module) *module = rec().errorModule;
    return rec().errorCode;
}
ZPAGE_RESULT ZP_GetDefaultPalette(win::HPALETTE* palette, int32_t bits) {
    return record("ZP_GetDefaultPalette", {palette, bits});
}

ZPAGE_RESULT ZP_AutoEnhancePage(const ZP_ENHANCE_S* settings, int32_t page, int32_t previewPage,
                                int32_t* outPage) {
    // Both the address and the contents of the settings are kept, so a test can check the values
    // and also whether a null was passed.
    return record("ZP_AutoEnhancePage", {settings, page, previewPage, outPage}, wordsOf(settings));
}
ZPAGE_RESULT ZP_AutoEnhanceSegment(const ZP_ENHANCE_S* settings, int32_t page, int32_t segment,
                                   int32_t* outPage) {
    return record("ZP_AutoEnhanceSegment", {settings, page, segment, outPage}, wordsOf(settings));
}
ZPAGE_RESULT ZP_AutoCrop(int32_t page, int32_t* outPage) {
    return record("ZP_AutoCrop", {page, outPage});
}
ZPAGE_RESULT ZP_AutoDeskew(int32_t page, int32_t* outPage) {
    return record("ZP_AutoDeskew", {page, outPage});
}
ZPAGE_RESULT ZP_AutoOrient(int32_t page, int32_t* outPage) {
    return record("ZP_AutoOrient", {page, outPage});
}
ZPAGE_RESULT ZP_AutoSegment(int32_t page, int32_t textXDpi, int32_t textYDpi, int32_t pictureXDpi,
                            int32_t pictureYDpi, int32_t* outPage) {
    return record("ZP_AutoSegment", {page, textXDpi, textYDpi, pictureXDpi, pictureYDpi, outPage});
}
ZPAGE_RESULT ZP_Blur(int32_t page, int32_t segment, int32_t* outPage) {
    return record("ZP_Blur", {page, segment, outPage});
}
ZPAGE_RESULT ZP_ConvertType(int32_t page, int32_t segment, int32_t imageType, int32_t option,
                            int32_t* outPage) {
    return record("ZP_ConvertType", {page, segment, imageType, option, outPage});
}
ZPAGE_RESULT ZP_CorrectMoire(int32_t page, int32_t segment, int32_t* outPage) {
    return record("ZP_CorrectMoire", {page, segment, outPage});
}
ZPAGE_RESULT ZP_EnhancePictures(int32_t page, int32_t segment, int32_t* outPage) {
    return record("ZP_EnhancePictures", {page, segment, outPage});
}
ZPAGE_RESULT ZP_Invert(int32_t page, int32_t* outPage) {
    return record("ZP_Invert", {page, outPage});
}
ZPAGE_RESULT ZP_RemoveLines(int32_t page, int32_t* outPage) {
    return record("ZP_RemoveLines", {page, outPage});
}
ZPAGE_RESULT ZP_RemoveShading(int32_t page, int32_t* outPage) {
    return record("ZP_RemoveShading", {page, outPage});
}
ZPAGE_RESULT ZP_RemovePepper(int32_t page, int32_t* outPage) {
    return record("ZP_RemovePepper", {page, outPage});
}
ZPAGE_RESULT ZP_Resize(int32_t page, int32_t width, int32_t height, int32_t method,
                       int32_t* outPage) {
    return record("ZP_Resize", {page, width, height, method, outPage});
}
ZPAGE_RESULT ZP_Sharpen(int32_t page, int32_t segment, int32_t* outPage) {
    return record("ZP_Sharpen", {page, segment, outPage});
}
ZPAGE_RESULT ZP_CropPageToRegion(int32_t page, const win::RECT* region, int32_t* outPage) {
    // Only the address of the region is recorded, not its four sides; ZP_PrintPage does keep them.
    return record("ZP_CropPageToRegion", {page, region, outPage});
}
ZPAGE_RESULT ZP_CropPageToSegment(int32_t page, int32_t segment, int32_t* outPage) {
    return record("ZP_CropPageToSegment", {page, segment, outPage});
}
ZPAGE_RESULT ZP_ClearPageRegion(int32_t page, const win::RECT* region, int32_t* outPage) {
    return record("ZP_ClearPageRegion", {page, region, outPage});
}
ZPAGE_RESULT ZP_Rotate(int32_t page, int32_t angle, int32_t* outPage) {
    return record("ZP_Rotate", {page, angle, outPage});
}
ZPAGE_RESULT ZP_FindSegments(int32_t page, ZP_RECTLIST_S** list) {
    const int32_t result = record("ZP_FindSegments", {page, list});
    auto& words = rec().rectList;
    // The layout is a count followed by four words for each rectangle, with room for one more. Two
    // rectangles take 1 + 4 * 3 = 13 words; none take 5, with a count of zero.
    words.assign(1 + 4 * (rec().rects.size() + 1), 0);
    words[0] = int32_t(rec().rects.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!rec().rects.empty())
        std::memcpy(&words[1], rec().rects.data(), rec().rects.size() * sizeof(win::RECT));
    // The caller receives a pointer into the Recorder's own memory, and only on success. It must
    // not free it or keep it past the next search.
    if (list && result == 0) *list = reinterpret_cast<ZP_RECTLIST_S*>(words.data());
    return result;
}
ZPAGE_RESULT ZP_FreeRectList(int32_t page) {
    // Nothing is released here, because the list belongs to the Recorder. The record is what shows
    // that the caller gave it back.
    return record("ZP_FreeRectList", {page});
}
ZPAGE_RESULT ZP_Segment(int32_t page, const ZP_RECTLIST_S* list, int32_t textXDpi, int32_t textYDpi,
                        int32_t pictureXDpi, int32_t pictureYDpi, int32_t* outPage) {
    std::vector<int32_t> words;
    if (list) {
        // The whole list is copied in the layout ZP_FindSegments uses: a count of 2 gives 9 words,
        // and a zero or negative count gives only the count word.
        words.assign(1 + 4 * size_t(list->count > 0 ? list->count : 0), 0);
        std::memcpy(words.data(), list, words.size() * sizeof(int32_t));
    }
    return record("ZP_Segment", {page, list, textXDpi, textYDpi, pictureXDpi, pictureYDpi, outPage},
                  words);
}
ZPAGE_RESULT ZP_MergeSegments(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi,
                              int32_t flag, const ZP_HANDLELIST_S* segments, int32_t* outPage) {
    return record("ZP_MergeSegments", {page, imageType, xDpi, yDpi, flag, segments, outPage},
                  handleListWords(segments));
}
ZPAGE_RESULT ZP_AdjustBrightnessContrast(int32_t page, int32_t segment, int32_t brightness,
                                         int32_t contrast, int32_t* outPage) {
    return record("ZP_AdjustBrightnessContrast", {page, segment, brightness, contrast, outPage});
}
ZPAGE_RESULT ZP_ApplyGamma(int32_t page, int32_t segment, const uint8_t* table, int32_t* outPage) {
    return record("ZP_ApplyGamma", {page, segment, table, outPage});
}
ZPAGE_RESULT ZP_ChangeResolution(int32_t page, int32_t segment, int32_t xDpi, int32_t yDpi,
                                 int32_t* outPage) {
    return record("ZP_ChangeResolution", {page, segment, xDpi, yDpi, outPage});
}
ZPAGE_RESULT ZP_DeleteSegment(int32_t page, int32_t segment, int32_t* outPage) {
    return record("ZP_DeleteSegment", {page, segment, outPage});
}

// The display height comes before the width here, while ZP_SegmentHit takes the width first. The
// recorded arguments follow the order of each signature.
ZPAGE_RESULT ZP_Render(win::HDC dc, int32_t page, int32_t displayHeight, int32_t displayWidth,
                       int32_t flags, const ZP_PROFILE_S* profile, const win::RECT* clip) {
    return record("ZP_Render", {dc, page, displayHeight, displayWidth, flags, profile, clip});
}

ZPAGE_RESULT ZP_OpenFile(const char* path, int32_t* file, int32_t mode, int32_t fileType,
                         int32_t option) {
    return record("ZP_OpenFile", {path, file, mode, fileType, option});
}
ZPAGE_RESULT ZP_CloseFile(int32_t file) {
    return record("ZP_CloseFile", {file});
}
ZPAGE_RESULT ZP_GetFileInfo(int32_t file, ZP_FILEINFO_S* info) {
    // wordsOf() runs before anything is written, so the record holds the structure as the caller
    // passed it in.
    const int32_t result = record("ZP_GetFileInfo", {file, info}, wordsOf(info));
    if (info) {
        // The fields are set one by one because text is a pointer: fill() would overwrite it with
        // numbers, and reading it as a string would then go wrong. They are set even when a
        // failure is answered.
        info->pageCount = rec().pageCount;
        info->word = kFillBase + 2;
        info->text = fillText();
        info->textWord = kFillTextWord;
        info->reserved = kFillReserved;
        info->fileType = kFillBase + 6;
    }
    return result;
}
ZPAGE_RESULT ZP_FileGetPageInfo(int32_t file, int32_t pageNumber, ZP_PAGEINFO_S* info) {
    const int32_t result = record("ZP_FileGetPageInfo", {file, pageNumber, info}, wordsOf(info));
    // Filled on failure too, so a test can see whether its caller passes data on despite the
    // error.
    fill(info);
    return result;
}
ZPAGE_RESULT ZP_FileReadPage(int32_t file, int32_t pageNumber, int32_t* page) {
    const int32_t result = record("ZP_FileReadPage", {file, pageNumber, page});
    // The handle is derived from the page number, so page 3 gives kReadPageBase + 3 and a mix-up
    // of pages is visible. A failed read leaves the handle as it was.
    if (page && result == 0) *page = kReadPageBase + pageNumber;
    return result;
}
ZPAGE_RESULT ZP_FileReadAllPages(int32_t file, ZP_HANDLELIST_S* pages) {
    const int32_t result = record("ZP_FileReadAllPages", {file, pages});
    if (pages) {
        // The count comes from the handles given to filePages(), not from its page count. The
        // caller's list must have room for all of them.
        pages->count = int32_t(rec().handles.size());
        if (!rec().handles.empty())
            std::memcpy(pages->handles, rec().handles.data(),
                        rec().handles.size() * sizeof(int32_t));
    }
    return result;
}
ZPAGE_RESULT ZP_FileSaveAllPages(int32_t file, const ZP_HANDLELIST_S* pages) {
    return record("ZP_FileSaveAllPages", {file, pages}, handleListWords(pages));
}
ZPAGE_RESULT ZP_FileAppendPage(int32_t file, int32_t page) {
    return record("ZP_FileAppendPage", {file, page});
}
ZPAGE_RESULT ZP_FileZWFInsertPage(const char* path, int32_t page, int32_t position) {
    return record("ZP_FileZWFInsertPage", {path, page, position});
}
ZPAGE_RESULT ZP_FileZWFDeletePage(const char* path, int32_t position) {
    return record("ZP_FileZWFDeletePage", {path, position});
}
ZPAGE_RESULT ZP_FileZWFReadAnnotInfo(int32_t file, int32_t pageNumber, int32_t annotation,
                                     ZP_ANNOTINFO_S* info) {
    const int32_t result =
        record("ZP_FileZWFReadAnnotInfo", {file, pageNumber, annotation, info}, wordsOf(info));
    fill(info);
    // Set after fill() so that the size replaces the pattern value and agrees with the bytes
    // ZP_FileZWFReadAnnot writes.
    if (info) info->wordB = rec().annotationBytes;
    return result;
}
ZPAGE_RESULT ZP_FileZWFReadAnnot(int32_t file, int32_t pageNumber, int32_t annotation,
                                 void* buffer) {
    const int32_t result = record("ZP_FileZWFReadAnnot", {file, pageNumber, annotation, buffer});
    auto* bytes = static_cast<uint8_t*>(buffer);
    // The default of four bytes gives A0, A1, A2, A3. The values wrap, so byte 96 is zero again. A
    // null buffer writes nothing, and any other must hold annotationBytes bytes.
    for (int32_t i = 0; bytes && i < rec().annotationBytes; ++i) bytes[i] = uint8_t(0xA0 + i);
    return result;
}
ZPAGE_RESULT ZP_FileZWFSaveAnnot(int32_t file, int32_t pageNumber, const ZP_ANNOTINFO_S* info,
                                 const void* data, int32_t dataWord) {
    // The information is kept by value but the annotation data only by address, next to its
    // dataWord.
    return record("ZP_FileZWFSaveAnnot", {file, pageNumber, info, data, dataWord}, wordsOf(info));
}
ZPAGE_RESULT ZP_FileZWFDeleteAnnot(int32_t file, int32_t pageNumber, int32_t annotation) {
    return record("ZP_FileZWFDeleteAnnot", {file, pageNumber, annotation});
}
ZPAGE_RESULT ZP_FileZWFSetReferencePage(int32_t file, int32_t pageNumber) {
    return record("ZP_FileZWFSetReferencePage", {file, pageNumber});
}
ZPAGE_RESULT ZP_FileZWFSetAuthor(int32_t file, const char* author) {
    return record("ZP_FileZWFSetAuthor", {file, author});
}

ZPAGE_RESULT ZP_CreateEmptyPage(int32_t* page, int32_t width, int32_t height, int32_t xDpi,
                                int32_t yDpi) {
    return record("ZP_CreateEmptyPage", {page, width, height, xDpi, yDpi});
}
ZPAGE_RESULT ZP_CopyPage(int32_t page, int32_t* copy) {
    return record("ZP_CopyPage", {page, copy});
}
ZPAGE_RESULT ZP_DeletePage(int32_t page) {
    return record("ZP_DeletePage", {page});
}
ZPAGE_RESULT ZP_FlushPage(int32_t page, int32_t flag) {
    return record("ZP_FlushPage", {page, flag});
}
ZPAGE_RESULT ZP_CachePage(int32_t page) {
    return record("ZP_CachePage", {page});
}
ZPAGE_RESULT ZP_GetPageInfo(int32_t page, ZP_PAGEINFO_S* info) {
    const int32_t result = record("ZP_GetPageInfo", {page, info}, wordsOf(info));
    fill(info);
    return result;
}
ZPAGE_RESULT ZP_GetNumberOfSegments(int32_t page, int32_t* count) {
    return record("ZP_GetNumberOfSegments", {page, count});
}
ZPAGE_RESULT ZP_GetSegmentInfo(int32_t page, int32_t segment, ZP_SEGINFO_S* info) {
    const int32_t result = record("ZP_GetSegmentInfo", {page, segment, info}, wordsOf(info));
    fill(info);
    return result;
}
// This returns a plain number, not a ZPAGE_RESULT, and answer() sets it in the same way.
int32_t ZP_SegmentHit(int32_t page, const win::POINT* point, int32_t displayWidth,
                      int32_t displayHeight) {
    return record("ZP_SegmentHit", {page, point, displayWidth, displayHeight});
}
ZPAGE_RESULT ZP_GetPageDIBInfo(int32_t page, int32_t imageType, int32_t unused1, int32_t unused2,
                               int32_t width, int32_t height, int32_t* size) {
    return record("ZP_GetPageDIBInfo", {page, imageType, unused1, unused2, width, height, size});
}
ZPAGE_RESULT ZP_GetPageDIB(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi,
                           int32_t width, int32_t height, const win::RECT* region, int32_t flags,
                           const ZP_PROFILE_S* profile, win::HGLOBAL* dib) {
    return record("ZP_GetPageDIB",
                  {page, imageType, xDpi, yDpi, width, height, region, flags, profile, dib});
}
ZPAGE_RESULT ZP_GetPageDDBInfo(int32_t page, win::HDC dc, int32_t imageType, int32_t unused1,
                               int32_t unused2, int32_t width, int32_t height, int32_t* size) {
    return record("ZP_GetPageDDBInfo",
                  {page, dc, imageType, unused1, unused2, width, height, size});
}
ZPAGE_RESULT ZP_GetPageDDB(int32_t page, win::HDC dc, int32_t imageType, int32_t xDpi, int32_t yDpi,
                           int32_t width, int32_t height, const win::RECT* region, int32_t flags,
                           const ZP_PROFILE_S* profile, win::HGLOBAL* dib) {
    return record("ZP_GetPageDDB",
                  {page, dc, imageType, xDpi, yDpi, width, height, region, flags, profile, dib});
}
ZPAGE_RESULT ZP_GetSegmentDIBInfo(int32_t page, int32_t segment, int32_t width, int32_t height,
                                  int32_t* size) {
    return record("ZP_GetSegmentDIBInfo", {page, segment, width, height, size});
}
ZPAGE_RESULT ZP_GetSegmentDIB(int32_t page, int32_t segment, int32_t width, int32_t height,
                              const win::RECT* region, int32_t flags, const ZP_PROFILE_S* profile,
                              win::HGLOBAL* dib) {
    return record("ZP_GetSegmentDIB", {page, segment, width, height, region, flags, profile, dib});
}
ZPAGE_RESULT ZP_GetSegmentDDBInfo(int32_t page, win::HDC dc, int32_t segment, int32_t width,
                                  int32_t height, int32_t* size) {
    return record("ZP_GetSegmentDDBInfo", {page, dc, segment, width, height, size});
}
ZPAGE_RESULT ZP_GetSegmentDDB(int32_t page, win::HDC dc, int32_t segment, int32_t width,
                              int32_t height, const win::RECT* region, int32_t flags,
                              const ZP_PROFILE_S* profile, win::HGLOBAL* dib) {
    return record("ZP_GetSegmentDDB",
                  {page, dc, segment, width, height, region, flags, profile, dib});
}

}  // extern "C"

// ---- Scanning and printing ----

extern "C" {

ZPAGE_RESULT ZP_InitializeScanSource(const char* sourceName, int32_t driverType, win::HWND window) {
    // The source name is recorded as an address, so its text can be read back only while the
    // caller's string still exists.
    return record("ZP_InitializeScanSource", {sourceName, driverType, window});
}
ZPAGE_RESULT ZP_DeInitializeScanSource(void) {
    return record("ZP_DeInitializeScanSource", {});
}
ZPAGE_RESULT ZP_GetScannerInfo(ZP_SCANNERINFO_S* info) {
    const int32_t result = record("ZP_GetScannerInfo", {info}, wordsOf(info));
    fill(info);
    return result;
}
int32_t ZP_IsSheetWaiting(void) {
    return record("ZP_IsSheetWaiting", {});
}
ZPAGE_RESULT ZP_ScanToPage(const ZP_SCANSETTINGS_S* settings, int32_t previewPage,
                           int32_t* outPage) {
    return record("ZP_ScanToPage", {settings, previewPage, outPage}, wordsOf(settings));
}
ZPAGE_RESULT ZP_CreateAutoScanThumbnailPage(int32_t colorType, int32_t width, int32_t height,
                                            int32_t* outPage) {
    return record("ZP_CreateAutoScanThumbnailPage", {colorType, width, height, outPage});
}
ZPAGE_RESULT ZP_AutoScanToPage(const ZP_SCANSETTINGS_S* settings, const ZP_ENHANCE_S* enhance,
                               int32_t twoPass, int32_t previewPage, int32_t* outPage) {
    // Both structures go into one list, settings first. The enhance words begin at
    // sizeof(ZP_SCANSETTINGS_S) / 4, or at 0 when settings is null.
    std::vector<int32_t> words = wordsOf(settings);
    const std::vector<int32_t> more = wordsOf(enhance);
    words.insert(words.end(), more.begin(), more.end());
    return record("ZP_AutoScanToPage", {settings, enhance, twoPass, previewPage, outPage}, words);
}
ZPAGE_RESULT ZP_GetEachScannerDriverName(char* driverName, char* displayName, int32_t driverType,
                                         int32_t bufferSize, ZS_ENUMSTATE* state) {
    return record("ZP_GetEachScannerDriverName",
                  {driverName, displayName, driverType, bufferSize, state});
}
ZPAGE_RESULT ZP_GetScannerChoiceString(int32_t kind, int32_t index, char* text, int16_t* value) {
    const int32_t result = record("ZP_GetScannerChoiceString", {kind, index, text, value});
    // The value is written whatever result is answered, while the text buffer is left as the
    // caller had it.
    if (value) *value = kChoiceValue;
    return result;
}
ZPAGE_RESULT ZP_GetScannerChoiceCount(int32_t kind, int32_t* count) {
    return record("ZP_GetScannerChoiceCount", {kind, count});
}
int32_t ZP_ProcessScannerMessage(const win::MSG* message) {
    return record("ZP_ProcessScannerMessage", {message});
}
ZPAGE_RESULT ZP_SetScanRefresh(int32_t kind, int32_t value) {
    return record("ZP_SetScanRefresh", {kind, value});
}

ZPAGE_RESULT ZP_PrintInfo(win::HDC dc, int32_t page, int32_t segment, int32_t scale,
                          const win::RECT* region, ZP_PRINTINFO_S* info) {
    const int32_t result =
        record("ZP_PrintInfo", {dc, page, segment, scale, region, info}, wordsOf(info));
    fill(info);
    return result;
}
ZPAGE_RESULT ZP_PrintPage(win::HDC dc, win::HDC infoDc, int32_t page, const char* device,
                          int32_t scale, const win::RECT* region, int32_t sheetRow,
                          int32_t sheetColumn, const ZP_OVERLAYLIST_S* overlays,
                          const ZP_PROFILE_S* profile) {
    // The name is copied as text because the arguments hold only its address. A null is stored as
    // "(null)", which keeps it apart from an empty name. Both print functions add to this one
    // list, in call order.
    rec().devices.emplace_back(device ? device : "(null)");
    std::vector<int32_t> words;
    // The words are left, top, right and bottom of the region; a null region leaves them empty.
    if (region) words = {region->left, region->top, region->right, region->bottom};
    return record(
        "ZP_PrintPage",
        {dc, infoDc, page, device, scale, region, sheetRow, sheetColumn, overlays, profile}, words);
}
ZPAGE_RESULT ZP_PrintSegment(win::HDC dc, win::HDC infoDc, int32_t page, const char* device,
                             int32_t scale, int32_t segment, int32_t sheetRow, int32_t sheetColumn,
                             const ZP_PROFILE_S* profile) {
    rec().devices.emplace_back(device ? device : "(null)");
    return record("ZP_PrintSegment",
                  {dc, infoDc, page, device, scale, segment, sheetRow, sheetColumn, profile});
}

}  // extern "C"
