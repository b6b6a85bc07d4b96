// Waiting on the Qt application's thread: the queue waits inside Qt's event
// loop, which other threads wake through the event dispatcher. When the
// application object goes away the queue falls back to plain waiting and
// the widgets of its windows are deleted while Qt can still take them.
#include <QAbstractEventDispatcher>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <atomic>
#include <climits>

#include "window_internal.h"

namespace win::user {
namespace {

// Ends a wait with a time limit: its timer event makes the event loop return.
class Waker final : public QObject {
  public:
    QBasicTimer timer;

  protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == timer.timerId()) timer.stop();
    }
};

// Bumped each time an application object this layer used goes away.
std::atomic<uint64_t> appGeneration{1};
QCoreApplication* hookedApp = nullptr;  // the application's thread only

void applicationEnds() {
    if (MessageQueue* queue = currentQueue()) {
        dropThreadWidgets(*queue);
        queue->setDispatcher(nullptr);
        endQtDispatch(*queue);
        delete static_cast<Waker*>(queue->waker);
        queue->waker = nullptr;
    }
    hookedApp = nullptr;
    appGeneration.fetch_add(1);
}

}  // namespace

bool qtThread(MessageQueue& queue) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    uint64_t generation = appGeneration.load();
    if (queue.checkedAppGeneration != generation) {
        queue.checkedAppGeneration = generation;
        queue.onAppThread = app->thread() == QThread::currentThread();
        if (queue.onAppThread) {
            if (queue.waker == nullptr) queue.waker = new Waker;
            beginQtDispatch(queue);
            queue.setDispatcher(QAbstractEventDispatcher::instance());
            if (hookedApp != app) {
                qAddPostRoutine(applicationEnds);
                hookedApp = app;
            }
        }
    }
    return queue.onAppThread;
}

void qtWait(MessageQueue& queue, int64_t timeoutMs) {
    auto* waker = static_cast<Waker*>(queue.waker);
    if (timeoutMs >= 0) {
        waker->timer.start(static_cast<int>(std::min<int64_t>(timeoutMs, INT_MAX)),
                           Qt::PreciseTimer, waker);
    }
    ScopedField<bool> scope(queue.inQueueCall, true);  // the layer does not dispatch
    showDrawing();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    waker->timer.stop();
}

void qtPump(MessageQueue& queue) {
    ScopedField<bool> scope(queue.inQueueCall, true);  // the layer does not dispatch
    showDrawing();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace win::user
