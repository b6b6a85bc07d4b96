// The media control interface for sounds: uncompressed PCM WAV files opened
// as devices, played with a completion message, stopped and closed.
//
// A sound plays through Qt's sound effect on the machine's audio output; on
// a machine without one (or after SetNullSoundDevice(TRUE)) through a null
// device that plays nothing and ends after the file's duration on the timer
// clock (<win/timer.h>), so that a virtual clock decides when. A device
// belongs to the thread that opened it; the null device's end comes as a
// timer of that thread, so the thread must take and dispatch its messages.
#ifndef WIN_MCI_H
#define WIN_MCI_H

#include <win/types.h>

namespace win {

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;
using DWORD_PTR = uintptr_t;

// Commands.
inline constexpr UINT MCI_OPEN = 0x0803;
inline constexpr UINT MCI_CLOSE = 0x0804;
inline constexpr UINT MCI_PLAY = 0x0806;
inline constexpr UINT MCI_STOP = 0x0808;

// Flags of every command.
inline constexpr DWORD MCI_NOTIFY = 0x00000001;
inline constexpr DWORD MCI_WAIT = 0x00000002;
// Flags of MCI_PLAY.
inline constexpr DWORD MCI_FROM = 0x00000004;
inline constexpr DWORD MCI_TO = 0x00000008;
// Flags of MCI_OPEN.
inline constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
inline constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
inline constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
inline constexpr DWORD MCI_OPEN_TYPE = 0x00002000;

// The completion message: wParam one of the MCI_NOTIFY_ codes, lParam the
// device id. Posted to the window in dwCallback when a command given with
// MCI_NOTIFY ends (MCI_PLAY: when the sound ends, is stopped or closed).
inline constexpr UINT MM_MCINOTIFY = 0x03B9;
inline constexpr UINT MCI_NOTIFY_SUCCESSFUL = 0x0001;
inline constexpr UINT MCI_NOTIFY_SUPERSEDED = 0x0002;
inline constexpr UINT MCI_NOTIFY_ABORTED = 0x0004;
inline constexpr UINT MCI_NOTIFY_FAILURE = 0x0008;

// Error codes (mciGetErrorStringA gives their texts).
inline constexpr MCIERROR MCIERR_BASE = 256;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
inline constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
inline constexpr MCIERROR MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
inline constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
inline constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
inline constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;
inline constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
inline constexpr MCIERROR MCIERR_FILE_READ = MCIERR_BASE + 92;

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;  // the window (its HWND value) for MCI_NOTIFY
};
struct MCI_OPEN_PARMSA {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;  // set by MCI_OPEN
    LPCSTR lpstrDeviceType;
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
};
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};

// Carries out a command and answers 0 or an MCIERR_ code; param points to
// the command's record, passed as its address.
// - MCI_OPEN (device 0, MCI_OPEN_PARMSA): MCI_OPEN_ELEMENT names the file;
//   MCI_OPEN_TYPE, when given, must be "waveaudio"; MCI_OPEN_SHAREABLE is
//   accepted. Sets wDeviceID: 1 and up, never given twice in a process.
//   MCIERR_FILE_NOT_FOUND, MCIERR_INVALID_FILE (not an uncompressed PCM
//   WAV file), MCIERR_FILE_READ (its header is cut short).
// - MCI_PLAY (MCI_PLAY_PARMS or null without MCI_NOTIFY): plays from the
//   start; a play with a notification still to come posts that one
//   MCI_NOTIFY_ABORTED first. MCI_FROM, MCI_TO and MCI_WAIT are not offered
//   (MCIERR_UNSUPPORTED_FUNCTION).
// - MCI_STOP, MCI_CLOSE (MCI_GENERIC_PARMS or null): stop the sound (its
//   notification is posted MCI_NOTIFY_ABORTED); MCI_CLOSE frees the id.
// MCIERR_INVALID_DEVICE_ID for an id that names no open device of the
// calling thread, MCIERR_NULL_PARAMETER_BLOCK for a record that is needed
// and missing, MCIERR_UNRECOGNIZED_COMMAND for other commands,
// MCIERR_FLAGS_NOT_COMPATIBLE for flags the command does not take.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                         DWORD_PTR param) noexcept;
// Copies the text of an error code, cut to size - 1 characters and
// terminated; FALSE (and an empty text) for a code without one.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR buffer, UINT size) noexcept;

// For tests: TRUE makes the devices opened afterwards null devices, also on
// a machine with an audio output.
void SetNullSoundDevice(BOOL always) noexcept;

inline constexpr auto& mciSendCommand = mciSendCommandA;
inline constexpr auto& mciGetErrorString = mciGetErrorStringA;
using MCI_OPEN_PARMS = MCI_OPEN_PARMSA;

}  // namespace win

#endif
