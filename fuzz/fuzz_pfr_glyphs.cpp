// The glyph decoder over outside bytes: every listed code and every byte
// code of every logical font decoded to outlines (contours as stored and
// reversed, curves as curves and as lines) and to bounds under four output
// matrices, with bitmap strikes where the size matches one; the bytes read
// from memory with everything held, and through a procedure with
// everything read on demand.
#include <set>
#include <vector>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

volatile int32_t sink;

int32_t stem(int32_t a, int32_t b, void*) {
    sink = a + b;
    return 0;
}
int32_t edge(int32_t a, int32_t b, int32_t c, void*) {
    sink = a + b + c;
    return 0;
}
int32_t point(int32_t x, int32_t y, void*) {
    sink = x ^ y;
    return 0;
}
int32_t curve(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, void*) {
    sink = a ^ b ^ c ^ d ^ e ^ f;
    return 0;
}
int32_t close(void*) {
    sink = 0;
    return 0;
}

void bBegin(PfrCore*, int32_t a, int32_t b, int32_t c, int32_t d, int32_t w, int32_t h) {
    sink = a ^ b ^ c ^ d ^ w ^ h;
}
void bRun(PfrCore*, int32_t row, int32_t x1, int32_t x2) {
    sink = row ^ x1 ^ x2;
}
void bEnd(PfrCore*) {
    sink = 1;
}
const PfrBitmapSink kSink = {nullptr, bBegin, bRun, nullptr, bEnd};

FontCoreOutputSpec spec(uint16_t mode, const int32_t m[4], const FontCoreOutlineOptions* o,
                        bool curves) {
    FontCoreOutputSpec s{};
    s.mode = mode;
    for (int i = 0; i < 4; ++i) s.matrix[i] = m[i];
    if (mode == kPfrOutputOutline) {
        s.outline.options = o;
        s.outline.xStem = stem;
        s.outline.yStem = stem;
        s.outline.moveTo = point;
        s.outline.lineTo = point;
        s.outline.curveTo = curves ? curve : nullptr;
        s.outline.close = close;
    }
    return s;
}

void decodeAll(TestCore& core, int32_t ppm) {
    PfrCore* c = core.core;
    const int32_t s = ppm << 16;
    // 0.866 and 0.5 of the size: a rotation by 30 degrees.
    const int32_t cs = static_cast<int32_t>(int64_t{s} * 56756 >> 16), sn = s / 2;
    const int32_t matrices[4][4] = {{s, 0, 0, s}, {0, s, -s, 0}, {cs, sn, -sn, cs}, {-s, 0, 0, s}};
    const FontCoreOutlineOptions options[2] = {
        {0, nullptr, nullptr},
        {kPfrOutlineReverse | kPfrOutlineReverseInner | kPfrOutlineStrokes | kPfrOutlineEdges, edge,
         edge}};
    for (uint32_t font = 0; font < c->logicalCount && font < 8; ++font) {
        if (selectFont(c, font) != 0) continue;
        std::set<uint32_t> codes;
        for (uint32_t code : listChars(c)) codes.insert(code);
        for (uint32_t code = 0; code < 256; ++code) codes.insert(code);
        for (int m = 0; m < 4; ++m) {
            for (int pass = 0; pass < 3; ++pass) {
                const uint16_t mode = pass == 2 ? kPfrOutputBounds : kPfrOutputOutline;
                if (setOutput(c, spec(mode, matrices[m], &options[pass & 1], pass == 0)) != 0)
                    continue;
                if (pass == 0) {
                    c->sink = &kSink;
                    c->wantStrike = true;
                    if (PfrSelectStrike(c) != 0) continue;
                }
                for (uint32_t code : codes) PfrMakeChar(c, code, 0);
            }
        }
        c->state &= static_cast<uint16_t>(~kPfrStateOutput);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    // The size the strikes are tried at: the input's last byte decides.
    const int32_t ppm = size ? 8 + data[size - 1] % 24 : 20;
    for (int kind = 0; kind < 2; ++kind) {
        TestUser user;
        user.blocks = {&bytes};
        TestCore core;
        const Grant grant = [&](uint32_t mn, uint32_t, uint32_t mx) {
            const uint32_t want = kind == 0 ? mx : mn;
            return want > (1u << 20) ? 0u : want;
        };
        if (openCore({kind == 0 ? memorySource(bytes) : contextSource(0)}, 200, grant, &user,
                     core) == 0)
            decodeAll(core, ppm);
    }
    return 0;
}
