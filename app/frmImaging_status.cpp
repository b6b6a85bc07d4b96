// The status bar's page panel and its popup list.
#include "frmImaging_status.h"

#include <forms/runtime.h>
#include <forms/twips.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "frmImaging.h"
#include "frmImaging_context.h"
#include "later_calls.h"
#include "settings.h"
#include "workspace/doctable.h"

namespace qvimage {

using namespace win::forms;

// Shows the current page in the status bar and opens a popup list over the page or zoom panel to
// pick another. PanelClick stores the panel's index here, and the mouse-down handler takes it,
// clears it and fills the list for that panel. The list's Tag records which kind it holds, and the
// mouse-up handler reads it to go to a page or set a zoom level.
int16_t ClickedPanel = 0;

namespace {

constexpr int kRowPixels = 17;
constexpr int kMostPageRows = 8;
constexpr int kZoomLevels = 9;

FrmImaging& W() {
    return frmImaging;
}

// Fills the list with the pages unless it holds them already; answers the
// popup's height in pixels (0: nothing to show).
int preparePageList(const DocumentRecord& d) {
    ListBox& list = *W().lstStatusBar;
    // The entries depend on the page number alone, so an equal count means the same list and
    // refilling can be skipped.
    const bool held = list.Tag() == "PageNum" && list.ListCount() == d.PageCount;
    list.SetTag("PageNum");
    if (d.PageCount <= 1) return 0;
    if (!held) {
        list.Clear();
        for (int page = 1; page <= d.PageCount; ++page)
            list.AddItem("Page " + std::to_string(page));
    }
    // Pages count from 1 and list rows from 0.
    list.SetListIndex(d.CurrentPage - 1);
    // Five pages give 85 pixels; from eight pages on the height stays at 136 and the list has to
    // scroll.
    return kRowPixels * std::min<int>(d.PageCount, kMostPageRows);
}

int prepareZoomList(const Panel& zoom) {
    const std::string& text = zoom.Text();
    // No text means no zoom to start from, and the height of 0 keeps the popup closed.
    if (text.empty()) return 0;
    ListBox& list = *W().lstStatusBar;
    list.SetTag("Zoom");
    list.Clear();
    for (int i = 1; i <= kZoomLevels; ++i)
        list.AddItem(std::to_string(Settings.ZoomLevels[size_t(i)]) + " %");
    // The last character, the percent sign, is cut off before the conversion.
    const double current = std::atof(text.substr(0, text.size() - 1).c_str());
    int chosen = 0;
    for (int i = 1; i <= kZoomLevels; ++i)
        if (Settings.ZoomLevels[size_t(i)] <= current) chosen = i - 1;
    list.SetListIndex(chosen);
    return kRowPixels * kZoomLevels;
}

void openList(const Panel& panel, int heightPixels) {
    StatusBar& bar = *W().StatusBar;
    PictureBox& popup = *W().picStatusBar;
    const float height = PixelsToTwipsY(heightPixels);
    // The popup's bottom edge meets the bar's bottom edge, so it grows upwards and covers the
    // clicked panel.
    popup.Move(bar.Left() + panel.Left(), bar.Top() + bar.Height() - height, panel.Width(), height);
    popup.SetVisible(true);
    popup.ZOrder(0);
}

void statusMouseDown(int button) {
    HideStatusPopup();
    if (button == vbLeftButton) {
        // Taken and cleared at once, so that a later press outside the panels does not reuse an
        // old click.
        const int16_t clicked = ClickedPanel;
        ClickedPanel = 0;
        if (CurrentDocument == 0 || clicked == 0) return;
        Panel& panel = W().StatusBar->Panels(clicked);
        int height = 0;
        if (panel.Key() == "PageNum")
            height = preparePageList(CurrentRecord());
        else if (panel.Key() == "Zoom")
            height = prepareZoomList(panel);
        if (height > 0) openList(panel, height);
    } else if (button == vbRightButton) {
        ShowWhatsThisMenu(*W().StatusBar);
    }
}

void listMouseUp(int button) {
    ListBox& list = *W().lstStatusBar;
    if (button == vbLeftButton) {
        // Turns the row into a number from 1, which serves both as the page and as the zoom entry.
        const int16_t entry = int16_t(list.ListIndex() + 1);
        if (list.Tag() == "PageNum") {
            int16_t page = entry;
            GoToPage(page);
        } else {
            mnuZoomPer_Click(entry);
        }
    }
    W().picStatusBar->SetVisible(false);
}

}  // namespace

void ShowPageNumber() {
    if (!Settings.ShowStatusBar) return;
    Panel& panel = W().StatusBar->Panels("PageNum");
    if (CurrentDocument == 0) {
        panel.SetText("");
        return;
    }
    const DocumentRecord& d = CurrentRecord();
    panel.SetText(std::to_string(d.CurrentPage) + " / " + std::to_string(d.PageCount));
    // Disabled for a single page, where there is nothing to pick.
    panel.SetEnabled(d.PageCount > 1);
}

void HideStatusPopup() {
    if (Settings.ShowStatusBar && W().picStatusBar && W().picStatusBar->Visible())
        W().picStatusBar->SetVisible(false);
}

void ConnectStatusHandlers() {
    FrmImaging& w = W();
    w.StatusBar->PanelClick = [](int, Panel& p) { ClickedPanel = int16_t(p.Index()); };
    w.StatusBar->MouseDown = [](int, int button, int, float, float) { statusMouseDown(button); };
    w.lstStatusBar->MouseUp = [](int, int button, int, float, float) { listMouseUp(button); };
    w.picStatusBar->Resize = [](int) {
        PictureBox& p = *W().picStatusBar;
        // The list fills the popup at each resize, so openList has to place only the popup.
        W().lstStatusBar->Move(0, 0, p.ScaleWidth(), p.ScaleHeight());
    };
    w.Deactivate = [] { HideStatusPopup(); };
}

}  // namespace qvimage
