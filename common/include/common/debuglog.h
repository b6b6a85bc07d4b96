// The debug log of an imaging module (its trace): lines written to a log
// file and to the debugger when the module's section of the debug INI file
// "LMAPIDEB.INI" asks for them. Each module keeps one, process-wide; it may
// be started and written from several threads at once (each line is
// written whole). Fixed buffers only, since every export writes to it and
// it must not fail or throw.
#ifndef COMMON_DEBUGLOG_H
#define COMMON_DEBUGLOG_H

#include <win/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class DebugLog {
  public:
    // Reads key "LOG" (the level, a decimal number) of section from
    // LMAPIDEB.INI in the module's folder, else in the Windows folder, and,
    // when the level is not 0, key "LOGFILE" (default "LmApi.log"; a name
    // without a folder lies beside that INI file); then writes firstLine to
    // the log made afresh and to the debugger.
    void Start(win::HMODULE module, const char* section, const char* firstLine) noexcept;
    // Whether lines of that level are written: the level is not above the
    // configured one and a log was started.
    bool Enabled(int32_t level) const noexcept {
        return open_.load(std::memory_order_acquire) &&
               level_.load(std::memory_order_relaxed) >= level;
    }
    // Appends the text as it stands to the log and sends it to the debugger
    // when the level is enabled; nothing when the log cannot be opened.
    void Write(const char* text, int32_t level) noexcept;
    // The text and a carriage return and line feed, written at once (a text
    // of more than 509 characters is cut).
    void WriteLine(const char* text, int32_t level) noexcept;

  private:
    void write(const char* text) noexcept;

    std::atomic<int32_t> level_{0};
    std::atomic<bool> open_{false};      // a log was started and has a path
    std::mutex lock_;                    // over the path and the log file
    char path_[2 * win::MAX_PATH] = {};  // a folder, a separator and a file name
};

#endif
