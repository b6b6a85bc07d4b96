// Procedures of the main program that other parts of it fill in later: the
// status bar's popup list, the progress window and the scan menu. Until
// then they do nothing.
#ifndef APP_FORWARD_CALLS_H
#define APP_FORWARD_CALLS_H

namespace qvimage {

// Hides the status bar's popup list when it is shown.
void HideStatusPopup();
// Refreshes the Scan menu as it drops down.
void UpdateScanMenu();

// The progress window's public procedures.
struct FrmProgressCalls {
    // Hides the progress window when it is up.
    void HideForm();
};
extern FrmProgressCalls frmProgress;

}  // namespace qvimage

#endif
