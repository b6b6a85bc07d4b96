// Stored bitmap records read from hostile bytes. A record ends normally or
// with the invalid-file failure; every accepted record is described, flipped,
// dithered to 8 and 1 bits and turned by 30 degrees. To keep executions
// fast (the coverage hooks cost most in the pixel loops), records that
// declare a block of more than 2^16 bytes, but not more than the size cap,
// are skipped (the reader would only allocate more), and records wider and
// higher together than 128 pixels (a turned image covers about the square
// of that) are only read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/exceptions.h"
#include "core/fixed.h"
#include "core/geometry.h"
#include "core/streams.h"
#include "render/raster/bitmap.h"

using namespace dsq;

namespace {

// The block size that the record's head declares (0 for a short head).
uint64_t DeclaredBytes(const uint8_t* data, size_t size) {
    if (size < 18) return 0;
    uint32_t w, h;
    uint16_t bits;
    std::memcpy(&w, data + 4, 4);
    std::memcpy(&h, data + 8, 4);
    std::memcpy(&bits, data + 14, 2);
    return RowStride(w, bits) * uint64_t(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const uint64_t declared = DeclaredBytes(data, size);
    if (declared > (1u << 16) && declared <= kMaxPixelBytes) return 0;
    BitmapC bitmap;
    MemoryInputStreamC in(data, uint32_t(size));
    try {
        bitmap.Read(in);
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::invalidFile) std::abort();
        if (bitmap.pixels != nullptr || bitmap.colorTable != nullptr) std::abort();
        return 0;
    }
    const uint64_t bytes = bitmap.Stride() * uint64_t(bitmap.height);
    if (bitmap.pixels == nullptr || bytes > kMaxPixelBytes) std::abort();
    if (int64_t(bitmap.width) + bitmap.height > 128) return 0;
    win::BITMAPINFO* info = bitmap.GetBitmapInfo();
    if (info->bmiHeader.biSizeImage != bytes) std::abort();
    bitmap.FlipRows();
    BitmapC copy(bitmap);
    copy.ConvertToDepth(8);
    copy.GetBitmapInfo();
    copy.ConvertToDepth(1);
    copy.GetBitmapInfo();
    bitmap.Transform(TransformC(Fixed(30 * kFixedOne)));
    bitmap.GetBitmapInfo();
    return 0;
}
