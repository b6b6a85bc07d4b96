// Connected components in one top-to-bottom pass over the runs of each
// row: the raw extractors and the image-level walk over every component.
#include <pixmill/ccs.h>

#include <algorithm>
#include <climits>
#include <initializer_list>

#include "pxm_internal.h"

// Working record of a component during a scan (an element of the
// component pool; the first word links the pool's free list).
struct PxmOpenComponent {
    PxmOpenComponent* freeLink;
    int32_t minX;
    int32_t topRow;
    int32_t maxX;
    int32_t openRuns;  // references from runs of the row just handed over
    int64_t pixels;
    int64_t runs;
    // Start of the run that opened the component. A merge keeps the survivor's seed, so seedRow
    // can lie below topRow: in scan mode a left arm opened on row 40 that absorbs a right arm
    // opened on row 35 reports topRow 35 and seedRow 40.
    int32_t seedX;
    int32_t seedRow;
    PxmRunNode* newest;  // extraction: the component's runs, newest first
    PxmRunNode* oldest;
    // An absorbed record stays out of the pool while runs still name it as owner, because they
    // reach the survivor through this link.
    PxmOpenComponent* mergedInto;  // the survivor once absorbed
};

namespace {
constexpr char kSrcFile[] = "fill4";

using Comp = PxmOpenComponent;
// Start and end column of the node that closes each row's list. It lies beyond every accepted
// column, so the searches below stop on it without a null test.
constexpr int32_t kTail = PXM_RUN_TAIL_COLUMN;

int32_t clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// Next run of a newest-first list lies on the same row as n.
bool sameRow(const PxmRunNode* n) {
    // Runs of one row have a clear pixel between them, while the row above holds a run that
    // touches n or a run to its right. With n starting at 10, a next run ending at 8 is on the
    // same row, and one ending at 9 is a diagonal neighbour above.
    return n->next && n->next->end < n->start - 1;
}

// Keeps only two rows of runs at a time. For each new row, firstPass settles which components of
// the previous row are one, then secondPass passes ownership down and completes those that got no
// continuation. The order matters: completing before all merges are known could report a component
// that a later run still connects. With Extract, runs leave the row lists for their component's
// own list; without it, the row nodes stay where they are.
template <bool Extract>
struct Scanner {
    const uint8_t* base = nullptr;
    size_t stride = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t minW = 0, minH = 0;
    // Also used as the column slack when runs of adjacent rows are compared: with a slack of 1, a
    // run ending at 9 touches one starting at 10 on the next row.
    int32_t c = 0;
    uintptr_t user = 0;
    PxmComponentScanFn scanFn = nullptr;
    PxmComponentFn extractFn = nullptr;
    int* value = nullptr;
    PxmPool* comps = nullptr;
    PxmPool* nodes = nullptr;
    PxmRunNode heads[2] = {};

    // Leaves the links as they are: secondPass takes one reference off each record along the
    // chain, so a bypassed record would not return to the pool during the scan.
    static Comp* root(Comp* k) {
        while (k->mergedInto) k = k->mergedInto;
        return k;
    }

    void put(Comp* k) { pxmPoolPut(comps, reinterpret_cast<void**>(&k)); }
    void put(PxmRunNode* n) { pxmPoolPut(nodes, reinterpret_cast<void**>(&n)); }

    // Run q of the current row joins component k with a reference of its own.
    static void join(Comp* k, PxmRunNode* q) {
        q->owner = k;
        ++k->openRuns;
        ++k->runs;
        k->pixels += (int64_t)q->end - q->start + 1;
        k->minX = std::min(k->minX, q->start);
        k->maxX = std::max(k->maxX, q->end);
    }

    // The one reference counted here is p itself. The run list stays empty, since secondPass adds
    // p to it later.
    PxmError open(PxmRunNode* p, int32_t row) {
        void* e = nullptr;
        PxmError err = pxmPoolGet(comps, &e);
        if (err != PXM_OK) return err;
        auto* k = static_cast<Comp*>(e);
        *k = Comp{};
        k->minX = k->seedX = p->start;
        k->maxX = p->end;
        k->topRow = k->seedRow = row;
        k->openRuns = 1;
        k->runs = 1;
        k->pixels = (int64_t)p->end - p->start + 1;
        p->owner = k;
        return PXM_OK;
    }

    // Interleaves o's runs into s's list, row by row from the newest row
    // (both lists end on the same row), by descending start within a row.
    static void mergeLists(Comp* s, Comp* o) {
        PxmRunNode head{};
        PxmRunNode* tail = &head;
        auto take = [&](PxmRunNode*& n) {
            PxmRunNode* next = n->next;
            tail->next = n;
            tail = n;
            n = next;
        };
        PxmRunNode* a = s->newest;
        PxmRunNode* b = o->newest;
        while (a && b) {
            PxmRunNode* aEnd = a;
            while (sameRow(aEnd)) aEnd = aEnd->next;
            PxmRunNode* bEnd = b;
            while (sameRow(bEnd)) bEnd = bEnd->next;
            // Both row ends are taken before any node moves, because take() relinks the nodes it
            // appends. Starts 90, 40 and 70, 10 on one row come out as 90, 70, 40, 10.
            PxmRunNode* aNext = aEnd->next;
            PxmRunNode* bNext = bEnd->next;
            while (a != aNext && b != bNext) take(a->start > b->start ? a : b);
            while (a != aNext) take(a);
            while (b != bNext) take(b);
        }
        // The rows above come from one list only and keep their links.
        if (a) {
            tail->next = a;
        } else if (b) {
            tail->next = b;
            s->oldest = o->oldest;
        } else {
            tail->next = nullptr;
            s->oldest = head.next ? tail : nullptr;
        }
        s->newest = head.next;
        o->newest = o->oldest = nullptr;
    }

    // a is the component of the earlier run of the row, b the later one's.
    static Comp* merge(Comp* a, Comp* b) {
        Comp* s = a;
        Comp* o = b;
        if constexpr (Extract) {
            // The survivor must reach at least as high as the other, so that rows left over after
            // interleaving are its own. On equal top rows the one whose oldest run starts further
            // left wins.
            bool bHigher =
                b->topRow < a->topRow || (b->topRow == a->topRow && b->oldest &&
                                          (!a->oldest || b->oldest->start < a->oldest->start));
            if (bHigher) std::swap(s, o);
        }
        s->minX = std::min(s->minX, o->minX);
        s->maxX = std::max(s->maxX, o->maxX);
        s->topRow = std::min(s->topRow, o->topRow);
        // o keeps its own count as well: its runs still point at it, and each will take one
        // reference off o and one off s.
        s->openRuns += o->openRuns;
        s->runs += o->runs;
        s->pixels += o->pixels;
        if constexpr (Extract) mergeLists(s, o);
        o->mergedInto = s;
        return s;
    }

    // Opens components for new runs of the previous row and merges the
    // components that a run of the current row bridges.
    PxmError firstPass(PxmRunNode* prev, PxmRunNode* cur, int32_t prevRow) {
        PxmRunNode* q = cur->next;
        PxmRunNode* before = nullptr;
        for (PxmRunNode* p = prev->next; p->start != kTail; p = p->next) {
            // No run of the row above p claimed it, so it starts a component. Runs are thus opened
            // one row late, when their row has become the previous one.
            if (!p->owner) {
                PxmError err = open(p, prevRow);
                if (err != PXM_OK) return err;
            }
            while (q->end < p->start - c) q = q->next;
            // q reaches p and also touches the run before it, so both belong together. With c = 0,
            // runs 10-14 and 20-24 are bridged by 14-20; with c = 1, 15-19 is enough.
            if (before && q->start <= before->end + c) {
                Comp* a = root(before->owner);
                Comp* b = root(p->owner);
                Comp* s = a == b ? a : merge(a, b);
                // A run bridging three or more runs gets here repeatedly but must be counted once.
                if (!q->owner) join(s, q);
            }
            before = p;
        }
        return PXM_OK;
    }

    PxmError complete(Comp* k, int32_t row) {
        // row is the first row without the component: top row 40 and last run on row 42 complete
        // at row 43, giving height 3.
        int32_t width = k->maxX - k->minX + 1, height = row - k->topRow;
        int answer = 0;
        if ((uint32_t)width >= minW && (uint32_t)height >= minH) {
            if constexpr (Extract)
                answer = extractFn(user, k->minX, k->topRow, width, height, clamp32(k->pixels),
                                   clamp32(k->runs), k->newest);
            else
                answer = scanFn(user, k->minX, k->topRow, width, height, clamp32(k->pixels),
                                clamp32(k->runs), k->seedX, k->seedRow);
        }
        // Released after the callback and also for components below the minimum size, so the run
        // list handed out is valid only during the call.
        if constexpr (Extract) {
            for (PxmRunNode* n = k->newest; n;) {
                PxmRunNode* next = n->next;
                put(n);
                n = next;
            }
        }
        put(k);
        if (answer != 0) {
            if (value) *value = answer;
            return PXM_ERR_CALLBACK_STOP;
        }
        return PXM_OK;
    }

    // Hands every run of the previous row over to the runs of the current
    // row that continue it, and completes what nothing continues.
    PxmError secondPass(PxmRunNode* prev, PxmRunNode* cur, int32_t row) {
        PxmRunNode* q = cur->next;
        PxmRunNode* p = prev->next;
        while (p->start != kTail) {
            PxmRunNode* next = p->next;
            Comp* k = p->owner;
            while (k->mergedInto) {
                // Read before put(), which may hand the record back to the pool. The loop ends at
                // the survivor, whose count also includes this run.
                Comp* up = k->mergedInto;
                if (--k->openRuns == 0) put(k);
                k = up;
            }
            if constexpr (Extract) {
                // Rows arrive top to bottom and runs left to right, so pushing at the front gives
                // the order that mergeLists expects.
                p->next = k->newest;
                k->newest = p;
                if (!k->oldest) k->oldest = p;
            }
            while (q->end < p->start - c) q = q->next;
            if (q->start > p->end + c) {
                // Other runs of either row may still hold the component open; only the last
                // reference completes it.
                if (--k->openRuns == 0) {
                    PxmError err = complete(k, row);
                    if (err != PXM_OK) return err;
                }
            } else {
                if (!q->owner) {
                    // The reference passes from p to q.
                    q->owner = k;
                    ++k->runs;
                    k->pixels += (int64_t)q->end - q->start + 1;
                    k->minX = std::min(k->minX, q->start);
                    k->maxX = std::max(k->maxX, q->end);
                } else {
                    // q already holds a reference to this component, so the count cannot reach
                    // zero here.
                    --k->openRuns;
                }
                // One run can continue into several below it. q stops on the last one touched, not
                // past it, because the next p may touch it too.
                while (q->next->start <= p->end + c) {
                    q = q->next;
                    if (!q->owner) join(k, q);
                }
            }
            p = next;
        }
        if constexpr (Extract) prev->next = p;  // every run moved out: the tail follows
        return PXM_OK;
    }

    PxmError scan() {
        PxmRunNode* prev = &heads[0];
        PxmRunNode* cur = &heads[1];
        for (PxmRunNode* head : {prev, cur}) {
            void* e = nullptr;
            PxmError err = pxmPoolGet(nodes, &e);
            if (err != PXM_OK) return err;
            auto* tail = static_cast<PxmRunNode*>(e);
            *tail = PxmRunNode{nullptr, kTail, kTail, nullptr};
            *head = PxmRunNode{tail, PXM_RUN_HEAD_COLUMN, PXM_RUN_HEAD_COLUMN, nullptr};
        }
        // Goes one row past the area, without reading the image there, so that components reaching
        // the last row are completed as well.
        for (int32_t row = y; row <= y + h; ++row) {
            std::swap(prev, cur);
            PxmError err = PXM_OK;
            if (row < y + h) {
                const auto* r = reinterpret_cast<const uint32_t*>(base + (size_t)row * stride);
                err = pxmRowRunsToList(r, x + w - 1, x, cur->next, nodes);
            } else {
                // An empty row closes every open component.
                *cur->next = PxmRunNode{cur->next->next, kTail, kTail, nullptr};
            }
            if (err == PXM_OK) err = firstPass(prev, cur, row - 1);
            if (err == PXM_OK) err = secondPass(prev, cur, row);
            if (err != PXM_OK) return err;
        }
        return PXM_OK;
    }

    PxmError run() {
        PxmError err = pxmPoolCreate(&comps, sizeof(Comp), 128);
        if (err == PXM_OK) err = pxmPoolCreate(&nodes, sizeof(PxmRunNode), 256);
        if (err == PXM_OK) err = scan();
        pxmPoolDestroy(&comps);
        pxmPoolDestroy(&nodes);
        return err;
    }
};

template <bool Extract, typename Fn>
PxmError runScan(const void* base, int32_t stride, int32_t x, int32_t y, int32_t width,
                 int32_t height, int32_t minWidth, int32_t minHeight, int32_t connectivity,
                 uintptr_t user, Fn fn, int* value) {
    if ((connectivity != PXM_CONNECT_4 && connectivity != PXM_CONNECT_8) || !fn || !base)
        return PXM_ERR_BAD_ARG;
    // Keeps real columns clear of the tail column, even with the connectivity slack added; the sum
    // is 64-bit so that it cannot overflow.
    if (x < 0 || y < 0 || width < 0 || height < 0 || (int64_t)x + width >= (int64_t)kTail - 2)
        return PXM_ERR_BAD_ARG;
    if (width == 0 || height == 0) return PXM_OK;
    Scanner<Extract> s;
    s.base = static_cast<const uint8_t*>(base);
    s.stride = (size_t)stride;
    s.x = x;
    s.y = y;
    s.w = width;
    s.h = height;
    // A negative minimum becomes a huge unsigned one, which filters out every component.
    s.minW = (uint32_t)minWidth;
    s.minH = (uint32_t)minHeight;
    s.c = connectivity;
    s.user = user;
    if constexpr (Extract)
        s.extractFn = fn;
    else
        s.scanFn = fn;
    s.value = value;
    return s.run();
}

}  // namespace

extern "C" {

PxmError pxmScanComponents(const void* base, int32_t stride, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t minWidth, int32_t minHeight,
                           int32_t connectivity, uintptr_t user, PxmComponentScanFn fn,
                           int* value) {
    return runScan<false>(base, stride, x, y, width, height, minWidth, minHeight, connectivity,
                          user, fn, value);
}

PxmError pxmExtractComponents(const void* base, int32_t stride, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t minWidth, int32_t minHeight,
                              int32_t connectivity, uintptr_t user, PxmComponentFn fn, int* value) {
    return runScan<true>(base, stride, x, y, width, height, minWidth, minHeight, connectivity, user,
                         fn, value);
}

PxmError pxmForEachComponent(PxmContext* ctx, const pixr* image, int32_t minWidth,
                             int32_t minHeight, int32_t connectivity, uintptr_t user,
                             PxmComponentFn fn, int* value) {
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err == PXM_OK)
        err = pxmExtractComponents(p->data, (int32_t)p->bytesPerLine, 32, 32, p->width, p->height,
                                   minWidth, minHeight, connectivity, user, fn, value);
    // A stop requested by the callback also arrives here as an error, with its answer already in
    // *value.
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
