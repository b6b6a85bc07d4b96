// The document tabs.
#include "frmImaging_tabs.h"

#include <forms/loop.h>
#include <forms/runtime.h>

#include <string>

#include "frmImaging.h"
#include "frmImaging_context.h"
#include "frmImaging_layout.h"
#include "frmImaging_menus.h"
#include "frmImaging_status.h"
#include "langtext.h"
#include "later_calls.h"
#include "settings.h"
#include "workspace/doctable.h"

namespace qvimage {

using namespace win::forms;

namespace {

// Switches between documents through the tab strip and removes the tabs of closed ones. The Tag of
// a tab holds its document's slot number, which links it to DocumentTable and to the per-slot
// controls; "0" marks the empty placeholder tab. ActivateTab hides the old slot's controls,
// changes CurrentDocument, refreshes menus and layout, and then shows the new slot's controls.
// RemoveDocumentTab selects a neighbouring tab, or turns the last one into the placeholder.
FrmImaging& W() {
    return frmImaging;
}

int16_t slotOf(const Tab& tab) {
    return int16_t(NumberOfText(tab.Tag()));
}

// A missing array or element is passed over, since a slot need not have a control of every kind.
template <class T>
void showElement(ControlArray<T>* array, int16_t slot, bool visible) {
    if (!array) return;
    if (Control* c = array->Find(slot)) c->SetVisible(visible);
}

void tabClick() {
    HideStatusPopup();
    // Selecting the tab that is already current does no work.
    if (slotOf(W().TabStrip->SelectedItem()) != CurrentDocument) ActivateTab();
}

void tabMouseDown(int button, float x, float y) {
    if (button != vbRightButton) return;
    TabStrip& strip = *W().TabStrip;
    if (CurrentDocument != 0) {
        Tab& tab = strip.SelectedItem();
        // The mouse position is relative to the strip while the tab's edges are not, so the
        // strip's offset is added before comparing.
        const float px = x + strip.Left(), py = y + strip.Top();
        if (px >= tab.Left() && px <= tab.Left() + tab.Width() && py >= tab.Top() &&
            py <= tab.Top() + tab.Height()) {
            const int answer = MsgBox(LoadLangString(1000) + tab.ToolTipText(),
                                      vbYesNo | vbQuestion, LoadLangString(900));
            if (answer == vbYes) {
                int16_t index = int16_t(tab.Index()), unload = -1, ask = -1, external = -1;
                CloseDocument(index, unload, ask, external);
            }
            // A right click on the selected tab ends here whatever the answer; elsewhere on the
            // strip it brings the help menu.
            return;
        }
    }
    ShowWhatsThisMenu(strip);
}

// Makes the tool bar a little narrower, so that the next layout changes its
// width and the buttons wrap again for the buttons now shown.
void narrowToolbar() {
    Toolbar& bar = *W().Toolbar;
    bar.SetWidth(bar.Width() - 10);
}

}  // namespace

void ActivateTab() {
    FrmImaging& w = W();
    const int pointer = Screen.MousePointer();
    Screen.SetMousePointer(vbHourglass);
    if (AnnotationToolsVisible) {
        // The leaving document's tool is saved and written back after the annotation tools are
        // hidden and pending events have run, so that it is found again on return.
        const int16_t tool = CurrentRecord().ToolState;
        HideAnnotationTools();
        DoEvents();
        CurrentRecord().ToolState = tool;
    }
    // CurrentDocument still names the old slot here; after the change below these controls could
    // no longer be found through it.
    ShowDocumentControls(CurrentDocument, 0);
    // Coming from the empty window, the commands are first enabled as a whole; UpdateMenus then
    // narrows them to the new document.
    if (CurrentDocument == 0) EnableDocumentMenus(-1);
    Tab& tab = w.TabStrip->SelectedItem();
    CurrentDocument = slotOf(tab);
    UpdateMenus();
    w.StatusBar->Panels("Help").SetText(tab.ToolTipText());
    ShowPageNumber();
    narrowToolbar();
    ArrangeMainWindow();
    ShowDocumentControls(CurrentDocument, -1);
    SetViewTool(CurrentRecord().ToolState);
    Screen.SetMousePointer(pointer);
}

void ShowDocumentControls(int16_t slot, int16_t visible) {
    // Slot 0, the state without a document, is allowed; other values outside the table are
    // ignored.
    if (slot < 0 || slot > kMaxDocuments) return;
    FrmImaging& w = W();
    const bool shown = visible != 0;
    // The containers are hidden along with the document, but showing a document does not bring
    // them back here.
    if (!shown) {
        w.ThumbContainer->SetVisible(false);
        w.EditContainer->SetVisible(false);
    }
    const std::string& type = DocumentTable[size_t(slot)].FileType;
    const bool zwf = type == "ZWF" || type == "DCX";
    if (type == "TIF" || type == "AWD") {
        showElement(w.ImgEdit, slot, shown);
        showElement(w.ImgThumb, slot, shown);
    } else if (type == "DSQ") {
        showElement(w.DsqEdit, slot, shown);
        showElement(w.DsqThumb, slot, shown);
    } else if (zwf || type == "BMP" || type == "JPG" || type == "PCX" || type == "GIF") {
        // ZWF and DCX use both families: thumbnails from ImgThumb and the page itself in picEdit.
        if (zwf) showElement(w.ImgThumb, slot, shown);
        showElement(w.picEdit, slot, shown);
        // The scroll bars and the corner are only hidden here, never shown.
        if (!shown) {
            showElement(w.picHScroll, slot, false);
            showElement(w.picVScroll, slot, false);
            w.picCoverCorner->SetVisible(false);
        }
    }
}

void RemoveDocumentTab(int16_t tabIndex, int16_t slot) {
    FrmImaging& w = W();
    TabStrip& strip = *w.TabStrip;
    Tabs& tabs = strip.Tabs();
    if (tabs.Count() > 1) {
        const float width = strip.Width();
        // Widens the strip for the removal, to five tab widths when there are three tabs; the old
        // width is put back afterwards.
        strip.SetWidth(float(tabs.Count() + 2) * tabs(1).Width());
        tabs.Remove(tabIndex);
        if (slot > 0 && slot <= kMaxDocuments) DocumentTable[size_t(slot)].InUse = 0;
        strip.SetWidth(width);
        if (tabIndex > 0) {
            // After the removal the same index holds the following tab. Of four tabs, removing the
            // second selects the former third, and removing the fourth selects the third.
            tabs(tabIndex <= tabs.Count() ? tabIndex : tabIndex - 1).SetSelected(true);
            strip.Refresh();
        }
        w.Menu("mnuClose").SetEnabled(true);
        w.Menu("mnuReload").SetEnabled(true);
        return;
    }
    // The last tab is not removed but emptied, so the strip keeps at least one tab.
    Tab& empty = tabs(1);
    empty.SetCaption(LoadLangString(702));
    empty.SetToolTipText("");
    empty.SetTag("0");
    if (Settings.ShowStatusBar) w.StatusBar->Panels("Help").SetText("");
    if (slot > 0 && slot <= kMaxDocuments) DocumentTable[size_t(slot)].InUse = 0;
    // Must be cleared before UpdateMenus and the page display, which both read it.
    CurrentDocument = 0;
    UpdateMenus();
    if (Settings.ShowToolBar) narrowToolbar();
    ArrangeMainWindow();
    ShowZoomStatus();
    ShowPageNumber();
    // Comes after UpdateMenus, which would otherwise leave some document commands enabled.
    EnableDocumentMenus(0);
    // With no document left, element 0 of the image control is made visible in the empty window.
    w.ImgEdit->Element(0).SetVisible(true);
}

void ConnectTabHandlers() {
    TabStrip& strip = *W().TabStrip;
    strip.Click = [](int) { tabClick(); };
    strip.MouseDown = [](int, int button, int, float x, float y) { tabMouseDown(button, x, y); };
}

}  // namespace qvimage
