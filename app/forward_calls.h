// Procedures of the main program that other parts of it fill in later: the
// status bar's popup list, the progress window and the scan menu. Until
// then they do nothing.
#ifndef APP_FORWARD_CALLS_H
#define APP_FORWARD_CALLS_H

#include <cstdint>

namespace qvimage {

// Hides the status bar's popup list when it is shown.
void HideStatusPopup();
// Refreshes the Scan menu as it drops down.
void UpdateScanMenu();

// The progress window's public procedures.
struct FrmProgressCalls {
    // Hides the progress window when it is up.
    void HideForm();
    // Loads the window without showing it.
    void Load();
    bool Visible() const noexcept { return Shown; }
    // Brings the window to the top of the window order.
    void ZOrder();
    bool Loaded = false;
    bool Shown = false;
    // Waiting for the user's choice after a scanned page.
    int16_t ScannerWait = 0;
    // The user's choice: 0 none yet, 1 Discard, 2 Save, 3 More Pages, 4 Rescan.
    int16_t CommandPressed = 0;
};
extern FrmProgressCalls frmProgress;

}  // namespace qvimage

#endif
