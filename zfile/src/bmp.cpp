// BMP: every header kind, uncompressed, bit-field and run-length data on
// read; a 14 + 40-byte header with rows bottom first on write. Strips cross
// the API bottom row first both ways.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "backend.h"
#include "bytes.h"
#include "pixels.h"
#include "rle.h"

namespace zf {

namespace {

// Turns BMP files into rows of the library's pixel types and back. parseBmp checks the headers and
// fills a BmpLayout, which BmpReader keeps by reference while it converts stored rows. On write,
// openWriter blanks the header area, BmpWriter puts the rows behind it, and finishPage writes the
// real header, flushes and parses the file again. That last parse makes the page visible, after
// which beginPage refuses another. Rows are counted from the bottom of the image in both
// directions.
constexpr int64_t kFileHeader = 14;
constexpr int64_t kInfoHeader = 40;

enum : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitfields = 6
};

// The bits of one colour within a pixel: shift is the position of the lowest mask bit, and max is
// the largest value after shifting down, 31 for a 5-bit field.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;
};

// What parseBmp learned about a file. height is positive whatever the sign in the header, which
// survives as topDown. map is filled in only for depths up to 8 bits.
struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = kRgb;
    int64_t dataOffset = 0;
    int64_t stride = 0;
    Channel channels[3];  // R, G, B of 16- and 32-bit pixels
    IndexMap map;
    ImageRecord rec;
};

int32_t dpiFromPpm(int32_t ppm) {
    if (ppm <= 0) return 96;
    // 254 / 10000 is the length of an inch in metres, and 5000 rounds to nearest: 3780 pixels per
    // metre give 965120 / 10000 = 96.
    return static_cast<int32_t>(
        std::clamp<int64_t>((static_cast<int64_t>(ppm) * 254 + 5000) / 10000, 1, 65535));
}

uint32_t ppmFromDpi(int32_t dpi) {
    // Rounds as well, so that common values survive a round trip: 96 dpi give 960127 / 254 = 3780,
    // which dpiFromPpm turns back into 96.
    return static_cast<uint32_t>((static_cast<int64_t>(dpi) * 10000 + 127) / 254);
}

// A non-zero, contiguous mask.
bool makeChannel(uint32_t mask, Channel& c) {
    if (mask == 0) return false;
    c.mask = mask;
    c.shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // The 64-bit one allows for a mask of all 32 bits, where a 32-bit shift by 32 would be
    // undefined.
    c.max = (uint64_t{1} << bits) - 1;
    // Shifted down, a mask without gaps is all ones. 0x07E0 has 6 bits and becomes 63, which
    // passes; 0x0005 has 2 bits and stays 5 where 3 is needed, which fails.
    return (static_cast<uint64_t>(mask) >> c.shift) == c.max;
}

uint8_t channelValue(const Channel& c, uint32_t pixel) {
    const uint64_t v = (pixel & c.mask) >> c.shift;
    if (c.max == 255) return static_cast<uint8_t>(v);
    // Scales to 0..255 with rounding, so the largest field value becomes 255. In a 5-bit field 16
    // gives (4080 + 15) / 31 = 132.
    return static_cast<uint8_t>((v * 255 + c.max / 2) / c.max);
}

// Fills L and returns ZF_OK, or returns an error with L possibly half filled; load() therefore
// notes whether the page counts.
int32_t parseBmp(Stream& s, const Limits& limits, BmpLayout& L) {
    const int64_t length = s.length();
    uint8_t fh[18];
    if (int32_t r = s.readAt(0, fh, sizeof fh)) return r;
    if (fh[0] != 'B' || fh[1] != 'M') return ZF_E_FORMAT;
    L.dataOffset = le32(fh + 10);
    const uint32_t headerSize = le32(fh + 14);
    if (headerSize < 12) return ZF_E_CORRUPT;
    const bool core = headerSize == 12;
    const bool windows = headerSize == 40 || headerSize == 52 || headerSize == 56 ||
                         headerSize == 108 || headerSize == 124;
    const bool os2 = !windows && headerSize >= 16 && headerSize <= 64;
    if (!core && !windows && !os2) return ZF_E_UNSUPPORTED;
    uint8_t h[124] = {};
    // The sizes accepted above are at most 124, so the read fits h. What a shorter header lacks
    // stays zero and means no compression, no resolution and a full palette.
    if (int32_t r = s.readAt(kFileHeader, h, headerSize)) return r;

    int64_t width = 0, height = 0;
    int bpp = 0;
    uint32_t comp = kRgb, colours = 0;
    int32_t xppm = 0, yppm = 0;
    // The 12-byte header has unsigned 16-bit sizes and no resolution, so its images are never top
    // down and report 96 dpi.
    if (core) {
        width = le16(h + 4);
        height = le16(h + 6);
        bpp = le16(h + 10);
    } else {
        width = le32s(h + 4);
        height = le32s(h + 8);
        bpp = le16(h + 14);
        comp = le32(h + 16);
        xppm = le32s(h + 24);
        yppm = le32s(h + 28);
        colours = le32(h + 32);
    }
    // INT32_MIN is refused because its absolute value would not fit the 32-bit height of the
    // layout.
    if (width < 1 || height == 0 || height == INT32_MIN) return ZF_E_CORRUPT;
    L.topDown = height < 0;
    height = std::abs(height);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return ZF_E_CORRUPT;
    }
    // OS/2 numbers 3 and 4 differently (Huffman, 24-bit runs): not read.
    if (os2 && comp > kRle4) return ZF_E_UNSUPPORTED;
    const bool fields = comp == kBitfields || comp == kAlphaBitfields;
    switch (comp) {
        case kRgb:
            break;
        case kRle8:
            if (bpp != 8) return ZF_E_CORRUPT;
            break;
        case kRle4:
            if (bpp != 4) return ZF_E_CORRUPT;
            break;
        case kBitfields:
        case kAlphaBitfields:
            if (bpp != 16 && bpp != 32) return ZF_E_CORRUPT;
            break;
        case kJpeg:
        case kPng:
            return ZF_E_UNSUPPORTED;
        default:
            return ZF_E_CORRUPT;
    }
    const bool rle = comp == kRle8 || comp == kRle4;
    // row() takes run-length rows in the order they decode and cannot start with the last one,
    // which a top-down file would need.
    if (rle && L.topDown) return ZF_E_CORRUPT;

    int64_t headerEnd = kFileHeader + headerSize;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (fields) {
        // Headers of 52 bytes and more hold the masks at offset 40. After a 40-byte header they
        // are a block of their own, and headerEnd moves past it so that the dataOffset test below
        // counts it.
        const uint8_t* m = h + 40;
        uint8_t after[12];
        if (headerSize == kInfoHeader) {
            if (int32_t r = s.readAt(headerEnd, after, sizeof after)) return r;
            m = after;
            // The alpha form has a fourth mask, which is skipped: the output has no alpha.
            headerEnd += comp == kAlphaBitfields ? 16 : 12;
        }
        for (int i = 0; i < 3; ++i) masks[i] = le32(m + 4 * i);
    }
    for (int i = 0; i < 3; ++i) {
        // Depths without masks of their own pass with the defaults and do not use the result.
        if (!makeChannel(masks[i], L.channels[i])) return ZF_E_CORRUPT;
    }
    // Has to come before the palette is read: it keeps dataOffset - headerEnd, and with it n, from
    // going negative.
    if (L.dataOffset < headerEnd || L.dataOffset >= length) return ZF_E_CORRUPT;

    int32_t type = ZF_TYPE_RGB;
    L.map = IndexMap{};
    if (bpp <= 8) {
        const int64_t entry = core ? 3 : 4;
        const int64_t reach = int64_t{1} << bpp;
        // The palette cannot reach into the pixels, whatever count the header gives. With 4 bits,
        // a count of 0, a headerEnd of 54 and pixels at 70, the minimum of 16, 16 and 16 / 4 is 4
        // entries. The limit by reach also keeps n within the 256 entries of raw and rgb.
        const int64_t n = std::min({colours ? static_cast<int64_t>(colours) : reach, reach,
                                    (L.dataOffset - headerEnd) / entry});
        uint8_t raw[256 * 4];
        if (int32_t r = s.readAt(headerEnd, raw, static_cast<size_t>(n * entry))) return r;
        uint8_t rgb[768];
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t* p = raw + i * entry;
            rgb[3 * i] = p[2], rgb[3 * i + 1] = p[1], rgb[3 * i + 2] = p[0];
        }
        classifyPalette(rgb, static_cast<int>(n), bpp, L.map);
        type = L.map.type;
    }
    if (int32_t r = checkImageSize(limits, width, height, type)) return r;
    // Rows fill whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes.
    L.stride = (width * bpp + 31) / 32 * 4;
    // The stored size of run-length data does not follow from the image size, so only plain rows
    // are measured against the file.
    if (!rle && L.stride * height > length - L.dataOffset) return ZF_E_CORRUPT;

    L.width = static_cast<int32_t>(width);
    L.height = static_cast<int32_t>(height);
    L.bpp = bpp;
    L.compression = comp;
    L.rec = ImageRecord{};
    L.rec.width = L.width;
    L.rec.height = L.height;
    L.rec.xDpi = dpiFromPpm(xppm);
    L.rec.yDpi = dpiFromPpm(yppm);
    L.rec.type = type;
    std::memcpy(L.rec.palette, L.map.palette, sizeof L.rec.palette);
    return ZF_OK;
}

// Converts rows one at a time to the type in the layout. The constructor settles the path:
// run-length decoding, a direct read, a span from the stream, or line_ for rows longer than the
// stream's buffer. Stream and layout are references and must outlive the reader.
class BmpReader : public RowReader {
  public:
    BmpReader(Stream& s, const BmpLayout& L)
        : s_(s), L_(L), scratch_(static_cast<size_t>(L.width)) {
        if (L.compression == kRle8 || L.compression == kRle4) {
            src_.emplace(s, L.dataOffset, s.length());
            rle_.emplace(L.bpp, L.width, L.height);
        } else if (L.bpp <= 8 && L.map.identity && bitsOfType(L.map.type) == L.bpp) {
            direct_ = true;  // rows as stored
        } else if (L.stride > static_cast<int64_t>(Stream::kBufferBytes)) {
            line_.resize(static_cast<size_t>(L.stride));
        }
    }

    int32_t read(uint8_t* dst, int32_t rows, size_t rowBytes) override {
        for (int32_t i = 0; i < rows; ++i, dst += rowBytes) {
            if (int32_t r = row(dst)) return r;
        }
        return ZF_OK;
    }

  private:
    int32_t row(uint8_t* dst) {
        const int32_t k = next_++;
        if (rle_) {
            rle_->nextRow(*src_, scratch_.data());
            // The error is picked up from the source after the row, before its indices are packed
            // into dst.
            if (src_->error()) return src_->error();
            packIndices(scratch_.data(), L_.width, bitsOfType(L_.map.type), L_.map.lut, dst);
            return ZF_OK;
        }
        // k counts from the bottom. In a top-down file of 10 rows, k = 0 is file row 9; in other
        // files the stored order is already the wanted one.
        const int64_t fileRow = L_.topDown ? L_.height - 1 - k : k;
        const int64_t offset = L_.dataOffset + fileRow * L_.stride;
        if (direct_) {
            // Reads the packed bytes without the padding of the stride, for which dst may have no
            // room.
            return s_.readDirect(offset, dst,
                                 static_cast<size_t>(packedRowBytes(L_.map.type, L_.width)));
        }
        const uint8_t* p = nullptr;
        if (line_.empty()) {
            if (int32_t r = s_.readSpan(offset, static_cast<size_t>(L_.stride), &p)) return r;
        } else {
            if (int32_t r = s_.readAt(offset, line_.data(), line_.size())) return r;
            p = line_.data();
        }
        convert(p, dst);
        return ZF_OK;
    }

    void convert(const uint8_t* p, uint8_t* dst) {
        const int32_t w = L_.width;
        switch (L_.bpp) {
            case 24:
                swapRgb(p, w, dst);
                return;
            case 16:
            case 32:
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t px = L_.bpp == 16 ? le16(p + 2 * x) : le32(p + 4 * x);
                    for (int c = 0; c < 3; ++c) dst[3 * x + c] = channelValue(L_.channels[c], px);
                }
                return;
            default:
                mapIndexRow(p, L_.bpp, w, L_.map, scratch_.data(), dst);
                return;
        }
    }

    Stream& s_;
    const BmpLayout& L_;
    int32_t next_ = 0;
    bool direct_ = false;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> line_;
    std::optional<ByteSource> src_;
    std::optional<BmpRleDecoder> rle_;
};

// How a type is written: bits per pixel and palette entries.
struct WriteShape {
    int bpp;
    int entries;
};

WriteShape shapeOf(int32_t type) {
    switch (type) {
        case ZF_TYPE_BILEVEL:
            return {1, 2};
        case ZF_TYPE_GREY4:
        case ZF_TYPE_PALETTE4:
            return {4, 16};
        case ZF_TYPE_GREY8:
        case ZF_TYPE_PALETTE8:
            return {8, 256};
        default:
            return {24, 0};
    }
}

int64_t headerBytes(int32_t type) {
    // This is also where the pixels start: 62 for bilevel (54 + 4 * 2), 118 for 4 bits, 1078 for 8
    // bits and 54 for RGB.
    return kFileHeader + kInfoHeader + 4 * shapeOf(type).entries;
}
int64_t strideOf(int32_t type, int32_t width) {
    return (static_cast<int64_t>(width) * shapeOf(type).bpp + 31) / 32 * 4;
}

// Stores rows at rising offsets from the end of the header area, so the first row handed in is the
// bottom one. The position carries over from one write() to the next.
class BmpWriter : public RowWriter {
  public:
    BmpWriter(Stream& s, const ImageRecord& rec)
        : s_(s),
          rec_(rec),
          offset_(headerBytes(rec.type)),
          stride_(strideOf(rec.type, rec.width)),
          packed_(static_cast<size_t>(packedRowBytes(rec.type, rec.width))),
          mask_(lastByteMask(rec.type, rec.width)) {
        if (stride_ > static_cast<int64_t>(Stream::kBufferBytes)) {
            line_.resize(static_cast<size_t>(stride_));
        }
    }

    int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) override {
        const size_t stride = static_cast<size_t>(stride_);
        // Rows that need neither a byte order nor pad bits go out as they are.
        if (rec_.type != ZF_TYPE_RGB && mask_ == 0xFF) {
            // The stride is the row rounded up to 4 bytes, so at most 3 zeros are needed: a row of
            // 5 bytes in a stride of 8 takes all 3.
            static const uint8_t kZeros[4] = {};
            for (int32_t i = 0; i < rows; ++i, src += rowBytes, offset_ += stride_) {
                if (int32_t r = s_.writeDirect(offset_, src, packed_)) return r;
                if (stride == packed_) continue;
                const int64_t pad = offset_ + static_cast<int64_t>(packed_);
                if (int32_t r = s_.writeDirect(pad, kZeros, stride - packed_)) return r;
            }
            return ZF_OK;
        }
        for (int32_t i = 0; i < rows; ++i, src += rowBytes, offset_ += stride_) {
            uint8_t* out = line_.data();
            if (line_.empty()) {
                // A span is filled in place and needs no further write; a row built in line_ is
                // written at the end of the loop.
                if (int32_t r = s_.writeSpan(offset_, stride, &out)) return r;
            }
            if (rec_.type == ZF_TYPE_RGB) {
                swapRgb(src, rec_.width, out);
            } else {
                std::memcpy(out, src, packed_);
                // Clears the bits behind the last pixel, which the caller may have left set.
                out[packed_ - 1] &= mask_;
            }
            std::memset(out + packed_, 0, stride - packed_);
            if (!line_.empty()) {
                if (int32_t r = s_.writeAt(offset_, out, stride)) return r;
            }
        }
        return ZF_OK;
    }

    int32_t finish() override { return ZF_OK; }

  private:
    Stream& s_;
    const ImageRecord rec_;
    int64_t offset_;
    int64_t stride_;
    size_t packed_;
    uint8_t mask_;
    std::vector<uint8_t> line_;
};

// The file and info headers and the palette of a finished image.
int32_t writeHeader(Stream& s, const ImageRecord& rec) {
    const WriteShape shape = shapeOf(rec.type);
    const int64_t header = headerBytes(rec.type);
    const int64_t image = strideOf(rec.type, rec.width) * rec.height;
    // Fields not set below stay 0, among them the compression at offset 30, where 0 is kRgb.
    std::vector<uint8_t> b(static_cast<size_t>(header), 0);
    b[0] = 'B', b[1] = 'M';
    put32(&b[2], static_cast<uint32_t>(header + image));
    put32(&b[10], static_cast<uint32_t>(header));
    put32(&b[14], kInfoHeader);
    put32(&b[18], static_cast<uint32_t>(rec.width));
    // A positive height means bottom row first, the order in which BmpWriter stores the rows.
    put32(&b[22], static_cast<uint32_t>(rec.height));
    put16(&b[26], 1);
    put16(&b[28], static_cast<uint32_t>(shape.bpp));
    put32(&b[34], static_cast<uint32_t>(image));
    put32(&b[38], ppmFromDpi(rec.xDpi));
    put32(&b[42], ppmFromDpi(rec.yDpi));
    put32(&b[46], static_cast<uint32_t>(shape.entries));
    uint8_t palette[768];
    if (rec.type == ZF_TYPE_PALETTE4 || rec.type == ZF_TYPE_PALETTE8) {
        std::memcpy(palette, rec.palette, sizeof palette);
    } else {
        greyRamp(rec.type, palette);
    }
    for (int i = 0; i < shape.entries; ++i) {
        uint8_t* e = &b[static_cast<size_t>(kFileHeader + kInfoHeader + 4 * i)];
        e[0] = palette[3 * i + 2], e[1] = palette[3 * i + 1], e[2] = palette[3 * i];
    }
    return s.writeAt(0, b.data(), b.size());
}

// pending_ describes the image being written and layout_ the one that can be read; finishPage
// leads from the first to the second through load().
class BmpDocument : public OneImageDocument {
  public:
    using OneImageDocument::OneImageDocument;

    int32_t load() {
        const int32_t r = parseBmp(ctx_.stream, ctx_.limits, layout_);
        hasPage_ = r == ZF_OK;
        return r;
    }

    int32_t pageCount() const override { return hasPage_ ? 1 : 0; }
    int32_t selectPage(int32_t) override { return ZF_NO_ANNOTATIONS; }
    int32_t openReader(int32_t, std::unique_ptr<RowReader>& reader) override {
        reader = std::make_unique<BmpReader>(ctx_.stream, layout_);
        return ZF_OK;
    }

    int32_t beginPage(int32_t) override { return hasPage_ ? ZF_E_FULL : ZF_OK; }
    int32_t addImage(int32_t, const ImageRecord& rec) override {
        pending_ = rec;
        return ZF_OK;
    }
    int32_t openWriter(int32_t, int32_t& option, int32_t&,
                       std::unique_ptr<RowWriter>& writer) override {
        // Rows are stored uncompressed whatever was asked for, and the caller is told so through
        // option.
        option = ZF_OPTION_DEFAULT;
        // The header goes in once the page is finished, so an unfinished
        // file carries no signature.
        const std::vector<uint8_t> zeros(static_cast<size_t>(headerBytes(pending_.type)), 0);
        if (int32_t r = ctx_.stream.writeAt(0, zeros.data(), zeros.size())) return r;
        writer = std::make_unique<BmpWriter>(ctx_.stream, pending_);
        return ZF_OK;
    }
    int32_t finishPage() override {
        if (int32_t r = writeHeader(ctx_.stream, pending_)) return r;
        if (int32_t r = ctx_.stream.flush()) return r;
        // Fills layout_ and hasPage_ just as for an opened file, so a result that does not parse
        // fails the page.
        return load();
    }

  protected:
    const ImageRecord& current() const override { return layout_.rec; }

  private:
    bool hasPage_ = false;
    BmpLayout layout_;
    ImageRecord pending_;
};

}  // namespace

int32_t openBmp(DocContext& ctx, bool, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument(ctx, doc, &BmpDocument::load);
}

// No load() here: a new document has no page until finishPage.
int32_t createBmp(DocContext& ctx, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument<BmpDocument>(ctx, doc);
}

}  // namespace zf
