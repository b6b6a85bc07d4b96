/*
 * Feeds the recorder with fonts and glyphs described in memory. Beginning a font makes its source
 * the current one and hands the recorder three callbacks, which describe the font, look up a glyph
 * by code and replay its outline. The callbacks reach the source through one shared pointer, so
 * one source serves at a time and must outlive its use.
 */
#include "fonts/testsupport/recsource.h"

namespace dsqtest {

using namespace dsq;

// Null until a source is set, and the callbacks follow it unchecked.
GlyphSource*& currentSource() {
    static GlyphSource* source = nullptr;
    return source;
}

namespace {

int32_t describe(const char*, void* d, uint32_t) {
    GlyphSource* s = currentSource();
    auto* desc = static_cast<PhysicalFontDescription*>(d);
    ++s->describeCalls;
    // With presets, only the two resolutions are written and the recorder's other values stay;
    // otherwise the whole description is replaced.
    if (!s->presets) {
        *desc = s->description;
    } else {
        desc->outlineResolution = s->outlineResolution;
        desc->metricsResolution = s->metricsResolution;
    }
    // The description points into the source's own vectors, so they must not be resized while it
    // is in use. Empty ones leave the fields alone.
    if (!s->aux.empty()) {
        desc->aux = s->aux.data();
        desc->auxSize = static_cast<int32_t>(s->aux.size());
    }
    if (!s->blues.empty()) {
        desc->blues = s->blues.data();
        desc->blueCount = static_cast<int16_t>(s->blues.size());
    }
    if (!s->keys.empty()) {
        desc->keys = s->keys.data();
        desc->keyCount = static_cast<int16_t>(s->keys.size());
    }
    return 0;
}

void* lookup(uint32_t code, uint32_t) {
    GlyphSource* s = currentSource();
    auto it = s->glyphs.find(code);
    return it == s->glyphs.end() ? nullptr : &it->second;
}

int32_t glyph(RecorderContext* rc, void* g, uint32_t) {
    const auto& sg = *static_cast<const SourceGlyph*>(g);
    if (sg.hintOptions) RecorderSetHintOptions(rc, &sg.hintOptions);
    // Coordinates are narrowed to 16 bits, so sources should stay within -32768 to 32767.
    auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
    for (const OutlineOp& o : sg.ops) {
        const int32_t* v = o.v;
        switch (o.op) {
            case 'M':
                RecorderMoveTo(rc, s16(v[0]), s16(v[1]));
                break;
            case 'L':
                RecorderLineTo(rc, s16(v[0]), s16(v[1]));
                break;
            case 'Q':
                RecorderQuadTo(rc, s16(v[0]), s16(v[1]), s16(v[2]), s16(v[3]));
                break;
            // Any other letter counts as a cubic and uses all six values.
            default:
                RecorderCubicTo(rc, s16(v[0]), s16(v[1]), s16(v[2]), s16(v[3]), s16(v[4]),
                                s16(v[5]));
                break;
        }
    }
    // The closing move carries the escapement. Tests can leave it out or send it twice; leaving it
    // out wins if both are set.
    if (!sg.noFinalMove) {
        RecorderMoveTo(rc, s16(sg.escX), s16(sg.escY));
        if (sg.extraFinalMove) RecorderMoveTo(rc, s16(sg.escX), s16(sg.escY));
    }
    return sg.answer;
}

}  // namespace

bool dejavuGlyph(const DejaVuFace& face, uint32_t code, SourceGlyph* out) {
    // FreeType answers index 0 for a character the face lacks; `out` then stays untouched.
    if (FT_Get_Char_Index(face.face(), code) == 0) return false;
    int32_t advance = 0;
    if (!face.load(code, &advance)) return false;
    out->ops = decomposeOutline(&face.face()->glyph->outline);
    out->escX = advance;
    out->escY = 0;
    return true;
}

LogicalFontDescription plainLogical(int32_t a, int32_t b, int32_t c, int32_t d, uint16_t style) {
    LogicalFontDescription l{};
    l.matrix[0] = a;
    l.matrix[1] = b;
    l.matrix[2] = c;
    l.matrix[3] = d;
    l.style = style;
    return l;
}

int32_t beginSource(TestRecorder& t, GlyphSource& source, const std::string& id,
                    const LogicalFontDescription& logical, uint16_t* number) {
    // Set before the call, since the callbacks may run within it.
    currentSource() = &source;
    uint16_t n = 0;
    const int32_t code = RecorderBeginFont(t.rc, id.c_str(), &logical, describe, lookup, glyph,
                                           number ? number : &n);
    return code;
}

int32_t addSourceChar(TestRecorder& t, uint32_t code, uint32_t ascii) {
    // Searches the source begun last, whichever recorder is passed; an unknown code hands on a
    // null glyph.
    void* g = lookup(code, 0);
    return RecorderAddCharacter(t.rc, code, g, ascii);
}

}  // namespace dsqtest
