// The messages the main window catches through SubClass(0): the minimum
// tracking size, files dropped from the desktop and the paint of a
// picture-box page view; and the deferred opening of the queued files.
#ifndef APP_FRMIMAGING_MESSAGES_H
#define APP_FRMIMAGING_MESSAGES_H

#include <win/types.h>

#include <cstdint>

namespace qvimage {

// The deferred event's value that opens PendingOpen (WM_DROPFILES).
inline constexpr long kDeferredOpen = 563;
// At most this many names of one drop are kept.
inline constexpr int32_t kMaxPendingNames = 16;

// The message event of SubClass.
void SubClass_Message(int Index, win::HWND hWnd, win::UINT Msg, win::WPARAM wParam,
                      win::LPARAM lParam, win::LRESULT& Result, bool& Skip);
// The deferred event of SubClass: opens PendingOpen for kDeferredOpen.
void OpenPendingFiles(int Index, long Value);
// Connects both events of SubClass(0).
void ConnectMessageHandlers();

}  // namespace qvimage

#endif
