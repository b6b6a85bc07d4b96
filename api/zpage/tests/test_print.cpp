// Printing pages and segments through the print engine to the printing
// layer's queues, whose jobs become PDF files; each PDF is read back with
// poppler's tools and compared with the page's pixels.
#include <gtest/gtest.h>
#include <unistd.h>
#include <win/gdi.h>
#include <win/print.h>
#include <win/printqueue.h>
#include <win/system.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "printtest.h"
#include "zpfixture.h"
#include "zpprintroad.h"

namespace {

using namespace win;
using gditest::OwnedDc;

// Queues besides the printing tests' own (and "PDF", which comes with
// them): one whose profile section "opaque" turns on opaque colour and
// pattern output, and a 100-dpi one with a sheet of 500 rows.
constexpr char kOpaque[] = "Opaque PDF";
constexpr char kSheet[] = "Sheet Test";
constexpr char kProfile[] = "[opaque]\nOpaqueColorBlts=1\nOpaquePatBlts=1\n";

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The profile file beside the module; every test writes the same bytes,
// through a rename so that programs running side by side never read half.
void writeProfileFile() {
    const std::string path = ZpPrintProfilePath();
    const std::string temporary = path + "." + std::to_string(getpid());
    std::ofstream(temporary) << kProfile;
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

// One segment of a test page: its image's pixels by a function of its own
// pixel position (bilevel 0 black and 1 white, grey levels, COLORREFs).
struct Piece {
    int32_t type;
    int32_t x, y, width, height, dpi;
    std::function<uint32_t(int, int)> pixel;
};

ZI_Handle makeImage(ZI_Handle zi, const Piece& p) {
    ZI_Handle image = 0;
    EXPECT_EQ(ZI_CreateImage(zi, uint32_t(p.width), uint32_t(p.height), uint32_t(p.dpi),
                             uint32_t(p.dpi), ZI_ImageType(p.type), &image),
              0);
    const uint32_t spacing = zptest::paddedBytes(p.type, uint32_t(p.width));
    std::vector<uint8_t> lines(size_t(spacing) * p.height);
    for (int y = 0; y < p.height; ++y) {
        uint8_t* line = lines.data() + size_t(y) * spacing;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = p.pixel(x, y);
            if (p.type == ZI_TYPE_BILEVEL) {
                if (v) line[x >> 3] |= uint8_t(0x80 >> (x & 7));
            } else if (p.type == ZI_TYPE_GREY8) {
                line[x] = uint8_t(v);
            } else {
                line[3 * x] = GetRValue(v);
                line[3 * x + 1] = GetGValue(v);
                line[3 * x + 2] = GetBValue(v);
            }
        }
    }
    ZI_Handle stream = 0;
    EXPECT_EQ(ZI_PutStart(zi, image, 0, spacing, 0, 0, &stream), 0);
    EXPECT_EQ(ZI_Put(stream, lines.data(), 1, uint32_t(p.height)), 0);
    ZI_PutFinish(stream);
    return image;
}

// What the page shows at (x, y) of its grid, for pieces at segment 1's
// resolution: the last piece there whose pixel is not white, else segment 1.
COLORREF shown(const std::vector<Piece>& pieces, int x, int y) {
    for (size_t i = pieces.size(); i-- > 1;) {
        const Piece& p = pieces[i];
        if (x < p.x || y < p.y || x >= p.x + p.width || y >= p.y + p.height) continue;
        const uint32_t v = p.pixel(x - p.x, y - p.y);
        const COLORREF c = p.type == ZI_TYPE_GREY8 ? RGB(v, v, v) : COLORREF(v);
        if (c != kWhite) return c;
    }
    return pieces[0].pixel(x, y) ? kWhite : RGB(0, 0, 0);
}

bool inside(const Piece& p, int x, int y) {
    return x >= p.x && y >= p.y && x < p.x + p.width && y < p.y + p.height;
}

// width x height pixels from (x, y) of page 1 of a PDF rendered at dpi.
std::vector<COLORREF> pdfPixels(const std::string& pdf, int dpi, int width, int height, int x = 0,
                                int y = 0) {
    printtest::Raster r = printtest::renderArea(pdf, 1, dpi, {x, y, width, height}, true, 1);
    if (r.width != width || r.height != height) {
        ADD_FAILURE() << "unexpected pdftoppm output";
        return {};
    }
    return std::move(r.pixels);
}

// A page's printed part: `block` device pixels a page pixel, read at the
// centre of each block.
struct Sheet {
    std::vector<COLORREF> pixels;
    int width = 0, block = 1;
    COLORREF at(int x, int y) const {
        return pixels[size_t(y * block + block / 2) * width + size_t(x * block + block / 2)];
    }
    COLORREF device(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Device pixels of a 300-dpi sheet that are not white within `margin` of
// the printed part's right and bottom edges (printed: width x height device
// pixels from the origin), read exactly at 4 times the sheet's dpi.
size_t inkBeyond(const std::string& pdf, int width, int height, int sheetHeight, int margin) {
    size_t ink = 0;
    const auto count = [&](int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) return;
        const std::vector<COLORREF> px = pdfPixels(pdf, 1200, 4 * w, 4 * h, 4 * x, 4 * y);
        if (px.empty()) ++ink;
        for (int j = 0; j < h && !px.empty(); ++j)
            for (int i = 0; i < w; ++i) ink += px[size_t(4 * j + 2) * 4 * w + 4 * i + 2] != kWhite;
    };
    const int below = std::min(margin, sheetHeight - height);
    count(width, 0, margin, std::min(height + below, sheetHeight));
    count(0, height, width, below);
    return ink;
}

// Sets the progress client for a test; null: none.
std::function<int32_t(int32_t, int32_t)>& client() {
    static std::function<int32_t(int32_t, int32_t)> f;
    return f;
}
int32_t clientFn(int32_t task, int32_t percent) {
    return client() ? client()(task, percent) : 1;
}

class PrintTest : public zptest::PageTest {
  protected:
    void SetUp() override {
        zptest::PageTest::SetUp();
        std::vector<PrinterQueue> queues(printtest::kQueues, printtest::kQueues + 2);
        queues.push_back({kOpaque, "Opaque Driver", "/usr/share/ppd/opaque.ppd", nullptr, TRUE, 300,
                          300, 2159, 2794, FALSE});
        queues.push_back({kSheet, "Sheet Driver", "/usr/share/ppd/sheet.ppd", nullptr, TRUE, 100,
                          100, 1000, 1270, FALSE});
        ASSERT_TRUE(SetPrinterQueues(queues.data(), queues.size()));
        writeProfileFile();
        client() = nullptr;
        ASSERT_EQ(ZP_SetProgressFunc(clientFn), 0);
    }
    void TearDown() override {
        client() = nullptr;
        zptest::PageTest::TearDown();
    }

    int32_t addPage(const std::vector<Piece>& pieces) {
        auto page = std::make_unique<CPage>(*m, 0, 0, 300, 300);
        for (const Piece& p : pieces)
            page->AddSegment(
                new CSegment(*m, ZI_PlacedImage{uint32_t(p.x), uint32_t(p.y), makeImage(zi, p)}));
        return m->AddPage(std::move(page));
    }

    // Runs body on a printer DC of the queue inside one job of one page,
    // whose PDF goes to *pdf; answers body's result.
    int32_t printJob(const char* queue, const std::function<int32_t(HDC, HDC)>& body,
                     std::string* pdf) {
        OwnedDc dc(CreateDCA(nullptr, queue, nullptr, nullptr));
        OwnedDc ic(CreateICA(nullptr, queue, nullptr, nullptr));
        EXPECT_TRUE(dc.h && ic.h);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        *pdf = printtest::freshFolder(std::string(test->name()) + "-" + std::to_string(++m_jobs)) +
               "/job.pdf";
        const DOCINFOA doc{DOCINFOA_SHORT_SIZE, "page", pdf->c_str(), nullptr, 0};
        EXPECT_GT(StartDocA(dc, &doc), 0);
        EXPECT_GT(StartPage(dc), 0);
        const int32_t result = body(dc, ic);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        return result;
    }

    // The whole page at actual size, without overlays or profile.
    int32_t printWholePage(const char* queue, int32_t handle, std::string* pdf) {
        return printJob(
            queue,
            [&](HDC dc, HDC ic) {
                return ZP_PrintPage(dc, ic, handle, queue, 100, nullptr, 0, 0, nullptr, nullptr);
            },
            pdf);
    }

    // The top-left deviceWidth x deviceHeight pixels of the sheet, a page
    // pixel being `block` of them across and down.
    Sheet readSheet(const std::string& pdf, int renderDpi, int block, int deviceWidth,
                    int deviceHeight) {
        Sheet s;
        s.block = block;
        s.width = deviceWidth;
        s.pixels = pdfPixels(pdf, renderDpi, deviceWidth, deviceHeight);
        return s;
    }

    struct Held {
        CSegment* segment;
        ZP_SEGINFO_S info;
        std::vector<uint8_t> pixels;
    };
    std::vector<Held> snapshot(int32_t handle) {
        std::vector<Held> out;
        CPage& page = m->PageFromHandle(handle);
        for (int32_t i = 0; i < page.SegmentCount(); ++i) {
            CSegment& s = page.Segment(i);
            Held h{&s, {}, zptest::pixelsOf(zi, s.Image().Handle())};
            s.Info(h.info);
            EXPECT_EQ(s.IsTemporary(), 0);
            out.push_back(std::move(h));
        }
        return out;
    }
    void expectSameSegments(int32_t handle, const std::vector<Held>& before) {
        const std::vector<Held> after = snapshot(handle);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(after[i].segment, before[i].segment);
            EXPECT_EQ(after[i].segment->UseCount(), 1);
            EXPECT_EQ(std::memcmp(&after[i].info, &before[i].info, sizeof(ZP_SEGINFO_S)), 0);
            EXPECT_EQ(after[i].pixels, before[i].pixels);
        }
    }

    int m_jobs = 0;
};

// A bilevel page of lines in its upper part, white under its pictures, a
// grey ramp and a colour picture.
std::vector<Piece> layeredPage() {
    std::vector<Piece> pieces = {
        {ZI_TYPE_BILEVEL, 0, 0, 600, 400, 300, nullptr},
        {ZI_TYPE_GREY8, 40, 30, 200, 150, 300,
         [](int x, int y) { return uint32_t((x + 2 * y) & 0xFF); }},
        {ZI_TYPE_RGB24, 300, 200, 150, 100, 300,
         [](int x, int y) { return uint32_t(RGB(BYTE(2 * x), BYTE(255 - y), 40)); }},
    };
    const Piece grey = pieces[1], colour = pieces[2];
    pieces[0].pixel = [grey, colour](int x, int y) -> uint32_t {
        if (inside(grey, x, y) || inside(colour, x, y)) return 1;
        return y < 250 && (x % 37 < 3 || y % 23 < 2) ? 0 : 1;
    };
    return pieces;
}

TEST(PrintProfile, FileNameByPlatformVersion) {
    const struct {
        DWORD version;
        const char* name;
    } cases[] = {
        {0x05650004, "zprintnt.ini"},  // NT 4.0
        {0x00000003, "zprintnt.ini"},  // NT 3
        {0xC0000004, "zprint95.ini"},  // 4.0 of the other family
        {0x80000A03, "zprint31.ini"},  // 3.10
        {0x80000A04, "zprint31.ini"},  // 4.10
    };
    for (const auto& c : cases) EXPECT_EQ(ZpPrintProfileName(c.version), c.name) << c.version;
    // This platform is of the NT family; the file lies beside the module.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(ZpPrintProfilePath(), program.substr(0, program.rfind('/') + 1) + "zprintnt.ini");
}

TEST_F(PrintTest, PrintInfoCountsSheets) {
    const int32_t handle = addPage({
        {ZI_TYPE_BILEVEL, 0, 0, 2550, 3300, 300, [](int, int) { return 1u; }},
        {ZI_TYPE_RGB24, 300, 450, 400, 1600, 150, [](int, int) { return 0x102030u; }},
    });
    OwnedDc ic(CreateICA(nullptr, kSheet, nullptr, nullptr));
    ASSERT_TRUE(ic.h);
    const int32_t across = GetDeviceCaps(ic, HORZRES), down = GetDeviceCaps(ic, VERTRES);
    ASSERT_EQ(down, 500);
    const auto up = [](int32_t a, int32_t b) { return (a + b - 1) / b; };
    // Half of three sheet widths, rounded as the engine rounds.
    const int32_t half = (3 * across + 1) / 2;
    const RECT square{0, 0, 1000, 1000}, zeros{0, 0, 0, 0};
    const struct {
        const char* what;
        int32_t segment, scale;
        const RECT* region;
        ZP_PRINTINFO_S want;
    } cases[] = {
        // A 300-dpi page on a 100-dpi sheet of 500 rows: 1500 rows a sheet.
        {"page", 1, 100, nullptr, {24, 3, up(2550, 3 * across), 3 * across, 1500, 1}},
        {"segment 0 is 1", 0, 100, nullptr, {24, 3, up(2550, 3 * across), 3 * across, 1500, 1}},
        {"zero region is none", 1, 100, &zeros, {24, 3, up(2550, 3 * across), 3 * across, 1500, 1}},
        {"region", 1, 100, &square, {24, 1, up(1000, 3 * across), 3 * across, 1500, 1}},
        {"twice the size", 1, 200, nullptr, {24, 5, up(2550, half), half, 750, 1}},
        {"scale 0: its own size", 1, 0, nullptr, {24, 1, 1, 2550, 3300, 0}},
        // At its own 150 dpi a sheet holds 750 of its rows.
        {"segment 2", 2, 100, nullptr, {24, 3, up(400, half), half, 750, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZP_PRINTINFO_S info{24, -7, -7, -7, -7, -7};
        ASSERT_EQ(ZP_PrintInfo(ic, handle, c.segment, c.scale, c.region, &info), 0);
        EXPECT_EQ(info.sheetRows, c.want.sheetRows);
        EXPECT_EQ(info.sheetColumns, c.want.sheetColumns);
        EXPECT_EQ(info.sheetWidth, c.want.sheetWidth);
        EXPECT_EQ(info.sheetHeight, c.want.sheetHeight);
        EXPECT_EQ(info.flag, c.want.flag);
    }

    ZP_PRINTINFO_S info{24, 0, 0, 0, 0, 0};
    ZP_PRINTINFO_S short20{20, 0, 0, 0, 0, 0};
    const struct {
        const char* what;
        std::function<int32_t()> call;
    } refused[] = {
        {"no dc", [&] { return ZP_PrintInfo(nullptr, handle, 1, 100, nullptr, &info); }},
        {"no record", [&] { return ZP_PrintInfo(ic, handle, 1, 100, nullptr, nullptr); }},
        {"record of 20", [&] { return ZP_PrintInfo(ic, handle, 1, 100, nullptr, &short20); }},
        {"segment 3", [&] { return ZP_PrintInfo(ic, handle, 3, 100, nullptr, &info); }},
        {"segment -1", [&] { return ZP_PrintInfo(ic, handle, -1, 100, nullptr, &info); }},
        // A sheet that holds no pixel.
        {"scale beyond the sheet",
         [&] { return ZP_PrintInfo(ic, handle, 1, 2000000, nullptr, &info); }},
        // Region sizes beyond 32 bits.
        {"region from INT32_MIN",
         [&] {
             const RECT wide{INT32_MIN, 0, 10, 10};
             return ZP_PrintInfo(ic, handle, 1, 100, &wide, &info);
         }},
        {"region to INT32_MAX",
         [&] {
             const RECT tall{0, -10, 10, INT32_MAX};
             return ZP_PrintInfo(ic, handle, 1, 100, &tall, &info);
         }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 4);
        int32_t module = -9;
        EXPECT_EQ(ZP_GetLastError(&module), 4);
        EXPECT_EQ(module, 0);
    }
}

// The whole page at actual size: every pixel of the sheet is the page's,
// with the engine's plain strategy and with opaque colour output.
TEST_F(PrintTest, PrintedPageEqualsThePage) {
    const std::vector<Piece> pieces = layeredPage();
    const int32_t handle = addPage(pieces);
    const auto before = snapshot(handle);
    for (const char* queue : {"PDF", kOpaque}) {
        SCOPED_TRACE(queue);
        std::string pdf;
        ASSERT_EQ(printWholePage(queue, handle, &pdf), 0);
        // 4 x 4 rendered pixels a page pixel, 8 pixels beyond the page.
        const Sheet sheet = readSheet(pdf, 1200, 4, 608 * 4, 408 * 4);
        ASSERT_FALSE(sheet.pixels.empty());
        size_t differ = 0, black = 0, grey = 0, colour = 0;
        for (int y = 0; y < 402; ++y) {
            for (int x = 0; x < 602; ++x) {
                const COLORREF want = x < 600 && y < 400 ? shown(pieces, x, y) : kWhite;
                const COLORREF got = sheet.at(x, y);
                differ += got != want;
                black += want == RGB(0, 0, 0);
                grey +=
                    want != kWhite && GetRValue(want) == GetBValue(want) && GetRValue(want) != 0;
                colour += GetBValue(want) == 40 && GetGValue(want) != 40;
            }
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_GT(black, 5000u);
        EXPECT_GT(grey, 20000u);
        EXPECT_EQ(colour, 15000u);
    }
    expectSameSegments(handle, before);
}

// A two-colour printer below 300 dpi gets error-diffused bands: bilevel,
// made at the page grid's resolution.
TEST_F(PrintTest, TwoColourPrinterGetsBilevelBands) {
    const int32_t handle = addPage(layeredPage());
    const auto before = snapshot(handle);
    std::string pdf;
    ASSERT_EQ(printJob(
                  printtest::kMono,
                  [&](HDC dc, HDC ic) {
                      return ZP_PrintPage(dc, ic, handle, printtest::kMono, 100, nullptr, 0, 0,
                                          nullptr, nullptr);
                  },
                  &pdf),
              0);
    expectSameSegments(handle, before);
    // At 50 dpi a device pixel is 6 x 6 of the page's.
    const Sheet sheet = readSheet(pdf, 200, 4, 4 * 100, 4 * 67);
    ASSERT_FALSE(sheet.pixels.empty());
    size_t rampBlack = 0, rampWhite = 0, blank = 0;
    for (int y = 0; y < 67; ++y) {
        for (int x = 0; x < 100; ++x) {
            const COLORREF c = sheet.at(x, y);
            if (x >= 9 && x < 38 && y >= 7 && y < 28) {  // within the grey ramp
                rampBlack += c == RGB(0, 0, 0);
                rampWhite += c == kWhite;
            } else if (y >= 50 && x < 46) {  // white on the page
                blank += c != kWhite;
            }
        }
    }
    EXPECT_GT(rampBlack, 50u);
    EXPECT_GT(rampWhite, 50u);
    EXPECT_EQ(blank, 0u);
}

// Row 2 of a page three sheets tall at ten times its size: the sheet shows
// the page's second band, and nothing beyond it.
TEST_F(PrintTest, SheetRow2Of3IsTheSecondBand) {
    std::vector<Piece> pieces = {
        {ZI_TYPE_BILEVEL, 0, 0, 240, 900, 300, nullptr},
        {ZI_TYPE_RGB24, 60, 200, 120, 500, 300,
         [](int x, int y) { return uint32_t(RGB(BYTE(x * 2), BYTE(y / 2), 40)); }},
    };
    const Piece picture = pieces[1];
    pieces[0].pixel = [picture](int x, int y) -> uint32_t {
        return inside(picture, x, y) || (x % 17 > 2 && (x + y) % 29 > 3) ? 1 : 0;
    };
    const int32_t handle = addPage(pieces);

    OwnedDc ic(CreateICA(nullptr, "PDF", nullptr, nullptr));
    ZP_PRINTINFO_S info{24, 0, 0, 0, 0, 0};
    ASSERT_EQ(ZP_PrintInfo(ic, handle, 1, 1000, nullptr, &info), 0);
    ASSERT_EQ(info.sheetRows, 3);
    ASSERT_EQ(info.sheetColumns, 1);
    const int32_t band = info.sheetHeight;
    ASSERT_GT(band, 300);
    ASSERT_LT(2 * band, 900);

    std::string pdf;
    ASSERT_EQ(printJob(
                  "PDF",
                  [&](HDC dc, HDC infoDc) {
                      return ZP_PrintPage(dc, infoDc, handle, "PDF", 1000, nullptr, 2, 1, nullptr,
                                          nullptr);
                  },
                  &pdf),
              0);
    const int sheetHeight = GetDeviceCaps(ic, VERTRES);
    const int printed = std::min(band * 10, sheetHeight);
    const Sheet sheet = readSheet(pdf, 300, 10, 2400, printed);
    ASSERT_FALSE(sheet.pixels.empty());
    size_t differ = 0;
    for (int y = 0; y < printed / 10; ++y)
        for (int x = 0; x < 240; ++x) differ += sheet.at(x, y) != shown(pieces, x, band + y);
    EXPECT_EQ(differ, 0u);
    // Beyond the page's width and below the band the sheet stays white.
    EXPECT_EQ(inkBeyond(pdf, 2400, printed, sheetHeight, 40), 0u);

    // Sheets that the page does not have.
    OwnedDc dc(CreateDCA(nullptr, "PDF", nullptr, nullptr));
    // Sheets count from 1: a row or a column of 0 alone names none.
    const struct {
        int32_t row, column;
    } outside[] = {{4, 1}, {1, 2}, {-1, 1}, {1, -1}, {0, 1}, {2, 0}, {0, -1}};
    for (const auto& c : outside) {
        SCOPED_TRACE(testing::Message() << c.row << ", " << c.column);
        EXPECT_EQ(
            ZP_PrintPage(dc, ic, handle, "PDF", 1000, nullptr, c.row, c.column, nullptr, nullptr),
            4);
        EXPECT_EQ(ZP_PrintSegment(dc, ic, handle, "PDF", 1000, 1, c.row, c.column, nullptr), 4);
        EXPECT_EQ(ZP_GetLastError(nullptr), 4);
    }
    // Without a scale the sheet does not count, but is still named from 1.
    EXPECT_EQ(ZP_PrintPage(dc, ic, handle, "PDF", 0, nullptr, 0, 1, nullptr, nullptr), 4);
    EXPECT_EQ(ZP_PrintSegment(dc, ic, handle, "PDF", 0, 1, 1, 0, nullptr), 4);
}

// A segment printed alone: the last of its sheets, at its own resolution
// (half of segment 1's), ends with the segment.
TEST_F(PrintTest, LastSheetOfASegmentAtItsOwnResolution) {
    const auto colour = [](int x, int y) { return uint32_t(RGB(BYTE(x * 2), BYTE(y / 2), 90)); };
    const int32_t handle = addPage({
        {ZI_TYPE_BILEVEL, 0, 0, 600, 900, 300, [](int x, int y) { return (x + y) % 5 ? 1u : 0u; }},
        {ZI_TYPE_RGB24, 100, 80, 100, 400, 150, colour},
    });
    const auto before = snapshot(handle);
    OwnedDc ic(CreateICA(nullptr, "PDF", nullptr, nullptr));
    ZP_PRINTINFO_S info{24, 0, 0, 0, 0, 0};
    ASSERT_EQ(ZP_PrintInfo(ic, handle, 2, 1000, nullptr, &info), 0);
    ASSERT_EQ(info.sheetRows, 3);
    ASSERT_EQ(info.sheetColumns, 1);
    const int32_t band = info.sheetHeight;
    const int32_t rest = 400 - 2 * band;
    ASSERT_GT(rest, 0);
    ASSERT_LT(rest, band);

    std::string pdf;
    ASSERT_EQ(printJob(
                  "PDF",
                  [&](HDC dc, HDC infoDc) {
                      return ZP_PrintSegment(dc, infoDc, handle, "PDF", 1000, 2, 3, 1, nullptr);
                  },
                  &pdf),
              0);
    // Twenty device pixels a pixel of the segment.
    const Sheet sheet = readSheet(pdf, 300, 20, 2000, rest * 20);
    ASSERT_FALSE(sheet.pixels.empty());
    size_t differ = 0;
    for (int y = 0; y < rest; ++y)
        for (int x = 0; x < 100; ++x) differ += sheet.at(x, y) != COLORREF(colour(x, 2 * band + y));
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(inkBeyond(pdf, 2000, rest * 20, GetDeviceCaps(ic, VERTRES), 40), 0u);
    expectSameSegments(handle, before);
}

TEST_F(PrintTest, PrintSegmentTakesSegmentsOneToTheCount) {
    const std::vector<Piece> pieces = layeredPage();
    const int32_t handle = addPage(pieces);
    OwnedDc dc(CreateDCA(nullptr, "PDF", nullptr, nullptr));
    OwnedDc ic(CreateICA(nullptr, "PDF", nullptr, nullptr));
    for (const int32_t n : {0, 4, -1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ZP_PrintSegment(dc, ic, handle, "PDF", 100, n, 0, 0, nullptr), 4);
        int32_t module = -9;
        EXPECT_EQ(ZP_GetLastError(&module), 4);
        EXPECT_EQ(module, 0);
    }
    // A page without segments has nothing to print.
    const int32_t empty = m->AddPage(std::make_unique<CPage>(*m, 0, 0, 300, 300));
    ZP_PRINTINFO_S info{24, 0, 0, 0, 0, 0};
    EXPECT_EQ(ZP_PrintInfo(ic, empty, 1, 100, nullptr, &info), 4);
    EXPECT_EQ(ZP_PrintPage(dc, ic, empty, "PDF", 100, nullptr, 0, 0, nullptr, nullptr), 4);
    EXPECT_EQ(ZP_PrintSegment(dc, ic, empty, "PDF", 100, 1, 0, 0, nullptr), 4);
    // The last segment, a whole one and one sheet of it.
    std::string pdf;
    ASSERT_EQ(
        printJob(
            "PDF",
            [&](HDC d, HDC i) { return ZP_PrintSegment(d, i, handle, "PDF", 0, 3, 0, 0, nullptr); },
            &pdf),
        0);
    ASSERT_EQ(printJob(
                  "PDF",
                  [&](HDC d, HDC i) {
                      return ZP_PrintSegment(d, i, handle, "PDF", 100, 3, 1, 1, nullptr);
                  },
                  &pdf),
              0);
    const Sheet sheet = readSheet(pdf, 1200, 4, 154 * 4, 104 * 4);
    ASSERT_FALSE(sheet.pixels.empty());
    size_t differ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) differ += sheet.at(x, y) != COLORREF(pieces[2].pixel(x, y));
    EXPECT_EQ(differ, 0u);
}

// Overlapping pictures printed with opaque colour output are composed by
// the page module, in segments of its own; the page keeps its segments.
TEST_F(PrintTest, ComposingOverlapsLeavesThePageAsItWas) {
    std::vector<Piece> pieces = layeredPage();
    pieces[2].x = 150;  // over the grey ramp
    pieces[2].y = 120;
    const int32_t handle = addPage(pieces);
    const auto before = snapshot(handle);
    int32_t most = 0, temporaries = 0;
    client() = [&](int32_t, int32_t percent) {
        if (percent != -1) return 1;
        CPage& page = m->PageFromHandle(handle);
        most = std::max(most, page.SegmentCount());
        for (int32_t i = 0; i < page.SegmentCount(); ++i)
            temporaries = std::max(temporaries, i >= 3 ? page.Segment(i).IsTemporary() : 0);
        return 1;
    };
    std::string pdf;
    ASSERT_EQ(printWholePage(kOpaque, handle, &pdf), 0);
    EXPECT_EQ(most, 4) << "the composed overlap";
    EXPECT_EQ(temporaries, 1);
    expectSameSegments(handle, before);
    ASSERT_EQ(printJob(
                  kOpaque,
                  [&](HDC dc, HDC ic) {
                      return ZP_PrintSegment(dc, ic, handle, kOpaque, 100, 2, 0, 0, nullptr);
                  },
                  &pdf),
              0);
    expectSameSegments(handle, before);
}

// Overlays become segments only when the engine asks for them (opaque
// pattern and colour output); then the print answers 1 and they are gone
// afterwards.
TEST_F(PrintTest, OverlaysAreSegmentsForThePrintOnly) {
    const std::vector<Piece> pieces = layeredPage();
    const int32_t handle = addPage(pieces);
    const auto before = snapshot(handle);
    const uint8_t red[3] = {200, 30, 60}, blue[3] = {30, 60, 200};
    std::vector<uint8_t> block(ZP_OVERLAYLIST_BYTES(2));
    auto* overlays = reinterpret_cast<ZP_OVERLAYLIST_S*>(block.data());
    overlays->count = 2;
    // In white, and over the colour picture.
    overlays->overlays[0] = {red, {20, 300, 120, 360}};
    overlays->overlays[1] = {blue, {400, 150, 470, 260}};

    struct Seen {
        int32_t type, x, y, width, height, xDpi;
    };
    std::vector<Seen> seen;
    client() = [&](int32_t, int32_t percent) {
        if (percent != -1 || !seen.empty()) return 1;
        CPage& page = m->PageFromHandle(handle);
        for (int32_t i = 3; i < page.SegmentCount(); ++i) {
            CSegment& s = page.Segment(i);
            if (!s.IsTemporary()) continue;
            seen.push_back({s.Type(), s.X(), s.Y(), s.Width(), s.Height(), s.XDpi()});
        }
        return 1;
    };
    const struct {
        const char* queue;
        int32_t result;
    } cases[] = {{"PDF", 0}, {kOpaque, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        seen.clear();
        std::string pdf;
        EXPECT_EQ(printJob(
                      c.queue,
                      [&](HDC dc, HDC ic) {
                          return ZP_PrintPage(dc, ic, handle, c.queue, 100, nullptr, 0, 0, overlays,
                                              nullptr);
                      },
                      &pdf),
                  c.result);
        int32_t module = -9;
        EXPECT_EQ(ZP_GetLastError(&module), c.result);
        EXPECT_EQ(module, 0);
        expectSameSegments(handle, before);
        const Sheet sheet = readSheet(pdf, 1200, 4, 600 * 4, 400 * 4);
        ASSERT_FALSE(sheet.pixels.empty());
        if (c.result == 0) {
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(sheet.at(70, 330), kWhite);
            continue;
        }
        // Each overlay at 75 dpi, a quarter of the page's resolution.
        ASSERT_GE(seen.size(), 2u);
        const Seen want[2] = {{3, 20, 300, 25, 15, 75}, {3, 400, 150, 18, 28, 75}};
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(seen[size_t(k)].type, want[k].type);
            EXPECT_EQ(seen[size_t(k)].x, want[k].x);
            EXPECT_EQ(seen[size_t(k)].y, want[k].y);
            EXPECT_EQ(seen[size_t(k)].width, want[k].width);
            EXPECT_EQ(seen[size_t(k)].height, want[k].height);
            EXPECT_EQ(seen[size_t(k)].xDpi, want[k].xDpi);
        }
        // The overlay in white shows its colour all over its rectangle.
        size_t differ = 0;
        for (int y = 300; y < 360; ++y)
            for (int x = 20; x < 120; ++x) differ += sheet.at(x, y) != RGB(200, 30, 60);
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(sheet.at(60, 380), kWhite);
        // The next print without overlays answers 0.
        EXPECT_EQ(printWholePage(c.queue, handle, &pdf), 0);
        expectSameSegments(handle, before);
    }

    // Lists that cannot be read.
    OwnedDc dc(CreateDCA(nullptr, kOpaque, nullptr, nullptr));
    OwnedDc ic(CreateICA(nullptr, kOpaque, nullptr, nullptr));
    overlays->overlays[1].colour = nullptr;
    EXPECT_EQ(ZP_PrintPage(dc, ic, handle, kOpaque, 100, nullptr, 0, 0, overlays, nullptr), 4);
    overlays->count = -1;
    EXPECT_EQ(ZP_PrintPage(dc, ic, handle, kOpaque, 100, nullptr, 0, 0, overlays, nullptr), 4);
    expectSameSegments(handle, before);
}

// A stop answered between bands ends the print with the engine's abort;
// the print state goes with it and the next print works.
TEST_F(PrintTest, StopBetweenBandsAbortsAndCleansUp) {
    const int32_t handle = addPage(layeredPage());
    const auto before = snapshot(handle);
    const uint8_t red[3] = {200, 30, 60};
    std::vector<uint8_t> block(ZP_OVERLAYLIST_BYTES(1));
    auto* overlays = reinterpret_cast<ZP_OVERLAYLIST_S*>(block.data());
    overlays->count = 1;
    overlays->overlays[0] = {red, {20, 300, 120, 360}};
    // The first report is the print task's own; the engine asks later.
    std::vector<int32_t> tasks;
    client() = [&](int32_t task, int32_t percent) {
        tasks.push_back(task);
        return percent == -1 && tasks.size() > 1 ? 0 : 1;
    };
    std::string pdf;
    EXPECT_EQ(printJob(
                  kOpaque,
                  [&](HDC dc, HDC ic) {
                      return ZP_PrintPage(dc, ic, handle, kOpaque, 100, nullptr, 0, 0, overlays,
                                          nullptr);
                  },
                  &pdf),
              3);
    int32_t module = -9;
    EXPECT_EQ(ZP_GetLastError(&module), 2);
    EXPECT_EQ(module, 3);
    ASSERT_FALSE(tasks.empty());
    for (const int32_t task : tasks) EXPECT_EQ(task, ZP_TASK_PRINT);
    expectSameSegments(handle, before);
    EXPECT_TRUE(m->Progress().Tasks().empty());

    client() = nullptr;
    EXPECT_EQ(printJob(
                  kOpaque,
                  [&](HDC dc, HDC ic) {
                      return ZP_PrintSegment(dc, ic, handle, kOpaque, 100, 1, 0, 0, nullptr);
                  },
                  &pdf),
              0);
}

// A print entering while one runs is refused and leaves the running one as
// it was.
TEST_F(PrintTest, SecondPrintWhileOneRunsIsRefused) {
    const std::vector<Piece> pieces = layeredPage();
    const int32_t handle = addPage(pieces);
    const auto before = snapshot(handle);
    std::vector<int32_t> inner;
    std::vector<size_t> depth;
    HDC printing = nullptr, info = nullptr;
    client() = [&](int32_t, int32_t percent) {
        if (percent == -1 && inner.size() < 2) {
            depth.push_back(m->Progress().Tasks().size());
            inner.push_back(
                ZP_PrintPage(printing, info, handle, "PDF", 100, nullptr, 0, 0, nullptr, nullptr));
            inner.push_back(ZP_PrintSegment(printing, info, handle, "PDF", 100, 2, 0, 0, nullptr));
            depth.push_back(m->Progress().Tasks().size());
        }
        return 1;
    };
    std::string pdf;
    ASSERT_EQ(printJob(
                  "PDF",
                  [&](HDC dc, HDC ic) {
                      printing = dc;
                      info = ic;
                      return ZP_PrintPage(dc, ic, handle, "PDF", 100, nullptr, 0, 0, nullptr,
                                          nullptr);
                  },
                  &pdf),
              0);
    EXPECT_EQ(inner, (std::vector<int32_t>{12, 12}));
    ASSERT_EQ(depth.size(), 2u);
    EXPECT_EQ(depth[0], 1u);
    EXPECT_EQ(depth[1], 1u) << "the running print's task stays";
    EXPECT_EQ(ZP_GetLastError(nullptr), 0);
    expectSameSegments(handle, before);
    const Sheet sheet = readSheet(pdf, 1200, 4, 600 * 4, 400 * 4);
    ASSERT_FALSE(sheet.pixels.empty());
    size_t differ = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) differ += sheet.at(x, y) != shown(pieces, x, y);
    EXPECT_EQ(differ, 0u);
}

// From the print's reports and abort polls the printed page cannot be
// deleted nor the instance ended; both prints complete as they would have.
TEST_F(PrintTest, DeletingThePrintedPageOrEndingTheInstanceFromTheCallbackIsRefused) {
    const std::vector<Piece> pieces = layeredPage();
    const int32_t handle = addPage(pieces);
    const auto before = snapshot(handle);
    std::vector<int32_t> answers;
    client() = [&](int32_t, int32_t) {
        answers.push_back(ZP_DeletePage(handle));
        answers.push_back(ZP_EndInstance());
        return 1;
    };
    std::string pdf;
    EXPECT_EQ(printJob(
                  "PDF",
                  [&](HDC dc, HDC ic) {
                      return ZP_PrintPage(dc, ic, handle, "PDF", 100, nullptr, 0, 0, nullptr,
                                          nullptr);
                  },
                  &pdf),
              0);
    EXPECT_EQ(printJob(
                  "PDF",
                  [&](HDC dc, HDC ic) {
                      return ZP_PrintSegment(dc, ic, handle, "PDF", 100, 2, 0, 0, nullptr);
                  },
                  &pdf),
              0);
    client() = nullptr;
    ASSERT_FALSE(answers.empty());
    for (const int32_t answer : answers) EXPECT_EQ(answer, 12);
    ASSERT_EQ(ZpManager(), m);
    expectSameSegments(handle, before);
}

}  // namespace
