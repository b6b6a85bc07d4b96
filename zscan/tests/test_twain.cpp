// The TWAIN back end's session against our source manager over SANE's test
// backend: states, source names, the thread that owns the window, the source
// list and the default source.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <win/folders.h>
#include <win/user.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_dsm.h"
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

// The numbers are TWAIN's session states: 1 nothing loaded, 2 manager loaded, 3 manager open, 4
// source open, 5 source enabled, 6 transfer ready. Each call is checked by the state it leaves
// behind.
TEST_F(Twain, OpeningEnablingAndClosingWalkTheStates) {
    CTwainDriver driver(window_);
    EXPECT_EQ(driver.State(), 1);
    // One call takes two steps, loading the manager (2) and opening it (3).
    ASSERT_TRUE(driver.TWOpenDSM());
    EXPECT_EQ(driver.State(), 3);
    ASSERT_TRUE(driver.TWOpenDS());
    EXPECT_EQ(driver.State(), 4);
    // The default source was opened, and its name kept.
    EXPECT_STREQ(driver.SourceName(), "test:0");
    ASSERT_TRUE(driver.TWEnableDS(true));
    EXPECT_EQ(driver.State(), 5);
    // Succeeds without a second enable, even though the argument differs from the first call's.
    EXPECT_TRUE(driver.TWEnableDS(false));  // enabled already

    // The modal wait's part: the source's message is taken, others are not.
    win::MSG other{window_, win::WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(driver.ProcessScannerMessage(&other), 0);
    win::MSG msg;
    // The null window takes messages for any window of this thread, and the call blocks until the
    // enabled source has posted one.
    ASSERT_GT(win::GetMessageA(&msg, win::HWND(), 0, 0), 0);
    EXPECT_EQ(driver.ProcessScannerMessage(&msg), 1);
    EXPECT_EQ(driver.State(), 6);

    // Goes from 6 through 5 to 4 in one call.
    ASSERT_TRUE(driver.TWDisableDS());  // the pending transfer is reset first
    EXPECT_EQ(driver.State(), 4);
    // The message that was taken in state 5 is declined now, since no source is enabled any more.
    EXPECT_EQ(driver.ProcessScannerMessage(&msg), 0);
    ASSERT_TRUE(driver.TWCloseDS());
    EXPECT_EQ(driver.State(), 3);
    EXPECT_EQ(driver.SourceIdentity().ProductName[0], '\0');
    ASSERT_TRUE(driver.TWCloseDSM());
    EXPECT_EQ(driver.State(), 1);
    // With the manager closed there is nothing to open a source through, and the call does not
    // open the manager by itself.
    EXPECT_FALSE(driver.TWOpenDS());
}

TEST_F(Twain, CloseDSConnectionTakesAnEnabledSourceDown) {
    CTwainDriver driver(window_);
    ASSERT_EQ(driver.Initialize("test:1"), ZS_OK);
    ASSERT_TRUE(driver.TWEnableDS(false));
    // One call goes all the way from state 5 to 1: disable, close the source, close and unload the
    // manager.
    driver.CloseDSConnection();
    EXPECT_EQ(driver.State(), 1);
    // The source is free again for a new session.
    CTwainDriver next(window_);
    EXPECT_EQ(next.Initialize("test:1"), ZS_OK);
    EXPECT_EQ(next.DeInitialize(), ZS_OK);
    EXPECT_EQ(next.State(), 1);
    // DeInitialize clears the name as well, which is what lets the same driver be initialized with
    // another one later.
    EXPECT_STREQ(next.SourceName(), "");
}

TEST_F(Twain, InitializeBySourceName) {
    // Exactly the greatest length that is accepted; the table's last row adds one character to go
    // past it.
    const std::string longest(CTwainDriver::kMaxSourceName, 'n');
    const struct {
        const char* configured;  // the user's default source
        std::string name;
        int result;
        // Tells two failures apart that share one result: a name that was looked for and not found
        // is kept, while a name turned down beforehand leaves this empty.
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
        // Has to come before Initialize, because an empty name is resolved to the user's default
        // at that point.
        twaintest::setDefaultSource(c.configured);
        CTwainDriver driver(window_);
        EXPECT_EQ(driver.Initialize(c.name.c_str()), c.result);
        EXPECT_STREQ(driver.SourceName(), c.opened);
        // A failed Initialize also closes and unloads the manager it had opened, so the driver is
        // back in state 1 and not in 3.
        EXPECT_EQ(driver.State(), c.result == ZS_OK ? 4 : 1);
        if (c.result == ZS_OK) {
            // A name once set is not set again.
            EXPECT_EQ(driver.Initialize(""), ZS_ERR_OPENFAILED);
        }
    }
    CTwainDriver driver(window_);
    // A null name is an error, unlike the empty one, which stands for the default source.
    EXPECT_EQ(driver.Initialize(nullptr), ZS_BADPARAMETER);
}

TEST_F(Twain, TheSessionBelongsToTheThreadOfTheWindow) {
    // A window of another thread, alive until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    win::HWND foreign;
    bool made = false, done = false;
    // A window belongs to the thread that made it, and only that thread can destroy it. So this
    // thread creates the window, hands it over under the mutex, and sleeps until the checks are
    // done.
    std::thread owner([&] {
        win::HWND w = twaintest::parentWindow();
        {
            std::lock_guard<std::mutex> lock(mutex);
            foreign = w;
            made = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both a spurious wakeup and a notification that came before the wait
        // began.
        changed.wait(lock, [&] { return done; });
        win::DestroyWindow(w);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return made; });
    }
    // The null window has no owning thread and is refused like the foreign one. Up to the join the
    // checks are EXPECT, not ASSERT: an early return would destroy a thread that is still
    // joinable, which terminates the process.
    for (win::HWND w : {foreign, win::HWND()}) {
        CTwainDriver driver(w);
        EXPECT_EQ(driver.Initialize(""), ZS_ERR_NOMANAGER);
        EXPECT_EQ(driver.State(), 1);
        // Nor can it scan; the refusal leaves no scan waiting behind.
        ZS_SETUP_S setup{};
        setup.dwSize = sizeof setup;
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        EXPECT_EQ(driver.BeginScan(&setup, &info), ZS_ERR_DRIVER);
        // The counter is shared by all drivers, so a count left behind here would affect later
        // scans of other drivers too.
        EXPECT_EQ(CTwainDriver::WaitingScans(), 0);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    // Must finish before the function returns, as the thread uses the mutex, the condition and the
    // flags by reference.
    owner.join();
}

// The manager is loaded by its path in the Windows folder: without that entry
// nothing opens, although its bare name would still find our library.
TEST_F(Twain, WithoutTheManagerNothingOpens) {
    const std::string entry = managerEntry();
    ASSERT_TRUE(std::filesystem::is_symlink(entry));
    // Kept so that the link can be put back at the end; other tests need the same entry. The
    // checks in between are EXPECT, so a failure does not skip the restoring.
    const std::string target = std::filesystem::read_symlink(entry);
    std::filesystem::remove(entry);

    CTwainDriver driver(window_);
    EXPECT_EQ(driver.Initialize(""), ZS_ERR_NOMANAGER);
    char name[40];
    ZS_ENUMSTATE state = 0;
    // The listing reports a missing manager as a failed open, where the other calls have a code of
    // their own for it.
    EXPECT_EQ(CTwainDriver::GetEachSource(name, nullptr, sizeof name, &state), ZS_ERR_OPENFAILED);
    EXPECT_EQ(CTwainDriver::SelectDefaultSource(window_), ZS_ERR_NOMANAGER);
    EXPECT_EQ(CTwainDriver::GetDefaultSource(name, window_), ZS_ERR_NOMANAGER);

    std::filesystem::create_symlink(target, entry);
    // The same driver object succeeds now, so the earlier failure has left nothing behind that
    // blocks a retry.
    EXPECT_EQ(driver.Initialize(""), ZS_OK);
}

TEST_F(Twain, TheSourceListEndsWith10AndStartsAgain) {
    char display[40], driver[40];
    // The caller holds the position of the listing: 0 starts it, and each call moves it on.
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
    // Setting the state back to 0 is all that a new listing needs.
    state = 0;
    ASSERT_EQ(CTwainDriver::GetEachSource(display, nullptr, sizeof display, &state), ZS_OK);
    EXPECT_STREQ(display, "test:0");

    // Names are cut to the size given.
    const struct {
        // Counts the terminating zero: 4 leaves "tes", 1 leaves the empty string, and 7 is just
        // enough for the six characters of "test:1".
        uint32_t size;
        const char* name;
    } sizes[] = {{4, "tes"}, {1, ""}, {7, "test:1"}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size);
        std::memset(display, '#', sizeof display);
        std::memset(driver, '#', sizeof driver);
        // Starts over although the previous listing was left in the middle, without having reached
        // its end.
        state = 0;
        ASSERT_EQ(CTwainDriver::GetEachSource(display, driver, s.size, &state), ZS_OK);
        // The second call brings the second source, "test:1", which is the name the table expects.
        ASSERT_EQ(CTwainDriver::GetEachSource(display, driver, s.size, &state), ZS_OK);
        EXPECT_STREQ(display, s.name);
        EXPECT_STREQ(driver, s.name);
        // The first byte past the given size still has its filler, so neither the text nor its
        // zero went over the limit.
        EXPECT_EQ(display[s.size], '#');
    }
    EXPECT_EQ(CTwainDriver::GetEachSource(display, driver, 0, &state), ZS_BADPARAMETER);
    EXPECT_EQ(CTwainDriver::GetEachSource(nullptr, driver, 40, &state), ZS_BADPARAMETER);
    EXPECT_EQ(CTwainDriver::GetEachSource(display, driver, 40, nullptr), ZS_BADPARAMETER);
    // Runs the open listing to its end, since reaching the end is what closes its session. The
    // three refused calls above have not disturbed it.
    while (CTwainDriver::GetEachSource(display, nullptr, sizeof display, &state) == ZS_OK) {
    }
}

TEST_F(Twain, WithoutSourcesTheListIsEmpty) {
    twaintest::useSane(twaintest::kTwoDevices, "");
    char display[40];
    ZS_ENUMSTATE state = 0;
    EXPECT_EQ(CTwainDriver::GetEachSource(display, nullptr, sizeof display, &state), ZS_ENDOFDATA);
    EXPECT_EQ(CTwainDriver::SelectDefaultSource(window_), ZS_ERR_NODRIVERS);
    // The filler makes sure that the empty name below was written by the call and was not there
    // already.
    std::memset(display, '#', sizeof display);
    // Asking for the default without any source succeeds with an empty name, whereas selecting one
    // fails with ZS_ERR_NODRIVERS.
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
        // With no default configured the first source of the list is taken.
        EXPECT_STREQ(name, configured[0] ? configured : "test:0");
    }
    EXPECT_EQ(CTwainDriver::SelectDefaultSource(win::HWND()), ZS_ERR_DRIVER);
    EXPECT_EQ(CTwainDriver::GetDefaultSource(name, win::HWND()), ZS_ERR_DRIVER);
    EXPECT_EQ(CTwainDriver::GetDefaultSource(nullptr, window_), ZS_BADPARAMETER);
}

// The same session against a scripted manager, for the answers ours never
// gives: it stands as TWAIN_32.DLL in a Windows folder of its own.
class Scripted : public twaintest::SessionTest {
  protected:
    // The base class sets up first and is torn down last. The environment variable has to point to
    // the new folder before a driver is made, because the driver looks the manager up there.
    void SetUp() override {
        SessionTest::SetUp();
        const std::string folder = kerneltest::freshFolder("scripted-windows");
        const std::string manager = folder + "/TWAIN_32.DLL";
        std::filesystem::copy_file(FAKE_DSM_FILE, manager);
        windows_ = std::make_unique<kerneltest::ScopedEnv>("QV_WINDOWS_DIR", folder.c_str());
        // Opening the same file again yields the same loaded library, so answers set through this
        // handle are the ones the driver meets. The handle also keeps the library, with its
        // answers and call record, in memory when the driver unloads it.
        handle_ = dlopen(manager.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        answer_ = reinterpret_cast<FakeDsmAnswerFn>(dlsym(handle_, "FakeDsmAnswer"));
        calls_ = reinterpret_cast<FakeDsmCallsFn>(dlsym(handle_, "FakeDsmCalls"));
        ASSERT_TRUE(answer_ && calls_);
    }
    void TearDown() override {
        // TearDown runs even when an assertion stopped SetUp, so the handle may still be null.
        if (handle_ != nullptr) dlclose(handle_);
        windows_.reset();
        SessionTest::TearDown();
    }
    // Sets the reply to one pair of data argument type and message. It stays until replaced; an
    // empty FakeAnswer brings the normal reply back.
    void answer(twain::TW_UINT16 dat, twain::TW_UINT16 msg, FakeAnswer a) { answer_(dat, msg, a); }
    // The messages of one data argument type sent so far.
    std::vector<twain::TW_UINT16> sent(twain::TW_UINT16 dat) {
        // The first call, without a buffer, only returns the number of records; the second fills
        // the vector sized by it.
        std::vector<FakeTriplet> all(calls_(nullptr, 0));
        calls_(all.data(), all.size());
        std::vector<twain::TW_UINT16> out;
        for (const FakeTriplet& t : all) {
            if (t.dat == dat) out.push_back(t.msg);
        }
        return out;
    }

    std::unique_ptr<kerneltest::ScopedEnv> windows_;
    void* handle_ = nullptr;
    FakeDsmAnswerFn answer_ = nullptr;
    FakeDsmCallsFn calls_ = nullptr;
};

using namespace twain;

TEST_F(Scripted, TheSourcesRequestToCloseTakesTheSessionDown) {
    CTwainDriver driver(window_);
    ASSERT_EQ(driver.Initialize(""), ZS_OK);
    EXPECT_STREQ(driver.SourceName(), "fake");
    ASSERT_TRUE(driver.TWEnableDS(false));
    // Makes the source claim the next message as its own and ask to be closed with it, so the
    // plain WM_USER below is enough to set this off.
    answer(DAT_EVENT, MSG_PROCESSEVENT, {TWRC_DSEVENT, TWCC_SUCCESS, MSG_CLOSEDSREQ});
    win::MSG msg{window_, win::WM_USER, 0, 0, 0, {}};
    // The message counts as taken although handling it has closed the whole session, so the
    // driver's state has to be read again after this call.
    EXPECT_EQ(driver.ProcessScannerMessage(&msg), 1);
    EXPECT_EQ(driver.State(), 1);
    EXPECT_EQ(sent(DAT_USERINTERFACE), (std::vector<TW_UINT16>{MSG_ENABLEDS, MSG_DISABLEDS}));
    EXPECT_EQ(sent(DAT_PARENT), (std::vector<TW_UINT16>{MSG_OPENDSM, MSG_CLOSEDSM}));
}

TEST_F(Scripted, FailuresLeaveTheStateWhereTheyHappen) {
    answer(DAT_PARENT, MSG_OPENDSM, {TWRC_FAILURE, TWCC_LOWMEMORY, MSG_NULL});
    {
        CTwainDriver driver(window_);
        EXPECT_FALSE(driver.TWOpenDSM());
        EXPECT_EQ(driver.State(), 2);  // the manager stays loaded
        // Loading is not repeated: the second attempt goes on from state 2.
        answer(DAT_PARENT, MSG_OPENDSM, {});
        ASSERT_TRUE(driver.TWOpenDSM());
        ASSERT_TRUE(driver.TWOpenDS());
        ASSERT_TRUE(driver.TWEnableDS(false));
        answer(DAT_USERINTERFACE, MSG_DISABLEDS, {TWRC_FAILURE, TWCC_BUMMER, MSG_NULL});
        EXPECT_FALSE(driver.TWDisableDS());
        EXPECT_EQ(driver.State(), 5);
        // Needed before the next step: TWCloseDS starts in state 5 and has to disable the source
        // first. That works now, so the failure to close is met in state 4.
        answer(DAT_USERINTERFACE, MSG_DISABLEDS, {});
        answer(DAT_IDENTITY, MSG_CLOSEDS, {TWRC_FAILURE, TWCC_BUMMER, MSG_NULL});
        EXPECT_FALSE(driver.TWCloseDS());
        EXPECT_EQ(driver.State(), 4);
        answer(DAT_IDENTITY, MSG_CLOSEDS, {});
        // A source that cannot be opened closes the manager again.
        answer(DAT_IDENTITY, MSG_OPENDS, {TWRC_FAILURE, TWCC_NODS, MSG_NULL});
        // Frees the driver for another name; without it the Initialize below would fail because a
        // name is already set, and not because of the scripted answer.
        EXPECT_EQ(driver.DeInitialize(), ZS_OK);
        EXPECT_EQ(driver.Initialize("other"), ZS_ERR_OPENFAILED);
        EXPECT_EQ(driver.State(), 1);
    }
    // Unloading the driver closed and unloaded what was still open.
    EXPECT_EQ(sent(DAT_PARENT).back(), MSG_CLOSEDSM);
}

TEST_F(Scripted, TheChoiceOfTheDefaultSource) {
    const struct {
        // The condition code decides only when the return code is a failure: TWCC_NODS then means
        // there are no sources, and another code a driver error.
        TW_UINT16 rc, cc;
        int result;
    } cases[] = {
        {TWRC_SUCCESS, TWCC_SUCCESS, ZS_OK},
        {TWRC_CANCEL, TWCC_SUCCESS, ZS_ERR_CANCELLED},
        {TWRC_FAILURE, TWCC_NODS, ZS_ERR_NODRIVERS},
        {TWRC_FAILURE, TWCC_BUMMER, ZS_ERR_DRIVER},
    };
    for (const auto& c : cases) {
        // Puts both codes into one number, so a failure (1) with TWCC_NODS (3) is traced as 103.
        SCOPED_TRACE(c.rc * 100 + c.cc);
        answer(DAT_IDENTITY, MSG_USERSELECT, {c.rc, c.cc, MSG_NULL});
        EXPECT_EQ(CTwainDriver::SelectDefaultSource(window_), c.result);
        // The manager is closed again whatever the answer.
        EXPECT_EQ(sent(DAT_PARENT).back(), MSG_CLOSEDSM);
    }
}

TEST_F(Scripted, AFailingListStaysOpenAtItsStartAndClosesLater) {
    char name[40];
    ZS_ENUMSTATE state = 0;
    answer(DAT_IDENTITY, MSG_GETFIRST, {TWRC_FAILURE, TWCC_BUMMER, MSG_NULL});
    EXPECT_EQ(CTwainDriver::GetEachSource(name, nullptr, sizeof name, &state), ZS_ERR_OPENFAILED);
    // The position has not moved, so the next call asks for the first source again and not for the
    // next one.
    EXPECT_EQ(state, 0u);
    answer(DAT_IDENTITY, MSG_GETFIRST, {});
    ASSERT_EQ(CTwainDriver::GetEachSource(name, nullptr, sizeof name, &state), ZS_OK);
    EXPECT_STREQ(name, "fake");
    // Two calls but a single open: the failed first call left the manager open and the second one
    // used it.
    EXPECT_EQ(sent(DAT_PARENT), std::vector<TW_UINT16>{MSG_OPENDSM});
    answer(DAT_IDENTITY, MSG_GETNEXT, {TWRC_FAILURE, TWCC_BUMMER, MSG_NULL});
    EXPECT_EQ(CTwainDriver::GetEachSource(name, nullptr, sizeof name, &state), ZS_ERR_OPENFAILED);
    // A failure in the middle of the list does close the manager, unlike the one at its start.
    EXPECT_EQ(sent(DAT_PARENT), (std::vector<TW_UINT16>{MSG_OPENDSM, MSG_CLOSEDSM}));
}

}  // namespace

namespace {

using namespace twain;

// Scans against the scripted manager, whose source has its image at the
// first message offered and answers with the image and transfers a test
// gives it.
class ScriptedScan : public Scripted {
  protected:
    // The base class comes first, as both lookups need the library handle that it opens.
    void SetUp() override {
        Scripted::SetUp();
        image_ = reinterpret_cast<FakeDsmImageFn>(dlsym(handle_, "FakeDsmImage"));
        memXfer_ = reinterpret_cast<FakeDsmMemXferFn>(dlsym(handle_, "FakeDsmMemXfer"));
        ASSERT_TRUE(image_ && memXfer_);
    }
    // The tests use a width of 10, which at 8 bits makes 10 bytes, rounded up to a scan row of 12.
    static TW_IMAGEINFO grey(int32_t width, int32_t length) {
        TW_IMAGEINFO info{};
        info.ImageWidth = width;
        info.ImageLength = length;
        info.SamplesPerPixel = 1;
        info.BitsPerSample[0] = 8;
        info.BitsPerPixel = 8;
        info.PixelType = TWPT_GRAY;
        return info;
    }
    // An 8-bit bitmap of rows filled with 'a' + the row's index in the
    // bitmap; cut to size bytes when given.
    static std::vector<uint8_t> bitmap(int32_t width, int32_t height, uint16_t bits,
                                       size_t size = 0) {
        // Rows are padded to 4 bytes: a width of 100 gives 831 / 32 = 25 units, so 100 bytes, and
        // a width of 10 would give 12.
        const size_t stride = (size_t(width) * 8 + 31) / 32 * 4;
        // A negative height marks a top-down bitmap; the number of rows is its absolute value.
        const size_t rows = size_t(height < 0 ? -height : height);
        // A header of 40 bytes and 256 palette entries of 4 bytes come first, so the pixels start
        // at 1064.
        std::vector<uint8_t> b(40 + 1024 + stride * rows);
        const uint32_t header[] = {40, uint32_t(width), uint32_t(height)};
        std::memcpy(b.data(), header, sizeof header);
        b[12] = 1;
        // Only the header carries this depth. The rows are laid out for 8 bits in any case, so 16
        // gives a header that must be refused.
        std::memcpy(b.data() + 14, &bits, 2);
        for (size_t r = 0; r < rows; ++r)
            std::memset(b.data() + 1064 + r * stride, 'a' + int(r), stride);
        if (size != 0) b.resize(size);
        return b;
    }
    // Opens the source and begins a scan with the hints given.
    int begin(CTwainDriver& driver, ZS_SCANINFO_S* info, const char* hints, bool ready = true) {
        // The order matters: the hints are parsed once the source is open and before BeginScan,
        // which is where they take effect. The result is that of BeginScan alone.
        EXPECT_EQ(driver.Initialize(""), ZS_OK);
        const std::string file = std::string("[]\r\n") + hints;
        CMemoryHintsReader reader(file.data(), file.size());
        driver.HintsInUse().Parse("fake Rev 0.0", reader);
        // With this reply the first message that the wait passes to the source announces the
        // image. Without ready, the wait needs something else to end it.
        if (ready) answer(DAT_EVENT, MSG_PROCESSEVENT, {TWRC_DSEVENT, TWCC_SUCCESS, MSG_XFERREADY});
        // Gives the wait a message to fetch; the scripted source posts none by itself, and its
        // reply is seen only when a message is processed.
        win::PostMessageA(window_, win::WM_USER, 0, 0);
        ZS_SETUP_S setup{};
        setup.dwSize = sizeof setup;
        setup.scanAreaIndex = ZS_AUTOMATIC_PAGE;
        setup.feederMode = 2;
        *info = ZS_SCANINFO_S{};
        info->dwSize = sizeof *info;
        return driver.BeginScan(&setup, info);
    }

    FakeDsmImageFn image_ = nullptr;
    FakeDsmMemXferFn memXfer_ = nullptr;
};

TEST_F(ScriptedScan, ImageInformationIsCheckedBeforeUse) {
    const struct {
        const char* name;
        TW_IMAGEINFO info;
        bool fails;
        int result;
    } cases[] = {
        {"no information", grey(10, 3), true, ZS_ERR_DRIVER},
        {"width 0", grey(0, 3), false, ZS_ERR_DRIVER},
        {"no rows", grey(10, 0), false, ZS_ERR_DRIVER},
        {"16 bits",
         [] {
             auto i = grey(10, 3);
             i.BitsPerPixel = 16;
             return i;
         }(),
         false, ZS_BADPARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image_(&c.info, nullptr, 0);
        // The condition code is the same for all cases, as it counts only with TWRC_FAILURE. The
        // others succeed with contents that cannot be used.
        answer(DAT_IMAGEINFO, MSG_GET,
               {c.fails ? TWRC_FAILURE : TWRC_SUCCESS, TWCC_BUMMER, MSG_NULL});
        CTwainDriver driver(window_);
        ZS_SCANINFO_S info;
        // Unusable information is a driver error, while a depth that is merely unsupported gives
        // ZS_BADPARAMETER.
        EXPECT_EQ(begin(driver, &info, ""), c.result);
    }
}

TEST_F(ScriptedScan, ANativeBitmapIsReadWithinItsBlockAndOurRows) {
    const struct {
        const char* name;
        // Three rows of 100 bytes need 1064 + 300 bytes. The cut one has 1064 + 250, so its last
        // row is only half there, and no row at all is delivered.
        std::vector<uint8_t> dib;
        int first;      // answer of the first strip
        uint32_t rows;  // rows it delivers
    } cases[] = {
        // Ten pixels announced, a bitmap a hundred wide: rows of 12 bytes.
        {"wider bitmap, bottom-up", bitmap(100, 3, 8), ZS_OK, 3},
        {"top-down", bitmap(100, -3, 8), ZS_OK, 3},
        {"fewer rows than announced", bitmap(100, 2, 8), ZS_OK, 2},
        {"cut short", bitmap(100, 3, 8, 1064 + 250), ZS_ERR_DRIVER, 0},
        {"16 bits", bitmap(100, 3, 16), ZS_ERR_DRIVER, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TW_IMAGEINFO info = grey(10, 3);
        image_(&info, c.dib.data(), c.dib.size());
        CTwainDriver driver(window_);
        ZS_SCANINFO_S scan;
        ASSERT_EQ(begin(driver, &scan, "XFERMECH=NATIVE\r\n"), ZS_OK);
        ASSERT_EQ(scan.sourceBytesPerRow, 12u);
        std::vector<uint8_t> strip(3 * 12);
        EXPECT_EQ(driver.ScanOneStrip(&scan, strip.data(), uint32_t(strip.size())), c.first);
        ASSERT_EQ(scan.rowsScanned, c.rows);
        // Byte 8 is the low byte of the height: 3 or 2 when positive, 253 for -3.
        const bool bottomUp = c.dib[8] == 3 || c.dib[8] == 2;
        for (uint32_t r = 0; r < c.rows; ++r) {
            // A bottom-up bitmap stores its last row first, so with 3 rows the strip begins with
            // 'c' and ends with 'a'; with 2 rows it begins with 'b'.
            const uint8_t want = uint8_t('a' + (bottomUp ? c.rows - 1 - r : r));
            for (size_t x = 0; x < 12; ++x) ASSERT_EQ(strip[r * 12 + x], want) << r;
        }
        if (c.first == ZS_OK) {
            // The first strip already took all rows, even where the bitmap had fewer than
            // announced, so the end is reported by a second call without rows.
            EXPECT_EQ(driver.ScanOneStrip(&scan, strip.data(), uint32_t(strip.size())),
                      ZS_ENDOFDATA);
        }
        EXPECT_EQ(driver.EndScan(&scan), ZS_OK);
    }
}

TEST_F(ScriptedScan, AMemoryTransferIsReadWithinItsBufferAndOurRows) {
    const struct {
        const char* name;
        // In order: return code, bytes per row, rows, bytes written and the fill byte. In the
        // first case 3 rows of 20 bytes arrive, and 12 bytes of each are kept.
        FakeMemXfer xfer;
        int result;
        uint32_t rows;
    } cases[] = {
        {"rows wider than ours", {TWRC_XFERDONE, 20, 3, 60, 'x'}, ZS_ENDOFDATA, 3},
        {"more written than the buffer holds",
         {TWRC_SUCCESS, 12, 3, 1u << 20, 'x'},
         ZS_ERR_TRANSFER,
         0},
        {"no bytes per row", {TWRC_SUCCESS, 0, 3, 36, 'x'}, ZS_ERR_TRANSFER, 0},
        {"cancelled", {TWRC_CANCEL, 12, 0, 0, 'x'}, ZS_ERR_CANCELLED, 0},
        {"failed", {TWRC_FAILURE, 12, 0, 0, 'x'}, ZS_ERR_TRANSFER, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TW_IMAGEINFO info = grey(10, 3);
        image_(&info, nullptr, 0);
        memXfer_(c.xfer);
        CTwainDriver driver(window_);
        ZS_SCANINFO_S scan;
        ASSERT_EQ(begin(driver, &scan, ""), ZS_OK);
        std::vector<uint8_t> strip(3 * 12, '.');
        EXPECT_EQ(driver.ScanOneStrip(&scan, strip.data(), uint32_t(strip.size())), c.result);
        EXPECT_EQ(scan.rowsScanned, c.rows);
        // The strip was filled with '.', so the count shows both that the rows arrived complete (3
        // * 12 = 36) and that a failed transfer copied nothing.
        EXPECT_EQ(std::count(strip.begin(), strip.end(), 'x'), long(c.rows * 12));
        // Whatever ended the transfer closed the connection.
        if (c.result != ZS_OK) {
            // This includes the regular end of data, not just the errors.
            EXPECT_EQ(driver.State(), 1);
        }
        // Ending the scan succeeds even though the connection is already down.
        EXPECT_EQ(driver.EndScan(&scan), ZS_OK);
    }
}

// A window that destroys itself at its first WM_USER.
win::LRESULT selfDestroying(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == win::WM_USER) {
        // Happens while the driver's wait is dispatching the message, so the wait must notice that
        // its parent is gone before it fetches another one.
        win::DestroyWindow(hwnd);
        return 0;
    }
    return win::DefWindowProcA(hwnd, msg, wp, lp);
}

TEST_F(ScriptedScan, AQuitMessageOrTheParentsEndEndsTheWait) {
    {
        CTwainDriver driver(window_);
        // Posted before the scan begins, so the quit is already pending when the wait starts. No
        // image is announced, which leaves the quit as the way out.
        win::PostQuitMessage(5);
        ZS_SCANINFO_S info;
        EXPECT_EQ(begin(driver, &info, "", false), ZS_ERR_NOIMAGE);
        // The quit waits again for the caller's own loop.
        win::MSG msg;
        bool quit = false;
        while (win::PeekMessageA(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) {
            // Goes on after the quit is found, to empty the queue; a leftover quit would end the
            // wait of the second half for the wrong reason.
            quit = quit || (msg.message == win::WM_QUIT && msg.wParam == 5);
        }
        EXPECT_TRUE(quit);
        EXPECT_EQ(CTwainDriver::WaitingScans(), 0);
        driver.EndScan(&info);
    }
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = selfDestroying;
    wc.lpszClassName = "QvSelfDestroying";
    ASSERT_NE(win::RegisterClassA(&wc), 0);
    win::HWND parent =
        win::CreateWindowExA(0, "QvSelfDestroying", "", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
                             win::HMENU(), win::HINSTANCE(), nullptr);
    ASSERT_TRUE(parent);
    CTwainDriver driver(parent);
    ASSERT_EQ(driver.Initialize(""), ZS_OK);
    // Sent to the new parent and not to window_, which is why the helper begin is not used here.
    win::PostMessageA(parent, win::WM_USER, 0, 0);
    ZS_SETUP_S setup{};
    setup.dwSize = sizeof setup;
    setup.scanAreaIndex = ZS_AUTOMATIC_PAGE;
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    EXPECT_EQ(driver.BeginScan(&setup, &info), ZS_ERR_NOIMAGE);
    EXPECT_FALSE(win::IsWindow(parent));
    EXPECT_EQ(CTwainDriver::WaitingScans(), 0);
}

// A window whose WM_USER starts a second scan, then quits the first's wait.
CTwainDriver* g_second = nullptr;
// Global, like the driver above it, because a window procedure is a plain function and cannot
// capture the test's variables.
int g_secondResult = -1;
win::LRESULT reentering(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == win::WM_USER) {
        ZS_SETUP_S setup{};
        setup.dwSize = sizeof setup;
        setup.scanAreaIndex = ZS_AUTOMATIC_PAGE;
        ZS_SCANINFO_S info{};
        info.dwSize = sizeof info;
        // Runs inside the first scan's wait, which is dispatching this very message.
        g_secondResult = g_second->BeginScan(&setup, &info);
        // Without this the first scan would go on waiting, as no image is ever announced to it.
        win::PostQuitMessage(0);
        return 0;
    }
    return win::DefWindowProcA(hwnd, msg, wp, lp);
}

TEST_F(ScriptedScan, ASecondScanFromTheWaitIsRefused) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = reentering;
    wc.lpszClassName = "QvReentering";
    ASSERT_NE(win::RegisterClassA(&wc), 0);
    win::HWND parent = win::CreateWindowExA(0, "QvReentering", "", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
                                            win::HMENU(), win::HINSTANCE(), nullptr);
    ASSERT_TRUE(parent);
    // Both share one parent window, so the handler that the first scan's wait dispatches to can
    // start the second.
    CTwainDriver first(parent), second(parent);
    ASSERT_EQ(first.Initialize(""), ZS_OK);
    // Has to be set before the message is posted, as the handler uses the pointer without a check.
    g_second = &second;
    win::PostMessageA(parent, win::WM_USER, 0, 0);
    ZS_SETUP_S setup{};
    setup.dwSize = sizeof setup;
    setup.scanAreaIndex = ZS_AUTOMATIC_PAGE;
    ZS_SCANINFO_S info{};
    info.dwSize = sizeof info;
    EXPECT_EQ(first.BeginScan(&setup, &info), ZS_ERR_NOIMAGE);
    // The codes are equal but the reasons differ: the second scan was refused at once, the first
    // was ended by the quit.
    EXPECT_EQ(g_secondResult, ZS_ERR_NOIMAGE);
    // Neither the refused scan nor the ended one may leave a count behind, or later scans would be
    // refused too.
    EXPECT_EQ(CTwainDriver::WaitingScans(), 0);
    win::MSG msg;
    // Removes the quit that the wait put back for the caller, so it cannot end a message loop of a
    // later test on this thread.
    while (win::PeekMessageA(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) {
    }
    win::DestroyWindow(parent);
}

}  // namespace
