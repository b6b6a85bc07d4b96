// Bitmap formats and pixel blocks, the stored bitmap record, row flips, the
// cached BITMAPINFO and capture from a GDI bitmap.
#include "render/raster/bitmap.h"

#include <afx/gdiobject.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/palette.h>
#include <win/print.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/exceptions.h"
#include "core/memblock.h"
#include "core/model/object.h"

namespace dsq {

namespace {

// The number of colours a depth can index: 1 bit gives 2, 8 bits give 256, and 24 bits have no
// table and give 0.
constexpr int32_t fullTable(int32_t bits) {
    return bits >= 0 && bits <= 8 ? 1 << bits : 0;
}

constexpr bool knownDepth(uint32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24;
}

}  // namespace

// ---- BitmapFormatI ----

BitmapFormatI::~BitmapFormatI() {
    FreeColorTable();
}

// The palette is released before the table that holds it is deleted, and the pointer is nulled so
// that a repeated call does nothing.
void BitmapFormatI::FreeColorTable() {
    if (colorTable == nullptr) return;
    colorTable->ReleasePalette();
    delete colorTable;
    colorTable = nullptr;
}

// Without a table every index is black.
RgbColor BitmapFormatI::TableColor(int32_t index) const {
    return colorTable != nullptr ? colorTable->GetColor(index) : RgbColor{0, 0, 0};
}

// Leaves the pixel block alone; AllocatePixels must follow before rows of the new size are used.
void BitmapFormatI::SetSize(int32_t w, int32_t h) {
    width = w;
    height = h;
    FormatChanged();
}

// A negative count asks for the full table, so depth 4 with -1 gives 16 colours. Depths above 8
// get 0 whatever the count. The old table is dropped, as it belonged to the former depth.
void BitmapFormatI::SetDepth(int32_t depth, int32_t count) {
    bits = depth;
    colours = depth <= 8 ? (count < 0 ? fullTable(depth) : count) : 0;
    FreeColorTable();
    FormatChanged();
}

// Takes ownership of the table and frees the present one first, so the table already held must not
// be passed in. Null keeps the depth and sets the colour count to 0.
void BitmapFormatI::SetColorTable(ColorTableC* table) {
    FreeColorTable();
    colorTable = table;
    if (table != nullptr) bits = table->bits;
    colours =
        table != nullptr && bits <= 8 ? (table->count < 0 ? fullTable(bits) : table->count) : 0;
    FormatChanged();
}

// Reads the header into locals and checks it before any of it reaches the fields, so a rejected
// header leaves an empty 0 by 0 format and not a half-filled one.
void BitmapFormatI::Read(InputStreamI& s) {
    uint32_t w = 0, h = 0;
    uint16_t count = 0, depth = 0, flags = 0;
    ReadU32(s, w);
    ReadU32(s, h);
    ReadU16(s, count);
    ReadU16(s, depth);
    ReadU16(s, flags);
    FreeColorTable();
    // The count is stored unsigned but meant as signed: 0xFFFF is -1, which at depth 8 stands for
    // all 256 entries.
    const int32_t asRead = static_cast<int16_t>(count);
    const int32_t full = fullTable(depth);
    const int32_t n = depth <= 8 ? (asRead < 0 ? full : asRead) : 0;
    const bool standard = (flags & kBitmapStandardTable) != 0;
    // What the bitmap can hold: a known depth, pixels within the cap, a
    // table of 1 to 1 << bits entries up to 8 bits, and a standard table
    // only whole and of a depth that has one.
    const bool valid = knownDepth(depth) && FitsSizeCap(w, h, depth) &&
                       (depth > 8 || (n >= 1 && n <= full)) &&
                       (!standard || ((depth == 1 || depth == 4 || depth == 8) && n == full));
    if (!valid) {
        width = height = bits = colours = 0;
        FormatChanged();
        ThrowInvalidFile();
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    bits = depth;
    bottomUp = flags & kBitmapBottomUp;
    colours = n;
    FormatChanged();
    if (n == 0) return;
    if (standard) {
        // The stream holds no entries for a standard table; the depth alone is enough to build it.
        colorTable = new ColorTableC(static_cast<int32_t>(depth));
    } else {
        colorTable = new ColorTableC(depth, nullptr, asRead);
        ReadBytes(s, colorTable->entries, static_cast<uint32_t>(n) * sizeof(RgbColor));
    }
}

void BitmapFormatI::Write(OutputStreamI& s) {
    // A table of any kind but Own is sent as a flag without entries, which Read rebuilds from the
    // depth.
    const bool standard =
        colours > 0 && colorTable != nullptr && colorTable->kind != ColorTableKind::Own;
    WriteU32(s, static_cast<uint32_t>(width));
    WriteU32(s, static_cast<uint32_t>(height));
    WriteU16(s, static_cast<uint16_t>(colours));
    WriteU16(s, static_cast<uint16_t>(bits));
    WriteU16(s, static_cast<uint16_t>((bottomUp ? kBitmapBottomUp : 0) |
                                      (standard ? kBitmapStandardTable : 0)));
    if (standard || colours <= 0) return;
    if (colorTable != nullptr && colorTable->count >= colours) {
        WriteBytes(s, colorTable->entries, static_cast<uint32_t>(colours) * sizeof(RgbColor));
        return;
    }
    // Reached when the table is missing or shorter than the colour count. Going through TableColor
    // keeps the number of entries equal to the count in the header, which Read relies on.
    for (int32_t i = 0; i < colours; ++i) {
        const RgbColor c = TableColor(i);
        WriteBytes(s, &c, sizeof c);
    }
}

// ---- BitmapBufferI ----

BitmapBufferI::~BitmapBufferI() {
    FreePixels();
}

void BitmapBufferI::FreePixels() {
    FreeZeroedBlock(pixels);
    pixels = nullptr;
}

// Takes ownership; the block must come from the zeroed-block allocator, since FreePixels returns
// it there.
void BitmapBufferI::ReplacePixels(uint8_t* block) {
    FreePixels();
    pixels = block;
}

// Sizes the block for the present format, reusing the old one if there is one. Null has two
// meanings for the old pixels: a size over the cap frees them, while a failed allocation leaves
// the member unchanged.
uint8_t* BitmapBufferI::AllocatePixels() {
    if (!FitsSizeCap(width, height, bits)) {
        FreePixels();
        return nullptr;
    }
    const auto size = static_cast<uint32_t>(Stride() * static_cast<uint64_t>(height));
    try {
        pixels = static_cast<uint8_t*>(pixels != nullptr ? ReallocZeroedBlock(pixels, size)
                                                         : AllocZeroedBlock(size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return pixels;
}

void BitmapBufferI::Read(InputStreamI& s) {
    // A fresh block: pixels that do not come stay zero.
    FreePixels();
    // Whatever fails in here, the bitmap ends up empty, without pixels or table, and the exception
    // goes on to the caller.
    try {
        uint32_t marker = 0;
        ReadU32(s, marker);
        BitmapFormatI::Read(s);
        // Turns the null result into an exception so that it takes the same clean-up path.
        if (AllocatePixels() == nullptr) throw std::bad_alloc();
        s.ReadLarge(pixels, static_cast<uint32_t>(Stride() * static_cast<uint64_t>(height)));
        ReadU32(s, marker);
    } catch (...) {
        FreePixels();
        FreeColorTable();
        width = height = bits = colours = 0;
        FormatChanged();
        throw;
    }
}

void BitmapBufferI::Write(OutputStreamI& s) {
    // The hook runs before the first byte goes out, giving a derived class the chance to supply
    // pixels.
    PreparePixels();
    WriteU32(s, kBitmapStartMarker);
    BitmapFormatI::Write(s);
    // A negative height counts as 0 rows, and the size is held to the cap.
    const uint64_t size =
        std::min(Stride() * static_cast<uint64_t>(std::max(height, 0)), kMaxPixelBytes);
    if (pixels != nullptr) {
        s.WriteLarge(pixels, static_cast<uint32_t>(size));
    } else {
        // Missing pixels are written as zeros so that the record keeps its full length. A size of
        // 10000 goes out as 4096, 4096 and 1808 bytes.
        static constexpr uint8_t kZeros[4096] = {};
        for (uint64_t left = size; left != 0;) {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(left, sizeof kZeros));
            s.Write(kZeros, n);
            left -= n;
        }
    }
    WriteU32(s, kBitmapEndMarker);
}

// Swaps rows from the outside inwards: with 5 rows, 0 and 4, then 1 and 3, and row 2 stays. The
// swap goes by 32-bit words, so the stride must be a multiple of 4. The flag changes even when
// there are no pixels to move.
void BitmapBufferI::FlipRows() {
    if (pixels != nullptr && height >= 2) {
        const size_t words = Stride() / 4;
        auto* top = reinterpret_cast<uint32_t*>(pixels);
        auto* bottom = top + words * static_cast<size_t>(height - 1);
        for (; top < bottom; top += words, bottom -= words)
            std::swap_ranges(top, top + words, bottom);
    }
    bottomUp = !bottomUp;
}

// ---- BitmapC ----

BitmapC::BitmapC(const BitmapBufferI& other) {
    // Copies the table and the pixels into blocks of its own. The cached header is not taken over;
    // GetBitmapInfo builds a new one when asked.
    width = other.width;
    height = other.height;
    bits = other.bits;
    colours = other.colours;
    bottomUp = other.bottomUp;
    if (other.colorTable != nullptr) colorTable = new ColorTableC(*other.colorTable);
    if (AllocatePixels() != nullptr && other.pixels != nullptr)
        std::memcpy(pixels, other.pixels, Stride() * static_cast<uint64_t>(height));
}

BitmapC::BitmapC(win::HBITMAP handle) {
    using namespace win;
    // Zeroed first, so a failed GetObject gives a size of 0 by 0.
    BITMAP bm{};
    GetObject(handle, sizeof bm, &bm);
    SetSize(bm.bmWidth, bm.bmHeight);
    const int n = bm.bmPlanes * bm.bmBitsPixel;
    // Rounds up to a depth the class stores: 16 or 32 bits become 24, and 5 to 8 bits become 8.
    const int32_t depth = n < 1 ? 1 : n <= 4 ? 4 : n <= 8 ? 8 : 24;
    if (depth <= 8)
        SetColorTable(new ColorTableC(depth));
    else
        SetDepth(24, -1);
    if (AllocatePixels() == nullptr) {
        ReleaseBitmapInfo();
        return;
    }
    // Through the display, which maps the bitmap's colours to the table.
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    // The palette has to be selected and realised before GetDIBits, which uses the device
    // context's palette to translate colours.
    if (colorTable != nullptr) {
        if (afx::Palette* palette = colorTable->GetPalette()) {
            SelectPalette(dc, palette->handle(), FALSE);
            RealizePalette(dc);
        }
    }
    // A result of 0 means no rows were copied; the pixels and header are dropped, while size and
    // depth stay set.
    if (GetDIBits(dc, handle, 0, static_cast<UINT>(height), pixels, GetBitmapInfo(),
                  DIB_RGB_COLORS) == 0) {
        ReleaseBitmapInfo();
        FreePixels();
    }
    if (dc) DeleteDC(dc);
}

BitmapC::~BitmapC() {
    ReleaseBitmapInfo();
}

// The cached header repeats the size, depth and colours, so any change to them makes it stale.
void BitmapC::FormatChanged() {
    ReleaseBitmapInfo();
}

void BitmapC::PreparePixels() {}

// Builds the header once and keeps it. The bitmap owns the block, and the pointer is good only
// until the next format change or release.
win::BITMAPINFO* BitmapC::GetBitmapInfo() {
    if (bitmapInfo != nullptr) return bitmapInfo;
    const int32_t n = std::max(colours, 0);
    // The header is followed by 4 bytes per colour: 256 colours take 40 + 1024 = 1064 bytes.
    const auto size = static_cast<uint32_t>(sizeof(win::BITMAPINFOHEADER) + 4 * uint64_t(n));
    auto* block = static_cast<uint8_t*>(AllocBlock(size));
    const win::BITMAPINFOHEADER h{
        sizeof(win::BITMAPINFOHEADER),
        width,
        height,
        1,
        static_cast<win::WORD>(bits),
        win::BI_RGB,
        static_cast<win::DWORD>(Stride() * static_cast<uint64_t>(std::max(height, 0))),
        0,
        0,
        static_cast<win::DWORD>(n),
        static_cast<win::DWORD>(n),
    };
    std::memcpy(block, &h, sizeof h);
    for (int32_t i = 0; i < n; ++i) {
        const RgbColor c = TableColor(i);
        // GDI's table entries run blue, green, red, reserved, so the colours are reordered here.
        const win::RGBQUAD q{c.blue, c.green, c.red, 0};
        std::memcpy(block + sizeof h + 4 * size_t(i), &q, sizeof q);
    }
    bitmapInfo = reinterpret_cast<win::BITMAPINFO*>(block);
    return bitmapInfo;
}

void BitmapC::ReleaseBitmapInfo() {
    FreeBlock(bitmapInfo);
    bitmapInfo = nullptr;
}

}  // namespace dsq
