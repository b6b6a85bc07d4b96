// The per-thread message queue: posted and sent messages, paint marks, the
// order in which messages are taken, waiting, and the end of a thread.
#include "queue.h"

#include <QAbstractEventDispatcher>
#include <algorithm>

#include "window_internal.h"

namespace win::user {

bool Filter::passesWindow(HWND target) const {
    if (hwnd == HWND_THREAD_ONLY) return !target;
    return !hwnd || target == hwnd;
}

bool Filter::passesMessage(UINT message) const {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

void MessageQueue::changedLocked() {
    ++changes_;
    changed_.notify_all();
    if (dispatcher_ != nullptr) dispatcher_->wakeUp();
}

void MessageQueue::wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    changedLocked();
}

DWORD MessageQueue::post(const MSG& msg, bool atFront) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return ERROR_INVALID_WINDOW_HANDLE;
    if (posted_.size() >= kMaxPosted) return ERROR_NOT_ENOUGH_QUOTA;
    try {
        if (atFront) {
            posted_.push_front(msg);
        } else {
            posted_.push_back(msg);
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

void MessageQueue::deliverSent() {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (sent_.empty()) return;
            sent = std::move(sent_.front());
            sent_.pop_front();
        }
        LRESULT result = 0;
        if (windowThread(sent->hwnd) == threadId_) {
            result = callProcedure(sent->hwnd, sent->message, sent->wParam, sent->lParam);
        }
        sent->sender->complete(*sent, result);
    }
}

namespace {

// Keeps the shift, control and caps-lock state of the key messages taken.
void noteKey(MessageQueue& queue, const MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (!down && !up) return;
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

bool MessageQueue::takePosted(MSG* out, const Filter& filter, bool remove) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = posted_.begin(); it != posted_.end();) {
        if (!filter.passes(it->hwnd, it->message)) {
            ++it;
            continue;
        }
        // Posted by another thread while the window was being destroyed.
        if (it->hwnd && windowThread(it->hwnd) != threadId_) {
            it = posted_.erase(it);
            continue;
        }
        *out = *it;
        if (remove) posted_.erase(it);
        return true;
    }
    return false;
}

bool MessageQueue::takePaint(MSG* out, const Filter& filter) {
    if (!filter.passesMessage(WM_PAINT)) return false;
    std::vector<HWND> marked;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (paint_.empty()) return false;
        try {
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
            unmarkPaint(hwnd);
            continue;
        }
        *out = MSG{hwnd, WM_PAINT, 0, 0, messageTime(), {}};
        return true;
    }
    return false;
}

bool MessageQueue::take(MSG* out, const Filter& filter, bool remove) {
    if (takePosted(out, filter, remove)) {
        if (remove) noteKey(*this, *out);
        return true;
    }
    if (quitPosted) {
        *out = MSG{HWND(), WM_QUIT, static_cast<WPARAM>(quitCode), 0, messageTime(), {}};
        if (remove) quitPosted = false;
        return true;
    }
    if (takePaint(out, filter)) return true;
    return takeTimer(*this, out, filter, remove);
}

void MessageQueue::waitForChange(uint64_t seen, int64_t timeoutMs) {
    if (qtThread(*this)) {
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
    if (qtThread(*this)) qtPump();
}

void MessageQueue::purge(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(),
                                 [&](const MSG& m) { return m.hwnd == hwnd; }),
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
        releaseThreadWindows(*queue);
        killAllTimers(*queue);
        queue->end();
        QueueRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto& qs = r.queues;
        qs.erase(std::remove_if(qs.begin(), qs.end(),
                                [&](const std::weak_ptr<MessageQueue>& w) {
                                    auto q = w.lock();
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
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& weak : r.queues) {
        if (auto queue = weak.lock()) queue->wake();
    }
}

}  // namespace win::user
