// The main window's layout at 15 twips per pixel with an inner size of
// 640 x 480 pixels: the tab strip, the tool-bar band and its second row,
// the thumbnail and edit areas by display mode and thumbnail location, the
// "Help" panel, the minimum size, and full-screen view in and out.
#include <forms/controlarray.h>
#include <forms/runtime.h>
#include <forms/twips.h>
#include <win/user.h>

#include <QWidget>

#include "frmImaging_layout.h"
#include "settings.h"
#include "shell_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

struct Box {
    float left, top, width, height;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << ")";
}

Box boxOf(const Control& c) {
    return {c.Left(), c.Top(), c.Width(), c.Height()};
}

// The accessors read the live controls at each call, so an expectation written with them follows
// the strip's present size. Values kept in a variable before a resize, such as a top edge, are
// meant for comparing with the state after it.
class LayoutTest : public qvimagetest::ShellTest {
  protected:
    TabStrip& strip() { return *frmImaging.TabStrip; }
    float cl() { return strip().ClientLeft(); }
    float ct() { return strip().ClientTop(); }
    float cw() { return strip().ClientWidth(); }
    float ch() { return strip().ClientHeight(); }
    Box edit() { return boxOf(*frmImaging.EditContainer); }
    Box thumbs() { return boxOf(*frmImaging.ThumbContainer); }
    // A read-only TIF document of three pages: its buttons fit in one row
    // of the tool bar at this width.
    DocumentRecord& tif() { return open(1, "TIF", 3, true); }
    // Page and thumbnails of that document.
    DocumentRecord& both(int16_t location) {
        // Location and mode are plain fields, and writing them moves nothing. The explicit
        // frmImaging_Resize() then lays the window out with both in place.
        Settings.ThumbLocation = location;
        DocumentRecord& d = tif();
        d.DisplayMode = 3;
        frmImaging_Resize();
        return d;
    }
};

// 640 x 480 pixels are 9600 x 7200 twips. The tab strip keeps 45 free at either side and 75 on
// top, so it is 9600 - 90 = 9510 wide and 7200 - 75 - 45 - 330 = 6750 high, the 330 being the
// status bar.
TEST_F(LayoutTest, TheEmptyWindowGivesTheEditAreaEverythingBelowTheBand) {
    EXPECT_EQ(frmImaging.ScaleWidth(), 9600);
    EXPECT_EQ(frmImaging.ScaleHeight(), 7200);
    ASSERT_EQ(frmImaging.StatusBar->Height(), 330);
    EXPECT_EQ(boxOf(strip()), (Box{45, 75, 9510, 6750}));
    // Every button of the empty window takes two rows at this width.
    EXPECT_EQ(boxOf(*frmImaging.ToolContainer), (Box{cl(), ct(), cw(), 840}));
    const Box bar = boxOf(*frmImaging.Toolbar);
    EXPECT_EQ(bar.left, 45);
    EXPECT_EQ(bar.top, 30);
    EXPECT_EQ(bar.width, cw() - 90);
    // The page begins 30 twips under the band, 840 + 30 = 870, and the same 870 comes off the
    // height so that the area still ends at the bottom of the strip's client area.
    EXPECT_EQ(edit(), (Box{cl(), ct() + 870, cw(), ch() - 870}));
    EXPECT_TRUE(frmImaging.EditContainer->Visible());
    EXPECT_FALSE(frmImaging.ThumbContainer->Visible());
    EXPECT_TRUE(frmImaging.ImgEdit->Element(0).Visible());
    EXPECT_EQ(frmImaging.MenuLine->Width(), 9600);
    // Drops the calls recorded so far, so that the check below sees what the one resize sent to
    // the controls. With no document it must send nothing, yet still blank the stale zoom text.
    taken();
    frmImaging.StatusBar->Panels("Zoom").SetText("50 %");
    frmImaging_Resize();
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "") << "the zoom is shown last";
}

TEST_F(LayoutTest, PageAndThumbnailsInAColumnOrInRows) {
    answer([](const qvimagetest::ControlCall& c) {
        return c.id == 5 && c.kind == win::forms::vbGet ? Variant(75.0) : Variant();
    });
    win::forms::Load(*frmImaging.ImgEdit, 1);
    both(4);
    // With the buttons in one row the band is 450 high, so the areas start at 450 + 30 = 480. The
    // column is 115 pixels, 115 x 15 = 1725 twips, and a gap of 75 puts the page at 1800.
    EXPECT_EQ(thumbs(), (Box{cl(), ct() + 480, 1725, ch() - 480}));
    EXPECT_EQ(edit(), (Box{cl() + 1800, ct() + 480, cw() - 1800, ch() - 480}));
    EXPECT_TRUE(frmImaging.ThumbContainer->Visible() && frmImaging.EditContainer->Visible());
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "75 %");
    // Blanking the panel proves that the second resize writes the zoom again; otherwise the text
    // left by the first would still pass.
    frmImaging.StatusBar->Panels("Zoom").SetText("");
    Settings.ThumbLocation = 5;
    frmImaging_Resize();
    EXPECT_EQ(thumbs(), (Box{cl(), ct() + 480, cw(), 1725}));
    EXPECT_EQ(edit().top, ct() + 480 + 1800);
    EXPECT_EQ(edit().top + edit().height, ct() + ch());
    EXPECT_EQ(edit().width, cw());
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "75 %");
}

TEST_F(LayoutTest, ThumbnailsOnlyDisableTheViewCommands) {
    DocumentRecord& d = open(1, "TIF", 3);
    // This document is writable, so it has more buttons than the read-only one. They wrap, the
    // band is 840 high instead of 450, and the thumbnails start at 870.
    ASSERT_EQ(frmImaging.ToolContainer->Height(), 840);
    d.DisplayMode = 2;
    frmImaging_Resize();
    EXPECT_EQ(thumbs(), (Box{cl(), ct() + 870, cw(), ch() - 870}));
    EXPECT_FALSE(frmImaging.EditContainer->Visible());
    EXPECT_FALSE(M("mnuZoom").Enabled());
    EXPECT_FALSE(B("ZoomIn").Enabled());
    d.DisplayMode = 1;
    frmImaging_Resize();
    EXPECT_TRUE(M("mnuZoom").Enabled());
    EXPECT_FALSE(frmImaging.ThumbContainer->Visible());
}

TEST_F(LayoutTest, ButtonsWrappingToASecondRowMoveTheAreasDown) {
    tif();
    const float top = edit().top;
    ASSERT_EQ(frmImaging.ToolContainer->Height(), 450);
    float width = 9600;
    // Narrows the window by 150 twips, ten pixels, a step until the buttons wrap. The limit of
    // 5700 ends the loop should they never do so, and the assertion after it then fails with the
    // width reached.
    while (frmImaging.ToolContainer->Height() == 450 && width > 5700) {
        width -= 150;
        innerSize(width, 7200);
    }
    // 56 pixels are 840 twips and one row of 30 pixels is 450, so the second row adds 390, the
    // amount by which the page must move down.
    ASSERT_EQ(frmImaging.ToolContainer->Height(), PixelsToTwipsY(56)) << "at " << width;
    EXPECT_EQ(edit().top, top + 390);
    EXPECT_EQ(edit().top + edit().height, ct() + ch());
    innerSize(9600, 7200);
    EXPECT_EQ(frmImaging.ToolContainer->Height(), PixelsToTwipsY(30));
    EXPECT_EQ(edit().top, top);
}

TEST_F(LayoutTest, AStripThatLeavesNoRoomHidesThePage) {
    // A column 100 twips short of the client width, then the window wider.
    both(4);
    // Adding 14 before dividing by 15 rounds up to whole pixels, so the column is at least cw() -
    // 100 twips wide. After the gap of 75, at most 25 twips are left for the page; it is hidden
    // and the thumbnails get the full width.
    Settings.ThumbStripSize = int32_t((cw() - 100 + 14) / 15);
    frmImaging_Resize();
    EXPECT_FALSE(frmImaging.EditContainer->Visible());
    EXPECT_EQ(thumbs(), (Box{cl(), ct() + 480, cw(), ch() - 480}));
    // The stored size must outlive the time the page was hidden: with 300 twips more the page
    // comes back and the column returns to its setting, not to the full width it had just taken.
    innerSize(9600 + 300, 7200);
    EXPECT_TRUE(frmImaging.EditContainer->Visible());
    EXPECT_EQ(thumbs().width, Settings.ThumbStripSize * 15);
    // Rows that leave under 100 twips of height, then the window taller.
    innerSize(9600, 7200);
    Settings.ThumbLocation = 5;
    Settings.ThumbStripSize = int32_t((ch() - 480 - 100 + 14) / 15);
    frmImaging_Resize();
    EXPECT_FALSE(frmImaging.EditContainer->Visible());
    EXPECT_EQ(thumbs(), (Box{cl(), ct() + 480, cw(), ch() - 480}));
    innerSize(9600, 7200 + 300);
    EXPECT_TRUE(frmImaging.EditContainer->Visible());
    EXPECT_EQ(thumbs().height, Settings.ThumbStripSize * 15);
}

TEST_F(LayoutTest, TheHelpPanelTakesWhatTheOtherPanelsLeave) {
    Panels& p = frmImaging.StatusBar->Panels();
    // 300 twips and twice the "Zoom" width are held back from the window's 9600. A visible state
    // panel comes off as well: "Annotate" for the writable TIF, "ReadOnly" for the read-only one.
    EXPECT_EQ(p("Help").Width(), 9600 - 2 * p("Zoom").Width() - 300) << "no state panel";
    open(1, "TIF", 3);
    ASSERT_TRUE(p("Annotate").Visible());
    EXPECT_EQ(p("Help").Width(), 9600 - 2 * p("Zoom").Width() - 300 - p("Annotate").Width());
    open(2, "TIF", 3, true);
    ASSERT_TRUE(p("ReadOnly").Visible());
    EXPECT_EQ(p("Help").Width(), 9600 - 2 * p("Zoom").Width() - 300 - p("ReadOnly").Width());
    // With the status bar hidden the panel keeps its width and the areas
    // reach the bottom of the tab strip.
    Settings.ShowStatusBar = 0;
    frmImaging.StatusBar->SetVisible(false);
    // 1234 serves as a mark: finding it unchanged after the resize shows that the panels are left
    // alone while the status bar is hidden.
    p("Help").SetWidth(1234);
    frmImaging_Resize();
    EXPECT_EQ(p("Help").Width(), 1234);
    EXPECT_FALSE(frmImaging.StatusBar->Visible());
    EXPECT_EQ(strip().Height(), 7200 - 75 - 45);
    EXPECT_EQ(edit().top + edit().height, ct() + ch());
}

TEST_F(LayoutTest, TheWindowIsHeldAtItsLeastSize) {
    FrmImaging& w = frmImaging;
    // 4500 twips are 300 pixels, under the least size of 375 pixels or 5625 twips. The second move
    // asks for too little height and must not disturb the width already corrected.
    w.Move(w.Left(), w.Top(), 4500, w.Height());
    pump();
    EXPECT_EQ(w.Width(), 5625);
    w.Move(w.Left(), w.Top(), w.Width(), 4500);
    pump();
    EXPECT_EQ(w.Height(), 5625);
    EXPECT_EQ(w.Width(), 5625);
}

TEST_F(LayoutTest, BeforeTheFirstActivationOnlyTheTabStripIsPlaced) {
    FirstActivationDone = 0;
    // This place is a mark too: before the first activation a resize must not touch the container,
    // while the strip follows the new size with 9000 - 90 = 8910 and 6600 - 75 - 45 - 330 = 6150.
    frmImaging.ToolContainer->Move(0, 0, 1000, 450);
    taken();
    innerSize(9000, 6600);
    EXPECT_EQ(boxOf(strip()), (Box{45, 75, 8910, 6150}));
    EXPECT_EQ(boxOf(*frmImaging.ToolContainer), (Box{0, 0, 1000, 450}));
    EXPECT_TRUE(taken().empty());
}

class FullScreenTest : public LayoutTest {
  protected:
    // A TIF document at a free zoom of 150, page and thumbnails.
    DocumentRecord& zoomed() {
        DocumentRecord& d = tif();
        d.DisplayMode = 3;
        d.FitMode = 5;
        d.Zoom = 150;
        frmImaging_Resize();
        return d;
    }
    static bool menusShown() {
        // "mnuScan" is left out since its return depends on the scanner; the test checks it apart.
        for (const char* n : {"mnuFile", "mnuEdit", "mnuView", "mnuZoom", "mnuTools", "mnuHelp"})
            if (!M(n).Visible()) return false;
        return true;
    }
    static bool menusHidden() {
        for (const char* n :
             {"mnuFile", "mnuEdit", "mnuScan", "mnuView", "mnuZoom", "mnuTools", "mnuHelp"})
            if (M(n).Visible()) return false;
        return true;
    }
    static win::RECT windowRect() {
        win::RECT r{};
        win::GetWindowRect(frmImaging.hWnd(), &r);
        return r;
    }
    static Box windowBox() {
        FrmImaging& w = frmImaging;
        return {w.Left(), w.Top(), w.Width(), w.Height()};
    }
};

// SetFullScreenView() toggles: the first call enters and the second leaves. Mode 3 and fit 5
// differ from the 1 and 1 set on entry, so a view that is not given back shows up.
TEST_F(FullScreenTest, EnteringAndLeavingGiveTheViewBack) {
    for (int16_t scanner : {0, -1}) {
        SCOPED_TRACE(scanner);
        Settings.ScannerPresent = scanner;
        DocumentRecord& d = zoomed();
        const Box before = windowBox();
        const win::RECT placed = windowRect();
        const auto style = win::GetWindowLongA(frmImaging.hWnd(), win::GWL_STYLE);
        SetFullScreenView();
        pump();
        EXPECT_TRUE(FullScreenState.IsFullScreen);
        EXPECT_TRUE(menusHidden());
        EXPECT_TRUE(M("rcmnuEditFullScreen").Checked() && M("rcmnuThumbFullScreen").Checked());
        EXPECT_EQ(B("FullScreen").Value(), tbrPressed);
        EXPECT_EQ(B("Page").Value(), tbrPressed);
        // GetWindowLongA returns a signed value, hence the cast before comparing it with unsigned
        // flags. The test is for equality, so a caption or sizing frame left in the style fails
        // it.
        EXPECT_EQ(win::DWORD(win::GetWindowLongA(frmImaging.hWnd(), win::GWL_STYLE)),
                  win::WS_VISIBLE | win::WS_BORDER);
        EXPECT_TRUE(frmImaging.Widget()->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(windowBox(), (Box{0, 0, 12000, 12000}));
        EXPECT_EQ(d.DisplayMode, 1);
        EXPECT_EQ(d.FitMode, 1);
        EXPECT_FALSE(strip().Visible());
        // With the strip hidden the page is placed against the window itself: left 0, top 480 for
        // the band and its gap, and the 330 of the status bar kept free below.
        EXPECT_EQ(edit(),
                  (Box{0, 480, frmImaging.ScaleWidth(), frmImaging.ScaleHeight() - 480 - 330}));
        EXPECT_FALSE(frmImaging.ThumbContainer->Visible());

        SetFullScreenView();
        pump();
        EXPECT_FALSE(FullScreenState.IsFullScreen);
        EXPECT_EQ(d.DisplayMode, 3);
        EXPECT_EQ(d.FitMode, 5);
        EXPECT_EQ(d.Zoom, 150);
        EXPECT_TRUE(menusShown());
        EXPECT_EQ(M("mnuScan").Visible(), scanner != 0);
        EXPECT_FALSE(M("rcmnuEditFullScreen").Checked() || M("rcmnuThumbFullScreen").Checked());
        EXPECT_EQ(B("FullScreen").Value(), tbrUnpressed);
        EXPECT_EQ(B("PageThumb").Value(), tbrPressed);
        EXPECT_TRUE(M("mnuShowBoth").Checked());
        EXPECT_FALSE(M("mnuHidden").Checked());
        EXPECT_EQ(win::GetWindowLongA(frmImaging.hWnd(), win::GWL_STYLE), style);
        EXPECT_FALSE(frmImaging.Widget()->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(windowBox().width, before.width);
        EXPECT_EQ(windowBox().height, before.height);
        const win::RECT back = windowRect();
        // The window's corner goes back to the saved one; the frame that
        // comes back with the style may push the client in by its border.
        EXPECT_NEAR(back.left, placed.left, 2);
        EXPECT_NEAR(back.top, placed.top, 2);
        EXPECT_EQ(back.right - back.left, placed.right - placed.left);
        EXPECT_EQ(back.bottom - back.top, placed.bottom - placed.top);
        EXPECT_TRUE(strip().Visible());
        EXPECT_EQ(thumbs(), (Box{cl(), ct() + 480, cw(), 1725}));
    }
}

TEST_F(FullScreenTest, AMaximisedWindowStaysMaximised) {
    zoomed();
    frmImaging.SetWindowState(vbMaximized);
    pump();
    ASSERT_EQ(frmImaging.WindowState(), vbMaximized);
    // Taken once the window is maximised, since leaving full screen must bring it back to that
    // corner and not to its place as a normal window.
    const Box before = windowBox();
    SetFullScreenView();
    pump();
    SetFullScreenView();
    pump();
    EXPECT_EQ(frmImaging.WindowState(), vbMaximized);
    EXPECT_TRUE(win::GetWindowLongA(frmImaging.hWnd(), win::GWL_STYLE) & win::WS_MAXIMIZE);
    EXPECT_EQ(windowBox().left, before.left);
    EXPECT_EQ(windowBox().top, before.top);
    EXPECT_TRUE(strip().Visible());
    EXPECT_TRUE(frmImaging.EditContainer->Visible());
}

TEST_F(FullScreenTest, SwitchingTabsKeepsTheFullScreenLayout) {
    zoomed();
    open(2, "BMP", 1);
    // Full screen has to be entered with document 1 current, so that its mode 3 and zoom 150 are
    // the saved ones; the assertion below guards this.
    frmImaging.TabStrip->Tabs(1).SetSelected(true);
    pump();
    ASSERT_EQ(CurrentDocument, 1);
    SetFullScreenView();
    pump();
    frmImaging.TabStrip->Tabs(2).SetSelected(true);
    pump();
    EXPECT_EQ(CurrentDocument, 2);
    EXPECT_FALSE(strip().Visible());
    EXPECT_EQ(edit(), (Box{0, 480, frmImaging.ScaleWidth(), frmImaging.ScaleHeight() - 480 - 330}));
    SetFullScreenView();
    pump();
    EXPECT_EQ(DocumentTable[2].DisplayMode, 3) << "the saved mode goes to the current document";
    EXPECT_EQ(DocumentTable[2].Zoom, 150);
}

}  // namespace

namespace {

using namespace qvimage;

class ResizeHidingTest : public qvimagetest::ShellTest {};

TEST_F(ResizeHidingTest, TheAreasThatWouldFlickerAreHiddenByType) {
    struct Case {
        const char* type;
        int16_t fitMode, displayMode;
        bool editStays;
    };
    // Fit mode 5 with display mode 1 keeps the page of a BMP or GIF, but not of a TIF or DSQ. A
    // BMP at fit 0, a DCX at fit 1 and a JPG shown with thumbnails are hidden, while a ZWF stays
    // even at fit 0 and mode 3.
    const Case cases[] = {
        {"TIF", 5, 1, false}, {"AWD", 0, 1, false}, {"DSQ", 5, 1, false},
        {"BMP", 0, 1, false}, {"BMP", 5, 1, true},  {"JPG", 5, 3, false},
        {"GIF", 5, 1, true},  {"DCX", 1, 1, false}, {"ZWF", 0, 3, true},
    };
    FirstActivationDone = 0;  // the layout would show them again
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.fitMode));
        DocumentTable[1] = DocumentRecord{};
        DocumentTable[1].FileType = c.type;
        DocumentTable[1].FitMode = c.fitMode;
        DocumentTable[1].DisplayMode = c.displayMode;
        CurrentDocument = 1;
        // Both areas are made visible anew, as the round before has hidden at least the
        // thumbnails; an area still hidden from then would otherwise pass as hidden now.
        frmImaging.EditContainer->SetVisible(true);
        frmImaging.ThumbContainer->SetVisible(true);
        frmImaging_Resize();
        EXPECT_EQ(frmImaging.EditContainer->Visible(), c.editStays);
        EXPECT_FALSE(frmImaging.ThumbContainer->Visible());
    }
    CurrentDocument = 0;
}

}  // namespace
