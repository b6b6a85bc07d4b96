// The tool bar's buttons and the window's keys.
#include "frmImaging_toolbar.h"

#include <forms/error.h>
#include <forms/twips.h>

#include <map>
#include <string>

#include "ctlcalls.h"
#include "forward_calls.h"
#include "frmImaging.h"
#include "frmImaging_context.h"
#include "frmImaging_layout.h"
#include "frmImaging_status.h"
#include "later_calls.h"
#include "workspace/doctable.h"

namespace qvimage {

using namespace win::forms;

namespace {

// Turns tool-bar clicks and the window's key presses into commands for the current document. A
// click passes through Toolbar_ButtonClick to runButton, which clicks the matching menu item or
// calls a command function. A key passes through frmImaging_KeyDown to arrowKey or contextMenuKey,
// which choose their action from the document's record. None of this happens until
// ConnectToolbarHandlers has attached the events.
FrmImaging& W() {
    return frmImaging;
}

// The four codes are consecutive, and frmImaging_KeyDown relies on that when it tests for the
// range kLeft to kDown.
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
constexpr int kContextMenuKey = 93;
constexpr int kF1 = 112;
constexpr win::DISPID kImgEditScroll = 323;

// The buttons whose command is a menu item's Click handler.
const std::map<std::string, const char*>& menuOfButton() {
    // Built on the first call and kept. The keys need not resemble the menu names: "Page" clicks
    // mnuHidden and "PageThumb" clicks mnuShowBoth.
    static const std::map<std::string, const char*> m = {
        {"Open", "mnuOpen"},
        {"Save", "mnuSave"},
        {"Print", "mnuPrint"},
        {"Fax", "mnuFax"},
        {"First", "mnuFirst"},
        {"Previous", "mnuPrev"},
        {"Next", "mnuNext"},
        {"Last", "mnuLast"},
        {"Selection", "mnuSelection"},
        {"Drag", "mnuDrag"},
        {"Annotations", "mnuAnnotationsToolbar"},
        {"ZoomIn", "mnuZoomIn"},
        {"ZoomOut", "mnuZoomOut"},
        {"Fit", "mnuFitWindow"},
        {"FitHeight", "mnuFitHeight"},
        {"FitWidth", "mnuFitWidth"},
        {"Page", "mnuHidden"},
        {"Thumb", "mnuThumbs"},
        {"PageThumb", "mnuShowBoth"},
    };
    return m;
}

// Gives false both when the current slot has no viewer control and when the call returns nothing,
// so callers cannot tell these from a plain no.
bool dsqCommand(win::DISPID id, long command) {
    auto* c = static_cast<HostedControl*>(W().DsqEdit->Find(CurrentDocument));
    if (!c) return false;
    const Variant v = CallControl(*c, id, vbMethod, {command});
    return v.vt() != win::VT_EMPTY && v.ToBool();
}

// Steps through the viewer's history; the button of the other way is
// enabled, this one as far as the history goes on.
void stepViewHistory(long command, const char* self, const char* other) {
    Buttons& buttons = W().Toolbar->Buttons();
    // The step comes before the query, because the button has to show whether a further step is
    // possible from the new position.
    dsqCommand(kDsqCommandExecute, command);
    buttons(self).SetEnabled(dsqCommand(kDsqIsCommandEnabled, command));
    buttons(other).SetEnabled(true);
}

// The menu table is asked first; a key found neither there nor in the chain below does nothing.
void runButton(const std::string& key) {
    const auto& menus = menuOfButton();
    if (auto it = menus.find(key); it != menus.end()) {
        // Going through the menu item gives button and menu the same behaviour; -1 is the index of
        // a menu outside an array.
        W().Menu(it->second).Click(-1);
    } else if (key == "Scan") {
        mnuScanNewFile_Click();
    } else if (key == "Send") {
        SendDocument();
    } else if (key == "FullScreen") {
        SetFullScreenView();
    } else if (key == "PrevView") {
        stepViewHistory(DQ_COMMAND_PREVIOUS_VIEW, "PrevView", "NextView");
    } else if (key == "NextView") {
        stepViewHistory(DQ_COMMAND_NEXT_VIEW, "NextView", "PrevView");
    } else if (key == "RotateLeft") {
        RotatePageLeft();
    } else if (key == "RotateRight") {
        RotatePageRight();
    }
}

// Serves two purposes: scrolling a TIF or AWD image, and turning pages with Ctrl. A Ctrl press on
// such an image runs through both parts.
void arrowKey(int key, int shift) {
    DocumentRecord& d = CurrentRecord();
    if (d.FileType == "TIF" || d.FileType == "AWD") {
        // Left is the fallback value 3, which holds because the caller passes nothing but the four
        // arrow keys.
        const long direction = key == kDown ? 0 : key == kUp ? 1 : key == kRight ? 2 : 3;
        // An arrow alone scrolls by 4 and with Alt by 30; any other combination passes 0, as
        // Ctrl+Down does before it turns the page.
        const long amount = shift == 0 ? 4 : shift == vbAltMask ? 30 : 0;
        if (auto* c = static_cast<HostedControl*>(W().ImgEdit->Find(CurrentDocument)))
            CallControl(*c, kImgEditScroll, vbMethod, {direction, amount});
    }
    // The mask is compared as a whole, so Ctrl+Shift does not turn pages.
    if (shift != vbCtrlMask || d.PageCount < 2) return;
    int16_t page = d.CurrentPage;
    // There is no wrap-around: on page 3 of 5 Ctrl+Right goes to page 4, and on page 5 it returns
    // without a call.
    if (key == kLeft || key == kUp) {
        if (d.CurrentPage == 1) return;
        --page;
    } else {
        if (d.CurrentPage == d.PageCount) return;
        ++page;
    }
    GoToPage(page);
}

void contextMenuKey() {
    FrmImaging& w = W();
    const DocumentRecord& d = CurrentRecord();
    if (d.FileType == "DSQ") return;
    const std::string& t = d.FileType;
    if (t != "AWD" && t != "BMP" && t != "DCX" && t != "GIF" && t != "JPG" && t != "PCX" &&
        t != "TIF" && t != "ZWF")
        return;
    // The menu opens two pixels inside the container's corner, converted because the container
    // positions are in twips.
    const float dx = PixelsToTwipsX(2), dy = PixelsToTwipsY(2);
    // The display mode decides whose menu appears: 1 and 3 open the edit menu, 2 the thumbnail
    // menu, other values none.
    if (d.DisplayMode == 1 || d.DisplayMode == 3) {
        ShowEditPopupMenu(w.EditContainer->Left() + dx, w.EditContainer->Top() + dy);
    } else if (d.DisplayMode == 2) {
        w.PopupMenu(w.Menu("mnuThumbRightClick"), 0, w.ThumbContainer->Left() + dx,
                    w.ThumbContainer->Top() + dy);
    }
}

}  // namespace

void Toolbar_ButtonClick(Button& button) {
    // Each step goes on past a failure; the commands report their own.
    const auto ignoring = [](auto&& run) {
        try {
            run();
        } catch (const Error&) {
        }
    };
    // Both windows are hidden before the command runs; done afterwards, this would also hide what
    // the command itself puts up.
    ignoring([] { frmProgress.HideForm(); });
    ignoring([] { HideStatusPopup(); });
    ignoring([&] { runButton(button.Key()); });
}

void frmImaging_KeyDown(int& keyCode, int shift) {
    // While a document is current the function returns inside this block, so F1 is taken here only
    // when there is none.
    if (CurrentDocument != 0) {
        if (keyCode >= kLeft && keyCode <= kDown)
            arrowKey(keyCode, shift);
        else if (keyCode == kContextMenuKey)
            contextMenuKey();
        return;
    }
    if (keyCode == kF1) {
        ShowHelpContents();
        // Written back through the reference, so that the key is not handled again as F1.
        keyCode = 0;
    }
}

void ConnectToolbarHandlers() {
    FrmImaging& w = W();
    w.Toolbar->ButtonClick = [](int, Button& b) { Toolbar_ButtonClick(b); };
    w.Toolbar->MouseDown = [](int, int button, int, float, float) {
        if (button == vbRightButton) ShowWhatsThisMenu(*W().Toolbar);
    };
    // The key code is passed on by reference; a copy would lose the 0 set for F1.
    w.KeyDown = [](int& keyCode, int shift) { frmImaging_KeyDown(keyCode, shift); };
}

}  // namespace qvimage
