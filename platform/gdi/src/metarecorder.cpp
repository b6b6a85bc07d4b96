// The recorder of metafile DCs: the calls of the DC as operations on the
// metafile's own objects, kept by the DC's sink.
#include <win/bitblt.h>
#include <win/dib.h>
#include <win/error.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "fontdc.h"
#include "mapping.h"
#include "metarecord.h"
#include "rop3.h"
#include "textdraw.h"

namespace win::gdi {

// Copies what the view points at, so the operation can outlast the call that gave it. At most ten
// arguments are kept; count says how many, and the places after them are zero.
OwnedOp::OwnedOp(const OpView& v)
    : op(v.op),
      count(uint8_t(std::min(v.args.size(), size_t(10)))),
      args{},
      data0(v.data0.begin(), v.data0.end()),
      data1(v.data1.begin(), v.data1.end()) {
    std::copy_n(v.args.begin(), count, args.begin());
}

namespace {

// The kinds of object a DC holds one of.
enum Kind { kPen, kBrush, kFont, kPalette, kKinds };

// Stands for no slot: in slotOf's answer when the sink refuses, and in the selections while the
// recording has chosen no object of that kind.
constexpr int kNoSlot = -1;
// Live objects kept for reuse before those no state holds are deleted.
constexpr size_t kCachedObjects = 32;

// Sets the error and gives false, so that a failing path can return it in one statement.
bool refuse(DWORD error) {
    SetLastError(error);
    return false;
}

// A view of the value's own memory: it must be used or copied while the value lives.
template <class T>
std::span<const uint8_t> bytesOfOne(const T& value) {
    return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

// A bottom-up DIB in two parts: header and colour table, and the pixels.
struct DibBytes {
    std::vector<uint8_t> header, bits;
};

// A DIB of pixels given top row first: one bit a pixel (1 for white) with a
// table of two colours, or 24 bits.
template <class Row>
DibBytes makeDib(int width, int height, const COLORREF* table, Row&& row) {
    // The colour table decides the format: one bit a pixel with it, 24 bits without.
    const WORD bitCount = table != nullptr ? 1 : 24;
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = BI_RGB;
    const size_t rowBytes = DibRowBytes(width, bitCount);
    h.biSizeImage = DWORD(rowBytes * size_t(height));
    DibBytes dib;
    // Two table entries follow the header in the one-bit case, none otherwise.
    dib.header.resize(sizeof h + (table != nullptr ? 2 * sizeof(RGBQUAD) : 0));
    if (table != nullptr) {
        h.biClrUsed = 2;
        for (int i = 0; i < 2; ++i) {
            // An RGBQUAD holds blue first, the reverse of a COLORREF, so the parts are named one
            // by one.
            const RGBQUAD q{GetBValue(table[i]), GetGValue(table[i]), GetRValue(table[i]), 0};
            std::memcpy(dib.header.data() + sizeof h + size_t(i) * sizeof q, &q, sizeof q);
        }
    }
    // The header is copied in last, once biClrUsed is settled.
    std::memcpy(dib.header.data(), &h, sizeof h);
    // Zero fill takes care of the padding at the row ends and of the 0 bits, so the loop below
    // sets just the white ones.
    dib.bits.assign(rowBytes * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = row(y);
        // Rows are given from the top but a DIB of positive height begins at the bottom: of three
        // rows, row 0 is written to place 2.
        uint8_t* out = dib.bits.data() + rowBytes * size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t px = src[x];
            if (bitCount == 24) {
                // The low byte of a pixel is its blue, which comes first in a 24-bit DIB.
                out[3 * x] = uint8_t(px);
                out[3 * x + 1] = uint8_t(px >> 8);
                out[3 * x + 2] = uint8_t(px >> 16);
            } else if (isWhite(px)) {
                // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, mask 0x80
                // >> 2 = 0x20.
                out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
    }
    return dib;
}

// A made object's operation and its description, by which equal objects
// are found.
struct Made {
    Op op;
    std::vector<int32_t> args;
    std::vector<uint8_t> data0, data1;
    // The spans point into this object's vectors, so the view must not outlive it.
    OpView view() const { return {op, args, data0, data1}; }
    // Compares the operation, the arguments and both byte blocks. Two handles with the same
    // description therefore share one slot.
    bool operator==(const Made&) const = default;
};

Made penOf(const Pen& pen) {
    const auto b = bytesOfOne(pen.logPen);
    return {Op::CreatePen, {}, {b.begin(), b.end()}, {}};
}

Made fontOf(const Font& font) {
    const auto b = bytesOfOne(font.logFont);
    return {Op::CreateFont, {}, {b.begin(), b.end()}, {}};
}

Made paletteOf(const Palette& palette) {
    const auto b = bytesOf(palette.entries.data(), palette.entries.size());
    return {Op::CreatePalette, {}, {b.begin(), b.end()}, {}};
}

Made brushOf(const Brush& brush) {
    // A pattern is described by its tile's pixels, so the metafile does not depend on the bitmap
    // the brush came from.
    if (brush.style == BS_PATTERN) {
        const COLORREF blackWhite[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
        DibBytes dib =
            makeDib(brush.tileWidth, brush.tileHeight, brush.monoTile ? blackWhite : nullptr,
                    [&](int y) { return brush.tile.data() + size_t(y) * size_t(brush.tileWidth); });
        return {Op::CreatePatternBrush,
                {int32_t(BS_PATTERN)},
                std::move(dib.header),
                std::move(dib.bits)};
    }
    // Values the style does not use are set to zero; otherwise two null brushes with different
    // leftover colours would count as different and take two slots.
    const int32_t hatch = brush.style == BS_HATCHED ? brush.hatch : 0;
    const int32_t colour = brush.style == BS_NULL ? 0 : int32_t(brush.colour);
    return {Op::CreateBrush, {int32_t(brush.style), colour, hatch}, {}, {}};
}

Made regionOf(const QRegion& region) {
    std::vector<RECT> rects;
    // The far edges are computed from the width and height, because a RECT excludes its right and
    // bottom edge while QRect's right() and bottom() are the last pixels inside.
    for (const QRect& r : region)
        rects.push_back({r.x(), r.y(), r.x() + r.width(), r.y() + r.height()});
    const auto b = bytesOf(rects.data(), rects.size());
    return {Op::CreateRegion, {}, {b.begin(), b.end()}, {}};
}

}  // namespace

// The metafile's table, and which of them the DC and its saved states
// select.
struct MetaRecorder::Objects {
    struct Slot {
        bool used = false;
        bool kept = false;  // may be selected again (temporaries are not)
        Made made;
    };
    // The index is the slot number in the metafile. Entries are marked unused but never removed,
    // which would shift the numbers after them.
    std::vector<Slot> table;
    std::array<int, kKinds> selected{kNoSlot, kNoSlot, kNoSlot, kNoSlot};
    std::vector<std::array<int, kKinds>> saved;
    size_t peak = 0;

    // Saved states count as well: a later RestoreDC selects their objects again, so these must
    // still exist when the metafile is played.
    bool held(int slot) const {
        if (std::find(selected.begin(), selected.end(), slot) != selected.end()) return true;
        for (const auto& s : saved)
            if (std::find(s.begin(), s.end(), slot) != s.end()) return true;
        return false;
    }
    size_t live() const {
        return size_t(
            std::count_if(table.begin(), table.end(), [](const Slot& s) { return s.used; }));
    }
};

MetaRecorder::MetaRecorder(std::unique_ptr<MetaSink> sink)
    : sink_(std::move(sink)), objects_(std::make_unique<Objects>()) {}

MetaRecorder::~MetaRecorder() = default;

int MetaRecorder::objectSlots() const {
    return int(objects_->peak);
}

// Null also for a DC with no recorder, since a dynamic_cast of null gives null.
MetaRecorder* metaRecorderOf(Dc& dc) {
    return dynamic_cast<MetaRecorder*>(dc.recorder.get());
}

namespace {

// The steps of one call's recording, on the sink and the table.
class Steps {
  public:
    Steps(MetaSink& sink, MetaRecorder::Objects& objects) : sink_(sink), objects_(objects) {}

    bool put(Op op, std::initializer_list<int32_t> args, std::span<const uint8_t> d0 = {},
             std::span<const uint8_t> d1 = {}) {
        // Gives the arguments storage that lasts for the call; a sink that keeps the operation has
        // to copy them.
        const std::vector<int32_t> a(args);
        return sink_.put({op, a, d0, d1});
    }
    bool put(const OpView& v) { return sink_.put(v); }

    // The slot of an object made as `made` (kept: found again by its
    // description), making it when needed; kNoSlot when the sink refuses.
    int slotOf(const Made& made, bool kept) {
        auto& table = objects_.table;
        if (kept) {
            // An equal object already in the table is used again, and nothing is written for it.
            for (size_t i = 0; i < table.size(); ++i)
                if (table[i].used && table[i].kept && table[i].made == made) return int(i);
            // At 32 live objects the ones not selected are cleared out first. If all are held,
            // nothing goes and the table grows past that number.
            if (objects_.live() >= kCachedObjects && !dropUnheld()) return kNoSlot;
        }
        // The sink is asked before the table changes, so a refusal leaves no slot marked for an
        // object the metafile lacks.
        if (!sink_.put(made.view())) return kNoSlot;
        // Must be the lowest free slot, since the player numbers the objects by the same rule.
        auto free = std::find_if(table.begin(), table.end(), [](const auto& s) { return !s.used; });
        if (free == table.end()) free = table.emplace(table.end());
        *free = {true, kept, kept ? made : Made{}};
        // Taken after the new object is counted; objectSlots reports this as the size the player's
        // table needs.
        objects_.peak = std::max(objects_.peak, objects_.live());
        return int(free - table.begin());
    }

    bool drop(int slot) {
        // The deletion is written first and the slot freed only once the sink has it.
        if (!put(Op::DeleteObject, {slot})) return false;
        objects_.table[size_t(slot)] = {};
        return true;
    }

    // Selects the object of `made` as the DC's object of a kind.
    bool select(Kind kind, const Made& made, int32_t more = -1) {
        const int slot = slotOf(made, true);
        if (slot == kNoSlot) return false;
        // A negative `more` means a plain SelectObject; a palette passes 0 or 1, its force
        // background flag.
        const bool ok =
            more < 0 ? put(Op::SelectObject, {slot}) : put(Op::SelectPalette, {slot, more});
        // Noted only when the sink took the selection, as held relies on it to decide what may be
        // deleted.
        if (ok) objects_.selected[kind] = slot;
        return ok;
    }

    // An operation on a region made for it alone.
    bool withRegion(const QRegion& region, Op op) {
        // Made, used and deleted in one go, so the slot is free for the next object. It is not
        // kept for reuse, and its rectangles are not stored in the table.
        const int slot = slotOf(regionOf(region), false);
        return slot != kNoSlot && put(op, {slot}) && drop(slot);
    }

    bool save() {
        if (!put(Op::SaveDC, {})) return false;
        // The selections are pushed as they stand, so that restore can bring them back and held
        // can see them.
        objects_.saved.push_back(objects_.selected);
        return true;
    }
    // RestoreDC(level) as the DC takes it; false for a level not saved.
    bool restore(int level) {
        auto& saved = objects_.saved;
        const int64_t n = int64_t(saved.size());
        // Turns either form of level into an index. With three saved, level 2 gives 1, and -1
        // gives 3 - 1 = 2, the newest.
        const int64_t at = level > 0 ? int64_t(level) - 1 : n + level;
        if (level == 0 || at < 0 || at >= n) return refuse(ERROR_INVALID_PARAMETER);
        if (!put(Op::RestoreDC, {level})) return false;
        // Copied out before the resize, which removes the restored level itself along with the
        // later ones.
        objects_.selected = saved[size_t(at)];
        saved.resize(size_t(at));
        return true;
    }

  private:
    // Deletes the objects that neither the DC nor a saved state holds.
    bool dropUnheld() {
        // Slots are freed where they are; the objects that stay keep their numbers.
        auto& table = objects_.table;
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].used && !objects_.held(int(i)) && !drop(int(i))) return false;
        return true;
    }

    MetaSink& sink_;
    MetaRecorder::Objects& objects_;
};

// One axis of a block transfer from a part of a source: the source's device
// run [s, s + e) (e signed) within [0, limit), the destination's logical
// run [d, d + de). Gives the part of the source inside its surface, its
// place in the destination (normalised) and whether it runs mirrored.
struct AxisPart {
    int64_t from = 0, size = 0;  // source pixels
    int dest = 0, destSize = 0;  // logical, positive extent
    bool mirrored = false;
};

bool axisPart(int64_t s, int64_t e, int64_t limit, int d, int de, AxisPart* out) {
    // A run of negative extent is turned round, so the clipping deals with a start and a positive
    // length.
    const int64_t s0 = e < 0 ? s + e : s, n = e < 0 ? -e : e;
    // The part of the run that the surface really has. For s = -2, e = 10 and limit 8 it is [0,
    // 8).
    const int64_t c0 = std::max<int64_t>(s0, 0), c1 = std::min<int64_t>(s0 + n, limit);
    if (n == 0 || de == 0 || c0 >= c1) return false;
    const int64_t d0 = de < 0 ? int64_t(d) + de : d, dn = de < 0 ? -int64_t(de) : de;
    // Two reversals cancel out, so the picture is mirrored when just one side runs backwards.
    const bool flip = (e < 0) != (de < 0);
    // Destination positions of the source's edges a and b, rounded.
    auto at = [&](int64_t k) { return d0 + (k * dn * 2 + n) / (2 * n); };
    // Positions follow from the cut-off part, which keeps the rest where it would have been. With
    // the run above and d = 100, de = 20, edges 2 and 10 go to 104 and 120. Mirrored, distances
    // count from the far end and give 100 and 116.
    const int64_t a = flip ? at(s0 + n - c1) : at(c0 - s0);
    const int64_t b = flip ? at(s0 + n - c0) : at(c1 - s0);
    // A strong reduction can round the part to no width at all; nothing is drawn then.
    if (a >= b) return false;
    *out = {c0, c1 - c0, int(a), int(b - a), flip};
    return true;
}

// BitBlt and StretchBlt: a source's pixels become a DIB stretched by the
// raster operation; without a source, a PatBlt.
bool recordBlit(Steps& steps, const Dc& dc, std::span<const int32_t> a, bool stretch) {
    const int x = a[0], y = a[1], w = a[2], h = a[3];
    const uint32_t source = uint32_t(a[4]);
    const int x1 = a[5], y1 = a[6];
    // BitBlt has no source size of its own and takes the destination's; its raster operation is
    // argument 7, StretchBlt's argument 9.
    const int w1 = stretch ? a[7] : w, h1 = stretch ? a[8] : h;
    const DWORD rop = DWORD(a[stretch ? 9 : 7]);
    // Without a source in the raster operation the source handle is not looked up, so it may be
    // null.
    if (!ropUsesSource(ropFunction(rop))) return steps.put(Op::PatBlt, {x, y, w, h, int32_t(rop)});
    Dc* src = findDrawableDc(HDC(source));
    if (src == nullptr) return false;
    const Box sb = deviceBox(*src, x1, y1, w1, h1);
    AxisPart px, py;
    // Each axis is cut to the source surface by itself. An empty result on either is a success
    // that records nothing.
    if (!axisPart(sb.x, sb.w, src->surface->width(), x, w, &px) ||
        !axisPart(sb.y, sb.h, src->surface->height(), y, h, &py))
        return true;  // nothing of the source is drawn
    const bool mono = src->surface->monochrome;
    // A monochrome source takes the destination's colours as they are now: black becomes the text
    // colour and white the background. They are fixed in the DIB's table.
    const COLORREF table[2] = {dc.textColour, dc.bkColour};
    const Surface& s = *src->surface;
    const DibBytes dib = makeDib(int(px.size), int(py.size), mono ? table : nullptr,
                                 [&](int row) { return s.row(int(py.from) + row) + px.from; });
    const int32_t sw = int32_t(px.size), sh = int32_t(py.size);
    // The destination extents are positive, so mirroring goes into the source: a part 16 pixels
    // wide starts at 16 and runs for -16.
    return steps.put(
        Op::StretchDIBits,
        {px.dest, py.dest, px.destSize, py.destSize, px.mirrored ? sw : 0, py.mirrored ? sh : 0,
         px.mirrored ? -sw : sw, py.mirrored ? -sh : sh, int32_t(DIB_RGB_COLORS), int32_t(rop)},
        dib.header, dib.bits);
}

// The dotted frame of DrawFocusRect as PATINVERT transfers of a brush whose
// pixels alternate the background and text colours.
bool recordFocusRect(Steps& steps, const Dc& dc, int l, int t, int r, int b) {
    // Corners may come in either order; an empty rectangle counts as recorded, with nothing
    // written.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (r == l || b == t) return true;
    Brush brush;
    brush.style = BS_PATTERN;
    brush.tileWidth = brush.tileHeight = 8;
    // Neighbouring pixels differ in the parity of x + y, which gives the alternating dots.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            brush.tile.push_back(pixelOf(((x + y) & 1) == 0 ? dc.bkColour : dc.textColour));
    const int w = r - l, h = b - t;
    const int32_t rop = int32_t(PATINVERT);
    // The brush is selected inside a saved state, so the recording's own brush returns with the
    // restore at the end. If a step fails before it, record undoes the whole sequence.
    bool ok = steps.save() && steps.select(kBrush, brushOf(brush)) &&
              steps.put(Op::PatBlt, {l, t, w, 1, rop});
    // The four sides must not overlap, because inverting a corner twice would bring it back. A 5
    // by 4 frame is 5 + 5 + 2 + 2 = 14 pixels; heights or widths of one leave sides out.
    if (ok && h > 1) ok = steps.put(Op::PatBlt, {l, b - 1, w, 1, rop});
    if (ok && h > 2) ok = steps.put(Op::PatBlt, {l, t + 1, 1, h - 2, rop});
    if (ok && h > 2 && w > 1) ok = steps.put(Op::PatBlt, {r - 1, t + 1, 1, h - 2, rop});
    return ok && steps.restore(-1);
}

// The operation of a call that records as it is.
bool plainOp(GdiCall id, Op* op) {
    // Calls listed here pass their arguments and data on unchanged, so both must have the layout
    // the player reads for the operation.
    static constexpr std::pair<GdiCall, Op> kPlain[] = {
        {GdiCall::SetROP2, Op::SetROP2},
        {GdiCall::SetPolyFillMode, Op::SetPolyFillMode},
        {GdiCall::SetBrushOrgEx, Op::SetBrushOrgEx},
        {GdiCall::SetTextAlign, Op::SetTextAlign},
        {GdiCall::SetBkMode, Op::SetBkMode},
        {GdiCall::SetBkColor, Op::SetBkColor},
        {GdiCall::SetTextColor, Op::SetTextColor},
        {GdiCall::SetStretchBltMode, Op::SetStretchBltMode},
        {GdiCall::SetMapMode, Op::SetMapMode},
        {GdiCall::SetWindowOrgEx, Op::SetWindowOrgEx},
        {GdiCall::SetViewportOrgEx, Op::SetViewportOrgEx},
        {GdiCall::SetWindowExtEx, Op::SetWindowExtEx},
        {GdiCall::SetViewportExtEx, Op::SetViewportExtEx},
        {GdiCall::MoveToEx, Op::MoveToEx},
        {GdiCall::RealizePalette, Op::RealizePalette},
        {GdiCall::IntersectClipRect, Op::IntersectClipRect},
        {GdiCall::ExcludeClipRect, Op::ExcludeClipRect},
        {GdiCall::LineTo, Op::LineTo},
        {GdiCall::Polyline, Op::Polyline},
        {GdiCall::Polygon, Op::Polygon},
        {GdiCall::PolyPolygon, Op::PolyPolygon},
        {GdiCall::Rectangle, Op::Rectangle},
        {GdiCall::RoundRect, Op::RoundRect},
        {GdiCall::Ellipse, Op::Ellipse},
        {GdiCall::Arc, Op::Arc},
        {GdiCall::Pie, Op::Pie},
        {GdiCall::Chord, Op::Chord},
        {GdiCall::PatBlt, Op::PatBlt},
        {GdiCall::SetPixel, Op::SetPixel},
    };
    for (const auto& [call, o] : kPlain) {
        if (call == id) {
            *op = o;
            return true;
        }
    }
    return false;
}

}  // namespace

// Whether recording a call may change the slots or the saved selections.
bool touchesObjects(GdiCall id) {
    // Copying the table for every call would be costly, so record does it for these alone. A call
    // whose translation starts to use slots or saved states has to be added, or its failure could
    // not be undone.
    switch (id) {
        case GdiCall::SaveDC:
        case GdiCall::RestoreDC:
        case GdiCall::SelectObject:
        case GdiCall::SelectPalette:
        case GdiCall::SelectClipRgn:
        case GdiCall::PaintRgn:
        case GdiCall::InvertRgn:
        case GdiCall::FillRect:
        case GdiCall::DrawFocusRect:
            return true;
        default:
            return false;
    }
}

bool MetaRecorder::record(Dc& dc, const Call& call) {
    std::optional<Objects> before;
    if (touchesObjects(call.id())) before = *objects_;
    const size_t mark = sink_->mark();
    auto undo = [&] {
        // Sink and table go back together. If one kept a step that the other lost, the slot
        // numbers would no longer agree with the metafile.
        sink_->rollback(mark);
        if (before) *objects_ = std::move(*before);
    };
    bool ok;
    try {
        ok = translate(dc, call);
    } catch (...) {
        // A failed allocation, for one, may come after some steps are written, so an exception
        // undoes them too before it goes on.
        undo();
        throw;
    }
    if (!ok) undo();
    return ok;
}

bool MetaRecorder::translate(Dc& dc, const Call& call) {
    Steps steps(*sink_, *objects_);
    const std::span<const int32_t> a = call.args();
    Op op;
    if (plainOp(call.id(), &op)) {
        if (!steps.put({op, a, call.data(0), call.data(1)})) return false;
        if (op == Op::LineTo) dc.position = {a[0], a[1]};  // drawing calls change nothing else
        return true;
    }
    switch (call.id()) {
        case GdiCall::SaveDC:
            return steps.save();
        case GdiCall::RestoreDC:
            return steps.restore(a[0]);
        case GdiCall::SelectObject: {
            const uint32_t v = uint32_t(a[0]);
            // The object is recorded by its contents, never by its handle. A handle of the right
            // kind that is not in its table falls through to the invalid handle error.
            switch (HandleTableCore::kindOf(v)) {
                case HandleKind::Pen:
                    if (const Pen* p = pens().find(HPEN(v))) return steps.select(kPen, penOf(*p));
                    break;
                case HandleKind::Brush:
                    if (const Brush* b = brushes().find(HBRUSH(v)))
                        return steps.select(kBrush, brushOf(*b));
                    break;
                case HandleKind::Font:
                    if (const Font* f = fonts().find(HFONT(v)))
                        return steps.select(kFont, fontOf(*f));
                    break;
                // Selecting a region clips by it, so it is recorded as SelectClipRgn with a
                // temporary region.
                case HandleKind::Region:
                    if (const Region* r = regions().find(HRGN(v)))
                        return steps.withRegion(r->region, Op::SelectClipRgn);
                    break;
                case HandleKind::Bitmap:
                    if (bitmaps().find(HBITMAP(v)) != nullptr)
                        return refuse(ERROR_INVALID_PARAMETER);  // no bitmap goes into a metafile
                    break;
                default:
                    break;
            }
            return refuse(ERROR_INVALID_HANDLE);
        }
        case GdiCall::SelectPalette: {
            const Palette* p = palettes().find(HPALETTE(uint32_t(a[0])));
            if (p == nullptr) return refuse(ERROR_INVALID_HANDLE);
            // The flag is brought to 0 or 1, as select would take a negative value for a plain
            // SelectObject.
            return steps.select(kPalette, paletteOf(*p), a[1] != 0 ? 1 : 0);
        }
        case GdiCall::SelectClipRgn: {
            // A null region means no clipping and is written as slot -1, which the player's
            // selectClip understands.
            if (a[0] == 0) return steps.put(Op::SelectClipRgn, {-1});
            const Region* r = regions().find(HRGN(uint32_t(a[0])));
            if (r == nullptr) return refuse(ERROR_INVALID_HANDLE);
            return steps.withRegion(r->region, Op::SelectClipRgn);
        }
        case GdiCall::PaintRgn:
        case GdiCall::InvertRgn: {
            const Region* r = regions().find(HRGN(uint32_t(a[0])));
            if (r == nullptr) return refuse(ERROR_INVALID_HANDLE);
            return steps.withRegion(r->region,
                                    call.id() == GdiCall::PaintRgn ? Op::PaintRgn : Op::InvertRgn);
        }
        case GdiCall::FillRect: {
            const Brush* b = brushes().find(HBRUSH(uint32_t(a[4])));
            if (b == nullptr) return refuse(ERROR_INVALID_HANDLE);
            const int64_t w = int64_t(a[2]) - a[0], h = int64_t(a[3]) - a[1];
            // The size may exceed an int even when the corners fit, and PatBlt takes a width and a
            // height. Negative sizes are let through.
            if (w < INT32_MIN || w > INT32_MAX || h < INT32_MIN || h > INT32_MAX)
                return refuse(ERROR_INVALID_PARAMETER);
            // The given brush is for this fill alone; the save and restore keep it from replacing
            // the selected one.
            return steps.save() && steps.select(kBrush, brushOf(*b)) &&
                   steps.put(Op::PatBlt, {a[0], a[1], int32_t(w), int32_t(h), int32_t(PATCOPY)}) &&
                   steps.restore(-1);
        }
        case GdiCall::InvertRect: {
            const int64_t w = int64_t(a[2]) - a[0], h = int64_t(a[3]) - a[1];
            if (w < INT32_MIN || w > INT32_MAX || h < INT32_MIN || h > INT32_MAX)
                return refuse(ERROR_INVALID_PARAMETER);
            // Inverting needs no brush, so no state is saved around it.
            return steps.put(Op::PatBlt, {a[0], a[1], int32_t(w), int32_t(h), int32_t(DSTINVERT)});
        }
        case GdiCall::DrawFocusRect:
            return recordFocusRect(steps, dc, a[0], a[1], a[2], a[3]);
        case GdiCall::BitBlt:
            return recordBlit(steps, dc, a, false);
        case GdiCall::StretchBlt:
            return recordBlit(steps, dc, a, true);
        case GdiCall::StretchDIBits:
        case GdiCall::SetDIBitsToDevice:
            // A header the DIB calls refuse has no bytes.
            if (call.data(0).empty()) return refuse(ERROR_INVALID_PARAMETER);
            return steps.put(
                {call.id() == GdiCall::StretchDIBits ? Op::StretchDIBits : Op::SetDIBitsToDevice, a,
                 call.data(0), call.data(1)});
        case GdiCall::Escape:
            // Just the escape number is kept of the arguments; the input's length goes with its
            // bytes.
            return steps.put({Op::Escape, a.first(1), call.data(0), {}});
        case GdiCall::TextOutA:
            return steps.put({Op::TextOut, a.first(2), call.data(0), {}});
        case GdiCall::ExtTextOutA:
            return steps.put({Op::ExtTextOut, a.first(8), call.data(0), call.data(1)});
        case GdiCall::TabbedTextOutA:
        case GdiCall::DrawTextA:
            return true;  // their lines are recorded as they are laid out (recordTextLine)
        default:
            return refuse(ERROR_NOT_SUPPORTED);
    }
}

bool recordTextLine(Dc& dc, RealFont& font, int x, int y, bool topLeft, UINT options,
                    const RECT* rect, const char* text, int count, const TextLayout& layout) {
    MetaRecorder* recorder = metaRecorderOf(dc);
    if (recorder == nullptr) return true;
    // Where each character starts on the device; a tab that the layout
    // expanded has no glyph and starts where the character before it ends.
    std::vector<RealFont::Char> chars;
    font.characters(text, count, chars);
    // A difference in number tells that the layout left out glyphs for the tabs it expanded.
    const bool expanded = layout.glyphs.size() != chars.size();
    // One start more than there are characters, set to the line's width, so that the last advance
    // reaches the end of the line.
    std::vector<int> starts(chars.size() + 1, layout.width);
    std::string bytes(text, size_t(count));
    size_t k = 0;
    int end = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const RealFont::Char& c = chars[i];
        // A character without a glyph of its own begins where the one before it ended. Its advance
        // then runs to the next start, so a tab written as a space still covers the tab's whole
        // gap.
        if ((expanded && c.bytes == 1 && text[c.byte] == '\t') || k >= layout.glyphs.size()) {
            if (text[c.byte] == '\t') bytes[size_t(c.byte)] = ' ';
            starts[i] = end;
            continue;
        }
        starts[i] = layout.glyphs[k].x;
        end = starts[i] + c.glyph.advance;
        ++k;
    }
    // Advances in logical units, rounded where the characters start.
    const double scale = fontScale(dc).x;
    // ExtTextOut wants an advance for each byte. That of a character goes to its first byte, and
    // further bytes of the same character keep 0.
    std::vector<INT> dx(size_t(count), 0);
    for (size_t i = 0; i < chars.size(); ++i)
        dx[size_t(chars[i].byte)] =
            INT(toLogicalLength(starts[i + 1], scale) - toLogicalLength(starts[i], scale));
    POINT at{x, y};
    // The caller gives a device point here, but the operation holds logical coordinates.
    if (topLeft) at = toLogical(dc.mapping, x, y);
    const RECT r = rect != nullptr ? *rect : RECT{0, 0, 0, 0};
    const std::vector<int32_t> args{at.x,   at.y,  int32_t(options), rect != nullptr ? 1 : 0,
                                    r.left, r.top, r.right,          r.bottom};
    const OpView line{Op::ExtTextOut, args, bytesOf(bytes.data(), bytes.size()),
                      bytesOf(dx.data(), dx.size())};
    // DrawText's prefix mark: a bar of the text colour under its character.
    RECT mark{};
    // Asked for with topLeft alone, so textLine selects the mark's brush inside its saved state.
    const bool marked = topLeft && layout.markTo > layout.markFrom;
    if (marked) {
        const int top = y + font.metrics().tmAscent + font.underlineTop();
        // Both corners go through the mapping, so the bar's logical size can come out negative
        // where an axis runs the other way.
        const POINT a = toLogical(dc.mapping, x + layout.markFrom, top);
        const POINT b = toLogical(dc.mapping, x + layout.markTo, top + font.underlineSize());
        mark = {a.x, a.y, b.x, b.y};
    }
    return recorder->textLine(dc, line, topLeft, marked ? &mark : nullptr);
}

bool MetaRecorder::textLine(Dc& dc, const OpView& line, bool topLeft, const RECT* mark) {
    // The lines of DrawText and TabbedTextOut arrive outside the steps of record, so this method
    // keeps its own copy and undoes its own failures.
    const size_t at = sink_->mark();
    const Objects before = *objects_;
    Steps steps(*sink_, *objects_);
    // Alignment 0 is top left, the corner the layout measured from. It is set within a saved
    // state, so the recording's alignment comes back afterwards.
    bool ok = !topLeft ? steps.put(line)
                       : steps.save() && steps.put(Op::SetTextAlign, {0}) && steps.put(line);
    if (ok && mark != nullptr) {
        Brush ink;
        ink.colour = dc.textColour;
        // Taken in 64 bits and checked below, before the narrowing to the int32_t arguments of
        // PatBlt.
        const int64_t w = int64_t(mark->right) - mark->left, h = int64_t(mark->bottom) - mark->top;
        ok = w >= INT32_MIN && w <= INT32_MAX && h >= INT32_MIN && h <= INT32_MAX &&
             steps.select(kBrush, brushOf(ink)) &&
             steps.put(Op::PatBlt,
                       {mark->left, mark->top, int32_t(w), int32_t(h), int32_t(PATCOPY)});
    }
    // Brings back the alignment, and the brush if the mark selected one.
    if (ok && topLeft) ok = steps.restore(-1);
    if (!ok) {
        // Returns sink and table to the same point, so that a refused line leaves no half of
        // itself behind.
        sink_->rollback(at);
        *objects_ = before;
    }
    return ok;
}

}  // namespace win::gdi
