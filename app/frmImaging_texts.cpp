// The language texts of the main window.
#include "frmImaging_texts.h"

#include <forms/error.h>

#include <cstdint>
#include <string>

#include "frmImaging.h"
#include "langtext.h"
#include "settings.h"

namespace qvimage {

namespace {

// Fills in the language texts of the main window from two constant tables, one pairing menus with
// text numbers and one giving each listed tool-bar button its tooltip source. LocalizeMainWindow
// walks both tables and passes each assignment to guarded, so that a forms error in one leaves the
// others in force. The menus have to be done before the tooltips, because some tooltips are copied
// from a menu's caption instead of being loaded by number. Texts that need the program title, and
// the caption of the first tab, are set outside the tables.
struct MenuText {
    const char* menu;
    // -1 stands for a menu without an index; other values pick one element of a menu array, as 1
    // to 11 do for mnuWangAnnotation.
    int index;
    // Rows may share a number: 112 feeds mnuCut, rcmnuCut and rcmnuAnnotationCut, so a change to
    // that text shows in all three.
    int32_t number;
};

// The names are looked up as strings at run time. A renamed menu therefore still compiles here,
// but its row fails quietly and the menu keeps its old caption.
constexpr MenuText kMenuTexts[] = {
    {"mnuFile", -1, 100},
    {"mnuOpen", -1, 102},
    {"mnuClose", -1, 103},
    {"mnuCloseAll", -1, 104},
    {"mnuReload", -1, 55},
    {"mnuSave", -1, 105},
    {"mnuSaveAs", -1, 106},
    {"mnuPrint", -1, 107},
    {"mnuPublishDossane", -1, 108},
    {"mnuFax", -1, 89},
    {"mnuSend", -1, 109},
    {"mnuExit", -1, 110},
    {"mnuEditAnnotation", -1, 111},
    {"mnuEdit", -1, 111},
    {"mnuEditRightClick", -1, 111},
    {"rcmnuAnnotationEdit", -1, 111},
    {"mnuUndo", -1, 53},
    {"mnuRedo", -1, 54},
    {"mnuCut", -1, 112},
    {"rcmnuCut", -1, 112},
    {"rcmnuAnnotationCut", -1, 112},
    {"mnuCopy", -1, 113},
    {"rcmnuCopy", -1, 113},
    {"rcmnuAnnotationCopy", -1, 113},
    {"mnuCrop", -1, 114},
    {"rcmnuCrop", -1, 114},
    {"mnuPaste", -1, 115},
    {"rcmnuPaste", -1, 115},
    {"mnuAnnotationProperities", -1, 116},
    {"mnuEnhanceImage", -1, 117},
    {"mnuConvertImage", -1, 75},
    {"mnuModifyImage", -1, 118},
    {"mnuBrightContrast", -1, 119},
    {"mnuApplyGamma", -1, 50},
    {"mnuReverseContrast", -1, 120},
    {"mnuDeskew", -1, 121},
    {"mnuDespeckle", -1, 122},
    {"mnuSharpen", -1, 123},
    {"mnuBlur", -1, 124},
    {"mnuCorrectMoire", -1, 125},
    {"rcmnuModifyImage", -1, 118},
    {"rcmnuBright", -1, 119},
    {"rcmnuApplyGamma", -1, 50},
    {"rcmnuReverseContrast", -1, 120},
    {"rcmnuDeskew", -1, 121},
    {"rcmnuDespeckle", -1, 122},
    {"rcmnuSharpen", -1, 123},
    {"rcmnuBlur", -1, 124},
    {"rcmnuCorrectMoire", -1, 125},
    {"mnuFind", -1, 126},
    {"mnuFindNext", -1, 195},
    {"mnuFindPrev", -1, 127},
    {"mnuGotoBook", -1, 128},
    {"mnuScan", -1, 62},
    {"mnuScanNewFile", -1, 101},
    {"mnuRescanFile", -1, 57},
    {"mnuScanAddPage", -1, 58},
    {"mnuRescanPage", -1, 59},
    {"mnuNewFax", -1, 90},
    {"mnuNewCopy", -1, 91},
    {"mnuNewSend", -1, 92},
    {"mnuView", -1, 129},
    {"mnuAnnotationsToolbar", -1, 130},
    {"rcmnuThumbFullScreen", -1, 131},
    {"rcmnuEditFullScreen", -1, 131},
    {"mnuFullScreen", -1, 131},
    {"mnuDisplayFormat", -1, 132},
    {"mnuHidden", -1, 133},
    {"mnuThumbs", -1, 134},
    {"mnuTop", -1, 135},
    {"mnuShowBoth", -1, 136},
    {"mnuPage", -1, 137},
    {"mnuFirst", -1, 138},
    {"mnuPrev", -1, 139},
    {"mnuNext", -1, 140},
    {"mnuLast", -1, 141},
    {"mnuPrevView", -1, 142},
    {"mnuNextView", -1, 143},
    {"mnuRoLeft", -1, 144},
    {"mnuRoRight", -1, 145},
    {"mnuZoom", -1, 146},
    {"mnuFitWindow", -1, 147},
    {"mnuFitWidth", -1, 148},
    {"mnuFitHeight", -1, 149},
    {"mnuZoomIn", -1, 150},
    {"mnuZoomOut", -1, 151},
    {"mnuPercent", -1, 152},
    {"mnuTools", -1, 153},
    {"mnuSelection", -1, 154},
    {"mnuRegion", -1, 155},
    {"mnuDrag", -1, 156},
    {"mnuWangAnnotation", 1, 157},
    {"mnuWangAnnotation", 2, 158},
    {"mnuWangAnnotation", 3, 159},
    {"mnuWangAnnotation", 4, 160},
    {"mnuWangAnnotation", 5, 161},
    {"mnuWangAnnotation", 6, 162},
    {"mnuWangAnnotation", 7, 163},
    {"mnuWangAnnotation", 8, 164},
    {"mnuWangAnnotation", 9, 165},
    {"mnuWangAnnotation", 10, 166},
    {"mnuWangAnnotation", 11, 167},
    {"mnuQuickNote", -1, 175},
    {"mnuHighlight", -1, 176},
    {"mnuHyperText", -1, 177},
    {"mnuBookmark", -1, 66},
    {"mnuHyperCommand", -1, 178},
    {"mnuOCR", -1, 198},
    {"mnuPreferences", -1, 60},
    {"mnuHelp", -1, 63},
    {"mnuHelpTopics", -1, 64},
    {"rcmnuThumbSize", -1, 179},
    {"rcmnuThumbRowsCount", 1, 184},
    {"rcmnuThumbRowsCount", 2, 185},
    {"rcmnuThumbRowsCount", 3, 186},
    {"mnuDelete", -1, 187},
    {"rcmnuDeletePage", -1, 187},
    {"rcmnuEnhanceRegion", -1, 192},
    {"rcmnuImageProperities", -1, 193},
    {"rcmnuWhatsThis", -1, 194},
    {"rcmnuZoomToRegion", -1, 196},
    {"rcmnuAnnotationProperities", -1, 212},
    {"mnuInsert", -1, 56},
    {"rcmnuInsert", -1, 56},
};

// A tooltip: a text number, or the caption of a menu just set.
struct TipText {
    // The button's key in the tool bar; it has to match the key given to the button, or the
    // tooltip is skipped.
    const char* key;
    // Used only when menu is null; rows that name a menu carry 0 here.
    int32_t number;
    // When set, it wins over number.
    const char* menu;
};

// A row with a menu keeps the tooltip and the menu in step: "Selection" shows what mnuSelection
// received from text 154, with no second text to translate.
constexpr TipText kTips[] = {
    {"Scan", 2000, nullptr},
    {"Open", 2002, nullptr},
    {"Save", 2001, nullptr},
    {"Send", 2003, nullptr},
    {"Print", 2004, nullptr},
    {"Fax", 2014, nullptr},
    {"First", 2005, nullptr},
    {"Previous", 2006, nullptr},
    {"Next", 2007, nullptr},
    {"Last", 2008, nullptr},
    {"Selection", 0, "mnuSelection"},
    {"Drag", 0, "mnuDrag"},
    {"Annotations", 0, "mnuAnnotationsToolbar"},
    {"FullScreen", 0, "mnuFullScreen"},
    {"ZoomIn", 0, "mnuZoomIn"},
    {"ZoomOut", 0, "mnuZoomOut"},
    {"Fit", 0, "mnuFitWindow"},
    {"FitHeight", 0, "mnuFitHeight"},
    {"FitWidth", 0, "mnuFitWidth"},
    {"PrevView", 0, "mnuPrevView"},
    {"NextView", 0, "mnuNextView"},
    {"RotateLeft", 2012, nullptr},
    {"RotateRight", 2013, nullptr},
    {"Page", 2009, nullptr},
    {"Thumb", 2010, nullptr},
    {"PageThumb", 2011, nullptr},
};

// Runs one assignment; a failure skips only it.
template <class F>
void guarded(F&& assign) {
    // Only forms errors are swallowed. Another kind of exception leaves LocalizeMainWindow at
    // once, and the texts still to come are not set.
    try {
        assign();
    } catch (const win::forms::Error&) {
    }
}

}  // namespace

// Each run overwrites the captions and tooltips, whatever they held before.
void LocalizeMainWindow() {
    FrmImaging& w = frmImaging;
    for (const MenuText& t : kMenuTexts)
        guarded([&] { w.Menu(t.menu, t.index).SetCaption(LoadLangString(t.number)); });
    // The title is joined on directly, so a space between the two has to be part of text 65.
    guarded([&] { w.Menu("mnuAbout").SetCaption(LoadLangString(65) + Settings.ProgramTitle); });
    // Tabs are counted from 1.
    guarded([&] { w.TabStrip->Tabs(1).SetCaption(LoadLangString(702)); });
    // Has to stay below the menu loop; run earlier, the rows with a menu would copy captions that
    // are not yet in the chosen language.
    for (const TipText& t : kTips)
        guarded([&] {
            // Looked up first, so that for a missing button no text is loaded.
            win::forms::Button& b = w.Toolbar->Buttons(t.key);
            // If the menu's own text failed above, the tooltip takes the caption the menu already
            // had.
            b.SetToolTipText(t.menu ? w.Menu(t.menu).Caption() : LoadLangString(t.number));
        });
    guarded([&] { w.SetCaption(Settings.ProgramTitle); });
}

}  // namespace qvimage
