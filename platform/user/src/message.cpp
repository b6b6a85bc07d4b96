// The message calls: post, send, get, peek, translate, dispatch, quit.
#include <win/error.h>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// A filter window must be one of the calling thread's.
bool filterWindowOk(HWND hwnd) {
    // No filter and the thread-only marker name no window, so neither needs an owner; a real
    // window handle goes on to the thread check.
    if (!hwnd || hwnd == HWND_THREAD_ONLY) return true;
    if (windowThread(hwnd) == GetCurrentThreadId()) return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// Messages whose lParam points into the sender's memory for the call only.
bool carriesPointer(UINT message) {
    // PostMessageA refuses these, because the pointer would be stale by the time a queued message
    // is handled.
    return message == WM_CREATE || message == WM_NCCREATE || message == WM_SETTEXT ||
           message == WM_GETTEXT;
}

// The character of a key under the shift, caps-lock and control state; 0 for
// none.
char keyCharacter(WPARAM key, bool shift, bool capsLock, bool control) {
    // Control wins over shift and caps lock and maps the letters to 1 to 26: 'A' gives 1 and 'Z'
    // gives 26.
    if (key >= 'A' && key <= 'Z') {
        if (control) return static_cast<char>(key - 'A' + 1);
        // Shift and caps lock cancel each other. With both on, shift != capsLock is false and 'A'
        // becomes 'a'.
        return static_cast<char>(shift != capsLock ? key : key - 'A' + 'a');
    }
    if (key >= '0' && key <= '9') {
        if (control) return 0;
        // The string is indexed by the digit, so it has to start with the shifted 0: key '2' under
        // shift picks index 2, '@'.
        return shift ? ")!@#$%^&*("[key - '0'] : static_cast<char>(key);
    }
    // The punctuation keys of a US keyboard, unshifted and shifted, and the
    // keypad's operators.
    static constexpr struct {
        WPARAM key;
        char plain, shifted;
    } kPunctuation[] = {
        {0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'},
        {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'},  {0xDB, '[', '{'},
        {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}, {0x6A, '*', '*'},
        {0x6B, '+', '+'},  {0x6D, '-', '-'}, {0x6E, '.', '.'},  {0x6F, '/', '/'},
    };
    for (const auto& p : kPunctuation) {
        // A key of the table has no control character, so the search ends here with 0 instead of
        // going on to the switch.
        if (p.key == key) return control ? 0 : shift ? p.shifted : p.plain;
    }
    switch (key) {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return control ? '\n' : '\r';
        case VK_BACK:
            return control ? 0x7F : 0x08;
        case VK_TAB:
            return control ? 0 : '\t';
        case VK_ESCAPE:
            return 0x1B;
        default:
            return 0;
    }
}

// The filter window of a running GetMessageA or PeekMessageA, for the input
// it lets through.
HWND inputFilterOf(HWND hwnd) {
    return hwnd == HWND_THREAD_ONLY ? HWND() : hwnd;
}

}  // namespace
}  // namespace user

using user::MessageQueue;

// Loops until a message passes the filter. The result has three cases: -1 on failure, 0 for
// WM_QUIT and nonzero for the rest, so a caller that tests only for nonzero takes a failure for a
// message; moveLoop tests for got <= 0.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last) noexcept {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!user::filterWindowOk(hwnd)) return -1;
    MessageQueue* queue = user::currentQueue();
    if (queue == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    const user::Filter filter{hwnd, first, last};
    user::ScopedField<HWND> scope(queue->inputFilter, user::inputFilterOf(hwnd));
    for (;;) {
        queue->deliverSent();
        // A delivered message may have destroyed the filter window.
        if (!user::filterWindowOk(hwnd)) return -1;
        // The count is read before take looks at the queue. A message that arrives after take has
        // failed then makes the count differ from seen, and the wait does not sleep through it.
        uint64_t seen = queue->changes();
        if (queue->take(msg, filter, true)) return msg->message != WM_QUIT;
        int64_t delay = user::nextTimerDelay(*queue);
        // With a delay of 0 there is nothing to wait for, and the loop goes straight round to take
        // again.
        if (delay != 0) queue->waitForChange(seen, delay);
    }
}

// Does not wait as GetMessageA does: it looks once at what is already queued, and only if nothing
// fits lets Qt run and looks a second time.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT options) noexcept {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!user::filterWindowOk(hwnd)) return FALSE;
    MessageQueue* queue = user::currentQueue();
    if (queue == nullptr) return FALSE;
    const user::Filter filter{hwnd, first, last};
    const bool remove = (options & PM_REMOVE) != 0;
    user::ScopedField<HWND> scope(queue->inputFilter, user::inputFilterOf(hwnd));
    queue->deliverSent();
    if (queue->take(msg, filter, remove)) return TRUE;
    queue->pumpQt();
    // Other threads may have sent messages while Qt ran, so these are delivered before the last
    // look.
    queue->deliverSent();
    return queue->take(msg, filter, remove);
}

BOOL TranslateMessage(const MSG* msg) noexcept {
    if (msg == nullptr) return FALSE;
    const UINT m = msg->message;
    // The result says whether this was a key message, not whether a character came of it; key-up
    // messages answer TRUE and post nothing.
    if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return FALSE;
    MessageQueue* queue = user::currentQueue();
    if (queue == nullptr || (m != WM_KEYDOWN && m != WM_SYSKEYDOWN)) return TRUE;
    // The message carries no modifier state, so shift, caps lock and control are read from the
    // queue at the time of this call.
    char c = user::keyCharacter(msg->wParam, queue->shift, queue->capsLock, queue->control);
    if (c != 0) {
        // The character message copies window, lParam, time and position from the key message;
        // only the message number and wParam are its own.
        MSG ch{msg->hwnd,
               m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
               static_cast<WPARAM>(static_cast<unsigned char>(c)),
               msg->lParam,
               msg->time,
               msg->pt};
        queue->post(ch, true);
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) noexcept {
    if (msg == nullptr) return 0;
    // A timer message with a zero lParam has no callback and falls through to the window procedure
    // below.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a procedure the thread gave SetTimer is called.
        MessageQueue* queue = user::currentQueue();
        // PostMessageA lets a WM_TIMER through with whatever lParam the caller gives, and the
        // value is about to be called as a function, so one that is not known to the queue is
        // dropped.
        if (queue == nullptr || !user::isTimerProc(*queue, msg->hwnd, msg->wParam, msg->lParam)) {
            return 0;
        }
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        // The callback gets the time of the dispatch, not the time stored in the message.
        proc(msg->hwnd, WM_TIMER, msg->wParam, user::messageTime());
        return 0;
    }
    // A message posted to the thread has no window and so no procedure; it ends here with 0.
    if (!msg->hwnd || !user::ownWindow(msg->hwnd)) return 0;
    return user::callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (hwnd == user::kBroadcast) return user::broadcast(message, wParam, lParam, true);
    if (user::carriesPointer(message)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    // A shared pointer keeps the queue alive after withWindow returns, even if the window goes
    // away before the post.
    std::shared_ptr<MessageQueue> target;
    if (!hwnd) {
        target = user::currentQueueShared();
    } else {
        user::withWindow(hwnd, [&](user::Window& w) { target = w.queue; });
    }
    if (!target) {
        // With a window given, the lookup found no queue for it; without one, the calling thread
        // could not get a queue of its own.
        SetLastError(hwnd ? ERROR_INVALID_WINDOW_HANDLE : ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // post answers an error code, with 0 for success.
    if (DWORD error = target->post(MSG{hwnd, message, wParam, lParam, user::messageTime(), {}})) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (hwnd == user::kBroadcast) return user::broadcast(message, wParam, lParam, false);
    DWORD owner = 0;
    std::shared_ptr<MessageQueue> target;
    user::withWindow(hwnd, [&](user::Window& w) {
        owner = w.threadId;
        target = w.queue;
    });
    // The owner stays 0 when the lookup does not run the lambda, which is how an unknown window
    // shows.
    if (owner == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A window of the calling thread is called directly; nothing is queued and there is no wait.
    if (owner == GetCurrentThreadId()) return user::callProcedure(hwnd, message, wParam, lParam);
    std::shared_ptr<user::SentMessage> sent;
    // The function is noexcept, so a failed allocation must be caught here; it leaves sent null,
    // which the next check turns into 0.
    try {
        sent = std::make_shared<user::SentMessage>(
            user::SentMessage{hwnd, message, wParam, lParam, user::currentQueueShared()});
    } catch (...) {
    }
    if (!sent || !sent->sender || !target->send(sent)) return 0;
    MessageQueue& self = *sent->sender;
    for (;;) {
        // Read the count first: a message sent to us after deliverSent must wake the wait.
        uint64_t seen = self.changes();
        self.deliverSent();
        // This thread goes on delivering messages sent to it while it waits for its answer.
        // Without that, two threads that send to each other would both wait for ever.
        if (self.isDone(*sent)) return sent->result;
        self.waitForChange(seen, -1);
    }
}

void PostQuitMessage(int exitCode) noexcept {
    if (MessageQueue* queue = user::currentQueue()) {
        // Quitting is a flag and a code on the queue, not a posted message. A second call before
        // the quit is taken replaces the exit code.
        queue->quitPosted = true;
        queue->quitCode = exitCode;
    }
}

}  // namespace win
