// Autoscan sessions through the exports, on a 300 dpi page drawn here
// (text lines, a rule, a photo): one pass fed through ZI_Put in strips
// that do not match the session's, top-down and bottom-up, in both list
// modes; two passes, a grey first pass cut to its content and a bilevel
// second pass over it; the result list handed out once; the refusals; a
// stop answered at any report; and no block left behind.
#include <gtest/gtest.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <zimage/ziautoscan.h>
#include <zimage/zimage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ziimage.h"
#include "ziinstance.h"
#include "zitest.h"

namespace {

using zitest::CountingHeap;
using zitest::FakeClock;
using zitest::ProgressLog;

constexpr uint32_t kW = 1200, kH = 1630, kMargin = 100;
struct Box {
    uint32_t x, y, width, height;
};
constexpr Box kPhoto{600, 760, 420, 420};

// The page's ink at 300 dpi: lines of word-shaped letters and a rule.
std::vector<uint8_t> drawInk() {
    std::vector<uint8_t> ink(size_t{kW} * kH, 0);
    // Text stops 30 pixels short of the photo.
    auto nearPhoto = [](uint32_t x, uint32_t y) {
        return x + 30 >= kPhoto.x && x < kPhoto.x + kPhoto.width + 30 && y + 30 >= kPhoto.y &&
               y < kPhoto.y + kPhoto.height + 30;
    };
    auto fill = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        if (nearPhoto(x, y) || nearPhoto(x + w, y + h)) return;
        for (uint32_t yy = y; yy < y + h && yy < kH; ++yy)
            for (uint32_t xx = x; xx < x + w && xx < kW; ++xx) ink[size_t{yy} * kW + xx] = 1;
    };
    std::mt19937 rng(11);
    auto pick = [&](int lo, int hi) {
        return static_cast<uint32_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    int line = 0;
    for (uint32_t base = kMargin + 34; base + 14 < kH - kMargin; base += 50, ++line) {
        uint32_t x = kMargin + (line % 7 == 0 ? 60 : 0);
        const uint32_t end = line % 7 == 6 ? kW - kMargin - pick(200, 700) : kW - kMargin;
        while (x + 40 < end) {
            for (uint32_t k = 0, letters = pick(2, 9); k < letters && x + 16 < end; ++k) {
                const uint32_t w = pick(11, 17), kind = pick(0, 9);
                const uint32_t top = base - 22 - (kind == 0 ? 12 : 0);
                fill(x, top, 3, base + (kind == 1 ? 11 : 0) - top);
                fill(x, base - 22, w, 3);
                if (kind > 5) fill(x, base - 3, w, 3);
                x += w + 4;
            }
            x += pick(16, 28);
        }
        if (line == 0) fill(kMargin, base + 16, kW - 2 * kMargin, 3);
    }
    return ink;
}

// Caller lines of a page: grey (ink 30 on paper 230, the photo a smooth
// dark patch) or bilevel (stored polarity, the photo's dark half set).
struct Lines {
    uint32_t width = 0, height = 0, bytesPerLine = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* line(uint32_t y) const { return bytes.data() + size_t{y} * bytesPerLine; }
};

// Two black bars cross the photo, so that its place can be read off a
// picture: rows kBarY.. and columns kBarX.., kBar wide.
constexpr uint32_t kBar = 6, kBarY = kPhoto.y + 150, kBarX = kPhoto.x + 210;

uint8_t photoLevel(uint32_t x, uint32_t y) {
    if ((y >= kBarY && y < kBarY + kBar) || (x >= kBarX && x < kBarX + kBar)) return 5;
    const double u = (x - kPhoto.x) / 420.0, v = (y - kPhoto.y) / 420.0;
    return static_cast<uint8_t>(40 + 60 * u + 30 * std::sin(9 * v));
}
bool inPhoto(uint32_t x, uint32_t y) {
    return x >= kPhoto.x && x < kPhoto.x + kPhoto.width && y >= kPhoto.y &&
           y < kPhoto.y + kPhoto.height;
}

uint8_t greyAt(const std::vector<uint8_t>& ink, uint32_t x, uint32_t y, bool photo) {
    if (photo && inPhoto(x, y)) return photoLevel(x, y);
    return ink[size_t{y} * kW + x] ? 30 : 230;
}

// The grey page at 300 dpi, or reduced by 3 (3 x 3 means) for 100 dpi.
Lines greyPage(const std::vector<uint8_t>& ink, bool photo, uint32_t reduce = 1) {
    Lines p;
    p.width = kW / reduce;
    p.height = kH / reduce;
    p.bytesPerLine = (p.width + 3) / 4 * 4;
    p.bytes.assign(size_t{p.bytesPerLine} * p.height, 0);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            uint32_t sum = 0;
            for (uint32_t j = 0; j < reduce; ++j)
                for (uint32_t i = 0; i < reduce; ++i)
                    sum += greyAt(ink, x * reduce + i, y * reduce + j, photo);
            p.bytes[size_t{y} * p.bytesPerLine + x] = static_cast<uint8_t>(sum / (reduce * reduce));
        }
    return p;
}

// The bilevel page's area at 300 dpi.
Lines bilevelArea(const std::vector<uint8_t>& ink, const ZI_Rect& area) {
    Lines p;
    p.width = area.width;
    p.height = area.height;
    p.bytesPerLine = (area.width + 31) / 32 * 4;
    p.bytes.assign(size_t{p.bytesPerLine} * p.height, 0);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint32_t px = area.x + x, py = area.y + y;
            const bool set = inPhoto(px, py) ? photoLevel(px, py) < 80 : ink[size_t{py} * kW + px];
            if (set) p.bytes[size_t{y} * p.bytesPerLine + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    return p;
}

ZI_AutoscanParams onePass(uint32_t mode = 3, uint32_t options = 0) {
    ZI_AutoscanParams p{};
    p.size = 60;
    p.width = kW;
    p.height = kH;
    p.xDpi = p.yDpi = 300;
    p.type = ZI_TYPE_GREY8;
    p.mode = mode;
    p.textXDpi = p.textYDpi = 300;
    p.pictureXDpi = p.pictureYDpi = 100;
    p.options = options;
    return p;
}

struct Entry {
    uint32_t x, y;
    ZI_Handle image;
};

class Autoscan : public ::testing::Test {
  protected:
    void SetUp() override {
        CountingHeap::reset();
        ZI_InstanceSettings s = CountingHeap::settings();
        ASSERT_EQ(ZI_InitInstance(0, &s, &inst), ZI_OK);
        baseline = CountingHeap::live();
    }
    void TearDown() override {
        if (inst) ZI_EndInstance(inst);
        EXPECT_EQ(CountingHeap::live(), 0);
    }

    // One pass of lines through ZI_Put, linesPerPut at a time; bottom-up
    // lines run from the last to the first. The first failure is returned.
    ZI_Result feed(const Lines& page, uint32_t linesPerPut, ZI_StreamFlags flags = 0) {
        ZI_Result r = ZI_TaskPutStart(session, flags, page.bytesPerLine, 0, 0);
        const bool up = flags & ZI_STREAM_BOTTOM_UP;
        std::vector<uint8_t> chunk;
        for (uint32_t y = 0; r == ZI_OK && y < page.height; y += linesPerPut) {
            const uint32_t n = std::min(linesPerPut, page.height - y);
            chunk.resize(size_t{n} * page.bytesPerLine);
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(chunk.data() + size_t{i} * page.bytesPerLine,
                            page.line(up ? page.height - 1 - (y + i) : y + i), page.bytesPerLine);
            r = ZI_Put(session, chunk.data(), 0, n);
        }
        const ZI_Result finish = ZI_TaskPutFinish(session);
        return r != ZI_OK ? r : finish;
    }

    std::vector<Entry> takeList() {
        uint32_t size = 0;
        EXPECT_EQ(ZI_GetResultBufSize(session, &size), ZI_OK);
        std::vector<uint8_t> buffer(size, 0xEE);
        EXPECT_EQ(ZI_GetResultBuf(session, buffer.data()), ZI_OK);
        uint32_t count = 0, entrySize = 0;
        std::memcpy(&count, buffer.data(), 4);
        std::memcpy(&entrySize, buffer.data() + 4, 4);
        EXPECT_EQ(entrySize, 12u);
        EXPECT_EQ(size, 20 + 12 * count);
        std::vector<Entry> list(count);
        if (20 + 12 * count <= size) std::memcpy(list.data(), buffer.data() + 8, 12 * count);
        return list;
    }

    pixr* library(ZI_Handle image) { return ZiImage::Find(image)->Library(); }
    PxmContext* ctxOf() { return ZiFind<ZiInstance>(inst)->Context(); }
    uint32_t pixel(ZI_Handle image, uint32_t x, uint32_t y) {
        uint32_t v = 0;
        EXPECT_EQ(pxmGetPixel(ctxOf(), library(image), static_cast<int32_t>(x),
                              static_cast<int32_t>(y), &v),
                  PXM_OK);
        return v;
    }
    uint64_t setPixels(ZI_Handle image) {
        uint64_t n = 0;
        EXPECT_EQ(pxmCountSetPixels(ctxOf(), library(image), &n), PXM_OK);
        return n;
    }

    // Where the photo's bars lie on the page by a listed picture (8 bits
    // at a third of the text resolution): the centre of the darkest rows
    // and columns, each pixel standing for three at 300 dpi.
    void barsOf(const Entry& e, double* x, double* y) {
        const uint32_t w = ZI_GetWidth(inst, e.image), h = ZI_GetHeight(inst, e.image);
        auto centre = [&](uint32_t n, uint32_t m, bool rows) {
            std::vector<double> mean(n);
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t sum = 0;
                for (uint32_t j = 0; j < m; ++j)
                    sum += rows ? pixel(e.image, j, i) : pixel(e.image, i, j);
                mean[i] = static_cast<double>(sum) / m;
            }
            const auto best = static_cast<uint32_t>(
                std::min_element(mean.begin(), mean.end()) - mean.begin());
            // Darkness above the neighbourhood, weighted over the bar.
            const uint32_t lo = best > 3 ? best - 3 : 0, hi = std::min(n - 1, best + 3);
            const double around = std::max(mean[lo], mean[hi]);
            double weight = 0, at = 0;
            for (uint32_t i = lo; i <= hi; ++i) {
                const double d = std::max(0.0, around - mean[i]);
                weight += d;
                at += d * (3.0 * i + 1.5);
            }
            return weight > 0 ? at / weight : 3.0 * best + 1.5;
        };
        *x = e.x + centre(w, h, false);
        *y = e.y + centre(h, w, true);
    }

    ZI_Handle inst = 0, session = 0;
    long baseline = 0;
};

// One grey pass in strips of 37 lines: the text layer at (0, 0), bilevel at
// the text resolution, with the photo whited out, and the photo at its
// place; mode 1 lists the text layer alone. The list is handed out once.
TEST_F(Autoscan, OnePassListsTheTextLayerAndThePicture) {
    const std::vector<uint8_t> ink = drawInk();
    const Lines page = greyPage(ink, true);
    for (uint32_t mode : {3u, 1u}) {
        SCOPED_TRACE(mode);
        const ZI_AutoscanParams params = onePass(mode);
        ASSERT_EQ(ZI_AutoscanStart(inst, &params, 0, &session), ZI_OK);
        ASSERT_EQ(feed(page, 37), ZI_OK);
        ZI_Rect area{1, 2, 3, 4};
        ASSERT_EQ(ZI_AutoscanPassComplete(session, &area), ZI_OK);
        EXPECT_EQ(area.width, 0u);
        EXPECT_EQ(area.x, 0u);
        const std::vector<Entry> list = takeList();
        ASSERT_EQ(list.size(), mode == 1 ? 1u : 2u);
        const ZI_Handle text = list[0].image;
        EXPECT_EQ(list[0].x, 0u);
        EXPECT_EQ(list[0].y, 0u);
        EXPECT_EQ(ZI_GetImageType(inst, text), ZI_TYPE_BILEVEL);
        EXPECT_EQ(ZI_GetWidth(inst, text), kW);
        EXPECT_EQ(ZI_GetHeight(inst, text), kH);
        EXPECT_EQ(ZI_GetXResolution(inst, text), 300u);
        EXPECT_GT(setPixels(text), 50000u);
        // Ink of the first line stays; the photo is white in the text layer.
        EXPECT_EQ(pixel(text, kMargin + 1, kMargin + 70), 1u);
        for (uint32_t y = kPhoto.y + 20; y < kPhoto.y + kPhoto.height - 20; y += 25)
            for (uint32_t x = kPhoto.x + 20; x < kPhoto.x + kPhoto.width - 20; x += 25)
                ASSERT_EQ(pixel(text, x, y), 0u) << x << "," << y;
        if (mode == 3) {
            // The picture holds the photo, its bars where they are on the
            // page.
            const Entry& pic = list[1];
            EXPECT_EQ(ZI_GetImageType(inst, pic.image), ZI_TYPE_GREY8);
            EXPECT_EQ(ZI_GetXResolution(inst, pic.image), 100u);
            EXPECT_LE(pic.x, kPhoto.x);
            EXPECT_LE(pic.y, kPhoto.y);
            EXPECT_NEAR(pic.x, kPhoto.x, 12);
            EXPECT_NEAR(pic.y, kPhoto.y, 12);
            EXPECT_GE(pic.x + 3 * ZI_GetWidth(inst, pic.image), kPhoto.x + kPhoto.width);
            EXPECT_GE(pic.y + 3 * ZI_GetHeight(inst, pic.image), kPhoto.y + kPhoto.height);
            double bx = 0, by = 0;
            barsOf(pic, &bx, &by);
            EXPECT_NEAR(bx, kBarX + kBar / 2.0, 2);
            EXPECT_NEAR(by, kBarY + kBar / 2.0, 2);
        }
        // Handed out once: nothing more is written or handed.
        std::vector<uint8_t> again(64, 0xEE);
        uint32_t size = 7;
        EXPECT_EQ(ZI_GetResultBuf(session, again.data()), ZI_ERR_NOT_SUPPORTED);
        EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](uint8_t b) { return b == 0xEE; }));
        EXPECT_EQ(ZI_GetResultBufSize(session, &size), ZI_ERR_NOT_SUPPORTED);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(ZI_Put(session, page.line(0), 0, 1), ZI_ERR_NOT_SUPPORTED);
        EXPECT_EQ(ZI_AutoscanFinish(session), ZI_OK);
        // The images are the caller's and outlive the session.
        for (const Entry& e : list) {
            EXPECT_EQ(ZI_GetWidth(inst, e.image) > 0, true);
            EXPECT_EQ(ZI_DestroyImage(inst, e.image), ZI_OK);
        }
        EXPECT_EQ(CountingHeap::live(), baseline);
    }
}

// Bottom-up lines: the strips are filled as they come, so the analysed page
// is upside down; the list turns every image back and mirrors its place,
// giving what a top-down session gives (within a row).
TEST_F(Autoscan, BottomUpSessionsListUprightImages) {
    const std::vector<uint8_t> ink = drawInk();
    const Lines page = greyPage(ink, true);
    std::vector<Entry> lists[2];
    for (int up = 0; up < 2; ++up) {
        const ZI_AutoscanParams params = onePass();
        ASSERT_EQ(ZI_AutoscanStart(inst, &params, 0, &session), ZI_OK);
        ASSERT_EQ(feed(page, 64, up ? ZI_STREAM_BOTTOM_UP : 0), ZI_OK);
        ZI_Rect area{};
        ASSERT_EQ(ZI_AutoscanPassComplete(session, &area), ZI_OK);
        lists[up] = takeList();
        ASSERT_EQ(ZI_AutoscanFinish(session), ZI_OK);
        ASSERT_EQ(lists[up].size(), 2u);
    }
    const std::vector<Entry>& down = lists[0];
    const std::vector<Entry>& up = lists[1];
    EXPECT_EQ(up[0].y, 0u);  // -1, written as 0
    double ux = 0, uy = 0, dx = 0, dy = 0;
    barsOf(up[1], &ux, &uy);
    barsOf(down[1], &dx, &dy);
    // Across the page the picture layer's reduction by 3 samples the
    // mirrored page a pixel of its own off; the place itself is mirrored
    // exactly.
    EXPECT_NEAR(ux, dx, 2);
    EXPECT_NEAR(uy, kBarY + kBar / 2.0, 3.5);
    EXPECT_NEAR(dy, kBarY + kBar / 2.0, 2);
    EXPECT_NEAR(ZI_GetHeight(inst, up[1].image), ZI_GetHeight(inst, down[1].image), 2);
    // Upright: the first line's ink is at the top in both.
    EXPECT_EQ(pixel(up[0].image, kMargin + 1, kMargin + 70), 1u);
    EXPECT_EQ(pixel(up[0].image, kMargin + 1, kH - kMargin - 70), 0u);
    const uint64_t a = setPixels(down[0].image), b = setPixels(up[0].image);
    EXPECT_NEAR(static_cast<double>(b), static_cast<double>(a), a * 0.02);
    for (const auto& list : lists)
        for (const Entry& e : list) EXPECT_EQ(ZI_DestroyImage(inst, e.image), ZI_OK);
}

// Two passes: a grey first pass at 100 dpi cut to its content gives the
// area of the second pass at 300 dpi; the bilevel second pass over that
// area becomes the text layer, the photo found on the first pass placed on
// it. A first pass without text gives no area and no second pass.
TEST_F(Autoscan, TwoPassesScanTheContentArea) {
    const std::vector<uint8_t> ink = drawInk();
    ZI_AutoscanParams params = onePass(3, ZI_AUTOSCAN_CROP);
    params.width = kW / 3;
    params.height = kH / 3;
    params.xDpi = params.yDpi = 100;
    params.secondXDpi = params.secondYDpi = 300;
    params.secondType = ZI_TYPE_BILEVEL;
    ASSERT_EQ(ZI_AutoscanStart(inst, &params, 0, &session), ZI_OK);
    ASSERT_EQ(feed(greyPage(ink, true, 3), 50), ZI_OK);
    ZI_Rect area{};
    ASSERT_EQ(ZI_AutoscanPassComplete(session, &area), ZI_OK);
    // The content within the margins, at the second pass's resolution.
    EXPECT_NEAR(area.x, kMargin, 30);
    EXPECT_NEAR(area.y, kMargin, 30);
    EXPECT_GT(area.width, kW - 2 * kMargin - 60);
    EXPECT_LE(area.x + area.width, kW);
    EXPECT_LE(area.y + area.height, kH);
    uint32_t size = 0;
    EXPECT_EQ(ZI_GetResultBufSize(session, &size), ZI_ERR_NOT_SUPPORTED);  // not analysed yet
    const Lines second = bilevelArea(ink, area);
    ASSERT_EQ(feed(second, 40, ZI_STREAM_INVERT), ZI_OK);
    ZI_Rect none{1, 1, 1, 1};
    ASSERT_EQ(ZI_AutoscanPassComplete(session, &none), ZI_OK);
    EXPECT_EQ(none.width, 0u);
    const std::vector<Entry> list = takeList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(ZI_GetWidth(inst, list[0].image), area.width);
    EXPECT_EQ(ZI_GetHeight(inst, list[0].image), area.height);
    double bx = 0, by = 0;
    barsOf(list[1], &bx, &by);
    EXPECT_NEAR(bx, kBarX + kBar / 2.0 - area.x, 2);
    EXPECT_NEAR(by, kBarY + kBar / 2.0 - area.y, 2);
    EXPECT_EQ(pixel(list[0].image, kPhoto.x - area.x + 200, kPhoto.y - area.y + 200), 0u);
    EXPECT_EQ(ZI_AutoscanFinish(session), ZI_OK);
    for (const Entry& e : list) EXPECT_EQ(ZI_DestroyImage(inst, e.image), ZI_OK);

    // A blank first pass: no area, no second pass, the page at once.
    ASSERT_EQ(ZI_AutoscanStart(inst, &params, 0, &session), ZI_OK);
    Lines blank = greyPage(ink, false, 3);
    std::fill(blank.bytes.begin(), blank.bytes.end(), 230);
    ASSERT_EQ(feed(blank, 64), ZI_OK);
    area = ZI_Rect{5, 5, 5, 5};
    ASSERT_EQ(ZI_AutoscanPassComplete(session, &area), ZI_OK);
    EXPECT_EQ(area.width, 0u);
    EXPECT_EQ(area.height, 0u);
    EXPECT_EQ(ZI_TaskPutStart(session, 0, 400, 0, 0), ZI_ERR_NO_AREA);
    const std::vector<Entry> page = takeList();
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(ZI_GetImageType(inst, page[0].image), ZI_TYPE_GREY8);
    EXPECT_EQ(ZI_AutoscanFinish(session), ZI_OK);
    EXPECT_EQ(ZI_DestroyImage(inst, page[0].image), ZI_OK);
}

// The preview image shows the page as it comes; a preview the caller ends
// during the session is no longer drawn into.
TEST_F(Autoscan, ThePreviewFollowsTheScan) {
    const std::vector<uint8_t> ink = drawInk();
    const Lines page = greyPage(ink, true);
    for (bool endEarly : {false, true}) {
        SCOPED_TRACE(endEarly);
        ZI_Handle preview = 0;
        ASSERT_EQ(ZI_CreateImage(inst, 60, 82, 30, 30, ZI_TYPE_GREY8, &preview), ZI_OK);
        const ZI_AutoscanParams params = onePass();
        ASSERT_EQ(ZI_AutoscanStart(inst, &params, preview, &session), ZI_OK);
        ASSERT_EQ(ZI_TaskPutStart(session, 0, page.bytesPerLine, 0, 0), ZI_OK);
        ASSERT_EQ(ZI_Put(session, page.bytes.data(), 0, kH / 2), ZI_OK);
        if (endEarly) {
            ASSERT_EQ(ZI_DestroyImage(inst, preview), ZI_OK);
        }
        ASSERT_EQ(ZI_Put(session, page.line(kH / 2), 0, kH - kH / 2), ZI_OK);
        ASSERT_EQ(ZI_TaskPutFinish(session), ZI_OK);
        ZI_Rect area{};
        ASSERT_EQ(ZI_AutoscanPassComplete(session, &area), ZI_OK);
        if (!endEarly) {
            // Paper is light, the photo dark, at a twentieth of the page.
            EXPECT_GT(pixel(preview, 3, 3), 180u);
            EXPECT_LT(pixel(preview, (kPhoto.x + 200) / 20, (kPhoto.y + 200) / 20), 150u);
            EXPECT_EQ(ZI_DestroyImage(inst, preview), ZI_OK);
        }
        EXPECT_EQ(ZI_AutoscanFinish(session), ZI_OK);
        EXPECT_EQ(CountingHeap::live(), baseline);
    }
}

// What the exports refuse, and in what state.
TEST_F(Autoscan, Refusals) {
    struct Case {
        uint32_t mode;
        ZI_ImageType type;
        uint32_t secondX, secondY, textX;
        ZI_Result result;
    } cases[] = {
        {0, ZI_TYPE_GREY8, 0, 0, 300, ZI_ERR_BAD_ARGUMENT},
        {4, ZI_TYPE_GREY8, 0, 0, 300, ZI_ERR_BAD_ARGUMENT},
        {3, ZI_TYPE_PALETTE4, 0, 0, 300, ZI_ERR_BAD_ARGUMENT},
        {3, ZI_TYPE_PALETTE8, 0, 0, 300, ZI_ERR_BAD_ARGUMENT},
        {3, 6, 0, 0, 300, ZI_ERR_BAD_ARGUMENT},
        {3, ZI_TYPE_BILEVEL, 300, 300, 300, ZI_ERR_PROCESSING},  // no bilevel first pass
        {3, ZI_TYPE_GREY8, 0, 0, 0, ZI_ERR_PROCESSING},          // no text resolution
        {3, ZI_TYPE_BILEVEL, 300, 0, 300, ZI_OK},                // one pass after all
        {1, ZI_TYPE_GREY4, 0, 0, 300, ZI_OK},
        {2, ZI_TYPE_RGB24, 0, 0, 300, ZI_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.type);
        ZI_AutoscanParams p = onePass(c.mode);
        p.type = c.type;
        p.secondXDpi = c.secondX;
        p.secondYDpi = c.secondY;
        p.textXDpi = c.textX;
        ZI_Handle s = 0;
        EXPECT_EQ(ZI_AutoscanStart(inst, &p, 0, &s), c.result);
        EXPECT_EQ(s != 0, c.result == ZI_OK);
        if (s) {
            EXPECT_EQ(ZI_AutoscanFinish(s), ZI_OK);
        }
    }
    EXPECT_EQ(CountingHeap::live(), baseline);

    const ZI_AutoscanParams p = onePass();
    ASSERT_EQ(ZI_AutoscanStart(inst, &p, 0, &session), ZI_OK);
    uint8_t line[1200] = {};
    uint32_t size = 5;
    ZI_Rect area{};
    EXPECT_EQ(ZI_Put(session, line, 0, 1), ZI_ERR_NOT_SUPPORTED);  // no pass started
    EXPECT_EQ(ZI_GetResultBufSize(session, &size), ZI_ERR_NOT_SUPPORTED);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ZI_GetResultBufSize(session, nullptr), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_AutoscanPassComplete(session, nullptr), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_TaskPutStart(session, 0, 100, 0, 0), ZI_ERR_BAD_ARGUMENT);  // short lines
    EXPECT_EQ(ZI_TaskPutStart(session, 0, 1200, 0, 0), ZI_OK);
    EXPECT_EQ(ZI_Put(session, line, 0, 0), ZI_OK);
    EXPECT_EQ(ZI_Put(session, nullptr, 0, 1), ZI_ERR_BAD_ARGUMENT);
    // A list needs its size first.
    ZI_Handle image = 0;
    ASSERT_EQ(ZI_CreateImage(inst, 10, 10, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
    EXPECT_EQ(ZI_AutoscanPassComplete(image, &area), ZI_ERR_BAD_HANDLE);
    EXPECT_EQ(ZI_GetResultBuf(image, line), ZI_ERR_BAD_HANDLE);
    EXPECT_EQ(ZI_AutoscanFinish(session), ZI_OK);
    EXPECT_EQ(ZI_AutoscanFinish(session), ZI_ERR_BAD_HANDLE);
    EXPECT_EQ(ZI_DestroyImage(inst, image), ZI_OK);
}

// The result list needs its size asked first and stays within it.
TEST_F(Autoscan, TheListNeedsItsSizeFirst) {
    const std::vector<uint8_t> ink = drawInk();
    const Lines page = greyPage(ink, true);
    const ZI_AutoscanParams params = onePass();
    ASSERT_EQ(ZI_AutoscanStart(inst, &params, 0, &session), ZI_OK);
    ASSERT_EQ(feed(page, 100), ZI_OK);
    ZI_Rect area{};
    ASSERT_EQ(ZI_AutoscanPassComplete(session, &area), ZI_OK);
    std::vector<uint8_t> buffer(64, 0xEE);
    EXPECT_EQ(ZI_GetResultBuf(session, buffer.data()), ZI_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(ZI_GetResultBuf(session, nullptr), ZI_ERR_BAD_ARGUMENT);
    // Sizes may be asked again and again; ending the session then frees
    // the whole page.
    uint32_t size = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ZI_GetResultBufSize(session, &size), ZI_OK);
        EXPECT_EQ(size, 44u);
    }
    EXPECT_EQ(ZI_AutoscanFinish(session), ZI_OK);
    EXPECT_EQ(CountingHeap::live(), baseline);
}

// A stop answered at a progress report of the session, reports spread over
// the whole run (every strip's among them): that export answers -991, the
// session ends with 0 and leaves no block.
TEST_F(Autoscan, StopsAtAnyReportEndTheSessionCleanly) {
    const std::vector<uint8_t> ink = drawInk();
    const Lines page = greyPage(ink, true);
    ASSERT_EQ(ZI_SetProgressFunc(inst, ProgressLog::callback), ZI_OK);
    FakeClock clock(100, 0, 400);  // every report passes the throttle
    // The whole session, stopped at report n (-1: never); its result.
    auto run = [&](long n) {
        ProgressLog::reset(n);
        const ZI_AutoscanParams params = onePass();
        ZI_Result r = ZI_AutoscanStart(inst, &params, 0, &session);
        if (r != ZI_OK) return r;
        r = feed(page, 64);
        ZI_Rect area{};
        if (r == ZI_OK) r = ZI_AutoscanPassComplete(session, &area);
        uint32_t size = 0;
        if (r == ZI_OK) r = ZI_GetResultBufSize(session, &size);
        std::vector<uint8_t> buffer(size);
        if (r == ZI_OK) r = ZI_GetResultBuf(session, buffer.data());
        EXPECT_EQ(ZI_AutoscanFinish(session), ZI_OK);
        uint32_t count = 0;
        if (r == ZI_OK) std::memcpy(&count, buffer.data(), 4);
        for (uint32_t i = 0; i < count; ++i) {
            ZI_Handle image = 0;
            std::memcpy(&image, buffer.data() + 16 + 12 * i, 4);
            EXPECT_EQ(ZI_DestroyImage(inst, image), ZI_OK);
        }
        return r;
    };
    ASSERT_EQ(run(-1), ZI_OK);
    const std::vector<ZI_Operation> codes = ProgressLog::codes();
    const long reports = static_cast<long>(codes.size());
    ASSERT_GT(reports, 26);  // at least one a strip
    // Stops answered only to reports that close an operation keep
    // nothing: that work is done.
    long lastBusy = reports - 1;
    while (lastBusy >= 0 && codes[lastBusy] == ZI_OP_IDLE) --lastBusy;
    for (long n = 0; n < reports; ++n) {
        EXPECT_EQ(run(n), n > lastBusy ? ZI_OK : ZI_ERR_CANCELLED)
            << n << " of " << reports << ", code " << codes[n];
        EXPECT_EQ(CountingHeap::live(), baseline) << n;
    }
    ProgressLog::reset();
}

}  // namespace
