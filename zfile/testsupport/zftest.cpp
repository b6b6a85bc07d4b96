// Test support: memory stream, images and whole documents through the API.
#include "zftest.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zftest {

namespace {

// The four stream callbacks get their MemStream back through the void* that token() stores, and
// share its pos, so reads and writes move one common position. A short count is the only sign of
// trouble that reading and writing give.
int32_t memRead(void* s, void* buffer, int32_t count) {
    auto& m = *static_cast<MemStream*>(s);
    ++m.reads;
    const int64_t size = static_cast<int64_t>(m.bytes.size());
    // Clamping covers both ends: with 10 bytes, pos 8 and count 5 it copies 2 bytes, and with pos
    // 12 the difference is -2 and becomes 0. count must not be negative, since clamp needs its
    // bounds in order.
    const int64_t n = std::clamp<int64_t>(size - m.pos, 0, count);
    if (n > 0) std::memcpy(buffer, m.bytes.data() + m.pos, static_cast<size_t>(n));
    m.pos += n;
    return static_cast<int32_t>(n);
}

int32_t memWrite(void* s, const void* buffer, int32_t count) {
    auto& m = *static_cast<MemStream*>(s);
    ++m.writes;
    int64_t n = count;
    // With a budget of 10, two writes of 6 bytes accept 6 and then 4, and later ones accept 0. The
    // accepted part is still stored, so a write can be cut in the middle. A negative budget skips
    // the limit.
    if (m.writeBudget >= 0) {
        n = std::min(n, m.writeBudget);
        m.writeBudget -= n;
    }
    // After a seek past the end the gap is filled with zeros by resize: size 5, pos 8 and 4 new
    // bytes give size 12 with bytes 5 to 7 zero.
    if (m.pos + n > static_cast<int64_t>(m.bytes.size())) {
        m.bytes.resize(static_cast<size_t>(m.pos + n));
    }
    if (n > 0) std::memcpy(m.bytes.data() + m.pos, buffer, static_cast<size_t>(n));
    m.pos += n;
    return static_cast<int32_t>(n);
}

int64_t memSeek(void* s, int64_t offset) {
    auto& m = *static_cast<MemStream*>(s);
    ++m.seeks;
    // A refused offset leaves pos as it was. There is no upper limit, because memRead answers 0
    // past the end and memWrite grows the vector.
    if (offset < 0) return -1;
    m.pos = offset;
    return offset;
}

int64_t memLength(void* s) {
    auto& m = *static_cast<MemStream*>(s);
    return m.failLength ? -1 : static_cast<int64_t>(m.bytes.size());
}

// A xorshift step, so the same seed repeats the same sequence on every run. A state of 0 would
// stay 0 for good.
uint32_t next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

int bitsOf(int32_t type) {
    // Indexed by the type value itself, with slot 0 as filler. A type outside 1 to 6 has 0 bits,
    // which makes packedBytes answer 0 for it.
    static const int kBits[] = {0, 1, 4, 8, 4, 8, 24};
    return type >= 1 && type <= 6 ? kBits[type] : 0;
}

}  // namespace

ZF_TOKEN_S MemStream::token() {
    ZF_TOKEN_S t{};
    t.size = sizeof t;
    // The token keeps a plain pointer to this object, so the stream must stay alive and in place
    // for as long as the token is used.
    t.stream = this;
    t.read = memRead;
    t.write = memWrite;
    t.seek = memSeek;
    t.length = memLength;
    return t;
}

Instance::Instance() {
    ZF_InitInstance(1, &handle_);
}
Instance::~Instance() {
    ZF_EndInstance(handle_);
}

int64_t packedBytes(int32_t type, int32_t width) {
    // Rounds the bits up to whole bytes: 9 pixels of 1 bit give (9 + 7) / 8 = 2. Widening before
    // the multiplication keeps large widths from overflowing 32 bits.
    return (static_cast<int64_t>(width) * bitsOf(type) + 7) / 8;
}

size_t Image::rowBytes() const {
    return static_cast<size_t>(packedBytes(type, width));
}

bool Image::operator==(const Image& o) const {
    // The palette counts only for palette types, because readImage copies the record's palette for
    // other types too, where it says nothing about the picture.
    const bool paletted = type == ZF_TYPE_PALETTE4 || type == ZF_TYPE_PALETTE8;
    return type == o.type && width == o.width && height == o.height && xDpi == o.xDpi &&
           yDpi == o.yDpi && pixels == o.pixels && (!paletted || palette == o.palette);
}

Image randomImage(int32_t type, int32_t width, int32_t height, uint32_t seed) {
    Image im;
    im.type = type;
    im.width = width;
    im.height = height;
    // The unsigned product wraps and spreads neighbouring seeds far apart; adding 1 keeps seed 0
    // from giving next() a zero state.
    uint32_t state = seed * 2654435761u + 1;
    im.pixels.resize(im.rowBytes() * static_cast<size_t>(height));
    for (uint8_t& b : im.pixels) b = static_cast<uint8_t>(next(state) >> 24);
    // Clears the pad bits in each row's last byte, since operator== compares whole bytes. A
    // bilevel width of 10 uses 2 bits of that byte, so the mask is 0xFF << 6, cut to 0xC0.
    const int used = static_cast<int>((static_cast<int64_t>(width) * bitsOf(type)) % 8);
    if (used != 0) {
        for (int32_t y = 0; y < height; ++y)
            im.row(y)[im.rowBytes() - 1] &= static_cast<uint8_t>(0xFF << (8 - used));
    }
    if (type == ZF_TYPE_PALETTE4 || type == ZF_TYPE_PALETTE8) {
        const int entries = type == ZF_TYPE_PALETTE4 ? 16 : 256;
        // Drawn from the same state after the pixels, so the palette depends on the image size as
        // well as the seed. For 16 entries only the first 48 bytes are set and the others stay 0.
        for (int i = 0; i < 3 * entries; ++i)
            im.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(next(state) >> 24);
    }
    return im;
}

Image smoothImage(int32_t type, int32_t width, int32_t height) {
    Image im;
    im.type = type;
    im.width = width;
    im.height = height;
    // The rows must start at zero because the 1-bit and 4-bit cases below only OR bits in; this
    // also leaves the pad bits clear.
    im.pixels.assign(im.rowBytes() * static_cast<size_t>(height), 0);
    const int bits = bitsOf(type);
    // RGB has 24 bits per pixel but 8 per channel, so its levels are set apart from the shift.
    const int levels = type == ZF_TYPE_RGB ? 256 : 1 << bits;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // A width or height of 1 would divide by zero, so its gradient stays at 0.
            const double fx = width > 1 ? double(x) / (width - 1) : 0;
            const double fy = height > 1 ? double(y) / (height - 1) : 0;
            const double dx = fx - 0.6, dy = fy - 0.4;
            const double blob = std::exp(-(dx * dx + dy * dy) * 12);
            const double v = std::clamp(0.15 + 0.5 * fx + 0.2 * fy + 0.3 * blob, 0.0, 1.0);
            // v can reach exactly 1.0, which for 16 levels would give 16; the min holds it at 15
            // so it fits the pixel and the palette.
            const int level = std::min(levels - 1, static_cast<int>(v * levels));
            uint8_t* row = im.row(y);
            switch (bits) {
                case 1:
                    // Blocks of 16 pixels, which a block codec keeps.
                    if (((x / 16) + (y / 16)) % 2 == 0) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
                    break;
                case 4:
                    // The even pixel goes into the high four bits: x = 4 fills the top of byte 2
                    // and x = 5 the bottom.
                    row[x >> 1] |= uint8_t(level << ((x & 1) ? 0 : 4));
                    break;
                case 8:
                    row[x] = uint8_t(level);
                    break;
                default:
                    row[3 * x] = uint8_t(level);
                    row[3 * x + 1] =
                        uint8_t(std::clamp(255 * (0.8 - 0.6 * fy + 0.1 * blob), 0.0, 255.0));
                    row[3 * x + 2] = uint8_t(std::clamp(255 * (0.3 + 0.6 * blob * fx), 0.0, 255.0));
            }
        }
    }
    if (type == ZF_TYPE_PALETTE4 || type == ZF_TYPE_PALETTE8) {
        for (int i = 0; i < levels; ++i) {
            // t runs from 0 to 1 over the entries, so neighbouring indices get close colours and a
            // small index error stays a small colour error.
            const double t = double(i) / (levels - 1);
            im.palette[size_t(3 * i)] = uint8_t(255 * t);
            im.palette[size_t(3 * i + 1)] = uint8_t(255 * (1 - t) * 0.8);
            im.palette[size_t(3 * i + 2)] = uint8_t(64 + 128 * t * (1 - t));
        }
    }
    return im;
}

double psnr(const Image& a, const Image& b) {
    // Images that can't be compared score 0, so they fail a minimum-quality check. Only byte
    // counts are compared, not types, and palette images would be compared by index; expanded()
    // turns those into colours first.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - double(b.pixels[i]);
        sum += d * d;
    }
    if (sum == 0) return INFINITY;
    // The mean square error is sum / size, here turned upside down under 255 squared. If every
    // byte is off by 1, the result is 10 * log10(65025), about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 * double(a.pixels.size()) / sum);
}

Image expanded(const Image& image, bool grey) {
    Image out;
    out.type = grey ? ZF_TYPE_GREY8 : ZF_TYPE_RGB;
    out.width = image.width;
    out.height = image.height;
    out.xDpi = image.xDpi;
    out.yDpi = image.yDpi;
    out.pixels.resize(out.rowBytes() * static_cast<size_t>(image.height));
    const int bits = bitsOf(image.type);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.row(y);
        uint8_t* o = out.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            uint8_t rgb[3];
            switch (image.type) {
                case ZF_TYPE_BILEVEL:
                    std::memset(rgb, (in[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0, 3);
                    break;
                case ZF_TYPE_GREY4:
                    // Multiplying by 17 stretches 0..15 to exactly 0..255, as 15 * 17 = 255.
                    std::memset(rgb, 17 * ((in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15), 3);
                    break;
                case ZF_TYPE_GREY8:
                    std::memset(rgb, in[x], 3);
                    break;
                case ZF_TYPE_RGB:
                    std::memcpy(rgb, in + 3 * x, 3);
                    break;
                default: {
                    // Both palette types end here; the index is unpacked by depth and then picks
                    // three palette bytes.
                    const int index = bits == 4 ? (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15 : in[x];
                    std::memcpy(rgb, image.palette.data() + 3 * index, 3);
                }
            }
            if (grey) {
                // Takes the first channel alone, which is right only where all three are equal, as
                // in grey types and grey palettes.
                o[x] = rgb[0];
            } else {
                std::memcpy(o + 3 * x, rgb, 3);
            }
        }
    }
    return out;
}

ZF_IMAGEINFO_S recordOf(const Image& image) {
    // Zeroing the record puts the image at x = 0, y = 0; writeLayer overwrites both for placed
    // images.
    ZF_IMAGEINFO_S rec{};
    rec.size = sizeof rec;
    rec.xDpi = image.xDpi;
    rec.yDpi = image.yDpi;
    rec.width = image.width;
    rec.height = image.height;
    rec.type = image.type;
    std::memcpy(rec.palette, image.palette.data(), sizeof rec.palette);
    return rec;
}

std::vector<int32_t> progressSeen;
int32_t progressAnswer = 0;

int32_t recordProgress(int32_t, int32_t percent) {
    // The list only grows here, so whoever uses it must clear it between runs.
    progressSeen.push_back(percent);
    return progressAnswer;
}

bool bottomUp(int32_t format) {
    ZF_SUPPORTINFO_S s{};
    s.size = sizeof s;
    // If the query fails the answer is false, the same as for a format with top row first.
    return ZF_GetSupportInfo(format, &s) == ZF_OK && (s.flags & ZF_SUPPORT_BOTTOMUP);
}

int32_t writePage(int32_t inst, int32_t doc, const Image& image, int32_t stripRows, bool bottomUp,
                  int32_t extra) {
    if (int32_t r = ZF_AddPageStart(inst, doc, 0)) return r;
    ZF_IMAGEINFO_S rec = recordOf(image);
    int32_t n = 0;
    if (int32_t r = ZF_AddImage(inst, doc, &rec, &n)) return r;
    const size_t packed = image.rowBytes();
    const size_t rowBytes = packed + static_cast<size_t>(extra);
    int32_t option = 0, quality = 0;
    if (int32_t r = ZF_ImageWriteStart(inst, doc, n, 0, static_cast<int32_t>(rowBytes), &option,
                                       &quality)) {
        return r;
    }
    const int32_t strip = stripRows > 0 ? stripRows : image.height;
    std::vector<uint8_t> buffer;
    for (int32_t done = 0; done < image.height;) {
        const int32_t rows = std::min(strip, image.height - done);
        // Refilled for each strip so that the `extra` bytes after each row hold 0xEE, a visible
        // non-zero value if padding were ever taken for pixels.
        buffer.assign(rowBytes * static_cast<size_t>(rows), 0xEE);
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t k = done + i;
            // k counts rows in the order they are passed. With height 10 and strips of 4,
            // bottom-up sends rows 9 to 6, then 5 to 2, then 1 and 0.
            const int32_t y = bottomUp ? image.height - 1 - k : k;
            std::memcpy(buffer.data() + rowBytes * static_cast<size_t>(i), image.row(y), packed);
        }
        if (int32_t r = ZF_ImageWriteStrip(inst, doc, rows, buffer.data())) {
            // The image is finished even after a failed strip, but the strip's own result is the
            // one returned.
            ZF_ImageWriteFinish(inst, doc);
            return r;
        }
        done += rows;
    }
    if (int32_t r = ZF_ImageWriteFinish(inst, doc)) return r;
    return ZF_AddPageFinish(inst, doc);
}

int32_t writeLayer(int32_t inst, int32_t doc, const Image& image, int32_t base, int32_t x,
                   int32_t y, int32_t& option, int32_t& quality, int32_t stripRows, int32_t* n) {
    ZF_IMAGEINFO_S rec = recordOf(image);
    rec.x = x;
    rec.y = y;
    if (int32_t r = base > 0 ? ZF_AddMaskImage(inst, doc, base, &rec, n)
                             : ZF_AddImage(inst, doc, &rec, n)) {
        return r;
    }
    const int32_t rowBytes = static_cast<int32_t>(image.rowBytes());
    if (int32_t r = ZF_ImageWriteStart(inst, doc, *n, base > 0 ? ZF_STREAM_MASK : 0, rowBytes,
                                       &option, &quality)) {
        ZF_ImageWriteFinish(inst, doc);
        return r;
    }
    const int32_t strip = stripRows > 0 ? stripRows : image.height;
    for (int32_t done = 0; done < image.height;) {
        const int32_t rows = std::min(strip, image.height - done);
        // The strip points straight into the image's pixels, so rows go out packed and top row
        // first, with no copy as in writePage.
        if (int32_t r = ZF_ImageWriteStrip(inst, doc, rows, image.row(done))) {
            ZF_ImageWriteFinish(inst, doc);
            return r;
        }
        done += rows;
    }
    return ZF_ImageWriteFinish(inst, doc);
}

int32_t readImage(int32_t inst, int32_t doc, int32_t n, int32_t stripRows, int32_t flags,
                  Image& out, int32_t extra) {
    ZF_IMAGEINFO_S rec{};
    rec.size = sizeof rec;
    if (int32_t r = ZF_GetImageInfo(inst, doc, n, &rec)) return r;
    out = Image{};
    out.type = rec.type;
    out.width = rec.width;
    out.height = rec.height;
    out.xDpi = rec.xDpi;
    out.yDpi = rec.yDpi;
    std::memcpy(out.palette.data(), rec.palette, sizeof rec.palette);
    out.pixels.resize(out.rowBytes() * static_cast<size_t>(out.height));
    const size_t packed = out.rowBytes();
    const size_t rowBytes = packed + static_cast<size_t>(extra);
    if (int32_t r = ZF_ImageReadStart(inst, doc, n, flags, static_cast<int32_t>(rowBytes)))
        return r;
    const bool up = (flags & ZF_STREAM_BOTTOMUP) != 0;
    const int32_t strip = stripRows > 0 ? stripRows : out.height;
    constexpr size_t kGuard = 16;
    std::vector<uint8_t> buffer;
    int32_t answer = ZF_OK;
    for (int32_t done = 0; done < out.height;) {
        const int32_t rows = std::min(strip, out.height - done);
        const size_t bytes = rowBytes * static_cast<size_t>(rows);
        // The buffer is filled with 0xA5 and has 16 guard bytes at its end, so both untouched
        // padding and writes past the strip can be noticed.
        buffer.assign(bytes + kGuard, 0xA5);
        if (int32_t r = ZF_ImageReadStrip(inst, doc, rows, buffer.data())) {
            ZF_ImageReadFinish(inst, doc);
            return r;
        }
        // Once answer is 1 it stays 1, but reading goes on, so `out` still gets the whole picture.
        for (size_t i = bytes; i < bytes + kGuard; ++i) answer = buffer[i] == 0xA5 ? answer : 1;
        for (int32_t i = 0; i < rows; ++i) {
            const uint8_t* src = buffer.data() + rowBytes * static_cast<size_t>(i);
            for (size_t b = packed; b < rowBytes; ++b) answer = src[b] == 0 ? answer : 1;
            const int32_t k = done + i;
            // Undoes the bottom-up order, so `out` has its top row first whichever way the strips
            // came.
            const int32_t y = up ? out.height - 1 - k : k;
            std::memcpy(out.row(y), src, packed);
        }
        done += rows;
    }
    if (int32_t r = ZF_ImageReadFinish(inst, doc)) return r;
    return answer;
}

int32_t openPage(int32_t inst, MemStream& stream, int32_t page, int32_t& doc, int32_t& format,
                 ZF_IMAGEINFO_S& info) {
    ZF_TOKEN_S token = stream.token();
    if (int32_t r = ZF_OpenDocumentRead(inst, &doc, &token, &format)) return r;
    const int32_t r = ZF_SetPage(inst, doc, page);
    // ZF_NO_ANNOTATIONS counts as success here and in readDocument; the page is still used.
    if (r != ZF_OK && r != ZF_NO_ANNOTATIONS) return r;
    info = ZF_IMAGEINFO_S{};
    info.size = sizeof info;
    return ZF_GetImageInfo(inst, doc, 1, &info);
}

int32_t startImage(int32_t inst, int32_t doc, const Image& image, int32_t rows) {
    if (int32_t r = ZF_AddPageStart(inst, doc, 0)) return r;
    ZF_IMAGEINFO_S rec = recordOf(image);
    int32_t n = 0, option = 0, quality = 0;
    if (int32_t r = ZF_AddImage(inst, doc, &rec, &n)) return r;
    const int32_t rowBytes = static_cast<int32_t>(image.rowBytes());
    if (int32_t r = ZF_ImageWriteStart(inst, doc, n, 0, rowBytes, &option, &quality)) return r;
    // Reads `rows` whole rows from the start of the pixels, so rows must not exceed the image's
    // height.
    return ZF_ImageWriteStrip(inst, doc, rows, image.pixels.data());
}

int32_t readFirstImage(const std::vector<uint8_t>& bytes, int32_t format, Image& out, int32_t strip,
                       int32_t extra) {
    // Declared before the instance so that it is destroyed after it: ZF_EndInstance runs while the
    // stream still exists.
    MemStream file(bytes);
    Instance inst;
    int32_t doc = 0, got = 0;
    ZF_IMAGEINFO_S info;
    if (int32_t r = openPage(inst, file, 1, doc, got, info)) return r;
    if (got != format) return ZF_E_FORMAT;
    return readImage(inst, doc, 1, strip, bottomUp(format) ? ZF_STREAM_BOTTOMUP : 0, out, extra);
}

int32_t writeDocument(MemStream& stream, int32_t format, const std::vector<Image>& pages,
                      int32_t stripRows) {
    Instance inst;
    ZF_TOKEN_S token = stream.token();
    int32_t doc = 0;
    if (int32_t r = ZF_CreateDocument(inst, &doc, format, &token)) return r;
    int32_t answer = ZF_OK;
    for (const Image& page : pages) {
        answer = writePage(inst, doc, page, stripRows, bottomUp(format));
        if (answer) break;
    }
    // The document is closed even when a page failed, and the page's result wins over the one from
    // closing.
    const int32_t closed = ZF_CloseDocument(inst, doc);
    return answer ? answer : closed;
}

int32_t readDocument(MemStream& stream, int32_t& format, std::vector<Image>& pages,
                     int32_t stripRows) {
    Instance inst;
    ZF_TOKEN_S token = stream.token();
    int32_t doc = 0;
    if (int32_t r = ZF_OpenDocumentRead(inst, &doc, &token, &format)) return r;
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    int32_t answer = ZF_GetDocInfo(inst, doc, &info);
    pages.clear();
    // Pages count from 1. Any non-zero answer ends the loop, including the 1 that readImage gives
    // for bad padding, and the close below still runs.
    for (int32_t p = 1; answer == ZF_OK && p <= info.pages; ++p) {
        const int32_t r = ZF_SetPage(inst, doc, p);
        if (r != ZF_OK && r != ZF_NO_ANNOTATIONS) {
            answer = r;
            break;
        }
        Image image;
        answer =
            readImage(inst, doc, 1, stripRows, bottomUp(format) ? ZF_STREAM_BOTTOMUP : 0, image);
        pages.push_back(image);
    }
    const int32_t closed = ZF_CloseDocument(inst, doc);
    return answer ? answer : closed;
}

}  // namespace zftest
