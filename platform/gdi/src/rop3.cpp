// Ternary raster operations: the codes that drawing uses most have loops of
// their own, every other code goes through the sum of its minterms.
#include "rop3.h"

#include <algorithm>
#include <cstring>

#include "gdi_internal.h"

namespace win::gdi {

namespace {

// Any code: the OR of the minterms its truth table selects. A function that
// does not depend on an input gives the same result whatever that input
// holds, so an unused input may be any row.
void anyRop(uint8_t f, uint32_t* d, const uint32_t* s, const uint32_t* p, size_t n) {
    uint32_t m[8];
    for (int k = 0; k < 8; ++k) m[k] = ((f >> k) & 1) ? ~0u : 0u;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t P = p[i], S = s[i], D = d[i];
        const uint32_t nP = ~P, nS = ~S, nD = ~D;
        uint32_t r = (m[0] & nP & nS & nD) | (m[1] & nP & nS & D) | (m[2] & nP & S & nD) |
                     (m[3] & nP & S & D) | (m[4] & P & nS & nD) | (m[5] & P & nS & D) |
                     (m[6] & P & S & nD) | (m[7] & P & S & D);
        d[i] = r | kAlpha;
    }
}

template <class F>
void each(uint32_t* d, size_t n, F&& f) {
    for (size_t i = 0; i < n; ++i) d[i] = f(i) | kAlpha;
}

}  // namespace

void ropRow(uint8_t f, uint32_t* d, const uint32_t* s, const uint32_t* p, size_t n) noexcept {
    switch (f) {
        case 0xAA:  // destination
            return;
        case 0x00:
            std::fill(d, d + n, kBlack);
            return;
        case 0xFF:
            std::fill(d, d + n, kWhite);
            return;
        case 0xCC:  // copy
            if (s != d) std::memcpy(d, s, n * sizeof(uint32_t));
            return;
        case 0x33:
            return each(d, n, [&](size_t i) { return ~s[i]; });
        case 0x88:
            return each(d, n, [&](size_t i) { return s[i] & d[i]; });
        case 0xEE:
            return each(d, n, [&](size_t i) { return s[i] | d[i]; });
        case 0x66:
            return each(d, n, [&](size_t i) { return s[i] ^ d[i]; });
        case 0x22:
            return each(d, n, [&](size_t i) { return ~s[i] & d[i]; });
        case 0xBB:
            return each(d, n, [&](size_t i) { return ~s[i] | d[i]; });
        case 0x55:
            return each(d, n, [&](size_t i) { return ~d[i]; });
        case 0xF0:
            if (p != d) std::memcpy(d, p, n * sizeof(uint32_t));
            return;
        case 0x5A:
            return each(d, n, [&](size_t i) { return p[i] ^ d[i]; });
        default:
            return anyRop(f, d, ropUsesSource(f) ? s : d, ropUsesPattern(f) ? p : d, n);
    }
}

}  // namespace win::gdi
