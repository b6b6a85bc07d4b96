// Execute requests between instances: a server in this program served from
// its message loop, clients in a helper process, in threads and in a child
// of another user; the frames refused; the socket's folder and file; the
// single-instance lock across processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/dde.h>
#include <win/error.h>
#include <win/message.h>
#include <win/window.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ddenames.h"

// Drives the server and its clients against each other from one test program. The server lives on
// the test's thread, so pumpUntil must run while a client waits for an answer; clients that block
// therefore sit in a Helper process, a thread or a forked child. recordExecute notes in Received
// what reached the handler, and the raw tests write hand-built frames to the socket to check that
// nothing did. The fixture's names contain the process id and test name, and its TearDown stops
// the server.
extern char** environ;

using namespace win;
using Clock = std::chrono::steady_clock;

namespace {

struct Received {
    std::vector<std::string> commands;
    std::vector<bool> fromLoop;
    BOOL answer = TRUE;
    // Runs inside the handler before the answer is set; when empty, the handler returns at once.
    std::function<void()> during;
};

// True only around DispatchMessageA, so recordExecute can tell a command run from a dispatched
// message from one run in any other way.
bool inDispatch = false;

void recordExecute(void* context, LPCSTR command, DWORD length, BOOL* accepted) {
    auto* r = static_cast<Received*>(context);
    r->commands.emplace_back(command, length);
    r->fromLoop.push_back(inDispatch);
    if (r->during) r->during();
    *accepted = r->answer;
}

// Runs the message loop until done() or the time is up.
void pumpUntil(const std::function<bool()>& done, int ms = 8000) {
    // Running out of time is not reported, so callers check their own result afterwards.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < end) {
        MSG msg;
        while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) {
            inDispatch = true;
            DispatchMessageA(&msg);
            inDispatch = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string frame(const std::string& body, uint32_t length) {
    std::string out;
    // The length goes lowest byte first: 7 gives 07 00 00 00 and 65537 gives 01 00 01 00. It is
    // separate from the body so that a header can promise more than follows.
    for (int i = 0; i < 4; ++i) out += char(length >> (8 * i));
    return out + body;
}

// Runs the helper and collects its output while this thread pumps.
struct Helper {
    pid_t pid = -1;
    int out = -1;
    explicit Helper(std::vector<std::string> args) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), DDE_HELPER);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, DDE_HELPER, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, the pipe ends when the helper does.
        close(fds[1]);
        out = fds[0];
        // Reads must not block, because the thread reading here is also the one that serves the
        // helper.
        fcntl(out, F_SETFL, O_NONBLOCK);
    }
    std::string text;
    void readSome() {
        char b[256];
        ssize_t n;
        while ((n = read(out, b, sizeof b)) > 0) text.append(b, size_t(n));
    }
    bool exited() {
        readSome();
        int status;
        // The second read picks up what the helper wrote between the first read and its exit. A
        // pid of -1 marks it as reaped, so the destructor does not signal a number that may belong
        // to another process.
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            readSome();
        }
        return pid < 0;
    }
    // A helper that holds a lock waits forever, so one still running is killed and then reaped.
    ~Helper() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
    }
};

class Dde : public ::testing::Test {
  protected:
    // Names of their own, since test programs run side by side.
    std::string app = "QvImageTest" + std::to_string(getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Received received;
    DdeServer* server = nullptr;
    // server is still null in tests that start none, which DdeStopServer accepts.
    void TearDown() override { DdeStopServer(server); }
    void start() {
        // The mixed-case topic meets the clients' "IMGCOMMAND" because entryPath upper-cases both
        // into one path.
        server = DdeStartServer(app.c_str(), "ImgCommand", recordExecute, &received);
        ASSERT_NE(server, nullptr) << GetLastError();
    }
    std::string socketPath() { return dde::entryPath(app.c_str(), "IMGCOMMAND"); }
    // A raw connection to the server.
    int rawConnect() {
        sockaddr_un address;
        EXPECT_TRUE(dde::socketAddress(socketPath(), &address));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
};

TEST_F(Dde, SecondProcessExecutesInOrderOnTheLoop) {
    start();
    char folder[] = "/tmp/qv-dde-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string load = std::string("[LOADIMAGEFILE(\"") + folder + "/a b/c.tif\")]";
    std::string upper = app;
    // The helper gets the application in capitals and the topic in small letters, so neither
    // matches the server's spelling and only upper-casing brings them together.
    for (char& c : upper) c = char(toupper(c));
    Helper helper({"exec", upper, "imgcommand", load, "[PRINT]"});
    pumpUntil([&] { return helper.exited(); });
    rmdir(folder);
    EXPECT_EQ(helper.text, "ACK\nACK\n");
    // The quotes and the space in the path must arrive unchanged, and the commands in the order
    // they were given.
    EXPECT_EQ(received.commands, (std::vector<std::string>{load, "[PRINT]"}));
    EXPECT_EQ(received.fromLoop, (std::vector<bool>{true, true}));
}

TEST_F(Dde, RefusedGivesNak) {
    start();
    received.answer = FALSE;
    std::atomic<int> result{-1};
    // DdeExecute waits for its answer, so it needs a thread of its own while this one pumps. A
    // result of -1 means not finished yet and -2 that no connection was made.
    std::thread client([&] {
        DdeConversation* c = DdeConnect(app.c_str(), "IMGCOMMAND");
        result = c ? DdeExecute(c, "[BOGUS]", 7) : -2;
        DdeDisconnect(c);
    });
    pumpUntil([&] { return result != -1; });
    client.join();
    EXPECT_EQ(result, DDE_EXEC_REFUSED);
    EXPECT_EQ(received.commands, std::vector<std::string>{"[BOGUS]"});
}

TEST_F(Dde, ClientGivesUpOnAHandlerThatDoesNotReturn) {
    start();
    std::atomic<int> result{-1};
    std::atomic<long> waited{0};
    // The handler holds the message loop until the client has its result, so no answer can be sent
    // before the client gives up.
    received.during = [&] {
        while (result == -1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::thread client([&] {
        DdeConversation* c = DdeConnect(app.c_str(), "IMGCOMMAND");
        const auto begin = Clock::now();
        const int r = c ? DdeExecute(c, "[PRINT]", 7) : -2;
        waited = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
        result = r;
        DdeDisconnect(c);
    });
    pumpUntil([&] { return result != -1; });
    client.join();
    EXPECT_EQ(result, DDE_EXEC_TIMEOUT);
    // Accepts a wait from 4900 to 6999 ms, leaving room for timer rounding below and a busy
    // machine above.
    EXPECT_GE(waited, 4900);
    EXPECT_LT(waited, 7000);
}

TEST_F(Dde, ClientWithoutServerGivesUpAfterItsRetries) {
    const auto begin = Clock::now();
    // No server has to be served here, so the call may block this thread through its retries.
    EXPECT_EQ(DdeConnect(app.c_str(), "IMGCOMMAND"), nullptr);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_GE(ms, 4900);
    EXPECT_LT(ms, 7000);
}

TEST_F(Dde, BadNamesAreRefused) {
    // One name for each rule of appendName: empty, a '/', a folder reference, and a newline (0x0A)
    // as a control character. The topic is valid, so the refusal comes from the application.
    for (const char* name : {"", "a/b", "..", "x\ny"}) {
        EXPECT_EQ(DdeStartServer(name, "T", recordExecute, &received), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST_F(Dde, FolderAndSocketAreTheUsersOnly) {
    start();
    const std::string path = socketPath();
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Cutting the path at its last '/' leaves the folder that holds the socket.
    ASSERT_EQ(lstat(path.substr(0, path.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Dde, BadFramesAreDroppedWithoutTheHandler) {
    start();
    // The first two are refused by the header alone, whatever follows it. The third promises 7
    // bytes and brings 4.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"length 0", frame("", 0)},
        {"above the maximum", frame("x", 65537)},
        {"cut short", frame("[PRI", 7)},
    };
    for (const auto& c : cases) {
        const int fd = rawConnect();
        ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
        // Ending the sending side lets the server see the end of input at once, instead of after
        // the time limit for partial frames, which is longer than the 3000 ms pumped below.
        if (std::string(c.what) == "cut short") shutdown(fd, SHUT_WR);
        char b;
        std::atomic<ssize_t> got{-2};
        std::thread reader([&] { got = read(fd, &b, 1); });
        pumpUntil([&] { return got != -2; }, 3000);
        // Wakes a reader still blocked in read, so the join cannot hang.
        shutdown(fd, SHUT_RDWR);
        reader.join();
        // End of stream or a failed read will do; a byte would have been an answer.
        EXPECT_LE(got, 0) << c.what;
        close(fd);
    }
    // The condition is never true, so this pumps for the full 50 ms and gives a message posted
    // late the chance to show up in received.
    pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(received.commands.empty());
}

TEST_F(Dde, AFrameBegunButNotEndedIsDroppedAfterItsTime) {
    start();
    const int fd = rawConnect();
    const std::string part = frame("[PRI", 7);
    // The socket stays open and nothing more is sent, so it is left to the server's timer to end
    // the connection.
    ASSERT_EQ(write(fd, part.data(), part.size()), ssize_t(part.size()));
    std::atomic<ssize_t> got{-2};
    char b;
    std::thread reader([&] { got = read(fd, &b, 1); });
    const auto begin = Clock::now();
    pumpUntil([&] { return got != -2; });
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    shutdown(fd, SHUT_RDWR);
    reader.join();
    close(fd);
    EXPECT_EQ(got, 0);
    // The clock starts after the bytes were written, so the limit is set a little low.
    EXPECT_GE(ms, 4500);
    EXPECT_TRUE(received.commands.empty());
}

TEST_F(Dde, PeerOfAnotherUserIsClosedUnread) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    start();
    // Open a way the other user can reach the socket by (a hard link in a
    // folder of its own, since the private folder stays the user's only):
    // the server's own check must turn it away.
    char shared[] = "/tmp/qv-dde-peer-XXXXXX";
    ASSERT_NE(mkdtemp(shared), nullptr);
    ASSERT_EQ(chmod(shared, 0755), 0);
    const std::string way = std::string(shared) + "/s";
    if (link(socketPath().c_str(), way.c_str()) != 0) {
        rmdir(shared);
        GTEST_SKIP() << "private folder on another file system";
    }
    // The link and the socket's own name share one inode, so this opens both; the original stays
    // out of reach through its folder.
    ASSERT_EQ(chmod(way.c_str(), 0666), 0);
    sockaddr_un address;
    ASSERT_TRUE(dde::socketAddress(way, &address));
    const std::string bytes = frame("[PRINT]", 7);
    const pid_t child = fork();
    if (child == 0) {
        // The group has to change first, since the process may no longer do so once it has given
        // up root. Exit codes tell the failures apart: 10 for the ids, 11 for the connect, 12 for
        // a byte received.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(11);
        (void)!write(fd, bytes.data(), bytes.size());
        char b;
        _exit(read(fd, &b, 1) <= 0 ? 0 : 12);
    }
    int status = -1;
    // The child's read ends only when the server closes the connection, so this thread must pump
    // while it waits for the exit.
    pumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    unlink(way.c_str());
    rmdir(shared);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(received.commands.empty());
}

TEST_F(Dde, LeftoverSocketOfADeadServerIsReplaced) {
    const std::string path = socketPath();
    sockaddr_un address;
    ASSERT_TRUE(dde::socketAddress(path, &address));
    const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    // Closing a bound socket does not remove its file, and with nobody listening a connect is
    // refused, just as after a server that died.
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(dead);
    start();
    // A live server is not replaced.
    EXPECT_EQ(DdeStartServer(app.c_str(), "IMGCOMMAND", recordExecute, &received), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(Dde, LinkAtTheSocketNameIsRemovedNotFollowed) {
    char target[] = "/tmp/qv-dde-target-XXXXXX";
    const int fd = mkstemp(target);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = socketPath();
    // clearSocketName sees a link here, neither a folder nor a socket, and unlinks the link
    // itself. The target must still be a regular file at the end.
    ASSERT_EQ(symlink(target, path.c_str()), 0);
    start();
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    ASSERT_EQ(lstat(target, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    unlink(target);
}

TEST_F(Dde, InstanceLockGoesWithTheProcess) {
    const std::string name = app + "Lock";
    EXPECT_FALSE(AnotherInstanceRunning(name.c_str()));
    {
        Helper first({"lock", name});
        // The lock helper does not exit by itself, so the wait is for its line and not for
        // exited().
        pumpUntil([&] { return first.readSome(), first.text == "LOCKED\n"; }, 5000);
        ASSERT_EQ(first.text, "LOCKED\n");
        EXPECT_TRUE(AnotherInstanceRunning(name.c_str()));
        // This process has no entry in held, so the refusal comes from the other process's flock.
        EXPECT_EQ(InstanceLock(name.c_str()), nullptr);
        // SIGKILL leaves the helper no chance to release anything, so only the kernel can free the
        // lock. The waitpid makes sure the process is gone before the next check.
        kill(first.pid, SIGKILL);
        waitpid(first.pid, nullptr, 0);
        first.pid = -1;
    }
    EXPECT_FALSE(AnotherInstanceRunning(name.c_str()));
    InstanceLockHandle* third = InstanceLock(name.c_str());
    EXPECT_NE(third, nullptr);
    // The lock is now this process's own, which does not count as another instance.
    EXPECT_FALSE(AnotherInstanceRunning(name.c_str()));
    ReleaseInstanceLock(third);
}

}  // namespace
