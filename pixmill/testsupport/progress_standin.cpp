// Stand-in for the image module's progress poll.
#include <pixmill/progress.h>

#include "pxmtest.h"

namespace {
long g_polls = 0;
long g_stopAfter = -1;
}  // namespace

extern "C" int32_t ZiReportProgress(void) {
    ++g_polls;
    if (g_stopAfter >= 0 && g_polls > g_stopAfter) return 1;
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
long progressPolls() { return g_polls; }
}  // namespace pxmtest
