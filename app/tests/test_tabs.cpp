// The document tabs: removing a tab in the middle, at the right and the
// last one; clicks and right clicks on tabs; leaving a tab whose annotation
// tools are shown; which view controls each document type shows and hides.
#include <forms/twips.h>
#include <win/user.h>

#include <functional>
#include <set>

#include "frmImaging_tabs.h"
#include "later_calls.h"
#include "qt_input.h"
#include "settings.h"
#include "shell_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

// Drives the main window's tab strip with no, one or three open documents, by selecting a tab in
// code, by calling RemoveDocumentTab or by sending mouse input to the strip's window. Every action
// is followed by a pump, and then the tests read the state it leaves: CurrentDocument,
// DocumentTable, the menus, the buttons and the status bar. Calls to other parts are recorded and
// read through taken(), which also empties the record. So taken() is called once before an action
// to drop what the setup recorded.
class TabsTest : public qvimagetest::ShellTest {
  protected:
    Tabs& tabs() { return frmImaging.TabStrip->Tabs(); }
    Tab& tabs(int index) { return frmImaging.TabStrip->Tabs(index); }
    // Three documents in slots 1 to 3, tabs 1 to 3.
    void three() {
        open(1, "TIF", 3);
        open(2, "BMP", 1);
        open(3, "DCX", 4);
    }
    // The middle of the tab in the strip's client pixels.
    QPoint middleOf(const Tab& t) {
        TabStrip& s = *frmImaging.TabStrip;
        // A tab's position is in the same coordinates as the strip's own, so the strip's origin is
        // subtracted first. A tab at 1200 with width 600 in a strip at 300 gives 1200 - 300 + 300
        // = 1200 twips, which pixelsOf converts.
        return pixelsOf(t.Left() - s.Left() + t.Width() / 2, t.Top() - s.Top() + t.Height() / 2);
    }
    void clickTab(const Tab& t, Qt::MouseButton button = Qt::LeftButton) {
        usertest::mousePress(frmImaging.TabStrip->hWnd(), middleOf(t), button);
        usertest::mouseRelease(frmImaging.TabStrip->hWnd(), middleOf(t), button);
        pump();
    }
    bool whatsThisMenuShown() {
        // Looks through the menus shown since the test began, so once the menu has appeared the
        // result stays true. A check that it was not shown must come before the action that shows
        // it.
        for (const auto& m : ui_.menus())
            if (m.request.menu == M("mnuWhatsThisRightClick").SubMenu()) return true;
        return false;
    }
};

TEST_F(TabsTest, RemovingATabSelectsItsNeighbour) {
    three();
    tabs(2).SetSelected(true);
    pump();
    // Stops the test here if document 2 is not current, because the removal below is about losing
    // the current tab.
    ASSERT_EQ(CurrentDocument, 2);
    const float width = frmImaging.TabStrip->Width();
    RemoveDocumentTab(2, 2);
    pump();
    EXPECT_EQ(tabs().Count(), 2);
    EXPECT_EQ(CurrentDocument, 3) << "the tab to its right";
    // The tag holds the document's slot as text. Document 3 moves from tab 3 to tab 2 but keeps
    // slot 3.
    EXPECT_EQ(tabs(2).Tag(), "3");
    EXPECT_TRUE(tabs(2).Selected());
    EXPECT_FALSE(DocumentTable[2].InUse);
    EXPECT_EQ(frmImaging.TabStrip->Width(), width);
    EXPECT_TRUE(M("mnuClose").Enabled() && M("mnuReload").Enabled());
    EXPECT_EQ(frmImaging.StatusBar->Panels("Help").Text(), "/docs/Doc3.DCX");

    // The first argument is the tab, the second the slot. They differ here because document 3 now
    // sits on tab 2.
    RemoveDocumentTab(2, 3);
    pump();
    EXPECT_EQ(CurrentDocument, 1) << "the rightmost tab gives way to its left neighbour";
    EXPECT_EQ(frmImaging.StatusBar->Panels("PageNum").Text(), "1 / 3");

    taken();
    RemoveDocumentTab(1, 1);
    pump();
    // The strip keeps one tab: removing the last document turns its tab into the empty one, whose
    // tag 0 names no slot.
    ASSERT_EQ(tabs().Count(), 1);
    EXPECT_EQ(tabs(1).Caption(), "(Empty)");
    EXPECT_EQ(tabs(1).Tag(), "0");
    EXPECT_EQ(tabs(1).ToolTipText(), "");
    EXPECT_EQ(CurrentDocument, 0);
    EXPECT_FALSE(DocumentTable[1].InUse);
    for (const char* n : {"mnuClose", "mnuSave", "mnuPrint", "mnuZoomIn", "mnuFullScreen"})
        EXPECT_FALSE(M(n).Enabled()) << n;
    EXPECT_FALSE(B("Save").Enabled());
    EXPECT_TRUE(B("Open").Enabled());
    EXPECT_TRUE(frmImaging.ImgEdit->Element(0).Visible());
    EXPECT_EQ(frmImaging.StatusBar->Panels("Help").Text(), "");
    EXPECT_EQ(frmImaging.StatusBar->Panels("PageNum").Text(), "");
    EXPECT_EQ(frmImaging.StatusBar->Panels("Zoom").Text(), "");
}

TEST_F(TabsTest, ClickingTheSelectedTabRunsNothingAnotherActivatesIt) {
    three();
    taken();
    // The document opened last is on the selected tab, so this click changes nothing and must run
    // nothing.
    clickTab(tabs(3));
    EXPECT_TRUE(taken().empty());
    // Unchecked by hand, so that the check mark found below can only come from activating tab 1.
    M("mnuSelection").SetChecked(false);
    clickTab(tabs(1));
    EXPECT_EQ(CurrentDocument, 1);
    EXPECT_TRUE(M("mnuSelection").Checked()) << "the document's tool is set";
    EXPECT_EQ(frmImaging.StatusBar->Panels("Help").Text(), "/docs/Doc1.TIF");
}

TEST_F(TabsTest, ARightClickOnTheSelectedTabOffersToCloseIt) {
    three();
    tabs(2).SetSelected(true);
    pump();
    taken();
    // The answer is set before the click, since the question is asked and answered while clickTab
    // runs.
    ui_.pressButton(win::IDNO);
    clickTab(tabs(2), Qt::RightButton);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].request.text, "Close /docs/Doc2.BMP");
    EXPECT_EQ(ui_.boxes()[0].request.caption, "Close Tab");
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(tabs().Count(), 3);

    ui_.pressButton(win::IDYES);
    clickTab(tabs(2), Qt::RightButton);
    // CloseDocument is only recorded here, so document 2 stays open and current and tab 3 still
    // exists for the next click.
    EXPECT_EQ(taken(), (std::vector<std::string>{"CloseDocument(2,-1,-1,-1)"}));
    EXPECT_FALSE(whatsThisMenuShown());

    // Another tab: the What's This menu for the strip; no tab changes.
    clickTab(tabs(3), Qt::RightButton);
    // The count is still two, from the two clicks on the selected tab; the click on the other tab
    // asked nothing.
    EXPECT_EQ(ui_.boxes().size(), 2u);
    EXPECT_TRUE(whatsThisMenuShown());
    EXPECT_EQ(CurrentDocument, 2);
}

TEST_F(TabsTest, WithNoDocumentARightClickOpensWhatsThis) {
    clickTab(tabs(1), Qt::RightButton);
    EXPECT_TRUE(ui_.boxes().empty());
    EXPECT_TRUE(whatsThisMenuShown());
}

TEST_F(TabsTest, LeavingATabClosesItsAnnotationToolsAndKeepsItsTool) {
    three();
    tabs(1).SetSelected(true);
    pump();
    DocumentTable[1].ToolState = 105;
    AnnotationToolsVisible = -1;
    // Closing the tools resets the tool of the document.
    SetLaterCallRecorder([this](const std::string& call) {
        // This recorder takes the place of the fixture's, so it has to store the calls itself or
        // taken() would return nothing.
        record_.push_back(call);
        if (call == "HideAnnotationTools()") DocumentTable[1].ToolState = 100;
    });
    // Tool 102 is the one whose menu item and button are mnuDrag and Drag, checked below.
    DocumentTable[2].ToolState = 102;
    taken();
    tabs(2).SetSelected(true);
    pump();
    const std::vector<std::string> calls = taken();
    ASSERT_FALSE(calls.empty());
    // The tools must be closed before anything else happens for the new tab.
    EXPECT_EQ(calls.front(), "HideAnnotationTools()");
    EXPECT_TRUE(M("mnuDrag").Checked()) << "the tool of the tab is set";
    EXPECT_EQ(B("Drag").Value(), win::forms::tbrPressed);
    // The recorder set 100 during the closing, so 105 is found only if the tab's tool is kept
    // beforehand and put back afterwards.
    EXPECT_EQ(DocumentTable[1].ToolState, 105);
    AnnotationToolsVisible = 0;
}

TEST_F(TabsTest, EachTypeShowsAndHidesItsOwnViews) {
    FrmImaging& w = frmImaging;
    struct Named {
        const char* name;
        Control* c;
    };
    // Each control array gets an element for slot 1. picCoverCorner is a single control that the
    // documents share.
    const std::vector<Named> views = {
        {"ImgEdit", &w.ImgEdit->Add(1, w.EditContainer)},
        {"ImgThumb", &w.ImgThumb->Add(1, w.ThumbContainer)},
        {"DsqEdit", &w.DsqEdit->Add(1, w.EditContainer)},
        {"DsqThumb", &w.DsqThumb->Add(1, w.ThumbContainer)},
        {"picEdit", &w.picEdit->Add(1, w.EditContainer)},
        {"picHScroll", &w.picHScroll->Add(1, w.EditContainer)},
        {"picVScroll", &w.picVScroll->Add(1, w.EditContainer)},
        {"picCoverCorner", w.picCoverCorner},
    };
    struct Case {
        const char* type;
        // The names that turn invisible when all were visible, and those that turn visible when
        // all were hidden.
        std::set<std::string> hidden, shown;
    };
    const std::set<std::string> pictureHidden = {"picEdit", "picHScroll", "picVScroll",
                                                 "picCoverCorner"};
    std::set<std::string> zwfHidden = pictureHidden;
    zwfHidden.insert("ImgThumb");
    // The two sets differ for picture types: the scroll bars and the corner are hidden with the
    // page but not shown with it. An unknown type such as XYZ touches no view.
    const Case cases[] = {
        {"TIF", {"ImgEdit", "ImgThumb"}, {"ImgEdit", "ImgThumb"}},
        {"AWD", {"ImgEdit", "ImgThumb"}, {"ImgEdit", "ImgThumb"}},
        {"DSQ", {"DsqEdit", "DsqThumb"}, {"DsqEdit", "DsqThumb"}},
        {"ZWF", zwfHidden, {"ImgThumb", "picEdit"}},
        {"DCX", zwfHidden, {"ImgThumb", "picEdit"}},
        {"BMP", pictureHidden, {"picEdit"}},
        {"JPG", pictureHidden, {"picEdit"}},
        {"PCX", pictureHidden, {"picEdit"}},
        {"GIF", pictureHidden, {"picEdit"}},
        {"XYZ", {}, {}},
    };
    const auto changed = [&](bool to) {
        std::set<std::string> s;
        for (const Named& v : views)
            if (v.c->Visible() == to) s.insert(v.name);
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DocumentTable[1].FileType = c.type;
        // Every view starts in the opposite state, so each one found changed was changed by the
        // call.
        for (const Named& v : views) v.c->SetVisible(true);
        w.EditContainer->SetVisible(true);
        w.ThumbContainer->SetVisible(true);
        ShowDocumentControls(1, 0);
        EXPECT_EQ(changed(false), c.hidden);
        // Both areas are hidden for every type, the unknown one included.
        EXPECT_FALSE(w.EditContainer->Visible() || w.ThumbContainer->Visible());
        for (const Named& v : views) v.c->SetVisible(false);
        w.EditContainer->SetVisible(true);
        ShowDocumentControls(1, -1);
        EXPECT_EQ(changed(true), c.shown);
        EXPECT_TRUE(w.EditContainer->Visible()) << "showing leaves the areas to the layout";
    }
}

}  // namespace
