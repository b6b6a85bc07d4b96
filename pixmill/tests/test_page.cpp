// The page description tree: sizes in 1/2540 inch from image resolutions,
// the order of the region list, the kind checks of every accessor, and
// releases that leave no block behind.
#include <pixmill/page.h>

#include <string>
#include <vector>

#include "imagetest.h"

namespace {

// Builds small trees of page, region, pair and empty nodes, reads them back through the accessors
// and releases them. Images and nodes are released separately: pxmPageDestroy with flag 0 frees
// nodes only and the test still has to destroy its images, while flag 1 frees the images hanging
// in the tree too. Releasing a page takes its region list along, and releasing a pair its two
// parts, so a node that has been attached is not released by itself.
class PageTree : public pxmtest::ImageTest {
  protected:
    pixr* image(int w, int h, int d, uint32_t xRes, uint32_t yRes, int planes = 1) {
        pixr* img = make(w, h, d, planes);
        EXPECT_EQ(pxmSetResolution(ctx, img, xRes, yRes), PXM_OK);
        return img;
    }
};

// Whole dots per inch as 16.16 fixed point: the low 16 bits hold the fraction, so adding 32768
// means half a dot more.
constexpr uint32_t dpi(uint32_t d) {
    return d << 16;
}

// Both axes are divided by one resolution: each is rounded to whole dpi, the larger is taken, and
// pixels * 2540 / dpi is truncated. For 300 x 200 pixels at 300 and 200 dpi that gives 300 * 2540
// / 300 = 2540 and 200 * 2540 / 300 = 1693, where the vertical 200 dpi would have given 2540. For
// 99 x 1 at 99.5 dpi, rounded to 100, it gives 2514.6 and 25.4, cut to 2514 and 25.
TEST_F(PageTree, RegionSizesInUnitsOfTheLargerRoundedResolution) {
    struct Case {
        int w, h;
        uint32_t xRes, yRes;
        int32_t units_w, units_h;
    } cases[] = {
        {2550, 3300, dpi(300), dpi(300), 21590, 27940},  // 8.5 x 11 inch
        {300, 200, dpi(300), dpi(200), 2540, 1693},      // 300 for both axes
        {300, 200, dpi(200), dpi(300), 2540, 1693},
        {100, 100, dpi(100) - 32769, dpi(100), 2540, 2540},  // 99.5 less a bit: 99, 100 wins
        {99, 1, dpi(99) + 32768, dpi(50), 2514, 25},         // 99.5 rounds to 100
        {7, 3, dpi(600), dpi(600), 29, 12},                  // truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        pixr* img = image(c.w, c.h, 1, c.xRes, c.yRes);
        PxmPageNode* node = nullptr;
        ASSERT_EQ(pxmPageCreateRegion(ctx, 17, -5, img, nullptr, PXM_NODE_TEXT, &node), PXM_OK);
        int32_t x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(pxmPageGetBounds(ctx, node, &x, &y, &w, &h), PXM_OK);
        EXPECT_EQ(x, 17);  // positions are taken as given
        EXPECT_EQ(y, -5);
        EXPECT_EQ(w, c.units_w);
        EXPECT_EQ(h, c.units_h);
        PxmPageNode* pair = nullptr;
        ASSERT_EQ(pxmPageCreatePair(ctx, 1, 2, img, nullptr, nullptr, &pair), PXM_OK);
        ASSERT_EQ(pxmPageGetBounds(ctx, pair, &x, &y, &w, &h), PXM_OK);
        EXPECT_EQ(w, c.units_w);
        EXPECT_EQ(h, c.units_h);
        // Flag 0 is needed because node and pair hold the same image, which destroy releases once
        // at the end of the round.
        EXPECT_EQ(pxmPageDestroy(ctx, 0, &pair), PXM_OK);
        EXPECT_EQ(pxmPageDestroy(ctx, 0, &node), PXM_OK);
        EXPECT_EQ(node, nullptr);
        destroy({img});
    }
    EXPECT_EQ(pxmPageUnits(2550, dpi(300)), 21590);
    EXPECT_EQ(pxmPageUnits(850, dpi(100)), 21590);
    // 32767 is just under half a dot per inch; a rounded resolution of 0 must give 0 units and not
    // a division by zero.
    EXPECT_EQ(pxmPageUnits(5, 32767), 0);  // rounds to 0 dpi
}

// Position 1 puts a node at the end and the other values put it in front. For {1, 7, 0} the list
// grows as 0, then 1 0, then 2 1 0. Each list is read twice, by index and along the next links,
// and both readings must meet the same nodes.
TEST_F(PageTree, RegionListOrderAndWalk) {
    pixr* img = image(30, 20, 8, dpi(100), dpi(100));
    struct Case {
        std::vector<int32_t> positions;
        std::vector<int> order;  // indices of the nodes in list order
    } cases[] = {
        {{0, 1, 1}, {0, 1, 2}},
        {{1, 0}, {1, 0}},
        {{1, 7, 0}, {2, 1, 0}},  // any position but 1 goes in front
        {{0}, {0}},
    };
    for (const Case& c : cases) {
        PxmPageNode* page = nullptr;
        ASSERT_EQ(pxmPageCreate(ctx, 1000, 2000, &page), PXM_OK);
        std::vector<PxmPageNode*> nodes;
        for (int32_t pos : c.positions) {
            PxmPageNode* n = nullptr;
            ASSERT_EQ(pxmPageCreateRegion(ctx, 0, 0, img, nullptr, PXM_NODE_PICTURE, &n), PXM_OK);
            ASSERT_EQ(pxmPageAddRegion(ctx, page, n, pos), PXM_OK);
            nodes.push_back(n);
        }
        int32_t count = -1;
        ASSERT_EQ(pxmPageGetRegionCount(ctx, page, &count), PXM_OK);
        EXPECT_EQ(count, (int32_t)c.order.size());
        PxmPageNode* walked = page->first.node;
        for (size_t i = 0; i < c.order.size(); ++i) {
            PxmPageNode* r = nullptr;
            ASSERT_EQ(pxmPageGetRegion(ctx, page, (int32_t)i, &r), PXM_OK);
            EXPECT_EQ(r, nodes[c.order[i]]) << i;
            EXPECT_EQ(r, walked);
            ASSERT_EQ(pxmPageGetNext(ctx, walked, &walked), PXM_OK);
        }
        EXPECT_EQ(walked, nullptr);
        // beyond starts as a non-null node so that the null seen afterwards must have been written
        // by the call. An index at count or below 0 is not an error here: the status is PXM_OK and
        // the node is null.
        PxmPageNode* beyond = page;
        EXPECT_EQ(pxmPageGetRegion(ctx, page, count, &beyond), PXM_OK);
        EXPECT_EQ(beyond, nullptr);
        beyond = page;
        EXPECT_EQ(pxmPageGetRegion(ctx, page, -1, &beyond), PXM_OK);
        EXPECT_EQ(beyond, nullptr);
        // Releases the regions with the page but not img, which the regions of this page share and
        // the next case uses again.
        ASSERT_EQ(pxmPageDestroy(ctx, 0, &page), PXM_OK);
    }
    destroy({img});
}

// A bare node starts as a page with no neighbour and no regions; pxmPageCreate adds the size and
// puts the origin at 0, 0. x and y start at 1 so that the zeros must come from the call.
TEST_F(PageTree, NewNodesAndPages) {
    PxmPageNode* n = nullptr;
    ASSERT_EQ(pxmPageCreateNode(ctx, &n), PXM_OK);
    int32_t kind = -1;
    EXPECT_EQ(pxmPageGetKind(ctx, n, &kind), PXM_OK);
    EXPECT_EQ(kind, PXM_NODE_PAGE);
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(n->first.node, nullptr);
    EXPECT_EQ(pxmPageDestroy(ctx, 0, &n), PXM_OK);
    ASSERT_EQ(pxmPageCreate(ctx, 21590, 27940, &n), PXM_OK);
    int32_t x = 1, y = 1, w = 0, h = 0;
    EXPECT_EQ(pxmPageGetBounds(ctx, n, &x, &y, &w, &h), PXM_OK);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 21590);
    EXPECT_EQ(h, 27940);
    EXPECT_EQ(pxmPageDestroy(ctx, 0, &n), PXM_OK);
}

// Every accessor on a node of the wrong kind or a null node, by result.
TEST_F(PageTree, KindChecks) {
    pixr* img = image(20, 10, 1, dpi(300), dpi(300));
    PxmPageNode *page = nullptr, *text = nullptr, *empty = nullptr, *pair = nullptr;
    ASSERT_EQ(pxmPageCreate(ctx, 10, 10, &page), PXM_OK);
    ASSERT_EQ(pxmPageCreateRegion(ctx, 0, 0, img, nullptr, PXM_NODE_TEXT, &text), PXM_OK);
    ASSERT_EQ(pxmPageCreateNode(ctx, &empty), PXM_OK);
    ASSERT_EQ(pxmPageSetKind(ctx, empty, PXM_NODE_EMPTY), PXM_OK);
    // The pair takes over text and empty, so they are released through it at the end of the test.
    ASSERT_EQ(pxmPageCreatePair(ctx, 0, 0, img, text, empty, &pair), PXM_OK);
    pixr* gotImage = nullptr;
    PxmPageNode* gotNode = nullptr;
    int32_t count = 0, kind = 0, v = 0;
    // The calls run in table order while the array is being initialised, and the loop below only
    // compares their results. gotNode is passed on from row to row: it must still be null at the
    // last one, where pxmPageDestroy has to refuse it. A new row that stores a node there would
    // change that result.
    struct Case {
        const char* what;
        PxmError got, want;
    } cases[] = {
        {"kind of none", pxmPageGetKind(ctx, nullptr, &kind), PXM_OK},
        {"add to a region", pxmPageAddRegion(ctx, text, empty, 1), PXM_ERR_BAD_ARG},
        {"add to none", pxmPageAddRegion(ctx, nullptr, empty, 1), PXM_ERR_BAD_ARG},
        {"add nothing", pxmPageAddRegion(ctx, page, nullptr, 1), PXM_ERR_NULL_POINTER},
        {"count of a region", pxmPageGetRegionCount(ctx, text, &count), PXM_ERR_NODE_KIND},
        {"region of a pair", pxmPageGetRegion(ctx, pair, 0, &gotNode), PXM_ERR_NODE_KIND},
        {"first region of a region", pxmPageSetFirstRegion(ctx, text, empty), PXM_ERR_NODE_KIND},
        {"first region of none", pxmPageSetFirstRegion(ctx, nullptr, empty), PXM_ERR_BAD_ARG},
        {"next of none", pxmPageGetNext(ctx, nullptr, &gotNode), PXM_ERR_BAD_ARG},
        {"set next of none", pxmPageSetNext(ctx, nullptr, text), PXM_ERR_BAD_ARG},
        {"set kind of none", pxmPageSetKind(ctx, nullptr, 1), PXM_ERR_BAD_ARG},
        {"bounds of none", pxmPageGetBounds(ctx, nullptr, &v, &v, &v, &v), PXM_ERR_BAD_ARG},
        {"set bounds of none", pxmPageSetBounds(ctx, nullptr, 1, 2, 3, 4), PXM_ERR_BAD_ARG},
        {"mask of none", pxmPageGetMask(ctx, nullptr, &gotImage), PXM_ERR_BAD_ARG},
        {"set mask of none", pxmPageSetMask(ctx, nullptr, img), PXM_ERR_BAD_ARG},
        {"image of a page", pxmPageGetImage(ctx, page, &gotImage), PXM_ERR_BAD_ARG},
        {"image of a pair", pxmPageGetImage(ctx, pair, &gotImage), PXM_ERR_BAD_ARG},
        {"image of none", pxmPageGetImage(ctx, nullptr, &gotImage), PXM_ERR_BAD_ARG},
        {"set image of empty", pxmPageSetImage(ctx, empty, img), PXM_ERR_NODE_KIND},
        {"set image of none", pxmPageSetImage(ctx, nullptr, img), PXM_ERR_NULL_POINTER},
        {"first part of a region", pxmPageGetFirstPart(ctx, text, &gotNode), PXM_ERR_NOT_PAIR},
        {"second part of a page", pxmPageGetSecondPart(ctx, page, &gotNode), PXM_ERR_NOT_PAIR},
        {"set first part of empty", pxmPageSetFirstPart(ctx, empty, text), PXM_ERR_NOT_PAIR},
        {"set second part of none", pxmPageSetSecondPart(ctx, nullptr, text), PXM_ERR_BAD_ARG},
        {"region of kind 4", pxmPageCreateRegion(ctx, 0, 0, img, nullptr, 4, &gotNode),
         PXM_ERR_NODE_KIND},
        {"region of kind 0", pxmPageCreateRegion(ctx, 0, 0, img, nullptr, 0, &gotNode),
         PXM_ERR_NODE_KIND},
        {"region without image", pxmPageCreateRegion(ctx, 0, 0, nullptr, nullptr, 1, &gotNode),
         PXM_ERR_NULL_IMAGE},
        {"pair without image", pxmPageCreatePair(ctx, 0, 0, nullptr, text, empty, &gotNode),
         PXM_ERR_NULL_POINTER},
        {"destroy nothing", pxmPageDestroy(ctx, 1, nullptr), PXM_ERR_NULL_POINTER},
        {"destroy none", pxmPageDestroy(ctx, 1, &gotNode), PXM_ERR_NULL_POINTER},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // Asking a null node for its kind succeeds and answers PXM_NODE_NONE, unlike the other
    // accessors in the table, which return an error for a null node.
    EXPECT_EQ(kind, PXM_NODE_NONE);
    EXPECT_EQ(gotNode, nullptr);  // no failing constructor handed anything out
    // What the right kinds answer.
    EXPECT_EQ(pxmPageGetImage(ctx, text, &gotImage), PXM_OK);
    EXPECT_EQ(gotImage, img);
    EXPECT_EQ(pxmPageGetMask(ctx, pair, &gotImage), PXM_OK);
    EXPECT_EQ(gotImage, img);  // a pair's image is kept as its mask
    EXPECT_EQ(pxmPageGetFirstPart(ctx, pair, &gotNode), PXM_OK);
    EXPECT_EQ(gotNode, text);
    EXPECT_EQ(pxmPageGetSecondPart(ctx, pair, &gotNode), PXM_OK);
    EXPECT_EQ(gotNode, empty);
    // An unknown kind cannot be released.
    ASSERT_EQ(pxmPageSetKind(ctx, page, 9), PXM_OK);
    // The refused release keeps the node and the caller's pointer, so the page can be given its
    // kind back and then released.
    EXPECT_EQ(pxmPageDestroy(ctx, 0, &page), PXM_ERR_NODE_KIND);
    EXPECT_NE(page, nullptr);
    ASSERT_EQ(pxmPageSetKind(ctx, page, PXM_NODE_PAGE), PXM_OK);
    EXPECT_EQ(pxmPageDestroy(ctx, 0, &page), PXM_OK);
    EXPECT_EQ(pxmPageDestroy(ctx, 0, &pair), PXM_OK);  // with its two sub-nodes
    EXPECT_FALSE(stats.reports.empty());
    destroy({img});
}

// A description as the autoscan builds it, plus a pair: walked, then
// released with its images; the fixture checks that no block is left.
TEST_F(PageTree, BuiltWalkedAndReleasedWithItsImages) {
    pixr* text = image(1200, 1500, 1, dpi(300), dpi(300));
    PxmPageNode* page = nullptr;
    ASSERT_EQ(pxmPageCreate(ctx, 10160, 12700, &page), PXM_OK);
    PxmPageNode* n = nullptr;
    ASSERT_EQ(pxmPageCreateRegion(ctx, 0, 0, text, nullptr, PXM_NODE_TEXT, &n), PXM_OK);
    // On an empty list, putting in front and appending come to the same; the later regions are all
    // appended, so list order is creation order.
    ASSERT_EQ(pxmPageAddRegion(ctx, page, n, PXM_PAGE_PREPEND), PXM_OK);
    for (int i = 0; i < 3; ++i) {
        // Each image and mask here goes into one node only, because the release with flag 1 frees
        // whatever the nodes hold.
        pixr* pic = image(40 + i, 30, 8, dpi(100), dpi(100), i == 1 ? 3 : 1);
        pixr* mask = image(40 + i, 30, 1, dpi(100), dpi(100));
        n = nullptr;
        ASSERT_EQ(pxmPageCreateRegion(ctx, 2540 * i, 254, pic, mask, PXM_NODE_PICTURE, &n), PXM_OK);
        ASSERT_EQ(pxmPageAddRegion(ctx, page, n, PXM_PAGE_APPEND), PXM_OK);
    }
    PxmPageNode *sub1 = nullptr, *sub2 = nullptr, *pair = nullptr;
    pixr* a = image(8, 8, 4, dpi(200), dpi(200));
    pixr* b = image(8, 8, 8, dpi(200), dpi(200));
    ASSERT_EQ(pxmPageCreateRegion(ctx, 0, 0, a, nullptr, PXM_NODE_IMAGE, &sub1), PXM_OK);
    ASSERT_EQ(pxmPageCreateNode(ctx, &sub2), PXM_OK);
    ASSERT_EQ(pxmPageSetKind(ctx, sub2, PXM_NODE_EMPTY), PXM_OK);
    ASSERT_EQ(pxmPageCreatePair(ctx, 0, 0, b, sub1, sub2, &pair), PXM_OK);
    ASSERT_EQ(pxmPageAddRegion(ctx, page, pair, PXM_PAGE_APPEND), PXM_OK);

    std::vector<int32_t> kinds, xs, widths;
    // The loop follows the region list only, so it sees the pair as one entry and not sub1 and
    // sub2, which hang below it.
    for (PxmPageNode* r = page->first.node; r; r = r->next) {
        int32_t kind = 0, x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(pxmPageGetKind(ctx, r, &kind), PXM_OK);
        ASSERT_EQ(pxmPageGetBounds(ctx, r, &x, &y, &w, &h), PXM_OK);
        kinds.push_back(kind);
        xs.push_back(x);
        widths.push_back(w);
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{1, 3, 3, 3, 5}));
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 0, 2540, 5080, 0}));
    // Widths are truncated units: 1200 * 2540 / 300 = 10160, then 40, 41 and 42 pixels at 100 dpi
    // give 1016, 1041.4 and 1066.8, and the pair's 8 pixels at 200 dpi give 101.6.
    EXPECT_EQ(widths, (std::vector<int32_t>{10160, 1016, 1041, 1066, 101}));
    EXPECT_EQ(pxmPageDestroy(ctx, 1, &page), PXM_OK);
    EXPECT_EQ(page, nullptr);
}

TEST_F(PageTree, ReleaseWithoutTheFlagKeepsTheImages) {
    pixr* img = image(16, 16, 8, dpi(100), dpi(100));
    pixr* mask = image(16, 16, 1, dpi(100), dpi(100));
    PxmPageNode *page = nullptr, *n = nullptr;
    ASSERT_EQ(pxmPageCreate(ctx, 406, 406, &page), PXM_OK);
    ASSERT_EQ(pxmPageCreateRegion(ctx, 0, 0, img, mask, PXM_NODE_PICTURE, &n), PXM_OK);
    ASSERT_EQ(pxmPageAddRegion(ctx, page, n, PXM_PAGE_APPEND), PXM_OK);
    EXPECT_EQ(pxmPageDestroy(ctx, 0, &page), PXM_OK);
    // Still whole: the images are the caller's.
    EXPECT_EQ(pxmValidateImage(ctx, img, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32),
              PXM_OK);
    destroy({img, mask});
}

// injectFailures gets a constructor and a cleanup for the node it made, and an empty string is the
// expected answer. The three runs share n, so each cleanup has to leave it null for the next, as
// pxmPageDestroy does on success.
TEST_F(PageTree, FailedAllocationsLeaveNothing) {
    pixr* img = image(16, 16, 8, dpi(100), dpi(100));
    PxmPageNode* n = nullptr;
    EXPECT_EQ(pxmtest::injectFailures(
                  stats,
                  [&] { return pxmPageCreateRegion(ctx, 0, 0, img, nullptr, PXM_NODE_PICTURE, &n); },
                  [&] { pxmPageDestroy(ctx, 0, &n); }),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmPageCreatePair(ctx, 0, 0, img, nullptr, nullptr, &n); },
                  [&] { pxmPageDestroy(ctx, 0, &n); }),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmPageCreate(ctx, 1, 1, &n); },
                  [&] { pxmPageDestroy(ctx, 0, &n); }),
              "");
    destroy({img});
}

}  // namespace
