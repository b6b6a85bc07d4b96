// Dialogs from templates: the dialog manager, its keyboard interface, the
// calls on dialog items, dialog units and context help.
//
// A dialog is a window of the dialog class (or of the template's own class,
// whose procedure passes what it does not take to DefDlgProcA) with
// DLGWINDOWEXTRA extra bytes; its dialog procedure (DLGPROC) answers TRUE
// for a message it handled (the message's result is then DWLP_MSGRESULT,
// or the answer itself for WM_INITDIALOG and the WM_CTLCOLOR messages) and
// FALSE to let DefDlgProcA handle it. Making a dialog: the window (hidden),
// the font of the template (DS_SETFONT; "MS Sans Serif" 8 otherwise), the
// controls in template order at their rectangles in dialog units, each with
// WM_SETFONT; WM_INITDIALOG (wParam the first WS_TABSTOP control, lParam the
// creation parameter): TRUE puts the focus on that control, FALSE keeps a
// focus the procedure set; then the dialog shows when its style has
// WS_VISIBLE (a modal dialog always shows).
//
// Templates are the in-memory layout of <win/dlgtemplate.h>; a template is
// read only after every count, length and terminator is checked against its
// size, and a template that fails (or names a class that is not
// registered) makes no dialog.
#ifndef WIN_DIALOG_H
#define WIN_DIALOG_H

#include <win/dlgtemplate.h>
#include <win/message.h>
#include <win/types.h>

namespace win {

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT WM_HELP = 0x0053;

// DM_GETDEFID answers MAKELRESULT(id, DC_HASDEFID), or 0 without a default
// button; DM_SETDEFID (wParam the id) makes that push button the default.
inline constexpr UINT DM_GETDEFID = 0x0400;
inline constexpr UINT DM_SETDEFID = 0x0401;
inline constexpr WORD DC_HASDEFID = 0x534B;

// The dialog's extra bytes (GetWindowLongPtrA).
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + int(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + int(sizeof(DLGPROC));
inline constexpr int DLGWINDOWEXTRA = 48;

// The dialog class.
inline constexpr char WC_DIALOGA[] = "#32770";

// What WM_HELP carries in lParam (valid during the call); cbSize is
// sizeof(HELPINFO).
inline constexpr int HELPINFO_WINDOW = 0x0001;
inline constexpr int HELPINFO_MENUITEM = 0x0002;
struct HELPINFO {
    UINT cbSize;
    int iContextType;  // HELPINFO_WINDOW
    int iCtrlId;       // the control's id
    HANDLE hItemHandle;
    uintptr_t dwContextId;  // GetWindowContextHelpId of the control, else of its parents
    POINT MousePos;         // the pointer's screen position
};

// Modal dialogs from the module's RT_DIALOG resource or from a template of
// <win/dlgtemplate.h>: the owner (the top-level window of `parent`) is
// disabled, a message loop of GetMessageA and IsDialogMessageA runs until
// EndDialog, the owner is enabled again and the dialog destroyed. Answers
// EndDialog's result; -1 when no dialog could be made (no such resource, a
// bad template, a control class that does not exist, a bad parent, no Qt
// application). A WM_QUIT taken by the loop ends the dialog too (answer 0)
// and is posted again for the program's own loop.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) noexcept;
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) noexcept;
// Modeless dialogs: answers the dialog (shown when the template's style has
// WS_VISIBLE), or null as above. Destroy it with DestroyWindow.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) noexcept;
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) noexcept;
// Ends a modal dialog with `result` (it is hidden and its loop returns once
// the current message is done); hides a modeless one. FALSE for a window
// that is no dialog.
BOOL EndDialog(HWND dialog, INT_PTR result) noexcept;

// The dialog class's procedure: calls the dialog procedure, then handles
// what it left: WM_CLOSE and WM_COMMAND IDCANCEL end the dialog with
// IDCANCEL (WM_CLOSE through WM_COMMAND IDCANCEL with the handle of control
// IDCANCEL); DM_GETDEFID, DM_SETDEFID; WM_SETFOCUS gives the focus to the
// control that had it last (else the first tab stop); WM_NEXTDLGCTL;
// WM_ERASEBKGND and WM_CTLCOLORDLG with the button face colour (or the brush
// the dialog procedure answers to WM_CTLCOLORDLG); WM_GETFONT the dialog
// font; the rest goes to DefWindowProcA.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// The dialog keyboard: when msg is for the dialog or one of its controls,
// handles it and answers TRUE (other messages of the dialog are translated
// and dispatched here too); FALSE for messages of other windows. Tab and
// Shift+Tab move the focus over the WS_TABSTOP controls; the arrow keys
// move it within a WS_GROUP run (checking an auto radio button they land
// on); Enter sends WM_COMMAND (id, BN_CLICKED, button) for the focused push
// button, else the default button (IDOK when there is none); Escape sends
// WM_COMMAND (IDCANCEL, BN_CLICKED, control IDCANCEL or null); Alt with a
// letter, or the letter alone where the focused control takes no
// characters, acts on the control whose text marks it with "&" (a static
// passes it to the next control); F1 sends WM_HELP with a HELPINFO to the
// dialog. A control that asks for a key (WM_GETDLGCODE) gets it instead.
BOOL IsDialogMessageA(HWND dialog, MSG* msg) noexcept;

// The next (or previous) control after `control` that is visible, enabled
// and WS_TABSTOP, wrapping around; the first one for a null control; the
// control itself when no other qualifies. Children of WS_EX_CONTROLPARENT
// windows count as the dialog's. Null for a bad dialog.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) noexcept;
// The next (or previous) visible, enabled control of the control's group
// (from a WS_GROUP control to the one before the next), wrapping within it.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) noexcept;

// Calls on the dialog's controls by id; an id that names no control does
// nothing (ERROR_CONTROL_ID_NOT_FOUND) and answers 0 or FALSE.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam,
                            LPARAM lParam) noexcept;
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) noexcept;
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) noexcept;
// The text as a decimal number (leading blanks, a sign when `isSigned`);
// *translated FALSE (and 0) when it is no number or does not fit.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) noexcept;
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) noexcept;
BOOL CheckDlgButton(HWND dialog, int id, UINT check) noexcept;
UINT IsDlgButtonChecked(HWND dialog, int id) noexcept;
// Checks `check` and clears the other buttons with ids first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) noexcept;

// Dialog units: a horizontal unit is a quarter of the dialog font's average
// character width, a vertical one an eighth of its height.
// GetDialogBaseUnits answers MAKELONG(average width, height) of the default
// dialog font ("MS Sans Serif" 8); MapDialogRect converts a rectangle of the
// dialog's units to pixels by the dialog's own font.
LONG GetDialogBaseUnits() noexcept;
BOOL MapDialogRect(HWND dialog, RECT* rect) noexcept;

// Context help ids of windows (0 when none was set).
BOOL SetWindowContextHelpId(HWND hwnd, DWORD id) noexcept;
DWORD GetWindowContextHelpId(HWND hwnd) noexcept;

}  // namespace win

#endif
