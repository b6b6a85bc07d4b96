// Message boxes (QMessageBox) and beeps.
#ifndef WIN_MSGBOX_H
#define WIN_MSGBOX_H

#include <win/types.h>

namespace win {

// Buttons.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// The default button.
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
// Which windows wait for the box.
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a modal message box and answers the button chosen. The buttons are
// "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&Yes", "&No" in the order
// of the style's set; Enter presses the default button (the first, or the
// second or third with MB_DEFBUTTON2 or 3); Escape answers IDCANCEL when
// there is a Cancel button, IDOK for MB_OK alone, and does nothing
// otherwise. A null caption shows "Error"; texts are ANSI bytes. While the
// box is up the owner's top-level window is disabled (MB_APPLMODAL,
// MB_SYSTEMMODAL; the box stays on top with the latter), or every top-level
// window of the calling thread (MB_TASKMODAL); they are enabled again after.
// 0 for an owner that is not a window of the calling thread
// (ERROR_INVALID_WINDOW_HANDLE), a style outside those above
// (ERROR_INVALID_PARAMETER), or no Qt application on the thread
// (ERROR_INVALID_THREAD_ID).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) noexcept;
// Plays the desktop's beep for a sound type (MB_OK, the MB_ICON values, or
// 0xFFFFFFFF); TRUE.
BOOL MessageBeep(UINT type) noexcept;

inline constexpr auto& MessageBox = MessageBoxA;

}  // namespace win

#endif
