// The brightness/contrast table and its spline.
#include <gtest/gtest.h>
#include <pixmill/bctable.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "pxmfixture.h"
#include "pxmtest.h"

namespace {

// Fixture for the table tests. Results are copied into a vector, so the library's block is given
// back before any entry is compared.
class BcTable : public pxmtest::ContextTest {
  protected:
    // The null pointer asks the library to allocate. The n entries are copied out, then the table
    // is freed, which must also reset the pointer. After a failed call the vector is empty.
    std::vector<int> table(double a, double b, int n, int nOut = 256, int reverse = 0) {
        uint8_t* t = nullptr;
        EXPECT_EQ(pxmMakeBrightnessContrastTable(ctx, a, b, n, nOut, reverse, &t), PXM_OK);
        std::vector<int> v;
        if (t) v.assign(t, t + n);
        pxmFreeBrightnessContrastTable(ctx, &t);
        EXPECT_EQ(t, nullptr);
        return v;
    }
    // Hands the table from the attempt lambda to the cleanup lambda in the failure-injection test.
    uint8_t* made_ = nullptr;
};

// Every listed entry within 1 of the reference.
::testing::AssertionResult near(const std::vector<int>& got, int first,
                                const std::vector<int>& want) {
    // at() makes a table that is too short throw instead of being read past its end; the unchecked
    // index in the message is reached only after at() has passed.
    for (size_t k = 0; k < want.size(); ++k)
        if (std::abs(got.at(first + k) - want[k]) > 1)
            return ::testing::AssertionFailure()
                   << "entry " << first + k << ": " << got[first + k] << " want " << want[k];
    return ::testing::AssertionSuccess();
}

TEST_F(BcTable, ReproducesTheReferenceTables) {
    std::vector<int> identity(256), sixteen(16);
    for (int i = 0; i < 256; ++i) identity[i] = i;
    // With 16 levels in and 256 out a step is 256 / 16 = 16, so the last entry is 240, not 255.
    for (int i = 0; i < 16; ++i) sixteen[i] = 16 * i;
    EXPECT_EQ(table(1, 0, 256), identity);  // exact: the knots lie on a line
    EXPECT_EQ(table(1, 0, 16), sixteen);
    EXPECT_TRUE(near(table(1.1, 0, 16), 0, sixteen));

    const auto t11 = table(1.1, 0, 256);
    EXPECT_TRUE(near(t11, 0, {0, 1, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 17}));
    EXPECT_TRUE(near(t11, 120, {128, 129, 130, 131, 132, 133, 134, 135}));
    EXPECT_TRUE(near(t11, 253, {253, 254, 255}));

    const auto t12 = table(1.2, 0, 256);
    EXPECT_TRUE(near(t12, 0, {0, 2, 4, 6, 7, 9, 11, 12, 14, 15, 17, 18}));
    EXPECT_TRUE(near(t12, 120, {136, 137, 137, 138, 139, 140, 141, 142}));
    EXPECT_TRUE(near(t12, 255, {255}));

    EXPECT_TRUE(near(table(1, 0.5, 16), 0,
                     {0, 0, 0, 0, 3, 28, 58, 92, 128, 164, 198, 226, 240, 240, 240, 240}));

    // b = 1: flat at 0, about 6 a level through the middle, flat at 255.
    const auto s = table(1, 1, 256);
    for (int i = 0; i <= 103; ++i) EXPECT_EQ(s[i], 0) << i;
    EXPECT_TRUE(near(s, 128, {128}));
    // Neighbouring entries may differ by 5 to 7, since rounding to whole levels spreads a slope of
    // about 6.
    for (int i = 120; i < 136; ++i) EXPECT_NEAR(s[i + 1] - s[i], 6, 1) << i;
    for (int i = 153; i < 256; ++i) EXPECT_EQ(s[i], 255) << i;

    // b = -1 is the inverse of b = 1: flat around the middle.
    const auto inv = table(1, -1, 256);
    EXPECT_TRUE(near(inv, 0, {106}));
    EXPECT_TRUE(near(inv, 128, {128}));
    EXPECT_TRUE(near(inv, 253, {149}));
    // The loop stops at entry 253, so the order of the last two entries is left open.
    for (int i = 1; i < 254; ++i) EXPECT_LE(inv[i - 1], inv[i]) << i;
}

TEST_F(BcTable, ReverseAndScaledOutput) {
    const auto r = table(1, 0, 256, 256, 1);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(r[k], 255 - k);
    const auto half = table(1, 0, 256, 128);
    // The integer form rounds halves up: k = 3 gives 1.5 + 0.5 = 2 and k = 4 gives floor(2.5) = 2,
    // as (k + 1) / 2 does.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(half[k], (k + 1) / 2) << k;  // floor(k / 2 + 0.5)
}

// A factor a <= 0 (the image module's -100) gives the limit of a small a.
TEST_F(BcTable, BrightnessAtOrBelowZeroIsDefined) {
    for (double a : {0.0, -0.5}) {
        const auto t = table(a, 0, 256);
        ASSERT_EQ(t.size(), 256u);
        // The limit is a step: everything is 0 up to entry 254 and only the last entry reaches
        // 255.
        for (int i = 0; i < 255; ++i) EXPECT_EQ(t[i], 0) << i;
        EXPECT_EQ(t[255], 255);
    }
    // ... which a small positive factor approaches.
    const auto small = table(0.01, 0, 256);
    EXPECT_EQ(small[200], 0);
    EXPECT_EQ(small[255], 255);
}

TEST_F(BcTable, RefusesWhatItCannotDraw) {
    struct Case {
        double a, b;
        int n, nOut;
        PxmError code;
    } cases[] = {
        {1, 0, 257, 256, PXM_ERR_BAD_ARG},
        {1, 0, 1, 256, PXM_ERR_BAD_ARG},
        {1, 0, 0, 256, PXM_ERR_BAD_ARG},
        {1, 0, 256, 0, PXM_ERR_BAD_ARG},
        {1, 0, 256, 257, PXM_ERR_BAD_ARG},
        {NAN, 0, 256, 256, PXM_ERR_BAD_ARG},
        {1, INFINITY, 256, 256, PXM_ERR_BAD_ARG},
        // Fewer than five levels give knots that do not increase.
        {1, 0, 4, 256, PXM_ERR_BAD_ARG},
        {1, 0, 2, 256, PXM_ERR_BAD_ARG},
    };
    for (const Case& c : cases) {
        uint8_t* t = nullptr;
        EXPECT_EQ(pxmMakeBrightnessContrastTable(ctx, c.a, c.b, c.n, c.nOut, 0, &t), c.code)
            << c.n << " " << c.nOut;
        // Runs after each case, so a table handed out in spite of the expected error would not
        // also show up as a leak.
        pxmFreeBrightnessContrastTable(ctx, &t);
    }
    EXPECT_EQ(pxmMakeBrightnessContrastTable(ctx, 1, 0, 256, 256, 0, nullptr),
              PXM_ERR_NULL_POINTER);
    // A refusal must do more than return a code: it also has to leave a report in the context's
    // statistics.
    EXPECT_FALSE(stats.reports.empty());
    // The smallest level count with increasing knots works.
    const auto five = table(1, 0, 5, 5);
    EXPECT_EQ(five, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(BcTable, WritesIntoAGivenTableAndFailsCleanly) {
    uint8_t given[300];
    // The fill value marks untouched bytes. A call for 16 entries must write 0 to 15, the last
    // being 15 * 16 = 240, and leave entry 16 at 0xEE.
    std::fill(given, given + 300, 0xEE);
    // A non-null pointer on entry means the caller owns the storage: the table is written there,
    // the pointer stays as it was, and nothing is freed afterwards.
    uint8_t* t = given;
    ASSERT_EQ(pxmMakeBrightnessContrastTable(ctx, 1, 0, 16, 256, 0, &t), PXM_OK);
    EXPECT_EQ(t, given);
    EXPECT_EQ(given[15], 240);
    EXPECT_EQ(given[16], 0xEE);
    const auto msg = pxmtest::injectFailures(
        stats,
        [&] {
            // Starts at null on each attempt so that the call has to allocate; an attempt that
            // fails must leave it null.
            uint8_t* made = nullptr;
            PxmError err = pxmMakeBrightnessContrastTable(ctx, 1.1, 0.3, 256, 256, 0, &made);
            if (err != PXM_OK) {
                EXPECT_EQ(made, nullptr);
            }
            // Set on failure too, so the cleanup never sees a pointer from an earlier attempt.
            made_ = made;
            return err;
        },
        [&] { pxmFreeBrightnessContrastTable(ctx, &made_); });
    EXPECT_EQ(msg, "");
}

// Spline: slopes and values of known functions.
class Spline : public pxmtest::ContextTest {
  protected:
    // Carries the slopes from an attempt to its cleanup, as in the table fixture.
    double* made_ = nullptr;
};

TEST_F(Spline, LinesAndParabolasAreExact) {
    const double X[] = {0, 0, 1, 3, 4, 7, 8};  // index 0 unused
    double Y[7], m[7];
    // Points at the local array, so both setups write their slopes into m and allocate no result.
    double* slopes = m;
    for (int i = 1; i <= 6; ++i) Y[i] = 3 * X[i] - 2;
    ASSERT_EQ(pxmSplineSetup(ctx, X, Y, 1, 6, &slopes), PXM_OK);
    EXPECT_EQ(slopes, m);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(m[i], 3, 1e-12) << i;
    for (int i = 1; i <= 6; ++i) Y[i] = X[i] * X[i] - X[i];
    ASSERT_EQ(pxmSplineSetup(ctx, X, Y, 1, 6, &slopes), PXM_OK);
    // The derivative of x * x - x is 2x - 1. Getting it right at the end knots as well rules out
    // ends with zero second derivative, because the parabola's is 2 everywhere.
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(m[i], 2 * X[i] - 1, 1e-9) << i;
    // Between the knots the cubics reproduce the parabola; beyond the ends
    // the end intervals continue.
    for (double x : {-2.0, 0.5, 2.0, 5.5, 7.9, 10.0}) {
        double y = 0;
        ASSERT_EQ(pxmSplineEval(ctx, X, Y, m, 1, 6, x, &y), PXM_OK);
        EXPECT_NEAR(y, x * x - x, 1e-9) << x;
    }
    double d, c, b, a;
    // The segment from X[3] = 3 is a cubic in the distance t from that knot: x * x - x becomes 6 +
    // 5t + t * t, hence d = 6, c = 5, b = 1 and a = 0.
    ASSERT_EQ(pxmSplineSegment(ctx, X, Y, m, 3, &d, &c, &b, &a), PXM_OK);
    EXPECT_NEAR(d, 6, 1e-12);  // at X(2) = 3
    EXPECT_NEAR(c, 5, 1e-9);
    EXPECT_NEAR(b, 1, 1e-9);
    EXPECT_NEAR(a, 0, 1e-9);
}

TEST_F(Spline, SetupAllocatesAndRefuses) {
    const double X[] = {1, 2, 4, 5, 9};
    const double Y[] = {0, 1, 0, 1, 0};
    double* slopes = nullptr;
    ASSERT_EQ(pxmSplineSetup(ctx, X, Y, 0, 4, &slopes), PXM_OK);
    ASSERT_NE(slopes, nullptr);
    // With first = 0 a position at or before X(0) has no interval.
    double y = 7;
    EXPECT_EQ(pxmSplineEval(ctx, X, Y, slopes, 0, 4, 1.0, &y), PXM_ERR_RECT_OUTSIDE);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(pxmSplineEval(ctx, X, Y, slopes, 0, 4, 1.5, &y), PXM_OK);
    pxmFreeSplineSlopes(ctx, &slopes);
    EXPECT_EQ(slopes, nullptr);

    // One repeated and one falling knot: each interval must have a positive width.
    const double flat[] = {1, 2, 2, 5, 9}, down[] = {1, 2, 1.5, 5, 9};
    double* none = nullptr;
    EXPECT_EQ(pxmSplineSetup(ctx, flat, Y, 0, 4, &none), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSplineSetup(ctx, down, Y, 0, 4, &none), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSplineSetup(ctx, X, Y, 0, 2, &none), PXM_ERR_BAD_ARG);  // three knots
    EXPECT_EQ(pxmSplineSetup(ctx, nullptr, Y, 0, 4, &none), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(none, nullptr);
    // The refusals above left the pointer null, so this call allocates; the block is held until
    // the end of the test.
    EXPECT_EQ(pxmSplineSetup(ctx, X, Y, 0, 4, &none), PXM_OK);  // four knots or more work
    const auto msg = pxmtest::injectFailures(
        stats,
        [&] {
            double* s = nullptr;
            PxmError err = pxmSplineSetup(ctx, X, Y, 0, 4, &s);
            // Stored whatever the outcome, so a block left behind by a failed attempt would still
            // reach the cleanup.
            made_ = s;
            return err;
        },
        [&] { pxmFreeSplineSlopes(ctx, &made_); });
    EXPECT_EQ(msg, "");
    pxmFreeSplineSlopes(ctx, &none);
}

}  // namespace
