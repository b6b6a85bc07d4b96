// Glyph outlines of realised fonts and what GDI makes of them.
#include "glyphs.h"

#include FT_BBOX_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace win::gdi {

GlyphOutline::~GlyphOutline() {
    if (owned_) FT_Outline_Done(ftLibrary(), &outline_);
}

// Replaces the outline held so far with a private copy of the glyph, then emboldens, slants and
// transforms it in that order. After a failure the old outline is gone and owned_ is false, so the
// destructor frees nothing twice.
bool GlyphOutline::load(RealFont& font, FT_UInt glyph, const FT_Matrix* transform) {
    if (owned_) {
        FT_Outline_Done(ftLibrary(), &outline_);
        owned_ = false;
    }
    FT_Face ft = font.face().ft();
    if (!font.useSize() || FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    // The slot belongs to the face and is overwritten by its next load, so the outline is copied
    // before it is changed.
    const FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (FT_Outline_New(ftLibrary(), FT_UInt(slot->outline.n_points), slot->outline.n_contours,
                       &outline_) != 0)
        return false;
    owned_ = true;
    FT_Outline_Copy(&slot->outline, &outline_);
    cubic_ = false;
    for (int i = 0; i < outline_.n_points; ++i)
        if (FT_CURVE_TAG(outline_.tags[i]) == FT_CURVE_TAG_CUBIC) cubic_ = true;
    // FT_MulFix applies a 16.16 scale. The emboldening is added because the outline below grows by
    // the same amount.
    advance_ = {FT_MulFix(font.face().advance(glyph), font.xScale()) + font.emboldening(), 0};
    if (font.emboldening() > 0)
        FT_Outline_EmboldenXY(&outline_, font.emboldening(), font.emboldening());
    if (font.italicSim()) {
        // The slant adds kShear times y to x, so points on the baseline stay put; the advance is
        // left as it is.
        FT_Matrix shear{1 << 16, FT_Fixed(RealFont::kShear * 65536), 0, 1 << 16};
        FT_Outline_Transform(&outline_, &shear);
    }
    // The caller's matrix comes last and turns the advance as well, so that a quarter turn of the
    // glyph also makes its advance vertical.
    if (transform != nullptr) {
        FT_Outline_Transform(&outline_, transform);
        FT_Vector_Transform(&advance_, transform);
    }
    return true;
}

namespace {

// Turns 26.6 into 16.16 by a shift of 10, then splits it: 100 (1.5625 pixels) becomes 0x19000,
// value 1 and fract 0x9000. A negative number rounds its whole part down, so -32 gives value -1
// and fract 0x8000.
POINTFX fixedOf(const FT_Vector& v) {
    POINTFX p;
    const int32_t x = int32_t(uint32_t(v.x) << 10), y = int32_t(uint32_t(v.y) << 10);
    p.x.value = SHORT(x >> 16);
    p.x.fract = WORD(x & 0xFFFF);
    p.y.value = SHORT(y >> 16);
    p.y.fract = WORD(y & 0xFFFF);
    return p;
}

// Collects the records of one contour.
class ContourWriter {
  public:
    explicit ContourWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Writes the header with a length of 0, which end() fills in. Its place is kept as an offset,
    // since a pointer would not survive the vector's growth.
    void begin(const FT_Vector& start) {
        start_ = start;
        last_ = start;
        headerAt_ = out_.size();
        TTPOLYGONHEADER h{0, TT_POLYGON_TYPE, fixedOf(start)};
        append(&h, sizeof h);
    }
    // Neighbouring points of one type share a record, and a change of type writes out the pending
    // one. last_ skips quadratic control points, which are not on the curve; for a cubic, the end
    // point comes last and is what remains.
    void point(WORD type, const FT_Vector& p) {
        if (type != type_) flush();
        type_ = type;
        points_.push_back(p);
        if (type != TT_PRIM_QSPLINE) last_ = p;
    }
    // Ends a quadratic record at an on-curve point.
    void endSpline(const FT_Vector& p) {
        // The end point joins the pending quadratic record, so it is added without a change of
        // type. The flush makes a conic that follows start a new record.
        points_.push_back(p);
        last_ = p;
        flush();
    }
    // Closes the contour at its start: an open quadratic ends there, otherwise a line is added
    // unless the last point is already there. A triangle A, B, C thus holds one line record with
    // B, C and A: 16 bytes of header, 4 of record head and 24 of points, so cb is 44.
    void end() {
        if (type_ == TT_PRIM_QSPLINE) {
            endSpline(start_);
        } else if (last_.x != start_.x || last_.y != start_.y) {
            point(TT_PRIM_LINE, start_);
        }
        flush();
        const DWORD cb = DWORD(out_.size() - headerAt_);
        // Copied bytewise because the header may lie at any offset of the byte vector.
        std::memcpy(out_.data() + headerAt_, &cb, sizeof cb);
    }
    bool splineOpen() const { return type_ == TT_PRIM_QSPLINE; }

  private:
    void flush() {
        if (points_.empty()) return;
        const WORD head[2] = {type_, WORD(points_.size())};
        append(head, sizeof head);
        for (const FT_Vector& p : points_) {
            const POINTFX f = fixedOf(p);
            append(&f, sizeof f);
        }
        points_.clear();
        // With the type back at 0, splineOpen() is false and the next point begins a fresh record.
        type_ = 0;
    }
    void append(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }

    // The caller's vector, which the writers of successive contours append to in turn.
    std::vector<uint8_t>& out_;
    std::vector<FT_Vector> points_;
    WORD type_ = 0;
    FT_Vector start_{}, last_{};
    size_t headerAt_ = 0;
};

}  // namespace

std::vector<uint8_t> nativeRecords(const FT_Outline& o) {
    std::vector<uint8_t> out;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        // A contour is stored as the index of its last point, so the next begins one after it.
        // Indices that run backwards or past the points end the walk and keep the contours already
        // written.
        const int last = o.contours[c];
        if (last < first || last >= o.n_points) break;
        auto tag = [&](int i) { return FT_CURVE_TAG(o.tags[i]); };
        FT_Vector start = o.points[first];
        int from = first + 1, to = last;
        // A contour may begin on a control point, but the header needs a point on the curve. The
        // last point serves if it is on the curve, and `to` then stops before it so that it isn't
        // written twice. Otherwise the start is the midpoint implied between two conic points: (0,
        // 0) and (64, 0) give (32, 0).
        if (tag(first) == FT_CURVE_TAG_CONIC) {
            from = first;
            if (tag(last) == FT_CURVE_TAG_ON) {
                start = o.points[last];
                to = last - 1;
            } else {
                start = {(o.points[first].x + o.points[last].x) / 2,
                         (o.points[first].y + o.points[last].y) / 2};
            }
        } else if (tag(first) == FT_CURVE_TAG_CUBIC) {
            first = last + 1;
            continue;  // not a valid contour
        }
        ContourWriter w(out);
        w.begin(start);
        for (int i = from; i <= to; ++i) {
            const FT_Vector& p = o.points[i];
            switch (tag(i)) {
                case FT_CURVE_TAG_ON:
                    if (w.splineOpen())
                        w.endSpline(p);
                    else
                        w.point(TT_PRIM_LINE, p);
                    break;
                case FT_CURVE_TAG_CONIC:
                    // Successive control points gather in one record; the on-curve points implied
                    // between them are not written out.
                    w.point(TT_PRIM_QSPLINE, p);
                    break;
                default: {  // two cubic control points, then the end point
                    // When the contour ends within the curve, the missing end point is the
                    // contour's start. The step of 2, with the loop's own, passes the three points
                    // used.
                    const FT_Vector& c2 = i + 1 <= to ? o.points[i + 1] : start;
                    const FT_Vector& e = i + 2 <= to ? o.points[i + 2] : start;
                    w.point(TT_PRIM_CSPLINE, p);
                    w.point(TT_PRIM_CSPLINE, c2);
                    w.point(TT_PRIM_CSPLINE, e);
                    i += 2;
                    break;
                }
            }
        }
        w.end();
        first = last + 1;
    }
    return out;
}

// Rounds outwards to whole pixels, the minimum down and the maximum up: -10 to 130 in 26.6 units
// becomes -1 to 3. FT_Outline_Get_BBox measures the curves themselves, so control points outside
// them don't enlarge the box.
PixelBox blackBox(const FT_Outline& outline) {
    FT_BBox b{};
    FT_Outline_Get_BBox(const_cast<FT_Outline*>(&outline), &b);
    PixelBox box;
    box.left = int(b.xMin >> 6);
    box.bottom = int(b.yMin >> 6);
    box.right = int((b.xMax + 63) >> 6);
    box.top = int((b.yMax + 63) >> 6);
    // A flat or empty extent still gets one pixel, so width and height are at least 1.
    if (box.right <= box.left) box.right = box.left + 1;
    if (box.top <= box.bottom) box.top = box.bottom + 1;
    return box;
}

namespace {

// Rows are padded to 32 bits: a width of 33 takes 8 bytes.
int pitchOf(int width) {
    return (width + 31) / 32 * 4;
}

// The leftmost pixel is the highest bit of its byte: x = 10 is mask 0x20 in byte 1.
bool bit(const std::vector<uint8_t>& bits, int pitch, int x, int y) {
    return (bits[size_t(y) * size_t(pitch) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
}

}  // namespace

// Takes the black box in `box`, renders the glyph within it and gives back the smaller box of the
// pixels set. If the outline can't be copied, the bits stay 0 and the result is that of a glyph
// without ink.
std::vector<uint8_t> monoBitmap(const FT_Outline& outline, PixelBox& box) {
    const int pitch = pitchOf(box.width());
    std::vector<uint8_t> bits(size_t(pitch) * size_t(box.height()), 0);
    FT_Outline copy{};
    if (FT_Outline_New(ftLibrary(), FT_UInt(outline.n_points), outline.n_contours, &copy) == 0) {
        FT_Outline_Copy(&outline, &copy);
        // Moves the box's lower left corner to the bitmap's origin, at 64 units to the pixel. The
        // copy keeps the caller's outline where it was.
        FT_Outline_Translate(&copy, -FT_Pos(box.left) * 64, -FT_Pos(box.bottom) * 64);
        FT_Bitmap bm;
        FT_Bitmap_Init(&bm);
        bm.rows = unsigned(box.height());
        bm.width = unsigned(box.width());
        // A positive pitch makes the first row in memory the top one, which the crop below relies
        // on.
        bm.pitch = pitch;
        bm.buffer = bits.data();
        bm.pixel_mode = FT_PIXEL_MODE_MONO;
        bm.num_grays = 2;
        FT_Outline_Get_Bitmap(ftLibrary(), &copy, &bm);
        FT_Outline_Done(ftLibrary(), &copy);
    }
    // Crop to the ink.
    int left = box.width(), right = 0, top = box.height(), bottom = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            if (bit(bits, pitch, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    // No pixel was hit, as can happen with very thin shapes: the answer is one blank pixel at the
    // box's top left, in a single row of 4 bytes.
    if (right <= left) {
        box = {box.left, box.top - 1, box.left + 1, box.top};
        return std::vector<uint8_t>(4, 0);
    }
    // Rows count downwards but the box's y goes up, so both edges are measured from box.top: with
    // top 10 and ink in rows 2 to 5, the new box reaches from 4 to 8.
    PixelBox ink{box.left + left, box.top - bottom, box.left + right, box.top - top};
    const int inkPitch = pitchOf(ink.width());
    std::vector<uint8_t> out(size_t(inkPitch) * size_t(ink.height()), 0);
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (bit(bits, pitch, left + x, top + y))
                out[size_t(y) * size_t(inkPitch) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    box = ink;
    return out;
}

namespace {

// From 26.6 units with y up to Qt's pixels with y down.
QPointF qt(const FT_Vector* v) {
    return QPointF(v->x / 64.0, -v->y / 64.0);
}

int moveTo(const FT_Vector* to, void* user) {
    auto* p = static_cast<QPainterPath*>(user);
    // FreeType reports no end of a contour, so each new one closes the one before; pathOf closes
    // the last.
    p->closeSubpath();
    p->moveTo(qt(to));
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    static_cast<QPainterPath*>(user)->lineTo(qt(to));
    return 0;
}
int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<QPainterPath*>(user)->quadTo(qt(c), qt(to));
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<QPainterPath*>(user)->cubicTo(qt(c1), qt(c2), qt(to));
    return 0;
}

}  // namespace

QPainterPath pathOf(const FT_Outline& outline) {
    QPainterPath path;
    // Set explicitly because a QPainterPath starts with the odd-even rule, which would leave holes
    // where contours overlap.
    path.setFillRule((outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0 ? Qt::OddEvenFill
                                                                     : Qt::WindingFill);
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &path);
    path.closeSubpath();
    return path;
}

// Keeps paths by glyph index. A glyph that fails to load, or has no outline, is kept as an empty
// path and not tried again. The whole cache is dropped at 4096 entries, so the reference should be
// used before another glyph is asked for.
const QPainterPath& RealFont::glyphPath(FT_UInt glyph) {
    auto it = paths_.find(glyph);
    if (it != paths_.end()) return it->second;
    if (paths_.size() >= 4096) paths_.clear();
    GlyphOutline outline;
    QPainterPath path;
    if (outline.load(*this, glyph, nullptr) && !outline.empty()) path = pathOf(outline.outline());
    return paths_.emplace(glyph, std::move(path)).first->second;
}

// In Qt the left factor of a product applies first, so points are stretched, then slanted, then
// turned. With y down, the angle and the slant are negative: an escapement of 900 turns by -90
// degrees, and points above the baseline move right.
QTransform RealFont::runTransform() const {
    QTransform t;
    if (escapement() % 3600 != 0) t.rotate(-(escapement() / 10.0));
    if (italicSim()) t = QTransform(1, 0, -kShear, 1, 0, 0) * t;
    // The width relative to an em of ppemY_: 20 across and 16 down give 1.25.
    const double stretch = double(ppemX_) / ppemY_;
    if (stretch != 1) t = QTransform::fromScale(stretch, 1) * t;
    return t;
}

namespace {

// The largest em, device pixels across or down, whose glyphs go to Qt's
// glyph cache; larger ones are paths (no different to see at that size).
constexpr double kMaxRunEm = 1024;
// Pixel coordinates FreeType renders a glyph bitmap within (16 bits), with
// room to spare.
constexpr FT_Pos kMaxRunBox = 30000;

// Discards the spans, since runGlyph wants only the rasteriser's verdict.
void noSpans(int, int, const FT_Span*, void*) {}

}  // namespace

// Answers whether a glyph can go to Qt's glyph cache, by a trial rendering whose result is
// remembered. The em is measured after the run's transform: 800 pixels pass upright, but turned by
// 45 degrees they span about 1131 and are refused.
bool RealFont::runGlyph(FT_UInt glyph) {
    const QRectF em = runTransform().mapRect(QRectF(0, 0, ppemY_, ppemY_));
    if (em.width() > kMaxRunEm || em.height() > kMaxRunEm) return false;
    auto it = runGlyphs_.find(glyph);
    if (it != runGlyphs_.end()) return it->second;
    if (runGlyphs_.size() >= 4096) runGlyphs_.clear();
    // The glyph as Qt loads it (stretched and sheared at this size, turned
    // by the escapement, y up), rendered by the same FreeType rasteriser
    // with a tenth more width so that Qt's subpixel placement and clip
    // cannot tip it over.
    const double radians = escapement() / 10.0 * M_PI / 180.0;
    const double c = escapement() % 3600 != 0 ? std::cos(radians) : 1;
    const double s = escapement() % 3600 != 0 ? std::sin(radians) : 0;
    const double margin = 1.1;
    // A turn with y up. The margin is in the first row only, so it widens the glyph across the
    // screen after the turn, not along its own baseline.
    const FT_Matrix turn{FT_Fixed(std::lround(c * margin * 65536)),
                         FT_Fixed(std::lround(-s * margin * 65536)),
                         FT_Fixed(std::lround(s * 65536)), FT_Fixed(std::lround(c * 65536))};
    GlyphOutline outline;
    bool ok = outline.load(*this, glyph, &turn);
    // An empty outline leaves ok true, as there is nothing that could fail to render.
    if (ok && !outline.empty()) {
        FT_BBox box;
        // The control box is quick to get and encloses the curves, so it suffices for a limit of
        // 30000 pixels, or 1920000 units.
        FT_Outline_Get_CBox(&outline.outline(), &box);
        const FT_Pos limit = kMaxRunBox * 64;
        ok = box.xMin > -limit && box.yMin > -limit && box.xMax < limit && box.yMax < limit;
        if (ok) {
            FT_Raster_Params params{};
            params.source = &outline.outline();
            // Direct mode hands spans to the callback, so no target bitmap has to be allocated.
            params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
            params.gray_spans = noSpans;
            ok = FT_Outline_Render(ftLibrary(), const_cast<FT_Outline*>(&outline.outline()),
                                   &params) == 0;
        }
    }
    return runGlyphs_.emplace(glyph, ok).first->second;
}

}  // namespace win::gdi
