// The modal loops that track a drag on the host window: the host
// subclassed by the loop's procedure, a cursor of the module current, the
// mouse captured and held to the client area, and only the host's
// messages dispatched until the loop's end flag is set.
#ifndef MARKUP_ENGINE_TRACKING_H
#define MARKUP_ENGINE_TRACKING_H

#include <win/subclass.h>
#include <win/types.h>

namespace mkp {

inline constexpr int kTrackRunning = 0;
inline constexpr int kTrackAccepted = 1;
inline constexpr int kTrackCancelled = 2;

struct MKP_track_session {
    win::SUBCLASSPROC proc;
    win::UINT_PTR id;
    win::HCURSOR cursor, previous;
};

// The pointer of a mouse message (signed words of lParam).
win::POINT MKP_track_pointer(win::LPARAM lParam) noexcept;
// Subclasses the host with the procedure (its reference data `state`),
// makes cursor resource `cursorId` current (0: the cursor stays), captures
// the mouse and clips the cursor to the client area.
void MKP_track_begin(win::HWND host, MKP_track_session* session, win::SUBCLASSPROC proc,
                     void* state, int cursorId) noexcept;
// Dispatches the host's messages until *end is set (cancelled when the
// host goes away).
void MKP_track_pump(win::HWND host, int* end) noexcept;
// Releases the clip and the capture and restores the cursor.
void MKP_track_release(MKP_track_session* session) noexcept;
// Takes the procedure off the host.
void MKP_track_finish(win::HWND host, MKP_track_session* session) noexcept;
// Clips the cursor to the host's client area, right and bottom edges
// included.
void MKP_track_clip_to_client(win::HWND host) noexcept;

}  // namespace mkp

#endif
