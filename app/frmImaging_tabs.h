// The document tabs: selecting a tab makes its document current, the views
// of a document shown and hidden, a tab removed, and the right click on the
// selected tab that offers to close it.
#ifndef APP_FRMIMAGING_TABS_H
#define APP_FRMIMAGING_TABS_H

#include <cstdint>

namespace qvimage {

// Makes the document of the selected tab current and rebuilds the window
// around it.
void ActivateTab();
// Shows or hides the view controls of the slot's document.
void ShowDocumentControls(int16_t slot, int16_t visible);
// Removes the tab at tabIndex (1-based) and frees the slot; the last tab
// becomes the empty tab.
void RemoveDocumentTab(int16_t tabIndex, int16_t slot);
// Connects the tab strip's Click and right click.
void ConnectTabHandlers();

}  // namespace qvimage

#endif
