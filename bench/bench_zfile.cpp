// Writing and reading the standard 8-bit grey page as BMP through the
// file-format module, over a memory token, in the page module's strips
// (R = 32768 / 2550 = 12 rows), beside a memcpy of the packed page
// (ratio_to_memcpy, see ratio.h).
#include <benchmark/benchmark.h>
#include <zfile/zfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

constexpr int32_t kW = pxmtest::kPageWidth;
constexpr int32_t kH = pxmtest::kPageHeight;
constexpr int32_t kStripRows = 32768 / kW;

// The grey page as packed rows, bottom row first (as the page module's
// strips for BMP come).
const std::vector<uint8_t>& packedPage() {
    static const std::vector<uint8_t> page = [] {
        const pxmtest::RawPage& raw = pxmtest::greyPage();
        std::vector<uint8_t> p(static_cast<size_t>(kW) * kH);
        for (int32_t k = 0; k < kH; ++k) {
            const int32_t y = kH - 1 - k;
            const uint8_t* row = reinterpret_cast<const uint8_t*>(raw.origin()) +
                                 static_cast<size_t>(raw.bytesPerLine) * static_cast<size_t>(y);
            for (int32_t x = 0; x < kW; ++x) p[static_cast<size_t>(k) * kW + x] = row[x ^ 3];
        }
        return p;
    }();
    return page;
}

// A stream in a buffer allocated once, like a file in the page cache.
struct Memory {
    std::unique_ptr<uint8_t[]> bytes;
    int64_t capacity = 0;
    int64_t size = 0;
    int64_t pos = 0;

    explicit Memory(int64_t cap) : bytes(new uint8_t[static_cast<size_t>(cap)]), capacity(cap) {}

    static int32_t read(void* s, void* buffer, int32_t n) {
        auto& m = *static_cast<Memory*>(s);
        const int64_t k = std::clamp<int64_t>(m.size - m.pos, 0, n);
        std::memcpy(buffer, m.bytes.get() + m.pos, static_cast<size_t>(k));
        m.pos += k;
        return static_cast<int32_t>(k);
    }
    static int32_t write(void* s, const void* buffer, int32_t n) {
        auto& m = *static_cast<Memory*>(s);
        const int64_t k = std::clamp<int64_t>(m.capacity - m.pos, 0, n);
        std::memcpy(m.bytes.get() + m.pos, buffer, static_cast<size_t>(k));
        m.pos += k;
        m.size = std::max(m.size, m.pos);
        return static_cast<int32_t>(k);
    }
    static int64_t seek(void* s, int64_t offset) {
        auto& m = *static_cast<Memory*>(s);
        if (offset < 0 || offset > m.capacity) return -1;
        return m.pos = offset;
    }
    static int64_t length(void* s) { return static_cast<Memory*>(s)->size; }

    ZF_TOKEN_S token() {
        ZF_TOKEN_S t{};
        t.size = sizeof t;
        t.stream = this;
        t.read = read;
        t.write = write;
        t.seek = seek;
        t.length = length;
        return t;
    }
};

// Writes the page (rows given bottom first) as a BMP; false on any failure.
bool writeBmp(int32_t inst, Memory& file, const std::vector<uint8_t>& bottomFirst) {
    file.size = file.pos = 0;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, n = 0, option = 0, quality = 0;
    if (ZF_CreateDocument(inst, &doc, ZF_FORMAT_BMP, &token) != ZF_OK) return false;
    ZF_IMAGEINFO_S rec{};
    rec.size = sizeof rec;
    rec.xDpi = rec.yDpi = static_cast<int32_t>(pxmtest::kPageDpi);
    rec.width = kW;
    rec.height = kH;
    rec.type = ZF_TYPE_GREY8;
    bool ok = ZF_AddPageStart(inst, doc, 0) == ZF_OK && ZF_AddImage(inst, doc, &rec, &n) == ZF_OK &&
              ZF_ImageWriteStart(inst, doc, n, 0, kW, &option, &quality) == ZF_OK;
    for (int32_t done = 0; ok && done < kH; done += kStripRows) {
        const int32_t rows = std::min(kStripRows, kH - done);
        ok = ZF_ImageWriteStrip(inst, doc, rows, &bottomFirst[static_cast<size_t>(done) * kW]) ==
             ZF_OK;
    }
    ok = ok && ZF_ImageWriteFinish(inst, doc) == ZF_OK && ZF_AddPageFinish(inst, doc) == ZF_OK;
    return ZF_CloseDocument(inst, doc) == ZF_OK && ok;
}

// Reads the BMP's rows, bottom first, strip by strip into a page buffer.
bool readBmp(int32_t inst, Memory& file, std::vector<uint8_t>& page) {
    file.pos = 0;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = 0;
    if (ZF_OpenDocumentRead(inst, &doc, &token, &format) != ZF_OK) return false;
    bool ok = ZF_SetPage(inst, doc, 1) == ZF_NO_ANNOTATIONS &&
              ZF_ImageReadStart(inst, doc, 1, ZF_STREAM_BOTTOMUP, kW) == ZF_OK;
    for (int32_t done = 0; ok && done < kH; done += kStripRows) {
        const int32_t rows = std::min(kStripRows, kH - done);
        ok = ZF_ImageReadStrip(inst, doc, rows, &page[static_cast<size_t>(done) * kW]) == ZF_OK;
    }
    ok = ok && ZF_ImageReadFinish(inst, doc) == ZF_OK;
    return ZF_CloseDocument(inst, doc) == ZF_OK && ok;
}

struct Zfile {
    int32_t inst = 0;
    Zfile() { ZF_InitInstance(1, &inst); }
    ~Zfile() { ZF_EndInstance(inst); }
};

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, packedPage().size());
}

void bmpWrite(benchmark::State& state) {
    const std::vector<uint8_t>& page = packedPage();
    Zfile z;
    Memory file(static_cast<int64_t>(page.size()) + (1 << 20));
    bench::timedRatio(state, page.size(), [&] {
        if (!writeBmp(z.inst, file, page)) state.SkipWithError("write failed");
    });
}

void bmpRead(benchmark::State& state) {
    const std::vector<uint8_t>& page = packedPage();
    Zfile z;
    Memory file(static_cast<int64_t>(page.size()) + (1 << 20));
    if (!writeBmp(z.inst, file, page)) {
        state.SkipWithError("write failed");
        return;
    }
    std::vector<uint8_t> back(page.size());
    bench::timedRatio(state, page.size(), [&] {
        if (!readBmp(z.inst, file, back)) state.SkipWithError("read failed");
    });
    if (back != page) state.SkipWithError("rows differ");
}

BENCHMARK(memcpyPage)->Name("memcpy/grey8-page")->Unit(benchmark::kMillisecond);
BENCHMARK(bmpWrite)->Name("zfile/bmp-write/grey8-page")->Unit(benchmark::kMillisecond);
BENCHMARK(bmpRead)->Name("zfile/bmp-read/grey8-page")->Unit(benchmark::kMillisecond);

}  // namespace
