// Internals of the seed fills: spreading set pixels along the runs of a
// mask row a 32-bit word at a time, the reconstruction pass, and the
// checks and passes the entries share.
#pragma once

#include <pixmill/fill.h>

#include <cstdint>

#include "pxm_internal.h"

namespace pxm::fill {

constexpr uint32_t kLeftPixel = 0x80000000u;  // leftmost pixel of a word
constexpr uint32_t kRightPixel = 1u;

// Spreads s rightward (towards the low bits) through the set bits of m.
inline uint32_t spreadRight(uint32_t s, uint32_t m) {
    uint32_t p = m;
    s &= m;
    s |= p & (s >> 1);
    p &= p >> 1;
    s |= p & (s >> 2);
    p &= p >> 2;
    s |= p & (s >> 4);
    p &= p >> 4;
    s |= p & (s >> 8);
    p &= p >> 8;
    s |= p & (s >> 16);
    return s;
}

// Spreads s leftward (towards the high bits) through the set bits of m: the
// carry of m + s runs from each seed up to the top of its run.
inline uint32_t spreadLeft(uint32_t s, uint32_t m) {
    s &= m;
    return (((m + s) ^ m) & m) | s;
}

// Rightward across a row of n words; a run reaching a word's last pixel
// continues into the next word.
inline void spreadRowRight(uint32_t* row, const uint32_t* mask, size_t n) {
    uint32_t carry = 0;
    for (size_t k = 0; k < n; ++k) {
        uint32_t s = row[k] | (carry & mask[k]);
        if (s) s = spreadRight(s, mask[k]);
        row[k] = s;
        carry = (s & kRightPixel) ? kLeftPixel : 0;
    }
}

// Leftward across a row; a run reaching a word's first pixel continues into
// the word on its left.
inline void spreadRowLeft(uint32_t* row, const uint32_t* mask, size_t n) {
    uint32_t carry = 0;
    for (size_t k = n; k-- > 0;) {
        uint32_t s = row[k] | (carry & mask[k]);
        if (s) s = spreadLeft(s, mask[k]);
        row[k] = s;
        carry = (s & kLeftPixel) ? kRightPixel : 0;
    }
}

// Image-area geometry of a bordered bilevel buffer.
struct Area {
    int32_t width, height;
    size_t words;
};
inline Area areaOf(int32_t fullWidth, int32_t fullHeight) {
    Area a{fullWidth - 64, fullHeight - 64, 0};
    if (a.width < 0) a.width = 0;
    if (a.height < 0) a.height = 0;
    a.words = rowWords(a.width, 1);
    return a;
}
// Pixel (0, 0) of a bordered bilevel buffer.
inline uint32_t* area0(uint32_t* base, int32_t stride) {
    return rowAt(base, 32, stride) + 1;
}
inline const uint32_t* area0(const uint32_t* base, int32_t stride) {
    return rowAt(base, 32, stride) + 1;
}

// Copies the seed's area into the output (when they differ) and, when
// asked, ANDs the mask into it.
void prepareOutput(uint32_t* out, const uint32_t* seed, const uint32_t* mask, int32_t outStride,
                   int32_t seedStride, int32_t maskStride, const Area& a, bool andMask);

// Scratch of the passes over one image: the row before its step and, per
// row, how often it has changed and how often its neighbours above and
// below had changed at its last step from them. A step from a neighbour
// that has not changed since adds nothing to a row that is a union of whole
// mask runs, and is skipped.
class PassState {
  public:
    // countWords: the passes count the changed words (else the changed
    // rows, which is enough to tell whether a pass changed anything).
    PassState(PxmContext* ctx, const Area& a, bool countWords = true);
    bool ok() const { return old_ != nullptr; }
    uint64_t* old() const { return countWords_ ? old_ : nullptr; }
    // Changes of row r, r = -1 .. height (the border rows never change).
    uint32_t& changes(int32_t r) const { return changes_[r + 1]; }
    uint32_t& seenAbove(int32_t y) const { return seenAbove_[y]; }
    uint32_t& seenBelow(int32_t y) const { return seenBelow_[y]; }

  private:
    Scratch block_;
    bool countWords_;
    uint64_t* old_ = nullptr;
    uint32_t* changes_ = nullptr;
    uint32_t* seenAbove_ = nullptr;
    uint32_t* seenBelow_ = nullptr;
};

// Reconstruction pass shared by the 4- and 8-connected variants. rowsWhole:
// every output row is already a union of whole mask runs (the output of an
// earlier pass), so rows that gain nothing from their neighbour are skipped.
// With a state, rows are worked 64 bits at a time, spreading only from the
// words that changed, and the result counts the changed words; without one
// (memory short), word by word, counting the changed rows (0 exactly when
// nothing changed, as with a state).
template <bool kEight>
int32_t seedFillPass(uint32_t* out, const uint32_t* mask, int32_t outStride, int32_t maskStride,
                     const Area& a, bool rowsWhole, PassState* state);

// A pass core's work: the output prepared from the seed (with the mask
// ANDed in on a first pass), then one pass. The state is the caller's or,
// when null, made here from scratchCtx's record set, or from the C heap
// without a context (then a pass goes on without it when memory is short).
PxmError seedFillCore(PxmContext* scratchCtx, bool eight, uint32_t* out, const uint32_t* seed,
                      const uint32_t* mask, int32_t outStride, int32_t seedStride,
                      int32_t maskStride, int32_t fullWidth, int32_t fullHeight, bool firstPass,
                      int32_t* changed, PassState* state = nullptr);

}  // namespace pxm::fill

namespace pxm::fill {

// Checks seed, mask and a given output (bilevel, border 32, one or three
// planes, one size; an output that is not the seed shares no input's
// pixels) and makes an empty output like the seed, which made destroys
// again unless the entry keeps it. The planes that the cores work on are
// returned. Reports nothing: the entry does.
struct FillImages {
    pixr* seed = nullptr;
    pixr* mask = nullptr;
    pixr* out = nullptr;
};
PxmError prepareFill(PxmContext* ctx, pixr* seed, pixr* mask, pixr** out, CreatedOutput& made,
                     FillImages* planes);

// Passes after the first, on the output alone, while they change something,
// with the state of the first.
void repeatPasses(bool eight, const FillImages& f, int32_t maxPasses, int32_t changed,
                  PassState& state);

// The reconstruction entries: checks, first pass, further passes; an output
// made here is destroyed again on failure.
PxmError reconstructEntry(PxmContext* ctx, const char* file, long line, bool eight, pixr* seed,
                          pixr* mask, int32_t maxPasses, pixr** out);

}  // namespace pxm::fill
