// Standard structuring elements (shapes, loading, fetching, sets) and the
// element builders.
#include <gtest/gtest.h>
#include <pixmill/morph.h>
#include <pixmill/strel.h>

#include <string>
#include <vector>

#include "pxmtest.h"

using pxmtest::AllocStats;

namespace {

// Rows of X (hit), o (miss) and . (don't care) separated by '/'.
std::string drawing(const PxmStrel* s) {
    // Rows run top to bottom. A value that is neither hit nor miss is drawn as a dot, so an
    // element with a stray cell value looks like one with a don't-care cell.
    std::string out;
    for (int j = 0; j < s->height; ++j) {
        if (j) out += '/';
        for (int i = 0; i < s->width; ++i)
            out += s->cells[j][i] == PXM_CELL_HIT    ? 'X'
                   : s->cells[j][i] == PXM_CELL_MISS ? 'o'
                                                     : '.';
    }
    return out;
}

int countOf(const PxmStrel* s, int value) {
    int n = 0;
    for (int j = 0; j < s->height; ++j)
        for (int i = 0; i < s->width; ++i) n += s->cells[j][i] == value;
    return n;
}

class StdStrel : public ::testing::Test {
  protected:
    void SetUp() override { ctx = pxmtest::makeContext(stats); }
    // Destroying the context also gives back the elements it still holds, so tests may leave them
    // loaded. The shared manager must vanish with the last context, which means a test that makes
    // a second context has to destroy it before it ends.
    void TearDown() override {
        pxmtest::destroyContext(ctx);
        EXPECT_EQ(stats.liveBlocks, 0);
        EXPECT_EQ(pxmSharedStrelManager(), nullptr);
    }
    // Each call adds one more hold on the id and never releases it; the context does that when it
    // is destroyed. The pointer belongs to the manager, so callers must not destroy it.
    PxmStrel* load(int id) {
        EXPECT_EQ(pxmLoadStdStrel(ctx, id), PXM_OK);
        // The fetch refuses an output that is already filled, so this must start as null. It stays
        // null if the fetch fails, which the caller can test for.
        PxmStrel* s = nullptr;
        EXPECT_EQ(pxmGetStdStrel(ctx, id, &s), PXM_OK);
        return s;
    }
    // Holds of one context on an id, as opposed to the total over the contexts below.
    int count(PxmContext* c, int id) { return c->strelManager->slots[id].count; }
    // Total holds over the live contexts. There must be at least one live context, since the
    // shared manager is null otherwise.
    int shared(int id) { return pxmSharedStrelManager()->slots[id].count; }
    AllocStats stats;
    PxmContext* ctx = nullptr;
};

// Checks size, centre and cell counts for each listed id, and the full drawing where one is given.
// Hits and misses need not add up to the area: id 47 has 12 misses in 16 cells and leaves the
// inner 2x2 as don't care.
TEST_F(StdStrel, Shapes) {
    struct Shape {
        int id, w, h, cx, cy, hits, misses;
        const char* cells;  // null: not drawn here
    } shapes[] = {
        {1, 2, 1, 0, 0, 2, 0, nullptr},
        {2, 1, 2, 0, 0, 2, 0, nullptr},
        {10, 1, 6, 0, 2, 6, 0, nullptr},
        {19, 11, 1, 5, 0, 11, 0, nullptr},
        {20, 1, 11, 0, 5, 11, 0, nullptr},
        {21, 15, 1, 7, 0, 15, 0, nullptr},
        {22, 1, 15, 0, 7, 15, 0, nullptr},
        {25, 20, 1, 9, 0, 20, 0, nullptr},
        {28, 1, 25, 0, 12, 25, 0, nullptr},
        {37, 50, 1, 24, 0, 50, 0, nullptr},
        {38, 1, 50, 0, 24, 50, 0, nullptr},
        {39, 1, 1, 0, 0, 1, 0, nullptr},
        {40, 2, 2, 0, 0, 4, 0, nullptr},
        {42, 4, 4, 1, 1, 16, 0, nullptr},
        {43, 5, 5, 2, 2, 25, 0, nullptr},
        {44, 2, 2, 0, 0, 2, 0, ".X/X."},
        {45, 2, 2, 0, 0, 2, 0, "X./.X"},
        {46, 3, 3, 1, 1, 1, 8, "ooo/oXo/ooo"},
        {47, 4, 4, 1, 1, 0, 12, "oooo/o..o/o..o/oooo"},
        {48, 5, 5, 2, 2, 0, 16, nullptr},
        {49, 6, 6, 2, 2, 0, 20, nullptr},
        {50, 3, 3, 1, 1, 8, 1, "XXX/XoX/XXX"},
        {51, 4, 4, 1, 1, 12, 0, "XXXX/X..X/X..X/XXXX"},
        {52, 5, 5, 2, 2, 16, 0, nullptr},
        {53, 5, 5, 2, 2, 9, 0, "X.X.X/...../X.X.X/...../X.X.X"},
        {54, 7, 7, 3, 3, 16, 0, "...X.../.XXXX../.X....X/XX.X..X/XX....X/......./...XX.."},
        {55, 9, 9, 4, 4, 5, 6, nullptr},
        {56, 9, 9, 4, 4, 5, 6, nullptr},
        {57, 40, 1, 19, 0, 14, 0, nullptr},
        {58, 1, 40, 0, 19, 14, 0, nullptr},
        {59, 3, 3, 1, 1, 2, 2, ".o./o../.XX"},
        {60, 6, 10, 3, 5, 4, 4, nullptr},
        {61, 5, 2, 2, 1, 4, 6, "ooooo/XXXXo"},
        {62, 2, 5, 1, 1, 4, 6, "oo/oX/oX/oX/oX"},
        {63, 5, 21, 4, 10, 11, 5, nullptr},
        {64, 2, 2, 0, 0, 0, 0, "../.."},
    };
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.id);
        PxmStrel* s = load(sh.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, sh.id);
        EXPECT_EQ(s->width, sh.w);
        EXPECT_EQ(s->height, sh.h);
        EXPECT_EQ(s->centreX, sh.cx);
        EXPECT_EQ(s->centreY, sh.cy);
        EXPECT_EQ(countOf(s, PXM_CELL_HIT), sh.hits);
        EXPECT_EQ(countOf(s, PXM_CELL_MISS), sh.misses);
        // Elements without a drawing are pinned down by their counts here and by the single cells
        // checked after the loop.
        if (sh.cells) {
            EXPECT_EQ(drawing(s), sh.cells);
        }
    }
    // Cells the table above does not draw.
    auto cell = [&](int id, int i, int j) { return load(id)->cells[j][i]; };
    EXPECT_EQ(cell(55, 0, 0), PXM_CELL_MISS);
    EXPECT_EQ(cell(55, 8, 8), PXM_CELL_MISS);
    EXPECT_EQ(cell(55, 2, 4), PXM_CELL_HIT);
    EXPECT_EQ(cell(56, 4, 0), PXM_CELL_HIT);
    EXPECT_EQ(cell(56, 4, 6), PXM_CELL_HIT);
    EXPECT_EQ(cell(56, 8, 4), PXM_CELL_MISS);
    // Stepping by three from column 0 reaches column 39 at the 14th position, which agrees with
    // the 14 hits in the table; column 38 falls between two steps.
    EXPECT_EQ(cell(57, 39, 0), PXM_CELL_HIT);
    EXPECT_EQ(cell(57, 38, 0), PXM_CELL_DONT_CARE);
    EXPECT_EQ(cell(58, 0, 36), PXM_CELL_HIT);
    EXPECT_EQ(cell(60, 5, 0), PXM_CELL_HIT);
    EXPECT_EQ(cell(60, 0, 9), PXM_CELL_MISS);
    EXPECT_EQ(cell(60, 2, 9), PXM_CELL_HIT);
    EXPECT_EQ(cell(63, 0, 20), PXM_CELL_HIT);
    EXPECT_EQ(cell(63, 4, 15), PXM_CELL_MISS);
    EXPECT_EQ(cell(63, 0, 1), PXM_CELL_DONT_CARE);
    // Ids 1 to 43 are solid rectangles, lines included, whose centre is rounded towards the top
    // left: a width of 50 gives 24 and a width of 2 gives 0.
    for (int id = 1; id <= 43; ++id) {
        PxmStrel* s = load(id);
        EXPECT_EQ(countOf(s, PXM_CELL_HIT), s->width * s->height) << id;
        EXPECT_EQ(s->centreX, (s->width - 1) / 2) << id;
        EXPECT_EQ(s->centreY, (s->height - 1) / 2) << id;
    }
}

// Two contexts that load the same id get one element between them. The test then drops the holds
// one at a time to show that the element lives until the last one is gone.
TEST_F(StdStrel, ContextsShareOneElement) {
    AllocStats otherStats;
    PxmContext* other = pxmtest::makeContext(otherStats);
    ASSERT_EQ(pxmLoadStdStrel(ctx, 41), PXM_OK);
    ASSERT_EQ(pxmLoadStdStrel(other, 41), PXM_OK);
    PxmStrel* a = nullptr;
    PxmStrel* b = nullptr;
    ASSERT_EQ(pxmGetStdStrel(ctx, 41, &a), PXM_OK);
    ASSERT_EQ(pxmGetStdStrel(other, 41, &b), PXM_OK);
    EXPECT_EQ(a, b);
    // The shared count adds up both contexts' holds, while each context counts only its own.
    EXPECT_EQ(shared(41), 2);
    EXPECT_EQ(count(ctx, 41), 1);

    // The element and its plan outlive the context that built them.
    pixr* img = nullptr;
    // The image is made in the second context because it is still used after the first one has let
    // go of the element.
    ASSERT_EQ(pxmCreateImage(other, 50, 20, 1, 0, 0, 32, &img), PXM_OK);
    pixr* same = img;
    ASSERT_EQ(pxmDilate(ctx, img, a, &same), PXM_OK);
    // The dilation plan is stored in the element itself, so what the first context compiled is
    // there for the second as well.
    ASSERT_NE(a->dilationCode, nullptr);
    ASSERT_EQ(pxmReleaseStdStrel(ctx, nullptr, 41), PXM_OK);
    PxmStrel* gone = nullptr;
    // The element still exists, but this context no longer holds it, so a fetch through this
    // context must fail.
    EXPECT_EQ(pxmGetStdStrel(ctx, 41, &gone), PXM_ERR_STREL_NOT_BUILT);
    EXPECT_EQ(shared(41), 1);
    EXPECT_EQ(pxmDilate(other, img, b, &same), PXM_OK);
    EXPECT_NE(b->dilationCode, nullptr);
    ASSERT_EQ(pxmReleaseStdStrel(other, nullptr, 41), PXM_OK);
    // The last release destroys the element. From here on both a and b point to freed memory and
    // must not be used.
    EXPECT_EQ(pxmSharedStrelManager()->slots[41].strel, nullptr);
    pxmDestroyImage(other, &img);
    pxmtest::destroyContext(other);
    EXPECT_EQ(otherStats.liveBlocks, 0);
}

// Loads and releases are counted one for one, so two loads allow exactly two releases and the
// third is refused without driving the count below zero.
TEST_F(StdStrel, LoadReleaseAndFetchRules) {
    const long blocks = stats.liveBlocks;
    ASSERT_EQ(pxmLoadStdStrel(ctx, 41), PXM_OK);
    ASSERT_EQ(pxmLoadStdStrel(ctx, 41), PXM_OK);
    EXPECT_EQ(pxmReleaseStdStrel(ctx, nullptr, 41), PXM_OK);
    EXPECT_EQ(pxmReleaseStdStrel(ctx, nullptr, 41), PXM_OK);
    EXPECT_EQ(pxmReleaseStdStrel(ctx, nullptr, 41), PXM_ERR_NOT_PRESENT);
    EXPECT_EQ(count(ctx, 41), 0);

    PxmStrel* s = nullptr;
    // The fetch accepts one id more than the loader: 65 passes its range check but is not built,
    // and 66 and 0 are out of range. Loading stops at 64 and reports a bad argument outside that
    // range.
    EXPECT_EQ(pxmGetStdStrel(ctx, 65, &s), PXM_ERR_STREL_NOT_BUILT);
    EXPECT_EQ(pxmGetStdStrel(ctx, 66, &s), PXM_ERR_STREL_ID);
    EXPECT_EQ(pxmGetStdStrel(ctx, 0, &s), PXM_ERR_STREL_ID);
    EXPECT_EQ(pxmGetStdStrel(ctx, 7, nullptr), PXM_ERR_NULL_POINTER);
    for (int id : {0, 65, -3}) EXPECT_EQ(pxmLoadStdStrel(ctx, id), PXM_ERR_BAD_ARG) << id;
    ASSERT_EQ(pxmLoadStdStrel(ctx, 7), PXM_OK);
    // A non-null value that is no element at all: the fetch must refuse it on sight and hand it
    // back unchanged.
    PxmStrel* filled = reinterpret_cast<PxmStrel*>(&stats);
    EXPECT_EQ(pxmGetStdStrel(ctx, 7, &filled), PXM_ERR_BAD_ARG);
    EXPECT_EQ(filled, reinterpret_cast<PxmStrel*>(&stats));

    EXPECT_EQ(pxmLoadStdStrel(nullptr, 7), PXM_ERR_NO_CONTEXT);
    EXPECT_EQ(pxmGetStdStrel(nullptr, 7, &s), PXM_ERR_NO_CONTEXT);
    EXPECT_EQ(pxmLoadBaseStrels(nullptr), PXM_ERR_NO_CONTEXT);
    EXPECT_EQ(pxmFreeExtraStrels(nullptr), PXM_ERR_NO_CONTEXT);
    // The manager is only detached for the next four checks. It has to be put back, or the context
    // could not release id 7, which it still holds.
    PxmStrelManager* m = ctx->strelManager;
    ctx->strelManager = nullptr;
    EXPECT_EQ(pxmLoadStdStrel(ctx, 7), PXM_ERR_NO_STREL_MANAGER);
    EXPECT_EQ(pxmGetStdStrel(ctx, 7, &s), PXM_ERR_NO_STREL_MANAGER);
    EXPECT_EQ(pxmLoadExtraStrels(ctx), PXM_ERR_NO_STREL_MANAGER);
    EXPECT_EQ(pxmFreeBaseStrels(ctx), PXM_ERR_NO_STREL_MANAGER);
    ctx->strelManager = m;
    // Standard elements never touch the context's allocators.
    EXPECT_EQ(stats.liveBlocks, blocks);
}

TEST_F(StdStrel, Sets) {
    // One hold taken by hand before the set is loaded, so the counts of id 41 show whether the set
    // adds and removes only its own hold.
    ASSERT_EQ(pxmLoadStdStrel(ctx, 41), PXM_OK);
    ASSERT_EQ(pxmLoadBaseStrels(ctx), PXM_OK);
    // The second load finds the set's flag already up and adds no holds: id 41 stays at 2 and the
    // others at 1.
    ASSERT_EQ(pxmLoadBaseStrels(ctx), PXM_OK);
    EXPECT_EQ(ctx->strelManager->baseLoaded, 1u);
    for (int id = 1; id <= 45; ++id) EXPECT_EQ(count(ctx, id), id == 41 ? 2 : 1) << id;
    EXPECT_EQ(count(ctx, 46), 0);
    ASSERT_EQ(pxmFreeBaseStrels(ctx), PXM_OK);
    EXPECT_EQ(ctx->strelManager->baseLoaded, 0u);
    for (int id = 1; id <= 45; ++id) EXPECT_EQ(count(ctx, id), id == 41 ? 1 : 0) << id;
    EXPECT_EQ(pxmFreeBaseStrels(ctx), PXM_ERR_NOT_PRESENT);

    ASSERT_EQ(pxmLoadExtraStrels(ctx), PXM_OK);
    // The extra set covers 46 to 56; id 57 belongs to neither set and stays at 0.
    for (int id = 46; id <= 57; ++id) EXPECT_EQ(count(ctx, id), id <= 56 ? 1 : 0) << id;
    // A failed free keeps the flag and the ids after the failure.
    ASSERT_EQ(pxmReleaseStdStrel(ctx, nullptr, 50), PXM_OK);
    // Drops earlier reports so that the checks below see only those of the failing free.
    stats.reports.clear();
    EXPECT_EQ(pxmFreeExtraStrels(ctx), PXM_ERR_NOT_PRESENT);
    EXPECT_EQ(ctx->strelManager->extraLoaded, 1u);
    EXPECT_EQ(count(ctx, 49), 0);
    EXPECT_EQ(count(ctx, 51), 1);
    ASSERT_GE(stats.reports.size(), 2u);
    EXPECT_NE(stats.reports.back().find("File:strel11"), std::string::npos);
    // Destroying the context releases the rest.
}

TEST_F(StdStrel, Builders) {
    struct Built {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture; the context and
        // output arrive as arguments.
        PxmError (*make)(PxmContext*, PxmStrel**);
        int cx, cy;
        const char* cells;
    } built[] = {
        {"centred 4x3",
         [](PxmContext* c, PxmStrel** o) { return pxmCreateCenteredRectStrel(c, 4, 3, o); }, 1, 1,
         "XXXX/XXXX/XXXX"},
        {"rect off centre",
         [](PxmContext* c, PxmStrel** o) { return pxmCreateRectStrel(c, 2, 1, -3, 7, o); }, -3, 7,
         "XX"},
        {"thin h 0", [](PxmContext* c, PxmStrel** o) { return pxmCreateThinHLineStrel(c, 0, o); },
         2, 0, "X.X.X"},
        {"thin h 2", [](PxmContext* c, PxmStrel** o) { return pxmCreateThinHLineStrel(c, 2, o); },
         2, 2, "o.o.o/...../X.X.X/...../o.o.o"},
        {"thin v 0", [](PxmContext* c, PxmStrel** o) { return pxmCreateThinVLineStrel(c, 0, o); },
         0, 2, "X/./X/./X"},
        {"thin v 2", [](PxmContext* c, PxmStrel** o) { return pxmCreateThinVLineStrel(c, 2, o); },
         2, 2, "o.X.o/...../o.X.o/...../o.X.o"},
    };
    // Each builder goes through the same steps: build, compare, refuse a filled output, then
    // repeat the build under allocation failures. The first element is destroyed before that last
    // step.
    for (const Built& b : built) {
        SCOPED_TRACE(b.what);
        PxmStrel* s = nullptr;
        ASSERT_EQ(b.make(ctx, &s), PXM_OK);
        EXPECT_EQ(s->kind, PXM_STREL_KIND_CUSTOM);
        EXPECT_EQ(s->centreX, b.cx);
        EXPECT_EQ(s->centreY, b.cy);
        EXPECT_EQ(drawing(s), b.cells);
        // A filled output is refused and kept.
        PxmStrel* keep = s;
        EXPECT_EQ(b.make(ctx, &keep), PXM_ERR_BAD_ARG);
        EXPECT_EQ(keep, s);
        pxmDestroyStrel(ctx, &s);
        // Must be null at the start because the builders refuse a filled output; the cleanup
        // brings it back to null between attempts.
        PxmStrel* made = nullptr;
        EXPECT_EQ(
            pxmtest::injectFailures(
                stats, [&] { return b.make(ctx, &made); }, [&] { pxmDestroyStrel(ctx, &made); }),
            "");
    }
    PxmStrel* s = nullptr;
    EXPECT_EQ(pxmCreateCenteredRectStrel(ctx, 0, 3, &s), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateRectStrel(ctx, 3, -1, 0, 0, &s), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateThinHLineStrel(ctx, -1, &s), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateThinVLineStrel(ctx, -1, &s), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateCenteredRectStrel(ctx, 3, 3, nullptr), PXM_ERR_NULL_POINTER);
    // The refused calls above must not have stored anything.
    EXPECT_EQ(s, nullptr);
}

// Checks which kind each cell pattern is given and that only a solid rectangle with both sides
// above 1 can be split into two lines.
TEST_F(StdStrel, ClassifyAndSplit) {
    struct Case {
        int w, h;
        std::vector<int> cells;  // row by row; empty: all hits
        int kind;
    } cases[] = {
        {1, 1, {}, PXM_STREL_HLINE},
        {5, 1, {}, PXM_STREL_HLINE},
        {1, 5, {}, PXM_STREL_VLINE},
        {7, 1, {1, 1, 1, 0, 1, 1, 1}, PXM_STREL_LINE_GAP},
        {1, 4, {1, 2, 1, 1}, PXM_STREL_LINE_GAP},
        {3, 2, {}, PXM_STREL_RECT},
        {3, 3, {1, 1, 1, 1, 2, 1, 1, 1, 1}, PXM_STREL_OTHER},
        {2, 2, {0, 0, 0, 0}, PXM_STREL_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kind " << c.kind);
        PxmStrel* s = nullptr;
        ASSERT_EQ(pxmCreateRectStrel(ctx, c.w, c.h, 0, 0, &s), PXM_OK);
        // The rectangle starts with all hits, and an empty list leaves it so. Index k maps to row
        // k / w and column k % w: in the 3x3 case k = 4 is the middle cell.
        for (size_t k = 0; k < c.cells.size(); ++k)
            s->cells[k / c.w][k % c.w] = (uint16_t)c.cells[k];
        int32_t kind = 0;
        EXPECT_EQ(pxmClassifyStrel(ctx, s, &kind), PXM_OK);
        EXPECT_EQ(kind, c.kind);
        PxmStrel* h = nullptr;
        PxmStrel* v = nullptr;
        // Lines are refused too, although they consist of hits only.
        EXPECT_EQ(pxmSplitRectStrel(ctx, s, &h, &v),
                  c.kind == PXM_STREL_RECT ? PXM_OK : PXM_ERR_STREL_NOT_RECT);
        pxmDestroyStrel(ctx, &h);
        pxmDestroyStrel(ctx, &v);
        pxmDestroyStrel(ctx, &s);
    }
    int32_t kind = 0;
    EXPECT_EQ(pxmClassifyStrel(ctx, nullptr, &kind), PXM_ERR_BAD_ARG);

    PxmStrel* rect = nullptr;
    ASSERT_EQ(pxmCreateRectStrel(ctx, 5, 3, 1, 2, &rect), PXM_OK);
    PxmStrel* h = nullptr;
    PxmStrel* v = nullptr;
    // Each line keeps the centre along its own direction and has 0 in the other: (1, 2) becomes
    // (1, 0) for the row of 5 and (0, 2) for the column of 3.
    ASSERT_EQ(pxmSplitRectStrel(ctx, rect, &h, &v), PXM_OK);
    EXPECT_EQ(drawing(h), "XXXXX");
    EXPECT_EQ(h->centreX, 1);
    EXPECT_EQ(h->centreY, 0);
    EXPECT_EQ(drawing(v), "X/X/X");
    EXPECT_EQ(v->centreX, 0);
    EXPECT_EQ(v->centreY, 2);
    // Both outputs still hold the lines from the first split, so the call must refuse them.
    EXPECT_EQ(pxmSplitRectStrel(ctx, rect, &h, &v), PXM_ERR_BAD_ARG);
    PxmStrel* none = nullptr;
    EXPECT_EQ(pxmSplitRectStrel(ctx, nullptr, &none, &v), PXM_ERR_BAD_ARG);
    // Destroying sets the pointers back to null, which the repeated split below needs for its
    // outputs.
    pxmDestroyStrel(ctx, &h);
    pxmDestroyStrel(ctx, &v);
    // A failing second line takes the first with it.
    EXPECT_EQ(pxmtest::injectFailures(
                  stats,
                  [&] {
                      PxmError err = pxmSplitRectStrel(ctx, rect, &h, &v);
                      if (err != PXM_OK) {
                          EXPECT_EQ(h, nullptr);
                          EXPECT_EQ(v, nullptr);
                      }
                      return err;
                  },
                  [&] {
                      pxmDestroyStrel(ctx, &h);
                      pxmDestroyStrel(ctx, &v);
                  }),
              "");
    // The rectangle has to stay alive this long because each injected attempt splits it again.
    pxmDestroyStrel(ctx, &rect);
}

}  // namespace
