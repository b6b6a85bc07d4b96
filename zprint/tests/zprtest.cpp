/*
 * Scripts and records a print job for the tests through callbacks that share one static Page. A
 * test resets the page, registers a pixel function for each image and packs the descriptors into
 * an ImageList; during the job the callbacks answer from the page and log their calls there.
 * Afterwards the test reads the log back as lists of bands or probes. Because the page outlives a
 * test, whatever is not reset carries over to the next one. Helpers beside it set up printer
 * queues and write profile files.
 */
#include "zprtest.h"

#include <gtest/gtest.h>
#include <win/memory.h>
#include <win/printqueue.h>

#include <cstring>
#include <fstream>

#include "printtest.h"

namespace zprtest {

using namespace win;

// Static, so that pointers taken with c_str() for queue and case tables stay valid after the call.
const std::string& longDriverName() {
    static const std::string name(600, 'L');
    return name;
}

// Returns void because ASSERT_TRUE can only be used in a function without a return value.
void useQueues() {
    std::vector<PrinterQueue> queues(printtest::kQueues, printtest::kQueues + 2);
    queues.push_back({kPrinter, kDriver, "/usr/share/ppd/engine.ppd", nullptr, TRUE, 300, 300, 2159,
                      2794, FALSE});
    queues.push_back({kLongPrinter, longDriverName().c_str(), "long.ppd", nullptr, FALSE, 300, 300,
                      2159, 2794, FALSE});
    ASSERT_TRUE(SetPrinterQueues(queues.data(), queues.size()));
}

std::string writeProfile(const std::string& name, const std::string& text) {
    const std::string path = printtest::scratch() + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // caller opens the path.
    std::ofstream(path) << text;
    return path;
}

ZPR_IMAGEDESC_S desc(int32_t width, int32_t height, int32_t x, int32_t y, int32_t dpi, int32_t bits,
                     bool primary, int32_t index) {
    ZPR_IMAGEDESC_S d{};
    d.width = width;
    d.height = height;
    d.x = x;
    d.y = y;
    d.xResolution = dpi;
    d.yResolution = dpi;
    d.bitsPerPixel = bits;
    d.primary = primary ? 1 : 0;
    d.imageIndex = index;
    return d;
}

// The buffer is an 8-byte head (count, entry size 36) followed by the descriptors: two images take
// 80 bytes. An empty list still reserves one entry, 44 bytes with count 0. The copy relies on
// ZPR_IMAGEDESC_S being 36 bytes long.
ImageList::ImageList(const std::vector<ZPR_IMAGEDESC_S>& images)
    : bytes(8 + 36 * std::max<size_t>(images.size(), 1)) {
    const int32_t head[2] = {int32_t(images.size()), 36};
    std::memcpy(bytes.data(), head, sizeof head);
    if (!images.empty()) std::memcpy(bytes.data() + 8, images.data(), 36 * images.size());
}

Page& page() {
    static Page p;
    return p;
}

void resetPage() {
    page() = Page();
}

void setImage(int32_t index, int32_t bits, std::function<uint32_t(int, int)> pixel) {
    Page& p = page();
    // Indexes may be set in any order; slots skipped over hold an empty function, which makeBand
    // answers with null.
    if (p.pixels.size() <= size_t(index)) {
        p.pixels.resize(size_t(index) + 1);
        p.bits.resize(size_t(index) + 1);
    }
    p.pixels[size_t(index)] = std::move(pixel);
    p.bits[size_t(index)] = bits;
}

namespace {

// A packed DIB of the band of an image (1, 8 or 24 bits; 4-bit images come
// as 8-bit DIBs).
HGLOBAL makeBand(int32_t index, const RECT& band) {
    const Page& p = page();
    // A negative index turns into a huge size_t and fails the same bound check.
    if (size_t(index) >= p.pixels.size() || !p.pixels[size_t(index)]) return nullptr;
    const int32_t bits = p.bits[size_t(index)];
    PackedDibFormat f;
    f.width = band.right - band.left;
    f.height = band.bottom - band.top;
    f.bitCount = WORD(bits == 4 ? 8 : bits);
    HGLOBAL mem = CreatePackedDib(f);
    PackedDib dib;
    if (!mem || !LockPackedDib(mem, DIB_RGB_COLORS, &dib)) return nullptr;
    auto* table = reinterpret_cast<uint8_t*>(dib.info) + dib.layout.headerSize;
    // Palette entries are four bytes each. With one bit, 0 is black and 1 white; with eight, entry
    // i is grey level i, so a pixel value is its own brightness.
    for (DWORD i = 0; i < dib.layout.colorEntries; ++i) {
        const uint8_t v = f.bitCount == 1 ? uint8_t(i * 255) : uint8_t(i);
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = v;
    }
    const auto& pixel = p.pixels[size_t(index)];
    for (int y = 0; y < f.height; ++y) {
        // Bottom-up rows.
        uint8_t* row =
            static_cast<uint8_t*>(dib.bits) + size_t(f.height - 1 - y) * dib.layout.rowBytes;
        for (int x = 0; x < f.width; ++x) {
            // The pixel function gets image coordinates, not band coordinates, so adjoining bands
            // continue the same picture: row 0 of a band with top 100 asks for y = 100.
            const uint32_t v = pixel(band.left + x, band.top + y);
            if (f.bitCount == 1) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Only ones are
                // written, so zeros rely on the block starting out cleared.
                if (v) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            } else if (f.bitCount == 8) {
                row[x] = uint8_t(v);
            } else {
                // A COLORREF keeps red in its low byte, while a 24-bit DIB stores blue first.
                row[3 * x] = uint8_t(v >> 16);
                row[3 * x + 1] = uint8_t(v >> 8);
                row[3 * x + 2] = uint8_t(v);
            }
        }
    }
    GlobalUnlock(mem);
    return mem;
}

}  // namespace

int32_t imageFn(int32_t index, const RECT* band, uint32_t flags, HGLOBAL* dib) {
    Page& p = page();
    const Call call{index, *band, flags};
    // Logged before any answer is chosen, so probes, end calls and refused bands are in the record
    // too.
    p.calls.push_back(call);
    if (flags & ZPR_CB_PROBE) return p.probe ? p.probe(call) : 0;
    if (flags & ZPR_CB_END) return 0;
    if (p.band) {
        // A nonzero answer ends the call with *dib untouched; zero goes on to deliver the band.
        if (int32_t answer = p.band(call)) return answer;
    }
    if (p.garbageDib) {
        *dib = GlobalAlloc(GHND, 16);
        return 0;
    }
    *dib = makeBand(index, *band);
    return *dib ? 0 : 1;
}

int32_t composeFn(const RECT* area, int32_t count, const int32_t* indexes,
                  ZPR_IMAGEDESC_S* composed) {
    Page& p = page();
    p.composes.push_back({*area, std::vector<int32_t>(indexes, indexes + count)});
    // Composed images are numbered from 100 in call order, counting the entry just pushed: the
    // first gets 100 + 1 - 1. Test images should stay below that, or setImage replaces them.
    const int32_t index = 100 + int32_t(p.composes.size()) - 1;
    const uint32_t colour = p.composeColour;
    // The colour is captured by value, so a later change of composeColour does not repaint this
    // image.
    setImage(index, p.composeBits, [colour](int, int) { return colour; });
    *composed = desc(area->right - area->left, area->bottom - area->top, area->left, area->top,
                     p.composeDpi, p.composeBits, false, index);
    return 0;
}

int32_t pageFn(HDC, double, int32_t, int32_t, int32_t, int32_t, int32_t stage) {
    page().stages.push_back(stage);
    return page().pageAnswer;
}

int32_t overlayFn(ZPR_IMAGELIST_S** overlays) {
    *overlays = page().overlays;
    return 0;
}

int32_t abortFn() {
    Page& p = page();
    const int n = p.polls++;
    // With abortAfter 2 the polls numbered 0 and 1 return 0 and later ones 1; a negative value
    // never aborts.
    return p.abortAfter >= 0 && n >= p.abortAfter ? 1 : 0;
}

namespace {
std::vector<RECT> callsOf(int32_t index, bool probes) {
    std::vector<RECT> out;
    for (const Call& c : page().calls) {
        // End calls belong to neither list; the rest keep their call order.
        if (c.index != index || (c.flags & ZPR_CB_END)) continue;
        if (bool(c.flags & ZPR_CB_PROBE) == probes) out.push_back(c.band);
    }
    return out;
}
}  // namespace

std::vector<RECT> bandsOf(int32_t index) {
    return callsOf(index, false);
}
std::vector<RECT> probesOf(int32_t index) {
    return callsOf(index, true);
}

std::vector<RecordedStretch> stretches(HDC dc) {
    const int n = GetRecordedStretches(dc, nullptr, 0);
    // The first call only asks for the count; a negative one is clamped, since as size_t it would
    // request an enormous vector.
    std::vector<RecordedStretch> out(size_t(std::max(n, 0)));
    if (n > 0) GetRecordedStretches(dc, out.data(), n);
    return out;
}

}  // namespace zprtest
