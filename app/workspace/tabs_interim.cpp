// The basic steps of the document tabs' procedures, until the tabs' own
// part replaces this file: activation makes the selected tab's slot current
// and shows its views, removal frees the slot and selects a neighbour.
#include <forms/controlarray.h>

#include "frmImaging.h"
#include "frmImaging_menus.h"
#include "langtext.h"
#include "later_calls.h"
#include "workspace/doctable.h"

namespace qvimage {

namespace {
// Does nothing for a missing array or a slot without an element, so callers need not check which
// views were created.
void show(win::forms::ControlArrayBase* array, int slot, bool visible) {
    if (array && array->Exists(slot)) array->Element(slot).SetVisible(visible);
}
int16_t selectedTag() {
    // The leading "0" turns an empty tag into slot 0, where std::stoi would throw; "3" becomes
    // "03", still 3.
    return static_cast<int16_t>(std::stoi("0" + frmImaging.TabStrip->SelectedItem().Tag()));
}
}  // namespace

void ShowDocumentControls(int16_t slot, int16_t visible) {
    FrmImaging& f = frmImaging;
    // The two areas are hidden before their views and shown after them, so the single views change
    // while their area is out of sight.
    if (!visible) {
        f.ThumbContainer->SetVisible(false);
        f.EditContainer->SetVisible(false);
    }
    const std::string& type = DocumentTable.at(static_cast<size_t>(slot)).FileType;
    const bool v = visible != 0;
    if (type == "TIF" || type == "AWD") {
        show(f.ImgEdit, slot, v);
        show(f.ImgThumb, slot, v);
    } else if (type == "DSQ") {
        show(f.DsqEdit, slot, v);
        show(f.DsqThumb, slot, v);
    } else if (type == "ZWF" || type == "DCX" || type == "BMP" || type == "JPG" || type == "PCX" ||
               type == "GIF") {
        if (type == "ZWF" || type == "DCX") show(f.ImgThumb, slot, v);
        show(f.picEdit, slot, v);
        // Showing leaves the bars alone, since LayoutScrollBars decides which of them the page
        // needs.
        if (!v) {
            show(f.picHScroll, slot, false);
            show(f.picVScroll, slot, false);
            f.picCoverCorner->SetVisible(false);
        }
    }
    if (visible) {
        f.ThumbContainer->SetVisible(true);
        f.EditContainer->SetVisible(true);
    }
}

void ActivateTab() {
    // This must run before CurrentDocument changes, as it hides the views of the slot being left.
    ShowDocumentControls(CurrentDocument, 0);
    if (CurrentDocument == 0) EnableDocumentMenus(-1);
    CurrentDocument = selectedTag();
    UpdateMenus();
    ShowDocumentControls(CurrentDocument, -1);
}

void RemoveDocumentTab(int16_t tabIndex, int16_t slot) {
    win::forms::Tabs& tabs = frmImaging.TabStrip->Tabs();
    // The tab strip keeps at least one tab: the last one is not removed but turned into an empty
    // tab for slot 0 further down.
    if (tabs.Count() > 1) {
        tabs.Remove(tabIndex);
        DocumentTable.at(static_cast<size_t>(slot)).InUse = 0;
        if (tabIndex > 0) {
            // After the removal the right neighbour has moved to tabIndex. Removing tab 2 of 3
            // selects the former third; removing tab 3 leaves a count of 2, so tab 2 is selected.
            tabs.Item(tabIndex <= tabs.Count() ? tabIndex : tabIndex - 1).SetSelected(true);
            // Nothing is left to do if the selected tab's slot is already current.
            if (selectedTag() != CurrentDocument) ActivateTab();
        }
        return;
    }
    win::forms::Tab& tab = tabs.Item(1);
    tab.SetCaption(LoadLangString(702));
    tab.SetToolTipText("");
    // Tag "0" makes selectedTag() return slot 0, in step with CurrentDocument below.
    tab.SetTag("0");
    DocumentTable.at(static_cast<size_t>(slot)).InUse = 0;
    CurrentDocument = 0;
    UpdateMenus();
    EnableDocumentMenus(0);
    frmImaging.EditContainer->SetVisible(true);
    (*frmImaging.ImgEdit)(0).SetVisible(true);
}

}  // namespace qvimage
