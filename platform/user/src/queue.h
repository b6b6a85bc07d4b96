// The per-thread message queue behind the message calls.
#ifndef USER_QUEUE_H
#define USER_QUEUE_H

#include <win/error.h>
#include <win/message.h>
#include <win/timer.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QAbstractEventDispatcher;

namespace win::user {

class MessageQueue;

// A message sent from another thread, waiting to be delivered.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<MessageQueue> sender;
    LRESULT result = 0;
    bool done = false;  // guarded by the sender's queue lock
};

// What a message filter lets through.
struct Filter {
    HWND hwnd;
    UINT first;
    UINT last;
    bool passesWindow(HWND target) const;
    bool passesMessage(UINT message) const;
    bool passes(HWND target, UINT message) const {
        return passesWindow(target) && passesMessage(message);
    }
};

class MessageQueue {
  public:
    explicit MessageQueue(DWORD threadId) : threadId_(threadId) {}
    DWORD threadId() const { return threadId_; }

    // Any thread. post() answers 0 or the last error to set: the thread has
    // ended (ERROR_INVALID_WINDOW_HANDLE), kMaxPosted messages wait already
    // (ERROR_NOT_ENOUGH_QUOTA), no memory. send() answers false once the
    // thread has ended.
    static constexpr size_t kMaxPosted = 10000;
    DWORD post(const MSG& msg, bool atFront = false);
    bool send(const std::shared_ptr<SentMessage>& sent);
    // Marks a window as having an update region, or no longer.
    void markPaint(HWND hwnd);
    void unmarkPaint(HWND hwnd);
    // Lets a waiting GetMessageA look again.
    void wake();
    // The sender's side of a delivered message.
    void complete(SentMessage& sent, LRESULT result);
    bool isDone(const SentMessage& sent);

    // Owner thread only.
    void deliverSent();
    bool take(MSG* out, const Filter& filter, bool remove);
    uint64_t changes();
    // Waits until changes() differs from `seen`, at most timeoutMs (< 0: no
    // limit), running Qt's event loop on the Qt application's thread.
    void waitForChange(uint64_t seen, int64_t timeoutMs);
    // Lets Qt process what is pending (on the Qt application's thread).
    void pumpQt();
    // Drops the posted messages of a window and its paint mark.
    void purge(HWND hwnd);
    // The thread ends: sent messages are answered 0, nothing is taken in.
    void end();

    // Owner-thread state.
    std::vector<HWND> windows;     // creation order
    std::vector<uint32_t> timers;  // handles of the timer table, creation order
    bool quitPosted = false;
    int quitCode = 0;
    bool shift = false, control = false, capsLock = false;

    // Qt link (qt_loop.cpp): the dispatcher that wakes this thread, set and
    // cleared on the owner thread under the lock.
    void setDispatcher(QAbstractEventDispatcher* dispatcher);
    uint64_t checkedAppGeneration = 0;
    bool onAppThread = false;
    void* waker = nullptr;

  private:
    bool takePosted(MSG* out, const Filter& filter, bool remove);
    bool takePaint(MSG* out, const Filter& filter);
    void changedLocked();

    const DWORD threadId_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t changes_ = 0;
    bool ended_ = false;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::vector<HWND> paint_;
    QAbstractEventDispatcher* dispatcher_ = nullptr;
};

// The calling thread's queue, made on first use; null only when memory runs
// out.
MessageQueue* currentQueue() noexcept;
std::shared_ptr<MessageQueue> currentQueueShared() noexcept;
// Wakes every queue of the process (the virtual clock moved).
void wakeAllQueues() noexcept;

// Timers (timer.cpp): the thread's ready timer that passes the filter, as a
// message; the milliseconds until the next timer is due (< 0: none, or a
// virtual clock); stopping the timers of a window or of the whole thread.
bool takeTimer(MessageQueue& queue, MSG* out, const Filter& filter, bool remove);
int64_t nextTimerDelay(MessageQueue& queue);
void killWindowTimers(MessageQueue& queue, HWND hwnd);
void killAllTimers(MessageQueue& queue);
bool isTimerProc(MessageQueue& queue, HWND hwnd, UINT_PTR id, LPARAM proc);
DWORD messageTime() noexcept;

// The Qt side of waiting (qt_loop.cpp). qtThread() answers whether the
// queue's thread is the Qt application's and then links the two: the queue
// waits in Qt's event loop, and the widgets of its windows are deleted when
// the application object goes away.
bool qtThread(MessageQueue& queue);
void qtWait(MessageQueue& queue, int64_t timeoutMs);
void qtPump();

}  // namespace win::user

#endif
