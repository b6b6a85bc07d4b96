// The execute client: connects with retries, sends one frame per execute and
// waits for the one-byte answer.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <win/dde.h>
#include <win/error.h>

#include <string>

#include "ddenames.h"

namespace win {

// Opens a conversation with a server's socket, sends length-prefixed commands over it and turns
// the answer byte into a result. DdeConnect hands out the object and DdeDisconnect closes and
// deletes it. An fd of -1 marks a conversation closed by a failed execute, which still has to be
// disconnected. Each call works out one deadline at its start and shares it among its steps.
struct DdeConversation {
    int fd = -1;
};

namespace {

// The monotonic clock keeps a change of the system time from stretching or cutting a wait.
int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Never negative, since poll would take a negative time as waiting forever.
int remainingMs(int64_t deadline) {
    const int64_t left = deadline - nowMs();
    return left > 0 ? int(left) : 0;
}

bool sendAll(int fd, const unsigned char* data, size_t size, int64_t deadline) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, and MSG_DONTWAIT
        // leaves the waiting to poll, which knows the deadline.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, remainingMs(deadline)) <= 0) return false;
    }
    return true;
}

}  // namespace

DdeConversation* DdeConnect(LPCSTR application, LPCSTR topic, DWORD timeoutMs) noexcept {
    if (!topic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = dde::entryPath(application, topic);
    sockaddr_un address;
    if (path.empty() || !dde::socketAddress(path, &address)) return nullptr;
    const int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        // Every attempt gets a new socket, because the state of one is unspecified after a failed
        // connect.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            ucred cred{};
            socklen_t size = sizeof cred;
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
                cred.uid != geteuid()) {
                ::close(fd);
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            auto* conversation = new (std::nothrow) DdeConversation;
            if (!conversation) {
                ::close(fd);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            conversation->fd = fd;
            return conversation;
        }
        ::close(fd);
        // Checked after the attempt, so a timeout of 0 still tries once.
        const int left = remainingMs(deadline);
        if (left == 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        // Sleeps 50 ms or what is left: with 20 ms to go it sleeps 20.
        const timespec pause{0, (left < 50 ? left : 50) * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

int DdeExecute(DdeConversation* conversation, LPCSTR command, DWORD length,
               DWORD timeoutMs) noexcept {
    if (!conversation || conversation->fd < 0 || !command || length == 0 ||
        length > DDE_MAX_EXECUTE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return DDE_EXEC_FAILED;
    }
    const int64_t deadline = nowMs() + timeoutMs;
    // Low byte first: a length of 300 is sent as 44, 1, 0, 0.
    const unsigned char header[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                     uint8_t(length >> 24)};
    auto fail = [&](int result) {
        ::close(conversation->fd);
        conversation->fd = -1;
        return result;
    };
    if (!sendAll(conversation->fd, header, 4, deadline) ||
        !sendAll(conversation->fd, reinterpret_cast<const unsigned char*>(command), length,
                 deadline))
        return fail(remainingMs(deadline) == 0 ? DDE_EXEC_TIMEOUT : DDE_EXEC_FAILED);
    for (;;) {
        pollfd p{conversation->fd, POLLIN, 0};
        const int ready = poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return fail(DDE_EXEC_TIMEOUT);
        unsigned char answer = 0;
        const ssize_t n = ::recv(conversation->fd, &answer, 1, MSG_DONTWAIT);
        // Readiness may turn out to be false, so this goes back to poll with the time that
        // remains.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero bytes means the server closed the connection without answering.
        if (n != 1) return fail(DDE_EXEC_FAILED);
        if (answer == DDE_ACK_BYTE) return DDE_EXEC_ACCEPTED;
        if (answer == DDE_NAK_BYTE) return DDE_EXEC_REFUSED;
        return fail(DDE_EXEC_FAILED);
    }
}

void DdeDisconnect(DdeConversation* conversation) noexcept {
    if (!conversation) return;
    if (conversation->fd >= 0) ::close(conversation->fd);
    delete conversation;
}

}  // namespace win
