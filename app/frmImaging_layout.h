// The layout of the main window: the tool-bar band and the thumbnail and
// edit areas inside the tab strip's client area (or, in full-screen view,
// on the whole window), the window's minimum size, and full-screen view.
#ifndef APP_FRMIMAGING_LAYOUT_H
#define APP_FRMIMAGING_LAYOUT_H

#include <cstdint>

namespace qvimage {

// What full-screen view keeps to give back when it ends.
struct FullScreenRecord {
    float SavedLeft = 0, SavedTop = 0, SavedWidth = 0, SavedHeight = 0;  // twips
    int32_t SavedStyle = 0;
    int16_t IsFullScreen = 0;
    int16_t SavedDisplayMode = 0;
    int16_t SavedFitMode = 0;
    float SavedZoom = 0;
};
extern FullScreenRecord FullScreenState;

// True (-1) once the main window has been activated the first time; until
// then the Resize handler places only the tab strip.
extern int16_t FirstActivationDone;

// Places the tool-bar band and the two areas for the current document and
// sizes the status bar's "Help" panel.
void ArrangeMainWindow();
// The Resize handler of frmImaging; others call it for a full re-layout.
void frmImaging_Resize();
// Switches full-screen view on or off.
void SetFullScreenView();
// Connects the window's Resize and the Full Screen commands.
void ConnectLayoutHandlers();

}  // namespace qvimage

#endif
