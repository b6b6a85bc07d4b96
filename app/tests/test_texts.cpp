// The main window's language texts from the library's English table.
#include "frmImaging.h"
#include "frmImaging_texts.h"
#include "qvimage_test.h"
#include "settings.h"

namespace {

using namespace qvimage;

// Runs LocalizeMainWindow on the main window and compares the captions and tool tips it leaves
// with the expected English texts, once with all buttons present and once with one removed.
class TextsTest : public qvimagetest::QvimageTest {};

TEST_F(TextsTest, MenusButtonsTabAndCaptionTakeTheirTexts) {
    LocalizeMainWindow();
    // Captions are compared with their ampersands, which mark the access keys. Items of the menu
    // bar and of the right-click menus can share one text.
    const std::pair<const char*, const char*> menus[] = {
        {"mnuEditAnnotation", "&Edit"},          {"mnuEdit", "&Edit"},
        {"mnuEditRightClick", "&Edit"},          {"rcmnuAnnotationEdit", "&Edit"},
        {"mnuInsert", "I&nsert Pages..."},       {"rcmnuInsert", "I&nsert Pages..."},
        {"mnuAbout", "&About Quorvane Imaging"}, {"mnuFile", "&File"},
        {"mnuFindNext", "Find &Next"},           {"rcmnuAnnotationProperities", "&Properties..."},
    };
    for (const auto& [name, text] : menus) EXPECT_EQ(frmImaging.Menu(name).Caption(), text) << name;
    EXPECT_EQ(frmImaging.Menu("mnuWangAnnotation", 1).Caption(), "Annotation Selector");
    EXPECT_EQ(frmImaging.Menu("mnuWangAnnotation", 11).Caption(), "Hyperlink");
    EXPECT_EQ(frmImaging.Menu("rcmnuThumbRowsCount", 3).Caption(), "Three");
    // Some tips carry an ampersand just as a menu caption does, and it is expected to stay in the
    // tip.
    const std::pair<const char*, const char*> tips[] = {
        {"Selection", "&Select Region"},
        {"FitHeight", "Fit to &Height"},
        {"FitWidth", "&Fit to Width"},
        {"Scan", "Scan Image to New File"},
        {"Fax", "Fax Image"},
        {"PageThumb", "Display Thumbnails and Page"},
    };
    for (const auto& [key, text] : tips)
        EXPECT_EQ(frmImaging.Toolbar->Buttons(key).ToolTipText(), text) << key;
    EXPECT_EQ(frmImaging.TabStrip->Tabs(1).Caption(), "(Empty)");
    EXPECT_EQ(frmImaging.Caption(), "Quorvane Imaging");
    EXPECT_EQ(frmImaging.Menu("mnuZoomPer", 1).Caption(), "&1 - 10%") << "not touched";
}

TEST_F(TextsTest, AMissingButtonSkipsOnlyItsOwnText) {
    // Looking up "Fax" now fails in the middle of the work; the texts of the other buttons and the
    // caption must still be set.
    frmImaging.Toolbar->Buttons().Remove("Fax");
    // A caption that differs from the expected one, so the last check cannot pass on a text left
    // from before.
    frmImaging.SetCaption("before");
    LocalizeMainWindow();
    EXPECT_EQ(frmImaging.Toolbar->Buttons("Print").ToolTipText(), "Print Image");
    EXPECT_EQ(frmImaging.Toolbar->Buttons("First").ToolTipText(), "Go To First Page");
    EXPECT_EQ(frmImaging.Caption(), "Quorvane Imaging");
}

}  // namespace
