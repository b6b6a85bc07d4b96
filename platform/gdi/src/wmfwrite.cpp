// Metafile records written from operations.
#include <win/error.h>

#include <cstring>

#include "printjob.h"
#include "wmf.h"

namespace win::gdi {

namespace {

constexpr UINT kOpaque = 0x0002;  // ExtTextOut's ETO_OPAQUE and ETO_CLIPPED
constexpr UINT kClipped = 0x0004;

// Used by the range checks of Record. It takes 64 bits so that a size or an unsigned 32-bit value
// arrives whole, before any cast can cut it to 16 bits.
bool fits16(int64_t v) {
    return v >= INT16_MIN && v <= INT16_MAX;
}

// One record being written: words appended after its size and function;
// fails (and writes nothing) when a value does not fit.
class Record {
  public:
    // Six bytes are held back for the size (four) and the function (two), which end() fills in
    // once the length is known. The start is kept as an offset because appending may move the
    // vector's storage. Records share that vector, so one must end or be dropped before the next
    // begins.
    Record(std::vector<uint8_t>& out, uint16_t function)
        : out_(out), start_(out.size()), function_(function) {
        out_.resize(start_ + 6);
    }
    // Unless end() succeeded, the vector is cut back to where this record began, so a failed
    // operation leaves the earlier records as they were.
    ~Record() {
        if (!done_) out_.resize(start_);
    }
    // Takes signed and unsigned values alike, -32768 to 65535, low byte first; -1 and 65535 both
    // become FF FF. A value outside only clears ok_, so calls can be chained and the failure is
    // reported once, by end().
    Record& word(int64_t v) {
        if (!fits16(v) && !(v >= 0 && v <= UINT16_MAX)) ok_ = false;
        const uint16_t w = uint16_t(v);
        out_.push_back(uint8_t(w));
        out_.push_back(uint8_t(w >> 8));
        return *this;
    }
    // A signed coordinate or extent.
    Record& s16(int64_t v) {
        // Narrower than word(): 40000 passes there but fails here, as it would read back as
        // -25536. The check must come before the cast, which makes any value fit.
        if (!fits16(v)) ok_ = false;
        return word(uint16_t(int16_t(v)));
    }
    // Arguments last first, as the format stores them: args[from + n - 1]
    // down to args[from] (0 for those missing).
    Record& down(std::span<const int32_t> args, size_t from, size_t n) {
        // The test runs before the decrement, so the loop can stop at from = 0 without using a
        // wrapped index. With from 0 and n 4 it writes args[3], args[2], args[1], args[0].
        for (size_t i = from + n; i-- > from;) s16(i < args.size() ? args[i] : 0);
        return *this;
    }
    Record& u32(uint32_t v) { return word(v & 0xFFFF).word(v >> 16); }
    // Bytes padded to a whole word.
    Record& bytes(std::span<const uint8_t> b) {
        // The pad byte keeps the record a whole number of words, which end() relies on when it
        // halves the length. A caller that stores a count stores the unpadded one.
        out_.insert(out_.end(), b.begin(), b.end());
        if (b.size() & 1) out_.push_back(0);
        return *this;
    }
    // A DIB's two parts, which must follow each other unpadded.
    Record& dib(std::span<const uint8_t> header, std::span<const uint8_t> bits) {
        out_.insert(out_.end(), header.begin(), header.end());
        out_.insert(out_.end(), bits.begin(), bits.end());
        // Parity is taken over both parts together: 3 and 5 bytes make 8 and need no pad, whereas
        // padding each part would push the bits away from their header.
        if ((header.size() + bits.size()) & 1) out_.push_back(0);
        return *this;
    }
    // Narrows each 32-bit point to two words, x before y. The points are copied out with memcpy
    // because the byte span need not be aligned for POINT; a partial point at the end is ignored.
    Record& points(std::span<const uint8_t> data) {
        const size_t n = data.size() / sizeof(POINT);
        for (size_t i = 0; i < n; ++i) {
            POINT p;
            std::memcpy(&p, data.data() + i * sizeof p, sizeof p);
            s16(p.x).s16(p.y);
        }
        return *this;
    }
    // Must be the last call on a record. The size counts words and includes the three of the
    // header, so a record without arguments has size 3. Setting done_ is what stops the destructor
    // from removing the bytes.
    bool end() {
        const size_t words = (out_.size() - start_) / 2;
        if (!ok_ || words > UINT32_MAX) {
            SetLastError(ERROR_INVALID_PARAMETER);  // a value the format cannot hold
            return false;
        }
        const uint32_t size = uint32_t(words);
        uint8_t head[6] = {uint8_t(size),       uint8_t(size >> 8), uint8_t(size >> 16),
                           uint8_t(size >> 24), uint8_t(function_), uint8_t(function_ >> 8)};
        std::memcpy(out_.data() + start_, head, sizeof head);
        done_ = true;
        return true;
    }

  private:
    std::vector<uint8_t>& out_;
    size_t start_;
    uint16_t function_;
    bool ok_ = true;
    bool done_ = false;
};

// Copies a value out of possibly unaligned bytes. Data too short for a whole T gives a zeroed T,
// not an error.
template <class T>
T read(std::span<const uint8_t> data, size_t at = 0) {
    T v{};
    if (data.size() >= at + sizeof v) std::memcpy(&v, data.data() + at, sizeof v);
    return v;
}

}  // namespace

WmfSink::WmfSink() = default;
WmfSink::~WmfSink() = default;

// Turns one operation into at most one record at the end of records_. False means that nothing was
// appended. The function numbers and the order of the arguments are the file format's, so neither
// can be changed freely.
bool WmfSink::put(const OpView& v) {
    auto a = [&](size_t i) { return int64_t(v.arg(i)); };
    auto one = [&](uint16_t f, int64_t x) { return Record(records_, f).word(x).end(); };
    // Records of (y, x) and of boxes (bottom, right, top, left).
    auto yx = [&](uint16_t f) { return Record(records_, f).down(v.args, 0, 2).end(); };
    // Takes a record that may already hold arguments, since the format puts the extra ones of
    // RoundRect, Arc, Pie and Chord ahead of the box. A temporary passed here lives until the
    // caller's full expression ends, after end() has run.
    auto box = [&](auto&& r) { return r.down(v.args, 0, 4).end(); };
    switch (v.op) {
        case Op::SaveDC:
            return Record(records_, 0x001E).end();
        case Op::RestoreDC:
            return Record(records_, 0x0127).s16(a(0)).end();
        case Op::SetROP2:
            return one(0x0104, a(0));
        case Op::SetPolyFillMode:
            return one(0x0106, a(0));
        case Op::SetBrushOrgEx:
            return true;  // the format has no brush origin
        case Op::SetTextAlign:
            return one(0x012E, a(0));
        case Op::SetBkMode:
            return one(0x0102, a(0));
        case Op::SetBkColor:
            // A colour needs 32 bits, so it goes in as two words, low one first; one() would
            // reject most colours.
            return Record(records_, 0x0201).u32(uint32_t(a(0))).end();
        case Op::SetTextColor:
            return Record(records_, 0x0209).u32(uint32_t(a(0))).end();
        case Op::SetStretchBltMode:
            return one(0x0107, a(0));
        case Op::SetMapMode:
            return one(0x0103, a(0));
        case Op::SetWindowOrgEx:
            return yx(0x020B);
        case Op::SetViewportOrgEx:
            return yx(0x020D);
        case Op::SetWindowExtEx:
            return yx(0x020C);
        case Op::SetViewportExtEx:
            return yx(0x020E);
        case Op::MoveToEx:
            return yx(0x0214);
        case Op::SelectObject:
            return one(0x012D, a(0));
        case Op::SelectPalette:
            return one(0x0234, a(0));
        case Op::RealizePalette:
            return Record(records_, 0x0035).end();
        case Op::SelectClipRgn:
            // Every negative argument becomes 0xFFFF, the format's mark for no region. Without
            // this, -40000 would fail the range check of word().
            return one(0x012C, a(0) < 0 ? 0xFFFF : a(0));
        case Op::IntersectClipRect:
            return box(Record(records_, 0x0416));
        case Op::ExcludeClipRect:
            return box(Record(records_, 0x0415));
        case Op::LineTo:
            return yx(0x0213);
        case Op::Polyline:
        case Op::Polygon: {
            // The count is a single word, so more than 65535 points make the whole record fail.
            const size_t n = v.data0.size() / sizeof(POINT);
            return Record(records_, v.op == Op::Polyline ? 0x0325 : 0x0324)
                .word(int64_t(n))
                .points(v.data0)
                .end();
        }
        // The point counts of all polygons come first, then the points of all polygons in one run;
        // a reader needs the counts to split that run.
        case Op::PolyPolygon: {
            const size_t polys = v.data1.size() / sizeof(INT);
            Record r(records_, 0x0538);
            r.word(int64_t(polys));
            for (size_t i = 0; i < polys; ++i) r.word(read<INT>(v.data1, i * sizeof(INT)));
            return r.points(v.data0).end();
        }
        case Op::Rectangle:
            return box(Record(records_, 0x041B));
        case Op::Ellipse:
            return box(Record(records_, 0x0418));
        case Op::RoundRect:
            // Writes args[5] and args[4], then the box from args[3] down to args[0], so all six
            // are in reverse order.
            return box(Record(records_, 0x061C).down(v.args, 4, 2));
        case Op::Arc:
        case Op::Pie:
        case Op::Chord: {
            const uint16_t f = v.op == Op::Arc ? 0x0817 : v.op == Op::Pie ? 0x081A : 0x0830;
            return box(Record(records_, f).down(v.args, 4, 4));
        }
        case Op::PatBlt:
            // The raster operation is args[4] and goes first as two words; the box follows from
            // args[3] down to args[0].
            return Record(records_, 0x061D).u32(uint32_t(a(4))).down(v.args, 0, 4).end();
        case Op::SetPixel:
            return Record(records_, 0x041F).u32(uint32_t(a(2))).s16(a(1)).s16(a(0)).end();
        case Op::PaintRgn:
            return one(0x012B, a(0));
        case Op::InvertRgn:
            return one(0x012A, a(0));
        case Op::StretchDIBits:
            return Record(records_, 0x0F43)
                .u32(uint32_t(a(9)))
                .word(a(8))
                .down(v.args, 0, 8)
                .dib(v.data0, v.data1)
                .end();
        // The first three words go through word() and may reach 65535; the six after them are
        // signed and stop at 32767.
        case Op::SetDIBitsToDevice: {
            return Record(records_, 0x0D33)
                .word(a(8))
                .word(a(7))
                .word(a(6))
                .down(v.args, 0, 6)
                .dib(v.data0, v.data1)
                .end();
        }
        case Op::Escape:
            return Record(records_, 0x0626)
                .word(a(0))
                .word(int64_t(v.data0.size()))
                .bytes(v.data0)
                .end();
        // The coordinates come after the padded string, so a reader must round the count up to
        // find them: 3 characters take 4 bytes.
        case Op::TextOut:
            return Record(records_, 0x0521)
                .word(int64_t(v.data0.size()))
                .bytes(v.data0)
                .s16(a(1))
                .s16(a(0))
                .end();
        case Op::ExtTextOut: {
            UINT options = UINT(a(2));
            // A reader decides from the two option bits whether four rectangle words follow. They
            // are cleared when no rectangle is written, or the first text bytes would be read as
            // one: options 6 with a(3) zero become 0. Other option bits are kept.
            const bool rect = a(3) != 0 && (options & (kOpaque | kClipped)) != 0;
            if (!rect) options &= ~(kOpaque | kClipped);
            Record r(records_, 0x0A32);
            r.s16(a(1)).s16(a(0)).word(int64_t(v.data0.size())).word(options);
            // This rectangle is stored forwards, from a(4) to a(7), unlike the boxes of the other
            // records.
            if (rect) r.s16(a(4)).s16(a(5)).s16(a(6)).s16(a(7));
            r.bytes(v.data0);
            // Character spacings are narrowed to words. With no spacings the record simply ends
            // after the string, which is how a reader knows there are none.
            for (size_t i = 0; i + sizeof(INT) <= v.data1.size(); i += sizeof(INT))
                r.s16(read<INT>(v.data1, i));
            return r.end();
        }
        case Op::CreatePen: {
            const auto pen = read<LOGPEN>(v.data0);
            return Record(records_, 0x02FA)
                .word(pen.lopnStyle)
                .s16(pen.lopnWidth.x)
                .s16(0)
                .u32(pen.lopnColor)
                .end();
        }
        case Op::CreateBrush:
            return Record(records_, 0x02FC).word(a(0)).u32(uint32_t(a(1))).word(a(2)).end();
        case Op::CreatePatternBrush:
            return Record(records_, 0x0142)
                .word(a(0))
                .word(DIB_RGB_COLORS)
                .dib(v.data0, v.data1)
                .end();
        case Op::CreateFont: {
            const auto f = read<LOGFONTA>(v.data0);
            Record r(records_, 0x02FB);
            r.s16(f.lfHeight)
                .s16(f.lfWidth)
                .s16(f.lfEscapement)
                .s16(f.lfOrientation)
                .s16(f.lfWeight);
            const uint8_t flags[8] = {f.lfItalic,  f.lfUnderline,     f.lfStrikeOut,
                                      f.lfCharSet, f.lfOutPrecision,  f.lfClipPrecision,
                                      f.lfQuality, f.lfPitchAndFamily};
            r.bytes(flags);
            // At most LF_FACESIZE - 1 bytes are copied into a zeroed array, so the name stays
            // terminated even if the source fills its whole field.
            uint8_t face[LF_FACESIZE] = {};
            std::memcpy(face, f.lfFaceName, LF_FACESIZE - 1);
            return r.bytes(face).end();
        }
        case Op::CreatePalette: {
            const size_t n = v.data0.size() / sizeof(PALETTEENTRY);
            return Record(records_, 0x00F7).word(0x0300).word(int64_t(n)).bytes(v.data0).end();
        }
        case Op::CreateRegion: {
            // Scans of the rectangles that share their rows, in order.
            const size_t n = v.data0.size() / sizeof(RECT);
            std::vector<RECT> rects(n);
            if (n > 0) std::memcpy(rects.data(), v.data0.data(), n * sizeof(RECT));
            RECT bounds{0, 0, 0, 0};
            for (size_t i = 0; i < n; ++i) {
                const RECT& q = rects[i];
                // The first rectangle replaces the zero box; otherwise a region from (10, 10) to
                // (20, 20) would get bounds starting at (0, 0). With no rectangles the bounds stay
                // zero.
                if (i == 0) bounds = q;
                bounds = {std::min(bounds.left, q.left), std::min(bounds.top, q.top),
                          std::max(bounds.right, q.right), std::max(bounds.bottom, q.bottom)};
            }
            std::vector<std::pair<size_t, size_t>> scans;  // [first, last) rectangles
            for (size_t i = 0; i < n;) {
                size_t j = i + 1;
                // Only neighbours are compared, so rectangles of one row must arrive next to each
                // other. Two with rows 0 to 5 followed by one with rows 5 to 8 give the scans [0,
                // 2) and [2, 3).
                while (j < n && rects[j].top == rects[i].top && rects[j].bottom == rects[i].bottom)
                    ++j;
                scans.push_back({i, j});
                i = j;
            }
            // The 22 bytes are the eleven words before the first scan. A scan adds four words of
            // its own and two for each rectangle, so scans of two and one rectangles give 22 + 16
            // + 12 = 50 bytes. maxScan counts x values, two to a rectangle, and is 4 there.
            size_t maxScan = 0, bytes = 22;
            for (auto [i, j] : scans) {
                maxScan = std::max(maxScan, 2 * (j - i));
                bytes += 8 + 4 * (j - i);
            }
            if (bytes > UINT16_MAX) return false;
            Record r(records_, 0x06FF);
            r.word(0).word(6).u32(0).word(int64_t(bytes)).word(int64_t(scans.size()));
            r.word(int64_t(maxScan))
                .s16(bounds.left)
                .s16(bounds.top)
                .s16(bounds.right)
                .s16(bounds.bottom);
            for (auto [i, j] : scans) {
                // The number of x values stands both before and after them, and both must agree.
                r.word(int64_t(2 * (j - i))).s16(rects[i].top).s16(rects[i].bottom);
                for (size_t k = i; k < j; ++k) r.s16(rects[k].left).s16(rects[k].right);
                r.word(int64_t(2 * (j - i)));
            }
            return r.end();
        }
        case Op::DeleteObject:
            return one(0x01F0, a(0));
        default:
            SetLastError(ERROR_NOT_SUPPORTED);
            return false;
    }
}

// Wraps the records in a header and an end record. It leaves records_ untouched; the number of
// objects comes from the caller.
std::vector<uint8_t> WmfSink::finish(uint16_t type, int objects) const {
    // Starts at the size of the end record, which is added below and is not in records_.
    uint32_t maxRecord = 3;
    for (size_t at = 0; at + 6 <= records_.size();) {
        const uint32_t size = read<uint32_t>(records_, at);
        maxRecord = std::max(maxRecord, size);
        // Sizes are in words and offsets in bytes. end() never stores less than 3, so the walk
        // always moves on.
        at += size_t(size) * 2;
    }
    // The total covers the header, the records and the three words of the end record.
    const uint64_t words = (wmf::kHeaderBytes + records_.size()) / 2 + 3;
    std::vector<uint8_t> out;
    out.reserve(size_t(words) * 2);
    auto w16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    w16(type);
    w16(9);
    w16(0x0300);
    w16(uint32_t(words) & 0xFFFF);
    w16(uint32_t(words) >> 16);
    w16(uint32_t(objects));
    w16(maxRecord & 0xFFFF);
    w16(maxRecord >> 16);
    w16(0);
    out.insert(out.end(), records_.begin(), records_.end());
    const uint8_t eof[6] = {3, 0, 0, 0, 0, 0};
    out.insert(out.end(), eof, eof + 6);
    return out;
}

}  // namespace win::gdi
