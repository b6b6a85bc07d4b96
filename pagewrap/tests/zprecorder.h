// A recording stand-in of the page API's exports that the wrapper calls:
// each records its name and arguments (pointers as addresses), copies the
// record or list it is handed, fills the records it would fill with a
// pattern, and answers what the test set. It keeps the progress function
// it is given, so that a test can report through it.
#ifndef PAGEWRAP_TESTS_ZPRECORDER_H
#define PAGEWRAP_TESTS_ZPRECORDER_H

#include <zpage/zpage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zprec {

struct Call {
    std::string name;
    std::vector<int64_t> args;   // in order; pointers and handles as their values
    std::vector<int32_t> words;  // the record or counted list handed on, as it was then
    std::vector<int32_t> progressAnswers;
};

// An address as it is recorded.
inline int64_t address(const void* p) {
    return int64_t(reinterpret_cast<uintptr_t>(p));
}

// Calls since the last reset.
const std::vector<Call>& calls();
// The only call since the last reset (fails the test when there is not
// exactly one).
Call onlyCall();

// Forgets the calls and every answer set; the progress function stays.
void reset();
// The answer of every later call of that export (default 0).
void answer(const std::string& name, int32_t result);
// What ZP_GetLastError answers and writes.
void lastError(int32_t code, int32_t module);
// The page count ZP_GetFileInfo writes, and the handles ZP_FileReadAllPages
// writes into its list.
void filePages(int32_t pageCount, std::vector<int32_t> handles);
// The data size ZP_FileZWFReadAnnotInfo writes (wordB); ZP_FileZWFReadAnnot
// writes that many bytes 0xA0, 0xA1, ... into its buffer.
void annotationSize(int32_t bytes);
// The rectangles ZP_FindSegments hands out.
void segmentRects(std::vector<win::RECT> rects);

// What the record-filling exports write into every word after the size
// word: 1000 + the word's index (ZP_FILEINFO_S: its own fields, below).
inline constexpr int32_t kFillBase = 1000;
inline constexpr uint16_t kFillTextWord = 0xBEEF;
inline constexpr uint16_t kFillReserved = 0x7E57;
const char* fillText();

// Makes every later call of that export report (task, percent) through the
// progress function while it runs; the answers are kept in the call's
// progressAnswers.
void reportDuring(const std::string& name, int32_t task, int32_t percent);

// The handle ZP_FileReadPage writes on success: this + the page number.
inline constexpr int32_t kReadPageBase = 100;
// The value ZP_GetScannerChoiceString writes.
inline constexpr int16_t kChoiceValue = -300;
// The device names the print calls were handed, in order.
const std::vector<std::string>& printDevices();

// The function given to ZP_SetProgressFunc last.
ZP_PROGRESSFUNC progress();

}  // namespace zprec

#endif
