// Tone curves.
#include <gtest/gtest.h>
#include <pixmill/tonecurve.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "heapfail.h"

namespace {

// Checks the tone curve functions against hand-worked tables, directly computed results and
// arguments that must be refused. Curve owns a PxmCurve and frees it at the end of its scope, the
// small builders below make inputs, and values copies entries out, so a snapshot taken before an
// in-place call still holds the old curve. Functions that fill a caller's curve are given one made
// beforehand with the count under test, while those that hand back a new curve through a pointer
// leave the test to free it. Random inputs come from fixed seeds, so a failing run can be
// repeated.
struct CurveFree {
    void operator()(PxmCurve* c) const { pxmCurveFree(c); }
};
using Curve = std::unique_ptr<PxmCurve, CurveFree>;

Curve make(const std::vector<int32_t>& v) {
    Curve c(pxmCurveCreate((int32_t)v.size()));
    for (size_t i = 0; i < v.size(); ++i) pxmCurveData(c.get())[i] = v[i];
    return c;
}
std::vector<int32_t> values(const PxmCurve* c) {
    const int32_t* d = pxmCurveData(const_cast<PxmCurve*>(c));
    return std::vector<int32_t>(d, d + c->count);
}
Curve identity(int32_t n) {
    std::vector<int32_t> v((size_t)n);
    for (int32_t i = 0; i < n; ++i) v[(size_t)i] = i;
    return make(v);
}
// A random non-decreasing tone map of n entries within 0..n-1.
Curve randomMap(int32_t n, std::mt19937& rng) {
    // n must be above 0, as it is the divisor. Taking the remainder by n keeps each entry a valid
    // index into a curve of n entries, which composition needs; sorting then makes the map
    // non-decreasing without changing that range.
    std::vector<int32_t> v((size_t)n);
    for (auto& e : v) e = (int32_t)(rng() % (uint32_t)n);
    std::sort(v.begin(), v.end());
    return make(v);
}

TEST(ToneCurve, CreateIsZeroedAndCounted) {
    Curve c(pxmCurveCreate(5));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->count, 5);
    // ResampleModes leans on these zeros: where a mode leaves the tail of its output alone, the
    // expected tail is 0.
    EXPECT_EQ(values(c.get()), std::vector<int32_t>(5, 0));
    EXPECT_EQ(pxmCurveCreate(-1), nullptr);
    EXPECT_EQ(pxmCurveData(nullptr), nullptr);
    EXPECT_EQ(pxmCurveFree(nullptr), PXM_OK);
}

TEST(ToneCurve, FromPoints) {
    // The result runs from 0 to the last x, so it has last x + 1 entries. For points (2, 7) and
    // (5, 1) the slope is -2, giving 7, 5, 3, 1 at entries 2 to 5, and entries 0 and 1 repeat the
    // first y.
    struct Case {
        std::vector<int32_t> xs, ys, want;
    } cases[] = {
        {{0, 4}, {0, 4}, {0, 1, 2, 3, 4}},
        {{2, 5}, {7, 1}, {7, 7, 7, 5, 3, 1}},  // entries before the first x
        {{0, 0, 3}, {9, 0, 6}, {9, 8, 7, 6}},  // the first y of an x wins
        {{0, 3, 3, 4}, {0, 3, 100, 4}, {0, 1, 2, 3, 4}},
        {{0, 2}, {0, 1}, {0, 1, 1}},  // 0.5 rounds up
        {{1}, {5}, {5, 5}},
    };
    for (const Case& c : cases) {
        PxmCurve* out = nullptr;
        ASSERT_EQ(pxmCurveFromPoints((int32_t)c.xs.size(), c.xs.data(), c.ys.data(), &out), PXM_OK);
        EXPECT_EQ(values(out), c.want);
        pxmCurveFree(out);
    }
    // (0, 0) and (255, 255) give the identity.
    const int32_t xs[] = {0, 255}, ys[] = {0, 255};
    PxmCurve* id = nullptr;
    ASSERT_EQ(pxmCurveFromPoints(2, xs, ys, &id), PXM_OK);
    EXPECT_EQ(values(id), values(identity(256).get()));
    pxmCurveFree(id);

    PxmCurve* out = nullptr;
    // endRun repeats its last x, which has an error code of its own; fall steps back from 5 to 3,
    // and neg starts below 0. No refusal may set out, so there is nothing to free afterwards.
    const int32_t endRun[] = {0, 5, 5}, fall[] = {0, 5, 3}, neg[] = {-1, 5}, y3[] = {0, 1, 2};
    EXPECT_EQ(pxmCurveFromPoints(3, endRun, y3, &out), PXM_ERR_NOT_PRESENT);
    EXPECT_EQ(pxmCurveFromPoints(3, fall, y3, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCurveFromPoints(2, neg, y3, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCurveFromPoints(0, xs, ys, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(out, nullptr);
}

// Composition with the identity, double reversal, gamma 1 and scaling give
// what they must, also written into one of their inputs.
TEST(ToneCurve, AlgebraOnRandomMaps) {
    std::mt19937 rng(11);
    for (int32_t n : {1, 2, 16, 256, 300}) {
        SCOPED_TRACE(n);
        const Curve id = identity(n);
        for (int round = 0; round < 5; ++round) {
            const Curve f = randomMap(n, rng);
            const auto fv = values(f.get());
            Curve out(pxmCurveCreate(n));
            ASSERT_EQ(pxmCurveCompose(f.get(), id.get(), out.get()), PXM_OK);
            EXPECT_EQ(values(out.get()), fv);
            ASSERT_EQ(pxmCurveCompose(id.get(), f.get(), out.get()), PXM_OK);
            EXPECT_EQ(values(out.get()), fv);
            // f o g written into g.
            const Curve g = randomMap(n, rng);
            // Composition sets out[i] = f[g[i]]. As the result overwrites g here, the old indices
            // have to be saved first to work out what is expected.
            const auto gv = values(g.get());
            ASSERT_EQ(pxmCurveCompose(f.get(), g.get(), g.get()), PXM_OK);
            for (int32_t i = 0; i < n; ++i) EXPECT_EQ(pxmCurveData(g.get())[i], fv[gv[i]]);

            Curve r(pxmCurveCreate(n));
            // Reversal mirrors both the position and the value. With n = 4, {0, 0, 1, 3} becomes
            // {0, 2, 3, 3}, and reversing that gives the first curve again.
            ASSERT_EQ(pxmCurveReverse(f.get(), r.get()), PXM_OK);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(pxmCurveData(r.get())[i], n - 1 - fv[n - 1 - i]);
            // In place, entries i and n - 1 - i each depend on the other's old value, so a plain
            // forward pass would read entries it had already replaced.
            ASSERT_EQ(pxmCurveReverse(r.get(), r.get()), PXM_OK);
            EXPECT_EQ(values(r.get()), fv);

            ASSERT_EQ(pxmCurveGamma(1.0, f.get(), out.get()), PXM_OK);
            EXPECT_EQ(values(out.get()), fv);
            ASSERT_EQ(pxmCurveScale(0.5, f.get(), out.get()), PXM_OK);
            // Entries are never negative here, so integer division drops the half: 5 becomes 2.
            for (int32_t i = 0; i < n; ++i) EXPECT_EQ(pxmCurveData(out.get())[i], fv[i] / 2);
            // Doubling stops at the top level n - 1, so for n = 16 an entry of 9 gives 15 and not
            // 18.
            ASSERT_EQ(pxmCurveScale(2.0, f.get(), out.get()), PXM_OK);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(pxmCurveData(out.get())[i], std::min(2 * fv[i], n - 1));
        }
    }
}

TEST(ToneCurve, GammaOfTheIdentityLiesOnOrAboveIt) {
    const Curve id = identity(256);
    Curve out(pxmCurveCreate(256));
    for (double g : {0.4, 0.8, 1.25, 2.5}) {
        ASSERT_EQ(pxmCurveGamma(g, id.get(), out.get()), PXM_OK);
        const auto v = values(out.get());
        for (int i = 0; i < 256; ++i) {
            // Above 1 the power is applied to the distance from 255 and mirrored back, below 1 to
            // the level itself; either way the curve bends upwards and 0 and 255 stay put. For g =
            // 1.25 and i = 128 the power term is about 106.7, cut to 106, so 149 is expected. The
            // comparison allows 1 for rounding, but the result may not fall below i.
            const int32_t want =
                g > 1 ? 255 - (int32_t)(std::pow(255.0, 1 - g) * std::pow(255.0 - i, g))
                      : (int32_t)(std::pow(255.0, 1 - g) * std::pow((double)i, g));
            EXPECT_NEAR(v[i], want, 1) << g << " " << i;
            EXPECT_GE(v[i], i) << g << " " << i;
        }
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[255], 255);
    }
}

// Compose and remap refuse curve values that would index outside.
TEST(ToneCurve, IndexingValuesAreChecked) {
    const Curve id = identity(8);
    Curve out(pxmCurveCreate(8));
    // The values lie just below the range, just past the last index 7, and far outside. Only entry
    // 3 is spoilt, so a check of the first or last entry alone would miss it.
    for (int32_t bad : {-1, 8, 1 << 30}) {
        Curve g = identity(8);
        pxmCurveData(g.get())[3] = bad;
        EXPECT_EQ(pxmCurveCompose(id.get(), g.get(), out.get()), PXM_ERR_BAD_ARG) << bad;
        const Curve hist(pxmCurveCreate(256));
        PxmCurve* r = nullptr;
        EXPECT_EQ(pxmCurveRemapHistogram(hist.get(), g.get(), &r), PXM_ERR_BAD_ARG) << bad;
        EXPECT_EQ(r, nullptr);
    }
    // Nine entries against eight: each call below must report the mismatch, whether the odd curve
    // is an input or the output.
    const Curve other = identity(9);
    EXPECT_EQ(pxmCurveCompose(id.get(), other.get(), out.get()), PXM_ERR_COUNTS_DIFFER);
    EXPECT_EQ(pxmCurveReverse(id.get(), other.get()), PXM_ERR_COUNTS_DIFFER);
    EXPECT_EQ(pxmCurveGamma(2, id.get(), other.get()), PXM_ERR_COUNTS_DIFFER);
    EXPECT_EQ(pxmCurveScale(2, id.get(), other.get()), PXM_ERR_COUNTS_DIFFER);
    PxmCurve* r = nullptr;
    // The map is valid here, so the histogram's 255 bins are the only reason for the refusal.
    const Curve small(pxmCurveCreate(255));  // a histogram needs 256 bins
    EXPECT_EQ(pxmCurveRemapHistogram(small.get(), id.get(), &r), PXM_ERR_BAD_ARG);
}

TEST(ToneCurve, RemapHistogram) {
    std::vector<int32_t> h(256);
    for (int i = 0; i < 256; ++i) h[(size_t)i] = i + 1;
    const Curve hist = make(h);
    // 256 bins onto 4: bin k keeps the last of its 64; map 0, 1, 2, 3 -> 3, 3, 0, 1.
    const Curve map = make({3, 3, 0, 1});
    // The last entries of the four groups are 64, 128, 192 and 256. Groups 0 and 1 both map to 3
    // and add up to 192, group 2 goes to 0, group 3 goes to 1, and nothing reaches 2.
    PxmCurve* out = nullptr;
    ASSERT_EQ(pxmCurveRemapHistogram(hist.get(), map.get(), &out), PXM_OK);
    EXPECT_EQ(values(out), (std::vector<int32_t>{192, 256, 0, 64 + 128}));
    pxmCurveFree(out);
    // Through the identity of 256 the histogram comes back.
    ASSERT_EQ(pxmCurveRemapHistogram(hist.get(), identity(256).get(), &out), PXM_OK);
    EXPECT_EQ(values(out), h);
    pxmCurveFree(out);
}

TEST(ToneCurve, ResampleModes) {
    const Curve in = make({1, 2, 3, 4, 5, 6, 7, 8});
    // For 8 entries into 3, both fractional modes start at 0, 2 and 5. Bin sums add two entries
    // from each start, 1 + 2, 3 + 4 and 6 + 7, so the 5 and the 8 fall in no bin; nearest takes
    // just the entry at each start.
    struct Case {
        int32_t mode, outCount;
        std::vector<int32_t> want;
    } cases[] = {
        {PXM_CURVE_RESAMPLE_INTEGER, 16, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
        {PXM_CURVE_RESAMPLE_INTEGER, 10, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}},  // k = 1, rest stays
        {PXM_CURVE_RESAMPLE_INTEGER, 4, {0, 1, 2, 3}},                     // in[2j] >> 1
        {PXM_CURVE_RESAMPLE_INTEGER, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {PXM_CURVE_RESAMPLE_BIN_SUMS, 4, {3, 7, 11, 15}},
        {PXM_CURVE_RESAMPLE_BIN_SUMS, 3, {3, 7, 13}},  // r = 8/3: starts 0, 2, 5
        {PXM_CURVE_RESAMPLE_BIN_SUMS, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {PXM_CURVE_RESAMPLE_NEAREST, 16, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
        {PXM_CURVE_RESAMPLE_NEAREST, 3, {1, 3, 6}},
    };
    for (const Case& c : cases) {
        Curve out(pxmCurveCreate(c.outCount));
        ASSERT_EQ(pxmCurveResample(c.mode, in.get(), out.get()), PXM_OK);
        EXPECT_EQ(values(out.get()), c.want) << c.mode << " to " << c.outCount;
    }
    Curve out(pxmCurveCreate(4));
    // Modes run from 1 to 3, so 4 and 0 are the nearest values on either side.
    EXPECT_EQ(pxmCurveResample(4, in.get(), out.get()), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCurveResample(0, in.get(), out.get()), PXM_ERR_BAD_ARG);
}

// Every mode between every pair of sizes writes inside its output only (the
// blocks are exactly the curves' size, so a stray write is caught).
TEST(ToneCurve, ResamplingStaysInsideItsOutput) {
    std::mt19937 rng(3);
    // Both sizes start at 0, so an empty input or output must also succeed. Output sizes go up one
    // by one to 40, then in steps of 13 to exactly 300.
    for (int32_t a = 0; a <= 80; ++a) {
        Curve in(pxmCurveCreate(a));
        for (int32_t i = 0; i < a; ++i) pxmCurveData(in.get())[i] = (int32_t)(rng() % 1000) - 500;
        for (int32_t b = 0; b <= 300; b += (b < 40 ? 1 : 13)) {
            for (int32_t mode = 1; mode <= 3; ++mode) {
                Curve out(pxmCurveCreate(b));
                ASSERT_EQ(pxmCurveResample(mode, in.get(), out.get()), PXM_OK);
            }
        }
    }
    // Shrinking by a large factor does not shift past the sign.
    Curve big(pxmCurveCreate(1 << 12)), one(pxmCurveCreate(1));
    // An arithmetic right shift of a negative number settles at -1, not 0: -7 >> 3 is already -1.
    // A shift count of 32 or more would be undefined for an int32_t, so the count has to be
    // limited.
    pxmCurveData(big.get())[0] = -7;
    ASSERT_EQ(pxmCurveResampleInteger(big.get(), one.get()), PXM_OK);
    EXPECT_EQ(pxmCurveData(one.get())[0], -1);
}

TEST(ToneCurve, Smooth) {
    std::mt19937 rng(5);
    std::vector<int32_t> v(260);
    for (auto& e : v) e = (int32_t)(rng() % 256);
    // A window of 0 or 1 has no neighbours to average, so the curve must come back unchanged.
    for (int32_t w : {0, 1}) {
        Curve c = make(v);
        ASSERT_EQ(pxmCurveSmooth(w, c.get()), PXM_OK);
        EXPECT_EQ(values(c.get()), v);
    }
    for (int32_t w : {2, 10, 11, 300}) {
        SCOPED_TRACE(w);
        Curve c = make(v);
        ASSERT_EQ(pxmCurveSmooth(w, c.get()), PXM_OK);
        const auto got = values(c.get());
        // The window reaches w / 2 entries to each side, so widths 10 and 11 both average 11
        // entries.
        const int32_t h = w / 2;
        for (int32_t i = 0; i < 256; ++i) {
            // At the ends the window is cut short and the divisor shrinks with it: for w = 10 and
            // i = 0 it covers entries 0 to 5 and divides by 6. The sum reads v, the unsmoothed
            // input, so smoothing in place must not feed averaged entries into later ones.
            const int32_t lo = std::max(0, i - h), hi = std::min(255, i + h);
            int64_t sum = 0;
            for (int32_t k = lo; k <= hi; ++k) sum += v[(size_t)k];
            EXPECT_EQ(got[(size_t)i], sum / (hi - lo + 1)) << i;
        }
        for (size_t i = 256; i < v.size(); ++i) EXPECT_EQ(got[i], v[i]);  // past 256: untouched
    }
    Curve shortCurve(pxmCurveCreate(255));
    EXPECT_EQ(pxmCurveSmooth(3, shortCurve.get()), PXM_ERR_COUNTS_DIFFER);
    Curve c = make(v);
    EXPECT_EQ(pxmCurveSmooth(-1, c.get()), PXM_ERR_BAD_ARG);
}

TEST(ToneCurve, AllocationFailures) {
    const int32_t xs[] = {0, 255}, ys[] = {0, 255};
    PxmCurve* made = nullptr;
    // An empty string means that each failed allocation gave PXM_ERR_NO_MEMORY and a later run
    // succeeded. It also proves that the call allocates at least once, as a call with nothing to
    // fail returns a message instead. The second lambda runs once, after the successful run, to
    // free its curve.
    EXPECT_EQ(pxmtest::injectHeapFailures([&] { return pxmCurveFromPoints(2, xs, ys, &made); },
                                          [&] { pxmCurveFree(made); }),
              "");
    // Built outside the injected runs, while no failure is armed. The calls that write into out
    // hand over no new block, so their undo step is empty.
    const Curve id = identity(256);
    Curve out(pxmCurveCreate(256));
    EXPECT_EQ(pxmtest::injectHeapFailures(
                  [&] { return pxmCurveCompose(id.get(), id.get(), out.get()); }, [] {}),
              "");
    EXPECT_EQ(
        pxmtest::injectHeapFailures([&] { return pxmCurveReverse(id.get(), out.get()); }, [] {}),
        "");
    EXPECT_EQ(
        pxmtest::injectHeapFailures([&] { return pxmCurveGamma(2, id.get(), out.get()); }, [] {}),
        "");
    // The identity of 256 serves as both arguments: it has the 256 bins a histogram needs, and as
    // a map all its values are valid indices.
    EXPECT_EQ(pxmtest::injectHeapFailures(
                  [&] { return pxmCurveRemapHistogram(id.get(), id.get(), &made); },
                  [&] { pxmCurveFree(made); }),
              "");
}

}  // namespace
