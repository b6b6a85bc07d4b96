// The PixTran back end over our PixTran library and SANE's test backend:
// the driver list, opening drivers, capabilities and choices, scans strip
// by strip, and the default driver.
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <unistd.h>
#include <win/folders.h>
#include <win/user.h>
#include <zscan/zscan.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pixtran_test.h"
#include "pxwdriver.h"
#include "scratch.h"
#include "twain_test.h"

PIXTRAN_TEST_SUPPRESSIONS

namespace {

namespace fs = std::filesystem;

TEST(PxwResolutions, ARangeKeepsDivisorsOf1200AndHundreds) {
    // From 50 to 600 by 50, 250 is dropped because 1200 / 250 is 4.8, while 500 stays as a
    // multiple of 100. In the second case 15 divides 1200 but is missing and 16 is there, so very
    // low values are left out as well.
    struct Case {
        // Each bound is a numerator and a denominator: {100, 2} means 50 dpi, and the step {50, 2}
        // means 25. The denominators must agree, or the list is empty.
        PIXFRACTION min, max, step;
        std::vector<int32_t> expected;
    } cases[] = {
        {{50, 1}, {600, 1}, {50, 1}, {50, 100, 150, 200, 300, 400, 500, 600}},
        {{1, 1}, {30, 1}, {1, 1}, {16, 20, 24, 25, 30}},
        {{100, 2}, {400, 2}, {50, 2}, {50, 75, 100, 150, 200}},  // rounded to whole dpi
        {{50, 1}, {600, 2}, {50, 1}, {}},                        // denominators differ
        {{50, 1}, {600, 1}, {0, 1}, {}},                         // no step
    };
    for (const Case& c : cases) EXPECT_EQ(PxwRangeResolutions(c.min, c.max, c.step), c.expected);
}

TEST(PxwHeight, Model3096Caps8BitHeights) {
    // The cut needs three things at once: 8 bits, a model text with 3096 anywhere in it, and one
    // of certain maximums. 4205 passes unchanged although the larger 5606 is cut, so the maximum
    // is matched exactly and not used as a limit. A null model is allowed and changes nothing.
    struct Case {
        int32_t maximum, bits;
        const char* model;
        int32_t expected;
    } cases[] = {
        {2803, 8, "ScanMaker 3096", 2390}, {3363, 8, "3096", 1990},  {4204, 8, "X3096Y", 1592},
        {5606, 8, "3096 Pro", 1192},       {4204, 1, "3096", 4204},  {4204, 8, "3095", 4204},
        {4205, 8, "3096", 4205},           {4204, 8, nullptr, 4204},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PxwHeightMaximum(c.maximum, c.bits, c.model), c.expected) << c.maximum;
}

TEST(PxwText, FormatsTakeOnlyTheirNumber) {
    EXPECT_EQ(PxwFormat("%d-bit Color", 24), "24-bit Color");
    // The format may come with other conversions in it. Only the number's own is replaced, and "%s
    // %n" is copied as plain text, so no argument that was never passed gets read.
    EXPECT_EQ(PxwFormat("%ld levels %s %n", 256), "256 levels %s %n");
    EXPECT_EQ(PxwFormat("Black & White", 2), "Black & White");
    // Ten pixels of 1 bit need 10 bits, rounded up to 2 bytes.
    EXPECT_EQ(PxwRowBytes(10, 1, 1, 1), 2u);
    // Ten pixels of three 8-bit samples are 30 bytes, padded here to 32.
    EXPECT_EQ(PxwRowBytes(10, 8, 3, 32), 32u);
}

// What SANE itself delivers for a device with these settings.
struct Picture {
    SANE_Parameters parameters{};
    // Rows lie one after another without extra padding, bytes_per_line each, so the whole can be
    // compared with a scan in one step.
    std::vector<uint8_t> bytes;
};

// Options are found by name because their numbers differ between SANE backends. A failed ASSERT
// leaves only this function; the caller goes on with its next setting.
void setOption(SANE_Handle h, const char* name, const void* value) {
    SANE_Int count = 0;
    // SANE's option 0 holds the number of options, itself included, which is why the search starts
    // at 1.
    ASSERT_EQ(sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr), SANE_STATUS_GOOD);
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        // Group headings among the descriptors may have no name, hence the null check before the
        // comparison.
        if (d != nullptr && d->name != nullptr && std::strcmp(d->name, name) == 0) {
            // sane_control_option takes one pointer type for reading and writing values, so the
            // const has to be cast away even when setting.
            ASSERT_EQ(
                sane_control_option(h, i, SANE_ACTION_SET_VALUE, const_cast<void*>(value), nullptr),
                SANE_STATUS_GOOD)
                << name;
            return;
        }
    }
    FAIL() << "no option " << name;
}

// This is the reference scan. It uses SANE directly on test:1 with the settings the module should
// choose for itself, so the module's rows can be checked against bytes that never passed through
// it.
Picture readDirectly(const char* mode, SANE_Int depth, double dpi, double widthMm, double heightMm,
                     const char* picture) {
    Picture out;
    SANE_Int version = 0;
    EXPECT_EQ(sane_init(&version, nullptr), SANE_STATUS_GOOD);
    SANE_Handle h = nullptr;
    EXPECT_EQ(sane_open("test:1", &h), SANE_STATUS_GOOD);
    char modeText[32] = {}, pictureText[32] = {};
    // The arrays start zeroed and strncpy is held one byte short, so the texts stay terminated
    // even when cut.
    std::strncpy(modeText, mode, sizeof modeText - 1);
    std::strncpy(pictureText, picture, sizeof pictureText - 1);
    // SANE passes these values as 16.16 fixed-point numbers, so 50 dpi becomes 50 x 65536 =
    // 3276800. The corners are in millimetres.
    const SANE_Fixed res = SANE_FIX(dpi), zero = 0, br = SANE_FIX(widthMm), bb = SANE_FIX(heightMm);
    setOption(h, SANE_NAME_SCAN_MODE, modeText);
    setOption(h, SANE_NAME_BIT_DEPTH, &depth);
    setOption(h, SANE_NAME_SCAN_RESOLUTION, &res);
    setOption(h, SANE_NAME_SCAN_TL_X, &zero);
    setOption(h, SANE_NAME_SCAN_TL_Y, &zero);
    setOption(h, SANE_NAME_SCAN_BR_X, &br);
    setOption(h, SANE_NAME_SCAN_BR_Y, &bb);
    setOption(h, "test-picture", pictureText);
    EXPECT_EQ(sane_start(h), SANE_STATUS_GOOD);
    // SANE guarantees exact parameters only after sane_start; before it they are an estimate.
    EXPECT_EQ(sane_get_parameters(h, &out.parameters), SANE_STATUS_GOOD);
    std::vector<uint8_t> chunk(4096);
    for (;;) {
        SANE_Int got = 0;
        const SANE_Status st =
            sane_read(h, chunk.data(), static_cast<SANE_Int>(chunk.size()), &got);
        // The normal way out is the end-of-file status, but an error ends the loop too and shows
        // only as missing bytes.
        if (st != SANE_STATUS_GOOD) break;
        // A read may return fewer bytes than asked for, so only the first got bytes count.
        out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    // SANE wants sane_cancel even after a picture read to its end. Closing and sane_exit follow,
    // so the module later starts SANE anew.
    sane_cancel(h);
    sane_close(h);
    sane_exit();
    return out;
}

// SANE's two test devices with resolutions 50 to 600 in steps of 50.
constexpr char kDevices[] =
    "number_of_devices 2\n"
    "resolution_min 50.0\nresolution_max 600.0\nresolution_quant 50.0\nresolution 100.0\n";

class Pxw : public twaintest::SessionTest {
  protected:
    // The device settings must be in place before anything starts SANE, so useSane comes ahead of
    // the first call that lists or opens. The 7 given to the instance is the user value that
    // progress() expects back.
    void SetUp() override {
        pixtrantest::holdTestBackend();
        SessionTest::SetUp();
        twaintest::useSane(kDevices);
        ASSERT_EQ(ZS_InitInstance(7, &id_), ZS_OK);
    }
    void TearDown() override {
        // Tests may leave a source open: ending the instance closes it, and that has to happen
        // before the base fixture takes its session down.
        EXPECT_EQ(ZS_EndInstance(id_), ZS_OK);
        SessionTest::TearDown();
    }
    void open(const char* name = "") {
        ASSERT_EQ(ZS_InitializeScanSource(id_, name, ZS_DRIVER_PIXTRAN, window_), ZS_OK);
    }
    // Gathers the list from the start and leaves the status that ended it in last, so a caller can
    // tell a full list from a refusal.
    std::vector<std::pair<std::string, std::string>> list(int* last) {
        std::vector<std::pair<std::string, std::string>> out;
        ZS_ENUMSTATE state = 0;
        char display[64], driver[64];
        for (;;) {
            *last = ZS_GetEachScannerDriverName(id_, ZS_DRIVER_PIXTRAN, display, driver,
                                                sizeof display, &state);
            // The size check stops an enumeration that never ends: with eleven entries held, the
            // next successful call breaks off and leaves ZS_OK in last, which the callers' checks
            // then reject.
            if (*last != ZS_OK || out.size() > 10) break;
            out.emplace_back(display, driver);
        }
        // State is back at 0 after the end and also after a refusal, so the same variable could
        // start a new list.
        EXPECT_EQ(state, 0u);
        return out;
    }
    static std::string pixtranFolder() {
        char folder[win::MAX_PATH];
        EXPECT_GT(win::GetWindowsDirectoryA(folder, sizeof folder), 0u);
        return std::string(folder) + "/PIXTRAN";
    }
    static std::string libraryEntry() {
        char folder[win::MAX_PATH];
        EXPECT_GT(win::GetSystemDirectoryA(folder, sizeof folder), 0u);
        return std::string(folder) + "/pixdfltn.dll";
    }
    // Gives settings BeginScan accepts for a colour type and resolution the device has. The
    // refused cases below each spoil one thing in it, which ties every refusal to a single cause.
    static ZS_SETUP_S setup(int32_t colortype, int32_t dpi, int32_t area) {
        ZS_SETUP_S s{};
        s.dwSize = sizeof s;
        s.colortype = colortype;
        s.resolution = dpi;
        s.brightnessSetting = 2;
        s.contrastSetting = 0;
        s.scanAreaIndex = area;
        s.feederMode = 0;
        return s;
    }

    uint32_t id_ = 0;
};

TEST_F(Pxw, TheDriverListSkipsTheLibraryAndF_FilesAndKeepsTheCurrentFolder) {
    // None of these files may add an entry: the expected list holds just the two SANE devices.
    for (const char* f : {"PIXDFLTN.PXN", "pixdfltn.pxn", "F_SCAN.PXN", "OTHER.PXN", "f_x.pxn"})
        kerneltest::writeFile(pixtranFolder() + "/" + f, "not a driver");
    // The current folder belongs to the whole process, so a listing that changed it and did not
    // return would shift relative paths elsewhere.
    const std::string before = fs::current_path();
    int last = 0;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"frontend-tester", "test:0"}, {"frontend-tester", "test:1"}};
    EXPECT_EQ(list(&last), expected);
    EXPECT_EQ(last, ZS_ENDOFDATA);
    EXPECT_EQ(fs::current_path().string(), before);
    EXPECT_EQ(list(&last), expected);  // and again from the start
    for (const char* f : {"PIXDFLTN.PXN", "pixdfltn.pxn", "F_SCAN.PXN", "OTHER.PXN", "f_x.pxn"})
        fs::remove(pixtranFolder() + "/" + f);

    // Names are cut to the buffer.
    ZS_ENUMSTATE state = 0;
    // Six bytes hold five characters and the terminator: "frontend-tester" becomes "front" and
    // "test:0" becomes "test:". One size argument covers both buffers.
    char display[6], driver[6];
    ASSERT_EQ(ZS_GetEachScannerDriverName(id_, ZS_DRIVER_PIXTRAN, display, driver, 6, &state),
              ZS_OK);
    EXPECT_STREQ(display, "front");
    EXPECT_STREQ(driver, "test:");
    open();
    // The list is halfway through when the source opens. The call is refused meanwhile, and works
    // again with the same state once the source is closed.
    EXPECT_EQ(ZS_GetEachScannerDriverName(id_, ZS_DRIVER_PIXTRAN, display, driver, 6, &state),
              ZS_ERR_ALREADYOPEN);
    EXPECT_EQ(ZS_DeInitializeScanSource(id_), ZS_OK);
    EXPECT_EQ(ZS_GetEachScannerDriverName(id_, ZS_DRIVER_PIXTRAN, display, driver, 6, &state),
              ZS_OK);
    // Runs the list to its end, where list() has shown the state to be 0 again.
    while (ZS_GetEachScannerDriverName(id_, ZS_DRIVER_PIXTRAN, display, driver, 6, &state) == 0) {
    }
}

TEST_F(Pxw, SourcesOpenByNameOrTheDefaultAndOnlyListedDevices) {
    struct Case {
        const char* name;
        int expected;
    } cases[] = {{"", ZS_OK},
                 {"test:1", ZS_OK},
                 {"OTHER", ZS_ERR_OPENFAILED},
                 {nullptr, ZS_ERR_OPENFAILED}};
    // A second open on the same instance would be refused, so each success is closed before the
    // next name. An empty name means the default, but a null one is an error.
    for (const Case& c : cases) {
        EXPECT_EQ(ZS_InitializeScanSource(id_, c.name, ZS_DRIVER_PIXTRAN, window_), c.expected)
            << (c.name ? c.name : "null");
        if (c.expected == ZS_OK) {
            EXPECT_EQ(ZS_DeInitializeScanSource(id_), ZS_OK);
        }
    }
    // The two failed opens at the end must not have left a source behind.
    EXPECT_EQ(ZS_DeInitializeScanSource(id_), ZS_ERR_NOSOURCE);

    // Without the interface library nothing opens or lists.
    const std::string entry = libraryEntry();
    // The link's target is kept so that the entry can be put back as it was. The checks in between
    // are EXPECTs, which don't leave the function, so the last line is reached even when one
    // fails.
    const fs::path target = fs::read_symlink(entry);
    fs::remove(entry);
    // A missing library has its own status, distinct from ZS_ERR_OPENFAILED for an unknown driver
    // name.
    EXPECT_EQ(ZS_InitializeScanSource(id_, "", ZS_DRIVER_PIXTRAN, window_), ZS_ERR_NODRIVERS);
    int last = 0;
    EXPECT_TRUE(list(&last).empty());
    EXPECT_EQ(last, ZS_ERR_NODRIVERS);
    char name[ZS_TEXT_MAX];
    EXPECT_EQ(ZS_GetDefaultScanner(id_, ZS_DRIVER_PIXTRAN, name, window_), ZS_ERR_NODRIVERS);
    fs::create_symlink(target, entry);
}

TEST_F(Pxw, CapabilitiesChoicesAndValidity) {
    open("test:0");
    ZS_CAPINFO_S cap{};
    cap.dwSize = sizeof cap;
    ASSERT_EQ(ZS_GetScannerCapInfo(id_, &cap), ZS_OK);
    EXPECT_EQ(cap.maxColortype, 3);
    EXPECT_EQ(cap.physicalWidth, 787);  // 200 mm at 100 dpi
    EXPECT_EQ(cap.physicalHeight, 787);
    EXPECT_EQ(cap.minResolution, 50);
    EXPECT_EQ(cap.maxResolution, 600);
    EXPECT_EQ(cap.resolutionStep, 50);
    EXPECT_EQ(cap.maxBrightness, 0);
    EXPECT_EQ(cap.autoBrightness, 0);
    EXPECT_EQ(cap.minContrast, 0);
    EXPECT_EQ(cap.maxContrast, 0);
    EXPECT_EQ(cap.hasFeeder, 1);
    EXPECT_EQ(cap.hasFlatbed, 1);

    // Reads a whole choice list the way a caller does, count first and then by index. The start
    // value of -1 makes the loop do nothing if the count is not written.
    auto choices = [&](int32_t kind) {
        std::vector<std::pair<std::string, int>> out;
        int32_t count = -1;
        EXPECT_EQ(ZS_GetChoiceCount(id_, kind, &count), ZS_OK);
        for (int32_t i = 0; i < count; ++i) {
            char text[ZS_TEXT_MAX] = {};
            uint16_t value = 0;
            EXPECT_EQ(ZS_GetChoiceString(id_, kind, i, text, &value), ZS_OK);
            out.emplace_back(text, value);
        }
        uint16_t value = 0;
        // The index equal to the count is one past the last and must be refused, even though no
        // text buffer is given.
        EXPECT_EQ(ZS_GetChoiceString(id_, kind, count, nullptr, &value), ZS_BADPARAMETER);
        return out;
    };
    const std::vector<std::pair<std::string, int>> dpi = {{"50", 50},   {"100", 100}, {"150", 150},
                                                          {"200", 200}, {"300", 300}, {"400", 400},
                                                          {"500", 500}, {"600", 600}};
    EXPECT_EQ(choices(ZS_DPI), dpi);
    // The numbers are the module's colour types, not positions in the list: 1, the 4-bit grey this
    // device lacks, is missing, so index 1 carries value 2.
    const std::vector<std::pair<std::string, int>> modes = {
        {"Black & White", 0}, {"256 Shades of Gray", 2}, {"24-bit Color", 3}};
    EXPECT_EQ(choices(ZS_COLORTYPE), modes);
    // 202 mm each way at 100 dpi: only B6 fits.
    const std::vector<std::pair<std::string, int>> pages = {{"B6 - 125 x 176 mm", 7}};
    EXPECT_EQ(choices(ZS_PAGESIZE), pages);
    EXPECT_EQ(ZS_SetScanRefresh(id_, ZS_DPI, 50), ZS_OK);  // 393 pixels give 202 mm again
    EXPECT_EQ(choices(ZS_PAGESIZE), pages);
    // Refused because the device has no colour type 1. The next line is refused for its kind: a
    // refresh is accepted for the resolution above but not for a page size.
    EXPECT_EQ(ZS_SetScanRefresh(id_, ZS_COLORTYPE, 1), ZS_BADPARAMETER);
    EXPECT_EQ(ZS_SetScanRefresh(id_, ZS_PAGESIZE, 1), ZS_BADPARAMETER);

    // The calls run while the array is being built, in the order written, and the answers are
    // compared afterwards. 250 dpi is valid though the choices leave it out: it lies on the
    // device's steps of 50, while 275 does not and 650 is beyond the maximum.
    struct Query {
        const char* what;
        int answer, expected;
    } queries[] = {
        {"dpi 250", ZS_IsValidResolution(id_, 250), 1},
        {"dpi 275", ZS_IsValidResolution(id_, 275), 0},
        {"dpi 650", ZS_IsValidResolution(id_, 650), 0},
        {"colour 1", ZS_IsValidColorType(id_, 1), 0},
        {"colour 2", ZS_IsValidColorType(id_, 2), 1},
        {"scan type 1", ZS_IsValidScanType(id_, 1), 1},
        {"scan type 2", ZS_IsValidScanType(id_, 2), 0},
        {"automatic brightness", ZS_IsValidBrightness(id_, 0, 0), 0},
        {"brightness left", ZS_IsValidBrightness(id_, 2, 99), 1},
        {"contrast 0", ZS_IsValidContrast(id_, 1, 0), 1},
        {"contrast 5", ZS_IsValidContrast(id_, 1, 5), 0},
        {"two passes", ZS_CanTwoPassScan(id_), 1},
        {"sheet", ZS_HasSheetInADF(id_), 0},
    };
    for (const Query& q : queries) EXPECT_EQ(q.answer, q.expected) << q.what;

    // The identification must fit with its terminator.
    char id[64];
    uint32_t length = 0;
    // The text has 22 characters, so 23 bytes are just enough; the length reported leaves the
    // terminator out.
    EXPECT_EQ(ZS_GetScannerID(id_, id, 23, &length), 1);
    EXPECT_STREQ(id, "Noname frontend-tester");
    EXPECT_EQ(length, 22u);
    // The filling makes a write by the refused call visible at the first byte.
    std::memset(id, 'x', sizeof id);
    EXPECT_EQ(ZS_GetScannerID(id_, id, 22, &length), 0);
    EXPECT_EQ(id[0], 'x');
}

// Pairs a colour type of the module with the SANE mode and depth that should give the same bytes.
struct ScanCase {
    const char* name;
    int32_t colortype;
    const char* mode;
    SANE_Int depth;
    const char* picture;
    uint32_t scanFlags;
    uint32_t extraStride;  // caller's stride beyond the source's
};

class PxwScan : public Pxw, public ::testing::WithParamInterface<ScanCase> {};

// The progress function is a plain function pointer and can't carry state, so the counts are
// globals that the test resets before each scan. Starting at -1 lets a first report of 0 percent
// pass.
int g_progressCalls = 0;
int32_t g_lastPercent = -1;
// Percentages may repeat but not fall, and 100 is not reported. The return value 1 lets the scan
// go on; 0 would stop it.
int progress(uint32_t user, int32_t percent) {
    EXPECT_EQ(user, 7u);
    EXPECT_GE(percent, g_lastPercent);
    EXPECT_LT(percent, 100);
    g_lastPercent = percent;
    ++g_progressCalls;
    return 1;
}

TEST_P(PxwScan, DeliversThePicturesBytesStripByStrip) {
    const ScanCase& c = GetParam();
    // B6 at 50 dpi: 125 mm by 176 mm.
    const Picture expected = readDirectly(c.mode, c.depth, 50, 125, 176, c.picture);
    // Without this check an empty reference could equal an empty scan, and the comparison below
    // would prove nothing.
    ASSERT_FALSE(expected.bytes.empty());
    // The module's setup has no field for the test picture, so it is chosen through the device
    // settings, and this must be done before the source opens.
    twaintest::useSane(kDevices + std::string("test-picture \"") + c.picture + "\"\n");
    open("test:0");
    // 7 is the value the page-size choices give for B6, the one page that fits the device.
    ZS_SETUP_S s = setup(c.colortype, 50, 6 + 1);
    s.progressFunc = progress;
    g_progressCalls = 0;
    g_lastPercent = -1;
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    ASSERT_EQ(ZS_BeginScan(id_, &s, &info), ZS_OK);
    // BeginScan writes the area it really uses back into the caller's setup, in pixels, and it
    // must agree with SANE's own figures.
    EXPECT_EQ(s.scanArea.left, 0);
    EXPECT_EQ(s.scanArea.right, expected.parameters.pixels_per_line);
    EXPECT_EQ(s.scanArea.bottom, expected.parameters.lines);
    EXPECT_EQ(info.totalRows, static_cast<uint32_t>(expected.parameters.lines));
    EXPECT_EQ(info.sourceBytesPerRow, static_cast<uint32_t>(expected.parameters.bytes_per_line));
    EXPECT_EQ(info.bytesPerRow, info.sourceBytesPerRow);
    EXPECT_EQ(info.planarConfig, 1u);
    EXPECT_EQ(info.scanFlags, c.scanFlags);
    EXPECT_EQ(info.maxStripBytes, 32766u);

    const uint32_t source = info.sourceBytesPerRow;
    // The caller may widen the stride after BeginScan. The grey case adds 4 bytes, so each row
    // must start at a multiple of the new stride and not right behind the one before.
    info.bytesPerRow = source + c.extraStride;
    // Seven rows at a time: at roughly 246 pixels a row even colour needs only about 5 KB, far
    // below maxStripBytes, and the last strip can come out shorter.
    std::vector<uint8_t> strip(size_t{info.bytesPerRow} * 7);
    std::vector<uint8_t> got;
    int rc = ZS_OK;
    int strips = 0;
    // The bound on strips ends the test if the module never reports the end.
    while (rc == ZS_OK && strips < 10000) {
        const uint32_t before = info.rowsScanned;
        rc = ZS_ScanOneStrip(id_, &info, strip.data(), static_cast<uint32_t>(strip.size()));
        ASSERT_TRUE(rc == ZS_OK || rc == ZS_ENDOFDATA) << rc;
        // rowsScanned counts over the whole scan, so the rows of this strip are the difference.
        // Only the source bytes of each row are kept; the stride's extra bytes have no defined
        // content to compare.
        for (uint32_t r = 0; r < info.rowsScanned - before; ++r) {
            const uint8_t* row = strip.data() + size_t{r} * info.bytesPerRow;
            got.insert(got.end(), row, row + source);
        }
        ++strips;
    }
    EXPECT_EQ(rc, ZS_ENDOFDATA);
    EXPECT_EQ(info.rowsScanned, info.totalRows);
    EXPECT_EQ(got.size(), expected.bytes.size());
    EXPECT_TRUE(got == expected.bytes);
    EXPECT_EQ(g_progressCalls, strips - 1);  // the read past the end asks nothing
    EXPECT_EQ(ZS_EndScan(id_, &info), ZS_OK);
    // The first call ended the run, so the second has nothing to end.
    EXPECT_EQ(ZS_EndScan(id_, &info), ZS_SEQUENCEERROR);
}

INSTANTIATE_TEST_SUITE_P(Modes, PxwScan,
                         ::testing::Values(ScanCase{"BlackAndWhite", 0, "Gray", 1, "Grid", 1, 0},
                                           ScanCase{"Grey", 2, "Gray", 8, "Grid", 0, 4},
                                           ScanCase{"Colour", 3, "Color", 8, "Color pattern", 0,
                                                    0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pxw, StripSizesOrderAndRefusedSettings) {
    // The back end is used directly, without an instance, because LastStatus() is not among the
    // module's exports.
    CPxwDriver driver;
    ASSERT_EQ(driver.Initialize("test:0"), ZS_OK);
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    std::vector<uint8_t> buffer(40000);
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), 40000), ZS_SEQUENCEERROR);

    struct Refused {
        const char* what;
        ZS_SETUP_S setup;
        int expected;
    } refused[] = {
        {"4-bit grey", setup(1, 100, 1), ZS_BADPARAMETER},
        {"colour type 5", setup(5, 100, 1), ZS_BADPARAMETER},
        {"dpi 0", setup(2, 0, 1), ZS_BADPARAMETER},
        {"automatic brightness",
         [] {
             auto s = setup(2, 100, 1);
             s.brightnessSetting = 0;
             return s;
         }(),
         ZS_BADPARAMETER},
        {"contrast 5",
         [] {
             auto s = setup(2, 100, 1);
             s.contrastSetting = 1;
             s.contrastValue = 5;
             return s;
         }(),
         ZS_BADPARAMETER},
        {"scan type 2",
         [] {
             auto s = setup(2, 100, 1);
             s.feederMode = 2;
             return s;
         }(),
         ZS_BADPARAMETER},
    };
    // None of the refusals may leave a run behind, or the valid BeginScan below would answer
    // ZS_SEQUENCEERROR.
    for (Refused& r : refused) EXPECT_EQ(driver.BeginScan(&r.setup, &info), r.expected) << r.what;

    // A custom area: the corner and the size as asked, at step 1.
    ZS_SETUP_S s = setup(2, 100, ZS_CUSTOM_AREA);
    // At 100 dpi the area is 200 pixels wide and 100 high. The height, 25.4 mm, is taken as 25 mm,
    // and 25 x 100 / 25.4 = 98.4 gives the 98 rows. Grey takes one byte a pixel, hence 200 bytes a
    // row.
    s.scanArea = win::RECT{40, 0, 240, 100};
    ASSERT_EQ(driver.BeginScan(&s, &info), ZS_OK);
    EXPECT_EQ(info.totalRows, 98u);  // 25 mm
    EXPECT_EQ(info.sourceBytesPerRow, 200u);
    // The refused second start does not disturb the run, which delivers its rows below.
    EXPECT_EQ(driver.BeginScan(&s, &info), ZS_SEQUENCEERROR);
    // 40000 bytes exceed the 32766 allowed in a strip. Besides the plain ZS_BADPARAMETER, the
    // driver keeps its own status and a text that GetLastError hands out.
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), 40000), ZS_BADPARAMETER);
    EXPECT_EQ(driver.LastStatus(), -4501);
    char text[ZS_ERRORTEXT_MAX];
    EXPECT_EQ(driver.GetLastError(text), ZS_OK);
    EXPECT_STREQ(text, "Bad strip size");
    // The other limit: a strip must hold at least one whole row, so 199 bytes are refused.
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), info.sourceBytesPerRow - 1),
              ZS_BADPARAMETER);
    // 32766 / 200 leaves room for 163 rows, so the 98 come in a single strip and the next call
    // finds the end.
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), 32766), ZS_OK);
    EXPECT_EQ(info.rowsScanned, 98u);
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), 32766), ZS_ENDOFDATA);
    EXPECT_EQ(driver.EndScan(&info), ZS_OK);
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), 32766), ZS_SEQUENCEERROR);

    // A stop from the progress function: 7, and no rows; the next strip
    // goes on.
    static int calls;
    // The lambda below must convert to a plain function pointer and so can't capture; that is why
    // calls is static and is reset here.
    calls = 0;
    // Only the first call answers 0. The cancelled strip does not lose its rows: the next call
    // delivers the full 98.
    s.progressFunc = [](uint32_t, int32_t) { return calls++ == 0 ? 0 : 1; };
    ASSERT_EQ(driver.BeginScan(&s, &info), ZS_OK);
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), 32766), ZS_ERR_CANCELLED);
    EXPECT_EQ(info.rowsScanned, 0u);
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), 32766), ZS_OK);
    EXPECT_EQ(info.rowsScanned, 98u);
    EXPECT_EQ(driver.ScanOneStrip(&info, buffer.data(), 32766), ZS_ENDOFDATA);
    // Closing ends the run. (Runs are read to their end: SANE's test backend
    // stops its producing thread at any point, which can leave the
    // sanitizer's allocator locked.)
    EXPECT_EQ(driver.DeInitialize(), ZS_OK);
    // Closing twice is an error in the order of calls and leaves a status of its own.
    EXPECT_EQ(driver.DeInitialize(), ZS_SEQUENCEERROR);
    EXPECT_EQ(driver.LastStatus(), -4400);
}

TEST_F(Pxw, TheDefaultDriverAndConfiguration) {
    char name[ZS_TEXT_MAX];
    EXPECT_EQ(ZS_GetDefaultScanner(id_, ZS_DRIVER_PIXTRAN, name, window_), ZS_OK);
    EXPECT_STREQ(name, "test:0");
    const std::string config = kerneltest::inScratch("config");
    fs::create_directories(config + "/quorvane");
    kerneltest::writeFile(config + "/quorvane/pixtran.ini", "[Drivers]\nDefault=test:1\n");
    // The same instance now gives test:1, so the default is read at the call and not remembered
    // from the one before.
    EXPECT_EQ(ZS_GetDefaultScanner(id_, ZS_DRIVER_PIXTRAN, name, window_), ZS_OK);
    EXPECT_STREQ(name, "test:1");
    // Removed before the remaining steps, so that the default set by this file doesn't reach them.
    fs::remove(config + "/quorvane/pixtran.ini");
    // Choosing a default needs a window: the null handle fails, and the same call with a real one
    // succeeds.
    EXPECT_EQ(ZS_SetDefaultScanner(id_, ZS_DRIVER_PIXTRAN, win::HWND()), ZS_ERR_DRIVER);
    EXPECT_EQ(ZS_SetDefaultScanner(id_, ZS_DRIVER_PIXTRAN, window_), ZS_OK);
    // Configuration needs an open PixTran source; our drivers have no dialog.
    EXPECT_EQ(ZS_DrvConfigure(id_, ZS_DRIVER_PIXTRAN, "test:0", window_), ZS_ERR_OPENFAILED);
    open();
    EXPECT_EQ(ZS_DrvConfigure(id_, ZS_DRIVER_PIXTRAN, "test:0", window_), ZS_ERR_CONFIGURE);
    // A name other than a listed driver's fails to open, even with a source open, and does not get
    // as far as the missing dialog. The source stays open for TearDown to close.
    EXPECT_EQ(ZS_DrvConfigure(id_, ZS_DRIVER_PIXTRAN, "OTHER", window_), ZS_ERR_OPENFAILED);
}

}  // namespace
