// The LZSS encoder and its search trees.
#include "render/raster/lzssencoder.h"

#include <cstddef>
#include <cstring>

#include "core/memblock.h"
#include "core/model/object.h"
#include "core/streams.h"

namespace dsq {

namespace {

// Eight bytes as a big-endian number: numbers compare as the bytes do.
inline uint64_t wordAt(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return __builtin_bswap64(x);
}

// A node's left child in the low half, its right child in the high half.
inline uint32_t bothChildren(const LzssEncoderI::Node& node) {
    uint32_t both;
    std::memcpy(&both, node.child, 4);
    return both;
}

}  // namespace

LzssEncoderI::LzssEncoderI()
    : outputBuffer(static_cast<uint8_t*>(AllocBlock(kOutputBufferSize))),
      outputPointer(outputBuffer),
      flagPointer(outputBuffer) {
    std::memset(nodes, 0xFF, sizeof nodes);
}

LzssEncoderI::~LzssEncoderI() {
    FreeBlock(outputBuffer);
}

void LzssEncoderI::Start() {
    LzssWindowI::Start();
    for (int32_t i = 0; i < kWindowSize; ++i) nodes[i].parent = kNil;
    for (int32_t i = kRoots; i < kNodeCount; ++i) nodes[i].child[kRight] = kNil;
    deletePosition = 0;
    matchPosition = 0;
    matchLength = 0;
    lookaheadLength = 0;
    lastMatchLength = 0;
    flagMask = 1;
    stepCounter = 0;
    suspended = 0;
    filling = 1;
    flagPointer = outputBuffer;
    *flagPointer = 0;
    outputPointer = outputBuffer + 1;
}

void LzssEncoderI::Finish() {
    if (state == 0) return;
    Encode(nullptr, 0);
    const auto used = static_cast<uint32_t>(outputPointer - outputBuffer);
    outputPointer = outputBuffer;
    LzssWindowI::Finish();
    if (used != 0) WriteOutput(outputBuffer, used);
}

// Puts the string at r into its tree, finding the first longest match on
// the way; a string equal in all 18 bytes takes the older one's place.
// Bytes 1 to 16 are compared eight at a time: the first unequal word gives
// the count of equal bytes and, as a big-endian number, the direction.
[[gnu::always_inline]] inline void LzssEncoderI::InsertNode(int32_t r) {
    const uint8_t* key = &window[r];
    const uint64_t key1 = wordAt(key + 1);
    const uint64_t key2 = wordAt(key + 9);
    const uint8_t key3 = key[17];
    Node* const t = nodes;
    t[r].child[kLeft] = kNil;
    t[r].child[kRight] = kNil;
    size_t p = kRoots + key[0];
    int32_t best = 0;
    size_t bestPosition = static_cast<size_t>(matchPosition);
    bool right = true;
    // Both children of p, loaded with p's bytes rather than after the
    // comparison that picks one.
    uint32_t children = bothChildren(t[p]);
    for (;;) {
        const size_t q = right ? children >> 16 : children & 0xFFFF;
        if (q == kNil) {
            t[p].child[right ? kRight : kLeft] = static_cast<uint16_t>(r);
            t[r].parent = static_cast<uint16_t>(p);
            matchLength = best;
            matchPosition = static_cast<int32_t>(bestPosition);
            return;
        }
        p = q;
        children = bothChildren(t[p]);
        int32_t equal;
        const uint64_t word1 = wordAt(&window[p + 1]);
        if (word1 != key1) [[likely]] {
            equal = 1 + __builtin_clzll(word1 ^ key1) / 8;
            right = key1 > word1;
        } else {
            const uint64_t word2 = wordAt(&window[p + 9]);
            if (word2 != key2) {
                equal = 9 + __builtin_clzll(word2 ^ key2) / 8;
                right = key2 > word2;
            } else {
                equal = window[p + 17] != key3 ? 17 : kMaxMatch;
                right = key3 >= window[p + 17];
            }
        }
        // Which way the search goes and whether the match grows depend on
        // the data alone: selections, not branches.
        const bool longer = equal > best;
        bestPosition = longer ? p : bestPosition;
        best = longer ? equal : best;
        if (best >= kMaxMatch) break;
    }
    matchLength = best;
    matchPosition = static_cast<int32_t>(bestPosition);
    Node& old = t[p];
    t[r] = old;
    t[old.child[kLeft]].parent = static_cast<uint16_t>(r);
    t[old.child[kRight]].parent = static_cast<uint16_t>(r);
    Node& up = t[old.parent];
    up.child[up.child[kRight] == p ? kRight : kLeft] = static_cast<uint16_t>(r);
    old.parent = kNil;
}

inline void LzssEncoderI::DeleteNode(int32_t p) {
    Node* const t = nodes;
    Node& gone = t[p];
    if (gone.parent == kNil) return;
    uint16_t q;
    if (gone.child[kRight] == kNil) {
        q = gone.child[kLeft];
    } else if (gone.child[kLeft] == kNil) {
        q = gone.child[kRight];
    } else {
        // The rightmost node of the left subtree takes p's place.
        q = gone.child[kLeft];
        if (t[q].child[kRight] != kNil) {
            do q = t[q].child[kRight];
            while (t[q].child[kRight] != kNil);
            t[t[q].parent].child[kRight] = t[q].child[kLeft];
            t[t[q].child[kLeft]].parent = t[q].parent;
            t[q].child[kLeft] = gone.child[kLeft];
            t[gone.child[kLeft]].parent = q;
        }
        t[q].child[kRight] = gone.child[kRight];
        t[gone.child[kRight]].parent = q;
    }
    t[q].parent = gone.parent;
    Node& up = t[gone.parent];
    up.child[up.child[kRight] == p ? kRight : kLeft] = q;
    gone.parent = kNil;
}

void LzssEncoderI::Encode(const void* bytes, uint32_t n) {
    if (state == 0) return;
    const bool complete = bytes == nullptr;
    if (!complete && n == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint32_t left = complete ? 0 : n;
    int32_t r = writePosition;
    int32_t s = deletePosition;
    if (filling != 0) {
        while (left != 0 && lookaheadLength < kMaxMatch) {
            window[r + lookaheadLength++] = *in++;
            --left;
        }
        if (lookaheadLength < kMaxMatch && !complete) return;
        filling = 0;
        if (lookaheadLength == 0) return;
        for (int32_t i = 1; i <= kMaxMatch; ++i) InsertNode((r - i) & kWindowMask);
        InsertNode(r);
    }
    bool resuming = suspended != 0;
    suspended = 0;
    for (;;) {
        if (!resuming) {
            if (lookaheadLength <= 0) break;
            if (matchLength > lookaheadLength) matchLength = lookaheadLength;
            if (matchLength < kMinMatch) {
                matchLength = 1;
                *flagPointer |= static_cast<uint8_t>(flagMask);
                *outputPointer++ = window[r];
            } else {
                *outputPointer++ = static_cast<uint8_t>(matchPosition);
                *outputPointer++ =
                    static_cast<uint8_t>((matchPosition >> 4 & 0xF0) | (matchLength - kMinMatch));
            }
            flagMask <<= 1;
            if (flagMask == 0x100) {
                // A group is complete: make room for the next whole group
                // (a flag byte and eight matches) and reserve its flag byte.
                const auto used = static_cast<uint32_t>(outputPointer - outputBuffer);
                if (outputBufferSize - used < 1 + 8 * 2) {
                    outputPointer = outputBuffer;
                    WriteOutput(outputBuffer, used);
                }
                flagPointer = outputPointer;
                *outputPointer++ = 0;
                flagMask = 1;
            }
            lastMatchLength = matchLength;
            stepCounter = 0;
        }
        resuming = false;
        for (; stepCounter < lastMatchLength; ++stepCounter) {
            DeleteNode(s);
            if (left != 0) {
                const uint8_t c = *in++;
                --left;
                window[s] = c;
                if (s < kMirror) window[s + kWindowSize] = c;
            } else if (!complete) {
                suspended = 1;
                writePosition = r;
                deletePosition = s;
                return;
            } else {
                --lookaheadLength;
            }
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            if (lookaheadLength > 0) InsertNode(r);
        }
    }
    writePosition = r;
    deletePosition = s;
}

void StreamLzssEncoderC::WriteOutput(const uint8_t* bytes, uint32_t count) {
    if (target != nullptr) WriteBytes(*target, bytes, count);
}

}  // namespace dsq
