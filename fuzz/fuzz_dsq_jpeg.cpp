// JPEG image data read from hostile bytes through ReadJpeg, the library's
// messages answered by a script. A read ends with true, false, or the
// memory exception. Inputs whose frame headers declare more than 2^22
// pixels are skipped, to keep executions fast (the size cap has its tests).
#include <win/ui_script.h>

#include <cstdint>
#include <cstdlib>

#include "core/exceptions.h"
#include "core/streams.h"
#include "render/raster/bitmap.h"
#include "render/raster/jpegglue.h"

using namespace dsq;

namespace {

class SilentBoxes : public win::UiScript {
  public:
    win::MessageBoxAction messageBoxAction(const win::MessageBoxRequest&) override { return {}; }
    void messageBoxAnswered(const win::MessageBoxRequest&, int) override {}
    win::UINT menuChoice(const win::MenuRequest&) override { return 0; }
    void menuAnswered(const win::MenuRequest&, win::UINT) override {}
    void beep(win::UINT) override {}
};

// Whether any byte pattern of a frame header (FF C0 to FF CF but for C4, C8
// and CC) declares a large image.
bool DeclaresLargeFrame(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || (data[i + 1] & 0xF0) != 0xC0) continue;
        const uint8_t m = data[i + 1];
        if (m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
        const uint64_t h = uint64_t(data[i + 5]) << 8 | data[i + 6];
        const uint64_t w = uint64_t(data[i + 7]) << 8 | data[i + 8];
        if (w * h > (1u << 22)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentBoxes boxes;
    static bool installed = (win::SetUiScript(&boxes), true);
    (void)installed;
    if (size > (1u << 20) || DeclaresLargeFrame(data, size)) return 0;
    BitmapC bitmap;
    MemoryInputStreamC in(data, uint32_t(size));
    try {
        const bool complete = ReadJpeg(in, bitmap);
        if (complete && (bitmap.pixels == nullptr || bitmap.bits != 24)) std::abort();
    } catch (const CMemoryException&) {
    }
    return 0;
}
