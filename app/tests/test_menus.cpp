// Menu, tool-bar and state-panel state by document: one table of documents
// (records filled directly, the outside controls as doubles), the page
// buttons, the Edit menu and the View menu as they drop down.
#include <forms/controlarray.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>

#include "frmImaging.h"
#include "frmImaging_menus.h"
#include "qvimage_test.h"
#include "settings.h"
#include "workspace/doctable.h"

namespace {

using namespace qvimage;
using qvimagetest::ControlCall;
using win::forms::Variant;

// Index -1 stands for a menu that is not an element of an array; other values pick an element, as
// with "mnuWangAnnotation".
win::forms::Menu& M(const char* name, int index = -1) {
    return frmImaging.Menu(name, index);
}
win::forms::Button& B(const char* key) {
    return frmImaging.Toolbar->Buttons(key);
}
bool panel(const char* key) {
    return frmImaging.StatusBar->Panels(key).Visible();
}

// A document in slot 1, current, in the first tab.
DocumentRecord& open(const char* type, int16_t pages, bool readOnly) {
    // Filling the record and the tab's tag updates no menu by itself; the caller has to run
    // UpdateMenus() or click a menu open. The tag "1" ties the first tab to slot 1, and the
    // returned reference lets a test set further fields before that.
    DocumentRecord& d = DocumentTable[1];
    d = DocumentRecord{};
    d.InUse = -1;
    d.FileName = std::string("Doc.") + type;
    d.FileType = type;
    d.PageCount = pages;
    d.CurrentPage = 1;
    d.ReadOnly = readOnly ? -1 : 0;
    d.DisplayMode = 1;
    CurrentDocument = 1;
    frmImaging.TabStrip->Tabs(1).SetTag("1");
    return d;
}

class MenusTest : public qvimagetest::QvimageTest {
  protected:
    void SetUp() override {
        storeSettings();
        Settings.FaxPrinter = "Fax Printer";
    }
};

// setUp runs on a freshly loaded window before UpdateMenus() and check after it, so a row shows
// what its one document or setting changes.
struct Row {
    const char* what;
    std::function<void()> setUp;
    std::function<void()> check;
};

TEST_F(MenusTest, UpdateMenusFollowsTheDocument) {
    const Row rows[] = {
        {"read-only TIF", [] { open("TIF", 3, true); },
         [] {
             // The state panels exclude each other: "ReadOnly" here, "Write" for the writable DCX,
             // "Annotate" for the writable BMP and TIF.
             EXPECT_TRUE(panel("ReadOnly"));
             EXPECT_FALSE(panel("Annotate") || panel("Write"));
             EXPECT_FALSE(M("mnuSave").Enabled());
             for (const char* n : {"mnuAnnotationsToolbar", "mnuDashT1", "mnuPaste", "rcmnuPaste",
                                   "mnuRoLeft", "mnuRoRight", "mnuHideAnnotations"})
                 EXPECT_FALSE(M(n).Visible()) << n;
             for (int i = 1; i <= 10; ++i) EXPECT_FALSE(M("mnuWangAnnotation", i).Visible());
             for (const char* k : {"Save", "Annotations", "RotateLeft", "RotateRight"})
                 EXPECT_FALSE(B(k).Visible()) << k;
             // Where the buttons of a group are hidden, the entry after the group is no longer
             // placed on the bar. The page buttons of a three-page file remain, and with them
             // "AfterLast".
             EXPECT_FALSE(B("AfterAnnot").Placed());
             EXPECT_FALSE(B("AfterRotate").Placed());
             EXPECT_TRUE(B("AfterLast").Placed());
             EXPECT_TRUE(B("AfterDrag").Placed());
         }},
        {"writable DCX", [] { open("DCX", 3, false); },
         [] {
             // A writable DCX gets the editing commands, such as undo, crop and rotate, but not
             // paste or annotations: being writable and being open to annotation are decided
             // apart.
             EXPECT_TRUE(panel("Write"));
             EXPECT_FALSE(panel("Annotate") || panel("ReadOnly"));
             for (const char* n : {"mnuUndo", "mnuRedo", "mnuCrop", "mnuEnhanceImage",
                                   "mnuConvertImage", "mnuModifyImage", "mnuInsert"})
                 EXPECT_TRUE(M(n).Visible()) << n;
             for (const char* n : {"mnuAnnotationsToolbar", "mnuHideAnnotations", "mnuPaste"})
                 EXPECT_FALSE(M(n).Visible()) << n;
             for (int i = 1; i <= 10; ++i) EXPECT_FALSE(M("mnuWangAnnotation", i).Visible());
             EXPECT_TRUE(M("mnuSave").Enabled());
             EXPECT_TRUE(B("RotateLeft").Visible());
             EXPECT_FALSE(B("Annotations").Visible());
         }},
        {"writable BMP", [] { open("BMP", 1, false); },
         [] {
             EXPECT_TRUE(panel("Annotate"));
             EXPECT_FALSE(panel("Write") || panel("ReadOnly"));
             EXPECT_TRUE(M("mnuPaste").Visible());
             // Paste is shown for the type but enabled on the image control's word, and this row
             // loads no control for document 1.
             EXPECT_FALSE(M("mnuPaste").Enabled());
             EXPECT_FALSE(M("mnuDisplayFormat").Visible());
             EXPECT_FALSE(B("First").Visible());
             EXPECT_FALSE(B("AfterLast").Placed());
         }},
        {"DSQ", [] { open("DSQ", 4, true); },
         [] {
             for (const char* n : {"mnuFind", "mnuFindNext", "mnuFindPrev", "mnuGotoBook",
                                   "mnuPrevView", "mnuNextView", "mnuDisplayFormat", "mnuPage"})
                 EXPECT_TRUE(M(n).Visible()) << n;
             for (const char* n : {"mnuFax", "mnuPublishDossane", "mnuSaveAs"})
                 EXPECT_FALSE(M(n).Enabled()) << n;
             for (const char* k : {"First", "Previous", "Next", "Last", "Page", "Thumb"})
                 EXPECT_TRUE(B(k).Visible()) << k;
             EXPECT_FALSE(B("Fax").Enabled());
         }},
        {"one-page TIF", [] { open("TIF", 1, false); },
         [] {
             // TIF is a format of many pages, so with a single page its page commands stay visible
             // and are merely disabled; the one-page BMP above loses its page buttons altogether.
             EXPECT_TRUE(M("mnuDisplayFormat").Visible());
             for (const char* n : {"mnuHidden", "mnuThumbs", "mnuShowBoth", "mnuDelete",
                                   "rcmnuDeletePage", "mnuFirst", "mnuLast"}) {
                 EXPECT_TRUE(M(n).Visible()) << n;
                 EXPECT_FALSE(M(n).Enabled()) << n;
             }
             for (const char* k :
                  {"Page", "Thumb", "PageThumb", "First", "Previous", "Next", "Last"}) {
                 EXPECT_TRUE(B(k).Visible()) << k;
                 EXPECT_FALSE(B(k).Enabled()) << k;
             }
             EXPECT_TRUE(panel("Annotate"));
         }},
        {"three-page TIF shown with thumbnails", [] { open("TIF", 3, false).DisplayMode = 3; },
         [] {
             EXPECT_TRUE(M("mnuShowBoth").Checked());
             EXPECT_FALSE(M("mnuHidden").Checked());
             EXPECT_EQ(B("PageThumb").Value(), win::forms::tbrPressed);
             EXPECT_EQ(B("Page").Value(), win::forms::tbrUnpressed);
             EXPECT_TRUE(M("mnuDelete").Enabled());
             EXPECT_FALSE(M("mnuFirst").Enabled());
             EXPECT_TRUE(M("mnuLast").Enabled());
         }},
        {"fifteen tabs",
         [] {
             open("BMP", 1, false);
             // A loaded window already has one tab, so counting from 2 brings the strip to
             // kMaxDocuments. Publishing is disabled while the strip is full; once a tab is
             // removed, UpdateMenus() has to run again to enable it.
             for (int i = 2; i <= kMaxDocuments; ++i) frmImaging.TabStrip->Tabs().Add();
         },
         [] {
             EXPECT_FALSE(M("mnuPublishDossane").Enabled());
             frmImaging.TabStrip->Tabs().Remove(2);
             UpdateMenus();
             EXPECT_TRUE(M("mnuPublishDossane").Enabled());
         }},
        {"no scanner",
         [] {
             open("BMP", 1, false);
             // The row hides the menu alone; the "Scan" button has to follow its visibility when
             // UpdateMenus() runs.
             M("mnuScan").SetVisible(false);
         },
         [] { EXPECT_FALSE(B("Scan").Visible()); }},
        {"no fax printer",
         [] {
             open("BMP", 1, false);
             Settings.FaxPrinter = "(None)";
         },
         [] {
             EXPECT_FALSE(M("mnuFax").Visible());
             EXPECT_FALSE(M("mnuNewFax").Visible());
             EXPECT_FALSE(B("Fax").Visible());
             EXPECT_TRUE(B("Scan").Visible());
         }},
        {"tool bar hidden",
         [] {
             open("BMP", 1, false);
             Settings.ShowToolBar = 0;
         },
         [] {
             // Without the tool bar its full-screen button is out of reach, so the right-click
             // menu of the page offers the command.
             EXPECT_TRUE(M("rcmnuEditFullScreen").Visible());
             EXPECT_TRUE(M("rcmnuEditDash1").Visible());
         }},
        {"no document", [] { CurrentDocument = 0; },
         [] {
             EXPECT_FALSE(panel("Annotate") || panel("Write") || panel("ReadOnly"));
             EXPECT_TRUE(M("mnuDisplayFormat").Visible());
             for (const char* n : {"mnuHidden", "mnuFirst", "mnuDelete"})
                 EXPECT_FALSE(M(n).Enabled()) << n;
             // With no document there is no type to hide buttons by: the page, save and rotate
             // buttons stay in view, the page ones disabled.
             for (const char* k : {"First", "Page"}) {
                 EXPECT_TRUE(B(k).Visible()) << k;
                 EXPECT_FALSE(B(k).Enabled()) << k;
             }
             for (const char* k : {"Save", "Annotations", "RotateLeft", "RotateRight"})
                 EXPECT_TRUE(B(k).Visible()) << k;
             EXPECT_FALSE(M("rcmnuEditFullScreen").Visible());
             EnableDocumentMenus(0);
             win::forms::Buttons& buttons = frmImaging.Toolbar->Buttons();
             // The collection counts from 1. With the document menus off, the first two entries
             // stay enabled and every other button is disabled; separators are passed over, as
             // they cannot be pressed.
             for (int i = 1; i <= buttons.Count(); ++i) {
                 if (buttons(i).Style() == win::forms::tbrSeparator) continue;
                 EXPECT_EQ(buttons(i).Enabled(), i <= 2) << buttons(i).Key();
             }
             for (const char* n :
                  {"mnuClose", "mnuSave", "mnuCut", "mnuPaste", "mnuSend", "mnuOCR"})
                 EXPECT_FALSE(M(n).Enabled()) << n;
             EXPECT_FALSE(M("mnuWangAnnotation", 11).Enabled());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh window for each row.
        win::forms::Unload(frmImaging);
        win::forms::Load(frmImaging);
        ConnectMenuHandlers();
        // Unloading the window does not reset Settings, so the values that single rows change, the
        // hidden tool bar and the missing fax printer, are put back before each setUp.
        Settings.ShowToolBar = -1;
        Settings.FaxPrinter = "Fax Printer";
        row.setUp();
        UpdateMenus();
        row.check();
    }
}

TEST_F(MenusTest, PasteFollowsTheImageEditControl) {
    open("TIF", 2, false);
    win::forms::Load(*frmImaging.ImgEdit, 1);
    bool clipboard = true;
    // The lambda holds clipboard by reference, so changing the variable changes the next answer.
    // Request 318 goes to element 1, the control of the current document, and decides whether
    // paste is enabled.
    answer([&](const ControlCall& c) {
        return c.control == "ImgEdit(1)" && c.id == 318 ? Variant(clipboard) : Variant();
    });
    UpdateMenus();
    EXPECT_TRUE(M("mnuPaste").Visible());
    EXPECT_TRUE(M("mnuPaste").Enabled());
    clipboard = false;
    UpdateMenus();
    EXPECT_FALSE(M("mnuPaste").Enabled());
}

TEST_F(MenusTest, PageButtonsFollowTheCurrentPage) {
    DocumentRecord& d = open("TIF", 3, false);
    UpdateMenus();
    // Writing CurrentPage alone updates nothing; EnablePageButtons() reads it and sets menus and
    // tool-bar buttons together. At page 1 of 3 the way back is closed, at page 3 the way on.
    d.CurrentPage = 1;
    EnablePageButtons();
    EXPECT_FALSE(M("mnuFirst").Enabled() || M("mnuPrev").Enabled());
    EXPECT_TRUE(M("mnuNext").Enabled() && M("mnuLast").Enabled());
    EXPECT_FALSE(B("First").Enabled() || B("Previous").Enabled());
    EXPECT_TRUE(B("Next").Enabled() && B("Last").Enabled());
    d.CurrentPage = 3;
    EnablePageButtons();
    EXPECT_TRUE(M("mnuFirst").Enabled() && M("mnuPrev").Enabled());
    EXPECT_FALSE(M("mnuNext").Enabled() || M("mnuLast").Enabled());
    EXPECT_TRUE(B("First").Enabled() && B("Previous").Enabled());
    EXPECT_FALSE(B("Next").Enabled() || B("Last").Enabled());
}

TEST_F(MenusTest, ViewCommandsNeedADocument) {
    EnableViewCommands(0);
    EXPECT_TRUE(M("mnuZoom").Enabled()) << "no document: nothing changes";
    open("BMP", 1, false);
    EnableViewCommands(0);
    EXPECT_FALSE(M("mnuZoom").Enabled() || M("mnuTools").Enabled() || B("ZoomIn").Enabled());
    EnableViewCommands(-1);
    EXPECT_TRUE(M("mnuZoom").Enabled() && B("RotateRight").Enabled());
}

TEST_F(MenusTest, TheEditMenuOfADsqDocumentAsksTheViewer) {
    open("DSQ", 2, true);
    win::forms::Load(*frmImaging.DsqEdit, 1);
    std::set<long> on;
    answer([&](const ControlCall& c) {
        // Request 16 asks the viewer whether the command numbered in its first argument is
        // available. The set plays the viewer's state and is read anew at each click, and other
        // requests get an empty Variant.
        if (c.control != "DsqEdit(1)" || c.id != 16) return Variant();
        return Variant(on.count(std::stol(c.args.at(0))) != 0);
    });
    // 19 and 13 together enable "mnuCopy" and "mnuFindPrev"; 12 and 20 later enable "mnuFindNext"
    // and "mnuGotoBook". The two sets share no number, so copy is seen on and then off.
    on = {19, 13};
    M("mnuEdit").Click(-1);
    EXPECT_TRUE(M("mnuCopy").Enabled());
    EXPECT_FALSE(M("mnuFindNext").Enabled());
    EXPECT_TRUE(M("mnuFindPrev").Enabled());
    EXPECT_FALSE(M("mnuGotoBook").Enabled());
    EXPECT_FALSE(M("mnuCut").Enabled() || M("mnuPaste").Enabled());
    on = {12, 20};
    M("mnuEdit").Click(-1);
    EXPECT_FALSE(M("mnuCopy").Enabled());
    EXPECT_TRUE(M("mnuFindNext").Enabled() && M("mnuGotoBook").Enabled());
}

TEST_F(MenusTest, TheEditMenuOfAWrapperPage) {
    DocumentRecord& d = open("BMP", 1, false);
    M("mnuEdit").Click(-1);
    EXPECT_FALSE(M("mnuUndo").Enabled() || M("mnuRedo").Enabled() || M("mnuCut").Enabled());
    // A page handle other than 0 marks a step to undo, and the selection enables cut and crop. The
    // state is worked out as the menu drops down, so each change of the record needs another
    // click.
    d.UndoPageHandle = 7;
    d.HasSelection = -1;
    M("mnuEdit").Click(-1);
    EXPECT_TRUE(M("mnuUndo").Enabled() && M("mnuCut").Enabled() && M("mnuCrop").Enabled());
    EXPECT_FALSE(M("mnuRedo").Enabled() || M("mnuPaste").Enabled());
    // A selected annotation enables copy without any selection on the page. Cutting changes the
    // document and needs it writable too: clearing ReadOnly below brings cut back with the same
    // annotation selected.
    d.ReadOnly = -1;
    d.HasSelection = 0;
    d.AnnotationSelected = -1;
    M("mnuEdit").Click(-1);
    EXPECT_FALSE(M("mnuCut").Enabled()) << "read-only";
    EXPECT_TRUE(M("mnuCopy").Enabled());
    EXPECT_FALSE(M("mnuModifyImage").Enabled());
    d.ReadOnly = 0;
    M("mnuEdit").Click(-1);
    EXPECT_TRUE(M("mnuCut").Enabled() && M("mnuCopy").Enabled());
}

TEST_F(MenusTest, TheViewMenuAsItDropsDown) {
    open("BMP", 1, false).AnnotationCount = 2;
    // Location 4 gives the caption for columns, 5 the one for rows. The annotation caption names
    // what a click would do: with the shown flag at 0 it reads "Show All", at -1 "Hide All".
    // Whether it is enabled depends on the count, 2 and then 0.
    Settings.ThumbLocation = 4;
    M("mnuView").Click(-1);
    EXPECT_EQ(M("mnuShowBoth").Caption(), "In &Columns");
    EXPECT_TRUE(M("mnuFullScreen").Enabled());
    EXPECT_TRUE(M("mnuHideAnnotations").Enabled());
    EXPECT_EQ(M("mnuHideAnnotations").Caption(), "Show All &Annotations");
    Settings.ThumbLocation = 5;
    Settings.ShowToolBar = 0;
    DocumentTable[1].AnnotationsShown = -1;
    DocumentTable[1].AnnotationCount = 0;
    M("mnuView").Click(-1);
    EXPECT_EQ(M("mnuShowBoth").Caption(), "In &Rows");
    EXPECT_FALSE(M("mnuFullScreen").Enabled());
    EXPECT_FALSE(M("mnuHideAnnotations").Enabled());
    EXPECT_EQ(M("mnuHideAnnotations").Caption(), "Hide All &Annotations");
}

TEST_F(MenusTest, CloseAllNeedsMoreThanOneTab) {
    // The strip has one tab even without a document, so the first click leaves the command
    // disabled. It is set as the File menu drops down, hence the second click after the tab is
    // added.
    M("mnuFile").Click(-1);
    EXPECT_FALSE(M("mnuCloseAll").Enabled());
    frmImaging.TabStrip->Tabs().Add();
    M("mnuFile").Click(-1);
    EXPECT_TRUE(M("mnuCloseAll").Enabled());
}

}  // namespace
