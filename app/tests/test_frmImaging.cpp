// The window's definition: the tool bar's buttons in order, the image list,
// the status bar's panels, the tab strip, the hidden menus and shortcuts.
#include <forms/controlarray.h>
#include <forms/twips.h>

#include "frmImaging.h"
#include "qvimage_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

// Compares the main window's definition with literal expectations: the tool bar and its image
// list, the status bar's panels, the tab strip, the control arrays and the menus. The class adds
// nothing to its base; it gives the tests their suite name. The tests share the global frmImaging
// and reach its parts by position, counted from 1, by key, or by name and index. They mainly read
// properties, but the tool bar test also presses buttons on that window.
class DefinitionTest : public qvimagetest::QvimageTest {};

TEST_F(DefinitionTest, TheToolbarHoldsItsButtonsInOrder) {
    Buttons& b = frmImaging.Toolbar->Buttons();
    // A wrong count ends the test here, because the table below reaches as far as button 34.
    ASSERT_EQ(b.Count(), 34);
    EXPECT_EQ(frmImaging.ImageList->ListImages().Count(), 29);
    EXPECT_EQ(frmImaging.Toolbar->ImageList(), frmImaging.ImageList);
    struct Expect {
        int pos;
        const char* key;
        int style, image;
        const char* description;
        bool visible;
    };
    // A sample of twelve buttons, not the whole bar. Positions count from 0 here; separators have
    // image 0, the other rows a number from 1 to 29, the size of the image list.
    const Expect expected[] = {
        {0, "Scan", tbrDefault, 1, "Scan New Image", true},
        {3, "AfterSave", tbrSeparator, 0, "", true},
        {5, "Print", tbrDefault, 28, "Print Image", true},
        {12, "AfterLast", tbrSeparator, 0, "", true},
        {13, "Selection", tbrButtonGroup, 13, "Selection", true},
        {18, "FullScreen", tbrDefault, 29, "Full Screen", true},
        {23, "FitWidth", tbrDefault, 26, "Fit to Width", false},
        {24, "FitHeight", tbrDefault, 27, "Fit to Height", false},
        {26, "PrevView", tbrDefault, 10, "Previous View", false},
        {27, "NextView", tbrDefault, 11, "Next View", false},
        {30, "AfterRotate", tbrSeparator, 0, "", true},
        {33, "PageThumb", tbrButtonGroup, 24, "Display Thumbnails and Page", true},
    };
    for (const Expect& e : expected) {
        // The collection counts from 1: Scan at 0 is b(1), PageThumb at 33 is b(34).
        Button& button = b(e.pos + 1);
        EXPECT_EQ(button.Key(), e.key);
        EXPECT_EQ(button.Style(), e.style) << e.key;
        EXPECT_EQ(button.Image(), e.image) << e.key;
        EXPECT_EQ(button.Description(), e.description) << e.key;
        EXPECT_EQ(button.Visible(), e.visible) << e.key;
    }
    // The width is kept in twips: at 15 twips to the pixel, 96 pixels are 1440.
    EXPECT_EQ(TwipsToPixelsX(b("AfterLast").Width()), 96);
    // The order matters: Page is pressed second so that it releases Thumb, and Drag last to show
    // that it leaves Page down.
    b("Thumb").SetValue(tbrPressed);
    b("Page").SetValue(tbrPressed);
    EXPECT_EQ(b("Thumb").Value(), tbrUnpressed) << "one group";
    b("Drag").SetValue(tbrPressed);
    EXPECT_EQ(b("Page").Value(), tbrPressed) << "another group";
}

TEST_F(DefinitionTest, TheStatusBarTabsAndArrays) {
    Panels& p = frmImaging.StatusBar->Panels();
    ASSERT_EQ(p.Count(), 6);
    const char* keys[] = {"Annotate", "Write", "ReadOnly", "Help", "Zoom", "PageNum"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p(i + 1).Key(), keys[i]);
    // Panels 1 to 3 (Annotate, Write and ReadOnly) start hidden but already hold their pictures.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(p(i).Visible());
        EXPECT_FALSE(p(i).Picture().IsEmpty());
        EXPECT_EQ(p(i).Bevel(), sbrNoBevel);
    }
    EXPECT_EQ(p("Zoom").Alignment(), sbrCenter);
    ASSERT_EQ(frmImaging.TabStrip->Tabs().Count(), 1);
    EXPECT_EQ(frmImaging.TabStrip->Tabs(1).Caption(), "(Empty)");
    for (const char* name :
         {"ImgEdit", "ImgThumb", "picEdit", "picHScroll", "picVScroll", "DsqEdit", "DsqThumb"}) {
        // A null result has to end the test before the pointer is used. After that, the array must
        // hold element 0 and no other.
        ControlArrayBase* a = frmImaging.FindArray(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->Indexes(), std::vector<int>{0}) << name;
    }
    EXPECT_EQ(frmImaging.ThumbContainer->BackColor(), 0xC0C0C0u);
    EXPECT_EQ(frmImaging.picCoverCorner->Container(), frmImaging.EditContainer);
}

TEST_F(DefinitionTest, HiddenMenusAndShortcuts) {
    for (const char* n : {"mnuDocument", "mnuNewDocument", "mnuRightClickMenus", "mnuQuickNote",
                          "mnuHyperCommand", "mnuTop"})
        EXPECT_FALSE(frmImaging.Menu(n).Visible()) << n;
    EXPECT_FALSE(frmImaging.Menu("mnuWangAnnotation", 11).Visible());
    const std::pair<const char*, const char*> keys[] = {
        {"mnuOpen", "Ctrl+O"},   {"mnuCloseAll", "Ctrl+Shift+F4"}, {"mnuSaveAs", "F3"},
        {"mnuRedo", "Ctrl+Q"},   {"mnuFindPrev", "Ctrl+Shift+F5"}, {"mnuZoomOut", "F9"},
        {"mnuHelpTopics", "F1"}, {"mnuBookmark", "Shift+F8"},
    };
    for (const auto& [menu, key] : keys) EXPECT_EQ(frmImaging.Menu(menu).Shortcut(), key) << menu;
    // Comparing addresses asks for that very menu object as the parent, not just one of the same
    // name.
    EXPECT_EQ(frmImaging.Menu("mnuEditRightClick").ParentMenu(),
              &frmImaging.Menu("mnuRightClickMenus"));
    EXPECT_EQ(frmImaging.Menu("mnuZoomPer", 9).ParentMenu(), &frmImaging.Menu("mnuPercent"));
}

}  // namespace
