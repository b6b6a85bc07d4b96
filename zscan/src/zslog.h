// The scanning module's debug log (section "ZSCAN" of LMAPIDEB.INI). Levels:
// 1 errors, 2 export entry, 3 details of the set-up and of the TWAIN
// session, 4 fine details of strips and choices.
#ifndef ZSCAN_SRC_ZSLOG_H
#define ZSCAN_SRC_ZSLOG_H

#include <cstdint>

inline constexpr int32_t kLogError = 1;
inline constexpr int32_t kLogEntry = 2;
inline constexpr int32_t kLogDetail = 3;
inline constexpr int32_t kLogFine = 4;

// Reads the settings and starts the log afresh with "start ZSCAN32 session".
void ZsLogStart() noexcept;
bool ZsLogEnabled(int32_t level) noexcept;
// One line: the text and a line end.
void ZsLog(int32_t level, const char* text) noexcept;
// A text and what it names, then a line end, each written on its own.
void ZsLogNamed(int32_t level, const char* text, const char* name) noexcept;
// One formatted line (printf's format), formatted only when the level is
// enabled; cut to 255 characters.
void ZsLogf(int32_t level, const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));

#endif
