// Common dialogs: opening and saving files, choosing a colour, a font and a
// printer, over Qt Widgets. The file and colour dialogs are Qt's own
// non-native ones, the font, print and print-setup dialogs are this layer's,
// so they list the platform's fonts and printers. Each dialog is modal to
// its owner and has a window handle: a hook procedure gets WM_INITDIALOG
// with it (lParam: the caller's record) before the dialog shows.
//
// Every record holds pointers, so its size word is sizeof of the record here;
// another size fails with CDERR_STRUCTSIZE. A failed call answers FALSE and
// CommDlgExtendedError tells why; a plain Cancel answers FALSE with 0 there.
// Use on the Qt application's thread.
#ifndef WIN_COMMDLG_H
#define WIN_COMMDLG_H

#include <win/gdiobj.h>
#include <win/print.h>
#include <win/types.h>

namespace win {

// Hook procedures: called with WM_INITDIALOG (lParam: the record) once the
// dialog's window exists; their answer is ignored.
typedef UINT_PTR (*LPOFNHOOKPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
typedef UINT_PTR (*LPCCHOOKPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
typedef UINT_PTR (*LPCFHOOKPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
typedef UINT_PTR (*LPPRINTHOOKPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
typedef UINT_PTR (*LPSETUPHOOKPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- CommDlgExtendedError codes ----
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
inline constexpr DWORD CDERR_NOHOOK = 0x000B;
inline constexpr DWORD PDERR_NODEVICES = 0x1007;
inline constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
inline constexpr DWORD PDERR_RETDEFFAILURE = 0x1009;
inline constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;
inline constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
inline constexpr DWORD PDERR_DEFAULTDIFFERENT = 0x100C;
inline constexpr DWORD CFERR_NOFONTS = 0x2001;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// The reason the last dialog call of this thread failed, 0 after success or
// a Cancel.
DWORD CommDlgExtendedError() noexcept;

// ---- Opening and saving files ----
struct OPENFILENAMEA {
    DWORD lStructSize;  // sizeof(OPENFILENAMEA)
    HWND hwndOwner;     // null or a window
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // "text" NUL "patterns" NUL ... NUL NUL; patterns split at ";"
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;    // 1-based, in and out; 0 takes the first
    LPSTR lpstrFile;       // the initial name in, the answer out
    DWORD nMaxFile;        // bytes at lpstrFile
    LPSTR lpstrFileTitle;  // null, or receives the chosen file's name alone
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;     // out: where the name begins in lpstrFile
    WORD nFileExtension;  // out: where its extension begins (0: none)
    LPCSTR lpstrDefExt;   // appended with a dot to a name without extension
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

// The open dialog: TRUE with the chosen file's full path in lpstrFile (or,
// with OFN_ALLOWMULTISELECT and several files, the folder, NUL, each name,
// NUL, and a final NUL). FALSE for Cancel (error 0), a buffer too small
// (FNERR_BUFFERTOOSMALL, its first two bytes the size needed), a wrong
// size (CDERR_STRUCTSIZE), a forged owner or missing buffer
// (CDERR_INITIALIZATION), OFN_ENABLEHOOK without a hook (CDERR_NOHOOK).
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) noexcept;
// The save dialog, with the same answers; OFN_OVERWRITEPROMPT asks before an
// existing file is chosen (No keeps the dialog open).
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) noexcept;

// ---- Choosing a colour ----
struct CHOOSECOLORA {
    DWORD lStructSize;  // sizeof(CHOOSECOLORA)
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;      // in with CC_RGBINIT, out
    COLORREF* lpCustColors;  // 16 colours, in and out
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
inline constexpr DWORD CC_RGBINIT = 0x0001;
inline constexpr DWORD CC_FULLOPEN = 0x0002;
inline constexpr DWORD CC_ENABLEHOOK = 0x0010;

// TRUE with the colour in rgbResult and the custom colours kept in
// lpCustColors; errors as GetOpenFileNameA (a null lpCustColors:
// CDERR_INITIALIZATION).
BOOL ChooseColorA(CHOOSECOLORA* cc) noexcept;

// ---- Choosing a font ----
struct CHOOSEFONTA {
    DWORD lStructSize;  // sizeof(CHOOSEFONTA)
    HWND hwndOwner;
    HDC hDC;
    LOGFONTA* lpLogFont;  // in with CF_INITTOLOGFONTSTRUCT, out
    INT iPointSize;       // out: tenths of a point
    DWORD Flags;
    COLORREF rgbColors;  // with CF_EFFECTS: in and out
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    HINSTANCE hInstance;
    LPSTR lpszStyle;
    WORD nFontType;  // out
    WORD ___MISSING_ALIGNMENT__;
    INT nSizeMin;
    INT nSizeMax;
};
inline constexpr DWORD CF_SCREENFONTS = 0x00000001;
inline constexpr DWORD CF_PRINTERFONTS = 0x00000002;
inline constexpr DWORD CF_BOTH = CF_SCREENFONTS | CF_PRINTERFONTS;
inline constexpr DWORD CF_ENABLEHOOK = 0x00000008;
inline constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr DWORD CF_EFFECTS = 0x00000100;
inline constexpr DWORD CF_TTONLY = 0x00040000;

inline constexpr WORD BOLD_FONTTYPE = 0x0100;
inline constexpr WORD ITALIC_FONTTYPE = 0x0200;
inline constexpr WORD REGULAR_FONTTYPE = 0x0400;
inline constexpr WORD SCREEN_FONTTYPE = 0x2000;
inline constexpr WORD PRINTER_FONTTYPE = 0x4000;

// TRUE with the font in *lpLogFont (lfHeight = -round(points x 96 / 72)),
// iPointSize, rgbColors (CF_EFFECTS) and nFontType. FALSE with
// CFERR_NOFONTS when no face fits the flags, CDERR_INITIALIZATION for a
// null lpLogFont or a forged owner; otherwise as GetOpenFileNameA.
BOOL ChooseFontA(CHOOSEFONTA* cf) noexcept;

// ---- Choosing a printer ----
struct PRINTDLGA {
    DWORD lStructSize;  // sizeof(PRINTDLGA)
    HWND hwndOwner;
    HGLOBAL hDevMode;   // a DEVMODEA block, in and out
    HGLOBAL hDevNames;  // a DEVNAMES block, in and out
    HDC hDC;            // out with PD_RETURNDC or PD_RETURNIC
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPSETUPHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_SELECTION = 0x00000001;
inline constexpr DWORD PD_PAGENUMS = 0x00000002;
inline constexpr DWORD PD_NOSELECTION = 0x00000004;
inline constexpr DWORD PD_NOPAGENUMS = 0x00000008;
inline constexpr DWORD PD_COLLATE = 0x00000010;
inline constexpr DWORD PD_PRINTTOFILE = 0x00000020;
inline constexpr DWORD PD_PRINTSETUP = 0x00000040;
inline constexpr DWORD PD_RETURNDC = 0x00000100;
inline constexpr DWORD PD_RETURNIC = 0x00000200;
inline constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
inline constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
inline constexpr DWORD PD_ENABLESETUPHOOK = 0x00002000;
inline constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;
inline constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

// The block hDevNames holds: offsets (in characters from the block's start)
// of the driver, device and port names, each NUL-terminated.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
inline constexpr WORD DN_DEFAULTPRN = 0x0001;

// The Setup button of the print dialog.
inline constexpr int psh1 = 0x0400;

// The print dialog (or with PD_PRINTSETUP the setup dialog alone, with
// PD_RETURNDEFAULT no dialog: the default printer). TRUE with new hDevMode
// and hDevNames blocks (those handed in are freed), the page range, copies
// and flags, and with PD_RETURNDC a printer DC. With PD_USEDEVMODECOPIES
// the copy count and collation go into the DEVMODEA and nCopies is 1,
// otherwise nCopies holds the count and the DEVMODEA one copy. FALSE for
// Cancel (0), PD_RETURNDEFAULT with a block handed in (PDERR_RETDEFFAILURE),
// a DC that cannot be made (PDERR_CREATEICFAILURE),
// no printer (PDERR_NODEFAULTPRN), hDevNames naming the default printer
// with DN_DEFAULTPRN when the default has changed (PDERR_DEFAULTDIFFERENT),
// a printer that is gone (PDERR_PRINTERNOTFOUND), a block handed in that
// does not hold what it claims (CDERR_INITIALIZATION); otherwise as
// GetOpenFileNameA.
BOOL PrintDlgA(PRINTDLGA* pd) noexcept;

}  // namespace win

#endif
