// The entry layer: the life of the manager and its sub-module instances,
// the shapes of the exports, the last error, and what every export does
// without a manager.
#include <gtest/gtest.h>
#include <zfile/zfile.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>
#include <win/system.h>
#include <zscan/zscan.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zpentry.h"
#include "zpexcept.h"
#include "zpmanager.h"
#include "zpprogress.h"

namespace {

// Presets the module to -7, a value that no check in these tests expects, so a ZP_GetLastError
// that left the pointer unwritten would fail the comparison that follows. It returns the kept code
// and hands the module back through the pointer.
int32_t lastError(int32_t* module) {
    *module = -7;
    return ZP_GetLastError(module);
}

// The manager is one object for the whole process, counted by references. Each ZP_InitInstance
// adds a reference, each ZP_EndInstance takes one away, and the object goes with the last. A test
// that left a reference behind would break the null checks of the tests that run after it.
TEST(Lifetime, TwoInitsNeedTwoEnds) {
    ASSERT_EQ(ZpManager(), nullptr);
    EXPECT_EQ(ZP_InitInstance(), 0);
    CPageManager* first = ZpManager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZP_InitInstance(), 0);
    // The second init hands back the same object, so state kept in the manager is shared by
    // everyone who called init.
    EXPECT_EQ(ZpManager(), first);
    EXPECT_EQ(ZP_EndInstance(), 0);
    // One reference of two is gone, so the count is 1 and the manager must still be the first one.
    EXPECT_EQ(ZpManager(), first);
    EXPECT_EQ(ZP_EndInstance(), 0);
    EXPECT_EQ(ZpManager(), nullptr);
    // A third end finds nothing to do.
    EXPECT_EQ(ZP_EndInstance(), 0);
    EXPECT_EQ(ZpManager(), nullptr);
}

// Holds two references, so that the ends can be looked at one by one: the first must leave the
// three sub-module instances open, the second must close them. Whether an instance is open is
// found by using its handle directly on the sub-module, not by asking the manager.
TEST(Lifetime, SubModulesOpenOnFirstNeedAndCloseAtTheLastEnd) {
    ASSERT_EQ(ZP_InitInstance(), 0);
    ASSERT_EQ(ZP_InitInstance(), 0);
    CPageManager* m = ZpManager();
    // Creating the manager opens none of the three. Without these checks the getters below could
    // simply be returning instances opened at init.
    EXPECT_FALSE(m->ImageInstanceOpen());
    EXPECT_FALSE(m->FileInstanceOpen());
    EXPECT_FALSE(m->ScanInstanceOpen());

    const uint32_t image = ZP_GetZImageInstance();
    const int32_t file = ZP_GetZFileInstance();
    const uint32_t scan = ZP_GetZScanInstance();
    ASSERT_NE(image, 0u);
    ASSERT_NE(file, 0);
    ASSERT_NE(scan, 0u);
    // Opened once and kept.
    EXPECT_EQ(ZP_GetZImageInstance(), image);
    // The same handle on a second call matters to callers who hold on to it: a getter that opened
    // a new instance each time would leave them with several.
    EXPECT_EQ(ZP_GetZFileInstance(), file);
    EXPECT_EQ(ZP_GetZScanInstance(), scan);

    EXPECT_EQ(ZP_EndInstance(), 0);
    // Setting the progress function again serves as a harmless probe. The call succeeds only while
    // the sub-module still knows the handle, and it sets the manager's own callback, so nothing
    // changes for later calls.
    EXPECT_EQ(ZI_SetProgressFunc(image, OnImageProgress), 0);
    EXPECT_EQ(ZF_SetProgressFunc(file, OnFileProgress), 0);

    EXPECT_EQ(ZP_EndInstance(), 0);
    // The same probe now has to fail, because the last end closed the instance. The handle is only
    // a number by then, so passing it on is an ordinary refused call.
    EXPECT_EQ(ZI_SetProgressFunc(image, OnImageProgress), ZI_ERR_BAD_INSTANCE);
    EXPECT_NE(ZF_SetProgressFunc(file, OnFileProgress), 0);
    // The scanning module is probed by trying to end the instance a second time. An unknown
    // instance here means that the manager had already ended it.
    EXPECT_EQ(ZS_EndInstance(scan), ZS_ERR_UNKNOWNINSTANCE);

    // A new manager opens new instances.
    ASSERT_EQ(ZP_InitInstance(), 0);
    // The new handle must differ from the old number, or a caller still holding the earlier handle
    // would reach the new manager's instance by accident.
    EXPECT_NE(ZP_GetZImageInstance(), image);
    EXPECT_EQ(ZP_EndInstance(), 0);
}

// Gives each test one manager reference of its own. A test that takes a further reference must
// return it before it finishes, or TearDown finds the manager still alive and reports it.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZP_InitInstance(), 0);
        // A borrowed pointer: the entry layer owns the manager, and m is dangling once the last
        // reference is ended in TearDown.
        m = ZpManager();
    }
    void TearDown() override {
        EXPECT_EQ(ZP_EndInstance(), 0);
        EXPECT_EQ(ZpManager(), nullptr);
    }
    CPageManager* m = nullptr;
};

// What a body raises, and what the export answers and keeps.
TEST_F(EntryTest, FailuresBecomeResultAndLastError) {
    // One body and the three values expected from it. For the layer's own failures the result and
    // the kept code are equal and the module is 0. For a sub-module's failure the result is the
    // module number and the kept code is that module's own: ZpRaiseModule(-996, 4) answers 4 and
    // keeps -996 with module 4. An exception of any other type in the table gives -1 three times.
    struct Case {
        const char* what;
        std::function<void()> body;
        int32_t result, code, module;
    } cases[] = {
        {"success", [] {}, 0, 0, 0},
        {"bad argument", [] { ZpRaise(4); }, 4, 4, 0},
        {"bad value", [] { ZpRaise(5); }, 5, 5, 0},
        {"image module type", [] { ZpRaiseModule(-996, 4); }, 4, -996, 4},
        {"image module cancel", [] { ZpRaiseModule(-991, 4); }, 4, -991, 4},
        {"file module", [] { ZpRaiseModule(7, 1); }, 1, 7, 1},
        {"scanning module", [] { ZpRaiseModule(17, 2); }, 2, 17, 2},
        {"print module", [] { ZpRaiseModule(-3, 3); }, 3, -3, 3},
        {"foreign exception", [] { throw std::runtime_error("x"); }, -1, -1, -1},
        {"foreign pointer", [] { ThrowEzException("x"); }, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // No row expects 9 for the code or the module, so what is read afterwards was written by
        // the wrapper. For the success row this shows that the earlier error was cleared.
        m->SetLastError(9, 9);
        EXPECT_EQ(ZpExport([&](CPageManager&) { c.body(); }), c.result) << c.what;
        int32_t module;
        EXPECT_EQ(lastError(&module), c.code) << c.what;
        EXPECT_EQ(module, c.module) << c.what;
        // Set again because the run through ZpExport has just left the expected values behind.
        // Without this, a ZpLongExport that kept nothing would pass unnoticed.
        m->SetLastError(9, 9);
        EXPECT_EQ(ZpLongExport([&](CPageManager&) { c.body(); }), c.result) << c.what;
        EXPECT_EQ(lastError(&module), c.code) << c.what;
        EXPECT_EQ(module, c.module) << c.what;
    }
}

// Follows one error through calls that must keep it and calls that must clear it. The order
// counts, since each step reads what the step before left in the manager.
TEST_F(EntryTest, LastErrorStaysUntilTheNextExportClearsIt) {
    // Page handle 0 is refused as a bad argument, which is an easy way to get a known error, 4
    // with module 0.
    EXPECT_EQ(ZP_Blur(0, 0, nullptr), 4);
    // Reading clears nothing, and a null pointer is not written.
    EXPECT_EQ(ZP_GetLastError(nullptr), 4);
    int32_t module;
    EXPECT_EQ(lastError(&module), 4);
    EXPECT_EQ(module, 0);
    // Neither a second manager reference nor a handle getter clears it.
    EXPECT_EQ(ZP_InitInstance(), 0);
    // The getter succeeds here and opens the image module, yet the 4 from ZP_Blur has to survive.
    // A caller may therefore fetch a handle before asking what went wrong.
    EXPECT_NE(ZP_GetZImageInstance(), 0u);
    EXPECT_EQ(lastError(&module), 4);
    // A successful export does; ending the extra reference too.
    EXPECT_EQ(ZP_SetProgressFunc(nullptr), 0);
    EXPECT_EQ(lastError(&module), 0);
    EXPECT_EQ(module, 0);
    // The error was cleared a moment ago, so it is raised anew. Otherwise the 0 read after
    // ZP_EndInstance would show nothing.
    EXPECT_EQ(ZP_Blur(0, 0, nullptr), 4);
    // Only the extra reference ends here. The fixture's own keeps the manager alive, so its last
    // error can still be read.
    EXPECT_EQ(ZP_EndInstance(), 0);
    EXPECT_EQ(lastError(&module), 0);
}

// These exports answer 0 both for a plain no and for input they can't use, such as an unknown
// page. They leave 0 as the last error in either case, so a caller can't tell the two apart.
TEST_F(EntryTest, TruthValuedExportsKeepNoError) {
    // The first page added gets handle 1 and has no segments, which is why the rows below treat 2
    // as unknown and 1 as a page on which nothing can be hit.
    m->AddPage(std::make_unique<CPage>());
    const win::POINT point{1, 1};
    const win::MSG message{};
    struct Case {
        const char* what;
        std::function<int32_t()> call;
    } cases[] = {
        {"no scanner", [] { return ZP_IsSheetWaiting(); }},
        {"scanning module not open", [&] { return ZP_ProcessScannerMessage(&message); }},
        {"page 0", [&] { return ZP_SegmentHit(0, &point, 10, 10); }},
        {"unknown page", [&] { return ZP_SegmentHit(2, &point, 10, 10); }},
        {"page without segments", [&] { return ZP_SegmentHit(1, &point, 10, 10); }},
    };
    for (const Case& c : cases) {
        // Puts an old error in place first, so that the 0 read after the call proves it was
        // cleared and not merely absent.
        m->SetLastError(4, 0);
        EXPECT_EQ(c.call(), 0) << c.what;
        int32_t module;
        EXPECT_EQ(lastError(&module), 0) << c.what;
        EXPECT_EQ(module, 0) << c.what;
    }
    // Asking for a sheet opened the scanning module; a message of nobody
    // is still not the source's.
    EXPECT_TRUE(m->ScanInstanceOpen());
    EXPECT_EQ(ZP_ProcessScannerMessage(&message), 0);
}

// A handle getter can only say 0 when it fails, so the reason has to be fetched through
// ZP_GetLastError. A file that isn't there gives 9; a missing page or an index outside its
// segments gives 5.
TEST_F(EntryTest, GettersKeepTheirFailureAndAnswerZero) {
    m->AddPage(std::make_unique<CPage>());
    struct Case {
        const char* what;
        // The wide return type holds the answer of either getter, so file and image handles can
        // share one table.
        std::function<int64_t()> call;
        int32_t code;
    } cases[] = {
        {"file handle 0", [] { return ZP_GetZFileDocHandle(0); }, 9},
        {"unknown file", [] { return ZP_GetZFileDocHandle(3); }, 9},
        {"unknown page", [] { return ZP_GetZImageImgHandle(2, 0); }, 5},
        {"index outside the segments", [] { return ZP_GetZImageImgHandle(1, 0); }, 5},
        {"negative index", [] { return ZP_GetZImageImgHandle(1, -1); }, 5},
    };
    for (const Case& c : cases) {
        // Starts from no error, so the code read below belongs to this row and not to the row
        // before.
        m->SetLastError(0, 0);
        EXPECT_EQ(c.call(), 0) << c.what;
        int32_t module;
        EXPECT_EQ(lastError(&module), c.code) << c.what;
        EXPECT_EQ(module, 0) << c.what;
    }
    ZF_TOKEN_S token;
    // The pattern shows whether the failing call writes to the caller's record: the first byte
    // must still be 0x5A afterwards.
    memset(&token, 0x5A, sizeof token);
    // Unlike the getters in the table, this export returns the failure itself, because its real
    // output goes through the pointer.
    EXPECT_EQ(ZP_GetFileToken(0, &token), 9);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&token)[0], 0x5A);
}

// Client answers and what it was told.
struct Client {
    // Pairs of task type and percent, in the order in which they arrived.
    std::vector<std::pair<int32_t, int32_t>> reports;
    // Reports are counted from 0, so the default of -1 matches none and the client lets everything
    // go on.
    int stopAt = -1;  // the report (from 0) answered with stop
};
// A global because the progress callback receives only a type and a percent, with no pointer
// through which a test could pass its own object. Each test that uses it resets it first, or
// reports from an earlier test would shift the indexes.
Client g_client;

// Records the report, then answers 1 to go on or 0 to stop. The report is added first, so its
// index is the size less one: with stopAt 1, the second report finds a size of 2 and gets the 0.
int32_t client(int32_t type, int32_t percent) {
    g_client.reports.emplace_back(type, percent);
    return int(g_client.reports.size()) - 1 == g_client.stopAt ? 0 : 1;
}

// ZpLongExport has to leave the task stack empty even when the body fails halfway, and must still
// keep the body's error after sending the closing reports. ZpExport does no such clearing.
TEST_F(EntryTest, LongOperationsEndTheirTasksAndKeepTheirError) {
    g_client = {};
    ASSERT_EQ(ZP_SetProgressFunc(client), 0);
    // A failure with tasks left open: each unfinished task is reported done.
    EXPECT_EQ(ZpLongExport([](CPageManager& mm) {
                  mm.Progress().PushTask(ZP_TASK_READ_FILE, 2);
                  // A second task inside the first, so that the unwinding has more than one level
                  // to close.
                  mm.Progress().PushTask(ZP_TASK_ROTATE, -1);
                  ZpRaiseModule(-997, 4);
              }),
              4);
    EXPECT_TRUE(m->Progress().Tasks().empty());
    int32_t module;
    EXPECT_EQ(lastError(&module), -997);
    EXPECT_EQ(module, 4);
    ASSERT_EQ(g_client.reports.size(), 4u);
    // Reports 0 and 1 came from the two pushes; 2 and 3 close the two open tasks. Both closing
    // reports carry the type of the outer task, although the inner one was pushed as
    // ZP_TASK_ROTATE.
    EXPECT_EQ(g_client.reports[2], std::make_pair(int32_t(ZP_TASK_READ_FILE), 100));
    EXPECT_EQ(g_client.reports[3], std::make_pair(int32_t(ZP_TASK_READ_FILE), 100));

    // A short export leaves the stack alone.
    EXPECT_EQ(ZpExport([](CPageManager& mm) { mm.Progress().PushTask(ZP_TASK_CROP, 1); }), 0);
    EXPECT_EQ(m->Progress().Tasks().size(), 1u);
    // The short export left its task open, so it is removed by hand before the test ends.
    m->Progress().Reset();
    // Detaches the client, so that nothing after this line adds to g_client.
    ZP_SetProgressFunc(nullptr);
}

// A stop answered to the layer's own report gives the layer's own code, 3 with module 0. The push
// makes report 0, which is let through; the first Step makes report 1, which is answered with
// stop.
TEST_F(EntryTest, CancelBetweenStepsGivesThree) {
    g_client = {};
    g_client.stopAt = 1;
    ASSERT_EQ(ZP_SetProgressFunc(client), 0);
    int steps = 0;
    EXPECT_EQ(ZpLongExport([&](CPageManager& mm) {
                  mm.Progress().PushTask(ZP_TASK_INVERT, 3);
                  // Step leaves the body by raising, before the increment is reached. That is why
                  // the count is still 0 afterwards and not 1.
                  for (; steps < 3; ++steps) mm.Progress().Step();
              }),
              3);
    EXPECT_EQ(steps, 0);
    int32_t module;
    EXPECT_EQ(lastError(&module), 3);
    EXPECT_EQ(module, 0);
    EXPECT_TRUE(m->Progress().Tasks().empty());
    ZP_SetProgressFunc(nullptr);
}

// A clock on which every read is a new second, so that the image module
// lets every report through.
void everReadANewSecond(int64_t* seconds, uint16_t* milliseconds) {
    // Static, so the count runs on across calls and time never stands still or goes back. The
    // first read gives 1001.
    static int64_t now = 1000;
    *seconds = ++now;
    *milliseconds = 0;
}

// Here the stop is answered while the image module is at work. That module gives up with its own
// code, -991, so the export answers 4 and keeps -991 with module 4, where a stop between steps
// would give 3 with module 0.
TEST_F(EntryTest, CancelWhileTheImageModuleWorksGivesItsFailure) {
    // Has to be in place before the inversion starts. On the ordinary clock the work on so small
    // an image could end before a second report is let through, and the client would never get to
    // answer with stop.
    win::SetClock(everReadANewSecond);
    g_client = {};
    g_client.stopAt = 1;  // the task's first report goes on, the image module's stops
    ASSERT_EQ(ZP_SetProgressFunc(client), 0);
    const ZI_Handle instance = ZP_GetZImageInstance();
    ZI_Handle image = 0;
    // Made directly on the manager's image instance, whose reports reach the client. No page owns
    // this image, so the test has to destroy it itself.
    ASSERT_EQ(ZI_CreateImage(instance, 64, 64, 300, 300, ZI_TYPE_GREY8, &image), 0);
    bool stepped = false;
    EXPECT_EQ(ZpLongExport([&](CPageManager& mm) {
                  mm.Progress().PushTask(ZP_TASK_ENHANCE, 1);
                  // ZpCheck turns the module's failure code into a raise, so the next line is not
                  // reached and stepped stays false.
                  ZpCheck(ZI_Invert(instance, image, nullptr), kZpModuleZimage);
                  stepped = true;
              }),
              4);
    EXPECT_FALSE(stepped);
    int32_t module;
    EXPECT_EQ(lastError(&module), -991);
    EXPECT_EQ(module, 4);
    // The client heard the inversion's own task type.
    ASSERT_GE(g_client.reports.size(), 2u);
    // Report 0 came from the push of ZP_TASK_ENHANCE. Report 1 is the first from within the image
    // module and arrives at 0 percent, so the stop takes effect at the very start of the work.
    EXPECT_EQ(g_client.reports[1], std::make_pair(int32_t(ZP_TASK_INVERT), 0));
    EXPECT_TRUE(m->Progress().Tasks().empty());
    // Destroyed while the manager still holds the instance; after the last end the handle would be
    // refused.
    EXPECT_EQ(ZI_DestroyImage(instance, image), 0);
    ZP_SetProgressFunc(nullptr);
    // The clock outlives the manager, so the replacement has to be removed here or later tests
    // would run on it.
    win::SetClock(nullptr);
}

// The arguments every table row passes: pointers into one sentinel block
// that no export may change.
struct Sentinel {
    // Aligned to 8, and the rows use offsets that are multiples of 8, so the pointers suit records
    // that hold pointers or 64-bit values.
    alignas(8) uint8_t bytes[2048];
    Sentinel() { memset(bytes, 0xA5, sizeof bytes); }
    // Gives an address inside the block typed as the row needs it. No object is made there and
    // nothing is checked, so the offset plus the size of T must stay within the 2048 bytes.
    template <class T>
    T* at(size_t offset) {
        return reinterpret_cast<T*>(bytes + offset);
    }
    // Looks at the whole block and not only at the offsets a row used, so a write past the end of
    // a record shows too, as long as it lands inside the block.
    bool untouched() const {
        for (uint8_t b : bytes)
            if (b != 0xA5) return false;
        return true;
    }
};

// One export with arguments that look usable. The call returns 64 bits so that status codes, truth
// values and handles fit the same column.
struct Row {
    const char* name;
    std::function<int64_t(Sentinel&)> call;
    int64_t withoutManager;  // -1, or 0 for truth values and handles
};

// Every export but ZP_InitInstance, with pointers into the sentinel.
std::vector<Row> everyExport() {
    using S = Sentinel;
    // Not a null handle, so a row can't get its answer from a check for a missing device context.
    // The lambdas capture it by value because they outlive this function.
    const win::HDC dc(1);
    return {
        {"ZP_EndInstance", [](S&) { return ZP_EndInstance(); }, 0},
        {"ZP_SetProgressFunc", [](S&) { return ZP_SetProgressFunc(client); }, -1},
        {"ZP_GetLastError", [](S&) { return ZP_GetLastError(nullptr); }, 0},
        {"ZP_SetDefaultProfile",
         [](S& s) { return ZP_SetDefaultProfile(s.at<ZP_PROFILE_S>(0)); }, -1},
        {"ZP_GetDefaultPalette",
         [](S& s) { return ZP_GetDefaultPalette(s.at<win::HPALETTE>(0), 8); }, -1},
        {"ZP_AutoEnhancePage",
         [](S& s) { return ZP_AutoEnhancePage(s.at<ZP_ENHANCE_S>(0), 1, 0, s.at<int32_t>(64)); },
         -1},
        {"ZP_AutoEnhanceSegment",
         [](S& s) {
             return ZP_AutoEnhanceSegment(s.at<ZP_ENHANCE_S>(0), 1, 1, s.at<int32_t>(64));
         },
         -1},
        {"ZP_AutoCrop", [](S& s) { return ZP_AutoCrop(1, s.at<int32_t>(0)); }, -1},
        {"ZP_AutoDeskew", [](S& s) { return ZP_AutoDeskew(1, s.at<int32_t>(0)); }, -1},
        {"ZP_AutoOrient", [](S& s) { return ZP_AutoOrient(1, s.at<int32_t>(0)); }, -1},
        {"ZP_AutoSegment",
         [](S& s) { return ZP_AutoSegment(1, 300, 300, 150, 150, s.at<int32_t>(0)); }, -1},
        {"ZP_Blur", [](S& s) { return ZP_Blur(1, 0, s.at<int32_t>(0)); }, -1},
        {"ZP_ColorCorrect",
         [](S& s) { return ZP_ColorCorrect(1, 0, s.at<ZP_PROFILE_S>(0), s.at<int32_t>(64)); },
         -1},
        {"ZP_ConvertType", [](S& s) { return ZP_ConvertType(1, 0, 2, 0, s.at<int32_t>(0)); }, -1},
        {"ZP_CorrectMoire", [](S& s) { return ZP_CorrectMoire(1, 0, s.at<int32_t>(0)); }, -1},
        {"ZP_EnhancePictures", [](S& s) { return ZP_EnhancePictures(1, 0, s.at<int32_t>(0)); },
         -1},
        {"ZP_Invert", [](S& s) { return ZP_Invert(1, s.at<int32_t>(0)); }, -1},
        {"ZP_RemoveLines", [](S& s) { return ZP_RemoveLines(1, s.at<int32_t>(0)); }, -1},
        {"ZP_RemoveShading", [](S& s) { return ZP_RemoveShading(1, s.at<int32_t>(0)); }, -1},
        {"ZP_RemovePepper", [](S& s) { return ZP_RemovePepper(1, s.at<int32_t>(0)); }, -1},
        {"ZP_Resize", [](S& s) { return ZP_Resize(1, 10, 10, 0, s.at<int32_t>(0)); }, -1},
        {"ZP_Sharpen", [](S& s) { return ZP_Sharpen(1, 0, s.at<int32_t>(0)); }, -1},
        {"ZP_CropPageToRegion",
         [](S& s) { return ZP_CropPageToRegion(1, s.at<win::RECT>(0), s.at<int32_t>(64)); }, -1},
        {"ZP_CropPageToSegment", [](S& s) { return ZP_CropPageToSegment(1, 1, s.at<int32_t>(0)); },
         -1},
        {"ZP_ClearPageRegion",
         [](S& s) { return ZP_ClearPageRegion(1, s.at<win::RECT>(0), s.at<int32_t>(64)); }, -1},
        {"ZP_Rotate", [](S& s) { return ZP_Rotate(1, 900, s.at<int32_t>(0)); }, -1},
        {"ZP_FindSegments", [](S& s) { return ZP_FindSegments(1, s.at<ZP_RECTLIST_S*>(0)); }, -1},
        {"ZP_FreeRectList", [](S&) { return ZP_FreeRectList(1); }, -1},
        {"ZP_Segment",
         [](S& s) {
             return ZP_Segment(1, s.at<ZP_RECTLIST_S>(0), 300, 300, 150, 150, s.at<int32_t>(64));
         },
         -1},
        {"ZP_MergeSegments",
         [](S& s) {
             return ZP_MergeSegments(1, 2, 300, 300, 0, s.at<ZP_HANDLELIST_S>(0),
                                     s.at<int32_t>(64));
         },
         -1},
        {"ZP_AdjustBrightnessContrast",
         [](S& s) { return ZP_AdjustBrightnessContrast(1, 0, 10, 10, s.at<int32_t>(0)); }, -1},
        {"ZP_ApplyGamma",
         [](S& s) { return ZP_ApplyGamma(1, 0, s.at<uint8_t>(0), s.at<int32_t>(1024)); }, -1},
        {"ZP_ChangeResolution",
         [](S& s) { return ZP_ChangeResolution(1, 0, 200, 200, s.at<int32_t>(0)); }, -1},
        {"ZP_DeleteSegment", [](S& s) { return ZP_DeleteSegment(1, 2, s.at<int32_t>(0)); }, -1},
        {"ZP_InitializeScanSource",
         [](S& s) { return ZP_InitializeScanSource(s.at<char>(0), 1, win::HWND()); }, -1},
        {"ZP_DeInitializeScanSource", [](S&) { return ZP_DeInitializeScanSource(); }, -1},
        {"ZP_GetScannerInfo", [](S& s) { return ZP_GetScannerInfo(s.at<ZP_SCANNERINFO_S>(0)); },
         -1},
        {"ZP_IsSheetWaiting", [](S&) { return ZP_IsSheetWaiting(); }, 0},
        {"ZP_ScanToPage",
         [](S& s) { return ZP_ScanToPage(s.at<ZP_SCANSETTINGS_S>(0), 0, s.at<int32_t>(64)); },
         -1},
        {"ZP_CreateAutoScanThumbnailPage",
         [](S& s) { return ZP_CreateAutoScanThumbnailPage(3, 100, 100, s.at<int32_t>(0)); }, -1},
        {"ZP_AutoScanToPage",
         [](S& s) {
             // Three pointers at separate offsets, 0, 64 and 128, as a real caller would pass
             // three separate objects.
             return ZP_AutoScanToPage(s.at<ZP_SCANSETTINGS_S>(0), s.at<ZP_ENHANCE_S>(64), 1, 0,
                                      s.at<int32_t>(128));
         },
         -1},
        {"ZP_GetEachScannerDriverName",
         [](S& s) {
             // Both text buffers are said to hold 64 bytes and start 256 apart, and the
             // enumeration state sits beyond them at 512.
             return ZP_GetEachScannerDriverName(s.at<char>(0), s.at<char>(256), 1, 64,
                                                s.at<ZS_ENUMSTATE>(512));
         },
         -1},
        {"ZP_GetScannerChoiceString",
         [](S& s) { return ZP_GetScannerChoiceString(0, 0, s.at<char>(0), s.at<int16_t>(256)); },
         -1},
        {"ZP_GetScannerChoiceCount",
         [](S& s) { return ZP_GetScannerChoiceCount(0, s.at<int32_t>(0)); }, -1},
        {"ZP_ProcessScannerMessage",
         [](S& s) { return ZP_ProcessScannerMessage(s.at<win::MSG>(0)); }, 0},
        {"ZP_SetScanRefresh", [](S&) { return ZP_SetScanRefresh(2, 1); }, -1},
        {"ZP_IsValidColorType", [](S& s) { return ZP_IsValidColorType(1, s.at<int32_t>(0)); },
         -1},
        {"ZP_IsValidResolution", [](S& s) { return ZP_IsValidResolution(250, s.at<int32_t>(0)); },
         -1},
        {"ZP_IsValidBrightness",
         [](S& s) { return ZP_IsValidBrightness(1, 10, s.at<int32_t>(0)); }, -1},
        {"ZP_IsValidContrast", [](S& s) { return ZP_IsValidContrast(1, 10, s.at<int32_t>(0)); },
         -1},
        {"ZP_Render",
         [dc](S& s) {
             return ZP_Render(dc, 1, 100, 100, 0, s.at<ZP_PROFILE_S>(0), s.at<win::RECT>(64));
         },
         -1},
        {"ZP_GetPalette",
         [dc](S& s) { return ZP_GetPalette(dc, 1, 0, s.at<win::LOGPALETTE>(0)); }, -1},
        {"ZP_PrintInfo",
         [dc](S& s) {
             return ZP_PrintInfo(dc, 1, 0, 100, s.at<win::RECT>(0), s.at<ZP_PRINTINFO_S>(64));
         },
         -1},
        {"ZP_PrintPage",
         [dc](S& s) {
             // The text at offset 0 is filled with 0xA5 and has no terminating zero inside the
             // block. The row therefore depends on the missing manager being noticed before any
             // argument is read.
             return ZP_PrintPage(dc, dc, 1, s.at<char>(0), 100, s.at<win::RECT>(256), 0, 0,
                                 s.at<ZP_OVERLAYLIST_S>(512), s.at<ZP_PROFILE_S>(768));
         },
         -1},
        {"ZP_PrintSegment",
         [dc](S& s) {
             return ZP_PrintSegment(dc, dc, 1, s.at<char>(0), 100, 1, 0, 0,
                                    s.at<ZP_PROFILE_S>(256));
         },
         -1},
        {"ZP_OpenFile",
         [](S& s) { return ZP_OpenFile(s.at<char>(0), s.at<int32_t>(256), 1, 0, 100); }, -1},
        {"ZP_CloseFile", [](S&) { return ZP_CloseFile(1); }, -1},
        {"ZP_GetFileInfo", [](S& s) { return ZP_GetFileInfo(1, s.at<ZP_FILEINFO_S>(0)); }, -1},
        {"ZP_FileGetPageInfo",
         [](S& s) { return ZP_FileGetPageInfo(1, 1, s.at<ZP_PAGEINFO_S>(0)); }, -1},
        {"ZP_FileReadPage", [](S& s) { return ZP_FileReadPage(1, 1, s.at<int32_t>(0)); }, -1},
        {"ZP_FileReadAllPages",
         [](S& s) { return ZP_FileReadAllPages(1, s.at<ZP_HANDLELIST_S>(0)); }, -1},
        {"ZP_FileSaveAllPages",
         [](S& s) { return ZP_FileSaveAllPages(1, s.at<ZP_HANDLELIST_S>(0)); }, -1},
        {"ZP_FileAppendPage", [](S&) { return ZP_FileAppendPage(1, 1); }, -1},
        {"ZP_FileZWFInsertPage", [](S& s) { return ZP_FileZWFInsertPage(s.at<char>(0), 1, 1); },
         -1},
        {"ZP_FileZWFDeletePage", [](S& s) { return ZP_FileZWFDeletePage(s.at<char>(0), 1); }, -1},
        {"ZP_FileZWFReadAnnotInfo",
         [](S& s) { return ZP_FileZWFReadAnnotInfo(1, 1, 1, s.at<ZP_ANNOTINFO_S>(0)); }, -1},
        {"ZP_FileZWFReadAnnot", [](S& s) { return ZP_FileZWFReadAnnot(1, 1, 1, s.at<char>(0)); },
         -1},
        {"ZP_FileZWFSaveAnnot",
         [](S& s) {
             return ZP_FileZWFSaveAnnot(1, 1, s.at<ZP_ANNOTINFO_S>(0), s.at<char>(64), 4);
         },
         -1},
        {"ZP_FileZWFDeleteAnnot", [](S&) { return ZP_FileZWFDeleteAnnot(1, 1, 1); }, -1},
        {"ZP_FileZWFSetReferencePage", [](S&) { return ZP_FileZWFSetReferencePage(1, 1); }, -1},
        {"ZP_FileZWFSetAuthor", [](S& s) { return ZP_FileZWFSetAuthor(1, s.at<char>(0)); }, -1},
        {"ZP_CreateEmptyPage",
         [](S& s) { return ZP_CreateEmptyPage(s.at<int32_t>(0), 100, 100, 300, 300); }, -1},
        {"ZP_CopyPage", [](S& s) { return ZP_CopyPage(1, s.at<int32_t>(0)); }, -1},
        {"ZP_DeletePage", [](S&) { return ZP_DeletePage(1); }, -1},
        {"ZP_FlushPage", [](S&) { return ZP_FlushPage(1, 0); }, -1},
        {"ZP_CachePage", [](S&) { return ZP_CachePage(1); }, -1},
        {"ZP_GetPageInfo", [](S& s) { return ZP_GetPageInfo(1, s.at<ZP_PAGEINFO_S>(0)); }, -1},
        {"ZP_GetNumberOfSegments",
         [](S& s) { return ZP_GetNumberOfSegments(1, s.at<int32_t>(0)); }, -1},
        {"ZP_GetSegmentInfo", [](S& s) { return ZP_GetSegmentInfo(1, 1, s.at<ZP_SEGINFO_S>(0)); },
         -1},
        {"ZP_AssignProfile", [](S& s) { return ZP_AssignProfile(1, s.at<ZP_PROFILE_S>(0)); }, -1},
        {"ZP_SegmentHit", [](S& s) { return ZP_SegmentHit(1, s.at<win::POINT>(0), 100, 100); },
         0},
        {"ZP_GetPageDIBInfo",
         [](S& s) { return ZP_GetPageDIBInfo(1, -1, 0, 0, 100, 100, s.at<int32_t>(0)); }, -1},
        {"ZP_GetPageDIB",
         [](S& s) {
             return ZP_GetPageDIB(1, -1, 300, 300, 100, 100, s.at<win::RECT>(0), 0,
                                  s.at<ZP_PROFILE_S>(64), s.at<win::HGLOBAL>(128));
         },
         -1},
        {"ZP_GetPageDDBInfo",
         [dc](S& s) { return ZP_GetPageDDBInfo(1, dc, -1, 0, 0, 100, 100, s.at<int32_t>(0)); },
         -1},
        {"ZP_GetPageDDB",
         [dc](S& s) {
             return ZP_GetPageDDB(1, dc, -1, 300, 300, 100, 100, s.at<win::RECT>(0), 0,
                                  s.at<ZP_PROFILE_S>(64), s.at<win::HGLOBAL>(128));
         },
         -1},
        {"ZP_GetSegmentDIBInfo",
         [](S& s) { return ZP_GetSegmentDIBInfo(1, 1, 100, 100, s.at<int32_t>(0)); }, -1},
        {"ZP_GetSegmentDIB",
         [](S& s) {
             return ZP_GetSegmentDIB(1, 1, 100, 100, s.at<win::RECT>(0), 0, s.at<ZP_PROFILE_S>(64),
                                     s.at<win::HGLOBAL>(128));
         },
         -1},
        {"ZP_GetSegmentDDBInfo",
         [dc](S& s) { return ZP_GetSegmentDDBInfo(1, dc, 1, 100, 100, s.at<int32_t>(0)); }, -1},
        {"ZP_GetSegmentDDB",
         [dc](S& s) {
             return ZP_GetSegmentDDB(1, dc, 1, 100, 100, s.at<win::RECT>(0), 0,
                                     s.at<ZP_PROFILE_S>(64), s.at<win::HGLOBAL>(128));
         },
         -1},
        {"ZP_GetZFileInstance", [](S&) { return ZP_GetZFileInstance(); }, 0},
        {"ZP_GetZScanInstance", [](S&) { return ZP_GetZScanInstance(); }, 0},
        {"ZP_GetZImageInstance", [](S&) { return ZP_GetZImageInstance(); }, 0},
        {"ZP_GetZFileDocHandle", [](S&) { return ZP_GetZFileDocHandle(1); }, 0},
        {"ZP_GetZImageImgHandle", [](S&) { return ZP_GetZImageImgHandle(1, 0); }, 0},
        {"ZP_GetFileToken", [](S& s) { return ZP_GetFileToken(1, s.at<ZF_TOKEN_S>(0)); }, -1},
    };
}

// Runs every row with no manager at all. Each export must give its fixed answer, leave the
// caller's memory as it was and not bring a manager into being.
TEST(WithoutManager, EveryExportAnswersAndTouchesNothing) {
    const std::vector<Row> rows = everyExport();
    // Ties the table to the number of exports: whoever adds a row has to change this figure as
    // well.
    EXPECT_EQ(rows.size(), 95u);  // with ZP_InitInstance, all 96
    // The second round repeats the rows after a full init and end, which would show an export that
    // still relies on something left from the manager that is gone.
    for (int round = 0; round < 2; ++round) {
        // Before the first ZP_InitInstance, then after the last ZP_EndInstance.
        ASSERT_EQ(ZpManager(), nullptr);
        for (const Row& row : rows) {
            // A fresh block for each row, so a write is blamed on the export that made it and not
            // on those that follow.
            Sentinel s;
            EXPECT_EQ(row.call(s), row.withoutManager) << row.name;
            EXPECT_TRUE(s.untouched()) << row.name;
            // Matters most for the instance getters: they open a sub-module when there is a
            // manager, but must not create the manager to do so.
            EXPECT_EQ(ZpManager(), nullptr) << row.name;
        }
        // The row in the table passes null. Here the pointer is real and must be written even
        // without a manager, so -7 has to become 0.
        int32_t module = -7;
        EXPECT_EQ(ZP_GetLastError(&module), 0);
        EXPECT_EQ(module, 0);
        ASSERT_EQ(ZP_InitInstance(), 0);
        // Opens a sub-module too, so that the end that follows has more to tear down than an empty
        // manager.
        ASSERT_EQ(ZP_GetZImageInstance() != 0, true);
        ASSERT_EQ(ZP_EndInstance(), 0);
    }
}

// Checks of the exports not available yet, in the order they are made:
// each row's arguments fail one check, or pass them all (12).
TEST_F(EntryTest, ChecksComeBeforeTheAnswerNotSupported) {
    m->AddPage(std::make_unique<CPage>());  // handle 1
    const int32_t profileSize = int32_t(sizeof(ZP_PROFILE_S));
    ZP_PROFILE_S profile{profileSize, ZP_PROFILE_FILE, nullptr, 0};
    // The same record as the one above except for its declared size. The exports compare that
    // field with the size they expect before they use the rest.
    ZP_PROFILE_S profile20{20, ZP_PROFILE_FILE, nullptr, 0};
    // The size is right but the kind is one that ZP_AssignProfile refuses.
    ZP_PROFILE_S profileBc{profileSize, ZP_PROFILE_BRIGHTNESS_CONTRAST, nullptr, 0};
    ZP_ENHANCE_S enhance{28, 300, 300, 150, 150, 0, 2};
    ZP_ENHANCE_S enhance24{24, 300, 300, 150, 150, 0, 2};
    ZP_FILEINFO_S fileInfo{};
    // Taken from sizeof because the record holds a pointer, whose width depends on the build; a
    // fixed number would suit only one of them.
    fileInfo.size = int32_t(sizeof fileInfo);
    ZP_FILEINFO_S fileInfo24{};
    fileInfo24.size = 24;
    ZP_PAGEINFO_S pageInfo{};
    pageInfo.size = 36;
    ZP_SEGINFO_S segInfo{};
    segInfo.size = 32;
    ZP_ANNOTINFO_S annot{};
    annot.size = 28;
    // Shared by several rows but looked at only after the loop, when it must hold the handle that
    // ZP_CopyPage wrote.
    int32_t out = 0;
    char data[4] = {};
    // Left unset on purpose of the rows that take it: each of them is refused for another
    // argument, so no handle is ever expected in it.
    win::HGLOBAL dib;
    // The rows share one manager and run in order. Handle 2 stands for an unknown page only until
    // the CopyPage row succeeds and creates it, so later rows use 9. A new row that needs an
    // unknown page has to respect this.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        // Also the expected last error, since the failures here are the layer's own and keep the
        // same number with module 0.
        int32_t result;
    } cases[] = {
        {"Blur page 0", [&] { return ZP_Blur(0, 0, nullptr); }, 4},
        {"Blur unknown page", [&] { return ZP_Blur(2, 0, nullptr); }, 5},
        {"Blur on a page without segments", [&] { return ZP_Blur(1, 0, &out); }, 7},
        {"FreeRectList page 0", [&] { return ZP_FreeRectList(0); }, 5},
        {"AutoEnhancePage no record", [&] { return ZP_AutoEnhancePage(nullptr, 0, 0, nullptr); },
         4},
        {"AutoEnhancePage size 24", [&] { return ZP_AutoEnhancePage(&enhance24, 1, 0, nullptr); },
         4},
        // The crop step of a page without segments is stepped over.
        {"AutoEnhancePage", [&] { return ZP_AutoEnhancePage(&enhance, 1, 0, nullptr); }, 0},
        {"AutoEnhanceSegment page first",
         [&] { return ZP_AutoEnhanceSegment(&enhance, 0, 1, nullptr); }, 4},
        {"AutoEnhanceSegment record before lookup",
         [&] { return ZP_AutoEnhanceSegment(nullptr, 2, 1, nullptr); }, 4},
        {"ColorCorrect profile first", [&] { return ZP_ColorCorrect(0, 0, &profile, nullptr); },
         4},
        {"ColorCorrect no profile", [&] { return ZP_ColorCorrect(1, 0, nullptr, nullptr); }, 4},
        {"ColorCorrect without segments",
         [&] { return ZP_ColorCorrect(1, 0, &profile, nullptr); }, 7},
        {"Resize width 0", [&] { return ZP_Resize(1, 0, 10, 0, nullptr); }, 4},
        {"Resize height 0 before lookup", [&] { return ZP_Resize(2, 10, 0, 0, nullptr); }, 4},
        {"Resize of no segments", [&] { return ZP_Resize(1, 10, 10, 0, nullptr); }, 7},
        {"DeleteSegment segment 1", [&] { return ZP_DeleteSegment(1, 1, nullptr); }, 4},
        {"DeleteSegment beyond the segments", [&] { return ZP_DeleteSegment(1, 2, nullptr); }, 4},
        {"GetScannerInfo no record", [&] { return ZP_GetScannerInfo(nullptr); }, 4},
        {"ScanToPage no record", [&] { return ZP_ScanToPage(nullptr, 0, &out); }, 4},
        {"Render profile size 20",
         [&] { return ZP_Render(win::HDC(), 1, 10, 10, 0, &profile20, nullptr); }, 4},
        {"Render no clip", [&] { return ZP_Render(win::HDC(), 1, 10, 10, 0, nullptr, nullptr); }, 4},
        {"PrintPage profile size 20",
         [&] {
             return ZP_PrintPage(win::HDC(), win::HDC(), 1, "", 100, nullptr, 0, 0, nullptr,
                                 &profile20);
         },
         4},
        // Records with a pointer are sizeof the record, here more than 24.
        {"GetFileInfo size 24", [&] { return ZP_GetFileInfo(1, &fileInfo24); }, 4},
        {"GetFileInfo of no file", [&] { return ZP_GetFileInfo(1, &fileInfo); }, 9},
        {"FileGetPageInfo of no file", [&] { return ZP_FileGetPageInfo(1, 1, &pageInfo); }, 9},
        {"FileReadPage no out", [&] { return ZP_FileReadPage(1, 1, nullptr); }, 4},
        {"ReadAnnotInfo page 0", [&] { return ZP_FileZWFReadAnnotInfo(1, 0, 1, &annot); }, 4},
        {"ReadAnnotInfo of no file", [&] { return ZP_FileZWFReadAnnotInfo(1, 1, 1, &annot); }, 9},
        {"ReadAnnot no buffer", [&] { return ZP_FileZWFReadAnnot(1, 1, 1, nullptr); }, 4},
        {"SaveAnnot data word 0", [&] { return ZP_FileZWFSaveAnnot(1, 1, &annot, data, 0); }, 4},
        {"SaveAnnot of no file", [&] { return ZP_FileZWFSaveAnnot(1, 1, &annot, data, 4); }, 9},
        {"DeleteAnnot annotation 0", [&] { return ZP_FileZWFDeleteAnnot(1, 1, 0); }, 4},
        {"CreateEmptyPage no out", [&] { return ZP_CreateEmptyPage(nullptr, 1, 1, 1, 1); }, 4},
        {"CopyPage no out", [&] { return ZP_CopyPage(1, nullptr); }, 4},
        {"CopyPage", [&] { return ZP_CopyPage(1, &out); }, 0},
        {"GetPageInfo unknown page first", [&] { return ZP_GetPageInfo(9, nullptr); }, 5},
        {"GetPageInfo no record", [&] { return ZP_GetPageInfo(1, nullptr); }, 4},
        {"GetSegmentInfo of none", [&] { return ZP_GetSegmentInfo(1, 1, &segInfo); }, 4},
        {"AssignProfile kind 2", [&] { return ZP_AssignProfile(1, &profileBc); }, 4},
        {"AssignProfile size 20", [&] { return ZP_AssignProfile(1, &profile20); }, 4},
        {"AssignProfile", [&] { return ZP_AssignProfile(1, &profile); }, 0},
        {"GetPageDIB width 0",
         [&] { return ZP_GetPageDIB(1, -1, 300, 300, 0, 10, nullptr, 0, nullptr, &dib); }, 4},
        {"GetPageDIB x dpi 0",
         [&] { return ZP_GetPageDIB(1, -1, 0, 300, 10, 10, nullptr, 0, nullptr, &dib); }, 4},
        {"GetPageDIB profile size 20",
         [&] { return ZP_GetPageDIB(1, -1, 300, 300, 10, 10, nullptr, 0, &profile20, &dib); }, 4},
        {"GetPageDIB unknown page before the sizes",
         [&] { return ZP_GetPageDIB(9, -1, 300, 300, 0, 10, nullptr, 0, nullptr, &dib); }, 5},
        {"GetPageDDB height negative",
         [&] {
             return ZP_GetPageDDB(1, win::HDC(), -1, 300, 300, 10, -1, nullptr, 0, nullptr, &dib);
         },
         4},
        {"GetSegmentDDB profile size 20",
         [&] {
             return ZP_GetSegmentDDB(1, win::HDC(), 1, 10, 10, nullptr, 0, &profile20, &dib);
         },
         4},
    };
    // The last error isn't preset here, as the table does it: the rows that succeed come straight
    // after rows that failed with 4, so their 0 shows that the old error was cleared.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        int32_t module;
        EXPECT_EQ(lastError(&module), c.result) << c.what;
        EXPECT_EQ(module, 0) << c.what;
    }
    // Page handles are given out in order: the fixture's page took 1, so its copy gets 2.
    EXPECT_EQ(out, 2);  // the copy
    // The first page and its copy. The refused ZP_CreateEmptyPage must not have left a page
    // behind.
    EXPECT_EQ(m->PageCount(), 2);
}

}  // namespace
