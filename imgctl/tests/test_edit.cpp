// ImgEdit hosted in a control site (created by its forms name) on Qt's
// offscreen platform: the facts of the page shown, turning and saving into
// the file (the other pages untouched, failures leaving it byte for byte),
// the fit numbers, what a grab shows at a zoom and after a scroll,
// selection and the clipboard, the band drawn with the mouse, the events of
// real mouse and key input, writing new files, printing, and hostile files.
#include <afx/controlbase.h>
#include <afx/controlsite.h>
#include <qvtest/scripted_ui.h>
#include <qvtest/virtual_clock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <win/clipboard.h>
#include <win/cursor.h>
#include <win/dib.h>
#include <win/memory.h>
#include <win/message.h>
#include <win/printqueue.h>
#include <win/user.h>
#include <win/user_qt.h>
#include <win/window.h>
#include <zfile/zfile.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <QImage>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <memory>

#include "commdlg_test.h"
#include "imgctl_test.h"
#include "qt_input.h"
#include "user_test.h"

using namespace win;
using namespace imgctl;
using namespace imgtest;

namespace {

// Registered before main, and owned by GoogleTest. The sandbox's folder is where pdfPages looks
// for the printed files.
const auto* environment = ::testing::AddGlobalTestEnvironment(new commdlgtest::PrintSandbox);

// At the 200 dpi of fiveTiff this is 8.5 x 11 inches. makeTaggedPage derives a square of 42 and a
// bar height of 55 from it, and the pixel positions in the tests below follow from those.
constexpr int kPageW = 1700, kPageH = 2200;

// Whether pixel (x, y) of packed bilevel rows as readAllPages gives them
// (set bits white) is black.
bool bitAt(const PagePixels& p, int x, int y) {
    // For x = 10 the byte is 1 and the shift 5. The comparison with 0 turns the value round, since
    // a set bit is white here.
    const size_t spacing = ((size_t(p.width) + 31) / 32) * 4;
    return ((p.bits[size_t(y) * spacing + size_t(x) / 8] >> (7 - x % 8)) & 1) == 0;
}

// A test hosts the control, shows a page, calls members or sends input, and lets the queue run
// with usertest::pump. It then looks at the properties, the grabbed picture, the clipboard or the
// recorded events_.
class EditControl : public HostedControlTest {
  protected:
    // An assertion that fails here leaves only this function, not the test. d_ comes from the site
    // and is not released here; the site is destroyed in TearDown.
    void host(int width, int height) {
        ASSERT_EQ(site_.Create(kImgEditName, form_, RECT{0, 0, width, height}), S_OK);
        d_ = site_.dispatch();
        ASSERT_NE(d_, nullptr);
    }
    // The two puts are only expected to succeed: a damaged file or page is reported by the display
    // call, whose Answer is returned. The pump lets pending paints and events through before the
    // caller looks.
    Answer show(const std::string& file, LONG page) {
        EXPECT_EQ(put(d_, kEditImage, text(file)).hr, S_OK);
        EXPECT_EQ(put(d_, kEditPage, i4(page)).hr, S_OK);
        Answer a = call(d_, kEditDisplay);
        usertest::pump();
        return a;
    }
    // With tag base 0, page k has tag k and k bars, so the number of bars tells which page is
    // shown.
    std::string fiveTiff(const std::string& name = "five.tif") {
        const std::string p = path(name);
        EXPECT_EQ(writeTaggedFile(p, ZP_FILE_TIFF_LOSSLESS, 5, kPageW, kPageH, 200, 0), 0);
        return p;
    }
    LONG value(DISPID id) { return get(d_, id).asLong(); }
    // Converted to VT_R4 because asLong would round the zoom to a whole number and lose the tenths
    // that the fit tests check.
    float zoom() {
        Answer a = get(d_, kEditZoom);
        VARIANT f;
        VariantInit(&f);
        VariantChangeType(&f, &a.value, 0, VT_R4);
        return f.fltVal;
    }
    int count(DISPID id) const {
        int n = 0;
        for (const Event& e : events_) n += e.id == id;
        return n;
    }
    // Searches from the newest event back and answers null if there is none. The pointer leads
    // into events_, so it holds only until the next event is recorded or the list is cleared.
    const Event* last(DISPID id) const {
        for (auto it = events_.rbegin(); it != events_.rend(); ++it)
            if (it->id == id) return &*it;
        return nullptr;
    }
    HWND window() { return site_.window(); }
    // The grab has the widget paint itself into an image, so no visible screen is needed.
    QImage shown() { return WindowWidget(window())->grab().toImage(); }
    // Dark means a mean channel value below 128. The grey around the page, (128, 128, 128), adds
    // up to exactly 384 and so does not count as dark.
    static bool dark(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 3 * 128; }
    // The clipboard's DIB as bilevel rows (dark pixels set).
    bool clipboardBits(int* width, int* height, std::vector<bool>* black) {
        // The clipboard stays open while its block is read, since the handle belongs to the
        // clipboard, and is closed whether or not a usable DIB was found.
        if (!OpenClipboard(HWND())) return false;
        HANDLE h = GetClipboardData(CF_DIB);
        PackedDib dib;
        const bool ok = h && LockPackedDib(HGLOBAL(h.value), DIB_RGB_COLORS, &dib);
        if (ok) {
            const DibLayout& l = dib.layout;
            *width = l.width;
            *height = l.height;
            black->assign(size_t(l.width) * l.height, false);
            const auto* rows = static_cast<const uint8_t*>(dib.bits);
            // The colour table follows the header; it is used for the depths of 8 bits and less.
            const auto* table = reinterpret_cast<const uint8_t*>(dib.info) + l.headerSize;
            for (int y = 0; y < l.height; ++y) {
                // Rows are usually stored from the bottom up: with 400 rows, y = 0 is stored row
                // 399. A top-down DIB is read as it lies.
                const uint8_t* line = rows + size_t(l.topDown ? y : l.height - 1 - y) * l.rowBytes;
                for (int x = 0; x < l.width; ++x) {
                    int grey;
                    if (l.bitCount == 24) {
                        grey = line[x * 3] + line[x * 3 + 1] + line[x * 3 + 2];
                    } else {
                        // At 4 bits the even pixel is in the high half of the byte: x = 5 is the
                        // low half of byte 2. At 1 bit the leftmost pixel is the highest bit.
                        uint32_t index = l.bitCount == 8   ? line[x]
                                         : l.bitCount == 4 ? (line[x / 2] >> (x & 1 ? 0 : 4)) & 15
                                                           : (line[x / 8] >> (7 - x % 8)) & 1;
                        const uint8_t* e = table + index * l.entryBytes;
                        // Only the three colour bytes are added and the fourth is left out. The
                        // sum ignores their order and is held against the same limit of 384 as in
                        // dark.
                        grey = e[0] + e[1] + e[2];
                    }
                    (*black)[size_t(y) * l.width + x] = grey < 3 * 128;
                }
            }
            GlobalUnlock(HGLOBAL(h.value));
        }
        CloseClipboard();
        return ok;
    }

    // A black 24-bit DIB of w x h, and a block put on the clipboard as CF_DIB.
    static HGLOBAL blackDib(int w, int h) {
        // No pixel is written here: the tests rely on a new block holding zeros, which is black at
        // 24 bits.
        PackedDibFormat f;
        f.width = w;
        f.height = h;
        f.bitCount = 24;
        return CreatePackedDib(f);
    }
    static void toClipboard(HGLOBAL block) {
        ASSERT_TRUE(block);
        ASSERT_TRUE(OpenClipboard(HWND()));
        EmptyClipboard();
        // After this succeeds the clipboard owns the block, so neither this helper nor its caller
        // may free it.
        ASSERT_TRUE(SetClipboardData(CF_DIB, block));
        CloseClipboard();
    }

    IDispatch* d_ = nullptr;
};

// ---- Facts, turning and saving ----------------------------------------------------

TEST_F(EditControl, ShowsThePageFactsAndSavesATurnedPageLeavingTheOthers) {
    host(500, 700);
    const std::string doc = fiveTiff();
    const std::vector<PagePixels> before = readAllPages(doc);
    ASSERT_EQ(before.size(), 5u);
    ASSERT_EQ(show(doc, 3).hr, S_OK);
    EXPECT_EQ(value(kEditWidth), kPageW);
    EXPECT_EQ(value(kEditHeight), kPageH);
    EXPECT_EQ(value(kEditXDpi), 200);
    EXPECT_EQ(value(kEditYDpi), 200);
    EXPECT_EQ(value(kEditPageType), 1);
    EXPECT_EQ(value(kEditCompression), 5);
    EXPECT_FALSE(get(d_, kEditModified).asBool());

    ASSERT_EQ(call(d_, kEditRotateRight).hr, S_OK);
    EXPECT_TRUE(get(d_, kEditModified).asBool());
    // A quarter turn swaps the sides, so the width is now the old height of 2200 before anything
    // is saved.
    EXPECT_EQ(value(kEditWidth), kPageH);
    ASSERT_EQ(call(d_, kEditSave).hr, S_OK);
    EXPECT_FALSE(get(d_, kEditModified).asBool());

    const std::vector<PagePixels> after = readAllPages(doc);
    ASSERT_EQ(after.size(), 5u);
    // Indexes start at 0: these are pages 1, 2, 4 and 5. Page 3, at index 2, is the turned one.
    for (int k : {0, 1, 3, 4}) EXPECT_EQ(after[k], before[k]) << "page " << k + 1;
    const PagePixels& turned = after[2];
    ASSERT_EQ(turned.width, kPageH);
    ASSERT_EQ(turned.height, kPageW);
    // Clockwise: (x', y') of the new page is (y', h - 1 - x') of the old one.
    int mismatches = 0;
    // Each pixel is compared with its place before the turn: the new top left corner (0, 0) must
    // be the old bottom left one, (0, 2199).
    for (int y = 0; y < turned.height; ++y)
        for (int x = 0; x < turned.width; ++x)
            mismatches += bitAt(turned, x, y) != bitAt(before[2], y, kPageH - 1 - x);
    EXPECT_EQ(mismatches, 0);
    // Equal pixels do not show that a page was left alone, as it could have been packed anew; the
    // compression of the other pages is therefore checked as well.
    for (LONG n : {1, 2, 4, 5}) {
        ASSERT_EQ(show(doc, n).hr, S_OK);
        EXPECT_EQ(value(kEditCompression), 5) << "page " << n;
    }
}

TEST_F(EditControl, AReadOnlyFolderLeavesTheFileChangedInTheControl) {
    host(400, 400);
    const std::string dir = path("locked");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string doc = dir + "/doc.tif";
    ASSERT_EQ(writeTaggedFile(doc, ZP_FILE_TIFF_LOSSLESS, 3, 160, 208, 200, 0), 0);
    const std::vector<uint8_t> original = fileBytes(doc);
    ASSERT_EQ(show(doc, 2).hr, S_OK);
    // The page is turned while the folder is still open, so the save is the first step that meets
    // the barred folder.
    ASSERT_EQ(call(d_, kEditRotateLeft).hr, S_OK);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const std::string probe = dir + "/probe";
    if (FILE* f = std::fopen(probe.c_str(), "w")) {
        std::fclose(f);
        std::remove(probe.c_str());
        chmod(dir.c_str(), 0755);
        GTEST_SKIP() << "the folder's mode does not bind this user";
    }
    const Answer a = call(d_, kEditSave);
    EXPECT_EQ(a.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(fileBytes(doc), original);
    // The turned page stays in the control as unsaved, so a failed save loses no work.
    EXPECT_TRUE(get(d_, kEditModified).asBool());
    chmod(dir.c_str(), 0755);
}

TEST_F(EditControl, ASaveThatFailsAfterAnyNumberOfBytesLeavesTheFile) {
    host(300, 300);
    const std::string doc = path("small.tif");
    ASSERT_EQ(writeTaggedFile(doc, ZP_FILE_TIFF_LOSSLESS, 3, 64, 48, 100, 60), 0);
    const std::vector<uint8_t> original = fileBytes(doc);
    ASSERT_EQ(show(doc, 2).hr, S_OK);
    ASSERT_EQ(call(d_, kEditRotateRight).hr, S_OK);
    size_t failures = 0;
    // The turn is done once and kept by the control, so each round is a new attempt to save the
    // same change with one more byte allowed.
    for (size_t k = 0; k < original.size() + 256; ++k) {
        Answer a;
        {
            FileSizeLimit disk(k);
            a = call(d_, kEditSave);
        }
        if (a.hr == S_OK) break;
        ++failures;
        EXPECT_EQ(a.hr, DISP_E_EXCEPTION);
        ASSERT_EQ(fileBytes(doc), original) << "k = " << k;
        // Had a failed save cleared the mark, the next round would have nothing left to save.
        ASSERT_TRUE(get(d_, kEditModified).asBool()) << "k = " << k;
    }
    // At least the limits 0 to 10 must have failed, or the loop would have tested little.
    EXPECT_GT(failures, 10u);
    EXPECT_FALSE(get(d_, kEditModified).asBool());
    // Page 2 was 64 x 48, so after the turn that finally reached the file its width is 48.
    EXPECT_EQ(readAllPages(doc)[1].width, 48);
}

// ---- Zoom, fit and scrolling -------------------------------------------------------------

TEST_F(EditControl, FitsAsThePageViewFitsAndRaisesPageShownOnlyOnDisplay) {
    host(500, 700);
    const std::string doc = fiveTiff();
    ASSERT_EQ(show(doc, 1).hr, S_OK);
    EXPECT_EQ(count(kEditEventPageDisplayed), 1);
    for (LONG mode : {0, 1}) {
        // The width gives 500 / 1700 = 29.4 % and the height 700 / 2200 = 31.8 %. Mode 1 takes the
        // width and mode 0 the smaller of the two, so both give 29.4 in this narrow view.
        ASSERT_EQ(call(d_, kEditFitTo, {i4(mode), boolean(true)}).hr, S_OK);
        EXPECT_FLOAT_EQ(zoom(), 29.4f) << "mode " << mode;
    }
    ASSERT_EQ(call(d_, kEditFitTo, {i4(3), boolean(true)}).hr, S_OK);
    // Mode 3 shows the physical size: 96 dpi on the screen against 200 in the page is 48 %.
    EXPECT_FLOAT_EQ(zoom(), 48.0f);
    // Fitting redraws the page but does not display it anew, so the count stays at the one event
    // of show.
    EXPECT_EQ(count(kEditEventPageDisplayed), 1);
    EXPECT_EQ(call(d_, kEditFitTo, {i4(4)}).hr, DISP_E_EXCEPTION);
    // The selection fills the view: 500 / 200 and 700 / 400 give 175 %.
    ASSERT_EQ(call(d_, kEditSetSelection, {i4(10), i4(20), i4(200), i4(400)}).hr, S_OK);
    ASSERT_EQ(call(d_, kEditZoomToSelection).hr, S_OK);
    EXPECT_FLOAT_EQ(zoom(), 175.0f);
    // At most 600 %.
    ASSERT_EQ(call(d_, kEditSetSelection, {i4(10), i4(20), i4(20), i4(40)}).hr, S_OK);
    // 500 / 20 and 700 / 40 would give 2500 % and 1750 %, both far above the limit.
    ASSERT_EQ(call(d_, kEditZoomToSelection).hr, S_OK);
    EXPECT_FLOAT_EQ(zoom(), 600.0f);
    EXPECT_EQ(count(kEditEventPageDisplayed), 1);
}

TEST_F(EditControl, FitsTheHeightOfAWideView) {
    host(800, 700);
    ASSERT_EQ(show(fiveTiff(), 1).hr, S_OK);
    // The width would allow 800 / 1700 = 47 %, the height only 700 / 2200 = 31.8 %. Mode 2 takes
    // the height, and mode 0 now agrees with it instead of with the width.
    for (LONG mode : {2, 0}) {
        ASSERT_EQ(call(d_, kEditFitTo, {i4(mode), boolean(true)}).hr, S_OK);
        EXPECT_FLOAT_EQ(zoom(), 31.8f) << "mode " << mode;
    }
}

TEST_F(EditControl, FitsAgainstTheRoundedPageSizeAndShowsThePhysicalSizeExactly) {
    host(500, 700);
    // 1000 x 1401 at 72 dpi: fit width gives 50 %, where the page is 700.5
    // rows high, shown as 700 (a half to even): it fits, so no second round.
    const std::string doc = path("tall.tif");
    ASSERT_EQ(writeTaggedFile(doc, ZP_FILE_TIFF_LOSSLESS, 1, 1000, 1401, 72, 0), 0);
    ASSERT_EQ(show(doc, 1).hr, S_OK);
    ASSERT_EQ(call(d_, kEditFitTo, {i4(1), boolean(true)}).hr, S_OK);
    EXPECT_FLOAT_EQ(zoom(), 50.0f);
    // The physical size: 96 / 72 of the page, not truncated.
    ASSERT_EQ(call(d_, kEditFitTo, {i4(3), boolean(true)}).hr, S_OK);
    // 133.33 %: unlike the fits to the view, which come out in tenths, this value keeps its full
    // float precision.
    EXPECT_FLOAT_EQ(zoom(), static_cast<float>(9600.0 / 72));
}

TEST_F(EditControl, DrawsThePageAtTheZoomAndScrollsIt) {
    host(700, 600);
    ASSERT_EQ(show(fiveTiff(), 4).hr, S_OK);
    ASSERT_EQ(put(d_, kEditZoom, afxtest::r4(50.0f)).hr, S_OK);
    usertest::pump();
    // Page 4 has 4 bars from x 170 to 1530, 55 rows high, at 168 + 165 k:
    // at half size at 84 + 82.5 k, 27 rows high, from x 85 to 765.
    auto barsAt = [&](const QImage& image, int shift) {
        // Counts wrong samples, 20 in all. Whole-number division puts the tops at 84, 166, 249 and
        // 331, up to half a row off, so the rows tested (2 and 25 of 27) keep clear of the edges.
        // Row 40 is in the gap below a bar; columns 80 and 90 lie on either side of its left end
        // at 85.
        int wrong = 0;
        for (int k = 0; k < 4; ++k) {
            const int top = 84 + k * 165 / 2 - shift;
            for (int y : {top + 2, top + 25}) wrong += !dark(image.pixel(300, y));
            wrong += dark(image.pixel(300, top + 40));
            wrong += dark(image.pixel(80, top + 13));
            wrong += !dark(image.pixel(90, top + 13));
        }
        return wrong;
    };
    EXPECT_EQ(barsAt(shown(), 0), 0);
    // Direction 0 moves the view down, so the first bar goes up from row 84 to 44. Direction 1,
    // further on, brings it back.
    ASSERT_EQ(call(d_, kEditScroll, {i4(0), i4(40)}).hr, S_OK);
    usertest::pump();
    EXPECT_EQ(barsAt(shown(), 40), 0);
    ASSERT_EQ(call(d_, kEditScroll, {i4(1), i4(40)}).hr, S_OK);
    usertest::pump();
    EXPECT_EQ(barsAt(shown(), 0), 0);
    // At 40 % the page ends at 680: the background beyond it.
    ASSERT_EQ(put(d_, kEditZoom, afxtest::r4(40.0f)).hr, S_OK);
    usertest::pump();
    // Row 10 lies above the tag squares, which start at about row 17 at this zoom, so the page is
    // plain white here.
    EXPECT_EQ(shown().pixel(679, 10), qRgb(255, 255, 255));
    EXPECT_EQ(shown().pixel(680, 10), qRgb(128, 128, 128));
}

TEST_F(EditControl, ADragScrolledAsTheMainProgramDoesKeepsTheGrabbedPixelUnderThePointer) {
    host(500, 700);
    ASSERT_EQ(show(fiveTiff(), 4).hr, S_OK);
    ASSERT_EQ(put(d_, kEditZoom, afxtest::r4(100.0f)).hr, S_OK);
    ASSERT_EQ(call(d_, kEditScroll, {i4(0), i4(200)}).hr, S_OK);
    ASSERT_EQ(call(d_, kEditScroll, {i4(2), i4(100)}).hr, S_OK);
    usertest::pump();
    // The first bar's top left corner (170, 168) of the page is at (70, -32):
    // pixel (75, 20) is in the bar, (65, 20) left of it.
    const QImage before = shown();
    ASSERT_TRUE(dark(before.pixel(75, 20)));
    ASSERT_FALSE(dark(before.pixel(65, 20)));
    // Cleared so that last() finds this press and not an older event.
    events_.clear();
    usertest::mousePress(window(), QPoint(75, 20));
    usertest::pump();
    ASSERT_NE(last(kEditEventMouseDown), nullptr);
    LONG lastX = last(kEditEventMouseDown)->args[2], lastY = last(kEditEventMouseDown)->args[3];
    for (QPoint to : {QPoint(100, 60), QPoint(140, 110)}) {
        usertest::mouseMove(window(), to);
        usertest::pump();
        const Event* move = last(kEditEventMouseMove);
        ASSERT_NE(move, nullptr);
        ASSERT_EQ(move->args[0], 1);
        // The main program's answer to a move while the drag tool is on.
        ASSERT_EQ(put(d_, kEditAutoRefresh, boolean(false)).hr, S_OK);
        // Positions come in twips, 15 to a pixel. The first move, from (75, 20) to (100, 60),
        // gives 375 and 600 twips, so 25 and 40 pixels. A pointer that goes right scrolls the view
        // left (3), and one that goes down scrolls it up (1), so the page follows the pointer.
        const LONG dx = move->args[2] - lastX, dy = move->args[3] - lastY;
        ASSERT_EQ(call(d_, kEditScroll, {i4(dx < 0 ? 2 : 3), i4(std::abs(dx) / 15)}).hr, S_OK);
        ASSERT_EQ(call(d_, kEditScroll, {i4(dy < 0 ? 0 : 1), i4(std::abs(dy) / 15)}).hr, S_OK);
        // The next step is measured from this position; without it the second move would count the
        // first one again.
        lastX = move->args[2];
        lastY = move->args[3];
        // Both scrolls were made with automatic repainting off, so this one refresh shows them
        // together.
        ASSERT_EQ(call(d_, kEditRefresh).hr, S_OK);
        ASSERT_EQ(put(d_, kEditAutoRefresh, boolean(true)).hr, S_OK);
        usertest::pump();
    }
    usertest::mouseRelease(window(), QPoint(140, 110));
    usertest::pump();
    // The bar's corner moved with the pointer: by (65, 90).
    const QImage after = shown();
    // The corner went from (70, -32) to (135, 58). Column 140 is inside the bar and 130 left of
    // it; row 56 is above it, 60 and 110 are in its 55 rows.
    EXPECT_TRUE(dark(after.pixel(140, 110)));
    EXPECT_FALSE(dark(after.pixel(130, 110)));
    EXPECT_FALSE(dark(after.pixel(140, 56)));
    EXPECT_TRUE(dark(after.pixel(140, 60)));
}

TEST_F(EditControl, HoldsRepaintsWhileAutoRefreshIsOff) {
    host(400, 400);
    ASSERT_EQ(show(fiveTiff(), 1).hr, S_OK);
    ASSERT_EQ(put(d_, kEditZoom, afxtest::r4(10.0f)).hr, S_OK);
    usertest::pump();
    const QImage small = shown();
    ASSERT_EQ(put(d_, kEditAutoRefresh, boolean(false)).hr, S_OK);
    ASSERT_EQ(put(d_, kEditZoom, afxtest::r4(20.0f)).hr, S_OK);
    usertest::pump();
    // At 10 % the page is 170 x 220, so (200, 300) is background; at 20 % it would lie on the
    // page. An unchanged pixel shows that the old picture is still held.
    EXPECT_EQ(shown().pixel(200, 300), small.pixel(200, 300));
    ASSERT_EQ(put(d_, kEditAutoRefresh, boolean(true)).hr, S_OK);
    usertest::pump();
    // The page (170 pixels wide at 10 %) is 340 at 20 %.
    EXPECT_NE(shown().pixel(250, 100), small.pixel(250, 100));
}

// ---- Selection and clipboard -------------------------------------------------------------

TEST_F(EditControl, SelectsCopiesCutsAndPastes) {
    host(500, 700);
    const std::string doc = fiveTiff();
    // Read from the file before the control changes anything, so it serves as the original for the
    // comparisons below.
    const PagePixels page = readAllPages(doc)[2];
    ASSERT_EQ(show(doc, 3).hr, S_OK);
    ASSERT_EQ(call(d_, kEditSetSelection, {i4(10), i4(20), i4(200), i4(400)}).hr, S_OK);
    ASSERT_NE(last(kEditEventSelection), nullptr);
    // A selection is left, top, width and height in page pixels, not two corners.
    EXPECT_EQ(last(kEditEventSelection)->args, (std::vector<LONG>{10, 20, 200, 400}));

    ASSERT_EQ(call(d_, kEditCopy).hr, S_OK);
    int w = 0, h = 0;
    std::vector<bool> black;
    ASSERT_TRUE(clipboardBits(&w, &h, &black));
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 400);
    int mismatches = 0, ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel (0, 0) of the copy is (10, 20) of the page. The file's polarity is already
            // turned in bitAt, so both sides are true for black.
            mismatches += black[size_t(y) * w + x] != bitAt(page, 10 + x, 20 + y);
            ink += black[size_t(y) * w + x];
        }
    EXPECT_EQ(mismatches, 0);
    // Two blank areas would also match; the selection holds tag squares and the left end of the
    // bars, so there must be ink.
    EXPECT_GT(ink, 0);

    ASSERT_EQ(call(d_, kEditCut).hr, S_OK);
    EXPECT_TRUE(get(d_, kEditModified).asBool());
    // The selection outlives the cut, so copying again reads the same area, which must now be
    // white.
    ASSERT_EQ(call(d_, kEditCopy).hr, S_OK);
    ASSERT_TRUE(clipboardBits(&w, &h, &black));
    EXPECT_EQ(std::count(black.begin(), black.end(), true), 0);

    // An empty rectangle removes the selection, and the event reports it as four zeros.
    ASSERT_EQ(call(d_, kEditSetSelection, {i4(0), i4(0), i4(0), i4(0)}).hr, S_OK);
    EXPECT_EQ(last(kEditEventSelection)->args, (std::vector<LONG>{0, 0, 0, 0}));

    // A 100 x 100 black image pasted at the selection's corner.
    toClipboard(blackDib(100, 100));
    EXPECT_TRUE(call(d_, kEditCanPaste).asBool());
    ASSERT_EQ(call(d_, kEditSetSelection, {i4(10), i4(20), i4(200), i4(400)}).hr, S_OK);
    ASSERT_EQ(call(d_, kEditPaste).hr, S_OK);
    // Reaches 5 pixels beyond the pasted square on each side, so a paste that lands off its place
    // or has the wrong size is noticed.
    ASSERT_EQ(call(d_, kEditSetSelection, {i4(5), i4(15), i4(110), i4(110)}).hr, S_OK);
    ASSERT_EQ(call(d_, kEditCopy).hr, S_OK);
    ASSERT_TRUE(clipboardBits(&w, &h, &black));
    ASSERT_EQ(w, 110);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = 5 + x, py = 15 + y;
            // Three areas are expected: black where the image was pasted, (10, 20) to (110, 120);
            // white in the rest of the cut, such as (112, 50); and the original page outside both.
            const bool pasted = px >= 10 && px < 110 && py >= 20 && py < 120;
            const bool cut = px >= 10 && px < 210 && py >= 20 && py < 420;
            const bool expected = pasted || (!cut && bitAt(page, px, py));
            wrong += black[size_t(y) * w + x] != expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(EditControl, TurningShowingAndLettingGoRaiseTheRemovalOfTheSelection) {
    host(500, 700);
    const std::string doc = fiveTiff();
    ASSERT_EQ(show(doc, 2).hr, S_OK);
    struct Case {
        const char* what;
        DISPID method;
    };
    for (const Case& c : {Case{"turn", kEditRotateRight}, Case{"show", kEditDisplay},
                          Case{"let go", kEditClearDisplay}}) {
        // The page is shown again for each case, because the case before has turned it or let it
        // go.
        ASSERT_EQ(show(doc, 2).hr, S_OK);
        ASSERT_EQ(call(d_, kEditSetSelection, {i4(10), i4(20), i4(200), i4(400)}).hr, S_OK);
        // Setting the selection raises an event of its own; with that cleared, only the removal
        // can be counted.
        events_.clear();
        ASSERT_EQ(call(d_, c.method).hr, S_OK) << c.what;
        ASSERT_EQ(count(kEditEventSelection), 1) << c.what;
        // The removal must come first, so that a listener hears of it before the display event of
        // the new page.
        EXPECT_EQ(events_[0].id, kEditEventSelection) << c.what;
        EXPECT_EQ(last(kEditEventSelection)->args, (std::vector<LONG>{0, 0, 0, 0})) << c.what;
        // Nothing selected: nothing to tell.
        events_.clear();
        ASSERT_EQ(call(d_, c.method).hr, S_OK) << c.what;
        EXPECT_EQ(count(kEditEventSelection), 0) << c.what;
    }
}

TEST_F(EditControl, AnswersPasteOnlyForAWholeImageAndAPageToPasteInto) {
    host(300, 300);
    toClipboard(blackDib(20, 10));
    // The image on the clipboard is whole, but no page is shown yet to paste it into.
    EXPECT_FALSE(call(d_, kEditCanPaste).asBool());
    ASSERT_EQ(show(fiveTiff(), 1).hr, S_OK);
    EXPECT_TRUE(call(d_, kEditCanPaste).asBool());
    // A header that promises more rows than the block holds.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 400;
    header.biHeight = 400;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // A 400 x 400 image at 24 bits needs 480000 bytes of pixels, and this block has 64 after the
    // header. The block is movable, as the clipboard requires.
    HGLOBAL cut = GlobalAlloc(GMEM_MOVEABLE, sizeof header + 64);
    ASSERT_TRUE(cut);
    std::memcpy(GlobalLock(cut), &header, sizeof header);
    GlobalUnlock(cut);
    toClipboard(cut);
    EXPECT_FALSE(call(d_, kEditCanPaste).asBool());
    // Paste checks for itself and raises an error, even when the caller has not asked
    // kEditCanPaste first.
    EXPECT_EQ(call(d_, kEditPaste).hr, DISP_E_EXCEPTION);
}

TEST_F(EditControl, TheMarkMembersTakeTheirArgumentsAndDoNothing) {
    host(500, 700);
    ASSERT_EQ(show(fiveTiff(), 1).hr, S_OK);
    struct Case {
        DISPID id;
        std::vector<LONG> args;
    };
    const Case cases[] = {{kEditSaveMarks, {0, 2}},  {kEditShowPalette, {-1, 450, 10}},
                          {kEditSelectTool, {0}},    {kEditHideMarks, {}},
                          {kEditShowMarks, {}},      {kEditDeleteMarks, {}},
                          {kEditMarkProperties, {}}, {kEditStamp, {}},
                          {kEditMarkText, {10, 20}}};
    events_.clear();
    for (const Case& c : cases) {
        std::vector<VARIANT> args;
        for (LONG a : c.args) args.push_back(i4(a));
        // Each call passes as many arguments as the case lists, so a member that expects another
        // number of them would not answer S_OK.
        EXPECT_EQ(call(d_, c.id, args).hr, S_OK) << c.id;
    }
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(get(d_, kEditModified).asBool());
    EXPECT_EQ(value(kEditAnnotationCount), 0);
    ASSERT_EQ(call(d_, kEditHidePalette).hr, S_OK);
    // Hiding the palette is the exception among these members: it raises its event although
    // showing it did nothing.
    EXPECT_EQ(count(kEditEventPaletteHidden), 1);
}

TEST_F(EditControl, ALeftDragDrawsTheBandOnlyWhenSelectionIsAllowed) {
    host(500, 700);
    ASSERT_EQ(show(fiveTiff(), 1).hr, S_OK);
    ASSERT_EQ(put(d_, kEditZoom, afxtest::r4(50.0f)).hr, S_OK);
    usertest::pump();
    auto drag = [&] {
        usertest::mousePress(window(), QPoint(20, 30));
        usertest::mouseMove(window(), QPoint(70, 90));
        usertest::mouseMove(window(), QPoint(120, 230));
        usertest::mouseRelease(window(), QPoint(120, 230));
        usertest::pump();
    };
    // Selection is off by default, so the same movement leaves no band until the property is set.
    drag();
    EXPECT_EQ(count(kEditEventSelection), 0);
    ASSERT_EQ(put(d_, kEditSelectionAllowed, boolean(true)).hr, S_OK);
    // Time stands still unless it is moved on. The step keeps the second press apart from the
    // first, so the two are not taken for a double click.
    clock_->advance(2000);
    drag();
    ASSERT_EQ(count(kEditEventSelection), 1);
    // Window pixels are doubled at 50 %: the corner (20, 30) is (40, 60) on the page, and the 100
    // x 200 dragged are 200 x 400.
    EXPECT_EQ(last(kEditEventSelection)->args, (std::vector<LONG>{40, 60, 200, 400}));
    // The band is drawn dotted at the selection's edge: half the pixels of its bottom row.
    const QImage band = shown();
    int inked = 0;
    // The band covers rows 30 to 229, so 229 is its bottom row. Of its 100 pixels about 50 are
    // inked, and the margin of 5 leaves open where the pattern starts.
    for (int x = 20; x < 120; ++x) inked += dark(band.pixel(x, 229));
    EXPECT_GE(inked, 45);
    EXPECT_LE(inked, 55);
}

TEST_F(EditControl, TheBandInvertsWhatLiesBelowAndCountsBeyondTenPixelsOnThePage) {
    host(500, 700);
    ASSERT_EQ(show(fiveTiff(), 1).hr, S_OK);
    ASSERT_EQ(put(d_, kEditSelectionAllowed, boolean(true)).hr, S_OK);
    ASSERT_EQ(put(d_, kEditZoom, afxtest::r4(50.0f)).hr, S_OK);
    usertest::pump();
    auto drag = [&](QPoint from, QPoint to) {
        clock_->advance(2000);
        usertest::mousePress(window(), from);
        usertest::mouseMove(window(), to);
        usertest::mouseRelease(window(), to);
        usertest::pump();
    };
    events_.clear();
    // Ten window pixels both ways are still taken for a click. The next drag, 11 x 5, counts, so
    // one side above ten is enough; at 50 % it is 22 x 10 on the page.
    drag(QPoint(300, 300), QPoint(310, 310));
    EXPECT_EQ(count(kEditEventSelection), 0);
    drag(QPoint(300, 300), QPoint(311, 305));
    ASSERT_EQ(count(kEditEventSelection), 1);
    EXPECT_EQ(last(kEditEventSelection)->args, (std::vector<LONG>{600, 600, 22, 10}));
    // The right edge crosses the first bar (rows 84 to 111 at 50 %): white
    // dots on the bar, dark dots below it.
    drag(QPoint(50, 60), QPoint(200, 200));
    ASSERT_EQ(count(kEditEventSelection), 3);  // the old one removed, the new one drawn
    const QImage band = shown();
    int whiteOnBar = 0, darkBelow = 0;
    // Column 199 is the band's right edge. About half of the 24 rows on the bar should turn white
    // and half of the 78 below it dark, that is 12 and 39; the limits of 9 and 30 leave some room.
    for (int y = 86; y < 110; ++y) whiteOnBar += !dark(band.pixel(199, y));
    for (int y = 120; y < 198; ++y) darkBelow += dark(band.pixel(199, y));
    EXPECT_GE(whiteOnBar, 9);
    EXPECT_GE(darkBelow, 30);
    // Right beside the edge the bar is still dark: only the band's own pixels are inverted.
    EXPECT_TRUE(dark(band.pixel(205, 100)));
    // At 10 % the page ends at 170 x 220: a press beside it draws nothing.
    ASSERT_EQ(put(d_, kEditZoom, afxtest::r4(10.0f)).hr, S_OK);
    // The old selection is removed and its event cleared first, so the count below tells only
    // about the drag beside the page.
    ASSERT_EQ(call(d_, kEditSetSelection, {i4(0), i4(0), i4(0), i4(0)}).hr, S_OK);
    events_.clear();
    drag(QPoint(300, 400), QPoint(400, 500));
    EXPECT_EQ(count(kEditEventSelection), 0);
}

TEST_F(EditControl, ShowsThePointerOfEachViewTool) {
    host(500, 700);
    ASSERT_EQ(show(fiveTiff(), 1).hr, S_OK);
    const HCURSOR wait = LoadCursorA(HINSTANCE(), IDC_WAIT);
    ASSERT_TRUE(wait);
    // Set before the loop because pointer 99 stands for the custom one and needs this handle.
    ASSERT_EQ(put(d_, kEditCustomPointer, i4(static_cast<LONG>(wait.value))).hr, S_OK);
    struct Case {
        LONG pointer;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {24, Qt::CrossCursor}, {23, Qt::SizeAllCursor}, {99, Qt::WaitCursor}, {1, Qt::ArrowCursor}};
    int x = 100;
    for (const Case& c : cases) {
        ASSERT_EQ(put(d_, kEditPointer, i4(c.pointer)).hr, S_OK);
        // Each move goes to a new place (110, 120 and so on), so that it is a real movement, on
        // which the control sets its pointer.
        usertest::mouseMove(window(), QPoint(x += 10, 100));
        usertest::pump();
        EXPECT_EQ(WindowWidget(window())->cursor().shape(), c.shape) << c.pointer;
    }
}

TEST_F(EditControl, MouseAndKeyEventsCarryTwipsAndKeyCodes) {
    host(500, 700);
    ASSERT_EQ(show(fiveTiff(), 1).hr, S_OK);
    struct Press {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        std::vector<LONG> args;
    };
    // Button, shift state, x and y: the press at (30, 40) is 450 and 600 in twips, 15 to a pixel.
    const Press presses[] = {{Qt::LeftButton, Qt::NoModifier, {1, 0, 450, 600}},
                             {Qt::RightButton, Qt::NoModifier, {2, 0, 450, 600}},
                             {Qt::LeftButton, Qt::ShiftModifier, {1, 1, 450, 600}}};
    for (const Press& p : presses) {
        clock_->advance(2000);
        events_.clear();
        usertest::mousePress(window(), QPoint(30, 40), p.button, p.modifiers);
        usertest::mouseRelease(window(), QPoint(30, 40), p.button, p.modifiers);
        usertest::pump();
        ASSERT_NE(last(kEditEventMouseDown), nullptr);
        // The release must carry the same button and shift state as the press, so one list serves
        // for both.
        EXPECT_EQ(last(kEditEventMouseDown)->args, p.args);
        ASSERT_NE(last(kEditEventMouseUp), nullptr);
        EXPECT_EQ(last(kEditEventMouseUp)->args, p.args);
    }
    // The keys the main program answers: Delete and Escape.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<LONG> args;
    };
    // 46 and 27 are the Windows virtual key codes of Delete and Escape, followed by the shift
    // state.
    const Key keys[] = {{Qt::Key_Delete, Qt::NoModifier, {46, 0}},
                        {Qt::Key_Escape, Qt::NoModifier, {27, 0}},
                        {Qt::Key_Delete, Qt::ShiftModifier, {46, 1}}};
    for (const Key& k : keys) {
        events_.clear();
        // Shift goes down as a key of its own first, as on a keyboard.
        const bool shift = k.modifiers.testFlag(Qt::ShiftModifier);
        if (shift) usertest::keyPress(window(), Qt::Key_Shift, Qt::ShiftModifier);
        usertest::keyPress(window(), k.key, k.modifiers);
        usertest::keyRelease(window(), k.key, k.modifiers);
        if (shift) usertest::keyRelease(window(), Qt::Key_Shift);
        usertest::pump();
        ASSERT_NE(last(kEditEventKeyDown), nullptr) << k.args[0];
        // Only the newest key event is looked at, so the Shift key's own event before it does not
        // disturb the check.
        EXPECT_EQ(last(kEditEventKeyDown)->args, k.args);
    }
}

// ---- New files -----------------------------------------------------------------------------

TEST_F(EditControl, SavesAsBmpAndTiffWithTheCompressionAsked) {
    host(500, 700);
    ASSERT_EQ(show(fiveTiff(), 2).hr, S_OK);
    const std::string bmp = path("name.bmp");
    // The numbers after the name are the file type and the page type. This BMP gets only the page
    // shown, whereas the TIFF files below get all five.
    ASSERT_EQ(call(d_, kEditSaveAs, {text(bmp), i4(3), i4(6)}).hr, S_OK);
    {
        int32_t f = 0;
        ASSERT_EQ(ZP_OpenFile(bmp.c_str(), &f, 1, 0, 0), 0);
        ZP_FILEINFO_S info{};
        info.size = sizeof info;
        ZP_GetFileInfo(f, &info);
        EXPECT_EQ(info.pageCount, 1);
        EXPECT_EQ(info.fileType, ZP_FILE_BMP);
        ZP_CloseFile(f);
        const std::vector<PagePixels> pages = readAllPages(bmp);
        ASSERT_EQ(pages.size(), 1u);
        // Three bytes a pixel make rows of 5100 bytes, already a multiple of 4: the bilevel page
        // was written as 24-bit colour.
        EXPECT_EQ(pages[0].bits.size(), size_t((kPageW * 3 + 3) / 4 * 4) * kPageH);
    }
    struct Case {
        std::vector<LONG> args;
        LONG compression;
    };
    // The third number is the compression; where it is left out, 5 is expected.
    const Case cases[] = {{{1, 1, 9}, 9}, {{1, 1}, 5}, {{1, 1, 1}, 1}, {{1, 1, 2}, 2}};
    for (const Case& c : cases) {
        const std::string tif = path("name.tif");
        std::vector<VARIANT> args{text(tif)};
        for (LONG a : c.args) args.push_back(i4(a));
        ASSERT_EQ(call(d_, kEditSaveAs, args).hr, S_OK);
        EXPECT_EQ(readAllPages(tif).size(), 5u);
        // Reading the compression back makes the new file the control's image, so five.tif has to
        // be shown again before the next round writes name.tif anew.
        ASSERT_EQ(show(tif, 3).hr, S_OK);
        EXPECT_EQ(value(kEditCompression), c.compression);
        ASSERT_EQ(show(path("five.tif"), 2).hr, S_OK);
    }
    // JPEG-in-TIFF at quality 90, the pages as 8-bit grey.
    const std::string jpeg = path("jpeg.tif");
    ASSERT_EQ(call(d_, kEditSaveAs, {text(jpeg), i4(1), i4(3), i4(6), i4(1024)}).hr, S_OK);
    const std::vector<PagePixels> pages = readAllPages(jpeg);
    ASSERT_EQ(pages.size(), 5u);
    const PagePixels& grey = pages[2];
    ASSERT_EQ(grey.width, kPageW);
    const size_t spacing = (size_t(kPageW) + 3) / 4 * 4;
    // Row 178 is in the first bar (168 to 222) and row 260 in the gap before the second at 333.
    // JPEG does not keep exact values, hence "below 64" and "above 192" instead of 0 and 255.
    EXPECT_LT(grey.bits[spacing * 178 + 300], 64);
    EXPECT_GT(grey.bits[spacing * 260 + 300], 192);
    ASSERT_EQ(show(jpeg, 3).hr, S_OK);
    EXPECT_EQ(value(kEditPageType), 3);
    EXPECT_EQ(value(kEditCompression), 6);
    {
        // The compression the file module reads back.
        int32_t file = 0;
        ASSERT_EQ(ZP_OpenFile(jpeg.c_str(), &file, 1, 0, 0), 0);
        const int32_t instance = ZP_GetZFileInstance();
        const int32_t doc = ZP_GetZFileDocHandle(file);
        // The page is chosen first, because the image information is asked for by image number
        // only.
        ZF_SetPage(instance, doc, 3);
        ZF_IMAGEINFO_S info{};
        info.size = sizeof info;
        ASSERT_EQ(ZF_GetImageInfo(instance, doc, 1, &info), 0);
        EXPECT_EQ(info.option, ZF_OPTION_JPEG);
        ZP_CloseFile(file);
    }
    ASSERT_EQ(show(path("five.tif"), 2).hr, S_OK);
    // The setting names the quality: 256 (75) writes less than 1024 (90),
    // which writes less than 4096 (100).
    size_t previous = 0;
    for (LONG setting : {256, 1024, 4096}) {
        const std::string q = path("q" + std::to_string(setting) + ".tif");
        ASSERT_EQ(call(d_, kEditSaveAs, {text(q), i4(1), i4(3), i4(6), i4(setting)}).hr, S_OK);
        const size_t size = fileBytes(q).size();
        // Starting from 0, each file must be larger than the one before, so a setting that is
        // ignored would fail at the second size.
        EXPECT_GT(size, previous) << setting;
        previous = size;
    }

    const Answer awd = call(d_, kEditSaveAs, {text(path("name.awd")), i4(2)});
    EXPECT_EQ(awd.hr, DISP_E_EXCEPTION);
    EXPECT_NE(awd.description.find("not supported"), std::string::npos);
}

TEST_F(EditControl, AnExistingTargetSurvivesAFailedSaveAs) {
    host(300, 300);
    const std::string doc = path("small.tif");
    ASSERT_EQ(writeTaggedFile(doc, ZP_FILE_TIFF_LOSSLESS, 2, 64, 48, 100, 60), 0);
    const std::string target = path("target.tif");
    writeBytes(target, {'k', 'e', 'e', 'p'});
    ASSERT_EQ(show(doc, 1).hr, S_OK);
    Answer a;
    {
        // 100 bytes are too few for the two-page TIFF, so the write breaks off after it has begun.
        FileSizeLimit disk(100);
        a = call(d_, kEditSaveAs, {text(target), i4(1)});
    }
    EXPECT_EQ(a.hr, DISP_E_EXCEPTION);
    // The old four bytes must still be there: the target may be replaced only once the new file is
    // complete.
    EXPECT_EQ(fileBytes(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// ---- Printing ------------------------------------------------------------------------------

const PrinterQueue kLaser{"Office Laser", "Test Laser", "laser.ppd", nullptr, FALSE, 60, 60,
                          2159,           2794,         TRUE};

// The pages of the newest PDF under the sandbox whose name starts so (pdfinfo).
int pdfPages(const std::string& start) {
    std::filesystem::path newest;
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(commdlgtest::PrintSandbox::folder())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(start, 0) == 0 && e.path().extension() == ".pdf") newest = e.path();
    }
    // -1 stands for no PDF, and also for a pdfinfo that does not start or reports no page count,
    // so that it cannot be mistaken for a number of pages.
    if (newest.empty()) return -1;
    const std::string command = "pdfinfo '" + newest.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    int pages = -1;
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::strncmp(line, "Pages:", 6) == 0) pages = std::atoi(line + 6);
    }
    pclose(pipe);
    // The counted file is removed, so a later call with the same start finds only what was printed
    // since.
    std::filesystem::remove(newest);
    return pages;
}

TEST_F(EditControl, PrintsOnANamedQueueAndFailsOnOneThatCannotOpen) {
    host(300, 300);
    const PrinterQueue queues[] = {kLaser};
    ASSERT_TRUE(SetPrinterQueues(queues, 1));
    const std::string doc = path("seven.tif");
    ASSERT_EQ(writeTaggedFile(doc, ZP_FILE_TIFF_LOSSLESS, 7, 160, 208, 100, 0), 0);
    ASSERT_EQ(show(doc, 1).hr, S_OK);
    EXPECT_EQ(call(d_, kEditPrint,
                   {i4(1), i4(7), i4(2), boolean(true), text("Office Laser"), text(""), text("")})
                  .hr,
              S_OK);
    EXPECT_EQ(value(kEditStatus), 0);
    // The pages asked for, 1 to 7, all arrive in one document whose name starts like the image
    // file's.
    EXPECT_EQ(pdfPages("seven"), 7);
    EXPECT_EQ(call(d_, kEditPrint,
                   {i4(1), i4(7), i4(1), boolean(true), text("No Such Queue"), text(""), text("")})
                  .hr,
              DISP_E_EXCEPTION);
    EXPECT_NE(value(kEditStatus), 0);
    // This relies on the call above having removed the first printout: -1 now means that the
    // failed job left no file.
    EXPECT_EQ(pdfPages("seven"), -1);
    SetPrinterQueues(nullptr, 0);
}

TEST_F(EditControl, PrintsOnThePrinterChosenInTheAdministrationDialog) {
    host(300, 300);
    const PrinterQueue queues[] = {kLaser};
    ASSERT_TRUE(SetPrinterQueues(queues, 1));
    const std::string doc = path("chosen.tif");
    ASSERT_EQ(writeTaggedFile(doc, ZP_FILE_TIFF_LOSSLESS, 7, 160, 208, 100, 0), 0);
    // A second control, made without a site, stands for the administration control that the main
    // program has beside the editor.
    IDispatch* admin = create(kImgAdminClsid);
    ASSERT_NE(admin, nullptr);
    ASSERT_EQ(put(admin, kAdminImage, text(doc)).hr, S_OK);
    {
        qvtest::ScriptedUi ui;
        PrintDialogAnswer answer;
        answer.printer = "PDF";
        ui.answerPrintDialog(answer);
        ASSERT_EQ(call(admin, kAdminShowPrintDialog, {i4(0)}).hr, S_OK);
    }
    // Released before printing, so the chosen printer has to be kept somewhere that outlives the
    // control in which it was chosen.
    admin->Release();
    ASSERT_EQ(show(doc, 1).hr, S_OK);
    // No printer is named here, so the job must go to the one chosen in the dialog.
    ASSERT_EQ(call(d_, kEditPrint, {i4(1), i4(7), i4(2), boolean(true)}).hr, S_OK);
    EXPECT_EQ(value(kEditStatus), 0);
    EXPECT_EQ(pdfPages("chosen"), 7);
    SetPrinterQueues(nullptr, 0);
}

// ---- Hostile files -------------------------------------------------------------------------

TEST_F(EditControl, ATruncatedTiffRaisesAtDisplayAndLeavesTheControlEmpty) {
    host(300, 300);
    const std::string doc = fiveTiff();
    std::vector<uint8_t> bytes = fileBytes(doc);
    bytes.resize(bytes.size() / 3);
    const std::string cut = path("cut.tif");
    writeBytes(cut, bytes);
    // A good page is shown first, so the zeros checked below come from the failed display and not
    // from a control that was empty all along.
    ASSERT_EQ(show(doc, 1).hr, S_OK);
    // Both puts inside show are expected to succeed even for the cut file; the damage is reported
    // only when page 5 is displayed.
    Answer a = show(cut, 5);
    EXPECT_EQ(a.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(value(kEditWidth), 0);
    EXPECT_EQ(value(kEditPageType), 0);
    // With no page left, a turn is refused instead of working on the page shown before.
    EXPECT_EQ(call(d_, kEditRotateLeft).hr, DISP_E_EXCEPTION);
}

}  // namespace
