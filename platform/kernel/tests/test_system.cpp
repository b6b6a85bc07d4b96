// Version, the replaceable clock, debugger output and string tables.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/error.h>
#include <win/module.h>
#include <win/strings.h>
#include <win/system.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using namespace win;

// These tests check values that the system layer reports: the version number, the time, debug text
// and strings loaded from a module. The clock and the debug sink are settings of the whole
// process, so a test that replaces one puts it back before it ends. The test of debug output to
// stderr runs in a forked child, which keeps its environment and its redirected stream away from
// the other tests.
TEST(Version, ReportsTheNtFamily) {
    DWORD v = GetVersion();
    // The high bit is clear on the NT family. The major version lies in the lowest byte and the
    // minor in the next, so 4.0 reads as 4 in the low word.
    EXPECT_EQ(v & 0x80000000u, 0u);
    EXPECT_EQ(v & 0xFF, 4u);
    EXPECT_EQ((v >> 8) & 0xFF, 0u);
    EXPECT_EQ(v & 0xFFFF, 4u);  // "version 4.0"
}

void fixedClock(int64_t* seconds, uint16_t* milliseconds) {
    *seconds = 1000;
    *milliseconds = 999;
}

// SetClock returns the clock it replaces, with null standing for the built-in one. The first check
// therefore needs the built-in clock to be in place when the test starts.
TEST(Clock, CanBeReplacedAndRestored) {
    _timeb now{};
    EXPECT_EQ(SetClock(fixedClock), nullptr);
    _ftime(&now);
    EXPECT_EQ(now.time, 1000);
    EXPECT_EQ(now.millitm, 999);
    EXPECT_EQ(SetClock(nullptr), fixedClock);
    int64_t before = std::time(nullptr);
    _ftime(&now);
    EXPECT_GE(now.time, before);
    // time() may read a coarse clock that lags the precise one across a
    // second boundary.
    EXPECT_LE(now.time, std::time(nullptr) + 1);
    EXPECT_LT(now.millitm, 1000);
    // A null result pointer must be tolerated.
    _ftime(nullptr);
}

TEST(DebugOutput, GoesToTheInstalledSinkAndIsSilentOtherwise) {
    std::string seen;
    // The context pointer comes back with every text, which lets a lambda without captures, as a
    // plain function pointer needs, reach the local string.
    SetDebugOutputSink(
        [](void* context, const char* text) { *static_cast<std::string*>(context) += text; },
        &seen);
    OutputDebugStringA("CreateTransparentBitmap, cColor invalid. \r\n");
    OutputDebugStringA(nullptr);
    // Removed before the string goes out of scope, since the sink holds its address.
    SetDebugOutputSink(nullptr, nullptr);
    OutputDebugStringA("nowhere\r\n");
    EXPECT_EQ(seen, "CreateTransparentBitmap, cColor invalid. \r\n");
}

TEST(DebugOutput, GoesToStderrWhenTheEnvironmentAsks) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The variable changes between calls, so its value must be asked for at each output; unset and
    // "0" both mean silence.
    if (pid == 0) {
        dup2(fds[1], 2);
        OutputDebugStringA("silent ");
        setenv("QV_DEBUG_OUTPUT", "0", 1);
        OutputDebugStringA("still silent ");
        setenv("QV_DEBUG_OUTPUT", "1", 1);
        OutputDebugStringA("shown");
        // Leaves without running the exit handlers inherited from the test runner.
        _exit(0);
    }
    // The read loop ends when no write end is open any more, so the parent has to close its own
    // copy.
    close(fds[1]);
    std::string got;
    char chunk[256];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) got.append(chunk, n);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(got, "shown");
}

const StringResource kStrings[] = {
    {1, "Letter - 8.5  x 11 in"},
    {10, "Black & White"},
    {15, "Automatic Page Size"},
};
const StringTable kStringTable(kStrings);

// The size includes the terminator: "Black & White" has 13 characters and just fits 14, while size
// 6 leaves "Black".
TEST(LoadString, ReadsTheModulesTableAndCutsToTheBuffer) {
    HINSTANCE self = ThisModule();
    const struct {
        UINT id;
        int size;
        const char* expected;
    } cases[] = {
        {1, 50, "Letter - 8.5  x 11 in"},
        {10, 50, "Black & White"},
        {10, 14, "Black & White"},
        {10, 6, "Black"},
        {15, 2, "A"},
        {15, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(LoadStringA(self, c.id, buffer, c.size),
                  static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], '#');
    }
}

// A failed load into a usable buffer still empties it, so the '#' must be gone.
TEST(LoadString, MissingStringsAndBadHandlesGiveZero) {
    char buffer[16] = "#";
    SetLastError(0);
    EXPECT_EQ(LoadStringA(ThisModule(), 11, buffer, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_STREQ(buffer, "");
    // The kernel library has no table of its own.
    HMODULE kernel = ModuleFromAddress(reinterpret_cast<const void*>(&LoadStringA));
    EXPECT_EQ(LoadStringA(kernel, 1, buffer, 16), 0);
    EXPECT_EQ(LoadStringA(HINSTANCE(0x0BAD0001u), 1, buffer, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LoadStringA(ThisModule(), 1, buffer, 0), 0);
    EXPECT_EQ(LoadStringA(ThisModule(), 1, nullptr, 16), 0);
}

}  // namespace
