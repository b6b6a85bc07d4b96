// Debug trace of the image module. Fixed buffers only: the trace runs in
// every export and must not fail or throw.
#include "zitrace.h"

#include <win/files.h>
#include <win/folders.h>
#include <win/module.h>
#include <win/profile.h>
#include <win/system.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kIniName[] = "LMAPIDEB.INI";
constexpr char kDefaultLog[] = "LmApi.log";
constexpr int32_t kCallLevel = 2;
constexpr size_t kPathSize = 2 * win::MAX_PATH;  // a folder, a slash and a file name

int32_t g_level = 0;
char g_logPath[kPathSize] = {};  // "" until a start sets it

// The folder of this module's own file into folder; false when unknown.
bool moduleFolder(char (&folder)[win::MAX_PATH]) {
    const win::DWORD n = win::GetModuleFileNameA(win::ThisModule(), folder, win::MAX_PATH);
    if (n == 0 || n >= win::MAX_PATH) return false;
    char* slash = std::strrchr(folder, '/');
    if (!slash) return false;
    *slash = '\0';
    return true;
}

bool windowsFolder(char (&folder)[win::MAX_PATH]) {
    const win::UINT n = win::GetWindowsDirectoryA(folder, win::MAX_PATH);
    return n > 0 && n < win::MAX_PATH;
}

// A value with neither a drive nor a folder names a file beside the INI file.
bool isPlainName(const char* name) {
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\');
}

void writeLog(const char* mode, const char* text) {
    FILE* f = win::fsopen(g_logPath, mode, win::SH_DENYNO);
    if (!f) return;
    std::fputs(text, f);
    std::fclose(f);
    win::OutputDebugStringA(text);
}

}  // namespace

void ZiTraceStart(const char* section, const char* firstLine) {
    char level[9] = {};
    char folder[win::MAX_PATH] = {};
    char ini[kPathSize] = {};
    if (moduleFolder(folder)) {
        std::snprintf(ini, sizeof ini, "%s/%s", folder, kIniName);
        win::GetPrivateProfileStringA(section, "LOG", "", level, sizeof level, ini);
    }
    if (level[0] == '\0' && windowsFolder(folder)) {
        std::snprintf(ini, sizeof ini, "%s\\%s", folder, kIniName);
        win::GetPrivateProfileStringA(section, "LOG", "", level, sizeof level, ini);
    }
    g_level = level[0] == '\0' ? 0 : std::atoi(level);
    if (g_level == 0) return;
    char file[win::MAX_PATH - 1] = {};
    win::GetPrivateProfileStringA(section, "LOGFILE", kDefaultLog, file, sizeof file, ini);
    if (isPlainName(file))
        std::snprintf(g_logPath, sizeof g_logPath, "%s/%s", folder, file);
    else
        std::snprintf(g_logPath, sizeof g_logPath, "%s", file);
    writeLog("wbc", firstLine);
}

void ZiTrace(const char* text, int32_t level) {
    if (g_level < level || g_logPath[0] == '\0') return;
    writeLog("abc", text);
}

void ZiTraceCall(const char* exportName) {
    if (g_level < kCallLevel || g_logPath[0] == '\0') return;
    char line[128];
    std::snprintf(line, sizeof line, "%s\r\n", exportName);
    ZiTrace(line, kCallLevel);
}
