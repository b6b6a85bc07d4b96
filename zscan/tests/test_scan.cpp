// Scans through the exports of a copy of the module (with hints of the
// test's own beside it) over SANE's test backend, compared with the test
// picture read from SANE directly; and the capabilities and choices the
// test device offers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <win/user.h>
#include <zscan/zscan.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scratch.h"
#include "twain_test.h"

namespace {

namespace fs = std::filesystem;

// The list of exports the tests call, expanded once to declare the pointers and once to look them
// up. A new export needs one entry here, and the two uses cannot drift apart.
#define SCAN_EXPORTS(X)                                                                       \
    X(ZS_InitInstance)                                                                        \
    X(ZS_EndInstance)                                                                         \
    X(ZS_InitializeScanSource)                                                                \
    X(ZS_GetScannerCapInfo)                                                                   \
    X(ZS_GetChoiceCount)                                                                      \
    X(ZS_GetChoiceString)                                                                     \
    X(ZS_SetScanRefresh)                                                                      \
    X(ZS_BeginScan) X(ZS_ScanOneStrip) X(ZS_EndScan) X(ZS_IsValidResolution)                  \
        X(ZS_IsValidColorType) X(ZS_IsValidScanType) X(ZS_HasSheetInADF) X(ZS_CanTwoPassScan) \
            X(ZS_IsValidBrightness) X(ZS_GetScannerID)

struct Module {
// The type comes from the declaration in zscan.h, so a pointer cannot disagree with its function.
// The leading :: is needed because the member bears the same name as the function.
#define DECLARE(name) decltype(&::name) name = nullptr;
    SCAN_EXPORTS(DECLARE)
#undef DECLARE
    std::string folder;
};

// The test device's settings (its test.conf): the standard ones, a test
// picture with rows that differ, and the lines given.
std::string testConf(const std::string& extra) {
    // The extra lines go last so that they win over the standard ones: "mode Color" there replaces
    // "mode Gray" here. The default area of 80 by 100 mm at 50 dpi is 157 by 196 pixels, and the
    // bed measures 200 mm both ways.
    return "number_of_devices 2\nmode Gray\ndepth 8\nhand-scanner false\nthree-pass false\n"
           "three-pass-order RGB\nresolution_min 1.0\nresolution_max 1200.0\n"
           "resolution_quant 1.0\nresolution 50.0\ntest-picture \"Color pattern\"\n"
           "invert-endianess false\nread-limit false\nread-limit-size 1\nread-delay false\n"
           "read-delay-duration 1000\nread-status-code \"Default\"\nfuzzy-parameters false\n"
           "ppl-loss 0\nnon-blocking false\nselect-fd false\nenable-test-options false\n"
           "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\n"
           "br_x 80.0\nbr_y 100.0\n" +
           extra;
}

// The frames of one scan of test:0 as SANE delivers them by its settings.
struct Picture {
    std::vector<std::vector<uint8_t>> frames;
    // Runs parallel to frames: formats[i] tells which colour frames[i] holds.
    std::vector<SANE_Frame> formats;
    // Overwritten for each frame, so it describes the last one read.
    SANE_Parameters params{};
};

// Produces the reference picture with no help from the module. It runs its own sane_init to
// sane_exit, and its caller uses it after configure, which sets the device up, and before open, so
// that the two uses of SANE do not overlap.
Picture readDirectly() {
    Picture p;
    SANE_Int version = 0;
    EXPECT_EQ(sane_init(&version, nullptr), SANE_STATUS_GOOD);
    SANE_Handle h = nullptr;
    EXPECT_EQ(sane_open("test:0", &h), SANE_STATUS_GOOD);
    // A three-pass scan needs a sane_start for each colour, hence up to three rounds. A grey or
    // one-pass colour picture leaves after the first, when last_frame is set. If the first start
    // fails, frames stays empty, which the caller checks.
    for (int frame = 0; frame < 3 && h != nullptr; ++frame) {
        if (sane_start(h) != SANE_STATUS_GOOD) break;
        // SANE guarantees exact parameters only once the scan has started, so they are read after
        // sane_start.
        sane_get_parameters(h, &p.params);
        p.formats.push_back(p.params.format);
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        SANE_Int n = 0;
        // sane_read may deliver fewer bytes than asked, so only n bytes are kept. The loop ends at
        // any status other than good, which is end of file in a normal scan.
        while (sane_read(h, chunk, sizeof chunk, &n) == SANE_STATUS_GOOD) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        p.frames.push_back(std::move(bytes));
        if (p.params.last_frame) break;
    }
    if (h != nullptr) {
        // SANE wants sane_cancel after the last frame too, not just to break off a scan.
        sane_cancel(h);
        sane_close(h);
    }
    sane_exit();
    return p;
}

class Scan : public twaintest::SessionTest {
  protected:
    // Loads a copy of the module from a folder named after the test. The hints file is written
    // beside that copy, so one test's hints cannot reach another.
    void SetUp() override {
        SessionTest::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        zs_ = std::make_unique<Module>();
        zs_->folder = kerneltest::freshFolder(name);
        const std::string copy = zs_->folder + "/libZscan32.so";
        fs::copy_file(ZSCAN_FILE, copy);
        handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
// Looks up each export by its own name and stores it in the member of that name. A missing export
// ends SetUp at once, so no test body runs with a null pointer.
#define BIND(name)                                                          \
    zs_->name = reinterpret_cast<decltype(&::name)>(dlsym(handle_, #name)); \
    ASSERT_NE(zs_->name, nullptr);
        SCAN_EXPORTS(BIND)
#undef BIND
    }
    void TearDown() override {
        // Ends an instance that a failed ASSERT, or a test that does not end its own, left open.
        // The loops set id_ to 0 after ending theirs, so it is not ended twice; if SetUp failed,
        // id_ is still 0 and the pointers are not touched.
        if (id_ != 0) zs_->ZS_EndInstance(id_);
        SessionTest::TearDown();
    }
    // The device's settings and the hints lines of every source.
    void configure(const std::string& conf, const std::string& hints) {
        twaintest::useSane(testConf(conf));
        kerneltest::writeFile(zs_->folder + "/zscan32.dat", "[]\r\n" + hints + "<END>\r\n");
    }
    // An instance with test:0 open.
    uint32_t open() {
        // The id goes into the member and not a local, so that TearDown can end the instance if
        // the test stops early.
        EXPECT_EQ(zs_->ZS_InitInstance(0, &id_), ZS_OK);
        EXPECT_EQ(zs_->ZS_InitializeScanSource(id_, "test:0", ZS_DRIVER_TWAIN, window_), ZS_OK);
        return id_;
    }
    // The 50 dpi equal the resolution in testConf, so the module's picture has the size of the one
    // read directly. Feeder mode 2 is the flatbed and 3 the feeder.
    static ZS_SETUP_S setup(int32_t colortype, int32_t feederMode = 2) {
        ZS_SETUP_S s{};
        s.dwSize = sizeof s;
        s.colortype = colortype;
        s.resolution = 50;
        s.brightnessSetting = 2;
        s.contrastSetting = 2;
        s.scanAreaIndex = ZS_AUTOMATIC_PAGE;
        s.feederMode = feederMode;
        return s;
    }
    // Reads every plane strip by strip (strips of rowsPerStrip rows at
    // the info's stride) until 10; the rows of each plane, at the stride.
    std::vector<std::vector<uint8_t>> readPlanes(ZS_SCANINFO_S* info, uint32_t rowsPerStrip) {
        std::vector<std::vector<uint8_t>> planes;
        for (uint32_t plane = 0; plane < info->planeCount; ++plane) {
            info->rowsScanned = 0;
            info->currentPlane = plane;
            std::vector<uint8_t> rows;
            // The limit keeps a module that does not report the end of the data from hanging the
            // test.
            for (int strips = 0; strips < 100000; ++strips) {
                // The filling makes a row that was counted but not written stand out in the
                // comparison.
                std::vector<uint8_t> strip(size_t{rowsPerStrip} * info->bytesPerRow, 0xEE);
                const uint32_t before = info->rowsScanned;
                const int rc = zs_->ZS_ScanOneStrip(id_, info, strip.data(),
                                                    static_cast<uint32_t>(strip.size()));
                // Appended before the result is looked at, because the strip that reports the end
                // may still carry rows. With 196 rows in strips of 50, the last one adds 46.
                rows.insert(rows.end(), strip.begin(),
                            strip.begin() + size_t{info->rowsScanned - before} * info->bytesPerRow);
                if (rc == ZS_ENDOFDATA) break;
                EXPECT_EQ(rc, ZS_OK);
                if (rc != ZS_OK) break;
            }
            planes.push_back(std::move(rows));
        }
        return planes;
    }

    std::unique_ptr<Module> zs_;
    void* handle_ = nullptr;
    uint32_t id_ = 0;
};

// Compares both ways of transfer, memory and native, with the reference. Only native colour
// changes the order of bytes. For line art the rows stay as SANE gave them, with or without
// INVERTB: the hint changes scanFlags and not the data. With short reads of 7 bytes, a row has to
// be pieced together from many reads.
TEST_F(Scan, StripsHoldTheTestPicture) {
    const struct {
        const char* name;
        const char* conf;
        const char* hints;
        int32_t colortype;
        uint32_t dataKind, planes, scanFlags;
        bool bgr;  // a native bitmap's colour order
    } cases[] = {
        {"grey, memory", "", "", 2, 2, 1, 0, false},
        {"grey, native", "", "XFERMECH=NATIVE\r\n", 2, 2, 1, 0, false},
        {"grey, short reads", "read-limit true\nread-limit-size 7\n", "", 2, 2, 1, 0, false},
        // Line art gives 1 for black: the caller inverts.
        {"line art, memory", "depth 1\n", "", 0, 0, 1, 1, false},
        {"line art, native", "depth 1\n", "XFERMECH=NATIVE\r\n", 0, 0, 1, 1, false},
        {"line art, inverted by hint", "depth 1\n", "INVERTB=YES\r\n", 0, 0, 1, 0, false},
        {"colour, memory", "mode Color\n", "", 3, 3, 1, 0, false},
        {"colour, native", "mode Color\n", "XFERMECH=NATIVE\r\n", 3, 3, 1, 0, true},
        {"three-pass colour, memory", "mode Color\nthree-pass true\n", "", 3, 3, 3, 0, false},
        {"three-pass colour, native", "mode Color\nthree-pass true\n", "XFERMECH=NATIVE\r\n", 3, 3,
         1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.conf, c.hints);
        const Picture want = readDirectly();
        ASSERT_FALSE(want.frames.empty());
        const SANE_Parameters& p = want.params;
        open();
        ZS_SETUP_S s = setup(c.colortype);
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        ASSERT_EQ(zs_->ZS_BeginScan(id_, &s, &info), ZS_OK);
        EXPECT_EQ(info.totalRows, static_cast<uint32_t>(p.lines));
        EXPECT_EQ(info.dataKind, c.dataKind);
        EXPECT_EQ(info.planeCount, c.planes);
        // 2 stands for separate colour planes, 1 for a single plane.
        EXPECT_EQ(info.planarConfig, c.planes == 3 ? 2u : 1u);
        EXPECT_EQ(info.scanFlags, c.scanFlags);
        EXPECT_EQ(s.scanArea.right, p.pixels_per_line);
        EXPECT_EQ(s.scanArea.bottom, p.lines);
        // The bits of one pixel within one plane: 24 when the colours share a plane, 8 for grey or
        // for a single colour of three.
        const uint32_t bits = c.colortype == 0 ? 1 : (c.colortype == 3 && c.planes == 1 ? 24 : 8);
        // Rows are rounded up to whole groups of 4 bytes. For 157 colour pixels, 24 * 157 = 3768
        // bits make 471 bytes, which become 472.
        EXPECT_EQ(info.sourceBytesPerRow, (bits * p.pixels_per_line + 31) / 32 * 4);
        // Set after BeginScan and before the first strip, it shows that the rows are laid out at
        // the caller's stride and not at the source's.
        info.bytesPerRow = info.sourceBytesPerRow + 4;  // the caller's rows are wider
        const std::vector<std::vector<uint8_t>> planes = readPlanes(&info, 7);
        ASSERT_EQ(planes.size(), c.planes);
        const size_t bpl = static_cast<size_t>(p.bytes_per_line);
        const size_t pixels = static_cast<size_t>(p.pixels_per_line);
        for (size_t plane = 0; plane < planes.size(); ++plane) {
            SCOPED_TRACE(plane);
            ASSERT_EQ(planes[plane].size(), size_t{info.bytesPerRow} * p.lines);
            for (size_t y = 0; y < static_cast<size_t>(p.lines); ++y) {
                const uint8_t* got = planes[plane].data() + y * info.bytesPerRow;
                // Only a three-pass scan taken as a native bitmap gets here: the module has joined
                // three frames into one plane.
                if (want.frames.size() == 3 && c.planes == 1) {
                    // Three planes become one bitmap of blue, green, red.
                    for (size_t x = 0; x < pixels; ++x) {
                        for (size_t f = 0; f < 3; ++f) {
                            // The place within the pixel comes from the frame's own format, so the
                            // check does not rely on the order in which the colours arrive.
                            const size_t at = want.formats[f] == SANE_FRAME_RED     ? 2
                                              : want.formats[f] == SANE_FRAME_GREEN ? 1
                                                                                    : 0;
                            ASSERT_EQ(got[x * 3 + at], want.frames[f][y * bpl + x])
                                << y << "," << x;
                        }
                    }
                } else if (c.bgr) {
                    for (size_t x = 0; x < pixels * 3; ++x)
                        ASSERT_EQ(got[x], want.frames[0][y * bpl + x / 3 * 3 + 2 - x % 3]) << y;
                } else {
                    // The plane number is also the frame number, so separate planes must come in
                    // the order SANE sends them. Only the bytes of the picture are compared; the
                    // padding behind them may hold anything.
                    const uint8_t* row = want.frames[plane].data() + y * bpl;
                    ASSERT_TRUE(std::equal(row, row + bpl, got)) << "row " << y;
                }
            }
        }
        EXPECT_EQ(zs_->ZS_EndScan(id_, &info), ZS_OK);
        EXPECT_EQ(zs_->ZS_EndInstance(id_), ZS_OK);
        // Tells TearDown that there is nothing left to end, and leaves the next round free to open
        // an instance of its own.
        id_ = 0;
    }
}

// Globals, because the callback is a plain function and gets no pointer to the test.
int g_progressCalls = 0;
int g_progressAnswer = 1;
// Returning 0 stops the scan and 1 lets it go on. The percentage is asked for before a strip is
// read, so it stays below 100.
int progress(uint32_t, int32_t percent) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 99);
    ++g_progressCalls;
    return g_progressAnswer;
}

TEST_F(Scan, ProgressIsAskedBeforeEachMemoryStripAndStops) {
    const struct {
        const char* hints;
        int answer;
        int result;  // of the first strip
        bool asked;
    } cases[] = {
        {"", 0, ZS_ERR_CANCELLED, true},
        {"", 1, ZS_OK, true},
        // Strips copied from a native bitmap are not announced.
        {"XFERMECH=NATIVE\r\n", 0, ZS_OK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hints);
        configure("", c.hints);
        open();
        ZS_SETUP_S s = setup(2);
        s.progressFunc = progress;
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        ASSERT_EQ(zs_->ZS_BeginScan(id_, &s, &info), ZS_OK);
        // Reset after BeginScan, so that only calls made by the strip are counted.
        g_progressCalls = 0;
        g_progressAnswer = c.answer;
        // The module fills in bytesPerRow during BeginScan, which makes it usable here without the
        // caller setting it.
        std::vector<uint8_t> strip(info.bytesPerRow * 10);
        EXPECT_EQ(
            zs_->ZS_ScanOneStrip(id_, &info, strip.data(), static_cast<uint32_t>(strip.size())),
            c.result);
        // A cancelled strip counts no rows, as the question is put before anything is read.
        EXPECT_EQ(info.rowsScanned, c.result == ZS_OK ? 10u : 0u);
        EXPECT_EQ(g_progressCalls, c.asked ? 1 : 0);
        if (c.result == ZS_ERR_CANCELLED) {
            // The connection is closed: nothing more to read.
            EXPECT_EQ(
                zs_->ZS_ScanOneStrip(id_, &info, strip.data(), static_cast<uint32_t>(strip.size())),
                ZS_SEQUENCEERROR);
        }
        // EndScan succeeds after a cancelled scan as well, so a caller can use the same closing
        // steps in either case.
        EXPECT_EQ(zs_->ZS_EndScan(id_, &info), ZS_OK);
        EXPECT_EQ(zs_->ZS_EndInstance(id_), ZS_OK);
        id_ = 0;
    }
}

// A memory transfer reads from the device strip by strip, so BeginScan succeeds and the error
// appears at the first strip. A native transfer fetches the whole image in BeginScan, which then
// fails itself. A cancelled read has a code of its own in both, ZS_ERR_CANCELLED or
// ZS_ERR_NOIMAGE, so that it can be told from a fault.
TEST_F(Scan, TheDevicesReadFailuresEndTheTransfer) {
    const struct {
        const char* status;
        const char* hints;
        int begin, strip;  // -1: no strip read
    } cases[] = {
        {"SANE_STATUS_JAMMED", "", ZS_OK, ZS_ERR_TRANSFER},
        {"SANE_STATUS_IO_ERROR", "", ZS_OK, ZS_ERR_TRANSFER},
        {"SANE_STATUS_CANCELLED", "", ZS_OK, ZS_ERR_CANCELLED},
        // The image ends before its first row: done, with nothing.
        {"SANE_STATUS_EOF", "", ZS_OK, ZS_ENDOFDATA},
        {"SANE_STATUS_JAMMED", "XFERMECH=NATIVE\r\n", ZS_ERR_DRIVER, -1},
        {"SANE_STATUS_CANCELLED", "XFERMECH=NATIVE\r\n", ZS_ERR_NOIMAGE, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.hints);
        configure(std::string("read-status-code \"") + c.status + "\"\n", c.hints);
        open();
        ZS_SETUP_S s = setup(2);
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        ASSERT_EQ(zs_->ZS_BeginScan(id_, &s, &info), c.begin);
        // After a failed BeginScan there is no stride to size a strip by, so the strip is left
        // out.
        if (c.strip != -1) {
            std::vector<uint8_t> strip(info.bytesPerRow * 10);
            EXPECT_EQ(
                zs_->ZS_ScanOneStrip(id_, &info, strip.data(), static_cast<uint32_t>(strip.size())),
                c.strip);
            EXPECT_EQ(info.rowsScanned, 0u);
        }
        // Also called when BeginScan failed, and still expected to succeed.
        EXPECT_EQ(zs_->ZS_EndScan(id_, &info), ZS_OK);
        EXPECT_EQ(zs_->ZS_EndInstance(id_), ZS_OK);
        id_ = 0;
    }
}

TEST_F(Scan, TheFeederEmptiesAfterItsSheets) {
    // As many transfers as there are sheets, in one session.
    configure("", "XFERCOUNT=-1\r\n");
    open();
    EXPECT_EQ(zs_->ZS_HasSheetInADF(id_), 1);
    EXPECT_EQ(zs_->ZS_IsValidScanType(id_, 3), 1);
    int sheets = 0;
    // Twice the expected number of sheets, so that a feeder that never runs empty fails the count
    // below and does not loop on.
    while (sheets < 20) {
        ZS_SETUP_S s = setup(2, 3);
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        // Each sheet starts with a new BeginScan and no EndScan between, which is what keeps the
        // transfers in one session.
        ASSERT_EQ(zs_->ZS_BeginScan(id_, &s, &info), ZS_OK);
        const std::vector<std::vector<uint8_t>> planes = readPlanes(&info, 50);
        ASSERT_EQ(planes.size(), 1u);
        EXPECT_EQ(planes[0].size(), size_t{info.bytesPerRow} * info.totalRows);
        ++sheets;
        // Asked after the sheet is read, so the tenth sheet is counted before the loop ends.
        if (zs_->ZS_HasSheetInADF(id_) == 0) break;
    }
    // The test device's feeder holds ten sheets; empty, it leaves the flatbed
    // free for a second pass.
    EXPECT_EQ(sheets, 10);
    EXPECT_EQ(zs_->ZS_CanTwoPassScan(id_), 1);
    // The infos of the loop are gone by now; EndScan gets a new one with only its size filled in.
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    EXPECT_EQ(zs_->ZS_EndScan(id_, &info), ZS_OK);
}

TEST_F(Scan, TheTestDevicesCapabilitiesAndChoices) {
    configure("", "");
    open();
    ZS_CAPINFO_S cap{};
    cap.dwSize = sizeof cap;
    ASSERT_EQ(zs_->ZS_GetScannerCapInfo(id_, &cap), ZS_OK);
    EXPECT_EQ(cap.minResolution, 1);
    EXPECT_EQ(cap.maxResolution, 1200);
    EXPECT_EQ(cap.resolutionStep, 1);
    EXPECT_EQ(cap.maxColortype, 3);
    // 200 mm at 50 dpi.
    EXPECT_EQ(cap.physicalWidth, 393);
    EXPECT_EQ(cap.physicalHeight, 393);
    EXPECT_EQ(cap.hasFeeder, 1);
    EXPECT_EQ(cap.hasFlatbed, 1);
    // No brightness or contrast: what cannot be read stays 0.
    EXPECT_EQ(cap.minBrightness, 0);
    EXPECT_EQ(cap.maxContrast, 0);
    EXPECT_EQ(cap.autoBrightness, 0);
    // Setting 1 with a value is refused because the device has no brightness. Setting 2, the one
    // setup uses, is valid all the same.
    EXPECT_EQ(zs_->ZS_IsValidBrightness(id_, 1, 10), 0);
    EXPECT_EQ(zs_->ZS_IsValidBrightness(id_, 2, 10), 1);

    // The resolution range: every dpi from 1 to 1200.
    int32_t count = 0;
    char text[ZS_TEXT_MAX];
    uint16_t value = 0;
    ASSERT_EQ(zs_->ZS_GetChoiceCount(id_, ZS_DPI, &count), ZS_OK);
    EXPECT_EQ(count, 1200);
    // The index counts from 0 and the range starts at 1 dpi, so index 299 is 300 dpi. The last
    // index is 1199, and 1200 below is already one too many.
    ASSERT_EQ(zs_->ZS_GetChoiceString(id_, ZS_DPI, 299, text, &value), ZS_OK);
    EXPECT_STREQ(text, "300");
    EXPECT_EQ(value, 300);
    EXPECT_EQ(zs_->ZS_GetChoiceString(id_, ZS_DPI, 1200, text, &value), ZS_BADPARAMETER);
    // Both ends of the range, and the first value beyond each.
    for (const auto& [dpi, valid] : {std::pair{1, 1}, {1200, 1}, {0, 0}, {1201, 0}}) {
        SCOPED_TRACE(dpi);
        EXPECT_EQ(zs_->ZS_IsValidResolution(id_, dpi), valid);
    }
    EXPECT_EQ(zs_->ZS_SetScanRefresh(id_, ZS_DPI, 1201), ZS_BADPARAMETER);
    EXPECT_EQ(zs_->ZS_SetScanRefresh(id_, ZS_DPI, 100), ZS_OK);
    // The bed is measured in pixels at the current resolution, so the new 100 dpi must show here:
    // 200 / 25.4 * 100 gives 787. The refused 1201 before it leaves no trace.
    ASSERT_EQ(zs_->ZS_GetScannerCapInfo(id_, &cap), ZS_OK);
    EXPECT_EQ(cap.physicalWidth, 787);

    // Black and white, 8-bit grey and colour; no 4-bit grey.
    ASSERT_EQ(zs_->ZS_GetChoiceCount(id_, ZS_COLORTYPE, &count), ZS_OK);
    ASSERT_EQ(count, 3);
    const char* names[] = {"Black & White", "8-bit Gray", "24-bit  Color"};
    // The values are colour types and not indexes. Type 1, the 4-bit grey, is not offered, so
    // index 1 stands for type 2.
    const uint16_t types[] = {0, 2, 3};
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(zs_->ZS_GetChoiceString(id_, ZS_COLORTYPE, i, text, &value), ZS_OK);
        EXPECT_STREQ(text, names[i]);
        EXPECT_EQ(value, types[i]);
        EXPECT_EQ(zs_->ZS_IsValidColorType(id_, types[i]), 1);
    }
    EXPECT_EQ(zs_->ZS_IsValidColorType(id_, 1), 0);

    // A bed of 200 x 200 mm holds B6 alone.
    ASSERT_EQ(zs_->ZS_GetChoiceCount(id_, ZS_PAGESIZE, &count), ZS_OK);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(zs_->ZS_GetChoiceString(id_, ZS_PAGESIZE, 0, text, &value), ZS_OK);
    EXPECT_STREQ(text, "B6 - 125 x 176 mm");
    // The value is the number to put into scanAreaIndex, as the B6 case of the scan area test does
    // with 7.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(zs_->ZS_CanTwoPassScan(id_), 0);  // a sheet waits in the feeder
}

// YES, NO, SHEET and HAND settle the matter without regard to the device: HAND reports neither
// feeder nor flatbed, though the test device has both. Scan type 2 must be valid exactly where
// there is a flatbed, and type 3 where there is a feeder.
TEST_F(Scan, TheFeederStrategyAndIdentificationComeFromTheHints) {
    const struct {
        const char* adf;
        int32_t feeder, flatbed;
    } cases[] = {
        {"YES", 1, 1},
        {"NO", 0, 1},
        {"SHEET", 1, 0},
        {"HAND", 0, 0},
        // Asked of the device, which has both.
        {"SET", 1, 1},
        {"SETADF", 1, 1},
        {"SET&TEST", 1, 1},
        {"", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adf);
        // The hints are rewritten in each round before open, and the new instance has to go by the
        // new file.
        configure("", std::string("ADF=") + c.adf + "\r\nSCANNERID=Test Scanner 0\r\n");
        open();
        ZS_CAPINFO_S cap{};
        cap.dwSize = sizeof cap;
        ASSERT_EQ(zs_->ZS_GetScannerCapInfo(id_, &cap), ZS_OK);
        EXPECT_EQ(cap.hasFeeder, c.feeder);
        EXPECT_EQ(cap.hasFlatbed, c.flatbed);
        EXPECT_EQ(zs_->ZS_IsValidScanType(id_, 2), c.flatbed);
        EXPECT_EQ(zs_->ZS_IsValidScanType(id_, 3), c.feeder);
        // The id has 14 characters and needs 15 bytes with its terminating zero, so 16 are enough
        // and 14 are not. The length that comes back does not count the zero.
        char id[16];
        uint32_t length = 0;
        EXPECT_EQ(zs_->ZS_GetScannerID(id_, id, sizeof id, &length), 1);
        EXPECT_STREQ(id, "Test Scanner 0");
        EXPECT_EQ(length, 14u);
        EXPECT_EQ(zs_->ZS_GetScannerID(id_, id, 14, &length), 0);  // no room for the end
        EXPECT_EQ(zs_->ZS_EndInstance(id_), ZS_OK);
        id_ = 0;
    }
}

// A5 would be 291 by 413 pixels at 50 dpi. A tenth of an inch is 5 pixels, which brings the width
// to about 286, within the tolerance of 285, while the height is held to the bed's 393. The
// automatic page takes the device's default of 80 by 100 mm, giving 157 by 196.
TEST_F(Scan, TheScanAreaIsSetInTheSourcesUnits) {
    const struct {
        const char* name;
        int32_t index;
        win::RECT area;
        int32_t width, height;  // of the image, in pixels at 50 dpi
    } cases[] = {
        {"custom", ZS_CUSTOM_AREA, {10, 20, 110, 170}, 100, 150},
        {"B6", 7, {}, 246, 346},
        // A5 is longer than the bed: the source holds it to its 200 mm and
        // says so, and the area is tried again a tenth of an inch smaller.
        {"A5", 4, {}, 285, 393},
        {"automatic", ZS_AUTOMATIC_PAGE, {5, 5, 0, 0}, 157, 196},
    };
    // The settings are the same for each case, so they are written once, outside the loop.
    configure("", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        ZS_SETUP_S s = setup(2);
        s.scanAreaIndex = c.index;
        s.scanArea = c.area;
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        ASSERT_EQ(zs_->ZS_BeginScan(id_, &s, &info), ZS_OK);
        // Only a custom area keeps its corner. The automatic case passes 5, 5 and must get 0, 0
        // back.
        const int32_t left = c.index == ZS_CUSTOM_AREA ? c.area.left : 0;
        const int32_t top = c.index == ZS_CUSTOM_AREA ? c.area.top : 0;
        EXPECT_EQ(s.scanArea.left, left);
        EXPECT_EQ(s.scanArea.top, top);
        // One pixel of tolerance, since the sizes pass through the source's units and are rounded
        // on the way.
        EXPECT_NEAR(s.scanArea.right - left, c.width, 1);
        EXPECT_NEAR(s.scanArea.bottom - top, c.height, 1);
        // No tolerance here: the area written back and the rows announced must agree exactly, as
        // callers may size their buffers by either.
        EXPECT_EQ(info.totalRows, static_cast<uint32_t>(s.scanArea.bottom - top));
        EXPECT_EQ(zs_->ZS_EndScan(id_, &info), ZS_OK);
        EXPECT_EQ(zs_->ZS_EndInstance(id_), ZS_OK);
        id_ = 0;
    }
}

}  // namespace
