// The state of the main window's menus, tool-bar buttons and state panels,
// set from the current document.
#ifndef APP_FRMIMAGING_MENUS_H
#define APP_FRMIMAGING_MENUS_H

#include <cstdint>

namespace qvimage {

// Visibility and enabling by the document's type, read-only state and page
// count; rebuilds the tool bar from the stored layout.
void UpdateMenus();
// Every command that needs an open document, in one stroke.
void EnableDocumentMenus(int16_t enabled);
// The page-navigation commands from the current page.
void EnablePageButtons();
// The commands that need a visible page.
void EnableViewCommands(int16_t enabled);
// The Edit menu's items as it drops down.
void UpdateEditMenu();
// Connects the drop-down handlers of the top-level menus (the window's Load
// calls it).
void ConnectMenuHandlers();

}  // namespace qvimage

#endif
