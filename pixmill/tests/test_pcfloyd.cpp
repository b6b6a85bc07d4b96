// Row steps of grey error diffusion against a plain per-pixel model of the
// diffusion, and the constant tables behind them.
#include <gtest/gtest.h>
#include <pixmill/floyd.h>

#include <random>
#include <vector>

#include "floyd_ref.h"
#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

namespace {

struct Variant {
    const char* name;
    int srcDepth, outBits, group;
};
const Variant kVariants[] = {{"8to1", 8, 1, 4}, {"4to1", 4, 1, 8}, {"8to2", 8, 2, 4}};

class RowSteps : public pxmtest::ContextTest {
  protected:
    std::mt19937 rng{2024};
};

// Random rows (noise, flat runs and hard edges) through every variant, with
// random tone tables, widths and start columns: every output value and
// every pending level must match the model.
TEST_F(RowSteps, MatchPlainModel) {
    for (const Variant& var : kVariants) {
        for (int trial = 0; trial < 40; ++trial) {
            const int width = 1 + (int)(rng() % 70), x0 = (int)(rng() % 9), rows = 6;
            SCOPED_TRACE(testing::Message() << var.name << " width " << width << " x " << x0);
            pixr* src = nullptr;
            ASSERT_EQ(pxmCreateImage(ctx, x0 + width + 3, rows + 1, var.srcDepth, 0, 0, 32, &src),
                      PXM_OK);
            const uint32_t maxv = (1u << var.srcDepth) - 1;
            for (int y = 0; y <= rows; ++y) {
                int mode = (int)(rng() % 3);
                uint32_t flat = rng() & maxv;
                for (int x = 0; x < src->width; ++x) {
                    uint32_t v = mode == 0 ? rng() & maxv : (mode == 1 ? flat : (x & 4 ? maxv : 0));
                    pxmtest::setPixel(src, x, y, v);
                }
            }
            std::vector<uint8_t> tone(256);
            for (auto& t : tone) t = (uint8_t)(trial % 4 == 0 ? &t - tone.data() : rng() & 255);
            uint8_t maps[512];
            pxmFloydNibbleMaps(tone.data(), maps);
            const uint32_t* origin = pxm::originOf(src);
            auto row = [&](int y) { return pxm::rowAt(origin, (size_t)y, src->bytesPerLine); };
            // Source levels as the model sees them, border pixels included.
            const int n = (width + var.group - 1) / var.group * var.group;
            auto levels = [&](int y) {
                std::vector<int> l(n + 3);
                for (int x = 0; x < n + 3; ++x) l[x] = tone[pxmtest::getPixel(src, x0 + x, y)];
                return l;
            };

            std::vector<uint8_t> pending(pxmFloydPendingBytes(width));
            if (var.srcDepth == 4)
                pxmFloydPrime4(pending.data(), width, row(0), x0, maps);
            else
                pxmFloydPrime8(pending.data(), width, row(0), x0, tone.data());
            pxmtest::GreyModel model{var.outBits, levels(0)};
            model.pending.resize(n);
            std::vector<uint32_t> out(8, 0xFFFFFFFFu);
            for (int y = 1; y <= rows; ++y) {
                if (var.srcDepth == 4)
                    pxmFloydStep4(pending.data(), width, row(y), x0, maps, out.data());
                else if (var.outBits == 2)
                    pxmFloydStep8To2(pending.data(), width, row(y), x0, tone.data(), out.data());
                else
                    pxmFloydStep8(pending.data(), width, row(y), x0, tone.data(), out.data());
                std::vector<uint32_t> want = model.step(levels(y), width);
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(pxmtest::getRowPixel(out.data(), x, var.outBits), want[x])
                        << "row " << y - 1 << " pixel " << x;
                const size_t last = pxm::rowWords(width, var.outBits) - 1;
                EXPECT_EQ(out[last] & ~pxm::lastWordMask(width, var.outBits), 0u);
                for (int x = 0; x < n; ++x)
                    ASSERT_EQ(pending[x + 1], model.pending[x]) << "pending " << x;
            }
            pxmDestroyImage(ctx, &src);
        }
    }
}

TEST_F(RowSteps, FirstRowsOfUniformLevels) {
    // Identity tone: level 128 alternates white/dark (right shares -55, 31,
    // -42, 37, ...); level 64 settles near 113 and stays dark.
    std::vector<uint8_t> identity(256);
    for (int i = 0; i < 256; ++i) identity[i] = (uint8_t)i;
    struct Case {
        int level, outBits;
        std::vector<uint32_t> want;  // first pixels
    } cases[] = {
        {128, 1, {0, 1, 0, 1, 0, 1, 0, 1}},
        {64, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
        {255, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
        {0, 2, {0, 0, 0, 0}},
        {85, 2, {1, 1, 1, 1}},
        {170, 2, {2, 2, 2, 2}},
        {255, 2, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        const int width = 40;
        std::vector<uint32_t> src(16, 0x01010101u * (uint32_t)c.level), out(4, 0);
        std::vector<uint8_t> pending(pxmFloydPendingBytes(width));
        pxmFloydPrime8(pending.data(), width, src.data(), 0, identity.data());
        if (c.outBits == 1)
            pxmFloydStep8(pending.data(), width, src.data(), 0, identity.data(), out.data());
        else
            pxmFloydStep8To2(pending.data(), width, src.data(), 0, identity.data(), out.data());
        for (size_t x = 0; x < c.want.size(); ++x)
            EXPECT_EQ(pxmtest::getRowPixel(out.data(), (int)x, c.outBits), c.want[x])
                << c.level << "/" << c.outBits << " pixel " << x;
    }
    // A lone first pixel: 128 is white, 127 dark.
    for (uint32_t level : {127u, 128u}) {
        std::vector<uint32_t> src(2, level << 24), out(1, 0);
        std::vector<uint8_t> pending(pxmFloydPendingBytes(1));
        pxmFloydPrime8(pending.data(), 1, src.data(), 0, identity.data());
        pxmFloydStep8(pending.data(), 1, src.data(), 0, identity.data(), out.data());
        EXPECT_EQ(out[0], level == 127 ? 0x80000000u : 0u);
    }
}

// The constant tables, entry by entry from their definition. Index L is a
// level read as 10-bit two's complement. For a level v of this row the
// error e (v, or v - 255 above 127; for 2-bit output v - 85 k in band
// k = v / 64) gives the right share 7e/16 in the middle field (bits 11-20,
// 10-bit two's complement), with the decision in the carry out of the top
// (bilevel: -2048 for a light pixel; 2-bit: the band in the top two bits),
// and the next-row shares 3e/16, 5e/16 and e/16 in the three fields of the
// other word. Levels above 255 decide without error; negative ones are 0.
TEST_F(RowSteps, ConstantTables) {
    const uint32_t *dec1, *next1, *dec2, *next2;
    const uint8_t* clamp;
    pxmFloydTables(1, &dec1, &next1, &clamp);
    pxmFloydTables(2, &dec2, &next2, nullptr);
    auto field = [](int32_t share) { return (uint32_t)share & 0x3FFu; };
    auto right = [&](int32_t e) { return field(7 * e / 16) << 11; };
    auto below = [&](int32_t e) {
        return (uint32_t)(3 * e / 16) * (1u << 22) + (field(5 * e / 16) << 11) + field(e / 16);
    };
    for (int32_t L = 0; L < 1024; ++L) {
        SCOPED_TRACE(L);
        uint32_t wantDec1 = 0, wantNext1 = 0, wantDec2 = 0, wantNext2 = 0;
        if (L < 128) {
            wantDec1 = right(L);
            wantNext1 = below(L);
        } else if (L < 256) {
            wantDec1 = (right(L - 255) >> 11) * (1u << 11) - (2048u << 11);
            wantNext1 = below(L - 255);
        } else if (L < 512) {
            wantDec1 = (uint32_t) - (1 << 22);
        }
        if (L < 256) {
            const int32_t band = L / 64, e = L - 85 * band;
            wantDec2 = right(e) + (uint32_t)band * (1u << 30);
            wantNext2 = below(e);
        } else {
            wantDec2 = L < 768 ? 1u << 31 : 1u << 30;
        }
        EXPECT_EQ(dec1[L], wantDec1);
        EXPECT_EQ(next1[L], wantNext1);
        EXPECT_EQ(dec2[L], wantDec2);
        EXPECT_EQ(next2[L], wantNext2);
        EXPECT_EQ(clamp[L], L < 256 ? L : (L < 512 ? 255u : 0u));
    }
}

}  // namespace
