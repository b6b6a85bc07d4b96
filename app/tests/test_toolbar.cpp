// The tool bar's buttons and the window's keys: the command each of the 34
// keys runs, the view-history buttons over a viewer double, arrow keys by
// modifier, the context-menu key by type and display mode, F1 and the
// shortcut of a hidden item.
#include <forms/help.h>
#include <forms/twips.h>
#include <win/user.h>

#include <QTextBrowser>
#include <map>

#include "ctlcalls.h"
#include "frmImaging_context.h"
#include "frmImaging_layout.h"
#include "frmImaging_toolbar.h"
#include "qt_input.h"
#include "shell_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;
using qvimagetest::ControlCall;

// Feeds the window button clicks, keys and right clicks, and checks which command each one
// reaches. Commands are not carried out but recorded in two places: menu items and calls to other
// parts come back through taken(), while calls to hosted controls gather in calls_. Both have to
// be emptied before an action, or the calls of an earlier step are counted with it. Where a
// command leaves no call, as with full screen and help, the resulting state or window is checked
// instead.
class ToolbarTest : public qvimagetest::ShellTest {
  protected:
    // A test that stops at a failed ASSERT does not reach its own closeHelp(), so the help window
    // is closed here as well.
    ~ToolbarTest() override { closeHelp(); }

    // The calls of the control named ("ImgEdit(1)") with this id since the
    // last look, as "arg,arg".
    std::vector<std::string> callsOf(const std::string& control, win::DISPID id) {
        // Clears all recorded calls, not just the matching ones, so a second question about the
        // same action finds nothing. A call with the arguments 0 and 4 becomes "0,4", one without
        // arguments an empty string.
        std::vector<std::string> r;
        for (const ControlCall& c : calls_) {
            if (c.control != control || c.id != id) continue;
            std::string text;
            for (const std::string& a : c.args) text += (text.empty() ? "" : ",") + a;
            r.push_back(text);
        }
        calls_.clear();
        return r;
    }
    // The key with its modifier keys held down around it.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const std::pair<Qt::KeyboardModifier, Qt::Key> held[] = {
            {Qt::ShiftModifier, Qt::Key_Shift},
            {Qt::ControlModifier, Qt::Key_Control},
            {Qt::AltModifier, Qt::Key_Alt}};
        const win::HWND w = frmImaging.hWnd();
        for (const auto& [m, modifierKey] : held)
            if (modifiers & m) usertest::keyPress(w, modifierKey, modifiers);
        usertest::keyPress(w, k, modifiers);
        usertest::keyRelease(w, k, modifiers);
        // The release of a modifier reports that key as no longer held, hence the mask without its
        // own bit.
        for (const auto& [m, modifierKey] : held)
            if (modifiers & m) usertest::keyRelease(w, modifierKey, modifiers & ~m);
        pump();
    }
    // The screen point of a window point in twips moved by 2 pixels.
    static QPoint screenCornerPlus2(const Control& c) {
        // At 15 twips a pixel, a control at 900 twips gives 60 and the point 62. ClientToScreen
        // then changes the point in place.
        win::POINT p{TwipsToPixelsX(c.Left()) + 2, TwipsToPixelsY(c.Top()) + 2};
        win::ClientToScreen(frmImaging.ClientWindow(), &p);
        return QPoint(p.x, p.y);
    }
};

TEST_F(ToolbarTest, EachButtonRunsItsCommand) {
    open(1, "TIF", 3);
    // The view-history buttons send their commands to the viewer of the current slot, so element 1
    // must exist even though the document is a TIF.
    frmImaging.DsqEdit->Add(1, frmImaging.EditContainer);
    // Names without parentheses come from menu items set up with recordMenu below, names with
    // parentheses from calls to other parts. "DsqEdit(1) 21" is a control followed by the command
    // number it was given.
    const std::map<std::string, std::string> expected = {
        {"Scan", "mnuScanNewFile_Click()"},
        {"Open", "mnuOpen_Click"},
        {"Save", "mnuSave_Click"},
        {"Send", "SendDocument()"},
        {"Print", "mnuPrint_Click"},
        {"Fax", "mnuFax_Click"},
        {"First", "mnuFirst_Click"},
        {"Previous", "mnuPrev_Click"},
        {"Next", "mnuNext_Click"},
        {"Last", "mnuLast_Click"},
        {"Selection", "mnuSelection_Click"},
        {"Drag", "mnuDrag_Click"},
        {"Annotations", "mnuAnnotationsToolbar_Click"},
        {"FullScreen", "full screen"},
        {"ZoomIn", "mnuZoomIn_Click"},
        {"ZoomOut", "mnuZoomOut_Click"},
        {"Fit", "mnuFitWindow_Click"},
        {"FitWidth", "mnuFitWidth_Click"},
        {"FitHeight", "mnuFitHeight_Click"},
        {"PrevView", "DsqEdit(1) 21"},
        {"NextView", "DsqEdit(1) 22"},
        {"RotateLeft", "RotatePageLeft()"},
        {"RotateRight", "RotatePageRight()"},
        {"Page", "mnuHidden_Click"},
        {"Thumb", "mnuThumbs_Click"},
        {"PageThumb", "mnuShowBoth_Click"},
    };
    for (const char* menu :
         {"mnuOpen", "mnuSave", "mnuPrint", "mnuFax", "mnuFirst", "mnuPrev", "mnuNext", "mnuLast",
          "mnuSelection", "mnuDrag", "mnuAnnotationsToolbar", "mnuZoomIn", "mnuZoomOut",
          "mnuFitWindow", "mnuFitWidth", "mnuFitHeight", "mnuHidden", "mnuThumbs", "mnuShowBoth"})
        recordMenu(menu);
    Buttons& buttons = frmImaging.Toolbar->Buttons();
    ASSERT_EQ(buttons.Count(), 34);
    for (int i = 1; i <= buttons.Count(); ++i) {
        Button& b = buttons(i);
        SCOPED_TRACE(b.Key());
        taken();
        calls_.clear();
        frmImaging.Toolbar->ButtonClick(-1, b);
        pump();
        std::vector<std::string> ran = taken();
        // Full screen is seen by its state, which replaces whatever was recorded. It is left again
        // at once, or the next button would also find the state set and be taken for the
        // full-screen button.
        if (FullScreenState.IsFullScreen) {
            ran = {"full screen"};
            SetFullScreenView();
            pump();
        }
        for (const ControlCall& c : calls_)
            if (c.id == kDsqCommandExecute) ran.push_back(c.control + " " + c.args.at(0));
        const auto it = expected.find(b.Key());
        if (it == expected.end()) {
            // A button missing from the table must be a separator, so a new button without an
            // entry fails here.
            EXPECT_EQ(b.Style(), tbrSeparator);
            EXPECT_TRUE(ran.empty());
        } else {
            EXPECT_EQ(ran, std::vector<std::string>{it->second});
        }
    }
    // A real click reaches the same handler.
    Button& open = B("Open");
    // A button's position is already relative to the tool bar, so unlike a tab's it needs no
    // origin subtracted.
    const QPoint at = pixelsOf(open.Left() + open.Width() / 2, open.Top() + open.Height() / 2);
    taken();
    usertest::click(frmImaging.Toolbar->hWnd(), at);
    pump();
    EXPECT_EQ(taken(), std::vector<std::string>{"mnuOpen_Click"});
}

TEST_F(ToolbarTest, NextViewToTheHistoryEndDisablesItself) {
    open(1, "DSQ", 3, true);
    frmImaging.DsqEdit->Add(1, frmImaging.EditContainer);
    // A history one step back and one forward from where the view stands.
    int place = 1;
    // Plays the viewer: the execute call moves the place between 0 and 2, and any other call is
    // taken as the question whether a command is available. At place 2 there is no next view, at
    // place 0 no previous one.
    answer([&place](const ControlCall& c) -> Variant {
        if (c.control != "DsqEdit(1)") return {};
        const long id = std::stol(c.args.at(0));
        if (c.id == kDsqCommandExecute) {
            if (id == DQ_COMMAND_PREVIOUS_VIEW && place > 0) --place;
            if (id == DQ_COMMAND_NEXT_VIEW && place < 2) ++place;
            return {};
        }
        if (id == DQ_COMMAND_PREVIOUS_VIEW) return Variant(place > 0);
        if (id == DQ_COMMAND_NEXT_VIEW) return Variant(place < 2);
        return Variant(true);
    });
    B("PrevView").SetVisible(true);
    B("NextView").SetVisible(true);
    frmImaging.Toolbar->ButtonClick(-1, B("NextView"));
    EXPECT_EQ(place, 2);
    // The click moved the place from 1 to 2, and the button's state is asked for again after the
    // command.
    EXPECT_FALSE(B("NextView").Enabled());
    EXPECT_TRUE(B("PrevView").Enabled());
    // Two steps back, from 2 to 1 to 0, so that this button reaches its own end.
    frmImaging.Toolbar->ButtonClick(-1, B("PrevView"));
    frmImaging.Toolbar->ButtonClick(-1, B("PrevView"));
    EXPECT_EQ(place, 0);
    EXPECT_FALSE(B("PrevView").Enabled());
    EXPECT_TRUE(B("NextView").Enabled());
}

TEST_F(ToolbarTest, ArrowKeysScrollAndTurnPages) {
    DocumentRecord& d = open(1, "TIF", 3);
    frmImaging.ImgEdit->Add(1, frmImaging.EditContainer);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The page that is current before the key is pressed.
        int16_t page;
        const char* scroll;  // direction,amount
        std::vector<std::string> later;
    };
    // Directions are 0 down, 1 up, 2 right and 3 left. A plain arrow scrolls by 4, Alt by 30, and
    // Shift or Ctrl by 0. Ctrl also turns the page, forward for Down and Right and back for Up and
    // Left, but not past the first or last page and not together with Alt.
    const Case cases[] = {
        {Qt::Key_Down, Qt::ControlModifier, 1, "0,0", {"GoToPage(2)"}},
        {Qt::Key_Down, Qt::AltModifier, 1, "0,30", {}},
        {Qt::Key_Down, Qt::NoModifier, 1, "0,4", {}},
        {Qt::Key_Up, Qt::NoModifier, 2, "1,4", {}},
        {Qt::Key_Right, Qt::NoModifier, 2, "2,4", {}},
        {Qt::Key_Left, Qt::ShiftModifier, 2, "3,0", {}},
        {Qt::Key_Up, Qt::ControlModifier, 2, "1,0", {"GoToPage(1)"}},
        {Qt::Key_Left, Qt::ControlModifier, 2, "3,0", {"GoToPage(1)"}},
        {Qt::Key_Right, Qt::ControlModifier, 2, "2,0", {"GoToPage(3)"}},
        {Qt::Key_Right, Qt::ControlModifier, 3, "2,0", {}},
        {Qt::Key_Left, Qt::ControlModifier, 1, "3,0", {}},
        {Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, 1, "0,0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scroll) + " page " + std::to_string(c.page));
        // GoToPage is only recorded and leaves the page as it is, so each case sets its own
        // starting page.
        d.CurrentPage = c.page;
        calls_.clear();
        taken();
        key(c.key, c.modifiers);
        // Exactly one scroll call is expected, even where the amount is 0.
        EXPECT_EQ(callsOf("ImgEdit(1)", 323), std::vector<std::string>{c.scroll});
        EXPECT_EQ(taken(), c.later);
    }
    // A one-page document: Ctrl+arrows turn nothing.
    d.PageCount = 1;
    d.CurrentPage = 1;
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
        key(k, Qt::ControlModifier);
    EXPECT_TRUE(taken().empty());
    // Page-API documents turn pages but scroll nothing here.
    DocumentRecord& dcx = open(2, "DCX", 4);
    dcx.CurrentPage = 2;
    calls_.clear();
    taken();
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(taken(), std::vector<std::string>{"GoToPage(3)"});
    EXPECT_TRUE(callsOf("ImgEdit(2)", 323).empty());
}

TEST_F(ToolbarTest, TheContextMenuKeyByTypeAndDisplayMode) {
    // A DSQ gets no menu from this window, whether its page or only its thumbnails are shown.
    DocumentRecord& dsq = open(1, "DSQ", 3, true);
    key(Qt::Key_Menu);
    EXPECT_TRUE(ui_.menus().empty());
    dsq.DisplayMode = 2;
    key(Qt::Key_Menu);
    EXPECT_TRUE(ui_.menus().empty());

    DocumentRecord& tif = open(2, "TIF", 3);
    tif.DisplayMode = 2;
    // The areas are laid out for the new mode first, because the menu's place is taken from the
    // area it belongs to.
    frmImaging_Resize();
    key(Qt::Key_Menu);
    ASSERT_EQ(ui_.menus().size(), 1u);
    EXPECT_EQ(ui_.menus()[0].request.menu, M("mnuThumbRightClick").SubMenu());
    EXPECT_EQ(QPoint(ui_.menus()[0].request.x, ui_.menus()[0].request.y),
              screenCornerPlus2(*frmImaging.ThumbContainer));
    // Mode 2 offers the thumbnail menu; modes 1 and 3, which show the page, offer the edit menu at
    // the page area.
    for (int16_t mode : {1, 3}) {
        tif.DisplayMode = mode;
        frmImaging_Resize();
        key(Qt::Key_Menu);
        const auto& m = ui_.menus().back();
        EXPECT_EQ(m.request.menu, M("mnuEditRightClick").SubMenu()) << mode;
        EXPECT_EQ(QPoint(m.request.x, m.request.y), screenCornerPlus2(*frmImaging.EditContainer));
    }
    EXPECT_EQ(ui_.menus().size(), 3u);
}

TEST_F(ToolbarTest, F1OpensTheHelpContentsAndHiddenShortcutsDoNothing) {
    // Both items are recorded, so a key that reached one of them would show up in taken().
    recordMenu("mnuHelpTopics");
    recordMenu("mnuQuickNote");
    taken();
    key(Qt::Key_F1);
    // With no document open, F1 opens the contents directly and the menu item does not run; with
    // one open, further down, the same key runs the item.
    EXPECT_TRUE(taken().empty()) << "the key is swallowed";
    QWidget* help = shownTopLevel("HelpWindow");
    ASSERT_NE(help, nullptr);
    auto* browser = help->findChild<QTextBrowser*>("HelpBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source().fileName().toStdString(), "contents.html");
    closeHelp();
    open(1, "TIF", 3);
    taken();
    key(Qt::Key_F1);
    EXPECT_EQ(taken(), std::vector<std::string>{"mnuHelpTopics_Click"});
    key(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_TRUE(taken().empty());
}

TEST_F(ToolbarTest, ARightClickOnTheToolBarOffersWhatsThis) {
    usertest::mousePress(frmImaging.Toolbar->hWnd(), QPoint(5, 5), Qt::RightButton);
    usertest::mouseRelease(frmImaging.Toolbar->hWnd(), QPoint(5, 5), Qt::RightButton);
    pump();
    ASSERT_EQ(ui_.menus().size(), 1u);
    EXPECT_EQ(ui_.menus()[0].request.menu, M("mnuWhatsThisRightClick").SubMenu());
    // The menu item needs to know what was clicked, so the control is remembered when the menu
    // opens. The cast compares both sides as the same pointer type.
    EXPECT_EQ(WhatsThisTarget, static_cast<Control*>(frmImaging.Toolbar));
}

}  // namespace
