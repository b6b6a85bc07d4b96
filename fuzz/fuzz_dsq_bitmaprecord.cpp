// Stored bitmap records read from hostile bytes. A record ends normally or
// with the invalid-file failure; every accepted record is described, flipped,
// dithered to 8 and 1 bits and turned by 30 degrees. Records of more than
// 2^20 bytes or pixels are only read, to keep executions fast.
#include <cstdint>
#include <cstdlib>

#include "core/exceptions.h"
#include "core/fixed.h"
#include "core/geometry.h"
#include "core/streams.h"
#include "render/raster/bitmap.h"

using namespace dsq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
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
    if (bytes > (1u << 20) || uint64_t(bitmap.width) * uint64_t(bitmap.height) > (1u << 20))
        return 0;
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
