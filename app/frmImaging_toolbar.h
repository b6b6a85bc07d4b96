// The tool bar's buttons and the keys the main window takes before the
// focused control.
#ifndef APP_FRMIMAGING_TOOLBAR_H
#define APP_FRMIMAGING_TOOLBAR_H

#include <forms/comctl.h>

namespace qvimage {

// Runs the command of the button's key.
void Toolbar_ButtonClick(win::forms::Button& button);
// The window's key preview: arrow keys, the context-menu key and F1.
void frmImaging_KeyDown(int& keyCode, int shift);
// Connects the tool bar's events and the window's KeyDown.
void ConnectToolbarHandlers();

}  // namespace qvimage

#endif
