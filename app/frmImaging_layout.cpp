// The main window's layout and full-screen view.
#include "frmImaging_layout.h"

#include <forms/error.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <forms/twips.h>
#include <win/user.h>

#include <initializer_list>
#include <string>

#include "frmImaging.h"
#include "frmImaging_menus.h"
#include "helpers.h"
#include "later_calls.h"
#include "settings.h"
#include "workspace/doctable.h"

namespace qvimage {

using namespace win::forms;

// Fits the tool band, thumbnail area and edit area into the main window and switches full-screen
// view. frmImaging_Resize enforces the least size, places the tab strip and, after the first
// activation, calls ArrangeMainWindow, which picks the frame, puts the band at its top and hands
// the rest to placeAreas. Full-screen view uses the same path: it changes the current record's
// display and fit mode, the window's style and FullScreenState, then moves the window so that
// Resize lays it out anew. The state must therefore be set before the move. Positions and sizes
// are in twips.
FullScreenRecord FullScreenState;
int16_t FirstActivationDone = 0;

namespace {

FrmImaging& W() {
    return frmImaging;
}

// Runs one step of the layout; a step that fails is skipped.
template <class F>
void step(F&& f) {
    // Only forms errors are swallowed, so one control that fails does not keep the later ones from
    // being placed; other exceptions pass through.
    try {
        f();
    } catch (const Error&) {
    }
}

// Rounds to whole twips, a half going to the even neighbour: 5 pixels at 15 twips are 75.
float pixelsX(float n) {
    return float(RoundHalfEven(n * Screen.TwipsPerPixelX()));
}
float pixelsY(float n) {
    return float(RoundHalfEven(n * Screen.TwipsPerPixelY()));
}

bool isType(const std::string& type, std::initializer_list<const char*> types) {
    for (const char* t : types)
        if (type == t) return true;
    return false;
}

struct Area {
    float left = 0, top = 0, width = 0, height = 0;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
};

// The state panel shown, or 0.
float stateWidth() {
    for (const char* key : {"Annotate", "Write", "ReadOnly"}) {
        Panel& p = W().StatusBar->Panels(key);
        if (p.Visible()) return p.Width();
    }
    return 0;
}

// Places the band at the top of the frame; answers its height with the gap
// under it.
float placeToolBand(const Area& frame) {
    PictureBox& band = *W().ToolContainer;
    band.Move(frame.left, frame.top, frame.width);
    band.SetVisible(true);
    // Three pixels stay free on each side, hence 6 off the width.
    W().Toolbar->Move(PixelsToTwipsX(3), PixelsToTwipsY(2), band.Width() - PixelsToTwipsX(6));
    // Pending messages are handled before the height is read, since the new width can change how
    // many rows the buttons take.
    DoEvents();
    const bool oneRow = TwipsToPixelsY(W().Toolbar->Height()) / 30 == 0;
    band.SetHeight(PixelsToTwipsY(oneRow ? 30 : 56));
    return band.Height() + PixelsToTwipsY(2);
}

void placeAreas(const Area& r, const TabStrip& strip) {
    FrmImaging& w = W();
    const DocumentRecord& d = CurrentRecord();
    PictureBox& thumbs = *w.ThumbContainer;
    PictureBox& edit = *w.EditContainer;
    const float fiveX = pixelsX(5), fiveY = pixelsY(5);
    // Mode 1 shows only the page, 2 only the thumbnails, 3 both if there is room; another value
    // leaves the areas as they are. An area is shown after its move, so that it does not appear at
    // the old place.
    switch (d.DisplayMode) {
        case 1:
            step([] { EnableViewCommands(-1); });
            step([&] { thumbs.SetVisible(false); });
            step([&] { edit.Move(r.left, r.top, r.width, r.height); });
            step([] { LayoutDocumentView(CurrentDocument); });
            step([&] { edit.SetVisible(true); });
            return;
        case 2:
            step([] { EnableViewCommands(0); });
            step([&] { edit.SetVisible(false); });
            step([&] { thumbs.Move(r.left, r.top, r.width, r.height); });
            step([] { ArrangeDsqView(CurrentDocument); });
            step([&] { thumbs.SetVisible(true); });
            return;
        case 3:
            break;
        default:
            return;
    }
    step([] { EnableViewCommands(-1); });
    if (Settings.ThumbLocation == 4) {
        const float wide = pixelsX(float(Settings.ThumbStripSize));
        const float room = strip.ClientWidth();
        // The strip goes beside the page only if more than 100 twips remain. At 15 twips a pixel,
        // with a size of 100 and r.left 60, the strip is 1500 wide and the page starts at 60 +
        // 1500 + 75 = 1635, its right edge staying at r.right(). Otherwise the thumbnails take the
        // whole width and the page is hidden.
        if (wide < room - 100) {
            step([&] { thumbs.Move(r.left, r.top, wide, r.height); });
            step([&] { thumbs.SetVisible(true); });
            const float e = r.left + wide + fiveX;
            step([&] { edit.Move(e, r.top, r.right() - e, r.height); });
            step([] { ArrangeDsqView(CurrentDocument); });
            step([] { LayoutDocumentView(CurrentDocument); });
            step([&] { edit.SetVisible(true); });
        } else {
            step([&] { thumbs.Move(r.left, r.top, room, r.height); });
            step([&] { thumbs.SetVisible(true); });
            step([] { ArrangeDsqView(CurrentDocument); });
            step([&] { edit.SetVisible(false); });
        }
    } else if (Settings.ThumbLocation == 5) {
        const float rows = pixelsY(float(Settings.ThumbStripSize));
        const float roomBottom = strip.ClientTop() + strip.ClientHeight();
        // The same choice by height, with the strip above the page; r.top already lies below the
        // tool band, so the band is not counted as room.
        if (rows < roomBottom - r.top - 100) {
            step([&] { thumbs.Move(r.left, r.top, r.width, rows); });
            step([] { ArrangeDsqView(CurrentDocument); });
            const float t = r.top + rows + fiveY;
            step([&] { edit.Move(r.left, t, r.width, r.bottom() - t); });
            step([&] { thumbs.SetVisible(true); });
            step([] { LayoutDocumentView(CurrentDocument); });
            step([&] { edit.SetVisible(true); });
        } else {
            step([&] { thumbs.Move(r.left, r.top, r.width, roomBottom - r.top); });
            step([&] { thumbs.SetVisible(true); });
            step([] { ArrangeDsqView(CurrentDocument); });
            step([&] { edit.SetVisible(false); });
        }
    }
}

void showMenus(std::initializer_list<const char*> names, bool shown) {
    for (const char* n : names) W().Menu(n).SetVisible(shown);
}

void checkFullScreenItems(bool checked) {
    W().Menu("rcmnuEditFullScreen").SetChecked(checked);
    W().Menu("rcmnuThumbFullScreen").SetChecked(checked);
}

void enterFullScreen() {
    FrmImaging& w = W();
    Buttons& buttons = w.Toolbar->Buttons();
    DocumentRecord& d = CurrentRecord();
    showMenus({"mnuFile", "mnuEdit", "mnuScan", "mnuView", "mnuZoom", "mnuTools", "mnuHelp"},
              false);
    checkFullScreenItems(true);
    buttons("FullScreen").SetValue(tbrPressed);
    w.TabStrip->ZOrder(1);
    w.TabStrip->SetVisible(false);
    FullScreenRecord& s = FullScreenState;
    // Taken before the record and the style are overwritten below; leaveFullScreen has no other
    // source for them.
    s.SavedZoom = d.Zoom;
    s.SavedFitMode = d.FitMode;
    s.SavedDisplayMode = d.DisplayMode;
    s.SavedStyle = win::GetWindowLongA(w.hWnd(), win::GWL_STYLE);
    // Set before the Move below: its Resize reads the flag and would otherwise bring the tab strip
    // back.
    s.IsFullScreen = -1;
    s.SavedLeft = w.Left();
    s.SavedTop = w.Top();
    s.SavedWidth = w.Width();
    s.SavedHeight = w.Height();
    if (Settings.ShowToolBar) buttons("Page").SetValue(tbrPressed);
    d.DisplayMode = 1;
    d.FitMode = 1;
    w.EditContainer->SetVisible(false);
    w.ThumbContainer->SetVisible(false);
    win::SetWindowLongA(w.hWnd(), win::GWL_STYLE, win::LONG(win::WS_VISIBLE | win::WS_BORDER));
    w.Move(0, 0, Screen.Width(), Screen.Height());
    DoEvents();
    if (Settings.ShowToolBar) w.ToolContainer->ZOrder(0);
}

void leaveFullScreen() {
    FrmImaging& w = W();
    Buttons& buttons = w.Toolbar->Buttons();
    DocumentRecord& d = CurrentRecord();
    FullScreenRecord& s = FullScreenState;
    // Cleared first, so that the Resize at the end shows the tab strip again and takes its client
    // area as the frame.
    s.IsFullScreen = 0;
    SetTopmost(w.hWnd(), 0);
    win::SetWindowLongA(w.hWnd(), win::GWL_STYLE, s.SavedStyle);
    d.DisplayMode = s.SavedDisplayMode;
    // Both lists are in the order of DisplayMode: mode 2 is index 1, so Thumb is pressed and
    // mnuThumbs checked, while the other two items are unchecked.
    const char* keys[] = {"Page", "Thumb", "PageThumb"};
    const char* items[] = {"mnuHidden", "mnuThumbs", "mnuShowBoth"};
    for (int i = 0; i < 3; ++i) {
        const bool matches = d.DisplayMode == i + 1;
        if (matches && Settings.ShowToolBar) buttons(keys[i]).SetValue(tbrPressed);
        w.Menu(items[i]).SetChecked(matches);
    }
    d.FitMode = s.SavedFitMode;
    d.Zoom = s.SavedZoom;
    showMenus({"mnuFile", "mnuEdit"}, true);
    w.Menu("mnuScan").SetVisible(Settings.ScannerPresent != 0);
    showMenus({"mnuView", "mnuZoom", "mnuTools", "mnuHelp"}, true);
    checkFullScreenItems(false);
    buttons("FullScreen").SetValue(tbrUnpressed);
    // A window that is not moved gets no Resize of its own: lay it out
    // here, so that the tab strip and the areas come back.
    if (w.WindowState() == vbNormal)
        w.Move(s.SavedLeft, s.SavedTop, s.SavedWidth, s.SavedHeight);
    else
        frmImaging_Resize();
}

// The screen's pointer is the wait cursor while it lives, the default after.
struct WaitCursor {
    WaitCursor() { Screen.SetMousePointer(vbHourglass); }
    // Runs on the early returns of frmImaging_Resize as well. It sets the default, not the pointer
    // found before, so nested waits end with the inner one.
    ~WaitCursor() { Screen.SetMousePointer(vbDefault); }
};

}  // namespace

void ArrangeMainWindow() {
    FrmImaging& w = W();
    TabStrip& strip = *w.TabStrip;
    const bool full = FullScreenState.IsFullScreen != 0;
    if (Settings.ShowStatusBar) {
        float state = 0;
        step([&] { state = stateWidth(); });
        step([&] {
            Panels& panels = w.StatusBar->Panels();
            // Help takes what the others leave: of 9000 twips, with Zoom 900, a state panel of
            // 1200 and 15 twips a pixel, 9000 - 1800 - 300 - 1200 = 5700.
            panels("Help").SetWidth(w.ScaleWidth() - 2 * panels("Zoom").Width() -
                                    20 * Screen.TwipsPerPixelX() - state);
        });
        step([&] { w.StatusBar->SetVisible(true); });
    }
    Area frame;
    step([&] {
        frame = full ? Area{w.ScaleLeft(), w.ScaleTop(), w.ScaleWidth(), w.ScaleHeight()}
                     : Area{strip.ClientLeft(), strip.ClientTop(), strip.ClientWidth(),
                            strip.ClientHeight()};
    });
    float band = 0;
    if (Settings.ShowToolBar)
        step([&] { band = placeToolBand(frame); });
    else
        step([&] { w.ToolContainer->SetVisible(false); });
    Area r{frame.left, frame.top + band, frame.width, band};
    step([&] {
        // The bar is taken off only in full-screen view; otherwise frmImaging_Resize has already
        // shortened the tab strip by it.
        const float bar = full && Settings.ShowStatusBar ? w.StatusBar->Height() : 0;
        r.height = frame.height - band - bar;
    });
    placeAreas(r, strip);
    step([] { ShowZoomStatus(); });
}

void frmImaging_Resize() {
    FrmImaging& w = W();
    const WaitCursor wait;
    if (w.WindowState() == vbMinimized) return;
    if (!FullScreenState.IsFullScreen) {
        w.TabStrip->SetVisible(true);
        w.TabStrip->ZOrder(1);
    }
    const float least = 375 * Screen.TwipsPerPixelX();
    // Widening raises Resize again, so this pass stops and the next one checks the height. At 15
    // twips a pixel the least is 5625.
    if (w.Width() < least) {
        w.SetWidth(least);
        return;
    }
    if (w.Height() < 375 * Screen.TwipsPerPixelY()) {
        w.SetHeight(375 * Screen.TwipsPerPixelY());
        return;
    }
    const DocumentRecord& d = CurrentRecord();
    // Hidden while the layout changes; placeAreas shows it again where the mode needs it. The five
    // types of the second list stay visible in fit mode 5 with only the page shown.
    if (isType(d.FileType, {"TIF", "AWD", "DSQ"}) ||
        (isType(d.FileType, {"BMP", "JPG", "PCX", "DCX", "GIF"}) &&
         !(d.FitMode == 5 && d.DisplayMode == 1)))
        w.EditContainer->SetVisible(false);
    w.ThumbContainer->SetVisible(false);
    w.MenuLine->SetWidth(w.ScaleWidth());
    if (Settings.ShowStatusBar) w.StatusBar->Refresh();
    const float three = pixelsX(3);
    const float fiveY = pixelsY(5);
    const float bar = w.StatusBar->Visible() ? w.StatusBar->Height() : 0;
    step([&] {
        w.TabStrip->Move(three, fiveY, w.ScaleWidth() - three - 3 * Screen.TwipsPerPixelX(),
                         w.ScaleHeight() - fiveY - bar - 3 * Screen.TwipsPerPixelY());
    });
    if (FirstActivationDone) ArrangeMainWindow();
}

void SetFullScreenView() {
    if (FullScreenState.IsFullScreen)
        leaveFullScreen();
    else
        enterFullScreen();
}

void ConnectLayoutHandlers() {
    W().Resize = [] { frmImaging_Resize(); };
    W().Menu("mnuFullScreen").Click = [](int) { SetFullScreenView(); };
    // The context items go through the main item's handler, looked up at the click, so a change
    // there serves all three.
    for (const char* name : {"rcmnuEditFullScreen", "rcmnuThumbFullScreen"})
        W().Menu(name).Click = [](int) { W().Menu("mnuFullScreen").Click(-1); };
}

}  // namespace qvimage
