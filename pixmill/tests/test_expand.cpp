// Pixel replication: tables, both-direction kernels, the AND cores and the
// one-direction bilevel cores, against per-pixel references.
#include <gtest/gtest.h>
#include <pixmill/expand.h>
#include <pixmill/props.h>

#include <random>

#include "heapfail.h"
#include "kernel_internal.h"
#include "imagetest.h"
#include "pxm_internal.h"

using pxmtest::getPixel;

namespace {

// Each depth divides 8, so a source byte holds a whole number of pixels (8, 4, 2 or 1) and can
// index a 256-entry table.
constexpr int kDepths[] = {1, 2, 4, 8};
// Factor 16 has a table and a plain kernel in these tests but is left out of the AND checks below.
constexpr int kFactors[] = {2, 4, 8, 16};

using Expand = pxmtest::ImageTest;

// Output pixel (x, y) of an enlargement: want(source pixel, old pixel).
template <typename Want>
::testing::AssertionResult replicated(const pixr* src, const pixr* before, const pixr* out, int fx,
                                      int fy, Want want) {
    // The loop runs over the output, and integer division finds the source pixel: with fx = 4,
    // columns 4 to 7 all map to source column 1. The source must therefore be at least out's size
    // divided by fx and fy, or getPixel would read outside it.
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            const uint32_t s = getPixel(src, x / fx, y / fy);
            // A null before means the kernel overwrites, so the old value is passed as 0 and want
            // has to ignore it.
            const uint32_t w = want(s, before ? getPixel(before, x, y) : 0u);
            if (getPixel(out, x, y) != w)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
    // The kernels store whole words, so a correct picture is not enough: bits past the last pixel
    // of a row must also have stayed clear.
    if (!pxmtest::borderAndPaddingClear(out))
        return ::testing::AssertionFailure() << "border or padding written";
    return ::testing::AssertionSuccess();
}

// Expectation for the overwriting kernels, where the old pixel plays no part.
uint32_t keep(uint32_t s, uint32_t) {
    return s;
}
// Expectation for the And kernels; it works on whole pixel values, so it holds at each depth and
// not only for bilevel images.
uint32_t both(uint32_t s, uint32_t old) {
    return s & old;
}

// Rebuilds each table entry from single bits and compares it with the built tables, then checks
// reuse of a given table, refused arguments, table sizes and behaviour when the heap fails.
TEST(ExpandTables, EveryEntryRepeatsItsPixels) {
    for (int d : kDepths) {
        // The pointers start null so that the builders allocate; a pointer that is already set is
        // refilled in place, as checked further down.
        uint16_t* t2 = nullptr;
        uint32_t *t4 = nullptr, *t8 = nullptr, *t16 = nullptr;
        ASSERT_EQ(pxmBuildExpandTable2(d, &t2), PXM_OK);
        ASSERT_EQ(pxmBuildExpandTable4(d, &t4), PXM_OK);
        ASSERT_EQ(pxmBuildExpandTable8(d, &t8), PXM_OK);
        ASSERT_EQ(pxmBuildExpandTable16(d, &t16), PXM_OK);
        const int per = 8 / d;
        for (int b = 0; b < 256; ++b) {
            // The expected 8f bits, built pixel by pixel as a bit string.
            for (int f : kFactors) {
                // Bits are collected most significant first, the order in which pixels lie in a
                // word. For depth 2, factor 2 and byte 0x1B the pixels 0, 1, 2, 3 become 0, 0, 1,
                // 1, 2, 2, 3, 3, which is the entry 0x05AF.
                std::vector<int> bits;
                for (int i = 0; i < per; ++i) {
                    // Pixel 0 is the leftmost and sits in the top bits: at depth 2 the shifts are
                    // 6, 4, 2 and 0.
                    const int v = (b >> (8 - d * (i + 1))) & ((1 << d) - 1);
                    for (int r = 0; r < f; ++r)
                        for (int k = d - 1; k >= 0; --k) bits.push_back((v >> k) & 1);
                }
                // Returns the q-th group of n bits from the left. A byte enlarged by 8 gives 64
                // bits, so q is 0 or 1 for 32-bit words; enlarged by 16 it gives 128 bits, so q
                // runs from 0 to 3.
                auto word = [&](int q, int n) {
                    uint32_t w = 0;
                    for (int k = 0; k < n; ++k) w = (w << 1) | (uint32_t)bits[(size_t)(n * q + k)];
                    return w;
                };
                SCOPED_TRACE(::testing::Message() << "depth " << d << " f " << f << " byte " << b);
                switch (f) {
                    case 2:
                        EXPECT_EQ(t2[b], word(0, 16));
                        break;
                    case 4:
                        EXPECT_EQ(t4[b], word(0, 32));
                        break;
                    case 8:
                        // The left output word lives in the upper half of the table and the right
                        // one in the lower half. At depth 1 byte 0x80 has 0xFF000000 at index 384
                        // and 0 at index 128.
                        EXPECT_EQ(t8[256 + b], word(0, 32));
                        EXPECT_EQ(t8[b], word(1, 32));
                        break;
                    default:
                        // The four words are stored in reverse order, 256 entries apart: the
                        // leftmost (q = 0) starts at index 768 and the rightmost at index 0.
                        for (int q = 0; q < 4; ++q) EXPECT_EQ(t16[256 * (3 - q) + b], word(q, 32));
                }
            }
        }
        // A given table is cleared and refilled in place.
        uint32_t* given = t4;
        // Byte 0 must expand to 0, so junk left behind by the refill would show up in entry 0.
        std::fill(t4, t4 + 256, 0xDEADBEEFu);
        ASSERT_EQ(pxmBuildExpandTable4(d, &t4), PXM_OK);
        EXPECT_EQ(t4, given);
        EXPECT_EQ(t4[0], 0u);
        pxmFreeExpandTable2(&t2);
        pxmFreeExpandTable(&t4);
        pxmFreeExpandTable(&t8);
        pxmFreeExpandTable(&t16);
        // Freeing also resets the caller's pointer, so a later build through it would allocate
        // again.
        EXPECT_EQ(t16, nullptr);
    }
    // Depth 4 doubling makes a byte of two nibbles h, l into h * 17, l * 17.
    uint16_t* t = nullptr;
    ASSERT_EQ(pxmBuildExpandTable2(4, &t), PXM_OK);
    // At depth 4 the high nibble 8 gives 8 * 17 = 0x88 and the low nibble 15 gives 15 * 17 = 0xFF,
    // so the entry is 0x88FF.
    EXPECT_EQ(t[0x8F], (uint16_t)((0x88 << 8) | 0xFF));
    pxmFreeExpandTable2(&t);

    // Unsupported depths must be refused before a table is handed back, which the still-null
    // pointer shows.
    for (int d : {0, 3, 16}) {
        uint32_t* none = nullptr;
        EXPECT_EQ(pxmBuildExpandTable8(d, &none), PXM_ERR_DEPTH);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(pxmBuildExpandTable4(1, nullptr), PXM_ERR_BAD_ARG);
    uint32_t size = 0;
    for (int f : kFactors) {
        ASSERT_EQ(pxmExpandTableBytes(f, 1, &size), PXM_OK);
        // 8f bits are f bytes, so factor 2 needs 512 bytes and factor 16 needs 4096, that is four
        // runs of 256 32-bit words.
        EXPECT_EQ(size, 256u * (uint32_t)f);  // 256 entries of 8f bits
    }
    EXPECT_EQ(pxmExpandTableBytes(32, 1, &size), PXM_ERR_BAD_ARG);
    uint32_t* made = nullptr;
    // The first callback builds the table while heap failures are injected, and the second frees
    // it through the same pointer.
    EXPECT_EQ(pxmtest::injectHeapFailures([&] { return pxmBuildExpandTable16(2, &made); },
                                          [&] { pxmFreeExpandTable(&made); }),
              "");
}

// Every depth and factor, vector and word forms: every source pixel becomes an f x f
// block; the And forms AND it into what was there.
TEST_F(Expand, KernelsReplicateEveryPixel) {
    // The switch is a global shared with other tests, so it is set back to true once both forms
    // have run.
    for (bool simd : {true, false}) {
        pxm::kernelSimd = simd;
        for (int d : kDepths)
            for (int f : kFactors) {
                uint16_t* t2 = nullptr;
                uint32_t* t = nullptr;
                // Factor 2 uses 16-bit entries and the others 32-bit ones, hence two pointers of
                // which just one is filled. Both are released after the widths, one of them still
                // null.
                const PxmError built = f == 2   ? pxmBuildExpandTable2(d, &t2)
                                       : f == 4 ? pxmBuildExpandTable4(d, &t)
                                       : f == 8 ? pxmBuildExpandTable8(d, &t)
                                                : pxmBuildExpandTable16(d, &t);
                ASSERT_EQ(built, PXM_OK);
                // Widths 1-97, and for f = 2 rows long enough for the wide
                // steps (eight source words at a time) with every remainder.
                std::vector<int> widths;
                // The larger factors step by 3 to limit the work, and since 3 shares no factor
                // with 32 the widths still reach varied positions within a word.
                for (int w = 1; w <= 97; w += (f >= 8 ? 3 : 1)) widths.push_back(w);
                if (f == 2)
                    for (int w = 255; w <= 290; ++w) widths.push_back(w);
                // A long row keeps the wide steps repeating before the remainder is handled.
                if (f == 2) widths.push_back(1000);
                for (int w : widths) {
                    SCOPED_TRACE(::testing::Message() << "depth " << d << " f " << f << " w " << w);
                    const int h = 1 + w % 3;
                    pixr* src = random(w, h, d);
                    pixr* out = make(f * w, f * h, d);
                    uint32_t* o = pxm::originOf(out);
                    // Strides are in bytes. The And calls below reuse os for the copy, which has
                    // the same width and depth as out.
                    const int32_t os = (int32_t)out->bytesPerLine, ss = (int32_t)src->bytesPerLine;
                    const uint32_t* s = pxm::originOf(src);
                    switch (f) {
                        case 2:
                            // The kernels take the source width in bits, w * d, so the depth
                            // itself is known only through the table.
                            pxmExpandRows2(o, os, s, ss, w * d, h, t2);
                            break;
                        case 4:
                            pxmExpandRows4(o, os, s, ss, w * d, h, t);
                            break;
                        case 8:
                            pxmExpandRows8(o, os, s, ss, w * d, h, t);
                            break;
                        default:
                            pxmExpandRows16(o, os, s, ss, w * d, h, t);
                            break;
                    }
                    EXPECT_TRUE(replicated(src, nullptr, out, f, f, keep));
                    if (f != 16) {
                        pixr* before = random(f * w, f * h, d);
                        pixr* anded = nullptr;
                        // The kernel changes its destination, so it works on a copy and before
                        // stays intact as the reference.
                        ASSERT_EQ(pxmDuplicateImage(ctx, before, &anded), PXM_OK);
                        uint32_t* a = pxm::originOf(anded);
                        switch (f) {
                            case 2:
                                pxmExpandRows2And(a, os, s, ss, w * d, h, t2);
                                break;
                            case 4:
                                pxmExpandRows4And(a, os, s, ss, w * d, h, t);
                                break;
                            default:
                                pxmExpandRows8And(a, os, s, ss, w * d, h, t);
                                break;
                        }
                        EXPECT_TRUE(replicated(src, before, anded, f, f, both));
                        destroy({before, anded});
                    }
                    destroy({src, out});
                }
                pxmFreeExpandTable2(&t2);
                pxmFreeExpandTable(&t);
            }
    }
    pxm::kernelSimd = true;
}

// The AND cores: R AND (S enlarged) over f times S's area; R's pixels
// beyond the last written word keep their values.
TEST_F(Expand, AndCoresMaskTheReference) {
    using Core = PxmError (*)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t);
    const struct {
        int f;
        Core core;
    } cores[] = {{2, pxmExpandAnd2}, {4, pxmExpandAnd4}, {8, pxmExpandAnd8}};
    // The core is given sizes 64 larger than the source area it enlarges, so w pixels are passed
    // as w + 64.
    for (const auto& c : cores)
        for (int w = 1; w <= 97; w += (c.f == 8 ? 3 : 1)) {
            SCOPED_TRACE(::testing::Message() << "f " << c.f << " w " << w);
            // The extra rows and columns make r larger than the enlarged source by less than one
            // block, so pixels outside the enlargement are checked too.
            const int h = 2 + w % 3, extra = w % c.f;
            pixr* s = random(w, h, 1);
            pixr* r = random(c.f * w + extra, c.f * h + extra, 1);
            pixr* out = nullptr;
            ASSERT_EQ(pxmDuplicateImage(ctx, r, &out), PXM_OK);
            ASSERT_EQ(c.core(s->data, (int32_t)s->bytesPerLine, out->data, w + 64, h + 64,
                             (int32_t)out->bytesPerLine),
                      PXM_OK);
            // The core works in whole words, so its reach is rounded up to a multiple of 32
            // pixels. With f = 8 and w = 4 it is exactly 32 columns while r has 36, and columns 32
            // to 35 must keep their values.
            const int64_t written = (int64_t)pxm::rowWords(c.f * w, 1) * 32;
            for (int y = 0; y < out->height; ++y)
                for (int x = 0; x < out->width; ++x) {
                    uint32_t want = getPixel(r, x, y);
                    // Between f * w and the word's end the reference looks up s past its width,
                    // because the core masks those pixels too.
                    if (y < c.f * h && x < written) want &= getPixel(s, x / c.f, y / c.f);
                    ASSERT_EQ(getPixel(out, x, y), want) << x << "," << y;
                }
            destroy({s, r, out});
        }
    uint32_t buf[8] = {};
    EXPECT_EQ(pxmExpandAnd2(nullptr, 4, buf, 64, 64, 4), PXM_ERR_BAD_ARG);
    // A width of 63 would stand for an area of -1 pixels, so it is refused like a null pointer.
    EXPECT_EQ(pxmExpandAnd4(buf, 4, buf, 63, 64, 4), PXM_ERR_BAD_ARG);
}

// Enlarges in one direction at a time: the row form leaves the width alone and the column form the
// height, so each result is checked with a factor of 1 on the other axis.
TEST_F(Expand, OneDirectionCores) {
    for (int f : kFactors)
        for (int w = 1; w <= 97; ++w) {
            SCOPED_TRACE(::testing::Message() << "f " << f << " w " << w);
            const int h = 1 + w % 4;
            pixr* src = random(w, h, 1);
            pixr* tall = make(w, f * h, 1);
            pixr* wide = make(f * w, h, 1);
            // Here the destination comes first, unlike in the AND cores, while the sizes still
            // carry the extra 64.
            ASSERT_EQ(pxmReplicateRows(tall->data, (int32_t)tall->bytesPerLine, src->data, w + 64,
                                       h + 64, (int32_t)src->bytesPerLine, f),
                      PXM_OK);
            ASSERT_EQ(pxmReplicateColumns(wide->data, (int32_t)wide->bytesPerLine, src->data,
                                          w + 64, h + 64, (int32_t)src->bytesPerLine, f),
                      PXM_OK);
            EXPECT_TRUE(replicated(src, nullptr, tall, 1, f, keep));
            EXPECT_TRUE(replicated(src, nullptr, wide, f, 1, keep));
            destroy({src, tall, wide});
        }
    uint32_t buf[64] = {};
    // Only 2, 4, 8 and 16 are accepted in this test; 1 is refused as well, although it would be a
    // plain copy.
    for (int f : {0, 1, 3, 32}) {
        EXPECT_EQ(pxmReplicateRows(buf, 8, buf, 64, 64, 8, f), PXM_ERR_BAD_ARG) << f;
        EXPECT_EQ(pxmReplicateColumns(buf, 8, buf, 64, 64, 8, f), PXM_ERR_BAD_ARG) << f;
    }
    EXPECT_EQ(pxmReplicateRows(nullptr, 8, buf, 64, 64, 8, 2), PXM_ERR_BAD_ARG);
}

}  // namespace
