// Scan-line streams of the image module under any image size, type, flags,
// bytes per line, plane selector and line count: every call answers one of
// its codes and stays inside the image and inside the caller's lines (the
// buffers hold exactly the lines asked for, so a stray access is caught),
// and lines put and got back with the same flags keep every pixel. Inputs
// whose first byte has its top bit set drive a converting get stream
// instead: any descriptor (display, sub-rectangle, target type, options,
// tone map), band lines and requests; a descriptor that asks for nothing
// gives the plain stream's lines.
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

// Bytes of a line of width pixels of the type, padded to words.
uint32_t paddedLine(ZI_ImageType type, uint32_t width, ZI_StreamFlags flags) {
    static constexpr uint32_t kBits[] = {1, 4, 8, 4, 8, 24};
    const uint32_t bits = type == ZI_TYPE_RGB24 && (flags & ZI_STREAM_PLANAR) ? 8 : kBits[type];
    return (width * bits + 31) / 32 * 4;
}

int convertingStream(Input& in) {
    const ZI_ImageType type = in.byte() % 6;
    const uint32_t width = 1 + in.byte() % 64, height = 1 + in.byte() % 40;
    ZI_Handle image = 0;
    check(ZI_CreateImage(instance(), width, height, 300, 300, type, &image) == ZI_OK);
    // Pixels from the input through a put stream.
    const uint32_t putLine = paddedLine(type, width, 0);
    const std::vector<uint8_t> pixels = in.lines(height, putLine);
    ZI_Handle put = 0;
    check(ZI_PutStart(instance(), image, 0, putLine, 0, 0, &put) == ZI_OK);
    check(ZI_Put(put, pixels.data(), 1, height) == ZI_OK);
    check(ZI_PutFinish(put) == ZI_OK);

    const uint8_t mode = in.byte();
    ZI_GetDescriptor d{};
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(255 - i);
    const ZI_StreamFlags flags = in.byte() % 32;
    uint32_t bandLines = in.byte() % 20;
    if (mode % 4 == 0) {
        // Asks for nothing.
        d = {0, nullptr, nullptr, type, in.byte() % 32u, width, height, 0, 0, width, height};
    } else {
        d.map = mode % 4 == 1 ? map : nullptr;
        d.targetType = in.byte() % 7;
        d.options = in.byte() % 32;
        d.displayWidth = in.byte() % 100;
        d.displayHeight = in.byte() % 100;
        d.x = in.byte() % 120;
        d.y = in.byte() % 120;
        d.width = in.byte() % 120;
        d.height = in.byte() % 120;
    }
    const int slack = static_cast<int8_t>(in.byte()) % 8;
    // The lines of the clipped sub-rectangle in the target type.
    const uint32_t shown = d.displayWidth == 0            ? 1
                           : d.x >= d.displayWidth        ? 1
                           : d.x + d.width > d.displayWidth ? d.displayWidth - d.x
                                                          : d.width;
    const ZI_ImageType target = d.targetType < 6 ? d.targetType : 0;
    const uint32_t need = paddedLine(target, shown, flags);
    const uint32_t bpl = static_cast<uint32_t>(std::max<int64_t>(4, int64_t(need) + slack));
    ZI_Handle get = 0;
    const ZI_Result started = ZI_GetStart(instance(), image, flags, bpl, bandLines, &d, &get);
    check(answered(started, {ZI_OK, ZI_ERR_BAD_ARGUMENT}));
    if (started == ZI_OK) {
        std::vector<uint8_t> all;
        bool clean = true;
        while (in.more(2)) {
            const uint32_t selector = in.byte() % 4;
            const uint32_t count = in.byte() % 24;
            std::vector<uint8_t> lines(size_t{count} * bpl);
            const ZI_Result got = ZI_Get(get, count ? lines.data() : nullptr, selector, count);
            check(answered(got, {ZI_OK, ZI_ERR_BAD_ARGUMENT, ZI_ERR_PROCESSING}));
            clean = clean && got == ZI_OK;
            if (got == ZI_OK) all.insert(all.end(), lines.begin(), lines.end());
        }
        check(ZI_GetFinish(get) == ZI_OK);
        if (mode % 4 == 0 && clean && !(flags & ZI_STREAM_PLANAR) &&
            all.size() >= size_t{height} * bpl) {
            // The plain stream's lines exactly.
            ZI_Handle plain = 0;
            check(ZI_GetStart(instance(), image, flags, bpl, 0, nullptr, &plain) == ZI_OK);
            std::vector<uint8_t> lines(size_t{height} * bpl);
            check(ZI_Get(plain, lines.data(), 1, height) == ZI_OK);
            check(ZI_GetFinish(plain) == ZI_OK);
            check(std::equal(lines.begin(), lines.end(), all.begin()));
        }
    } else {
        check(get == 0);
    }
    check(ZI_DestroyImage(instance(), image) == ZI_OK);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    if (size > 0 && data[0] >= 0x80) {
        in.byte();
        return convertingStream(in);
    }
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
