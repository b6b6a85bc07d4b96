// Connected components, checked against a breadth-first labelling.
#include <gtest/gtest.h>
#include <pixmill/ccs.h>
#include <pixmill/props.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "heapfail.h"
#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Bounding box (buffer coordinates), pixel and run counts.
struct Comp {
    // In a finished Comp, x and y count the 32-pixel border: image pixel (0, 0) is reported as
    // (32, 32).
    int x, y, w, h;
    long pixels, runs;
    // All six fields take part, so equality also demands equal pixel and run counts. With y ahead
    // of x, sorting puts components in order of their top row.
    auto key() const { return std::tie(y, x, w, h, pixels, runs); }
    bool operator<(const Comp& o) const { return key() < o.key(); }
    bool operator==(const Comp& o) const { return key() == o.key(); }
};

// GoogleTest finds this operator by argument lookup and prints mismatching components with it;
// without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Comp& c) {
    return os << "{" << c.x << "," << c.y << " " << c.w << "x" << c.h << " px " << c.pixels
              << " runs " << c.runs << "}";
}

// Breadth-first labelling of the image area; labels[] gives each pixel's
// component index or -1.
struct Reference {
    // Size of the image area without its border. Labels are indexed in these image coordinates,
    // while comps hold buffer coordinates, so callers subtract 32 from a reported column or row
    // before calling label().
    int w = 0, h = 0;
    std::vector<int> labels;
    std::vector<Comp> comps;
    // There is no range check here: a column outside 0..w-1 would read another row's label or
    // leave the vector, so the caller must have checked the position.
    int label(int x, int y) const { return labels[(size_t)y * w + x]; }
};

// Works in two passes: a flood fill finds labels, boxes and pixel counts, then a row scan adds the
// run counts. Connectivity 0 joins pixels through their four sides only; the other value the tests
// pass, 1, joins diagonals too.
Reference labelImage(const pixr* img, int connectivity) {
    Reference ref;
    ref.w = img->width;
    ref.h = img->height;
    ref.labels.assign((size_t)ref.w * ref.h, -1);
    std::vector<uint8_t> px((size_t)ref.w * ref.h);
    for (int y = 0; y < ref.h; ++y)
        for (int x = 0; x < ref.w; ++x) px[(size_t)y * ref.w + x] = (uint8_t)getPixel(img, x, y);
    std::deque<std::pair<int, int>> queue;
    for (int y0 = 0; y0 < ref.h; ++y0)
        for (int x0 = 0; x0 < ref.w; ++x0) {
            // The raster scan starts a fill only at a set pixel that no earlier fill reached, so
            // each component gets one index, equal to its place in comps.
            if (!px[(size_t)y0 * ref.w + x0] || ref.label(x0, y0) >= 0) continue;
            int id = (int)ref.comps.size();
            Comp c{x0, y0, x0, y0, 0, 0};  // x, y, max x, max y while filling
            // A pixel is labelled when it is queued, not when it is taken out. Otherwise several
            // neighbours could queue the same pixel and it would be counted more than once.
            ref.labels[(size_t)y0 * ref.w + x0] = id;
            queue.emplace_back(x0, y0);
            while (!queue.empty()) {
                auto [x, y] = queue.front();
                queue.pop_front();
                ++c.pixels;
                c.x = std::min(c.x, x), c.w = std::max(c.w, x);
                c.y = std::min(c.y, y), c.h = std::max(c.h, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Skips the pixel itself and, for connectivity 0, the four diagonal steps,
                        // which are those where both dx and dy are nonzero.
                        if ((dx == 0 && dy == 0) || (connectivity == 0 && dx != 0 && dy != 0))
                            continue;
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= ref.w || ny >= ref.h) continue;
                        size_t i = (size_t)ny * ref.w + nx;
                        if (!px[i] || ref.labels[i] >= 0) continue;
                        ref.labels[i] = id;
                        queue.emplace_back(nx, ny);
                    }
            }
            // Turns the maxima into sizes: columns 3 to 5 give 5 - 3 + 1 = 3. This has to come
            // before the border is added to x and y, or the sizes would come out 32 too small.
            c.w = c.w - c.x + 1;
            c.h = c.h - c.y + 1;
            c.x += 32;
            c.y += 32;
            ref.comps.push_back(c);
        }
    // A run starts at a set pixel whose left neighbour is clear or outside the row, so a row
    // "##.#" holds two. Pixels side by side share a label under both connectivities, so the run's
    // first pixel tells which component to credit.
    for (int y = 0; y < ref.h; ++y)
        for (int x = 0; x < ref.w; ++x)
            if (px[(size_t)y * ref.w + x] && (x == 0 || !px[(size_t)y * ref.w + x - 1]))
                ++ref.comps[(size_t)ref.label(x, y)].runs;
    return ref;
}

// Takes a copy, so the caller's list keeps its order. The comparisons go through it because the
// order in which components are reported is not part of what is checked.
std::vector<Comp> sorted(std::vector<Comp> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Seeds and run lists seen by the callbacks.
struct Seen {
    std::vector<Comp> comps;
    // Filled by onScan only, in step with comps: seeds[i] belongs to comps[i] as long as neither
    // is reordered.
    std::vector<std::pair<int, int>> seeds;
    long listedRuns = 0;  // run-list nodes counted
    // Counted from 0; the default -1 matches no call, so the walk runs to its end.
    int stopAt = -1;      // answer 7 on this call
};

// The user value is the address of a Seen, which must outlive the scan. The component is recorded
// before the stop test, so with stopAt 0 one component is kept when the callback answers 7.
int onScan(uintptr_t user, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pixels, int32_t runs,
           int32_t seedX, int32_t seedRow) {
    auto* s = reinterpret_cast<Seen*>(user);
    s->comps.push_back(Comp{x, y, w, h, pixels, runs});
    s->seeds.emplace_back(seedX, seedRow);
    return (int)s->comps.size() - 1 == s->stopAt ? 7 : 0;
}

int onExtract(uintptr_t user, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pixels,
              int32_t runs, const PxmRunNode* list) {
    auto* s = reinterpret_cast<Seen*>(user);
    s->comps.push_back(Comp{x, y, w, h, pixels, runs});
    // The run list handed to the callback ends in a null link, unlike the lists of
    // pxmRowRunsToList, which end at a node carrying PXM_RUN_TAIL_COLUMN.
    for (const PxmRunNode* n = list; n; n = n->next) ++s->listedRuns;
    return (int)s->comps.size() - 1 == s->stopAt ? 7 : 0;
}

using pxmtest::HeapFailure;

// Images from make and art are not tracked by the fixture: each test destroys its own.
class Components : public pxmtest::ContextTest {
  protected:
    pixr* make(int w, int h, int d = 1) {
        pixr* img = nullptr;
        // An EXPECT rather than an ASSERT, since GoogleTest's fatal assertions can only be used in
        // functions returning void. The border of 32 is what the reference's offset and the
        // buffer-level calls below count on.
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, 300 << 16, 300 << 16, 32, &img), PXM_OK);
        return img;
    }
    // Rows of '#' (set) and '.' (clear).
    pixr* art(const std::vector<std::string>& rows) {
        // The first row sets the width, so there must be at least one row and none may be longer
        // than the first.
        pixr* img = make((int)rows[0].size(), (int)rows.size());
        for (int y = 0; y < (int)rows.size(); ++y)
            for (int x = 0; x < (int)rows[y].size(); ++x)
                if (rows[y][x] == '#') setPixel(img, x, y, 1);
        return img;
    }
    // Runs every form over the image and checks it against the reference.
    void checkAgainstReference(pixr* img, int connectivity) {
        // The reference is computed once and serves all the forms: the buffer scan, the walk with
        // run lists, the collected list and, for connectivity 1, the rectangles.
        Reference ref = labelImage(img, connectivity);
        std::vector<Comp> want = sorted(ref.comps);
        long runs = 0;
        for (const Comp& c : want) runs += c.runs;

        Seen scan;
        // The buffer-level call knows nothing of the image's border, so the area starts at column
        // and row 32. The two zeros are the minimum width and height, which let every component
        // through.
        ASSERT_EQ(pxmScanComponents(img->data, (int32_t)img->bytesPerLine, 32, 32, img->width,
                                    img->height, 0, 0, connectivity,
                                    reinterpret_cast<uintptr_t>(&scan), onScan, nullptr),
                  PXM_OK);
        EXPECT_EQ(sorted(scan.comps), want);
        // Walks the unsorted list, because seeds are paired with components by index.
        for (size_t i = 0; i < scan.comps.size(); ++i) {
            auto [sx, sy] = scan.seeds[i];
            const Comp& c = scan.comps[i];
            // Must stop the test before the lookup below, which does not check its range.
            ASSERT_TRUE(sx >= 32 && sy >= 32 && sx < 32 + ref.w && sy < 32 + ref.h);
            int id = ref.label(sx - 32, sy - 32);
            ASSERT_GE(id, 0) << "seed on a clear pixel";
            EXPECT_EQ(ref.comps[(size_t)id], c) << "seed outside its component";
        }

        Seen walk;
        ASSERT_EQ(pxmForEachComponent(ctx, img, 0, 0, connectivity,
                                      reinterpret_cast<uintptr_t>(&walk), onExtract, nullptr),
                  PXM_OK);
        EXPECT_EQ(sorted(walk.comps), want);
        // Compares the total over all components; the lists are counted, not checked run by run.
        EXPECT_EQ(walk.listedRuns, runs);

        // Drawing every collected component back gives the image.
        PxmComponent* list = nullptr;
        ASSERT_EQ(pxmCollectComponents(ctx, img, 0, 0, connectivity, &list), PXM_OK);
        pixr* drawn = make(img->width, img->height);
        std::vector<Comp> got;
        for (const PxmComponent* c = list; c; c = c->next) {
            // No pixel count is taken from a collected component, so it is entered as 0 and
            // cleared in the expected list as well. From there on, want no longer serves for
            // comparing pixel counts.
            got.push_back(Comp{c->x, c->y, c->width, c->height, 0, c->runCount});
            ASSERT_EQ(pxmDrawComponent(ctx, c, 0, 0, drawn), PXM_OK);
        }
        for (Comp& c : want) c.pixels = 0;
        EXPECT_EQ(sorted(got), want);
        // Together these checks show that the run lists cover exactly the set pixels: a missing or
        // extra run would change the image, and one reaching too far would mark the border or
        // padding.
        EXPECT_TRUE(pxmtest::sameImage(drawn, img));
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(drawn));
        pxmFreeComponentList(&list);
        pxmDestroyImage(ctx, &drawn);

        // pxmFindComponentRects takes no connectivity; its result matches the labelling that joins
        // diagonals, so it is compared in that case only.
        if (connectivity == 1) {
            PxmRect* rects = nullptr;
            ASSERT_EQ(pxmFindComponentRects(ctx, img, 0, 0, &rects), PXM_OK);
            std::vector<Comp> boxes;
            for (const PxmRect* r = rects; r; r = r->next) {
                if (r->next) {
                    EXPECT_EQ(r->next->prev, r);
                }
                // Rectangles are in image coordinates, hence the added border. The user fields
                // carry the pixel count, the run count and then the column and row of a seed
                // pixel, also without the border.
                boxes.push_back(Comp{r->x + 32, r->y + 32, r->width, r->height, (long)r->user[0],
                                     (long)r->user[1]});
                int id = ref.label((int)r->user[2], (int)r->user[3]);
                ASSERT_GE(id, 0);
                EXPECT_EQ(ref.comps[(size_t)id], boxes.back());
            }
            // Uses ref.comps again, since the pixel counts in want were cleared above.
            EXPECT_EQ(sorted(boxes), sorted(ref.comps));
            pxmDestroyRectList(ctx, &rects);
        }
    }
    // The seed is fixed and GoogleTest builds a new fixture for each test, so every test draws the
    // same images on each run, whichever tests ran before it.
    std::mt19937 rng{1160};
};

TEST_F(Components, RandomImagesMatchBreadthFirstLabelling) {
    // Besides several densities, the sizes cover a single column, a single row, whole words (64)
    // and rows ending just inside a new 32-bit word (33) or partway through one (517, 1999).
    struct Case {
        int w, h;
        double density;
    } cases[] = {{2000, 40, 0.1}, {2000, 30, 0.6}, {1999, 40, 0.4}, {517, 120, 0.45},
                 {33, 300, 0.5},  {1, 100, 0.5},   {100, 1, 0.5},   {64, 64, 0.59}};
    for (const Case& c : cases)
        for (int connectivity : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " density " << c.density
                                            << " connectivity " << connectivity);
            pixr* img = make(c.w, c.h);
            pxmtest::fillRandom(img, rng, c.density);
            checkAgainstReference(img, connectivity);
            pxmDestroyImage(ctx, &img);
        }
}

TEST_F(Components, Shapes) {
    struct Case {
        std::vector<std::string> rows;
        int connectivity;
        size_t count;
    } cases[] = {
        {{"....", "...."}, 1, 0},
        {{".....", "..#..", "....."}, 0, 1},
        {{"#.", ".#"}, 1, 1},
        {{"#.", ".#"}, 0, 2},
        {{".#..", "#..."}, 1, 1},
        // A U whose arms join only in the last row; a W; a comb.
        {{"#...#", "#...#", "#...#", "#####"}, 0, 1},
        {{"#.#.#", "#.#.#", "#####"}, 0, 1},
        {{"#####", "#.#.#", "#.#.#"}, 0, 1},
        // Arms meeting diagonally, a spiral, a ring with an island.
        {{"#...#", ".#.#.", "..#.."}, 1, 1},
        {{"#...#", ".#.#.", "..#.."}, 0, 5},
        {{"######", ".....#", "####.#", "#..#.#", "#.##.#", "#....#", "######"}, 0, 1},
        {{"#####", "#...#", "#.#.#", "#...#", "#####"}, 1, 2},
        // Touching the last row and both side edges.
        {{"#......#", "#......#", "########"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows[0] << " connectivity " << c.connectivity);
        pixr* img = art(c.rows);
        // Checks the reference itself against a count made by hand before it is used as the
        // measure. The V of five pixels, for example, is one component with diagonals joined and
        // five without.
        EXPECT_EQ(labelImage(img, c.connectivity).comps.size(), c.count);
        checkAgainstReference(img, c.connectivity);
        pxmDestroyImage(ctx, &img);
    }
}

TEST_F(Components, WideImages) {
    // Columns beyond 32751 (border included) read as themselves.
    pixr* img = make(40000, 4);
    // With the border, column 32719 is buffer column 32751, so 32719 to 32721 form a run across
    // that limit. These three and 32700 touch the long run in the next row and join it: 1004
    // pixels in three runs. Columns 35000 and 39999 stay alone.
    for (int x : {32700, 32719, 32720, 32721, 35000, 39999}) setPixel(img, x, 1, 1);
    for (int x = 32000; x < 33000; ++x) setPixel(img, x, 2, 1);
    for (int x = 39990; x < 40000; ++x) setPixel(img, x, 3, 1);
    checkAgainstReference(img, 0);
    checkAgainstReference(img, 1);
    pxmDestroyImage(ctx, &img);
}

TEST_F(Components, MinimumsAreaAndStop) {
    // Holds three components: a 3x1 bar at the top left, a 1x3 column at the right edge and a
    // single pixel in the third row.
    pixr* img = art({"###...#", "......#", "#.....#", "......."});
    // Moves only the left edge and width of the scanned area; reported positions remain buffer
    // coordinates.
    auto scan = [&](int x, int w, int minW, int minH, Seen& s) {
        return pxmScanComponents(img->data, (int32_t)img->bytesPerLine, 32 + x, 32, w, 4, minW,
                                 minH, 1, reinterpret_cast<uintptr_t>(&s), onScan, nullptr);
    };
    struct Case {
        int x, w, minW, minH;
        std::vector<Comp> want;
    } cases[] = {
        {0, 7, 0, 0, {{32, 32, 3, 1, 3, 1}, {38, 32, 1, 3, 3, 3}, {32, 34, 1, 1, 1, 1}}},
        {0, 7, 2, 0, {{32, 32, 3, 1, 3, 1}}},  // narrow but tall: out
        {0, 7, 0, 2, {{38, 32, 1, 3, 3, 3}}},
        {0, 7, 3, 3, {}},
        {0, 7, -1, 0, {}},                     // unsigned: nothing is wide enough
        {1, 5, 0, 0, {{33, 32, 2, 1, 2, 1}}},  // columns outside the area are ignored
    };
    // Both minimums must be met: with 3 and 3 the bar fails on height and the column on width. The
    // area of columns 1 to 5 cuts the bar to two pixels starting at buffer column 33 and leaves
    // out the rest.
    for (const Case& c : cases) {
        Seen s;
        ASSERT_EQ(scan(c.x, c.w, c.minW, c.minH, s), PXM_OK);
        EXPECT_EQ(sorted(s.comps), sorted(c.want)) << c.x << " " << c.minW << " " << c.minH;
    }
    // A stop on the first component ends the scan with its answer.
    for (bool extract : {false, true}) {
        Seen s;
        s.stopAt = 0;
        int value = 0;
        PxmError err =
            extract ? pxmExtractComponents(img->data, (int32_t)img->bytesPerLine, 32, 32, 7, 4, 0,
                                           0, 1, reinterpret_cast<uintptr_t>(&s), onExtract, &value)
                    : pxmScanComponents(img->data, (int32_t)img->bytesPerLine, 32, 32, 7, 4, 0, 0,
                                        1, reinterpret_cast<uintptr_t>(&s), onScan, &value);
        // The callback's own answer comes back through the last argument, while the return value
        // says only that a callback ended the walk.
        EXPECT_EQ(err, PXM_ERR_CALLBACK_STOP);
        EXPECT_EQ(value, 7);
        EXPECT_EQ(s.comps.size(), 1u);
    }
    Seen s;
    // Stops at the second of three components, this time through the image-level entry.
    s.stopAt = 1;
    int value = 0;
    EXPECT_EQ(
        pxmForEachComponent(ctx, img, 0, 0, 0, reinterpret_cast<uintptr_t>(&s), onExtract, &value),
        PXM_ERR_CALLBACK_STOP);
    EXPECT_EQ(value, 7);
    // Counts reports since the start of the test, so it also shows that the two buffer-level stops
    // above reported nothing.
    EXPECT_EQ(stats.reports.size(), 1u);
    pxmDestroyImage(ctx, &img);
}

TEST_F(Components, Refusals) {
    pixr* img = art({"#.", ".#"});
    pixr* grey = make(4, 4, 2);
    pixr* bare = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 4, 4, 1, 0, 0, 0, &bare), PXM_OK);
    Seen s;
    auto u = reinterpret_cast<uintptr_t>(&s);
    PxmComponent* list = nullptr;
    PxmRect* rects = nullptr;
    EXPECT_EQ(pxmScanComponents(img->data, (int32_t)img->bytesPerLine, 32, 32, 2, 2, 0, 0, 2, u,
                                onScan, nullptr),
              PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmScanComponents(img->data, (int32_t)img->bytesPerLine, 32, 32, 2, 2, 0, 0, 0, u,
                                nullptr, nullptr),
              PXM_ERR_BAD_ARG);
    // A width that takes the area up to the column value marking the end of a run list is refused,
    // as real columns could then not be told from that mark.
    EXPECT_EQ(pxmExtractComponents(img->data, (int32_t)img->bytesPerLine, 32, 32,
                                   PXM_RUN_TAIL_COLUMN, 2, 0, 0, 0, u, onExtract, nullptr),
              PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmForEachComponent(ctx, img, 0, 0, 2, u, onExtract, nullptr), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCollectComponents(ctx, img, 0, 0, -1, &list), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCollectComponents(ctx, grey, 0, 0, 0, &list), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmFindComponentRects(ctx, bare, 0, 0, &rects), PXM_ERR_BORDER_NOT_ALLOWED);
    EXPECT_EQ(pxmFindComponentRects(ctx, img, 0, 0, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmForEachComponent(ctx, nullptr, 0, 0, 0, u, onExtract, nullptr),
              PXM_ERR_NULL_IMAGE);
    EXPECT_EQ(pxmDrawComponent(ctx, nullptr, 0, 0, img), PXM_ERR_NULL_POINTER);
    // The seven are two pxmForEachComponent, two pxmCollectComponents, two pxmFindComponentRects
    // and one pxmDrawComponent call; the three buffer-level refusals add none.
    EXPECT_EQ(stats.reports.size(), 7u);  // one line each from the image-level entries
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(rects, nullptr);
    EXPECT_TRUE(s.comps.empty());
    // An empty list may be freed, but the pointer to it must not be null. MemoryFailures relies on
    // this when a collection fails.
    EXPECT_EQ(pxmFreeComponentList(&list), PXM_OK);
    EXPECT_EQ(pxmFreeComponentList(nullptr), PXM_ERR_NULL_POINTER);
    for (pixr* p : {img, grey, bare}) pxmDestroyImage(ctx, &p);
}

// The pool hands out distinct elements and grows; sizes that do not fit
// the address space are refused, also where rounding them would wrap.
TEST(Pools, GrowAndRefuseSizesThatDoNotFit) {
    PxmPool* pool = nullptr;
    ASSERT_EQ(pxmPoolCreate(&pool, 24, 3), PXM_OK);
    std::vector<void*> taken;
    // Twenty elements are held at once from a pool created with a count of 3, so it has to grow
    // while earlier elements are in use.
    for (int i = 0; i < 20; ++i) {
        void* e = nullptr;
        ASSERT_EQ(pxmPoolGet(pool, &e), PXM_OK);
        // Fills the full 24 bytes asked for, so the element must really be that large and writable
        // to its end.
        std::memset(e, 0x5A, 24);
        taken.push_back(e);
    }
    // Sorting brings equal addresses together, so adjacent_find sees any element handed out twice.
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
    for (void*& e : taken) pxmPoolPut(pool, &e);
    pxmPoolDestroy(&pool);
    EXPECT_EQ(pool, nullptr);
    // Rounding SIZE_MAX - 3 up to a multiple of 8 would wrap to 0 and look like a tiny size. The
    // last size is one byte short of holding a pointer.
    for (size_t size : {SIZE_MAX, SIZE_MAX - 3, (size_t)PTRDIFF_MAX, sizeof(void*) - 1})
        EXPECT_EQ(pxmPoolCreate(&pool, size, 1), PXM_ERR_BAD_ARG) << size;
    EXPECT_EQ(pxmPoolCreate(&pool, 64, 0), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pool, nullptr);
}

// The run finders against a bit-by-bit reading of random rows, with the
// first and last columns anywhere; a first column before the row is refused.
TEST(RowRuns, MatchTheBitsAndStayInTheRow) {
    std::mt19937 rng(5);
    std::vector<uint32_t> row(8);
    PxmPool* pool = nullptr;
    ASSERT_EQ(pxmPoolCreate(&pool, sizeof(PxmRunNode), 16), PXM_OK);
    PxmRunNode head{};
    for (int trial = 0; trial < 300; ++trial) {
        // Every third row combines three random words with AND, leaving about one bit in eight
        // set; the others have about half, so both sparse and dense rows occur.
        for (uint32_t& w : row) w = trial % 3 ? rng() : (rng() & rng() & rng());
        // The row has 256 columns, 0 to 255. As first is at most 255, the divisor is at least 1
        // and last stays within first..255.
        const int first = (int)(rng() % 256), last = first + (int)(rng() % (256 - first));
        std::vector<int> want;
        // Builds start and end columns in turn. Neighbours outside first..last count as clear, so
        // a run over columns 5 to 12 with first 8 is expected as 8, 12. A single pixel at 9 gives
        // 9, 9.
        for (int x = first; x <= last; ++x) {
            bool on = pxmtest::getRowPixel(row.data(), x, 1);
            bool before = x > first && pxmtest::getRowPixel(row.data(), x - 1, 1);
            bool after = x < last && pxmtest::getRowPixel(row.data(), x + 1, 1);
            if (on && !before) want.push_back(x);
            if (on && !after) want.push_back(x);
        }
        std::vector<int32_t> pairs(200);
        int32_t* end = nullptr;
        // The last column is passed before the first. The capacity of 100 counts pairs, two
        // entries each, and end is set just past the last entry written.
        ASSERT_EQ(pxmRowRunsToArray(row.data(), last, first, pairs.data(), 100, 0, &end), PXM_OK);
        EXPECT_EQ(std::vector<int>(pairs.data(), end), want) << first << ".." << last;
        ASSERT_EQ(pxmRowRunsToList(row.data(), last, first, &head, pool), PXM_OK);
        std::vector<int> listed;
        // The first run sits in head itself, and the list stops at the tail column rather than at
        // a null link. For a stretch without set pixels head is already the tail.
        for (const PxmRunNode* n = &head; n->start != PXM_RUN_TAIL_COLUMN; n = n->next) {
            listed.push_back(n->start);
            listed.push_back(n->end);
        }
        EXPECT_EQ(listed, want);
    }
    int32_t pairs[4];
    int32_t* end = nullptr;
    // The row is passed from its second word on, so columns -32 and -1 would still fall inside the
    // vector. What is tested is the refusal, not a stray read.
    EXPECT_EQ(pxmRowRunsToArray(row.data() + 1, 40, -32, pairs, 2, 0, &end), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmRowRunsToList(row.data() + 1, 40, -1, &head, pool), PXM_ERR_BAD_ARG);
    // Alternate bits make 32 runs in 64 columns, far more than the two pairs allowed. The array is
    // filled up to its capacity and end shows that.
    row.assign(8, 0xAAAAAAAAu);
    EXPECT_EQ(pxmRowRunsToArray(row.data(), 63, 0, pairs, 2, 0, &end), PXM_ERR_LIST_FULL);
    EXPECT_EQ(end, pairs + 4);
    pxmPoolDestroy(&pool);
}

TEST_F(Components, DrawingClipsToTheImage) {
    pixr* img = make(70, 40);
    pxmtest::fillRandom(img, rng, 0.5);
    PxmComponent* list = nullptr;
    ASSERT_EQ(pxmCollectComponents(ctx, img, 0, 0, 1, &list), PXM_OK);
    // The shifts push the drawing over each side. The one by -1000 leaves nothing visible, and
    // (69, 39) and (-69, -39) leave a single corner pixel.
    struct Case {
        int dx, dy;
    } cases[] = {{-50, 0}, {40, 0}, {0, -30}, {0, 25}, {-1000, -1000}, {69, 39}, {-69, -39}};
    for (Case c : cases) {
        pixr* out = make(70, 40);
        for (const PxmComponent* k = list; k; k = k->next)
            ASSERT_EQ(pxmDrawComponent(ctx, k, c.dx, c.dy, out), PXM_OK);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 70; ++x) {
                // Looks up the source pixel for each output pixel. With dx -50, output column 19
                // shows source column 69, and from column 20 on nothing may be drawn.
                int sx = x - c.dx, sy = y - c.dy;
                bool inside = sx >= 0 && sx < 70 && sy >= 0 && sy < 40;
                ASSERT_EQ(getPixel(out, x, y), inside ? getPixel(img, sx, sy) : 0u)
                    << c.dx << "," << c.dy << " at " << x << "," << y;
            }
        // Clipping must be to the image area, not to the buffer: pixels landing in the border
        // would stay unseen by the loop above.
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        pxmDestroyImage(ctx, &out);
    }
    pxmFreeComponentList(&list);
    pxmDestroyImage(ctx, &img);
}

TEST_F(Components, MemoryFailures) {
    // Enough components and runs to need several pool blocks.
    pixr* img = make(300, 60);
    pxmtest::fillRandom(img, rng, 0.3);
    pixr* wide = make(2000, 6);
    pxmtest::fillRandom(wide, rng, 0.3);
    PxmRect* rects = nullptr;
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmFindComponentRects(ctx, img, 0, 0, &rects); },
                  [&] { pxmDestroyRectList(ctx, &rects); }),
              "");
    // A rectangle that cannot be made is no memory, reported down the chain.
    stats.reports.clear();
    // Makes the fifth allocation from here on fail. It is set back to 0 right after the call, so
    // that later allocations succeed.
    stats.failAt = stats.calls + 5;
    EXPECT_EQ(pxmFindComponentRects(ctx, img, 0, 0, &rects), PXM_ERR_NO_MEMORY);
    stats.failAt = 0;
    // Has to be fatal, as the lines below index the reports.
    ASSERT_EQ(stats.reports.size(), 3u);
    EXPECT_NE(stats.reports[1].find("File:fill6"), std::string::npos);
    EXPECT_NE(stats.reports[2].find("File:fill2"), std::string::npos);
    EXPECT_NE(stats.reports[2].find("Error: 1\n"), std::string::npos);
    EXPECT_EQ(rects, nullptr);

    // Every heap block of a collection and of a scan in turn (pools,
    // records): no memory, and nothing left behind (the leak check).
    for (bool collect : {true, false}) {
        // Frees its own list, so it can be repeated for every failing block; a failed collection
        // must leave the list null.
        auto run = [&] {
            if (collect) {
                PxmComponent* list = nullptr;
                PxmError err = pxmCollectComponents(ctx, img, 0, 0, 0, &list);
                EXPECT_EQ(err == PXM_OK, list != nullptr);
                pxmFreeComponentList(&list);
                return err;
            }
            Seen s;
            return pxmScanComponents(wide->data, (int32_t)wide->bytesPerLine, 32, 32, 2000, 6, 0, 0,
                                     0, reinterpret_cast<uintptr_t>(&s), onScan, nullptr);
        };
        long blocks = 0;
        {
            // Given 0, it only counts. The count is read while the object is still in scope and
            // sets the range of the loop below.
            HeapFailure count(0);
            ASSERT_EQ(run(), PXM_OK);
            blocks = HeapFailure::calls;
        }
        // Guards against an empty test: with few blocks, the loop would pass without having
        // reached the growing pools.
        ASSERT_GT(blocks, collect ? 100 : 4);
        for (long n = 1; n <= blocks; ++n) {
            HeapFailure fail(n);
            stats.reports.clear();
            // Each single failure must surface as no memory; a run that still succeeded would mean
            // a failed block was ignored.
            ASSERT_EQ(run(), PXM_ERR_NO_MEMORY) << n;
            // The buffer-level scan writes no reports, so only the collection's are examined.
            if (!collect) continue;
            ASSERT_FALSE(stats.reports.empty());
            EXPECT_NE(stats.reports.back().find("File:ccs"), std::string::npos);
            EXPECT_NE(stats.reports.back().find("Error: 1\n"), std::string::npos);
        }
    }
    pxmDestroyImage(ctx, &img);
    pxmDestroyImage(ctx, &wide);
}

}  // namespace
