// Shrinking 1-bit DIBs: the rows of a block are merged as bits (AND for the
// bits set in all of them, OR for those set in any), then each destination
// pixel is the colour of 1 when its block is all 1, of 0 when it holds no 1,
// and the modes' merge of both colours otherwise.
#include <array>
#include <cstring>

#include "dibrows.h"

namespace win::gdi {

namespace {

// For a byte of 8 pixels: bit j (3 - pair) of pairAll set when both pixels
// of pair j are 1, of pairAny when either is.
struct PairTables {
    std::array<uint8_t, 256> all{}, any{};
    PairTables() {
        for (int b = 0; b < 256; ++b) {
            for (int j = 0; j < 4; ++j) {
                int pair = (b >> (6 - 2 * j)) & 3;
                all[size_t(b)] |= uint8_t((pair == 3) << (3 - j));
                any[size_t(b)] |= uint8_t((pair != 0) << (3 - j));
            }
        }
    }
};
const PairTables kPairs;

bool bit(const uint8_t* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace

bool DibRows::merge(int y0, int y1, int mode, const Columns& c, uint32_t* out) {
    if (layout_.bitCount != 1) return false;
    const int b0 = c.first >> 3, b1 = (c.last + 7) >> 3;
    const size_t nb = size_t(b1 - b0);
    all_.resize(nb);
    any_.resize(nb);
    std::memcpy(all_.data(), rowBytes(y0) + b0, nb);
    std::memcpy(any_.data(), all_.data(), nb);
    uint8_t* __restrict all = all_.data();
    uint8_t* __restrict any = any_.data();
    for (int y = y0 + 1; mode != COLORONCOLOR && y < y1; ++y) {
        if (!hasRow(y)) continue;
        const uint8_t* __restrict r = rowBytes(y) + b0;
        for (size_t i = 0; i < nb; ++i) {
            all[i] &= r[i];
            any[i] |= r[i];
        }
    }
    const uint32_t c0 = colours_[0], c1 = colours_[1];
    const int base = b0 * 8;
    if (mode == COLORONCOLOR) {
        for (size_t k = 0; k < c.size(); ++k)
            out[k] = bit(all_.data(), c.begin[k] - base) ? c1 : c0;
        return true;
    }
    const uint32_t mixed = mode == BLACKONWHITE ? (c0 & c1) : (c0 | c1);
    if (c.step == 2 && (c.first & 7) == 0) {
        mergePairs(c0, c1, mixed, c.size(), out);
        return true;
    }
    for (size_t k = 0; k < c.size(); ++k) {
        bool every = true, some = false;
        for (int x = c.begin[k] - base; x < c.end[k] - base; ++x) {
            every = every && bit(all_.data(), x);
            some = some || bit(any_.data(), x);
        }
        out[k] = every ? c1 : some ? mixed : c0;
    }
    return true;
}

// Two source pixels to one: four destination pixels a byte, looked up by the
// byte's pair masks.
void DibRows::mergePairs(uint32_t c0, uint32_t c1, uint32_t mixed, size_t n, uint32_t* out) {
    if (quads_.empty() || quadsMixed_ != mixed) {
        quads_.resize(256);
        for (int i = 0; i < 256; ++i) {
            for (int j = 0; j < 4; ++j) {
                bool every = (i >> (7 - j)) & 1, some = (i >> (3 - j)) & 1;
                quads_[size_t(i)][size_t(j)] = every ? c1 : some ? mixed : c0;
            }
        }
        quadsMixed_ = mixed;
    }
    size_t k = 0;
    for (size_t i = 0; k + 4 <= n; ++i, k += 4) {
        const int q = kPairs.all[all_[i]] << 4 | kPairs.any[any_[i]];
        std::memcpy(out + k, quads_[size_t(q)].data(), 4 * sizeof(uint32_t));
    }
    if (k < n) {
        const int q = kPairs.all[all_[k / 4]] << 4 | kPairs.any[any_[k / 4]];
        std::memcpy(out + k, quads_[size_t(q)].data(), (n - k) * sizeof(uint32_t));
    }
}

}  // namespace win::gdi
