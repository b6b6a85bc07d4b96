// Helpers of the print engine's tests: the page the callbacks serve (the
// tests play the page module), image lists, profile files and the queues.
#pragma once

#include <win/gdi.h>
#include <zprint/zprint.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace win {
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace win

namespace zprtest {

// The queue the engine tests print to: its driver data file makes the
// profile section "engine".
inline constexpr char kPrinter[] = "Engine Printer";
inline constexpr char kDriver[] = "Engine Driver";
inline constexpr char kSection[] = "engine";
// A queue whose driver information needs more than 512 bytes: its driver's
// name is 600 letters long; profile section "long".
inline constexpr char kLongPrinter[] = "Long Driver Printer";
const std::string& longDriverName();
// The fake queues of the printing tests and the engine's queue.
void useQueues();

// Writes a profile file into the scratch folder and answers its path.
std::string writeProfile(const std::string& name, const std::string& text);

ZPR_IMAGEDESC_S desc(int32_t width, int32_t height, int32_t x, int32_t y, int32_t dpi, int32_t bits,
                     bool primary, int32_t index);

// A list in one buffer.
struct ImageList {
    std::vector<uint8_t> bytes;
    explicit ImageList(const std::vector<ZPR_IMAGEDESC_S>& images);
    ZPR_IMAGELIST_S* get() { return reinterpret_cast<ZPR_IMAGELIST_S*>(bytes.data()); }
    ZPR_IMAGEDESC_S& operator[](size_t i) { return get()->images[i]; }
};

struct Call {
    int32_t index;
    win::RECT band;
    uint32_t flags;
};
struct ComposeCall {
    win::RECT area;
    std::vector<int32_t> indexes;
};

// What the callbacks answer and what they saw. An image's pixels: an index
// (0 black, 1 white) for 1 bit, a grey level for 4 and 8 bits, a COLORREF for
// 24, at (x, y) of the image's pixels.
struct Page {
    std::vector<std::function<uint32_t(int, int)>> pixels;  // by image index
    std::vector<int32_t> bits;                              // by image index
    std::vector<Call> calls;
    std::vector<ComposeCall> composes;
    std::function<int32_t(const Call&)> probe;  // answers; null: 0
    std::function<int32_t(const Call&)> band;   // answers; null: 0 with a DIB
    bool garbageDib = false;                    // hand out a block that holds no DIB
    int32_t composeDpi = 300;
    int32_t composeBits = 24;
    uint32_t composeColour = 0x00FF00;
    int abortAfter = -1;  // polls answered 0 before one answered 1; -1: never
    int polls = 0;
    std::vector<int32_t> stages;
    int32_t pageAnswer = 0;
    ZPR_IMAGELIST_S* overlays = nullptr;
};
// Cleared for each test by the callbacks' owner.
Page& page();
void resetPage();
// Gives image `index` its pixels.
void setImage(int32_t index, int32_t bits, std::function<uint32_t(int, int)> pixel);

int32_t imageFn(int32_t index, const win::RECT* band, uint32_t flags, win::HGLOBAL* dib);
int32_t composeFn(const win::RECT* area, int32_t count, const int32_t* indexes,
                  ZPR_IMAGEDESC_S* composed);
int32_t pageFn(win::HDC dc, double scale, int32_t l, int32_t t, int32_t r, int32_t b,
               int32_t stage);
int32_t overlayFn(ZPR_IMAGELIST_S** overlays);
int32_t abortFn();

// The calls that fetched bands (no probe, no end) of one image, in order.
std::vector<win::RECT> bandsOf(int32_t index);
std::vector<win::RECT> probesOf(int32_t index);

std::vector<win::RecordedStretch> stretches(win::HDC dc);

}  // namespace zprtest
