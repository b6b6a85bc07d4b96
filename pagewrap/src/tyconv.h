// What every export of the wrapper shares: the library's state, the result
// normaliser, the in-place flag, records copied to and from the page API's
// and counted lists built from the main program's arrays.
#ifndef PAGEWRAP_TYCONV_H
#define PAGEWRAP_TYCONV_H

#include <pagewrap/korvanta.h>
#include <zpage/zpage.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace korvanta {

inline constexpr int32_t kRefused = TY_REFUSED;

// The library's one copy of its state; plain data, set up before any code
// runs (no constructor runs at load).
struct LibraryState {
    int32_t progressOn = 1;
    win::HWND progressWindow;
    win::HWND taskBox;
    win::HWND percentBox;
    win::HWND pageBox;
    int32_t showTask = 0;
    int32_t taskShown = 0;
    int32_t cancel = 0;
    int32_t pageNumber = 0;        // the page being printed, 0 otherwise
    win::HDC printer;              // the kept printer context of OpenZPrinter
    char printerDevice[256] = {};  // its device name, terminated
};
LibraryState& state();

// 0 to 12 and -1 pass, everything else is -999.
constexpr int32_t normalise(int32_t result) {
    return result >= -1 && result <= 12 ? result : kRefused;
}

constexpr bool inRange(int32_t value, int32_t lowest, int32_t highest) {
    return value >= lowest && value <= highest;
}

// Every export that calls the page API runs this first: a Cancel belongs to
// the operation during which it was pressed, never to a later one.
inline void enterPageApi() {
    state().cancel = 0;
}

// One page-API call, its result normalised.
template <class Call>
int32_t forward(Call call) {
    enterPageApi();
    return normalise(call());
}

// An image operation under the in-place flag: 1 hands the page API no
// out-page (the page changes), 0 the caller's out-page; any other flag is
// refused without a call.
template <class Call>
int32_t imageOperation(int32_t inPlace, int32_t* outPage, Call call) {
    if (inPlace != 0 && inPlace != 1) return kRefused;
    return forward([&] { return call(inPlace == 1 ? nullptr : outPage); });
}

// A record of the page API filled from the caller's record of the same
// layout: the caller's fields go in, the size word becomes the page API's,
// and after the call every field comes back, size word included. A null
// record goes on as null (the page API refuses it).
template <class Own, class Theirs, class Call>
int32_t throughRecord(Theirs* caller, Call call) {
    static_assert(sizeof(Own) == sizeof(Theirs) && alignof(Own) == alignof(Theirs));
    enterPageApi();
    if (!caller) return normalise(call(static_cast<Own*>(nullptr)));
    Own own;
    std::memcpy(&own, caller, sizeof own);
    own.size = int32_t(sizeof own);
    const int32_t result = call(&own);
    std::memcpy(caller, &own, sizeof own);
    return normalise(result);
}

// 32-bit words, zero-filled; null when count is negative or memory runs out.
inline std::unique_ptr<int32_t[]> allocWords(int64_t count) {
    if (count < 0 || uint64_t(count) > SIZE_MAX / sizeof(int32_t)) return nullptr;
    return std::unique_ptr<int32_t[]>(new (std::nothrow) int32_t[size_t(count)]());
}

// A counted list {count, elements} with room for count + 2 words; null when
// the count is negative, the elements are missing or memory runs out.
inline std::unique_ptr<int32_t[]> countedList(const int32_t* elements, int32_t count) {
    if (count < 0 || (count > 0 && !elements)) return nullptr;
    auto words = allocWords(int64_t(count) + 2);
    if (!words) return nullptr;
    words[0] = count;
    if (count > 0) std::memcpy(&words[1], elements, size_t(count) * sizeof(int32_t));
    return words;
}

inline ZP_HANDLELIST_S* asHandleList(const std::unique_ptr<int32_t[]>& words) {
    return reinterpret_cast<ZP_HANDLELIST_S*>(words.get());
}

// The enhance settings of the page API, built in room from the main
// program's enhance record and options; null when either is missing (the
// page API refuses that).
const ZP_ENHANCE_S* enhanceSettings(const TyEnhance* enhance, const TyEnhanceOptions* options,
                                    ZP_ENHANCE_S& room);

// The relay as the page API's progress function.
ZP_PROGRESSFUNC progressRelay();

// The main program's records have the page API's layouts.
static_assert(offsetof(TyPageInfo, memoryState) == offsetof(ZP_PAGEINFO_S, memoryState));
static_assert(offsetof(TySegmentInfo, imageType) == offsetof(ZP_SEGINFO_S, imageType));
static_assert(offsetof(TyAnnotInfo, wordB) == offsetof(ZP_ANNOTINFO_S, wordB));
static_assert(offsetof(TyFileInfo, textWord) == offsetof(ZP_FILEINFO_S, textWord));
static_assert(offsetof(TyFileInfo, fileType) == offsetof(ZP_FILEINFO_S, fileType));
static_assert(sizeof(TyFileInfo) == sizeof(ZP_FILEINFO_S));
static_assert(offsetof(TyScanSettings, feederMode) == offsetof(ZP_SCANSETTINGS_S, feederMode));
static_assert(offsetof(TyScannerInfo, hasFeeder) == offsetof(ZP_SCANNERINFO_S, hasFeeder));
static_assert(offsetof(TyPrintInfo, flag) == offsetof(ZP_PRINTINFO_S, flag));
static_assert(offsetof(TyRectArray, rects) == offsetof(ZP_RECTLIST_S, rects));
static_assert(offsetof(TyEnhance, word) + sizeof(int32_t) == sizeof(TyEnhance));

}  // namespace korvanta

#endif
