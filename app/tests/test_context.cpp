// The edit context menu's items by document, tool and selection; What's
// This on the window's parts; the help contents and the help set's topics.
#include <forms/help.h>
#include <forms/runtime.h>
#include <win/user.h>

#include <QTextBrowser>

#include "ctlcalls.h"
#include "frmImaging_context.h"
#include "shell_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;
using qvimagetest::ControlCall;

class ContextTest : public qvimagetest::ShellTest {
  protected:
    // A failed ASSERT leaves a test before it closes its own windows, so the help window and the
    // What's This popup are closed here, before the base fixture is torn down.
    ~ContextTest() override {
        closeHelp();
        if (QWidget* p = shownTopLevel("WhatsThisPopup")) p->close();
    }
    // The document's page view, drawing only its visible part or not.
    void pageView(int slot, bool wholePage) {
        // The view is added at the document's own slot, so that the menu code finds it under the
        // same index as the document.
        PictureBox& view = frmImaging.picEdit->Add(slot, frmImaging.EditContainer);
        view.SetAutoRedraw(wholePage);
    }
};

TEST_F(ContextTest, TheEditMenuFollowsToolSelectionAndType) {
    const char* five[] = {"rcmnuCut", "rcmnuCopy", "rcmnuPaste", "rcmnuCrop", "rcmnuZoomToRegion"};
    struct Case {
        const char* what;
        const char* type;
        bool readOnly;
        int16_t tool;
        bool selection, clipboard;
        // Position i belongs to five[i]: "01001" means that only Copy and Zoom to Region are
        // enabled.
        const char* enabled;  // the five, in order: 1 enabled
        bool enhance, modify;
    };
    // With tool 100 and a selection, Copy and Zoom to Region are on even when the document is
    // read-only. Cut needs a writable document, Paste needs clipboard data too, and Crop stays off
    // for TIF: the writable TIF gives "11101", while the writable JPG with nothing on the
    // clipboard gives "11011". Tools 101 and 102 turn all five off in spite of selection and
    // clipboard.
    const Case cases[] = {
        {"read-only BMP, selection", "BMP", true, 100, true, false, "01001", true, false},
        {"the drag tool", "BMP", false, 102, true, true, "00000", true, true},
        {"the zoom tool", "TIF", false, 101, true, true, "00000", false, true},
        {"TIF, selection, clipboard data", "TIF", false, 100, true, true, "11101", false, true},
        {"TIF, nothing to paste", "TIF", false, 100, false, false, "00000", false, true},
        {"read-only TIF, clipboard data", "TIF", true, 100, true, true, "01001", false, true},
        {"writable JPG, selection", "JPG", false, 100, true, true, "11011", true, true},
    };
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slots start at 1, and each row opens its own document, so no selection or tool is
        // carried over from the row before.
        ++slot;
        DocumentRecord& d = open(slot, c.type, 3, c.readOnly);
        d.ToolState = c.tool;
        d.HasSelection = c.selection ? -1 : 0;
        frmImaging.ImgEdit->Add(slot, frmImaging.EditContainer);
        pageView(slot, false);
        const bool clipboard = c.clipboard;
        // Only the clipboard question gets a value; the other control calls are answered with an
        // empty Variant.
        answer([clipboard](const ControlCall& call) -> Variant {
            if (call.id == kImgEditClipboardState) return Variant(clipboard);
            return {};
        });
        // The first row leaves this item disabled. Setting it again before each menu makes the
        // check below show what this call did, not what an earlier row left behind.
        M("rcmnuModifyImage").SetEnabled(true);
        ShowEditPopupMenu(-1, -1);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(M(five[i]).Enabled(), c.enabled[i] == '1') << five[i];
        EXPECT_EQ(M("rcmnuEnhanceRegion").Visible(), c.enhance);
        // The modify column is not compared for TIF rows, so its value there states no rule.
        if (std::string(c.type) != "TIF") {
            EXPECT_EQ(M("rcmnuModifyImage").Enabled(), c.modify);
        }
    }
    // One menu per row must have been shown; the ASSERT also guards the index in the next line.
    ASSERT_EQ(ui_.menus().size(), std::size(cases));
    EXPECT_EQ(ui_.menus()[0].request.menu, M("mnuEditRightClick").SubMenu());
}

TEST_F(ContextTest, DeletePagePropertiesAndTheRegionItem) {
    DocumentRecord& one = open(1, "DCX", 1);
    pageView(1, true);
    ShowEditPopupMenu(-1, -1);
    EXPECT_FALSE(M("rcmnuDeletePage").Enabled()) << "as the menu opens";
    EXPECT_FALSE(M("rcmnuEnhanceRegion").Visible()) << "the whole page is drawn";
    EXPECT_EQ(M("rcmnuImageProperities").Caption(), "&Image Properties...");
    // A nonzero SegmentNumber turns the item from image to segment properties, and a PageCount
    // above one allows a page to be deleted. Both are read again at each opening, so the same
    // document can be changed between menus.
    one.SegmentNumber = 2;
    one.PageCount = 4;
    ShowEditPopupMenu(-1, -1);
    EXPECT_TRUE(M("rcmnuDeletePage").Enabled());
    EXPECT_EQ(M("rcmnuImageProperities").Caption(), "&Segment Properties...");
    // A page larger than its view.
    static_cast<PictureBox&>(frmImaging.picEdit->Element(1)).SetAutoRedraw(false);
    ShowEditPopupMenu(1500, 1200);
    EXPECT_TRUE(M("rcmnuEnhanceRegion").Visible());
    // Four pages are still there, so it is the read-only flag alone that turns Delete Page off
    // again.
    one.ReadOnly = -1;
    ShowEditPopupMenu(-1, -1);
    EXPECT_FALSE(M("rcmnuDeletePage").Enabled());
    ASSERT_EQ(ui_.menus().size(), 4u);
    // The position passed above is in twips, 15 to a pixel: 1500 / 15 = 100 and 1200 / 15 = 80.
    // The menu request is in screen coordinates, hence the conversion from the client area.
    win::POINT at{100, 80};
    win::ClientToScreen(frmImaging.ClientWindow(), &at);
    // Index 2 is the third menu, the one opened with a position.
    EXPECT_EQ(ui_.menus()[2].request.x, at.x);
    EXPECT_EQ(ui_.menus()[2].request.y, at.y);
}

TEST_F(ContextTest, WhatsThisShowsEachPartsText) {
    struct Case {
        Control* target;
        const char* text;
    };
    // The image view and the page view are control arrays, so their element 0 is asked; the other
    // three are single controls.
    const Case cases[] = {
        {frmImaging.Toolbar, "The tool bar holds"},
        {frmImaging.StatusBar, "The status bar shows"},
        {frmImaging.TabStrip, "Each open document has a tab"},
        {&frmImaging.ImgEdit->Element(0), "The image view shows"},
        {&frmImaging.picEdit->Element(0), "The page view shows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->Name());
        // The choice is set before the menu opens, so that ShowWhatsThisMenu finds the What's This
        // command picked as soon as it has shown its menu.
        ui_.chooseCommand(M("rcmnuWhatsThis").CommandId());
        ShowWhatsThisMenu(*c.target);
        pump();
        QWidget* popup = shownTopLevel("WhatsThisPopup");
        ASSERT_NE(popup, nullptr);
        auto* text = qobject_cast<QTextBrowser*>(popup);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->toPlainText().contains(c.text)) << text->toPlainText().toStdString();
        // The popup is closed and the events are run before the next target, or the search by name
        // could find the text of the previous one.
        popup->close();
        pump();
    }
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(ContextTest, HelpTopicsOpenTheContentsAndEveryTopicIsThere) {
    M("mnuHelpTopics").Click(-1);
    QWidget* help = shownTopLevel("HelpWindow");
    ASSERT_NE(help, nullptr);
    auto* browser = help->findChild<QTextBrowser*>("HelpBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source().fileName().toStdString(), "contents.html");
    // The topics the conversion options dialog gives its controls.
    for (long topic : {2518L, 2520L, 2521L, 2522L, 2568L, 2569L, 2570L, 2571L, 2572L, 2574L, 2533L,
                       2534L, 2535L, 2541L, 2542L}) {
        // Each topic is shown in the browser found above, from a page named by its number: topic
        // 2518 is 2518.html. The file name is checked as well as the result, so a call that
        // succeeds but stays on the old page fails here.
        EXPECT_TRUE(win::WinHelp(frmImaging.hWnd(), App.HelpFile().c_str(), win::HELP_CONTEXT,
                                 win::ULONG_PTR(topic)))
            << topic;
        EXPECT_EQ(browser->source().fileName().toStdString(), std::to_string(topic) + ".html");
    }
    EXPECT_TRUE(ui_.boxes().empty());
    // A help set that is not there is reported by WinHelp.
    App.SetHelpFile("/nowhere/QVIMAGE.HLP");
    // The box names a folder, not the .HLP file that was set: the pages for QVIMAGE.HLP are looked
    // for in QVIMAGE.help beside it.
    M("mnuHelpTopics").Click(-1);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_NE(ui_.boxes()[0].request.text.find("/nowhere/QVIMAGE.help/"), std::string::npos);
}

}  // namespace
