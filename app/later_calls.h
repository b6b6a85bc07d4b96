// Procedures of the program's later parts that the document workspace
// calls; each does nothing until its own part fills it in. One line each,
// in alphabetical order.
#ifndef APP_LATER_CALLS_H
#define APP_LATER_CALLS_H

#include <cstdint>
#include <functional>
#include <string>

namespace qvimage {

// Tests watch the calls: each procedure passes its name and arguments, as
// "Name(a, b)", when a watcher is set.
extern std::function<void(const std::string& call)> LaterCallWatch;

// The document tabs' procedures, which the tabs' own part makes; until it
// lands, workspace/tabs_interim.cpp holds their basic steps.
// Makes the selected tab's document current.
void ActivateTab();
// Removes tab tabIndex and frees the slot (the last tab becomes the empty tab).
void RemoveDocumentTab(int16_t tabIndex, int16_t slot);
// Shows or hides the view controls of the slot.
void ShowDocumentControls(int16_t slot, int16_t visible);

// Places the DSQ views of the slot.
void ArrangeDsqView(int16_t slot);
// Closes the document of the tab (unload its controls, ask to save, release it in its library).
void CloseDocument(int16_t tabIndex, int16_t unloadControls, int16_t askSave, int16_t release);
// Shows page `page` of the current document.
void GoToPage(int16_t page);
// Turns the annotation tools of the current document off.
void HideAnnotationTools();
// Places the document views of the slot.
void LayoutDocumentView(int16_t slot);
// The scan dialog for a path (pageMode 1 new file); True when it scanned.
int16_t ShowScanDialog(std::string& path, int16_t pageMode, int16_t showBrowse, int16_t page);
// Closes the splash window when it is up.
void UnloadSplash();

}  // namespace qvimage

#endif
