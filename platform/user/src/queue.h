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

// What a message filter lets through: a window filter passes the window and
// its descendants.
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
    // `input` marks Qt input not yet routed: take() first sends the hit test
    // and cursor messages it needs (routeInput), which may re-address it.
    static constexpr size_t kMaxPosted = 10000;
    DWORD post(const MSG& msg, bool atFront = false, bool input = false);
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
    // withQuit false leaves a WM_QUIT of PostQuitMessage for the program's
    // own loop (the layer's dispatching from Qt's event loop).
    bool take(MSG* out, const Filter& filter, bool remove, bool withQuit = true);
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
    uint8_t keyState[256] = {};  // by virtual key: 0x80 down, 0x01 toggled
    // True while GetMessageA, PeekMessageA or SendMessageA runs Qt's event
    // loop; otherwise Qt's loop runs for someone else (a modal loop) and the
    // layer dispatches the queue's messages itself (dispatch.cpp).
    bool inQueueCall = false;
    // The filter window of the GetMessageA or PeekMessageA running now (null
    // for none): Qt input to windows outside it is dropped.
    HWND inputFilter;
    // Windows that hold DCs: what they drew is shown before Qt's loop runs.
    std::vector<HWND> drawingWindows;

    // Qt link (qt_loop.cpp): the dispatcher that wakes this thread, set and
    // cleared on the owner thread under the lock.
    void setDispatcher(QAbstractEventDispatcher* dispatcher);
    uint64_t checkedAppGeneration = 0;
    bool onAppThread = false;
    void* waker = nullptr;
    void* qtDispatcher = nullptr;  // dispatch.cpp; read under the lock

  private:
    struct Posted {
        MSG msg;
        uint64_t serial;
        bool input;
    };
    bool takePosted(MSG* out, const Filter& filter, bool remove);
    bool takePaint(MSG* out, const Filter& filter);
    void changedLocked();

    const DWORD threadId_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t changes_ = 0;
    bool ended_ = false;
    std::deque<Posted> posted_;
    uint64_t serial_ = 0;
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

// Input (input.cpp): routes one Qt input message as the queue takes it:
// sends WM_NCHITTEST and WM_SETCURSOR and may turn it into a non-client
// message; false drops it.
bool routeInput(MSG* msg);

// Dispatching from Qt's event loop (dispatch.cpp): asks the Qt thread's
// queue to look at its messages from Qt's event loop; called under the
// queue's lock, from any thread.
void requestQtDispatch(MessageQueue& queue);

// Sets a field of the queue for a scope and puts the old value back.
template <class T>
class ScopedField {
  public:
    ScopedField(T& field, T value) : field_(field), saved_(field) { field = value; }
    ~ScopedField() { field_ = saved_; }
    ScopedField(const ScopedField&) = delete;
    ScopedField& operator=(const ScopedField&) = delete;

  private:
    T& field_;
    T saved_;
};

// Runs a Qt modal loop (message box, menu, modal dialog) as a loop of
// someone else: while the scope lives the layer dispatches the thread's
// messages from Qt's event loop, even inside a queue call.
class QtModalScope {
  public:
    QtModalScope();
    ~QtModalScope();
    QtModalScope(const QtModalScope&) = delete;
    QtModalScope& operator=(const QtModalScope&) = delete;

  private:
    bool saved_ = false;
    HWND savedFilter_;
};

// The Qt side of waiting (qt_loop.cpp). qtThread() answers whether the
// queue's thread is the Qt application's and then links the two: the queue
// waits in Qt's event loop, and the widgets of its windows are deleted when
// the application object goes away.
bool qtThread(MessageQueue& queue);
void qtWait(MessageQueue& queue, int64_t timeoutMs);
void qtPump(MessageQueue& queue);
// The Qt thread's dispatching object (dispatch.cpp): made when the queue is
// linked to Qt, deleted when the application object goes away.
void beginQtDispatch(MessageQueue& queue);
void endQtDispatch(MessageQueue& queue);

}  // namespace win::user

#endif
