// The execute server: accepts connections of the same user, reads frames as
// the socket notifies, posts each whole frame to the layer's message window
// and answers the client after the handler ran from the message loop.
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <win/dde.h>
#include <win/error.h>
#include <win/message.h>
#include <win/window.h>

#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "ddeframe.h"
#include "ddenames.h"

namespace win {

namespace {

// Serves commands over a Unix socket from the event loop. The listening notifier leads to
// accept(), which files each client under a number of its own; readFrom() feeds its bytes to the
// FrameReader and posts a finished frame's number to a message-only window; serverWindowProc()
// passes it to handle(), which calls the handler and sends one answer byte. The read notifier
// stays off from the post until the answer, so a client has one request in progress. Callbacks
// carry the number and look it up in connections, so a dropped connection is just not found.
constexpr UINT kExecuteMessage = WM_USER + 1;
constexpr char kWindowClass[] = "QvDdeServerWindow";

struct Connection {
    int fd = -1;
    dde::FrameReader reader;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> partialTimer;
    bool waiting = false;  // a frame is posted and not answered yet
    // The notifier goes before the descriptor is closed, so it cannot watch a closed number or one
    // the system has given out again.
    ~Connection() {
        notifier.reset();
        partialTimer.reset();
        if (fd >= 0) ::close(fd);
    }
};

LRESULT serverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

struct DdeServer {
    std::string path;
    int listenFd = -1;
    DDEEXECUTEPROC proc = nullptr;
    void* context = nullptr;
    HWND window{};
    std::unique_ptr<QSocketNotifier> listenNotifier;
    std::map<uint64_t, std::unique_ptr<Connection>> connections;
    uint64_t nextId = 1;

    void accept();
    void readFrom(uint64_t id);
    void drop(uint64_t id) { connections.erase(id); }
    void handle(uint64_t id);
};

namespace {

bool ensureWindowClass() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = serverWindowProc;
    wc.lpszClassName = kWindowClass;
    // A second server in the same process finds the class registered already, which counts as
    // success.
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT serverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kExecuteMessage) {
        // The window's user data is 0 until DdeStartServer stores the server and again once
        // DdeStopServer clears it; a message in those times is swallowed.
        auto* server = reinterpret_cast<DdeServer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (server) server->handle(uint64_t(wParam));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Compares the peer's user id, as the kernel recorded it for the connection, with this process's
// effective one. A failed query counts as another user, and so does root when the server runs as
// someone else.
bool sameUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == geteuid();
}

// Clears the way for the socket file: nothing there, or a leftover socket no
// server listens on, or any other non-folder entry (removed, never followed).
bool clearSocketName(const std::string& path, const sockaddr_un& address) {
    struct stat st {};
    // lstat looks at a link itself, not its target. A missing entry means the name is free; other
    // failures leave their cause in errno for the caller.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (S_ISSOCK(st.st_mode)) {
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
            // A connect succeeds only while some process listens on the socket. A live server sees
            // this probe as a client that leaves without a byte and drops it.
            const bool live =
                connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (live) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return false;
            }
        }
    }
    // An entry that vanished since the lstat is as good as one removed here.
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

void DdeServer::accept() {
    // One notification can stand for several waiting clients, so the loop runs until accept4 has
    // no more to give; the listening socket is non-blocking, so that call does not hang.
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (!sameUser(fd)) {
            ::close(fd);  // not a byte read
            continue;
        }
        // Numbers only count up, so a message posted for a dropped connection cannot reach a newer
        // one.
        const uint64_t id = nextId++;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(connection->notifier.get(), &QSocketNotifier::activated,
                         [this, id] { readFrom(id); });
        connection->partialTimer = std::make_unique<QTimer>();
        connection->partialTimer->setSingleShot(true);
        QObject::connect(connection->partialTimer.get(), &QTimer::timeout,
                         [this, id] { drop(id); });
        connections.emplace(id, std::move(connection));
    }
}

void DdeServer::readFrom(uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    Connection& c = *it->second;
    uint8_t buffer[8192];
    const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // The peer left; a frame cut short is dropped with it.
        if (!c.waiting)
            drop(id);
        else
            c.notifier->setEnabled(false);
        return;
    }
    if (n < 0) return;
    size_t used = 0;
    // feed() stops at the end of a frame, so used shows whether more followed. "[PRINT]" is 4 + 7
    // = 11 bytes: a read of 11 is posted, a read of 12 leaves one byte over and ends the
    // connection.
    while (used < size_t(n)) {
        used += c.reader.feed(buffer + used, size_t(n) - used);
        if (c.reader.state() == dde::FrameState::bad) {
            drop(id);
            return;
        }
        if (c.reader.state() == dde::FrameState::frame) {
            if (used < size_t(n)) {
                // One request at a time: a client sends the next frame only
                // after its answer.
                drop(id);
                // drop() destroyed the Connection behind c, so nothing may touch c from here on.
                return;
            }
            c.partialTimer->stop();
            c.waiting = true;
            c.notifier->setEnabled(false);
            if (!PostMessageA(window, kExecuteMessage, WPARAM(id), 0)) drop(id);
            return;
        }
    }
    // The timer is not restarted by later bytes, so a client sending a byte now and then cannot
    // stretch the time for one frame.
    if (c.reader.partial() && !c.partialTimer->isActive()) c.partialTimer->start(int(DDE_TIMEOUT));
}

void DdeServer::handle(uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    Connection& c = *it->second;
    if (c.reader.state() != dde::FrameState::frame) return;
    BOOL accepted = FALSE;
    // The copy keeps the command's bytes alive for the handler even if the connection is erased
    // while it runs.
    const std::string command = c.reader.frame();
    proc(context, command.c_str(), DWORD(command.size()), &accepted);
    // The handler may have stopped things; look the connection up again.
    it = connections.find(id);
    if (it == connections.end()) return;
    Connection& again = *it->second;
    const unsigned char answer = accepted ? DDE_ACK_BYTE : DDE_NAK_BYTE;
    // The client may have given up by now; MSG_NOSIGNAL turns that into a failed send instead of a
    // SIGPIPE that would end the process.
    if (::send(again.fd, &answer, 1, MSG_NOSIGNAL) != 1) {
        drop(id);
        return;
    }
    // The reader has to leave the frame state before the notifier is on again, so that the next
    // bytes start a new frame.
    again.reader.next();
    again.waiting = false;
    again.notifier->setEnabled(true);
}

DdeServer* DdeStartServer(LPCSTR application, LPCSTR topic, DDEEXECUTEPROC proc,
                          void* context) noexcept {
    if (!proc || !topic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto server = std::make_unique<DdeServer>();
        server->path = dde::entryPath(application, topic);
        if (server->path.empty()) return nullptr;
        sockaddr_un address;
        if (!dde::socketAddress(server->path, &address)) return nullptr;
        if (!clearSocketName(server->path, address)) {
            if (GetLastError() != ERROR_ALREADY_EXISTS) SetLastErrorFromErrno(errno);
            return nullptr;
        }
        server->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (server->listenFd < 0 ||
            bind(server->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                0) {
            // The error is taken before close, which could overwrite errno.
            SetLastErrorFromErrno(errno);
            if (server->listenFd >= 0) ::close(server->listenFd);
            return nullptr;
        }
        // Nobody can connect before listen, so the file has its 0600 mode by the time the first
        // client gets in.
        if (chmod(server->path.c_str(), 0600) != 0 || listen(server->listenFd, 16) != 0) {
            SetLastErrorFromErrno(errno);
            ::close(server->listenFd);
            unlink(server->path.c_str());
            return nullptr;
        }
        if (!ensureWindowClass() ||
            !(server->window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                               HMENU(), HINSTANCE(), nullptr))) {
            ::close(server->listenFd);
            unlink(server->path.c_str());
            return nullptr;
        }
        SetWindowLongPtrA(server->window, GWLP_USERDATA, LONG_PTR(server.get()));
        server->proc = proc;
        server->context = context;
        DdeServer* raw = server.get();
        server->listenNotifier =
            std::make_unique<QSocketNotifier>(server->listenFd, QSocketNotifier::Read);
        QObject::connect(server->listenNotifier.get(), &QSocketNotifier::activated,
                         [raw] { raw->accept(); });
        // The caller now owns the server and must end it with DdeStopServer; a plain delete would
        // leave the listening descriptor open and the socket file in place.
        return server.release();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

void DdeStopServer(DdeServer* server) noexcept {
    if (!server) return;
    server->listenNotifier.reset();
    server->connections.clear();
    if (server->window) {
        // Clearing the pointer first keeps messages that arrive during DestroyWindow from reaching
        // a server being taken down.
        SetWindowLongPtrA(server->window, GWLP_USERDATA, 0);
        DestroyWindow(server->window);
    }
    ::close(server->listenFd);
    unlink(server->path.c_str());
    delete server;
}

}  // namespace win
