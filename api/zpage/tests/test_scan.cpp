// Scans into pages over SANE's test backend (a private configuration),
// compared with the test picture read from SANE directly; automatic scans
// of a page of text and a photo over our own backend (qvtest_sane.cpp),
// compared with the image module's session fed what SANE delivers; the
// preview page a scan redraws; the thumbnail page and the scanner
// pass-through.
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <zimage/ziautoscan.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "scratch.h"
#include "twain_test.h"
#include "zpentry.h"
#include "zpfixture.h"
#include "zpmanager.h"
#include "zppage.h"

namespace {

// The test device's settings: a picture whose rows differ, 80 x 100 mm.
std::string testConf(const std::string& extra) {
    // The extra lines go last on purpose. A case passes a second "mode" or "depth" line after the
    // defaults above it, and the scan through TWAIN counts on the later line winning.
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

// Looks the option up by name, since option numbers differ between backends. Option 0 holds the
// number of options, so the search starts at 1. The value must point to what the option's type
// asks for: a text buffer, a SANE_Int or a SANE_Fixed. A failed ASSERT leaves only this helper,
// and the caller goes on with the option unset.
void setOption(SANE_Handle h, const char* name, const void* value) {
    SANE_Int count = 0;
    ASSERT_EQ(sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr), SANE_STATUS_GOOD);
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        // Descriptors may come without a name, so both pointers are checked before the comparison.
        if (d != nullptr && d->name != nullptr && std::strcmp(d->name, name) == 0) {
            ASSERT_EQ(
                sane_control_option(h, i, SANE_ACTION_SET_VALUE, const_cast<void*>(value), nullptr),
                SANE_STATUS_GOOD)
                << name;
            return;
        }
    }
    FAIL() << "no option " << name;
}

// The frames SANE delivers for test:0 in that mode, depth and resolution.
struct Picture {
    // One entry for each frame: a single one for grey, line art and one-pass colour, three for
    // three-pass colour. The parameters are those of the last frame started.
    std::vector<std::vector<uint8_t>> frames;
    SANE_Parameters params{};
};

// Runs a complete SANE session of its own, from sane_init to sane_exit, so that the device is free
// when the same configuration is later opened through TWAIN. It returns a value, which rules out
// ASSERT: a scan that does not start shows as an empty frame list, and callers check for that.
Picture readDirectly(const char* mode, SANE_Int depth, double dpi) {
    Picture p;
    SANE_Int version = 0;
    EXPECT_EQ(sane_init(&version, nullptr), SANE_STATUS_GOOD);
    SANE_Handle h = nullptr;
    EXPECT_EQ(sane_open("test:0", &h), SANE_STATUS_GOOD);
    // SANE takes string options through a non-const pointer, so the mode is copied into a buffer.
    // The buffer starts zeroed and at most 31 characters are copied, which keeps the terminator.
    char modeText[32] = {};
    std::strncpy(modeText, mode, sizeof modeText - 1);
    const SANE_Fixed res = SANE_FIX(dpi);
    setOption(h, SANE_NAME_SCAN_MODE, modeText);
    setOption(h, SANE_NAME_BIT_DEPTH, &depth);
    setOption(h, SANE_NAME_SCAN_RESOLUTION, &res);
    // Three-pass colour needs a sane_start for each frame; the other modes set last_frame on the
    // first one and leave the loop there.
    for (int frame = 0; frame < 3; ++frame) {
        if (sane_start(h) != SANE_STATUS_GOOD) break;
        sane_get_parameters(h, &p.params);
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        SANE_Int n = 0;
        // A read may return fewer bytes than asked, down to 7 in the short-read case, so only the
        // n bytes delivered are appended. The loop ends with any status but GOOD, the normal one
        // being the end of the frame.
        while (sane_read(h, chunk, sizeof chunk, &n) == SANE_STATUS_GOOD)
            bytes.insert(bytes.end(), chunk, chunk + n);
        p.frames.push_back(std::move(bytes));
        if (p.params.last_frame) break;
    }
    sane_cancel(h);
    sane_close(h);
    sane_exit();
    return p;
}

// What the page should hold, packed as the image module's get stream
// gives it: bilevel 1 for white (the device gives 1 for black), colour
// red, green, blue.
std::vector<uint8_t> expectedPixels(const Picture& p) {
    const size_t bpl = size_t(p.params.bytes_per_line);
    const size_t lines = size_t(p.params.lines);
    std::vector<uint8_t> out;
    // Three-pass colour arrives as one plane per frame. The planes are interleaved pixel by pixel,
    // so the output starts with byte 0 of the first, second and third frame, then byte 1 of each.
    // The frames must come in the order red, green, blue, which the configuration sets.
    if (p.frames.size() == 3) {
        for (size_t y = 0; y < lines; ++y)
            for (size_t x = 0; x < size_t(p.params.pixels_per_line); ++x)
                for (const auto& frame : p.frames) out.push_back(frame[y * bpl + x]);
        return out;
    }
    out.assign(p.frames[0].begin(), p.frames[0].begin() + ptrdiff_t(bpl * lines));
    if (p.params.depth == 1) {
        // Inverting a line also turns over its unused last bits, so these are cleared. With 227
        // pixels, 227 % 8 = 3 bits are in use and the mask is 0xFF << 5, cut to 0xE0. A width that
        // fills its last byte gives 0 and must skip the mask, since a shift by 8 would wipe eight
        // real pixels.
        const int used = p.params.pixels_per_line % 8;
        for (size_t y = 0; y < lines; ++y) {
            for (size_t x = 0; x < bpl; ++x) out[y * bpl + x] = uint8_t(~out[y * bpl + x]);
            if (used != 0) out[y * bpl + bpl - 1] &= uint8_t(0xFF << (8 - used));
        }
    }
    return out;
}

// Our own scanner, the tests' SANE backend "qvtest": a 300-dpi page of
// text lines (ink 30 on paper 230) and a photo, a dark patch of changing
// colour, 1200 x 1630 pixels.
constexpr int32_t kPageWidth = 1200, kPageHeight = 1630;
// Right and bottom are exclusive, so the photo is 420 x 420 pixels; drawnPage divides by that 420,
// which has to change along with the rectangle.
constexpr win::RECT kPhoto{600, 760, 1020, 1180};

// Works in two steps: the letters are first marked in a mask of one byte per pixel, then the mask
// and the photo are turned into a binary colour PPM (P6) with three bytes per pixel.
std::string drawnPage() {
    std::vector<uint8_t> ink(size_t(kPageWidth) * kPageHeight, 0);
    // Text stops 30 pixels short of the photo.
    auto nearPhoto = [](int32_t x, int32_t y) {
        // The test covers the photo grown by 30 pixels on each side: x from 570 to 1049 and y from
        // 730 to 1209.
        return x + 30 >= kPhoto.left && x < kPhoto.right + 30 && y + 30 >= kPhoto.top &&
               y < kPhoto.bottom + 30;
    };
    auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        // A stroke with its first corner or the opposite one in that zone is dropped whole, not
        // cut. Strokes that reach past the right or bottom edge are clipped by the loops; x and y
        // must not be negative.
        if (nearPhoto(x, y) || nearPhoto(x + w, y + h)) return;
        for (int32_t yy = y; yy < y + h && yy < kPageHeight; ++yy)
            for (int32_t xx = x; xx < x + w && xx < kPageWidth; ++xx)
                ink[size_t(yy) * kPageWidth + size_t(xx)] = 1;
    };
    // The fixed seed gives the same page on every run with a given standard library. The
    // distribution's results may differ between libraries, so the tests compare with what SANE
    // delivers from this page and not with stored pixels.
    std::mt19937 rng(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int32_t margin = 100;
    int line = 0;
    // Baselines run from 134 in steps of 50 up to 1484, which makes 28 lines; the next, 1534,
    // would reach into the bottom margin.
    for (int32_t base = margin + 34; base + 14 < kPageHeight - margin; base += 50, ++line) {
        // Lines go in groups of seven, like paragraphs: the first of a group is indented by 60
        // pixels, and the last ends early, somewhere between x = 400 and x = 900.
        int32_t x = margin + (line % 7 == 0 ? 60 : 0);
        const int32_t end =
            line % 7 == 6 ? kPageWidth - margin - pick(200, 700) : kPageWidth - margin;
        while (x + 40 < end) {
            for (int k = 0, letters = pick(2, 9); k < letters && x + 16 < end; ++k) {
                // Declarators are evaluated from left to right, so the width is drawn before the
                // kind. Changing the order or number of the draws changes the whole rest of the
                // page.
                const int32_t w = pick(11, 17), kind = pick(0, 9);
                // Each letter is a 3-pixel stem with a bar on top, 22 pixels above the baseline.
                // Kind 0 reaches 12 pixels higher, kind 1 goes 11 below the baseline, and kinds 6
                // to 9 get a second bar at the bottom. The varied shapes give the analysis
                // something like text.
                const int32_t top = base - 22 - (kind == 0 ? 12 : 0);
                fill(x, top, 3, base + (kind == 1 ? 11 : 0) - top);
                fill(x, base - 22, w, 3);
                if (kind > 5) fill(x, base - 3, w, 3);
                x += w + 4;
            }
            // The last letter already added 4 pixels, so words stand 20 to 32 pixels apart,
            // against 4 between letters.
            x += pick(16, 28);
        }
    }
    std::string ppm =
        "P6\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) + "\n255\n";
    for (int32_t y = 0; y < kPageHeight; ++y)
        for (int32_t x = 0; x < kPageWidth; ++x) {
            if (x >= kPhoto.left && x < kPhoto.right && y >= kPhoto.top && y < kPhoto.bottom) {
                const double u = (x - kPhoto.left) / 420.0, v = (y - kPhoto.top) / 420.0;
                // The level rises from left to right and swings from top to bottom, between about
                // 10 and 129. In the top left corner it is 40, which gives the colour 90, 40, 10.
                // Levels under 30 would make blue negative, hence its lower limit. Red stays at
                // least 20 away from blue, so a colour scan really holds colour.
                const int level = int(40 + 60 * u + 30 * std::sin(9 * v));
                ppm += char(std::min(level + 50, 255));
                ppm += char(level);
                ppm += char(std::max(level - 30, 0));
            } else {
                ppm.append(3, char(ink[size_t(y) * kPageWidth + size_t(x)] ? 30 : 230));
            }
        }
    return ppm;
}

// SANE's configuration naming our backend alone, with the page and the
// extra settings of qvtest.conf.
void useOwnScanner(const std::string& conf) {
    // Drawn and written on the first call only; later calls reuse the file and change just the
    // configuration.
    static const std::string page = [] {
        const std::string path = kerneltest::inScratch("page.ppm");
        kerneltest::writeFile(path, drawnPage());
        return path;
    }();
    // SANE's dll backend looks for backends in these folders first.
    static const bool found = [] {
        // The test folder goes in front of whatever the variable already holds, so the other
        // libraries are still found. The variable is set once and stays set for the rest of the
        // process.
        std::string folders = QV_TEST_BACKEND_DIR;
        const char* old = std::getenv("LD_LIBRARY_PATH");
        if (old != nullptr && *old != '\0') folders += std::string(":") + old;
        return setenv("LD_LIBRARY_PATH", folders.c_str(), 1) == 0;
    }();
    ASSERT_TRUE(found);
    twaintest::useSane(twaintest::kTwoDevices, "qvtest\n");
    // The caller's lines follow the page and resolution lines. Each call gives the complete
    // settings, so a test that needs "resolutions" has to pass it in every call that opens the
    // scanner.
    kerneltest::writeFile(kerneltest::inScratch("sane") + "/qvtest.conf",
                          "page " + page + "\ndpi 300\n" + conf);
}

// What qvtest:0 delivers in the mode at dpi (0: the device's own) of the
// area (pixels at dpi; null: the whole page).
Picture readOwn(const char* mode, int32_t dpi, const win::RECT* area = nullptr) {
    Picture p;
    SANE_Int version = 0;
    EXPECT_EQ(sane_init(&version, nullptr), SANE_STATUS_GOOD);
    SANE_Handle h = nullptr;
    EXPECT_EQ(sane_open("qvtest:0", &h), SANE_STATUS_GOOD);
    if (h != nullptr) {
        char modeText[16] = {};
        std::strncpy(modeText, mode, sizeof modeText - 1);
        setOption(h, SANE_NAME_SCAN_MODE, modeText);
        // This backend takes its resolution as a plain SANE_Int, where the test backend above
        // wants a SANE_Fixed.
        const SANE_Int res = dpi;
        if (dpi != 0) setOption(h, SANE_NAME_SCAN_RESOLUTION, &res);
        if (area != nullptr) {
            const int32_t edges[4] = {area->left, area->top, area->right, area->bottom};
            const char* names[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                                    SANE_NAME_SCAN_BR_Y};
            for (int i = 0; i < 4; ++i) {
                // SANE wants the edges in millimetres: pixel 30 at 100 dpi is 30 * 25.4 / 100 =
                // 7.62 mm, the same place as pixel 90 at 300 dpi. That is what lets two passes at
                // different resolutions name one area.
                const SANE_Fixed mm = SANE_FIX(edges[i] * 25.4 / dpi);
                setOption(h, names[i], &mm);
            }
        }
        if (sane_start(h) == SANE_STATUS_GOOD) {
            sane_get_parameters(h, &p.params);
            std::vector<uint8_t> bytes;
            uint8_t chunk[4096];
            SANE_Int n = 0;
            while (sane_read(h, chunk, sizeof chunk, &n) == SANE_STATUS_GOOD)
                bytes.insert(bytes.end(), chunk, chunk + n);
            p.frames.push_back(std::move(bytes));
        }
        sane_cancel(h);
        sane_close(h);
    }
    sane_exit();
    return p;
}

// Everything not set here is zero, the custom area included. With index 99 the tests get the whole
// page; those that want an area put -1 there and fill scanArea, in pixels at the asked resolution.
// The size field has to match the structure, or the scan is refused with 4.
ZP_SCANSETTINGS_S settings(int32_t colortype, int32_t dpi) {
    ZP_SCANSETTINGS_S s{};
    s.size = sizeof s;
    s.colortype = colortype;
    s.resolution = dpi;
    s.brightnessSetting = 2;
    s.contrastSetting = 2;
    s.scanAreaIndex = 99;
    s.feederMode = 2;
    return s;
}

// Counts the reports since the test last set it to 0; a test that stops a scan has to reset it
// before each one.
int g_calls = 0;
int g_stopAt = 0;  // 0: never
int32_t progress(int32_t, int32_t) {
    ++g_calls;
    // Once the limit is reached, each further call answers 0 too, so a stop is not taken back.
    // With a limit of 3 the first two calls answer 1 and the third and later ones 0.
    return g_stopAt != 0 && g_calls >= g_stopAt ? 0 : 1;
}

// Joins two fixtures: the page module's, as base class, and the TWAIN session's, as a member whose
// set-up and tear-down are called by hand. A test opens a source, scans and closes it again; the
// loops do so for each case, because the next case reads the same device through SANE directly.
class ScanTest : public zptest::PageTest {
  protected:
    // The session is set up first and torn down last, so that the page module lives wholly inside
    // it.
    void SetUp() override {
        session_.SetUpSession();
        PageTest::SetUp();
    }
    void TearDown() override {
        PageTest::TearDown();
        session_.TearDownSession();
    }
    // SANE's settings, then test:0 opened through TWAIN.
    void open(const std::string& conf) {
        // The configuration has to be in place before the source is opened, since the backend
        // reads it when SANE starts. A failed ASSERT here leaves this helper only; the test itself
        // runs on.
        twaintest::useSane(testConf(conf));
        ASSERT_EQ(ZP_InitializeScanSource("test:0", 1, session_.Window()), 0);
    }
    // Our own scanner with those lines of qvtest.conf, opened through TWAIN.
    void openOwn(const std::string& conf = "") {
        useOwnScanner(conf);
        ASSERT_EQ(ZP_InitializeScanSource("qvtest:0", 1, session_.Window()), 0);
    }
    void close() { EXPECT_EQ(ZP_DeInitializeScanSource(), 0); }

    // The page's segments are the list's images at the list's places: type,
    // size, resolution and pixels; the list's images are destroyed.
    void expectSegmentsOf(int32_t handle, const std::vector<ZI_PlacedImage>& want) {
        CPage& page = m->PageFromHandle(handle);
        // EXPECT and not ASSERT, so that with a wrong number of segments the loop still runs and
        // frees every image; the check inside it skips the segments the page lacks.
        EXPECT_EQ(page.SegmentCount(), int32_t(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            if (int32_t(i) < page.SegmentCount()) {
                ZP_SEGINFO_S info{};
                info.size = sizeof info;
                // The API counts segments from 1, CPage::Segment from 0, hence the + 1 here and
                // none below.
                EXPECT_EQ(ZP_GetSegmentInfo(handle, int32_t(i) + 1, &info), 0);
                const ZI_Handle got = page.Segment(int32_t(i)).Image().Handle();
                const ZI_Handle image = want[i].image;
                EXPECT_EQ(info.x, int32_t(want[i].x));
                EXPECT_EQ(info.y, int32_t(want[i].y));
                EXPECT_EQ(ZI_GetImageType(zi, got), ZI_GetImageType(zi, image));
                EXPECT_EQ(uint32_t(info.width), ZI_GetWidth(zi, image));
                EXPECT_EQ(uint32_t(info.height), ZI_GetHeight(zi, image));
                EXPECT_EQ(uint32_t(info.xDpi), ZI_GetXResolution(zi, image));
                EXPECT_EQ(uint32_t(info.yDpi), ZI_GetYResolution(zi, image));
                // Compared inside EXPECT_TRUE because EXPECT_EQ would print the pixel vectors when
                // they differ.
                EXPECT_TRUE(zptest::pixelsOf(zi, got) == zptest::pixelsOf(zi, image));
            }
            ZI_DestroyImage(zi, want[i].image);
        }
    }

    // A fixture used as a plain object: the wrappers make its protected set-up, tear-down and
    // window reachable, and the empty TestBody is there because the class would otherwise be
    // abstract and could not be a member.
    struct Session : twaintest::SessionTest {
        void SetUpSession() { SetUp(); }
        void TearDownSession() { TearDown(); }
        win::HWND Window() const { return window_; }
        void TestBody() override {}
    } session_;
};

// Each case scans the same picture twice, first through SANE alone and then through the page
// module, and compares type, size, resolution and each pixel. The two runs follow one another and
// never hold the device together.
TEST_F(ScanTest, APageHoldsTheTestPictureAtTheAskedResolutionAndType) {
    const struct {
        const char* name;
        const char* conf;
        const char* mode;
        int depth;
        int32_t colortype, type, dpi;
    } cases[] = {
        {"grey", "", "Gray", 8, 2, ZP_TYPE_GREY8, 50},
        {"grey, 75 dpi", "", "Gray", 8, 2, ZP_TYPE_GREY8, 75},
        {"grey, short reads", "read-limit true\nread-limit-size 7\n", "Gray", 8, 2, ZP_TYPE_GREY8,
         60},
        {"line art", "depth 1\n", "Gray", 1, 0, ZP_TYPE_BILEVEL, 72},
        {"colour", "mode Color\n", "Color", 8, 3, ZP_TYPE_RGB, 50},
        {"three-pass colour", "mode Color\nthree-pass true\n", "Color", 8, 3, ZP_TYPE_RGB, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twaintest::useSane(testConf(c.conf));
        const Picture want = readDirectly(c.mode, c.depth, c.dpi);
        ASSERT_FALSE(want.frames.empty());
        open(c.conf);
        const ZP_SCANSETTINGS_S s = settings(c.colortype, c.dpi);
        ZP_SCANSETTINGS_S asked = s;
        int32_t handle = 0;
        ASSERT_EQ(ZP_ScanToPage(&asked, 0, &handle), 0);
        // The scan gets a copy of the settings, and the comparison proves that it wrote nothing
        // back into them.
        EXPECT_EQ(std::memcmp(&asked, &s, sizeof s), 0);
        ZP_SEGINFO_S info{};
        info.size = sizeof info;
        ASSERT_EQ(ZP_GetSegmentInfo(handle, 1, &info), 0);
        EXPECT_EQ(info.imageType, c.type);
        EXPECT_EQ(info.xDpi, c.dpi);
        EXPECT_EQ(info.yDpi, c.dpi);
        EXPECT_EQ(info.width, want.params.pixels_per_line);
        EXPECT_EQ(info.height, want.params.lines);
        CPage& page = m->PageFromHandle(handle);
        EXPECT_EQ(page.SegmentCount(), 1);
        EXPECT_TRUE(zptest::pixelsOf(zi, page.Segment(0).Image().Handle()) == expectedPixels(want));
        EXPECT_EQ(ZP_DeletePage(handle), 0);
        close();
    }
}

// The reference is made from the finished page: it is scaled to the preview's size with the image
// module's own conversion and compared with what the scan left in the preview segment.
TEST_F(ScanTest, APreviewPageShowsTheScanShrunkIntoItsSegment) {
    const struct {
        int32_t colortype, thumbWidth, thumbHeight;
        int32_t previewType, width, height;  // of the preview afterwards
    } cases[] = {
        // The 80 x 100 mm page is higher than wide: the preview's full
        // height, the width to the page's aspect.
        {2, 60, 60, ZP_TYPE_GREY8, 47, 60},
        {3, 60, 60, ZP_TYPE_RGB, 47, 60},
        // A narrow preview keeps its width.
        {2, 30, 60, ZP_TYPE_GREY8, 30, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colortype);
        SCOPED_TRACE(c.thumbWidth);
        open("");
        int32_t preview = 0;
        ASSERT_EQ(ZP_CreateAutoScanThumbnailPage(c.colortype, c.thumbWidth, c.thumbHeight, &preview),
                  0);
        // 200 dpi: several strips, so that the preview is drawn while the
        // scan runs.
        ZP_SCANSETTINGS_S s = settings(2, 200);
        int32_t handle = 0;
        ASSERT_EQ(ZP_ScanToPage(&s, preview, &handle), 0);
        // The manager must have let go of the preview once the scan is over; otherwise deleting
        // the page below would leave it pointing at nothing.
        EXPECT_EQ(m->Preview().previewPage, nullptr);
        ZP_SEGINFO_S info{};
        info.size = sizeof info;
        ASSERT_EQ(ZP_GetSegmentInfo(preview, 1, &info), 0);
        EXPECT_EQ(info.imageType, c.previewType);
        // At 200 dpi the page is about 629 x 787 pixels. At the full height of 60 its width is 60
        // * 629 / 787 = 47.95, cut to 47. A segment 30 wide is narrower than that and so keeps its
        // size.
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // The top half was scanned before the last refresh: it shows the
        // page as the same conversion of the finished scan does.
        const ZI_Handle scanned = m->PageFromHandle(handle).Segment(0).Image().Handle();
        const ZI_Handle shown = m->PageFromHandle(preview).Segment(0).Image().Handle();
        ZI_Handle want = 0;
        ASSERT_EQ(ZI_ScaleAndDepthConv(zi, scanned, uint32_t(c.width), uint32_t(c.height),
                                       c.previewType == ZP_TYPE_RGB ? ZI_TYPE_RGB24
                                                                      : ZI_TYPE_GREY8,
                                       8, &want),
                  0);
        const std::vector<uint8_t> got = zptest::pixelsOf(zi, shown);
        const std::vector<uint8_t> full = zptest::pixelsOf(zi, want);
        ZI_DestroyImage(zi, want);
        ASSERT_EQ(got.size(), full.size());
        // Bytes per row times half the rows: for the 47 x 60 grey preview 2820 / 60 * 30 = 1410
        // bytes, for colour three times as many. The rows below may date from a refresh before the
        // scan was complete, so they are left out.
        const size_t half = got.size() / size_t(c.height) * size_t(c.height / 2);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + ptrdiff_t(half), full.begin()));
        EXPECT_EQ(ZP_DeletePage(handle), 0);
        EXPECT_EQ(ZP_DeletePage(preview), 0);
        close();
    }
}

// Goes through failures at different moments and checks after each that the number of pages is
// unchanged. The successful scan near the end shows that none of them left the source busy.
TEST_F(ScanTest, AFailedScanLeavesNoPageAndEndsTheScan) {
    open("");
    const int32_t pagesBefore = m->PageCount();
    ZP_SCANSETTINGS_S s = settings(2, 200);
    int32_t handle = 0;
    int32_t module = -1;
    // An unknown preview page.
    EXPECT_EQ(ZP_ScanToPage(&s, 999, &handle), 5);
    EXPECT_EQ(ZP_GetLastError(&module), 5);
    EXPECT_EQ(module, 0);
    EXPECT_EQ(m->PageCount(), pagesBefore);
    EXPECT_EQ(m->Preview().scanPage, nullptr);
    // A stop answer: between steps of the page module (3) or inside a strip
    // (the scanning module's cancel, 2).
    ZP_SetProgressFunc(progress);
    // The limits place the stop at different reports. Which of the two codes comes back depends on
    // whether the page module or the scanning module was asking, so both are accepted.
    for (int stopAt : {1, 2, 3, 5}) {
        SCOPED_TRACE(stopAt);
        g_calls = 0;
        g_stopAt = stopAt;
        const ZPAGE_RESULT r = ZP_ScanToPage(&s, 0, &handle);
        EXPECT_TRUE(r == 3 || r == 2) << r;
        EXPECT_EQ(m->PageCount(), pagesBefore);
    }
    // Both the limit and the callback are taken away, or the scan that has to succeed would be
    // stopped as well.
    g_stopAt = 0;
    ZP_SetProgressFunc(nullptr);
    // The source is free again.
    EXPECT_EQ(ZP_ScanToPage(&s, 0, &handle), 0);
    EXPECT_EQ(m->PageCount(), pagesBefore + 1);
    s.size = 12;
    EXPECT_EQ(ZP_ScanToPage(&s, 0, &handle), 4);
    close();
}

// From a scan's reports, its preview page cannot be deleted, the scan
// source not closed nor the instance ended; both scans complete as they
// would have (the thumbnail page reports nothing).
std::vector<int32_t> g_refused;
int32_t g_preview = 0;

// Only collects the answers, for the test to check after the scan, and returns 1 so that the scan
// goes on. It tries the calls again at each report, not just at the first one.
int refuser(int32_t, int32_t) {
    if (g_preview != 0) g_refused.push_back(ZP_DeletePage(g_preview));
    g_refused.push_back(ZP_DeInitializeScanSource());
    g_refused.push_back(ZP_InitializeScanSource("test:0", 1, nullptr));
    g_refused.push_back(ZP_EndInstance());
    return 1;
}

TEST_F(ScanTest, DeletingTheirPagesOrEndingFromTheCallbackIsRefused) {
    open("");
    const ZP_ENHANCE_S enhance{28, 300, 300, 150, 150, 0, 16};
    const ZP_ENHANCE_S deskew{28, 300, 300, 150, 150, 0, 8};
    // Three ways through the module: a plain scan, an automatic scan with segmentation (flag 16),
    // and one with deskewing alone (flag 8), which scans a page first and then enhances it.
    const std::function<int32_t(int32_t, int32_t*)> scans[] = {
        [](int32_t preview, int32_t* page) {
            ZP_SCANSETTINGS_S s = settings(2, 200);
            return ZP_ScanToPage(&s, preview, page);
        },
        [&](int32_t preview, int32_t* page) {
            ZP_SCANSETTINGS_S s = settings(2, 150);
            return ZP_AutoScanToPage(&s, &enhance, 0, preview, page);
        },
        [&](int32_t preview, int32_t* page) {
            ZP_SCANSETTINGS_S s = settings(2, 150);
            return ZP_AutoScanToPage(&s, &deskew, 0, preview, page);
        },
    };
    for (size_t i = 0; i < std::size(scans); ++i) {
        SCOPED_TRACE(i);
        int32_t preview = 0;
        ASSERT_EQ(ZP_CreateAutoScanThumbnailPage(2, 60, 60, &preview), 0);
        g_refused.clear();
        g_preview = preview;
        ASSERT_EQ(ZP_SetProgressFunc(refuser), 0);
        int32_t page = 0;
        EXPECT_EQ(scans[i](preview, &page), 0);
        ZP_SetProgressFunc(nullptr);
        // Without this check the loop below would also pass if the callback had never been called.
        ASSERT_FALSE(g_refused.empty());
        for (const int32_t answer : g_refused) EXPECT_EQ(answer, 12);
        // The same manager must still be there, so the refused ZP_EndInstance really ended
        // nothing. The deletions that follow show that the refusal lasts only as long as the scan.
        ASSERT_EQ(ZpManager(), m);
        EXPECT_EQ(ZP_DeletePage(page), 0);
        EXPECT_EQ(ZP_DeletePage(preview), 0);
    }
    close();
}

// One pass of a picture's first frame into a session, fed at once (lines
// padded to 32 bits), and the pass completed into *area.
void feedPass(ZI_Handle session, const Picture& p, ZI_StreamFlags flags, ZI_Rect* area) {
    const size_t bpl = size_t(p.params.bytes_per_line);
    // Rounds up to a multiple of 4: 157 bytes become 160, and 160 stay 160. The added bytes are
    // zero.
    const size_t padded = (bpl + 3) & ~size_t(3);
    std::vector<uint8_t> lines(padded * size_t(p.params.lines));
    for (size_t y = 0; y < size_t(p.params.lines); ++y)
        std::memcpy(lines.data() + y * padded, p.frames[0].data() + y * bpl, bpl);
    EXPECT_EQ(ZI_TaskPutStart(session, flags, uint32_t(padded), 64, 0), 0);
    EXPECT_EQ(ZI_Put(session, lines.data(), 1, uint32_t(p.params.lines)), 0);
    EXPECT_EQ(ZI_TaskPutFinish(session), 0);
    *area = ZI_Rect{};
    EXPECT_EQ(ZI_AutoscanPassComplete(session, area), 0);
}

// The session's result list, {x, y, image} entries; the session ended.
std::vector<ZI_PlacedImage> resultOf(ZI_Handle session) {
    std::vector<ZI_PlacedImage> list;
    uint32_t size = 0;
    EXPECT_EQ(ZI_GetResultBufSize(session, &size), 0);
    std::vector<uint8_t> buffer(size);
    EXPECT_EQ(ZI_GetResultBuf(session, buffer.data()), 0);
    uint32_t count = 0;
    // The buffer begins with a 4-byte count, and the entries start at byte 8. The sizes are
    // checked before each copy, so a buffer that is too short gives an empty list instead of a
    // read past its end.
    if (size >= 8) std::memcpy(&count, buffer.data(), 4);
    if (size >= 8 + sizeof(ZI_PlacedImage) * count) {
        list.resize(count);
        std::memcpy(list.data(), buffer.data() + 8, sizeof(ZI_PlacedImage) * count);
    }
    // The session ends only after the entries are copied. The images they name outlive it and now
    // belong to the caller, who has to destroy them.
    ZI_AutoscanFinish(session);
    return list;
}

// The list an autoscan session of those parameters makes of the picture.
std::vector<ZI_PlacedImage> analysedDirectly(ZI_Handle zi, const Picture& p,
                                             const ZI_AutoscanParams& params,
                                             ZI_StreamFlags flags) {
    ZI_Handle session = 0;
    EXPECT_EQ(ZI_AutoscanStart(zi, &params, 0, &session), 0);
    ZI_Rect area{};
    feedPass(session, p, flags, &area);
    return resultOf(session);
}

// The expected list comes from a session run by hand on the pixels SANE delivers, with the
// parameters the page module should derive from the settings and flags: mode 3 for flag 16, mode 1
// for none.
TEST_F(ScanTest, AnAutomaticScanGivesTheSegmentsOfTheResultList) {
    const struct {
        const char* name;
        const char* conf;
        int depth;
        int32_t colortype, flags;
        uint32_t mode;
        ZI_StreamFlags streamFlags;
    } cases[] = {
        // Grey with segmentation: text layer and pictures.
        {"grey", "", 8, 2, 16, 3, 0},
        {"grey grid", "test-picture \"Grid\"\n", 8, 2, 16, 3, 0},
        // Line art without segmentation: the page alone; the device gives 1
        // for black.
        {"line art", "depth 1\n", 1, 0, 0, 1, ZI_STREAM_INVERT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twaintest::useSane(testConf(c.conf));
        // The test backend has no line art mode of its own: it is "Gray" at a depth of 1.
        const Picture picture = readDirectly("Gray", c.depth, 150);
        ASSERT_FALSE(picture.frames.empty());
        ZI_AutoscanParams params{};
        params.size = 60;
        params.width = uint32_t(picture.params.pixels_per_line);
        params.height = uint32_t(picture.params.lines);
        params.xDpi = params.yDpi = 150;
        params.type = c.colortype == 0 ? ZI_TYPE_BILEVEL : ZI_TYPE_GREY8;
        params.mode = c.mode;
        params.textXDpi = params.textYDpi = 300;
        params.pictureXDpi = params.pictureYDpi = 150;
        const std::vector<ZI_PlacedImage> want =
            analysedDirectly(zi, picture, params, c.streamFlags);

        open(c.conf);
        ZP_SCANSETTINGS_S s = settings(c.colortype, 150);
        const ZP_ENHANCE_S enhance{28, 300, 300, 150, 150, 0, c.flags};
        int32_t handle = 0;
        ASSERT_EQ(ZP_AutoScanToPage(&s, &enhance, 0, 0, &handle), 0);
        CPage& page = m->PageFromHandle(handle);
        // Has to be an ASSERT, since the loop indexes the page's segments by the length of the
        // list.
        ASSERT_EQ(page.SegmentCount(), int32_t(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            CSegment& segment = page.Segment(int32_t(i));
            EXPECT_EQ(segment.X(), int32_t(want[i].x));
            EXPECT_EQ(segment.Y(), int32_t(want[i].y));
            EXPECT_TRUE(zptest::pixelsOf(zi, segment.Image().Handle()) ==
                        zptest::pixelsOf(zi, want[i].image));
            EXPECT_EQ(ZI_GetImageType(zi, segment.Image().Handle()),
                      ZI_GetImageType(zi, want[i].image));
            ZI_DestroyImage(zi, want[i].image);
        }
        EXPECT_EQ(ZP_DeletePage(handle), 0);
        close();
    }
}

// Grey or colour without segmentation: the page of a scan, enhanced; when
// the enhancement fails, that failure and no page.
TEST_F(ScanTest, AnAutomaticScanWithoutSegmentationEnhancesTheScannedPage) {
    const struct {
        const char* conf;
        int32_t colortype, flags;
    } cases[] = {
        {"", 2, 2 | 8},  // crop and deskew
        {"mode Color\n", 3, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colortype);
        open(c.conf);
        ZP_SCANSETTINGS_S s = settings(c.colortype, 100);
        const ZP_ENHANCE_S enhance{28, 300, 300, 150, 150, 0, c.flags};
        int32_t want = 0, got = 0, wantModule = -1, gotModule = -1;
        ASSERT_EQ(ZP_ScanToPage(&s, 0, &want), 0);
        // The result is kept and not asserted: whether the enhancement succeeds on this picture
        // does not matter, only that both ways agree. The last error is fetched at once, before
        // another call can replace it.
        const ZPAGE_RESULT enhanced = ZP_AutoEnhancePage(&enhance, want, 0, nullptr);
        const int32_t wantCode = ZP_GetLastError(&wantModule);
        // Counted after the reference page exists, so a difference can only come from the
        // automatic scan.
        const int32_t pagesBefore = m->PageCount();
        EXPECT_EQ(ZP_AutoScanToPage(&s, &enhance, 1, 0, &got), enhanced);
        EXPECT_EQ(ZP_GetLastError(&gotModule), wantCode);
        EXPECT_EQ(gotModule, wantModule);
        if (enhanced != 0) {
            EXPECT_EQ(m->PageCount(), pagesBefore);
        } else {
            EXPECT_EQ(m->PageCount(), pagesBefore + 1);
            CPage& a = m->PageFromHandle(want);
            CPage& b = m->PageFromHandle(got);
            ASSERT_EQ(b.SegmentCount(), a.SegmentCount());
            for (int32_t i = 0; i < a.SegmentCount(); ++i)
                EXPECT_TRUE(zptest::pixelsOf(zi, a.Segment(i).Image().Handle()) ==
                            zptest::pixelsOf(zi, b.Segment(i).Image().Handle()));
            EXPECT_EQ(ZP_DeletePage(got), 0);
        }
        EXPECT_EQ(ZP_DeletePage(want), 0);
        close();
    }
}

// Covers a failure before the scan, the unknown preview page, and one from the analysis. The
// second is reported as 4, with the image module's own code, below -900, as the last error.
TEST_F(ScanTest, AFailedAutomaticScanLeavesNoPage) {
    open("");
    const int32_t pagesBefore = m->PageCount();
    ZP_SCANSETTINGS_S s = settings(2, 150);
    const ZP_ENHANCE_S enhance{28, 300, 300, 150, 150, 0, 16};
    int32_t handle = 0;
    EXPECT_EQ(ZP_AutoScanToPage(&s, &enhance, 0, 999, &handle), 5);
    // No text resolution: the analysis refuses.
    const ZP_ENHANCE_S noText{28, 0, 0, 150, 150, 0, 16};
    EXPECT_EQ(ZP_AutoScanToPage(&s, &noText, 0, 0, &handle), 4);
    int32_t module = -1;
    EXPECT_LT(ZP_GetLastError(&module), -900);
    EXPECT_EQ(module, 4);
    EXPECT_EQ(m->PageCount(), pagesBefore);
    // The source is free again.
    EXPECT_EQ(ZP_AutoScanToPage(&s, &enhance, 0, 0, &handle), 0);
    EXPECT_EQ(m->PageCount(), pagesBefore + 1);
    close();
}

// A list holds a picture: an entry after the first of grey or colour.
bool holdsPicture(ZI_Handle zi, const std::vector<ZI_PlacedImage>& list) {
    // Starts at 1 because entry 0 is the page or text layer, which can be grey itself and would
    // then count as a picture. The tests use this to make sure that the analysis found the photo,
    // as a comparison of two lists without pictures would prove little.
    for (size_t i = 1; i < list.size(); ++i) {
        const ZI_ImageType type = ZI_GetImageType(zi, list[i].image);
        if (type == ZI_TYPE_GREY8 || type == ZI_TYPE_RGB24) return true;
    }
    return false;
}

// Leaves the fields of the second pass at zero, which describes a one-pass scan; the two-pass test
// fills them in afterwards.
ZI_AutoscanParams autoscanParams(const Picture& p, int32_t dpi, ZI_ImageType type, int32_t text,
                                 int32_t picture) {
    ZI_AutoscanParams params{};
    params.size = 60;
    params.width = uint32_t(p.params.pixels_per_line);
    params.height = uint32_t(p.params.lines);
    params.xDpi = params.yDpi = uint32_t(dpi);
    params.type = type;
    params.mode = 3;
    params.textXDpi = params.textYDpi = uint32_t(text);
    params.pictureXDpi = params.pictureYDpi = uint32_t(picture);
    return params;
}

TEST_F(ScanTest, AnAutomaticScanOfTextAndAPhotoGivesItsSegments) {
    const struct {
        const char* name;
        const char* mode;
        int32_t colortype;
        ZI_ImageType type;
        int32_t dpi, text, picture;
    } cases[] = {
        {"grey", "Gray", 2, ZI_TYPE_GREY8, 300, 300, 100},
        // Twice the scan resolution, or two thirds of it, is the text's:
        // scanned as asked.
        {"grey at 150 dpi", "Gray", 2, ZI_TYPE_GREY8, 150, 300, 150},
        {"grey at 200 dpi", "Gray", 2, ZI_TYPE_GREY8, 200, 300, 100},
        {"colour", "Color", 3, ZI_TYPE_RGB24, 150, 300, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before readOwn, which relies on the configuration being there; openOwn then
        // writes the same one again for the scan through TWAIN.
        useOwnScanner("");
        const Picture picture = readOwn(c.mode, c.dpi);
        ASSERT_FALSE(picture.frames.empty());
        const std::vector<ZI_PlacedImage> want = analysedDirectly(
            zi, picture, autoscanParams(picture, c.dpi, c.type, c.text, c.picture), 0);
        EXPECT_TRUE(holdsPicture(zi, want));

        openOwn();
        ZP_SCANSETTINGS_S s = settings(c.colortype, c.dpi);
        const ZP_ENHANCE_S enhance{28, c.text, c.text, c.picture, c.picture, 0, 16};
        int32_t handle = 0;
        ASSERT_EQ(ZP_AutoScanToPage(&s, &enhance, 0, 0, &handle), 0);
        expectSegmentsOf(handle, want);
        EXPECT_EQ(ZP_DeletePage(handle), 0);
        close();
    }
}

// Two passes: the page at the picture resolution, then the area the first
// pass names at the text resolution, on the scanner's page wherever the
// first pass's area began.
TEST_F(ScanTest, ATwoPassScanScansTheAreaTheFirstPassNames) {
    const struct {
        const char* name;
        const char* mode;
        int32_t colortype;
        ZI_ImageType type;
        int32_t flags;
        bool custom;  // the first pass scans kArea, else the page
        const char* secondMode;
        ZI_ImageType secondType;
        ZI_StreamFlags secondFlags;
    } cases[] = {
        {"grey", "Gray", 2, ZI_TYPE_GREY8, 16, false, "Lineart", ZI_TYPE_BILEVEL, ZI_STREAM_INVERT},
        {"grey, an area away from the corner", "Gray", 2, ZI_TYPE_GREY8, 16, true, "Lineart",
         ZI_TYPE_BILEVEL, ZI_STREAM_INVERT},
        // Shading removal: the second pass in the best grey.
        {"colour, shading removed", "Color", 3, ZI_TYPE_RGB24, 16 | 256, true, "Gray",
         ZI_TYPE_GREY8, 0},
    };
    // At 300 dpi, and at the first pass's 100.
    constexpr win::RECT kArea{90, 120, 1140, 1560};
    // The same area at a third of the resolution: 90, 120, 1140 and 1560 divided by 3 give 30, 40,
    // 380 and 520 exactly, so no rounding can shift the two passes against each other.
    constexpr win::RECT kFirstArea{30, 40, 380, 520};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useOwnScanner("");
        const Picture first = readOwn(c.mode, 100, c.custom ? &kFirstArea : nullptr);
        ASSERT_FALSE(first.frames.empty());
        ZI_AutoscanParams params = autoscanParams(first, 100, c.type, 300, 100);
        params.secondXDpi = params.secondYDpi = 300;
        params.secondType = c.secondType;
        ZI_Handle session = 0;
        ASSERT_EQ(ZI_AutoscanStart(zi, &params, 0, &session), 0);
        ZI_Rect area{};
        feedPass(session, first, 0, &area);
        // An empty area would mean that there is nothing to scan in a second pass, and the case
        // would no longer test one.
        ASSERT_NE(area.width, 0u);
        ASSERT_NE(area.height, 0u);
        // The session counts from the corner of what it was fed, the scanner from the corner of
        // its page. For the custom area 90 and 120 are added: an area starting at x = 10 is
        // scanned from x = 100.
        const int32_t left = c.custom ? kArea.left : 0, top = c.custom ? kArea.top : 0;
        const win::RECT second{left + int32_t(area.x), top + int32_t(area.y),
                               left + int32_t(area.x + area.width),
                               top + int32_t(area.y + area.height)};
        feedPass(session, readOwn(c.secondMode, 300, &second), c.secondFlags, &area);
        const std::vector<ZI_PlacedImage> want = resultOf(session);
        EXPECT_TRUE(holdsPicture(zi, want));

        openOwn();
        // The settings ask for 300 dpi although the first pass runs at 100; that lower value comes
        // from the picture resolution in the enhancement settings. The custom area is therefore
        // given in pixels at 300 dpi.
        ZP_SCANSETTINGS_S s = settings(c.colortype, 300);
        if (c.custom) {
            s.scanAreaIndex = -1;
            s.scanArea = kArea;
        }
        const ZP_ENHANCE_S enhance{28, 300, 300, 100, 100, 0, c.flags};
        int32_t handle = 0;
        ASSERT_EQ(ZP_AutoScanToPage(&s, &enhance, 1, 0, &handle), 0);
        expectSegmentsOf(handle, want);
        EXPECT_EQ(ZP_DeletePage(handle), 0);
        close();
    }
}

// A scanner of a few resolutions: the nearest is the first of the closest;
// a one-pass scan moved to it scans the custom area the caller asked for.
TEST_F(ScanTest, AScanMovedToTheNearestResolutionKeepsItsArea) {
    openOwn("resolutions 100 200 400\n");
    const struct {
        // 300 lies as far from 200 as from 400, and 150 as far from 100 as from 200; in both cases
        // the earlier entry wins. Values beyond the ends, 10 and 1000, go to the first and last
        // entry.
        int32_t asked, nearest;
    } nearest[] = {{100, 100}, {300, 200}, {150, 100}, {250, 200}, {1000, 400}, {10, 100}};
    for (const auto& n : nearest) {
        int32_t got = -1;
        EXPECT_EQ(ZP_IsValidResolution(n.asked, &got), 0);
        EXPECT_EQ(got, n.nearest) << n.asked;
    }
    close();

    // Asked at 100 dpi for a text resolution of 300: scanned at 200.
    constexpr win::RECT kAsked{20, 30, 380, 520};
    // The asked area times two, as 200 dpi has twice the pixels of 100: 20, 30, 380 and 520 become
    // 40, 60, 760 and 1040. Were the numbers not scaled, the scan would cover a quarter of the
    // area.
    constexpr win::RECT kScanned{40, 60, 760, 1040};
    const Picture picture = readOwn("Gray", 200, &kScanned);
    ASSERT_FALSE(picture.frames.empty());
    const std::vector<ZI_PlacedImage> want =
        analysedDirectly(zi, picture, autoscanParams(picture, 200, ZI_TYPE_GREY8, 300, 100), 0);
    ASSERT_FALSE(want.empty());
    // The text layer covers the area at the text resolution.
    EXPECT_EQ(ZI_GetWidth(zi, want[0].image), uint32_t(kAsked.right - kAsked.left) * 3);

    openOwn("resolutions 100 200 400\n");
    ZP_SCANSETTINGS_S s = settings(2, 100);
    s.scanAreaIndex = -1;
    s.scanArea = kAsked;
    const ZP_ENHANCE_S enhance{28, 300, 300, 100, 100, 0, 16};
    int32_t handle = 0;
    ASSERT_EQ(ZP_AutoScanToPage(&s, &enhance, 0, 0, &handle), 0);
    expectSegmentsOf(handle, want);
    EXPECT_EQ(ZP_DeletePage(handle), 0);
    close();
}

// A scanner whose resolution list the scanning module reads as empty (its
// first entry is 0): the query finds no nearest one (0), and an automatic
// scan stays at the caller's resolution.
TEST_F(ScanTest, AScannerOfferingNoResolutionScansAtTheAskedOne) {
    openOwn("resolutions 0 300\n");
    int32_t got = -1;
    // The query itself succeeds; only the value 0 tells that there is no nearest resolution, so a
    // caller must look at both.
    EXPECT_EQ(ZP_IsValidResolution(200, &got), 0);
    EXPECT_EQ(got, 0);
    close();

    // The device scans at its own 300 dpi.
    const Picture picture = readOwn("Gray", 0);
    ASSERT_FALSE(picture.frames.empty());
    ASSERT_EQ(picture.params.pixels_per_line, kPageWidth);
    const std::vector<ZI_PlacedImage> want =
        analysedDirectly(zi, picture, autoscanParams(picture, 300, ZI_TYPE_GREY8, 200, 100), 0);

    openOwn("resolutions 0 300\n");
    ZP_SCANSETTINGS_S s = settings(2, 300);
    // The text resolution of 200 differs from the asked 300, which would be a reason to move the
    // scan to another resolution if the scanner offered one.
    const ZP_ENHANCE_S enhance{28, 200, 200, 100, 100, 0, 16};
    int32_t handle = 0;
    ASSERT_EQ(ZP_AutoScanToPage(&s, &enhance, 0, 0, &handle), 0);
    expectSegmentsOf(handle, want);
    EXPECT_EQ(ZP_DeletePage(handle), 0);
    close();
}

TEST_F(ScanTest, ThumbnailPagesAreOneSegmentAt100Dpi) {
    const struct {
        // Colour type 0 gets a grey page as well: a thumbnail is never bilevel here.
        int32_t colortype, type;
    } cases[] = {{3, ZP_TYPE_RGB}, {2, ZP_TYPE_GREY8}, {0, ZP_TYPE_GREY8}};
    for (const auto& c : cases) {
        int32_t handle = 0;
        ASSERT_EQ(ZP_CreateAutoScanThumbnailPage(c.colortype, 200, 260, &handle), 0);
        ZP_PAGEINFO_S page{};
        page.size = sizeof page;
        ASSERT_EQ(ZP_GetPageInfo(handle, &page), 0);
        ZP_SEGINFO_S info{};
        info.size = sizeof info;
        ASSERT_EQ(ZP_GetSegmentInfo(handle, 1, &info), 0);
        int32_t segments = 0;
        EXPECT_EQ(ZP_GetNumberOfSegments(handle, &segments), 0);
        EXPECT_EQ(segments, 1);
        EXPECT_EQ(info.imageType, c.type);
        EXPECT_EQ(info.width, 200);
        EXPECT_EQ(info.height, 260);
        EXPECT_EQ(info.xDpi, 100);
        EXPECT_EQ(info.yDpi, 100);
        EXPECT_EQ(ZP_DeletePage(handle), 0);
    }
}

// The first block has to run before a source is opened, as it checks what comes back without one:
// result 2, with the scanning module named as the origin of the error.
TEST_F(ScanTest, TheScannerQueriesPassThrough) {
    // Without a source the scanning module's answer comes back.
    {
        ZP_SCANNERINFO_S caps{};
        caps.size = sizeof caps;
        ZP_SCANSETTINGS_S s = settings(2, 50);
        int32_t handle = 0;
        int32_t module = -1;
        EXPECT_EQ(ZP_GetScannerInfo(&caps), 2);
        EXPECT_EQ(ZP_GetLastError(&module), ZS_ERR_NOSOURCE);
        EXPECT_EQ(module, 2);
        EXPECT_EQ(ZP_ScanToPage(&s, 0, &handle), 2);
        EXPECT_EQ(ZP_GetLastError(&module), ZS_ERR_NOSOURCE);
        EXPECT_EQ(module, 2);
    }
    // The list of sources ends with 8 and no error.
    twaintest::useSane(testConf(""));
    char driver[64] = {}, display[64] = {};
    // Starts at 0 and is passed to each call, so that the list goes on where the last call
    // stopped.
    ZS_ENUMSTATE state = 0;
    int32_t r = 0, listed = 0;
    while ((r = ZP_GetEachScannerDriverName(driver, display, 1, 64, &state)) == 0) ++listed;
    EXPECT_EQ(r, 8);
    // The two devices come from "number_of_devices 2" in the test configuration.
    EXPECT_EQ(listed, 2);
    int32_t module = -1;
    EXPECT_EQ(ZP_GetLastError(&module), 0);
    EXPECT_EQ(ZP_GetEachScannerDriverName(driver, display, 5, 64, &state), 5);

    open("");
    ZP_SCANNERINFO_S caps{};
    caps.size = sizeof caps;
    EXPECT_EQ(ZP_GetScannerInfo(&caps), 0);
    // The limits are those of the configuration, resolution_min 1.0 and resolution_max 1200.0. Its
    // step of 1 is why 75 comes back unchanged below.
    EXPECT_EQ(caps.minResolution, 1);
    EXPECT_EQ(caps.maxResolution, 1200);
    int32_t valid = -1;
    EXPECT_EQ(ZP_IsValidResolution(75, &valid), 0);
    EXPECT_EQ(valid, 75);
    EXPECT_EQ(ZP_IsValidColorType(2, &valid), 0);
    EXPECT_EQ(valid, 1);
    int32_t count = -1;
    EXPECT_EQ(ZP_GetScannerChoiceCount(2, &count), 0);
    EXPECT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i) {
        char text[64] = {};
        int16_t value = -1;
        EXPECT_EQ(ZP_GetScannerChoiceString(2, i, text, &value), 0);
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 3);
    }
    // A kind of choice the module does not know and, below, an invalid second argument are refused
    // with 5. The refused call leaves the open source alone, since closing it still succeeds.
    EXPECT_EQ(ZP_GetScannerChoiceCount(3, &count), 5);
    EXPECT_EQ(ZP_InitializeScanSource("test:1", 7, session_.Window()), 5);
    close();
}

}  // namespace
