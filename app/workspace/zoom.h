// Zoom and fit of the current document and the zoom controls.
#ifndef APP_WORKSPACE_ZOOM_H
#define APP_WORKSPACE_ZOOM_H

#include <cstdint>

namespace qvimage {

// Clamps the zoom to 10..600 and shows the current document at it; the fit
// mode becomes free zoom (5).
void StepZoom(float& zoom);
// Sets and applies the fit mode of the current document.
void SetFitMode(int16_t mode);
// Writes the "Zoom" panel and copies the control's zoom into the record.
void ShowZoomStatus();
// Checks the level items equal to the zoom and enables the zoom items and
// buttons for it.
void UpdateZoomControls(float zoom);
// Zoom to the selection of a wrapper page and of an image-edit page.
void ZoomToPageSelection();
void ZoomToImgEditSelection();
// The image-edit control's event 19: its page is fitted again.
void ImgEdit_Refit(int slot);
void mnuZoomPer_Click(int16_t index);
// The Zoom menu's handlers.
void ConnectZoomHandlers();

}  // namespace qvimage

#endif
