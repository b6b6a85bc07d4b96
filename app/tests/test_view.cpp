// The page view of wrapper pages: the zoom that RenderPage chooses, how it
// draws (read through the render spy), the bars, the view tools and the
// layout of the page and thumbnail views.
#include <forms/controlarray.h>
#include <forms/error.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <forms/twips.h>
#include <pagewrap/korvanta.h>
#include <win/input.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cmath>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "frmMKP.h"
#include "later_calls.h"
#include "qt_input.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/view.h"
#include "workspace/zoom.h"
#include "workspace_test.h"

namespace qvimagetest {
namespace {

using namespace qvimage;
using win::forms::PictureBox;
using win::forms::Variant;

// Opens small documents made on the spot, sets zoom, fit mode, tool or bars, and checks what the
// page view does with them. For wrapper pages the result is read from the document's record, from
// the position of the picture box and from the list that the render spy fills. For TIF and DSQ
// documents a hook on the control calls shows what reaches the hosted control. A wrapper test
// usually calls openPage first, which sets the slot the short accessors use, then view for the
// size of the area, and only then render or fit.
class ViewTest : public WorkspaceTest {
  protected:
    ViewTest() {
        frmImaging.Show();
        win::forms::DoEvents();
        SetRenderSpy([this](const RenderCall& c) { renders.push_back(c); });
    }
    ~ViewTest() override {
        // The spy holds this fixture, and a hook may hold it or a test's locals, so neither may
        // outlive the test.
        SetRenderSpy(nullptr);
        SetControlCallHook(nullptr);
        // A press confines the cursor and sets MouseTracking; a test that stops before its release
        // would hand both on to the next one.
        win::ClipCursor(nullptr);
        MouseTracking = 0;
    }

    // A ZWF file of one blank page of that size, opened; its slot.
    int openPage(int width, int height, int dpi = 200, const char* name = "page.zwf") {
        const std::string p = path(name);
        int32_t file = 0, page = 0;
        EXPECT_EQ(OpenZPFile(p.c_str(), &file, 0, 0, 0), 0);
        EXPECT_EQ(CreateEmptyPage(&page, width, height, dpi, dpi), 0);
        EXPECT_EQ(FileAppendPage(file, page), 0);
        // The page has been appended to the file by now, so the handle made here is given back
        // before the file is closed and opened through the program.
        DeletePage(&page);
        EXPECT_EQ(CloseZPFile(file), 0);
        open(p);
        // doc(), box() and the bars all use this slot. A test that calls open() itself leaves it
        // at 0 and has to use CurrentDocument or CurrentRecord().
        slot = CurrentDocument;
        EXPECT_GT(slot, 0);
        return slot;
    }
    // The edit area's inner size in pixels.
    void view(int width, int height) {
        // Without a border the inner size equals the outer one, so 500 pixels are exactly 7500
        // twips.
        frmImaging.EditContainer->SetBorderStyle(0);
        frmImaging.EditContainer->Move(0, 900, width * 15.f, height * 15.f);
    }
    DocumentRecord& doc() { return DocumentTable[size_t(slot)]; }
    PictureBox& box() { return (*frmImaging.picEdit)(slot); }
    win::forms::HScrollBar& hbar() { return (*frmImaging.picHScroll)(slot); }
    win::forms::VScrollBar& vbar() { return (*frmImaging.picVScroll)(slot); }
    // A positive zoom is a percentage, 0 asks for the zoom of the fit mode and -1 draws again at
    // the zoom in force.
    int16_t render(float zoom) {
        int16_t toSelection = 0;
        return RenderPage(int16_t(slot), zoom, toSelection);
    }
    // Fits again from zoom 0 by the mode.
    void fit(int mode) {
        doc().Zoom = 0;
        doc().FitMode = int16_t(mode);
        // Emptied here so that the list afterwards holds just the draws of this fit.
        renders.clear();
        render(0);
    }
    int screenWidthPixels() const {
        // The screen's width is kept in twips, 15 to a pixel.
        return win::forms::RoundHalfEven(win::forms::Screen.Width() / 15);
    }
    void pump() { win::forms::DoEvents(); }
    QImage grab() { return box().Widget()->grab().toImage(); }
    // A press far in time from the one before (no double click).
    void press(int x, int y) {
        clock_.advance(2000);
        usertest::mousePress(box().hWnd(), QPoint(x, y));
        pump();
    }
    void moveTo(int x, int y) {
        usertest::mouseMove(box().hWnd(), QPoint(x, y));
        pump();
    }
    void release(int x, int y) {
        usertest::mouseRelease(box().hWnd(), QPoint(x, y));
        pump();
    }

    // From here on the methods called on ImgEdit(s) are kept as
    // "id(arg,arg)" in `methods`, and every call reaches the control.
    void spyImgEdit(int s) {
        SetControlCallHook([this, s](const win::forms::HostedControl& c, win::DISPID id, int kind,
                                     std::span<const Variant> args) {
            // Property reads and writes are passed on but not kept; a test that cares about a
            // property has to read it back.
            if (c.Name() == "ImgEdit" && c.Index() == s && kind == win::forms::vbMethod) {
                std::string text;
                for (const Variant& a : args) text += (text.empty() ? "" : ",") + a.ToString();
                methods.push_back(std::to_string(id) + "(" + text + ")");
            }
            if (!c.Object()) return Variant();
            return win::forms::CallByDispId(c.Object(), id, kind, args);
        });
    }
    // Goes through the same hook as the program's own calls, so a method called from here also
    // lands in `methods`.
    Variant imgEdit(int s, win::DISPID id, int kind, std::initializer_list<Variant> args = {}) {
        return CallControl((*frmImaging.ImgEdit)(s), id, kind, args);
    }

    int slot = 0;
    std::vector<RenderCall> renders;
    std::vector<std::string> methods;
};

// ---- RenderPage: the zoom

TEST_F(ViewTest, FitWidthTruncatesTheZoomAndShowsNoBar) {
    openPage(1700, 2200);
    view(500, 700);
    fit(1);
    // 500 / 1700 is 29.41 percent, cut to 29.4. The page then measures 499.8 by 646.8 pixels,
    // rounded to 500 by 647, and 647 fits into the 700 of the view.
    EXPECT_FLOAT_EQ(doc().Zoom, 29.4f);
    EXPECT_EQ(doc().ScaledWidth, 500);
    EXPECT_EQ(doc().ScaledHeight, 647);
    EXPECT_FALSE(hbar().Visible());
    EXPECT_FALSE(vbar().Visible());
    ASSERT_EQ(renders.size(), 1u);

    // The zoom in force again: nothing is moved, sized or drawn.
    const float left = box().Left(), width = box().Width();
    renders.clear();
    render(29.4f);
    EXPECT_TRUE(renders.empty());
    EXPECT_EQ(box().Left(), left);
    EXPECT_EQ(box().Width(), width);
    // -1 draws again at the same zoom.
    render(-1);
    EXPECT_EQ(renders.size(), 1u);
    EXPECT_FLOAT_EQ(doc().Zoom, 29.4f);
}

TEST_F(ViewTest, FitWidthOfATallPageLeavesRoomForTheVerticalBar) {
    openPage(1000, 3000);
    view(500, 700);
    fit(1);
    const double vbarW = vbar().Width() / 15.0;
    // Across the full 500 pixels the page would be 1500 high, so the vertical bar is needed and
    // its width is taken off first. With a bar of 17 pixels, 483 of 1000 pixels give 48.3 percent;
    // the zoom is cut to tenths.
    EXPECT_FLOAT_EQ(doc().Zoom, float(std::trunc((500 - vbarW) / 1000 * 1000) / 10));
    EXPECT_TRUE(vbar().Visible());
    EXPECT_FALSE(hbar().Visible());
}

TEST_F(ViewTest, FitModesWithoutAFittedZoom) {
    openPage(400, 300);
    view(500, 700);
    // Fit mode 4 takes its zoom from level 0, the custom one, whatever the size of the view.
    Settings.ZoomLevels[0] = 150;
    fit(4);
    EXPECT_FLOAT_EQ(doc().Zoom, 150);
    EXPECT_EQ(renders.size(), 1u);
    renders.clear();
    render(0);  // the custom zoom already in force
    EXPECT_TRUE(renders.empty());

    // A page loaded with zoom 0 in modes 3 and 5 is shown at its own
    // pixels, not at no size.
    for (int mode : {3, 5}) {
        fit(mode);
        EXPECT_FLOAT_EQ(doc().Zoom, 100) << mode;
        EXPECT_EQ(doc().ScaledWidth, 400) << mode;
        EXPECT_EQ(renders.size(), 1u) << mode;
    }
    // Mode 5 with a zoom in force keeps it and draws nothing.
    doc().Zoom = 75;
    // The fit mode is still 5 from the last pass of the loop.
    renders.clear();
    render(0);
    EXPECT_FLOAT_EQ(doc().Zoom, 75);
    EXPECT_TRUE(renders.empty());
}

// ---- RenderPage: persistent picture or parts

TEST_F(ViewTest, APageWiderThanTheScreenIsDrawnInParts) {
    const int screen = screenWidthPixels();
    // One pixel wider than the screen is the smallest page drawn in parts; the next test takes the
    // largest one of the other kind.
    openPage(screen + 1, 300);
    view(500, 400);
    doc().FitMode = 5;
    renders.clear();
    render(100);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(doc().PageFitsView, 0);
    EXPECT_EQ(renders[0].flags, kRenderVisible);
    // The box lies to the left of the area by what is scrolled away, so that distance is where the
    // visible part of the page begins. Only the 500 pixels in view are drawn.
    const int left = win::forms::RoundHalfEven(std::fabs(box().Left()) / 15);
    EXPECT_EQ(renders[0].clip.left, left);
    EXPECT_EQ(renders[0].clip.right, left + 500);
    EXPECT_EQ(renders[0].width, screen + 1);
    // At 100 percent the control's physical and virtual widths both equal the page's.
    EXPECT_EQ(mkpGet(slot, kMkpPhysicalWidth).ToLong(), screen + 1);
    EXPECT_EQ(mkpGet(slot, kMkpVirtualWidth).ToLong(), screen + 1);

    // Scrolling exposes a strip that is repainted with flags 35 on its
    // update rectangle.
    renders.clear();
    hbar().SetValue(hbar().Value() + 1);
    pump();
    ASSERT_FALSE(renders.empty());
    // Scrolling may expose the strip in more than one update, so each draw is checked and not
    // their number.
    for (const RenderCall& c : renders) EXPECT_EQ(c.flags, kRenderRepaint);
}

TEST_F(ViewTest, APageNarrowerThanTheScreenIsDrawnWhole) {
    const int screen = screenWidthPixels();
    openPage(screen - 1, 300);
    view(500, 400);
    doc().FitMode = 5;
    renders.clear();
    render(100);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(doc().PageFitsView, 1);
    // The whole page is drawn although the view shows only 500 pixels of it, which is why
    // scrolling needs no further draw.
    EXPECT_EQ(renders[0].flags, kRenderWhole);
    EXPECT_EQ(renders[0].clip.left, 0);
    EXPECT_EQ(renders[0].clip.top, 0);
    EXPECT_EQ(renders[0].clip.right, screen - 1);
    EXPECT_EQ(renders[0].clip.bottom, 300);
    // Scrolling only moves the box.
    renders.clear();
    hbar().SetValue(3);
    pump();
    EXPECT_TRUE(renders.empty());
    // One step of the bar is 4 pixels, so value 3 moves the box by 12 pixels or 180 twips.
    EXPECT_EQ(box().Left(), -3 * 4 * 15.f);
}

TEST_F(ViewTest, TheLayerIsShownAgainAfterAPartialDraw) {
    openPage(screenWidthPixels() + 50, 300);
    view(500, 400);
    // The layer matters only while the annotation tools are shown. The flag is global and is set
    // back after the draw.
    AnnotationToolsVisible = -1;
    std::vector<long> layerShows;
    SetControlCallHook([&](const win::forms::HostedControl& c, win::DISPID id, int kind,
                           std::span<const Variant> args) {
        // Picks out the writes to the layer property of controls on frmMKP; every call is still
        // passed on, so the draw itself runs as usual.
        if (id == kMkpLayerShow && kind == win::forms::vbLet && c.Parent().Name() == "frmMKP")
            layerShows.push_back(args[0].ToLong());
        if (!c.Object()) return Variant();
        return win::forms::CallByDispId(c.Object(), id, kind, args);
    });
    doc().FitMode = 5;
    render(100);
    AnnotationToolsVisible = 0;
    EXPECT_EQ(layerShows, std::vector<long>{1});
}

TEST_F(ViewTest, AFailingControlCallIsReportedAsRenderPage) {
    openPage(400, 300);
    view(500, 400);
    // One property raises an error, and all other calls return an empty value without reaching a
    // control.
    SetControlCallHook([](const win::forms::HostedControl&, win::DISPID id, int,
                          std::span<const Variant>) -> Variant {
        if (id == kMkpPhysicalWidth) win::forms::RaiseError(5, "Invalid procedure call");
        return Variant();
    });
    // A pointer other than the default, so the check after the failure shows that the earlier
    // pointer was put back and not just reset.
    win::forms::Screen.SetMousePointer(win::forms::vbArrow);
    doc().FitMode = 5;
    // The error does not leave RenderPage: it is shown in a message box and the result is 1.
    EXPECT_EQ(render(50), 1);
    EXPECT_EQ(boxText(0), "(5) - Invalid procedure call");
    EXPECT_EQ(boxTitle(0), "Render Page");
    EXPECT_EQ(win::forms::Screen.MousePointer(), win::forms::vbArrow);
    win::forms::Screen.SetMousePointer(win::forms::vbDefault);
}

// ---- The bars

TEST_F(ViewTest, APageTenPixelsWiderThanTheView) {
    openPage(510, 300);
    view(500, 700);
    doc().FitMode = 5;
    render(100);
    EXPECT_TRUE(hbar().Visible());
    EXPECT_FALSE(vbar().Visible());
    EXPECT_EQ(hbar().Max(), 4);  // round(10 / 4 + 1), 3.5 to the even 4
    // Value 4 stands for 16 pixels, but only 10 are hidden. The box therefore stops where its
    // right edge meets that of the area.
    hbar().SetValue(4);
    EXPECT_EQ(box().Left() + box().Width(), frmImaging.EditContainer->ScaleWidth());
}

TEST_F(ViewTest, BothBarsOrNone) {
    openPage(100, 100);
    view(500, 700);
    const int vbarW = int(vbar().Width() / 15), hbarH = int(hbar().Height() / 15);
    // Fits in width only without the vertical bar, taller than the view.
    DeletePage(&doc().PageHandle);
    // The page is exchanged beneath the open document. With a bar of 17 pixels it is 492 wide: it
    // fits the 500 of the view, but not the 483 left beside the vertical bar that its height of
    // 900 calls for. One bar thus brings the other.
    CreateEmptyPage(&doc().PageHandle, 500 - vbarW / 2, 900, 200, 200);
    // The record keeps its own page information, which has to be read again for the new handle.
    GetPageInfo(doc().PageHandle, &doc().PageInfo);
    // Any zoom other than 100 will do, since asking for the zoom already in force would lay out
    // nothing.
    doc().Zoom = 50;
    render(100);
    EXPECT_TRUE(hbar().Visible());
    EXPECT_TRUE(vbar().Visible());
    EXPECT_TRUE(frmImaging.picCoverCorner->Visible());
    // With the same bar, (492 - 483) / 4 + 1 is 3.25 and gives 3.
    EXPECT_EQ(hbar().Max(), win::forms::RoundHalfEven(
                                (doc().ScaledWidth - (500 - vbar().Width() / 15.0)) / 4 + 1));
    // Both states 2: no bar.
    DeletePage(&doc().PageHandle);
    // Each direction is too large only if the other bar is there, so neither bar may appear.
    CreateEmptyPage(&doc().PageHandle, 500 - vbarW / 2, 700 - hbarH / 2, 200, 200);
    GetPageInfo(doc().PageHandle, &doc().PageInfo);
    // Passes through another zoom, so that the step to 100 lays out the new page.
    render(50);
    render(100);
    EXPECT_FALSE(hbar().Visible());
    EXPECT_FALSE(vbar().Visible());
    EXPECT_FALSE(frmImaging.picCoverCorner->Visible());
}

TEST_F(ViewTest, ATaggedBarMovesNothing) {
    openPage(900, 1200);
    view(500, 700);
    doc().FitMode = 5;
    render(100);
    // The tag is recognised in either spelling and in any of these cases of letters.
    for (const char* tag : {"NO", "NoUpdate", "NOUPDATE"}) {
        const float left = box().Left(), top = box().Top();
        hbar().SetTag(tag);
        vbar().SetTag(tag);
        // The value does change; what the tag stops is the move of the box that normally follows.
        hbar().SetValue(hbar().Value() + 2);
        vbar().SetValue(vbar().Value() + 2);
        EXPECT_EQ(box().Left(), left) << tag;
        EXPECT_EQ(box().Top(), top) << tag;
        hbar().SetTag("");
        vbar().SetTag("");
    }
}

// ---- The tools

TEST_F(ViewTest, ARectangleStartsBeyondTenPixels) {
    openPage(400, 300);
    view(500, 700);
    doc().FitMode = 5;
    render(100);
    // The tool is passed as a variable because SetViewTool may write another one back, as with
    // annotation tools on a GIF.
    int16_t tool = kToolSelect;
    SetViewTool(tool);
    const QImage before = grab();
    press(20, 20);
    EXPECT_TRUE(MouseTracking);
    win::RECT clip{};
    EXPECT_TRUE(win::GetClipCursor(&clip));
    // Exactly 10 pixels in each direction is not yet enough.
    moveTo(30, 30);
    EXPECT_FALSE(doc().HasSelection);
    // 11 pixels across start the rectangle although it is only 5 high: one direction beyond the
    // limit suffices.
    moveTo(31, 25);
    EXPECT_TRUE(doc().HasSelection);
    EXPECT_EQ(doc().SelectionRect.Right, 31);
    release(31, 25);
    EXPECT_FALSE(MouseTracking);
    EXPECT_NE(grab(), before);
    // Drawn twice, the outline leaves every pixel as it was.
    EraseSelection();
    pump();
    EXPECT_EQ(grab(), before);
}

TEST_F(ViewTest, DraggingAPageThatFitsInWidthMovesItOnlyVertically) {
    openPage(400, 700);
    view(500, 300);
    doc().FitMode = 5;
    render(100);
    int16_t tool = kToolDrag;
    SetViewTool(tool);
    ASSERT_TRUE(vbar().Visible());
    press(100, 200);
    // During the drag the box is moved directly and the bar's value only follows. The tag keeps
    // that change of value from moving the box a second time.
    EXPECT_EQ(vbar().Tag(), "NOUPDATE");
    moveTo(160, 100);  // right and up: only up counts
    EXPECT_EQ(box().Left(), 0);
    // The pointer went from 200 up to 100, so the box moves by 100 pixels; at 4 pixels a step that
    // is the bar's value 25.
    EXPECT_EQ(box().Top(), -100 * 15.f);
    EXPECT_EQ(vbar().Value(), 25);
    moveTo(160, 400);  // far down: the top stops at the area's top
    EXPECT_EQ(box().Top(), 0);
    EXPECT_EQ(vbar().Value(), 0);
    release(160, 400);
    EXPECT_EQ(vbar().Tag(), "");
    EXPECT_FALSE(MouseTracking);
    // Far up: the bottom stops at the bar's end.
    for (int i = 0; i < 3; ++i) {
        // Mouse points are relative to the box, which moves with the page. Adding the hidden part
        // keeps each press inside the visible area.
        const int off = int(-box().Top() / 15);  // the area's top in the box
        press(100, off + 250);
        // One pass moves the page by up to 249 pixels. The page is 700 high in a view of 300, so
        // the end is reached before the three passes are over and the last one tests the stop.
        moveTo(100, off + 1);
        // The offset is read again because the move has shifted the box under the pointer.
        release(100, int(-box().Top() / 15) + 1);
    }
    EXPECT_EQ(box().Top() + box().Height(), vbar().Top() + vbar().Height());
    EXPECT_EQ(box().Left(), 0);
}

TEST_F(ViewTest, ZoomToRegionAskedAtTheRelease) {
    openPage(400, 300);
    view(500, 700);
    doc().FitMode = 5;
    render(100);
    int16_t tool = kToolZoomRegion;
    SetViewTool(tool);
    EXPECT_EQ(box().MousePointer(), win::forms::vbCustom);
    // The cursor comes from the window's image list; the check after it makes sure that two empty
    // cursors are not being compared.
    EXPECT_EQ(box().MouseIcon(),
              frmImaging.CursorList->ListImages("ZoomRegion").Picture().Cursor());
    EXPECT_TRUE(box().MouseIcon());
    press(20, 20);
    moveTo(80, 80);
    release(80, 80);
    // The region is 60 pixels wide in a view of 500, yet the zoom goes from 100 to 200 and is not
    // stretched to fill the view.
    EXPECT_EQ(doc().Zoom, 200) << "the zoom doubles";
    EXPECT_EQ(doc().FitMode, 5);
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "200 %");
}

TEST_F(ViewTest, AnAnnotationToolOnAGifOrADsqSelectsTool100) {
    const std::string gif = writeDocument("one.gif", 9);
    open(gif);
    int16_t tool = 5;
    SetViewTool(tool);
    // The variable passed in is changed as well, so the caller learns which tool is really in
    // force.
    EXPECT_EQ(tool, kToolSelect);
    EXPECT_EQ(CurrentRecord().ToolState, kToolSelect);
    EXPECT_TRUE(frmImaging.Menu("mnuSelection").Checked());

    writeBytes("doc.dsq", "DSQTEST 3 600 800");
    open(path("doc.dsq"));
    tool = 7;
    SetViewTool(tool);
    EXPECT_EQ(tool, kToolSelect);
}

TEST_F(ViewTest, DraggingInTheImageEditControlScrollsIt) {
    const std::string tif = writeDocument("two.tif", 1, 2);
    open(tif);
    std::vector<std::string> calls;
    // The calls are noted and answered with an empty value; the control itself does not scroll.
    SetControlCallHook([&](const win::forms::HostedControl& c, win::DISPID id, int,
                           std::span<const Variant> args) {
        if (c.Name() == "ImgEdit") {
            std::string s = std::to_string(id);
            for (const Variant& a : args) s += "," + a.ToString();
            calls.push_back(s);
        }
        return Variant();
    });
    // Puts the state in place that a press would leave, so the handler can be called directly.
    MouseTracking = -1;
    LastMouseX = 300;
    LastMouseY = 300;
    // 150 twips right and 45 up: 10 pixels to the right, 3 up.
    ImgEdit_MouseMove(CurrentDocument, win::forms::vbLeftButton, 0, 450, 255);
    // The distances 300 to 450 and 300 to 255 are divided by 15 twips a pixel. The scrolls and
    // call 319 lie between 38 with False and 38 with True, and the list fixes that order.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"38,False", "323,3,10", "323,0,3", "319", "38,True"}));
    // The new position becomes the base of the next move, so each move counts only its own
    // distance.
    EXPECT_EQ(LastMouseX, 450);
    EXPECT_EQ(LastMouseY, 255);
    ImgEdit_MouseUp(CurrentDocument, win::forms::vbLeftButton, 0, 450, 255);
    EXPECT_FALSE(MouseTracking);
}

TEST_F(ViewTest, SetViewToolOnATiffAndADsq) {
    const std::string tif = writeDocument("two.tif", 1, 2);
    open(tif);
    std::vector<std::string> calls;
    SetControlCallHook([&](const win::forms::HostedControl& c, win::DISPID id, int kind,
                           std::span<const Variant> args) {
        if (c.Name() == "ImgEdit" || c.Name() == "DsqEdit") {
            std::string s = c.Name() + ":" + std::to_string(id);
            for (const Variant& a : args) s += "," + a.ToString();
            calls.push_back(s);
        }
        (void)kind;
        return Variant();
    });
    int16_t tool = kToolSelect;
    SetViewTool(tool);
    // The whole sequence is compared, so both the order and the absence of further calls are
    // fixed; 346 with four zeros clears the selection rectangle.
    EXPECT_EQ(calls, (std::vector<std::string>{"ImgEdit:33,True", "ImgEdit:346,0,0,0,0",
                                               "ImgEdit:348,0", "ImgEdit:24,24"}));
    EXPECT_EQ(frmImaging.Toolbar->Buttons("Selection").Value(), win::forms::tbrPressed);

    // The hook keeps calls away from the controls, so it has to go before the DSQ is opened and
    // its real tool property is read.
    SetControlCallHook(nullptr);
    writeBytes("doc.dsq", "DSQTEST 3 600 800");
    open(path("doc.dsq"));
    // The viewer has its own tool numbers: 1 for selecting, 2 for dragging and 3 for zooming to a
    // region.
    for (auto [t, expected] :
         {std::pair{kToolSelect, 1L}, {kToolZoomRegion, 3L}, {kToolDrag, 2L}}) {
        int16_t v = t;
        SetViewTool(v);
        EXPECT_EQ(
            CallControl((*frmImaging.DsqEdit)(CurrentDocument), kDsqCurrentTool, win::forms::vbGet)
                .ToLong(),
            expected);
    }
}

// A page of 400 x 300 pixels at 200 dpi: the background segment 1, a
// band at the top (segment 2) and two pictures at 100 dpi below it
// (segments 3 and 4).
void segmentPage(int32_t& page) {
    // The handle is replaced through the reference, so the caller's record points to the new page.
    // The function returns nothing because ASSERT can only be used in such a function.
    DeletePage(&page);
    ASSERT_EQ(CreateEmptyPage(&page, 400, 300, 200, 200), 0);
    // Lays out a count followed directly by its rectangles, the form in which Segment reads them
    // through the cast below.
    struct {
        int32_t count;
        win::RECT r[3];
    } rects{3, {{0, 0, 400, 100}, {0, 150, 200, 300}, {220, 150, 400, 300}}};
    // The rectangles are in pixels at 200 dpi while the pictures are kept at 100 dpi, so the area
    // of 200 x 150 becomes a segment of 100 x 75.
    ASSERT_EQ(Segment(page, reinterpret_cast<TyRectArray*>(&rects), 200, 200, 100, 100, 1, nullptr),
              0);
}

TEST_F(ViewTest, ADoubleClickFramesTheSegmentUnderIt) {
    openPage(400, 300);
    view(500, 400);
    segmentPage(doc().PageHandle);
    // The information in the record still describes the page that segmentPage has deleted.
    GetPageInfo(doc().PageHandle, &doc().PageInfo);
    doc().FitMode = 5;
    render(100);
    // The first press advances the clock and so stands alone; the second follows without advancing
    // it and is taken as the double click.
    const auto doubleClick = [&](int x, int y) {
        press(x, y);
        release(x, y);
        usertest::mousePress(box().hWnd(), QPoint(x, y));
        usertest::mouseRelease(box().hWnd(), QPoint(x, y));
        pump();
    };
    // The background: segment 1, no frame.
    doubleClick(300, 125);
    // The point at height 125 lies between the band, which ends at 100, and the pictures, which
    // start at 150.
    EXPECT_EQ(doc().SegmentNumber, 1);
    EXPECT_FALSE(doc().HasSelection);
    // Segment 3, 100 x 75 pixels at 100 dpi on a 200-dpi page: a frame of
    // 200 x 150 at 100 percent.
    const QImage before = grab();
    doubleClick(100, 200);
    // The point (100, 200) lies in the second of the three rectangles; segment 1 is the
    // background, so the numbers of the rectangles start at 2.
    EXPECT_EQ(doc().SegmentNumber, 3);
    EXPECT_TRUE(doc().HasSelection);
    const Rect32 r = doc().SelectionRect;
    // The segment's 100 x 75 pixels are multiplied by 200 / 100. From the corner (0, 150) that
    // gives the right edge 200 and the bottom 300.
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 150);
    EXPECT_EQ(r.Right, 200);
    EXPECT_EQ(r.Bottom, 300);
    EXPECT_NE(grab(), before);
    EraseSelection();
    pump();
    EXPECT_EQ(grab(), before);
    // Removing the outline also goes back to the background segment.
    EXPECT_EQ(doc().SegmentNumber, 1);
}

TEST_F(ViewTest, TheOutlineStaysOverTheSamePixelsWhileScrolling) {
    const int screen = screenWidthPixels();
    // Wider than the screen, so the page is drawn in parts. Scrolling then repaints an exposed
    // strip, and the outline has to be continued across it.
    openPage(screen + 40, 300);
    view(500, 250);
    doc().FitMode = 5;
    render(100);
    ASSERT_EQ(doc().PageFitsView, 0);
    int16_t tool = kToolSelect;
    SetViewTool(tool);
    press(40, 40);
    moveTo(120, 100);
    release(120, 100);
    ASSERT_TRUE(doc().HasSelection);
    pump();
    QWidget* area = frmImaging.EditContainer->Widget();
    const QImage before = area->grab().toImage();
    hbar().SetValue(5);  // 20 pixels
    pump();
    EXPECT_TRUE(doc().HasSelection);
    const QImage after = area->grab().toImage();
    // The box moved 20 pixels left: the view shows the same page pixels,
    // outline included, 20 pixels further left.
    const int shift = 20;
    // Leaves out the 20 pixels that have no counterpart in the earlier picture, and the bars. With
    // a vertical bar of 17 pixels, 463 columns are compared.
    const QRect shown(0, 0, 500 - shift - int(vbar().Width() / 15), 200);
    EXPECT_EQ(after.copy(shown), before.copy(shown.translated(shift, 0)));
    // The outline is part of what was compared.
    EraseSelection();
    pump();
    // If the outline lay outside the compared part, erasing it would change nothing here and the
    // comparison above would prove little.
    EXPECT_NE(area->grab().toImage().copy(shown), after.copy(shown));
}

TEST_F(ViewTest, TheImageEditSelectionEvent) {
    const std::string tif = writeDocument("two.tif", 1, 2);
    open(tif);
    const int s = CurrentDocument;
    // Drawing a rectangle means zooming when mnuRegion is checked and selecting when it is not, so
    // the first half runs with it off.
    frmImaging.Menu("mnuRegion").SetChecked(false);
    frmImaging.Menu("mnuSelection").SetChecked(true);
    // Disabled by hand, so that finding it enabled shows the work of the event.
    frmImaging.Menu("mnuCopy").SetEnabled(false);
    ImgEdit_SelectionRectDrawn(s, 3, 4, 50, 60);
    EXPECT_TRUE(CurrentRecord().HasSelection);
    EXPECT_TRUE(frmImaging.Menu("mnuCopy").Enabled());
    EXPECT_TRUE(frmImaging.Menu("mnuCut").Enabled());
    // A rectangle of zeros is how the control reports that nothing is selected.
    ImgEdit_SelectionRectDrawn(s, 0, 0, 0, 0);
    EXPECT_FALSE(CurrentRecord().HasSelection);
    EXPECT_FALSE(frmImaging.Menu("mnuCopy").Enabled());
    frmImaging.Menu("mnuRegion").SetChecked(true);
    // A rectangle drawn in the control raises its selection event.
    const double before = imgEdit(s, kImgEditZoom, win::forms::vbGet).ToDouble();
    spyImgEdit(s);
    imgEdit(s, kImgEditSelectionRect, win::forms::vbMethod, {3L, 4L, 50L, 60L});
    // The first entry is the call made here. The other three come from the event handler, and the
    // clearing of the rectangle among them does not start a second zoom.
    EXPECT_EQ(methods,
              (std::vector<std::string>{"346(3,4,50,60)", "330()", "346(0,0,0,0)", "319()"}))
        << "zoomed to the rectangle, which is removed";
    EXPECT_GT(imgEdit(s, kImgEditZoom, win::forms::vbGet).ToDouble(), before);
    EXPECT_EQ(CurrentRecord().FitMode, 5);
}

// ---- Zoom and fit

// The zoom after each press of a key, and the zoom items and buttons.
TEST_F(ViewTest, ZoomOutAndInStepByHalvesAndDoublesWithinTheLimits) {
    openPage(1700, 2200);
    view(500, 700);
    doc().FitMode = 5;
    render(100);
    // Sends the key to the main window and returns the zoom it leads to, so a run of presses can
    // be compared as one list.
    const auto key = [this](Qt::Key k) {
        usertest::keyPress(frmImaging.hWnd(), k);
        usertest::keyRelease(frmImaging.hWnd(), k);
        pump();
        return doc().Zoom;
    };
    std::vector<float> zooms;
    for (int i = 0; i < 5; ++i) zooms.push_back(key(Qt::Key_F9));
    // Half of 12.5 would be 6.25, which is raised to the lower limit 10; the next press changes
    // nothing.
    EXPECT_EQ(zooms, (std::vector<float>{50, 25, 12.5f, 10, 10}));
    auto& buttons = frmImaging.Toolbar->Buttons();
    // At the limit the command that can go no further is disabled, while the opposite one stays
    // enabled.
    EXPECT_FALSE(frmImaging.Menu("mnuZoomOut").Enabled());
    EXPECT_FALSE(buttons("ZoomOut").Enabled());
    EXPECT_TRUE(frmImaging.Menu("mnuZoomIn").Enabled());
    EXPECT_TRUE(buttons("ZoomIn").Enabled());
    EXPECT_TRUE(frmImaging.Menu("mnuZoomPer", 1).Checked()) << "level 1 is 10";
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "10 %");
    zooms.clear();
    for (int i = 0; i < 7; ++i) zooms.push_back(key(Qt::Key_F8));
    // From 320 the doubled zoom would be 640, so it stops at the upper limit 600.
    EXPECT_EQ(zooms, (std::vector<float>{20, 40, 80, 160, 320, 600, 600}));
    EXPECT_TRUE(frmImaging.Menu("mnuZoomOut").Enabled());
    EXPECT_TRUE(buttons("ZoomOut").Enabled());
    EXPECT_FALSE(frmImaging.Menu("mnuZoomIn").Enabled());
    EXPECT_FALSE(buttons("ZoomIn").Enabled());
    EXPECT_EQ(doc().FitMode, 5);
}

TEST_F(ViewTest, ALevelEqualToTheZoomLaysOutWithoutDrawingAndIsChecked) {
    openPage(400, 300);
    view(500, 700);
    // Starts in another mode, so that mode 5 at the end shows that the click took effect although
    // nothing was drawn.
    doc().FitMode = 0;
    render(100);
    renders.clear();
    frmImaging.Menu("mnuZoomPer", 5).Click(5);
    EXPECT_TRUE(renders.empty());
    EXPECT_TRUE(frmImaging.Menu("mnuZoomPer", 5).Checked());
    EXPECT_FALSE(frmImaging.Menu("mnuZoomPer", 4).Checked());
    EXPECT_EQ(doc().FitMode, 5);
}

TEST_F(ViewTest, AFittedZoomChecksNoLevel) {
    openPage(400, 300);
    // Checked by hand, since otherwise the loop below could pass without any check mark being
    // removed.
    frmImaging.Menu("mnuZoomPer", 5).SetChecked(true);
    doc().Zoom = 33.3f;
    ShowZoomStatus();
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "33.3 %");
    for (int i = 1; i <= 9; ++i) EXPECT_FALSE(frmImaging.Menu("mnuZoomPer", i).Checked()) << i;
}

TEST_F(ViewTest, ZoomToTheSelectionDoublesUpTo600ThenOnlyRemovesIt) {
    openPage(400, 300);
    view(500, 700);
    doc().FitMode = 0;
    // Doubling 400 would give 800, so the first call already meets the limit of 600.
    render(400);
    doc().SelectionRect = {10, 10, 60, 60};
    // The rectangle is written into the record directly; no mouse input is needed for this path.
    doc().HasSelection = -1;
    ZoomToPageSelection();
    EXPECT_EQ(doc().Zoom, 600);
    EXPECT_EQ(doc().FitMode, 5);
    // Another mode before the second call, which at 600 must only remove the rectangle and
    // therefore leave the mode alone.
    doc().FitMode = 1;
    renders.clear();
    ZoomToPageSelection();
    EXPECT_EQ(doc().Zoom, 600);
    EXPECT_FALSE(doc().HasSelection);
    EXPECT_EQ(doc().FitMode, 1) << "nothing but the rectangle changes";
}

TEST_F(ViewTest, ThumbnailsOnlyShowNoZoom) {
    openPage(400, 300);
    doc().Zoom = 100;
    doc().DisplayMode = 2;
    ShowZoomStatus();
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "");
    EXPECT_FALSE(frmImaging.Toolbar->Buttons()("ZoomIn").Enabled());
    EXPECT_FALSE(frmImaging.Toolbar->Buttons()("ZoomOut").Enabled());
}

// The same commands on a TIF reach the image-edit control.
TEST_F(ViewTest, ZoomAndFitOfATiff) {
    open(writeDocument("two.tif", 1, 2));
    const int s = CurrentDocument;
    spyImgEdit(s);
    frmImaging.Menu("mnuZoomPer", 5).Click(5);
    // The list holds method calls only, so the zoom itself is checked by reading the property.
    EXPECT_EQ(methods, std::vector<std::string>{"319()"});
    EXPECT_EQ(imgEdit(s, kImgEditZoom, win::forms::vbGet).ToDouble(), 100);
    frmImaging.Menu("mnuZoomIn").Click(-1);
    EXPECT_EQ(imgEdit(s, kImgEditZoom, win::forms::vbGet).ToDouble(), 200);
    EXPECT_EQ(CurrentRecord().Zoom, 200) << "copied from the control";
    EXPECT_EQ(CurrentRecord().FitMode, 5);
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "200 %");
    // Item 7 is the level of 200 percent, item 5 that of 100.
    EXPECT_TRUE(frmImaging.Menu("mnuZoomPer", 7).Checked());
    methods.clear();
    frmImaging.Menu("mnuFitWidth").Click(-1);
    // The first argument is the fit mode, the same 1 that is stored in the record.
    EXPECT_EQ(methods, std::vector<std::string>{"352(1,True)"});
    EXPECT_EQ(CurrentRecord().FitMode, 1);
    // The control's event 19 fits its page again.
    methods.clear();
    // Set by hand so that the event can be seen to clear it; the fit itself is sent again
    // unchanged.
    CurrentRecord().AnnotationsShown = -1;
    ImgEdit_ViewEvent(s, 19, afx::EventArgs(nullptr));
    EXPECT_EQ(methods, std::vector<std::string>{"352(1,True)"});
    EXPECT_FALSE(CurrentRecord().AnnotationsShown);
}

// ---- The layout

// On a DSQ the zoom is the viewer's and the fits are its commands.
TEST_F(ViewTest, ZoomAndFitOfADsq) {
    writeBytes("doc.dsq", "DSQTEST 3 600 800");
    open(path("doc.dsq"));
    const int s = CurrentDocument;
    std::vector<long> commands;
    // Keeps the numbers of the executed commands and passes every call on, so the viewer's zoom
    // really changes and can be read back.
    SetControlCallHook([&](const win::forms::HostedControl& c, win::DISPID id, int kind,
                           std::span<const Variant> args) {
        if (c.Name() == "DsqEdit" && id == kDsqCommandExecute) commands.push_back(args[0].ToLong());
        return win::forms::CallByDispId(c.Object(), id, kind, args);
    });
    frmImaging.Menu("mnuZoomPer", 8).Click(8);
    EXPECT_EQ(CallControl((*frmImaging.DsqEdit)(s), kDsqViewZoom, win::forms::vbGet).ToLong(), 400);
    EXPECT_EQ(CurrentRecord().Zoom, 400);
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "400 %");
    EXPECT_EQ(CurrentRecord().FitMode, 5);
    for (const char* item : {"mnuFitWindow", "mnuFitWidth", "mnuFitHeight"})
        frmImaging.Menu(item).Click(-1);
    // One command for each item in the order of the clicks: window 10, width 8, height 9. The mode
    // 2 checked next belongs to the last click.
    EXPECT_EQ(commands, (std::vector<long>{10, 8, 9}));
    EXPECT_EQ(CurrentRecord().FitMode, 2);
    // Zoom to Selection on a DSQ chooses the zoom-to-region tool.
    frmImaging.Menu("rcmnuZoomToRegion").Click(-1);
    EXPECT_EQ(CurrentRecord().ToolState, kToolZoomRegion);
    SetControlCallHook(nullptr);
}

TEST_F(ViewTest, ArrangeDsqViewGivesTheThumbnailZoom) {
    writeBytes("doc.dsq", "DSQTEST 3 600 800");
    open(path("doc.dsq"));
    const int s = CurrentDocument;
    // The two sizes are chosen for the sum below; with a different width the fixed result 11 would
    // no longer hold.
    Settings.ThumbWidth = 85;
    (*frmImaging.DsqEdit)(s).SetWidth(9000);
    SetControlCallHook([](const win::forms::HostedControl& c, win::DISPID id, int kind,
                          std::span<const Variant> args) {
        Variant r = win::forms::CallByDispId(c.Object(), id, kind, args);
        // After command 8 the viewer would have a zoom of its own choosing. The hook sets 75 in
        // its place, so the calculation starts from a known number.
        if (c.Name() == "DsqEdit" && id == kDsqCommandExecute && args[0].ToLong() == 8)
            win::forms::CallByDispId(c.Object(), kDsqViewZoom, win::forms::vbLet,
                                     {Variant(int16_t(75))});
        return r;
    });
    // ArrangeDsqView fills the viewer into the thumbnail area; the width it
    // reads is the page viewer's, set here after the move of the other.
    ArrangeDsqView(int16_t(s));
    SetControlCallHook(nullptr);
    // 85 x 15 x 75 / 9000 is 10.625; rounded down and raised by one it gives 11. The check at the
    // end fixes the number itself, so the formula cannot hide a wrong width.
    const double expected = std::floor(85.0 * 15 * 75 / (*frmImaging.DsqEdit)(s).Width()) + 1;
    EXPECT_EQ(CallControl((*frmImaging.DsqThumb)(s), kDsqViewZoom, win::forms::vbGet).ToLong(),
              long(expected));
    EXPECT_EQ(long(expected), 11);
}

TEST_F(ViewTest, TheThumbnailStripOfAZwf) {
    const std::string zwf = writeDocument("two.zwf", 0, 2);
    open(zwf);
    const int s = CurrentDocument;
    for (int rows : {1, 2}) {
        Settings.ThumbRows = rows;
        ArrangeDsqView(int16_t(s));
        // Asks the control for the size at the same number of rows that the layout used; the
        // stored setting must be 10 larger.
        const long size = CallControl((*frmImaging.ImgThumb)(s), kThumbStripSize,
                                      win::forms::vbMethod, {long(rows), true})
                              .ToLong();
        EXPECT_GT(size, 0);
        EXPECT_EQ(Settings.ThumbStripSize, size + 10) << rows;
    }
}

TEST_F(ViewTest, AOnePageDocumentOpensPageOnly) {
    // The setting asks for another display, but a document of one page still opens in mode 1.
    Settings.DisplayFormat = 3;
    openPage(400, 300);
    EXPECT_EQ(doc().DisplayMode, 1);
}

TEST_F(ViewTest, LayoutRefitsButKeepsTheFreeZoom) {
    openPage(1700, 2200);
    view(500, 700);
    for (int mode : {0, 1, 2, 4}) {
        doc().FitMode = int16_t(mode);
        // A zoom that none of these modes leads to here, so any refit shows as a change.
        doc().Zoom = 77;
        LayoutDocumentView(int16_t(slot));
        EXPECT_NE(doc().Zoom, 77) << mode;
    }
    // Mode 5 stands for a zoom chosen freely, which a new layout has to keep exactly.
    doc().FitMode = 5;
    doc().Zoom = 77;
    LayoutDocumentView(int16_t(slot));
    EXPECT_FLOAT_EQ(doc().Zoom, 77);
}

}  // namespace
}  // namespace qvimagetest
