// The print engine into recording DCs, with the tests playing the page
// module: band heights, print order and raster operations, geometry, the
// overlap composition, aborts and failures.
#include <gtest/gtest.h>
#include <win/gdi.h>
#include <zprint/zprint.h>

#include <algorithm>
#include <climits>

#include "gditest.h"
#include "printtest.h"
#include "zprtest.h"

namespace {

using namespace win;
using namespace zprtest;
using gditest::OwnedDc;

// One ZPR_Print call with the test callbacks.
struct Job {
    // All zeros ask for the whole primary.
    RECT region{};
    // Percent of actual size; 0 asks for a fit to the device's area.
    int32_t scale = 100;
    std::string profile;  // the file's text; empty: no file
    const char* device = kPrinter;
    bool compose = true;
    bool page = false;
    bool overlay = false;
    int32_t flag = 1;
};

// One DC serves as both the printing and the information context, so scale 0 fits to the recording
// device itself. The optional callbacks go in as null unless the job asks for them, which is how
// the tests reach the answers for a missing callback.
int32_t print(HDC dc, ImageList& list, const Job& job) {
    // Gives each written profile a file of its own, so that a job cannot pick up switches left by
    // the one before.
    static int files = 0;
    const std::string path =
        job.profile.empty()
            ? ""
            : writeProfile("profile" + std::to_string(files++) + ".ini", job.profile);
    return ZPR_Print(job.flag, dc, dc, list.get(), job.region.left, job.region.top,
                     job.region.right, job.region.bottom, job.device, job.scale, imageFn,
                     job.compose ? composeFn : nullptr, job.page ? pageFn : nullptr,
                     job.overlay ? overlayFn : nullptr, abortFn,
                     path.empty() ? nullptr : path.c_str());
}

class Engine : public ::testing::Test {
  protected:
    // Runs once per test. A test that loops over cases calls resetPage itself, or the calls
    // recorded for one case would count in the next.
    void SetUp() override {
        useQueues();
        resetPage();
    }
};

uint32_t white(int, int) {
    return 1;
}
uint32_t grey(int, int) {
    return 128;
}

// Each case lists the heights asked for in the probes and the height then printed with. A probe
// answer of 3 leads to a smaller try, while 4 ends the job at once with that answer.
TEST_F(Engine, BandHeightsFollowMemoryProbesProfileAndDevice) {
    struct Case {
        const char* name;
        RecordingDevice device;
        ZPR_IMAGEDESC_S image;
        std::string profile;
        std::function<int32_t(const Call&)> probe;
        int32_t result;
        std::vector<int32_t> probes;  // heights asked for
        // 0 when the job ends during the probes and no band call is expected.
        int32_t band;                 // height of every band but the last
        bool topDown;
        uint32_t flags;  // of the band calls
    };
    const RecordingDevice dev300{64, 64, 300, 300, 24};
    const ZPR_IMAGEDESC_S bilevel = desc(2550, 3300, 0, 0, 300, 1, true, 0);
    const std::string limit200 = "[LimitBandSize]\nEngine Driver=200\n";
    int refusals = 0;
    // The computed heights are what fits in 524288 bytes. A bilevel row of 2550 pixels takes 320
    // bytes with its padding, giving 1638 rows; a 1000-byte row gives 524. Diffused grey counts at
    // device size, 2048 bytes by 256 rows, hence 128 image rows. Diffused colour has 1536 bytes a
    // row, so 341 rows, and a quarter of that is 85. Refused heights halve from 1638 down to 6,
    // where the job gives up with 1; after a single refusal the accepted 819 is halved once more
    // to 409.
    const Case cases[] = {
        {"bilevel page 2550 wide", dev300, bilevel, "", nullptr, 0, {1638}, 1638, false, 0},
        {"probes always refused",
         dev300,
         bilevel,
         "",
         [](const Call&) { return 3; },
         1,
         {1638, 819, 409, 204, 102, 51, 25, 12, 6},
         0,
         false,
         0},
        {"one probe refused",
         dev300,
         bilevel,
         "",
         [&](const Call&) { return refusals++ == 0 ? 3 : 0; },
         0,
         {1638, 819},
         409,
         false,
         0},
        {"caller gives up",
         dev300,
         bilevel,
         "",
         [](const Call&) { return 4; },
         4,
         {1638},
         0,
         false,
         0},
        {"8-bit picture 1000 wide",
         dev300,
         desc(1000, 2000, 0, 0, 300, 8, true, 0),
         "",
         nullptr,
         0,
         {524},
         524,
         false,
         0},
        {"driver's limit", dev300, bilevel, limit200, nullptr, 0, {200}, 200, false, 0},
        {"driver's limit 0 takes BandSize",
         dev300,
         bilevel,
         "[LimitBandSize]\nBandSize=64\nEngine Driver=0\n",
         nullptr,
         0,
         {64},
         64,
         false,
         0},
        {"no limit above 300 dpi",
         {64, 64, 600, 600, 24},
         bilevel,
         limit200,
         nullptr,
         0,
         {1638},
         1638,
         false,
         0},
        {"fax-like device takes BandSize",
         {64, 64, 204, 196, 24},
         bilevel,
         "",
         nullptr,
         0,
         {100},
         100,
         false,
         0},
        {"top to bottom",
         dev300,
         bilevel,
         "[engine]\nTopToBottom=1\n",
         nullptr,
         0,
         {1638},
         1638,
         true,
         0},
        {"diffused grey comes at device size",
         {64, 64, 150, 150, 1},
         desc(1024, 600, 0, 0, 75, 8, true, 0),
         "",
         nullptr,
         0,
         {128},
         128,
         true,
         ZPR_CB_ATPRIMARY},
        {"no diffusion when the profile says so",
         {64, 64, 150, 150, 1},
         desc(1024, 600, 0, 0, 75, 8, true, 0),
         "[engine]\nErrorDiffusion=0\n",
         nullptr,
         0,
         {512},
         512,
         false,
         0},
        {"diffused colour a quarter",
         {64, 64, 150, 150, 1},
         desc(512, 400, 0, 0, 150, 24, true, 0),
         "",
         nullptr,
         0,
         {85},
         85,
         true,
         ZPR_CB_ATPRIMARY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPage();
        // One probe counts its refusals here, so the count must start at 0 for its case.
        refusals = 0;
        page().probe = c.probe;
        setImage(0, c.image.bitsPerPixel, c.image.bitsPerPixel == 1 ? white : grey);
        OwnedDc dc(CreateRecordingDC(c.device));
        ImageList list({c.image});
        Job job;
        job.profile = c.profile;
        EXPECT_EQ(print(dc, list, job), c.result);

        std::vector<int32_t> probes;
        for (const RECT& r : probesOf(0)) {
            probes.push_back(r.bottom - r.top);
            EXPECT_EQ(r.bottom, c.image.height) << "probes cover the bottom rows";
        }
        EXPECT_EQ(probes, c.probes);
        const std::vector<RECT> bands = bandsOf(0);
        if (c.band == 0) {
            EXPECT_TRUE(bands.empty());
            continue;
        }
        ASSERT_FALSE(bands.empty());
        // Summing the rows shows a lost or doubled band: 3300 rows at 1638 come as 1638, 1638 and
        // 24, which is also why the last height is not compared.
        int32_t rows = 0;
        for (size_t i = 0; i < bands.size(); ++i) {
            const RECT& r = bands[i];
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.right, c.image.width);
            if (i + 1 < bands.size()) {
                EXPECT_EQ(r.bottom - r.top, c.band) << i;
            }
            rows += r.bottom - r.top;
        }
        EXPECT_EQ(rows, c.image.height);
        // The direction is read from the first band alone. A case must therefore need at least two
        // bands, since a single one would touch both the top and the bottom.
        EXPECT_EQ(bands.front().top == 0, c.topDown);
        EXPECT_EQ(bands.front().bottom == c.image.height, !c.topDown);
        for (const Call& call : page().calls)
            if (!(call.flags & (ZPR_CB_PROBE | ZPR_CB_END))) {
                EXPECT_EQ(call.flags, c.flags);
            }
        EXPECT_EQ(page().calls.back().flags, ZPR_CB_END);
    }
}

// Which image each stretch drew (by its DIB's depth: 1 the bilevel primary,
// 8 the picture) and with which raster operation and mode.
struct Drawn {
    WORD bits;
    DWORD rop;
    int mode;
    bool operator==(const Drawn&) const = default;
};
// Neighbouring equal stretches are merged, so the result is the order of the layers however many
// bands each one took.
std::vector<Drawn> drawn(HDC dc) {
    std::vector<Drawn> out;
    for (const RecordedStretch& s : stretches(dc)) {
        const Drawn d{s.bitCount, s.rop, s.stretchMode};
        if (out.empty() || !(out.back() == d)) out.push_back(d);
    }
    return out;
}
// Lets a failed comparison print readable layers. The stream goes back to decimal for the mode.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "{" << d.bits << " bits, rop " << std::hex << d.rop << std::dec << ", mode "
              << d.mode << "}";
}

TEST_F(Engine, LayersArePrintedInTheProfilesOrderWithItsRasterOperations) {
    const Drawn picCopy{8, SRCCOPY, HALFTONE}, picAnd{8, SRCAND, HALFTONE};
    const Drawn textCopy{1, SRCCOPY, BLACKONWHITE}, textAnd{1, SRCAND, BLACKONWHITE};
    struct Case {
        const char* profile;
        std::vector<Drawn> order;
        uint32_t pictureFlags;
    };
    // With no switch the picture is copied and the bilevel primary ANDed over it last.
    // OpaqueBinaryBlts puts the primary first, and the picture must then be ANDed to keep the
    // text. With both switches the picture overwrites the text, so its calls carry
    // ZPR_CB_WITHPRIMARY to tell the callback that the primary belongs in its pixels.
    const Case cases[] = {
        {"", {picCopy, textAnd}, 0},
        {"[engine]\nOpaqueBinaryBlts=1\n", {textCopy, picAnd}, 0},
        {"[engine]\nOpaqueColorBlts=1\n", {picCopy, textAnd}, 0},
        {"[engine]\nOpaqueBinaryBlts=1\nOpaqueColorBlts=1\n",
         {textCopy, picCopy},
         ZPR_CB_WITHPRIMARY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        resetPage();
        // A bilevel page with a black cross, and a grey picture under it.
        setImage(0, 1, [](int x, int y) { return x == 20 || y == 15 ? 0u : 1u; });
        setImage(1, 8, grey);
        ImageList list(
            {desc(60, 40, 0, 0, 300, 1, true, 0), desc(30, 20, 10, 10, 300, 8, false, 1)});
        OwnedDc dc(CreateRecordingDC({60, 40, 300, 300, 24}));
        // Neither layer is drawn in this mode, so the check after printing would notice a missing
        // restore.
        SetStretchBltMode(dc, COLORONCOLOR);
        Job job;
        job.profile = c.profile;
        ASSERT_EQ(print(dc, list, job), 0);
        EXPECT_EQ(drawn(dc), c.order);
        EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR) << "the DC's mode is restored";
        EXPECT_TRUE(page().composes.empty()) << "the bilevel primary takes no part";
        for (const Call& call : page().calls)
            if (call.index == 1 && !(call.flags & ZPR_CB_END)) {
                EXPECT_EQ(call.flags & ~ZPR_CB_PROBE, c.pictureFlags);
            }
    }

    // The ANDed layer leaves the picture showing between its black pixels.
    resetPage();
    setImage(0, 1, [](int x, int y) { return x == 20 || y == 15 ? 0u : 1u; });
    setImage(1, 8, grey);
    ImageList list({desc(60, 40, 0, 0, 300, 1, true, 0), desc(30, 20, 10, 10, 300, 8, false, 1)});
    OwnedDc dc(CreateRecordingDC({60, 40, 300, 300, 24}));
    ASSERT_EQ(print(dc, list, Job{}), 0);
    const std::vector<COLORREF> px = gditest::readDc(dc, 60, 40);
    const auto at = [&](int x, int y) { return px[size_t(y) * 60 + size_t(x)]; };
    // The picture covers x 10 to 39 and y 10 to 29. At (12, 12) the cross is white and the grey
    // stays; (20, 12) and (35, 15) lie on its black lines; (5, 5) and (45, 25) are outside the
    // picture, where white ANDed with the blank page stays white.
    EXPECT_EQ(at(12, 12), RGB(128, 128, 128));
    EXPECT_EQ(at(20, 12), RGB(0, 0, 0));
    EXPECT_EQ(at(35, 15), RGB(0, 0, 0));
    EXPECT_EQ(at(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(at(45, 25), RGB(255, 255, 255));
}

TEST_F(Engine, DiffusedImagesComeAtThePrimarysResolution) {
    // A two-colour printer below 300 dpi: the 75 dpi picture is asked for at
    // 150 dpi, twice its size and position, from the top down.
    setImage(0, 1, white);
    setImage(1, 8, grey);
    // The factor is (150 + 37) / 75 = 2, so 100 x 80 pixels at (10, 5) become 200 x 160 at (20,
    // 10), which ends at (220, 170).
    ImageList list({desc(300, 300, 0, 0, 150, 1, true, 0), desc(100, 80, 10, 5, 75, 8, false, 1)});
    OwnedDc dc(CreateRecordingDC({300, 300, 150, 150, 1}));
    ASSERT_EQ(print(dc, list, Job{}), 0);
    const std::vector<RECT> bands = bandsOf(1);
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands.front(), (RECT{0, 0, 200, 160}));
    const std::vector<RecordedStretch> s = stretches(dc);
    // One stretch for each image. The picture is s[0], because the primary is ANDed on last.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ((RECT{s[0].xDest, s[0].yDest, s[0].xDest + s[0].wDest, s[0].yDest + s[0].hDest}),
              (RECT{20, 10, 220, 170}));
    for (const Call& call : page().calls) {
        if (!(call.flags & ZPR_CB_END)) {
            EXPECT_TRUE(call.flags & ZPR_CB_ATPRIMARY);
        }
    }
    EXPECT_EQ(list[1].width, 100) << "the caller's list is left alone";
}

TEST_F(Engine, BandsLandWhereScaleRegionAndDeviceResolutionPutThem) {
    struct Case {
        const char* name;
        RecordingDevice device;
        int32_t scale;
        RECT region;
        RECT dest;  // x, y, right, bottom of the one stretch
        RECT band;  // the band asked for
    };
    // At 50 percent the scale of 600/300 = 2 becomes 1. The 25-pixel page gives a fit of 25/50, so
    // 40 rows become 20. On 600 x 300 dpi the scale follows the smaller y axis, and x is stretched
    // by the ratio of the two resolutions. A region moves to the device origin; fitted to 15
    // pixels, its 30 x 25 pixels are halved, and 12.5 rows round to 13.
    const Case cases[] = {
        {"300 dpi image on 600 dpi",
         {200, 200, 600, 600, 24},
         100,
         {},
         {0, 0, 100, 80},
         {0, 0, 50, 40}},
        {"half size", {200, 200, 600, 600, 24}, 50, {}, {0, 0, 50, 40}, {0, 0, 50, 40}},
        {"fitted to a smaller page",
         {25, 100, 300, 300, 24},
         0,
         {},
         {0, 0, 25, 20},
         {0, 0, 50, 40}},
        {"never fitted above actual size",
         {200, 200, 300, 300, 24},
         0,
         {},
         {0, 0, 50, 40},
         {0, 0, 50, 40}},
        {"600 x 300 dpi stretches x by 2",
         {200, 200, 600, 300, 24},
         100,
         {},
         {0, 0, 100, 40},
         {0, 0, 50, 40}},
        {"region at the device origin",
         {200, 200, 300, 300, 24},
         100,
         {10, 5, 40, 30},
         {0, 0, 30, 25},
         {10, 5, 40, 30}},
        {"region fitted",
         {15, 100, 300, 300, 24},
         0,
         {10, 5, 40, 30},
         {0, 0, 15, 13},
         {10, 5, 40, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPage();
        setImage(0, 24, [](int, int) { return 0x0000FFu; });
        ImageList list({desc(50, 40, 0, 0, 300, 24, true, 0)});
        OwnedDc dc(CreateRecordingDC(c.device));
        Job job;
        job.scale = c.scale;
        job.region = c.region;
        ASSERT_EQ(print(dc, list, job), 0);
        // The bands together, on the device and in the image.
        RECT dest{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, band = dest;
        // Grows u to take in r. Both unions start with their limits reversed, so the first
        // rectangle replaces them whole.
        const auto unite = [](RECT& u, const RECT& r) {
            u = {std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                 std::max(u.bottom, r.bottom)};
        };
        const std::vector<RecordedStretch> s = stretches(dc);
        ASSERT_FALSE(s.empty());
        for (const RecordedStretch& r : s) {
            // A lone 24-bit image is not layered, so it is copied in the loop and no ANDed pass
            // follows.
            EXPECT_EQ(r.rop, SRCCOPY);
            unite(dest, {r.xDest, r.yDest, r.xDest + r.wDest, r.yDest + r.hDest});
        }
        for (const RECT& r : bandsOf(0)) unite(band, r);
        EXPECT_EQ(dest, c.dest);
        EXPECT_EQ(band, c.band);
    }
}

TEST_F(Engine, OverlapsAreComposedPairsFirstThenTriplesWithinTheRegion) {
    // In primary pixels a spans (0, 0) to (40, 40), b (20, 10) to (60, 50) and c (10, 30) to (50,
    // 70). Each expected area is the intersection of its members; all three share (20, 30) to (40,
    // 40).
    const ZPR_IMAGEDESC_S a = desc(40, 40, 0, 0, 300, 8, true, 5);
    const ZPR_IMAGEDESC_S b = desc(40, 40, 20, 10, 300, 8, false, 6);
    const ZPR_IMAGEDESC_S c = desc(40, 40, 10, 30, 300, 8, false, 7);
    struct Case {
        const char* name;
        std::vector<ZPR_IMAGEDESC_S> images;
        RECT region;
        std::vector<ComposeCall> composes;
    };
    // The narrow region ends at x 15, left of b's edge at 20, so only a and c meet in it, and
    // their area is cut to x 10 to 15. A bilevel primary takes no part, which leaves the pair b
    // and c. At 150 dpi the 20 x 20 picture at (10, 5) counts double, giving the same rectangle as
    // b.
    const Case cases[] = {
        {"three images",
         {a, b, c},
         {},
         {{{20, 10, 40, 40}, {5, 6}},
          {{10, 30, 40, 40}, {5, 7}},
          {{20, 30, 50, 50}, {6, 7}},
          {{20, 30, 40, 40}, {5, 6, 7}}}},
        {"a region that leaves one out", {a, b, c}, {0, 0, 15, 40}, {{{10, 30, 15, 40}, {5, 7}}}},
        {"bilevel primary",
         {desc(80, 80, 0, 0, 300, 1, true, 5), b, c},
         {},
         {{{20, 30, 50, 50}, {6, 7}}}},
        {"half-resolution picture scaled to the reference",
         {a, desc(20, 20, 10, 5, 150, 8, false, 6)},
         {},
         {{{20, 10, 40, 40}, {5, 6}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetPage();
        for (const ZPR_IMAGEDESC_S& d : k.images) setImage(d.imageIndex, d.bitsPerPixel, grey);
        ImageList list(k.images);
        OwnedDc dc(CreateRecordingDC({80, 80, 300, 300, 24}));
        Job job;
        job.profile = "[engine]\nOpaqueColorBlts=1\n";
        job.region = k.region;
        ASSERT_EQ(print(dc, list, job), 0);
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(page().composes.size(), k.composes.size());
        for (size_t i = 0; i < k.composes.size(); ++i) {
            EXPECT_EQ(page().composes[i].area, k.composes[i].area) << i;
            EXPECT_EQ(page().composes[i].indexes, k.composes[i].indexes) << i;
        }
        // Each composed image is printed in composition mode as it comes.
        for (size_t i = 0; i < k.composes.size(); ++i) {
            // The composed images are numbered from 100 in the order in which they were composed.
            const std::vector<RECT> bands = bandsOf(int32_t(100 + i));
            EXPECT_FALSE(bands.empty()) << i;
        }
        for (const Call& call : page().calls)
            if (call.index >= 100 && !(call.flags & ZPR_CB_END)) {
                EXPECT_TRUE(call.flags & ZPR_CB_COMPOSED);
            }
    }

    // Without opaque colour output nothing is composed; with it a compose
    // callback is needed.
    resetPage();
    for (const ZPR_IMAGEDESC_S& d : {a, b, c}) setImage(d.imageIndex, 8, grey);
    ImageList list({a, b, c});
    OwnedDc dc(CreateRecordingDC({80, 80, 300, 300, 24}));
    EXPECT_EQ(print(dc, list, Job{}), 0);
    EXPECT_TRUE(page().composes.empty());
    Job noCompose;
    noCompose.profile = "[engine]\nOpaqueColorBlts=1\n";
    noCompose.compose = false;
    // The callback is asked for only when composition begins, after the loop over the images, so
    // this answer comes with part of the page already printed.
    EXPECT_EQ(print(dc, list, noCompose), 4);
}

TEST_F(Engine, ComposedAreasArePaintedOverTheImages) {
    resetPage();
    page().composeColour = 0x0000FF;  // red
    const ZPR_IMAGEDESC_S a = desc(40, 40, 0, 0, 300, 8, true, 0);
    const ZPR_IMAGEDESC_S b = desc(40, 40, 20, 10, 300, 8, false, 1);
    setImage(0, 8, grey);
    setImage(1, 8, [](int, int) { return 64u; });
    ImageList list({a, b});
    OwnedDc dc(CreateRecordingDC({60, 50, 300, 300, 24}));
    Job job;
    job.profile = "[engine]\nOpaqueColorBlts=1\n";
    ASSERT_EQ(print(dc, list, job), 0);
    const std::vector<COLORREF> px = gditest::readDc(dc, 60, 50);
    const auto at = [&](int x, int y) { return px[size_t(y) * 60 + size_t(x)]; };
    // Only a covers (5, 5) and only b covers (50, 45).
    EXPECT_EQ(at(5, 5), RGB(128, 128, 128));
    EXPECT_EQ(at(50, 45), RGB(64, 64, 64));
    // The primary goes last, ANDed over the composition.
    EXPECT_EQ(at(25, 15), RGB(128, 0, 0));
    EXPECT_EQ(at(39, 39), RGB(128, 0, 0));
    EXPECT_EQ(at(40, 15), RGB(64, 64, 64));
}

TEST_F(Engine, OverlaysComeAfterThePageWhenPatternOutputIsOpaqueToo) {
    resetPage();
    setImage(0, 8, grey);
    setImage(9, 4, [](int, int) { return 200u; });
    // At 75 dpi under a 300 dpi primary each overlay pixel covers four, so the overlay spans (8,
    // 8) to (48, 48). Its overlap with the 40 x 40 page ends at 40.
    ImageList overlays({desc(10, 10, 2, 2, 75, 4, false, 9)});
    page().overlays = overlays.get();
    ImageList list({desc(40, 40, 0, 0, 300, 8, true, 0)});
    OwnedDc dc(CreateRecordingDC({40, 40, 300, 300, 24}));
    Job job;
    job.profile = "[engine]\nOpaqueColorBlts=1\nOpaquePatBlts=1\n";
    job.overlay = true;
    job.page = true;
    ASSERT_EQ(print(dc, list, job), 0);
    ASSERT_FALSE(bandsOf(9).empty());
    EXPECT_EQ(page().calls.front().index, 0);
    EXPECT_EQ(page().calls.back().index, 100) << "the overlap of page and overlay, composed last";
    ASSERT_EQ(page().composes.size(), 1u);
    EXPECT_EQ(page().composes[0].area, (RECT{8, 8, 40, 40}));
    // The page callback was supplied but gets no call: stage 2 needs opaque colour output off, and
    // stage 1 needs opaque pattern output off.
    EXPECT_TRUE(page().stages.empty());

    // With both switches on, the overlay callback is required and its absence is answered before
    // anything is printed.
    job.overlay = false;
    EXPECT_EQ(print(dc, list, job), 4);
}

TEST_F(Engine, ThePageCallbackAnswersAtTheEndOrBeforeTheComposition) {
    struct Case {
        const char* profile;
        int32_t answer;
        std::vector<int32_t> stages;
        int32_t result;
    };
    // OpaquePatBlts moves the callback from stage 1, the last step, to stage 2, before a layered
    // primary would be ANDed on. In both places a nonzero answer, 9 here, becomes the job's
    // result.
    const Case cases[] = {
        {"", 0, {1}, 0},
        {"", 9, {1}, 9},
        {"[engine]\nOpaquePatBlts=1\n", 0, {2}, 0},
        {"[engine]\nOpaquePatBlts=1\n", 9, {2}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        resetPage();
        page().pageAnswer = c.answer;
        setImage(0, 8, grey);
        ImageList list({desc(20, 20, 0, 0, 300, 8, true, 0)});
        OwnedDc dc(CreateRecordingDC({20, 20, 300, 300, 24}));
        Job job;
        job.profile = c.profile;
        job.page = true;
        EXPECT_EQ(print(dc, list, job), c.result);
        EXPECT_EQ(page().stages, c.stages);
    }
}

TEST_F(Engine, AnAbortStopsBetweenBandsAndAreas) {
    // A bilevel page of three bands.
    for (int after : {0, 1, 2}) {
        // The 3300 rows need bands of 1638, 1638 and 24. The abort is polled before each band, so
        // the number of polls let through equals the number of bands asked for. The end call still
        // comes, even when no band was printed.
        SCOPED_TRACE(after);
        resetPage();
        page().abortAfter = after;
        setImage(0, 1, white);
        ImageList list({desc(2550, 3300, 0, 0, 300, 1, true, 0)});
        OwnedDc dc(CreateRecordingDC({16, 16, 300, 300, 24}));
        EXPECT_EQ(print(dc, list, Job{}), 2);
        EXPECT_EQ(bandsOf(0).size(), size_t(after));
        EXPECT_EQ(page().calls.back().flags, ZPR_CB_END);
    }

    // Two overlapping pictures: the first poll of the composition stops it.
    resetPage();
    page().abortAfter = 1;  // the picture's one band, then the first pair
    setImage(0, 8, grey);
    setImage(1, 8, grey);
    ImageList list({desc(40, 40, 0, 0, 300, 8, true, 0), desc(40, 40, 20, 10, 300, 8, false, 1)});
    OwnedDc dc(CreateRecordingDC({60, 50, 300, 300, 24}));
    Job job;
    job.profile = "[engine]\nOpaqueColorBlts=1\n";
    EXPECT_EQ(print(dc, list, job), 2);
    // The first poll belongs to the second image, printed ahead of its primary, and the second to
    // the overlapping pair. The composition stops before the compose callback is called, and the
    // primary's final pass is not reached.
    EXPECT_EQ(page().polls, 2);
    EXPECT_TRUE(page().composes.empty());
}

TEST_F(Engine, BadListsArgumentsAndPrintersAnswer3) {
    const ZPR_IMAGEDESC_S good = desc(40, 40, 0, 0, 300, 8, true, 0);
    // Changes one thing in a copy of the good record, so that a refusal can only come from that
    // change.
    const auto with = [&](auto change) {
        ZPR_IMAGEDESC_S d = good;
        change(d);
        return d;
    };
    struct Case {
        const char* name;
        std::vector<ZPR_IMAGEDESC_S> images;
        Job job;
    };
    const auto jobWith = [](auto change) {
        Job j;
        change(j);
        return j;
    };
    // The region cases sit right at the limits of the 40 x 40 primary: a right edge of 41 is one
    // too far, and left equal to right leaves no pixels.
    const Case cases[] = {
        {"two primaries", {good, good}, {}},
        {"no primary of two",
         {with([](auto& d) { d.primary = 0; }), with([](auto& d) { d.primary = 0; })},
         {}},
        {"empty list", {}, {}},
        {"width 0", {with([](auto& d) { d.width = 0; })}, {}},
        {"resolution 0", {with([](auto& d) { d.yResolution = 0; })}, {}},
        {"negative x", {with([](auto& d) { d.x = -1; })}, {}},
        {"2 bits", {with([](auto& d) { d.bitsPerPixel = 2; })}, {}},
        {"flag 0", {good}, jobWith([](Job& j) { j.flag = 0; })},
        {"no device name", {good}, jobWith([](Job& j) { j.device = nullptr; })},
        {"unknown printer", {good}, jobWith([](Job& j) { j.device = "No Such Printer"; })},
        {"region beyond the primary", {good}, jobWith([](Job& j) {
             j.region = {0, 0, 41, 40};
         })},
        {"region right of left", {good}, jobWith([](Job& j) {
             j.region = {10, 0, 10, 40};
         })},
        {"negative region", {good}, jobWith([](Job& j) {
             j.region = {-1, 0, 10, 40};
         })},
        {"negative scale", {good}, jobWith([](Job& j) { j.scale = -5; })},
    };
    OwnedDc dc(CreateRecordingDC({40, 40, 300, 300, 24}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPage();
        setImage(0, 8, grey);
        ImageList list(c.images);
        EXPECT_EQ(print(dc, list, c.job), 3);
        // A refusal must come before the image callback is first called, probes included.
        EXPECT_TRUE(page().calls.empty());
    }
    ImageList list({good});
    // These calls bypass the print helper, which always passes a DC, a list and an image callback.
    EXPECT_EQ(ZPR_Print(1, nullptr, dc, list.get(), 0, 0, 0, 0, kPrinter, 100, imageFn, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
              3);
    EXPECT_EQ(ZPR_Print(1, dc, dc, list.get(), 0, 0, 0, 0, kPrinter, 100, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
              3);
    EXPECT_EQ(ZPR_Print(1, dc, dc, nullptr, 0, 0, 0, 0, kPrinter, 100, imageFn, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
              3);
}

TEST_F(Engine, ALoneUnmarkedImageBecomesThePrimary) {
    setImage(0, 8, grey);
    ImageList list({desc(20, 20, 0, 0, 300, 8, false, 0)});
    OwnedDc dc(CreateRecordingDC({20, 20, 300, 300, 24}));
    EXPECT_EQ(print(dc, list, Job{}), 0);
    // This reads the caller's own record: ZPR_Print writes the mark back as well as setting it in
    // its working copy.
    EXPECT_EQ(list[0].primary, 1);
}

TEST_F(Engine, ImageCallbackFailuresEndTheImage) {
    struct Case {
        const char* name;
        std::function<int32_t(const Call&)> band;
        bool garbage;
        int32_t result;
        size_t bands;
    };
    // Bands run from the bottom up, so the first one starts at 3300 - 1638 = 1662 and any smaller
    // top belongs to a later band. The error 7 comes back unchanged after two bands, while a block
    // without a DIB ends the image at its first band with 1.
    const Case cases[] = {
        {"error on the second band", [](const Call& c) { return c.band.top < 1662 ? 7 : 0; }, false,
         7, 2},
        {"a block that holds no DIB", nullptr, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPage();
        page().band = c.band;
        page().garbageDib = c.garbage;
        setImage(0, 1, white);
        ImageList list({desc(2550, 3300, 0, 0, 300, 1, true, 0)});
        OwnedDc dc(CreateRecordingDC({16, 16, 300, 300, 24}));
        EXPECT_EQ(print(dc, list, Job{}), c.result);
        const std::vector<RECT> bands = bandsOf(0);
        ASSERT_EQ(bands.size(), c.bands);
        const Call& last = page().calls.back();
        // The end call comes after a failure too, so the callback can count on it to finish an
        // image.
        EXPECT_EQ(last.flags, ZPR_CB_END);
        EXPECT_EQ(last.band, bands.back()) << "the end call names the failing band";
    }
}

TEST(PrintInfo, SheetSizeInImagePixels) {
    OwnedDc dc(CreateRecordingDC({4800, 8, 600, 600, 24}));
    const ZPR_IMAGEDESC_S image = desc(2550, 3300, 0, 0, 300, 1, true, 0);
    int32_t size[2] = {};
    uint8_t fits = 0;
    // The width is 300/600 x 4800 device pixels x 100/200 = 1200 image pixels, and the height
    // 300/600 x 8 x 100/200 = 2.
    ASSERT_EQ(ZPR_PrintInfo(1, dc, &image, 200, size, &fits), 0);
    EXPECT_EQ(size[0], 1200);
    EXPECT_EQ(size[1], 2);
    EXPECT_EQ(fits, 1);

    // Scale 0 answers the image's own size and returns before fits is written, so the 7 must
    // survive.
    fits = 7;
    ASSERT_EQ(ZPR_PrintInfo(1, dc, &image, 0, size, &fits), 0);
    EXPECT_EQ(size[0], 2550);
    EXPECT_EQ(size[1], 3300);
    EXPECT_EQ(fits, 7);

    EXPECT_EQ(ZPR_PrintInfo(0, dc, &image, 100, size, &fits), 3);
    EXPECT_EQ(ZPR_PrintInfo(1, nullptr, &image, 100, size, &fits), 3);
    EXPECT_EQ(ZPR_PrintInfo(1, dc, nullptr, 100, size, &fits), 3);
}

}  // namespace
