// The TWAIN back end's session against our source manager over SANE's test
// backend: states, source names, the thread that owns the window, the source
// list and the default source.
#include <gtest/gtest.h>
#include <win/folders.h>
#include <win/user.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"
#include "twain_test.h"
#include "twaindrv.h"

namespace {

class Twain : public twaintest::SessionTest {
  protected:
    // The Windows folder's entry of the manager.
    static std::string managerEntry() {
        char folder[win::MAX_PATH];
        EXPECT_GT(win::GetWindowsDirectoryA(folder, sizeof folder), 0u);
        return std::string(folder) + "/TWAIN_32.DLL";
    }
};

TEST_F(Twain, OpeningEnablingAndClosingWalkTheStates) {
    CTwainDriver driver(window_);
    EXPECT_EQ(driver.State(), 1);
    ASSERT_TRUE(driver.TWOpenDSM());
    EXPECT_EQ(driver.State(), 3);
    ASSERT_TRUE(driver.TWOpenDS());
    EXPECT_EQ(driver.State(), 4);
    // The default source was opened, and its name kept.
    EXPECT_STREQ(driver.SourceName(), "test:0");
    ASSERT_TRUE(driver.TWEnableDS(true));
    EXPECT_EQ(driver.State(), 5);
    EXPECT_TRUE(driver.TWEnableDS(false));  // enabled already

    // The modal wait's part: the source's message is taken, others are not.
    win::MSG other{window_, win::WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(driver.ProcessScannerMessage(&other), 0);
    win::MSG msg;
    ASSERT_GT(win::GetMessageA(&msg, win::HWND(), 0, 0), 0);
    EXPECT_EQ(driver.ProcessScannerMessage(&msg), 1);
    EXPECT_EQ(driver.State(), 6);

    ASSERT_TRUE(driver.TWDisableDS());  // the pending transfer is reset first
    EXPECT_EQ(driver.State(), 4);
    EXPECT_EQ(driver.ProcessScannerMessage(&msg), 0);
    ASSERT_TRUE(driver.TWCloseDS());
    EXPECT_EQ(driver.State(), 3);
    EXPECT_EQ(driver.SourceIdentity().ProductName[0], '\0');
    ASSERT_TRUE(driver.TWCloseDSM());
    EXPECT_EQ(driver.State(), 1);
    EXPECT_FALSE(driver.TWOpenDS());
}

TEST_F(Twain, CloseDSConnectionTakesAnEnabledSourceDown) {
    CTwainDriver driver(window_);
    ASSERT_EQ(driver.Initialize("test:1"), ZS_OK);
    ASSERT_TRUE(driver.TWEnableDS(false));
    driver.CloseDSConnection();
    EXPECT_EQ(driver.State(), 1);
    // The source is free again for a new session.
    CTwainDriver next(window_);
    EXPECT_EQ(next.Initialize("test:1"), ZS_OK);
    EXPECT_EQ(next.DeInitialize(), ZS_OK);
    EXPECT_EQ(next.State(), 1);
    EXPECT_STREQ(next.SourceName(), "");
}

TEST_F(Twain, InitializeBySourceName) {
    const std::string longest(CTwainDriver::kMaxSourceName, 'n');
    const struct {
        const char* configured;  // the user's default source
        std::string name;
        int result;
        const char* opened;  // the source name afterwards
    } cases[] = {
        {"", "", ZS_OK, "test:0"},
        {"test:1", "", ZS_OK, "test:1"},
        {"", "test:1", ZS_OK, "test:1"},
        {"", "nothing", ZS_ERR_OPENFAILED, "nothing"},
        {"", "corel image SOURCE 5", ZS_ERR_OPENFAILED, ""},
        {"", longest, ZS_ERR_OPENFAILED, longest.c_str()},  // fits, but no such source
        {"", longest + "n", ZS_ERR_OPENFAILED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twaintest::setDefaultSource(c.configured);
        CTwainDriver driver(window_);
        EXPECT_EQ(driver.Initialize(c.name.c_str()), c.result);
        EXPECT_STREQ(driver.SourceName(), c.opened);
        EXPECT_EQ(driver.State(), c.result == ZS_OK ? 4 : 1);
        if (c.result == ZS_OK) {
            // A name once set is not set again.
            EXPECT_EQ(driver.Initialize(""), ZS_ERR_OPENFAILED);
        }
    }
    CTwainDriver driver(window_);
    EXPECT_EQ(driver.Initialize(nullptr), ZS_BADPARAMETER);
}

TEST_F(Twain, TheSessionBelongsToTheThreadOfTheWindow) {
    // A window of another thread, alive until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    win::HWND foreign;
    bool made = false, done = false;
    std::thread owner([&] {
        win::HWND w = twaintest::parentWindow();
        {
            std::lock_guard<std::mutex> lock(mutex);
            foreign = w;
            made = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done; });
        win::DestroyWindow(w);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return made; });
    }
    for (win::HWND w : {foreign, win::HWND()}) {
        CTwainDriver driver(w);
        EXPECT_EQ(driver.Initialize(""), ZS_ERR_NOMANAGER);
        EXPECT_EQ(driver.State(), 1);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    owner.join();
}

// The manager is loaded by its path in the Windows folder: without that entry
// nothing opens, although its bare name would still find our library.
TEST_F(Twain, WithoutTheManagerNothingOpens) {
    const std::string entry = managerEntry();
    ASSERT_TRUE(std::filesystem::is_symlink(entry));
    const std::string target = std::filesystem::read_symlink(entry);
    std::filesystem::remove(entry);

    CTwainDriver driver(window_);
    EXPECT_EQ(driver.Initialize(""), ZS_ERR_NOMANAGER);
    char name[40];
    ZS_ENUMSTATE state = 0;
    EXPECT_EQ(CTwainDriver::GetEachSource(name, nullptr, sizeof name, &state), ZS_ERR_OPENFAILED);
    EXPECT_EQ(CTwainDriver::SelectDefaultSource(window_), ZS_ERR_NOMANAGER);
    EXPECT_EQ(CTwainDriver::GetDefaultSource(name, window_), ZS_ERR_NOMANAGER);

    std::filesystem::create_symlink(target, entry);
    EXPECT_EQ(driver.Initialize(""), ZS_OK);
}

TEST_F(Twain, TheSourceListEndsWith10AndStartsAgain) {
    char display[40], driver[40];
    ZS_ENUMSTATE state = 0;
    std::vector<std::string> names;
    int rc;
    while ((rc = CTwainDriver::GetEachSource(display, driver, sizeof display, &state)) == ZS_OK) {
        EXPECT_STREQ(display, driver);
        names.push_back(display);
    }
    EXPECT_EQ(rc, ZS_ENDOFDATA);
    EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1"}));
    // Past the end again: 10, and the list's session is closed each time.
    EXPECT_EQ(CTwainDriver::GetEachSource(display, nullptr, sizeof display, &state), ZS_ENDOFDATA);
    state = 0;
    ASSERT_EQ(CTwainDriver::GetEachSource(display, nullptr, sizeof display, &state), ZS_OK);
    EXPECT_STREQ(display, "test:0");

    // Names are cut to the size given.
    const struct {
        uint32_t size;
        const char* name;
    } sizes[] = {{4, "tes"}, {1, ""}, {7, "test:1"}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size);
        std::memset(display, '#', sizeof display);
        std::memset(driver, '#', sizeof driver);
        state = 0;
        ASSERT_EQ(CTwainDriver::GetEachSource(display, driver, s.size, &state), ZS_OK);
        ASSERT_EQ(CTwainDriver::GetEachSource(display, driver, s.size, &state), ZS_OK);
        EXPECT_STREQ(display, s.name);
        EXPECT_STREQ(driver, s.name);
        EXPECT_EQ(display[s.size], '#');
    }
    EXPECT_EQ(CTwainDriver::GetEachSource(display, driver, 0, &state), ZS_BADPARAMETER);
    EXPECT_EQ(CTwainDriver::GetEachSource(nullptr, driver, 40, &state), ZS_BADPARAMETER);
    EXPECT_EQ(CTwainDriver::GetEachSource(display, driver, 40, nullptr), ZS_BADPARAMETER);
    while (CTwainDriver::GetEachSource(display, nullptr, sizeof display, &state) == ZS_OK) {
    }
}

TEST_F(Twain, WithoutSourcesTheListIsEmpty) {
    twaintest::useSane(twaintest::kTwoDevices, "");
    char display[40];
    ZS_ENUMSTATE state = 0;
    EXPECT_EQ(CTwainDriver::GetEachSource(display, nullptr, sizeof display, &state), ZS_ENDOFDATA);
    EXPECT_EQ(CTwainDriver::SelectDefaultSource(window_), ZS_ERR_NODRIVERS);
    std::memset(display, '#', sizeof display);
    EXPECT_EQ(CTwainDriver::GetDefaultSource(display, window_), ZS_OK);
    EXPECT_STREQ(display, "");
}

TEST_F(Twain, TheDefaultSourceIsChosenWithoutADialog) {
    char name[ZS_TEXT_MAX];
    for (const char* configured : {"", "test:1"}) {
        SCOPED_TRACE(configured);
        twaintest::setDefaultSource(configured);
        EXPECT_EQ(CTwainDriver::SelectDefaultSource(window_), ZS_OK);
        ASSERT_EQ(CTwainDriver::GetDefaultSource(name, window_), ZS_OK);
        EXPECT_STREQ(name, configured[0] ? configured : "test:0");
    }
    EXPECT_EQ(CTwainDriver::SelectDefaultSource(win::HWND()), ZS_ERR_DRIVER);
    EXPECT_EQ(CTwainDriver::GetDefaultSource(name, win::HWND()), ZS_ERR_DRIVER);
    EXPECT_EQ(CTwainDriver::GetDefaultSource(nullptr, window_), ZS_BADPARAMETER);
}

}  // namespace
