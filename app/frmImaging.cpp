// The definition of the main window.
#include "frmImaging.h"

#include <forms/error.h>
#include <forms/picture.h>

#include <map>

#include "ctlcalls.h"
#include "frmGenPrefs.h"
#include "frmImaging_context.h"
#include "workspace/opendialog.h"
#include "workspace/view.h"

namespace qvimage {

using namespace win::forms;

// Builds the main window from two tables and a fixed sequence of control creation. Design sets up
// the form itself, then calls the design helpers for the menus, tool bar, status bar, popup list
// and help numbers. The order matters: the helpers and Design share control pointers held as
// members of the form, and each pointer must be set before a later step uses it as a container,
// image source or target. Menu handlers are attached by name through Menu, so the menu table has
// to be loaded first.
FrmImaging frmImaging;

namespace {

// One menu item of the definition: its name (and array index), its parent
// (null: the menu bar), design-time caption, shortcut and visibility.
struct MenuDef {
    // Serves as the lookup key for FindMenu and for the parent column. Rows may share a name when
    // their index differs, as the nine mnuZoomPer rows do.
    const char* name;
    // -1 marks a single item. Values from 1 up mark an element of a menu array; designMenus does
    // not register those as possible parents, so nothing can be nested below them.
    int index;
    // Must repeat, letter for letter and in the same case, the name of an earlier row whose index
    // is -1, because designMenus resolves it while it walks the table.
    const char* parent;
    // An ampersand marks the access key, so "Fit to W&idth" answers to I, and a lone dash draws a
    // separator.
    const char* caption;
    // Left empty, not null, where the item has none: designMenus reads the first character without
    // checking the pointer.
    const char* shortcut;
    // Covers this row alone. The children of the hidden mnuRightClickMenus keep true, so each of
    // its submenus is itself marked visible although the heading stays off the menu bar.
    bool visible;
};

// Row order is significant twice over: items are added in this order, and a parent must stand
// above its children. A new submenu therefore needs its own row first, as mnuPercent comes before
// the mnuZoomPer rows.
constexpr MenuDef kMenus[] = {
    {"mnuFile", -1, nullptr, "&File", "", true},
    {"mnuOpen", -1, "mnuFile", "Open", "Ctrl+O", true},
    {"mnuClose", -1, "mnuFile", "Close Tab", "Ctrl+F4", true},
    {"mnuCloseAll", -1, "mnuFile", "Close All Tabs", "Ctrl+Shift+F4", true},
    {"mnuReload", -1, "mnuFile", "Reload from Disk", "Ctrl+L", true},
    {"mnuDashF1", -1, "mnuFile", "-", "", true},
    {"mnuSave", -1, "mnuFile", "Save", "Ctrl+S", true},
    {"mnuSaveAs", -1, "mnuFile", "Save As", "F3", true},
    {"mnuDashF2", -1, "mnuFile", "-", "", true},
    {"mnuPrint", -1, "mnuFile", "Print", "Ctrl+P", true},
    {"mnuPublishDossane", -1, "mnuFile", "Publish to Dossane...", "", true},
    {"mnuFax", -1, "mnuFile", "Fax...", "", true},
    {"mnuSend", -1, "mnuFile", "Send...", "", true},
    {"mnuDashF3", -1, "mnuFile", "-", "", true},
    {"mnuExit", -1, "mnuFile", "Exit", "", true},

    {"mnuEdit", -1, nullptr, "&Edit", "", true},
    {"mnuUndo", -1, "mnuEdit", "Undo", "Ctrl+Z", true},
    {"mnuRedo", -1, "mnuEdit", "Redo", "Ctrl+Q", true},
    {"mnuDashUndo", -1, "mnuEdit", "-", "", true},
    {"mnuEditAnnotation", -1, "mnuEdit", "Edit Annotation", "Ctrl+E", true},
    {"mnuAnnotationProperities", -1, "mnuEdit", "Annotation Properties...", "", true},
    {"mnuDashE1", -1, "mnuEdit", "-", "", true},
    {"mnuCut", -1, "mnuEdit", "Cut", "Ctrl+X", true},
    {"mnuCopy", -1, "mnuEdit", "Copy", "Ctrl+C", true},
    {"mnuPaste", -1, "mnuEdit", "Paste", "Ctrl+V", true},
    {"mnuCrop", -1, "mnuEdit", "Crop", "Ctrl+R", true},
    {"mnuDashE2", -1, "mnuEdit", "-", "", true},
    {"mnuInsert", -1, "mnuEdit", "Insert Pages...", "", true},
    {"mnuDelete", -1, "mnuEdit", "Delete Page", "", true},
    {"mnuDashE3", -1, "mnuEdit", "-", "", true},
    {"mnuEnhanceImage", -1, "mnuEdit", "Enhance Image", "", true},
    {"mnuConvertImage", -1, "mnuEdit", "Convert Image...", "", true},
    {"mnuModifyImage", -1, "mnuEdit", "Modify Image", "", true},
    {"mnuBrightContrast", -1, "mnuModifyImage", "Brightness and Contrast...", "", true},
    {"mnuApplyGamma", -1, "mnuModifyImage", "Gamma Curve...", "", true},
    {"mnuReverseContrast", -1, "mnuModifyImage", "Reverse Contrast", "", true},
    {"mnuDeskew", -1, "mnuModifyImage", "Straighten", "", true},
    {"mnuDespeckle", -1, "mnuModifyImage", "Enhance Text Areas", "", true},
    {"mnuSharpen", -1, "mnuModifyImage", "Sharpen", "", true},
    {"mnuBlur", -1, "mnuModifyImage", "Blur", "", true},
    {"mnuCorrectMoire", -1, "mnuModifyImage", "Correct Moire", "", true},
    {"mnuDashE4", -1, "mnuEdit", "-", "", true},
    {"mnuFind", -1, "mnuEdit", "Find", "Ctrl+F", true},
    {"mnuFindNext", -1, "mnuEdit", "Find Next", "Ctrl+F5", true},
    {"mnuFindPrev", -1, "mnuEdit", "Find Prev", "Ctrl+Shift+F5", true},
    {"mnuDashE5", -1, "mnuEdit", "-", "", true},
    {"mnuGotoBook", -1, "mnuEdit", "Goto Bookmark", "Ctrl+B", true},

    {"mnuScan", -1, nullptr, "&Scan", "", true},
    {"mnuScanNewFile", -1, "mnuScan", "New File", "Ctrl+N", true},
    {"mnuRescanFile", -1, "mnuScan", "Rescan Current File...", "", true},
    {"mnuScanAddPage", -1, "mnuScan", "Add Page to Current File", "Ctrl+M", true},
    {"mnuRescanPage", -1, "mnuScan", "Rescan Current Page...", "", true},
    {"mnuNewDocument", -1, "mnuScan", "New Document", "", false},
    {"mnuDashS1", -1, "mnuScan", "-", "", true},
    {"mnuNewFax", -1, "mnuScan", "Fax Scanned Image...", "", true},
    {"mnuNewCopy", -1, "mnuScan", "Print Scanned Image...", "", true},
    {"mnuNewSend", -1, "mnuScan", "Send Scanned Image...", "", true},

    {"mnuView", -1, nullptr, "&View", "", true},
    {"mnuAnnotationsToolbar", -1, "mnuView", "Show Annotation Toolbar", "", true},
    {"mnuHideAnnotations", -1, "mnuView", "Hide All Annotations", "", true},
    {"mnuDashV1", -1, "mnuView", "-", "", true},
    {"mnuFullScreen", -1, "mnuView", "Full Screen", "", true},
    {"mnuDashV2", -1, "mnuView", "-", "", true},
    {"mnuDisplayFormat", -1, "mnuView", "Thumbnails", "", true},
    {"mnuHidden", -1, "mnuDisplayFormat", "&Hidden", "", true},
    {"mnuThumbs", -1, "mnuDisplayFormat", "&Only", "", true},
    {"mnuTop", -1, "mnuDisplayFormat", "In &Rows", "", false},
    {"mnuShowBoth", -1, "mnuDisplayFormat", "In &Columns", "", true},
    {"mnuPage", -1, "mnuView", "Page", "", true},
    {"mnuFirst", -1, "mnuPage", "First", "", true},
    {"mnuPrev", -1, "mnuPage", "Previous", "", true},
    {"mnuNext", -1, "mnuPage", "Next", "", true},
    {"mnuLast", -1, "mnuPage", "Last", "", true},
    {"mnuDashV3", -1, "mnuView", "-", "", true},
    {"mnuPrevView", -1, "mnuView", "Previous View", "", true},
    {"mnuNextView", -1, "mnuView", "Next View", "", true},
    {"mnuRoLeft", -1, "mnuView", "Rotate Left", "", true},
    {"mnuRoRight", -1, "mnuView", "Rotate Right", "", true},

    {"mnuZoom", -1, nullptr, "&Zoom", "", true},
    {"mnuFitWindow", -1, "mnuZoom", "Fit to &Window", "Ctrl+W", true},
    {"mnuFitWidth", -1, "mnuZoom", "Fit to W&idth", "Ctrl+I", true},
    {"mnuFitHeight", -1, "mnuZoom", "Fit to &Height", "Ctrl+H", true},
    {"mnuDashZ1", -1, "mnuZoom", "-", "", true},
    {"mnuZoomIn", -1, "mnuZoom", "Zoom &In", "F8", true},
    {"mnuZoomOut", -1, "mnuZoom", "Zoom &Out", "F9", true},
    {"mnuPercent", -1, "mnuZoom", "Zoom To", "", true},
    {"mnuZoomPer", 1, "mnuPercent", "&1 - 10%", "", true},
    {"mnuZoomPer", 2, "mnuPercent", "&2 - 25%", "", true},
    {"mnuZoomPer", 3, "mnuPercent", "&3 - 50%", "", true},
    {"mnuZoomPer", 4, "mnuPercent", "&4 - 75%", "", true},
    {"mnuZoomPer", 5, "mnuPercent", "&5 - 100%", "", true},
    {"mnuZoomPer", 6, "mnuPercent", "&6 - 150%", "", true},
    {"mnuZoomPer", 7, "mnuPercent", "&7 - 200%", "", true},
    {"mnuZoomPer", 8, "mnuPercent", "&8 - 400%", "", true},
    {"mnuZoomPer", 9, "mnuPercent", "&9 - 600%", "", true},

    {"mnuTools", -1, nullptr, "&Tools", "", true},
    {"mnuSelection", -1, "mnuTools", "Select Region", "", true},
    {"mnuRegion", -1, "mnuTools", "Zoom to Region", "", true},
    {"mnuDrag", -1, "mnuTools", "Drag Image", "", true},
    {"mnuDashT1", -1, "mnuTools", "-", "", true},
    {"mnuWangAnnotation", 1, "mnuTools", "Annotation Selector", "", true},
    {"mnuWangAnnotation", 2, "mnuTools", "Freehand Line", "", true},
    {"mnuWangAnnotation", 3, "mnuTools", "Highlighter", "", true},
    {"mnuWangAnnotation", 4, "mnuTools", "Straight Line", "", true},
    {"mnuWangAnnotation", 5, "mnuTools", "Hollow Rectangle", "", true},
    {"mnuWangAnnotation", 6, "mnuTools", "Filled Rectangle", "", true},
    {"mnuWangAnnotation", 7, "mnuTools", "Text", "", true},
    {"mnuWangAnnotation", 8, "mnuTools", "Attach-a-Note", "", true},
    {"mnuWangAnnotation", 9, "mnuTools", "Text From a File", "", true},
    {"mnuWangAnnotation", 10, "mnuTools", "Text Stamp", "", true},
    {"mnuWangAnnotation", 11, "mnuTools", "Hyperlink", "", false},
    {"mnuQuickNote", -1, "mnuTools", "QuickNote", "Shift+F5", false},
    {"mnuHighlight", -1, "mnuTools", "Highlight", "Shift+F6", false},
    {"mnuHyperText", -1, "mnuTools", "HyperText", "Shift+F7", false},
    {"mnuBookmark", -1, "mnuTools", "Bookmark", "Shift+F8", false},
    {"mnuHyperCommand", -1, "mnuTools", "HyperCommand", "Shift+F9", false},
    {"mnuDasht2", -1, "mnuTools", "-", "", true},
    {"mnuOCR", -1, "mnuTools", "OCR Document...", "", true},
    {"mnuDashT3", -1, "mnuTools", "-", "", true},
    {"mnuPreferences", -1, "mnuTools", "Options...", "", true},

    {"mnuHelp", -1, nullptr, "&Help", "", true},
    {"mnuHelpTopics", -1, "mnuHelp", "&Help Topics", "F1", true},
    {"mnuDashH1", -1, "mnuHelp", "-", "", true},
    {"mnuAbout", -1, "mnuHelp", "About", "", true},

    {"mnuDocument", -1, nullptr, "&Document", "", false},
    {"mnuLogin", -1, "mnuDocument", "Login", "", true},
    {"mnuOpenDatabase", -1, "mnuDocument", "Open Database", "", true},
    {"mnuSelectDocument", -1, "mnuDocument", "Select &Document", "", true},
    {"mnuSaveDocument", -1, "mnuDocument", "Save As Document", "", true},

    {"mnuRightClickMenus", -1, nullptr, "RightClickMenus", "", false},
    {"mnuEditRightClick", -1, "mnuRightClickMenus", "Edit", "", true},
    {"rcmnuEditFullScreen", -1, "mnuEditRightClick", "Full Screen", "", true},
    {"rcmnuEditDash1", -1, "mnuEditRightClick", "-", "", true},
    {"rcmnuCut", -1, "mnuEditRightClick", "Cut", "", true},
    {"rcmnuCopy", -1, "mnuEditRightClick", "Copy", "", true},
    {"rcmnuPaste", -1, "mnuEditRightClick", "Paste", "", true},
    {"rcmnuCrop", -1, "mnuEditRightClick", "Crop", "", true},
    {"rcmnuEditDash2", -1, "mnuEditRightClick", "-", "", true},
    {"rcmnuZoomToRegion", -1, "mnuEditRightClick", "Zoom to Selection", "", true},
    {"rcmnuEditDash3", -1, "mnuEditRightClick", "-", "", true},
    {"rcmnuInsert", -1, "mnuEditRightClick", "Insert page...", "", true},
    {"rcmnuDeletePage", -1, "mnuEditRightClick", "Delete Page", "", true},
    {"rcmnuEditDash4", -1, "mnuEditRightClick", "-", "", true},
    {"rcmnuEnhanceRegion", -1, "mnuEditRightClick", "Enhance Viewwing Region", "", true},
    {"rcmnuImageProperities", -1, "mnuEditRightClick", "Image Properities ...", "", true},
    {"rcmnuModifyImage", -1, "mnuEditRightClick", "Modify Image", "", true},
    {"rcmnuBright", -1, "rcmnuModifyImage", "Brightness and Contrast...", "", true},
    {"rcmnuApplyGamma", -1, "rcmnuModifyImage", "Gamma Curve...", "", true},
    {"rcmnuReverseContrast", -1, "rcmnuModifyImage", "Reverse Contrast", "", true},
    {"rcmnuDeskew", -1, "rcmnuModifyImage", "Straighten", "", true},
    {"rcmnuDespeckle", -1, "rcmnuModifyImage", "Enhance Text Areas", "", true},
    {"rcmnuSharpen", -1, "rcmnuModifyImage", "Sharpen", "", true},
    {"rcmnuBlur", -1, "rcmnuModifyImage", "Blur", "", true},
    {"rcmnuCorrectMoire", -1, "rcmnuModifyImage", "Correct Moire", "", true},
    {"mnuWhatsThisRightClick", -1, "mnuRightClickMenus", "WhatsThis", "", true},
    {"rcmnuWhatsThis", -1, "mnuWhatsThisRightClick", "&What's This?", "", true},
    {"mnuThumbRightClick", -1, "mnuRightClickMenus", "Thumbnails", "", true},
    {"rcmnuThumbFullScreen", -1, "mnuThumbRightClick", "Full Screen", "", true},
    {"rcmnuThumbSize", -1, "mnuThumbRightClick", "Change Thumbnail Size...", "", true},
    {"rcmnuThumbLocation", -1, "mnuThumbRightClick", "Thumbnails in Columns", "", true},
    {"rcmnuThumbRows", -1, "mnuThumbRightClick", "Rows", "", true},
    {"rcmnuThumbRowsCount", 1, "rcmnuThumbRows", "One", "", true},
    {"rcmnuThumbRowsCount", 2, "rcmnuThumbRows", "Two", "", true},
    {"rcmnuThumbRowsCount", 3, "rcmnuThumbRows", "Three", "", true},
    {"mnuAnnotationRightClick", -1, "mnuRightClickMenus", "Annotation", "", true},
    {"rcmnuAnnotationEdit", -1, "mnuAnnotationRightClick", "Edit", "", true},
    {"rcmnuAnnotationCut", -1, "mnuAnnotationRightClick", "Cut", "", true},
    {"rcmnuAnnotationCopy", -1, "mnuAnnotationRightClick", "Copy", "", true},
    {"rcmnuAnnotationProperities", -1, "mnuAnnotationRightClick", "Properties...", "", true},
};

// The tool bar: key, style, image (0 none), description, shown at start.
struct ButtonDef {
    // Buttons are fetched by this text, as designToolbar does with "AfterLast", so renaming a key
    // means changing each lookup that uses it. Separators carry keys too, which lets them be
    // adjusted one by one.
    const char* key;
    // tbrDefault is a plain push button and tbrSeparator a gap. Neighbouring tbrButtonGroup
    // buttons exclude one another, one being pressed at a time, and a separator ends the group.
    int style;
    // Counts from 1 in the order in which Design fills ImageList. Inserting a picture in the
    // middle of that list would shift the picture of every button with a higher number.
    int image;
    // Used twice by designToolbar, as the button's description and as its tool tip.
    const char* description;
    bool visible;
};

// Table order is the order on the bar. Selection and Drag form one exclusive group between
// separators, and Page, Thumb and PageThumb form another at the end; moving a separator would
// split or merge these groups. FitWidth, FitHeight, PrevView and NextView exist from the start but
// are hidden, so they can be shown later without being created.
constexpr ButtonDef kButtons[] = {
    {"Scan", tbrDefault, 1, "Scan New Image", true},
    {"Open", tbrDefault, 2, "Open Image", true},
    {"Save", tbrDefault, 3, "Save Image", true},
    {"AfterSave", tbrSeparator, 0, "", true},
    {"Send", tbrDefault, 4, "Send Image", true},
    {"Print", tbrDefault, 28, "Print Image", true},
    {"Fax", tbrDefault, 5, "Fax Image", true},
    {"AfterPrint", tbrSeparator, 0, "", true},
    {"First", tbrDefault, 6, "First Page", true},
    {"Previous", tbrDefault, 7, "Previous Page", true},
    {"Next", tbrDefault, 8, "Next Page", true},
    {"Last", tbrDefault, 9, "Last Page", true},
    {"AfterLast", tbrSeparator, 0, "", true},
    {"Selection", tbrButtonGroup, 13, "Selection", true},
    {"Drag", tbrButtonGroup, 14, "Drag Image", true},
    {"AfterDrag", tbrSeparator, 0, "", true},
    {"Annotations", tbrDefault, 17, "Annotation Toolbar", true},
    {"AfterAnnot", tbrSeparator, 0, "", true},
    {"FullScreen", tbrDefault, 29, "Full Screen", true},
    {"AfterFullScreen", tbrSeparator, 0, "", true},
    {"ZoomIn", tbrDefault, 18, "Zoom In", true},
    {"ZoomOut", tbrDefault, 19, "Zoom Out", true},
    {"Fit", tbrDefault, 20, "Fit to Page", true},
    {"FitWidth", tbrDefault, 26, "Fit to Width", false},
    {"FitHeight", tbrDefault, 27, "Fit to Height", false},
    {"AfterFit", tbrSeparator, 0, "", true},
    {"PrevView", tbrDefault, 10, "Previous View", false},
    {"NextView", tbrDefault, 11, "Next View", false},
    {"RotateLeft", tbrDefault, 21, "Rotate Image Left", true},
    {"RotateRight", tbrDefault, 22, "Rotate Image Right", true},
    {"AfterRotate", tbrSeparator, 0, "", true},
    {"Page", tbrButtonGroup, 23, "Display Page", true},
    {"Thumb", tbrButtonGroup, 25, "Display Thumbnails", true},
    {"PageThumb", tbrButtonGroup, 24, "Display Thumbnails and Page", true},
};

// All three colour bytes are equal, so the order of red and blue makes no difference. Both
// containers use it as their background.
constexpr uint32_t kGrey = 0x00C0C0C0;

}  // namespace

// Turns FindMenu's null result into error 730, so callers can use the reference without a check.
// The message gives the name but not the index, which matters when an element of a menu array is
// what is missing. The return type is written in full because inside this class the bare word Menu
// means this method.
win::forms::Menu& FrmImaging::Menu(const std::string& name, int index) const {
    win::forms::Menu* m = FindMenu(name, index);
    if (!m) RaiseError(730, "Control '" + name + "' not found");
    return *m;
}

// Creates the controls in dependency order: containers before the controls placed in them,
// ImageList before the tool bar, and the tool bar, status bar, tabs and page views before
// designWhatsThis, which dereferences their pointers. When adding a control, place it after
// whatever it is given as container.
void FrmImaging::Design() {
    SetCaption("Quorvane Imaging");
    // Lets the form receive keystrokes before the control that has the focus.
    SetKeyPreview(true);
    Move(0, 0, 9600, 7200);
    designMenus();
    // Has to follow designMenus, since Menu raises an error for an item that has not been added
    // yet. The handler's int argument is not needed for a single item and is ignored.
    Menu("mnuOpen").Click = [](int) { ShowOpenDialog(); };

    // The type is qualified because the member of the same name hides it inside the class; the
    // same goes for ImageList, Toolbar, StatusBar and SubClass.
    TabStrip = &Add<win::forms::TabStrip>("TabStrip");
    TabStrip->Move(45, 75, 9480, 6300);
    TabStrip->Tabs().Add({}, {}, "(Empty)");
    // Tabs are counted from 1, so this is the "(Empty)" tab just added, whereas the control arrays
    // below start at element 0. The tag is stored as text.
    TabStrip->Tabs(1).SetTag("0");

    MenuLine = &Add<Frame>("MenuLine");
    MenuLine->Move(0, 0, 9600, 15);

    ImageList = &Add<win::forms::ImageList>("ImageList");
    // Starts at 1 so that picture i lands at position i of the list, the number the image column
    // of kButtons refers to. The highest number used there is 29, for FullScreen, so the list has
    // to reach at least that far.
    for (int i = 1; i <= ToolbarImageCount(); ++i)
        ImageList->ListImages().Add({}, {}, ToolbarImage(i));

    ToolContainer = &Add<PictureBox>("ToolContainer");
    ToolContainer->SetBorderStyle(0);
    ToolContainer->Move(60, 420, 9360, 450);
    // Needs both ToolContainer, which holds the bar, and the filled ImageList, which supplies its
    // pictures.
    designToolbar();

    // The starting layout fits inside the tab strip, which spans 45 to 9525 across and 75 to 6375
    // down. ToolContainer ends at 420 + 450 = 870, and both view containers start at 900 and end
    // at 6300. The thumbnails end at 60 + 1800 = 1860, the page area starts at 1920, and its right
    // edge of 9420 equals that of ToolContainer. Changing one of these numbers means adjusting its
    // neighbours.
    ThumbContainer = &Add<PictureBox>("ThumbContainer");
    ThumbContainer->SetBackColor(kGrey);
    ThumbContainer->Move(60, 900, 1800, 5400);
    EditContainer = &Add<PictureBox>("EditContainer");
    EditContainer->SetBackColor(kGrey);
    EditContainer->Move(1920, 900, 7500, 5400);

    // Thumbnail controls come in arrays that begin with element 0. Adding the element only makes
    // the host inside ThumbContainer; CreateOutsideControl is then called on that host with the
    // class wanted.
    ImgThumb = &AddArray<HostedControl>("ImgThumb");
    CreateOutsideControl(ImgThumb->Add(0, ThumbContainer), kImgThumbClass);
    DsqThumb = &AddArray<HostedControl>("DsqThumb");
    CreateOutsideControl(DsqThumb->Add(0, ThumbContainer), kDsqClass);
    // Of the two hosts sharing ThumbContainer, this one starts hidden and ImgThumb's is left as
    // created.
    DsqThumb->Element(0).SetVisible(false);

    // Element 0 of each page view array goes into EditContainer. Only the ImgEdit host is left as
    // created; DsqEdit, picEdit, both scroll bars and the corner piece are hidden explicitly, so a
    // new element added here should set its visibility too.
    ImgEdit = &AddArray<HostedControl>("ImgEdit");
    CreateOutsideControl(ImgEdit->Add(0, EditContainer), kImgEditClass);
    DsqEdit = &AddArray<HostedControl>("DsqEdit");
    CreateOutsideControl(DsqEdit->Add(0, EditContainer), kDsqClass);
    DsqEdit->Element(0).SetVisible(false);
    picEdit = &AddArray<PictureBox>("picEdit");
    picEdit->Add(0, EditContainer).SetVisible(false);
    picHScroll = &AddArray<HScrollBar>("picHScroll");
    picHScroll->Add(0, EditContainer).SetVisible(false);
    picVScroll = &AddArray<VScrollBar>("picVScroll");
    picVScroll->Add(0, EditContainer).SetVisible(false);
    // A single control rather than an array, so one corner piece serves the whole of
    // EditContainer.
    picCoverCorner = &Add<PictureBox>("picCoverCorner", EditContainer);
    picCoverCorner->SetBorderStyle(0);
    picCoverCorner->SetVisible(false);
    // Called once element 0 of every view array and the corner piece exist; keep it below them.
    SetUpPageViews();

    // Hosted directly on the form instead of in a container, and hidden, so it takes no part in
    // the visible layout.
    ImgAdmin = &Add<HostedControl>("ImgAdmin");
    CreateOutsideControl(*ImgAdmin, kImgAdminClass);
    ImgAdmin->SetVisible(false);

    designStatusBar();
    CommonDialog1 = &Add<CommonDialog>("CommonDialog1");
    designStatusPopup();
    // Must stay after designStatusBar, because it uses the StatusBar pointer set there.
    designWhatsThis();

    SubClass = &AddArray<win::forms::SubClass>("SubClass");
    SubClass->Add(0);
    // The interval is set while the timer is left disabled, so it does not tick until other code
    // enables it.
    Timer1 = &Add<win::forms::Timer>("Timer1");
    Timer1->SetInterval(250);
    Timer1->SetEnabled(false);
    // The lambda is needed to drop the int that Click passes, as mnuPreferences_Click takes no
    // argument.
    Menu("mnuPreferences").Click = [](int) { mnuPreferences_Click(); };
}

// Makes one pass over kMenus, remembering each single item by name so that later rows can hang
// below it. For example, mnuZoom is added with a null parent and stored, mnuPercent finds it and
// is stored in turn, and mnuZoomPer 3 is then added below mnuPercent with index 3.
void FrmImaging::designMenus() {
    // Holds plain pointers to the menus AddMenu returned, so those objects must not move while the
    // loop runs. The map owns nothing and is dropped at the end.
    std::map<std::string, win::forms::Menu*> parents;
    for (const MenuDef& d : kMenus) {
        // at() throws when the parent has not been stored, so a misspelt or misplaced row stops
        // the build. Indexing with brackets would yield null instead and put the item on the menu
        // bar.
        win::forms::Menu* parent = d.parent ? parents.at(d.parent) : nullptr;
        win::forms::Menu& m = AddMenu(d.name, parent, d.index);
        m.SetCaption(d.caption);
        if (*d.shortcut) m.SetShortcut(d.shortcut);
        if (!d.visible) m.SetVisible(false);
        // Array elements are skipped because they share a name: storing them would leave only the
        // last one, such as mnuZoomPer 9.
        if (d.index < 0) parents[d.name] = &m;
    }
}

// Creates one button per row of kButtons, in table order. Design must have created ToolContainer
// and ImageList beforehand.
void FrmImaging::designToolbar() {
    Toolbar = &Add<win::forms::Toolbar>("Toolbar", ToolContainer);
    Toolbar->SetImageList(ImageList);
    Toolbar->SetWrappable(true);
    // Relative to ToolContainer: 45 + 9270 = 9315 and 30 + 390 = 420 stay within its 9360 by 450.
    Toolbar->Move(45, 30, 9270, 390);
    for (const ButtonDef& d : kButtons) {
        Button& b = Toolbar->Buttons().Add({}, d.key, {}, d.style, d.image);
        b.SetDescription(d.description);
        b.SetToolTipText(d.description);
        if (!d.visible) b.SetVisible(false);
    }
    // Widens the gap between the page buttons and the Selection group. The width is given in
    // pixels and converted to twips; at 96 dots per inch, 96 pixels make 1440 twips. It has to
    // come after the loop, which is what adds the key.
    Toolbar->Buttons("AfterLast").SetWidth(PixelsToTwipsX(96));
}

// Adds the panels in the order Annotate, Write, ReadOnly, Help, Zoom, PageNum. The first three
// carry pictures and start hidden, and the last two are centred and sized to their contents.
void FrmImaging::designStatusBar() {
    StatusBar = &Add<win::forms::StatusBar>("StatusBar");
    Panels& panels = StatusBar->Panels();
    int icon = 0;
    for (const char* key : {"Annotate", "Write", "ReadOnly"}) {
        // The counter is raised before use, so Annotate, Write and ReadOnly get panel images 1, 2
        // and 3. Reordering the keys would also change which picture each one gets.
        Panel& p = panels.Add({}, key, {}, sbrText, PanelImage(++icon));
        p.SetAutoSize(sbrContents);
        p.SetBevel(sbrNoBevel);
        p.SetVisible(false);
    }
    // The one panel whose automatic sizing is not set here; unlike the two after it, it is also
    // given no bevel.
    Panel& help = panels.Add({}, "Help");
    help.SetBevel(sbrNoBevel);
    for (const char* key : {"Zoom", "PageNum"}) {
        Panel& p = panels.Add({}, key);
        p.SetAlignment(sbrCenter);
        p.SetAutoSize(sbrContents);
    }
}

// The popup list over the page and zoom panels, hidden until one is clicked.
void FrmImaging::designStatusPopup() {
    // The list box lies inside this picture box, so hiding or showing the box does the same to the
    // list. The colours are system window colours, not fixed values. The list is left unfilled
    // here.
    picStatusBar = &Add<PictureBox>("picStatusBar");
    picStatusBar->SetBorderStyle(0);
    picStatusBar->SetBackColor(vbWindowBackground);
    picStatusBar->SetForeColor(vbWindowText);
    picStatusBar->SetVisible(false);
    lstStatusBar = &Add<ListBox>("lstStatusBar", picStatusBar);
}

// Gives the help numbers to controls that already exist; calling it before designToolbar or
// designStatusBar would go through pointers that are not set yet.
void FrmImaging::designWhatsThis() {
    Toolbar->SetWhatsThisHelpID(kHelpToolbar);
    StatusBar->SetWhatsThisHelpID(kHelpStatusBar);
    TabStrip->SetWhatsThisHelpID(kHelpTabStrip);
    // Only element 0 of the two view arrays is given a number here, the one for a blank view.
    ImgEdit->Element(0).SetWhatsThisHelpID(kHelpBlankImageView);
    picEdit->Element(0).SetWhatsThisHelpID(kHelpBlankPageView);
}

}  // namespace qvimage
