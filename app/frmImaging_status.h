// The status bar of the main window: the page panel, and the popup list
// over the page and zoom panels from which a page or a zoom level is picked.
#ifndef APP_FRMIMAGING_STATUS_H
#define APP_FRMIMAGING_STATUS_H

#include <cstdint>

namespace qvimage {

// The index of the panel last clicked; 0 when no click is pending.
extern int16_t ClickedPanel;

// Writes "page / count" into the "PageNum" panel.
void ShowPageNumber();
// Hides the popup list when it is shown.
void HideStatusPopup();
// Connects the status bar, the popup list and the window's Deactivate.
void ConnectStatusHandlers();

}  // namespace qvimage

#endif
