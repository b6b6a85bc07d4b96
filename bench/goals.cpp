#include "goals.h"

namespace bench {

namespace {

// Ratios to a memcpy of the same bytes in the same run.
constexpr Goal kGoals[] = {
    // Rasterop over the whole bilevel page: aligned copy and in-place XOR
    // within 2.5 memcpys, the same with the destination 13 bits off within 5.
    {"rop/bilevel/copy/dst+0bits", 2.5},
    {"rop/bilevel/xor-in-place/row-below", 2.5},
    {"rop/bilevel/copy/dst+13bits", 5},
    {"rop/bilevel/xor-in-place/left13bits", 5},
    // Rows to bitmap rows: at least a third of memcpy speed.
    {"dib/bilevel", 3},
    {"dib/bilevel/inverted", 3},
    {"dib/grey", 3},
    {"dib/grey/inverted", 3},
    {"dib24/colour", 3},
    // Binary morphology of the bilevel page by the planned road.
    {"morph/dilate/3x3", 25},
    {"morph/erode/3x3", 25},
    {"morph/dilate/7x7", 45},
    {"morph/erode/7x7", 45},
    {"morph/dilate/1x15", 40},
    {"morph/erode/1x15", 40},
    {"morph/dilate/15x1", 60},
    {"morph/erode/15x1", 60},
    {"morph/open/3x3", 50},
    // Thresholding and the run-count histogram of the grey page: at memory
    // speed, taken as within 3 memcpys of the page.
    {"threshold/new/band40-170", 3},
    {"threshold/new/outside40-170", 3},
    {"threshold/new/below100", 3},
    {"threshold/new/lowerhalf", 3},
    {"threshold/in-place/band40-170", 3},
    {"threshold/in-place/outside40-170", 3},
    {"threshold/in-place/below100", 3},
    {"threshold/in-place/lowerhalf", 3},
    {"runcounthist/dark", 3},
    {"runcounthist/bright", 3},
    // Quarter turn of the bilevel page, against a memcpy of that page.
    {"rotate90/bilevel/copy", 90},
    {"rotate90/bilevel/in-place", 90},
    // 8-connected components with their boxes on the standard text page.
    {"rects8/text", 170},
    // The standard 8-bit page written and read as BMP through the file module.
    {"zfile/bmp-write/grey8-page", 3},
    {"zfile/bmp-read/grey8-page", 3},
    // The standard bilevel page written as TIFF G4 and read back through the
    // module within 1.2 times libtiff's own encode and decode of it (this
    // ratio is to libtiff's time in the same run, not to a memcpy).
    {"zfile/tiff-g4-write+read/bilevel-page/vs-libtiff", 1.2},
};

}  // namespace

std::span<const Goal> goals() {
    return kGoals;
}

std::optional<double> goalFor(std::string_view benchmark) {
    for (const Goal& g : kGoals)
        if (g.benchmark == benchmark) return g.ratio;
    return std::nullopt;
}

}  // namespace bench
