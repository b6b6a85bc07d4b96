// The edit context menu of a document's page view, the What's This menu of
// the window's other parts, and the help contents.
#ifndef APP_FRMIMAGING_CONTEXT_H
#define APP_FRMIMAGING_CONTEXT_H

#include <forms/control.h>

namespace qvimage {

// The What's This topics of the main window's controls in the help set.
inline constexpr long kHelpToolbar = 1001;
inline constexpr long kHelpStatusBar = 1002;
inline constexpr long kHelpTabStrip = 1003;
inline constexpr long kHelpBlankImageView = 1004;
inline constexpr long kHelpBlankPageView = 1005;

// The control whose What's This help the What's This menu shows.
extern win::forms::Control* WhatsThisTarget;

// Enables the edit context menu's items for the current document and pops
// it up at (x, y) in the window's coordinates, at the mouse when x is -1.
void ShowEditPopupMenu(float x, float y);
// Pops up the What's This menu at the mouse for the control.
void ShowWhatsThisMenu(win::forms::Control& target);
// Opens the help file's contents.
void ShowHelpContents();
// Connects the context menus' and the Help Topics item's handlers.
void ConnectContextHandlers();

}  // namespace qvimage

#endif
