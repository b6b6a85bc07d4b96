// Test-only glyph sources for the recorder core: a font described through
// the core's procedures, whose glyphs are given as outline step lists (or
// taken from DejaVu Sans through FreeType, unscaled and unhinted) and fed
// through the move, line and curve entry points, each ended by the final
// move to its escapement.
#ifndef DSQ_FONTS_TESTSUPPORT_RECSOURCE_H
#define DSQ_FONTS_TESTSUPPORT_RECSOURCE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fonts/fontlib/recorder/recorder.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/recdriver.h"

namespace dsqtest {

// One glyph: its steps ('M', 'L', 'Q', 'C' as in OutlineOp), then the
// final move to the escapement (left out when `noFinalMove`).
struct SourceGlyph {
    std::vector<OutlineOp> ops;
    int32_t escX = 0, escY = 0;
    bool noFinalMove = false;
    bool extraFinalMove = false;
    int32_t answer = 0;  // what the glyph procedure answers
    uint16_t hintOptions = 0;
};

// The glyphs of one font and how it describes itself.
struct GlyphSource {
    std::map<uint32_t, SourceGlyph> glyphs;
    dsq::PhysicalFontDescription description{};
    std::vector<uint8_t> aux;
    std::vector<int16_t> blues;
    std::vector<uint32_t> keys;
    int32_t describeCalls = 0;
    // Filled into the description by the procedure (others keep the
    // recorder's presets).
    int16_t outlineResolution = 1000, metricsResolution = 1000;
    bool presets = true;  // leave the preset description alone but for the resolutions
};

// DejaVu Sans's glyph of `code` (unscaled, unhinted), with its advance as
// escapement; false when the face has no glyph for it.
bool dejavuGlyph(const DejaVuFace& face, uint32_t code, SourceGlyph* out);

// Begins `source` as identifier `id` with the transform and style given.
int32_t beginSource(TestRecorder& t, GlyphSource& source, const std::string& id,
                    const dsq::LogicalFontDescription& logical, uint16_t* number = nullptr);
dsq::LogicalFontDescription plainLogical(int32_t a = 0x10000, int32_t b = 0, int32_t c = 0,
                                         int32_t d = 0x10000, uint16_t style = 0);
// Adds a character of the begun source.
int32_t addSourceChar(TestRecorder& t, uint32_t code, uint32_t ascii = 0);

// The glyph source a recorder's procedures use now.
GlyphSource*& currentSource();

}  // namespace dsqtest

#endif
