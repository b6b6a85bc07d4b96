// Debug trace of the image module, over the imaging modules' shared debug
// log.
#include "zitrace.h"

#include <common/debuglog.h>
#include <win/module.h>

namespace {

constexpr int32_t kCallLevel = 2;

DebugLog g_trace;

}  // namespace

void ZiTraceStart(const char* section, const char* firstLine) {
    g_trace.Start(win::ThisModule(), section, firstLine);
}

void ZiTrace(const char* text, int32_t level) {
    g_trace.Write(text, level);
}

void ZiTraceCall(const char* exportName) {
    g_trace.WriteLine(exportName, kCallLevel);
}
