// Metafiles read: the header and every record checked against the bytes,
// records decoded into operations.
#include <win/dib.h>

#include <algorithm>
#include <cstring>

#include "wmf.h"

namespace win::gdi {

namespace {

// Decodes metafile bytes into operations and checks whole metafiles. checkWmf skips a placeable
// header, tests the header's fields, cuts the bytes to the size given there and runs a WmfReader
// over the records while tracking which object slots are taken. next steps from record to record,
// holds each against the end and the header's largest record, and lets decode put its parameters
// into the order of the call. The spans of an OpView lead into the reader's buffers or the
// metafile itself, so both must outlive its use.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableBytes = 22;
constexpr UINT kOpaque = 0x0002;  // ExtTextOut's ETO_OPAQUE and ETO_CLIPPED
constexpr UINT kClipped = 0x0004;

// Joining single bytes makes alignment and the host's byte order irrelevant: the bytes CD AB read
// as 0xABCD. The caller has to ensure that at + 1 lies inside b.
uint16_t u16At(std::span<const uint8_t> b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}
uint32_t u32At(std::span<const uint8_t> b, size_t at) {
    return uint32_t(u16At(b, at)) | (uint32_t(u16At(b, at + 2)) << 16);
}

// The parameter words of a record.
class Params {
  public:
    explicit Params(std::span<const uint8_t> b) : b_(b) {}
    size_t words() const { return b_.size() / 2; }
    uint16_t u(size_t i) const { return u16At(b_, 2 * i); }
    // Coordinates are signed: the word 0xFFFE is -2 here and 65534 through u.
    int32_t s(size_t i) const { return int16_t(u(i)); }
    uint32_t u32(size_t i) const { return u32At(b_, 2 * i); }
    // The bytes from word i on.
    std::span<const uint8_t> from(size_t i) const {
        // A record that ends before word i yields an empty span, so callers can simply test the
        // size.
        return 2 * i <= b_.size() ? b_.subspan(2 * i) : std::span<const uint8_t>();
    }

  private:
    std::span<const uint8_t> b_;
};

}  // namespace

WmfReader::WmfReader(std::span<const uint8_t> bytes) : bytes_(bytes) {
    // A header cut short leaves end_ at 0 and the reader bad, so next returns false from the first
    // call.
    if (bytes.size() < wmf::kHeaderBytes) {
        bad_ = true;
        return;
    }
    // The header gives its size in words. The smaller value wins, so records are not read past the
    // bytes at hand.
    end_ = std::min<size_t>(size_t(u32At(bytes, 6)) * 2, bytes.size());
    objects_ = u16At(bytes, 10);
    maxRecord_ = u32At(bytes, 12);
}

bool WmfReader::next(OpView* op) {
    while (!bad_ && at_ < end_) {
        // The size and function fields take 6 bytes, which must be there before they are read.
        if (end_ - at_ < 6) {
            bad_ = true;
            return false;
        }
        const uint32_t size = u32At(bytes_, at_);
        const uint16_t function = u16At(bytes_, at_ + 4);
        // The size counts its own 3 words, so a smaller one would make the parameter length below
        // wrap. The product needs 64 bits: 0x80000000 words doubled would be 0 in 32.
        if (size < 3 || size > maxRecord_ || uint64_t(size) * 2 > end_ - at_) {
            bad_ = true;
            return false;
        }
        const std::span<const uint8_t> params = bytes_.subspan(at_ + 6, size_t(size) * 2 - 6);
        // Moving on before decoding means that a skipped record leaves the loop at the following
        // one.
        at_ += size_t(size) * 2;
        if (function == 0) {
            // The end record ends the metafile.
            if (at_ != end_) bad_ = true;
            // Keeps later calls returning false.
            at_ = end_;
            return false;
        }
        switch (decode(function, params, op)) {
            case Read::Op:
                return true;
            case Read::Skip:
                break;
            case Read::Bad:
                bad_ = true;
                return false;
        }
    }
    return false;
}

// A DIB of the record's bytes as data 0 (header and colour table, copied so
// that it is aligned) and data 1 (at least `lines` rows of pixels, at most
// the DIB's height). False for a DIB the DIB calls refuse.
bool WmfReader::dib(std::span<const uint8_t> b, UINT colorUse, size_t lines, OpView* op) {
    DibLayout l;
    // The offset is checked against the size here because the subtraction below would wrap
    // otherwise.
    if (b.size() < 4 || !GetDibLayout(b.data(), b.size(), colorUse, &l) || l.bitsOffset > b.size())
        return false;
    // Callers that want the whole DIB pass SIZE_MAX, which the height then limits.
    const size_t rows = std::min<size_t>(lines, size_t(l.height));
    // Dividing avoids a product that could overflow: 100 bytes left at 12 per row hold 8 rows.
    if ((b.size() - l.bitsOffset) / l.rowBytes < rows) return false;
    layout_ = l;
    // The copy lives in a member because the operation refers to it after this call returns; the
    // pixels are not copied and stay in the metafile.
    bytes0_.assign(b.begin(), b.begin() + ptrdiff_t(l.bitsOffset));
    op->data0 = bytes0_;
    op->data1 = b.subspan(l.bitsOffset, rows * l.rowBytes);
    return true;
}

WmfReader::Read WmfReader::decode(uint16_t function, std::span<const uint8_t> bytes, OpView* op) {
    const Params p(bytes);
    const size_t n = p.words();
    size_t count = 0;
    // Replaces the whole operation, including its data spans, so a case attaches data0 and data1
    // only after calling this. args_ has room for ten values, the number StretchDIBits takes.
    auto set = [&](Op o, std::initializer_list<int32_t> values) {
        count = 0;
        for (int32_t v : values) args_[count++] = v;
        *op = {o, std::span<const int32_t>(args_.data(), count), {}, {}};
        return Read::Op;
    };
    // Has to come before p.s and p.u, which read a word without a test of their own.
    auto need = [&](size_t words) { return n >= words; };
    // Points from word `first` on; false when the record holds fewer.
    auto points = [&](size_t first, size_t k) {
        // The first test keeps the unsigned n - first from wrapping. A point takes two words, so 7
        // words with first = 1 leave room for 3 points.
        if (n < first || (n - first) / 2 < k) return false;
        points_.resize(k);
        for (size_t i = 0; i < k; ++i) points_[i] = {p.s(first + 2 * i), p.s(first + 2 * i + 1)};
        op->data0 = bytesOf(points_.data(), k);
        return true;
    };
    switch (function) {
        case 0x001E:
            return set(Op::SaveDC, {});
        case 0x0035:
            return set(Op::RealizePalette, {});
        case 0x0127:
            return need(1) ? set(Op::RestoreDC, {p.s(0)}) : Read::Bad;
        case 0x0104:
        case 0x0106:
        case 0x012E:
        case 0x0102:
        case 0x0107:
        case 0x0103: {
            if (!need(1)) return Read::Bad;
            const Op o = function == 0x0104   ? Op::SetROP2
                         : function == 0x0106 ? Op::SetPolyFillMode
                         : function == 0x012E ? Op::SetTextAlign
                         : function == 0x0102 ? Op::SetBkMode
                         : function == 0x0107 ? Op::SetStretchBltMode
                                              : Op::SetMapMode;
            // Further words are ignored, so a record may be longer than the mode needs.
            return set(o, {p.u(0)});
        }
        case 0x0201:
        case 0x0209:
            if (!need(2)) return Read::Bad;
            return set(function == 0x0201 ? Op::SetBkColor : Op::SetTextColor, {int32_t(p.u32(0))});
        case 0x020B:
        case 0x020D:
        case 0x020C:
        case 0x020E:
        case 0x0214:
        case 0x0213:
        case 0x020F:
        case 0x0211: {
            if (!need(2)) return Read::Bad;
            const Op o = function == 0x020B   ? Op::SetWindowOrgEx
                         : function == 0x020D ? Op::SetViewportOrgEx
                         : function == 0x020C ? Op::SetWindowExtEx
                         : function == 0x020E ? Op::SetViewportExtEx
                         : function == 0x0214 ? Op::MoveToEx
                         : function == 0x0213 ? Op::LineTo
                         : function == 0x020F ? Op::OffsetWindowOrg
                                              : Op::OffsetViewportOrg;
            // Records hold the parameters in the reverse order of the call: y is word 0 and x word
            // 1. The cases below count down from the highest word for the same reason.
            return set(o, {p.s(1), p.s(0)});
        }
        case 0x0410:
        case 0x0412:
            if (!need(4)) return Read::Bad;
            return set(function == 0x0410 ? Op::ScaleWindowExt : Op::ScaleViewportExt,
                       {p.s(3), p.s(2), p.s(1), p.s(0)});
        case 0x012D:
        case 0x0234:
        case 0x012B:
        case 0x012A:
        case 0x01F0: {
            if (!need(1)) return Read::Bad;
            const Op o = function == 0x012D   ? Op::SelectObject
                         : function == 0x0234 ? Op::SelectPalette
                         : function == 0x012B ? Op::PaintRgn
                         : function == 0x012A ? Op::InvertRgn
                                              : Op::DeleteObject;
            // SelectPalette has a second argument that the record does not carry, so 0 is
            // supplied.
            return o == Op::SelectPalette ? set(o, {p.u(0), 0}) : set(o, {p.u(0)});
        }
        case 0x012C:
            if (!need(1)) return Read::Bad;
            // 0xFFFF stands for no region and becomes -1, which checkWmf accepts without looking
            // for a slot.
            return set(Op::SelectClipRgn, {p.u(0) == 0xFFFF ? -1 : int32_t(p.u(0))});
        case 0x0228:
            return need(2) ? set(Op::FillRgn, {p.u(0), p.u(1)}) : Read::Bad;
        case 0x0416:
        case 0x0415:
        case 0x041B:
        case 0x0418: {
            if (!need(4)) return Read::Bad;
            const Op o = function == 0x0416   ? Op::IntersectClipRect
                         : function == 0x0415 ? Op::ExcludeClipRect
                         : function == 0x041B ? Op::Rectangle
                                              : Op::Ellipse;
            return set(o, {p.s(3), p.s(2), p.s(1), p.s(0)});
        }
        case 0x061C:
            if (!need(6)) return Read::Bad;
            return set(Op::RoundRect, {p.s(5), p.s(4), p.s(3), p.s(2), p.s(1), p.s(0)});
        case 0x0817:
        case 0x081A:
        case 0x0830: {
            if (!need(8)) return Read::Bad;
            const Op o = function == 0x0817 ? Op::Arc : function == 0x081A ? Op::Pie : Op::Chord;
            return set(o, {p.s(7), p.s(6), p.s(5), p.s(4), p.s(3), p.s(2), p.s(1), p.s(0)});
        }
        case 0x061D:
            if (!need(6)) return Read::Bad;
            // The raster operation fills words 0 and 1, so the height, width, y and x follow in
            // words 2 to 5.
            return set(Op::PatBlt, {p.s(5), p.s(4), p.s(3), p.s(2), int32_t(p.u32(0))});
        case 0x041F:
            if (!need(4)) return Read::Bad;
            return set(Op::SetPixel, {p.s(3), p.s(2), int32_t(p.u32(0))});
        case 0x0325:
        case 0x0324: {
            if (!need(1)) return Read::Bad;
            set(function == 0x0325 ? Op::Polyline : Op::Polygon, {p.u(0)});
            // The points are attached after set, which would clear them.
            return points(1, p.u(0)) ? Read::Op : Read::Bad;
        }
        case 0x0538: {
            if (!need(1)) return Read::Bad;
            const size_t polys = p.u(0);
            // There must be a count word for each polygon before the loop below reads them.
            if (n - 1 < polys) return Read::Bad;
            counts_.resize(polys);
            size_t total = 0;
            // At most 65535 counts of at most 65535 stay below 2^32. Whether that many points are
            // really present is tested by points.
            for (size_t i = 0; i < polys; ++i) total += counts_[i] = p.u(1 + i);
            set(Op::PolyPolygon, {int32_t(polys)});
            if (!points(1 + polys, total)) return Read::Bad;
            op->data1 = bytesOf(counts_.data(), polys);
            return Read::Op;
        }
        case 0x0F43: {
            if (!need(11)) return Read::Bad;
            const UINT use = p.u(2);
            set(Op::StretchDIBits, {p.s(10), p.s(9), p.s(8), p.s(7), p.s(6), p.s(5), p.s(4), p.s(3),
                                    int32_t(use), int32_t(p.u32(0))});
            // A DIB that does not read costs only this record; Bad would end the reading of the
            // whole metafile.
            return dib(p.from(11), use, SIZE_MAX, op) ? Read::Op : Read::Skip;
        }
        case 0x0B41:
        case 0x0940: {
            const bool stretch = function == 0x0B41;
            const size_t fixed = stretch ? 10 : 8;  // without the pixels: one word more
            if (!need(fixed)) return Read::Bad;
            // One word beyond the fixed part cannot hold a DIB, so exactly 9 or 11 words mark the
            // form without a source.
            if (n == fixed + 1) {
                // No source: a pattern transfer.
                const size_t d = fixed - 3;
                // The extra word comes ahead of the destination, so the height is word 5 or 7,
                // followed by the width, y and x.
                return set(Op::PatBlt,
                           {p.s(d + 3), p.s(d + 2), p.s(d + 1), p.s(d), int32_t(p.u32(0))});
            }
            const int32_t rop = int32_t(p.u32(0));
            // The form without stretching has no source size, so the destination's width and
            // height in words 5 and 4 are used for both.
            if (stretch) {
                set(Op::StretchDIBits, {p.s(9), p.s(8), p.s(7), p.s(6), p.s(5), p.s(4), p.s(3),
                                        p.s(2), int32_t(DIB_RGB_COLORS), rop});
            } else {
                set(Op::StretchDIBits, {p.s(7), p.s(6), p.s(5), p.s(4), p.s(3), p.s(2), p.s(5),
                                        p.s(4), int32_t(DIB_RGB_COLORS), rop});
            }
            // layout_ describes this DIB only once the call succeeds. The correction below changes
            // args_, which the operation already views: with 100 rows, a source y of 10 and a
            // height of 20, a bottom-up DIB gets 100 - 10 - 20 = 70.
            if (!dib(p.from(fixed), DIB_RGB_COLORS, SIZE_MAX, op)) return Read::Skip;
            // The source's rows count from the DIB's top, as StretchDIBits takes them only
            // for a top-down DIB.
            if (!layout_.topDown) args_[5] = layout_.height - args_[5] - args_[7];
            return Read::Op;
        }
        case 0x0D33: {
            if (!need(9)) return Read::Bad;
            const UINT use = p.u(0);
            set(Op::SetDIBitsToDevice, {p.s(8), p.s(7), int32_t(p.u(6)), int32_t(p.u(5)), p.s(4),
                                        p.s(3), int32_t(p.u(2)), int32_t(p.u(1)), int32_t(use)});
            // Word 1 is the number of scan lines supplied, so a record may hold just a band of the
            // DIB instead of its full height.
            return dib(p.from(9), use, p.u(1), op) ? Read::Op : Read::Skip;
        }
        case 0x0626: {
            if (!need(2)) return Read::Bad;
            const size_t size = p.u(1);
            if (p.from(2).size() < size) return Read::Bad;
            set(Op::Escape, {p.u(0)});
            // Records are whole words, so an odd size is followed by a padding byte, which is left
            // out here.
            op->data0 = p.from(2).first(size);
            return Read::Op;
        }
        case 0x0521: {
            if (!need(1)) return Read::Bad;
            // The text is padded to whole words: 5 bytes take 3 words, which puts y at word 4 and
            // x at word 5.
            const size_t length = p.u(0), words = (length + 1) / 2;
            if (n < 1 + words + 2) return Read::Bad;
            set(Op::TextOut, {p.s(2 + words), p.s(1 + words)});
            op->data0 = p.from(1).first(length);
            return Read::Op;
        }
        case 0x0A32: {
            if (!need(4)) return Read::Bad;
            const size_t length = p.u(2), words = (length + 1) / 2;
            const UINT options = p.u(3);
            const bool rect = (options & (kOpaque | kClipped)) != 0;
            // The rectangle's four words are present only with one of the two flags, and they push
            // the text from word 4 to word 8.
            const size_t text = rect ? 8 : 4;
            if (n < text + words) return Read::Bad;
            if (rect) {
                set(Op::ExtTextOut,
                    {p.s(1), p.s(0), int32_t(options), 1, p.s(4), p.s(5), p.s(6), p.s(7)});
            } else {
                set(Op::ExtTextOut, {p.s(1), p.s(0), int32_t(options), 0, 0, 0, 0, 0});
            }
            op->data0 = p.from(text).first(length);
            // Advances are optional and need one word per byte of text. With fewer words left,
            // data1 stays empty and the text is still accepted.
            if (n - text - words >= length) {
                counts_.resize(length);
                for (size_t i = 0; i < length; ++i) counts_[i] = p.s(text + words + i);
                op->data1 = bytesOf(counts_.data(), length);
            }
            return Read::Op;
        }
        case 0x02FA: {
            if (!need(5)) return Read::Bad;
            const LOGPEN pen{p.u(0), {p.s(1), p.s(2)}, p.u32(3)};
            // The pen is a local, so its bytes move into a member that outlasts the call.
            bytes0_.resize(sizeof pen);
            std::memcpy(bytes0_.data(), &pen, sizeof pen);
            set(Op::CreatePen, {});
            op->data0 = bytes0_;
            return Read::Op;
        }
        case 0x02FC: {
            if (!need(4)) return Read::Bad;
            const uint16_t style = p.u(0);
            // A brush of another style still makes an object, an empty one. Later records name
            // objects by slot number, and leaving one out would shift the slots of those made
            // after it.
            if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED)
                return set(Op::CreateEmpty, {});
            return set(Op::CreateBrush, {style, int32_t(p.u32(1)), p.u(3)});
        }
        case 0x0142: {
            if (!need(2)) return Read::Bad;
            const UINT use = p.u(1);
            set(Op::CreatePatternBrush, {p.u(0), int32_t(use)});
            // The second set replaces the operation begun above, so a pattern that does not read
            // still takes its slot.
            return dib(p.from(2), use, SIZE_MAX, op) ? Read::Op : set(Op::CreateEmpty, {});
        }
        case 0x01F9:
            return set(Op::CreateEmpty, {});
        case 0x02FB: {
            if (!need(9)) return Read::Bad;
            LOGFONTA f{};
            f.lfHeight = p.s(0);
            f.lfWidth = p.s(1);
            f.lfEscapement = p.s(2);
            f.lfOrientation = p.s(3);
            f.lfWeight = p.s(4);
            // Five signed words are followed by eight single-byte fields and then the face name.
            // The 9 words required above are 18 bytes, just enough for everything but the name.
            const std::span<const uint8_t> b = p.from(5);
            f.lfItalic = b[0];
            f.lfUnderline = b[1];
            f.lfStrikeOut = b[2];
            f.lfCharSet = b[3];
            f.lfOutPrecision = b[4];
            f.lfClipPrecision = b[5];
            f.lfQuality = b[6];
            f.lfPitchAndFamily = b[7];
            // The name may be missing or too long. As f starts zeroed and its last byte is not
            // written, the name is terminated in both cases.
            const size_t face = std::min<size_t>(b.size() - 8, LF_FACESIZE - 1);
            std::memcpy(f.lfFaceName, b.data() + 8, face);
            bytes0_.resize(sizeof f);
            std::memcpy(bytes0_.data(), &f, sizeof f);
            set(Op::CreateFont, {});
            op->data0 = bytes0_;
            return Read::Op;
        }
        case 0x00F7: {
            if (!need(2)) return Read::Bad;
            const size_t entries = p.u(1);
            if (p.from(2).size() < entries * sizeof(PALETTEENTRY)) return Read::Bad;
            set(Op::CreatePalette, {});
            // PALETTEENTRY consists of single bytes, so the entries can be viewed in place
            // whatever their alignment.
            op->data0 = p.from(2).first(entries * sizeof(PALETTEENTRY));
            return Read::Op;
        }
        case 0x06FF: {
            if (!need(11)) return Read::Bad;
            const size_t scans = p.u(5);
            rects_.clear();
            // w walks the scans, each made of a count, a top, a bottom, the x values in left and
            // right pairs, and a closing word: 4 values take 3 + 4 + 1 = 8 words.
            size_t w = 11;
            for (size_t k = 0; k < scans; ++k) {
                if (n < w + 3) return Read::Bad;
                const size_t values = p.u(w);
                const int32_t top = p.s(w + 1), bottom = p.s(w + 2);
                // The values come in pairs, so an odd count is bad. The test before has shown n >=
                // w + 3, which keeps the subtraction from wrapping.
                if ((values & 1) != 0 || n - w - 3 < values + 1) return Read::Bad;
                for (size_t i = 0; i < values; i += 2) {
                    const int32_t left = p.s(w + 3 + i), right = p.s(w + 4 + i);
                    // Empty spans are dropped; a region left without rectangles still makes an
                    // object.
                    if (left < right && top < bottom) rects_.push_back({left, top, right, bottom});
                }
                w += 3 + values + 1;
            }
            set(Op::CreateRegion, {});
            op->data0 = bytesOf(rects_.data(), rects_.size());
            return Read::Op;
        }
        default:
            return Read::Skip;  // records of calls this layer does not have
    }
}

// On success *metafile views the caller's own bytes, without the placeable header; on failure it
// is left as it was.
bool checkWmf(std::span<const uint8_t> bytes, std::span<const uint8_t>* metafile) {
    if (bytes.size() >= kPlaceableBytes && u32At(bytes, 0) == kPlaceableKey)
        bytes = bytes.subspan(kPlaceableBytes);
    if (bytes.size() < wmf::kHeaderBytes) return false;
    const uint16_t type = u16At(bytes, 0), headerWords = u16At(bytes, 2), version = u16At(bytes, 4);
    // Doubled in 64 bits, so a huge word count cannot wrap to a small size and pass the comparison
    // below.
    const uint64_t size = uint64_t(u32At(bytes, 6)) * 2;
    if ((type != wmf::kMemory && type != wmf::kDisk) || headerWords != 9 ||
        (version != 0x0100 && version != 0x0300) || size < wmf::kHeaderBytes || size > bytes.size())
        return false;
    // The reader gets exactly the size the header states, so its end record must close precisely
    // there.
    bytes = bytes.first(size_t(size));
    WmfReader reader(bytes);
    // One flag per slot, kept up to date as the records go by.
    std::vector<bool> used(size_t(reader.objectSlots()), false);
    auto inRange = [&](int32_t slot) { return slot >= 0 && size_t(slot) < used.size(); };
    OpView op;
    while (reader.next(&op)) {
        if (makesObject(op.op)) {
            // A new object takes the lowest free slot: with 0 and 1 taken and 0 then deleted, the
            // next one goes to 0 again.
            auto free = std::find(used.begin(), used.end(), false);
            if (free == used.end()) return false;
            *free = true;
            continue;
        }
        switch (op.op) {
            case Op::DeleteObject:
                if (!inRange(op.arg(0))) return false;
                // Frees the slot for the next object, so a metafile may make more objects in total
                // than it has slots.
                used[size_t(op.arg(0))] = false;
                break;
            case Op::SelectObject:
            case Op::SelectPalette:
            case Op::PaintRgn:
            case Op::InvertRgn:
                if (!inRange(op.arg(0))) return false;
                break;
            case Op::FillRgn:
                if (!inRange(op.arg(0)) || !inRange(op.arg(1))) return false;
                break;
            case Op::SelectClipRgn:
                // -1 selects no region and therefore names no slot.
                if (op.arg(0) != -1 && !inRange(op.arg(0))) return false;
                break;
            default:
                break;
        }
    }
    // next returns false at the end as well as at a bad record, and only this tells the two apart.
    if (reader.bad()) return false;
    *metafile = bytes;
    return true;
}

}  // namespace win::gdi
