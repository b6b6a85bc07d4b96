// What the common dialogs share: the error of the last call, the checks of
// the caller's record, the dialog's window and its hook, the script.
#pragma once

#include <win/commdlg.h>
#include <win/commdlg_script.h>

#include <QString>
#include <string>

class QDialog;
class QWidget;

namespace win::cdlg {

// Sets the thread's CommDlgExtendedError value; answers FALSE for a nonzero
// code (TRUE for 0), so `return fail(CODE);` reads as the failure it is.
BOOL fail(DWORD code) noexcept;
inline BOOL succeed() noexcept {
    return fail(0);
}
// A Cancel: FALSE with no error.
inline BOOL cancelled() noexcept {
    fail(0);
    return FALSE;
}

// The record's size word and owner: 0 when usable, else the error code
// (CDERR_STRUCTSIZE, CDERR_INITIALIZATION for a forged owner).
DWORD checkRecord(DWORD size, DWORD expected, HWND owner) noexcept;
// A hook flag without a hook: CDERR_NOHOOK.
inline DWORD checkHook(DWORD flags, DWORD hookFlag, const void* hook) noexcept {
    return (flags & hookFlag) && !hook ? CDERR_NOHOOK : 0;
}

// Gives the dialog widget its window and sends the hook (when given)
// WM_INITDIALOG with the record. Null when no window could be made.
HWND openDialogWindow(QWidget* dialog, UINT_PTR (*hook)(HWND, UINT, WPARAM, LPARAM),
                      LPARAM record) noexcept;
// OK and Cancel buttons that accept and reject the dialog of this layer.
QWidget* okCancelButtons(QDialog* dialog);
// Runs a real dialog modally; true when it was accepted.
bool execDialog(QWidget* dialog);

// Texts of the callers (ANSI bytes: UTF-8 when valid, else code page 1252)
// and file names (raw bytes) towards Qt and back.
QString fromAnsi(const char* text);
QString fromAnsi(const std::string& text);
std::string toAnsi(const QString& text);
QString fromFileName(const std::string& name);
std::string toFileName(const QString& name);

// True with a Qt application object on this thread.
bool haveApplication() noexcept;

}  // namespace win::cdlg
