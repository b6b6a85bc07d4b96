// Execute requests between programs of the same user: a server per
// (application, topic) on a Unix-domain socket in the user's private folder,
// a client that connects to it and executes strings, and the lock that tells
// a second start of a program that a first one runs.
//
// Names are compared without letter case: the socket is named after the
// upper-cased "APPLICATION|TOPIC". A connection is served only when its peer
// runs as the server's own user. Each execute travels as a frame: a u32
// little-endian length (1 to DDE_MAX_EXECUTE) and that many bytes, answered
// by one byte, DDE_ACK_BYTE (accepted) or DDE_NAK_BYTE (refused).
#ifndef WIN_DDE_H
#define WIN_DDE_H

#include <win/types.h>

namespace win {

inline constexpr DWORD DDE_MAX_EXECUTE = 65536;
inline constexpr unsigned char DDE_ACK_BYTE = 0x06;
inline constexpr unsigned char DDE_NAK_BYTE = 0x15;
// How long a client tries to connect, waits for an answer, and how long a
// server waits for the rest of a frame begun (milliseconds).
inline constexpr DWORD DDE_TIMEOUT = 5000;

// The server's execute handler. It runs on the thread that started the
// server, from that thread's message loop (a posted message of the layer's
// window), never inside the socket's notification. command holds length
// bytes and a terminator that is not part of them; *accepted starts FALSE
// and decides the answer to the client.
using DDEEXECUTEPROC = void (*)(void* context, LPCSTR command, DWORD length, BOOL* accepted);

struct DdeServer;
struct DdeConversation;

// Starts serving (application, topic) on the calling thread, which needs the
// Qt application object and must run a message loop. A leftover socket file
// of a dead server, or any other non-folder entry of that name (a symbolic
// link is removed itself, never followed), is replaced. Answers the server,
// or null: a name that is empty, holds '/' or a control character, or makes
// a socket name too long (ERROR_INVALID_PARAMETER); a live server of the same
// name (ERROR_ALREADY_EXISTS); no private folder (ERROR_ACCESS_DENIED);
// socket failures (the last error from errno).
DdeServer* DdeStartServer(LPCSTR application, LPCSTR topic, DDEEXECUTEPROC proc,
                          void* context) noexcept;
// Stops the server, closes its connections and removes its socket file.
// Requests already taken but not yet handled are dropped. Null is ignored.
void DdeStopServer(DdeServer* server) noexcept;

// Connects to (application, topic), retrying for timeoutMs while no server
// listens yet (a first instance just starting). Only a server of the same
// user is accepted. Answers the conversation, or null after the time
// (ERROR_FILE_NOT_FOUND), for a bad name (ERROR_INVALID_PARAMETER) or a
// server of another user (ERROR_ACCESS_DENIED).
DdeConversation* DdeConnect(LPCSTR application, LPCSTR topic,
                            DWORD timeoutMs = DDE_TIMEOUT) noexcept;

// Results of DdeExecute.
inline constexpr int DDE_EXEC_ACCEPTED = 0;
inline constexpr int DDE_EXEC_REFUSED = 1;
inline constexpr int DDE_EXEC_TIMEOUT = 2;  // no answer within the time
inline constexpr int DDE_EXEC_FAILED = 3;   // bad length, closed connection

// Sends one execute string of length bytes (1 to DDE_MAX_EXECUTE) and waits
// at most timeoutMs for the answer. After a timeout or a failure the
// conversation is closed for further executes (they answer
// DDE_EXEC_FAILED), since a late answer could not be told from the next.
int DdeExecute(DdeConversation* conversation, LPCSTR command, DWORD length,
               DWORD timeoutMs = DDE_TIMEOUT) noexcept;
// Ends the conversation. Null is ignored.
void DdeDisconnect(DdeConversation* conversation) noexcept;

struct InstanceLockHandle;
// Takes the single-instance lock of name (an flock on a lock file in the
// private folder). Answers the held lock, or null while another process
// holds it (ERROR_ALREADY_EXISTS) or for a bad name (ERROR_INVALID_PARAMETER).
// The lock ends with ReleaseInstanceLock or with the process, also when it
// crashes.
InstanceLockHandle* InstanceLock(LPCSTR name) noexcept;
void ReleaseInstanceLock(InstanceLockHandle* lock) noexcept;
// TRUE when another process holds the lock of name.
BOOL AnotherInstanceRunning(LPCSTR name) noexcept;

}  // namespace win

#endif
