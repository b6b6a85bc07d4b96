// The debug trace: the name of every export entered, written to a log file
// and to the debugger when the debug INI file asks for it.
#pragma once

#include <cstdint>

// Reads the trace level and log file from section of "LMAPIDEB.INI" (in
// the module's folder, else in the Windows folder) and, when the level is
// not 0, starts the log afresh with the first line.
void ZiTraceStart(const char* section, const char* firstLine);
// Appends the text to the log and sends it to the debugger when the trace
// level is at least level.
void ZiTrace(const char* text, int32_t level);
// The line of an export: its name and CR LF, at level 2.
void ZiTraceCall(const char* exportName);
