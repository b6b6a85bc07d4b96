// Property target of the glyph program encoder: contours and hint records
// built from the input are encoded by the recorder, the string is put in a
// PFR block and decoded again by the reader in outline mode at the font's
// own units; the decoded moves, lines and curves must be the contours as
// given.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/fixtures.h"
#include "fonts/testsupport/pfrassembler.h"
#include "fonts/testsupport/recdriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

struct Input {
    const uint8_t* p;
    size_t n;
    uint32_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    int16_t coord() {
        return static_cast<int16_t>(static_cast<int32_t>((byte() << 8 | byte()) % 1801) - 900);
    }
};

std::string join(const char* op, std::initializer_list<int> v) {
    std::string s = op;
    for (int x : v) s += " " + std::to_string(x);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    HintRecord hints{};
    for (HintAxis* axis : {&hints.x, &hints.y}) {
        const int primary = static_cast<int>(in.byte() % 11) * 2;
        const int secondary = static_cast<int>(in.byte() % 3) * 2;
        int v = -900;
        for (int i = 0; i < primary + secondary && i < 20; ++i) {
            v += static_cast<int>(in.byte() % 120) + 1;
            axis->entries[i].coordinate = static_cast<int16_t>(v);
            axis->entries[i].lower = static_cast<uint8_t>(in.byte() % 4 == 0 ? in.byte() % 40 : 0);
            axis->entries[i].upper = static_cast<uint8_t>(in.byte() % 4 == 0 ? in.byte() % 40 : 0);
        }
        axis->primary = static_cast<int16_t>(std::min(primary, 20));
        axis->total = static_cast<int16_t>(std::min(primary + secondary, 20));
    }
    // Contours: start point, then lines and curves (two control points).
    const int contourCount = static_cast<int>(in.byte() % 3) + 1;
    std::vector<std::vector<ContourPoint>> points(contourCount);
    std::vector<RecContour> contours(contourCount);
    std::vector<std::string> expected;
    for (int c = 0; c < contourCount; ++c) {
        std::vector<ContourPoint>& pts = points[c];
        const int segments = static_cast<int>(in.byte() % 12) + 1;
        auto coord = [&](int axis) {
            // Sometimes exactly a controlled coordinate.
            const HintAxis& a = axis ? hints.y : hints.x;
            if (a.primary && in.byte() % 3 == 0) return a.entries[in.byte() % a.primary].coordinate;
            return in.coord();
        };
        pts.push_back({coord(0), coord(1), 0});
        expected.push_back(join("M", {pts[0].x, pts[0].y}));
        for (int s = 0; s < segments; ++s) {
            if (in.byte() & 1) {
                const ContourPoint c1{coord(0), coord(1),
                                      static_cast<uint16_t>(16 + in.byte() % 8)};
                const ContourPoint c2{coord(0), coord(1), 16};
                const ContourPoint e{coord(0), coord(1), 0};
                pts.push_back(c1);
                pts.push_back(c2);
                pts.push_back(e);
                expected.push_back(join("C", {c1.x, c1.y, c2.x, c2.y, e.x, e.y}));
            } else {
                const ContourPoint e{coord(0), coord(1), 0};
                pts.push_back(e);
                expected.push_back(join("L", {e.x, e.y}));
            }
        }
        // The last segment ends the contour; a last point equal to the start
        // is the implied closing line.
        RecContour& r = contours[c];
        r.points = pts.data();
        r.pointCount = static_cast<int16_t>(pts.size());
        r.flags = 3;
        r.next = c + 1 < contourCount ? &contours[c + 1] : nullptr;
    }
    TestRecorder t;
    if (t.open(60000)) abort();
    GlyphRecord glyph{};
    uint8_t* at = t.rc->low;
    if (PfrEncodeSimpleGlyph(t.rc, contours.data(), 0, &hints, &glyph) != 1) abort();
    std::vector<uint8_t> bytes(at, at + glyph.size);

    PfrBlockDef def = smallFontBlock({GlyphDef::raw(bytes, std::max<int>(t.rc->maxX, hints.x.total),
                                                    std::max<int>(t.rc->maxY, hints.y.total))});
    const std::vector<uint8_t> block = assemblePfr(def);
    TestUser user;
    TestCore core;
    if (openCore({memorySource(block)}, 0, grantMaximum, &user, core)) abort();
    if (selectFont(core.core, 0) || setOutput(core.core, outlineSpec(1000 << 16, 0, 0, 1000 << 16)))
        abort();
    if (PfrMakeChar(core.core, 'a', 0)) abort();
    std::vector<std::string> got;
    for (const std::string& s : user.calls)
        if (s[0] != 'X' && s[0] != 'Y' && s != "Z") got.push_back(s);
    // Closing lines back to a contour's start and lines that do not move
    // are the same outline either way.
    auto strip = [](std::vector<std::string> v) {
        std::vector<std::string> out;
        std::string move;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i][0] == 'M') move = "L" + v[i].substr(1);
            const bool last = i + 1 == v.size() || v[i + 1][0] == 'M';
            if (last && v[i] == move) continue;
            if (!out.empty() && v[i][0] == 'L' && v[i] == out.back()) continue;
            out.push_back(v[i]);
        }
        return out;
    };
    // A line to the current point writes nothing that moves.
    auto dropNull = [](std::vector<std::string> v) {
        std::vector<std::string> out;
        std::string current;
        for (const std::string& s : v) {
            std::string end = s.substr(s.find(' ') + 1);
            if (s[0] == 'C') {
                for (int k = 0; k < 4; ++k) end = end.substr(end.find(' ') + 1);
            }
            if (s[0] == 'L' && end == current) continue;
            current = end;
            out.push_back(s);
        }
        return out;
    };
    if (strip(dropNull(expected)) != strip(dropNull(got))) {
        for (const auto& s : strip(dropNull(expected))) fprintf(stderr, "want %s\n", s.c_str());
        for (const auto& s : strip(dropNull(got))) fprintf(stderr, "got  %s\n", s.c_str());
        abort();
    }
    return 0;
}
