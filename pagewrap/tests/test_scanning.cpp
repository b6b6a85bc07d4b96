// The scanning exports over the real page API and SANE's test backend (a
// private configuration): sources listed, opened, asked and closed, pages
// scanned into a preview, refused settings that scan nothing, and a Cancel
// of the progress window that stops a scan.
#include <gtest/gtest.h>
#include <pagewrap/korvanta.h>
#include <zpage/zpage.h>

#include <cstring>
#include <string>
#include <vector>

#include "progress_window.h"
#include "twain_test.h"

namespace {

// SANE's test device: grey, 80 x 100 mm.
std::string saneConf() {
    // Two devices are configured, so the sources are test:0 and test:1. The 1200 maximum and the
    // 80 mm width come back in the checks on maxResolution and on the scanned width.
    return "number_of_devices 2\nmode Gray\ndepth 8\nhand-scanner false\nthree-pass false\n"
           "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\nresolution 50.0\n"
           "test-picture \"Color pattern\"\nread-limit false\nread-delay false\n"
           "fuzzy-parameters false\nnon-blocking false\nselect-fd false\n"
           "enable-test-options false\ngeometry_min 0.0\ngeometry_max 200.0\n"
           "geometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
}

// Scan settings as the scan dialog fills them: 8-bit grey at 150 dpi, the
// scanner's own brightness and contrast, the flatbed, the automatic size.
TyScanSettings greyAt150() {
    // Fields not named below stay zero. The refusal cases start from these accepted values and
    // alter one field at a time.
    TyScanSettings s{};
    s.size = 0x5A5A5A5A;
    s.colourType = 2;
    s.resolution = 150;
    s.brightnessSetting = 3;
    s.contrastSetting = 3;
    s.scanAreaIndex = 99;
    s.feederMode = 2;
    return s;
}

// Reads segment 1 of the page. A failed call is reported but does not end the test, and the caller
// then compares against a zeroed record.
TySegmentInfo segmentOf(int32_t page) {
    TySegmentInfo info{};
    EXPECT_EQ(GetSegmentInfo(page, 1, &info), 0);
    return info;
}

int32_t segmentCount(int32_t page) {
    // Starting at -1 keeps a call that writes nothing from passing as an empty page.
    int32_t count = -1;
    EXPECT_EQ(GetNumberOfSegments(page, &count), 0);
    return count;
}

class WrapperScanning : public twaintest::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The configuration has to be in place before the library starts and looks for sources.
        twaintest::useSane(saneConf());
        ASSERT_EQ(InitInstance(), 0);
        VBSetProgressForm(-1);
        VBSetProgressCancel(0);
    }
    void TearDown() override {
        // The result is not checked, because a test may have opened no source at all, as the
        // listing test does.
        DeInitializeScanSource();
        EXPECT_EQ(EndInstance(), 0);
        SessionTest::TearDown();
    }
};

TEST_F(WrapperScanning, TheSourcesAreListedUntilTheEnd) {
    char name[128], display[128];
    uintptr_t enumeration = 0;
    std::vector<std::string> names;
    int32_t result = 0;
    // The state in enumeration carries the position from call to call and must start at zero. The
    // limit of five names ends a listing that never finishes; result is then still 0 and the check
    // for 8 fails.
    while ((result = GetEachScannerDriverName(name, display, 1, window_, &enumeration)) == 0 &&
           names.size() < 5)
        names.emplace_back(name);
    EXPECT_EQ(result, 8);
    EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1"}));
    // The state goes back to zero so that the refusal comes from driver type 2 and not from the
    // finished listing.
    enumeration = 0;
    EXPECT_EQ(GetEachScannerDriverName(name, display, 2, window_, &enumeration), -999);
}

TEST_F(WrapperScanning, AnOpenSourceAnswersItsCapabilitiesAndChoices) {
    ASSERT_EQ(InitializeScanSource("test:0", 1, window_), 0);
    TyScannerInfo info;
    // The two records start from different bytes, 0xA7 here and zero in direct, so a byte the
    // export leaves unwritten shows up in the memcmp.
    std::memset(&info, 0xA7, sizeof info);
    ASSERT_EQ(GetScannerInfo(&info), 0);
    EXPECT_EQ(info.size, 60);
    ZP_SCANNERINFO_S direct{};
    // The direct call gets its size from the caller, while the export is handed a record full of
    // 0xA7 and must still give back 60.
    direct.size = int32_t(sizeof direct);
    ASSERT_EQ(ZP_GetScannerInfo(&direct), 0);
    EXPECT_EQ(std::memcmp(&info, &direct, sizeof info), 0) << "the source's capabilities";
    EXPECT_EQ(info.maxResolution, 1200);

    for (int32_t kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        // The different starting values keep two calls that write nothing from looking equal.
        int32_t count = -1, directCount = -2;
        ASSERT_EQ(GetScannerChoiceCount(kind, &count), 0);
        ASSERT_EQ(ZP_GetScannerChoiceCount(kind, &directCount), 0);
        EXPECT_EQ(count, directCount);
        EXPECT_GT(count, 0);
        for (int32_t i = 0; i < count; ++i) {
            char text[64] = {}, directText[64] = {};
            // The export returns 32 bits where the API gives 16. With the upper half preset,
            // storing only the low half of 150 would leave 0x7FFF0096 and fail the comparison.
            int32_t value = 0x7FFF0000;
            int16_t directValue = 0;
            ASSERT_EQ(GetScannerChoiceString(kind, i, text, &value), 0);
            ASSERT_EQ(ZP_GetScannerChoiceString(kind, i, directText, &directValue), 0);
            EXPECT_STREQ(text, directText);
            EXPECT_EQ(value, directValue);
        }
    }
    int32_t count = 0;
    EXPECT_EQ(GetScannerChoiceCount(3, &count), -999);
    char text[64];
    EXPECT_EQ(GetScannerChoiceString(3, 0, text, &count), -999);

    EXPECT_EQ(SetScanRefresh(2, 2), 0);
    EXPECT_EQ(SetScanRefresh(1, 2), -999);

    // Either answer will do; the check is only that the result is a plain 0 or 1.
    const int32_t waiting = IsSheetWaiting();
    EXPECT_TRUE(waiting == 0 || waiting == 1);
    win::MSG other{};
    other.hwnd = window_;
    other.message = 0x0400;
    const int32_t taken = ProcessScannerMessage(&other);
    EXPECT_TRUE(taken == 0 || taken == 1);

    EXPECT_EQ(DeInitializeScanSource(), 0);
    // Closed: the scanning module's failures, so the refresh reached it.
    EXPECT_EQ(GetScannerInfo(&info), 2);
    EXPECT_EQ(SetScanRefresh(2, 2), 2);
    // A second source can be opened after the first is closed. It stays open for TearDown to
    // close.
    EXPECT_EQ(InitializeScanSource("test:1", 1, window_), 0);
}

TEST_F(WrapperScanning, AnAutomaticScanGoesIntoAPreviewAndANewPage) {
    ASSERT_EQ(InitializeScanSource("test:0", 1, window_), 0);
    int32_t preview = 0;
    ASSERT_EQ(CreateAutoScanThumbnailPage(3, 200, 260, &preview), 0);
    ASSERT_NE(preview, 0);
    EXPECT_EQ(segmentCount(preview), 1);
    const TySegmentInfo p = segmentOf(preview);
    // Colour type 3 was asked for and the page reports image type 5, so the two numberings differ
    // here.
    EXPECT_EQ(p.imageType, 5);
    EXPECT_EQ(p.xDpi, 100);
    EXPECT_EQ(p.width, 200);
    EXPECT_EQ(p.height, 260);

    const TyScanSettings settings = greyAt150();
    const TyEnhance enhance{0, 300, 300, 150, 150, 0};
    const TyEnhanceOptions options{};
    int32_t page = 0;
    ASSERT_EQ(AutoScanToPage(&settings, &enhance, &options, 0, preview, &page), 0);
    ASSERT_NE(page, 0);
    EXPECT_NE(page, preview);
    EXPECT_EQ(segmentCount(page), 1);
    const TySegmentInfo s = segmentOf(page);
    EXPECT_EQ(s.imageType, 2);
    EXPECT_EQ(s.xDpi, 150);
    EXPECT_EQ(s.yDpi, 150);
    // 80 / 25.4 * 150 is 472.4, and the tolerance of 1 allows for rounding either way.
    EXPECT_NEAR(s.width, 472, 1);  // 80 mm
    EXPECT_EQ(DeletePage(&page), 0);
    EXPECT_EQ(DeletePage(&preview), 0);
}

TEST_F(WrapperScanning, RefusedValuesScanNothing) {
    ASSERT_EQ(InitializeScanSource("test:0", 1, window_), 0);
    // The marker's handle is the reference point for the check at the end that no page was
    // created.
    int32_t marker = 0;
    ASSERT_EQ(CreateEmptyPage(&marker, 10, 10, 100, 100), 0);
    const TyEnhance enhance{};
    const TyEnhanceOptions options{};
    const std::pair<const char*, void (*)(TyScanSettings&)> cases[] = {
        {"feeder 1", [](TyScanSettings& s) { s.feederMode = 1; }},
        {"brightness 4", [](TyScanSettings& s) { s.brightnessSetting = 4; }},
        {"contrast 4", [](TyScanSettings& s) { s.contrastSetting = 4; }},
    };
    // Each case changes a fresh copy of the settings, so an earlier change cannot cause a later
    // refusal.
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        TyScanSettings s = greyAt150();
        change(s);
        // A refused call must leave the caller's handle alone, and -5 would show even a write of
        // zero.
        int32_t page = -5;
        EXPECT_EQ(ScanToPage(&s, 0, &page), -999);
        EXPECT_EQ(AutoScanToPage(&s, &enhance, &options, 0, 0, &page), -999);
        EXPECT_EQ(page, -5);
    }
    const TyScanSettings s = greyAt150();
    int32_t page = -5;
    // The settings are valid this time, so the refusal comes from the 2 in the fourth argument,
    // where the successful scan passes 0.
    EXPECT_EQ(AutoScanToPage(&s, &enhance, &options, 2, 0, &page), -999);
    EXPECT_EQ(page, -5);
    // No page was made: the next handle follows the marker's.
    int32_t next = 0;
    ASSERT_EQ(CreateEmptyPage(&next, 10, 10, 100, 100), 0);
    // Handles are numbered in sequence, so a page left behind by a refused scan would already have
    // taken marker + 1.
    EXPECT_EQ(next, marker + 1);
    EXPECT_EQ(DeletePage(&next), 0);
    EXPECT_EQ(DeletePage(&marker), 0);
}

TEST_F(WrapperScanning, ACancelOfTheProgressWindowStopsTheScan) {
    korvantatest::ProgressWindow window;
    window.registerWith(-1);
    ASSERT_EQ(InitializeScanSource("test:0", 1, window_), 0);
    const TyScanSettings settings = greyAt150();
    // The click is posted first because ScanToPage returns only when the scan is over, leaving
    // this thread no later moment to post it.
    window.postClick();
    int32_t page = 0;
    // A cancelled scan returns 3, distinct from the -999 of refused settings, and leaves the page
    // handle at zero.
    EXPECT_EQ(ScanToPage(&settings, 0, &page), 3);
    EXPECT_EQ(window.clicks(), 1);
    EXPECT_EQ(page, 0);
    EXPECT_FALSE(window.taskTexts().empty());
    EXPECT_EQ(window.taskTexts().front(), "130");
    window.drop();
}

}  // namespace
