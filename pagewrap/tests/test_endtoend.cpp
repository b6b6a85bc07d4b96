// The wrapper over the real page API, through its exports only: a DCX file
// written, read, drawn and turned into a DIB; results and refusals as the
// main program sees them; ZWF annotations; and the progress relay into a
// real progress window while real operations run.
#include <gtest/gtest.h>
#include <pagewrap/korvanta.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdiobj.h>
#include <win/memory.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "progress_window.h"
#include "scratch.h"

namespace {

using kerneltest::inScratch;
using Texts = std::vector<std::string>;

// Black 24-bit pixels of a DC's bitmap, read through the DC layer.
struct Surface {
    int32_t width, height;
    win::HDC screen, dc;
    win::HBITMAP bitmap;
    win::HGDIOBJ old;

    // The bitmap is made compatible with the 32-bit screen DC and starts out white, so black found
    // later can only come from drawing.
    Surface(int32_t w, int32_t h) : width(w), height(h) {
        screen = win::CreateScreenDC(16, 16, 32, 1);
        dc = win::CreateCompatibleDC(screen);
        bitmap = win::CreateCompatibleBitmap(screen, w, h);
        old = win::SelectObject(dc, bitmap);
        win::BitBlt(dc, 0, 0, w, h, {}, 0, 0, win::WHITENESS);
    }
    ~Surface() {
        // A bitmap cannot be deleted while it is selected into a DC, so the old object goes back
        // in first.
        win::SelectObject(dc, old);
        win::DeleteObject(bitmap);
        win::DeleteDC(dc);
        win::DeleteDC(screen);
    }
    // Pixels as blue, green, red triples, rows top down.
    std::vector<uint8_t> pixels() const {
        // DIB rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels in a
        // row of 16. The padding is cut off below, so that allBlack() can index by width alone.
        const size_t rowBytes = win::DibRowBytes(width, 24);
        std::vector<uint8_t> bgr(rowBytes * size_t(height));
        win::BITMAPINFO info{};
        // The negative height asks for rows top down.
        info.bmiHeader = {40, width, -height, 1, 24, win::BI_RGB, 0, 0, 0, 0, 0};
        EXPECT_EQ(win::GetDIBits(dc, bitmap, 0, win::UINT(height), bgr.data(), &info,
                                 win::DIB_RGB_COLORS),
                  height);
        std::vector<uint8_t> packed;
        for (int32_t y = 0; y < height; ++y)
            packed.insert(packed.end(), bgr.begin() + ptrdiff_t(rowBytes * size_t(y)),
                          bgr.begin() + ptrdiff_t(rowBytes * size_t(y) + 3 * size_t(width)));
        return packed;
    }
    // Whether every pixel is black, leaving out the first `margin` rows and
    // columns.
    bool allBlack(int32_t margin = 0) const {
        const std::vector<uint8_t> p = pixels();
        for (int32_t y = margin; y < height; ++y)
            for (int32_t x = margin; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    if (p[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] != 0)
                        return false;
        return true;
    }
};

// The bytes of a page's DIB at its own size (empty when there is none).
std::vector<uint8_t> dibBytes(int32_t page) {
    // Asking for the page's own resolution and size keeps scaling out of the result. The copy is
    // the whole block, header included, so comparing two results compares format as well as
    // pixels. The block belongs to the caller and is freed here.
    TyPageInfo info{};
    if (GetPageInfo(page, &info) != 0) return {};
    win::HGLOBAL dib;
    if (GetPageDIB(page, -1, info.xDpi, info.yDpi, info.width, info.height, nullptr, 0, 0, &dib) !=
        0)
        return {};
    const auto* p = static_cast<const uint8_t*>(win::GlobalLock(dib));
    std::vector<uint8_t> bytes(p, p + win::GlobalSize(dib));
    win::GlobalUnlock(dib);
    win::GlobalFree(dib);
    return bytes;
}

// The three-page DCX: 400 x 300, 600 x 450 (inverted: black) and 800 x 600
// at 100 dpi, written through the wrapper.
void writeThreePageDcx(const std::string& path) {
    // A failed ASSERT in this helper leaves the helper only; the calling test goes on and fails at
    // its own checks.
    int32_t file = 0;
    ASSERT_EQ(OpenZPFile(path.c_str(), &file, 0, 6, 0), 0);
    const int32_t sizes[3][2] = {{400, 300}, {600, 450}, {800, 600}};
    for (int i = 0; i < 3; ++i) {
        // The -7 shows that an in-place Invert leaves its output argument alone.
        int32_t page = 0, untouched = -7;
        ASSERT_EQ(CreateEmptyPage(&page, sizes[i][0], sizes[i][1], 100, 100), 0);
        if (i == 1) {
            ASSERT_EQ(Invert(page, 1, &untouched), 0);
            EXPECT_EQ(untouched, -7);
        }
        ASSERT_EQ(FileAppendPage(file, page), 0);
        // The page is deleted before the file is closed: once appended, the file no longer needs
        // it.
        ASSERT_EQ(DeletePage(&page), 0);
    }
    ASSERT_EQ(CloseZPFile(file), 0);
}

// A 300 dpi Letter page of black bars (text lines) with isolated black
// specks between them, as a bottom-up 1-bit BMP file (palette black, white).
void writePepperPage(const std::string& path) {
    // One bit per pixel, rows padded to 4 bytes: (2550 + 31) / 32 * 4 = 320 bytes. The pixels
    // start after the 14-byte file header, the 40-byte info header and two 4-byte palette entries,
    // at byte 62.
    constexpr int32_t w = 2550, h = 3300, rowBytes = (w + 31) / 32 * 4;
    constexpr uint32_t offset = 14 + 40 + 8, fileBytes = offset + uint32_t(rowBytes) * h;
    std::vector<uint8_t> file(fileBytes, 0);
    // Stores the low bytes of value, least significant first, as BMP fields are laid out.
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, fileBytes, 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 1, 2);
    put(38, 11811, 4);  // 300 dpi in pixels per metre
    put(42, 11811, 4);
    put(46, 2, 4);
    put(58, 0x00FFFFFF, 4);  // entry 1 white; entry 0 black
    uint8_t* rows = file.data() + offset;
    std::fill(rows, rows + size_t(rowBytes) * h, uint8_t{0xFF});
    // Clears one bit, since 0 is the black entry. Rows are stored bottom-up, so y = 0 is the last
    // row in the file, and the leftmost pixel is the top bit: x = 10 falls in byte 1 with mask
    // 0x20.
    auto black = [&](int32_t x, int32_t y) {
        rows[size_t(h - 1 - y) * rowBytes + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
    };
    // Sixty bars, each 20 rows high and 50 rows apart, the first from row 200 and the last from
    // row 3150. Across, each run of 80 black columns is followed by 40 white ones, with the first
    // run cut short at column 300: black to 319, white to 359, black to 439.
    for (int32_t line = 0; line < 60; ++line)
        for (int32_t y = 200 + line * 50; y < 200 + line * 50 + 20; ++y)
            for (int32_t x = 300; x < 2200; ++x)
                if ((x / 40) % 3 != 2) black(x, y);
    // Single-pixel specks, in the middle of the white gaps: the first bar ends at row 219 and the
    // next starts at 250, so row 235 touches neither.
    for (int32_t y = 235; y < h - 100; y += 50)
        for (int32_t x = 310; x < 2200; x += 97) black(x, y);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
}

// The page stays usable after its file is closed. EXPECT is used because ASSERT needs a function
// returning void; the caller has to check for page 0 itself.
int32_t readPage(const std::string& path, int32_t number) {
    int32_t file = 0, page = 0;
    EXPECT_EQ(OpenZPFile(path.c_str(), &file, 1, -1, 0), 0);
    EXPECT_EQ(FileReadPage(file, number, &page), 0);
    EXPECT_EQ(CloseZPFile(file), 0);
    return page;
}

class WrapperEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(InitInstance(), 0);
        // Every test starts with the relay on and no cancel pending. With no window registered the
        // relay then touches nothing and answers 1, so operations run through.
        VBSetProgressForm(-1);
        VBSetProgressCancel(0);
    }
    void TearDown() override { EXPECT_EQ(EndInstance(), 0); }
};

TEST_F(WrapperEndToEnd, AThreePageDcxIsWrittenReadDrawnAndTurnedIntoADib) {
    const std::string path = inScratch("three.dcx");
    writeThreePageDcx(path);

    int32_t file = 0;
    ASSERT_EQ(OpenZPFile(path.c_str(), &file, 1, -1, 0), 0);
    TyFileInfo fileInfo;
    // The filler makes visible which bytes the call writes: size must be set although the caller's
    // was garbage, while the reserved field must keep its 0xA5A5.
    std::memset(&fileInfo, 0xA5, sizeof fileInfo);
    ASSERT_EQ(GetFileInfo(file, &fileInfo), 0);
    EXPECT_EQ(fileInfo.pageCount, 3);
    EXPECT_EQ(fileInfo.fileType, 6);
    EXPECT_EQ(fileInfo.size, int32_t(sizeof(TyFileInfo)));
    EXPECT_EQ(fileInfo.reserved, 0xA5A5) << "the two bytes after the 16-bit field";

    TyPageInfo pageInfo{};
    // Page numbers start at 1, so 2 is the inverted 600 x 450 page.
    ASSERT_EQ(FileGetPageInfo(file, 2, &pageInfo), 0);
    EXPECT_EQ(pageInfo.width, 600);
    EXPECT_EQ(pageInfo.height, 450);
    EXPECT_EQ(pageInfo.xDpi, 100);
    EXPECT_EQ(pageInfo.yDpi, 100);
    EXPECT_EQ(pageInfo.memoryState, 1);

    int32_t page = 0;
    ASSERT_EQ(FileReadPage(file, 2, &page), 0);
    ASSERT_NE(page, 0);
    {
        // Half the page's 600 x 450. Render is given 225 before 300, whereas the DDB calls below
        // take 600 before 450.
        Surface surface(300, 225);
        const win::RECT clip{0, 0, 300, 225};
        ASSERT_EQ(Render(surface.dc, page, 225, 300, 3, 0, &clip), 0);
        // Drawn as grey at half its size, the page's top row and left column
        // take in the white border as the image module's reducer counts it.
        EXPECT_TRUE(surface.allBlack(1));

        // The size announced here is compared below with the pixel bytes of the block actually
        // returned: 600 * 3 = 1800 bytes a row, times 450 rows, is 810000.
        int32_t size = 0;
        ASSERT_EQ(GetPageDDBInfo(page, surface.dc, 5, 100, 100, 600, 450, &size), 0);
        win::HGLOBAL dib;
        ASSERT_EQ(GetPageDDB(page, surface.dc, 5, 100, 100, 600, 450, nullptr, 15, 0, &dib), 0);
        const auto* block = static_cast<const uint8_t*>(win::GlobalLock(dib));
        ASSERT_NE(block, nullptr);
        win::DibLayout layout{};
        ASSERT_TRUE(win::GetDibLayout(block, win::GlobalSize(dib), win::DIB_RGB_COLORS, &layout));
        EXPECT_EQ(layout.bitCount, 24);
        EXPECT_EQ(layout.width, 600);
        EXPECT_EQ(layout.height, 450);
        EXPECT_EQ(layout.imageBytes, size_t(size));
        // At least, not equal: a global block may be larger than what was asked for.
        EXPECT_GE(win::GlobalSize(dib), layout.bitsOffset + layout.imageBytes);
        // Drawing the block on a white surface proves that its pixels are usable. At full size
        // there is no reduction, so no margin is left out.
        Surface drawn(600, 450);
        EXPECT_EQ(win::SetDIBitsToDevice(
                      drawn.dc, 0, 0, 600, 450, 0, 0, 0, 450, block + layout.bitsOffset,
                      reinterpret_cast<const win::BITMAPINFO*>(block), win::DIB_RGB_COLORS),
                  450);
        EXPECT_TRUE(drawn.allBlack());
        win::GlobalUnlock(dib);
        win::GlobalFree(dib);
    }
    // A successful delete sets the caller's handle to 0, which makes a second delete fail as
    // handle 0. An unknown handle fails with another number and is left as it was.
    EXPECT_EQ(DeletePage(&page), 0);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(DeletePage(&page), 4) << "handle 0";
    int32_t unknown = 999;
    EXPECT_EQ(DeletePage(&unknown), 5);
    EXPECT_EQ(unknown, 999);
    EXPECT_EQ(CloseZPFile(file), 0);
}

TEST_F(WrapperEndToEnd, PageApiResultsArriveUnchanged) {
    // The -5 shows that a failed open still writes the handle, as 0.
    int32_t file = -5, page = 0;
    EXPECT_EQ(OpenZPFile(inScratch("missing.dcx").c_str(), &file, 1, -1, 0), 11);
    EXPECT_EQ(file, 0);
    TyPageInfo info{};
    // The lambdas capture page by reference, so Resize sees the page created after this table.
    // With page still 0 it would get 4 for the handle, as the first case does, and the zero width
    // would go untested.
    const std::pair<const char*, std::function<int32_t()>> cases[] = {
        {"page 0", [&] { return GetPageInfo(0, &info); }},
        {"unknown page", [&] { return GetPageInfo(4711, &info); }},
        {"file 0", [] { return CloseZPFile(0); }},
        {"Resize to width 0", [&] { return Resize(page, 0, 10, 0, 1, nullptr); }},
    };
    ASSERT_EQ(CreateEmptyPage(&page, 40, 30, 100, 100), 0);
    // In the order of the cases above. The last error must repeat the result itself, with module
    // 0, where a failure inside another module gives that module's number and its own code.
    const int32_t expected[] = {4, 5, 9, 4};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(cases[i].second(), expected[i]);
        int32_t module = 77;
        EXPECT_EQ(GetLastZPError(&module), expected[i]);
        EXPECT_EQ(module, 0);
    }
    EXPECT_EQ(DeletePage(&page), 0);
}

TEST_F(WrapperEndToEnd, ADcxCutShortFailsWithTheFileModulesNumber) {
    const std::string path = inScratch("short.dcx");
    writeThreePageDcx(path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Half the file is gone, including its end, where the last page was appended.
    ASSERT_EQ(truncate(path.c_str(), st.st_size / 2), 0);
    // Created and copied before the failure, because a page API call after it could replace the
    // last error that the refusals are checked against.
    int32_t other = 0;
    ASSERT_EQ(CreateEmptyPage(&other, 40, 30, 100, 100), 0);
    const std::vector<uint8_t> before = dibBytes(other);

    int32_t file = 0, page = 0;
    // Either the open or the read of page 3 may notice the damage; both must give the same result.
    int32_t result = OpenZPFile(path.c_str(), &file, 1, -1, 0);
    if (result == 0) result = FileReadPage(file, 3, &page);
    EXPECT_EQ(result, 1);
    int32_t module = 77;
    const int32_t code = GetLastZPError(&module);
    EXPECT_EQ(module, 1);
    EXPECT_LT(code, -1000) << "the file module's own code";

    // Refusals make no call: the failure's last error stays.
    const int32_t segments[] = {1};
    // Each call has one argument outside the accepted values and a real page or path for the rest,
    // so the refusal can be put down to that argument.
    const std::pair<const char*, std::function<int32_t()>> refusals[] = {
        {"OpenZPFile mode 4", [&] { return OpenZPFile(path.c_str(), &page, 4, 6, 0); }},
        {"OpenZPFile type 10", [&] { return OpenZPFile(path.c_str(), &page, 0, 10, 0); }},
        {"FlushPage 2", [&] { return FlushPage(other, 2); }},
        {"Resize method 3", [&] { return Resize(other, 20, 20, 3, 1, nullptr); }},
        {"MergeSegments flag 2",
         [&] { return MergeSegments(other, 5, 100, 100, 2, segments, 0, 1, nullptr); }},
        {"ConvertType type 6", [&] { return ConvertType(other, 0, 6, 3, 12, 1, nullptr); }},
        {"GetPageDIB type 6",
         [&] {
             win::HGLOBAL dib;
             return GetPageDIB(other, 6, 100, 100, 40, 30, nullptr, 0, 0, &dib);
         }},
        {"Invert in place -1", [&] { return Invert(other, -1, &page); }},
    };
    for (const auto& [what, call] : refusals) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), -999);
        // Reset on every round, so that a module number left from the round before cannot pass for
        // an answer.
        module = 77;
        EXPECT_EQ(GetLastZPError(&module), code);
        EXPECT_EQ(module, 1);
    }
    // Neither the failed read nor a refused call given &page wrote to it, and no refused call
    // changed the other page.
    EXPECT_EQ(page, 0);
    EXPECT_EQ(dibBytes(other), before);
    // The open itself may have failed, leaving no file to close.
    if (file) {
        EXPECT_EQ(CloseZPFile(file), 0);
    }
    EXPECT_EQ(DeletePage(&other), 0);
}

TEST_F(WrapperEndToEnd, TheImageModulesFailureKeepsItsOwnCode) {
    int32_t page = 0, out = 0;
    ASSERT_EQ(CreateEmptyPage(&page, 400, 300, 100, 100), 0);
    // An empty page gives the image module nothing to work on. The result 4 is also what a bad
    // argument gives; module 4 and the code below -900 tell the two apart.
    EXPECT_EQ(AutoSegment(page, 0, 0, 0, 0, 0, &out), 4);
    int32_t module = 77;
    EXPECT_LT(GetLastZPError(&module), -900);
    EXPECT_EQ(module, 4);
    EXPECT_EQ(DeletePage(&page), 0);
}

TEST_F(WrapperEndToEnd, InPlaceChangesThePageAndZeroMakesANewOne) {
    int32_t page = 0;
    ASSERT_EQ(CreateEmptyPage(&page, 64, 48, 100, 100), 0);
    const std::vector<uint8_t> white = dibBytes(page);
    ASSERT_FALSE(white.empty());
    int32_t out = 0;
    // With 0 the result goes to a new page and the source stays white; with 1 the page itself
    // changes and the output argument keeps its -3. Both ways must end in the same bytes.
    ASSERT_EQ(Invert(page, 0, &out), 0);
    EXPECT_NE(out, 0);
    EXPECT_NE(out, page);
    EXPECT_EQ(dibBytes(page), white);
    EXPECT_NE(dibBytes(out), white);
    int32_t kept = -3;
    ASSERT_EQ(Invert(page, 1, &kept), 0);
    EXPECT_EQ(kept, -3);
    EXPECT_EQ(dibBytes(page), dibBytes(out));
    EXPECT_EQ(DeletePage(&out), 0);
    EXPECT_EQ(DeletePage(&page), 0);
}

TEST_F(WrapperEndToEnd, AnnotationDataLargerThanTheCallersSizeIsReadSafely) {
    const std::string path = inScratch("notes.zwf");
    int32_t file = 0, page = 0;
    ASSERT_EQ(OpenZPFile(path.c_str(), &file, 0, 0, 0), 0);
    ASSERT_EQ(CreateEmptyPage(&page, 200, 100, 100, 100), 0);
    ASSERT_EQ(FileAppendPage(file, page), 0);
    ASSERT_EQ(DeletePage(&page), 0);
    std::vector<uint8_t> data(256);
    // As 7 is odd, the 256 bytes are all different (i = 37 gives 259, stored as 3), so shifted or
    // misplaced data would be noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    // The first field is the record's own size: seven 4-byte fields make 28. The last goes in as 0
    // and is read back as the data's length, 256.
    const TyAnnotInfo note{28, 42, 10, 20, 50, 60, 0};
    ASSERT_EQ(FileZWFSaveAnnot(file, 1, &note, data.data(), int32_t(data.size())), 0);
    // Saving checks the size field, so 32 is refused with 4. Reading, further down, ignores the
    // caller's 3 and fills in 28.
    TyAnnotInfo wrongSize = note;
    wrongSize.size = 32;
    EXPECT_EQ(FileZWFSaveAnnot(file, 1, &wrongSize, data.data(), 4), 4);
    ASSERT_EQ(CloseZPFile(file), 0);

    ASSERT_EQ(OpenZPFile(path.c_str(), &file, 1, -1, 0), 0);
    TyAnnotInfo info{};
    info.size = 3;
    ASSERT_EQ(FileZWFReadAnnotInfo(file, 1, 1, &info), 0);
    EXPECT_EQ(info.size, 28);
    EXPECT_EQ(info.wordA, 42);
    EXPECT_EQ((std::vector<int32_t>{info.left, info.top, info.right, info.bottom}),
              (std::vector<int32_t>{10, 20, 50, 60}));
    EXPECT_EQ(info.wordB, 256);
    // A destination of exactly 16 bytes on the heap: an overrun would be seen.
    auto small = std::make_unique<uint8_t[]>(16);
    ASSERT_EQ(FileZWFReadAnnot(file, 1, 1, 16, small.get()), 0);
    EXPECT_EQ(std::vector<uint8_t>(small.get(), small.get() + 16),
              std::vector<uint8_t>(data.begin(), data.begin() + 16));
    ASSERT_EQ(CloseZPFile(file), 0);
}

// A plain TEST, so InitInstance is not called. When other tests ran earlier in the process, it
// depends on their EndInstance having closed the library.
TEST(WrapperBeforeInit, EveryCallAnswersMinusOneUnchanged) {
    TyPageInfo info{};
    int32_t page = 0;
    EXPECT_EQ(GetPageInfo(1, &info), -1);
    EXPECT_EQ(CreateEmptyPage(&page, 10, 10, 100, 100), -1);
    EXPECT_EQ(Invert(1, 1, nullptr), -1);
}

// ---- The relay with a real progress window ----

class WrapperRelayEndToEnd : public WrapperEndToEnd {
  protected:
    void SetUp() override {
        WrapperEndToEnd::SetUp();
        // The -1 turns on the writing of the task code. The window is a member, so it is built
        // before SetUp runs, and the Qt application object must exist by then.
        window.registerWith(-1);
    }
    void TearDown() override {
        // A test may end with a click still queued, as the one with the relay off does; it is
        // taken out here.
        window.drop();
        WrapperEndToEnd::TearDown();
    }
    korvantatest::ProgressWindow window;
};

TEST_F(WrapperRelayEndToEnd, ReadingAPageReportsIntoTheWindow) {
    const std::string path = inScratch("relay.dcx");
    // The relay is off while the file is written, so that the texts checked below come from
    // opening and reading.
    VBSetProgressForm(0);
    writeThreePageDcx(path);
    VBSetProgressForm(-1);
    window.clear();
    int32_t file = 0, page = 0;
    ASSERT_EQ(OpenZPFile(path.c_str(), &file, 1, -1, 0), 0);
    ASSERT_EQ(FileReadPage(file, 2, &page), 0);
    const Texts tasks = window.taskTexts(), percents = window.percentTexts();
    ASSERT_FALSE(tasks.empty());
    // 131 is the code that GetProgressType captions "Read File". One report may write the task box
    // twice, so the values are checked and not their number.
    for (const std::string& t : tasks) EXPECT_EQ(t, "131");
    ASSERT_FALSE(percents.empty());
    for (const std::string& p : percents) {
        const int v = std::stoi(p);
        EXPECT_TRUE(v >= -1 && v <= 100) << p;
    }
    // The relay writes no percentage above 100, so 100 is the last text even if a higher report
    // follows.
    EXPECT_EQ(percents.back(), "100");
    for (const std::string& p : window.pageTexts()) EXPECT_EQ(p, "0");
    EXPECT_FALSE(window.pageTexts().empty());
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(DeletePage(&page), 0);
    EXPECT_EQ(CloseZPFile(file), 0);
}

class WrapperPepperPage : public WrapperRelayEndToEnd {
  protected:
    void SetUp() override {
        WrapperRelayEndToEnd::SetUp();
        // The page is prepared with the relay off. Taking the copy may report, since the relay is
        // on again by then, so clear() comes last and each test sees its own operation's reports
        // alone.
        VBSetProgressForm(0);
        writePepperPage(inScratch("pepper.bmp"));
        page = readPage(inScratch("pepper.bmp"), 1);
        VBSetProgressForm(-1);
        ASSERT_NE(page, 0);
        before = dibBytes(page);
        ASSERT_FALSE(before.empty());
        window.clear();
    }
    void TearDown() override {
        // Before the base TearDown, which ends the instance that the page belongs to.
        EXPECT_EQ(DeletePage(&page), 0);
        WrapperRelayEndToEnd::TearDown();
    }
    int32_t page = 0;
    std::vector<uint8_t> before;
};

TEST_F(WrapperPepperPage, RemovingPepperChangesThePage) {
    EXPECT_EQ(RemovePepper(page, 1, nullptr), 0);
    EXPECT_NE(dibBytes(page), before);
    EXPECT_FALSE(window.percentTexts().empty());
}

TEST_F(WrapperPepperPage, CancelStopsTheOperationAtItsFirstReport) {
    // The click is queued before the operation starts. The first report writes 0, clears the
    // cancel flag, then dispatches the click, which sets the flag again, and the relay answers 0.
    // The closing report writes 100 and clears the flag once more.
    window.postClick();
    EXPECT_EQ(RemovePepper(page, 1, nullptr), 3);
    EXPECT_EQ(window.clicks(), 1);
    // Stopped at 0; the task's end is still told (100).
    EXPECT_EQ(window.percentTexts(), (Texts{"0", "100"}));
    EXPECT_EQ(dibBytes(page), before);
}

TEST_F(WrapperPepperPage, WithTheRelayOffNothingIsWrittenAndTheClickWaits) {
    // With the relay off the whole window part is skipped, the message pump included. The click is
    // never dispatched, the flag stays 0 from SetUp, and the operation completes.
    VBSetProgressForm(0);
    window.postClick();
    EXPECT_EQ(RemovePepper(page, 1, nullptr), 0);
    EXPECT_TRUE(window.percentTexts().empty());
    EXPECT_TRUE(window.taskTexts().empty());
    EXPECT_FALSE(window.visible());
    EXPECT_EQ(window.clicks(), 0);
    EXPECT_TRUE(window.messageWaiting());
}

TEST_F(WrapperPepperPage, AStaleCancelDoesNotStopAnOperationWithTheRelayOff) {
    window.postClick();
    int32_t out = 0;
    // The relay tests the cancel flag even when it is off, so a flag left at 1 by this call would
    // stop RemovePepper too. A further report of at most 100 while the relay is still on sets it
    // back to 0, which is why the relay is switched off only afterwards.
    EXPECT_EQ(Invert(page, 0, &out), 3);  // Cancel pressed during this one
    EXPECT_EQ(out, 0);
    VBSetProgressForm(0);
    EXPECT_EQ(RemovePepper(page, 1, nullptr), 0);
    EXPECT_NE(dibBytes(page), before);
}

}  // namespace
