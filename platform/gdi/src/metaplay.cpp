// Operations played onto a DC, and the objects they make.
#include "metaplay.h"

#include <win/bitblt.h>
#include <win/dib.h>
#include <win/draw.h>
#include <win/escape.h>
#include <win/font.h>
#include <win/gdiobj.h>
#include <win/palette.h>
#include <win/region.h>
#include <win/text.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace win::gdi {

namespace {

// Escapes of the print job: a metafile from outside does not start, end or
// abort the job of the printer it is played onto.
bool jobEscape(int32_t escape) {
    switch (escape) {
        case NEWFRAME:
        case 2:  // ABORTDOC
        case NEXTBAND:
        case 9:  // SETABORTPROC
        case STARTDOC:
        case ENDDOC:
            return true;
        default:
            return false;
    }
}

// Views the bytes in place without a copy, so the pointer is good for as long as the operation's
// data; how many elements lie behind it is for the caller to work out with countOf or
// GetDibLayout.
template <class T>
const T* as(std::span<const uint8_t> data) {
    return reinterpret_cast<const T*>(data.data());
}

// Counts whole elements and ignores a partial one at the end: 20 bytes hold two 8-byte POINTs.
template <class T>
size_t countOf(std::span<const uint8_t> data) {
    return data.size() / sizeof(T);
}

// A region of rectangles, made under the lock.
HRGN makeRegion(const std::vector<RECT>& rects) {
    return locked(HRGN(), [&]() -> HRGN {
        std::vector<QRect> q;
        q.reserve(rects.size());
        for (const RECT& r : rects) {
            // Widths are taken in 64 bits because right minus left of two LONGs can overflow.
            // Empty and inverted rectangles drop out, and so do those too wide or tall for the int
            // that QRect takes.
            const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
            if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX)
                q.emplace_back(r.left, r.top, int(w), int(h));
        }
        auto region = std::make_unique<Region>();
        // setRects takes bands of rectangles; others are added one by one.
        for (const QRect& r : q) region->region += r;
        // The region table takes over the object. A list with no usable rectangle still gives a
        // region, an empty one.
        return regions().insert(std::move(region));
    });
}

// Goes by way of a bitmap: the packed DIB is measured, drawn into a new bitmap and made into a
// brush. Null comes back when the header does not parse, the pixels are fewer than the header asks
// for, or a step fails.
HBRUSH makePatternBrush(HDC dc, const OpView& op) {
    const UINT use = UINT(op.arg(1));
    DibLayout l;
    if (!GetDibLayout(op.data0.data(), op.data0.size(), use, &l) || op.data1.size() < l.imageBytes)
        return nullptr;
    // Both conditions are needed for a monochrome bitmap. A one-bit DIB of another style goes into
    // a 32-bit bitmap and keeps the colours of its table.
    const bool mono = op.arg(0) == int32_t(BS_PATTERN) && l.bitCount == 1;
    HBITMAP bitmap = CreateBitmap(l.width, l.height, 1, mono ? 1 : 32, nullptr);
    HBRUSH brush{};
    if (bitmap && SetDIBits(dc, bitmap, 0, UINT(l.height), op.data1.data(),
                            as<BITMAPINFO>(op.data0), use) != 0)
        brush = CreatePatternBrush(bitmap);
    // The bitmap was just the carrier of the pixels, so it goes whether or not a brush came of it.
    DeleteObject(bitmap);
    return brush;
}

// Gives (v n + t) / d to the nearest whole number, halves away from zero, for d above zero. With n
// = 1, t = 0, d = 2, v = 5 gives (10 + 2) / 4 = 3 and v = -5 gives -3.
int64_t scaled(int64_t v, int64_t n, int64_t t, int64_t d) {
    // 128 bits, since the product of two 64-bit values need not fit in 64.
    const __int128 q = __int128(v) * n + t;
    const __int128 r = q >= 0 ? (q * 2 + d) / (2 * d) : -((-q * 2 + d) / (2 * d));
    // Clamped so that the callers' casts to LONG and int keep the value.
    return int64_t(std::clamp<__int128>(r, INT32_MIN, INT32_MAX));
}

}  // namespace

// The three tables are indexed by the same slot number and keep their size from here on. A
// negative count gives none. Nothing is done to the DC until begin.
MetaPlayer::MetaPlayer(HDC dc, int slotCount, HDC shadow, std::optional<Placement> place)
    : dc_(dc),
      shadow_(shadow),
      place_(place),
      used_(size_t(std::max(slotCount, 0)), false),
      objects_(used_.size()),
      regions_(used_.size()) {}

// A player dropped halfway still puts the DC back; after an explicit end this call does nothing.
MetaPlayer::~MetaPlayer() {
    end();
}

bool MetaPlayer::begin() {
    // The level is kept as the absolute number SaveDC gave, so that end can return to it however
    // many levels the metafile left saved on top.
    base_ = SaveDC(dc_);
    if (base_ == 0) return false;
    begun_ = true;
    // The placement applies before the first operation, because a recording may draw without ever
    // setting a mapping.
    if (place_) place();
    return true;
}

void MetaPlayer::end() {
    if (!begun_) return;
    begun_ = false;
    // The state goes back before the deletions: it takes the metafile's objects out of the DC, and
    // an object still selected cannot be deleted.
    RestoreDC(dc_, base_);
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i]) DeleteObject(objects_[i]);
    // These had already lost their slots in drop, so this list is the one place that still knows
    // their handles.
    for (HGDIOBJ o : later_) DeleteObject(o);
    objects_.assign(objects_.size(), HGDIOBJ());
    later_.clear();
}

HGDIOBJ MetaPlayer::object(int32_t slot) const {
    return slot >= 0 && size_t(slot) < objects_.size() ? objects_[size_t(slot)] : HGDIOBJ();
}

const std::vector<RECT>* MetaPlayer::regionRects(int32_t slot) const {
    // A taken slot that holds another kind of object gives an empty list rather than null, since
    // make fills the list for regions and drop clears it.
    return object(slot) ? &regions_[size_t(slot)] : nullptr;
}

// Makes the object of one Create operation and files it under the next slot number.
void MetaPlayer::make(const OpView& op) {
    // The lowest free slot, as the recorder picks it. Slot numbers are not written in the Create
    // operations, so both sides must choose alike or later selections would name the wrong object.
    auto free = std::find(used_.begin(), used_.end(), false);
    if (free == used_.end()) return;
    const size_t slot = size_t(free - used_.begin());
    *free = true;
    // Stays null when the data is too short or the call fails. The slot remains taken all the
    // same, which keeps the numbers of the objects after it right.
    HGDIOBJ made;
    switch (op.op) {
        case Op::CreatePen:
            if (op.data0.size() >= sizeof(LOGPEN)) {
                LOGPEN pen;
                // Copied out, as the bytes in the metafile need not be aligned for the structure.
                std::memcpy(&pen, op.data0.data(), sizeof pen);
                made = CreatePenIndirect(&pen);
            }
            break;
        case Op::CreateBrush: {
            const LOGBRUSH brush{UINT(op.arg(0)), COLORREF(op.arg(1)), UINT_PTR(op.arg(2))};
            // For BS_PATTERN the hatch field would be read as a bitmap handle, and a number from a
            // metafile names no bitmap here; the slot then stays without an object.
            if (brush.lbStyle != BS_PATTERN) made = CreateBrushIndirect(&brush);
            break;
        }
        case Op::CreatePatternBrush:
            made = makePatternBrush(dc_, op);
            break;
        case Op::CreateFont:
            if (op.data0.size() >= sizeof(LOGFONTA)) {
                LOGFONTA font;
                std::memcpy(&font, op.data0.data(), sizeof font);
                // The name in the data may fill the whole array, so its last character is made the
                // terminator.
                font.lfFaceName[LF_FACESIZE - 1] = '\0';
                made = CreateFontIndirectA(&font);
            }
            break;
        case Op::CreateRegion: {
            // The rectangles are kept beside the handle: selectClip scales them again under a
            // placement, and regionRects hands them out.
            std::vector<RECT>& rects = regions_[slot];
            rects.resize(countOf<RECT>(op.data0));
            if (!rects.empty())
                std::memcpy(rects.data(), op.data0.data(), rects.size() * sizeof(RECT));
            made = makeRegion(rects);
            break;
        }
        case Op::CreatePalette: {
            // The count has to fit the WORD in LOGPALETTE, so entries past 65535 are cut off.
            const size_t n = std::min<size_t>(countOf<PALETTEENTRY>(op.data0), 0xFFFF);
            // LOGPALETTE already has room for one entry, so the buffer is one entry larger than
            // needed and holds the whole head even when n is 0.
            std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
            LOGPALETTE head{0x300, WORD(n), {}};
            std::memcpy(buffer.data(), &head, sizeof head);
            if (n > 0)
                std::memcpy(buffer.data() + offsetof(LOGPALETTE, palPalEntry), op.data0.data(),
                            n * sizeof(PALETTEENTRY));
            made = CreatePalette(reinterpret_cast<const LOGPALETTE*>(buffer.data()));
            break;
        }
        default:  // CreateEmpty
            break;
    }
    objects_[slot] = made;
}

void MetaPlayer::drop(int32_t slot) {
    if (slot < 0 || size_t(slot) >= used_.size()) return;
    const HGDIOBJ o = objects_[size_t(slot)];
    // A selected object refuses deletion and waits in later_ until end has restored the DC. Its
    // slot is free at once, because the next Create must be able to take that number.
    if (o && !DeleteObject(o)) later_.push_back(o);
    objects_[size_t(slot)] = HGDIOBJ();
    regions_[size_t(slot)].clear();
    used_[size_t(slot)] = false;
}

void MetaPlayer::selectClip(int32_t slot) {
    // A negative slot removes the clipping, while a slot without an object, below, leaves the
    // present clipping as it is.
    if (slot < 0) {
        SelectClipRgn(dc_, HRGN());
        return;
    }
    const HGDIOBJ o = object(slot);
    if (!o) return;
    if (!place_) {
        SelectClipRgn(dc_, HRGN(o.value));
        return;
    }
    // The region's device pixels are the recording's: carried to the DC's.
    const Placement& p = *place_;
    // A copy is scaled; the stored rectangles stay in the recording's pixels, so that selecting
    // the slot again does not scale them twice.
    std::vector<RECT> rects = regions_[size_t(slot)];
    for (RECT& r : rects) {
        // Edges are scaled, not widths, so rectangles that touch still touch after rounding. At
        // half size [0, 3) and [3, 6) become [0, 2) and [2, 3). One that shrinks to nothing is
        // dropped by makeRegion.
        r = {LONG(scaled(r.left, p.nx, p.tx, p.dx)), LONG(scaled(r.top, p.ny, p.ty, p.dy)),
             LONG(scaled(r.right, p.nx, p.tx, p.dx)), LONG(scaled(r.bottom, p.ny, p.ty, p.dy))};
    }
    HRGN region = makeRegion(rects);
    SelectClipRgn(dc_, region);
    // The DC clips by its own copy of the region, so the handle can go at once.
    DeleteObject(region);
}

// The mapping of the shadow DC carried through the placement onto the DC.
void MetaPlayer::place() {
    const Placement& p = *place_;
    SIZE we, ve;
    POINT wo, vo;
    // If a part of the shadow's mapping cannot be read, the DC keeps the mapping it has.
    if (!GetWindowExtEx(shadow_, &we) || !GetViewportExtEx(shadow_, &ve) ||
        !GetWindowOrgEx(shadow_, &wo) || !GetViewportOrgEx(shadow_, &vo))
        return;
    // Extents of the scale reduced to fit.
    auto extents = [](int64_t w, int64_t v, int64_t n, int64_t d, LONG* ow, LONG* ov) {
        // Dividing n and d by their common factor keeps the products small, so that less precision
        // is lost in the halving below.
        const int64_t g = std::gcd(n, d);
        // The scale v / w is multiplied by n / d. Window 100 and viewport 200 at 3 / 2 give 200
        // and 600: two pixels a unit become three.
        __int128 a = __int128(w) * (d / g), b = __int128(v) * (n / g);
        // Halving both sides keeps their ratio, nearly, until they fit a LONG. A side that ends as
        // zero becomes 1 below, since a zero extent is no mapping.
        while (a > INT32_MAX || a < -INT32_MAX || b > INT32_MAX || b < -INT32_MAX) {
            a /= 2;
            b /= 2;
        }
        *ow = LONG(a != 0 ? a : 1);
        *ov = LONG(b != 0 ? b : 1);
    };
    LONG wx, vx, wy, vy;
    extents(we.cx, ve.cx, p.nx, p.dx, &wx, &vx);
    extents(we.cy, ve.cy, p.ny, p.dy, &wy, &vy);
    // The mode goes first: in the fixed mapping modes the extents cannot be set.
    SetMapMode(dc_, MM_ANISOTROPIC);
    SetWindowOrgEx(dc_, wo.x, wo.y, nullptr);
    SetWindowExtEx(dc_, wx, wy, nullptr);
    SetViewportExtEx(dc_, vx, vy, nullptr);
    // The viewport origin is a device point and takes the offset as well as the scale. The window
    // origin is logical and was passed on unchanged.
    SetViewportOrgEx(dc_, int(scaled(vo.x, p.nx, p.tx, p.dx)), int(scaled(vo.y, p.ny, p.ty, p.dy)),
                     nullptr);
}

// The operations on the mapping and the saved states; false for others.
bool MetaPlayer::mapping(const OpView& op) {
    // With a placement the metafile's mapping calls act on the shadow, and place() below carries
    // the result over. The DC never sees the raw values, which would undo the placement.
    const HDC target = place_ ? shadow_ : dc_;
    const int32_t a0 = op.arg(0), a1 = op.arg(1);
    switch (op.op) {
        case Op::SaveDC:
            // Both DCs save together, so that a later RestoreDC finds matching levels. No mapping
            // changes here, hence the return without place().
            if (SaveDC(dc_) != 0) ++depth_;
            if (place_) SaveDC(shadow_);
            return true;
        case Op::RestoreDC: {
            // Only the levels the metafile saved; positive ones count from
            // its first.
            if (a0 == 0 || (a0 < 0 && -int64_t(a0) > depth_) || a0 > depth_) return true;
            // Negative levels count back from the newest and pass as they are. Positive ones are
            // shifted past the level begin saved: with base_ 4, the metafile's level 1 is the DC's
            // level 5.
            const int level = a0 < 0 ? a0 : base_ + a0;
            if (RestoreDC(dc_, level)) {
                // The level restored is itself used up: from depth 3, -1 leaves 2 and level 2
                // leaves 1.
                depth_ = a0 < 0 ? depth_ + a0 : a0 - 1;
                // The shadow takes the metafile's own number, since begin saved nothing on it.
                if (place_) RestoreDC(shadow_, a0);
            }
            break;
        }
        case Op::SetMapMode:
            SetMapMode(target, a0);
            break;
        case Op::SetWindowOrgEx:
            SetWindowOrgEx(target, a0, a1, nullptr);
            break;
        case Op::SetViewportOrgEx:
            SetViewportOrgEx(target, a0, a1, nullptr);
            break;
        case Op::SetWindowExtEx:
            SetWindowExtEx(target, a0, a1, nullptr);
            break;
        case Op::SetViewportExtEx:
            SetViewportExtEx(target, a0, a1, nullptr);
            break;
        case Op::OffsetWindowOrg:
        case Op::OffsetViewportOrg: {
            POINT o;
            const bool window = op.op == Op::OffsetWindowOrg;
            if (!(window ? GetWindowOrgEx(target, &o) : GetViewportOrgEx(target, &o))) break;
            // Added in 64 bits and held at the ends of the int range instead of wrapping.
            const int x = int(std::clamp<int64_t>(int64_t(o.x) + a0, INT32_MIN, INT32_MAX));
            const int y = int(std::clamp<int64_t>(int64_t(o.y) + a1, INT32_MIN, INT32_MAX));
            window ? SetWindowOrgEx(target, x, y, nullptr)
                   : SetViewportOrgEx(target, x, y, nullptr);
            break;
        }
        case Op::ScaleWindowExt:
        case Op::ScaleViewportExt: {
            SIZE e;
            const bool window = op.op == Op::ScaleWindowExt;
            // Arguments 1 and 3 are the divisors; a zero in either skips the whole operation, both
            // axes.
            if (op.arg(1) == 0 || op.arg(3) == 0 ||
                !(window ? GetWindowExtEx(target, &e) : GetViewportExtEx(target, &e)))
                break;
            // Multiplied before dividing, so an extent of 100 scaled by 3 / 2 gives 150; a
            // fraction is cut off.
            const int x =
                int(std::clamp<int64_t>(int64_t(e.cx) * a0 / op.arg(1), INT32_MIN, INT32_MAX));
            const int y = int(
                std::clamp<int64_t>(int64_t(e.cy) * op.arg(2) / op.arg(3), INT32_MIN, INT32_MAX));
            window ? SetWindowExtEx(target, x, y, nullptr)
                   : SetViewportExtEx(target, x, y, nullptr);
            break;
        }
        default:
            return false;
    }
    // Reached by the operations that may have changed the mapping, a restore included, so the DC
    // follows the shadow before anything more is drawn.
    if (place_) place();
    return true;
}

void MetaPlayer::play(const OpView& op) {
    // Tried in order: operations that make objects, those on the mapping and saved states, then
    // the rest. What the last switch does not know is skipped.
    if (makesObject(op.op)) return make(op);
    if (mapping(op)) return;
    const auto a = [&](size_t i) { return op.arg(i); };
    switch (op.op) {
        case Op::SetROP2:
            SetROP2(dc_, a(0));
            break;
        case Op::SetPolyFillMode:
            SetPolyFillMode(dc_, a(0));
            break;
        case Op::SetBrushOrgEx:
            // The brush origin is in device pixels, which the mapping does not touch, so the
            // placement has to be applied by hand.
            if (place_) {
                const Placement& p = *place_;
                SetBrushOrgEx(dc_, int(scaled(a(0), p.nx, p.tx, p.dx)),
                              int(scaled(a(1), p.ny, p.ty, p.dy)), nullptr);
            } else {
                SetBrushOrgEx(dc_, a(0), a(1), nullptr);
            }
            break;
        case Op::SetTextAlign:
            SetTextAlign(dc_, UINT(a(0)));
            break;
        case Op::SetBkMode:
            SetBkMode(dc_, a(0));
            break;
        case Op::SetBkColor:
            SetBkColor(dc_, COLORREF(a(0)));
            break;
        case Op::SetTextColor:
            SetTextColor(dc_, COLORREF(a(0)));
            break;
        case Op::SetStretchBltMode:
            SetStretchBltMode(dc_, a(0));
            break;
        case Op::MoveToEx:
            MoveToEx(dc_, a(0), a(1), nullptr);
            break;
        case Op::SelectObject:
            if (const HGDIOBJ o = object(a(0))) {
                // A region in SelectObject means clipping, and goes through selectClip so that a
                // placement scales it too.
                if (HandleTableCore::kindOf(o.value) == HandleKind::Region)
                    selectClip(a(0));
                else
                    SelectObject(dc_, o);
            }
            break;
        case Op::SelectPalette:
            if (const HGDIOBJ o = object(a(0))) SelectPalette(dc_, HPALETTE(o.value), a(1));
            break;
        case Op::RealizePalette:
            RealizePalette(dc_);
            break;
        case Op::SelectClipRgn:
            selectClip(a(0));
            break;
        case Op::IntersectClipRect:
            // Clip rectangles are logical, unlike regions, so the DC's mapping already carries
            // them through the placement.
            IntersectClipRect(dc_, a(0), a(1), a(2), a(3));
            break;
        case Op::ExcludeClipRect:
            ExcludeClipRect(dc_, a(0), a(1), a(2), a(3));
            break;
        case Op::LineTo:
            LineTo(dc_, a(0), a(1));
            break;
        case Op::Polyline:
        case Op::Polygon: {
            const size_t n = countOf<POINT>(op.data0);
            if (n > INT32_MAX) break;
            if (op.op == Op::Polyline)
                Polyline(dc_, as<POINT>(op.data0), int(n));
            else
                Polygon(dc_, as<POINT>(op.data0), int(n));
            break;
        }
        case Op::PolyPolygon: {
            const size_t polys = countOf<INT>(op.data1);
            const INT* counts = as<INT>(op.data1);
            uint64_t total = 0;
            // Summed in 64 bits with negative counts as zero. The total must equal the points
            // present, or PolyPolygon would read past them: counts 3 and 4 need exactly 7 points.
            for (size_t i = 0; i < polys; ++i) total += uint32_t(std::max(counts[i], 0));
            if (polys == 0 || polys > INT32_MAX || total != countOf<POINT>(op.data0)) break;
            PolyPolygon(dc_, as<POINT>(op.data0), counts, int(polys));
            break;
        }
        case Op::Rectangle:
            Rectangle(dc_, a(0), a(1), a(2), a(3));
            break;
        case Op::RoundRect:
            RoundRect(dc_, a(0), a(1), a(2), a(3), a(4), a(5));
            break;
        case Op::Ellipse:
            Ellipse(dc_, a(0), a(1), a(2), a(3));
            break;
        case Op::Arc:
            Arc(dc_, a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7));
            break;
        case Op::Pie:
            Pie(dc_, a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7));
            break;
        case Op::Chord:
            Chord(dc_, a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7));
            break;
        case Op::PatBlt:
            PatBlt(dc_, a(0), a(1), a(2), a(3), DWORD(a(4)));
            break;
        case Op::SetPixel:
            SetPixel(dc_, a(0), a(1), COLORREF(a(2)));
            break;
        case Op::PaintRgn:
        case Op::InvertRgn:
            if (const HGDIOBJ o = object(a(0));
                HandleTableCore::kindOf(o.value) == HandleKind::Region) {
                if (op.op == Op::PaintRgn)
                    PaintRgn(dc_, HRGN(o.value));
                else
                    InvertRgn(dc_, HRGN(o.value));
            }
            break;
        case Op::FillRgn: {
            const HGDIOBJ region = object(a(0)), brush = object(a(1));
            if (HandleTableCore::kindOf(region.value) != HandleKind::Region ||
                HandleTableCore::kindOf(brush.value) != HandleKind::Brush)
                break;
            // Filling is painting with another brush; the save and restore around it give the
            // metafile's own brush back and leave depth_ out of it.
            const int level = SaveDC(dc_);
            SelectObject(dc_, brush);
            PaintRgn(dc_, HRGN(region.value));
            RestoreDC(dc_, level);
            break;
        }
        case Op::StretchDIBits:
        case Op::SetDIBitsToDevice: {
            const UINT use = UINT(a(8));
            DibLayout l;
            // The header has to parse before its pointer is handed on, as the call reads the size
            // and colour table from it.
            if (!GetDibLayout(op.data0.data(), op.data0.size(), use, &l)) break;
            const auto* info = as<BITMAPINFO>(op.data0);
            if (op.op == Op::StretchDIBits) {
                if (op.data1.size() < l.imageBytes) break;
                StretchDIBits(dc_, a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), op.data1.data(),
                              info, use, DWORD(a(9)));
            } else {
                // No more lines than the DIB is high: 10 lines asked of 8 rows become 8. A
                // negative count turns into a huge unsigned one and is cut the same way.
                const uint64_t lines = std::min<uint64_t>(uint32_t(a(7)), uint64_t(l.height));
                // Dividing the bytes by the row size avoids a product that could overflow.
                if (op.data1.size() / l.rowBytes < lines) break;
                SetDIBitsToDevice(dc_, a(0), a(1), DWORD(a(2)), DWORD(a(3)), a(4), a(5), UINT(a(6)),
                                  UINT(lines), op.data1.data(), info, use);
            }
            break;
        }
        case Op::Escape: {
            if (jobEscape(a(0)) || op.data0.size() > INT32_MAX) break;
            // The driver needs somewhere to write its answer; nobody reads it.
            char answer[256];
            ExtEscape(dc_, a(0), int(op.data0.size()), reinterpret_cast<LPCSTR>(op.data0.data()),
                      int(sizeof answer), answer);
            break;
        }
        case Op::TextOut:
            // The bytes have no terminator, so the length goes with them and must fit an int.
            if (op.data0.size() <= INT32_MAX)
                TextOutA(dc_, a(0), a(1), reinterpret_cast<LPCSTR>(op.data0.data()),
                         int(op.data0.size()));
            break;
        case Op::ExtTextOut: {
            const RECT r{a(4), a(5), a(6), a(7)};
            const size_t n = op.data0.size();
            // Advances for every byte, or none.
            const INT* dx = countOf<INT>(op.data1) >= n && n > 0 ? as<INT>(op.data1) : nullptr;
            if (n <= INT32_MAX)
                ExtTextOutA(dc_, a(0), a(1), UINT(a(2)), a(3) != 0 ? &r : nullptr,
                            reinterpret_cast<LPCSTR>(op.data0.data()), UINT(n), dx);
            break;
        }
        case Op::DeleteObject:
            drop(a(0));
            break;
        default:
            break;
    }
}

}  // namespace win::gdi
