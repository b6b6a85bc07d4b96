// PCX: single-page documents and the page reader and writer that DCX shares.
#include "pcx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "rle.h"

namespace zf {

namespace {

// Turns PCX pages into packed image rows and back. parsePcxPage checks the header and fills a
// PcxPage; PcxReader then decodes one line holding all planes of a row and converts it to the
// page's type. Writing has a fixed order: begin and add set the place and the image, openWriter
// reserves the header, PcxWriter appends encoded rows and any end palette while advancing the
// shared end_, and finish fills in the header last. PcxDocument wraps this as a single page at
// offset 0 and parses its own output afterwards.
constexpr int64_t kEndPalette = 769;  // 0x0C and 256 R, G, B triples

// Each layout accepted here needs a matching branch in PcxReader::convert and, unless it is RGB,
// an index of at most 8 bits, since parsePcxPage sizes the palette from bpp * planes.
bool readableLayout(int bpp, int planes) {
    switch (bpp) {
        case 1:
            return planes == 1 || planes == 3 || planes == 4;
        case 2:
        case 4:
            return planes == 1;
        case 8:
            return planes == 1 || planes == 3 || planes == 4;
        default:
            return false;
    }
}

// The palette of an 8-bit single-plane page, or the grey ramp.
int32_t endPalette(Stream& s, const PcxPage& page, uint8_t* rgb) {
    greyRamp(ZF_TYPE_GREY8, rgb);
    const int64_t at = page.end - kEndPalette;
    // The grey ramp stays when the 769 bytes would reach back into the header: base 0 and end 800
    // give at = 31, below 128.
    if (at < page.base + kPcxHeader) return ZF_OK;
    uint8_t p[kEndPalette];
    if (int32_t r = s.readAt(at, p, sizeof p)) return r;
    if (p[0] == 0x0C) std::memcpy(rgb, p + 1, 768);
    return ZF_OK;
}

class PcxReader : public RowReader {
  public:
    // Keeps a reference to page, which must outlive the reader. line_ holds all planes of one row,
    // scratch_ one index byte per pixel.
    PcxReader(Stream& s, const PcxPage& page)
        : page_(page),
          src_(s, page.base + kPcxHeader, page.end),
          decoder_(page.compressed),
          line_(static_cast<size_t>(page.planes) * static_cast<size_t>(page.bytesPerLine)),
          scratch_(static_cast<size_t>(page.rec.width)) {}

    int32_t read(uint8_t* dst, int32_t rows, size_t rowBytes) override {
        for (int32_t i = 0; i < rows; ++i, dst += rowBytes) {
            // decoder_ carries an unfinished run into the next fill, so rows come strictly in
            // order. A short fill reports the stream's error if there was one, else corrupt data.
            if (!decoder_.fill(src_, line_.data(), line_.size())) {
                return src_.error() ? src_.error() : ZF_E_CORRUPT;
            }
            convert(dst);
        }
        return ZF_OK;
    }

  private:
    void convert(uint8_t* dst) {
        const int32_t w = page_.rec.width;
        const size_t bpl = static_cast<size_t>(page_.bytesPerLine);
        const uint8_t* line = line_.data();
        if (page_.rgb) {
            for (int32_t x = 0; x < w; ++x) {
                // Planes lie bpl bytes apart: with bpl 6, the green of pixel 2 is line[8]. A
                // fourth plane is decoded but not used.
                for (int c = 0; c < 3; ++c) dst[3 * x + c] = line[c * bpl + static_cast<size_t>(x)];
            }
        } else if (page_.planes == 1) {
            mapIndexRow(line, page_.bpp, w, page_.map, scratch_.data(), dst);
        } else {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t index = 0;
                for (int p = 0; p < page_.planes; ++p) {
                    // Plane p supplies bit p, so a pixel set in planes 0 and 2 has index 5. Pixel
                    // 10 is in byte 1 of its plane, at shift 5.
                    index |= static_cast<uint8_t>(((line[p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1)
                                                  << p);
                }
                scratch_[static_cast<size_t>(x)] = index;
            }
            packIndices(scratch_.data(), w, bitsOfType(page_.map.type), page_.map.lut, dst);
        }
    }

    const PcxPage& page_;
    ByteSource src_;
    PcxDecoder decoder_;
    std::vector<uint8_t> line_;
    std::vector<uint8_t> scratch_;
};

// How a type is written: bits per plane and planes.
struct PcxShape {
    int bpp;
    int planes;
};

PcxShape shapeOf(int32_t type) {
    switch (type) {
        case ZF_TYPE_BILEVEL:
            return {1, 1};
        case ZF_TYPE_GREY4:
        case ZF_TYPE_PALETTE4:
            return {1, 4};
        case ZF_TYPE_GREY8:
        case ZF_TYPE_PALETTE8:
            return {8, 1};
        default:
            return {8, 3};
    }
}

int64_t bytesPerLine(int32_t type, int64_t width) {
    // Rounds up to whole bytes, then to an even count: 5 RGB pixels need 5 bytes per plane and get
    // 6.
    return ((width * shapeOf(type).bpp + 7) / 8 + 1) & ~int64_t{1};
}

// The palette a type is written with (grey ramps for the grey types).
void writtenPalette(const ImageRecord& rec, uint8_t* rgb) {
    if (rec.type == ZF_TYPE_PALETTE4 || rec.type == ZF_TYPE_PALETTE8) {
        std::memcpy(rgb, rec.palette, 768);
    } else {
        greyRamp(rec.type, rgb);
    }
}

}  // namespace

int32_t parsePcxPage(Stream& s, const Limits& limits, int64_t base, int64_t end, PcxPage& page) {
    if (base < 0 || end - base < kPcxHeader) return ZF_E_CORRUPT;
    uint8_t h[kPcxHeader];
    if (int32_t r = s.readAt(base, h, sizeof h)) return r;
    if (h[0] != 0x0A || h[2] > 1) return ZF_E_CORRUPT;
    const int bpp = h[3], planes = h[65];
    const int32_t xMin = le16(h + 4), yMin = le16(h + 6), xMax = le16(h + 8), yMax = le16(h + 10);
    if (xMax < xMin || yMax < yMin) return ZF_E_CORRUPT;
    if (!readableLayout(bpp, planes)) return ZF_E_UNSUPPORTED;
    const int32_t width = xMax - xMin + 1, height = yMax - yMin + 1;
    const int32_t bpl = le16(h + 66);
    // convert reads width pixels from each plane, so a shorter line would send it into the next
    // plane or past line_. Ten pixels at 1 bit need 2 bytes.
    if (bpl < (static_cast<int64_t>(width) * bpp + 7) / 8) return ZF_E_CORRUPT;

    // From here on page is modified, and a later failure leaves it partly filled; the result tells
    // whether it may be used.
    page = PcxPage{};
    page.base = base;
    page.end = end;
    page.bpp = bpp;
    page.planes = planes;
    page.compressed = h[2] == 1;
    page.bytesPerLine = bpl;
    page.rgb = bpp == 8 && planes > 1;
    int32_t type = ZF_TYPE_RGB;
    if (!page.rgb) {
        uint8_t rgb[768] = {};
        const uint8_t* header = h + 16;
        const int count = 1 << (bpp * planes);
        // Three planes give 8 colours, handled as 4-bit indices because no type has 3 bits;
        // classifyPalette maps the unused indices 8 to 15 to 0.
        const int indexBits = bpp * planes == 3 ? 4 : bpp * planes;  // 1, 2, 4 or 8
        if (bpp == 8) {
            if (int32_t r = endPalette(s, page, rgb)) return r;
        } else {
            std::memcpy(rgb, header, 48);
            // Mono pages often leave the header palette zero.
            static const uint8_t kZero[6] = {};
            // Two black entries would classify as a 4-bit palette; a white entry 1 makes the page
            // bilevel.
            if (bpp == 1 && planes == 1 && std::memcmp(header, kZero, 6) == 0) {
                std::memset(rgb + 3, 255, 3);
            }
        }
        classifyPalette(rgb, count, indexBits, page.map);
        type = page.map.type;
    }
    if (int32_t r = checkImageSize(limits, width, height, type)) return r;
    page.rec.width = width;
    page.rec.height = height;
    page.rec.xDpi = le16(h + 12);
    page.rec.yDpi = le16(h + 14);
    page.rec.type = type;
    std::memcpy(page.rec.palette, page.map.palette, sizeof page.rec.palette);
    return ZF_OK;
}

std::unique_ptr<RowReader> makePcxReader(Stream& s, const PcxPage& page) {
    return std::make_unique<PcxReader>(s, page);
}

class PcxWriter : public RowWriter {
  public:
    // encoded_ is sized for the worst case of pcxEncode, two bytes for each input byte.
    PcxWriter(Stream& s, PcxPageOutput& out)
        : s_(s),
          out_(out),
          shape_(shapeOf(out.rec_.type)),
          bpl_(static_cast<size_t>(bytesPerLine(out.rec_.type, out.rec_.width))),
          packed_(static_cast<size_t>(packedRowBytes(out.rec_.type, out.rec_.width))),
          plane_(bpl_),
          encoded_(2 * bpl_) {}

    int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) override {
        for (int32_t i = 0; i < rows; ++i, src += rowBytes) {
            for (int p = 0; p < shape_.planes; ++p) {
                plane(src, p);
                // Planes are encoded one at a time, so a run never crosses into the next plane.
                const size_t n = pcxEncode(plane_.data(), bpl_, encoded_.data());
                if (int32_t r = s_.writeAt(out_.end_, encoded_.data(), n)) return r;
                out_.end_ += static_cast<int64_t>(n);
            }
        }
        return ZF_OK;
    }

    int32_t finish() override {
        // The reader looks for this palette in the page's last 769 bytes, so it must follow the
        // last row. The 1-bit shapes keep theirs in the header.
        if (shape_.bpp != 8 || shape_.planes != 1) return ZF_OK;
        uint8_t p[kEndPalette];
        p[0] = 0x0C;
        writtenPalette(out_.rec_, p + 1);
        if (int32_t r = s_.writeAt(out_.end_, p, sizeof p)) return r;
        out_.end_ += kEndPalette;
        return ZF_OK;
    }

  private:
    // Plane p of a row, padded with zeros.
    void plane(const uint8_t* src, int p) {
        const int32_t w = out_.rec_.width;
        uint8_t* d = plane_.data();
        // The 4-plane case only sets bits and relies on this clearing.
        std::memset(d, 0, bpl_);
        if (shape_.planes == 3) {
            for (int32_t x = 0; x < w; ++x) d[x] = src[3 * x + p];
        } else if (shape_.planes == 4) {
            for (int32_t x = 0; x < w; ++x) {
                // Even pixels are in the high nibble. Index 10 (binary 1010) sets the pixel's bit
                // in planes 1 and 3.
                const int index = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
                if ((index >> p) & 1) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        } else {
            std::memcpy(d, src, packed_);
            // Clears the bits beyond the width: a 10-pixel bilevel row keeps the top two bits of
            // its second byte.
            d[packed_ - 1] &= lastByteMask(out_.rec_.type, w);
        }
    }

    Stream& s_;
    PcxPageOutput& out_;
    PcxShape shape_;
    size_t bpl_;
    size_t packed_;
    std::vector<uint8_t> plane_;
    std::vector<uint8_t> encoded_;
};

int32_t PcxPageOutput::add(const ImageRecord& rec) {
    // A width of 65536 fits because the header stores width - 1. With 8-bit planes the line length
    // is the tighter limit: 65535 pixels round up to 65536 bytes and are refused.
    if (rec.width > 65536 || rec.height > 65536 || bytesPerLine(rec.type, rec.width) > 65535) {
        return ZF_E_LIMIT;
    }
    rec_ = rec;
    return ZF_OK;
}

int32_t PcxPageOutput::openWriter(Stream& s, std::unique_ptr<RowWriter>& writer) {
    end_ = base_ + kPcxHeader;
    // Zeros hold the header's place, so an unfinished page lacks the 0x0A that parsePcxPage
    // requires.
    const uint8_t zeros[kPcxHeader] = {};
    if (int32_t r = s.writeAt(base_, zeros, sizeof zeros)) return r;
    writer = std::make_unique<PcxWriter>(s, *this);
    return ZF_OK;
}

int32_t PcxPageOutput::finish(Stream& s, int64_t& end) {
    const PcxShape shape = shapeOf(rec_.type);
    uint8_t h[kPcxHeader] = {};
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = static_cast<uint8_t>(shape.bpp);
    // The minimum corner stays 0 and the maximum is inclusive: a width of 640 is stored as 639.
    put16(h + 8, static_cast<uint32_t>(rec_.width - 1));
    put16(h + 10, static_cast<uint32_t>(rec_.height - 1));
    put16(h + 12, static_cast<uint32_t>(rec_.xDpi));
    put16(h + 14, static_cast<uint32_t>(rec_.yDpi));
    if (shape.bpp == 1) {
        uint8_t rgb[768];
        writtenPalette(rec_, rgb);
        std::memcpy(h + 16, rgb, 48);
    }
    h[65] = static_cast<uint8_t>(shape.planes);
    put16(h + 66, static_cast<uint32_t>(bytesPerLine(rec_.type, rec_.width)));
    const bool grey = rec_.type == ZF_TYPE_GREY4 || rec_.type == ZF_TYPE_GREY8;
    put16(h + 68, grey ? 2 : 1);
    if (int32_t r = s.writeAt(base_, h, sizeof h)) return r;
    // Covers the end palette only if the writer's finish has already run.
    end = end_;
    return ZF_OK;
}

namespace {

class PcxDocument : public PcxPagesDocument {
  public:
    using PcxPagesDocument::PcxPagesDocument;

    int32_t load() {
        const int32_t r = parsePcxPage(ctx_.stream, ctx_.limits, 0, ctx_.stream.length(), page_);
        hasPage_ = r == ZF_OK;
        return r;
    }

    int32_t pageCount() const override { return hasPage_ ? 1 : 0; }
    int32_t selectPage(int32_t) override { return ZF_NO_ANNOTATIONS; }
    int32_t beginPage(int32_t) override {
        if (hasPage_) return ZF_E_FULL;
        out_.begin(0);
        return ZF_OK;
    }
    int32_t finishPage() override {
        int64_t end = 0;
        if (int32_t r = finishOutput(end)) return r;
        // Parsing again makes the document report what a reader will find: an 8-bit palette that
        // is the identity grey ramp comes back as 8-bit grey.
        return load();
    }

  private:
    bool hasPage_ = false;
};

}  // namespace

int32_t openPcx(DocContext& ctx, bool, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument(ctx, doc, &PcxDocument::load);
}

int32_t createPcx(DocContext& ctx, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument<PcxDocument>(ctx, doc);
}

}  // namespace zf
