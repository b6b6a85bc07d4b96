// Writing and reading the standard 8-bit grey page as BMP through the
// file-format module, over a memory token, in the page module's strips
// (R = 32768 / 2550 = 12 rows), beside a memcpy of the packed page
// (ratio_to_memcpy, see ratio.h).
//
// Writing the standard bilevel page as TIFF G4 and reading it back through
// the module, over a token on a plain stdio file, in the page module's
// strips (R = 32768 / 319 = 102 rows), against libtiff's own encode and
// decode of the same page through a plain file in the same loop: the
// counter ratio_to_libtiff is the module's time over libtiff's, so it
// measures the module's overhead (.../vs-libtiff).
//
// Writing and reading a layered page (the bilevel page, a grey layer and
// its mask) as one layered document, against the same three images as
// three TIFFs through the module in the same loop (.../vs-tiff), and
// against a memcpy of the images' bytes.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>
#include <zfile/zfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"
#include "tiffpage.h"

namespace {

constexpr int32_t kW = pxmtest::kPageWidth;
constexpr int32_t kH = pxmtest::kPageHeight;
// The division rounds down, so a strip stays within 32768 bytes: 12 rows of 2550 are 30600. The
// strip loops advance by this value, so it must not become 0, which a row longer than 32768 bytes
// would cause.
constexpr int32_t kStripRows = 32768 / kW;

// The grey page as packed rows, bottom row first (as the page module's
// strips for BMP come).
const std::vector<uint8_t>& packedPage() {
    // Built on the first call and kept for the whole run, so that the benchmarks share one copy
    // and callers may hold the reference.
    static const std::vector<uint8_t> page = [] {
        const pxmtest::RawPage& raw = pxmtest::greyPage();
        std::vector<uint8_t> p(static_cast<size_t>(kW) * kH);
        for (int32_t k = 0; k < kH; ++k) {
            // Output row 0 takes source row kH - 1, and the last output row takes source row 0.
            const int32_t y = kH - 1 - k;
            const uint8_t* row = reinterpret_cast<const uint8_t*>(raw.origin()) +
                                 static_cast<size_t>(raw.bytesPerLine) * static_cast<size_t>(y);
            // The raw page holds its pixels in 32-bit words with the bytes reversed, so pixels 0,
            // 1, 2, 3 are at bytes 3, 2, 1, 0. Pixel 2549, the last of a row, is read from byte
            // 2550, which lies in the row's padding; the stride must therefore cover whole words.
            for (int32_t x = 0; x < kW; ++x) p[static_cast<size_t>(k) * kW + x] = row[x ^ 3];
        }
        return p;
    }();
    return page;
}

// The token of a stream type with static read, write, seek and length.
template <typename S>
ZF_TOKEN_S tokenOf(S* stream) {
    // The token holds only a pointer to the stream and does not own it. The stream must stay at
    // the same address for as long as a document uses the token. Fields not set here are zero.
    ZF_TOKEN_S t{};
    t.size = sizeof t;
    t.stream = stream;
    t.read = S::read;
    t.write = S::write;
    t.seek = S::seek;
    t.length = S::length;
    return t;
}

// A stream in a buffer allocated once, like a file in the page cache.
struct Memory {
    // The array is not initialised; only the first size bytes count as content.
    std::unique_ptr<uint8_t[]> bytes;
    // pos and size both stay between 0 and capacity. pos may lie beyond size after a seek.
    int64_t capacity = 0;
    int64_t size = 0;
    int64_t pos = 0;

    explicit Memory(int64_t cap) : bytes(new uint8_t[static_cast<size_t>(cap)]), capacity(cap) {}

    static int32_t read(void* s, void* buffer, int32_t n) {
        auto& m = *static_cast<Memory*>(s);
        // Returns what is left, down to 0 at the end: with size 100 and pos 90, a request for 20
        // gives 10. If pos is beyond size the difference is negative and clamps to 0 too. n must
        // not be negative.
        const int64_t k = std::clamp<int64_t>(m.size - m.pos, 0, n);
        std::memcpy(buffer, m.bytes.get() + m.pos, static_cast<size_t>(k));
        m.pos += k;
        return static_cast<int32_t>(k);
    }
    static int32_t write(void* s, const void* buffer, int32_t n) {
        auto& m = *static_cast<Memory*>(s);
        // The buffer never grows. A write that does not fit is cut at the capacity, and the
        // smaller count returned is the only sign of it.
        const int64_t k = std::clamp<int64_t>(m.capacity - m.pos, 0, n);
        std::memcpy(m.bytes.get() + m.pos, buffer, static_cast<size_t>(k));
        m.pos += k;
        // The maximum keeps the length when earlier bytes are rewritten after a seek back.
        m.size = std::max(m.size, m.pos);
        return static_cast<int32_t>(k);
    }
    static int64_t seek(void* s, int64_t offset) {
        auto& m = *static_cast<Memory*>(s);
        // The limit is the capacity and not the size, so a writer may position itself beyond the
        // present end. A refused seek leaves pos as it was.
        if (offset < 0 || offset > m.capacity) return -1;
        return m.pos = offset;
    }
    static int64_t length(void* s) { return static_cast<Memory*>(s)->size; }

    // The token points at this object, so the object must not be moved or destroyed while the
    // token is in use.
    ZF_TOKEN_S token() { return tokenOf(this); }
};

// Writes the page (rows given bottom first) as a BMP; false on any failure.
bool writeBmp(int32_t inst, Memory& file, const std::vector<uint8_t>& bottomFirst) {
    // The buffer is reused between calls. Resetting size as well as pos keeps length() from
    // reporting the previous file.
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
    // The order is fixed: the page is opened, the image is added and yields its number n, and only
    // then can writing start on n. The && chain stops at the first step that fails.
    bool ok = ZF_AddPageStart(inst, doc, 0) == ZF_OK && ZF_AddImage(inst, doc, &rec, &n) == ZF_OK &&
              ZF_ImageWriteStart(inst, doc, n, 0, kW, &option, &quality) == ZF_OK;
    // The last strip holds only the rows that remain, and a failed strip ends the loop.
    for (int32_t done = 0; ok && done < kH; done += kStripRows) {
        const int32_t rows = std::min(kStripRows, kH - done);
        ok = ZF_ImageWriteStrip(inst, doc, rows, &bottomFirst[static_cast<size_t>(done) * kW]) ==
             ZF_OK;
    }
    ok = ok && ZF_ImageWriteFinish(inst, doc) == ZF_OK && ZF_AddPageFinish(inst, doc) == ZF_OK;
    // The close stands first so that it runs even when ok is already false; the result still needs
    // both.
    return ZF_CloseDocument(inst, doc) == ZF_OK && ok;
}

// Reads the BMP's rows, bottom first, strip by strip into a page buffer.
bool readBmp(int32_t inst, Memory& file, std::vector<uint8_t>& page) {
    // Only the position goes back; size still gives the length of the written file.
    file.pos = 0;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = 0;
    if (ZF_OpenDocumentRead(inst, &doc, &token, &format) != ZF_OK) return false;
    // For this page the expected answer of ZF_SetPage is ZF_NO_ANNOTATIONS and not ZF_OK. Asking
    // for the rows bottom up gives the order of packedPage, so bmpRead can compare the buffers
    // directly.
    bool ok = ZF_SetPage(inst, doc, 1) == ZF_NO_ANNOTATIONS &&
              ZF_ImageReadStart(inst, doc, 1, ZF_STREAM_BOTTOMUP, kW) == ZF_OK;
    for (int32_t done = 0; ok && done < kH; done += kStripRows) {
        const int32_t rows = std::min(kStripRows, kH - done);
        // The caller must have sized the page for kW * kH bytes; nothing is resized here.
        ok = ZF_ImageReadStrip(inst, doc, rows, &page[static_cast<size_t>(done) * kW]) == ZF_OK;
    }
    ok = ok && ZF_ImageReadFinish(inst, doc) == ZF_OK;
    return ZF_CloseDocument(inst, doc) == ZF_OK && ok;
}

// Ties the library instance to a scope, so that it is ended on early returns too.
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
    // Room for the pixels and 1 MiB more for what the format adds, allocated before timing.
    Memory file(static_cast<int64_t>(page.size()) + (1 << 20));
    bench::timedRatio(state, page.size(), [&] {
        if (!writeBmp(z.inst, file, page)) state.SkipWithError("write failed");
    });
}

void bmpRead(benchmark::State& state) {
    const std::vector<uint8_t>& page = packedPage();
    Zfile z;
    Memory file(static_cast<int64_t>(page.size()) + (1 << 20));
    // The file is written once, untimed, and then read by every measured call.
    if (!writeBmp(z.inst, file, page)) {
        state.SkipWithError("write failed");
        return;
    }
    std::vector<uint8_t> back(page.size());
    bench::timedRatio(state, page.size(), [&] {
        if (!readBmp(z.inst, file, back)) state.SkipWithError("read failed");
    });
    // Compared after the loop, so the check costs no measured time; it sees the rows of the last
    // read.
    if (back != page) state.SkipWithError("rows differ");
}

// Rounded up to whole bytes: 2550 pixels need 319 bytes, which leaves 2 unused bits per row.
constexpr int32_t kBilevelBytes = (kW + 7) / 8;
constexpr int32_t kBilevelStrip = 32768 / kBilevelBytes;

// Clears the bits past the width in each packed bilevel row.
void maskPadBits(std::vector<uint8_t>& rows) {
    // With 2 unused bits the shift gives 0x3FC, cut to 0xFC, which clears the two lowest bits of a
    // byte. A width divisible by 8 would give 0xFF and change nothing.
    const auto mask = static_cast<uint8_t>(0xFF << (8 * kBilevelBytes - kW));
    // Starts at the last byte of the first row and steps by whole rows, so the buffer must hold
    // rows of exactly kBilevelBytes.
    for (size_t i = kBilevelBytes - 1; i < rows.size(); i += kBilevelBytes) rows[i] &= mask;
}

// The bilevel page as packed rows, top row first, 1 = white (the library's
// page has white 0).
const std::vector<uint8_t>& bilevelRows() {
    static const std::vector<uint8_t> rows = [] {
        const pxmtest::RawPage& raw = pxmtest::bilevelPage();
        std::vector<uint8_t> p(static_cast<size_t>(kBilevelBytes) * kH);
        for (int32_t y = 0; y < kH; ++y) {
            const uint8_t* row = reinterpret_cast<const uint8_t*>(raw.origin()) +
                                 static_cast<size_t>(raw.bytesPerLine) * static_cast<size_t>(y);
            // Undoes the byte order within words as packedPage does, and inverts each byte to make
            // white 1.
            for (int32_t k = 0; k < kBilevelBytes; ++k)
                p[static_cast<size_t>(y) * kBilevelBytes + k] = static_cast<uint8_t>(~row[k ^ 3]);
        }
        // The inversion also flips the unused bits. Clearing them gives a fixed value, which the
        // byte comparison in tiffG4WriteRead depends on.
        maskPadBits(p);
        return p;
    }();
    return rows;
}

// A token over a stdio file, as the page module hands files to the module.
struct StdioFile {
    // Not closed by this struct; zfileG4 opens and closes it.
    FILE* f = nullptr;

    static int32_t read(void* s, void* buffer, int32_t n) {
        // With an element size of 1 the result is the number of bytes read, as Memory::read
        // returns it.
        return static_cast<int32_t>(
            std::fread(buffer, 1, static_cast<size_t>(n), static_cast<StdioFile*>(s)->f));
    }
    static int32_t write(void* s, const void* buffer, int32_t n) {
        return static_cast<int32_t>(
            std::fwrite(buffer, 1, static_cast<size_t>(n), static_cast<StdioFile*>(s)->f));
    }
    static int64_t seek(void* s, int64_t offset) {
        // Returns the new position or -1, the same convention as Memory::seek.
        return fseeko(static_cast<StdioFile*>(s)->f, offset, SEEK_SET) == 0 ? offset : -1;
    }
    static int64_t length(void* s) {
        FILE* f = static_cast<StdioFile*>(s)->f;
        // The length is found by going to the end, so the old position is noted first and restored
        // after. Otherwise the next read or write would continue at the end of the file.
        const off_t at = ftello(f);
        if (at < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
        const off_t end = ftello(f);
        return fseeko(f, at, SEEK_SET) == 0 ? end : -1;
    }
    ZF_TOKEN_S token() { return tokenOf(this); }
};

// The page through the module: written as TIFF G4 (the default for bilevel
// pages), read back, both in the page module's strips.
bool zfileG4(int32_t inst, const std::string& path, const std::vector<uint8_t>& rows,
             std::vector<uint8_t>& back) {
    // Opened for reading as well as writing, since the token offers both; an old file of that name
    // is emptied.
    StdioFile file{std::fopen(path.c_str(), "w+b")};
    if (!file.f) return false;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, n = 0, option = 0, quality = 0, format = 0;
    bool ok = ZF_CreateDocument(inst, &doc, ZF_FORMAT_TIFF, &token) == ZF_OK;
    ZF_IMAGEINFO_S rec{};
    rec.size = sizeof rec;
    rec.xDpi = rec.yDpi = static_cast<int32_t>(pxmtest::kPageDpi);
    rec.width = kW;
    rec.height = kH;
    rec.type = ZF_TYPE_BILEVEL;
    ok = ok && ZF_AddPageStart(inst, doc, 0) == ZF_OK &&
         ZF_AddImage(inst, doc, &rec, &n) == ZF_OK &&
         ZF_ImageWriteStart(inst, doc, n, 0, kBilevelBytes, &option, &quality) == ZF_OK;
    for (int32_t done = 0; ok && done < kH; done += kBilevelStrip) {
        const int32_t strip = std::min(kBilevelStrip, kH - done);
        ok = ZF_ImageWriteStrip(inst, doc, strip,
                                &rows[static_cast<size_t>(done) * kBilevelBytes]) == ZF_OK;
    }
    ok = ok && ZF_ImageWriteFinish(inst, doc) == ZF_OK && ZF_AddPageFinish(inst, doc) == ZF_OK;
    // The document is closed before the stdio file, because the module may still use the token
    // until then. fclose then flushes the buffered bytes, so that reopening the path finds the
    // complete file.
    ok = ZF_CloseDocument(inst, doc) == ZF_OK && ok;
    std::fclose(file.f);

    file.f = std::fopen(path.c_str(), "rb");
    if (!ok || !file.f) return false;
    token = file.token();
    ok = ZF_OpenDocumentRead(inst, &doc, &token, &format) == ZF_OK;
    // The flags are 0 where readBmp asks for bottom up, because bilevelRows has its top row first.
    ok = ok && ZF_SetPage(inst, doc, 1) == ZF_NO_ANNOTATIONS &&
         ZF_ImageReadStart(inst, doc, 1, 0, kBilevelBytes) == ZF_OK;
    for (int32_t done = 0; ok && done < kH; done += kBilevelStrip) {
        const int32_t strip = std::min(kBilevelStrip, kH - done);
        ok = ZF_ImageReadStrip(inst, doc, strip,
                               &back[static_cast<size_t>(done) * kBilevelBytes]) == ZF_OK;
    }
    ok = ok && ZF_ImageReadFinish(inst, doc) == ZF_OK;
    ok = ZF_CloseDocument(inst, doc) == ZF_OK && ok;
    std::fclose(file.f);
    return ok;
}

// The same page as libtiff's own user writes and reads it.
bool libtiffG4(const std::string& path, const std::vector<uint8_t>& fileRows,
               std::vector<uint8_t>& back) {
    // If writing fails, reading is skipped and back keeps its old content.
    return bench::libtiffWriteG4(path, fileRows) && bench::libtiffReadRows(path, back);
}

void tiffG4WriteRead(benchmark::State& state) {
    const std::vector<uint8_t>& rows = bilevelRows();
    std::vector<uint8_t> fileRows(rows.size());
    // libtiff gets the complement of the module's rows, so here white is 0. Both sides still carry
    // the same picture.
    for (size_t i = 0; i < rows.size(); ++i) fileRows[i] = static_cast<uint8_t>(~rows[i]);
    // The complement turned the cleared padding bits into ones, so they are cleared again for the
    // comparison below.
    maskPadBits(fileRows);
    std::vector<uint8_t> ours(rows.size()), theirs(rows.size());
    const std::string oursPath = bench::tempPath("zfile.tif"),
                      theirsPath = bench::tempPath("libtiff.tif");
    Zfile z;
    double oursSeconds = 0, theirsSeconds = 0;
    bool ok = true;
    int64_t turn = 0;
    for (auto _ : state) {
        // Both in each iteration, in turns, so that drift and caches fall alike.
        for (int k = 0; k < 2; ++k) {
            // On even turns the module runs first and libtiff second. On odd turns k == 0 fails
            // the test and libtiff goes first.
            if ((k == 0) == (turn % 2 == 0)) {
                const auto t0 = bench::Clock::now();
                ok = zfileG4(z.inst, oursPath, rows, ours) && ok;
                oursSeconds += bench::secondsSince(t0);
            } else {
                // Pausing keeps libtiff out of the time that the benchmark itself reports; its
                // share is taken with a separate clock.
                state.PauseTiming();
                const auto t0 = bench::Clock::now();
                ok = libtiffG4(theirsPath, fileRows, theirs) && ok;
                theirsSeconds += bench::secondsSince(t0);
                state.ResumeTiming();
            }
        }
        ++turn;
    }
    // Removed before the checks, so that the early returns leave no files behind.
    std::remove(oursPath.c_str());
    std::remove(theirsPath.c_str());
    if (!ok) {
        state.SkipWithError("write or read failed");
        return;
    }
    // Each result is compared with the rows its own side was given, as the two differ in polarity.
    // The buffers hold the last iteration.
    if (ours != rows || theirs != fileRows) {
        state.SkipWithError("rows differ");
        return;
    }
    bench::reportRatioTo(state, "libtiff", oursSeconds, theirsSeconds, rows.size());
}

// A layered page: the standard bilevel page, and a grey layer cut from the
// standard grey page with a mask cut from the bilevel page, as the page
// module writes them (rows top first, R rows per strip).
struct Picture {
    int32_t type = ZF_TYPE_BILEVEL;
    int32_t width = 0, height = 0, x = 0, y = 0;
    std::vector<uint8_t> rows;
    int32_t rowBytes() const { return type == ZF_TYPE_BILEVEL ? (width + 7) / 8 : width; }
    // A picture of up to 32768 bytes is a single strip. A larger one is cut into whole rows: 27
    // for the grey layer at 1200 bytes a row, 218 for its mask at 150. The lower limit of 1 keeps
    // the strip loops advancing when one row exceeds 32768 bytes.
    int32_t strip() const { return std::max(1, std::min(rowBytes() * height, 32768) / rowBytes()); }
};

// The cut must lie inside the page: it spans columns 600 to 1799 and rows 800 to 1699. The width
// is a multiple of 8 as well, so the mask's rows have no unused bits.
constexpr int32_t kLayerX = 600, kLayerY = 800, kLayerW = 1200, kLayerH = 900;

const std::vector<Picture>& layeredPage() {
    static const std::vector<Picture> pictures = [] {
        // The order matters to zwfLayered, which writes the pictures in this order and names the
        // grey layer as image 2 when it adds the mask.
        std::vector<Picture> p(3);
        p[0].width = kW, p[0].height = kH, p[0].rows = bilevelRows();
        Picture& grey = p[1];
        grey.type = ZF_TYPE_GREY8;
        grey.width = kLayerW, grey.height = kLayerH, grey.x = kLayerX, grey.y = kLayerY;
        grey.rows.resize(static_cast<size_t>(kLayerW) * kLayerH);
        const std::vector<uint8_t>& bottomFirst = packedPage();
        for (int32_t y = 0; y < kLayerH; ++y) {
            // packedPage starts with the bottom row, so the row wanted from the top is counted
            // back from the end.
            const uint8_t* row = &bottomFirst[static_cast<size_t>(kH - 1 - (kLayerY + y)) * kW];
            std::memcpy(&grey.rows[static_cast<size_t>(y) * kLayerW], row + kLayerX, kLayerW);
        }
        Picture& mask = p[2];
        mask.width = kLayerW, mask.height = kLayerH;
        const int32_t mb = mask.rowBytes();
        mask.rows.resize(static_cast<size_t>(mb) * kLayerH);
        // Byte-aligned cut: kLayerX is a multiple of 8.
        for (int32_t y = 0; y < kLayerH; ++y) {
            std::memcpy(&mask.rows[static_cast<size_t>(y) * mb],
                        &p[0].rows[static_cast<size_t>(kLayerY + y) * kBilevelBytes + kLayerX / 8],
                        static_cast<size_t>(mb));
        }
        return p;
    }();
    return pictures;
}

// The raw size of all three pictures, used for the ratios and to size the memory files.
size_t layeredBytes() {
    size_t n = 0;
    for (const Picture& p : layeredPage()) n += p.rows.size();
    return n;
}

// A base of 0 adds an ordinary image. A positive base is the number of the image that this one
// masks, and the write is then also started with the mask flag.
bool writePicture(int32_t inst, int32_t doc, const Picture& p, int32_t base, int32_t option) {
    ZF_IMAGEINFO_S rec{};
    rec.size = sizeof rec;
    rec.x = p.x, rec.y = p.y;
    rec.xDpi = rec.yDpi = static_cast<int32_t>(pxmtest::kPageDpi);
    rec.width = p.width, rec.height = p.height, rec.type = p.type;
    int32_t n = 0, quality = 0;
    bool ok = (base > 0 ? ZF_AddMaskImage(inst, doc, base, &rec, &n)
                        : ZF_AddImage(inst, doc, &rec, &n)) == ZF_OK &&
              ZF_ImageWriteStart(inst, doc, n, base > 0 ? ZF_STREAM_MASK : 0, p.rowBytes(), &option,
                                 &quality) == ZF_OK;
    for (int32_t done = 0; ok && done < p.height; done += p.strip()) {
        const int32_t rows = std::min(p.strip(), p.height - done);
        ok = ZF_ImageWriteStrip(inst, doc, rows,
                                &p.rows[static_cast<size_t>(done) * p.rowBytes()]) == ZF_OK;
    }
    // Finishing is attempted even after a failed strip, and its result is combined with ok.
    return ZF_ImageWriteFinish(inst, doc) == ZF_OK && ok;
}

bool readPicture(int32_t inst, int32_t doc, int32_t n, int32_t flags, const Picture& p,
                 std::vector<uint8_t>& back) {
    // After the first call the size already fits, so later iterations do not allocate here.
    back.resize(p.rows.size());
    bool ok = ZF_ImageReadStart(inst, doc, n, flags, p.rowBytes()) == ZF_OK;
    for (int32_t done = 0; ok && done < p.height; done += p.strip()) {
        const int32_t rows = std::min(p.strip(), p.height - done);
        ok = ZF_ImageReadStrip(inst, doc, rows, &back[static_cast<size_t>(done) * p.rowBytes()]) ==
             ZF_OK;
    }
    return ZF_ImageReadFinish(inst, doc) == ZF_OK && ok;
}

// The layered page as one page of a layered document (G4 and Deflate),
// written and read back.
bool zwfLayered(int32_t inst, Memory& file, std::vector<std::vector<uint8_t>>& back) {
    const std::vector<Picture>& p = layeredPage();
    file.size = file.pos = 0;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = 0;
    // The images are numbered from 1 in the order they are added, so base 2 ties the mask to the
    // grey layer.
    bool ok = ZF_CreateDocument(inst, &doc, ZF_FORMAT_ZWF, &token) == ZF_OK &&
              ZF_AddPageStart(inst, doc, 0) == ZF_OK &&
              writePicture(inst, doc, p[0], 0, ZF_OPTION_LOSSLESS) &&
              writePicture(inst, doc, p[1], 0, ZF_OPTION_LOSSLESS) &&
              writePicture(inst, doc, p[2], 2, ZF_OPTION_LOSSLESS) &&
              ZF_AddPageFinish(inst, doc) == ZF_OK;
    ok = ZF_CloseDocument(inst, doc) == ZF_OK && ok;
    token = file.token();
    ok = ok && ZF_OpenDocumentRead(inst, &doc, &token, &format) == ZF_OK;
    if (!ok) return false;
    // The mask is read back as image 3 and needs the same flag it was written with. Reading also
    // stops at the first failure.
    ok = ZF_SetPage(inst, doc, 1) == ZF_NO_ANNOTATIONS &&
         readPicture(inst, doc, 1, 0, p[0], back[0]) &&
         readPicture(inst, doc, 2, 0, p[1], back[1]) &&
         readPicture(inst, doc, 3, ZF_STREAM_MASK, p[2], back[2]);
    return ZF_CloseDocument(inst, doc) == ZF_OK && ok;
}

// The same three images as three one-page TIFFs (G4, Deflate, G4).
bool tiffSeparate(int32_t inst, std::vector<Memory>& files,
                  std::vector<std::vector<uint8_t>>& back) {
    const std::vector<Picture>& p = layeredPage();
    bool ok = true;
    // Each picture goes through a complete write and read of its own file before the next one
    // starts.
    for (size_t i = 0; ok && i < p.size(); ++i) {
        Memory& file = files[i];
        file.size = file.pos = 0;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        // The grey picture asks for Deflate by its own option here, while the layered document
        // uses the lossless option for all three.
        const int32_t option =
            p[i].type == ZF_TYPE_BILEVEL ? ZF_OPTION_LOSSLESS : ZF_OPTION_DEFLATE;
        // The mask is added as an ordinary image, since it has a file to itself; so each picture
        // is image 1 of page 1.
        ok = ZF_CreateDocument(inst, &doc, ZF_FORMAT_TIFF, &token) == ZF_OK &&
             ZF_AddPageStart(inst, doc, 0) == ZF_OK && writePicture(inst, doc, p[i], 0, option) &&
             ZF_AddPageFinish(inst, doc) == ZF_OK;
        ok = ZF_CloseDocument(inst, doc) == ZF_OK && ok;
        token = file.token();
        ok = ok && ZF_OpenDocumentRead(inst, &doc, &token, &format) == ZF_OK;
        if (!ok) return false;
        ok = ZF_SetPage(inst, doc, 1) == ZF_NO_ANNOTATIONS &&
             readPicture(inst, doc, 1, 0, p[i], back[i]);
        ok = ZF_CloseDocument(inst, doc) == ZF_OK && ok;
    }
    return ok;
}

void zwfLayeredWriteRead(benchmark::State& state) {
    const std::vector<Picture>& p = layeredPage();
    const size_t bytes = layeredBytes();
    Zfile z;
    // Twice the raw size and 1 MiB more, allocated once. Writes beyond that would be cut short and
    // make the run fail.
    Memory file(static_cast<int64_t>(bytes) * 2 + (1 << 20));
    // Growing the vector moves its elements, so tokens are made only after it is filled, inside
    // tiffSeparate.
    std::vector<Memory> files;
    for (const Picture& pic : p)
        files.emplace_back(static_cast<int64_t>(pic.rows.size()) * 2 + (1 << 20));
    std::vector<std::vector<uint8_t>> ours(3), theirs(3);
    double oursSeconds = 0, theirsSeconds = 0;
    bool ok = true;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            // Alternates which side goes first, in the same way as tiffG4WriteRead.
            if ((k == 0) == (turn % 2 == 0)) {
                const auto t0 = bench::Clock::now();
                ok = zwfLayered(z.inst, file, ours) && ok;
                oursSeconds += bench::secondsSince(t0);
            } else {
                state.PauseTiming();
                const auto t0 = bench::Clock::now();
                ok = tiffSeparate(z.inst, files, theirs) && ok;
                theirsSeconds += bench::secondsSince(t0);
                state.ResumeTiming();
            }
        }
        ++turn;
    }
    if (!ok) {
        state.SkipWithError("write or read failed");
        return;
    }
    for (size_t i = 0; i < p.size(); ++i) {
        // Both sides go through the module with the same rows, so one reference serves for both.
        if (ours[i] != p[i].rows || theirs[i] != p[i].rows) {
            state.SkipWithError("rows differ");
            return;
        }
    }
    bench::reportRatioTo(state, "tiff", oursSeconds, theirsSeconds, bytes);
}

// The same round trip as above without the TIFFs. The measured call covers writing and reading
// together, set against a single memcpy of the raw bytes.
void zwfLayeredMemcpy(benchmark::State& state) {
    const size_t bytes = layeredBytes();
    Zfile z;
    Memory file(static_cast<int64_t>(bytes) * 2 + (1 << 20));
    std::vector<std::vector<uint8_t>> back(3);
    bench::timedRatio(state, bytes, [&] {
        if (!zwfLayered(z.inst, file, back)) state.SkipWithError("write or read failed");
    });
}

// The macros register at static initialisation, and Name replaces the function's name in the
// results.
BENCHMARK(memcpyPage)->Name("memcpy/grey8-page")->Unit(benchmark::kMillisecond);
BENCHMARK(bmpWrite)->Name("zfile/bmp-write/grey8-page")->Unit(benchmark::kMillisecond);
BENCHMARK(bmpRead)->Name("zfile/bmp-read/grey8-page")->Unit(benchmark::kMillisecond);
BENCHMARK(tiffG4WriteRead)
    ->Name("zfile/tiff-g4-write+read/bilevel-page/vs-libtiff")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(zwfLayeredMemcpy)
    ->Name("zfile/zwf-write+read/layered-page")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(zwfLayeredWriteRead)
    ->Name("zfile/zwf-write+read/layered-page/vs-tiff")
    ->Unit(benchmark::kMillisecond);

}  // namespace
