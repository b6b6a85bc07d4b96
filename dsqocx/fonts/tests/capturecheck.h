// Helpers of the capture tests: a private configuration of chosen DejaVu
// files, and a recording of a DC's font into a memory block.
#ifndef DSQ_FONTS_TESTS_CAPTURECHECK_H
#define DSQ_FONTS_TESTS_CAPTURECHECK_H

#include <fontconfig/fontconfig.h>
#include <win/memory.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fonts/fontlib/recorder/fontrecorder.h"
#include "fonttest.h"

namespace dsqtest {

// The DejaVu fonts narrowed to the files given.
class DejaVuOnly {
  public:
    explicit DejaVuOnly(const std::set<std::string>& keep)
        : fonts_(qvtest::PrivateFontConfig::DejaVu) {
        fonttest::needGuiApplication();
        std::error_code ec;
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(fonts_.folder() + "/fonts", ec))
            if (!keep.count(e.path().filename().string())) fs::remove(e.path(), ec);
        FcInitReinitialize();
    }
    bool ok() const { return fonts_.ok(); }

  private:
    qvtest::PrivateFontConfig fonts_;
};

struct Recorded {
    int32_t code = -1;
    std::vector<uint8_t> bytes;
};

// Records the DC's font into a memory block (output mode 1).
inline Recorded recordMemory(win::HDC dc, uint32_t options = 0, const void* chars = nullptr,
                             uint32_t count = 0, int32_t kind = 1) {
    Recorded out;
    dsq::FontRecorderHandle h = dsq::FontRecorderOpen();
    if (!h) return out;
    win::HGLOBAL block{};
    uint32_t size = 0;
    out.code = dsq::FontRecorderRecordFont(
        h, dc, nullptr, options, 1, reinterpret_cast<uintptr_t>(&block),
        reinterpret_cast<uintptr_t>(&size), chars, count, kind, nullptr);
    if (out.code == 0 && block) {
        auto* p = static_cast<const uint8_t*>(win::GlobalLock(block));
        out.bytes.assign(p, p + size);
        win::GlobalUnlock(block);
        win::GlobalFree(block);
    }
    dsq::FontRecorderClose(h);
    return out;
}

}  // namespace dsqtest

#endif
