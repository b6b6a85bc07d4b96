// Row steps of grey error diffusion. Two accumulators of three fields each
// (10 bits at 22-31, 11 bits at 11-21 and 0-10) walk along the row: `a`
// holds the working levels of pixels x, x + 1, x + 2, `b` the next-row sums
// of x - 1, x, x + 1. One look-up by the top field of `a` (a level as 10-bit
// two's complement) adds the right share and yields the decision, a second
// adds the three next-row shares at once.
#include <pixmill/floyd.h>

#include <array>

#include "pxm_internal.h"

namespace {

// Shares of an error, each truncated toward zero on its own.
constexpr int32_t shareOf(int32_t e, int32_t weight) {
    return e * weight / 16;
}

constexpr uint32_t field10(int32_t v) {
    return (uint32_t)v & 1023u;
}

// Level index L (0-1023) read as a signed level.
constexpr int32_t levelOf(uint32_t L) {
    return L < 512 ? (int32_t)L : (int32_t)L - 1024;
}

// Error passed on by a bilevel decision, and whether the decision is white.
constexpr int32_t bilevelError(uint32_t L) {
    if (L < 128) return (int32_t)L;
    if (L < 256) return (int32_t)L - 255;
    return 0;
}

// Error passed on by a 2-bit decision (bands of 64, levels of 85).
constexpr int32_t twoBitError(uint32_t L) {
    if (L < 256) return (int32_t)L - 85 * (int32_t)(L >> 6);
    return 0;
}

constexpr uint32_t nextSharesWord(int32_t e) {
    return ((uint32_t)shareOf(e, 3) << 22) + (field10(shareOf(e, 5)) << 11) +
           field10(shareOf(e, 1));
}

struct Tables {
    std::array<uint32_t, 1024> decision1{}, next1{}, decision2{}, next2{};
    std::array<uint8_t, 1024> clamp{};
};

constexpr Tables buildTables() {
    Tables t;
    for (uint32_t L = 0; L < 1024; ++L) {
        int32_t v = levelOf(L);
        t.clamp[L] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));

        int32_t e1 = bilevelError(L);
        if (L < 128)
            t.decision1[L] = (uint32_t)shareOf(e1, 7) << 11;
        else if (L < 256)
            t.decision1[L] = (uint32_t)((int32_t)field10(shareOf(e1, 7)) - 2048) << 11;
        else if (L < 512)
            t.decision1[L] = 0u - (1u << 22);
        t.next1[L] = nextSharesWord(e1);

        int32_t e2 = twoBitError(L);
        if (L < 256)
            t.decision2[L] = (field10(shareOf(e2, 7)) << 11) + ((L >> 6) << 30);
        else if (L < 768)
            t.decision2[L] = 1u << 31;
        else
            t.decision2[L] = 1u << 30;
        t.next2[L] = nextSharesWord(e2);
    }
    return t;
}

constexpr Tables kTables = buildTables();

constexpr int32_t roundUp(int32_t v, int32_t m) {
    return (v + m - 1) / m * m;
}

using pxm::pixel8;

struct Level8 {
    const uint32_t* row;
    int32_t x0;
    const uint8_t* tone;
    uint32_t operator()(int32_t x) const { return tone[pixel8(row, (int64_t)x0 + x)]; }
};

struct Level4 {
    const uint32_t* row;
    int32_t x0;
    const uint8_t* maps;  // high-nibble map, then low-nibble map
    uint32_t operator()(int32_t x) const {
        int64_t s = (int64_t)x0 + x;
        return maps[(size_t)(s & 1) << 8 | pixel8(row, s >> 1)];
    }
};

template <typename Level>
void prime(uint8_t* pending, int32_t n, Level level) {
    for (int32_t x = 0; x < n + 3; ++x) pending[x + 1] = (uint8_t)level(x);
}

// One row over n pixels (a whole number of groups); outBits 1 or 2.
template <int outBits, typename Level>
void step(uint8_t* pending, int32_t width, int32_t n, Level level, uint32_t* out) {
    const uint32_t* dec = outBits == 1 ? kTables.decision1.data() : kTables.decision2.data();
    const uint32_t* nxt = outBits == 1 ? kTables.next1.data() : kTables.next2.data();
    const uint8_t* clamp = kTables.clamp.data();
    uint8_t* p = pending + 1;
    uint32_t a = (uint32_t)p[0] << 22 | (uint32_t)p[1] << 11 | p[2];
    uint32_t b = level(0) << 11 | level(1);
    constexpr int perWord = 32 / outBits;
    uint32_t bits = 0;
    int32_t x = 0;
    for (; x < n; x += perWord) {
        const int32_t end = x + perWord < n ? x + perWord : n;
        bits = 0;
        for (int32_t k = x; k < end; ++k) {
            uint32_t i = a >> 22;
            uint32_t d = dec[i];
            a += d;
            b += nxt[i];
            p[k - 1] = clamp[b >> 22];
            if (outBits == 1)
                bits = bits << 1 | (uint32_t)(a < d);  // carry out: white
            else
                bits = bits << 2 | a >> 30;
            a = a << 11 | p[k + 3];
            // The middle field keeps 10 bits: a guard bit left there by a
            // negative share would carry into the completed sum above it.
            b = (b << 11 & ~(1u << 21)) | level(k + 2);
        }
        int32_t used = (end - x) * outBits;
        if (used < 32) bits <<= 32 - used;
        out[x / perWord] = outBits == 1 ? ~bits : bits;
    }
    p[n - 1] = clamp[b >> 22];
    size_t last = pxm::rowWords(width, outBits) - 1;
    out[last] &= pxm::lastWordMask(width, outBits);
}

}  // namespace

extern "C" {

size_t pxmFloydPendingBytes(int32_t width) {
    return (size_t)(((int64_t)width + 31) / 32 * 32) + 6;
}

void pxmFloydTables(int32_t outDepth, const uint32_t** decision, const uint32_t** nextShares,
                    const uint8_t** clamp) {
    bool two = outDepth == 2;
    if (decision) *decision = two ? kTables.decision2.data() : kTables.decision1.data();
    if (nextShares) *nextShares = two ? kTables.next2.data() : kTables.next1.data();
    if (clamp) *clamp = kTables.clamp.data();
}

void pxmFloydNibbleMaps(const uint8_t* tone16, uint8_t* maps512) {
    for (int v = 0; v < 256; ++v) {
        maps512[v] = tone16[v >> 4];
        maps512[256 + v] = tone16[v & 15];
    }
}

void pxmFloydPrime8(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                    const uint8_t* tone) {
    prime(pending, roundUp(width, 4), Level8{srcRow, srcX, tone});
}

void pxmFloydPrime4(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                    const uint8_t* maps512) {
    prime(pending, roundUp(width, 8), Level4{srcRow, srcX, maps512});
}

void pxmFloydStep8(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                   const uint8_t* tone, uint32_t* outRow) {
    if (width < 1) return;
    step<1>(pending, width, roundUp(width, 4), Level8{srcRow, srcX, tone}, outRow);
}

void pxmFloydStep4(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                   const uint8_t* maps512, uint32_t* outRow) {
    if (width < 1) return;
    step<1>(pending, width, roundUp(width, 8), Level4{srcRow, srcX, maps512}, outRow);
}

void pxmFloydStep8To2(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                      const uint8_t* tone, uint32_t* outRow) {
    if (width < 1) return;
    step<2>(pending, width, roundUp(width, 4), Level8{srcRow, srcX, tone}, outRow);
}

}  // extern "C"
