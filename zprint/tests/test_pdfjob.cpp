// A real job through the printing layer's "PDF" queue: each page of the
// PDF, read back with poppler's tools, shows what the engine draws on a
// memory DC of the printer's device.
#include <gtest/gtest.h>
#include <win/gdi.h>
#include <zprint/zprint.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "gditest.h"
#include "printtest.h"
#include "zprtest.h"

namespace {

using namespace win;
using namespace zprtest;
using gditest::OwnedDc;

struct PageSpec {
    std::vector<ZPR_IMAGEDESC_S> images;
    std::string profile;
};

// The part of the sheet the test pages draw on, in raster pixels.
constexpr int kInkWidth = 720, kInkHeight = 500;

// The top-left width x height raster pixels of a PDF page, rendered at 4
// times the raster's dpi (so that poppler does not smooth) and read at the
// centre of each 4 x 4 block.
struct Crop {
    std::vector<COLORREF> pixels;
};
Crop renderCrop(const std::string& pdf, int page, int dpi, int width, int height) {
    printtest::Raster r = printtest::renderArea(pdf, page, dpi, {0, 0, width, height});
    Crop c;
    if (r.width == width && r.height == height) c.pixels = std::move(r.pixels);
    return c;
}

// The test page's images: a bilevel page of lines, a grey ramp and two
// colour pictures that overlap it and each other.
void setPixels() {
    resetPage();
    setImage(0, 1, [](int x, int y) { return (x % 37 < 3 || y % 23 < 2) ? 0u : 1u; });
    setImage(1, 8, [](int x, int y) { return uint32_t((x + 2 * y) & 0xFF); });
    setImage(2, 24, [](int x, int y) { return RGB(BYTE(x), BYTE(255 - y), 40); });
    setImage(3, 24, [](int x, int) { return RGB(200, BYTE(x * 3), 90); });
}

int32_t printOn(HDC dc, HDC ic, const PageSpec& spec, const std::string& profilePath) {
    setPixels();
    ImageList list(spec.images);
    return ZPR_Print(1, dc, ic, list.get(), 0, 0, 0, 0, "PDF", 100, imageFn, composeFn, nullptr,
                     nullptr, abortFn, profilePath.c_str());
}

TEST(PdfJob, PagesEqualTheEngineDrawingOnAMemoryDc) {
    printtest::useFakeQueues();  // the "PDF" queue comes with them
    const PageSpec pages[] = {
        {{desc(600, 450, 40, 30, 300, 1, true, 0), desc(300, 200, 100, 120, 300, 8, false, 1),
          desc(150, 100, 200, 60, 150, 24, false, 2)},
         ""},
        {{desc(400, 300, 0, 0, 300, 24, true, 3), desc(300, 200, 100, 120, 300, 8, false, 1),
          desc(150, 100, 200, 60, 150, 24, false, 2)},
         "[PDF]\nOpaqueColorBlts=1\n"},
    };
    OwnedDc printer(CreateDCA(nullptr, "PDF", nullptr, nullptr));
    OwnedDc ic(CreateICA(nullptr, "PDF", nullptr, nullptr));
    ASSERT_TRUE(printer.h);
    ASSERT_TRUE(ic.h);
    const int width = GetDeviceCaps(printer, HORZRES), height = GetDeviceCaps(printer, VERTRES);
    const int dpi = GetDeviceCaps(printer, LOGPIXELSX);

    const std::string pdf = printtest::freshFolder("pdfjob") + "/page.pdf";
    const DOCINFOA doc{DOCINFOA_SHORT_SIZE, "engine page", pdf.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &doc), 0);
    std::vector<std::vector<COLORREF>> expected;
    int n = 0;
    for (const PageSpec& spec : pages) {
        const std::string profile =
            writeProfile("pdf" + std::to_string(n++) + ".ini", spec.profile);
        ASSERT_GT(StartPage(printer), 0);
        ASSERT_EQ(printOn(printer, ic, spec, profile), 0);
        ASSERT_GT(EndPage(printer), 0);

        OwnedDc memory(CreateCompatibleDC(printer));
        gditest::Owned<HBITMAP> bitmap(CreateCompatibleBitmap(printer, width, height));
        SelectObject(memory, bitmap.h);
        gditest::fill(memory, 0, 0, width, height, RGB(255, 255, 255));
        ASSERT_EQ(printOn(memory, ic, spec, profile), 0);
        expected.push_back(gditest::readDc(memory, width, height));
    }
    ASSERT_GT(EndDoc(printer), 0);

    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Where the images lie, read exactly (4 device pixels a raster pixel) ...
        const Crop crop = renderCrop(pdf, int(i) + 1, dpi, kInkWidth, kInkHeight);
        ASSERT_EQ(crop.pixels.size(), size_t(kInkWidth) * kInkHeight);
        size_t differ = 0, inked = 0;
        for (int y = 0; y < kInkHeight; ++y) {
            for (int x = 0; x < kInkWidth; ++x) {
                const COLORREF want = expected[i][size_t(y) * width + x];
                differ += crop.pixels[size_t(y) * kInkWidth + x] != want;
                inked += want != RGB(255, 255, 255);
            }
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_GT(inked, 100000u) << "the page shows the images";
        // ... and the rest of the sheet white, as drawn.
        const printtest::Raster sheet = printtest::renderPage(pdf, int(i) + 1, dpi, true, 1);
        ASSERT_LE(std::abs(sheet.width - width), 1);
        ASSERT_LE(std::abs(sheet.height - height), 1);
        size_t outside = 0;
        for (int y = 0; y < std::min(height, sheet.height); ++y)
            for (int x = 0; x < std::min(width, sheet.width); ++x)
                if (x >= kInkWidth + 1 || y >= kInkHeight + 1) {
                    outside += sheet.pixels[size_t(y) * sheet.width + x] != RGB(255, 255, 255);
                    outside += expected[i][size_t(y) * width + x] != RGB(255, 255, 255);
                }
        EXPECT_EQ(outside, 0u);
    }
}

}  // namespace
