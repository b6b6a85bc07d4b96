// Packed DIBs in global memory: the one way DIBs are made for handing out,
// and the checked way of reading one that was handed in.
#include <win/error.h>
#include <win/memory.h>

#include <cstring>

#include "dibrows.h"

namespace win {

namespace {

// The byte totals are 64-bit so that they can be checked before being narrowed to SIZE_T or DWORD.
struct Sizes {
    DWORD entries;
    DWORD entryBytes;
    uint64_t image;
    uint64_t total;
};

// Both the size query and the allocation go through these checks, so they agree on every format.
// The contents of s count only when the result is true.
bool sizesOf(const PackedDibFormat& f, Sizes* s) {
    const bool core = f.headerSize == sizeof(BITMAPCOREHEADER);
    if (!core && f.headerSize != sizeof(BITMAPINFOHEADER)) return false;
    if (f.bitCount != 1 && f.bitCount != 4 && f.bitCount != 8 && f.bitCount != 24) return false;
    // A negative height marks top-down rows. INT32_MIN is refused because it has no positive
    // 32-bit counterpart.
    if (f.width <= 0 || f.height == 0 || f.height == INT32_MIN) return false;
    // A core header keeps its dimensions in unsigned 16-bit fields and can't express top-down
    // rows.
    if (core && (f.height < 0 || f.width > 0xFFFF || f.height > 0xFFFF)) return false;
    const DWORD standard = f.bitCount <= 8 ? 1u << f.bitCount : 0;
    // All bits set asks for the standard table: 16 entries at 4 bits, none at 24. Info headers may
    // have fewer, and 24-bit ones up to 256.
    s->entries = f.colorEntries == ~0u ? standard : f.colorEntries;
    // A core header has no count: its table is the standard one.
    if (core ? s->entries != standard : s->entries > (f.bitCount <= 8 ? standard : 256u))
        return false;
    s->entryBytes = core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
    const uint64_t rows = uint64_t(f.height < 0 ? -int64_t(f.height) : f.height);
    s->image = uint64_t(DibRowBytes(f.width, f.bitCount)) * rows;
    s->total = f.headerSize + uint64_t(s->entries) * s->entryBytes + s->image + f.spareBytes;
    // The limit on the image also lets its size fit the DWORD in biSizeImage.
    return s->image <= (uint64_t(1) << 31) && s->total <= SIZE_MAX;
}

}  // namespace

SIZE_T PackedDibSize(const PackedDibFormat& format) noexcept {
    Sizes s;
    if (!sizesOf(format, &s)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return SIZE_T(s.total);
}

HGLOBAL CreatePackedDib(const PackedDibFormat& f) noexcept {
    Sizes s;
    if (!sizesOf(f, &s)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // GHND zeroes the block and only the header is written below, so colours, pixels and spare
    // bytes start as zero for the caller to fill.
    HGLOBAL mem = GlobalAlloc(GHND, SIZE_T(s.total));
    if (!mem) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(mem));
    if (f.headerSize == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER h{sizeof h, WORD(f.width), WORD(f.height), 1, f.bitCount};
        std::memcpy(p, &h, sizeof h);
    } else {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = f.width;
        h.biHeight = f.height;
        h.biPlanes = 1;
        h.biBitCount = f.bitCount;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(s.image);
        h.biXPelsPerMeter = f.xPelsPerMeter;
        h.biYPelsPerMeter = f.yPelsPerMeter;
        h.biClrUsed = s.entries;
        std::memcpy(p, &h, sizeof h);
    }
    GlobalUnlock(mem);
    return mem;
}

// On success the memory stays locked, because info and bits point into it; the caller unlocks it
// when done. On failure no lock is left behind and dib is not written.
BOOL LockPackedDib(HGLOBAL mem, UINT colorUse, PackedDib* dib) noexcept {
    if (dib == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SIZE_T size = GlobalSize(mem);
    auto* p = static_cast<uint8_t*>(GlobalLock(mem));
    if (p == nullptr) return FALSE;
    DibLayout l;
    // The image is compared with the space left after bitsOffset, so no sum of two sizes can
    // overflow.
    if (!GetDibLayout(p, size, colorUse, &l) || l.imageBytes > size - l.bitsOffset) {
        GlobalUnlock(mem);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dib->info = reinterpret_cast<BITMAPINFO*>(p);
    dib->bits = p + l.bitsOffset;
    dib->layout = l;
    return TRUE;
}

}  // namespace win
