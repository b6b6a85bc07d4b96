// The scanning module's debug log over the shared log mechanism.
#include "zslog.h"

#include <win/module.h>

#include <cstdarg>
#include <cstdio>

#include "debuglog.h"

namespace {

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
    if (!g_log.Enabled(level)) return;
    char line[512];
    std::snprintf(line, sizeof line, "%s%s", text, kLineEnd);
    g_log.Write(line, level);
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
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ZsLog(level, text);
}
