// Menu and tool-bar state by document.
#include "frmImaging_menus.h"

#include <forms/loop.h>

#include <initializer_list>
#include <string>

#include "ctlcalls.h"
#include "forward_calls.h"
#include "frmImaging.h"
#include "langtext.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/zoom.h"

namespace qvimage {

using win::forms::Button;
using win::forms::HostedControl;
using win::forms::Menu;
using win::forms::Variant;

namespace {

// Sets the visibility, enabled state, check marks and captions of the main window's menus and
// tool-bar buttons from the current document's record. A DocState turns that record into a few
// flags once, and UpdateMenus, the View drop-down and UpdateEditMenu choose their items from these
// flags. UpdateMenus makes the broad pass, while the drop-down handlers refresh items that depend
// on quickly changing state, such as the selection, the undo pages or the clipboard. Several
// tool-bar buttons copy the state of a menu item, so the menu item has to be set first.
FrmImaging& W() {
    return frmImaging;
}

// Members of the mnuWangAnnotation array are reached by their index; callers for single items
// leave it at -1.
Menu& M(const char* name, int index = -1) {
    return W().Menu(name, index);
}

Button& B(const char* key) {
    return W().Toolbar->Buttons(key);
}

// The comparison is exact and case-sensitive, so types must be stored in capitals to match; an
// empty type matches nothing.
bool in(const std::string& type, std::initializer_list<const char*> types) {
    for (const char* t : types)
        if (type == t) return true;
    return false;
}

// What the conditions of the menus are made of, for the current document.
struct DocState {
    // The record is held by reference but the flags are computed once, so build a new DocState
    // after CurrentDocument or the record changes.
    const DocumentRecord& d;
    bool hasDoc, writable, imgEdit, wrapper, multiPage, dsq, paged, annotatable, ocrReady;

    DocState() : d(CurrentRecord()) {
        const std::string& t = d.FileType;
        hasDoc = CurrentDocument != 0;
        // Without a document this is false, and annotatable, which builds on it, is false too.
        writable = hasDoc && d.ReadOnly == 0;
        imgEdit = in(t, {"TIF", "AWD"});
        // No type is in both imgEdit and wrapper, and DSQ is in neither. A writable DCX, for
        // example, gives wrapper, multiPage and paged, but not annotatable.
        wrapper = in(t, {"BMP", "JPG", "GIF", "PCX", "DCX", "ZWF"});
        multiPage = in(t, {"TIF", "AWD", "DCX", "ZWF"});
        dsq = t == "DSQ";
        paged = multiPage || dsq;
        annotatable = writable && in(t, {"TIF", "AWD", "BMP", "JPG", "GIF", "PCX"});
        // Depends on the type and the installed OCR alone, so a read-only document can still be
        // recognized.
        ocrReady = Settings.OcrInstalled != 0 && in(t, {"BMP", "TIF", "ZWF", "DCX", "PCX"});
    }
};

void visible(std::initializer_list<const char*> names, bool shown) {
    for (const char* n : names) M(n).SetVisible(shown);
}

void enabled(std::initializer_list<const char*> names, bool on) {
    for (const char* n : names) M(n).SetEnabled(on);
}

void buttonsEnabled(std::initializer_list<const char*> keys, bool on) {
    for (const char* k : keys) B(k).SetEnabled(on);
}

void buttonsVisible(std::initializer_list<const char*> keys, bool shown) {
    for (const char* k : keys) B(k).SetVisible(shown);
}

bool toolBarShown() {
    return Settings.ShowToolBar != 0;
}

// The slot's element of a per-slot control array, null when it has none.
HostedControl* slotControl(win::forms::ControlArray<HostedControl>* array) {
    // The array itself may be null, which counts the same as a slot without a control.
    if (!array) return nullptr;
    return static_cast<HostedControl*>(array->Find(CurrentDocument));
}

bool answerOf(const Variant& v) {
    // An empty variant counts as no and is never converted.
    if (v.vt() == win::VT_EMPTY) return false;
    return v.ToBool();
}

// The image-edit control reports clipboard data it can paste.
bool imgEditCanPaste() {
    HostedControl* c = slotControl(W().ImgEdit);
    return c && answerOf(CallControl(*c, kImgEditClipboardState, win::forms::vbMethod));
}

// A missing control or an empty answer gives 0, which makes the View menu disable
// mnuHideAnnotations.
long imgEditAnnotationCount() {
    HostedControl* c = slotControl(W().ImgEdit);
    if (!c) return 0;
    const Variant v = CallControl(*c, kImgEditAnnotationCount, win::forms::vbGet);
    return v.vt() == win::VT_EMPTY ? 0 : v.ToLong();
}

// The viewer control's IsCommandEnabled.
bool dsqCommandEnabled(long id) {
    HostedControl* c = slotControl(W().DsqEdit);
    return c && answerOf(CallControl(*c, kDsqIsCommandEnabled, win::forms::vbMethod, {id}));
}

void captionHideAnnotations(const DocumentRecord& d) {
    // The caption follows the present state: string 52 while the annotations are shown, 51 while
    // they are not.
    M("mnuHideAnnotations").SetCaption(LoadLangString(d.AnnotationsShown ? 52 : 51));
}

// Leaves the bar hidden while its buttons change; UpdateMenus shows it again at its end. The menu
// items must already be set, because the Fax and Scan buttons copy theirs.
void updateToolbar(const DocState& s) {
    win::forms::Toolbar& bar = *W().Toolbar;
    bar.SetVisible(false);
    // With no document open the rotate and annotation buttons stay in the layout; they drop out
    // only for a document that does not allow them.
    const bool rotate = !s.hasDoc || s.writable;
    const bool annotations = !s.hasDoc || s.annotatable;
    // The flags are passed as -1 for true and 0 for false. A nonzero answer leads to restoring the
    // bar from the settings key, after which the basic document buttons are enabled explicitly.
    if (WriteToolbarLayout(rotate ? -1 : 0, annotations ? -1 : 0, s.paged ? -1 : 0)) {
        bar.RestoreToolbar("-2147483647", kSettingsKey, "Toolbar");
        if (s.hasDoc) {
            buttonsEnabled({"Save", "Print", "Selection", "Drag", "FullScreen"}, true);
            if (Settings.HasMapi) B("Send").SetEnabled(true);
            B("Fax").SetEnabled(M("mnuFax").Enabled());
        }
    }
    B("Fax").SetVisible(M("mnuFax").Visible());
    B("Scan").SetVisible(M("mnuScan").Visible());
    buttonsVisible({"Page", "Thumb", "PageThumb", "First", "Previous", "Next", "Last"}, s.paged);
    buttonsVisible({"Save", "RotateLeft", "RotateRight"}, rotate);
    B("Annotations").SetVisible(annotations);
}

void updatePagedItems(const DocState& s) {
    // The order matches DisplayMode 1 to 3, so mode 2 checks mnuThumbs. A mode outside that range
    // leaves all three unchecked.
    const char* formats[] = {"mnuHidden", "mnuThumbs", "mnuShowBoth"};
    for (const char* n : formats) M(n).SetChecked(false);
    // A document with fewer than two pages has nothing to navigate, no second view to choose and
    // no page to spare for deletion, so everything here goes off.
    if (s.d.PageCount < 2) {
        enabled({"mnuHidden", "mnuThumbs", "mnuShowBoth", "mnuDelete", "rcmnuDeletePage",
                 "mnuFirst", "mnuPrev", "mnuNext", "mnuLast"},
                false);
        if (toolBarShown())
            buttonsEnabled({"Page", "Thumb", "PageThumb", "First", "Last", "Previous", "Next"},
                           false);
        return;
    }
    enabled({"mnuHidden", "mnuThumbs", "mnuShowBoth"}, true);
    if (s.d.DisplayMode >= 1 && s.d.DisplayMode <= 3)
        M(formats[s.d.DisplayMode - 1]).SetChecked(true);
    enabled({"mnuDelete", "rcmnuDeletePage"}, true);
    EnablePageButtons();
    if (toolBarShown()) {
        // These keys run parallel to formats, so each button is pressed exactly when the menu item
        // at the same position is checked.
        const char* keys[] = {"Page", "Thumb", "PageThumb"};
        for (int i = 0; i < 3; ++i) {
            B(keys[i]).SetEnabled(true);
            B(keys[i]).SetValue(M(formats[i]).Checked() ? win::forms::tbrPressed
                                                        : win::forms::tbrUnpressed);
        }
    }
}

void hidePopups() {
    frmProgress.HideForm();
    HideStatusPopup();
}

void fileDropDown() {
    hidePopups();
    // The strip keeps one tab even when no document is open, so a count of 1 means at most one
    // document.
    M("mnuCloseAll").SetEnabled(W().TabStrip->Tabs().Count() != 1);
}

void editDropDown() {
    hidePopups();
    UpdateEditMenu();
}

void scanDropDown() {
    frmProgress.HideForm();
    UpdateScanMenu();
}

void viewDropDown() {
    hidePopups();
    const DocState s;
    if (s.dsq) {
        // Mode 2 is the one that checks mnuThumbs; the previous and next view commands are then
        // off whatever the viewer control answers.
        const bool pagesShown = s.d.DisplayMode != 2;
        M("mnuPrevView").SetEnabled(dsqCommandEnabled(DQ_COMMAND_PREVIOUS_VIEW) && pagesShown);
        M("mnuNextView").SetEnabled(dsqCommandEnabled(DQ_COMMAND_NEXT_VIEW) && pagesShown);
    }
    // For TIF and AWD the count is asked from the live control; the wrapper types keep theirs in
    // the record.
    if (s.hasDoc && s.imgEdit) {
        M("mnuHideAnnotations").SetEnabled(imgEditAnnotationCount() > 0);
        captionHideAnnotations(s.d);
    } else if (s.hasDoc && s.wrapper) {
        M("mnuHideAnnotations").SetEnabled(s.d.AnnotationCount > 0);
        captionHideAnnotations(s.d);
    }
    M("mnuShowBoth").SetCaption(LoadLangString(Settings.ThumbLocation == 4 ? 136 : 135));
    // While the tool bar is hidden this item is off, and UpdateMenus makes rcmnuEditFullScreen
    // visible instead.
    M("mnuFullScreen").SetEnabled(toolBarShown());
}

}  // namespace

// The order matters: the menu items come first, then the tool bar that copies them, then the page
// items, which also set buttons. Code that has just emptied the window must call
// EnableDocumentMenus(0) afterwards, since this pass enables some items, such as mnuSaveAs,
// without asking for a document.
void UpdateMenus() {
    const DocState s;
    const DocumentRecord& d = s.d;
    M("mnuSave").SetEnabled(s.writable);
    M("mnuSaveAs").SetEnabled(!s.dsq);
    // The text "(None)" marks that no fax printer is chosen and hides both fax items.
    const bool fax = Settings.FaxPrinter != "(None)";
    M("mnuFax").SetVisible(fax);
    M("mnuFax").SetEnabled(s.hasDoc && !s.dsq);
    M("mnuNewFax").SetVisible(fax);
    visible({"mnuUndo", "mnuRedo", "mnuDashUndo"}, s.wrapper);
    // The type decides whether cropping appears at all, and the read-only state whether it can be
    // used; the insert items follow the same split.
    visible({"mnuCrop", "rcmnuCrop"}, s.wrapper);
    enabled({"mnuCrop", "rcmnuCrop"}, s.writable);
    visible({"mnuInsert", "rcmnuInsert"}, s.multiPage);
    enabled({"mnuInsert", "rcmnuInsert"}, s.writable);
    visible({"mnuDelete", "rcmnuDeletePage", "rcmnuEditDash4", "mnuDashE2"}, s.multiPage);
    visible(
        {"mnuDashE3", "mnuEnhanceImage", "mnuConvertImage", "mnuModifyImage", "rcmnuModifyImage"},
        s.wrapper);
    visible({"mnuEditAnnotation", "mnuDashE1", "mnuAnnotationProperities"},
            d.AnnotationSelected != 0);
    visible({"mnuFind", "mnuFindNext", "mnuFindPrev", "mnuGotoBook", "mnuDashE4", "mnuDashE5"},
            s.dsq);
    M("mnuDashV3").SetVisible(s.writable || s.dsq);
    visible({"mnuPrevView", "mnuNextView"}, s.dsq);
    // Goes off when the number of tabs has reached kMaxDocuments.
    M("mnuPublishDossane")
        .SetEnabled(s.hasDoc && !s.dsq && W().TabStrip->Tabs().Count() != kMaxDocuments);
    visible({"mnuDashV2", "mnuDisplayFormat", "mnuPage"}, s.paged);
    visible({"rcmnuEditFullScreen", "rcmnuEditDash1"}, !toolBarShown());
    visible({"mnuAnnotationsToolbar", "mnuDashV1"}, s.annotatable);
    M("mnuHideAnnotations").SetVisible(s.annotatable);
    captionHideAnnotations(d);
    visible({"mnuRoLeft", "mnuRoRight"}, s.writable);
    M("mnuDashT1").SetVisible(s.annotatable);
    M("mnuDasht2").SetVisible(s.ocrReady);
    M("mnuOCR").SetVisible(s.ocrReady);
    M("mnuOCR").SetEnabled(s.ocrReady);
    for (int i = 1; i <= 10; ++i) M("mnuWangAnnotation", i).SetVisible(s.annotatable);

    if (Settings.ShowStatusBar) {
        win::forms::Panels& panels = W().StatusBar->Panels();
        // With a document open exactly one of the three panels shows, because annotatable implies
        // writable. A writable ZWF shows "Write", a writable TIF "Annotate", and a read-only file
        // of either type "ReadOnly".
        panels("Annotate").SetVisible(s.hasDoc && s.annotatable);
        panels("Write").SetVisible(s.hasDoc && s.writable && !s.annotatable);
        panels("ReadOnly").SetVisible(s.hasDoc && !s.writable);
    }
    if (toolBarShown()) updateToolbar(s);
    if (s.paged) updatePagedItems(s);

    // Ends the hiding begun in updateToolbar, once the buttons have their final state.
    if (toolBarShown()) W().Toolbar->SetVisible(true);
    win::forms::DoEvents();
    visible({"mnuPaste", "rcmnuPaste"}, s.annotatable);
    // The control is asked only for TIF and AWD; a writable BMP therefore shows Paste but
    // disabled.
    if (s.annotatable) enabled({"mnuPaste", "rcmnuPaste"}, s.imgEdit && imgEditCanPaste());
}

void EnableDocumentMenus(int16_t on) {
    const bool e = on != 0;
    enabled({"mnuClose",           "mnuReload",      "mnuCloseAll",       "mnuSave",
             "mnuSaveAs",          "mnuPrint",       "mnuPublishDossane", "mnuEnhanceImage",
             "mnuConvertImage",    "mnuModifyImage", "rcmnuModifyImage",  "mnuFullScreen",
             "mnuDisplayFormat",   "mnuPage",        "mnuFitWindow",      "mnuFitWidth",
             "mnuFitHeight",       "mnuZoomIn",      "mnuZoomOut",        "mnuPercent",
             "mnuSelection",       "mnuRegion",      "mnuDrag",           "mnuAnnotationsToolbar",
             "mnuHideAnnotations", "mnuRoRight",     "mnuRoLeft",         "mnuOCR"},
            e);
    for (int i = 1; i <= 11; ++i) M("mnuWangAnnotation", i).SetEnabled(e);
    // Sending also needs MAPI, so an open document alone does not enable it.
    M("mnuSend").SetEnabled(e && Settings.HasMapi != 0);
    // Switching on ends here, because the clipboard items and the buttons depend on more than an
    // open document. Switching off goes on to disable them too.
    if (e) return;
    enabled({"mnuCut", "mnuCopy", "mnuCrop", "mnuPaste"}, false);
    if (!toolBarShown()) return;
    win::forms::Buttons& buttons = W().Toolbar->Buttons();
    // The count starts at 1; the first two buttons keep their state, and separators are skipped.
    for (int i = 3; i <= buttons.Count(); ++i)
        if (buttons(i).Style() != win::forms::tbrSeparator) buttons(i).SetEnabled(false);
}

void EnablePageButtons() {
    const DocumentRecord& d = CurrentRecord();
    // On page 1 of 5 the first and previous items are off, on page 5 the next and last ones. With
    // a single page all four are off.
    enabled({"mnuFirst", "mnuPrev"}, d.CurrentPage != 1);
    enabled({"mnuNext", "mnuLast"}, d.CurrentPage != d.PageCount);
    if (!toolBarShown()) return;
    B("First").SetEnabled(M("mnuFirst").Enabled());
    B("Last").SetEnabled(M("mnuLast").Enabled());
    B("Previous").SetEnabled(M("mnuPrev").Enabled());
    B("Next").SetEnabled(M("mnuNext").Enabled());
}

void EnableViewCommands(int16_t on) {
    // Does nothing when no document is open, so it cannot undo what EnableDocumentMenus(0) has
    // disabled.
    if (CurrentDocument < 1) return;
    const bool e = on != 0;
    enabled({"mnuTools", "mnuZoom", "mnuAnnotationsToolbar", "mnuRoLeft", "mnuRoRight"}, e);
    buttonsEnabled({"Annotations", "ZoomIn", "ZoomOut", "Fit", "RotateLeft", "RotateRight"}, e);
}

// Each family of types has its own source of truth: the viewer control answers for DSQ, the record
// and the clipboard for TIF and AWD, the record alone for the wrapper types. Any other type, as
// with no document, disables copy, cut and paste.
void UpdateEditMenu() {
    const DocState s;
    const DocumentRecord& d = s.d;
    const bool selection = d.HasSelection != 0;
    const bool readOnly = d.ReadOnly != 0;
    if (s.dsq) {
        M("mnuCopy").SetEnabled(dsqCommandEnabled(DQ_COMMAND_COPY_SELECTION_TO_CLIPBOARD));
        enabled({"mnuCut", "mnuPaste"}, false);
        M("mnuFindNext").SetEnabled(dsqCommandEnabled(DQ_COMMAND_FIND_NEXT));
        M("mnuFindPrev").SetEnabled(dsqCommandEnabled(DQ_COMMAND_FIND_PREVIOUS));
        M("mnuGotoBook").SetEnabled(dsqCommandEnabled(DQ_COMMAND_GOTO_BOOKMARK));
    } else if (s.imgEdit) {
        M("mnuCopy").SetEnabled(selection);
        M("mnuCut").SetEnabled(selection && !readOnly);
        M("mnuPaste").SetEnabled(imgEditCanPaste() && !readOnly);
        // Needs at least two pages, so the last remaining page cannot be deleted from this menu.
        M("mnuDelete").SetEnabled(d.PageCount >= 2 && !readOnly);
    } else if (s.wrapper) {
        // A nonzero page handle means that there is a kept page to go back or forward to.
        M("mnuUndo").SetEnabled(d.UndoPageHandle != 0);
        M("mnuRedo").SetEnabled(d.RedoPageHandle != 0);
        M("mnuCopy").SetEnabled(selection);
        enabled({"mnuCut", "mnuCrop"}, selection && !readOnly);
        M("mnuPaste").SetEnabled(false);
        enabled({"mnuEnhanceImage", "mnuConvertImage", "mnuModifyImage"}, !readOnly);
        M("mnuDelete").SetEnabled(d.PageCount >= 2 && !readOnly);
    } else {
        enabled({"mnuCopy", "mnuCut", "mnuPaste"}, false);
    }
    // Must come after the branches, as it overrides them: in a writable TIF with no selected
    // region, a selected annotation still enables Cut and Copy.
    if (d.AnnotationSelected) {
        M("mnuCut").SetEnabled(!readOnly);
        M("mnuCopy").SetEnabled(true);
    }
}

void ConnectMenuHandlers() {
    M("mnuFile").Click = [](int) { fileDropDown(); };
    M("mnuDocument").Click = [](int) {};
    M("mnuEdit").Click = [](int) { editDropDown(); };
    M("mnuScan").Click = [](int) { scanDropDown(); };
    M("mnuView").Click = [](int) { viewDropDown(); };
    // These menus have no items to refresh on opening; they just clear the progress form and the
    // status popup out of the way.
    for (const char* name : {"mnuZoom", "mnuTools", "mnuHelp"})
        M(name).Click = [](int) { hidePopups(); };
    ConnectZoomHandlers();
}

}  // namespace qvimage
