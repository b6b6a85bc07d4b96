// The LZSS encoder and its search trees.
#include "render/raster/lzssencoder.h"

#include <bit>
#include <cstring>

#include "core/memblock.h"
#include "core/model/object.h"
#include "core/streams.h"

namespace dsq {

namespace {

// How many leading bytes of the two 18-byte strings are equal, given that
// their first bytes are; 18 when all are.
inline int32_t equalBytes(const uint8_t* a, const uint8_t* b) {
    uint64_t x, y;
    std::memcpy(&x, a + 1, 8);
    std::memcpy(&y, b + 1, 8);
    if (x != y) return 1 + std::countr_zero(x ^ y) / 8;
    std::memcpy(&x, a + 9, 8);
    std::memcpy(&y, b + 9, 8);
    if (x != y) return 9 + std::countr_zero(x ^ y) / 8;
    return a[17] != b[17] ? 17 : 18;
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
    for (int32_t i = kRoots; i < kNodeCount; ++i) nodes[i].right = kNil;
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
void LzssEncoderI::InsertNode(int32_t r) {
    const uint8_t* key = &window[r];
    int32_t p = kRoots + key[0];
    nodes[r].left = kNil;
    nodes[r].right = kNil;
    matchLength = 0;
    int32_t cmp = 1;
    for (;;) {
        uint16_t& child = cmp >= 0 ? nodes[p].right : nodes[p].left;
        if (child == kNil) {
            child = static_cast<uint16_t>(r);
            nodes[r].parent = static_cast<uint16_t>(p);
            return;
        }
        p = child;
        const int32_t i = equalBytes(key, &window[p]);
        cmp = i < kMaxMatch ? key[i] - window[p + i] : 0;
        if (i > matchLength) {
            matchPosition = p;
            matchLength = i;
            if (i >= kMaxMatch) break;
        }
    }
    Node& old = nodes[p];
    nodes[r] = old;
    nodes[old.left].parent = static_cast<uint16_t>(r);
    nodes[old.right].parent = static_cast<uint16_t>(r);
    Node& up = nodes[old.parent];
    if (up.right == p)
        up.right = static_cast<uint16_t>(r);
    else
        up.left = static_cast<uint16_t>(r);
    old.parent = kNil;
}

void LzssEncoderI::DeleteNode(int32_t p) {
    Node& gone = nodes[p];
    if (gone.parent == kNil) return;
    uint16_t q;
    if (gone.right == kNil) {
        q = gone.left;
    } else if (gone.left == kNil) {
        q = gone.right;
    } else {
        // The rightmost node of the left subtree takes p's place.
        q = gone.left;
        if (nodes[q].right != kNil) {
            do q = nodes[q].right;
            while (nodes[q].right != kNil);
            nodes[nodes[q].parent].right = nodes[q].left;
            nodes[nodes[q].left].parent = nodes[q].parent;
            nodes[q].left = gone.left;
            nodes[gone.left].parent = q;
        }
        nodes[q].right = gone.right;
        nodes[gone.right].parent = q;
    }
    nodes[q].parent = gone.parent;
    Node& up = nodes[gone.parent];
    if (up.right == p)
        up.right = q;
    else
        up.left = q;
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
