// The scanning module's debug log over the shared log mechanism.
#include "zslog.h"

#include <common/debuglog.h>
#include <win/module.h>

#include <cstdarg>
#include <cstdio>

namespace {

// A thin layer that sends the module's lines to one DebugLog object shared by all its callers.
// ZsLogStart opens the session, and ZsLogf formats its text and passes it on through ZsLog.
DebugLog g_log;

constexpr char kLineEnd[] = "\r\n";

}  // namespace

void ZsLogStart() noexcept {
    g_log.Start(win::ThisModule(), "ZSCAN", "start ZSCAN32 session\r\n");
}

bool ZsLogEnabled(int32_t level) noexcept {
    return g_log.Enabled(level);
}

void ZsLog(int32_t level, const char* text) noexcept {
    g_log.WriteLine(text, level);
}

void ZsLogNamed(int32_t level, const char* text, const char* name) noexcept {
    if (!g_log.Enabled(level)) return;
    g_log.Write(text, level);
    g_log.Write(name, level);
    g_log.Write(kLineEnd, level);
}

void ZsLogf(int32_t level, const char* format, ...) noexcept {
    if (!g_log.Enabled(level)) return;
    char text[256];
    va_list args;
    va_start(args, format);
    // Cuts a longer text at 255 characters and still ends it with a zero, so ZsLog gets a proper
    // string.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ZsLog(level, text);
}
