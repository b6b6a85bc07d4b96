// ImgThumbnail hosted in a control site (created by its forms name) on
// Qt's offscreen platform: what a grab shows, real mouse input and the
// events it raises, selection, scrolling into view, the extent of method
// 103, thumbnails made one per turn of the loop and kept until asked for
// again, the size dialog, and hostile files.
#include <afx/controlbase.h>
#include <afx/controlsite.h>
#include <qvtest/virtual_clock.h>
#include <win/dialog.h>
#include <win/message.h>
#include <win/user.h>
#include <win/user_qt.h>
#include <win/window.h>
#include <zpage/zpage.h>

#include <QImage>
#include <QWidget>
#include <memory>

#include "dialog_test.h"
#include "imgctl_test.h"
#include "qt_input.h"
#include "thumbnail/sizedialog.h"
#include "thumbnail/thumblayout.h"
#include "user_test.h"

using namespace win;
using namespace imgctl;
using namespace imgtest;

namespace {

// Drives a thumbnail strip through its dispatch interface and checks it from outside: by the
// pixels of a grab, the events raised and the properties read back. host() has to come first,
// since it creates the control and fills d_; show() then loads a file and pumps the message loop,
// so posted work is done before anything is grabbed. Expected positions come from layout_, the
// fixture's own ThumbLayout, so pixel probes and clicks land right only while it agrees with the
// control. Events pile up in events_ until a test clears them, and tests that care about the time
// between clicks move clock_ themselves.
class ThumbnailControl : public HostedControlTest {
  protected:
    // The strip at width x height, 85 x 110 thumbnails, rows or columns.
    void host(int width, int height, bool columns) {
        // A failed ASSERT in this helper returns from host() alone; the test that called it
        // carries on with its next line.
        ASSERT_EQ(site_.Create(kImgThumbnailName, form_, RECT{0, 0, width, height}), S_OK);
        d_ = site_.dispatch();
        ASSERT_EQ(put(d_, kThumbWidth, i4(85)).hr, S_OK);
        ASSERT_EQ(put(d_, kThumbHeight, i4(110)).hr, S_OK);
        ASSERT_EQ(put(d_, kThumbLayout, i4(columns ? 1 : 0)).hr, S_OK);
        // Only the direction is copied into layout_. box() works with the thumbnail sizes a fresh
        // ThumbLayout starts with, and these have to match the 85 x 110 set above.
        layout_.columns = columns;
    }
    // The answer is that of the property put alone. Thumbnails are made later by posted messages,
    // so without the pump a grab would find boxes not yet drawn.
    Answer show(const std::string& file) {
        Answer a = put(d_, kThumbImage, text(file));
        usertest::pump();
        return a;
    }
    HWND window() { return site_.window(); }
    QImage shown() { return WindowWidget(window())->grab().toImage(); }
    RECT clientRect() {
        RECT c;
        GetClientRect(window(), &c);
        return c;
    }
    // Worked out afresh on each call, because the client area decides how many cells fit and a
    // test may host the strip at another size.
    int perLine() {
        const RECT c = clientRect();
        return layout_.perLine(c.right, c.bottom);
    }
    // Thumbnails are numbered from 1 as in the control's own methods, while cell() counts from 0.
    // The scroll offset is in pixels and moves the result into client coordinates.
    RECT box(int n, int scroll = 0) { return layout_.box(layout_.cell(n - 1, perLine(), scroll)); }
    QPoint centre(int n, int scroll = 0) {
        const RECT b = box(n, scroll);
        return QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    // Dark means an average channel below 128: (127, 127, 127) adds up to 381 and counts, (128,
    // 128, 128) gives 384 and does not.
    static bool dark(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 3 * 128; }
    // The right and bottom edges are exclusive, as usual for a RECT. There is no clipping, so the
    // rectangle has to lie inside the image.
    static int darkIn(const QImage& image, const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += dark(image.pixel(x, y));
        return n;
    }
    // A thumbnail is shown where its frame is: the line just left of the box.
    static bool framed(const QImage& image, const RECT& b) {
        // The right frame line is read at x = b.right, one past the box, so that column must exist
        // too. A box that runs off the grab therefore counts as not framed, which the tests use
        // for thumbnails out of view.
        if (b.right + 1 > image.width() || b.bottom > image.height()) return false;
        return dark(image.pixel(b.left - 1, (b.top + b.bottom) / 2)) &&
               dark(image.pixel(b.right, (b.top + b.bottom) / 2));
    }
    // Reads a single pixel in the padding left of the box, at half height, and wants the exact
    // colour: blue 128 with no red or green. Any blending of the highlight would make this false.
    static bool ringed(const QImage& image, const RECT& b) {
        const QRgb p = image.pixel(b.left - kThumbPad + 1, (b.top + b.bottom) / 2);
        return qBlue(p) == 0x80 && qRed(p) == 0 && qGreen(p) == 0;
    }
    // Press and release both go in before the pump, so events are complete when this returns and
    // can be checked at once.
    void clickAt(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        usertest::mousePress(window(), p, button);
        usertest::mouseRelease(window(), p, button);
        usertest::pump();
    }
    std::string fiveTiff() {
        const std::string p = path("five.tif");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The 1700 x 2200 pages have the proportions of an 85 x 110 box, 20 to 1
        // both ways.
        EXPECT_EQ(writeTaggedFile(p, ZP_FILE_TIFF_LOSSLESS, 5, 1700, 2200, 200, 0), 0);
        return p;
    }

    IDispatch* d_ = nullptr;
    ThumbLayout layout_;
};

// The sum is 174. It is written in plain numbers, so changing the kThumb constants does not change
// this height.
constexpr int kRowStrip = 6 + 136 + 6 + 16 + 10;  // 103(1, True) + 10 for 85 x 110 in rows

TEST_F(ThumbnailControl, ShowsEveryPageFramedWithMoreInkForMoreBars) {
    host(600, kRowStrip, false);
    ASSERT_EQ(show(fiveTiff()).hr, S_OK);
    const QImage image = shown();
    // Setting this variable to a file name keeps the grab for a look by eye; it has no effect on
    // the checks.
    if (getenv("IMGCTL_SAVE_GRAB")) image.save(getenv("IMGCTL_SAVE_GRAB"));
    // Starting at -1 lets page 1 pass with any amount of ink. From page 2 on each count must beat
    // the one before, which also catches pages shown out of order.
    int previous = -1;
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(framed(image, box(n)));
        const int ink = darkIn(image, box(n));
        EXPECT_GT(ink, previous);
        previous = ink;
    }
    EXPECT_FALSE(framed(image, box(6)));
}

TEST_F(ThumbnailControl, MouseInputRaisesClickDoubleClickAndButtonEvents) {
    host(600, kRowStrip, false);
    ASSERT_EQ(show(fiveTiff()).hr, S_OK);
    // Loading a file already makes 1 the last clicked thumbnail, before any mouse input.
    EXPECT_EQ(get(d_, kThumbLastClicked).asLong(), 1);
    clickAt(centre(3));
    // A left click raises mouse events as well as the click, so the test looks at the first and
    // the last event and leaves the number between them open.
    ASSERT_GE(events_.size(), 2u);
    EXPECT_EQ(events_[0].id, kThumbEventMouse);
    EXPECT_EQ(events_[0].args[0], 1);
    EXPECT_EQ(events_.back().id, kThumbEventClick);
    EXPECT_EQ(events_.back().args, std::vector<LONG>{3});
    EXPECT_EQ(get(d_, kThumbLastClicked).asLong(), 3);

    events_.clear();
    // Two seconds keep the next click from pairing with the earlier one on the same thumbnail. The
    // click after it follows by 100 ms and must make exactly one double click.
    clock_->advance(2000);
    clickAt(centre(3));
    clock_->advance(100);
    clickAt(centre(3));
    int doubled = 0;
    for (const Event& e : events_) {
        if (e.id == kThumbEventDblClick) {
            ++doubled;
            EXPECT_EQ(e.args, std::vector<LONG>{3});
        }
    }
    EXPECT_EQ(doubled, 1);

    events_.clear();
    clock_->advance(2000);
    clickAt(centre(2), Qt::RightButton);
    // Exactly one event: the right button reports the mouse event with button 2 and the client
    // position, but raises no click.
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].id, kThumbEventMouse);
    EXPECT_EQ(events_[0].args[0], 2);
    EXPECT_EQ(events_[0].args[2], centre(2).x());
    EXPECT_EQ(events_[0].args[3], centre(2).y());

    events_.clear();
    clock_->advance(2000);
    // Aims at the gap between the first two cells, at a height inside the row. Such a click
    // reports thumbnail 0, yet the last clicked number stays 3 from the earlier clicks.
    const RECT first = layout_.cell(0, perLine(), 0);
    clickAt(QPoint(first.right + kThumbGap / 2, centre(1).y()));
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().id, kThumbEventClick);
    EXPECT_EQ(events_.back().args, std::vector<LONG>{0});
    EXPECT_EQ(get(d_, kThumbLastClicked).asLong(), 3);
}

TEST_F(ThumbnailControl, SelectionHighlightsOnlyTheChosenThumbnails) {
    host(600, kRowStrip, false);
    ASSERT_EQ(show(fiveTiff()).hr, S_OK);
    ASSERT_EQ(put(d_, kThumbSelected, boolean(true), {i4(3)}).hr, S_OK);
    usertest::pump();
    QImage image = shown();
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(ringed(image, box(n)), n == 3) << n;
    EXPECT_TRUE(get(d_, kThumbSelected, {i4(3)}).asBool());
    EXPECT_FALSE(get(d_, kThumbSelected, {i4(2)}).asBool());
    ASSERT_EQ(call(d_, kThumbDeselectAll).hr, S_OK);
    usertest::pump();
    image = shown();
    for (int n = 1; n <= 5; ++n) EXPECT_FALSE(ringed(image, box(n))) << n;
    // With five pages, index 6 is out of range and raises an exception instead of being ignored.
    EXPECT_EQ(put(d_, kThumbSelected, boolean(true), {i4(6)}).hr, DISP_E_EXCEPTION);
}

TEST_F(ThumbnailControl, ScrollsAThumbnailIntoView) {
    // A strip that shows three in rows.
    host(kThumbGap + 3 * (85 + 2 * kThumbPad + kThumbGap) + 4, kRowStrip, false);
    ASSERT_EQ(show(fiveTiff()).hr, S_OK);
    const RECT c = clientRect();
    EXPECT_TRUE(framed(shown(), box(3)));
    // Only 4 pixels remain after the third cell, so the fourth box runs past the grab and framed()
    // refuses it.
    EXPECT_FALSE(framed(shown(), box(4)));
    ASSERT_EQ(call(d_, kThumbScrollTo, {i4(5), i4(1)}).hr, S_OK);
    usertest::pump();
    // Scrolled to the end: the fifth is the last one in view, whole.
    const int scroll = layout_.contentLength(5, 1) - c.right;
    // The offset is the content length less the visible width, the furthest the strip can scroll.
    // Passing it to box() gives the place where the fifth thumbnail now stands.
    const RECT fifth = box(5, scroll);
    EXPECT_GE(fifth.left, 0);
    EXPECT_LE(fifth.right, c.right);
    EXPECT_TRUE(framed(shown(), fifth));
    // Clicking at the scrolled place checks that hit testing allows for the scroll offset as
    // drawing does; otherwise the click would report a lower number than 5.
    clickAt(centre(5, scroll));
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().args, std::vector<LONG>{5});
}

TEST_F(ThumbnailControl, ExtentIsCellsAcrossPlusTheScrollBar) {
    host(300, 400, true);
    // The tests compare differences between two extents, so fixed margins cancel out and just the
    // step per cell or the bar remains.
    auto extent = [&](LONG count, bool bar) {
        return call(d_, kThumbExtent, {i4(count), boolean(bar)}).asLong();
    };
    EXPECT_EQ(extent(2, true) - extent(1, true), 85 + 2 * kThumbPad + kThumbGap);
    EXPECT_EQ(extent(1, true) - extent(1, false), GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(extent(3, true) - extent(1, true), 2 * (85 + 2 * kThumbPad + kThumbGap));
    ASSERT_EQ(put(d_, kThumbWidth, i4(100)).hr, S_OK);
    // A new width takes effect at once: the step grows by 15, from 85 to 100 plus the same padding
    // and gap.
    EXPECT_EQ(extent(2, true) - extent(1, true), 100 + 2 * kThumbPad + kThumbGap);
    // In rows the extent is measured down the strip, so the step now follows the height and
    // includes the label under each thumbnail.
    ASSERT_EQ(put(d_, kThumbLayout, i4(0)).hr, S_OK);
    EXPECT_EQ(extent(2, false) - extent(1, false), 110 + 2 * kThumbPad + kThumbLabel + kThumbGap);
    ASSERT_EQ(put(d_, kThumbHeight, i4(120)).hr, S_OK);
    EXPECT_EQ(extent(2, false) - extent(1, false), 120 + 2 * kThumbPad + kThumbLabel + kThumbGap);
}

TEST_F(ThumbnailControl, ShowsEveryTypeOfMultiPageFile) {
    const std::string dcx = path("three.dcx"), zwf = path("three.zwf"), bmp = path("one.bmp");
    ASSERT_EQ(writeTaggedFile(dcx, ZP_FILE_DCX, 3, 340, 440, 100, 0), 0);
    ASSERT_EQ(writeTaggedFile(bmp, ZP_FILE_BMP, 1, 340, 440, 100, 0), 0);
    // ZWF pages of two segments: a base and a picture cut out of it.
    int32_t file = 0;
    ASSERT_EQ(ZP_OpenFile(zwf.c_str(), &file, 0, ZP_FILE_ZWF, 100), 0);
    for (int k = 1; k <= 3; ++k) {
        const int32_t page = makeTaggedPage(340, 440, 100, k, k);
        ZP_RECTLIST_S list{1, {RECT{100, 200, 240, 300}}};
        ASSERT_EQ(ZP_Segment(page, &list, 100, 100, 100, 100, nullptr), 0);
        int32_t segments = 0;
        ZP_GetNumberOfSegments(page, &segments);
        // Guards the setup: if the page had not been split in two, the ZWF case would pass without
        // testing segmented pages.
        ASSERT_EQ(segments, 2);
        ASSERT_EQ(ZP_FileAppendPage(file, page), 0);
        // The page handle still belongs to the test after the append, so each one is deleted here.
        ZP_DeletePage(page);
    }
    ASSERT_EQ(ZP_CloseFile(file), 0);
    host(600, kRowStrip, false);
    struct Case {
        std::string file;
        int thumbs;
    } cases[] = {{dcx, 3}, {zwf, 3}, {bmp, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(show(c.file).hr, S_OK);
        const QImage image = shown();
        for (int n = 1; n <= c.thumbs; ++n) {
            EXPECT_TRUE(framed(image, box(n))) << n;
            EXPECT_GT(darkIn(image, box(n)), 0) << n;
        }
        // The files are shown one after another in the same control. Going from three pages to
        // one, box 2 must lose its frame, so this also catches thumbnails left over from the
        // previous file.
        EXPECT_FALSE(framed(image, box(c.thumbs + 1)));
    }
    ASSERT_EQ(show("").hr, S_OK);
    EXPECT_FALSE(framed(shown(), box(1)));
    EXPECT_EQ(get(d_, kThumbImage).asText(), "");
}

TEST_F(ThumbnailControl, MakesOneThumbnailPerTurnAndKeepsItUntilAskedAgain) {
    host(600, kRowStrip, false);
    const std::string p = path("forty.tif");
    ASSERT_EQ(writeTaggedFile(p, ZP_FILE_TIFF_LOSSLESS, 40, 340, 440, 100, 0), 0);
    // Uses put() directly, since show() would pump the loop and make more than the first
    // thumbnail.
    ASSERT_EQ(put(d_, kThumbImage, text(p)).hr, S_OK);
    // One posted turn: the first thumbnail only.
    MSG m;
    int turns = 0;
    // The count is tested before PeekMessage, so once the first make message has been dispatched
    // no further message is taken from the queue. The ones behind it wait for the pump below.
    while (turns == 0 && PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
        if (m.message == kThumbMakeMessage && m.hwnd == window()) ++turns;
        DispatchMessageA(&m);
    }
    ASSERT_EQ(turns, 1);
    // UpdateWindow paints straight away without running the queue, so box 1 can be seen while box
    // 2 is still waiting.
    UpdateWindow(window());
    QImage image = shown();
    EXPECT_GT(darkIn(image, box(1)), 0);
    EXPECT_EQ(darkIn(image, box(2)), 0);
    usertest::pump();
    image = shown();
    const int before1 = darkIn(image, box(1)), before2 = darkIn(image, box(2));
    EXPECT_GT(before2, 0);
    // The file changes under the strip: page 1 and 2 get more bars. Only
    // what 109 asks for is made again.
    int32_t file = 0;
    ASSERT_EQ(ZP_OpenFile(p.c_str(), &file, 0, ZP_FILE_TIFF_LOSSLESS, 100), 0);
    for (int k = 1; k <= 40; ++k) {
        // Every page gets eight bars more than its number, so page 2 now carries 10 and a remade
        // thumbnail can be told by its ink.
        const int32_t page = makeTaggedPage(340, 440, 100, k, k + 8);
        ASSERT_EQ(ZP_FileAppendPage(file, page), 0);
        ZP_DeletePage(page);
    }
    ASSERT_EQ(ZP_CloseFile(file), 0);
    // A repaint alone must not read the file again: box 2 keeps exactly the ink it had.
    InvalidateRect(window(), nullptr, FALSE);
    usertest::pump();
    image = shown();
    EXPECT_EQ(darkIn(image, box(2)), before2);
    // With arguments 1 and 2 just thumbnail 2 is made again. Box 1 keeps its old count although
    // its page in the file has changed as well.
    ASSERT_EQ(call(d_, kThumbRefresh, {i4(1), i4(2)}).hr, S_OK);
    usertest::pump();
    image = shown();
    EXPECT_EQ(darkIn(image, box(1)), before1);
    EXPECT_GT(darkIn(image, box(2)), before2);
}

TEST_F(ThumbnailControl, HostileFilesRaiseAndLeaveTheStripEmpty) {
    host(600, kRowStrip, false);
    const std::string tif = fiveTiff();
    std::vector<uint8_t> bytes = fileBytes(tif);
    bytes.resize(bytes.size() / 2);
    writeBytes(path("cut.tif"), bytes);
    std::vector<uint8_t> noise(5000);
    // The noise comes from a formula, so each run gets the same bytes: i = 1 gives 7919 >> 3 =
    // 989, stored as 221.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 7919u) >> 3);
    writeBytes(path("noise.dcx"), noise);
    std::vector<uint8_t> awd = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    awd.resize(2048, 0);
    writeBytes(path("fax.awd"), awd);
    for (const std::string& f : {path("cut.tif"), path("noise.dcx"), path("fax.awd")}) {
        SCOPED_TRACE(f);
        const Answer a = show(f);
        if (a.hr == S_OK) {
            // A cut file may still open; its pages then fail one by one
            // and show as empty boxes.
            EXPECT_EQ(f, path("cut.tif"));
            continue;
        }
        EXPECT_EQ(a.hr, DISP_E_EXCEPTION);
        // The error text has to name the file that failed, so a caller can tell the user which one
        // it was.
        EXPECT_NE(a.description.find(f), std::string::npos);
        if (f == path("fax.awd")) {
            EXPECT_NE(a.description.find("not supported"), std::string::npos);
        }
    }
    ASSERT_EQ(show("").hr, S_OK);
    ASSERT_EQ(show(path("fax.awd")).hr, DISP_E_EXCEPTION);
    EXPECT_EQ(get(d_, kThumbImage).asText(), "");
    EXPECT_FALSE(framed(shown(), box(1)));
}

// The size dialog, answered by real input while its loop runs.
TEST_F(ThumbnailControl, TheSizeDialogSetsTheSizesWhenAccepted) {
    host(300, 400, true);
    const std::string tif = fiveTiff();
    ASSERT_EQ(show(tif).hr, S_OK);
    // Finds the dialog as the active window with the right caption, and gives a null handle when
    // something else is active. The zeroed buffer keeps the comparison valid if no caption is
    // read.
    auto dialog = [] {
        HWND active = GetActiveWindow();
        char caption[64] = {};
        GetWindowTextA(active, caption, sizeof caption);
        return std::string(caption) == kSizeDialogCaption ? active : HWND();
    };
    auto press = [](HWND item) {
        RECT r;
        GetClientRect(item, &r);
        usertest::click(item, QPoint(r.right / 2, r.bottom / 2));
    };
    // Dark and white pixels of the dialog's sample area.
    auto sampleOf = [](HWND d, int* ink, int* white) {
        // A failure here leaves the lambda only. The counts then keep the -1 they started with,
        // and the comparisons after the dialog fail too.
        ASSERT_TRUE(d);
        UpdateWindow(d);
        const QImage image = usertest::grab(d);
        RECT area;
        // GetWindowRect answers in screen coordinates, while the grab starts at the dialog's
        // client corner. The corner is converted and the width and height are added back to it.
        GetWindowRect(GetDlgItem(d, kSizeSample), &area);
        POINT corner{area.left, area.top};
        ScreenToClient(d, &corner);
        const RECT r{corner.x, corner.y, corner.x + area.right - area.left,
                     corner.y + area.bottom - area.top};
        *ink = darkIn(image, r);
        *white = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                *white += image.pixel(x, y) == qRgb(255, 255, 255);
    };
    auto retype = [&](int id, const char* value) {
        HWND d = dialog();
        ASSERT_TRUE(d);
        HWND edit = GetDlgItem(d, id);
        // The click gives the edit the focus but may put the caret mid-text, so End comes before
        // the Backspaces. Four of them clear up to four digits; extra ones do nothing in an empty
        // edit.
        press(edit);
        usertest::tap(edit, Qt::Key_End);
        for (int i = 0; i < 4; ++i) usertest::tap(edit, Qt::Key_Backspace);
        usertest::typeText(edit, value);
    };
    {
        HWND seen = HWND();
        int inkBefore = -1, whiteBefore = -1, inkAfter = -1, whiteAfter = -1;
        // The call that opens the dialog does not return until it closes, so the input is queued
        // up front and runs step by step inside the dialog's loop. The variables captured by
        // reference are declared before the script and so outlive it.
        usertest::Script script({[&] {
                                     seen = dialog();
                                     sampleOf(seen, &inkBefore, &whiteBefore);
                                     retype(kSizeWidthEdit, "120");
                                 },
                                 [&] { retype(kSizeHeightEdit, "150"); },
                                 [&] {
                                     HWND d = dialog();
                                     ASSERT_TRUE(d);
                                     sampleOf(d, &inkAfter, &whiteAfter);
                                     // Enter presses the default button, OK.
                                     // (keys the dialog's own loop takes)
                                     usertest::keyPress(d, Qt::Key_Return);
                                     usertest::keyRelease(d, Qt::Key_Return);
                                 },
                                 [] {},
                                 [&] {
                                     // Last resort: a dialog still open after the empty step would
                                     // keep the call below from ever returning. The failure is
                                     // recorded and the dialog ended by force.
                                     if (IsWindow(seen) && IsWindowVisible(seen)) {
                                         ADD_FAILURE() << "OK left the dialog open";
                                         EndDialog(seen, IDCANCEL);
                                     }
                                 }});
        const Answer a = call(d_, kThumbSizeDialog, {text(tif), i4(2)});
        ASSERT_EQ(a.hr, S_OK);
        EXPECT_TRUE(a.asBool());
        // The sample is page 2 in its box, drawn again at the new size.
        EXPECT_GT(inkBefore, 0);
        // The box grows from 85 x 110 = 9350 to 120 x 150 = 18000 pixels, so both ink and white
        // must rise. A step that never ran leaves -1 and fails here.
        EXPECT_GT(inkAfter, inkBefore);
        EXPECT_GT(whiteAfter, whiteBefore);
    }
    EXPECT_EQ(get(d_, kThumbWidth).asLong(), 120);
    EXPECT_EQ(get(d_, kThumbHeight).asLong(), 150);
    {
        HWND seen = HWND();
        usertest::Script script({[&] {
                                     seen = dialog();
                                     ASSERT_TRUE(seen);
                                     usertest::keyPress(seen, Qt::Key_Escape);
                                     usertest::keyRelease(seen, Qt::Key_Escape);
                                 },
                                 [] {},
                                 [&] {
                                     if (IsWindow(seen) && IsWindowVisible(seen)) {
                                         ADD_FAILURE() << "Cancel left the dialog open";
                                         EndDialog(seen, IDCANCEL);
                                     }
                                 }});
        // Escape is no error: the call still succeeds and answers False. It is also made without a
        // file or page, so both arguments are optional.
        const Answer a = call(d_, kThumbSizeDialog);
        ASSERT_EQ(a.hr, S_OK);
        EXPECT_FALSE(a.asBool());
    }
    // The width accepted in the first dialog survives the cancelled one.
    EXPECT_EQ(get(d_, kThumbWidth).asLong(), 120);
}

}  // namespace
