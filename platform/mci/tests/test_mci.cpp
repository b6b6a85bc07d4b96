// Sounds through MCI on the null device: open, play with a notification
// that comes after the file's duration on the virtual clock, stop, close,
// the files refused at open, and the error texts.
#include <unistd.h>
#include <win/mci.h>
#include <win/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "user_test.h"
#include "wave.h"
#include "wave_writer.h"

using namespace win;
using mcitest::WaveFormat;

namespace {

// Each test gets a folder of its own, a host window for the notifications and a clock that the
// test moves by hand, so a play of seconds needs no real waiting. Files made through file() are
// removed at the end.
class Sound : public usertest::UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        SetNullSoundDevice(TRUE);
        UseVirtualTimerClock(10000);
        host = keep(usertest::messageWindow());
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/qv-mci-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the files go first. A file made without file()
        // would keep the folder on disk.
        for (const std::string& f : files) std::remove(f.c_str());
        rmdir(folder.c_str());
        UseSystemTimerClock();
        UserTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes) {
        std::string path = folder + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        files.push_back(path);
        return path;
    }
    MCIERROR open(const std::string& path, MCIDEVICEID* id) {
        // The record starts zeroed, so after a failed open the caller's id is 0 unless the call
        // itself stored something there.
        MCI_OPEN_PARMSA parms{};
        parms.lpstrElementName = path.c_str();
        MCIERROR error = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&parms));
        *id = parms.wDeviceID;
        return error;
    }
    MCIERROR play(MCIDEVICEID id) {
        // The first field is the window that gets the notification. The from and to positions stay
        // 0, and their flags are not set.
        MCI_PLAY_PARMS parms{host.value, 0, 0};
        return mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&parms));
    }
    // The MM_MCINOTIFY messages the host got: (code, device).
    std::vector<std::pair<WPARAM, LPARAM>> notices() {
        // Pending messages have to be dispatched before they show in the log. The log is not
        // emptied here, so the answer holds all notices since the last clear().
        usertest::pump();
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const usertest::Logged& e : usertest::log().entries()) {
            if (e.hwnd == host && e.message == MM_MCINOTIFY) out.emplace_back(e.wParam, e.lParam);
        }
        return out;
    }
    HWND host;
    std::string folder;
    std::vector<std::string> files;
};

TEST_F(Sound, APlayEndsAfterTheFilesDurationOnTheTimerClock) {
    // 4000 frames at the default 8000 a second last 500 ms, so nothing may come at 499 and the
    // notice is due at 500.
    const std::string path = file("half.wav", mcitest::waveFile(WaveFormat{}, 4000));
    MCIDEVICEID id = 0;
    ASSERT_EQ(open(path, &id), 0u);
    EXPECT_GE(id, 1u);
    ASSERT_EQ(play(id), 0u);
    AdvanceVirtualTimerClock(499);
    EXPECT_TRUE(notices().empty());
    AdvanceVirtualTimerClock(1);
    using Notices = std::vector<std::pair<WPARAM, LPARAM>>;
    EXPECT_EQ(notices(), (Notices{{MCI_NOTIFY_SUCCESSFUL, LPARAM(id)}}));
    AdvanceVirtualTimerClock(1000);
    EXPECT_EQ(notices().size(), 1u);  // once

    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
    EXPECT_EQ(play(id), MCIERR_INVALID_DEVICE_ID);  // the id is free
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), MCIERR_INVALID_DEVICE_ID);
    MCIDEVICEID again = 0;
    ASSERT_EQ(open(path, &again), 0u);
    // The new device must not get the number just given up, or a caller still holding the old id
    // would reach the wrong sound.
    EXPECT_NE(again, id);
    mciSendCommandA(again, MCI_CLOSE, 0, 0);
}

TEST_F(Sound, StoppingClosingOrPlayingAgainAbortsTheNotification) {
    // 22050 frames at 11025 a second last 2000 ms. The sample size and the channels change the
    // bytes but not the duration.
    const std::string path = file("two.wav", mcitest::waveFile(WaveFormat{1, 2, 11025, 16}, 22050));
    MCIDEVICEID id = 0;
    ASSERT_EQ(open(path, &id), 0u);
    using Notices = std::vector<std::pair<WPARAM, LPARAM>>;
    ASSERT_EQ(play(id), 0u);
    AdvanceVirtualTimerClock(300);
    EXPECT_EQ(mciSendCommandA(id, MCI_STOP, 0, 0), 0u);
    EXPECT_EQ(notices(), (Notices{{MCI_NOTIFY_ABORTED, LPARAM(id)}}));
    // Well past the 2000 ms at which the play would have ended had it not been stopped.
    AdvanceVirtualTimerClock(5000);
    EXPECT_EQ(notices().size(), 1u);  // the stopped play never ends

    // Emptied so that the expected lists below count only what the next plays send.
    usertest::log().clear();
    ASSERT_EQ(play(id), 0u);
    // The second play aborts the first, which gives the one ABORTED notice. The success is then
    // due 2000 ms after this call: not at 1999, but one step later.
    ASSERT_EQ(play(id), 0u);  // from the start again
    AdvanceVirtualTimerClock(1999);
    EXPECT_EQ(notices(), (Notices{{MCI_NOTIFY_ABORTED, LPARAM(id)}}));
    AdvanceVirtualTimerClock(1);
    EXPECT_EQ(notices().back(), std::make_pair(WPARAM(MCI_NOTIFY_SUCCESSFUL), LPARAM(id)));

    usertest::log().clear();
    ASSERT_EQ(play(id), 0u);
    // Close takes its own notification. The running play is reported as aborted first, then the
    // close as successful, both with the same device id, and the comparison holds them to that
    // order.
    MCI_GENERIC_PARMS close{host.value};
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, MCI_NOTIFY, DWORD_PTR(&close)), 0u);
    EXPECT_EQ(notices(),
              (Notices{{MCI_NOTIFY_ABORTED, LPARAM(id)}, {MCI_NOTIFY_SUCCESSFUL, LPARAM(id)}}));
}

TEST_F(Sound, FilesThatCannotBePlayedFailAtOpen) {
    const std::string good = mcitest::waveFile(WaveFormat{}, 4000);
    std::string tiff = "II*";
    // Appended by itself, because a terminator inside a literal would end the text there. With 104
    // bytes the file is long enough for the RIFF test, so it is refused for its content and not as
    // cut short.
    tiff += '\0';
    tiff += std::string(100, '\1');
    struct Case {
        std::string path;
        MCIERROR error;
    };
    // Building the table also writes the files. Format 2 is not PCM, and 7 bits is no accepted
    // sample size. The 30-byte cut leaves 10 of the 16 format bytes that start at offset 20, and
    // the 6-byte cut ends inside the RIFF header; both are read errors, not invalid files. The
    // last case opens the folder itself.
    const Case cases[] = {
        {folder + "/missing.wav", MCIERR_FILE_NOT_FOUND},
        {file("picture.wav", tiff), MCIERR_INVALID_FILE},
        {file("compressed.wav", mcitest::waveFile(WaveFormat{2, 1, 8000, 8}, 100)),
         MCIERR_INVALID_FILE},
        {file("seven.wav", mcitest::waveFile(WaveFormat{1, 1, 8000, 7}, 100)), MCIERR_INVALID_FILE},
        {file("cut.wav", good.substr(0, 30)), MCIERR_FILE_READ},
        {file("riff.wav", good.substr(0, 6)), MCIERR_FILE_READ},
        {folder, MCIERR_INVALID_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MCIDEVICEID id = 77;
        EXPECT_EQ(open(c.path, &id), c.error);
        char text[256] = "x";
        EXPECT_TRUE(mciGetErrorStringA(c.error, text, sizeof text));
        EXPECT_GT(std::strlen(text), 10u);
    }
    // The data chunk cut short still plays for what there is.
    MCIDEVICEID id = 0;
    // The header still promises 4000 bytes but 2000 are left, so the play lasts 250 ms at 8000
    // bytes a second.
    ASSERT_EQ(open(file("short.wav", good.substr(0, good.size() - 2000)), &id), 0u);
    ASSERT_EQ(play(id), 0u);
    AdvanceVirtualTimerClock(250);
    EXPECT_EQ(notices().size(), 1u);
    mciSendCommandA(id, MCI_CLOSE, 0, 0);
}

TEST_F(Sound, BadDevicesCommandsAndRecords) {
    const std::string path = file("ok.wav", mcitest::waveFile(WaveFormat{}, 800));
    MCIDEVICEID id = 0;
    ASSERT_EQ(open(path, &id), 0u);
    EXPECT_EQ(mciSendCommandA(id + 1000, MCI_PLAY, 0, 0), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(mciSendCommandA(0, MCI_STOP, 0, 0), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(mciSendCommandA(id, 0x0840, 0, 0), MCIERR_UNRECOGNIZED_COMMAND);
    // A notification needs the record that names the window, so the flag without a record is an
    // error.
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, 0), MCIERR_NULL_PARAMETER_BLOCK);
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_WAIT, 0), MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, 0), MCIERR_NULL_PARAMETER_BLOCK);
    MCI_OPEN_PARMSA parms{};
    parms.lpstrElementName = path.c_str();
    parms.lpstrDeviceType = "sequencer";
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_TYPE, DWORD_PTR(&parms)),
              MCIERR_INVALID_DEVICE_NAME);
    // The device type is matched without regard to case. The same record serves again, with only
    // the type changed.
    parms.lpstrDeviceType = "WaveAudio";
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_TYPE, DWORD_PTR(&parms)),
              0u);
    mciSendCommandA(parms.wDeviceID, MCI_CLOSE, 0, 0);
    // The record still holds the file name, but without MCI_OPEN_ELEMENT the name does not count.
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&parms)),
              MCIERR_MISSING_PARAMETER);

    // Another thread's device is not its to play.
    MCIERROR fromThread = 0;
    // Joined at once, so the result is written before it is read and the device is still open
    // during the call.
    std::thread([&] { fromThread = mciSendCommandA(id, MCI_PLAY, 0, 0); }).join();
    EXPECT_EQ(fromThread, MCIERR_INVALID_DEVICE_ID);
    mciSendCommandA(id, MCI_CLOSE, 0, 0);

    char text[8] = "x";
    // An unknown code empties the buffer, so the "x" must be gone and not just left beside a
    // FALSE.
    EXPECT_FALSE(mciGetErrorStringA(12345, text, sizeof text));
    EXPECT_STREQ(text, "");
    // The 8-character buffer takes 7 characters and the terminator. A text that has to be cut
    // still counts as success.
    EXPECT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, text, sizeof text));
    EXPECT_EQ(std::strlen(text), 7u);
}

TEST(WaveHeader, DurationAndChunks) {
    // 66150 frames, one and a half seconds. The extra chunk has the odd size 5, so the data chunk
    // is found only if the pad byte is skipped too.
    const std::string bytes = mcitest::waveFile(WaveFormat{1, 2, 44100, 16}, 44100 * 3 / 2, true);
    mci::WaveInfo info;
    // Behaves like a file read: fewer bytes near the end and 0 past it. The offset is tested first
    // so that the subtraction cannot wrap.
    const mci::WaveReader read = [&](uint64_t at, void* out, size_t n) -> size_t {
        if (at >= bytes.size()) return 0;
        n = std::min<size_t>(n, bytes.size() - at);
        std::memcpy(out, bytes.data() + at, n);
        return n;
    };
    ASSERT_EQ(mci::readWaveHeader(read, bytes.size(), &info), mci::WaveCheck::ok);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplesPerSecond, 44100u);
    EXPECT_EQ(info.durationMs, 1500u);
    EXPECT_EQ(info.dataBytes, 44100u * 3 / 2 * 4);
}

}  // namespace
