// Scan-line streams of the image module under any image size, type, flags,
// bytes per line, plane selector and line count: every call answers one of
// its codes and stays inside the image and inside the caller's lines (the
// buffers hold exactly the lines asked for, so a stray access is caught),
// and lines put and got back with the same flags keep every pixel.
#include <zimage/zimage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more(size_t n) const { return at + n <= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    // count lines of bytesPerLine bytes, filled from the input over and over.
    std::vector<uint8_t> lines(uint32_t count, uint32_t bytesPerLine) const {
        std::vector<uint8_t> out(size_t{count} * bytesPerLine);
        for (size_t i = 0; i < out.size(); ++i) out[i] = size ? data[(i * 7 + 3) % size] : 0x5A;
        return out;
    }
};

struct Layout {
    uint32_t width, height, planes;
    size_t lineBits, padded;
    bool swap;
};

// The line with its words' bytes back in order, reduced to its pixels.
std::vector<uint8_t> pixelsOf(const uint8_t* line, const Layout& l) {
    std::vector<uint8_t> out(line, line + l.padded);
    if (l.swap)
        for (size_t k = 0; k < out.size(); k += 4) std::reverse(out.begin() + k, out.begin() + k + 4);
    out.resize((l.lineBits + 7) / 8);
    if (l.lineBits % 8) out.back() &= static_cast<uint8_t>(0xFF00u >> (l.lineBits % 8));
    return out;
}

ZI_Handle instance() {
    static ZI_Handle h = [] {
        ZI_Handle made = 0;
        check(ZI_InitInstance(0, nullptr, &made) == ZI_OK);
        return made;
    }();
    return h;
}

bool answered(ZI_Result r, std::initializer_list<ZI_Result> allowed) {
    return std::find(allowed.begin(), allowed.end(), r) != allowed.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const ZI_ImageType type = in.byte() % 6;
    const ZI_StreamFlags flags = in.byte() % 32;
    const uint32_t width = 1 + in.word() % 300;
    const uint32_t height = 1 + in.byte() % 32;
    const int slack = static_cast<int8_t>(in.byte()) % 16;

    const bool colour = type == ZI_TYPE_RGB24;
    const bool planar = colour && (flags & ZI_STREAM_PLANAR);
    static constexpr uint32_t kBits[] = {1, 4, 8, 4, 8, 24};
    const uint32_t bits = planar ? 8 : kBits[type];
    Layout l{width, height, planar ? 3u : 1u, size_t{width} * bits, 0,
             (flags & ZI_STREAM_SWAP_BYTES) != 0};
    l.padded = (l.lineBits + 31) / 32 * 4;
    const uint32_t bpl = static_cast<uint32_t>(std::max<int64_t>(0, int64_t(l.padded) + slack));

    ZI_Handle image = 0;
    check(ZI_CreateImage(instance(), width, height, 300, 300, type, &image) == ZI_OK);
    ZI_Handle put = 0, get = 0;
    const ZI_Result started = ZI_PutStart(instance(), image, flags, bpl, 0, 0, &put);
    if (bpl < l.padded) {
        check(started == ZI_ERR_BAD_ARGUMENT && put == 0);
        check(ZI_GetStart(instance(), image, flags, bpl, 0, nullptr, &get) == ZI_ERR_BAD_ARGUMENT);
        check(ZI_DestroyImage(instance(), image) == ZI_OK);
        return 0;
    }
    check(started == ZI_OK);

    // Any sequence of transfers: each answers 0, -999 (bad selector, lines
    // beyond the image) or -993 (the other direction).
    while (in.more(3)) {
        const uint8_t op = in.byte() % 4;
        const uint32_t selector = in.byte() % 5;
        const uint32_t count = in.byte() % (height + 3);
        std::vector<uint8_t> lines = in.lines(count, bpl);
        void* buffer = count ? lines.data() : nullptr;
        if (op == 0 && put) {
            check(answered(ZI_Put(put, buffer, selector, count), {ZI_OK, ZI_ERR_BAD_ARGUMENT}));
        } else if (op == 1 && put) {
            check(ZI_Get(put, buffer, selector, count) == ZI_ERR_NOT_SUPPORTED);
        } else if (op == 2 && put) {
            check(ZI_PutFinish(put) == ZI_OK);
            put = 0;
            check(ZI_GetStart(instance(), image, flags, bpl, 0, nullptr, &get) == ZI_OK);
        } else if (get) {
            check(answered(ZI_Get(get, buffer, selector, count), {ZI_OK, ZI_ERR_BAD_ARGUMENT}));
        }
    }
    if (put) check(ZI_PutFinish(put) == ZI_OK);
    if (get) check(ZI_GetFinish(get) == ZI_OK);

    // A whole image put and got back with the same flags keeps its pixels.
    const std::vector<uint8_t> sent = in.lines(height, bpl);
    check(ZI_PutStart(instance(), image, flags, bpl, 0, 0, &put) == ZI_OK);
    for (uint32_t p = 1; p <= l.planes; ++p) check(ZI_Put(put, sent.data(), p, height) == ZI_OK);
    check(ZI_PutFinish(put) == ZI_OK);
    check(ZI_GetStart(instance(), image, flags, bpl, 0, nullptr, &get) == ZI_OK);
    for (uint32_t p = 1; p <= l.planes; ++p) {
        std::vector<uint8_t> back(size_t{height} * bpl);
        check(ZI_Get(get, back.data(), p, height) == ZI_OK);
        for (uint32_t y = 0; y < height; ++y)
            check(pixelsOf(&back[size_t{y} * bpl], l) == pixelsOf(&sent[size_t{y} * bpl], l));
    }
    check(ZI_GetFinish(get) == ZI_OK);
    check(ZI_DestroyImage(instance(), image) == ZI_OK);
    return 0;
}
