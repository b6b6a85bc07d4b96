/*
 * Turns glyphs of a TrueType face into the glyph definitions that the PFR assembler takes.
 * FreeType loads a glyph unscaled, its outline is broken into steps, and the steps become contours
 * of lines and cubics, with each contour marked as outer or inner by its direction. dejavuBlock
 * repeats this for a range of codes and adds the font records around the glyphs. A converted glyph
 * can also go back into a FreeType outline, for comparison with decoded results.
 */
#include "fonts/testsupport/dejavu.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>

namespace dsqtest {

// Any failure, a missing file included, leaves face_ null, which is what ok() reports; the other
// methods need a face that is ok.
DejaVuFace::DejaVuFace() {
    std::ifstream in(DSQ_DEJAVU_SANS, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes_.empty() || FT_Init_FreeType(&library_) != 0) return;
    // FreeType doesn't copy the buffer, so bytes_ must stay unchanged for as long as the face is
    // open.
    if (FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0,
                           &face_) != 0)
        face_ = nullptr;
}

DejaVuFace::~DejaVuFace() {
    // The face goes before its library, because closing the library also discards the faces still
    // open in it. The font bytes are freed after this body, as members are.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
}

// A code the font doesn't map has glyph index 0, so the missing-glyph outline is loaded and the
// result is still true. Each load replaces the previous glyph in the slot.
bool DejaVuFace::load(uint32_t code, int32_t* advance) const {
    const FT_UInt index = FT_Get_Char_Index(face_, code);
    if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
    if (advance) *advance = static_cast<int32_t>(face_->glyph->metrics.horiAdvance);
    return true;
}

namespace {

// FreeType stops the decomposition on any result but 0, so these callbacks all return 0.
int moveTo(const FT_Vector* to, void* user) {
    static_cast<std::vector<OutlineOp>*>(user)->push_back(
        {'M', {static_cast<int32_t>(to->x), static_cast<int32_t>(to->y)}});
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    static_cast<std::vector<OutlineOp>*>(user)->push_back(
        {'L', {static_cast<int32_t>(to->x), static_cast<int32_t>(to->y)}});
    return 0;
}
int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<std::vector<OutlineOp>*>(user)->push_back(
        {'Q',
         {static_cast<int32_t>(c->x), static_cast<int32_t>(c->y), static_cast<int32_t>(to->x),
          static_cast<int32_t>(to->y)}});
    return 0;
}
int cubicTo(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* user) {
    static_cast<std::vector<OutlineOp>*>(user)->push_back(
        {'C',
         {static_cast<int32_t>(a->x), static_cast<int32_t>(a->y), static_cast<int32_t>(b->x),
          static_cast<int32_t>(b->y), static_cast<int32_t>(to->x), static_cast<int32_t>(to->y)}});
    return 0;
}

// The end point of an op.
Pt endOf(const OutlineOp& o) {
    switch (o.op) {
        case 'Q':
            return {o.v[2], o.v[3]};
        case 'C':
            return {o.v[4], o.v[5]};
        default:
            return {o.v[0], o.v[1]};
    }
}

// Rounds a third to the nearest integer, symmetrically about zero: 4 gives 1, 5 gives 2 and -5
// gives -2. Thirds never fall halfway, so no tie rule is needed.
int32_t divRound3(int32_t v) {
    return v < 0 ? -((-v + 1) / 3) : (v + 1) / 3;
}

}  // namespace

std::vector<OutlineOp> decomposeOutline(const FT_Outline* outline) {
    std::vector<OutlineOp> ops;
    // The two zeros are shift and delta, so the coordinates come through unchanged. The cast is
    // there because FreeType takes a non-const pointer; it doesn't alter the outline.
    FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    FT_Outline_Decompose(const_cast<FT_Outline*>(outline), &funcs, &ops);
    return ops;
}

std::vector<OutlineOp> withoutEmptyClosings(const std::vector<OutlineOp>& ops) {
    std::vector<OutlineOp> out;
    for (size_t i = 0; i < ops.size(); ++i) {
        // A contour ends where the next step is a move or the list ends. A final line is dropped
        // if the step before it already ended at the same point: after L 0 0, a closing L 0 0
        // goes, while a closing line from 5 5 stays.
        const bool last = i + 1 == ops.size() || ops[i + 1].op == 'M';
        if (last && ops[i].op == 'L' && i > 0) {
            const Pt before = endOf(ops[i - 1]);
            if (before.x == ops[i].v[0] && before.y == ops[i].v[1]) continue;
        }
        out.push_back(ops[i]);
    }
    return out;
}

ConvertOptions extremes(uint32_t, const std::vector<OutlineOp>& ops) {
    ConvertOptions o;
    // Starting from reversed limits means an outline without steps fails both tests below and gets
    // no coordinates; so does an axis on which all end points agree.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const OutlineOp& op : ops) {
        const Pt p = endOf(op);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    if (x0 < x1) o.xCtl = {static_cast<int16_t>(x0), static_cast<int16_t>(x1)};
    if (y0 < y1) o.yCtl = {static_cast<int16_t>(y0), static_cast<int16_t>(y1)};
    return o;
}

// The steps must begin with a move, since every other step adds to the last contour. polygons runs
// parallel to the contours and keeps a rough shape of each for the direction test.
SimpleGlyph convertOutline(const std::vector<OutlineOp>& ops, const ConvertOptions& options) {
    SimpleGlyph g;
    g.xCtl = options.xCtl;
    g.yCtl = options.yCtl;
    std::vector<std::vector<Pt>> polygons;
    Pt cur;
    for (size_t i = 0; i < ops.size(); ++i) {
        const OutlineOp& o = ops[i];
        const bool last = i + 1 == ops.size() || ops[i + 1].op == 'M';
        if (o.op == 'M') {
            g.contours.push_back(Contour{true, {o.v[0], o.v[1]}, {}});
            polygons.push_back({{o.v[0], o.v[1]}});
            cur = {o.v[0], o.v[1]};
            continue;
        }
        Contour& c = g.contours.back();
        std::vector<Pt>& poly = polygons.back();
        if (o.op == 'L') {
            // The closing line: the decoder closes the contour itself.
            if (!(last && o.v[0] == c.start.x && o.v[1] == c.start.y))
                c.segments.push_back(Segment::line({o.v[0], o.v[1]}));
            // The closing point is kept here even when the segment is left out; repeating the
            // start adds nothing to the area.
            poly.push_back({o.v[0], o.v[1]});
        } else if (o.op == 'Q') {
            const Pt q{o.v[0], o.v[1]}, p{o.v[2], o.v[3]};
            // Each cubic control point lies two thirds of the way from an end point to the
            // quadratic's control point. For x values 0, 100 and 200 the exact results 66.7 and
            // 133.3 become 67 and 133.
            const Pt c1{divRound3(cur.x + 2 * q.x), divRound3(cur.y + 2 * q.y)};
            const Pt c2{divRound3(p.x + 2 * q.x), divRound3(p.y + 2 * q.y)};
            c.segments.push_back(Segment::cubic(c1, c2, p, options.depth));
            poly.push_back(q);
            poly.push_back(p);
        } else {
            c.segments.push_back(Segment::cubic({o.v[0], o.v[1]}, {o.v[2], o.v[3]},
                                                {o.v[4], o.v[5]}, options.depth));
            poly.push_back({o.v[4], o.v[5]});
        }
        cur = endOf(o);
    }
    // Outer contours run clockwise in TrueType fonts.
    for (size_t k = 0; k < g.contours.size(); ++k) {
        const std::vector<Pt>& poly = polygons[k];
        int64_t area = 0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const Pt& a = poly[i];
            const Pt& b = poly[(i + 1) % poly.size()];
            // Sums twice the signed area, in 64 bits so that the products fit. The clockwise
            // square (0,0), (0,10), (10,10), (10,0) gives -200 and is therefore outer; a contour
            // with area 0 counts as inner.
            area += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
        }
        g.contours[k].outer = area < 0;
    }
    return g;
}

// Clears the vectors first, so one CubicOutline can be used again. The outline points into those
// vectors, so a copy of the struct would still point at the storage of the original.
void cubicOutlineOf(const SimpleGlyph& glyph, CubicOutline* out) {
    out->points.clear();
    out->tags.clear();
    out->contours.clear();
    auto add = [&](Pt p, char tag) {
        out->points.push_back({p.x, p.y});
        out->tags.push_back(tag);
    };
    for (const Contour& c : glyph.contours) {
        add(c.start, FT_CURVE_TAG_ON);
        for (const Segment& s : c.segments) {
            if (s.curve) {
                add(s.c1, FT_CURVE_TAG_CUBIC);
                add(s.c2, FT_CURVE_TAG_CUBIC);
            }
            add(s.p, FT_CURVE_TAG_ON);
        }
        // FreeType wants the index of a contour's last point, not a count: a first contour with a
        // start and three lines ends at 3.
        out->contours.push_back(static_cast<short>(out->points.size() - 1));
    }
    // The pointers are taken only now, because adding points can move the vectors' storage.
    out->outline = FT_Outline{};
    out->outline.n_contours = static_cast<short>(out->contours.size());
    out->outline.n_points = static_cast<short>(out->points.size());
    out->outline.points = out->points.data();
    out->outline.tags = out->tags.data();
    out->outline.contours = out->contours.data();
}

// The face must be ok. The resolution and the box are taken from it as they are, in font units.
PfrBlockDef dejavuBlock(const DejaVuFace& face, const DejaVuBlockOptions& options) {
    PfrBlockDef def;
    PhysicalFontDef p;
    p.outlineResolution = face.unitsPerEm();
    p.metricsResolution = face.unitsPerEm();
    const FT_BBox& b = face.face()->bbox;
    p.bbox[0] = static_cast<int16_t>(b.xMin);
    p.bbox[1] = static_cast<int16_t>(b.yMin);
    p.bbox[2] = static_cast<int16_t>(b.xMax);
    p.bbox[3] = static_cast<int16_t>(b.yMax);
    p.vertical = options.vertical;
    p.fontId = options.fontId;
    for (uint32_t code = options.first; code <= options.last; ++code) {
        int32_t advance = 0;
        // A code that fails to load adds neither a glyph nor a character, so the glyph index
        // stored with each character stays right.
        if (!face.load(code, &advance)) continue;
        // The steps are copied out of the face's slot, which the next load overwrites.
        const std::vector<OutlineOp> ops = decomposeOutline(&face.face()->glyph->outline);
        const ConvertOptions o = options.control ? options.control(code, ops) : ConvertOptions{};
        def.glyphs.push_back(GlyphDef::simple(convertOutline(ops, o)));
        p.chars.push_back(CharDef{static_cast<uint16_t>(code), static_cast<uint16_t>(advance),
                                  static_cast<int>(def.glyphs.size() - 1)});
    }
    def.physical.push_back(p);
    def.logical.push_back(LogicalFontDef{});
    return def;
}

const std::vector<uint8_t>& dejavuRenderSet() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The face itself is closed once the block is assembled.
    static const std::vector<uint8_t> block = [] {
        DejaVuFace face;
        DejaVuBlockOptions o;
        o.first = 33;
        o.control = [](uint32_t, const std::vector<OutlineOp>&) {
            ConvertOptions c;
            // Replaces the default depth of 3 for all curves; the coordinate lists stay empty.
            c.depth = 7;
            return c;
        };
        return assemblePfr(dejavuBlock(face, o));
    }();
    return block;
}

}  // namespace dsqtest
