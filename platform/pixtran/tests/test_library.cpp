// The PixTran driver interface through its entry points, over SANE's test
// backend: statuses, the file search, drivers, their answers and runs.
#include <gtest/gtest.h>
#include <pixtran/pixtran.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pixtran_test.h"
#include "scratch.h"
#include "twain_test.h"

// Calls the driver interface the way an application does, against two simulated scanners described
// by a short configuration text. The fixture starts the library before its tests and ends it after
// them, while the plain tests do without it. A driver is loaded, then initialized, then asked and
// set through its entry function; a run goes through start, repeated steps and done. Handles
// outlive their objects on purpose, to check that late calls are refused.
PIXTRAN_TEST_SUPPRESSIONS

namespace {

TEST(Status, CodesAreReadFromEitherHalf) {
    // An error may sit in either half of a status. With 0x1234 in the low half the code still
    // comes from the high half, and 7, a success, reads as no error.
    struct Case {
        PIXSTATUS status;
        int32_t code;
    } cases[] = {
        {0, 0},
        {7, 0},
        {PixStatusOf(PIX_ERR_ENDOFZONE), PIX_ERR_ENDOFZONE},
        {PIX_ERR_BADSTRIP, PIX_ERR_BADSTRIP},  // the low half, the high half all ones
        {PixStatusOf(PIX_ERR_NOTSUPPORTED) | 0x1234, PIX_ERR_NOTSUPPORTED},
    };
    for (const Case& c : cases) EXPECT_EQ(PixStatusCode(c.status), c.code) << c.status;
}

TEST(Texts, FormatsAndNumbers) {
    char text[48];
    // The text number is accepted in the high half, as here, or plain, as in the next call. The
    // text comes back as a format, its %d not filled in.
    ASSERT_EQ(PixDrvGetError(0, nullptr, PixStatusOf(PIX_TEXT_COLORMODE), text, sizeof text), 0);
    EXPECT_STREQ(text, "%d-bit Color");
    // Six bytes hold five characters and the terminator.
    ASSERT_EQ(PixDrvGetError(0, nullptr, PIX_TEXT_BILEVEL, text, 6), 0);
    EXPECT_STREQ(text, "Black");  // cut to the buffer
    // A buffer of size 0 has no room even for a terminator, so the call has to fail.
    EXPECT_LT(PixDrvGetError(0, nullptr, 0, text, 0), 0);
    char number[12];
    // The smallest 32-bit number is the longest: a sign and ten digits make 11, and the terminator
    // fills the array of 12. It is written as a subtraction because 2147483648 does not fit an
    // int.
    EXPECT_EQ(PixPrintDecimal(number, -2147483647 - 1, 0), 11);
    EXPECT_STREQ(number, "-2147483648");
}

class Library : public ::testing::Test {
  protected:
    // The backend must be held before SANE starts, so this comes ahead of PixdfltInit.
    void SetUp() override {
        pixtrantest::holdTestBackend();
        // Tests below rely on these numbers: two devices give test:0 and test:1, and 50 to 600 in
        // steps of 50 gives (600 - 50) / 50 + 1 = 12 resolutions.
        twaintest::useSane(
            "number_of_devices 2\n"
            "resolution_min 50.0\nresolution_max 600.0\nresolution_quant 50.0\n"
            "resolution 100.0\n");
        ASSERT_EQ(PixdfltInit(), 0);
    }
    // Expects success, so a test that calls PixdfltInit again must match it with its own
    // PixdfltDone.
    void TearDown() override { EXPECT_EQ(PixdfltDone(), 0); }

    static std::vector<std::string> find(const std::string& pattern) {
        std::vector<std::string> names;
        PIXFIND record{};
        // A status of 0 or more means the record holds a match; the first negative one ends the
        // loop.
        for (PIXSTATUS st = PixFileFindFirst(pattern.c_str(), 0, &record); st >= 0;
             st = PixFileFindNext(&record)) {
            names.push_back(record.fileName);
            // Stops after 21 names, so a search that never ends fails the comparison instead of
            // hanging.
            if (names.size() > 20) break;
        }
        return names;
    }

    // A loaded and opened driver of the device.
    PIXDRIVER open(const char* name) {
        PIXDRIVER d{};
        // EXPECT is used because ASSERT needs a function returning void. After a failure the
        // driver is returned all the same, and the caller unloads it.
        EXPECT_EQ(PixDrvLoad(0, name, &d, 0), 0);
        EXPECT_EQ(PixDrvInitialize(&d, name, 0), 0);
        return d;
    }
    static PIXSTATUS get(const PIXDRIVER& d, uint32_t msg, uint32_t param, int32_t* out) {
        // The last argument carries an address here; for PIX_MSG_SET it carries the value itself.
        return d.entry(d.handle, msg, param, reinterpret_cast<intptr_t>(out));
    }
};

TEST_F(Library, TheSearchListsMatchingFilesThenTheDevices) {
    const std::string folder = kerneltest::freshFolder("search");
    for (const char* f : {"b.pxn", "A.PXN", "c.txt", "PXN"})
        kerneltest::writeFile(folder + "/" + f, "");
    std::filesystem::create_directory(folder + "/dir.PXN");
    // Letter case does not matter to the match. "PXN" has no dot and dir.PXN is a folder, so both
    // are left out. Devices take on the pattern's extension.
    const std::vector<std::string> expected = {"A.PXN", "b.pxn", "test:0.PXN", "test:1.PXN"};
    EXPECT_EQ(find(kerneltest::backslashed(folder) + "\\*.PXN"), expected);

    // The end ends the search: its record is refused afterwards.
    PIXFIND record{};
    // No file matches, yet the search succeeds, because the two devices are listed whatever the
    // folder holds.
    ASSERT_EQ(PixFileFindFirst((folder + "/*.none").c_str(), 0, &record), 0);
    EXPECT_STREQ(record.fileName, "test:0.none");
    EXPECT_EQ(PixFileFindNext(&record), 0);
    EXPECT_EQ(PixStatusCode(PixFileFindNext(&record)), PIX_ERR_NOMOREFILES);
    EXPECT_EQ(PixStatusCode(PixFileFindNext(&record)), PIX_ERR_BADHANDLE);
}

TEST_F(Library, OnlyListedDevicesLoadAndStaleHandlesAreRefused) {
    PIXDRIVER d{};
    // "test:2" is one past the last device, "test" lacks a device number, and a path to a library
    // is no device name either.
    for (const char* name : {"", "test", "A", "test:2", "/tmp/x.so"})
        EXPECT_EQ(PixStatusCode(PixDrvLoad(0, name, &d, 0)), PIX_ERR_NODRIVER) << name;
    ASSERT_EQ(PixDrvLoad(0, "test:1", &d, 0), 0);
    // The model is known before the device is opened; the rest is not.
    char model[PIX_MODEL_SIZE] = "1";
    EXPECT_EQ(d.entry(d.handle, PIX_MSG_MODEL, PIX_MODEL_PARAM, reinterpret_cast<intptr_t>(model)),
              0);
    EXPECT_STREQ(model, "frontend-tester");
    int32_t v = 0;
    // The driver is loaded but not initialized, so this is an error of order and not of the
    // handle.
    EXPECT_EQ(PixStatusCode(get(d, PIX_MSG_GET, PIX_IMAGEWIDTH, &v)), PIX_ERR_SEQUENCE);
    // PixDrvUnload takes the driver by address; the copy keeps the old handle for the calls after
    // it.
    const PIXDRIVER stale = d;
    ASSERT_EQ(PixDrvUnload(&d), 0);
    EXPECT_EQ(PixStatusCode(get(stale, PIX_MSG_GET, PIX_IMAGEWIDTH, &v)), PIX_ERR_BADHANDLE);
    PIXDRIVER again{};
    ASSERT_EQ(PixDrvLoad(0, "test:0", &again, 0), 0);  // the same slot, a new generation
    EXPECT_NE(again.handle, stale.handle);
    // Without the generation in the handle, this call would reach the driver of test:0 now in the
    // slot.
    EXPECT_EQ(PixStatusCode(get(stale, PIX_MSG_GET, PIX_IMAGEWIDTH, &v)), PIX_ERR_BADHANDLE);
    PixDrvUnload(&again);
}

TEST_F(Library, TheDriverAnswersFromTheDevicesOptions) {
    PIXDRIVER d = open("test:0");
    // PIX_MSG_CHOICE packs two numbers into the parameter: the choice in the high half, the
    // setting in the low half. So (2u << 16) | PIX_BITSPERSAMPLE asks for the third depth, 16.
    struct Case {
        uint32_t message, parameter;
        int32_t expected;
    } cases[] = {
        {PIX_MSG_GET, PIX_SAMPLESPERPIXEL, 1},
        {PIX_MSG_GET, PIX_BITSPERSAMPLE, 8},
        {PIX_MSG_GET, PIX_PHOTOMETRIC, 1},
        {PIX_MSG_CHOICECOUNT, PIX_SAMPLESPERPIXEL, 2},
        {PIX_MSG_CHOICE, (PIX_CHOICE_MAX << 16) | PIX_SAMPLESPERPIXEL, 3},
        {PIX_MSG_CHOICECOUNT, PIX_BITSPERSAMPLE, 3},
        {PIX_MSG_CHOICE, (2u << 16) | PIX_BITSPERSAMPLE, 16},
        {PIX_MSG_CHOICEFLAGS, PIX_XRESOLUTION, PIX_CHOICEFLAG_RANGE},
        {PIX_MSG_CHOICECOUNT, PIX_XRESOLUTION, 12},
        {PIX_MSG_CHOICE, (PIX_CHOICE_STEP << 16) | PIX_XRESOLUTION, 50},
        // 200 mm at 100 dpi; 80 mm by 100 mm set now.
        {PIX_MSG_CHOICE, (PIX_CHOICE_MAX << 16) | PIX_IMAGEWIDTH, 787},
        {PIX_MSG_GET, PIX_IMAGEWIDTH, 314},
        {PIX_MSG_GET, PIX_IMAGEHEIGHT, 393},
        {PIX_MSG_CHOICE, PIX_FEEDER, 3},  // flatbed and feeder sources
        {PIX_MSG_CHOICECOUNT, PIX_SCANTYPE, 2},
        {PIX_MSG_CHOICECOUNT, PIX_BRIGHTNESS, 0},  // the device has none
        {PIX_MSG_GETDEFAULT, PIX_CONTRAST, 0},
        {PIX_MSG_GETTEXTLENGTH, PIX_SCANNERID, 22},
    };
    // Sizes in pixels are cut, not rounded: 200 mm at 100 dpi is 200 * 100 / 25.4 = 787.4, giving
    // 787, and 80 mm is 314.96, giving 314.
    for (const Case& c : cases) {
        // Matches no expected value, so a call that answers 0 without writing its result is
        // caught.
        int32_t v = -12345;
        EXPECT_EQ(get(d, c.message, c.parameter, &v), 0)
            << std::hex << c.message << " " << c.parameter;
        EXPECT_EQ(v, c.expected) << std::hex << c.message << " " << c.parameter;
    }
    PIXFRACTION f{};
    ASSERT_EQ(d.entry(d.handle, PIX_MSG_CHOICEFRACTION, (PIX_CHOICE_MAX << 16) | PIX_XRESOLUTION,
                      reinterpret_cast<intptr_t>(&f)),
              0);
    EXPECT_EQ(f.numerator, 600);
    EXPECT_EQ(f.denominator, 1);
    char id[23];
    // The buffer size travels in the high half of the parameter: 23 bytes for the 22 characters
    // reported above and the terminator.
    ASSERT_EQ(d.entry(d.handle, PIX_MSG_GETTEXT, (sizeof id << 16) | PIX_SCANNERID,
                      reinterpret_cast<intptr_t>(id)),
              0);
    EXPECT_STREQ(id, "Noname frontend-tester");

    // Settings: colour, 200 dpi, a 100-pixel wide area moved right by 40.
    EXPECT_EQ(d.entry(d.handle, PIX_MSG_SET, PIX_SAMPLESPERPIXEL, 3), 0);
    // 400/2 is 200 dpi; a driver that took the numerator alone would set 400.
    PIXFRACTION dpi{400, 2};
    EXPECT_EQ(
        d.entry(d.handle, PIX_MSG_SETFRACTION, PIX_XRESOLUTION, reinterpret_cast<intptr_t>(&dpi)),
        0);
    // Pixels are converted at the current resolution, so the resolution is set first. The device
    // keeps whole millimetres: 100 pixels at 200 dpi are 12.7 mm, kept as 13 mm, which reads back
    // as 102. An offset of 40 is 5.08 mm, kept as 5 mm, which reads back as 39.
    EXPECT_EQ(d.entry(d.handle, PIX_MSG_SET, PIX_IMAGEWIDTH, 100), 0);
    EXPECT_EQ(d.entry(d.handle, PIX_MSG_SET, PIX_XOFFSET, 40), 0);
    int32_t v = 0;
    EXPECT_EQ(get(d, PIX_MSG_GET, PIX_PHOTOMETRIC, &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(get(d, PIX_MSG_GET, PIX_XOFFSET, &v), 0);
    EXPECT_EQ(v, 39);  // 5 mm
    EXPECT_EQ(get(d, PIX_MSG_GET, PIX_IMAGEWIDTH, &v), 0);
    EXPECT_EQ(v, 102);  // 13 mm, kept when the corner moved
    // Refused values.
    EXPECT_EQ(PixStatusCode(d.entry(d.handle, PIX_MSG_SET, PIX_CONTRAST, 5)), PIX_ERR_BADVALUE);
    // Zero, the default reported above, is accepted even though 5 is refused.
    EXPECT_EQ(d.entry(d.handle, PIX_MSG_SET, PIX_CONTRAST, 0), 0);
    EXPECT_EQ(PixStatusCode(d.entry(d.handle, PIX_MSG_SET, PIX_BITSPERSAMPLE, 4)),
              PIX_ERR_BADVALUE);
    EXPECT_EQ(PixStatusCode(d.entry(d.handle, PIX_MSG_SET, PIX_SCANTYPE, 2)), PIX_ERR_BADVALUE);
    EXPECT_EQ(PixStatusCode(get(d, PIX_MSG_GET, PIX_INVERSION, &v)), PIX_ERR_NOTSUPPORTED);
    EXPECT_EQ(PixStatusCode(d.entry(d.handle, PIX_MSG_CONFIGURE, 0, 0)), PIX_ERR_NOTSUPPORTED);
    PixDrvUnload(&d);
}

TEST_F(Library, ARunDeliversWholeRowsThenTheEndOfTheZone) {
    PIXDRIVER d = open("test:0");
    ASSERT_EQ(d.entry(d.handle, PIX_MSG_SET, PIX_BITSPERSAMPLE, 1), 0);
    int32_t width = 0, height = 0;
    ASSERT_EQ(get(d, PIX_MSG_GET, PIX_IMAGEWIDTH, &width), 0);
    ASSERT_EQ(get(d, PIX_MSG_GET, PIX_IMAGEHEIGHT, &height), 0);
    // One bit per pixel, rounded up to whole bytes: 314 pixels take (314 + 7) / 8 = 40 bytes.
    const uint32_t row = (static_cast<uint32_t>(width) + 7) / 8;
    PIXRUN run{};
    ASSERT_EQ(PixDrvRunStart(&d, &run), 0);
    // While a run is open, neither a second start nor a change of settings is allowed.
    EXPECT_EQ(PixStatusCode(PixDrvRunStart(&d, &run)), PIX_ERR_SEQUENCE);
    EXPECT_EQ(PixStatusCode(d.entry(d.handle, PIX_MSG_SET, PIX_BITSPERSAMPLE, 8)),
              PIX_ERR_SEQUENCE);
    // Room for ten rows and one byte less than an eleventh, so a step may deliver ten at most. The
    // filler 0x55 differs from the image's 0xFF.
    std::vector<uint8_t> buffer(row * 10 + row - 1, 0x55);
    // A buffer too small for one row is refused without ending the run: the loop below still gets
    // the full height.
    EXPECT_EQ(PixStatusCode(PixDrvRunStep(run.handle, buffer.data(), row - 1, 0)),
              PIX_ERR_BADVALUE);
    int32_t rows = 0;
    PIXSTATUS st = 0;
    for (;;) {
        // Refilled each round, so that bytes left by the previous step cannot pass for new rows.
        std::fill(buffer.begin(), buffer.end(), 0x55);
        st = PixDrvRunStep(run.handle, buffer.data(), static_cast<uint32_t>(buffer.size()), 0);
        if (st < 0) break;
        ASSERT_LE(st, 10);
        // Solid black: every bit set; the bytes past the rows stay.
        for (size_t i = 0; i < size_t(st) * row; ++i) ASSERT_EQ(buffer[i], 0xFF) << i;
        // The spare bytes past the tenth row keep this index inside the buffer even when ten rows
        // arrive.
        EXPECT_EQ(buffer[size_t(st) * row], 0x55);
        rows += st;
        ASSERT_LE(rows, height);
    }
    EXPECT_EQ(rows, height);
    // The code is negative, so it is cut to 16 bits before being compared with the unsigned high
    // half.
    EXPECT_EQ(static_cast<uint32_t>(st) >> 16, static_cast<uint16_t>(PIX_ERR_ENDOFZONE));
    // Reaching the end of the zone does not close the run; its handle stays valid until this call.
    EXPECT_EQ(PixDrvRunDone(run.handle), 0);
    EXPECT_EQ(PixStatusCode(PixDrvRunStep(run.handle, buffer.data(), row, 0)), PIX_ERR_BADHANDLE);
    // An unload ends a run not ended yet. (Its rows are read first: SANE's
    // test backend stops its producing thread at any point, which can leave
    // the sanitizer's allocator locked.)
    ASSERT_EQ(PixDrvRunStart(&d, &run), 0);
    while (PixDrvRunStep(run.handle, buffer.data(), static_cast<uint32_t>(buffer.size()), 0) >= 0) {
    }
    EXPECT_EQ(PixDrvUnload(&d), 0);
    EXPECT_EQ(PixStatusCode(PixDrvRunDone(run.handle)), PIX_ERR_BADHANDLE);
}

TEST_F(Library, TheDefaultDriverIsTheConfiguredDeviceElseTheFirst) {
    const std::string config = kerneltest::inScratch("config");
    std::filesystem::create_directories(config + "/quorvane");
    kerneltest::ScopedEnv env("XDG_CONFIG_HOME", config.c_str());
    char name[PIX_NAME_SIZE];
    struct Case {
        // A null entry means no file at all; "gone:0" names a device that is not listed, so the
        // first one is taken.
        const char* configured;
        const char* expected;
    } cases[] = {{nullptr, "test:0"}, {"test:1", "test:1"}, {"gone:0", "test:0"}};
    for (const Case& c : cases) {
        const std::string file = config + "/quorvane/pixtran.ini";
        // Removes what an earlier round or run left, which the case without a file depends on.
        std::filesystem::remove(file);
        if (c.configured != nullptr)
            kerneltest::writeFile(file, std::string("[Drivers]\nDefault=") + c.configured + "\n");
        // The library stays started across the rounds, so the changed file has to be read at this
        // call.
        EXPECT_EQ(PixDrvGetScanName(0, name), 0);
        EXPECT_STREQ(name, c.expected);
        EXPECT_EQ(PixDrvSetScanName(0), 0);
    }
}

TEST_F(Library, MemoryBelongsToTheLibraryUntilItsLastUse) {
    void* block = PixMemAlloc(64, 0);
    ASSERT_NE(block, nullptr);
    // The last byte stands for the block: memory is handed out cleared.
    EXPECT_EQ(static_cast<uint8_t*>(block)[63], 0);
    ASSERT_EQ(PixdfltInit(), 0);  // a second use keeps everything
    // Ends the inner use only; the load below works because the fixture's own use is still open.
    EXPECT_EQ(PixdfltDone(), 0);
    PIXDRIVER d{};
    EXPECT_EQ(PixDrvLoad(0, "test:0", &d, 0), 0);
    EXPECT_EQ(PixDrvUnload(&d), 0);
}

// Uses no fixture, so no PixdfltInit is in effect. It also depends on earlier tests in the same
// process having ended every use they began.
TEST(NoUse, NothingRunsOutsideInitAndDone) {
    EXPECT_EQ(PixMemAlloc(8, 0), nullptr);
    PIXDRIVER d{};
    EXPECT_EQ(PixStatusCode(PixDrvLoad(0, "test:0", &d, 0)), PIX_ERR_SEQUENCE);
    EXPECT_EQ(PixStatusCode(PixdfltDone()), PIX_ERR_SEQUENCE);
}

}  // namespace
