// The modal tracking loops' shared part: subclass, cursor, capture, clip
// and the message pump.
#include "engine/tracking.h"

#include <win/cursor.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/message.h>
#include <win/module.h>
#include <win/window.h>

namespace mkp {

// Carries out the shared steps of a modal mouse drag on a host window, keeping what must be undone
// in an MKP_track_session. MKP_track_begin fills the session, MKP_track_pump then dispatches
// messages until the end flag changes, and MKP_track_release and MKP_track_finish undo the setup.
// Both of these read the session, so MKP_track_begin has to come first.
win::POINT MKP_track_pointer(win::LPARAM lParam) noexcept {
    return {win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
}

void MKP_track_clip_to_client(win::HWND host) noexcept {
    win::RECT client{};
    win::GetClientRect(host, &client);
    win::POINT a{client.left, client.top}, b{client.right + 1, client.bottom + 1};
    win::ClientToScreen(host, &a);
    win::ClientToScreen(host, &b);
    const win::RECT screen{a.x, a.y, b.x, b.y};
    win::ClipCursor(&screen);
}

void MKP_track_begin(win::HWND host, MKP_track_session* session, win::SUBCLASSPROC proc,
                     void* state, int cursorId) noexcept {
    session->proc = proc;
    // The state pointer doubles as the subclass id; MKP_track_finish needs the same procedure and
    // id to remove the subclass.
    session->id = reinterpret_cast<win::UINT_PTR>(state);
    win::SetWindowSubclass(host, proc, session->id, reinterpret_cast<win::DWORD_PTR>(state));
    session->cursor = cursorId != 0
                          ? win::LoadCursorA(win::ThisModule(), win::MAKEINTRESOURCEA(cursorId))
                          : win::HCURSOR();
    session->previous = session->cursor ? win::SetCursor(session->cursor) : win::GetCursor();
    win::SetCapture(host);
    MKP_track_clip_to_client(host);
}

void MKP_track_pump(win::HWND host, int* end) noexcept {
    while (*end == kTrackRunning) {
        if (!win::IsWindow(host)) {
            *end = kTrackCancelled;
            break;
        }
        win::MSG msg;
        // The flag is read again before each message, so once a handler sets it the later messages
        // stay queued.
        while (*end == kTrackRunning &&
               win::PeekMessageA(&msg, host, 0, 0, win::PM_REMOVE | win::PM_NOYIELD)) {
            win::TranslateMessage(&msg);
            win::DispatchMessageA(&msg);
        }
    }
}

void MKP_track_release(MKP_track_session* session) noexcept {
    win::ClipCursor(nullptr);
    win::ReleaseCapture();
    win::SetCursor(session->previous);
    // SetCursor comes first so that the session's cursor is no longer current when destroyed. If
    // the previous cursor was the same one, it stays current and is kept.
    if (session->cursor && win::GetCursor() != session->cursor) {
        win::DestroyCursor(session->cursor);
    }
}

void MKP_track_finish(win::HWND host, MKP_track_session* session) noexcept {
    win::RemoveWindowSubclass(host, session->proc, session->id);
}

}  // namespace mkp
