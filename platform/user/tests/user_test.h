// Test support for the window layer: a window class whose procedure records
// every message it gets and lets a test react to them, and a fixture that
// clears the record and destroys what a test left.
#ifndef USER_TEST_H
#define USER_TEST_H

#include <gtest/gtest.h>
#include <win/error.h>
#include <win/user.h>

#include <functional>
#include <mutex>
#include <vector>

namespace usertest {

struct Logged {
    win::HWND hwnd;
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
    win::DWORD thread;  // GetCurrentThreadId() in the procedure
};

// Everything the recording procedure saw, any thread.
class MessageLog {
  public:
    void add(const Logged& entry);
    std::vector<Logged> entries();
    // The messages of one window, optionally only those in [first, last].
    std::vector<win::UINT> messages(win::HWND hwnd, win::UINT first = 0,
                                    win::UINT last = 0xFFFFFFFF);
    void clear();

  private:
    std::mutex mutex_;
    std::vector<Logged> entries_;
};
MessageLog& log();

// Called by the recording procedure after logging; answering true with
// *result replaces the default handling. One reaction at a time, any thread.
using Reaction =
    std::function<bool(win::HWND, win::UINT, win::WPARAM, win::LPARAM, win::LRESULT* result)>;
void setReaction(Reaction reaction);

// The recording procedure and its class (registered on first use, 16 extra
// bytes per window).
win::LRESULT recordingProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                           win::LPARAM lParam);
const char* recorderClass();
inline constexpr int kRecorderExtraBytes = 16;

// A message-only window of the recorder class on the calling thread.
win::HWND messageWindow(win::HWND parent = win::HWND_MESSAGE, win::DWORD style = 0,
                        void* param = nullptr, const char* name = "");

// Takes every waiting message without dispatching it and answers them.
std::vector<win::MSG> drain(win::HWND filter = win::HWND());
// Dispatches every waiting message.
void pump();

// Clears the log and the reaction; destroys the test's windows of this
// thread and unregisters nothing.
class UserTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A window the fixture destroys at the end when the test did not.
    win::HWND keep(win::HWND hwnd);

  private:
    std::vector<win::HWND> kept_;
};

}  // namespace usertest

#endif
