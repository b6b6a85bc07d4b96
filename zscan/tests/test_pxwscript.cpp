// The PixTran back end against a scripted PixTran library: the inversion
// rule, the height limit of the "3096" models, rows a driver over-claims,
// line-interleaved colour, the brightness scales, missing entry points and
// failing lists.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <win/user.h>
#include <zscan/zscan.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_pixtran.h"
#include "pxwdriver.h"
#include "scratch.h"
#include "twain_test.h"

namespace {

// Packs a request into one word: the index or selector in the high half, the parameter in the low.
// choice(0, param) is therefore just param, the first value on offer. The parameter must fit in 16
// bits, or it would run into the selector.
constexpr uint32_t choice(uint32_t which, uint32_t param) {
    return (which << 16) | param;
}

class Scripted : public twaintest::SessionTest {
  protected:
    // Puts the scripted library into a folder of the test's own, points QV_SYSTEM_DIR there and
    // opens the same file itself, so that the answers scripted through this handle are the ones
    // the driver under test receives. An ASSERT here returns from load alone, but gtest then skips
    // the test body and still runs TearDown.
    void load(const char* file) {
        const std::string folder = kerneltest::freshFolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::string library = folder + "/pixdfltn.dll";
        // copy_file without options throws when the target exists, so the folder has to be a fresh
        // one.
        std::filesystem::copy_file(file, library);
        system_ = std::make_unique<kerneltest::ScopedEnv>("QV_SYSTEM_DIR", folder.c_str());
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        answer_ = reinterpret_cast<FakePixAnswerFn>(dlsym(handle_, "FakePixAnswer"));
        image_ = reinterpret_cast<FakePixImageFn>(dlsym(handle_, "FakePixImage"));
        lastSet_ = reinterpret_cast<FakePixLastSetFn>(dlsym(handle_, "FakePixLastSet"));
        auto reset = reinterpret_cast<FakePixResetFn>(dlsym(handle_, "FakePixReset"));
        ASSERT_TRUE(answer_ && image_ && lastSet_ && reset);
        // The reset comes before grey8, so that grey8's answers stand when the test body begins. A
        // test then overrides just the answers it cares about.
        reset();
        grey8();
    }
    void SetUp() override {
        SessionTest::SetUp();
        load(FAKE_PIXTRAN_FILE);
    }
    void TearDown() override {
        // The handle is null when load failed before or at dlopen.
        if (handle_ != nullptr) dlclose(handle_);
        system_.reset();
        SessionTest::TearDown();
    }
    // Scripts the reply to one message and parameter pair. Status 0 is success, and the
    // denominator of 1 makes the value a whole number for the messages that answer in fractions.
    // The library's function takes the status before the value, the other way round from here.
    void answer(uint32_t message, uint32_t parameter, int32_t value, PIXSTATUS status = 0,
                int32_t denominator = 1) {
        answer_(message, parameter, status, value, denominator);
    }
    // One 8-bit grey mode, a 1000 by 5606 area at step 1, no brightness.
    void grey8() {
        // The sole value is given both as choice 0 and as the maximum, so the driver gets the same
        // number whichever way it asks.
        for (auto [param, value] : {std::pair{PIX_SAMPLESPERPIXEL, 1}, {PIX_BITSPERSAMPLE, 8}}) {
            answer(PIX_MSG_CHOICECOUNT, param, 1);
            answer(PIX_MSG_CHOICE, choice(0, param), value);
            answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MAX, param), value);
        }
        answer(PIX_MSG_GETDEFAULT, PIX_BRIGHTNESS, 0);
        answer(PIX_MSG_CHOICECOUNT, PIX_BRIGHTNESS, 0);
        answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MAX, PIX_IMAGEWIDTH), 1000);
        answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MAX, PIX_IMAGEHEIGHT), 5606);
        answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_STEP, PIX_IMAGEWIDTH), 1);
        answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_STEP, PIX_IMAGEHEIGHT), 1);
        answer(PIX_MSG_GET, PIX_DATAFORMAT, 1);
        // Photometric 1 is the "black is zero" case, for which the caller need not invert.
        answer(PIX_MSG_GET, PIX_PHOTOMETRIC, 1);
        // No image bytes at all: a test that reads rows has to call image_ again with its own.
        image_("model", nullptr, 0, 1, 0);
    }
    // A request with the size field filled in. The 10 by 4 rectangle serves the tests that pass
    // ZS_CUSTOM_AREA; with a paper index BeginScan writes its own result into scanArea.
    static ZS_SETUP_S setup(int32_t colortype, int32_t dpi, int32_t area) {
        ZS_SETUP_S s{};
        s.dwSize = sizeof s;
        s.colortype = colortype;
        s.resolution = dpi;
        s.brightnessSetting = 2;
        s.contrastSetting = 2;
        s.scanAreaIndex = area;
        s.scanArea = win::RECT{0, 0, 10, 4};
        return s;
    }

    void* handle_ = nullptr;
    // Held as a member so that the variable stays set while a test creates its drivers, and is put
    // back in TearDown.
    std::unique_ptr<kerneltest::ScopedEnv> system_;
    FakePixAnswerFn answer_ = nullptr;
    // Takes the model name, the image bytes and their count, the bytes of one row, and the number
    // of rows to claim, where 0 claims no more than there are.
    FakePixImageFn image_ = nullptr;
    // Reads back the value the driver last set for a parameter, which shows what was really asked
    // of the library.
    FakePixLastSetFn lastSet_ = nullptr;
};

// The photometric answer decides first: 0 inverts, 1 does not, and 2 or 3 leave it to the
// inversion flag, where any nonzero value such as 5 counts as 1. With photometric 5 a set flag is
// ignored. If the photometric is not supported the flag is used alone, and with neither known a
// single sample is inverted.
TEST_F(Scripted, WhetherTheCallerInverts) {
    // The two statuses must stay distinct. For RGB an unsupported flag means no inversion, while a
    // flag that fails with a device error means inversion; in neither case does BeginScan itself
    // fail.
    const PIXSTATUS kNo = PixStatusOf(PIX_ERR_NOTSUPPORTED), kFail = PixStatusOf(PIX_ERR_DEVICE);
    struct Case {
        const char* what;
        PIXSTATUS photometricStatus;
        int32_t photometric;
        PIXSTATUS inversionStatus;
        int32_t inversion;
        uint32_t expected;
    } cases[] = {
        {"white is zero", 0, 0, kNo, 0, 1},
        {"black is zero", 0, 1, 0, 1, 0},
        {"RGB inverted", 0, 2, 0, 1, 1},
        {"RGB plain", 0, 2, 0, 0, 0},
        {"RGB without the flag", 0, 2, kNo, 0, 0},
        {"RGB, the flag fails", 0, 2, kFail, 0, 1},
        {"palette, the flag", 0, 3, 0, 5, 1},
        {"other photometric", 0, 5, 0, 1, 0},
        {"neither known, one sample", kNo, 0, kNo, 0, 1},
        {"no photometric, the flag", kNo, 0, 0, 0, 0},
        {"photometric fails", kFail, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        answer(PIX_MSG_GET, PIX_PHOTOMETRIC, c.photometric, c.photometricStatus);
        answer(PIX_MSG_GET, PIX_INVERSION, c.inversion, c.inversionStatus);
        CPxwDriver driver;
        ASSERT_EQ(driver.Initialize("fake"), ZS_OK);
        ZS_SETUP_S s = setup(2, 100, ZS_CUSTOM_AREA);
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        ASSERT_EQ(driver.BeginScan(&s, &info), ZS_OK) << c.what;
        EXPECT_EQ(info.scanFlags, c.expected) << c.what;
        EXPECT_EQ(driver.EndScan(&info), ZS_OK);
        EXPECT_EQ(driver.DeInitialize(), ZS_OK);
    }
}

// The rule needs both the model name and 8 bits. 3095, or 3096 at 1 bit, gets the full maximum of
// 4204 rows. Where the rule applies, the lower maximum gives the taller scan: 2803 yields 2390
// rows, 4204 only 1592.
TEST_F(Scripted, The3096ModelsScanLessHeightIn8Bits) {
    struct Case {
        const char* model;
        int32_t bits, maximum, expected;
    } cases[] = {
        {"ScanMaker 3096", 8, 4204, 1592},
        {"ScanMaker 3096", 8, 2803, 2390},
        {"ScanMaker 3095", 8, 4204, 4204},
        {"ScanMaker 3096", 1, 4204, 4204},
    };
    for (const Case& c : cases) {
        image_(c.model, nullptr, 0, 1, 0);
        // Replaces only choice 0; the maximum of 8 bits from grey8 remains.
        answer(PIX_MSG_CHOICE, choice(0, PIX_BITSPERSAMPLE), c.bits);
        answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MAX, PIX_IMAGEHEIGHT), c.maximum);
        CPxwDriver driver;
        ASSERT_EQ(driver.Initialize("fake"), ZS_OK);
        // Legal at 600 dpi asks for 8409 rows.
        ZS_SETUP_S s = setup(c.bits == 8 ? 2 : 0, 600, 2);
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        ASSERT_EQ(driver.BeginScan(&s, &info), ZS_OK) << c.model;
        EXPECT_EQ(lastSet_(PIX_IMAGEHEIGHT), c.expected) << c.model << " " << c.maximum;
        // BeginScan writes the reduced height back into the caller's setup, so the caller learns
        // the size it will really get.
        EXPECT_EQ(s.scanArea.bottom, c.expected);
        EXPECT_EQ(lastSet_(PIX_IMAGEWIDTH), 1000);  // 216 mm is more than the maximum
        // DeInitialize comes with the scan still open, and has to succeed without an EndScan.
        EXPECT_EQ(driver.DeInitialize(), ZS_OK);
    }
}

TEST_F(Scripted, RowsAreCheckedAgainstTheBufferAndColourLinesInterleaved) {
    // Two rows of two colour pixels, each row a red, a green and a blue run.
    for (auto [param, value] : {std::pair{PIX_SAMPLESPERPIXEL, 3}, {PIX_BITSPERSAMPLE, 8}}) {
        // The choice count stays at 1 from grey8, so the one mode turns from grey into three
        // samples of 8 bits.
        answer(PIX_MSG_CHOICE, choice(0, param), value);
        answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MAX, param), value);
    }
    answer(PIX_MSG_GET, PIX_DATAFORMAT, 0x8);
    const std::vector<uint8_t> lines = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
    image_("model", lines.data(), lines.size(), 6, 0);
    CPxwDriver driver;
    ASSERT_EQ(driver.Initialize("fake"), ZS_OK);
    ZS_SETUP_S s = setup(3, 100, ZS_CUSTOM_AREA);
    s.scanArea = win::RECT{0, 0, 2, 2};
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    ASSERT_EQ(driver.BeginScan(&s, &info), ZS_OK);
    // The caller is told of whole pixels in a single plane, although the library delivers separate
    // colour runs.
    EXPECT_EQ(info.planarConfig, 1u);
    ASSERT_EQ(info.sourceBytesPerRow, 6u);
    std::vector<uint8_t> strip(12);
    ASSERT_EQ(driver.ScanOneStrip(&info, strip.data(), 12), ZS_OK);
    // The first row arrives as red 1 2, green 3 4, blue 5 6. Taking one byte from each run gives
    // the pixels 1 3 5 and 2 4 6.
    EXPECT_EQ(strip, (std::vector<uint8_t>{1, 3, 5, 2, 4, 6, 11, 13, 15, 12, 14, 16}));
    EXPECT_EQ(info.rowsScanned, 2u);
    EXPECT_EQ(driver.EndScan(&info), ZS_OK);

    // A driver that answers more rows than the buffer holds has failed.
    image_("model", lines.data(), lines.size(), 6, 5);
    ASSERT_EQ(driver.BeginScan(&s, &info), ZS_OK);
    EXPECT_EQ(driver.ScanOneStrip(&info, strip.data(), 12), ZS_ERR_TRANSFER);
    // The count stood at 2 after the first scan, so it must have gone back to 0, and the failed
    // strip adds nothing to it.
    EXPECT_EQ(info.rowsScanned, 0u);
    EXPECT_EQ(driver.DeInitialize(), ZS_OK);
}

// A minimum of 0 is reported as 1, as 0 to 255 gives 1 to 255. A count of 0 gives no brightness
// whatever the limits say, and so does a lone choice of 0.
TEST_F(Scripted, BrightnessScalesAndTheContrastDefault) {
    struct Case {
        int32_t count, minimum, maximum;
        int32_t autoBrightness, capMin, capMax;
    } cases[] = {
        {5, -3, 0, 1, 1, 3},  // automatic and the three-step scale
        {0, -3, 0, 0, 0, 0},  // no choices
        {10, 0, 255, 0, 1, 255},
        {1, 0, 0, 0, 0, 0},
    };
    // The default of 500 lies outside the range of 0 to 100 given next; the driver must report 50.
    answer(PIX_MSG_GETDEFAULT, PIX_CONTRAST, 500);
    answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MIN, PIX_CONTRAST), 0);
    answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MAX, PIX_CONTRAST), 100);
    answer(PIX_MSG_CHOICE, choice(0, PIX_FEEDER), 1);
    answer(PIX_MSG_CHOICEFRACTION, choice(PIX_CHOICE_MIN, PIX_XRESOLUTION), 100);
    answer(PIX_MSG_CHOICEFRACTION, choice(PIX_CHOICE_MAX, PIX_XRESOLUTION), 300);
    // A list of resolutions has no even step, which the capabilities report as -1.
    answer(PIX_MSG_CHOICEFLAGS, PIX_XRESOLUTION, PIX_CHOICEFLAG_LIST);
    for (const Case& c : cases) {
        answer(PIX_MSG_CHOICECOUNT, PIX_BRIGHTNESS, c.count);
        answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MIN, PIX_BRIGHTNESS), c.minimum);
        answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MAX, PIX_BRIGHTNESS), c.maximum);
        CPxwDriver driver;
        ASSERT_EQ(driver.Initialize("fake"), ZS_OK);
        ZS_CAPINFO_S cap{};
        cap.dwSize = sizeof cap;
        ASSERT_EQ(driver.GetScannerCapInfo(&cap), ZS_OK);
        EXPECT_EQ(cap.autoBrightness, c.autoBrightness) << c.count << " " << c.minimum;
        EXPECT_EQ(cap.minBrightness, c.capMin) << c.count << " " << c.minimum;
        EXPECT_EQ(cap.maxBrightness, c.capMax) << c.count << " " << c.minimum;
        EXPECT_EQ(cap.defaultContrast, 50);
        EXPECT_EQ(cap.resolutionStep, -1);
        EXPECT_EQ(cap.hasFeeder, 1);
        EXPECT_EQ(cap.hasFlatbed, 0);
        // The validity check must agree with the capability: setting 0 is accepted exactly where
        // automatic brightness is offered.
        EXPECT_EQ(driver.IsValidBrightness(0, 0), c.autoBrightness);
        EXPECT_EQ(driver.DeInitialize(), ZS_OK);
    }
    // A failing driver call fails the whole query.
    answer(PIX_MSG_CHOICE, choice(PIX_CHOICE_MAX, PIX_CONTRAST), 0, PixStatusOf(PIX_ERR_DEVICE));
    CPxwDriver driver;
    ASSERT_EQ(driver.Initialize("fake"), ZS_OK);
    ZS_CAPINFO_S cap{};
    cap.dwSize = sizeof cap;
    EXPECT_EQ(driver.GetScannerCapInfo(&cap), ZS_ERR_DRIVER);
    // ZS_ERR_DRIVER is the general answer; the library's own error code remains readable through
    // LastStatus.
    EXPECT_EQ(PixStatusCode(driver.LastStatus()), PIX_ERR_DEVICE);
}

// Goes through the ZS_ functions instead of the driver class, so it needs an instance. A failed
// listing must leave the enumeration state at 0.
TEST_F(Scripted, TheDefaultChoiceCancelledAndAFailingList) {
    uint32_t id = 0;
    ASSERT_EQ(ZS_InitInstance(0, &id), ZS_OK);
    EXPECT_EQ(ZS_SetDefaultScanner(id, ZS_DRIVER_PIXTRAN, window_), ZS_ERR_CANCELLED);
    ZS_ENUMSTATE state = 0;
    char display[32], driver[32];
    EXPECT_EQ(ZS_GetEachScannerDriverName(id, ZS_DRIVER_PIXTRAN, display, driver, 32, &state),
              ZS_ERR_DRIVER);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(ZS_EndInstance(id), ZS_OK);
}

class Partial : public Scripted {
  protected:
    // Calls SessionTest::SetUp and not Scripted::SetUp, which would load the full library first.
    // TearDown is inherited and closes whichever library load opened.
    void SetUp() override {
        SessionTest::SetUp();
        load(FAKE_PIXTRAN_PARTIAL_FILE);
    }
};

// Initialize succeeds although functions are absent, and the gap shows only in the call that needs
// one. The range of 100 to 300 in steps of 100 makes 3 choices, and index 2 is 100 + 2 * 100 =
// 300.
TEST_F(Partial, MissingEntryPointsFailTheirCallsOnly) {
    answer(PIX_MSG_CHOICEFLAGS, PIX_XRESOLUTION, PIX_CHOICEFLAG_RANGE);
    answer(PIX_MSG_CHOICEFRACTION, choice(PIX_CHOICE_MIN, PIX_XRESOLUTION), 100);
    answer(PIX_MSG_CHOICEFRACTION, choice(PIX_CHOICE_MAX, PIX_XRESOLUTION), 300);
    answer(PIX_MSG_CHOICEFRACTION, choice(PIX_CHOICE_STEP, PIX_XRESOLUTION), 100);
    CPxwDriver driver;
    ASSERT_EQ(driver.Initialize("fake"), ZS_OK);
    int32_t count = 0;
    ASSERT_EQ(driver.GetChoiceCount(ZS_DPI, &count), ZS_OK);
    EXPECT_EQ(count, 3);
    // Starts as "x" so that the empty string below proves the text was cleared and not just left
    // alone.
    char text[ZS_TEXT_MAX] = "x";
    uint16_t value = 0;
    EXPECT_EQ(driver.GetChoiceString(ZS_DPI, 2, text, &value), ZS_OK);
    EXPECT_STREQ(text, "");  // no PixPrintDecimal
    EXPECT_EQ(value, 300);
    ZS_SETUP_S s = setup(2, 100, ZS_CUSTOM_AREA);
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    EXPECT_EQ(driver.BeginScan(&s, &info), ZS_ERR_TRANSFER);  // no PixDrvRunStart
    // The library was not there to give a status, so the driver records PIX_ERR_NOENTRY itself.
    EXPECT_EQ(driver.LastStatus(), PIX_ERR_NOENTRY);
    EXPECT_EQ(driver.DeInitialize(), ZS_OK);
}

}  // namespace
