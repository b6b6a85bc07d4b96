// Autoscan sessions of the image module under any parameter block (small
// pages), line format and line count, with lines from the input: one or
// two passes, the area the first pass reports scanned in the second, the
// result list taken and its images ended. Every call answers a result
// code, a list stays inside the size reported, and ending the session and
// the images leaves the instance as it was.
#include <zimage/ziautoscan.h>
#include <zimage/zimage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    // count lines of bytesPerLine bytes, filled from the input over and over.
    std::vector<uint8_t> lines(uint32_t count, uint32_t bytesPerLine) const {
        std::vector<uint8_t> out(size_t{count} * bytesPerLine);
        for (size_t i = 0; i < out.size(); ++i) out[i] = size ? data[(i * 7 + 3) % size] : 0x5A;
        return out;
    }
};

ZI_Handle instance() {
    static ZI_Handle h = [] {
        ZI_Handle made = 0;
        check(ZI_InitInstance(0, nullptr, &made) == ZI_OK);
        return made;
    }();
    return h;
}

bool isResult(ZI_Result r) {
    return r == ZI_OK || r == 1 || ZI_Failed(r);
}

uint32_t bytesPerLine(ZI_ImageType type, uint32_t width, ZI_StreamFlags flags) {
    const uint32_t bits = type == ZI_TYPE_BILEVEL ? 1 : type == ZI_TYPE_GREY4 ? 4 : 8;
    const uint32_t bytes = type == ZI_TYPE_RGB24 && !(flags & ZI_STREAM_PLANAR)
                               ? 3 * width
                               : (width * bits + 7) / 8;
    return (bytes + 3) / 4 * 4;
}

// One pass of height lines of the type, linesPerPut at a time.
void pass(ZI_Handle session, Input& in, ZI_ImageType type, uint32_t width, uint32_t height) {
    const auto flags = static_cast<ZI_StreamFlags>(in.byte() & 0x17);
    const uint32_t bpl = bytesPerLine(type, width, flags) + 4 * (in.byte() % 2);
    const uint32_t step = 1 + in.byte() % 90;
    check(isResult(ZI_TaskPutStart(session, flags, bpl, 0, 0)));
    const std::vector<uint8_t> lines = in.lines(step, bpl);
    for (uint32_t y = 0; y < height; y += step)
        check(isResult(ZI_Put(session, lines.data(), 0, std::min(step, height - y))));
    check(isResult(ZI_TaskPutFinish(session)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    static constexpr uint32_t kDpi[] = {75, 100, 150, 200, 300};
    static constexpr ZI_ImageType kTypes[] = {ZI_TYPE_BILEVEL, ZI_TYPE_GREY4, ZI_TYPE_GREY8,
                                              ZI_TYPE_RGB24, ZI_TYPE_PALETTE8};
    ZI_AutoscanParams p{};
    p.size = 60;
    p.width = 16 + in.word() % 320;
    p.height = 16 + in.word() % 400;
    p.xDpi = kDpi[in.byte() % 5];
    p.yDpi = in.byte() % 4 ? p.xDpi : kDpi[in.byte() % 5];
    p.type = kTypes[in.byte() % 5];
    const bool twoPass = in.byte() % 2;
    p.secondXDpi = twoPass ? kDpi[in.byte() % 5] : 0;
    p.secondYDpi = p.secondXDpi;
    p.secondType = kTypes[in.byte() % 5];
    p.mode = in.byte() % 4;
    p.textXDpi = p.textYDpi = kDpi[in.byte() % 5];
    p.pictureXDpi = p.pictureYDpi = kDpi[in.byte() % 5];
    p.options = in.word() & 0x1FF;

    ZI_Handle session = 0;
    const ZI_Result started = ZI_AutoscanStart(instance(), &p, 0, &session);
    check(isResult(started));
    if (!session) return 0;
    pass(session, in, p.type, p.width, p.height);
    ZI_Rect area{};
    check(isResult(ZI_AutoscanPassComplete(session, &area)));
    if (twoPass && area.width && area.height && area.width <= 4096 && area.height <= 4096) {
        pass(session, in, p.secondType, area.width, area.height);
        check(isResult(ZI_AutoscanPassComplete(session, &area)));
    }
    uint32_t listSize = 0;
    if (ZI_GetResultBufSize(session, &listSize) == ZI_OK) {
        check(listSize >= 20 && (listSize - 20) % 12 == 0);
        std::vector<uint8_t> list(listSize, 0xEE);
        if (ZI_GetResultBuf(session, list.data()) == ZI_OK) {
            uint32_t count = 0;
            std::memcpy(&count, list.data(), 4);
            check(8 + size_t{count} * 12 <= listSize);
            for (uint32_t i = 0; i < count; ++i) {
                ZI_Handle image = 0;
                std::memcpy(&image, list.data() + 16 + 12 * i, 4);
                check(ZI_DestroyImage(instance(), image) == ZI_OK);
            }
        }
    }
    check(ZI_AutoscanFinish(session) == ZI_OK);
    return 0;
}
