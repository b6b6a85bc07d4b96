// The per-thread message queue: posted and sent messages, paint marks, the
// order in which messages are taken, waiting, and the end of a thread.
#include "queue.h"

#include <QAbstractEventDispatcher>
#include <algorithm>

#include "window_internal.h"

namespace win::user {

// Holds a thread's posted messages, sent messages and paint marks, and hands them out in a fixed
// order. Each addition bumps a change counter under the queue's lock and wakes the owner. The
// owner must read changes() before it looks for messages and pass that value to waitForChange, so
// that one arriving in between ends the wait. Answers to sent messages go through the sender's
// queue, whose lock guards them. currentQueue makes the queue on first use, and a thread_local
// holder ends it with the thread.
bool Filter::passesWindow(HWND target) const {
    if (hwnd == HWND_THREAD_ONLY) return !target;
    if (!hwnd || target == hwnd) return true;
    // A child window's parents, up to the filter window.
    while (target) {
        HWND up;
        withWindow(target, [&](Window& w) {
            if (w.style & WS_CHILD) up = w.parent;
        });
        if (up == hwnd) return true;
        target = up;
    }
    return false;
}

bool Filter::passesMessage(UINT message) const {
    // Zero for both limits means no message filter; otherwise both ends of the range are included.
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The caller holds mutex_. An owner waiting in Qt's event loop does not see the condition
// variable, so the dispatcher is woken as well.
void MessageQueue::changedLocked() {
    ++changes_;
    changed_.notify_all();
    if (dispatcher_ != nullptr) {
        dispatcher_->wakeUp();
        requestQtDispatch(*this);
    }
}

void MessageQueue::wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    changedLocked();
}

DWORD MessageQueue::post(const MSG& msg, bool atFront, bool input) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return ERROR_INVALID_WINDOW_HANDLE;
    // With 10000 messages waiting the next one is refused, input and front posts included.
    if (posted_.size() >= kMaxPosted) return ERROR_NOT_ENOUGH_QUOTA;
    try {
        if (atFront) {
            // The serial only identifies an entry for takePosted. It does not give the order,
            // since a message put at the front still gets the highest number.
            posted_.push_front(Posted{msg, ++serial_, input});
        } else {
            posted_.push_back(Posted{msg, ++serial_, input});
        }
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    changedLocked();
    return 0;
}

bool MessageQueue::send(const std::shared_ptr<SentMessage>& sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return false;
    try {
        sent_.push_back(sent);
    } catch (...) {
        return false;
    }
    changedLocked();
    return true;
}

// Runs on the sender's queue, usually called from the receiving thread. Result and done change
// under one lock, so a sender that sees done through isDone can read the result, and the bumped
// counter ends its wait.
void MessageQueue::complete(SentMessage& sent, LRESULT result) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent.result = result;
    sent.done = true;
    changedLocked();
}

bool MessageQueue::isDone(const SentMessage& sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent.done;
}

void MessageQueue::markPaint(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A window is marked at most once, however often it is invalidated.
    if (ended_ || std::find(paint_.begin(), paint_.end(), hwnd) != paint_.end()) return;
    try {
        paint_.push_back(hwnd);
    } catch (...) {
        return;  // the window keeps its update region; UpdateWindow still paints it
    }
    changedLocked();
}

void MessageQueue::unmarkPaint(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    paint_.erase(std::remove(paint_.begin(), paint_.end(), hwnd), paint_.end());
}

void MessageQueue::setDispatcher(QAbstractEventDispatcher* dispatcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    dispatcher_ = dispatcher;
}

uint64_t MessageQueue::changes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
}

// Answers sent messages in order of arrival until none is left, including those that come in while
// a procedure runs.
void MessageQueue::deliverSent() {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (sent_.empty()) return;
            sent = std::move(sent_.front());
            // The entry leaves the queue before the call, so a nested deliverSent cannot deliver
            // it twice. The lock is released too, because the procedure may post or send to this
            // same queue.
            sent_.pop_front();
        }
        LRESULT result = 0;
        // If the window is gone or belongs to another thread, the sender still gets an answer, 0,
        // and does not wait forever.
        if (windowThread(sent->hwnd) == threadId_) {
            result = callProcedure(sent->hwnd, sent->message, sent->wParam, sent->lParam);
        }
        sent->sender->complete(*sent, result);
    }
}

namespace {

// Keeps the state of the keys of the key messages taken: down (0x80) and
// toggled (0x01) for GetKeyState, shift, control and caps lock for
// TranslateMessage.
void noteKey(MessageQueue& queue, const MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (!down && !up) return;
    uint8_t& state = queue.keyState[msg.wParam & 0xFF];
    // Only the first key-down of a press toggles; repeats find 0x80 set. From 0 a press gives 0x81
    // and its release 0x01, the next press 0x80 and its release 0.
    if (down && !(state & 0x80)) state ^= 0x01;
    state = static_cast<uint8_t>(down ? state | 0x80 : state & ~0x80);
    switch (msg.wParam) {
        case VK_SHIFT:
            queue.shift = down;
            break;
        case VK_CONTROL:
            queue.control = down;
            break;
        case VK_CAPITAL:
            if (down) queue.capsLock = !queue.capsLock;
            break;
        default:
            break;
    }
}

}  // namespace

// Scans from the front for the first message that passes the filter. Input not yet routed stops
// the scan whatever the filter says, because routing may change its window or message; after
// routing, the scan starts again from the front.
bool MessageQueue::takePosted(MSG* out, const Filter& filter, bool remove) {
    for (;;) {
        Posted raw;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bool route = false;
            for (auto it = posted_.begin(); it != posted_.end();) {
                if (it->input) {  // routed when the queue reaches it
                    raw = *it;
                    route = true;
                    break;
                }
                const MSG& m = it->msg;
                if (!filter.passes(m.hwnd, m.message)) {
                    ++it;
                    continue;
                }
                // Posted by another thread while the window was being destroyed.
                if (m.hwnd && windowThread(m.hwnd) != threadId_) {
                    it = posted_.erase(it);
                    continue;
                }
                *out = m;
                if (remove) posted_.erase(it);
                return true;
            }
            if (!route) return false;
        }
        // Routing sends messages: the lock is not held meanwhile.
        bool keep = routeInput(&raw.msg);
        std::lock_guard<std::mutex> lock(mutex_);
        // Other calls may have changed the deque while the lock was released, so the old iterator
        // is no longer valid and the entry is looked up by its serial.
        auto it = std::find_if(posted_.begin(), posted_.end(),
                               [&](const Posted& p) { return p.serial == raw.serial; });
        if (it == posted_.end()) continue;  // purged meanwhile
        if (keep) {
            it->msg = raw.msg;
            // Now an ordinary message, so the next pass filters it and does not route it twice.
            it->input = false;
        } else {
            posted_.erase(it);
        }
    }
}

bool MessageQueue::takePaint(MSG* out, const Filter& filter) {
    if (!filter.passesMessage(WM_PAINT)) return false;
    std::vector<HWND> marked;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (paint_.empty()) return false;
        try {
            // Works on a copy because unmarkPaint takes the same lock, which is not recursive.
            marked = paint_;
        } catch (...) {
            return false;
        }
    }
    for (HWND hwnd : marked) {
        if (!filter.passesWindow(hwnd)) continue;
        bool dirty = false;
        withWindow(hwnd, [&](Window& w) { dirty = !w.update.isEmpty(); });
        if (!dirty) {
            // The update region was emptied since the mark was made, so the mark is stale.
            unmarkPaint(hwnd);
            continue;
        }
        *out = MSG{hwnd, WM_PAINT, 0, 0, messageTime(), {}};
        // The mark stays even when the caller removes messages: WM_PAINT keeps coming until the
        // update region is empty.
        return true;
    }
    return false;
}

// Order of taking: posted messages, then quit, paint and timers. A steady flow of posted messages
// therefore holds back the rest.
bool MessageQueue::take(MSG* out, const Filter& filter, bool remove, bool withQuit) {
    if (takePosted(out, filter, remove)) {
        // A message only peeked at must not change the key state, or it would count again when it
        // is taken.
        if (remove) noteKey(*this, *out);
        return true;
    }
    // The quit message ignores the filter, and waits until no posted message passes.
    if (quitPosted && withQuit) {
        *out = MSG{HWND(), WM_QUIT, static_cast<WPARAM>(quitCode), 0, messageTime(), {}};
        if (remove) quitPosted = false;
        return true;
    }
    if (takePaint(out, filter)) return true;
    return takeTimer(*this, out, filter, remove);
}

void MessageQueue::waitForChange(uint64_t seen, int64_t timeoutMs) {
    if (qtThread(*this)) {
        // A change made before this check returns at once; a later one wakes the dispatcher, which
        // ends the wait in Qt. The caller has to look again in either case, since a return does
        // not prove that a message came.
        if (changes() != seen) return;
        qtWait(*this, timeoutMs);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    auto changed = [&] { return changes_ != seen; };
    if (timeoutMs < 0) {
        changed_.wait(lock, changed);
    } else {
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), changed);
    }
}

void MessageQueue::pumpQt() {
    if (qtThread(*this)) qtPump(*this);
}

// Sent messages stay queued, as their senders still need an answer; deliverSent gives it.
void MessageQueue::purge(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(),
                                 [&](const Posted& p) { return p.msg.hwnd == hwnd; }),
                  posted_.end());
    paint_.erase(std::remove(paint_.begin(), paint_.end(), hwnd), paint_.end());
}

void MessageQueue::end() {
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        posted_.clear();
        paint_.clear();
        // Once ended_ is set, send refuses new entries, so this swap catches the last ones. They
        // are answered after the lock is released, because complete locks the sender's queue,
        // which may be this one.
        unanswered.swap(sent_);
        dispatcher_ = nullptr;
    }
    for (auto& sent : unanswered) sent->sender->complete(*sent, 0);
}

// The queues of the process, for waking them all, and the calling thread's.
namespace {

struct QueueRegistry {
    std::mutex mutex;
    std::vector<std::weak_ptr<MessageQueue>> queues;
};

QueueRegistry& registry() {
    static auto* r = new QueueRegistry;  // lives as long as the process
    return *r;
}

struct ThreadQueue {
    std::shared_ptr<MessageQueue> queue;
    ~ThreadQueue() {
        if (!queue) return;
        // Windows and timers are released while the queue still works; end() then closes it, and
        // the registry entry goes last.
        releaseThreadWindows(*queue);
        killAllTimers(*queue);
        queue->end();
        QueueRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto& qs = r.queues;
        qs.erase(std::remove_if(qs.begin(), qs.end(),
                                [&](const std::weak_ptr<MessageQueue>& w) {
                                    auto q = w.lock();
                                    // Also clears out entries whose queue no longer exists.
                                    return !q || q == queue;
                                }),
                 qs.end());
    }
};

thread_local ThreadQueue threadQueue;

}  // namespace

MessageQueue* currentQueue() noexcept {
    if (!threadQueue.queue) {
        try {
            auto queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
            QueueRegistry& r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            // Registered before it is stored: if push_back throws, the thread has no queue yet and
            // the next call tries again.
            r.queues.push_back(queue);
            threadQueue.queue = std::move(queue);
        } catch (...) {
            return nullptr;
        }
    }
    return threadQueue.queue.get();
}

std::shared_ptr<MessageQueue> currentQueueShared() noexcept {
    if (currentQueue() == nullptr) return nullptr;
    return threadQueue.queue;
}

void wakeAllQueues() noexcept {
    QueueRegistry& r = registry();
    // Locks the registry first and then each queue. Code holding a queue's lock must not take the
    // registry's, or the two could deadlock.
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& weak : r.queues) {
        if (auto queue = weak.lock()) queue->wake();
    }
}

}  // namespace win::user
