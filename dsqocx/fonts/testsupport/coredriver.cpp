/*
 * Opens a player core over test bytes and turns what the core calls into lines of text that a test
 * can compare. The TestUser passed to openCore ties the parts together: the read procedures take
 * their bytes from its blocks, and the recorders append to its calls. A test opens the core, then
 * selects a font and sets an output in either order; the output is prepared once both are there.
 * The recording stage and sink can then take the place of the core's own.
 */
#include "fonts/testsupport/coredriver.h"

#include <cstring>

namespace dsqtest {

using namespace dsq;

namespace {

// The pointer is cast back without a check, so the user value of a test core must be a TestUser.
TestUser* userOf(void* user) {
    return static_cast<TestUser*>(user);
}
TestUser* userOf(PfrCore* core) {
    return userOf(core->user);
}

// Makes one line of a name and its numbers, separated by single spaces: "M" with 3 and -4 gives "M
// 3 -4".
std::string join(const char* name, std::initializer_list<int32_t> values) {
    std::string s = name;
    for (int32_t v : values) s += " " + std::to_string(v);
    return s;
}

// Serves both kinds of read source; 0 means success and 1 failure. A read is counted and logged
// before it is checked, so failed reads also take a number. Numbers start at 0, so failRead at -1
// matches none.
int32_t readFrom(TestUser* u, uint32_t block, void* buffer, uint32_t count, uint32_t offset) {
    const int64_t n = u->readCount++;
    if (u->logReads) u->reads.emplace_back(block, offset, count);
    if (n == u->failRead || block >= u->blocks.size()) return 1;
    const std::vector<uint8_t>& data = *u->blocks[block];
    // The offset is tested first so that the subtraction can't wrap. With 10 bytes and offset 8, a
    // count of 2 passes and a count of 3 fails; nothing is copied on failure.
    if (offset > data.size() || count > data.size() - offset) return 1;
    std::memcpy(buffer, data.data() + offset, count);
    return 0;
}

int32_t readKind0(void* buffer, uint32_t count, uint32_t offset, void* user) {
    return readFrom(userOf(user), 0, buffer, count, offset);
}
// The context given to the source picks the block, so several sources can share one TestUser.
int32_t readKind1(void* buffer, uint32_t count, uint32_t offset, uint32_t context, void* user) {
    return readFrom(userOf(user), context, buffer, count, offset);
}

int32_t recXStem(int32_t l, int32_t r, void* u) {
    userOf(u)->calls.push_back(join("XS", {l, r}));
    return 0;
}
int32_t recYStem(int32_t b, int32_t t, void* u) {
    userOf(u)->calls.push_back(join("YS", {b, t}));
    return 0;
}
int32_t recMove(int32_t x, int32_t y, void* u) {
    userOf(u)->calls.push_back(join("M", {x, y}));
    return 0;
}
int32_t recLine(int32_t x, int32_t y, void* u) {
    userOf(u)->calls.push_back(join("L", {x, y}));
    return 0;
}
int32_t recCurve(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, void* u) {
    userOf(u)->calls.push_back(join("C", {x1, y1, x2, y2, x3, y3}));
    return 0;
}
int32_t recClose(void* u) {
    userOf(u)->calls.push_back("Z");
    return 0;
}
int32_t recXEdge(int32_t p, int32_t o, int32_t t, void* u) {
    userOf(u)->calls.push_back(join("XE", {p, o, t}));
    return 0;
}
int32_t recYEdge(int32_t p, int32_t o, int32_t t, void* u) {
    userOf(u)->calls.push_back(join("YE", {p, o, t}));
    return 0;
}

// The recording stage: slot calls with their arguments (points unpacked).
int32_t sSetTransform(PfrCore*, const int32_t*, int32_t) {
    // Leaves no line, so recorded runs don't show when a transform is set.
    return 0;
}
int32_t sBeginChar(PfrCore* c, uint32_t e, uint32_t lo, uint32_t hi) {
    userOf(c)->calls.push_back(join("char", {PfrPointX(e), PfrPointY(e), PfrPointX(lo),
                                             PfrPointY(lo), PfrPointX(hi), PfrPointY(hi)}));
    return 1;
}
int32_t sBeginElement(PfrCore* c, uint32_t e, uint32_t lo, uint32_t hi) {
    userOf(c)->calls.push_back(join("element", {PfrPointX(e), PfrPointY(e), PfrPointX(lo),
                                                PfrPointY(lo), PfrPointX(hi), PfrPointY(hi)}));
    return 1;
}
// Writes all three values whatever the type of the hint, so every hint line has the same length.
void sHint(PfrCore* c, const PfrHintRecord* r) {
    userOf(c)->calls.push_back(join("hint", {r->type, r->value[0], r->value[1], r->value[2]}));
}
void sContour(PfrCore* c, uint32_t p, int32_t outer) {
    userOf(c)->calls.push_back(join("contour", {PfrPointX(p), PfrPointY(p), outer}));
}
// The end point comes after the two control points, and the depth is the seventh and last number.
void sCurve(PfrCore* c, uint32_t a, uint32_t b, uint32_t p, int32_t depth) {
    userOf(c)->calls.push_back(join("curve", {PfrPointX(a), PfrPointY(a), PfrPointX(b),
                                              PfrPointY(b), PfrPointX(p), PfrPointY(p), depth}));
}
void sLine(PfrCore* c, uint32_t p) {
    userOf(c)->calls.push_back(join("line", {PfrPointX(p), PfrPointY(p)}));
}
void sEndContour(PfrCore* c) {
    userOf(c)->calls.push_back("endcontour");
}
int32_t sEndElement(PfrCore* c) {
    userOf(c)->calls.push_back("endelement");
    return 1;
}
int32_t sEndChar(PfrCore* c) {
    userOf(c)->calls.push_back("endchar");
    return 1;
}

void bBegin(PfrCore* c, int32_t ex, int32_t ey, int32_t left, int32_t bottom, int32_t w,
            int32_t h) {
    userOf(c)->calls.push_back(join("bitmap", {ex, ey, left, bottom, w, h}));
}
void bRun(PfrCore* c, int32_t row, int32_t x1, int32_t x2) {
    userOf(c)->calls.push_back(join("run", {row, x1, x2}));
}
// The grey levels themselves are not recorded, just where they go and how many there are; a
// comparison of lines won't notice changed levels.
void bGrey(PfrCore* c, int32_t row, int32_t x, int32_t count, const uint8_t*) {
    userOf(c)->calls.push_back(join("grey", {row, x, count}));
}
void bEnd(PfrCore* c) {
    userOf(c)->calls.push_back("endbitmap");
}

// Puts the bare code into calls, where listChars reads it back as a number.
int32_t collect(PfrCore*, uint32_t code, void* user) {
    userOf(user)->calls.push_back(std::to_string(code));
    return 0;
}

}  // namespace

const FontCoreOutlineOptions kRecordEdges = {kPfrOutlineStrokes | kPfrOutlineEdges, recXEdge,
                                             recYEdge};

// The slots are filled by position, so their order must follow the members of PfrStage.
const PfrStage kRecordingStage = {sSetTransform, sBeginChar, sBeginElement, sHint,       sContour,
                                  sCurve,        sLine,      sEndContour,   sEndElement, sEndChar};

const PfrBitmapSink kRecordingSink = {nullptr, bBegin, bRun, bGrey, bEnd};

// Keeps a pointer into the vector and its size in context. The vector must outlive the source and
// must not be resized meanwhile.
PfrSource memorySource(const std::vector<uint8_t>& bytes) {
    PfrSource s{};
    s.kind = 2;
    s.data = bytes.data();
    s.context = static_cast<uint32_t>(bytes.size());
    return s;
}

PfrSource readSource() {
    PfrSource s{};
    s.kind = 0;
    s.read = readKind0;
    return s;
}

PfrSource contextSource(uint32_t index) {
    PfrSource s{};
    s.kind = 1;
    s.readContext = readKind1;
    s.context = index;
    return s;
}

uint32_t grantMaximum(uint32_t, uint32_t, uint32_t maximum) {
    return maximum;
}

// Returns the first error code met, or 0. The core pointer is handed out last, so after any
// failure out.core is null, even though the sizes and the block may already be filled in.
int32_t openCore(const std::vector<PfrSource>& sources, uint32_t sizeHint, const Grant& grant,
                 TestUser* user, TestCore& out) {
    out = TestCore{};
    const uint16_t n = static_cast<uint16_t>(sources.size());
    if (int32_t rc = PfrScanHeaders(sizeHint, n, sources.data(), &out.summary, user)) return rc;
    PfrMemoryNeeds(n, sources.data(), &out.summary, &out.minimum, &out.medium, &out.maximum);
    out.size = grant(out.minimum, out.medium, out.maximum);
    // A grant one byte under the minimum ends here, before anything is allocated.
    if (out.size < out.minimum) return kPfrNoMemory;
    // Plain new leaves the bytes uninitialised, where std::make_unique would zero them; the core
    // is thus laid out in memory of unknown content.
    out.block.reset(new uint8_t[out.size]);
    PfrCore* core = nullptr;
    if (int32_t rc = PfrPoolInit(&core, out.block.get(), out.size)) return rc;
    // Set before the core is initialised, so that the recorders and readers can already find their
    // TestUser through it.
    core->user = user;
    if (int32_t rc = PfrCoreInit(core, n, sources.data(), &out.summary)) return rc;
    core->state = kPfrSignature;
    out.core = core;
    return 0;
}

// Numbers run on across the sources: if two sources start at 0 and 3 and hold 3 and 2 fonts,
// number 4 belongs to the second. The loader gets the number unreduced. A number outside every
// range gives kPfrBadHandle.
int32_t selectFont(PfrCore* core, uint32_t number) {
    for (uint16_t s = 0; s < core->sourceCount; ++s) {
        const PfrSourceRecord& r = core->sources[s];
        if (number >= r.firstLogical && number < uint32_t{r.firstLogical} + r.logicalCount) {
            // The old number is dropped before loading, so the loader doesn't find it there even
            // when the same font is selected again.
            core->currentLogical = 0xFFFFFFFF;
            if (int32_t rc = PfrLoadLogicalFont(core, s, number)) return rc;
            core->state |= kPfrStateFont;
            // Output is prepared here if it was set earlier; otherwise setOutput does it later.
            // This is what makes the two calls work in either order.
            return (core->state & kPfrStateOutput) ? PfrSetupOutput(core) : 0;
        }
    }
    return kPfrBadHandle;
}

int32_t selectCreated(PfrCore* core, uint16_t handle) {
    if (int32_t rc = PfrSelectCreatedFont(core, handle)) return rc;
    core->state |= kPfrStateFont;
    return (core->state & kPfrStateOutput) ? PfrSetupOutput(core) : 0;
}

// Without a font this just stores the record and returns 0; the setup, and any error from it, then
// comes with the selection of a font.
int32_t setOutput(PfrCore* core, const FontCoreOutputSpec& spec) {
    core->output = spec;
    core->state |= kPfrStateOutput;
    return (core->state & kPfrStateFont) ? PfrSetupOutput(core) : 0;
}

// The options are kept as a pointer, so they must live as long as the record is used. With curves
// false, curveTo stays null and the core is given no curve procedure.
FontCoreOutputSpec outlineSpec(int32_t a, int32_t b, int32_t c, int32_t d, bool curves,
                               const FontCoreOutlineOptions* options) {
    FontCoreOutputSpec s{};
    s.mode = kPfrOutputOutline;
    s.matrix[0] = a;
    s.matrix[1] = b;
    s.matrix[2] = c;
    s.matrix[3] = d;
    s.outline.options = options;
    s.outline.xStem = recXStem;
    s.outline.yStem = recYStem;
    s.outline.moveTo = recMove;
    s.outline.lineTo = recLine;
    s.outline.curveTo = curves ? recCurve : nullptr;
    s.outline.close = recClose;
    return s;
}

FontCoreOutputSpec boundsSpec(int32_t a, int32_t b, int32_t c, int32_t d) {
    FontCoreOutputSpec s{};
    s.mode = kPfrOutputBounds;
    s.matrix[0] = a;
    s.matrix[1] = b;
    s.matrix[2] = c;
    s.matrix[3] = d;
    return s;
}

// The stage, the sink and the strike flag are all in place before PfrSelectStrike runs, and its
// result is returned.
int32_t recordStages(PfrCore* core) {
    core->stage = &kRecordingStage;
    core->sink = &kRecordingSink;
    core->wantStrike = true;
    return PfrSelectStrike(core);
}

// Borrows calls to collect the codes: earlier lines are swapped out first and put back at the end,
// so a recording in progress is unchanged. If the enumeration fails the list is empty, even when
// some codes had arrived.
std::vector<uint32_t> listChars(PfrCore* core) {
    TestUser* u = userOf(core);
    std::vector<std::string> saved;
    saved.swap(u->calls);
    std::vector<uint32_t> codes;
    if (PfrEnumerateChars(core, collect) == 0)
        for (const std::string& s : u->calls) codes.push_back(static_cast<uint32_t>(std::stoul(s)));
    u->calls.swap(saved);
    return codes;
}

}  // namespace dsqtest
