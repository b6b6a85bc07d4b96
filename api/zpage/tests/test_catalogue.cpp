// Every export of the page API with bad arguments: each answers its code
// and keeps the matching last error, and none changes a page, a file or the
// lists of pages and files, or hands anything out.
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/message.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "zpfixture.h"

using namespace zptest;

namespace {

// A last-error code the row does not pin (a sub-module's own result).
constexpr int32_t kAny = INT32_MIN;

// What the page API answers and keeps for one call.
struct Row {
    // The names of all rows together are compared with the header's exports, so this must be the
    // exact name and not a description.
    const char* name;  // the export
    // Together with the name this labels a failure. Where a row has two faults it also tells which
    // one is to be found first, as in "size 24 before the page".
    const char* what;  // the bad argument
    // Runs only when the loop reaches the row, not while the table is built. The lambdas hold
    // references to the test's locals, so those must outlive the loop.
    std::function<int64_t()> call;
    // Wide enough for the exports that return a handle or a count as well as for those that return
    // a code.
    int64_t result;
    // These can differ from the result. Reading page 2 of a file with one page returns 1, while
    // the last error is ZF_E_PAGE from module 1. The page API's own codes come with module 0.
    int32_t code, module;  // last error afterwards
};

// Reads the bytes unchanged, so that two results can be compared to see whether a file was
// touched. A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names the public header declares.
std::set<std::string> declaredExports() {
    // If the header cannot be read, no names are found and the check on the number of exports
    // fails, so the comparison cannot pass by accident.
    const std::string header = slurp(ZPAGE_HEADER);
    std::set<std::string> names;
    // A simple scan, not a parser: it takes each "ZP_" followed by letters and then directly by a
    // bracket. An export with a digit or another underscore in its name, or with a blank before
    // the bracket, would be missed. A name written that way in a comment would be counted.
    for (size_t at = header.find("ZP_"); at != std::string::npos; at = header.find("ZP_", at + 3)) {
        // Skips a "ZP_" that is only the tail of a longer word. The test for at > 0 keeps the look
        // back inside the string.
        if (at > 0 && (std::isalnum(uint8_t(header[at - 1])) || header[at - 1] == '_')) continue;
        size_t end = at + 3;
        while (end < header.size() && std::isalpha(uint8_t(header[end]))) ++end;
        // The bracket tells functions from constants and types. "ZP_Blur(" is taken, while
        // ZP_FILE_ZWF stops at the underscore after FILE and is dropped. The set keeps a repeated
        // name once.
        if (end < header.size() && header[end] == '(') names.insert(header.substr(at, end - at));
    }
    return names;
}

// The fixture holds one of each thing a row could damage: a page in memory, an open file with a
// page and an annotation, and a closed file. state() takes a snapshot of them all, and the test
// compares it after every row.
class CatalogueTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        // The page starts with a bilevel segment of its own, so the one added below is segment 2.
        // The rows count on this: segment 3 is the first that does not exist, and ZP_AutoDeskew
        // answers 7 for having two.
        ASSERT_EQ(ZP_CreateEmptyPage(&page, 200, 100, 100, 100), 0);
        ZI_Handle grey = patternImage(zi, ZI_TYPE_GREY8, 40, 30, 100, 100, 7);
        // The grey image is 40 x 30 at (20, 10), well inside the page. Its pixels are part of the
        // snapshot, so an operation that worked on the page in spite of its bad argument would
        // show.
        m->PageFromHandle(page).AddSegment(new CSegment(*m, ZI_PlacedImage{20, 10, grey}));
        // A ZWF file of the page with one annotation, open for changes.
        zwf = kerneltest::inScratch("catalogue.zwf");
        // A file left by an earlier run would already have pages, and the rows need exactly one.
        std::remove(zwf.c_str());
        ASSERT_EQ(ZP_OpenFile(zwf.c_str(), &file, 3, ZP_FILE_ZWF, 100), 0);
        // The page must be in the file before the annotation, which is saved to page 1.
        ASSERT_EQ(ZP_FileAppendPage(file, page), 0);
        // The first field is the record's size, 28 bytes. The same record with 24 is refused in
        // the rows below.
        ZP_ANNOTINFO_S annot{28, 1, 10, 20, 110, 70, 2};
        // Leaves exactly one annotation, so that number 2 is the first one missing.
        ASSERT_EQ(ZP_FileZWFSaveAnnot(file, 1, &annot, "note", 4), 0);
        // A second ZWF file, closed, for the edits by path.
        closed = kerneltest::inScratch("closed.zwf");
        std::remove(closed.c_str());
        int32_t other = 0;
        // Its handle is closed again below, so only one file stays in the list of files, and the
        // edits by path meet a file that nothing holds open.
        ASSERT_EQ(ZP_OpenFile(closed.c_str(), &other, 0, ZP_FILE_ZWF, 100), 0);
        ASSERT_EQ(ZP_FileAppendPage(other, page), 0);
        ASSERT_EQ(ZP_CloseFile(other), 0);
        // The screen has 24 bits a pixel, so the rendering and DDB rows have a usable device
        // context and fail for the argument they name.
        screen = win::CreateScreenDC(16, 16, 24, 1);
        dc = win::CreateCompatibleDC(screen);
        bitmap = win::CreateCompatibleBitmap(screen, 64, 64);
        // The bitmap selected before is kept, because it has to go back into dc before this one
        // can be deleted.
        oldBitmap = win::SelectObject(dc, bitmap);
    }
    void TearDown() override {
        // GDI does not let a bitmap go while it is selected, so the old one is put back first,
        // then the bitmap and the contexts are deleted.
        win::SelectObject(dc, oldBitmap);
        win::DeleteObject(bitmap);
        win::DeleteDC(dc);
        win::DeleteDC(screen);
        // The file must still be open after all the rows. A row that closed it by mistake would
        // make this fail.
        EXPECT_EQ(ZP_CloseFile(file), 0);
        PageTest::TearDown();
    }

    // What a row must leave as it was.
    struct State {
        // The counts catch a page or file that was opened and left in the lists. fileSegments and
        // filePages are read back through the open file, so they show a page appended to it or
        // changed in it.
        int32_t pages, files, fileSegments, filePages;
        // In list order, so a page replaced by another one shows even when the number of pages is
        // the same.
        std::vector<int32_t> handles;
        std::vector<std::vector<int32_t>> segments;
        std::vector<std::vector<uint8_t>> pixels;
        std::vector<int32_t> annot;
        // The code returned for reading annotation 2, which does not exist. If a row saved one
        // after all, this would turn into 0.
        int32_t secondAnnot;
        // The whole closed file, byte for byte. This is what proves that a refused edit by path
        // did not rewrite it.
        std::string closedBytes;
        // Compares every field, so a field added to State is checked without further work.
        bool operator==(const State&) const = default;
    };
    // Reads the state through the API itself, so it may overwrite the last error. The test must
    // fetch a row's last error before it calls this.
    State state() {
        State s{};
        s.pages = m->PageCount();
        s.files = m->FileCount();
        for (int32_t i = 0; i < m->PageCount(); ++i) s.handles.push_back(m->PageAt(i).Handle());
        // The page is looked up by its handle each time, not kept from SetUp, so the snapshot
        // shows what the handle names now.
        CPage& p = m->PageFromHandle(page);
        for (int32_t i = 0; i < p.SegmentCount(); ++i) {
            ZP_SEGINFO_S info{};
            info.size = int32_t(sizeof info);
            // The API counts segments from 1 and CPage from 0, hence i + 1 here and plain i for
            // the pixels below.
            EXPECT_EQ(ZP_GetSegmentInfo(page, i + 1, &info), 0);
            s.segments.push_back({info.x, info.y, info.xDpi, info.yDpi, info.width, info.height,
                                  info.imageType});
            // The pixels are read from the image itself, so a change that leaves size and position
            // alone still shows.
            s.pixels.push_back(pixelsOf(zi, p.Segment(i).Image().Handle()));
        }
        ZP_FILEINFO_S fileInfo{};
        // The info calls refuse a record whose size field is wrong, so it is set before each of
        // them.
        fileInfo.size = int32_t(sizeof fileInfo);
        EXPECT_EQ(ZP_GetFileInfo(file, &fileInfo), 0);
        s.filePages = fileInfo.pageCount;
        ZP_PAGEINFO_S pageInfo{};
        pageInfo.size = int32_t(sizeof pageInfo);
        EXPECT_EQ(ZP_FileGetPageInfo(file, 1, &pageInfo), 0);
        s.fileSegments = pageInfo.segmentCount;
        ZP_ANNOTINFO_S first{};
        first.size = 28;
        EXPECT_EQ(ZP_FileZWFReadAnnotInfo(file, 1, 1, &first), 0);
        // All the fields but the size are kept, so a refused save that still wrote over annotation
        // 1 would be seen.
        s.annot = {first.wordA, first.left, first.top, first.right, first.bottom, first.wordB};
        ZP_ANNOTINFO_S second{};
        second.size = 28;
        // This call is meant to fail, so its code is stored and not expected to be 0.
        s.secondAnnot = ZP_FileZWFReadAnnotInfo(file, 1, 2, &second);
        s.closedBytes = slurp(closed);
        return s;
    }

    int32_t page = 0, file = 0;
    std::string zwf, closed;
    win::HDC screen{}, dc{};
    win::HBITMAP bitmap{};
    win::HGDIOBJ oldBitmap{};
};

// The records and arguments come first, each either right or wrong in one way. Then the table of
// rows is built, its names are checked against the header, and only then are the rows run against
// one snapshot. All rows share the same page and files, so a row that changed anything would also
// disturb those after it.
TEST_F(CatalogueTest, EveryExportRefusesBadArgumentsAndChangesNothing) {
    const int32_t kUnknown = 999;  // names no page and no file
    // Where page 0 is refused with 4 as a bad argument, 999 is refused with 5 as a page that is
    // not there. As a file, 999 gets 9, the same as file 0.
    const int32_t profileSize = int32_t(sizeof(ZP_PROFILE_S));
    ZP_PROFILEFILE profileFile{"none.icm", 0};
    // A well-formed record. The rows that use it fail for another reason: a bad page, or, for
    // ZP_ColorCorrect on a good page, code 12.
    ZP_PROFILE_S profile{profileSize, ZP_PROFILE_FILE, &profileFile, int32_t(sizeof profileFile)};
    // The same record but for its size field, which is what must be refused. The names ending in a
    // number below follow the same plan: a good record with a wrong size.
    ZP_PROFILE_S profile20{20, ZP_PROFILE_FILE, &profileFile, int32_t(sizeof profileFile)};
    ZP_PROFILEBC bc{10, 10, nullptr};
    // The size is right but the kind is not one ZP_AssignProfile takes, so that row tests the kind
    // alone.
    ZP_PROFILE_S profileBc{profileSize, ZP_PROFILE_BRIGHTNESS_CONTRAST, &bc, int32_t(sizeof bc)};
    // The 28 is the record's size: seven fields of four bytes. enhance24 copies the rest and
    // announces 24.
    ZP_ENHANCE_S enhance{28, 300, 300, 150, 150, 0, ZP_ENHANCE_CROP};
    ZP_ENHANCE_S enhance24 = enhance;
    enhance24.size = 24;
    ZP_FILEINFO_S fileInfo{};
    fileInfo.size = int32_t(sizeof fileInfo);
    ZP_FILEINFO_S fileInfo24 = fileInfo;
    fileInfo24.size = 24;
    ZP_PAGEINFO_S pageInfo{};
    // 36 passes the size check here, while 32 in the copy is refused. The sizes are written out as
    // numbers, so a change to the struct does not silently change what the rows ask.
    pageInfo.size = 36;
    ZP_PAGEINFO_S pageInfo32 = pageInfo;
    pageInfo32.size = 32;
    ZP_SEGINFO_S segInfo{};
    // Here 32 is the right size and 36 the wrong one, the other way round from the page record
    // above.
    segInfo.size = 32;
    ZP_SEGINFO_S segInfo36 = segInfo;
    segInfo36.size = 36;
    ZP_ANNOTINFO_S annot{28, 1, 10, 20, 110, 70, 2};
    ZP_ANNOTINFO_S annot24 = annot;
    annot24.size = 24;
    ZP_SCANNERINFO_S scanner{};
    // Unlike the records above, this one has the wrong size on purpose. There is no correct twin,
    // because the rows for this export need none.
    scanner.size = 56;
    ZP_SCANSETTINGS_S settings{};
    // 48 is a size ZP_ScanToPage refuses, so its row ends with 4 before any scan source matters.
    settings.size = 48;
    settings.resolution = 100;
    ZP_PRINTINFO_S printInfo{};
    printInfo.size = 24;
    ZP_PRINTINFO_S printInfo20 = printInfo;
    printInfo20.size = 20;
    ZP_RECTLIST_S* rects = nullptr;
    // One handle, and it names no page. With the good file ZP_FileSaveAllPages must answer 5, and
    // the file's page count in the snapshot shows that nothing was written.
    ZP_HANDLELIST_S handles{1, {kUnknown}};
    ZP_HANDLELIST_S readAll{0, {0}};
    ZF_TOKEN_S token{};
    win::HGLOBAL dib{};
    win::HPALETTE palette{};
    // Room for a LOGPALETTE with all 256 entries. The struct has a first entry of its own, so a
    // byte buffer is used to make space for the others behind it.
    std::vector<uint8_t> logical(sizeof(win::LOGPALETTE) + 256 * sizeof(win::PALETTEENTRY));
    auto* logPalette = reinterpret_cast<win::LOGPALETTE*>(logical.data());
    const win::RECT clip{0, 0, 64, 64};
    const win::RECT region{0, 0, 50, 50};
    const win::POINT point{5, 5};
    const uint8_t gamma[256] = {};
    // As long as the 256 passed to ZP_GetEachScannerDriverName, so that the length is not a second
    // fault in that row.
    char text[256] = {}, other[256] = {};
    char buffer[16] = {};
    ZS_ENUMSTATE enumState = 0;
    int16_t value = 0;
    // The slot for every int32 a call may hand out. The loop sets it to 0 before each row and
    // expects 0 afterwards.
    int32_t out = 0;
    // The folder does not exist either, so the file can be neither opened nor created. Rows with
    // this path expect 11.
    const std::string missing = kerneltest::inScratch("no/such/folder/x.zwf");
    // Passed to the ZP_OpenFile rows that try to create a file with a bad argument. The loop
    // checks that it never appears on disk.
    const std::string created = kerneltest::inScratch("created.tif");
    // A progress function would outlive the test; none is installed.
    const ZP_PROGRESSFUNC noProgress = nullptr;

    // Each row is the name, the bad argument, the call, its result, then the last error's code and
    // module. Rows whose call has two faults fix the order of the checks: ZP_Resize with height 0
    // and an unknown page gives 4, so the size is looked at first, while ZP_GetPageInfo with an
    // unknown page and no record gives 5, so there the page comes first.
    const std::vector<Row> rows = {
        // Instance, errors and defaults.
        {"ZP_InitInstance", "a second reference, then dropped",
         [&] {
             // The result of the init is kept while the reference is dropped again, so the module
             // still has the fixture's own reference afterwards. The last error checked is the one
             // left by ZP_EndInstance.
             const int32_t r = ZP_InitInstance();
             ZP_EndInstance();
             return r;
         },
         0, 0, 0},
        {"ZP_EndInstance", "a reference that is not the last",
         [&] {
             // Taking a reference first makes sure that the one dropped here is not the last,
             // which the rest of the table still needs.
             ZP_InitInstance();
             return ZP_EndInstance();
         },
         0, 0, 0},
        {"ZP_SetProgressFunc", "none", [&] { return ZP_SetProgressFunc(noProgress); }, 0, 0, 0},
        {"ZP_GetLastError", "no module pointer", [&] { return ZP_GetLastError(nullptr); }, 4, 4, 0},
        {"ZP_SetDefaultProfile", "size 20", [&] { return ZP_SetDefaultProfile(&profile20); }, 4, 4,
         0},
        {"ZP_GetDefaultPalette", "5 bits", [&] { return ZP_GetDefaultPalette(&palette, 5); }, 4,
         4, 0},
        {"ZP_GetDefaultPalette", "1 bit", [&] { return ZP_GetDefaultPalette(&palette, 1); }, 4, 4,
         0},

        // Page operations.
        {"ZP_AutoEnhancePage", "no record",
         [&] { return ZP_AutoEnhancePage(nullptr, page, 0, nullptr); }, 4, 4, 0},
        {"ZP_AutoEnhancePage", "size 24 before the page",
         [&] { return ZP_AutoEnhancePage(&enhance24, kUnknown, 0, nullptr); }, 4, 4, 0},
        {"ZP_AutoEnhancePage", "page 0", [&] { return ZP_AutoEnhancePage(&enhance, 0, 0, &out); },
         4, 4, 0},
        {"ZP_AutoEnhancePage", "unknown page",
         [&] { return ZP_AutoEnhancePage(&enhance, kUnknown, 0, &out); }, 5, 5, 0},
        {"ZP_AutoEnhancePage", "unknown preview page",
         [&] { return ZP_AutoEnhancePage(&enhance, page, kUnknown, &out); }, 5, 5, 0},
        {"ZP_AutoEnhanceSegment", "page 0 with no record",
         [&] { return ZP_AutoEnhanceSegment(nullptr, 0, 1, &out); }, 4, 4, 0},
        {"ZP_AutoEnhanceSegment", "size 24",
         [&] { return ZP_AutoEnhanceSegment(&enhance24, page, 1, &out); }, 4, 4, 0},
        {"ZP_AutoEnhanceSegment", "unknown page",
         [&] { return ZP_AutoEnhanceSegment(&enhance, kUnknown, 1, &out); }, 5, 5, 0},
        {"ZP_AutoEnhanceSegment", "segment 3",
         [&] { return ZP_AutoEnhanceSegment(&enhance, page, 3, &out); }, 4, 4, 0},
        {"ZP_AutoCrop", "page 0", [&] { return ZP_AutoCrop(0, &out); }, 4, 4, 0},
        {"ZP_AutoCrop", "unknown page", [&] { return ZP_AutoCrop(kUnknown, &out); }, 5, 5, 0},
        {"ZP_AutoDeskew", "page 0", [&] { return ZP_AutoDeskew(0, &out); }, 4, 4, 0},
        {"ZP_AutoDeskew", "two segments", [&] { return ZP_AutoDeskew(page, &out); }, 7, 7, 0},
        {"ZP_AutoOrient", "page 0", [&] { return ZP_AutoOrient(0, &out); }, 4, 4, 0},
        {"ZP_AutoOrient", "unknown page", [&] { return ZP_AutoOrient(kUnknown, &out); }, 5, 5, 0},
        {"ZP_AutoSegment", "page 0", [&] { return ZP_AutoSegment(0, 300, 300, 150, 150, &out); },
         4, 4, 0},
        {"ZP_AutoSegment", "two segments",
         [&] { return ZP_AutoSegment(page, 300, 300, 150, 150, &out); }, 7, 7, 0},
        {"ZP_Blur", "page 0", [&] { return ZP_Blur(0, 0, &out); }, 4, 4, 0},
        {"ZP_Blur", "unknown page", [&] { return ZP_Blur(kUnknown, 0, &out); }, 5, 5, 0},
        {"ZP_Blur", "segment 3", [&] { return ZP_Blur(page, 3, &out); }, 4, 4, 0},
        {"ZP_ColorCorrect", "no profile before the page",
         [&] { return ZP_ColorCorrect(0, 0, nullptr, &out); }, 4, 4, 0},
        {"ZP_ColorCorrect", "profile size 20",
         [&] { return ZP_ColorCorrect(page, 0, &profile20, &out); }, 4, 4, 0},
        {"ZP_ColorCorrect", "page 0", [&] { return ZP_ColorCorrect(0, 0, &profile, &out); }, 4, 4,
         0},
        {"ZP_ColorCorrect", "unknown page",
         [&] { return ZP_ColorCorrect(kUnknown, 0, &profile, &out); }, 5, 5, 0},
        {"ZP_ColorCorrect", "not supported",
         [&] { return ZP_ColorCorrect(page, 0, &profile, &out); }, 12, 12, 0},
        {"ZP_ConvertType", "page 0", [&] { return ZP_ConvertType(0, 0, 2, 0, &out); }, 4, 4, 0},
        {"ZP_ConvertType", "segment 3", [&] { return ZP_ConvertType(page, 3, 2, 0, &out); }, 4, 4,
         0},
        {"ZP_CorrectMoire", "page 0", [&] { return ZP_CorrectMoire(0, 0, &out); }, 4, 4, 0},
        {"ZP_CorrectMoire", "unknown page", [&] { return ZP_CorrectMoire(kUnknown, 0, &out); }, 5,
         5, 0},
        {"ZP_EnhancePictures", "page 0", [&] { return ZP_EnhancePictures(0, 0, &out); }, 4, 4, 0},
        {"ZP_EnhancePictures", "segment 3", [&] { return ZP_EnhancePictures(page, 3, &out); }, 4,
         4, 0},
        {"ZP_Invert", "page 0", [&] { return ZP_Invert(0, &out); }, 4, 4, 0},
        {"ZP_Invert", "unknown page", [&] { return ZP_Invert(kUnknown, &out); }, 5, 5, 0},
        {"ZP_RemoveLines", "page 0", [&] { return ZP_RemoveLines(0, &out); }, 4, 4, 0},
        {"ZP_RemoveLines", "unknown page", [&] { return ZP_RemoveLines(kUnknown, &out); }, 5, 5,
         0},
        {"ZP_RemoveShading", "page 0", [&] { return ZP_RemoveShading(0, &out); }, 4, 4, 0},
        {"ZP_RemoveShading", "unknown page", [&] { return ZP_RemoveShading(kUnknown, &out); }, 5,
         5, 0},
        {"ZP_RemovePepper", "page 0", [&] { return ZP_RemovePepper(0, &out); }, 4, 4, 0},
        {"ZP_RemovePepper", "unknown page", [&] { return ZP_RemovePepper(kUnknown, &out); }, 5, 5,
         0},
        {"ZP_Resize", "page 0", [&] { return ZP_Resize(0, 10, 10, 0, &out); }, 4, 4, 0},
        {"ZP_Resize", "width 0", [&] { return ZP_Resize(page, 0, 10, 0, &out); }, 4, 4, 0},
        {"ZP_Resize", "height 0 before the page",
         [&] { return ZP_Resize(kUnknown, 10, 0, 0, &out); }, 4, 4, 0},
        {"ZP_Resize", "unknown page", [&] { return ZP_Resize(kUnknown, 10, 10, 0, &out); }, 5, 5,
         0},
        {"ZP_Sharpen", "page 0", [&] { return ZP_Sharpen(0, 0, &out); }, 4, 4, 0},
        {"ZP_Sharpen", "segment 3", [&] { return ZP_Sharpen(page, 3, &out); }, 4, 4, 0},
        {"ZP_CropPageToRegion", "page 0", [&] { return ZP_CropPageToRegion(0, &region, &out); }, 4,
         4, 0},
        {"ZP_CropPageToRegion", "unknown page",
         [&] { return ZP_CropPageToRegion(kUnknown, &region, &out); }, 5, 5, 0},
        {"ZP_CropPageToSegment", "page 0", [&] { return ZP_CropPageToSegment(0, 1, &out); }, 4, 4,
         0},
        {"ZP_CropPageToSegment", "segment 3", [&] { return ZP_CropPageToSegment(page, 3, &out); },
         4, 4, 0},
        {"ZP_ClearPageRegion", "page 0", [&] { return ZP_ClearPageRegion(0, &region, &out); }, 4,
         4, 0},
        {"ZP_ClearPageRegion", "no rectangle",
         [&] { return ZP_ClearPageRegion(page, nullptr, &out); }, 4, 4, 0},
        {"ZP_Rotate", "page 0", [&] { return ZP_Rotate(0, 900, &out); }, 4, 4, 0},
        {"ZP_Rotate", "unknown page", [&] { return ZP_Rotate(kUnknown, 900, &out); }, 5, 5, 0},
        {"ZP_FindSegments", "page 0", [&] { return ZP_FindSegments(0, &rects); }, 4, 4, 0},
        {"ZP_FindSegments", "unknown page", [&] { return ZP_FindSegments(kUnknown, &rects); }, 5,
         5, 0},
        {"ZP_FreeRectList", "page 0", [&] { return ZP_FreeRectList(0); }, 5, 5, 0},
        {"ZP_FreeRectList", "no list kept", [&] { return ZP_FreeRectList(page); }, 4, 4, 0},
        {"ZP_Segment", "page 0", [&] { return ZP_Segment(0, nullptr, 300, 300, 150, 150, &out); },
         4, 4, 0},
        {"ZP_Segment", "unknown page",
         [&] { return ZP_Segment(kUnknown, nullptr, 300, 300, 150, 150, &out); }, 5, 5, 0},
        {"ZP_MergeSegments", "page 0",
         [&] { return ZP_MergeSegments(0, 0, 100, 100, 0, nullptr, &out); }, 4, 4, 0},
        {"ZP_MergeSegments", "image type 6",
         [&] { return ZP_MergeSegments(page, 6, 100, 100, 0, nullptr, &out); }, 4, 4, 0},
        {"ZP_AdjustBrightnessContrast", "page 0",
         [&] { return ZP_AdjustBrightnessContrast(0, 0, 10, 10, &out); }, 4, 4, 0},
        {"ZP_AdjustBrightnessContrast", "bilevel segment 1",
         [&] { return ZP_AdjustBrightnessContrast(page, 1, 10, 10, &out); }, 6, 6, 0},
        {"ZP_ApplyGamma", "page 0", [&] { return ZP_ApplyGamma(0, 0, gamma, &out); }, 4, 4, 0},
        {"ZP_ApplyGamma", "segment 3", [&] { return ZP_ApplyGamma(page, 3, gamma, &out); }, 4, 4,
         0},
        {"ZP_ChangeResolution", "page 0", [&] { return ZP_ChangeResolution(0, 0, 50, 50, &out); },
         4, 4, 0},
        {"ZP_ChangeResolution", "unknown page",
         [&] { return ZP_ChangeResolution(kUnknown, 0, 50, 50, &out); }, 5, 5, 0},
        {"ZP_DeleteSegment", "page 0", [&] { return ZP_DeleteSegment(0, 2, &out); }, 4, 4, 0},
        {"ZP_DeleteSegment", "segment 1", [&] { return ZP_DeleteSegment(page, 1, nullptr); }, 4, 4,
         0},
        {"ZP_DeleteSegment", "segment 1 before the page",
         [&] { return ZP_DeleteSegment(kUnknown, 1, nullptr); }, 4, 4, 0},
        {"ZP_DeleteSegment", "unknown page",
         [&] { return ZP_DeleteSegment(kUnknown, 2, nullptr); }, 5, 5, 0},
        {"ZP_DeleteSegment", "segment 3", [&] { return ZP_DeleteSegment(page, 3, &out); }, 4, 4,
         0},

        // Scanning, without a scan source.
        {"ZP_InitializeScanSource", "no source name",
         [&] { return ZP_InitializeScanSource(nullptr, 1, win::HWND()); }, 2, 11, 2},
        {"ZP_InitializeScanSource", "driver type 2",
         [&] { return ZP_InitializeScanSource("source", 2, win::HWND()); }, 5, 5, 0},
        {"ZP_DeInitializeScanSource", "no source open",
         [&] { return ZP_DeInitializeScanSource(); }, 2, 2, 2},
        {"ZP_GetScannerInfo", "no record", [&] { return ZP_GetScannerInfo(nullptr); }, 4, 4, 0},
        {"ZP_GetScannerInfo", "size 56", [&] { return ZP_GetScannerInfo(&scanner); }, 4, 4, 0},
        {"ZP_IsSheetWaiting", "no source", [&] { return ZP_IsSheetWaiting(); }, 0, 0, 0},
        {"ZP_ScanToPage", "no record", [&] { return ZP_ScanToPage(nullptr, 0, &out); }, 4, 4, 0},
        {"ZP_ScanToPage", "size 48", [&] { return ZP_ScanToPage(&settings, 0, &out); }, 4, 4, 0},
        {"ZP_CreateAutoScanThumbnailPage", "width 0",
         [&] { return ZP_CreateAutoScanThumbnailPage(2, 0, 10, &out); }, 4, kAny, 4},
        {"ZP_AutoScanToPage", "no records",
         [&] { return ZP_AutoScanToPage(nullptr, nullptr, 0, 0, &out); }, 4, 4, 0},
        {"ZP_GetEachScannerDriverName", "driver type 2",
         [&] { return ZP_GetEachScannerDriverName(text, other, 2, 256, &enumState); }, 5, 5, 0},
        {"ZP_GetScannerChoiceString", "kind 3",
         [&] { return ZP_GetScannerChoiceString(3, 0, text, &value); }, 5, 5, 0},
        {"ZP_GetScannerChoiceCount", "kind 3", [&] { return ZP_GetScannerChoiceCount(3, &out); },
         5, 5, 0},
        {"ZP_ProcessScannerMessage", "no message",
         [&] { return ZP_ProcessScannerMessage(nullptr); }, 0, 0, 0},
        {"ZP_SetScanRefresh", "no source", [&] { return ZP_SetScanRefresh(2, 0); }, 2, kAny, 2},
        {"ZP_IsValidColorType", "colour type 9",
         [&] {
             // Set to -1 so that a 0 found afterwards was really written by the call. The answer
             // in out becomes the row's result, and an error would show as 100 or more and not
             // pass for an answer. The 0 also meets the loop's check that out is 0.
             out = -1;
             const int32_t r = ZP_IsValidColorType(9, &out);
             return r == 0 ? out : 100 + r;
         },
         0, 0, 0},
        {"ZP_IsValidResolution", "no source", [&] { return ZP_IsValidResolution(250, &out); }, 2,
         kAny, 2},
        {"ZP_IsValidBrightness", "setting kind 9",
         [&] { return ZP_IsValidBrightness(9, 0, &out); }, 5, 5, 0},
        {"ZP_IsValidContrast", "setting kind 9", [&] { return ZP_IsValidContrast(9, 0, &out); }, 5,
         5, 0},

        // Rendering and printing.
        {"ZP_Render", "page 0", [&] { return ZP_Render(dc, 0, 64, 64, 0, nullptr, &clip); }, 4, 4,
         0},
        {"ZP_Render", "profile size 20",
         [&] { return ZP_Render(dc, page, 64, 64, 0, &profile20, &clip); }, 4, 4, 0},
        {"ZP_Render", "unknown page",
         [&] { return ZP_Render(dc, kUnknown, 64, 64, 0, nullptr, &clip); }, 5, 5, 0},
        {"ZP_Render", "no clip", [&] { return ZP_Render(dc, page, 64, 64, 0, nullptr, nullptr); },
         4, 4, 0},
        {"ZP_GetPalette", "page 0", [&] { return ZP_GetPalette(dc, 0, 0, logPalette); }, 4, 4, 0},
        {"ZP_GetPalette", "unknown page", [&] { return ZP_GetPalette(dc, kUnknown, 0, nullptr); },
         5, 5, 0},
        {"ZP_GetPalette", "no record", [&] { return ZP_GetPalette(dc, page, 0, nullptr); }, 4, 4,
         0},
        {"ZP_PrintInfo", "page 0", [&] { return ZP_PrintInfo(dc, 0, 1, 100, nullptr, &printInfo); },
         4, 4, 0},
        {"ZP_PrintInfo", "unknown page",
         [&] { return ZP_PrintInfo(dc, kUnknown, 1, 100, nullptr, &printInfo); }, 5, 5, 0},
        {"ZP_PrintInfo", "no device context",
         [&] { return ZP_PrintInfo(win::HDC(), page, 1, 100, nullptr, &printInfo); }, 4, 4, 0},
        {"ZP_PrintInfo", "no record", [&] { return ZP_PrintInfo(dc, page, 1, 100, nullptr, nullptr); },
         4, 4, 0},
        {"ZP_PrintInfo", "size 20",
         [&] { return ZP_PrintInfo(dc, page, 1, 100, nullptr, &printInfo20); }, 4, 4, 0},
        {"ZP_PrintInfo", "segment 3",
         [&] { return ZP_PrintInfo(dc, page, 3, 100, nullptr, &printInfo); }, 4, 4, 0},
        {"ZP_PrintPage", "page 0",
         [&] {
             // Page 0 is a bad argument (4). The same call with a page that is merely unknown
             // gives 5, two rows further down.
             return ZP_PrintPage(dc, dc, 0, "printer", 100, nullptr, 0, 0, nullptr, nullptr);
         },
         4, 4, 0},
        {"ZP_PrintPage", "profile size 20",
         [&] {
             // The page is good, so the 4 can only come from the size of the profile record.
             return ZP_PrintPage(dc, dc, page, "printer", 100, nullptr, 0, 0, nullptr, &profile20);
         },
         4, 4, 0},
        {"ZP_PrintPage", "unknown page",
         [&] {
             // Everything but the page is as in the first ZP_PrintPage row, so the change from 4
             // to 5 is due to the handle alone.
             return ZP_PrintPage(dc, dc, kUnknown, "printer", 100, nullptr, 0, 0, nullptr, nullptr);
         },
         5, 5, 0},
        {"ZP_PrintSegment", "page 0",
         [&] { return ZP_PrintSegment(dc, dc, 0, "printer", 100, 1, 0, 0, nullptr); }, 4, 4, 0},
        {"ZP_PrintSegment", "profile size 20",
         [&] { return ZP_PrintSegment(dc, dc, page, "printer", 100, 1, 0, 0, &profile20); }, 4, 4,
         0},
        {"ZP_PrintSegment", "unknown page",
         [&] { return ZP_PrintSegment(dc, dc, kUnknown, "printer", 100, 1, 0, 0, nullptr); }, 5, 5,
         0},
        {"ZP_PrintSegment", "segment 0",
         [&] { return ZP_PrintSegment(dc, dc, page, "printer", 100, 0, 0, 0, nullptr); }, 4, 4, 0},
        {"ZP_PrintSegment", "segment 3",
         [&] { return ZP_PrintSegment(dc, dc, page, "printer", 100, 3, 0, 0, nullptr); }, 4, 4, 0},

        // Files.
        {"ZP_OpenFile", "no handle out",
         [&] { return ZP_OpenFile(created.c_str(), nullptr, 0, ZP_FILE_TIFF_LZW, 0); }, 4, 4, 0},
        {"ZP_OpenFile", "mode 4",
         [&] { return ZP_OpenFile(created.c_str(), &out, 4, ZP_FILE_TIFF_LZW, 0); }, 5, 5, 0},
        {"ZP_OpenFile", "file type 10 to create",
         [&] { return ZP_OpenFile(created.c_str(), &out, 0, 10, 0); }, 4, 4, 0},
        {"ZP_OpenFile", "no path", [&] { return ZP_OpenFile(nullptr, &out, 1, 0, 0); }, 11, 11, 0},
        {"ZP_OpenFile", "missing file",
         [&] { return ZP_OpenFile(missing.c_str(), &out, 1, 0, 0); }, 11, 11, 0},
        {"ZP_CloseFile", "file 0", [&] { return ZP_CloseFile(0); }, 9, 9, 0},
        {"ZP_CloseFile", "unknown file", [&] { return ZP_CloseFile(kUnknown); }, 9, 9, 0},
        {"ZP_GetFileInfo", "no record", [&] { return ZP_GetFileInfo(file, nullptr); }, 4, 4, 0},
        {"ZP_GetFileInfo", "size 24", [&] { return ZP_GetFileInfo(file, &fileInfo24); }, 4, 4, 0},
        {"ZP_GetFileInfo", "file 0", [&] { return ZP_GetFileInfo(0, &fileInfo); }, 9, 9, 0},
        {"ZP_FileGetPageInfo", "no record", [&] { return ZP_FileGetPageInfo(file, 1, nullptr); },
         4, 4, 0},
        {"ZP_FileGetPageInfo", "size 32",
         [&] { return ZP_FileGetPageInfo(file, 1, &pageInfo32); }, 4, 4, 0},
        {"ZP_FileGetPageInfo", "unknown file",
         [&] { return ZP_FileGetPageInfo(kUnknown, 1, &pageInfo); }, 9, 9, 0},
        {"ZP_FileGetPageInfo", "page 2", [&] { return ZP_FileGetPageInfo(file, 2, &pageInfo); },
         1, ZF_E_PAGE, 1},
        {"ZP_FileReadPage", "no handle out", [&] { return ZP_FileReadPage(file, 1, nullptr); }, 4,
         4, 0},
        {"ZP_FileReadPage", "file 0", [&] { return ZP_FileReadPage(0, 1, &out); }, 9, 9, 0},
        {"ZP_FileReadPage", "page 2", [&] { return ZP_FileReadPage(file, 2, &out); }, 1,
         ZF_E_PAGE, 1},
        {"ZP_FileReadAllPages", "file 0", [&] { return ZP_FileReadAllPages(0, &readAll); }, 9, 9,
         0},
        {"ZP_FileSaveAllPages", "no list", [&] { return ZP_FileSaveAllPages(file, nullptr); }, 4,
         4, 0},
        {"ZP_FileSaveAllPages", "file 0", [&] { return ZP_FileSaveAllPages(0, &handles); }, 9, 9,
         0},
        {"ZP_FileSaveAllPages", "unknown page",
         [&] { return ZP_FileSaveAllPages(file, &handles); }, 5, 5, 0},
        {"ZP_FileAppendPage", "page 0", [&] { return ZP_FileAppendPage(file, 0); }, 4, 4, 0},
        {"ZP_FileAppendPage", "file 0", [&] { return ZP_FileAppendPage(0, page); }, 9, 9, 0},
        {"ZP_FileAppendPage", "unknown page", [&] { return ZP_FileAppendPage(file, kUnknown); }, 5,
         5, 0},
        {"ZP_FileZWFInsertPage", "page 0",
         [&] { return ZP_FileZWFInsertPage(closed.c_str(), 0, 1); }, 4, 4, 0},
        {"ZP_FileZWFInsertPage", "unknown page",
         [&] { return ZP_FileZWFInsertPage(closed.c_str(), kUnknown, 1); }, 5, 5, 0},
        {"ZP_FileZWFInsertPage", "path in no folder",
         [&] { return ZP_FileZWFInsertPage(missing.c_str(), page, 1); }, 11, 11, 0},
        {"ZP_FileZWFDeletePage", "position 0",
         [&] { return ZP_FileZWFDeletePage(closed.c_str(), 0); }, 4, 4, 0},
        {"ZP_FileZWFDeletePage", "position 2",
         [&] { return ZP_FileZWFDeletePage(closed.c_str(), 2); }, 4, 4, 0},
        {"ZP_FileZWFDeletePage", "missing file",
         [&] { return ZP_FileZWFDeletePage(missing.c_str(), 1); }, 11, 11, 0},
        {"ZP_FileZWFReadAnnotInfo", "page 0",
         [&] { return ZP_FileZWFReadAnnotInfo(file, 0, 1, &annot); }, 4, 4, 0},
        {"ZP_FileZWFReadAnnotInfo", "annotation 0",
         [&] { return ZP_FileZWFReadAnnotInfo(file, 1, 0, &annot); }, 4, 4, 0},
        {"ZP_FileZWFReadAnnotInfo", "no record",
         [&] { return ZP_FileZWFReadAnnotInfo(file, 1, 1, nullptr); }, 4, 4, 0},
        {"ZP_FileZWFReadAnnotInfo", "size 24",
         [&] { return ZP_FileZWFReadAnnotInfo(file, 1, 1, &annot24); }, 4, 4, 0},
        {"ZP_FileZWFReadAnnotInfo", "file 0",
         [&] { return ZP_FileZWFReadAnnotInfo(0, 1, 1, &annot); }, 9, 9, 0},
        {"ZP_FileZWFReadAnnotInfo", "annotation 2",
         [&] { return ZP_FileZWFReadAnnotInfo(file, 1, 2, &annot); }, 1, ZF_E_ANNOT, 1},
        {"ZP_FileZWFReadAnnot", "page 0", [&] { return ZP_FileZWFReadAnnot(file, 0, 1, buffer); },
         4, 4, 0},
        {"ZP_FileZWFReadAnnot", "annotation 0",
         [&] { return ZP_FileZWFReadAnnot(file, 1, 0, buffer); }, 4, 4, 0},
        {"ZP_FileZWFReadAnnot", "no buffer",
         [&] { return ZP_FileZWFReadAnnot(file, 1, 1, nullptr); }, 4, 4, 0},
        {"ZP_FileZWFReadAnnot", "unknown file",
         [&] { return ZP_FileZWFReadAnnot(kUnknown, 1, 1, buffer); }, 9, 9, 0},
        {"ZP_FileZWFSaveAnnot", "page 0",
         [&] { return ZP_FileZWFSaveAnnot(file, 0, &annot, "data", 4); }, 4, 4, 0},
        {"ZP_FileZWFSaveAnnot", "no data",
         [&] { return ZP_FileZWFSaveAnnot(file, 1, &annot, nullptr, 4); }, 4, 4, 0},
        {"ZP_FileZWFSaveAnnot", "data word 0",
         [&] { return ZP_FileZWFSaveAnnot(file, 1, &annot, "data", 0); }, 4, 4, 0},
        {"ZP_FileZWFSaveAnnot", "no record",
         [&] { return ZP_FileZWFSaveAnnot(file, 1, nullptr, "data", 4); }, 4, 4, 0},
        {"ZP_FileZWFSaveAnnot", "size 24",
         [&] { return ZP_FileZWFSaveAnnot(file, 1, &annot24, "data", 4); }, 4, 4, 0},
        {"ZP_FileZWFSaveAnnot", "file 0",
         [&] { return ZP_FileZWFSaveAnnot(0, 1, &annot, "data", 4); }, 9, 9, 0},
        {"ZP_FileZWFDeleteAnnot", "page 0", [&] { return ZP_FileZWFDeleteAnnot(file, 0, 1); }, 4,
         4, 0},
        {"ZP_FileZWFDeleteAnnot", "annotation 0",
         [&] { return ZP_FileZWFDeleteAnnot(file, 1, 0); }, 4, 4, 0},
        {"ZP_FileZWFDeleteAnnot", "unknown file",
         [&] { return ZP_FileZWFDeleteAnnot(kUnknown, 1, 1); }, 9, 9, 0},
        {"ZP_FileZWFSetReferencePage", "file 0", [&] { return ZP_FileZWFSetReferencePage(0, 1); },
         9, 9, 0},
        {"ZP_FileZWFSetAuthor", "unknown file",
         [&] { return ZP_FileZWFSetAuthor(kUnknown, "author"); }, 9, 9, 0},

        // Pages and segments.
        {"ZP_CreateEmptyPage", "no handle out",
         [&] { return ZP_CreateEmptyPage(nullptr, 10, 10, 100, 100); }, 4, 4, 0},
        {"ZP_CopyPage", "page 0", [&] { return ZP_CopyPage(0, &out); }, 4, 4, 0},
        {"ZP_CopyPage", "no handle out before the page",
         [&] { return ZP_CopyPage(kUnknown, nullptr); }, 4, 4, 0},
        {"ZP_CopyPage", "unknown page", [&] { return ZP_CopyPage(kUnknown, &out); }, 5, 5, 0},
        {"ZP_DeletePage", "page 0", [&] { return ZP_DeletePage(0); }, 4, 4, 0},
        {"ZP_DeletePage", "unknown page", [&] { return ZP_DeletePage(kUnknown); }, 5, 5, 0},
        {"ZP_FlushPage", "page 0", [&] { return ZP_FlushPage(0, 0); }, 4, 4, 0},
        {"ZP_FlushPage", "unknown page", [&] { return ZP_FlushPage(kUnknown, 0); }, 5, 5, 0},
        {"ZP_CachePage", "page 0", [&] { return ZP_CachePage(0); }, 4, 4, 0},
        {"ZP_CachePage", "unknown page", [&] { return ZP_CachePage(kUnknown); }, 5, 5, 0},
        {"ZP_GetPageInfo", "page 0", [&] { return ZP_GetPageInfo(0, &pageInfo); }, 4, 4, 0},
        {"ZP_GetPageInfo", "unknown page before the record",
         [&] { return ZP_GetPageInfo(kUnknown, nullptr); }, 5, 5, 0},
        {"ZP_GetPageInfo", "size 32", [&] { return ZP_GetPageInfo(page, &pageInfo32); }, 4, 4, 0},
        {"ZP_GetNumberOfSegments", "page 0", [&] { return ZP_GetNumberOfSegments(0, &out); }, 4, 4,
         0},
        {"ZP_GetNumberOfSegments", "unknown page",
         [&] { return ZP_GetNumberOfSegments(kUnknown, &out); }, 5, 5, 0},
        {"ZP_GetSegmentInfo", "page 0", [&] { return ZP_GetSegmentInfo(0, 1, &segInfo); }, 4, 4,
         0},
        {"ZP_GetSegmentInfo", "unknown page before the record",
         [&] { return ZP_GetSegmentInfo(kUnknown, 1, nullptr); }, 5, 5, 0},
        {"ZP_GetSegmentInfo", "size 36", [&] { return ZP_GetSegmentInfo(page, 1, &segInfo36); }, 4,
         4, 0},
        {"ZP_GetSegmentInfo", "segment 0", [&] { return ZP_GetSegmentInfo(page, 0, &segInfo); }, 4,
         4, 0},
        {"ZP_GetSegmentInfo", "segment 3", [&] { return ZP_GetSegmentInfo(page, 3, &segInfo); }, 4,
         4, 0},
        {"ZP_AssignProfile", "page 0", [&] { return ZP_AssignProfile(0, &profile); }, 4, 4, 0},
        {"ZP_AssignProfile", "unknown page before the size",
         [&] { return ZP_AssignProfile(kUnknown, &profile20); }, 5, 5, 0},
        {"ZP_AssignProfile", "size 20", [&] { return ZP_AssignProfile(page, &profile20); }, 4, 4,
         0},
        {"ZP_AssignProfile", "kind 2", [&] { return ZP_AssignProfile(page, &profileBc); }, 4, 4, 0},
        {"ZP_SegmentHit", "page 0", [&] { return ZP_SegmentHit(0, &point, 200, 100); }, 0, 0, 0},
        {"ZP_SegmentHit", "unknown page", [&] { return ZP_SegmentHit(kUnknown, &point, 200, 100); },
         0, 0, 0},
        {"ZP_GetPageDIBInfo", "page 0", [&] { return ZP_GetPageDIBInfo(0, -1, 0, 0, 10, 10, &out); },
         4, 4, 0},
        {"ZP_GetPageDIBInfo", "unknown page",
         [&] { return ZP_GetPageDIBInfo(kUnknown, -1, 0, 0, 10, 10, &out); }, 5, 5, 0},
        {"ZP_GetPageDIB", "page 0",
         [&] { return ZP_GetPageDIB(0, -1, 100, 100, 10, 10, nullptr, 0, nullptr, &dib); }, 4, 4,
         0},
        {"ZP_GetPageDIB", "unknown page before the size",
         [&] { return ZP_GetPageDIB(kUnknown, -1, 100, 100, 0, 10, nullptr, 0, nullptr, &dib); },
         5, 5, 0},
        {"ZP_GetPageDIB", "profile size 20",
         [&] { return ZP_GetPageDIB(page, -1, 100, 100, 10, 10, nullptr, 0, &profile20, &dib); },
         4, 4, 0},
        {"ZP_GetPageDIB", "width 0",
         [&] { return ZP_GetPageDIB(page, -1, 100, 100, 0, 10, nullptr, 0, nullptr, &dib); }, 4, 4,
         0},
        {"ZP_GetPageDIB", "height -1",
         [&] { return ZP_GetPageDIB(page, -1, 100, 100, 10, -1, nullptr, 0, nullptr, &dib); }, 4,
         4, 0},
        {"ZP_GetPageDIB", "x dpi 0",
         [&] { return ZP_GetPageDIB(page, -1, 0, 100, 10, 10, nullptr, 0, nullptr, &dib); }, 4, 4,
         0},
        {"ZP_GetPageDIB", "region beside the page",
         [&] {
             // The page is 200 x 100, so a region starting at (300, 300) has no part in common
             // with it. It must be refused and not answered with an empty bitmap.
             const win::RECT beside{300, 300, 400, 400};
             return ZP_GetPageDIB(page, -1, 100, 100, 10, 10, &beside, 0, nullptr, &dib);
         },
         4, 4, 0},
        {"ZP_GetPageDDBInfo", "page 0",
         [&] { return ZP_GetPageDDBInfo(0, dc, -1, 0, 0, 10, 10, &out); }, 4, 4, 0},
        {"ZP_GetPageDDBInfo", "unknown page",
         [&] { return ZP_GetPageDDBInfo(kUnknown, dc, -1, 0, 0, 10, 10, &out); }, 5, 5, 0},
        {"ZP_GetPageDDB", "page 0",
         [&] { return ZP_GetPageDDB(0, dc, -1, 100, 100, 10, 10, nullptr, 0, nullptr, &dib); }, 4,
         4, 0},
        {"ZP_GetPageDDB", "unknown page",
         [&] {
             // The size, resolution and profile arguments are all good, so the unknown page alone
             // gives the 5.
             return ZP_GetPageDDB(kUnknown, dc, -1, 100, 100, 10, 10, nullptr, 0, nullptr, &dib);
         },
         5, 5, 0},
        {"ZP_GetPageDDB", "profile size 20",
         [&] {
             // The twin of the ZP_GetPageDIB row with the same record: the size of the profile is
             // checked for device bitmaps too.
             return ZP_GetPageDDB(page, dc, -1, 100, 100, 10, 10, nullptr, 0, &profile20, &dib);
         },
         4, 4, 0},
        {"ZP_GetPageDDB", "y dpi 0",
         [&] { return ZP_GetPageDDB(page, dc, -1, 100, 0, 10, 10, nullptr, 0, nullptr, &dib); }, 4,
         4, 0},
        {"ZP_GetSegmentDIBInfo", "page 0", [&] { return ZP_GetSegmentDIBInfo(0, 1, 10, 10, &out); },
         4, 4, 0},
        {"ZP_GetSegmentDIBInfo", "segment 0",
         [&] { return ZP_GetSegmentDIBInfo(page, 0, 10, 10, &out); }, 4, 4, 0},
        {"ZP_GetSegmentDIB", "page 0",
         [&] { return ZP_GetSegmentDIB(0, 1, 10, 10, nullptr, 0, nullptr, &dib); }, 4, 4, 0},
        {"ZP_GetSegmentDIB", "unknown page",
         [&] { return ZP_GetSegmentDIB(kUnknown, 1, 10, 10, nullptr, 0, nullptr, &dib); }, 5, 5,
         0},
        {"ZP_GetSegmentDIB", "profile size 20",
         [&] { return ZP_GetSegmentDIB(page, 1, 10, 10, nullptr, 0, &profile20, &dib); }, 4, 4, 0},
        {"ZP_GetSegmentDIB", "segment 3",
         [&] { return ZP_GetSegmentDIB(page, 3, 10, 10, nullptr, 0, nullptr, &dib); }, 4, 4, 0},
        {"ZP_GetSegmentDDBInfo", "page 0",
         [&] { return ZP_GetSegmentDDBInfo(0, dc, 1, 10, 10, &out); }, 4, 4, 0},
        {"ZP_GetSegmentDDBInfo", "segment 3",
         [&] { return ZP_GetSegmentDDBInfo(page, dc, 3, 10, 10, &out); }, 4, 4, 0},
        {"ZP_GetSegmentDDB", "page 0",
         [&] { return ZP_GetSegmentDDB(0, dc, 1, 10, 10, nullptr, 0, nullptr, &dib); }, 4, 4, 0},
        {"ZP_GetSegmentDDB", "profile size 20",
         [&] { return ZP_GetSegmentDDB(page, dc, 1, 10, 10, nullptr, 0, &profile20, &dib); }, 4,
         4, 0},
        {"ZP_GetSegmentDDB", "segment 0",
         [&] { return ZP_GetSegmentDDB(page, dc, 0, 10, 10, nullptr, 0, nullptr, &dib); }, 4, 4,
         0},

        // Handle getters: the last error stays as it was before them unless
        // they fail.
        {"ZP_GetZFileInstance", "none (keeps the last error)",
         [&] { return int64_t(ZP_GetZFileInstance() != 0); }, 1, 4, 0},
        {"ZP_GetZScanInstance", "none (keeps the last error)",
         [&] { return int64_t(ZP_GetZScanInstance() != 0); }, 1, 4, 0},
        {"ZP_GetZImageInstance", "none (keeps the last error)",
         [&] { return int64_t(ZP_GetZImageInstance() != 0); }, 1, 4, 0},
        {"ZP_GetZFileDocHandle", "file 0", [&] { return ZP_GetZFileDocHandle(0); }, 0, 9, 0},
        {"ZP_GetZFileDocHandle", "unknown file", [&] { return ZP_GetZFileDocHandle(kUnknown); }, 0,
         9, 0},
        {"ZP_GetZImageImgHandle", "page 0", [&] { return ZP_GetZImageImgHandle(0, 0); }, 0, 5, 0},
        {"ZP_GetZImageImgHandle", "index -1", [&] { return ZP_GetZImageImgHandle(page, -1); }, 0,
         5, 0},
        {"ZP_GetZImageImgHandle", "index 2", [&] { return ZP_GetZImageImgHandle(page, 2); }, 0, 5,
         0},
        {"ZP_GetFileToken", "file 0", [&] { return ZP_GetFileToken(0, &token); }, 9, 9, 0},
        {"ZP_GetFileToken", "unknown file", [&] { return ZP_GetFileToken(kUnknown, &token); }, 9,
         9, 0},
    };

    // The table covers every export the header declares.
    std::set<std::string> named;
    // An export may have several rows. The set keeps its name once, so it can be compared with the
    // header's.
    for (const Row& row : rows) named.insert(row.name);
    const std::set<std::string> declared = declaredExports();
    // The number guards the scan of the header itself: an export missing from both the scan and
    // the table would otherwise go unseen. It has to be raised whenever an export is added.
    EXPECT_EQ(declared.size(), 96u);
    // Works both ways: an export without a row fails, and so does a row whose name the header does
    // not declare.
    EXPECT_EQ(named, declared);

    // Taken once, before the first row, and never renewed. Changes made by any row would therefore
    // show in every later comparison, and the first label that fails names the culprit.
    const State before = state();
    for (const Row& row : rows) {
        const std::string what = std::string(row.name) + ": " + row.what;
        // These three are shared by all the rows, so they are emptied before each one. A value
        // found after the call was then put there by this row.
        out = 0;
        dib = win::HGLOBAL();
        palette = win::HPALETTE();
        // A known last error before the row: (4, 0).
        ASSERT_EQ(ZP_DeletePage(0), 4);
        // Expectations, not assertions, from here on, so one bad row does not hide the others.
        EXPECT_EQ(row.call(), row.result) << what;
        // No row expects -2, so a ZP_GetLastError that did not fill in the module would fail the
        // check.
        int32_t module = -2;
        // Must come before state(), whose own calls may replace the last error.
        const int32_t code = ZP_GetLastError(&module);
        // With kAny the code belongs to a sub-module and is left open, but the module it came from
        // is still checked below.
        if (row.code != kAny) {
            EXPECT_EQ(code, row.code) << what;
        }
        EXPECT_EQ(module, row.module) << what;
        // Nothing handed out, nothing changed.
        EXPECT_EQ(out, 0) << what;
        EXPECT_FALSE(dib) << what;
        EXPECT_FALSE(palette) << what;
        // A plain bool is tested, as gtest could not print a State in a useful way. The label
        // tells which row to look at.
        EXPECT_TRUE(state() == before) << what;
        EXPECT_FALSE(fileExists(created.c_str())) << what;
    }
}

}  // namespace

namespace {

// Builds pages straight from CPage, without ZP_CreateEmptyPage, so they hold exactly the segments
// asked for, or none at all for an empty list.
class WiredExports : public PageTest {
  protected:
    // A page of segments of the types, each 40 x 30 at 100 dpi, at (10 i, 5 i).
    int32_t pageOf(const std::vector<int32_t>& types) {
        // The page is made with no size of its own, only with its resolution.
        auto page = std::make_unique<CPage>(*m, 0, 0, 100, 100);
        for (size_t i = 0; i < types.size(); ++i) {
            // The seed is the segment's number from 1 on, so two segments of one type still differ
            // in their pixels. The palette test works out the colours of segment 2 from seed 2.
            const ZI_Handle image = patternImage(zi, types[i], 40, 30, 100, 100, uint32_t(i + 1));
            // Since x is 10 times the index, it works as a name tag: segments 1, 2 and 3 sit at 0,
            // 10 and 20, and offsets() can tell which of them are left.
            page->AddSegment(new CSegment(*m, ZI_PlacedImage{uint32_t(10 * i), uint32_t(5 * i), image}));
        }
        // Ownership goes to the module's page list, and the test keeps the handle only.
        return m->AddPage(std::move(page));
    }
    // Returns the x of every segment in order. {0, 20} means that the middle one of three is gone
    // and that the others kept their order and place.
    std::vector<int32_t> offsets(int32_t page) {
        std::vector<int32_t> out;
        int32_t count = 0;
        EXPECT_EQ(ZP_GetNumberOfSegments(page, &count), 0);
        for (int32_t n = 1; n <= count; ++n) {
            ZP_SEGINFO_S info{};
            info.size = int32_t(sizeof info);
            EXPECT_EQ(ZP_GetSegmentInfo(page, n, &info), 0);
            out.push_back(info.x);
        }
        return out;
    }
};

TEST_F(WiredExports, DeleteSegmentRemovesOneSegmentInPlaceOrIntoAResultPage) {
    const int32_t kTypes[] = {ZI_TYPE_BILEVEL, ZI_TYPE_GREY8, ZI_TYPE_RGB24};
    const std::vector<int32_t> types(std::begin(kTypes), std::end(kTypes));
    // In place: the page's own handle names the page without segment 2.
    int32_t page = pageOf(types);
    // Without a place for a result the page itself is changed and its handle stays good.
    ASSERT_EQ(ZP_DeleteSegment(page, 2, nullptr), 0);
    EXPECT_EQ(offsets(page), (std::vector<int32_t>{0, 20}));
    // The numbers close up after a deletion, so segment 2 is now the one at 20 and the same call
    // removes that one.
    ASSERT_EQ(ZP_DeleteSegment(page, 2, nullptr), 0);
    EXPECT_EQ(offsets(page), (std::vector<int32_t>{0}));
    // Only segment 1 is left, so 2 is out of range and gives 4.
    EXPECT_EQ(ZP_DeleteSegment(page, 2, nullptr), 4);
    // Deleting in place three times has added no page to the list.
    EXPECT_EQ(m->PageCount(), 1);

    // Into a result page: the page stays whole.
    page = pageOf(types);
    int32_t result = 0;
    // Asking for a result must give a new handle. The source keeps all three segments, while the
    // result holds the first two.
    ASSERT_EQ(ZP_DeleteSegment(page, 3, &result), 0);
    EXPECT_NE(result, page);
    EXPECT_EQ(offsets(page), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(offsets(result), (std::vector<int32_t>{0, 10}));

    // A copy sharing the segments loses one; the source keeps all three,
    // pixels and all.
    int32_t copy = 0;
    ASSERT_EQ(ZP_CopyPage(page, &copy), 0);
    // Taken before the deletion, as the reference for both pages afterwards. Index 2 in CPage is
    // segment 3 in the API.
    const std::vector<uint8_t> third = pixelsOf(zi, m->PageFromHandle(page).Segment(2).Image().Handle());
    ASSERT_EQ(ZP_DeleteSegment(copy, 2, nullptr), 0);
    EXPECT_EQ(offsets(copy), (std::vector<int32_t>{0, 20}));
    EXPECT_EQ(offsets(page), (std::vector<int32_t>{0, 10, 20}));
    // The deletion in the copy must not have freed or altered an image that the source still uses.
    EXPECT_EQ(pixelsOf(zi, m->PageFromHandle(page).Segment(2).Image().Handle()), third);
    // In the copy the third segment has moved up to index 1, with the same pixels.
    EXPECT_EQ(pixelsOf(zi, m->PageFromHandle(copy).Segment(1).Image().Handle()), third);
}

// Every case makes a page from a list of types, asks for its palette on a device of a given depth
// and compares the colours. On the 4 and 8 bit devices the palette fits the type that all the
// segments together need. On the 1 and 24 bit devices the call succeeds with no entries.
TEST_F(WiredExports, GetPaletteFollowsTheCombinedTypeOnFourAndEightBitDevices) {
    // The image module's default palette, and the pattern palette of the
    // first palette segment (seed 2: it is segment 2 below).
    uint8_t standard[768];
    // 768 bytes are 256 entries of three, the palette expected wherever a colour segment takes
    // part.
    ASSERT_EQ(ZI_GetDefaultPalette(zi, 8, standard), 0);
    // Grey steps from 0 to 255: two entries give 0 and 255, sixteen go up by 17 (0, 17, 34 to
    // 255), and 256 go up by 1. The three sizes divide 255 without a rest, so the last entry is
    // exactly white.
    auto ramp = [](int entries) {
        std::vector<uint8_t> rgb;
        for (int i = 0; i < entries; ++i)
            rgb.insert(rgb.end(), 3, uint8_t(i * (255 / (entries - 1))));
        return rgb;
    };
    std::vector<uint8_t> pattern(48);
    // 48 bytes for 16 colours, cut to 8 bits: the first colour is (2, 39, 76), and byte 7 is 261 -
    // 256 = 5. The formula and its + 2 must match what patternImage makes for seed 2, so the
    // palette segment has to stay second in its case.
    for (int i = 0; i < 48; ++i) pattern[size_t(i)] = uint8_t(i * 37 + 2);
    const std::vector<uint8_t> defaults(standard, standard + 768);
    const std::vector<uint8_t> none;
    struct Case {
        const char* what;
        std::vector<int32_t> types;
        int depth, flags;
        // A reference, so each expected palette must be a named vector that lives as long as the
        // cases. A temporary written into the table would not be safe to rely on.
        const std::vector<uint8_t>& want;
    };
    // Built before the table because the cases refer to them. Mixed types take the larger ramp:
    // bilevel with four-bit grey expects the sixteen steps, not the two.
    const std::vector<uint8_t> two = ramp(2), sixteen = ramp(16), grey = ramp(256);
    const Case cases[] = {
        {"bilevel", {ZI_TYPE_BILEVEL}, 8, 0, two},
        {"bilevel shown as grey", {ZI_TYPE_BILEVEL}, 8, 1, grey},
        {"bilevel, 4-bit device", {ZI_TYPE_BILEVEL}, 4, 0, two},
        {"grey", {ZI_TYPE_GREY8}, 8, 0, grey},
        {"colour", {ZI_TYPE_RGB24}, 8, 0, defaults},
        {"colour on a 24-bit device", {ZI_TYPE_RGB24}, 24, 0, none},
        {"bilevel on a 1-bit device", {ZI_TYPE_BILEVEL}, 1, 0, none},
        {"bilevel and four-bit grey", {ZI_TYPE_BILEVEL, ZI_TYPE_GREY4}, 8, 0, sixteen},
        {"two bilevel shown as grey", {ZI_TYPE_BILEVEL, ZI_TYPE_BILEVEL}, 8, 1, grey},
        {"bilevel and a palette", {ZI_TYPE_BILEVEL, ZI_TYPE_PALETTE4}, 8, 0, pattern},
        {"bilevel and colour", {ZI_TYPE_BILEVEL, ZI_TYPE_RGB24}, 4, 0, defaults},
        {"no segments", {}, 8, 0, none},
    };
    // The caller supplies the record, here with room for the full 256 entries. The 0xEE filling
    // makes an entry that was counted but never written stand out, for instance by its peFlags not
    // being 0.
    std::vector<uint8_t> record(sizeof(win::LOGPALETTE) + 256 * sizeof(win::PALETTEENTRY), 0xEE);
    auto* lp = reinterpret_cast<win::LOGPALETTE*>(record.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t page = pageOf(c.types);
        // The depth of the device is what the case varies; the 16 x 16 size plays no part in the
        // expected palette.
        win::HDC dc = win::CreateScreenDC(16, 16, c.depth, 1);
        // The same record serves every case, so entries of an earlier, longer palette may remain
        // behind the new ones. Only those within palNumEntries are read below.
        ASSERT_EQ(ZP_GetPalette(dc, page, c.flags, lp), 0);
        win::DeleteDC(dc);
        // The fixed version number that Windows asks for in a LOGPALETTE.
        EXPECT_EQ(lp->palVersion, 0x300);
        // An assertion, because the loop below trusts this count when it walks through the record.
        // For the empty cases it must be 0.
        ASSERT_EQ(size_t(lp->palNumEntries), c.want.size() / 3);
        std::vector<uint8_t> got;
        // palPalEntry is declared with one element and the others follow it in the buffer, so they
        // are reached through a pointer.
        const win::PALETTEENTRY* entries = lp->palPalEntry;
        for (int i = 0; i < lp->palNumEntries; ++i) {
            got.insert(got.end(), {entries[i].peRed, entries[i].peGreen, entries[i].peBlue});
            EXPECT_EQ(entries[i].peFlags, 0);
        }
        EXPECT_EQ(got, c.want);
        // Each case removes its page, so they do not pile up in the module's list.
        EXPECT_EQ(ZP_DeletePage(page), 0);
    }
}

}  // namespace
