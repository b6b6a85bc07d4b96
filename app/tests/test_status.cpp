// The status bar: the page panel's text and state, the popup list of pages
// and of zoom levels (rows, height, place, selected entry), choosing from
// it, the right click and losing the activation.
#include <forms/controlarray.h>
#include <forms/form.h>
#include <forms/twips.h>

#include <QListWidget>
#include <QScrollBar>

#include "frmImaging_context.h"
#include "frmImaging_layout.h"
#include "frmImaging_status.h"
#include "qt_input.h"
#include "settings.h"
#include "shell_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

// Works the status bar with real mouse events and checks the popup list it opens. clickPanel
// presses a panel, the program fills the list and places the popup over that panel, and choose
// then clicks an entry, which leads to a page command or a zoom write on the image control. The
// bar, the popup and its list belong to the global main window, and pump lets pending events run
// before a test looks at the result.
class StatusTest : public qvimagetest::ShellTest {
  protected:
    StatusBar& bar() { return *frmImaging.StatusBar; }
    Panel& panel(const char* key) { return bar().Panels(key); }
    PictureBox& popup() { return *frmImaging.picStatusBar; }
    ListBox& list() { return *frmImaging.lstStatusBar; }
    QListWidget* listWidget() { return qobject_cast<QListWidget*>(list().Widget()); }

    void clickPanel(const char* key, Qt::MouseButton button = Qt::LeftButton) {
        // Panel positions are in twips and mouse events in pixels, so the panel's middle is
        // converted before the click.
        const Panel& p = panel(key);
        const QPoint at(TwipsToPixelsX(p.Left() + p.Width() / 2),
                        TwipsToPixelsY(bar().Height()) / 2);
        usertest::mousePress(bar().hWnd(), at, button);
        usertest::mouseRelease(bar().hWnd(), at, button);
        pump();
    }
    std::vector<std::string> entries() {
        std::vector<std::string> r;
        for (int i = 0; i < list().ListCount(); ++i) r.push_back(list().List(i));
        return r;
    }
    // Presses and releases the left button on the list's entry.
    void choose(int entry) {
        QListWidget* w = listWidget();
        ASSERT_NE(w, nullptr);
        // The entry has to be scrolled into view before its rectangle is taken, because the
        // rectangle depends on the scroll position. It is relative to the viewport, while the
        // click goes to the list itself, hence the mapping.
        w->scrollToItem(w->item(entry));
        const QRect r = w->visualItemRect(w->item(entry));
        const QPoint at = w->viewport()->mapTo(w, r.center());
        usertest::mousePress(list().hWnd(), at);
        usertest::mouseRelease(list().hWnd(), at);
        pump();
    }
    // The popup's bottom is the status bar's and it has the panel's place.
    void expectOver(const Panel& p, int heightPixels) {
        EXPECT_TRUE(popup().Visible());
        EXPECT_EQ(TwipsToPixelsY(popup().Height()), heightPixels);
        EXPECT_EQ(popup().Top() + popup().Height(), bar().Top() + bar().Height());
        EXPECT_EQ(popup().Left(), bar().Left() + p.Left());
        EXPECT_EQ(popup().Width(), p.Width());
        EXPECT_EQ(list().Height(), popup().Height()) << "the list fills the popup";
        EXPECT_EQ(list().Width(), popup().Width());
    }
};

TEST_F(StatusTest, ThePagePanelShowsPageAndCount) {
    DocumentRecord& d = open(1, "TIF", 12);
    d.CurrentPage = 3;
    ShowPageNumber();
    EXPECT_EQ(panel("PageNum").Text(), "3 / 12");
    EXPECT_TRUE(panel("PageNum").Enabled());
    // A document with one page leaves nothing to choose, so the panel is disabled and the click
    // below opens no list.
    open(2, "BMP", 1);
    EXPECT_EQ(panel("PageNum").Text(), "1 / 1");
    EXPECT_FALSE(panel("PageNum").Enabled());
    clickPanel("PageNum");
    EXPECT_FALSE(popup().Visible());
    EXPECT_EQ(ClickedPanel, 0);
    // With the status bar off the panel is left alone.
    Settings.ShowStatusBar = 0;
    d.CurrentPage = 7;
    // Switching to the first document would turn the text into "7 / 12" if the panel were written;
    // it keeps the second document's "1 / 1".
    frmImaging.TabStrip->Tabs(1).SetSelected(true);
    pump();
    EXPECT_EQ(panel("PageNum").Text(), "1 / 1");
}

TEST_F(StatusTest, TheListOfPagesOpensOnTheCurrentPage) {
    DocumentRecord& d = open(1, "TIF", 20);
    d.CurrentPage = 5;
    clickPanel("PageNum");
    ASSERT_EQ(list().ListCount(), 20);
    EXPECT_EQ(list().List(0), "Page 1");
    EXPECT_EQ(list().List(19), "Page 20");
    // List entries count from 0 and pages from 1, so page 5 is entry 4, and entry 12 chosen below
    // goes to page 13.
    EXPECT_EQ(list().ListIndex(), 4);
    EXPECT_EQ(list().Tag(), "PageNum");
    // 136 pixels are eight rows of 17. The list of 20 pages stops growing there and gets a scroll
    // bar, whereas the zoom list shows its nine rows in 153 pixels.
    expectOver(panel("PageNum"), 136);
    ASSERT_NE(listWidget(), nullptr);
    EXPECT_TRUE(listWidget()->verticalScrollBar()->isVisible());
    EXPECT_EQ(ClickedPanel, 0);
    // Empties the record of commands, so that the check after the choice sees what the choice
    // caused.
    taken();
    choose(12);
    EXPECT_EQ(taken(), std::vector<std::string>{"GoToPage(13)"});
    EXPECT_FALSE(popup().Visible());
}

TEST_F(StatusTest, TheZoomListOpensOnTheLastLevelNotAboveTheZoom) {
    open(1, "TIF", 9);
    win::forms::Load(*frmImaging.ImgEdit, 1);
    struct Case {
        const char* zoom;
        const char* selected;
    };
    // A zoom between two levels selects the lower one, so 60 gives 50. Below the lowest level
    // there is nothing lower, and 5 falls back to the first entry.
    const Case cases[] = {
        {"60 %", "50 %"}, {"5 %", "10 %"}, {"600 %", "600 %"}, {"100 %", "100 %"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        // The layout shows the image-edit control's zoom in the panel.
        const double zoom = std::stod(c.zoom);
        // Answers just the reading of property 5, the control's zoom; other calls, including
        // writes to the same property, get an empty value.
        answer([zoom](const qvimagetest::ControlCall& call) {
            return call.id == 5 && call.kind == win::forms::vbGet ? Variant(zoom) : Variant();
        });
        ArrangeMainWindow();
        EXPECT_EQ(panel("Zoom").Text(), c.zoom);
        clickPanel("Zoom");
        EXPECT_EQ(entries(), (std::vector<std::string>{"10 %", "25 %", "50 %", "75 %", "100 %",
                                                       "150 %", "200 %", "400 %", "600 %"}));
        ASSERT_GE(list().ListIndex(), 0);
        EXPECT_EQ(list().List(list().ListIndex()), c.selected);
        expectOver(panel("Zoom"), 153);
        clickPanel("Help");
        EXPECT_FALSE(popup().Visible()) << "a click elsewhere on the bar hides it";
    }
    // The page list after the zoom list holds the nine pages.
    clickPanel("Zoom");
    // Opens the page list straight from the zoom list. Exactly nine entries show that the zoom
    // levels were cleared before the pages were added.
    clickPanel("PageNum");
    EXPECT_EQ(list().ListCount(), 9);
    EXPECT_EQ(list().List(8), "Page 9");
    expectOver(panel("PageNum"), 8 * 17);
    clickPanel("Zoom");
    taken();
    calls_.clear();
    // Entry 6 is the seventh level, stored in ZoomLevels[7] as 200. The choice goes to the control
    // as a property write, so no page command may be recorded.
    choose(6);
    EXPECT_TRUE(taken().empty());
    bool zoomSet = false;
    for (const qvimagetest::ControlCall& c : calls_)
        zoomSet |= c.control == "ImgEdit(1)" && c.id == 5 && c.kind == win::forms::vbLet &&
                   c.args == std::vector<std::string>{"200"};
    EXPECT_TRUE(zoomSet) << "the seventh level, 200, is set on the control";
    EXPECT_EQ(DocumentTable[1].FitMode, 5);
    EXPECT_FALSE(popup().Visible());
    // An empty zoom panel opens nothing.
    panel("Zoom").SetText("");
    clickPanel("Zoom");
    EXPECT_FALSE(popup().Visible());
}

TEST_F(StatusTest, WithoutADocumentNothingOpens) {
    // The panel gets a text because an empty one opens nothing by itself; this way the missing
    // document is what keeps the popup shut.
    panel("Zoom").SetText("100 %");
    clickPanel("Zoom");
    EXPECT_FALSE(popup().Visible());
    EXPECT_EQ(ClickedPanel, 0);
    EXPECT_EQ(panel("PageNum").Text(), "");
}

TEST_F(StatusTest, ARightClickOffersWhatsThisAndDeactivationHidesTheList) {
    open(1, "TIF", 20);
    clickPanel("Help", Qt::RightButton);
    ASSERT_EQ(ui_.menus().size(), 1u);
    EXPECT_EQ(ui_.menus()[0].request.menu, M("mnuWhatsThisRightClick").SubMenu());
    EXPECT_EQ(WhatsThisTarget, static_cast<Control*>(&bar()));
    clickPanel("PageNum");
    ASSERT_TRUE(popup().Visible());
    // Another window of the program becomes the active one.
    Form other("frmOther");
    // Showing a second form takes the activation from the main window, which must close the popup
    // without any click on the bar.
    other.Show();
    pump();
    EXPECT_FALSE(popup().Visible());
    Unload(other);
    // Makes the main window active again, so the menu check starts from an open popup and not from
    // the earlier deactivation.
    frmImaging.Show();
    pump();
    // Any drop-down menu hides it as well.
    clickPanel("PageNum");
    ASSERT_TRUE(popup().Visible());
    M("mnuView").Click(-1);
    EXPECT_FALSE(popup().Visible());
}

}  // namespace
