// The debug log started and written from several threads at once: every
// line reaches the log whole.
#include <common/debuglog.h>
#include <gtest/gtest.h>
#include <win/folders.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"

namespace {

constexpr int kThreads = 4;
constexpr int kLines = 200;

std::string lineOf(int thread, int n) {
    return "thread " + std::to_string(thread) + " line " + std::to_string(n) +
           " of a debug log written by several threads at once";
}

TEST(DebugLog, ThreadsStartAndWriteOneLogAtOnce) {
    char windows[win::MAX_PATH];
    ASSERT_GT(win::GetWindowsDirectoryA(windows, sizeof windows), 0u);
    const std::string log = kerneltest::inScratch("threads.log");
    // Start looks in the Windows folder when the INI file beside the module gives no level. LOG=2
    // is just enough for the lines written at level 2 below.
    kerneltest::writeFile(std::string(windows) + "/LMAPIDEB.INI",
                          "[THREADS]\nLOG=2\nLOGFILE=" + log + "\n");
    static DebugLog shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Every thread starts the log itself, so a start can empty the file while others are
        // writing; the level and the open flag are read during those starts as well.
        threads.emplace_back([t] {
            shared.Start(nullptr, "THREADS", "start\r\n");
            for (int n = 0; n < kLines; ++n) {
                if (shared.Enabled(2)) shared.WriteLine(lineOf(t, n).c_str(), 2);
            }
        });
    }
    for (std::thread& t : threads) t.join();

    // Holds every line that may appear, the start line and 4 * 200 others. A torn line, or two run
    // together, matches none of them.
    std::set<std::string> written{"start"};
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kLines; ++n) written.insert(lineOf(t, n));
    std::istringstream in(kerneltest::readFile(log));
    std::string line;
    size_t count = 0;
    while (std::getline(in, line)) {
        // Has to stop the test here, since back() and pop_back() are undefined on an empty string.
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        EXPECT_EQ(written.count(line), 1u) << line;
        ++count;
    }
    // The last start made the log afresh; what followed it is all there.
    EXPECT_GT(count, 0u);
}

}  // namespace
