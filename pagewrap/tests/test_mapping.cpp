// The wrapper's objects over the recording stand-in of the page API: what
// each export hands on, what it refuses, how results are normalised, how
// records and lists are built and copied back, the diagnostics, and single
// reports of the progress relay into a real progress window.
#include <gtest/gtest.h>
#include <pagewrap/korvanta.h>
#include <qvtest/scripted_ui.h>
#include <win/print.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "print_dialog.h"
#include "progress_window.h"
#include "zprecorder.h"

// Array allocations are watched, so that a test can tell that a list the
// wrapper built was freed after the call.
namespace {
// Holds the last 64 freed array addresses. It is a fixed array because it is written from inside
// operator delete[], where an allocating container could call back into the same operators. A test
// must ask wasFreed before 64 further array frees have pushed its address out.
std::array<const void*, 64> freedRing{};
// Counts up without being reset; the remainder picks the slot, so the 65th free, with count 64,
// overwrites slot 0.
size_t freedNext = 0;
void noteFreed(const void* p) {
    freedRing[freedNext++ % freedRing.size()] = p;
}
// Compares addresses only and never reads the freed memory. Null entries are skipped, since both
// unused slots and deletes of a null pointer leave them, and an address of 0 must not count as
// freed.
bool wasFreed(int64_t address) {
    for (const void* p : freedRing)
        if (p && zprec::address(p) == address) return true;
    return false;
}
}  // namespace

// Replaces the global array form for the whole program, which is how frees made inside the wrapper
// become visible here. The single-object forms stay as they are, so strings and vectors with the
// standard allocator do not fill the ring. A size of 0 becomes 1 because malloc(0) may return
// null.
void* operator new[](size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Must report failure by null and not by throwing, so malloc's answer goes out unchanged.
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n ? n : 1);
}
// Pairs with the malloc above. The three delete forms have to be replaced together: the compiler
// chooses between the plain and the sized one, and a form left out would miss frees.
void operator delete[](void* p) noexcept {
    noteFreed(p);
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    noteFreed(p);
    std::free(p);
}
// The language calls this form only when a constructor throws inside a nothrow array new.
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    noteFreed(p);
    std::free(p);
}

namespace {

using zprec::address;
using zprec::Call;
using Texts = std::vector<std::string>;

class WrapperMapping : public ::testing::Test {
  protected:
    // The relay switch and the cancel flag live in the wrapper and outlast a test, so they are put
    // back here: -1 switches the relay on and 0 clears the cancel. Derived fixtures must call this
    // first.
    void SetUp() override {
        zprec::reset();
        VBSetProgressForm(-1);
        VBSetProgressCancel(0);
    }
};

// ---- Forwarders: the page-API call each export makes ----

struct Forward {
    const char* what;
    std::function<int32_t()> call;
    const char* name;
    // Expected arguments in call order as plain integers, pointers as their addresses and handles
    // as their values, so that one vector comparison covers the whole call.
    std::vector<int64_t> args;
};

// These variables sit at namespace scope so that the lambdas of the table need no captures and the
// addresses stay the same from building the table to making the call.
int32_t outVar = 0;
int32_t outVar2 = 0;
win::RECT rect{1, 2, 3, 4};
win::POINT point{5, 6};
uint8_t table[256];
win::HGLOBAL dibVar;
win::HPALETTE paletteVar;
const char* path = "/some/file.zwf";
// An address in the expected arguments shows which pointer was handed on; it says nothing about
// what the pointer refers to.
const int64_t kOut = address(&outVar);
const int64_t kOut2 = address(&outVar2);
const int64_t kRect = address(&rect);
const win::HDC kDc{0x1234};
const win::HWND kWindow{0x77};
// The size matters: the wrapper tells the page API that each of these name buffers has 128 bytes,
// without having been told so by its caller.
char nameBuffer[128];
char displayBuffer[128];
uintptr_t enumState = 0;

std::vector<Forward> forwards() {
    // Several entries expect other arguments than they pass. An in-place flag of 1 turns the
    // output pointer into 0, while 0 hands it on: Invert(9, 1, &outVar) arrives as {9, 0} and
    // RemoveLines(9, 0, &outVar) as {9, kOut}. The 0x5555 given as a profile arrives as 0.
    // TestMerge and TestOpenfile fill in constants of their own, and the window given to
    // GetEachScannerDriverName is dropped.
    return {
        {"CloseZPFile", [] { return CloseZPFile(7); }, "ZP_CloseFile", {7}},
        {"FileReadPage",
         [] { return FileReadPage(7, 2, &outVar); },
         "ZP_FileReadPage",
         {7, 2, kOut}},
        {"FileAppendPage", [] { return FileAppendPage(7, 9); }, "ZP_FileAppendPage", {7, 9}},
        {"FileZWFInsertPage",
         [] { return FileZWFInsertPage(path, 9, 3); },
         "ZP_FileZWFInsertPage",
         {address(path), 9, 3}},
        {"FileZWFDeletePage",
         [] { return FileZWFDeletePage(path, 3); },
         "ZP_FileZWFDeletePage",
         {address(path), 3}},
        {"FileZWFSetReferencePage",
         [] { return FileZWFSetReferencePage(7, 4); },
         "ZP_FileZWFSetReferencePage",
         {7, 4}},
        {"FileZWFSetAuthor",
         [] { return FileZWFSetAuthor(7, path); },
         "ZP_FileZWFSetAuthor",
         {7, address(path)}},
        {"FileZWFDeleteAnnot",
         [] { return FileZWFDeleteAnnot(7, 2, 5); },
         "ZP_FileZWFDeleteAnnot",
         {7, 2, 5}},
        {"OpenZPFile",
         [] { return OpenZPFile(path, &outVar, 3, -1, 77); },
         "ZP_OpenFile",
         {address(path), kOut, 3, -1, 77}},
        {"CreateEmptyPage",
         [] { return CreateEmptyPage(&outVar, 400, 300, 100, 120); },
         "ZP_CreateEmptyPage",
         {kOut, 400, 300, 100, 120}},
        {"CopyPage", [] { return CopyPage(9, &outVar); }, "ZP_CopyPage", {9, kOut}},
        {"CachePage 0", [] { return CachePage(0); }, "ZP_CachePage", {0}},
        {"FlushPage", [] { return FlushPage(9, 1); }, "ZP_FlushPage", {9, 1}},
        {"GetDefaultPalette",
         [] { return GetDefaultPalette(&paletteVar, 8); },
         "ZP_GetDefaultPalette",
         {address(&paletteVar), 8}},
        {"Render: height first, no profile",
         [] { return Render(kDc, 9, 225, 300, 3, 0x5555, &rect); },
         "ZP_Render",
         {0x1234, 9, 225, 300, 3, 0, kRect}},
        {"GetPageDIBInfo",
         [] { return GetPageDIBInfo(9, -1, 100, 200, 600, 450, &outVar); },
         "ZP_GetPageDIBInfo",
         {9, -1, 100, 200, 600, 450, kOut}},
        {"GetPageDIB: no profile",
         [] { return GetPageDIB(9, 5, 100, 200, 600, 450, &rect, 15, 0x5555, &dibVar); },
         "ZP_GetPageDIB",
         {9, 5, 100, 200, 600, 450, kRect, 15, 0, address(&dibVar)}},
        {"GetPageDDBInfo",
         [] { return GetPageDDBInfo(9, kDc, 2, 100, 200, 600, 450, &outVar); },
         "ZP_GetPageDDBInfo",
         {9, 0x1234, 2, 100, 200, 600, 450, kOut}},
        {"GetPageDDB: no profile",
         [] { return GetPageDDB(9, kDc, 5, 100, 200, 600, 450, nullptr, 15, 0x5555, &dibVar); },
         "ZP_GetPageDDB",
         {9, 0x1234, 5, 100, 200, 600, 450, 0, 15, 0, address(&dibVar)}},
        {"GetNumberOfSegments",
         [] { return GetNumberOfSegments(9, &outVar); },
         "ZP_GetNumberOfSegments",
         {9, kOut}},
        {"DeleteSegment: out page as given",
         [] { return DeleteSegment(9, 2, nullptr); },
         "ZP_DeleteSegment",
         {9, 2, 0}},
        {"GetSegmentDIBInfo",
         [] { return GetSegmentDIBInfo(9, 2, 60, 40, &outVar); },
         "ZP_GetSegmentDIBInfo",
         {9, 2, 60, 40, kOut}},
        {"GetSegmentDIB",
         [] { return GetSegmentDIB(9, 2, 60, 40, &rect, 1, 0x5555, &dibVar); },
         "ZP_GetSegmentDIB",
         {9, 2, 60, 40, kRect, 1, 0, address(&dibVar)}},
        {"GetSegmentDDBInfo",
         [] { return GetSegmentDDBInfo(9, kDc, 2, 60, 40, &outVar); },
         "ZP_GetSegmentDDBInfo",
         {9, 0x1234, 2, 60, 40, kOut}},
        {"GetSegmentDDB",
         [] { return GetSegmentDDB(9, kDc, 2, 60, 40, &rect, 1, 0x5555, &dibVar); },
         "ZP_GetSegmentDDB",
         {9, 0x1234, 2, 60, 40, kRect, 1, 0, address(&dibVar)}},
        {"CorrectMoire in place",
         [] { return CorrectMoire(9, 2, 1, &outVar); },
         "ZP_CorrectMoire",
         {9, 2, 0}},
        {"EnhancePictures to a new page",
         [] { return EnhancePictures(9, 0, 0, &outVar); },
         "ZP_EnhancePictures",
         {9, 0, kOut}},
        {"Sharpen", [] { return Sharpen(9, 3, 0, &outVar); }, "ZP_Sharpen", {9, 3, kOut}},
        {"Blur", [] { return Blur(9, 3, 1, &outVar); }, "ZP_Blur", {9, 3, 0}},
        {"RemoveLines", [] { return RemoveLines(9, 0, &outVar); }, "ZP_RemoveLines", {9, kOut}},
        {"RemoveShading", [] { return RemoveShading(9, 1, &outVar); }, "ZP_RemoveShading", {9, 0}},
        {"RemovePepper",
         [] { return RemovePepper(9, 0, &outVar2); },
         "ZP_RemovePepper",
         {9, kOut2}},
        {"Invert", [] { return Invert(9, 1, &outVar); }, "ZP_Invert", {9, 0}},
        {"AutoCrop", [] { return AutoCrop(9, 0, &outVar); }, "ZP_AutoCrop", {9, kOut}},
        {"AutoDeskew", [] { return AutoDeskew(9, 1, &outVar); }, "ZP_AutoDeskew", {9, 0}},
        {"AutoOrient", [] { return AutoOrient(9, 0, &outVar); }, "ZP_AutoOrient", {9, kOut}},
        {"Rotate", [] { return Rotate(9, -900, 1, &outVar); }, "ZP_Rotate", {9, -900, 0}},
        {"CropPageToRegion",
         [] { return CropPageToRegion(9, &rect, 0, &outVar); },
         "ZP_CropPageToRegion",
         {9, kRect, kOut}},
        {"CropPageToSegment",
         [] { return CropPageToSegment(9, 2, 1, &outVar); },
         "ZP_CropPageToSegment",
         {9, 2, 0}},
        {"ClearPageRegion",
         [] { return ClearPageRegion(9, &rect, 0, &outVar); },
         "ZP_ClearPageRegion",
         {9, kRect, kOut}},
        {"Resize",
         [] { return Resize(9, 640, 480, 2, 0, &outVar); },
         "ZP_Resize",
         {9, 640, 480, 2, kOut}},
        {"AdjustBrightnessContrast",
         [] { return AdjustBrightnessContrast(9, 0, -20, 35, 1, &outVar); },
         "ZP_AdjustBrightnessContrast",
         {9, 0, -20, 35, 0}},
        {"ApplyGamma",
         [] { return ApplyGamma(9, 1, table, 0, &outVar); },
         "ZP_ApplyGamma",
         {9, 1, address(table), kOut}},
        {"ChangeResolution",
         [] { return ChangeResolution(9, 0, 150, 75, 1, &outVar); },
         "ZP_ChangeResolution",
         {9, 0, 150, 75, 0}},
        {"AutoSegment",
         [] { return AutoSegment(9, 300, 301, 150, 151, 0, &outVar); },
         "ZP_AutoSegment",
         {9, 300, 301, 150, 151, kOut}},
        {"FreeRectList", [] { return FreeRectList(9); }, "ZP_FreeRectList", {9}},
        {"TestMerge", [] { return TestMerge(9); }, "ZP_MergeSegments", {9, 5, 300, 300, 0, 0, 0}},
        {"TestOpenfile",
         [] { return TestOpenfile(path, &outVar); },
         "ZP_OpenFile",
         {address(path), kOut, 1, 0, 50}},
        {"EndInstance", [] { return EndInstance(); }, "ZP_EndInstance", {}},
        {"InitializeScanSource TWAIN",
         [] { return InitializeScanSource(path, 1, kWindow); },
         "ZP_InitializeScanSource",
         {address(path), 1, 0x77}},
        {"InitializeScanSource PixTran",
         [] { return InitializeScanSource(path, 0, {}); },
         "ZP_InitializeScanSource",
         {address(path), 0, 0}},
        {"DeInitializeScanSource",
         [] { return DeInitializeScanSource(); },
         "ZP_DeInitializeScanSource",
         {}},
        {"CreateAutoScanThumbnailPage",
         [] { return CreateAutoScanThumbnailPage(3, 200, 260, &outVar); },
         "ZP_CreateAutoScanThumbnailPage",
         {3, 200, 260, kOut}},
        {"GetEachScannerDriverName: 128-byte buffers, no window",
         [] { return GetEachScannerDriverName(nameBuffer, displayBuffer, 1, kWindow, &enumState); },
         "ZP_GetEachScannerDriverName",
         {address(nameBuffer), address(displayBuffer), 1, 128, address(&enumState)}},
        {"GetEachScannerDriverName PixTran",
         [] { return GetEachScannerDriverName(nameBuffer, nullptr, 0, {}, &enumState); },
         "ZP_GetEachScannerDriverName",
         {address(nameBuffer), 0, 0, 128, address(&enumState)}},
        {"GetScannerChoiceCount",
         [] { return GetScannerChoiceCount(2, &outVar); },
         "ZP_GetScannerChoiceCount",
         {2, kOut}},
        {"SetScanRefresh 2", [] { return SetScanRefresh(2, 150); }, "ZP_SetScanRefresh", {2, 150}},
        {"SetScanRefresh 0", [] { return SetScanRefresh(0, -7); }, "ZP_SetScanRefresh", {0, -7}},
    };
}

TEST_F(WrapperMapping, EachForwarderMakesItsOneCallWithItsArgumentsInOrder) {
    for (const Forward& f : forwards()) {
        SCOPED_TRACE(f.what);
        // Clears the calls of the entry before, so that the single call looked at below belongs to
        // this entry.
        zprec::reset();
        EXPECT_EQ(f.call(), 0);
        const Call c = zprec::onlyCall();
        EXPECT_EQ(c.name, f.name);
        EXPECT_EQ(c.args, f.args);
    }
}

// ---- Results ----

TEST_F(WrapperMapping, ResultsOfThePageApiAreNormalised) {
    struct Case {
        int32_t answer, result;
    };
    // Of these answers, -1, 0, 1, 4, 5 and 9 to 12 come back as they are and the others become
    // -999. The value 13 is the first one past the upper end, and even -991, close to the
    // wrapper's own code, is not kept.
    const Case cases[] = {{0, 0},           {1, 1},
                          {4, 4},           {5, 5},
                          {9, 9},           {10, 10},
                          {11, 11},         {12, 12},
                          {-1, -1},         {13, -999},
                          {-2, -999},       {100, -999},
                          {-991, -999},     {INT32_MIN, -999},
                          {INT32_MAX, -999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The three exports stand for three ways through the wrapper: a plain forward, an
        // operation with an in-place flag and a call that copies a record back. Each has to
        // normalise its result.
        zprec::answer("ZP_CloseFile", c.answer);
        zprec::answer("ZP_Invert", c.answer);
        zprec::answer("ZP_GetPageInfo", c.answer);
        EXPECT_EQ(CloseZPFile(1), c.result);
        EXPECT_EQ(Invert(2, 1, &outVar), c.result);
        TyPageInfo info{};
        EXPECT_EQ(GetPageInfo(2, &info), c.result);
    }
}

TEST_F(WrapperMapping, SegmentHitAndTheLastErrorPassUnnormalised) {
    // Neither 57 nor the -1017 below is in the accepted set, so a normalised result would read
    // -999 and show the difference.
    zprec::answer("ZP_SegmentHit", 57);
    EXPECT_EQ(SegmentHit(3, &point, 300, 225), 57);
    EXPECT_EQ(zprec::onlyCall().args, (std::vector<int64_t>{3, address(&point), 300, 225}));
    zprec::lastError(-1017, 1);
    int32_t module = 99;
    EXPECT_EQ(GetLastZPError(&module), -1017);
    EXPECT_EQ(module, 1);
}

TEST_F(WrapperMapping, LastErrorWritesOnlyKnownModules) {
    // The modules -1 to 4 are written to the variable. For others, such as 5 or 99, the variable
    // keeps its 4242, while the error code itself is returned in both cases.
    for (int32_t module : {0, 1, 2, 3, 4, -1, 5, -2, 99, INT32_MIN}) {
        SCOPED_TRACE(module);
        zprec::lastError(13, module);
        int32_t variable = 4242;
        EXPECT_EQ(GetLastZPError(&variable), 13);
        EXPECT_EQ(variable, module >= -1 && module <= 4 ? module : 4242);
    }
    // The module variable is optional; without one the code is still returned.
    EXPECT_EQ(GetLastZPError(nullptr), 13);
}

// ---- Refusals: -999 and no call ----

TEST_F(WrapperMapping, ValuesOutsideTheAcceptedSetsAreRefusedWithoutACall) {
    int32_t segments[] = {1, 2};
    // A negative count has to be turned down before it is used as a length for copying the
    // rectangles.
    TyRectArray negative{-1, {{0, 0, 1, 1}}};
    // Where a range has two ends, the table takes the nearest value outside each: the open mode
    // accepts 0 to 3, so 4 and -1 are tried, and the file type accepts -1 to 9, so 10 and -2.
    const std::pair<const char*, std::function<int32_t()>> cases[] = {
        {"OpenZPFile mode 4", [] { return OpenZPFile(path, &outVar, 4, 6, 0); }},
        {"OpenZPFile mode -1", [] { return OpenZPFile(path, &outVar, -1, 6, 0); }},
        {"OpenZPFile type 10", [] { return OpenZPFile(path, &outVar, 0, 10, 0); }},
        {"OpenZPFile type -2", [] { return OpenZPFile(path, &outVar, 1, -2, 0); }},
        {"FlushPage 2", [] { return FlushPage(1, 2); }},
        {"FlushPage -1", [] { return FlushPage(1, -1); }},
        {"Resize method 3", [] { return Resize(1, 10, 10, 3, 1, &outVar); }},
        {"Resize method -1", [] { return Resize(1, 10, 10, -1, 1, &outVar); }},
        {"ConvertType type 6", [] { return ConvertType(1, 0, 6, 3, 12, 1, &outVar); }},
        {"ConvertType type -2", [] { return ConvertType(1, 0, -2, 3, 12, 1, &outVar); }},
        {"MergeSegments flag 2",
         [&] { return MergeSegments(1, 5, 300, 300, 2, segments, 2, 1, &outVar); }},
        {"MergeSegments type 6",
         [&] { return MergeSegments(1, 6, 300, 300, 0, segments, 2, 1, &outVar); }},
        {"MergeSegments count -1",
         [&] { return MergeSegments(1, 5, 300, 300, 0, segments, -1, 1, &outVar); }},
        {"GetPageDIBInfo type 6", [] { return GetPageDIBInfo(1, 6, 0, 0, 0, 0, &outVar); }},
        {"GetPageDIB type 6",
         [] { return GetPageDIB(1, 6, 100, 100, 10, 10, nullptr, 0, 0, &dibVar); }},
        {"GetPageDDBInfo type -2", [] { return GetPageDDBInfo(1, kDc, -2, 0, 0, 0, 0, &outVar); }},
        {"GetPageDDB type 6",
         [] { return GetPageDDB(1, kDc, 6, 100, 100, 10, 10, nullptr, 0, 0, &dibVar); }},
        {"Invert in place -1", [] { return Invert(1, -1, &outVar); }},
        {"Invert in place 2", [] { return Invert(1, 2, &outVar); }},
        {"Blur in place -1", [] { return Blur(1, 0, -1, &outVar); }},
        {"Rotate in place -1", [] { return Rotate(1, 900, -1, &outVar); }},
        {"AutoEnhancePage in place -1",
         [] {
             // Both records are present and zeroed, which leaves the in-place value of -1 as the
             // reason for the refusal.
             TyEnhance e{};
             TyEnhanceOptions o{};
             return AutoEnhancePage(&e, &o, 1, 0, -1, &outVar);
         }},
        {"MergeSegments in place -1",
         [&] { return MergeSegments(1, 5, 300, 300, 0, segments, 2, -1, &outVar); }},
        {"Segment in place -1",
         [&] { return Segment(1, &negative, 300, 300, 150, 150, -1, &outVar); }},
        {"Segment count -1", [&] { return Segment(1, &negative, 300, 300, 150, 150, 1, &outVar); }},
        {"FileZPSaveAllPages count -1", [&] { return FileZPSaveAllPages(1, segments, -1); }},
        {"FileReadAllPages count -1", [&] { return FileReadAllPages(1, segments, -1); }},
        {"FileZWFReadAnnot size -1", [&] { return FileZWFReadAnnot(1, 1, 1, -1, segments); }},
        {"InitializeScanSource type 2", [] { return InitializeScanSource(path, 2, {}); }},
        {"InitializeScanSource type -1", [] { return InitializeScanSource(path, -1, {}); }},
        {"CreateAutoScanThumbnailPage colour 4",
         [] { return CreateAutoScanThumbnailPage(4, 10, 10, &outVar); }},
        {"CreateAutoScanThumbnailPage colour -1",
         [] { return CreateAutoScanThumbnailPage(-1, 10, 10, &outVar); }},
        {"GetEachScannerDriverName type 2",
         [] { return GetEachScannerDriverName(nameBuffer, displayBuffer, 2, {}, &enumState); }},
        {"GetScannerChoiceCount kind 3", [] { return GetScannerChoiceCount(3, &outVar); }},
        {"GetScannerChoiceCount kind -1", [] { return GetScannerChoiceCount(-1, &outVar); }},
        {"GetScannerChoiceString kind 3",
         [] { return GetScannerChoiceString(3, 0, nameBuffer, &outVar); }},
        {"SetScanRefresh kind 1", [] { return SetScanRefresh(1, 2); }},
        {"SetScanRefresh kind 3", [] { return SetScanRefresh(3, 2); }},
        {"PrintInfo without a kept printer",
         [] {
             // No printer was opened in this fixture, so there is none kept for the call; the
             // record itself is valid.
             TyPrintInfo info{};
             return PrintInfo(1, 0, 100, nullptr, &info);
         }},
        {"PrintPage without a kept printer", [] { return PrintPage(1, 100, nullptr, 1, 1, 0, 0); }},
        {"PrintSegment without a kept printer", [] { return PrintSegment(1, 100, 1, 1, 1, 0); }},
    };
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        zprec::reset();
        // The variable is shared by the entries, so it gets its marker anew each time. Finding 31
        // afterwards shows that a refusal leaves the caller's output alone.
        outVar = 31;
        EXPECT_EQ(call(), -999);
        EXPECT_TRUE(zprec::calls().empty());
        EXPECT_EQ(outVar, 31);
    }
}

TEST_F(WrapperMapping, AcceptedEnumeratedValuesPassUnchanged) {
    // These are the values on the inner side of the limits used in the refusal table. The recorded
    // argument is compared as well, so that a value accepted but altered on its way would be
    // noticed.
    for (int32_t mode : {0, 1, 2, 3})
        for (int32_t type : {-1, 0, 9}) {
            zprec::reset();
            EXPECT_EQ(OpenZPFile(path, &outVar, mode, type, 90), 0);
            EXPECT_EQ(zprec::onlyCall().args[2], mode);
            EXPECT_EQ(zprec::onlyCall().args[3], type);
        }
    for (int32_t method : {0, 1, 2}) {
        zprec::reset();
        EXPECT_EQ(Resize(1, 10, 10, method, 1, &outVar), 0);
        EXPECT_EQ(zprec::onlyCall().args[3], method);
    }
    // The value -1 is accepted as a type here and must arrive as -1, not as 0.
    for (int32_t type : {-1, 0, 5}) {
        zprec::reset();
        EXPECT_EQ(GetPageDIBInfo(1, type, 0, 0, 0, 0, &outVar), 0);
        EXPECT_EQ(zprec::onlyCall().args[1], type);
    }
}

TEST_F(WrapperMapping, ARefusalKeepsTheLastErrorOfTheCallBefore) {
    zprec::answer("ZP_Invert", 4);
    // The error is set to -999 in module 4. The refused FlushPage also answers -999, and it is the
    // module, still 4 below, that shows the earlier error was not replaced.
    zprec::lastError(-999, 4);
    EXPECT_EQ(Invert(1, 1, &outVar), 4);
    EXPECT_EQ(FlushPage(1, 2), -999);
    EXPECT_EQ(zprec::calls().size(), 1u);
    int32_t module = 0;
    EXPECT_EQ(GetLastZPError(&module), -999);
    EXPECT_EQ(module, 4);
}

// ---- Mapped and built arguments ----

TEST_F(WrapperMapping, ConvertTypePassesTheSumOfItsValuesAsTheOption) {
    // The third number is the expected sum, which wraps at 32 bits: INT32_MAX + 1 gives INT32_MIN
    // and INT32_MIN - 1 gives INT32_MAX. Values that cancel out, such as -5 and 5, give option 0.
    const std::array<int32_t, 3> cases[] = {
        {3, 12, 15}, {-5, 5, 0}, {0, 0, 0}, {INT32_MAX, 1, INT32_MIN}, {INT32_MIN, -1, INT32_MAX}};
    for (const auto& [one, two, option] : cases) {
        zprec::reset();
        EXPECT_EQ(ConvertType(4, 0, 0, one, two, 0, &outVar), 0);
        EXPECT_EQ(zprec::onlyCall().name, "ZP_ConvertType");
        EXPECT_EQ(zprec::onlyCall().args, (std::vector<int64_t>{4, 0, 0, option, kOut}));
    }
}

TEST_F(WrapperMapping, EnhanceSettingsAreBuiltFromTheTwoRecords) {
    // The first field is the caller's size word. It is set to -77 to show that the wrapper writes
    // its own size there; the other five fields go on unchanged.
    const TyEnhance enhance{-77, 301, 302, 151, 152, 9};
    struct Case {
        const char* what;
        TyEnhanceOptions options;
        int32_t flags;
    };
    // The nine options become the bits 2, 4, 8 and so on up to 512 in field order, and bit 1 stays
    // unset. All nine together give 1022. Any nonzero value counts as set: Orient is 5 and still
    // adds just 4, and -1 works like 1.
    const Case cases[] = {
        {"none", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"RemovePepper", {0, 0, 0, 0, 0, 0, 0, 0, 1}, 512},
        {"all, -1 as true", {-1, -1, -1, -1, -1, -1, -1, -1, -1}, 1022},
        {"Crop", {1, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
        {"Orient", {0, 5, 0, 0, 0, 0, 0, 0, 0}, 4},
        {"Deskew", {0, 0, 1, 0, 0, 0, 0, 0, 0}, 8},
        {"Segment", {0, 0, 0, 1, 0, 0, 0, 0, 0}, 16},
        {"ImageEnhance", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 32},
        {"CorrectMoire", {0, 0, 0, 0, 0, 1, 0, 0, 0}, 64},
        {"RemoveLines", {0, 0, 0, 0, 0, 0, 1, 0, 0}, 128},
        {"RemoveShading", {0, 0, 0, 0, 0, 0, 0, 1, 0}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The built record has seven words: its size of 28 bytes, the five values and the combined
        // flags.
        const std::vector<int32_t> settings{28, 301, 302, 151, 152, 9, c.flags};
        zprec::reset();
        EXPECT_EQ(AutoEnhancePage(&enhance, &c.options, 6, 8, 0, &outVar), 0);
        Call call = zprec::onlyCall();
        EXPECT_EQ(call.name, "ZP_AutoEnhancePage");
        EXPECT_EQ(call.words, settings);
        EXPECT_EQ(call.args[1], 6);
        EXPECT_EQ(call.args[2], 8);
        // The in-place flag is 0 here, so the output variable is handed on; the segment call below
        // passes 1 and must hand on 0 instead.
        EXPECT_EQ(call.args[3], kOut);
        zprec::reset();
        EXPECT_EQ(AutoEnhanceSegment(&enhance, &c.options, 6, 2, 1, &outVar), 0);
        call = zprec::onlyCall();
        EXPECT_EQ(call.name, "ZP_AutoEnhanceSegment");
        EXPECT_EQ(call.words, settings);
        EXPECT_EQ((std::vector<int64_t>{call.args[1], call.args[2], call.args[3]}),
                  (std::vector<int64_t>{6, 2, 0}));
    }
}

TEST_F(WrapperMapping, MergeSegmentsBuildsACountedListOnlyForACountAboveZero) {
    const int32_t segments[] = {1, 3, 4};
    // A count of 0 sends a null list although an array was given.
    EXPECT_EQ(MergeSegments(6, 2, 200, 100, 1, segments, 0, 1, &outVar), 0);
    EXPECT_EQ(zprec::onlyCall().args, (std::vector<int64_t>{6, 2, 200, 100, 1, 0, 0}));
    zprec::reset();
    EXPECT_EQ(MergeSegments(6, -1, 200, 100, 0, segments, 3, 0, &outVar), 0);
    const Call c = zprec::onlyCall();
    // The list starts with its count, so segments 1, 3 and 4 become four words. The recorder read
    // them during the call; by now the list has been freed and only its address may be used.
    EXPECT_EQ(c.words, (std::vector<int32_t>{3, 1, 3, 4}));
    EXPECT_EQ(c.args[6], kOut);
    EXPECT_TRUE(wasFreed(c.args[5]));
}

TEST_F(WrapperMapping, SaveAllPagesHandsOnTheCountAndTheHandles) {
    const int32_t pages[] = {11, 12};
    EXPECT_EQ(FileZPSaveAllPages(5, pages, 2), 0);
    const Call c = zprec::onlyCall();
    EXPECT_EQ(c.name, "ZP_FileSaveAllPages");
    EXPECT_EQ(c.words, (std::vector<int32_t>{2, 11, 12}));
    EXPECT_TRUE(wasFreed(c.args[1]));
    zprec::reset();
    // Unlike MergeSegments, a count of 0 still builds a list here, holding the single word 0.
    EXPECT_EQ(FileZPSaveAllPages(5, pages, 0), 0);
    EXPECT_EQ(zprec::onlyCall().words, (std::vector<int32_t>{0}));
}

TEST_F(WrapperMapping, SegmentCopiesTheRectangleArrayIntoAListOfItsOwn) {
    // Repeats the layout behind TyRectArray, a count followed directly by its rectangles, with
    // room for two. The cast below relies on the two layouts agreeing, so a change to TyRectArray
    // has to be made here too.
    struct {
        int32_t count;
        win::RECT rects[2];
    } array{2, {{1, 2, 30, 40}, {50, 60, 70, 80}}};
    const auto* rects = reinterpret_cast<const TyRectArray*>(&array);
    EXPECT_EQ(Segment(6, rects, 300, 301, 150, 151, 1, &outVar), 0);
    const Call c = zprec::onlyCall();
    // One word for the count and four for each rectangle, nine in all.
    EXPECT_EQ(c.words, (std::vector<int32_t>{2, 1, 2, 30, 40, 50, 60, 70, 80}));
    EXPECT_NE(c.args[1], address(rects));
    // The first two arguments are left out: the list has been checked by its words, and its
    // address isn't known beforehand. The final 0 is the output pointer dropped because of the
    // in-place flag.
    EXPECT_EQ((std::vector<int64_t>(c.args.begin() + 2, c.args.end())),
              (std::vector<int64_t>{300, 301, 150, 151, 0}));
    EXPECT_TRUE(wasFreed(c.args[1]));
}

TEST_F(WrapperMapping, FindSegmentsCopiesTheListWhenItFitsAndFreesItEitherWay) {
    zprec::segmentRects({{1, 2, 3, 4}, {5, 6, 7, 8}});
    // On entry the count is the room available, on return the number found. Room for three and two
    // found leaves the third rectangle, marked -9, untouched.
    struct {
        int32_t count;
        win::RECT rects[3];
    } array{3, {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-9, -9, -9, -9}}};
    auto* rects = reinterpret_cast<TyRectArray*>(&array);
    EXPECT_EQ(FindSegments(6, rects), 0);
    EXPECT_EQ(array.count, 2);
    EXPECT_EQ(array.rects[1].right, 7);
    EXPECT_EQ(array.rects[2].left, -9);
    ASSERT_EQ(zprec::calls().size(), 2u);
    // The page API owns the list it returned, so the wrapper has to free it through this call once
    // the rectangles are copied.
    EXPECT_EQ(zprec::calls()[1].name, "ZP_FreeRectList");

    // Room for one: only the count needed is written.
    zprec::reset();
    // Three rectangles against room for one. The count becomes 3, which tells the caller how much
    // room to bring, and the result is -999. No rectangle is copied, not even the first that would
    // have fitted, and the list is freed all the same.
    zprec::segmentRects({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}});
    array = {1, {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}}};
    EXPECT_EQ(FindSegments(6, rects), -999);
    EXPECT_EQ(array.count, 3);
    EXPECT_EQ(array.rects[0].left, -1);
    ASSERT_EQ(zprec::calls().size(), 2u);
    EXPECT_EQ(zprec::calls()[1].name, "ZP_FreeRectList");

    // The free's result is the answer; a failed search frees nothing.
    zprec::reset();
    zprec::segmentRects({});
    // The search succeeds with nothing found, so the count is 0, but the failing free decides the
    // result: its 13 is normalised to -999.
    zprec::answer("ZP_FreeRectList", 13);
    array.count = 3;
    EXPECT_EQ(FindSegments(6, rects), -999);
    EXPECT_EQ(array.count, 0);
    zprec::reset();
    // A failed search gives no list, so there must be no second call; its own result 4 goes back
    // to the caller.
    zprec::answer("ZP_FindSegments", 4);
    EXPECT_EQ(FindSegments(6, rects), 4);
    EXPECT_EQ(zprec::calls().size(), 1u);
}

// ---- Records: the page API's size word, copied back whole ----

template <class Record>
std::vector<int32_t> wordsOf(const Record& r) {
    // Reads the record as 32-bit words, which needs a record size that is a multiple of four.
    // Copying the bytes avoids reading the record through a pointer of another type.
    std::vector<int32_t> w(sizeof r / 4);
    std::memcpy(w.data(), &r, sizeof r);
    return w;
}

// Builds the words a record should hold after the recorder filled it: the size first, then the
// fill base plus the word's index. Word 3 is kFillBase + 3, so two fields swapped on the way back
// would show up.
template <class Record>
std::vector<int32_t> filled(int32_t size) {
    std::vector<int32_t> w(sizeof(Record) / 4);
    w[0] = size;
    for (size_t i = 1; i < w.size(); ++i) w[i] = zprec::kFillBase + int32_t(i);
    return w;
}

TEST_F(WrapperMapping, RecordsCarryThePageApiSizeWordAndComeBackWhole) {
    // A mix of unset, wrong and correct sizes: 36 is right for the page record only. The caller's
    // value must not matter, neither for what is sent nor for what comes back.
    for (int32_t callerSize : {0, 7, 36, -1, 0x55555555}) {
        SCOPED_TRACE(callerSize);
        TyPageInfo page{};
        page.size = callerSize;
        // Width is word 4 of the record. Setting it shows that the wrapper sends the caller's
        // fields along and does not hand over an empty record.
        page.width = 640;
        zprec::reset();
        EXPECT_EQ(GetPageInfo(3, &page), 0);
        EXPECT_EQ(zprec::onlyCall().words[0], 36);
        EXPECT_EQ(zprec::onlyCall().words[4], 640) << "the caller's fields go in";
        EXPECT_EQ(wordsOf(page), filled<TyPageInfo>(36));

        // The call above has overwritten the size word with 36, so the caller's value has to be
        // put back before the record is used again.
        page.size = callerSize;
        zprec::reset();
        EXPECT_EQ(FileGetPageInfo(5, 2, &page), 0);
        EXPECT_EQ(zprec::onlyCall().words[0], 36);
        EXPECT_EQ(zprec::onlyCall().args[1], 2);
        EXPECT_EQ(wordsOf(page), filled<TyPageInfo>(36));

        TySegmentInfo segment{};
        segment.size = callerSize;
        zprec::reset();
        EXPECT_EQ(GetSegmentInfo(3, 2, &segment), 0);
        EXPECT_EQ(zprec::onlyCall().words[0], 32);
        EXPECT_EQ(wordsOf(segment), filled<TySegmentInfo>(32));

        TyAnnotInfo annotation{};
        annotation.size = callerSize;
        zprec::reset();
        // Word 6, the last of the annotation record's seven, has to agree with the fill pattern
        // for the whole-record comparison below to hold, hence a size made of a base and that
        // index.
        zprec::annotationSize(1000 + 6);
        EXPECT_EQ(FileZWFReadAnnotInfo(5, 2, 1, &annotation), 0);
        EXPECT_EQ(zprec::onlyCall().words[0], 28);
        EXPECT_EQ(wordsOf(annotation), filled<TyAnnotInfo>(28));
    }
}

TEST_F(WrapperMapping, ARecordIsCopiedBackAlsoWhenTheCallFails) {
    TyPageInfo page{};
    page.size = 5;
    // The call fails with 5, yet the size word and word 8, the last of the nine, show that the
    // whole record was copied back.
    zprec::answer("ZP_GetPageInfo", 5);
    EXPECT_EQ(GetPageInfo(3, &page), 5);
    EXPECT_EQ(page.size, 36);
    EXPECT_EQ(page.memoryState, zprec::kFillBase + 8);
}

TEST_F(WrapperMapping, FileInformationLeavesTheTwoBytesAfterTheSixteenBitField) {
    TyFileInfo info;
    // Fills the record with a known byte so that a field the wrapper does not write can be
    // recognised afterwards.
    std::memset(&info, 0xCD, sizeof info);
    info.size = 24;
    EXPECT_EQ(GetFileInfo(5, &info), 0);
    const Call c = zprec::onlyCall();
    EXPECT_EQ(c.words[0], int32_t(sizeof(ZP_FILEINFO_S)));
    // The caller's 24 is replaced by the size of the page API's own structure, in what is sent as
    // well as in what comes back.
    EXPECT_EQ(info.size, int32_t(sizeof(ZP_FILEINFO_S)));
    EXPECT_EQ(info.pageCount, 3);
    EXPECT_EQ(info.word, zprec::kFillBase + 2);
    EXPECT_EQ(info.text, zprec::fillText());
    EXPECT_EQ(info.textWord, zprec::kFillTextWord);
    // These two bytes follow the 16-bit field and have no counterpart to copy from, so they must
    // keep the caller's 0xCD fill.
    EXPECT_EQ(info.reserved, 0xCDCD);
    EXPECT_EQ(info.fileType, zprec::kFillBase + 6);
}

TEST_F(WrapperMapping, SaveAnnotPassesTheCallersRecordAsItIs) {
    // The size word 99 is wrong on purpose. The calls that read a record replace it, but this one
    // sends it on as given.
    const TyAnnotInfo info{99, 1, 10, 20, 30, 40, 5};
    const char data[] = "note";
    EXPECT_EQ(FileZWFSaveAnnot(5, 2, &info, data, 4), 0);
    const Call c = zprec::onlyCall();
    EXPECT_EQ(c.words, (std::vector<int32_t>{99, 1, 10, 20, 30, 40, 5}));
    EXPECT_EQ((std::vector<int64_t>{c.args[0], c.args[1], c.args[3], c.args[4]}),
              (std::vector<int64_t>{5, 2, address(data), 4}));
}

// ---- Reading annotations and pages into the caller's arrays ----

TEST_F(WrapperMapping, ReadAnnotGivesThePageApiRoomForTheWholeBlock) {
    // The stored block has 100 bytes and the caller asks for 10. The wrapper first asks for the
    // block's size, then lets the page API write it whole, and copies only the part asked for.
    zprec::annotationSize(100);
    std::array<uint8_t, 12> destination;
    destination.fill(0x11);
    EXPECT_EQ(FileZWFReadAnnot(5, 2, 3, 10, destination.data()), 0);
    ASSERT_EQ(zprec::calls().size(), 2u);
    EXPECT_EQ(zprec::calls()[0].name, "ZP_FileZWFReadAnnotInfo");
    EXPECT_EQ(zprec::calls()[0].words[0], 28);
    EXPECT_EQ(zprec::calls()[1].name, "ZP_FileZWFReadAnnot");
    // Only file, page and annotation number are compared.
    EXPECT_EQ(
        (std::vector<int64_t>(zprec::calls()[1].args.begin(), zprec::calls()[1].args.begin() + 3)),
        (std::vector<int64_t>{5, 2, 3}));
    // The recorder's block counts up from 0xA0, so the first ten bytes are 0xA0 to 0xA9. Byte 10
    // keeps 0x11, which shows that the copy stops at the caller's size.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(destination[i], 0xA0 + i);
    EXPECT_EQ(destination[10], 0x11);

    // A block smaller than the caller's size: the rest is zero.
    zprec::reset();
    // Four bytes stored, eight asked for: bytes 0 to 3 come from the block, 4 to 7 become zero and
    // byte 8 is beyond the size and keeps its fill.
    zprec::annotationSize(4);
    destination.fill(0x11);
    EXPECT_EQ(FileZWFReadAnnot(5, 2, 3, 8, destination.data()), 0);
    EXPECT_EQ(destination[3], 0xA3);
    EXPECT_EQ(destination[4], 0);
    EXPECT_EQ(destination[8], 0x11);

    // The information fails: nothing is read or copied.
    zprec::reset();
    // Without the size there is no way to know how much room the read needs, so the wrapper stops
    // with the result of the first call.
    zprec::answer("ZP_FileZWFReadAnnotInfo", 1);
    destination.fill(0x11);
    EXPECT_EQ(FileZWFReadAnnot(5, 2, 3, 8, destination.data()), 1);
    EXPECT_EQ(zprec::calls().size(), 1u);
    EXPECT_EQ(destination[0], 0x11);
}

TEST_F(WrapperMapping, ReadAllPagesAsksThePageCountFirst) {
    std::array<int32_t, 5> pages;
    pages.fill(-1);
    // Three pages against room for five: the last two entries must keep their -1, so only as many
    // handles are written as the file has pages.
    zprec::filePages(3, {21, 22, 23});
    EXPECT_EQ(FileReadAllPages(5, pages.data(), 5), 0);
    ASSERT_EQ(zprec::calls().size(), 2u);
    EXPECT_EQ(zprec::calls()[0].name, "ZP_GetFileInfo");
    EXPECT_EQ(zprec::calls()[1].name, "ZP_FileReadAllPages");
    EXPECT_TRUE(wasFreed(zprec::calls()[1].args[1]));
    EXPECT_EQ(pages, (std::array<int32_t, 5>{21, 22, 23, -1, -1}));

    zprec::reset();
    // Six pages do not fit into five entries. The wrapper has to notice that from the count alone,
    // before it reads anything, so no handles are supplied here.
    zprec::filePages(6, {});
    EXPECT_EQ(FileReadAllPages(5, pages.data(), 5), -999);
    EXPECT_EQ(zprec::onlyCall().name, "ZP_GetFileInfo");

    zprec::reset();
    // If the page count can't be had, its failure is the answer and nothing is read.
    zprec::answer("ZP_GetFileInfo", 9);
    EXPECT_EQ(FileReadAllPages(5, pages.data(), 5), 9);
    EXPECT_EQ(zprec::calls().size(), 1u);

    // A failed read copies nothing.
    zprec::reset();
    zprec::filePages(2, {31, 32});
    zprec::answer("ZP_FileReadAllPages", 1);
    pages.fill(-1);
    EXPECT_EQ(FileReadAllPages(5, pages.data(), 5), 1);
    EXPECT_EQ(pages[0], -1);
}

TEST_F(WrapperMapping, DeletePageClearsTheVariableOnlyOnSuccess) {
    // The caller passes the address of its variable, but the page API gets the handle 17 itself.
    // Setting the variable to 0 on success keeps the caller from using a deleted page again.
    int32_t page = 17;
    EXPECT_EQ(DeletePage(&page), 0);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(zprec::onlyCall().args, (std::vector<int64_t>{17}));
    zprec::reset();
    zprec::answer("ZP_DeletePage", 5);
    // After a failure the page still exists, so the caller has to keep its handle.
    page = 999;
    EXPECT_EQ(DeletePage(&page), 5);
    EXPECT_EQ(page, 999);
}

// ---- Instance, diagnostics, exports that make no call ----

TEST_F(WrapperMapping, InitInstanceInstallsTheRelayAndAnswersTheStart) {
    // Installing the relay fails here, and InitInstance still answers 0: its result is that of the
    // start alone.
    zprec::answer("ZP_SetProgressFunc", -1);
    EXPECT_EQ(InitInstance(), 0);
    ASSERT_EQ(zprec::calls().size(), 2u);
    EXPECT_EQ(zprec::calls()[0].name, "ZP_InitInstance");
    EXPECT_EQ(zprec::calls()[1].name, "ZP_SetProgressFunc");
    EXPECT_NE(zprec::calls()[1].args[0], 0);
    // Kept to show further down that SetProgressFunc installs the very same function as
    // InitInstance.
    const int64_t relay = zprec::calls()[1].args[0];
    zprec::reset();
    zprec::answer("ZP_InitInstance", 13);
    EXPECT_EQ(InitInstance(), -999);
    zprec::reset();
    // Called by itself, the installation does answer for its failure, with 13 normalised to -999.
    zprec::answer("ZP_SetProgressFunc", 13);
    EXPECT_EQ(SetProgressFunc(), -999);
    EXPECT_EQ(zprec::onlyCall().args[0], relay);
}

TEST_F(WrapperMapping, MyMathComputesIn32BitTwosComplement) {
    struct Case {
        int32_t a, b, op, result;
    };
    // Division rounds towards zero, so -7 / 2 is -3, and dividing by 0 gives 0. INT32_MIN / -1 and
    // the other overflows wrap around. Only the low byte of the operator counts: 0x1200 | '+'
    // still adds. An unknown operator gives 10.
    const Case cases[] = {
        {6, 7, '*', 42},
        {6, 7, '+', 13},
        {6, 7, '-', -1},
        {7, 2, '/', 3},
        {-7, 2, '/', -3},
        {7, 0, '/', 0},
        {INT32_MIN, -1, '/', INT32_MIN},
        {INT32_MAX, 2, '*', -2},
        {INT32_MAX, 1, '+', INT32_MIN},
        {INT32_MIN, 1, '-', INT32_MAX},
        {6, 7, 0x1200 | '+', 13},
        {6, 7, '%', 10},
        {6, 7, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + char(c.op & 0xFF) + " " + std::to_string(c.b));
        EXPECT_EQ(MyMath(c.a, c.b, c.op), c.result);
    }
}

TEST_F(WrapperMapping, DiagnosticsAndExportsWithoutACall) {
    qvtest::ScriptedUi user;
    EXPECT_EQ(MyBeep(3), 30);
    EXPECT_EQ(MyBeep(-3), -30);
    // The result is ten times the argument, wrapped at 32 bits: for INT32_MAX that comes to -10.
    EXPECT_EQ(MyBeep(INT32_MAX), -10);
    // Each call beeps once whatever its argument, even when that is negative.
    EXPECT_EQ(user.beeps(), (std::vector<win::UINT>{0, 0, 0}));
    // Needs the leading colons: inside a test body the plain name finds the base class
    // testing::Test.
    EXPECT_EQ(::Test(-5), -5);
    EXPECT_EQ(TestSaveFile(1, 2, 3), 2);
    EXPECT_EQ(ColorCorrect(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(AddDIBToPage(1, 2, 3, 4, 5), 0);
    EXPECT_TRUE(zprec::calls().empty());
}

// ---- Scanning ----

// Scan settings as the scan dialog fills them.
TyScanSettings scanSettings() {
    TyScanSettings s{};
    // A meaningless size, to show that the wrapper writes its own value into what it sends.
    s.size = 0x5A5A5A5A;
    s.colourType = 2;
    s.resolution = 150;
    s.brightnessSetting = 3;
    s.brightnessValue = -20;
    s.contrastSetting = 3;
    s.contrastValue = 35;
    // No limit applies to this index; 99 has to arrive unchanged.
    s.scanAreaIndex = 99;
    s.scanArea = {1, 2, 301, 402};
    s.feederMode = 2;
    return s;
}

std::vector<int32_t> settingsWords(const TyScanSettings& s) {
    std::vector<int32_t> w(sizeof s / sizeof(int32_t));
    std::memcpy(w.data(), &s, sizeof s);
    // The record has 13 words, so its size word must arrive as 52; the others are expected just as
    // the caller set them.
    w[0] = 52;
    return w;
}

TEST_F(WrapperMapping, ScanSettingsGoOnWithTheirSizeWordAndEveryAcceptedValue) {
    struct Case {
        const char* what;
        // Changes one field of otherwise accepted settings, so that a failure can be traced to
        // that field.
        std::function<void(TyScanSettings&)> change;
    };
    const Case cases[] = {
        {"as the dialog fills them", [](TyScanSettings&) {}},
        {"black and white", [](TyScanSettings& s) { s.colourType = 0; }},
        {"colour", [](TyScanSettings& s) { s.colourType = 3; }},
        {"brightness automatic", [](TyScanSettings& s) { s.brightnessSetting = 0; }},
        {"brightness value", [](TyScanSettings& s) { s.brightnessSetting = 1; }},
        {"contrast 0", [](TyScanSettings& s) { s.contrastSetting = 0; }},
        {"contrast 2", [](TyScanSettings& s) { s.contrastSetting = 2; }},
        {"feeder 0", [](TyScanSettings& s) { s.feederMode = 0; }},
        {"feeder 3", [](TyScanSettings& s) { s.feederMode = 3; }},
        {"feeder 4", [](TyScanSettings& s) { s.feederMode = 4; }},
    };
    TyEnhance enhance{-5, 300, 301, 150, 151, 9};
    // Deskew and RemovePepper are set, which makes the flags 8 | 512, or 520.
    TyEnhanceOptions options{0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TyScanSettings s = scanSettings();
        c.change(s);
        // A copy to compare with later: the corrected size word belongs in the wrapper's own
        // record, and the caller's must stay as it was, byte for byte.
        const TyScanSettings before = s;
        zprec::reset();
        EXPECT_EQ(ScanToPage(&s, 12, &outVar), 0);
        Call call = zprec::onlyCall();
        EXPECT_EQ(call.name, "ZP_ScanToPage");
        EXPECT_EQ(call.words, settingsWords(s));
        EXPECT_EQ(call.args[1], 12);
        EXPECT_EQ(call.args[2], kOut);
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "the caller's record is not written";

        for (int32_t twoPass : {0, 1}) {
            zprec::reset();
            EXPECT_EQ(AutoScanToPage(&s, &enhance, &options, twoPass, 12, &outVar), 0);
            call = zprec::onlyCall();
            EXPECT_EQ(call.name, "ZP_AutoScanToPage");
            std::vector<int32_t> words = settingsWords(s);
            // The recorder lists the words of both records one after the other, the 13 of the scan
            // settings and then these seven of the enhance settings, which start with their size
            // of 28.
            for (int32_t w : {28, 300, 301, 150, 151, 9, 8 | 512}) words.push_back(w);
            EXPECT_EQ(call.words, words);
            EXPECT_EQ(call.args[2], twoPass);
            EXPECT_EQ(call.args[3], 12);
            EXPECT_EQ(call.args[4], kOut);
        }
    }
    // Missing records go on as null, for the page API to refuse.
    zprec::reset();
    // A missing record is treated differently from a bad value: the call is still made, with null
    // in its place, and no refusal comes from the wrapper.
    EXPECT_EQ(ScanToPage(nullptr, 0, &outVar), 0);
    EXPECT_EQ(zprec::onlyCall().args[0], 0);
    zprec::reset();
    TyScanSettings s = scanSettings();
    // One missing record of the two enhance records is enough to hand on null for the built
    // settings, even though the options are there.
    EXPECT_EQ(AutoScanToPage(&s, nullptr, &options, 0, 0, &outVar), 0);
    EXPECT_EQ(zprec::onlyCall().args[1], 0);
}

TEST_F(WrapperMapping, ScanSettingsOutsideTheAcceptedValuesScanNothing) {
    // Feeder mode 1 is refused although 0, 2, 3 and 4 are accepted, so a simple range check would
    // not do. The other entries lie just outside their ranges.
    const std::pair<const char*, std::function<void(TyScanSettings&)>> cases[] = {
        {"feeder 1", [](TyScanSettings& s) { s.feederMode = 1; }},
        {"feeder 5", [](TyScanSettings& s) { s.feederMode = 5; }},
        {"feeder -1", [](TyScanSettings& s) { s.feederMode = -1; }},
        {"brightness 4", [](TyScanSettings& s) { s.brightnessSetting = 4; }},
        {"brightness -1", [](TyScanSettings& s) { s.brightnessSetting = -1; }},
        {"contrast 4", [](TyScanSettings& s) { s.contrastSetting = 4; }},
        {"colour 4", [](TyScanSettings& s) { s.colourType = 4; }},
        {"colour -1", [](TyScanSettings& s) { s.colourType = -1; }},
    };
    TyEnhance enhance{};
    TyEnhanceOptions options{};
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        TyScanSettings s = scanSettings();
        change(s);
        zprec::reset();
        outVar = 31;
        EXPECT_EQ(ScanToPage(&s, 0, &outVar), -999);
        EXPECT_EQ(AutoScanToPage(&s, &enhance, &options, 0, 0, &outVar), -999);
        EXPECT_TRUE(zprec::calls().empty());
        EXPECT_EQ(outVar, 31);
    }
    // Fresh, accepted settings, so that only the two-pass value, which may be 0 or 1, can cause
    // the refusal.
    TyScanSettings s = scanSettings();
    for (int32_t twoPass : {2, -1}) {
        EXPECT_EQ(AutoScanToPage(&s, &enhance, &options, twoPass, 0, &outVar), -999);
        EXPECT_TRUE(zprec::calls().empty());
    }
}

TEST_F(WrapperMapping, TruthValuedScanExportsAnswerOnlyZeroOrOne) {
    win::MSG message{};
    // Every nonzero answer becomes 1. INT32_MIN matters because its lower 31 bits are zero: a test
    // of a narrower part of the number would take it for 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}, {INT32_MIN, 1}};
    for (const auto& [answer, result] : cases) {
        SCOPED_TRACE(answer);
        zprec::reset();
        zprec::answer("ZP_IsSheetWaiting", answer);
        zprec::answer("ZP_ProcessScannerMessage", answer);
        EXPECT_EQ(IsSheetWaiting(), result);
        EXPECT_EQ(ProcessScannerMessage(&message), result);
        ASSERT_EQ(zprec::calls().size(), 2u);
        EXPECT_EQ(zprec::calls()[1].args, std::vector<int64_t>{address(&message)});
    }
}

TEST_F(WrapperMapping, AChoiceValueIsSignExtendedAndWrittenOnlyOnSuccess) {
    char text[64];
    // Both halves of the word are nonzero beforehand, so a write of only the low half would leave
    // 0x1234 on top and fail the comparison below.
    int32_t value = 0x12345678;
    EXPECT_EQ(GetScannerChoiceString(0, 3, text, &value), 0);
    const Call c = zprec::onlyCall();
    EXPECT_EQ(c.name, "ZP_GetScannerChoiceString");
    EXPECT_EQ(c.args[0], 0);
    EXPECT_EQ(c.args[1], 3);
    EXPECT_EQ(c.args[2], address(text));
    // Only checked for not being null, as the value may first go to a variable of the wrapper's
    // own before it is widened for the caller.
    EXPECT_NE(c.args[3], 0);
    EXPECT_EQ(value, zprec::kChoiceValue);

    zprec::reset();
    zprec::answer("ZP_GetScannerChoiceString", 2);
    // After a failure the caller's value must stay as it was, here 77.
    value = 77;
    EXPECT_EQ(GetScannerChoiceString(1, 9, text, &value), 2);
    EXPECT_EQ(value, 77);

    zprec::reset();
    EXPECT_EQ(GetScannerChoiceString(2, 0, text, nullptr), 0);
    EXPECT_EQ(zprec::onlyCall().args[3], 0) << "no value variable, none handed on";
}

TEST_F(WrapperMapping, ScannerInformationComesBackWhole) {
    for (int32_t callerSize : {0, 60, -1, 0x55555555}) {
        TyScannerInfo info{};
        info.size = callerSize;
        zprec::reset();
        EXPECT_EQ(GetScannerInfo(&info), 0);
        // The record has 15 words, so the size sent is 60 whatever the caller had put there.
        EXPECT_EQ(zprec::onlyCall().words[0], 60);
        EXPECT_EQ(wordsOf(info), filled<TyScannerInfo>(60));
    }
}

// ---- Printing ----

// The printing layer's queues without a print server ("PDF" alone, making
// files in the documents folder of a scratch home).
class WrapperPrinting : public WrapperMapping {
  protected:
    void SetUp() override {
        WrapperMapping::SetUp();
        // Has to be a writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/qv-korvanta-print-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        // The three variables are set before the application object is created, so that anything
        // reading them from then on sees the scratch home. The server path names a socket that
        // does not exist there, which leaves only the printer to file.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("CUPS_SERVER", (home + "/no-server.sock").c_str(), 1);
        korvantatest::ensureQtApplication();
    }
    void TearDown() override {
        // Closes a printer that a test left open, for instance after a failed assertion, before
        // its folder is removed. With none kept this just answers -1, which is ignored.
        CloseZPrinter();
        std::filesystem::remove_all(home);
    }
    std::string home;
};

TEST_F(WrapperPrinting, TheKeptPrinterGoesToEveryPrintCallWithItsDeviceName) {
    win::HDC dc;
    ASSERT_EQ(OpenZPrinter("PDF", "PDF", "PDF:", "Report", &dc), 0);
    ASSERT_TRUE(dc);
    // The wrapper keeps this context itself; the print calls below don't pass it, yet it must show
    // up in their recorded arguments.
    const int64_t kept = dc.value;
    EXPECT_TRUE(zprec::calls().empty());

    TyPrintInfo info{};
    info.size = 3;
    EXPECT_EQ(PrintInfo(9, 2, 150, &rect, &info), 0);
    Call c = zprec::onlyCall();
    EXPECT_EQ(c.name, "ZP_PrintInfo");
    ASSERT_EQ(c.args.size(), 6u);
    EXPECT_NE(c.args[5], 0);
    // The record's address can't be foretold. It was checked for not being null and is now set to
    // 0 so that the other arguments can be compared in one go.
    c.args[5] = 0;
    EXPECT_EQ(c.args, (std::vector<int64_t>{kept, 9, 2, 150, kRect, 0}));
    EXPECT_EQ(c.words[0], 24);
    EXPECT_EQ(wordsOf(info), filled<TyPrintInfo>(24));

    zprec::reset();
    EXPECT_EQ(PrintPage(9, 75, &rect, 2, 3, 55, 66), 0);
    c = zprec::onlyCall();
    EXPECT_EQ(c.name, "ZP_PrintPage");
    ASSERT_EQ(c.args.size(), 10u);
    // This argument is the address of the device name, blanked for the same reason; the name
    // itself is checked through the recorded devices.
    c.args[3] = 0;
    // The kept context is handed on twice. The last two arguments given, 55 and 66, do not go on:
    // both arrive as 0.
    EXPECT_EQ(c.args, (std::vector<int64_t>{kept, kept, 9, 0, 75, kRect, 2, 3, 0, 0}));
    EXPECT_EQ(zprec::printDevices(), std::vector<std::string>{"PDF"});

    zprec::reset();
    EXPECT_EQ(PrintSegment(9, 80, 2, 1, 4, 55), 0);
    c = zprec::onlyCall();
    EXPECT_EQ(c.name, "ZP_PrintSegment");
    ASSERT_EQ(c.args.size(), 9u);
    c.args[3] = 0;
    EXPECT_EQ(c.args, (std::vector<int64_t>{kept, kept, 9, 0, 80, 2, 1, 4, 0}));
    EXPECT_EQ(zprec::printDevices(), std::vector<std::string>{"PDF"});

    zprec::reset();
    // Shows that print results are normalised as well: 13 becomes -999, while 3 comes back
    // unchanged.
    zprec::answer("ZP_PrintPage", 13);
    EXPECT_EQ(PrintPage(9, 75, nullptr, 1, 1, 0, 0), -999);
    zprec::answer("ZP_PrintPage", 3);
    EXPECT_EQ(PrintPage(9, 75, nullptr, 1, 1, 0, 0), 3);

    // A page that does not start (the caller left one open) is no call.
    zprec::reset();
    // With a page already open, the wrapper's own attempt to start one fails, so it must answer
    // -999 without calling the page API.
    ASSERT_GT(win::StartPage(dc), 0);
    EXPECT_EQ(PrintPage(9, 75, nullptr, 1, 1, 0, 0), -999);
    // Starting a page works again only if the refused call ended the open one. It also leaves a
    // page open for the PrintSegment check that follows.
    ASSERT_GT(win::StartPage(dc), 0) << "the page was ended all the same";
    EXPECT_EQ(PrintSegment(9, 80, 2, 1, 4, 55), -999);
    EXPECT_TRUE(zprec::calls().empty());

    EXPECT_EQ(CloseZPrinter(), 0);
    // The first close gave up the kept printer, so the second finds none and answers -1.
    EXPECT_EQ(CloseZPrinter(), -1);
    zprec::reset();
    EXPECT_EQ(PrintPage(9, 75, nullptr, 1, 1, 0, 0), -999);
    EXPECT_TRUE(zprec::calls().empty());
}

TEST_F(WrapperPrinting, APrinterThatCannotBeOpenedKeepsNothing) {
    const std::string longName(256, 'P');
    const std::pair<const char*, const char*> cases[] = {
        {"unknown", "No Such Printer"}, {"256 characters", longName.c_str()}, {"null", nullptr}};
    for (const auto& [what, device] : cases) {
        SCOPED_TRACE(what);
        // A value no real opening gave, to see that a failed one does not write the caller's
        // variable.
        win::HDC dc{0x4242};
        EXPECT_EQ(OpenZPrinter("PDF", device, "PDF:", "Report", &dc), -1);
        EXPECT_EQ(dc.value, 0x4242u);
        // An answer of -1 shows that no printer was kept, and the refused PrintInfo below confirms
        // it from the other side.
        EXPECT_EQ(CloseZPrinter(), -1);
        TyPrintInfo info{};
        EXPECT_EQ(PrintInfo(9, 0, 100, nullptr, &info), -999);
        EXPECT_TRUE(zprec::calls().empty());
    }
}

class WrapperPrintDialog : public WrapperPrinting {
  protected:
    void SetUp() override {
        WrapperPrinting::SetUp();
        // Installs the progress relay, without which reports made during a read would have nowhere
        // to go.
        ASSERT_EQ(InitInstance(), 0);
        window.registerWith(0);
        // Drops the calls made by InitInstance, so that the tests see only those of the dialog.
        // The page count is set after it so that the reset can't undo it.
        zprec::reset();
        zprec::filePages(5, {});
    }
    void TearDown() override {
        // The window is taken away before the base fixture closes the printer and removes the
        // folder.
        window.drop();
        WrapperPrinting::TearDown();
    }
    // The names of the calls made, in order.
    static std::vector<std::string> names() {
        std::vector<std::string> n;
        for (const Call& c : zprec::calls()) n.push_back(c.name);
        return n;
    }
    korvantatest::ProgressWindow window;
    qvtest::ScriptedUi user;
};

TEST_F(WrapperPrintDialog, TheChosenRangeOfTheFileIsReadPrintedAndDeletedPageByPage) {
    user.answerPrintDialog(korvantatest::pagesOnPdf(2, 3));
    // Makes each page read send a progress report, task 131 at 50 percent. That is how the test
    // learns which page number the wrapper shows at that moment.
    zprec::reportDuring("ZP_FileReadPage", 131, 50);
    EXPECT_EQ(ShowPrintDlg(7, 0, "Doc"), 0);

    korvantatest::expectOffered(user.printDialogs(), 5);

    EXPECT_EQ(names(), (std::vector<std::string>{"ZP_GetFileInfo", "ZP_FileReadPage",
                                                 "ZP_PrintPage", "ZP_DeletePage", "ZP_FileReadPage",
                                                 "ZP_PrintPage", "ZP_DeletePage"}));
    const auto& calls = zprec::calls();
    EXPECT_EQ(calls[0].args[0], 7);
    // Call 0 asked for the page count; after it each page takes three calls, read, print and
    // delete. Page 2 has calls 1 to 3 and page 3 has calls 4 to 6.
    for (int i = 0; i < 2; ++i) {
        const int32_t number = 2 + i, handle = zprec::kReadPageBase + number;
        SCOPED_TRACE(number);
        EXPECT_EQ(calls[size_t(1 + 3 * i)].args[0], 7);
        EXPECT_EQ(calls[size_t(1 + 3 * i)].args[1], number);
        Call print = calls[size_t(2 + 3 * i)];
        EXPECT_EQ(print.args[0], print.args[1]) << "the dialog's context twice";
        EXPECT_NE(print.args[0], 0);
        EXPECT_EQ(print.args[2], handle);
        EXPECT_EQ(print.args[4], 0) << "fitted";
        EXPECT_NE(print.args[5], 0);
        EXPECT_EQ(print.words, (std::vector<int32_t>{0, 0, 0, 0})) << "an empty region";
        EXPECT_EQ(std::vector<int64_t>(print.args.begin() + 6, print.args.end()),
                  (std::vector<int64_t>{1, 1, 0, 0}));
        // The page read for printing belongs to the wrapper, which has to delete it by the handle
        // the read gave.
        EXPECT_EQ(calls[size_t(3 + 3 * i)].args, std::vector<int64_t>{handle});
    }
    EXPECT_EQ(zprec::printDevices(), (std::vector<std::string>{"PDF", "PDF"}));
    // The page box showed the page being read; after the job, 0 again.
    EXPECT_EQ(window.pageTexts(), (Texts{"2", "3"}));
    // A report sent by hand after the job: the page number must have gone back to 0 and not stayed
    // at 3.
    EXPECT_EQ(zprec::progress()(131, 10), 1);
    EXPECT_EQ(window.pageTexts().back(), "0");
}

TEST_F(WrapperPrintDialog, AllPagesPrintsTheWholeFile) {
    // The page numbers are 0 on purpose: with all pages chosen they must be ignored in favour of
    // the file's count of five.
    win::PrintDialogAnswer all = korvantatest::pagesOnPdf(0, 0);
    all.range = win::PD_ALLPAGES;
    user.answerPrintDialog(all);
    EXPECT_EQ(ShowPrintDlg(7, 0, "Doc"), 0);
    std::vector<int64_t> read;
    for (const Call& c : zprec::calls())
        if (c.name == "ZP_FileReadPage") read.push_back(c.args[1]);
    EXPECT_EQ(read, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(zprec::printDevices().size(), 5u);
}

TEST_F(WrapperPrintDialog, CancelledPrintsNothing) {
    win::PrintDialogAnswer cancel;
    cancel.kind = win::PrintDialogAnswer::Cancel;
    user.answerPrintDialog(cancel);
    // The page count is asked before the dialog opens, since the dialog offers it as the upper
    // limit. It is therefore the one call made even when the user cancels.
    EXPECT_EQ(ShowPrintDlg(7, 0, "Doc"), -1);
    EXPECT_EQ(names(), std::vector<std::string>{"ZP_GetFileInfo"});
}

TEST_F(WrapperPrintDialog, APageHandleIsPrintedAloneOnOneSheet) {
    user.answerPrintDialog(korvantatest::pagesOnPdf(1, 1));
    // With a page handle the file is left out altogether: no count, no read and no delete, because
    // the page 55 belongs to the caller.
    EXPECT_EQ(ShowPrintDlg(7, 55, ""), 0);
    korvantatest::expectOffered(user.printDialogs(), 1);
    ASSERT_EQ(names(), std::vector<std::string>{"ZP_PrintPage"});
    EXPECT_EQ(zprec::calls()[0].args[2], 55);
}

TEST_F(WrapperPrintDialog, UnreadablePagesAreSkippedAndTheLastPrintAnswers) {
    struct Case {
        const char* what;
        int32_t readAnswer, printAnswer, result;
        std::vector<std::string> calls;
    };
    // Pages 4 and 5 are chosen. A failed read skips its page but not the next, and with nothing
    // printed the result is -999. A failed print still deletes its page and goes on, and the last
    // print gives the result, 13 normalised and 3 as it is.
    const Case cases[] = {
        {"nothing readable", 11, 0, -999, {"ZP_GetFileInfo", "ZP_FileReadPage", "ZP_FileReadPage"}},
        {"print answers 13",
         0,
         13,
         -999,
         {"ZP_GetFileInfo", "ZP_FileReadPage", "ZP_PrintPage", "ZP_DeletePage", "ZP_FileReadPage",
          "ZP_PrintPage", "ZP_DeletePage"}},
        {"print answers 3",
         0,
         3,
         3,
         {"ZP_GetFileInfo", "ZP_FileReadPage", "ZP_PrintPage", "ZP_DeletePage", "ZP_FileReadPage",
          "ZP_PrintPage", "ZP_DeletePage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zprec::reset();
        // The reset at the top of each round makes it necessary to set the page count again.
        zprec::filePages(5, {});
        zprec::answer("ZP_FileReadPage", c.readAnswer);
        zprec::answer("ZP_PrintPage", c.printAnswer);
        user.answerPrintDialog(korvantatest::pagesOnPdf(4, 5));
        EXPECT_EQ(ShowPrintDlg(7, 0, "Doc"), c.result);
        EXPECT_EQ(names(), c.calls);
    }
    // A file whose information cannot be read offers one page.
    zprec::reset();
    // Failing to read the count doesn't stop the job; the dialog then offers a single page and
    // printing goes ahead.
    zprec::answer("ZP_GetFileInfo", 9);
    user.answerPrintDialog(korvantatest::pagesOnPdf(1, 1));
    EXPECT_EQ(ShowPrintDlg(7, 0, "Doc"), 0);
    EXPECT_EQ(user.printDialogs().back().maxPage, 1);
}

TEST_F(WrapperMapping, ProgressCaptionsAreTheEnglishTexts) {
    // The texts are compared character by character, so the spelling and the double space have to
    // stay as they are here.
    const std::pair<int32_t, const char*> captions[] = {
        {129, "Print"},
        {130, "Scan To Page"},
        {131, "Read File"},
        {132, "Save File"},
        {133, "Delete File"},
        {513, "Orient"},
        {514, "Deskew"},
        {515, "Crop"},
        {516, "Rotate"},
        {517, "Clear"},
        {518, "Invert"},
        {519, "Sharpen"},
        {520, "Blur"},
        {521, "Find Segment"},
        {522, "Segment"},
        {523, "Remove Moire"},
        {524, "Enhance Image"},
        {525, "Resize"},
        {526, "Merge Segments"},
        {527, "Remove Shading"},
        {528, "Remove  Lines"},
        {529, "Remover Pepper"},
        {530, "Convert Type"},
        {531, "Adjust Brightness and Contrast"},
        {532, "Emphasis Image"},
        {533, "Auto Image Processing"},
        {534, "Change Resolution"},
        {535, "Correct Color"},
    };
    for (const auto& [task, text] : captions) {
        // The longest caption, for task 531, has 30 characters, so 31 bytes with the terminator
        // are just enough.
        char buffer[31];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetProgressType(task, buffer), 0);
        EXPECT_STREQ(buffer, text);
    }
    // The numbers 128 and 536 lie right next to the known ranges. An unknown task still answers 0
    // but writes nothing, so the caller can't tell it from the result and keeps its old text.
    for (int32_t task : {128, 536, 0, -1, 1000}) {
        char buffer[8] = "kept";
        EXPECT_EQ(GetProgressType(task, buffer), 0);
        EXPECT_STREQ(buffer, "kept");
    }
    EXPECT_TRUE(zprec::calls().empty());
}

// ---- The cancel flag belongs to the operation it was pressed in ----

TEST_F(WrapperMapping, AStaleCancelDoesNotStopTheNextOperationWithTheRelayOff) {
    ASSERT_EQ(InitInstance(), 0);
    // With the relay off a report doesn't clear the cancel flag, so an old cancel could only be
    // cleared by the start of the operation itself.
    VBSetProgressForm(0);
    VBSetProgressCancel(-1);
    zprec::reset();
    zprec::reportDuring("ZP_RemovePepper", 529, 10);
    EXPECT_EQ(RemovePepper(4, 1, &outVar), 0);
    // An answer of 1 tells the page API to go on and 0 to stop; the flag set before the call must
    // not count against it.
    EXPECT_EQ(zprec::onlyCall().progressAnswers, (std::vector<int32_t>{1}));
    // Set later, the relay off answers by it and keeps it.
    VBSetProgressCancel(-1);
    // Called outside an operation, so nothing clears the flag: both reports answer 0.
    EXPECT_EQ(zprec::progress()(529, 10), 0);
    EXPECT_EQ(zprec::progress()(529, 20), 0) << "the relay off does not clear it";
}

// ---- Single reports into a real progress window ----

class WrapperRelay : public WrapperMapping {
  protected:
    void SetUp() override {
        WrapperMapping::SetUp();
        ASSERT_EQ(InitInstance(), 0);
        // The function the wrapper installed, taken back from the recorder, so that the tests can
        // send single reports just as the page API would.
        report = zprec::progress();
        ASSERT_NE(report, nullptr);
        window.registerWith(0);
    }
    // The registered window belongs to the test, so it is withdrawn before the next test can
    // report into it.
    void TearDown() override { window.drop(); }

    ZP_PROGRESSFUNC report = nullptr;
    korvantatest::ProgressWindow window;
};

TEST_F(WrapperRelay, AReportWritesTaskPercentAndPageAndShowsTheWindow) {
    struct Case {
        int32_t task, percent;
        Texts percentTexts;
    };
    // Percentages are not limited at the lower end: -1 and even INT32_MIN count as at most 100 and
    // are written as they are.
    const Case cases[] = {
        {131, 0, {"0"}}, {531, 100, {"100"}}, {518, -1, {"-1"}}, {130, INT32_MIN, {"-2147483648"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        window.clear();
        // Set before each report to show that one of at most 100 clears the flag and so answers 1.
        VBSetProgressCancel(-1);
        EXPECT_EQ(report(c.task, c.percent), 1) << "the cancel flag is cleared";
        EXPECT_EQ(window.taskTexts(), Texts{std::to_string(c.task)});
        EXPECT_EQ(window.percentTexts(), c.percentTexts);
        // No print job is running, so the page shown is 0.
        EXPECT_EQ(window.pageTexts(), Texts{"0"});
        EXPECT_TRUE(window.visible());
        EXPECT_EQ(win::GetForegroundWindow(), window.window);
    }
}

TEST_F(WrapperRelay, AReportAbove100LeavesThePercentAndTheCancelFlag) {
    // Above 100 only the page box is written; the task, the percentage and the window's visibility
    // stay as they were.
    EXPECT_EQ(report(529, 150), 1);
    EXPECT_TRUE(window.percentTexts().empty());
    EXPECT_TRUE(window.taskTexts().empty());
    EXPECT_EQ(window.pageTexts(), Texts{"0"});
    EXPECT_FALSE(window.visible());
    VBSetProgressCancel(-1);
    // The flag survives reports above 100, so both 150 and 101 answer 0. The report of exactly 100
    // clears it and answers 1, which fixes the limit.
    EXPECT_EQ(report(529, 150), 0);
    EXPECT_EQ(report(529, 101), 0);
    EXPECT_EQ(report(529, 100), 1);
}

TEST_F(WrapperRelay, TheShowTaskFlagWritesTheFirstReportOfATask) {
    EXPECT_EQ(report(530, 150), 1);  // clears the latch whatever earlier tests left
    window.clear();
    // With a show flag of -1 the first report of a task writes the task box and sets a latch that
    // keeps further reports from doing so. A report above 100 clears the latch again when it is
    // done.
    window.registerWith(-1);
    EXPECT_EQ(report(530, 150), 1);
    EXPECT_EQ(window.taskTexts(), Texts{"530"}) << "even above 100";
    EXPECT_EQ(report(530, 150), 1);
    EXPECT_EQ(window.taskTexts(), (Texts{"530", "530"})) << "above 100 cleared the latch";
    window.clear();
    // Two writes from one report: one because the latch was clear, and the usual one for a report
    // of at most 100.
    EXPECT_EQ(report(531, 20), 1);
    EXPECT_EQ(window.taskTexts(), (Texts{"531", "531"}));
    EXPECT_EQ(report(532, 30), 1);
    EXPECT_EQ(window.taskTexts(), (Texts{"531", "531", "532"})) << "the latch holds";
    // The latch is still set from 531, so this report writes nothing, but being above 100 it
    // clears the latch. That is why the next one, for 533, writes its task.
    EXPECT_EQ(report(532, 200), 1);
    EXPECT_EQ(report(533, 200), 1);
    EXPECT_EQ(window.taskTexts(), (Texts{"531", "531", "532", "533"}));
    // A stop clears the latch too (here one with the relay off).
    window.clear();
    // Writes the task twice and leaves the latch set. The stop below writes nothing as the relay
    // is off, yet clears the latch, so the report of 150 adds a third entry.
    EXPECT_EQ(report(534, 10), 1);
    VBSetProgressForm(0);
    VBSetProgressCancel(-1);
    EXPECT_EQ(report(534, 10), 0);
    VBSetProgressForm(-1);
    VBSetProgressCancel(0);
    EXPECT_EQ(report(534, 150), 1);
    EXPECT_EQ(window.taskTexts(), (Texts{"534", "534", "534"}));
    // Other show flags leave it as it is; 0 clears it.
    window.registerWith(5);
    window.clear();
    EXPECT_EQ(report(535, 150), 1);
    EXPECT_EQ(window.taskTexts(), Texts{"535"});
    window.registerWith(0);
    window.clear();
    EXPECT_EQ(report(535, 150), 1);
    EXPECT_TRUE(window.taskTexts().empty());
}

TEST_F(WrapperRelay, OffOrWithoutAWindowItTouchesNothingAndAnswersByTheFlag) {
    const std::pair<const char*, std::function<void()>> states[] = {
        {"relay off", [] { VBSetProgressForm(0); }},
        {"no window", [] { VBSetWindowHandle({}, {}, {}, {}, -1); }},
    };
    for (const auto& [what, enter] : states) {
        SCOPED_TRACE(what);
        window.registerWith(-1);
        VBSetProgressForm(-1);
        window.clear();
        // Entered only after the window is registered and the relay switched on, because each
        // state undoes one of those two.
        enter();
        window.postClick();
        EXPECT_EQ(report(518, 10), 1);
        EXPECT_TRUE(window.taskTexts().empty());
        EXPECT_TRUE(window.percentTexts().empty());
        EXPECT_TRUE(window.pageTexts().empty());
        EXPECT_FALSE(window.visible());
        // The relay must not fetch messages while it is off or has no window, so the click is
        // neither handled nor lost.
        EXPECT_TRUE(window.messageWaiting()) << "the click stays in the queue";
        EXPECT_EQ(window.clicks(), 0);
        VBSetProgressCancel(-1);
        EXPECT_EQ(report(518, 10), 0);
        EXPECT_EQ(report(518, 10), 0) << "and keeps the flag";
        // Clears the flag for the next round, since the relay in this state doesn't do so itself.
        VBSetProgressCancel(0);
        window.drop();
    }
    // Switches other than 0 and -1 change nothing.
    VBSetProgressForm(0);
    // The relay was just switched off and 1 is no known switch value, so it stays off and the
    // report below writes nothing.
    VBSetProgressForm(1);
    window.registerWith(0);
    EXPECT_EQ(report(518, 10), 1);
    EXPECT_TRUE(window.percentTexts().empty());
    VBSetProgressForm(-1);
    VBSetProgressCancel(-1);
    VBSetProgressCancel(1);
    // The 1 must not have cleared the flag set just before. The report is above 100 because one of
    // at most 100 would clear the flag itself.
    EXPECT_EQ(report(518, 150), 0);
}

TEST_F(WrapperRelay, ACancelClickDispatchedInAReportStopsThatReport) {
    // The click only waits in the queue at first. The report clears the flag, writes its texts and
    // then handles waiting messages, so a click handled there sets the flag after the clearing and
    // the same report answers 0. Clearing later would lose the cancel.
    window.postClick();
    EXPECT_EQ(report(518, 0), 0);
    EXPECT_EQ(window.clicks(), 1);
    EXPECT_EQ(window.percentTexts(), Texts{"0"});
    // The next report of at most 100 clears the flag again.
    EXPECT_EQ(report(518, 10), 1);
}

}  // namespace
