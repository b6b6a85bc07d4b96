// Dispatching from Qt's event loop: while the thread's code sits in a Qt
// modal loop (a message box, a menu, a modal dialog) rather than in a
// GetMessageA or PeekMessageA of its own, the layer takes and dispatches
// the queue's messages itself, as soon as they come and when timers are
// due.
#include <QBasicTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <atomic>
#include <climits>

#include "window_internal.h"

namespace win::user {
namespace {

const QEvent::Type kLookEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class QtDispatcher final : public QObject {
  public:
    explicit QtDispatcher(MessageQueue& queue) : queue_(queue) {}

    // Any thread, under the queue's lock.
    void request() {
        if (pending_.exchange(true)) return;
        QCoreApplication::postEvent(this, new QEvent(kLookEvent));
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == kLookEvent) {
            pending_.store(false);
            look();
            return true;
        }
        return QObject::event(event);
    }
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == timer_.timerId()) {
            timer_.stop();
            look();
        }
    }

  private:
    void look() {
        if (queue_.inQueueCall) return;  // the queue call takes the messages
        showDrawing();
        queue_.deliverSent();
        MSG msg;
        const Filter all{HWND(), 0, 0};
        while (!queue_.inQueueCall && queue_.take(&msg, all, true, false)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            queue_.deliverSent();
        }
        int64_t delay = nextTimerDelay(queue_);
        if (delay >= 0) {
            timer_.start(static_cast<int>(std::min<int64_t>(delay, INT_MAX)), Qt::PreciseTimer,
                         this);
        }
    }

    MessageQueue& queue_;
    std::atomic<bool> pending_{false};
    QBasicTimer timer_;
};

}  // namespace

void requestQtDispatch(MessageQueue& queue) {
    if (queue.qtDispatcher != nullptr) static_cast<QtDispatcher*>(queue.qtDispatcher)->request();
}

void beginQtDispatch(MessageQueue& queue) {
    if (queue.qtDispatcher == nullptr) queue.qtDispatcher = new QtDispatcher(queue);
}

void endQtDispatch(MessageQueue& queue) {
    delete static_cast<QtDispatcher*>(queue.qtDispatcher);
    queue.qtDispatcher = nullptr;
}

QtModalScope::QtModalScope() {
    if (MessageQueue* queue = currentQueue()) {
        saved_ = queue->inQueueCall;
        savedFilter_ = queue->inputFilter;
        queue->inQueueCall = false;
        queue->inputFilter = HWND();
        queue->wake();  // what waits now is the modal loop's to dispatch
    }
}

QtModalScope::~QtModalScope() {
    if (MessageQueue* queue = currentQueue()) {
        queue->inQueueCall = saved_;
        queue->inputFilter = savedFilter_;
    }
}

}  // namespace win::user
