// Stand-in for the image module's progress poll.
#include <pixmill/progress.h>

#include <atomic>

#include "pxmtest.h"

namespace {
// Atomic, so that operations on several threads may poll at once.
std::atomic<long> g_polls{0};
std::atomic<long> g_stopAfter{-1};
}  // namespace

extern "C" int32_t ZiReportProgress(void) {
    long polls = ++g_polls;
    long stopAfter = g_stopAfter.load();
    if (stopAfter >= 0 && polls > stopAfter) return 1;
    return 0;
}

namespace pxmtest {
void progressGoOn() {
    g_polls = 0;
    g_stopAfter = -1;
}
void progressStopAfter(long n) {
    g_polls = 0;
    g_stopAfter = n;
}
long progressPolls() {
    return g_polls;
}
}  // namespace pxmtest
