// The language texts of the main window.
#ifndef APP_FRMIMAGING_TEXTS_H
#define APP_FRMIMAGING_TEXTS_H

namespace qvimage {

// Captions of the menus, the tool-bar tooltips, the first tab and the
// window; each text is set on its own, a missing menu, button or tab skips
// only its own.
void LocalizeMainWindow();

}  // namespace qvimage

#endif
