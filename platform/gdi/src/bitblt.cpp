// Block transfers between DCs.
#include <win/error.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "rop3.h"
#include "transfer.h"

namespace win::gdi {

namespace {

// The pixels of a source surface in a destination's colours.
class SurfaceRows : public RowSource {
  public:
    // blit picks the conversion from the monochrome flags of the two surfaces. None leaves a_ and
    // b_ unused, and ColourToMono leaves b_ unused.
    enum class Convert { None, MonoToColour, ColourToMono };

    SurfaceRows(const Surface& surface, Convert convert, uint32_t a, uint32_t b)
        : RowSource(surface.width(), surface.height()),
          surface_(surface),
          convert_(convert),
          a_(a),
          b_(b) {}

    // Nothing is clipped here: the caller must keep y within the surface and x .. x + n - 1 within
    // its width.
    void fetch(int y, int x, int n, uint32_t* out) override {
        const uint32_t* s = surface_.row(y) + x;
        switch (convert_) {
            case Convert::None:
                std::memcpy(out, s, size_t(n) * sizeof(uint32_t));
                break;
            case Convert::MonoToColour:  // a: text colour, b: background colour
                for (int i = 0; i < n; ++i) out[i] = isWhite(s[i]) ? b_ : a_;
                break;
            case Convert::ColourToMono:  // a: the source's background colour
                // Only the low 24 bits are compared, so 0xFFFFFFFF still matches a background of
                // 0x00FFFFFF and becomes white. Every other colour becomes black.
                for (int i = 0; i < n; ++i)
                    out[i] = ((s[i] ^ a_) & 0xFFFFFFu) == 0 ? kWhite : kBlack;
                break;
        }
    }
    // Gives the surface's own memory when no conversion is needed, which spares a copy; null means
    // the row has to come through fetch.
    const uint32_t* direct(int y, int x) override {
        return convert_ == Convert::None ? surface_.row(y) + x : nullptr;
    }

  private:
    // Held by reference, so the surface must outlive this object; blit declares its copy before
    // the rows for that reason.
    const Surface& surface_;
    Convert convert_;
    uint32_t a_, b_;
};

// Turns a box with negative extents into the same pixels with positive ones: x 10, w -4 becomes x
// 6, w 4. Clamping to half the int range keeps left plus width from overflowing inside QRect.
QRect normalized(const Box& b) {
    int64_t x = b.w < 0 ? b.x + b.w : b.x, y = b.h < 0 ? b.y + b.h : b.y;
    int64_t w = b.w < 0 ? -b.w : b.w, h = b.h < 0 ? -b.h : b.h;
    auto clamp = [](int64_t v) {
        return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    return QRect(clamp(x), clamp(y), clamp(w), clamp(h));
}

// src may be null only when the raster operation f does not use a source. A failed copy of the
// source throws bad_alloc.
bool blit(Dc& dst, Box db, Dc* src, Box sb, uint8_t f) {
    PatternTile pattern;
    if (ropUsesPattern(f)) pattern = brushTile(dst);
    const Visible visible(dst);
    if (!ropUsesSource(f)) {
        transfer(*dst.surface, visible, db, nullptr, sb, f, dst.stretchMode, &pattern);
        return true;
    }
    auto convert = SurfaceRows::Convert::None;
    uint32_t a = 0, b = 0;
    // The colours come from different DCs: mono to colour uses the destination's text and
    // background colours, colour to mono the source's background colour. Surfaces of the same kind
    // need no conversion.
    if (src->surface->monochrome && !dst.surface->monochrome) {
        convert = SurfaceRows::Convert::MonoToColour;
        a = resolveColour(dst, dst.textColour);
        b = resolveColour(dst, dst.bkColour);
    } else if (!src->surface->monochrome && dst.surface->monochrome) {
        convert = SurfaceRows::Convert::ColourToMono;
        a = resolveColour(*src, src->bkColour);
    }
    // A source that the transfer overwrites is read from a copy of the part
    // it reads.
    Surface copy;
    const Surface* from = src->surface;
    QPoint origin(0, 0);
    if (src->surface == dst.surface) {
        QRect part = normalized(sb) & src->surface->bounds();
        // Without the copy, moving an area down by one row could read rows that the transfer has
        // already overwritten. Areas that do not meet are read in place.
        if (part.intersects(normalized(db))) {
            if (!copy.allocate(part.width(), part.height(), kBlack)) throw std::bad_alloc();
            for (int y = 0; y < part.height(); ++y) {
                std::memcpy(copy.row(y), src->surface->row(part.top() + y) + part.left(),
                            size_t(part.width()) * sizeof(uint32_t));
            }
            from = &copy;
            origin = part.topLeft();
        }
    }
    // Moves the source box into the copy's coordinates: with x 20 and a part starting at 20 it
    // becomes 0, while x -5 with a part starting at 0 stays -5. The extents stay whole, so the
    // scale does not change.
    sb.x -= origin.x();
    sb.y -= origin.y();
    SurfaceRows rows(*from, convert, a, b);
    transfer(*dst.surface, visible, db, &rows, sb, f, dst.stretchMode, &pattern);
    return true;
}

}  // namespace
}  // namespace win::gdi

namespace win {

using namespace gdi;

namespace {

// A transfer from a source rectangle onto a destination rectangle.
BOOL blitCall(HDC hdst, const Call& call, int x, int y, int w, int h, HDC hsrc, int x1, int y1,
              int w1, int h1, DWORD rop) {
    return onDrawing(hdst, call, [&](Dc& dst) {
        const uint8_t f = ropFunction(rop);
        Dc* src = nullptr;
        Box sb{};
        // The source DC is looked up only when the operation reads it, so a pattern fill works
        // with a null source handle. The source box goes through the source DC's own mapping.
        if (ropUsesSource(f)) {
            src = findDrawableDc(hsrc);
            if (src == nullptr) return false;
            sb = deviceBox(*src, x1, y1, w1, h1);
        }
        return blit(dst, deviceBox(dst, x, y, w, h), src, sb, f);
    });
}

}  // namespace

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int x1, int y1, int w1, int h1,
                DWORD rop) noexcept {
    const Call call(GdiCall::StretchBlt,
                    {x, y, w, h, int32_t(hsrc.value), x1, y1, w1, h1, int32_t(rop)});
    return blitCall(hdst, call, x, y, w, h, hsrc, x1, y1, w1, h1, rop);
}

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int x1, int y1, DWORD rop) noexcept {
    const Call call(GdiCall::BitBlt, {x, y, w, h, int32_t(hsrc.value), x1, y1, int32_t(rop)});
    // The same logical extent serves both DCs, so if their mappings differ the device boxes can
    // differ in size and the transfer stretches.
    return blitCall(hdst, call, x, y, w, h, hsrc, x1, y1, w, h, rop);
}

}  // namespace win
