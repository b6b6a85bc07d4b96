// Page information from connected components: text-line marking,
// text-frame marking and region colour statistics.
#include <pixmill/imginfo.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/reduce.h>
#include <pixmill/strel.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "imginfo_internal.h"
#include "pxm_internal.h"

namespace {
// Marks text lines and text frames on bilevel pages, measures the colours of mask regions, finds
// which way text runs, and tests whether a region's edges are solid. Both markings go through
// markPage, which checks the page, makes or checks the mask and runs a marker object whose steps
// must follow a fixed order. Component scanners call back with coordinates of the bordered buffer,
// 32 more than page coordinates; the collectors put every record at the head of a list, so lists
// run against the order of the calls. Marking sets bits in the mask, so what a passed-in mask
// already holds stays there.
constexpr char kSrcFile[] = "imginfo";
}  // namespace

namespace pxm::imginfo {

// Switches chain() to the plain walk, gridCell() to a single cell for the page, and weakRecords()
// and pageVerdict() to their exhaustive searches. It is read several times in one marking, so it
// must not change while one runs.
bool plainChainWalk = false;

// Takes the larger of the two resolutions as 16.16 fixed point and rounds it: 300 << 16 gives 300.
// The cap at 0x7FFFFFF keeps the small multiples used later, such as 8 * dpi, within int32_t. A
// page with both fields 0 gives 0, which is why later size limits have their own minimums.
int32_t pageDpi(const pixr* page, uint32_t fallbackBelow) {
    uint32_t raw = std::max(page->xRes, page->yRes);
    uint32_t dpi = (uint32_t)(((uint64_t)raw + 0x8000) >> 16);
    // A field holding a plain 300 rounds to (300 + 32768) >> 16 = 0, which is below the fallback
    // limit, so the raw 300 is used.
    if (dpi < fallbackBelow) dpi = raw;
    return (int32_t)std::min<uint32_t>(dpi, 0x7FFFFFF);
}

// A mask handed in must be a bilevel single plane of the page's size and keeps its contents.
// `*created` turns true only after a successful creation, so the caller can tell a mask it may
// destroy from one that belongs to its own caller.
PxmError prepareMask(PxmContext* ctx, const pixr* page, int32_t dpi, pixr** maskOut,
                     bool* created) {
    *created = false;
    if (*maskOut) {
        PxmError err = pxmValidateImage(ctx, *maskOut, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                        PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
        if (err != PXM_OK) return err;
        if ((*maskOut)->width != page->width || (*maskOut)->height != page->height)
            return PXM_ERR_BAD_ARG;
        return PXM_OK;
    }
    // A new mask gets the rounded dpi as its resolution, not the page's 16.16 value.
    PxmError err = pxmCreateImage(ctx, page->width, page->height, 1, (uint32_t)dpi, (uint32_t)dpi,
                                  32, maskOut);
    if (err == PXM_OK) *created = true;
    return err;
}

// The steps both markings share: the page checked, its dpi (plain values
// below `fallbackBelow` taken as they stand), the mask made or checked, the
// marker run, a mask the call made destroyed on failure.
template <class Marker>
PxmError markPage(PxmContext* ctx, const pixr* page, pixr** maskOut, uint32_t fallbackBelow) {
    if (!page || !maskOut) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err =
        pxmValidateImage(ctx, page, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                         PXM_ACCEPT_ONE_PLANE | PXM_ACCEPT_THREE_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Size, dpi and components are all taken from the image primaryOf picks, so a three-plane page
    // is handled like a single-plane one from here on.
    const pixr* p = pxm::primaryOf(page);
    const int32_t dpi = pageDpi(p, fallbackBelow);
    bool created = false;
    err = prepareMask(ctx, p, dpi, maskOut, &created);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    {
        // The inner scope makes the marker's destructor release its records and helper images
        // before the mask is handed back or destroyed.
        Marker marker(ctx, p, dpi);
        err = marker.run(*maskOut);
    }
    if (err != PXM_OK) {
        // A mask passed in is left alone even after a failure, and may then hold the marks made
        // before it.
        if (created) pxmDestroyImage(ctx, maskOut);
        return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

// Frees the chain of blocks from the newest back. Boxes are not freed one by one: unlinking a box
// from a list leaves its memory in the pool, so no list may be used after the pool is gone.
BoxPool::~BoxPool() {
    while (block_) {
        Block* previous = block_->previous;
        freeRecord(ctx_, block_);
        block_ = previous;
    }
}

bool BoxPool::grow() {
    // Blocks double from 256 boxes up to 8192.
    const size_t cap = cap_ ? std::min<size_t>(2 * cap_, 8192) : 256;
    // The extra alignof(LineBox) - 1 bytes leave room to move the first box up to an aligned
    // address after the header without losing one at the end.
    const size_t bytes = sizeof(Block) + alignof(LineBox) - 1 + cap * sizeof(LineBox);
    // Left unset: every box taken is written in full before it is read.
    auto* b = static_cast<Block*>(allocIn(ctx_, PXM_SET_RECORDS, bytes));
    if (!b) return false;
    // The pool changes only after the allocation has succeeded, so a failed call leaves the
    // earlier blocks and boxes as they were.
    b->previous = block_;
    block_ = b;
    const uintptr_t at = reinterpret_cast<uintptr_t>(b + 1);
    // Rounds up to the next multiple of the alignment, a power of two: with alignment 8, an
    // address ending in 0x04 moves to 0x08 and one ending in 0x08 stays.
    boxes_ = reinterpret_cast<LineBox*>((at + alignof(LineBox) - 1) &
                                        ~(uintptr_t)(alignof(LineBox) - 1));
    cap_ = cap;
    used_ = 0;
    return true;
}

// A new record of one component (x, y in bordered-buffer coordinates),
// put at the head of a collector's list.
template <class Box>
static void startTextBox(Box* b, int32_t x, int32_t y, int32_t width, int32_t height,
                         int32_t pixels, int32_t runs, Box** head) {
    // Takes the 32-pixel border off, so records hold page coordinates; `bottom` is the last row of
    // the box, while x + width is one past its last column.
    b->x = x - 32;
    b->top = y - 32;
    b->width = width;
    b->height = height;
    b->bottom = b->top + height - 1;
    b->pixels = pixels;
    b->runs = runs;
    b->members = 1;
    // Works out as half the height, rounded down: 5 rows below the top for heights 10 and 11.
    // mergeInto computes the centre as (top + bottom) / 2, which for a box of height 10 gives 4,
    // so a fresh box and a merged one of the same extent can differ by a row.
    b->centre = b->top + (int32_t)((2 * (int64_t)height + 1) / 4);
    b->heightSum = height;
    if constexpr (std::is_same_v<Box, PxmTextBox>) {
        b->y = b->top;
        // The sum starts as the box's own centre, so that adding sums on a merge keeps the total
        // over all members; divided by `members` it is their mean centre.
        b->centreSum = b->centre;
    }
    b->next = *head;
    b->previous = nullptr;
    if (*head) (*head)->previous = b;
    *head = b;
}

// Scan callback for text lines. It returns 0 once the box is stored and the reported error when
// the pool cannot grow. `count` has to stay equal to the length of the list, since toArray sizes
// its array by it.
int collectPooled(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t pixels, int32_t runs, int32_t seedX, int32_t seedRow) {
    (void)seedX;
    (void)seedRow;
    auto* col = reinterpret_cast<PoolCollector*>(user);
    LineBox* b = col->pool->take();
    if (!b) return PXM_FAIL(col->ctx, PXM_ERR_NO_MEMORY);
    startTextBox(b, x, y, width, height, pixels, runs, &col->head);
    ++col->count;
    return 0;
}

// Sorts box indices into square cells by counting: one pass counts the boxes over each cell, a
// running sum turns the counts into positions, and a last pass writes the indices into one block.
// The boxes are copied, so later changes to the records do not show in the grid. Returns false
// when memory runs out.
bool Grid::build(LineBox* const* recs, int32_t n, int32_t width, int32_t height, int32_t cellSize) {
    shift_ = 0;  // the cell size rounded down to a power of two
    while (shift_ < 30 && (2 << shift_) <= cellSize) ++shift_;
    // A cell size of 60 gives shift 5 and cells of 32, since 64 would be larger than asked; the
    // shift then replaces divisions when a coordinate is turned into a cell.
    cell_ = 1 << shift_;
    cols_ = std::max(1, (width + cell_ - 1) / cell_);
    rows_ = std::max(1, (height + cell_ - 1) / cell_);
    size_t cells = (size_t)cols_ * rows_;
    // Each box's cells (first cell, columns and rows covered), worked out once.
    struct Cover {
        int32_t first, cols, rows;
    };
    HeapArray<Cover> cover;
    // start_ serves as a counter and must begin at zero. The other two arrays are written in full
    // by the next loop before they are read, so they can stay unset.
    if (!start_.alloc(cells + 1) || !boxes_.allocUnset((size_t)std::max(n, 1)) ||
        !cover.allocUnset((size_t)std::max(n, 1)))
        return false;
    size_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        const LineBox* b = recs[i];
        boxes_[i] = GridBox{b->x, b->width, b->top, b->bottom, b->height, b->centre};
        int32_t c0, c1, r0, r1;
        span(boxes_[i], &c0, &c1, &r0, &r1);
        const int32_t first = r0 * cols_ + c0, nc = c1 - c0 + 1, nr = r1 - r0 + 1;
        cover[i] = Cover{first, nc, nr};
        if (nc == 1 && nr == 1) {
            ++start_[(size_t)first];
        } else {
            for (int32_t r = 0; r < nr; ++r)
                for (int32_t c = 0; c < nc; ++c) ++start_[(size_t)first + (size_t)r * cols_ + c];
        }
        total += (size_t)nc * nr;
    }
    // Each cell's end, then filled from there down (boxes in falling
    // order), which leaves each cell's start.
    for (size_t k = 1; k < cells; ++k) start_[k] += start_[k - 1];
    // Counts of 2, 0 and 1 have become the ends 2, 2 and 3. The filling below turns them into the
    // starts 0, 2 and 2, and this extra entry, 3, closes the last cell, so that cell k holds the
    // items from start_[k] up to start_[k + 1].
    start_[cells] = total;
    if (!items_.allocUnset(std::max<size_t>(total, 1))) return false;
    // Filling downwards with falling i leaves the indices inside a cell rising, which is the order
    // of the list the array was made from.
    for (int32_t i = n; i-- > 0;) {
        const Cover cv = cover[i];
        if (cv.cols == 1 && cv.rows == 1) {
            items_[--start_[(size_t)cv.first]] = i;
        } else {
            for (int32_t r = 0; r < cv.rows; ++r)
                for (int32_t c = 0; c < cv.cols; ++c)
                    items_[--start_[(size_t)cv.first + (size_t)r * cols_ + c]] = i;
        }
    }
    return true;
}

}  // namespace pxm::imginfo

using pxm::imginfo::BoxList;
using pxm::imginfo::Grid;
using pxm::imginfo::GridBox;
using pxm::imginfo::HeapArray;
using pxm::imginfo::LineBox;
using pxm::imginfo::LineList;

namespace {

// ---- Text lines ----

struct Cluster {
    // A stretch of neighbouring heights that occur in the smoothed height histogram; both ends
    // belong to it.
    int32_t start, end, mean;
    // Three for each box, since a box is entered at its height and at the heights one below and
    // one above.
    int64_t count;
};

// Tests on two boxes; either may be a record or a grid's copy of one.
template <class A, class B>
inline bool rowsOverlap(const A* a, const B* b) {
    // Bottom rows belong to the box, so one shared row is enough: rows 0 to 10 and 10 to 20
    // overlap here but not in the strict form below.
    return b->top <= a->bottom && a->top <= b->bottom;
}
template <class A, class B>
inline bool rowsOverlapStrict(const A* a, const B* b) {
    return b->top < a->bottom && a->top < b->bottom;
}
template <class A, class B>
inline bool colsOverlap(const A* a, const B* b) {
    // x + width is already outside the box, so a box at 0 of width 10 and one starting at column
    // 10 do not overlap; hGap then gives 0 for them as well.
    return b->x < a->x + a->width && a->x < b->x + b->width;
}
template <class Box>
inline bool inside(const Box* b, const Box* a) {  // b inside a
    // Edges may coincide, so two equal boxes lie inside each other.
    return a->top <= b->top && b->bottom <= a->bottom && a->x <= b->x &&
           b->x + b->width <= a->x + a->width;
}
template <class A, class B>
inline bool similarHeight(const A* a, const B* b) {
    // Each height must be less than twice the other: 10 and 19 are similar, 10 and 20 are not.
    return 2 * a->height > b->height && 2 * b->height > a->height;
}
// Horizontal gap, 0 when the columns overlap.
template <class A, class B>
inline int32_t hGap(const A* a, const B* b) {
    if (colsOverlap(a, b)) return 0;
    return b->x >= a->x + a->width ? b->x - (a->x + a->width) : a->x - (b->x + b->width);
}
// Whether b shares a's line: strict row overlap and a centre inside the
// other's rows (strictly).
template <class A, class B>
inline bool sharesLine(const A* a, const B* b) {
    // Needs the strict overlap and one centre strictly between the other's top and bottom; two
    // boxes that merely graze each other with their edge rows stay on separate lines.
    return rowsOverlapStrict(a, b) && ((a->top < b->centre && b->centre < a->bottom) ||
                                       (b->top < a->centre && a->centre < b->bottom));
}
template <class Box>
inline bool weak(const Box* b, int32_t h) {
    // The reference height is passed in so that a neighbour can be judged by the height of the box
    // under test. With h = 20, a box 100 wide made of 4 members is not weak, as 100 exceeds 60 and
    // 4 is not below 3; with 2 members it is.
    return b->members < 6 && (b->width <= 3 * h || b->members < 3);
}

// a takes the union of a's and b's boxes and their sums.
template <class Box>
void mergeInto(Box* a, const Box* b) {
    // The list links of both boxes are left alone: a keeps its place, and the caller has to unlink
    // b afterwards, or b's ink would be counted twice.
    int32_t top = std::min(a->top, b->top), bottom = std::max(a->bottom, b->bottom);
    int32_t x = std::min(a->x, b->x);
    int32_t right = std::max(a->x + a->width, b->x + b->width);
    a->top = top;
    a->bottom = bottom;
    a->x = x;
    a->width = right - x;
    a->height = bottom - top + 1;
    a->centre = (top + bottom) / 2;
    // The sums are 32-bit fields; past their range they wrap, never trap.
    auto add = [](int32_t& to, int32_t v) { to = (int32_t)((uint32_t)to + (uint32_t)v); };
    add(a->pixels, b->pixels);
    add(a->members, b->members);
    add(a->runs, b->runs);
    add(a->heightSum, b->heightSum);
    if constexpr (std::is_same_v<Box, PxmTextBox>) {
        a->y = top;
        add(a->centreSum, b->centreSum);
    }
}

// Summary of a block of candidates for the chaining walk: a block whose
// records all lie below a (top > a.bottom), or all too far left or right
// while none ends above the walk's stop row, holds nothing the walk uses.
struct BlockSummary {
    int32_t minTop, minBottom, minX, maxRight, alive;
};

// Finds text lines by growing component boxes into line boxes. run() fixes the order: collect()
// fills main_, clusters() derives the height limits that filter() and chain() depend on, filter()
// moves large boxes to tall_, and the later steps weed both lists and join them again. Records in
// tall_ change meaning on the way: verdictTall() replaces heightSum with the number of main
// records inside the box, and joinTall() reads it as that.
class TextLines {
  public:
    TextLines(PxmContext* ctx, const pixr* page, int32_t dpi)
        : ctx_(ctx), page_(page), dpi_(dpi), W_(page->width), H_(page->height), fifth_(dpi / 5),
          pool_(ctx) {}
    // Returns the error (not reported) and sets *stage to what reported.
    PxmError run(pixr* mask);

  private:
    // The main records in list order and a grid of their boxes, for the
    // weak-record step and the page verdict (recs[i] goes null when record
    // i is removed; the boxes do not change there).
    struct Search {
        HeapArray<LineBox*> recs;
        int32_t n = 0;
        Grid grid;
    };
    PxmError collect();
    PxmError clusters();
    void filter();
    PxmError chain();
    PxmError chainPlain();
    PxmError chainGrid();
    bool mergeable(int32_t pass, const LineBox* a, const LineBox* b, bool* contained) const;
    void leftovers();
    PxmError verdictTall(bool* examined);
    void joinTall();
    void keepTall();
    void weakRecords(Search& s);
    void pageVerdict(Search& s);
    PxmError mark(pixr* mask);

    // Records live in the pool until the call ends.
    void remove(LineList& list, LineBox* b) { list.unlink(b); }
    PxmError toArray(const LineList& list, HeapArray<LineBox*>& out);
    PxmError buildSearch(Search& s);

    PxmContext* ctx_;
    const pixr* page_;
    int32_t dpi_, W_, H_, fifth_;
    // Owns the records of both lists, so it has to outlive every pointer taken from them,
    // including those in the arrays and searches.
    pxm::imginfo::BoxPool pool_;
    LineList main_, tall_;
    HeapArray<Cluster> clusters_;
    // dom_ is the index of the cluster with the largest count; clusters_ runs from low heights to
    // high ones.
    int32_t clusterCount_ = 0, dom_ = 0;
    // Lines grow only from boxes at least minH_ high. Boxes above maxH_ go to tall_. In the last
    // chaining pass a main record takes in tall boxes only when it is higher than capH_.
    int32_t minH_ = 0, maxH_ = 0, capH_ = 0;
};

PxmError TextLines::toArray(const LineList& list, HeapArray<LineBox*>& out) {
    // The array is sized by the list's count, so count and links must agree; an empty list still
    // gets one entry.
    if (!out.allocUnset((size_t)std::max(list.count, 1))) return PXM_ERR_NO_MEMORY;
    int32_t i = 0;
    for (LineBox* b = list.head; b; b = b->next) out[i++] = b;
    return PXM_OK;
}

PxmError TextLines::collect() {
    const pixr* p = pxm::primaryOf(page_);
    pxm::imginfo::PoolCollector col{nullptr, 0, &pool_, ctx_};
    int value = 0;
    // Specks below these sizes are not reported at all. At 300 dpi the limits are 3 columns and 6
    // rows; at 75 dpi the divisions give 0 and 1 and the minimums 1 and 3 take over.
    int32_t minW = std::max(1, (dpi_ / 50) / 2), minH = std::max(3, (dpi_ / 25) / 2);
    PxmError err = pxmScanComponents(p->data, (int32_t)p->bytesPerLine, 32, 32, W_, H_, minW, minH,
                                     PXM_CONNECT_4, reinterpret_cast<uintptr_t>(&col),
                                     pxm::imginfo::collectPooled, &value);
    // Taken over even after an error: the boxes lie in pool_, so nothing has to be freed here.
    main_.head = col.head;
    main_.count = col.count;
    return err;
}

// Groups box heights into clusters and derives minH_ and maxH_ from them. Must be called with at
// least one record in main_: clusters_[0] and the dominant cluster are read without a further
// check.
PxmError TextLines::clusters() {
    HeapArray<int32_t> hist;
    // A box can be H_ rows high and is also counted at H_ + 1, so indices up to H_ + 1 are needed.
    if (!hist.alloc((size_t)H_ + 2)) return PXM_ERR_NO_MEMORY;
    for (LineBox* b = main_.head; b; b = b->next) {
        int32_t h = b->height;
        // Spreading each box over three heights closes small holes between clusters: heights 20
        // and 23 fill 19 to 21 and 22 to 24 and become one cluster, while 20 and 24 leave 22 empty
        // and stay apart.
        ++hist[h - 1];
        ++hist[h];
        ++hist[h + 1];
    }
    // A first look counts the stretches, so that the cluster array can be allocated once at its
    // final size.
    int32_t first = -1, last = -1, stretches = 0;
    for (int32_t i = 0; i < H_ + 2; ++i)
        if (hist[i]) {
            if (first < 0) first = i;
            if (i == 0 || !hist[i - 1]) ++stretches;
            last = i;
        }
    if (!clusters_.alloc((size_t)std::max(stretches, 1))) return PXM_ERR_NO_MEMORY;
    clusterCount_ = 0;
    // `first` is a real height here, because run() stops before this step when no box was
    // collected.
    for (int32_t i = first; i <= last;) {
        if (!hist[i]) {
            ++i;
            continue;
        }
        Cluster c{i, i, 0, 0};
        int64_t weighted = 0;
        for (; i <= last && hist[i]; ++i) {
            c.end = i;
            c.count += hist[i];
            weighted += (int64_t)i * hist[i];
        }
        // The count cannot be 0, as a cluster opens on a filled entry. The mean is weighted by how
        // often a height occurs and rounded down.
        c.mean = (int32_t)(weighted / c.count);
        clusters_[clusterCount_++] = c;
    }
    // On equal counts the cluster of lower heights stays dominant, since a later one must be
    // strictly larger.
    dom_ = 0;
    for (int32_t k = 1; k < clusterCount_; ++k)
        if (clusters_[k].count > clusters_[dom_].count) dom_ = k;
    const Cluster& c0 = clusters_[0];
    // When the lowest cluster is the dominant one, a third of the way from its start to its mean
    // is low enough: start 17 and mean 23 give 19. Otherwise the lowest cluster holds smaller
    // marks, and its whole mean becomes the limit.
    minH_ = dom_ == 0 ? c0.start + (c0.mean - c0.start) / 3 : c0.mean;
    maxH_ = clusters_[dom_].end + 1;
    int32_t limit = dpi_ * 4 / 5;
    // Looks from the highest cluster down for one above the dominant one that can still be text:
    // it starts below four fifths of an inch (240 rows at 300 dpi), and its mean does too or it
    // holds at least two boxes, as each box counts three. The first hit raises maxH_, so its boxes
    // stay in main_.
    for (int32_t k = clusterCount_ - 1; k > dom_; --k) {
        const Cluster& c = clusters_[k];
        if (c.start < limit && (c.mean < limit || c.count >= 5)) {
            maxH_ = c.end + 1;
            break;
        }
    }
    return PXM_OK;
}

// The component filter and the move of tall boxes to their own list (in
// their order), in one walk.
void TextLines::filter() {
    const int32_t domEnd = clusters_[dom_].end;
    LineBox* tail = nullptr;
    for (LineBox* b = main_.head; b;) {
        LineBox* next = b->next;
        // Widened to 64 bits because areas and their multiples are compared below.
        int64_t w = b->width, h = b->height, p = b->pixels, r = b->runs;
        bool drop = (w > W_ / 2 && w > 8 * h && w > 2 * dpi_ && r < w - h) ||
                    (w > dpi_ && h < domEnd &&
                     ((w > 8 * h && 5 * p >= 4 * h * w) || (r < w / 2 && w > 4 * h))) ||
                    (h < w && h > domEnd && r < w / 2 && (9 * h * w < 10 * p || 7 * p < h * w)) ||
                    (h > maxH_ && h * w > 8 * p);
        if (drop) {
            remove(main_, b);
        } else if (h > maxH_) {
            // Appended at the tail, so tall_ keeps the order these boxes had in main_; the
            // chaining walks depend on list order.
            main_.unlink(b);
            tall_.pushBack(b, tail);
        }
        b = next;
    }
    // With the dominant cluster also the highest, its mean is the limit; otherwise the first
    // height past it. For a single cluster of mean 23, records of 24 rows or more may take in tall
    // boxes.
    capH_ = dom_ == clusterCount_ - 1 ? clusters_[dom_].mean : clusters_[dom_].end + 1;
}

// Steps of the chaining test for a and a candidate b whose rows overlap a's.
bool TextLines::mergeable(int32_t pass, const LineBox* a, const LineBox* b,
                          bool* containedOut) const {
    // Judges height ratio, sideways gap, common rows and centres in turn, without changing either
    // box. After the first pass the result depends on which box is a, as small boxes join a large
    // one more easily than the other way round.
    const int32_t domMean = clusters_[dom_].mean;
    const int32_t lo = std::min(a->height, b->height);
    const int32_t hi = std::max(a->height, b->height);
    int32_t limit;
    if (pass == 0) {
        // Heights may differ up to threefold, but only two and a half times (less rounding) once
        // the higher box exceeds a fifth of an inch. At 300 dpi, 20 and 60 pass; 20 and 70 do not,
        // as the limit falls to 50.
        limit = 3 * lo - (hi > fifth_ ? lo / 2 : 0);
    } else {
        limit = 2 * lo;
        // A lower candidate gets more room: up to four times its height when it is as low as
        // minH_, such as a dot or comma, and three times up to the dominant mean.
        if (b->height <= a->height) {
            if (lo <= minH_)
                limit = 4 * lo;
            else if (lo <= domMean)
                limit = 3 * lo;
        }
    }
    // A box lying inside a passes whatever its height; its gap is negative, so the gap test lets
    // it through too. The callers then drop it without adding its ink or members.
    const bool contained = pass >= 1 && b->height <= a->height && inside(b, a);
    bool merge = hi <= limit || contained;
    const LineBox* L = b->x <= a->x ? b : a;
    const LineBox* R = L == b ? a : b;
    if (merge) {
        // Negative when the columns overlap, which counts as near enough.
        int32_t gap = R->x - (L->x + L->width);
        int32_t g = pass == 0 ? (hi > fifth_ ? hi / 2 : hi) : lo;
        if (gap > std::min(fifth_, g)) merge = false;
    }
    // What is left of the higher box after taking off the differences at top and bottom must be at
    // least a quarter of it. For a box of 40 rows, a dot of 10 rows level with its bottom leaves
    // 40 - 0 - 30 = 10 and passes; one of 9 rows does not.
    if (merge && !contained &&
        hi - std::abs(L->bottom - R->bottom) - std::abs(L->top - R->top) < hi / 4)
        merge = false;
    if (merge && !((R->top <= L->centre && L->centre <= R->bottom) ||
                   (L->top <= R->centre && R->centre <= L->bottom)))
        merge = false;
    *containedOut = contained;
    return merge;
}

PxmError TextLines::chain() {
    return pxm::imginfo::plainChainWalk ? chainPlain() : chainGrid();
}

// The chaining as written: every candidate walked in list order from the
// head. Tests compare the grid walk with it.
PxmError TextLines::chainPlain() {
    // Passes 0 and 1 chain main records with each other, first strictly and then with the wider
    // height limits; pass 2 lets main records take in tall boxes. A pass works on arrays made at
    // its start, where merged records turn null, so indices stay put while lists shrink.
    for (int32_t pass = 0; pass < 3; ++pass) {
        if (!main_.head || (pass == 2 && !tall_.head)) break;
        LineList& candList = pass == 2 ? tall_ : main_;
        HeapArray<LineBox*> cand, mainArr;
        PxmError err = toArray(candList, cand);
        if (err == PXM_OK) err = toArray(main_, mainArr);
        if (err != PXM_OK) return err;
        const int32_t n = candList.count, aCount = main_.count;
        for (int32_t ia = 0; ia < aCount; ++ia) {
            LineBox* a = mainArr[ia];
            if (!a || a->height < minH_ || (pass == 2 && a->height <= capH_)) continue;
            // Fixed before a grows; merges made during this walk do not move the stop row.
            const int32_t stopY = a->top - (pass == 0 ? a->height : 4 * a->height);
            for (int32_t i = 0; i < n; ++i) {
                LineBox* b = cand[i];
                if (!b || b == a) continue;
                // The walk ends at the first live candidate ending above the stop row, even if
                // later ones would overlap a. The outcome therefore depends on list order, and
                // chainGrid() has to reproduce this stop exactly.
                if (b->bottom < stopY) break;
                if (!rowsOverlap(a, b)) continue;
                bool contained = false;
                if (!mergeable(pass, a, b, &contained)) continue;
                if (!contained) mergeInto(a, b);
                cand[i] = nullptr;
                // In the first two passes both arrays list the same records, so the slot must go
                // in both; otherwise a merged record would later take its turn as a.
                if (pass != 2) mainArr[i] = nullptr;
                remove(candList, b);
            }
        }
    }
    return PXM_OK;
}

// The same walk over a grid of the candidates' boxes: for each a only the
// candidates that can meet a (rows overlapping, within the sideways reach of
// a merge) are visited, in list order, up to the first candidate of the list
// that ends above the stop row (found in a tree of least bottom rows). When
// a grows, the candidates of the area it gained join the walk.
PxmError TextLines::chainGrid() {
    using pxm::imginfo::GrowArray;
    // The main records in list order; merged ones go null and are squeezed
    // out before a pass that builds its grid anew (the order does not
    // change otherwise).
    HeapArray<LineBox*> mainPos, tallPos;
    // Number of slots in mainPos, with those gone null by merging; main_.count is the number still
    // live.
    int32_t mainSlots = 0;
    // The candidates' boxes as a compact copy (right = x + width, top
    // INT32_MAX once merged away), kept as they grow; the set-up below
    // reads only the copy. The first pass's copy, grid and cell lists serve
    // the second pass too (their boxes are kept up to date).
    struct Geo {
        int32_t x, right, top, bottom;
    };
    struct Node {
        int32_t pos, next;
    };
    HeapArray<Geo> geo;
    // The tree of least bottoms, the head of each cell's growth list, the number of the last walk
    // that settled a candidate, and the block of positions sorted by cell.
    HeapArray<int32_t> minBottom, cellHead, stamp, filed;
    HeapArray<size_t> cellStart;
    GrowArray<Node> nodes;
    GrowArray<int32_t> heap;
    int32_t n = 0, tallest = 0, leaves = 1, walk = 0;
    bool byBottom = false, sorted = false;  // sorted: the copy's bottoms do not rise
    // Grid cells hold the positions of the boxes over them, in one block
    // cell by cell; a grown record is filed again in lists per cell.
    // Cells about two text heights wide and one high (powers of two).
    int32_t shiftX = 4, shiftY = 3;
    while (shiftX < 8 && (1 << (shiftX + 1)) <= 2 * clusters_[dom_].mean) ++shiftX;
    while (shiftY < 8 && (1 << (shiftY + 1)) <= clusters_[dom_].mean) ++shiftY;
    // For a dominant mean height of 24 the cells are 32 wide and 16 high, and a page 2480 wide has
    // (2480 + 31) >> 5 = 78 columns. At most a cell is 256 either way.
    const int32_t cols = std::max(1, (W_ + (1 << shiftX) - 1) >> shiftX),
                  rows = std::max(1, (H_ + (1 << shiftY) - 1) >> shiftY);
    const size_t cells = (size_t)cols * rows;
    for (int32_t pass = 0; pass < 3; ++pass) {
        if (!main_.head || (pass == 2 && !tall_.head)) break;
        LineList& candList = pass == 2 ? tall_ : main_;
        // Reused while at least half the first pass's slots still hold a
        // record; otherwise building anew for the few left is cheaper.
        const bool reuse = pass == 1 && 2 * (int64_t)main_.count >= mainSlots;
        if (pass == 0) {
            if (toArray(main_, mainPos) != PXM_OK) return PXM_ERR_NO_MEMORY;
            mainSlots = main_.count;
        } else if (!reuse) {
            // Closes the gaps left by merged records; the number moved equals main_.count, because
            // each removal from the list also cleared a slot.
            int32_t k = 0;
            for (int32_t i = 0; i < mainSlots; ++i)
                if (mainPos[i]) mainPos[k++] = mainPos[i];
            mainSlots = main_.count;
            if (pass == 2 && toArray(tall_, tallPos) != PXM_OK) return PXM_ERR_NO_MEMORY;
        }
        HeapArray<LineBox*>& cand = pass == 2 ? tallPos : mainPos;
        HeapArray<LineBox*>& mainArr = mainPos;
        if (!reuse) {
            n = candList.count;
            if (!geo.allocUnset((size_t)std::max(n, 1))) return PXM_ERR_NO_MEMORY;
            // tallest: no live candidate is taller (a merge's gap limit is at
            // most the taller height of the two).
            tallest = 0;
            sorted = true;
            for (int32_t i = 0; i < n; ++i) {
                const LineBox* b = cand[i];
                geo[i] = Geo{b->x, b->x + b->width, b->top, b->bottom};
                tallest = std::max(tallest, b->height);
                // Tells whether bottoms fall or stay level along the whole list; endAfter()
                // searches by halving and may be used only then.
                sorted = sorted && (i == 0 || b->bottom <= geo[i - 1].bottom);
            }
        }
        // In the first pass the candidates come by falling bottom rows, and
        // only those up to the current a grow, to bottoms no lower than a's
        // own: the walk ends at the first later candidate that ends above
        // the stop row, by the bottoms as they were (those of the copy after
        // a: a merge leaves a box's bottom there), galloping from where the
        // last search ended. Otherwise a tree of the least bottom row of the
        // live candidates over blocks of positions finds it.
        byBottom = pass == 0 && sorted;
        constexpr int32_t kBlock = 16;  // positions per leaf
        // A candidate merged away reports the largest row, so the tree cannot pick it as the end
        // of a walk.
        auto liveBottom = [&](int32_t i) {
            return geo[i].top == INT32_MAX ? INT32_MAX : geo[i].bottom;
        };
        auto blockMin = [&](int32_t b) {
            int32_t v = INT32_MAX;
            for (int32_t i = b * kBlock, e = std::min(n, i + kBlock); i < e; ++i)
                v = std::min(v, liveBottom(i));
            return v;
        };
        const int32_t blocks = (n + kBlock - 1) / kBlock;
        leaves = 1;
        while (leaves < blocks) leaves <<= 1;
        if (!byBottom) {
            // The tree lies in one array: node 1 is the root, 2k and 2k + 1 are the children of k,
            // and leaf blocks start at index `leaves`. 40 candidates make 3 blocks, 4 leaves and 8
            // entries, of which entry 0 is unused.
            if (!minBottom.allocUnset(2 * (size_t)leaves)) return PXM_ERR_NO_MEMORY;
            // Leaves past the last block hold INT32_MAX, so a search does not turn towards them.
            for (int32_t k = 0; k < leaves; ++k)
                minBottom[leaves + k] = k < blocks ? blockMin(k) : INT32_MAX;
            for (int32_t k = leaves - 1; k >= 1; --k)
                minBottom[k] = std::min(minBottom[2 * k], minBottom[2 * k + 1]);
        }
        int32_t cursor = 0;
        // Finds the first position after `after` whose bottom lies above `row`, or n. Neighbouring
        // walks end near each other, so it starts at the last result, doubles its step until the
        // end is enclosed, then halves the range.
        auto endAfter = [&](int32_t row, int32_t after) {
            const Geo* g = geo.data();
            const int32_t lo = after + 1, p = std::clamp(cursor, lo, n);
            int32_t from = lo, to = p;  // the end lies in [from, to]
            if (p == n || g[p].bottom < row) {
                // Steps back over p - 1, p - 2, p - 4 and so on while those boxes end above the
                // row. The first that does not, or the lower bound, closes the range.
                int32_t step = 1, q = p - 1;
                while (q >= lo && g[q].bottom < row) {
                    to = q;
                    step *= 2;
                    q = p - step;
                }
                from = std::max(q + 1, lo);
            } else {
                // Box p still reaches the row, so the end lies further on; the probes go to p + 1,
                // p + 2, p + 4, with n as the last stop.
                int32_t step = 1, q = p + 1;
                from = p + 1;
                while (q < n && g[q].bottom >= row) {
                    from = q + 1;
                    step *= 2;
                    q = (int32_t)std::min<int64_t>((int64_t)p + step, n);
                }
                to = std::min(q, n);
            }
            // The first position of [from, to) ending above row (to if none).
            while (from < to) {
                const int32_t mid = from + (to - from) / 2;
                if (g[mid].bottom >= row)
                    from = mid + 1;
                else
                    to = mid;
            }
            return cursor = from;
        };
        // After position i's copy changed.
        auto setBottom = [&](int32_t i) {
            // In the sorted first pass the tree is neither built nor read, so it needs no upkeep.
            if (byBottom) return;
            int32_t k = leaves + i / kBlock;
            minBottom[k] = blockMin(i / kBlock);
            for (k >>= 1; k >= 1; k >>= 1) {
                const int32_t v = std::min(minBottom[2 * k], minBottom[2 * k + 1]);
                // Parents depend on this value alone from here up, so an unchanged node means
                // unchanged ancestors.
                if (minBottom[k] == v) break;  // nothing above changes
                minBottom[k] = v;
            }
        };
        // Counterpart of endAfter() for unsorted lists: going left whenever the left half holds a
        // bottom above `row` leads to the first block with one, and a scan of its 16 positions
        // finds the place. A root value not below `row` means there is none, and n is returned.
        auto firstBelow = [&](int32_t row) {
            if (minBottom[1] >= row) return n;
            int32_t k = 1;
            while (k < leaves) k = minBottom[2 * k] < row ? 2 * k : 2 * k + 1;
            int32_t i = (k - leaves) * kBlock;
            while (liveBottom(i) >= row) ++i;
            return i;
        };
        if (!reuse) {
            if (!cellHead.allocUnset(cells) || !cellStart.alloc(cells + 1) ||
                !stamp.alloc((size_t)std::max(n, 1)))
                return PXM_ERR_NO_MEMORY;
            for (size_t k = 0; k < cells; ++k) cellHead[k] = -1;
            nodes.clear();
            // The stamps are fresh zeros here and `walk` is raised before use, so no candidate
            // looks settled at the start. When the grid is reused the number simply goes on
            // rising, which makes the old stamps stale without clearing them.
            walk = 0;
        }
        // One-sided forms: a column left of a box (below the page's width)
        // and one right of it (not negative); rows of boxes need no clamping.
        auto colFrom = [&](int64_t v) { return v < 0 ? 0 : (int32_t)(v >> shiftX); };
        auto colTo = [&](int64_t v) { return (int32_t)std::min<int64_t>(v >> shiftX, cols - 1); };
        bool ok = true;
        struct Cells {
            int32_t c0, c1, r0, r1;
        };
        // Boxes lie within the page: their cells need no clamping.
        auto cellsOf = [&](const LineBox* b) {
            return Cells{b->x >> shiftX, (b->x + b->width - 1) >> shiftX, b->top >> shiftY,
                         b->bottom >> shiftY};
        };
        auto geoCells = [&](const Geo& g) {
            return Cells{g.x >> shiftX, (g.right - 1) >> shiftX, g.top >> shiftY, g.bottom >> shiftY};
        };
        // Files position i in the cells of b outside `known`.
        auto file = [&](int32_t i, const LineBox* b, Cells known) {
            Cells at = cellsOf(b);
            auto put = [&](int32_t r, int32_t c) {
                size_t k = (size_t)r * cols + c;
                // New nodes go to the front of the cell's list. A failed push clears `ok`, which
                // stops further filing and is turned into an error after the walk.
                ok = ok && nodes.push(Node{i, cellHead[k]});
                if (ok) cellHead[k] = (int32_t)nodes.size() - 1;
            };
            // Only the cells outside `known`: whole rows above and below it,
            // the columns either side of it within its rows.
            for (int32_t r = at.r0; r <= at.r1; ++r) {
                if (r < known.r0 || r > known.r1 || known.c0 > known.c1) {
                    for (int32_t c = at.c0; c <= at.c1; ++c) put(r, c);
                    continue;
                }
                for (int32_t c = at.c0; c <= at.c1 && c < known.c0; ++c) put(r, c);
                for (int32_t c = std::max(at.c0, known.c1 + 1); c <= at.c1; ++c) put(r, c);
            }
        };
        // An empty range, its start past its end; given as `known` or `seen` it makes every cell
        // count as new.
        const Cells none{1, 0, 1, 0};
        if (!reuse) {
            // Each box's cells (first cell, columns and rows), worked out once.
            struct Cover {
                size_t first;
                int32_t cols, rows;
            };
            HeapArray<Cover> cover;
            if (!cover.allocUnset((size_t)std::max(n, 1))) return PXM_ERR_NO_MEMORY;
            size_t* const start = cellStart.data();
            size_t total = 0;
            for (int32_t i = 0; i < n; ++i) {
                // Uses the compact copy instead of the records, so the set-up does not have to
                // follow the list pointers.
                const Cells at = geoCells(geo[i]);
                const size_t first = (size_t)at.r0 * cols + at.c0;
                const int32_t nc = at.c1 - at.c0 + 1, nr = at.r1 - at.r0 + 1;
                cover[i] = Cover{first, nc, nr};
                if (nc == 1 && nr == 1) {
                    ++start[first];
                } else {
                    for (int32_t r = 0; r < nr; ++r)
                        for (int32_t c = 0; c < nc; ++c) ++start[first + (size_t)r * cols + c];
                }
                total += (size_t)nc * nr;
            }
            // Each cell's end, then filled from there down (positions in
            // falling order), which leaves each cell's start.
            for (size_t k = 1; k < cells; ++k) start[k] += start[k - 1];
            start[cells] = total;
            // Entries stay in this block when their record is merged away; readers recognise those
            // by the top of INT32_MAX in the copy.
            if (!filed.allocUnset(total)) return PXM_ERR_NO_MEMORY;
            int32_t* const to = filed.data();
            for (int32_t i = n; i-- > 0;) {
                const Cover cv = cover[i];
                if (cv.cols == 1 && cv.rows == 1) {
                    to[--start[cv.first]] = i;
                } else {
                    for (int32_t r = 0; r < cv.rows; ++r)
                        for (int32_t c = 0; c < cv.cols; ++c)
                            to[--start[cv.first + (size_t)r * cols + c]] = i;
                }
            }
        }
        // Second pass: a merge needs rows in common and a gap of at most a
        // fifth and the lower height, a relation of the two boxes alone.
        // Records without such a partner at the pass's start are skipped
        // until a line grows near them (a walk that merges nothing changes
        // nothing). A live box is filed in every cell it covers (the first
        // pass's block or the lists of its growth).
        HeapArray<uint8_t> partner;
        if (pass == 1) {
            if (!partner.alloc((size_t)std::max(n, 1))) return PXM_ERR_NO_MEMORY;
            for (int32_t i = 0; i < n; ++i) {
                const Geo& gi = geo[i];
                if (gi.top == INT32_MAX) continue;
                const int32_t hi = gi.bottom - gi.top + 1;
                // The gap limit of later passes is a fifth of an inch or the lower height of the
                // two; with one height known, this bounds it, and the test of the pair adds the
                // other height.
                const int32_t side = std::min(fifth_, hi);
                auto pair = [&](int32_t j) {
                    // A pair is looked at from its lower position and marks both members, so the
                    // reverse look can be left out.
                    if (j <= i) return;
                    const Geo& gj = geo[j];
                    if (gj.top > gi.bottom || gi.top > gj.bottom) return;  // also merged away
                    const int32_t gap = gj.x <= gi.x ? gi.x - gj.right : gj.x - gi.right;
                    if (gap <= std::min(side, gj.bottom - gj.top + 1)) partner[i] = partner[j] = 1;
                };
                // Widened by the largest gap a merge allows, so that a partner whose nearest
                // column lies in a neighbouring cell is still met.
                const int32_t c0 = colFrom((int64_t)gi.x - side - 1),
                              c1 = colTo((int64_t)gi.right + side), r1 = gi.bottom >> shiftY;
                for (int32_t r = gi.top >> shiftY; r <= r1; ++r)
                    for (int32_t c = c0; c <= c1; ++c) {
                        const size_t k = (size_t)r * cols + c;
                        for (size_t q = cellStart[k]; q < cellStart[k + 1]; ++q) pair(filed[q]);
                        for (int32_t q = cellHead[k]; q >= 0; q = nodes[q].next) pair(nodes[q].pos);
                    }
            }
        }
        const int32_t aCount = pass == 2 ? main_.count : n;
        for (int32_t ia = 0; ia < aCount; ++ia) {
            LineBox* a = pass == 2 ? mainArr[ia] : cand[ia];
            if (!a || a->height < minH_ || (pass == 2 && a->height <= capH_)) continue;
            // Skipping is right only if the partner test accepts every pair mergeable() could
            // accept; a new or wider merge rule has to be matched there.
            if (pass == 1 && !partner[ia]) continue;
            bool grew = false;
            const int32_t stopY = a->top - (pass == 0 ? a->height : 4 * a->height);
            // Fixed for the whole walk, as the plain walk fixes its stop row: growth of a does not
            // let candidates from pStop on join.
            const int32_t pStop = byBottom ? endAfter(stopY, ia) : firstBelow(stopY);
            // No merge reaches further sideways than this: the gap limit is at
            // most a fifth, and at most 3 a.h (first pass) or a.h (later),
            // a.h as it grows; in the first pass also at most the taller
            // height of a and the candidate.
            auto sideOf = [&]() {
                // An upper bound for the gap limits in mergeable(), not a test of its own. At 300
                // dpi with a 24 high and the tallest candidate 40, the first pass looks min(60,
                // 72, 40) = 40 columns aside.
                if (pass != 0) return std::min<int64_t>(fifth_, a->height);
                return std::min<int64_t>(
                    {(int64_t)fifth_, 3 * (int64_t)a->height, std::max(a->height, tallest)});
            };
            int64_t side = sideOf();
            ++walk;
            // Position of the last candidate taken. The walk goes forward only, so a box that
            // comes within reach after its turn has passed stays out, just as in the plain walk.
            int32_t cur = -1;
            heap.clear();
            // Positions after cur filed in the cells of `now` and not of
            // `seen` join the walk when near a; those that cannot join any
            // more are marked, the others are looked at again when a grows.
            const int32_t self = pass == 2 ? -1 : ia;
            auto join = [&](int32_t i) __attribute__((noinline)) {
                // With std::greater the heap gives the smallest position first, so candidates come
                // in list order however the cells delivered them.
                ok = ok && heap.push(i);
                if (ok) std::push_heap(heap.data(), heap.data() + heap.size(), std::greater<>());
            };
            // The cells of `now` outside `seen`: whole rows above and below
            // it, the columns either side of it within its rows.
            auto gather = [&](Cells now, Cells seen) __attribute__((always_inline)) {
                // a, cur and the reach stay as they are while gathering.
                const int64_t xlo = (int64_t)a->x - side, xhi = (int64_t)a->x + a->width + side;
                const int32_t aTop = a->top, aBottom = a->bottom, last = cur, end = pStop,
                              mark = walk;
                int32_t* const st = stamp.data();
                const Geo* const gp = geo.data();
                auto consider = [&](int32_t i) __attribute__((always_inline)) {
                    if (st[i] == mark) return;
                    const Geo& g = gp[i];
                    // These can no longer join during this walk: already passed, at or after the
                    // stop, a itself, or merged away. The stamp spares looking at them again in
                    // other cells.
                    if (i <= last || i >= end || i == self || g.top == INT32_MAX) {
                        st[i] = mark;
                        return;
                    }
                    // Returns without a stamp, because a may grow until this box is within reach,
                    // and a later gather must be able to find it.
                    if (!(g.top <= aBottom && aTop <= g.bottom && g.right >= xlo && g.x <= xhi))
                        return;
                    st[i] = mark;
                    join(i);
                };
                for (int32_t r = now.r0; r <= now.r1; ++r) {
                    const bool split = r >= seen.r0 && r <= seen.r1 && seen.c0 <= seen.c1;
                    const int32_t skip0 = split ? std::max(seen.c0, now.c0) : INT32_MAX,
                                  skip1 = seen.c1;
                    for (int32_t c = now.c0; c <= now.c1; ++c) {
                        // Jumps to the last column already searched, and the loop's own step then
                        // moves past it.
                        if (c == skip0) {
                            c = skip1;
                            continue;
                        }
                        const size_t k = (size_t)r * cols + c;
                        // A box may be filed in the sorted block, in the growth lists or in both;
                        // the stamp keeps it from joining twice.
                        for (size_t j = cellStart[k]; j < cellStart[k + 1]; ++j) consider(filed[j]);
                        for (int32_t q = cellHead[k]; q >= 0; q = nodes[q].next) consider(nodes[q].pos);
                    }
                }
            };
            // The cells of the area a merge with a can reach: a gap of `side`
            // puts b's last column `side` + 1 left of a, or its first one
            // `side` right of a's end.
            auto reach = [&]() {
                return Cells{colFrom((int64_t)a->x - side - 1),
                             colTo((int64_t)a->x + a->width + side), a->top >> shiftY,
                             a->bottom >> shiftY};
            };
            Cells area = reach();
            gather(area, none);
            while (ok && heap.size() > 0) {
                std::pop_heap(heap.data(), heap.data() + heap.size(), std::greater<>());
                const int32_t i = heap.back();
                heap.pop();
                cur = i;
                LineBox* b = cand[i];
                if (!b || !rowsOverlap(a, b)) continue;
                bool contained = false;
                if (!mergeable(pass, a, b, &contained)) continue;
                // Cells and edges from before the merge are needed afterwards: file() adds only
                // the new cells, and the edges tell on which sides a grew.
                const Cells before = cellsOf(a);
                const int32_t top = a->top, bottom = a->bottom, left = a->x,
                              right = a->x + a->width;
                if (!contained) mergeInto(a, b);
                cand[i] = nullptr;
                // Must come before setBottom(), which reads this mark to leave the position out of
                // the block's least bottom.
                geo[i].top = INT32_MAX;
                setBottom(i);
                remove(candList, b);
                // A contained box changes nothing about a, so there is no new area to search.
                if (contained) continue;
                grew = true;
                // In the last pass a is a main record while the copy and the grid describe the
                // tall ones, so a must not be entered there.
                if (pass != 2) {
                    // Keeps the bound for later walks true: this line can itself become a
                    // candidate for another a.
                    tallest = std::max(tallest, a->height);
                    geo[ia] = Geo{a->x, a->x + a->width, a->top, a->bottom};
                    setBottom(ia);
                    file(ia, a, before);
                }
                const int64_t oldSide = side;
                side = sideOf();
                Cells grown = reach();
                // More rows or a wider reach can bring in boxes from cells searched before, so the
                // whole area is gone through again; the stamps hold back those already settled.
                if (a->top != top || a->bottom != bottom || side != oldSide) {
                    gather(grown, none);
                } else {
                    // Same rows and reach: of the cells met before, only the
                    // end columns can hold boxes that were out of reach. Of
                    // two columns or more, a box of the first one starts
                    // before the reach's right end and one of the last ends
                    // after its left end: each needs a look only when a grew
                    // on its side.
                    gather(grown, area);
                    const bool grewLeft = a->x != left, grewRight = a->x + a->width != right;
                    if (area.c1 == area.c0) {
                        if (grewLeft || grewRight)
                            gather(Cells{area.c0, area.c0, area.r0, area.r1}, none);
                    } else {
                        if (grewLeft) gather(Cells{area.c0, area.c0, area.r0, area.r1}, none);
                        if (grewRight) gather(Cells{area.c1, area.c1, area.r0, area.r1}, none);
                    }
                }
                area = grown;
            }
            // Pushes fail inside the lambdas, which cannot return the error themselves; records
            // merged up to here stay merged.
            if (!ok) return PXM_ERR_NO_MEMORY;
            if (pass == 1 && grew) {
                // The grown line may be a partner of every box within its reach.
                const Cells at = reach();
                for (int32_t r = at.r0; r <= at.r1; ++r)
                    for (int32_t c = at.c0; c <= at.c1; ++c) {
                        const size_t k = (size_t)r * cols + c;
                        // Skipped records ahead of this one get their turn after all. Marks set on
                        // earlier positions have no effect, as the walk has passed them.
                        for (size_t q = cellStart[k]; q < cellStart[k + 1]; ++q) partner[filed[q]] = 1;
                        for (int32_t q = cellHead[k]; q >= 0; q = nodes[q].next)
                            partner[nodes[q].pos] = 1;
                    }
            }
        }
    }
    return PXM_OK;
}

void TextLines::leftovers() {
    for (LineBox* b = main_.head; b;) {
        LineBox* next = b->next;
        int32_t w = b->width, h = b->height;
        // Drops what chaining left too low, boxes more than eight times as high as wide, and those
        // no larger than minH_ either way, such as stray dots.
        if (h < minH_ || 8 * w < h || (h <= minH_ && w <= minH_)) remove(main_, b);
        b = next;
    }
}

// Cell size of the record grids: a few text heights; for the plain walks
// one cell holds the whole page, so every search visits every record.
int32_t gridCell(int32_t textHeight) {
    if (pxm::imginfo::plainChainWalk) return 1 << 29;
    // A mean height of 24 asks for 48, which Grid::build rounds down to cells of 32.
    return std::clamp(2 * textHeight, 16, 256);
}

// Judges each tall box by the main records inside it and removes those that do not look like text;
// records merely overlapping it are judged as a group. The tall box itself stays in tall_ unless
// main_ has run empty. recs and the grid keep the indices from the start, with null for removed
// records.
PxmError TextLines::verdictTall(bool* examined) {
    *examined = false;
    // With one list empty no box gets its inside count, so joinTall() must be skipped: heightSum
    // would still be a sum of heights.
    if (!tall_.head || !main_.head) return PXM_OK;
    *examined = true;
    HeapArray<LineBox*> recs;
    HeapArray<int32_t> slots;  // inside and overlapping records of one tall box
    // Two halves of main_.count entries each, as every record could lie inside the box or overlap
    // it.
    if (toArray(main_, recs) != PXM_OK || !slots.allocUnset(2 * (size_t)main_.count))
        return PXM_ERR_NO_MEMORY;
    const int32_t n0 = main_.count;
    Grid grid;
    if (!grid.build(recs.data(), n0, W_, H_, gridCell(clusters_[dom_].mean)))
        return PXM_ERR_NO_MEMORY;
    for (LineBox* T = tall_.head; T;) {
        LineBox* nextT = T->next;
        // Once the records are all gone the remaining tall boxes have nothing left to be measured
        // against and go too.
        if (!main_.head) {
            remove(tall_, T);
            T = nextT;
            continue;
        }
        int32_t* in = slots.data();
        int32_t* over = slots.data() + n0;
        int32_t nIn = 0, nOver = 0;
        grid.query(T->x, T->top, T->x + T->width - 1, T->bottom, [&](int32_t i) {
            const LineBox* b = recs[i];
            if (!b) return;
            if (inside(b, T))
                in[nIn++] = i;
            else if (colsOverlap(b, T) && b->top < T->bottom && T->top < b->bottom)
                over[nOver++] = i;
        });
        std::sort(in, in + nIn);
        std::sort(over, over + nOver);
        int64_t sumW = 0, sumH = 0, sumA = 0;
        int32_t wide = 0;
        int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
        for (int32_t k = 0; k < nIn; ++k) {
            const LineBox* b = recs[in[k]];
            sumW += b->width;
            sumH += b->height;
            sumA += (int64_t)b->height * b->width;
            if (2 * b->height < b->width) ++wide;
            bx0 = std::min(bx0, b->x);
            by0 = std::min(by0, b->top);
            bx1 = std::max(bx1, b->x + b->width);
            by1 = std::max(by1, b->bottom);
        }
        // From here on heightSum of a tall box means the number of records inside it, for
        // joinTall().
        T->heightSum = nIn;
        const int64_t meanH = nIn > 0 ? sumH / nIn : 0, meanW = nIn > 0 ? sumW / nIn : 0;
        const int64_t tA = (int64_t)T->height * T->width;
        // Area of the rectangle around the inside records; columns need no + 1, since bx1 is
        // already one past the last column.
        const int64_t bA = nIn > 0 ? (int64_t)(bx1 - bx0) * (by1 - by0 + 1) : 0;
        // The code decides what happens to the inside records: 0 removes them all, 1 keeps them
        // all, 10 removes those narrow for their height or with few members, and 20 does the same
        // with stricter limits.
        int code;
        // A few squarish boxes in a corner: they span less than an eighth of the tall box, and
        // their mean width is less than four times their mean height.
        if (nIn >= 1 && bA < tA / 8 && 4 * meanH > meanW) {
            code = 0;
        } else if ((T->height > H_ / 2 || T->width > W_ / 2) && T->height > H_ / 4 &&
                   T->width > W_ / 4 && sumA > tA / 16 && bA > tA / 2 && 2 * meanH < meanW &&
                   (sumA > tA / 4 || nIn > main_.count / 2)) {
            code = 1;
        } else if (wide == 0 && nIn >= 1) {
            code = 0;
        } else if (meanW > 0 && 4 * meanH > meanW && 32 * sumA < tA) {
            code = 20;
        } else if (nIn < 2) {
            code = 10;
        } else {
            // Counts records with a line-like neighbour: at least twice as wide as high, within a
            // factor of two in height, and closer than three heights beside or two heights above
            // or below. When fewer than half have one (nIn / 2, rounded down), the group goes.
            int32_t withNeighbour = 0;
            for (int32_t p = 0; p < nIn; ++p) {
                const LineBox* bi = recs[in[p]];
                for (int32_t q = 0; q < nIn; ++q) {
                    if (q == p) continue;
                    const LineBox* bj = recs[in[q]];
                    if (!(2 * bj->height <= bj->width && bj->height <= 2 * bi->height &&
                          bi->height <= 2 * bj->height))
                        continue;
                    bool rows = bi->top < bj->bottom && bj->top < bi->bottom;
                    bool cols = bi->x < bj->x + bj->width && bj->x < bi->x + bi->width;
                    int32_t hg =
                        bj->x >= bi->x ? bj->x - (bi->x + bi->width) : bi->x - (bj->x + bj->width);
                    int32_t vg = bj->top >= bi->top ? bj->top - bi->bottom : bi->top - bj->bottom;
                    if ((rows && hg < 3 * bi->height) || (cols && vg < 2 * bi->height)) {
                        ++withNeighbour;
                        break;
                    }
                }
            }
            code = withNeighbour >= nIn / 2 ? 10 : 0;
        }
        auto drop = [&](int32_t i) {
            // The null slot makes later steps and later tall boxes pass over the record, since the
            // grid still lists its index.
            remove(main_, recs[i]);
            recs[i] = nullptr;
        };
        if (code == 0) {
            for (int32_t k = 0; k < nIn; ++k) drop(in[k]);
        } else if (code == 10 || code == 20) {
            const int32_t minW = code == 10 ? 2 : 4, minM = code == 10 ? 2 : 6;
            int32_t left = 0;
            for (int32_t k = 0; k < nIn; ++k) {
                const LineBox* b = recs[in[k]];
                if (b->height < 1 || b->width <= minW * b->height || b->members < minM)
                    drop(in[k]);
                else
                    ++left;
            }
            // With three records or fewer the evidence is thin, so wide shapes made of many pieces
            // go too: 100 by 20 with 10 members has 2 * 5 <= 10 and is dropped. The height test
            // comes first and guards the division.
            if (left <= 3)
                for (int32_t k = 0; k < nIn; ++k) {
                    const LineBox* b = recs[in[k]];
                    if (b && (b->height < 1 || 2 * (b->width / b->height) <= b->members))
                        drop(in[k]);
                }
        }
        int32_t k3 = 0;
        for (int32_t k = 0; k < nOver; ++k) {
            const LineBox* b = recs[over[k]];
            if (b && 2 * b->height < b->width && b->members > 3) ++k3;
        }
        // Overlapping records stay only if about two thirds of them look like lines, wide and of
        // more than three members. Of 6, 4 are needed; a single one must qualify itself, as k3 ==
        // 0 always drops the group.
        if (k3 == 0 || k3 < (2 * nOver) / 3)
            for (int32_t k = 0; k < nOver; ++k)
                if (recs[over[k]]) drop(over[k]);
        T = nextT;
    }
    return PXM_OK;
}

// Joins tall boxes standing side by side on one line, such as the letters of a large heading.
// Boxes with two or more records inside are taken as containers and left out.
void TextLines::joinTall() {
    for (LineBox* T = tall_.head; T; T = T->next) {
        if (T->heightSum >= 2) continue;
        bool again = true;
        // A box that has grown may reach neighbours it missed before, so its search is repeated
        // until a round adds no members.
        while (again) {
            again = false;
            int32_t members = T->members;
            for (LineBox* U = tall_.head; U;) {
                LineBox* nextU = U->next;
                if (U != T && U->heightSum < 2 && U->top <= T->centre && T->centre <= U->bottom) {
                    int32_t mh = std::min(T->height, U->height);
                    // Tops, bottoms and heights may differ by three quarters of the lower height,
                    // but the gap must be under a quarter of it and under a fifth of an inch: for
                    // heights 200 and 180 at 300 dpi, 135 rows and 45 columns. Overlapping columns
                    // give a negative gap and pass.
                    int32_t tol = (3 * mh) / 4;
                    const LineBox* L = U->x <= T->x ? U : T;
                    const LineBox* R = L == U ? T : U;
                    int32_t gap = R->x - (L->x + L->width);
                    if (std::abs(T->height - U->height) <= tol &&
                        std::abs(T->top - U->top) <= tol &&
                        std::abs(T->bottom - U->bottom) <= tol && gap < std::min(mh / 4, fifth_)) {
                        int32_t inner = T->heightSum;
                        mergeInto(T, U);
                        // Only pixels, runs and members are summed.
                        T->heightSum = inner;
                        if (nextU == T) nextU = T->next;
                        remove(tall_, U);
                    }
                }
                U = nextU;
            }
            again = T->members > members;
        }
    }
}

// Empties tall_: weak boxes are dropped by the same measure as in weak(), the others return to
// main_.
void TextLines::keepTall() {
    for (LineBox* T = tall_.head; T;) {
        LineBox* next = T->next;
        tall_.unlink(T);
        if (T->members < 6 && (T->width <= 3 * T->height || T->members < 3)) {
            // dropped (the pool holds it)
        } else {
            // The box goes right behind the first main record that ends higher on the page, or to
            // the front when there is none.
            LineBox* pos = main_.head;
            while (pos && !(pos->bottom < T->bottom)) pos = pos->next;
            if (pos)
                main_.insertAfter(pos, T);
            else
                main_.pushFront(T);
        }
        T = next;
    }
}

PxmError TextLines::buildSearch(Search& s) {
    s.n = main_.count;
    // An empty list leaves the search without a grid; both users test main_.head before touching
    // it.
    if (!main_.head) return PXM_OK;
    if (toArray(main_, s.recs) != PXM_OK ||
        !s.grid.build(s.recs.data(), s.n, W_, H_, gridCell(clusters_[dom_].mean)))
        return PXM_ERR_NO_MEMORY;
    return PXM_OK;
}

// Removes weak records without a fitting neighbour near them. Removal takes effect at once, so a
// record judged later no longer finds the ones dropped before it, and the index order matters.
void TextLines::weakRecords(Search& s) {
    if (!main_.head) return;
    HeapArray<LineBox*>& recs = s.recs;
    const Grid& grid = s.grid;
    const int32_t n = s.n;
    // A window this wide covers the page from any box, so the widening searches below end.
    const int32_t far = std::max(W_, H_) + 1;
    for (int32_t ia = 0; ia < n; ++ia) {
        const LineBox* a = recs[ia];
        // recs[ia] cannot be null here, as a slot is cleared only on its own turn.
        if (!weak(a, a->height)) continue;
        // V, S, E as (gap, index); index -1: none found. V is searched in
        // a's columns, S and E in a's rows, each within r of a.
        int32_t vGap = 32767, vi = -1, sGap = 32767, si = -1, eGap = 32767, ei = -1;
        auto better = [](int32_t gap, int32_t i, int32_t bestGap, int32_t best) {
            // Equal gaps go to the lower index, which makes the choice the same whatever order the
            // grid delivers boxes in.
            return gap < bestGap || (gap == bestGap && best >= 0 && i < best);
        };
        auto searchV = [&](int64_t r) {
            grid.query(a->x, a->top - r, a->x + a->width - 1, a->bottom + r,
                       [&](int32_t i, const GridBox& copy) {
                if (!recs[i] || i == ia) return;
                const GridBox* b = &copy;
                if (!colsOverlap(a, b)) return;
                int32_t gap = -1;
                if (b->top > a->bottom)
                    gap = b->top - a->bottom;
                else if (b->bottom < a->top)
                    gap = a->top - b->bottom;
                if (gap >= 0 && better(gap, i, vGap, vi)) {
                    vGap = gap;
                    vi = i;
                }
            });
        };
        auto searchS = [&](int64_t r) {
            grid.query(a->x - r, a->top, a->x + a->width - 1 + r, a->bottom,
                       [&](int32_t i, const GridBox& copy) {
                if (!recs[i] || i == ia) return;
                const GridBox* b = &copy;
                if (!sharesLine(a, b)) return;
                int32_t gap = hGap(a, b);
                if (better(gap, i, sGap, si)) {
                    sGap = gap;
                    si = i;
                }
                // One search keeps two results: the nearest box on the line, and the nearest one
                // there of similar height.
                if (similarHeight(a, b) && better(gap, i, eGap, ei)) {
                    eGap = gap;
                    ei = i;
                }
            });
        };
        // V off the plain walk: the grid's rows of cells in a's columns,
        // from a's own outward, while a box in the next could be as near as
        // the best so far and within `limit`. Exact up to the limit.
        auto nearestV = [&](int64_t limit) {
            const int32_t c0 = grid.col(a->x);
            const int32_t c1 = grid.col((int64_t)a->x + std::max(a->width, 1) - 1);
            const int32_t ra0 = grid.row(a->top), ra1 = grid.row(a->bottom), sh = grid.shift();
            auto visit = [&](int32_t i, const GridBox& b) {
                if (!colsOverlap(a, &b)) return;
                int32_t gap;
                if (b.top > a->bottom)
                    gap = b.top - a->bottom;
                else if (b.bottom < a->top)
                    gap = a->top - b.bottom;
                else
                    return;
                // The cheap tests come first; the record pointer is looked up only for a box that
                // would win.
                if (gap <= limit && better(gap, i, vGap, vi) && recs[i] && i != ia) {
                    vGap = gap;
                    vi = i;
                }
            };
            for (int32_t row = ra0; row <= ra1; ++row) grid.rowCells(c0, c1, row, visit);
            // Boxes first filed further out end (or start) past a cell edge.
            for (int32_t row = ra0 - 1; row >= 0; --row) {
                // The least gap a box ending in this row of cells can have. With cells of 32 and a
                // top of 100, row 2 ends at 95 and gives 100 - 96 + 1 = 5.
                const int64_t least = (int64_t)a->top - ((int64_t)(row + 1) << sh) + 1;
                // Stops only when the bound is greater than the best gap: a box at an equal gap
                // with a lower index could still win.
                if (least > std::min<int64_t>(vGap, limit)) break;
                grid.rowCells(c0, c1, row, visit);
            }
            for (int32_t row = ra1 + 1; row < grid.rows(); ++row) {
                const int64_t least = ((int64_t)row << sh) - a->bottom;
                if (least > std::min<int64_t>(vGap, limit)) break;
                grid.rowCells(c0, c1, row, visit);
            }
        };
        // A neighbour found at a gap the window searched holds all of (up to
        // r rows above and below, up to r - 1 columns aside) is the nearest
        // of all; the tests below need those nearer than 3 a.h, so a small
        // window is tried first for V (lines above and below are near; on a
        // line, boxes nearer than a's height mostly have been chained).
        int64_t r = 3 * (int64_t)a->height + 1;
        const int64_t r1 = (int64_t)a->height + 1;
        const bool plain = pxm::imginfo::plainChainWalk;
        if (plain) {
            searchV(r1);
            if (vi < 0 || vGap > r1) searchV(r);
        } else {
            nearestV(r - 1);
        }
        const LineBox* V = vi >= 0 ? recs[vi] : nullptr;
        // Near means less than three of a's own heights away; a much higher or lower box does not
        // count as the next text line.
        const bool nearV = V && vGap < 3 * a->height && similarHeight(a, V);
        // S and E only count when V alone does not keep a, or a is taller
        // than wide and V weak: V, the nearest of all here, then decides
        // with S (the plain walk looks for them always).
        const bool vDecides = !plain && nearV && a->height > a->width && !weak(V, a->height);
        if (!nearV || (a->height > a->width && !vDecides) || plain) searchS(r);
        const LineBox* S = si >= 0 ? recs[si] : nullptr;
        bool keep = false;
        if (nearV) {
            keep = true;
        } else if (V && vGap < a->height) {
            // A neighbour of another height keeps a only when it is nearer than a's height, shares
            // more than half of a's columns, and a is line-shaped or has company close by on its
            // line.
            int32_t shared = std::min(a->x + a->width, V->x + V->width) - std::max(a->x, V->x);
            if ((shared > a->width / 2 || vGap == 0) &&
                (2 * a->height < a->width || (S && sGap < a->height / 2)))
                keep = true;
        }
        // Failing a line above or below, a box of similar height within three heights on the same
        // line is enough.
        if (!keep && ei >= 0 && eGap < 3 * a->height) keep = true;
        // Upright shapes kept so far face one more test: when the nearest boxes above or below and
        // beside them are both weak, they are probably scattered marks holding each other up.
        if (keep && a->height > a->width && !vDecides) {
            // The nearest V and S wherever they are: widen the windows.
            if (!plain) {
                if (vi < 0) nearestV(INT32_MAX);
            } else {
                for (int64_t rv = r; (vi < 0 || vGap > rv) && rv < far;) {
                    rv = std::min<int64_t>(rv * 2, far);
                    searchV(rv);
                }
            }
            // Doubles the window until the nearest box lies within what was searched or the window
            // covers the page; a hit at the window's edge does not yet prove that nothing is
            // nearer.
            for (int64_t rs = r; (si < 0 || sGap >= rs) && rs < far;) {
                rs = std::min<int64_t>(rs * 2, far);
                searchS(rs);
            }
            V = vi >= 0 ? recs[vi] : nullptr;
            S = si >= 0 ? recs[si] : nullptr;
            // Both neighbours are measured against a's height, not their own.
            if (V && S && weak(V, a->height) && weak(S, a->height)) keep = false;
        }
        if (!keep) {
            remove(main_, recs[ia]);
            recs[ia] = nullptr;
        }
    }
}

// Looks at the remaining records together; if they make a poor text page, only long lines of
// several members stay.
void TextLines::pageVerdict(Search& s) {
    if (!main_.head) return;
    HeapArray<LineBox*>& recs = s.recs;
    const Grid& grid = s.grid;
    // The number of live records, while s.n counts the slots, null ones included.
    const int32_t n = main_.count;
    const int32_t smallCut =
        dom_ == clusterCount_ - 1 ? clusters_[dom_].end + 2 : clusters_[dom_ + 1].start;
    int32_t wide = 0, small = 0, smallWide = 0, linked = 0;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int32_t ia = 0; ia < s.n; ++ia) {
        const LineBox* a = recs[ia];
        if (!a) continue;
        bool isWide = 4 * a->height < a->width;
        if (isWide) ++wide;
        if (a->height < smallCut) {
            ++small;
            if (isWide) ++smallWide;
        }
        x0 = std::min(x0, a->x);
        y0 = std::min(y0, a->top);
        x1 = std::max(x1, a->x + a->width);
        y1 = std::max(y1, a->bottom + 1);
    }
    const int32_t spanX = x1 - x0, spanY = y1 - y0;
    // The linked count only decides the weak page, which only counts when
    // the records span less than half the page one way; from 20 records on
    // only whether it stays below n/2 matters, so counting stops once that
    // is settled. The plain walk counts every record.
    const bool plain = pxm::imginfo::plainChainWalk;
    const bool weakMatters = (spanX < W_ / 2 || spanY < H_ / 2) &&
                             (n / 2 > wide || (n < 20 && n / 5 > wide));
    int32_t seen = 0;
    for (int32_t ia = 0; ia < s.n && (plain || weakMatters); ++ia) {
        const LineBox* a = recs[ia];
        if (!a) continue;
        // With 40 records counting ends as soon as 20 are linked, or once 21 have turned out not
        // to be, as then 20 can no longer be reached.
        if (!plain && n >= 20 && (linked >= n / 2 || linked + (n - seen) < n / 2)) break;
        ++seen;
        const int32_t h = a->height;
        bool found = false;
        // The window holds everything the tests can accept, three heights aside and two above or
        // below. The visitor returns false after the first hit to end the search.
        grid.query(a->x - 3 * h, a->top - 2 * h - 1, a->x + a->width + 3 * h, a->bottom + 2 * h + 1,
                   [&](int32_t i, const GridBox& copy) {
                       if (i == ia || !recs[i]) return true;
                       const GridBox* b = &copy;
                       if (!similarHeight(a, b)) return true;
                       if (sharesLine(a, b) && hGap(a, b) < 3 * h) found = true;
                       if (!found && colsOverlap(a, b) && 3 * b->height < b->width) {
                           int32_t gap = b->top < a->top ? a->top - b->bottom : b->top - a->bottom;
                           if (gap <= 2 * h) found = true;
                       }
                       return !found;
                   });
        if (found) ++linked;
    }
    const bool isWeak =
        (n / 2 > wide && n / 2 > linked) || (n / 5 > wide && 2 * n / 3 > linked && n < 20);
    // Three ways to fail: a weak page whose records fill less than half of it one way, a few
    // records without any wide one in a small area, or many records that are mostly low and rarely
    // wide. With 30 records the last needs more than 20 low ones and fewer than 7 wide ones.
    const bool prune = (isWeak && (spanX < W_ / 2 || spanY < H_ / 2)) ||
                       (wide == 0 && n < 20 &&
                        (spanX < W_ / 4 || spanY < H_ / 4 || (spanX < W_ / 2 && spanY < H_ / 2))) ||
                       (small > 2 * n / 3 && n >= 21 && smallWide < small / 5 && wide < n / 4);
    if (prune)
        for (int32_t ia = 0; ia < s.n; ++ia) {
            LineBox* a = recs[ia];
            // The slot need not be cleared, as nothing reads the search after this.
            if (a && (a->width < 8 * a->height || a->members < 3)) remove(main_, a);
        }
}

// Fills the whole rectangle of each line, not just its ink.
PxmError TextLines::mark(pixr* mask) {
    for (LineBox* b = main_.head; b; b = b->next) {
        PxmError err = pxmImageRasterop(ctx_, 0, 0, nullptr, PXM_ROP_SET, b->x, b->top, b->width,
                                        b->bottom - b->top + 1, mask);
        if (err != PXM_OK) return err;
    }
    return PXM_OK;
}

// The order is binding: the filter and the chaining need the limits from clusters(), and the
// search must be built after keepTall(), when main_ has its final members. A page without
// components returns PXM_OK with the mask untouched.
PxmError TextLines::run(pixr* mask) {
    PxmError err = collect();
    if (err != PXM_OK || !main_.head) return err;
    if ((err = clusters()) != PXM_OK) return err;
    filter();
    if ((err = chain()) != PXM_OK) return err;
    leftovers();
    bool examined = false;
    if ((err = verdictTall(&examined)) != PXM_OK) return err;
    if (examined) joinTall();
    keepTall();
    Search search;
    if ((err = buildSearch(search)) != PXM_OK) return err;
    weakRecords(search);
    pageVerdict(search);
    return mark(mask);
}

}  // namespace

extern "C" {

// The public counterpart of collectPooled: every box is a record of its own, so a list built here
// is released by pxmFreeTextBoxList and may lose single boxes in between.
int pxmCollectTextComponent(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t pixels, int32_t runs, int32_t seedX, int32_t seedRow) {
    (void)seedX;
    (void)seedRow;
    auto* col = reinterpret_cast<PxmTextCollector*>(user);
    auto* b = pxm::newRecord<PxmTextBox>(col->ctx);
    if (!b) return PXM_FAIL(col->ctx, PXM_ERR_NO_MEMORY);
    pxm::imginfo::startTextBox(b, x, y, width, height, pixels, runs, &col->head);
    return 0;
}

PxmError pxmFreeTextBoxList(PxmContext* ctx, PxmTextBox** head) {
    if (!head) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // An empty list succeeds even without a context, which is asked for only when there is
    // something to free.
    if (!*head) return PXM_OK;
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    BoxList list;
    list.head = *head;
    list.freeAll(ctx);
    *head = nullptr;
    return PXM_OK;
}

PxmError pxmMarkTextLines(PxmContext* ctx, const pixr* page, pixr** maskOut) {
    // With a fallback limit of 1, only a resolution that rounds to 0 is read as a plain dpi value.
    return pxm::imginfo::markPage<TextLines>(ctx, page, maskOut, 1);
}

// ---- Region colour statistics ----

int pxmMeasureRegion(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t pixels, int32_t runs, const PxmRunNode* runList) {
    (void)pixels;
    (void)runs;
    auto* m = reinterpret_cast<PxmRegionMeasure*>(user);
    PxmContext* ctx = m->ctx;
    auto* rec =
        static_cast<PxmRegionStats*>(pxm::allocIn(ctx, PXM_SET_RECORDS, sizeof(PxmRegionStats)));
    if (!rec) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    rec->next = nullptr;
    rec->runs = nullptr;
    // x and y stay in bordered-buffer coordinates, whereas firstRunX and bottom are page
    // coordinates; a reader of the record has to subtract 32 from the former.
    rec->x = x;
    rec->y = y;
    rec->width = width;
    rec->height = height;
    rec->firstRunX = runList ? runList->start - 32 : 0;
    // The last row on the page: (y - 32) + height - 1.
    rec->bottom = y + height - 33;
    const pixr* img = m->image;
    const int32_t planes = img->planeCount > 1 ? 3 : 1;
    const uint8_t* planeOrigin[3] = {};
    for (int32_t k = 0; k < planes; ++k)
        planeOrigin[k] = reinterpret_cast<const uint8_t*>(pxm::originOf(pxm::planeOf(img, k)));
    const size_t imgStride = pxm::planeOf(img, 0)->bytesPerLine;
    const pixr* e = m->eroded;
    const uint32_t* eOrigin = pxm::originOf(e);
    // The last valid column of the eroded mask; the bit searches below are held to it.
    const int32_t eLimit = e->width - 1;
    uint64_t sums[3] = {0, 0, 0};
    uint64_t count = 0;
    // The run list starts with the bottom row and goes up, so rows are counted down from here.
    int32_t row = y + height - 1 - 32;  // page row of the bottom
    PxmRegionRun* tail = nullptr;
    const PxmRunNode* prev = nullptr;
    for (const PxmRunNode* r = runList; r; prev = r, r = r->next) {
        // A run lies on the row above when it reaches the column before the
        // previous run's start: runs of one row are at least one column apart,
        // and under either connectivity the row above touches the row below.
        if (prev && r->end >= prev->start - 1) --row;
        const int32_t s = r->start - 32, en = r->end - 32;
        if (row >= 0 && row < e->height && s <= eLimit) {
            const uint32_t* eRow = pxm::rowAt(eOrigin, (size_t)row, e->bytesPerLine);
            int32_t first = 0, last = 0;
            // Narrows the run to the span between its first and last eroded pixels, leaving out
            // the mixed colours at the region's edge. The searches are not bounded by the run on
            // their far side, so the two comparisons reject a hit that lies beyond it.
            if (pxmFindFirstSetPixel(eRow, eLimit, std::max(s, 0), &first) == PXM_OK &&
                pxmFindLastSetPixel(eRow, 0, std::min(en, eLimit), &last) == PXM_OK && first < en &&
                s < last) {
                for (int32_t k = 0; k < planes; ++k) {
                    const uint8_t* pr = planeOrigin[k] + (size_t)row * imgStride;
                    uint64_t sum = 0;
                    // Pixel bytes are stored in reversed order within each 32-bit word: column 0
                    // is byte 3, column 1 byte 2, column 4 byte 7.
                    for (int32_t c = first; c <= last; ++c) sum += pr[c ^ 3];
                    sums[k] += sum;
                }
                // Counted once per pixel, not per plane; all planes share this divisor.
                count += (uint64_t)(last - first + 1);
            }
        }
        auto* copy =
            static_cast<PxmRegionRun*>(pxm::allocIn(ctx, PXM_SET_RECORDS, sizeof(PxmRegionRun)));
        if (!copy) {
            // The record is not linked to the collector yet, so its runs have to be freed here or
            // nobody would.
            for (PxmRegionRun* c = rec->runs; c;) {
                PxmRegionRun* next = c->next;
                pxm::freeRecord(ctx, c);
                c = next;
            }
            pxm::freeRecord(ctx, rec);
            return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
        }
        copy->next = nullptr;
        // Run copies keep bordered columns in 16 bits; pxmMeasureRegionColors refuses wider masks
        // so that they fit.
        copy->start = (int16_t)r->start;
        copy->end = (int16_t)r->end;
        copy->owner = r->owner;
        if (tail)
            tail->next = copy;
        else
            rec->runs = copy;
        tail = copy;
    }
    uint8_t means[3] = {0, 0, 0};
    // A region too thin to survive erosion has no pixels counted and reports 0 for all means.
    if (count)
        for (int32_t k = 0; k < planes; ++k) means[k] = (uint8_t)(sums[k] / count);
    // A single-plane image repeats its grey mean, so readers need not know the number of planes.
    if (planes == 1) means[1] = means[2] = means[0];
    rec->mean0 = means[0];
    rec->mean1 = means[1];
    rec->mean2 = means[2];
    // Linked last, when nothing can fail any more; the finished list therefore holds the regions
    // in reverse order of the calls.
    rec->next = m->head;
    m->head = rec;
    return 0;
}

PxmError pxmFreeRegionStatsList(PxmContext* ctx, PxmRegionStats** head) {
    if (!head) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!*head) return PXM_OK;
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    // Both next pointers are read before the memory they lie in is freed.
    for (PxmRegionStats* r = *head; r;) {
        PxmRegionStats* next = r->next;
        for (PxmRegionRun* c = r->runs; c;) {
            PxmRegionRun* nc = c->next;
            pxm::freeRecord(ctx, c);
            c = nc;
        }
        pxm::freeRecord(ctx, r);
        r = next;
    }
    *head = nullptr;
    return PXM_OK;
}

PxmError pxmMeasureRegionColors(PxmContext* ctx, const pixr* mask, const pixr* image,
                                int32_t connectivity, int32_t minWidth, int32_t minHeight,
                                PxmRegionStats** listOut) {
    if (!mask || !image || !listOut) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, mask, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK)
        err =
            pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                             PXM_ACCEPT_ONE_PLANE | PXM_ACCEPT_THREE_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const pixr* ip = pxm::primaryOf(image);
    // Mask and image are addressed with the same rows and columns, so their sizes must be equal.
    if (ip->width != mask->width || ip->height != mask->height)
        return PXM_FAIL(ctx, PXM_ERR_SIZE_DIFFERS);
    // Run columns are copied as 16-bit bordered columns.
    if (mask->width > INT16_MAX - 64) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (connectivity != PXM_CONNECT_4 && connectivity != PXM_CONNECT_8)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    constexpr int32_t kSquare3 = 41;
    // The element has to be loaded before it can be fetched; the release below balances this load
    // on success and failure alike.
    err = pxmLoadStdStrel(ctx, kSquare3);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    PxmStrel* square = nullptr;
    pixr* eroded = nullptr;
    err = pxmGetStdStrel(ctx, kSquare3, &square);
    if (err == PXM_OK) err = pxmErode(ctx, const_cast<pixr*>(mask), square, &eroded);
    PxmRegionMeasure m{image, eroded, nullptr, ctx};
    if (err == PXM_OK) {
        int value = 0;
        err = pxmForEachComponent(ctx, mask, minWidth, minHeight, connectivity,
                                  reinterpret_cast<uintptr_t>(&m), pxmMeasureRegion, &value);
    }
    // Reached on both paths: the eroded mask and the element are needed only while the callback
    // runs.
    pxmDestroyImage(ctx, &eroded);
    pxmReleaseStdStrel(ctx, nullptr, kSquare3);
    if (err != PXM_OK) {
        // After a failure midway the regions measured so far are freed, and *listOut is not
        // written.
        pxmFreeRegionStatsList(ctx, &m.head);
        return PXM_FAIL(ctx, err);
    }
    *listOut = m.head;
    return PXM_OK;
}

}  // extern "C"

// ---- Text frames ----

namespace {

struct FrameRun {
    // Both columns belong to the run, so its length is e - s + 1.
    int32_t s, e;  // page columns
};

// One row of a component: its runs right to left, the active ones being
// ri..li (stroke removal narrows them), with their count and pixels.
struct FrameRow {
    // begin is the index of the row's rightmost run in runs_, and ri and li count from there, so a
    // higher index means further left. Stroke removal moves ri up and li down without touching
    // runs_.
    int32_t begin, ri, li, runs, pix;
};

// Examines one connected component for text frames. run() unpacks its runs into rows, strips thin
// strokes hanging off the sides, cuts the rest into pieces where its shape changes, and evaluate()
// turns fitting pieces into candidates on the collector's list. Rows count from the component's
// top, columns are page columns.
class FrameComponent {
  public:
    FrameComponent(PxmFrameCollector* col, int32_t x, int32_t y, int32_t w, int32_t h)
        : col_(col), dpi_(col->dpi), t_(col->dpi / 14), x_(x - 32), y_(y - 32), w_(w), h_(h) {}
    PxmError run(const PxmRunNode* runList);

  private:
    const FrameRun& rightmost(int32_t r) const { return runs_[rows_[r].begin + rows_[r].ri]; }
    const FrameRun& leftmost(int32_t r) const { return runs_[rows_[r].begin + rows_[r].li]; }
    const FrameRun& runAt(int32_t r, int32_t k) const { return runs_[rows_[r].begin + k]; }
    // Width from the left end of the leftmost active run to the right end of the rightmost, gaps
    // included. Needs at least one active run in the row.
    int32_t span(int32_t r) const { return rightmost(r).e - leftmost(r).s + 1; }
    void dropRuns(int32_t r, int32_t from, int32_t to) {  // active indices from..to go
        // Adjusts the totals only; the caller moves ri or li afterwards. Run indices stay valid,
        // because runAt does not depend on ri and li.
        for (int32_t k = from; k <= to; ++k) rows_[r].pix -= runAt(r, k).e - runAt(r, k).s + 1;
        rows_[r].runs -= to - from + 1;
    }
    void rightStrokes();
    void leftStrokes();
    PxmError pieces();
    PxmError evaluate(int32_t first, int32_t last, int32_t pl, int32_t pr, int32_t maxSpan,
                      int64_t pixels, int64_t spanSum, int64_t runs);

    PxmFrameCollector* col_;
    int32_t dpi_, t_, x_, y_, w_, h_;
    HeapArray<FrameRun> runs_;
    HeapArray<FrameRow> rows_;
    int32_t runCount_ = 0;
};

void FrameComponent::rightStrokes() {
    // At 300 dpi a stroke is a part at most 37 columns wide beyond a gap of at least 240, going on
    // for more than 75 rows.
    const int32_t bigGap = 4 * dpi_ / 5, narrow = dpi_ / 8, longStretch = dpi_ / 4;
    // Row r qualifies with the run index k of r (n = k + 1).
    auto qualifies = [&](int32_t r, int32_t* kOut) {
        const FrameRow& row = rows_[r];
        if (row.runs < 2) return false;
        // The first wide gap from the right decides; what lies right of it must be narrow, or the
        // row does not qualify.
        for (int32_t k = row.ri; k < row.li; ++k) {
            const FrameRun& a = runAt(r, k);
            const FrameRun& n = runAt(r, k + 1);
            if (a.s - n.e - 1 >= bigGap) {
                *kOut = k;
                return rightmost(r).e - a.s <= narrow;
            }
        }
        return false;
    };
    int32_t i = 0;
    while (i < h_) {
        int32_t start = i, prevK = -1;
        while (i < h_) {
            int32_t k = -1;
            if (!qualifies(i, &k)) break;
            if (i > start) {
                const FrameRun& a = runAt(i, k);
                const FrameRun& pa = runAt(i - 1, prevK);
                // The cut-off parts of neighbouring rows must share columns, otherwise they belong
                // to different strokes and the stretch ends.
                if (!(rightmost(i).e >= pa.s && rightmost(i - 1).e >= a.s)) break;
            }
            prevK = k;
            ++i;
        }
        if (i == start) {
            ++i;
            continue;
        }
        // Too short to be a stroke, so its runs stay.
        if (i - start <= longStretch) continue;  // row i is examined again
        int32_t minStart = INT32_MAX;
        for (int32_t r = start; r < i; ++r) {
            int32_t k = -1;
            // Gives the same k as before, since these rows have not changed since they qualified.
            qualifies(r, &k);
            minStart = std::min(minStart, runAt(r, k).s);
            dropRuns(r, rows_[r].ri, k);
            // k is below li, so at least one run stays active in the row, as span() requires.
            rows_[r].ri = k + 1;
        }
        // Below the stretch: narrow right parts that line up with it go too.
        int32_t last = i - 1;
        for (int32_t r = i; r < h_; ++r) {
            FrameRow& row = rows_[r];
            if (row.runs < 2) break;
            int32_t k = row.ri;
            while (k + 1 < row.li && runAt(r, k + 1).e >= minStart) ++k;
            const int32_t partStart = runAt(r, k).s;
            // The part must end before the last active run, stay narrow and not reach more than 3
            // columns left of the stroke; the first row to fail ends the trailing part.
            if (k >= row.li || rightmost(r).e - partStart > narrow || partStart < minStart - 3)
                break;
            dropRuns(r, row.ri, k);
            row.ri = k + 1;
            last = r;
        }
        i = last + 1;
    }
}

// Mirror image of rightStrokes() for the left side, run after it on the runs still active. It has
// no follow-up for the rows below a stretch.
void FrameComponent::leftStrokes() {
    const int32_t bigGap = 4 * dpi_ / 5, narrow = dpi_ / 8, longStretch = dpi_ / 4;
    // Row r qualifies with the index k of the run r (n = k + 1 to its left).
    auto qualifies = [&](int32_t r, int32_t* kOut) {
        const FrameRow& row = rows_[r];
        if (row.runs < 2) return false;
        for (int32_t k = row.ri; k < row.li; ++k) {
            const FrameRun& a = runAt(r, k);
            const FrameRun& n = runAt(r, k + 1);
            // Scanning from the right, the first spot that shows a wide gap or a narrow remainder
            // decides, and it must show both.
            bool gap = a.s - n.e - 1 >= bigGap, small = n.e - leftmost(r).s <= narrow;
            if (gap || small) {
                *kOut = k;
                return gap && small;
            }
        }
        return false;
    };
    int32_t i = 0;
    while (i < h_) {
        int32_t start = i, prevK = -1;
        while (i < h_) {
            int32_t k = -1;
            if (!qualifies(i, &k)) break;
            if (i > start) {
                const FrameRun& n = runAt(i, k + 1);
                const FrameRun& pn = runAt(i - 1, prevK + 1);
                if (!(leftmost(i).s <= pn.e && leftmost(i - 1).s <= n.e)) break;
            }
            prevK = k;
            ++i;
        }
        if (i == start) {
            ++i;
            continue;
        }
        if (i - start <= longStretch) continue;
        for (int32_t r = start; r < i; ++r) {
            int32_t k = -1;
            qualifies(r, &k);
            dropRuns(r, k + 1, rows_[r].li);
            // k is at least ri, so the row keeps at least one run.
            rows_[r].li = k;
        }
    }
}

PxmError FrameComponent::run(const PxmRunNode* runList) {
    for (const PxmRunNode* r = runList; r; r = r->next) ++runCount_;
    if (!runs_.alloc((size_t)runCount_) || !rows_.alloc((size_t)h_)) return PXM_ERR_NO_MEMORY;
    // Runs bottom row first, right to left; a run that reaches the previous
    // run's start begins the row above (4-connected components).
    {
        int32_t k = 0, row = h_ - 1;
        const PxmRunNode* prev = nullptr;
        for (const PxmRunNode* r = runList; r; prev = r, r = r->next, ++k) {
            // Runs of one row come right to left, each ending before the previous one starts. A
            // run that reaches the previous start must therefore lie on the row above.
            if (prev && r->end >= prev->start) {
                rows_[row].li = k - 1 - rows_[row].begin;
                // Ends the unpacking if the list holds more rows than the component's height.
                if (--row < 0) break;
                rows_[row].begin = k;
            } else if (!prev) {
                rows_[row].begin = 0;
            }
            runs_[k] = {r->start - 32, r->end - 32};
        }
        if (row >= 0) rows_[row].li = k - 1 - rows_[row].begin;
        // The rows were filled bottom up with ascending run indices.
    }
    int64_t spanSum = 0;
    for (int32_t r = 0; r < h_; ++r) {
        FrameRow& row = rows_[r];
        row.ri = 0;
        // Every run starts out active, numbered 0 to li.
        row.runs = row.li + 1;
        row.pix = 0;
        for (int32_t k = 0; k <= row.li; ++k) row.pix += runAt(r, k).e - runAt(r, k).s + 1;
        spanSum += span(r);
    }
    // The summary of this component goes into the ring.
    PxmContext* ctx = col_->ctx;
    auto* sum =
        static_cast<PxmFrameSummary*>(pxm::allocIn(ctx, PXM_SET_RECORDS, sizeof(PxmFrameSummary)));
    if (!sum) return PXM_ERR_NO_MEMORY;
    // Totals are taken before strokes are removed, so the summary describes the whole component.
    int64_t pixels = 0;
    for (int32_t r = 0; r < h_; ++r) pixels += rows_[r].pix;
    *sum = {x_ + 32,
            y_ + 32,
            w_,
            h_,
            (int32_t)std::min<int64_t>(pixels, INT32_MAX),
            (int32_t)std::min<int64_t>(spanSum, INT32_MAX)};
    pxm::freeRecord(ctx, col_->ring[col_->ringIndex]);
    col_->ring[col_->ringIndex] = sum;
    PxmError err = PXM_OK;
    // Long, low components of at most an inch in height skip the stroke removal.
    if (w_ < 8 * h_ || h_ > dpi_) {
        rightStrokes();
        leftStrokes();
    }
    err = pieces();
    // Moves on and empties the next slot, even after an error. That leaves the nine latest
    // summaries for the next component, which adds its own as the tenth.
    col_->ringIndex = (col_->ringIndex + 1) % 10;
    pxm::freeRecord(ctx, col_->ring[col_->ringIndex]);
    col_->ring[col_->ringIndex] = nullptr;
    return err;
}

// Cuts the component into horizontal pieces of steady width and passes those of at least t_ rows
// to evaluate(). The running totals always cover the rows from `first` to i - 1.
PxmError FrameComponent::pieces() {
    auto s = [&](int32_t r) { return rightmost(r).e - leftmost(r).s; };
    int32_t first = 0, pl = leftmost(0).s, pr = rightmost(0).e, maxSpan = span(0);
    int64_t spanSum = span(0), pix = rows_[0].pix, runs = rows_[0].runs;
    // Runs one step past the last row, so that the final piece is closed by the same code as the
    // others.
    for (int32_t i = 1; i <= h_; ++i) {
        bool ends = i == h_;
        if (!ends) {
            int64_t si = s(i), sp = s(i - 1);
            // A row more than three times as wide as its neighbour, or less than a third of it,
            // starts a new piece.
            ends = 3 * sp < si || 3 * si < sp;
            // In wide pieces the three rows above and below are also compared, to find where solid
            // area meets broken texture; the row limits keep both windows inside the component.
            if (!ends && maxSpan > 2 * dpi_ && i >= 4 && i < h_ - 3) {
                int64_t Pa = 0, Pb = 0, Ra = 0, Rb = 0;
                for (int32_t k = i - 3; k < i; ++k) {
                    Pa += rows_[k].pix;
                    Ra += rows_[k].runs;
                }
                for (int32_t k = i; k < i + 3; ++k) {
                    Pb += rows_[k].pix;
                    Rb += rows_[k].runs;
                }
                // Mean run length, rounded: 300 pixels in 60 runs give (30 + 300) / 60 = 5. A cut
                // needs 16 times the pixels and more than 64 times the run length on one side.
                int64_t La = Ra ? (Ra / 2 + Pa) / Ra : 0, Lb = Rb ? (Rb / 2 + Pb) / Rb : 0;
                Pa /= 3;
                Pb /= 3;
                ends = (16 * Pa < Pb && 64 * La < Lb && La > 0) ||
                       (16 * Pb < Pa && 64 * Lb < La && Lb > 0);
            }
        }
        if (ends) {
            if (i - first >= t_) {
                PxmError err = evaluate(first, i - 1, pl, pr, maxSpan, pix, spanSum, runs);
                if (err != PXM_OK) return err;
            }
            if (i == h_) break;
            first = i;
            pl = leftmost(i).s;
            pr = rightmost(i).e;
            maxSpan = span(i);
            spanSum = span(i);
            pix = rows_[i].pix;
            runs = rows_[i].runs;
            continue;
        }
        pl = std::min(pl, leftmost(i).s);
        pr = std::max(pr, rightmost(i).e);
        maxSpan = std::max(maxSpan, span(i));
        spanSum += span(i);
        pix += rows_[i].pix;
        runs += rows_[i].runs;
    }
    return PXM_OK;
}

inline int64_t roundedMean(int64_t sum, int64_t n) {
    // Rounds half up for sums that are not negative: 7 over 2 gives (7 + 1) / 2 = 4. No values
    // give 0.
    return n ? (sum + n / 2) / n : 0;
}

// Puts one piece through a row of tests and adds a candidate if it passes them all. A rejected
// piece also returns PXM_OK; an error means memory ran out.
PxmError FrameComponent::evaluate(int32_t first, int32_t last, int32_t pl, int32_t pr,
                                  int32_t maxSpan, int64_t pixels, int64_t spanSumPiece,
                                  int64_t runsPiece) {
    const int32_t pH = last - first + 1, pW = pr - pl + 1;
    HeapArray<int32_t> firstC, lastC, gapHist;
    const size_t cols = (size_t)w_ + 2;
    if (!firstC.alloc(cols) || !lastC.alloc(cols) || !gapHist.alloc(cols)) return PXM_ERR_NO_MEMORY;
    for (size_t c = 0; c < cols; ++c) {
        // Marks a column without ink: any row is below INT32_MAX and above -1, so the first run to
        // cover it sets both.
        firstC[c] = INT32_MAX;
        lastC[c] = -1;
    }
    // 1. Runs, gaps, solid rows, column coverage.
    int32_t maxRun = 0, maxGap = 0, firstSolid = -1, lastSolid = -1;
    for (int32_t r = first; r <= last; ++r) {
        const FrameRow& row = rows_[r];
        for (int32_t k = row.ri; k <= row.li; ++k) {
            const FrameRun& a = runAt(r, k);
            maxRun = std::max(maxRun, a.e - a.s + 1);
            if (k < row.li) maxGap = std::max(maxGap, a.s - runAt(r, k + 1).e - 1);
            for (int32_t c = a.s; c <= a.e; ++c) {
                size_t ci = (size_t)(c - x_);
                if (r < firstC[ci]) firstC[ci] = r;
                if (r > lastC[ci]) lastC[ci] = r;
            }
        }
        // A solid row is a single run longer than half the piece's width, as in the dark margin
        // above or below light text.
        if (row.runs == 1 && rightmost(r).e - rightmost(r).s + 1 > (pr - pl) / 2) {
            if (firstSolid < 0) firstSolid = r;
            lastSolid = r;
        }
    }
    // Without any solid row the two are set crosswise, so their difference is not positive and the
    // tests below take the solid stretch as missing.
    if (firstSolid < 0) {
        firstSolid = last;
        lastSolid = first;
    }
    // 2. Long columns, notches and the longest stretch of long columns.
    const int32_t half = pH / 2;
    auto isLong = [&](int32_t c) {
        size_t ci = (size_t)(c - x_);
        // Measures from the first inked row of the column to the last; blanks between them do not
        // matter.
        return lastC[ci] >= 0 && lastC[ci] - firstC[ci] + 1 > half;
    };
    int32_t a = -1, b = -1;
    for (int32_t c = pl; c <= pr; ++c)
        if (isLong(c)) {
            if (a < 0) a = c;
            b = c;
        }
    int32_t notches = 0, longest = 0;
    if (a >= 0) {
        int32_t run = 0;
        // The scan starts at the first long column. A notch is counted where a long column is
        // followed by one that is not, so two separate dips give 2 and the piece is rejected.
        bool prevLong = true;
        for (int32_t c = a; c < b; ++c) {
            bool l = isLong(c);
            if (l) {
                longest = std::max(longest, ++run);
            } else {
                run = 0;
                if (prevLong) ++notches;
            }
            prevLong = l;
        }
    }
    // 3, 4.
    if (maxRun < maxGap || maxRun < maxSpan / 2 ||
        (pH < 4 * t_ && pW < 6 * pH && maxRun < 2 * maxSpan / 3) || notches > 1 ||
        longest < (pr - pl) / 3)
        return PXM_OK;
    if ((2 * pW < pH && pW < dpi_ && lastSolid - firstSolid < half) ||
        (lastSolid < firstSolid && pH > dpi_ && pW > dpi_ && maxRun < 3 * maxSpan / 5 &&
         pW < 2 * pH && pH < 2 * pW))
        return PXM_OK;
    // 5. Spans, dense rows, gap histogram.
    int64_t spanTotal = 0;
    int32_t dense = 0;
    for (int32_t r = first; r <= last; ++r) {
        const FrameRow& row = rows_[r];
        int32_t sp = span(r);
        spanTotal += sp;
        if (row.pix > sp / 2) dense = std::max(dense, row.runs);
        for (int32_t k = row.ri; k < row.li; ++k) {
            const FrameRun& right = runAt(r, k);
            const FrameRun& left = runAt(r, k + 1);
            // The column halfway across the gap. If ink exists in it both above and below this
            // row, the gap is enclosed by the piece and counts; gaps open to the top or bottom are
            // left out.
            int32_t m = std::max(0, (left.e + right.s) / 2 - x_);
            if (m >= w_ || !(firstC[m] <= r && r <= lastC[m])) continue;
            // One more than the blank columns: runs ending at 7 and starting at 10 give 3, with
            // columns 8 and 9 blank.
            int32_t g = right.s - left.e;
            if (g < 1 || (size_t)g >= cols) continue;
            // Smoothed over three widths, like the height histogram, so that gaps differing by a
            // pixel support one mode.
            ++gapHist[g - 1];
            ++gapHist[g];
            if (g > 1) ++gapHist[g - 2];
        }
    }
    // 6.
    if (!((2 * pW < pH || dense > 5) && (pH <= 2 * pW || dense > 1))) return PXM_OK;
    // 7. Gap mode and the cut between small and large gaps.
    int32_t top = 0;
    for (int32_t g = (int32_t)cols - 1; g > 0; --g)
        if (gapHist[g]) {
            top = g;
            break;
        }
    int32_t mode = 0;
    // On equal counts the narrower gap stays the mode.
    for (int32_t g = 1; g <= top; ++g)
        if (gapHist[g] > gapHist[mode]) mode = g;
    int64_t cut;
    // The cut parts gaps within and between letters from larger holes. With t_ = 21, a mode of 8
    // gives 64 + 8 = 72, the addition made because 8 is below 10; a mode of 30 gives 180.
    if (mode < t_) {
        cut = 8 * (int64_t)mode;
    } else {
        cut = 6 * (int64_t)mode;
        if (pW < 2 * pH)
            for (int32_t j = 2; j <= mode - 2; ++j)
                if (gapHist[j] < gapHist[j - 1] && gapHist[j - 1] < gapHist[j - 2] &&
                    gapHist[j] < gapHist[j + 1] && gapHist[j + 1] < gapHist[j + 2]) {
                    cut = 2 * (int64_t)mode + 1;
                    break;
                }
    }
    if (mode < t_ / 2) cut += mode;
    int64_t small = 0, large = 0;
    for (int32_t g = 1; g <= top; ++g) {
        // Gaps are weighted by their width, so the two sums compare blank area and not numbers of
        // gaps.
        if (g < cut)
            small += (int64_t)g * gapHist[g];
        else
            large += (int64_t)g * gapHist[g];
    }
    // 8. Enclosed components do not count as gaps.
    if (pW > dpi_ && cut < pW && pH > dpi_ && (pW > 4 * dpi_ || pH > 4 * dpi_)) {
        // In large pieces, earlier components lying wholly inside are taken out of the large gaps,
        // so a picture within the frame does not count as a hole.
        const int32_t self = col_->ringIndex;
        for (int32_t k = 0; k < 10; ++k) {
            const PxmFrameSummary* sm = col_->ring[k];
            if (!sm || k == self) continue;
            // Summaries hold bordered coordinates; pl, pr and y_ are page coordinates.
            int32_t sx = sm->x - 32, sy = sm->y - 32;
            if (!(sx > pl && sx + sm->width - 1 < pr && sy > y_ + first &&
                  sy + sm->height - 1 < y_ + last))
                continue;
            bool enclosed = true;
            // The piece must surround the other component on every tested row, not just by its
            // bounding box.
            for (int32_t r = sy - y_; r < sy - y_ + sm->height - 1 && enclosed; ++r)
                enclosed = leftmost(r).s < sx && rightmost(r).e > sx + sm->width;
            if (enclosed) large -= sm->spanSum;
        }
    }
    // 9. Compared as unsigned: a weight gone below zero rejects the piece.
    if ((pr - pl) < 16 * (int64_t)(pH - 1) && (large < 0 || large > small / 2)) return PXM_OK;
    // 10. Pixel counts of the rows of at least the mean span.
    const int64_t meanSpan = (spanTotal + half) / pH;
    int32_t f1 = first, l1 = last;
    while (f1 < last && span(f1) < meanSpan) ++f1;
    while (f1 < l1 && span(l1) < meanSpan) --l1;
    const int64_t n = l1 - f1 + 1;
    int64_t total = 0, mn = INT64_MAX, mx = INT64_MIN;
    for (int32_t r = f1; r <= l1; ++r) {
        total += rows_[r].pix;
        mn = std::min<int64_t>(mn, rows_[r].pix);
        mx = std::max<int64_t>(mx, rows_[r].pix);
    }
    const int64_t m = roundedMean(total, n);
    // Splits the rows at the mean pixel count into a lighter and a darker group. Rows through text
    // hold less ink than the ground between lines, so a real frame shows two distinct levels.
    int64_t lowSum = 0, lowN = 0, highSum = 0, highN = 0, dev = 0;
    for (int32_t r = f1; r <= l1; ++r) {
        int64_t p = rows_[r].pix;
        if (p < m) {
            lowSum += p;
            ++lowN;
        } else {
            highSum += p;
            ++highN;
        }
        dev += p > m ? p - m : m - p;
    }
    const int64_t lowMean = lowN ? roundedMean(lowSum, lowN) : mn;
    const int64_t highMean = highN ? roundedMean(highSum, highN) : mx;
    const int64_t mad = roundedMean(dev, n);
    // The distance from the mean to the nearer group mean. Rows of 10, 10, 50 and 50 pixels give m
    // = 30, group means 10 and 50, and a spread and mean deviation of 20.
    int64_t spread = std::min(m - lowMean, highMean - m);
    // 11-13.
    if (l1 - f1 < 1 || (pW < pH && l1 - f1 < t_)) return PXM_OK;
    // Very slender pieces have few rows or columns of text, so they pass on a weaker contrast and
    // with a third of the spread.
    if ((4 * pW < pH && pW < dpi_) || (8 * pH < pW && pH < dpi_)) {
        if (!(mx - mn >= t_ && ((mx - m) / 3 <= highMean - m || (m - mn) / 3 <= m - lowMean)))
            return PXM_OK;
        spread /= 3;
    } else {
        // Groups at similar distances from the mean halve the spread: the 20 of the example above
        // becomes 10, and its deviation of 20 passes the test below.
        if (highMean - m < 2 * (m - lowMean) && m - lowMean < 2 * (highMean - m)) spread /= 2;
        if (mx - mn < t_ || highMean - m < (mx - m) / 3 || m - lowMean < (m - mn) / 3)
            return PXM_OK;
    }
    if (mad < spread) return PXM_OK;
    // A frame candidate.
    PxmContext* ctx = col_->ctx;
    auto* c = pxm::newRecord<PxmFrameCandidate>(ctx);
    if (!c) return PXM_ERR_NO_MEMORY;
    // One allocation holds both edges: for 10 rows it has 24 entries, with the right edge starting
    // at entry 12. Freeing `left` therefore frees both, and `right` must not be freed.
    c->left = pxm::newRecord<int32_t>(ctx, 2 * (size_t)pH + 4);
    if (!c->left) {
        pxm::freeRecord(ctx, c);
        return PXM_ERR_NO_MEMORY;
    }
    c->right = c->left + pH + 2;
    for (int32_t r = 0; r < pH; ++r) {
        // Edges are stored per row of the piece, from 0, in page columns that belong to the shape.
        c->left[r] = leftmost(first + r).s;
        c->right[r] = rightmost(first + r).e;
    }
    c->x = pl;
    c->y = y_ + first;
    c->width = pW;
    c->height = pH;
    c->pixels = (int32_t)std::min<int64_t>(pixels, INT32_MAX);
    c->spanSum = (int32_t)std::min<int64_t>(spanSumPiece, INT32_MAX);
    c->runs = (int32_t)std::min<int64_t>(runsPiece, INT32_MAX);
    c->count = 1;
    c->next = col_->head;
    if (col_->head) col_->head->previous = c;
    col_->head = c;
    return PXM_OK;
}

// A candidate owns its inner boxes and the shared edge array, so they go with it.
void freeCandidate(PxmContext* ctx, PxmFrameCandidate* c) {
    BoxList inner;
    inner.head = c->inner;
    inner.freeAll(ctx);
    pxm::freeRecord(ctx, c->left);
    pxm::freeRecord(ctx, c);
}

// Owns the list of candidates: whatever is still linked is freed when the operation ends, also on
// an error return.
struct Candidates {
    PxmContext* ctx;
    PxmFrameCandidate* head = nullptr;
    explicit Candidates(PxmContext* c) : ctx(c) {}
    ~Candidates() {
        for (PxmFrameCandidate* c = head; c;) {
            PxmFrameCandidate* next = c->next;
            freeCandidate(ctx, c);
            c = next;
        }
    }
    // The candidate is freed here, so a loop has to fetch `next` before calling.
    void remove(PxmFrameCandidate* c) {
        if (c->previous)
            c->previous->next = c->next;
        else
            head = c->next;
        if (c->next) c->next->previous = c->previous;
        freeCandidate(ctx, c);
    }
};

// Frame decisions of the operation.
class TextFrames {
  public:
    // At 300 dpi the limits are 21 rows for a frame, 42 columns for its width and 6 rows for a box
    // inside; the minimums keep them usable at low resolutions.
    TextFrames(PxmContext* ctx, const pixr* page, int32_t dpi)
        : ctx_(ctx),
          page_(page),
          dpi_(dpi),
          W_(page->width),
          H_(page->height),
          tF_(std::max(3, dpi / 14)),
          minW_(std::max(1, dpi / 7)),
          u_(std::max(3, dpi / 50)),
          cands_(ctx) {}
    ~TextFrames() {
        // innerBoxes() empties this list on the normal path; boxes remain here when an earlier
        // step has failed.
        whites_.freeAll(ctx_);
        pxmDestroyImage(ctx_, &S_);
        pxmDestroyImage(ctx_, &I_);
    }
    PxmError run(pixr* mask);

  private:
    PxmError extract();
    void filter();
    bool edgeTest(const PxmFrameCandidate* c) const;
    PxmError whiteBoxes();
    void innerBoxes();
    void chainInner(PxmFrameCandidate* F);
    bool squareTest(PxmFrameCandidate* F) const;
    PxmError rowTest(PxmFrameCandidate* F, bool* keep);

    PxmContext* ctx_;
    const pixr* page_;
    int32_t dpi_, W_, H_, tF_, minW_, u_;
    Candidates cands_;
    BoxList whites_;
    // Starts as the filled outlines of the candidates that pass filter() and is then reduced to
    // the page's ink within them; I_ is its inverse, in which light text on a dark ground becomes
    // ink.
    pixr* S_ = nullptr;
    pixr* I_ = nullptr;
    HeapArray<uint8_t> marks_;
};

PxmError TextFrames::extract() {
    PxmFrameCollector col{};
    col.ctx = ctx_;
    col.dpi = dpi_;
    const pixr* p = page_;
    int value = 0;
    PxmError err = pxmExtractComponents(p->data, (int32_t)p->bytesPerLine, 32, 32, W_, H_, minW_,
                                        tF_, PXM_CONNECT_4, reinterpret_cast<uintptr_t>(&col),
                                        pxmCollectFrameComponent, &value);
    // The summaries only served the evaluation, so the ring is emptied whether the scan succeeded
    // or not.
    for (PxmFrameSummary*& s : col.ring) {
        pxm::freeRecord(ctx_, s);
        s = nullptr;
    }
    // Handed to cands_ before the error is returned, so its destructor frees a partial list.
    cands_.head = col.head;
    return err;
}

// Tests that the sides are straight on average: the mean left and right edges must lie within tF_
// columns of the bounding box.
bool TextFrames::edgeTest(const PxmFrameCandidate* c) const {
    int64_t sl = 0, sr = 0;
    for (int32_t r = 0; r < c->height; ++r) {
        sl += c->left[r];
        sr += c->right[r];
    }
    return std::abs(sl / c->height - c->x) <= tF_ &&
           std::abs(sr / c->height - (int64_t)(c->x + c->width)) <= tF_;
}

void TextFrames::filter() {
    for (PxmFrameCandidate* c = cands_.head; c;) {
        PxmFrameCandidate* next = c->next;
        const int64_t w = c->width, h = c->height, p = c->pixels, q = c->spanSum;
        // A frame is inked over at least half its span area yet leaves more than 4 * tF_ blank
        // pixels, 84 at 300 dpi, for its text. It must also have more than one run per row on
        // average.
        bool drop = p < q / 2 || q - 4 * tF_ <= p || w < minW_ || h < tF_ ||
                    (w < 8 * tF_ && h < 8 * tF_) || c->runs <= h || (w < dpi_ && 6 * w < h);
        auto spanOf = [&](int32_t r) { return (int64_t)c->right[r] - c->left[r] + 1; };
        // Upright pieces first lose end rows narrower than half the width; at least half the rows
        // must remain, and among them the widest may not be much over twice the narrowest.
        if (!drop && w < h) {
            int32_t i0 = 0, i1 = (int32_t)h - 1;
            while (i0 < h && spanOf(i0) < w / 2) ++i0;
            while (i1 > 0 && spanOf(i1) < w / 2) --i1;
            if (i0 >= h || i1 - i0 + 1 < h / 2) {
                drop = true;
            } else {
                int64_t mx = 0, mn = INT64_MAX;
                for (int32_t r = i0; r <= i1; ++r) {
                    mx = std::max(mx, spanOf(r));
                    mn = std::min(mn, spanOf(r));
                }
                drop = mx / 2 > mn || (2 * w < h && w < dpi_ && !edgeTest(c));
            }
        } else if (!drop && h < dpi_ / 2 && w <= 3 * h) {
            drop = !edgeTest(c);
        }
        if (drop) {
            cands_.remove(c);
        } else {
            // Only survivors are painted, filled from edge to edge, so that whiteBoxes() sees
            // nothing of the rejected shapes.
            uint32_t* origin = pxm::originOf(S_);
            for (int32_t r = 0; r < c->height; ++r)
                pxm::setRowBits(pxm::rowAt(origin, (size_t)(c->y + r), S_->bytesPerLine),
                                c->left[r], c->right[r]);
        }
        c = next;
    }
}

// Finds the light shapes by scanning the inverted frame ink. The scan also reports the background
// outside the frames, which innerBoxes() sorts out.
PxmError TextFrames::whiteBoxes() {
    PxmError err = pxmCombineBinaryImages(ctx_, page_, PXM_COMBINE_AND, S_);
    if (err == PXM_OK) err = pxmInvertImage(ctx_, S_, &I_);
    if (err != PXM_OK) return err;
    PxmTextCollector col{nullptr, ctx_};
    int value = 0;
    err = pxmScanComponents(I_->data, (int32_t)I_->bytesPerLine, 32, 32, W_, H_,
                            std::max(1, dpi_ / 100), u_, PXM_CONNECT_4,
                            reinterpret_cast<uintptr_t>(&col), pxmCollectTextComponent, &value);
    // Taken over before the error check, so the destructor releases boxes of a scan that failed
    // midway.
    whites_.head = col.head;
    whites_.count = 0;
    for (PxmTextBox* b = col.head; b; b = b->next) ++whites_.count;
    if (err != PXM_OK) return err;
    for (PxmTextBox* b = whites_.head; b;) {
        PxmTextBox* next = b->next;
        // heightSum is given another meaning here: mergeInto adds it up, and rowTest() derives the
        // scatter of the members' centres from the sum. It wraps at 32 bits and is read back as
        // unsigned.
        b->heightSum =
            (int32_t)((uint32_t)b->centre * (uint32_t)b->centre);  // sum of squared centres
        // Boxes at least twice as wide as high and more than four fifths filled are bars, not
        // letters.
        if (2 * (int64_t)b->height <= b->width &&
            5 * (int64_t)b->pixels > 4 * (int64_t)b->height * b->width) {
            whites_.unlink(b);
            pxm::freeRecord(ctx_, b);
        }
        b = next;
    }
    return PXM_OK;
}

// Moves each light box to the first candidate whose bounding box holds it. F->count now means the
// number of inner boxes and is reset first, since evaluate() set it to 1.
void TextFrames::innerBoxes() {
    for (PxmFrameCandidate* F = cands_.head; F; F = F->next) F->count = 0;
    for (PxmFrameCandidate* F = cands_.head; F; F = F->next) {
        for (PxmTextBox* b = whites_.head; b;) {
            PxmTextBox* next = b->next;
            if (F->x <= b->x && F->y <= b->top && b->bottom < F->y + F->height &&
                b->x + b->width <= F->x + F->width) {
                whites_.unlink(b);
                bool enclosesCandidate = false;
                // A light area an inch high or more that encloses another candidate is the ground
                // around a nested frame, so it is dropped instead of being taken for content.
                if (b->height >= dpi_)
                    for (PxmFrameCandidate* G = cands_.head; G && !enclosesCandidate; G = G->next)
                        enclosesCandidate = G->x >= b->x && G->y >= b->top &&
                                            G->x + G->width <= b->x + b->width &&
                                            G->y + G->height - 1 <= b->bottom;
                if (enclosesCandidate) {
                    pxm::freeRecord(ctx_, b);
                } else {
                    b->previous = nullptr;
                    b->next = F->inner;
                    if (F->inner) F->inner->previous = b;
                    F->inner = b;
                    ++F->count;
                }
            }
            b = next;
        }
    }
    // What no candidate holds, such as the page background, goes.
    whites_.freeAll(ctx_);
}

// Joins the light boxes of one frame into lines, with simpler rules than the page's own chaining
// and without regard to list order.
void TextFrames::chainInner(PxmFrameCandidate* F) {
    BoxList inner;
    inner.head = F->inner;
    for (PxmTextBox* a = inner.head; a; a = a->next) {
        // Each merge can bring new boxes within range, so the search starts over from the head
        // until it finds nothing more.
        bool merged = true;
        while (merged) {
            merged = false;
            for (PxmTextBox* b = inner.head; b; b = b->next) {
                if (b == a || !rowsOverlap(a, b)) continue;
                const bool in = inside(b, a);
                if (!in) {
                    // Once a box is an inch high, only boxes within a factor of three of its
                    // height may join it.
                    if ((a->height >= dpi_ || b->height >= dpi_) &&
                        !(3 * b->height >= a->height && 3 * a->height >= b->height))
                        continue;
                    int32_t g = b->x + b->width <= a->x ? a->x - (b->x + b->width)
                                                        : b->x - (a->x + a->width);
                    if (!(g <= 2 * a->height || g <= 2 * b->height)) continue;
                    if (!((b->top <= a->centre && a->centre <= b->bottom) ||
                          (a->top <= b->centre && b->centre <= a->bottom)))
                        continue;
                }
                // Pixels and runs are added for enclosed boxes too, unlike members and centre
                // sums, which mergeInto adds only for boxes beside a.
                a->pixels = (int32_t)((uint32_t)a->pixels + (uint32_t)b->pixels);
                a->runs = (int32_t)((uint32_t)a->runs + (uint32_t)b->runs);
                if (!in) {
                    // mergeInto would add these two sums a second time, so the values reached
                    // above are put back.
                    int32_t pixels = a->pixels, runs = a->runs;
                    mergeInto(a, b);
                    a->pixels = pixels;
                    a->runs = runs;
                }
                inner.unlink(b);
                pxm::freeRecord(ctx_, b);
                --F->count;
                merged = true;
                // b has been freed, so the loop must not step on from it.
                break;
            }
        }
    }
    // The head may have been merged away, so the candidate takes the list's current one.
    F->inner = inner.head;
}

// Guards against pictures and symbols: roughly square frames under three inches with at least
// three boxes must show boxes stacked like lines. Other shapes pass untested.
bool TextFrames::squareTest(PxmFrameCandidate* F) const {
    const int32_t n = F->count;
    if (!(F->width < 2 * F->height && F->height < 2 * F->width && n >= 3 && F->width < 3 * dpi_ &&
          F->height < 3 * dpi_))
        return true;
    auto stack = [](const PxmTextBox* upper, const PxmTextBox* lower) {
        return colsOverlap(upper, lower) && 2 * upper->height > lower->height &&
               2 * lower->height > upper->height &&
               lower->top - upper->bottom < upper->height + lower->height;
    };
    int32_t overlapping = 0, stacked = 0;
    const PxmTextBox* first = F->inner;
    if (first && first->next && stack(first, first->next)) ++stacked;
    for (const PxmTextBox* q = first ? first->next : nullptr; q; q = q->next) {
        const PxmTextBox* p = q->previous;
        if (colsOverlap(p, q) && q->top < p->bottom && p->top < q->bottom) ++overlapping;
        // Compares neighbours in the list. A box counts once if it forms a stack with the one
        // before or after it.
        if (stack(p, q) || (q->next && stack(q, q->next))) ++stacked;
    }
    // For 5 boxes at most 1 may overlap its predecessor, and at least 2 must be stacked.
    return overlapping < (2 * n - 2) / 3 && stacked >= n / 2;
}

PxmError TextFrames::rowTest(PxmFrameCandidate* F, bool* keep) {
    *keep = false;
    // Narrow upright frames, at most an inch wide, are kept without a look at their rows.
    if (F->height >= 2 * F->width && F->width <= dpi_) {
        *keep = true;
        return PXM_OK;
    }
    // Per row of the frame: 0 for no inner box, 1 for a box that is not text, 2 for a text line.
    uint8_t* mark = marks_.data();
    std::memset(mark, 0, (size_t)F->height);
    int64_t area = 0, textArea = 0;
    int32_t textLines = 0;
    const int32_t last = F->height - 1;
    for (PxmTextBox* q = F->inner; q; q = q->next) {
        const int64_t qa = (int64_t)q->height * q->width;
        area += qa;
        const int32_t off = q->top - F->y;
        // Marks one row past the box as well, but no further than the frame's last row.
        const int32_t end = std::min(off + q->height, last);
        for (int32_t r = std::max(off, 0); r <= end; ++r) mark[r] = std::max<uint8_t>(mark[r], 1);
        // A single large shape of few pieces speaks for a picture, and the whole frame is given
        // up.
        if (q->height > dpi_ && q->members < 6) return PXM_OK;  // F is removed
        // The plain case: a line of two or more members that covers at least three fifths of the
        // frame's span area. Smaller lines have to pass the closer tests below.
        bool text =
            q->members >= 2 && q->width >= 2 * q->height && 5 * qa >= 3 * (int64_t)F->spanSum;
        if (!text && q->height >= 2 * u_ && q->top >= F->y && q->bottom < F->y + F->height &&
            (qa < 10 * (int64_t)q->pixels || 8 * q->height < q->width) && q->members >= 3 &&
            3 * q->height < q->width) {
            bool against = false;
            for (const PxmTextBox* o = F->inner; o && !against; o = o->next)
                against =
                    o != q && o->top < q->centre && q->centre < o->bottom && colsOverlap(o, q);
            if (!against && q->width < 8 * q->height && q->members >= 2) {
                const int64_t m = q->members;
                const int64_t cs = q->centreSum;
                // Mean of the squares less the square of the mean: centres 100 and 104 give (20816
                // - 20808) / 2 = 4. A deviation above a third of the box height, or a mean centre
                // that far from the box's, means the members do not sit on one line.
                const int64_t var = ((int64_t)(uint32_t)q->heightSum - cs * cs / m) / m;
                against = 9 * var > (int64_t)q->height * q->height ||
                          3 * std::abs(cs / m - q->centre) > q->height;
            }
            // Rows where the box sticks out past the frame's outline speak against text when they
            // exceed a fifth of its height. Frames touching the page's left or right side are
            // exempt.
            if (!against && F->x > 0 && F->x + F->width < W_) {
                int32_t outside = 0;
                for (int32_t r = q->top - F->y; r <= q->bottom - F->y; ++r)
                    if (r >= 0 && r < F->height &&
                        (F->left[r] > q->x || F->right[r] < q->x + q->width))
                        ++outside;
                against = outside >= 1 && outside > q->height / 5;
            }
            text = !against;
        }
        if (text) {
            for (int32_t r = std::max(off, 0); r <= end; ++r) mark[r] = 2;
            ++textLines;
            textArea += qa;
        }
    }
    if (textLines == 0) return PXM_OK;
    // When text makes up at least half the box area, blank bands between boxes take the lower mark
    // of the rows around them, so line spacing inside text counts as text. A band reaching the
    // bottom stays blank.
    if (2 * textArea >= area) {
        for (int32_t r = 1; r < F->height - 1; ++r) {
            if (mark[r]) continue;
            int32_t e = r;
            while (e < F->height && !mark[e]) ++e;
            if (e < F->height) {
                uint8_t above = mark[r - 1], below = mark[e];
                uint8_t fill = above >= 2 && below >= 2 ? 2 : (above >= 1 && below >= 1 ? 1 : 0);
                for (int32_t k = r; k < e; ++k) mark[k] = fill;
            }
            // Row e carries a mark already, so the loop may step past it.
            r = e;
        }
    }
    // Text must hold more than half of the marked rows: 60 of 100 keep the frame, 50 do not.
    int32_t marked = 0, two = 0;
    for (int32_t r = 0; r < F->height; ++r) {
        if (mark[r]) ++marked;
        if (mark[r] >= 2) ++two;
    }
    *keep = 2 * two > marked;
    return PXM_OK;
}

// S_ has to exist before filter() paints into it, and whiteBoxes() needs the finished painting.
// Without any candidate the mask stays untouched.
PxmError TextFrames::run(pixr* mask) {
    PxmError err = pxmCreateImage(ctx_, W_, H_, 1, page_->xRes, page_->yRes, 32, &S_);
    if (err == PXM_OK) err = extract();
    if (err != PXM_OK) return err;
    filter();
    if (!cands_.head) return PXM_OK;
    if ((err = whiteBoxes()) != PXM_OK) return err;
    innerBoxes();
    // One buffer serves all candidates: no frame is higher than the page, and rowTest() clears the
    // part it uses.
    if (!marks_.alloc((size_t)std::max(H_, 1))) return PXM_ERR_NO_MEMORY;
    for (PxmFrameCandidate* F = cands_.head; F;) {
        PxmFrameCandidate* next = F->next;
        chainInner(F);
        // chainInner() lowers the count with each merge, so these tests see lines, not single
        // letters.
        bool keep = F->count >= 1 && squareTest(F);
        if (keep && (err = rowTest(F, &keep)) != PXM_OK) return err;
        if (!keep) cands_.remove(F);
        F = next;
    }
    // Draws the kept frames along their own edges, not as rectangles, and without removing what
    // the mask held.
    uint32_t* origin = pxm::originOf(mask);
    for (const PxmFrameCandidate* F = cands_.head; F; F = F->next) {
        if (!F->inner) continue;
        for (int32_t r = 0; r < F->height; ++r)
            pxm::setRowBits(pxm::rowAt(origin, (size_t)(F->y + r), mask->bytesPerLine), F->left[r],
                            F->right[r]);
    }
    return PXM_OK;
}

}  // namespace

extern "C" {

int pxmCollectFrameComponent(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t pixels, int32_t runs, const PxmRunNode* runList) {
    (void)pixels;
    (void)runs;
    auto* col = reinterpret_cast<PxmFrameCollector*>(user);
    // Narrow shapes more than four times as high as wide are passed over before any work is done
    // on their runs.
    if (width < col->dpi && 4 * (int64_t)width < height) return 0;
    if (!runList || height < 1) return 0;
    // Lives for this component only; candidates and the summary ring stay behind in the collector.
    FrameComponent c(col, x, y, width, height);
    PxmError err = c.run(runList);
    if (err != PXM_OK) return PXM_FAIL(col->ctx, err);
    return 0;
}

PxmError pxmMarkTextFrames(PxmContext* ctx, const pixr* page, pixr** maskOut) {
    // Here resolutions that round to less than 10 are read as plain dpi values.
    return pxm::imginfo::markPage<TextFrames>(ctx, page, maskOut, 10);
}

}  // extern "C"

// ---- Text orientation ----

namespace pxm::orient {

constexpr int32_t kSolid = 43;
constexpr int32_t kHorizontal[4] = {3, 7, 11, 15};  // lines of 3, 5, 7, 9
constexpr int32_t kVertical[4] = {4, 8, 12, 16};

struct Images {
    PxmContext* ctx;
    pixr* work = nullptr;
    pixr* scratch = nullptr;
    pixr* strokes = nullptr;
    pixr* rims = nullptr;
    // Frees whatever images were made, so the detection functions can return from any step.
    ~Images() {
        for (pixr** p : {&work, &scratch, &strokes, &rims})
            if (*p) pxmDestroyImage(ctx, p);
    }
};

PxmError poll() {
    // A result other than zero from the progress report counts as an error and ends the detection.
    return (PxmError)ZiReportProgress();
}

// Ink of a AND b, through scratch.
PxmError inkOfBoth(PxmContext* ctx, const pixr* a, const pixr* b, pixr* scratch, uint64_t* n) {
    // Works on a copy in `scratch`, which loses its contents, so a and b stay as they are.
    PxmError err = pxmCombineBinaryImages(ctx, a, PXM_COMBINE_COPY, scratch);
    if (!err) err = pxmCombineBinaryImages(ctx, b, PXM_COMBINE_AND, scratch);
    if (!err) err = pxmCountSetPixels(ctx, scratch, n);
    return err;
}

// Closings by growing lines until the ink grows by a fifth: the number of
// closings and the last count.
PxmError growth(PxmContext* ctx, pixr* work, pixr*& scratch, PxmStrel* const* lines, uint64_t n0,
                int32_t* level, uint64_t* count) {
    // The tighter the spacing along the lines' direction, the sooner closing fills it. With 1000
    // pixels at first and counts of 1050, 1150 and 1260, it stops at level 3. A blank image stops
    // after one closing, as 0 is not below 0.
    int32_t k = 0;
    uint64_t c = 0;
    do {
        PxmError err = pxmClose(ctx, work, lines[k], &scratch);
        if (!err) err = pxmCountSetPixels(ctx, scratch, &c);
        if (err) return err;
        ++k;
    } while ((double)c < 1.2 * (double)n0 && k < 4);
    *level = k;
    *count = c;
    return PXM_OK;
}

// The shared steps: the working image and whether its text runs
// horizontally.
PxmError prepare(PxmContext* ctx, const pixr* page, Images& im, PxmStrel** h, PxmStrel** v,
                 bool* horizontal) {
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, page, PXM_ACCEPT_DEPTH_1,
                                   PXM_ACCEPT_ONE_PLANE | PXM_ACCEPT_THREE_PLANES,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err) return err;
    if (page->attribute != 0) return PXM_ERR_ATTRIBUTE;
    PxmStrel* solid = nullptr;
    err = pxmLoadStdStrel(ctx, kSolid);
    if (!err) err = pxmGetStdStrel(ctx, kSolid, &solid);
    for (int32_t k = 0; k < 4 && !err; ++k) {
        h[k] = v[k] = nullptr;
        err = pxmLoadStdStrel(ctx, kHorizontal[k]);
        if (!err) err = pxmGetStdStrel(ctx, kHorizontal[k], &h[k]);
        if (!err) err = pxmLoadStdStrel(ctx, kVertical[k]);
        if (!err) err = pxmGetStdStrel(ctx, kVertical[k], &v[k]);
    }
    if (err) return err;
    // Rounded from 16.16 without the plain-value fallback of pageDpi, so a plain 300 counts as 0
    // here.
    const int32_t dpi = (int32_t)((std::max(p->xRes, p->yRes) + 0x8000u) >> 16);
    pixr* source = const_cast<pixr*>(p);
    // Low resolutions are copied, others reduced; in both cases the steps below change a working
    // image and not the page.
    if (dpi < 101) err = pxmDuplicateImage(ctx, source, &im.work);
    else err = pxmReduceRankCascade(ctx, source, 2, 0, 0, 0, &im.work);
    // Solid areas go.
    if (!err) err = pxmOpen(ctx, im.work, solid, &im.scratch);
    // What survives opening with the solid element is large dark area; it is erased, so that
    // pictures and bars do not steer the result.
    if (!err) err = pxmCombineBinaryImages(ctx, im.scratch, PXM_COMBINE_ERASE, im.work);
    uint64_t n0 = 0;
    if (!err) err = pxmCountSetPixels(ctx, im.work, &n0);
    if (err) return err;
    if ((err = pxm::orient::poll())) return err;
    // Letters stand closer along a line than lines do to each other, so the direction that needs
    // fewer closings is that of the text. At equal levels the one that gained more ink wins, and a
    // full tie counts as vertical.
    int32_t hLevel = 0, vLevel = 0;
    uint64_t ch = 0, cv = 0;
    err = growth(ctx, im.work, im.scratch, h, n0, &hLevel, &ch);
    if (err) return err;
    if ((err = pxm::orient::poll())) return err;
    err = growth(ctx, im.work, im.scratch, v, n0, &vLevel, &cv);
    if (err) return err;
    if ((err = pxm::orient::poll())) return err;
    *horizontal = hLevel < vLevel || (hLevel == vLevel && (int64_t)(cv - n0) < (int64_t)(ch - n0));
    return PXM_OK;
}

}  // namespace pxm::orient

extern "C" {

PxmError pxmDetectLandscape(PxmContext* ctx, const pixr* page, uint32_t* angle) {
    if (!angle) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pxm::orient::Images im{ctx};
    PxmStrel *h[4], *v[4];
    bool horizontal = false;
    // The answer tells only horizontal from vertical text; which way is up is left to
    // pxmDetectTextOrientation.
    const PxmError err = pxm::orient::prepare(ctx, page, im, h, v, &horizontal);
    if (err) return PXM_FAIL(ctx, err);
    *angle = horizontal ? 0 : 90;
    return PXM_OK;
}

PxmError pxmDetectTextOrientation(PxmContext* ctx, const pixr* page, uint32_t* angle) {
    if (!angle) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pxm::orient::Images im{ctx};
    PxmStrel *h[4], *v[4];
    bool horizontal = false;
    PxmError err = pxm::orient::prepare(ctx, page, im, h, v, &horizontal);
    if (err) return PXM_FAIL(ctx, err);
    const int32_t wd = im.work->width, hd = im.work->height;
    if ((err = pxm::orient::poll())) return PXM_FAIL(ctx, err);
    // Strokes along the lines, thickened across them; rims are their ends.
    PxmStrel* along = horizontal ? h[1] : v[1];
    PxmStrel* across = horizontal ? v[1] : h[1];
    pixr* opened = nullptr;
    // Opening with a line along the text keeps only strokes lying in that direction; the dilation
    // then widens them across it.
    err = pxmOpen(ctx, im.work, along, &opened);
    if (!err) err = pxmDilate(ctx, opened, across, &im.strokes);
    if (opened) pxmDestroyImage(ctx, &opened);
    if (!err) err = pxm::orient::poll();
    const int32_t dx = horizontal ? 2 : 0, dy = horizontal ? 0 : 2;
    const int32_t w = wd - dx, hh = hd - dy;
    // First rims: pixels with no stroke two before them.
    uint64_t first = 0, second = 0;
    // Taking the strokes shifted by two pixels away from the strokes leaves the two pixels at
    // their leading ends.
    if (!err) err = pxmDuplicateImage(ctx, im.strokes, &im.rims);
    // An image two pixels wide or less in that direction has no room for the shift, so the step is
    // left out.
    if (!err && w > 0 && hh > 0)
        err = pxmImageRasterop(ctx, 0, 0, im.strokes, PXM_ROP_ERASE, dx, dy, w, hh, im.rims);
    if (!err) err = pxm::orient::inkOfBoth(ctx, im.rims, im.work, im.scratch, &first);
    if (!err) err = pxm::orient::poll();
    // Second rims: pixels with no stroke two after them.
    if (!err) err = pxmCombineBinaryImages(ctx, im.strokes, PXM_COMBINE_COPY, im.rims);
    if (!err && w > 0 && hh > 0)
        err = pxmImageRasterop(ctx, dx, dy, im.strokes, PXM_ROP_ERASE, 0, 0, w, hh, im.rims);
    if (!err) err = pxm::orient::inkOfBoth(ctx, im.rims, im.work, im.scratch, &second);
    if (err) return PXM_FAIL(ctx, err);
    // Equal counts, including a blank page, give the turned result, 180 or 270.
    if (horizontal) *angle = first > second ? 0 : 180;
    else *angle = first > second ? 90 : 270;
    return PXM_OK;
}

}  // extern "C"

// ---- Solidity of regions ----

#include "analysis_internal.h"

extern "C" {

// Copies a band, spreads its ink with the element and returns the pixels set divided by `divisor`,
// rounded down. With the band's thickness as divisor, a full band of 200 by 15 gives its length,
// 200.
PxmError pxmMeasureBandCoverage(PxmContext* ctx, const pixr* image, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t divisor, PxmStrel* element,
                                int32_t* valueOut) {
    if (!image || !element || !valueOut) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err) return PXM_FAIL(ctx, err);
    if (divisor < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Compared by subtraction, since x + width could exceed int32_t; x and y are known not to be
    // negative at that point.
    if (x < 0 || y < 0 || width < 1 || height < 1 || width > image->width - x ||
        height > image->height - y)
        return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    // A separate image keeps the source unchanged and stops ink outside the rectangle from
    // spreading into the band.
    pxm::OwnedImage band(ctx);
    err = pxmCreateImage(ctx, width, height, 1, image->xRes, image->yRes, 32, band.out());
    if (!err)
        err = pxmImageRasterop(ctx, x, y, image, PXM_ROP_SRC, 0, 0, width, height, band.get());
    pixr* b = band.get();
    if (!err) err = pxmDilate(ctx, b, element, &b);
    PxmRect all{};
    all.width = width;
    all.height = height;
    uint64_t count = 0;
    if (!err) err = pxmCountSetPixelsInRect(ctx, b, &all, &count);
    if (err) return PXM_FAIL(ctx, err);
    *valueOut = (int32_t)(count / (uint64_t)divisor);
    return PXM_OK;
}

// Tests how much of a rectangle's rim is inked, by four bands of a tenth of its size; the corners
// count for two bands each.
PxmError pxmIsRegionSolid(PxmContext* ctx, const pixr* mask, const PxmRect* rect, int32_t percent,
                          int32_t* flagOut) {
    if (!mask || !flagOut) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, mask, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err) return PXM_FAIL(ctx, err);
    // Without a rectangle the whole mask is tested.
    const int32_t x = rect ? rect->x : 0, y = rect ? rect->y : 0;
    const int32_t w = rect ? rect->width : mask->width, h = rect ? rect->height : mask->height;
    if (x < 0 || y < 0 || w < 1 || h < 1 || w > mask->width - x || h > mask->height - y)
        return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    // 100 by 50 gives side bands 10 wide and top and bottom bands 5 high; small regions get at
    // least 1.
    const int32_t sw = std::max(1, w / 10), sh = std::max(1, h / 10);
    pxm::OwnedStrel across(ctx), down(ctx);
    // Each element spreads ink across its band's thickness: `across` for the side bands, `down`
    // for top and bottom. Gaps along the rim are therefore not closed, only thin ink made to count
    // for more.
    err = pxmCreateRectStrel(ctx, sw, 1, sw / 2, 0, across.out());
    if (!err) err = pxmCreateRectStrel(ctx, 1, sh, 0, sh / 2, down.out());
    int32_t top = 0, left = 0, right = 0, bottom = 0;
    if (!err) err = pxmMeasureBandCoverage(ctx, mask, x, y, w, sh, sh, down.get(), &top);
    if (!err) err = pxmMeasureBandCoverage(ctx, mask, x, y, sw, h, sw, across.get(), &left);
    if (!err)
        err = pxmMeasureBandCoverage(ctx, mask, x + w - sw, y, sw, h, sw, across.get(), &right);
    if (!err)
        err = pxmMeasureBandCoverage(ctx, mask, x, y + h - sh, w, sh, sh, down.get(), &bottom);
    if (err) return PXM_FAIL(ctx, err);
    // A full rim reaches 2 * (w + h), or 100 percent. For 100 by 50 with top and bottom full, left
    // full and right empty, 250 * 100 / 300 gives 83, so the flag is 1 for a limit of 82 and 0 for
    // 83.
    const int64_t covered = ((int64_t)top + left + right + bottom) * 100 / (2 * ((int64_t)w + h));
    *flagOut = percent < covered ? 1 : 0;
    return PXM_OK;
}

}  // extern "C"
