// The debug log of a module: settings from LMAPIDEB.INI, one open, write and
// close of the log file per line, so that the log is whole after every line.
#include <common/debuglog.h>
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

// Cuts the module's path at its last '/', leaving the folder without a trailing separator. A
// length of MAX_PATH means that the path was cut, and is refused like a failure; Start then turns
// to the Windows folder.
bool moduleFolder(win::HMODULE module, char (&folder)[win::MAX_PATH]) {
    const win::DWORD n = win::GetModuleFileNameA(module, folder, win::MAX_PATH);
    if (n == 0 || n >= win::MAX_PATH) return false;
    char* slash = std::strrchr(folder, '/');
    if (!slash) return false;
    *slash = '\0';
    return true;
}

// When the buffer is too small the call returns the size it needs, so a result of MAX_PATH or more
// is a failure too.
bool windowsFolder(char (&folder)[win::MAX_PATH]) {
    const win::UINT n = win::GetWindowsDirectoryA(folder, win::MAX_PATH);
    return n > 0 && n < win::MAX_PATH;
}

// A value with neither a drive nor a folder names a file beside the INI file.
bool isPlainName(const char* name) {
    // "trace.log" is plain, while "D:trace.log" and "logs/trace.log" are used as they stand. The
    // cast keeps isalpha defined for characters above 127.
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\');
}

// Callers hold lock_, so that two threads never have the file open for writing at once. When it
// cannot be opened, the text does not go to the debugger either.
void writeFile(const char* path, const char* mode, const char* text) {
    FILE* f = win::fsopen(path, mode, win::SH_DENYNO);
    if (!f) return;
    std::fputs(text, f);
    std::fclose(f);
    win::OutputDebugStringA(text);
}

}  // namespace

void DebugLog::Start(win::HMODULE module, const char* section, const char* firstLine) noexcept {
    std::lock_guard<std::mutex> hold(lock_);
    char level[9] = {};
    char folder[win::MAX_PATH] = {};
    char ini[sizeof path_] = {};
    if (moduleFolder(module, folder)) {
        std::snprintf(ini, sizeof ini, "%s/%s", folder, kIniName);
        win::GetPrivateProfileStringA(section, "LOG", "", level, sizeof level, ini);
    }
    // The empty default tells a missing key from "0": a level of 0 beside the module ends the
    // search, and only a missing one leads here. folder is overwritten on purpose, since a plain
    // log name goes beside the INI file that was used.
    if (level[0] == '\0' && windowsFolder(folder)) {
        std::snprintf(ini, sizeof ini, "%s\\%s", folder, kIniName);
        win::GetPrivateProfileStringA(section, "LOG", "", level, sizeof level, ini);
    }
    // A value that is not a number gives 0 and so starts no log.
    const int32_t configured = level[0] == '\0' ? 0 : std::atoi(level);
    level_.store(configured, std::memory_order_relaxed);
    if (configured == 0) return;
    char file[win::MAX_PATH - 1] = {};
    win::GetPrivateProfileStringA(section, "LOGFILE", kDefaultLog, file, sizeof file, ini);
    if (isPlainName(file))
        std::snprintf(path_, sizeof path_, "%s/%s", folder, file);
    else
        std::snprintf(path_, sizeof path_, "%s", file);
    // Released after level_ and path_ are set: a thread that sees open_ true through the acquire
    // load in Enabled also sees the level stored before it.
    open_.store(path_[0] != '\0', std::memory_order_release);
    // Calls writeFile directly, because write would take lock_ again and the mutex is not
    // recursive. Mode "w" empties the log of an earlier start; later lines are appended.
    writeFile(path_, "wbc", firstLine);
}

void DebugLog::write(const char* text) noexcept {
    std::lock_guard<std::mutex> hold(lock_);
    writeFile(path_, "abc", text);
}

void DebugLog::Write(const char* text, int32_t level) noexcept {
    if (!Enabled(level)) return;
    write(text);
}

void DebugLog::WriteLine(const char* text, int32_t level) noexcept {
    if (!Enabled(level)) return;
    char line[512];
    // 509 characters, the two of the line ending and the terminator fill the 512 bytes exactly.
    // Text and ending go out in one write, so no other thread's line can come between them.
    std::snprintf(line, sizeof line, "%s\r\n", text);
    write(line);
}
