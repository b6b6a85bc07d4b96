// Shared steps of the page-information operations: the page's resolution,
// the mask they mark, lists of text boxes, working arrays of the C heap and
// a grid of boxes for neighbour searches.
#pragma once

#include <pixmill/imginfo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "pxm_internal.h"

namespace pxm::imginfo {

// Whole dots per inch of the larger resolution; below fallbackBelow the
// larger raw field read as a plain number.
int32_t pageDpi(const pixr* page, uint32_t fallbackBelow);

// *maskOut empty: a new bilevel mask of the page's size with plain dpi in
// its resolution fields (*created set). Else the given mask is validated and
// must have the page's size (PXM_ERR_BAD_ARG). Reports nothing.
PxmError prepareMask(PxmContext* ctx, const pixr* page, int32_t dpi, pixr** maskOut, bool* created);

// An array of trivial values from the C heap (zeroed unless asked not to be),
// freed with the holder.
template <typename T>
class HeapArray {
  public:
    HeapArray() = default;
    ~HeapArray() { heapFree(p_); }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    bool alloc(size_t count) {
        heapFree(p_);
        p_ = static_cast<T*>(heapCalloc(count ? count : 1, sizeof(T)));
        return p_ != nullptr;
    }
    // The same left unset, for arrays written in full before they are read.
    bool allocUnset(size_t count) {
        heapFree(p_);
        p_ = nullptr;
        if (count > PTRDIFF_MAX / sizeof(T)) return false;
        p_ = static_cast<T*>(heapAlloc((count ? count : 1) * sizeof(T)));
        return p_ != nullptr;
    }
    T& operator[](size_t i) { return p_[i]; }
    const T& operator[](size_t i) const { return p_[i]; }
    T* data() { return p_; }

  private:
    T* p_ = nullptr;
};

// A growing array of trivial values on the C heap; push fails (false) when
// memory runs out.
template <typename T>
class GrowArray {
  public:
    GrowArray() = default;
    ~GrowArray() { heapFree(p_); }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;
    bool push(T v) {
        if (n_ == cap_) {
            size_t cap = cap_ ? 2 * cap_ : 64;
            T* p = static_cast<T*>(heapAlloc(cap * sizeof(T)));
            if (!p) return false;
            for (size_t i = 0; i < n_; ++i) p[i] = p_[i];
            heapFree(p_);
            p_ = p;
            cap_ = cap;
        }
        p_[n_++] = v;
        return true;
    }
    void pop() { --n_; }
    void clear() { n_ = 0; }
    T& back() { return p_[n_ - 1]; }
    T* data() { return p_; }
    size_t size() const { return n_; }
    T& operator[](size_t i) { return p_[i]; }

  private:
    T* p_ = nullptr;
    size_t n_ = 0, cap_ = 0;
};

// Tests set this to run the text-line chaining as a plain walk over the
// whole candidate list, and the searches of the later steps over every
// record (the reference for the grid walks).
extern bool plainChainWalk;

// Doubly linked list of text boxes (PxmTextBox or LineBox) with its count.
template <class Box>
struct BoxListOf {
    Box* head = nullptr;
    int32_t count = 0;
    void unlink(Box* b) {
        if (b->previous)
            b->previous->next = b->next;
        else
            head = b->next;
        if (b->next) b->next->previous = b->previous;
        b->next = b->previous = nullptr;
        --count;
    }
    void pushFront(Box* b) {
        b->previous = nullptr;
        b->next = head;
        if (head) head->previous = b;
        head = b;
        ++count;
    }
    void insertAfter(Box* pos, Box* b) {
        b->previous = pos;
        b->next = pos->next;
        if (pos->next) pos->next->previous = b;
        pos->next = b;
        ++count;
    }
    void pushBack(Box* b, Box*& tail) {
        if (tail)
            insertAfter(tail, b);
        else
            pushFront(b);
        tail = b;
    }
    // Frees records made one by one through the context's record set.
    void freeAll(PxmContext* ctx) {
        for (Box* b = head; b;) {
            Box* next = b->next;
            freeRecord(ctx, b);
            b = next;
        }
        head = nullptr;
        count = 0;
    }
};

// The text-line marking's own record: the fields of a PxmTextBox it reads,
// one cache line each.
struct alignas(64) LineBox {
    LineBox* next;
    LineBox* previous;
    int32_t x, width, height, centre, pixels, members, runs, heightSum, top, bottom;
};

using BoxList = BoxListOf<PxmTextBox>;
using LineList = BoxListOf<LineBox>;

// Line boxes made in blocks from the context's record set (a few calls for
// a whole page instead of one per record) and freed all at once with the
// pool. Records of a pool are never freed one by one.
class BoxPool {
  public:
    explicit BoxPool(PxmContext* ctx) : ctx_(ctx) {}
    ~BoxPool();
    BoxPool(const BoxPool&) = delete;
    BoxPool& operator=(const BoxPool&) = delete;
    // A box left unset (the taker sets every field), or null when a block
    // cannot be made.
    LineBox* take() {
        if (used_ == cap_ && !grow()) return nullptr;
        return &boxes_[used_++];
    }

  private:
    struct Block {
        Block* previous;  // the boxes follow at the next line boundary
    };
    bool grow();
    PxmContext* ctx_;
    Block* block_ = nullptr;
    LineBox* boxes_ = nullptr;
    size_t used_ = 0, cap_ = 0;
};

// User value of the text-line marking's own component callback: the list it
// puts records at the front of (counted) and the pool they come from.
struct PoolCollector {
    LineBox* head;
    int32_t count;
    BoxPool* pool;
    PxmContext* ctx;
};
int collectPooled(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t pixels, int32_t runs, int32_t seedX, int32_t seedRow);

// The fields of a text box the neighbour searches read.
struct GridBox {
    int32_t x, width, top, bottom, height, centre;
};

// Boxes (page coordinates, inside the page) filed by the grid cells they
// cover: each cell's box indices in one block, a copy of each box by its
// index; a query visits each box that may meet a rectangle once (in the
// first of its cells the query meets), by its index and, for a visitor of
// two arguments, its copy (a GridBox), until a visitor that answers bool
// answers false. The boxes must not change while the grid is used.
class Grid {
  public:
    bool build(LineBox* const* recs, int32_t n, int32_t width, int32_t height, int32_t cellSize);
    template <typename Fn>
    void query(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Fn fn) const {
        int32_t c0 = clampCell(x0, cols_), c1 = clampCell(x1, cols_);
        int32_t r0 = clampCell(y0, rows_), r1 = clampCell(y1, rows_);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                size_t k = (size_t)r * cols_ + c;
                const int32_t* it = &items_[start_[k]];
                const int32_t* end = &items_[0] + start_[k + 1];
                for (; it != end; ++it) {
                    const int32_t i = *it;
                    const GridBox& box = boxes_[i];
                    // The box's first cell is at or before this one: past
                    // the query's first column or row, it must be this one
                    // (below cell 0 the clamp makes no difference there).
                    if ((c != c0 && std::min(box.x >> shift_, cols_ - 1) != c) ||
                        (r != r0 && std::min(box.top >> shift_, rows_ - 1) != r))
                        continue;  // met in an earlier cell
                    if constexpr (std::is_invocable_v<Fn, int32_t, const GridBox&>) {
                        if constexpr (std::is_same_v<decltype(fn(i, box)), bool>) {
                            if (!fn(i, box)) return;  // the visitor is done
                        } else {
                            fn(i, box);
                        }
                    } else if constexpr (std::is_same_v<decltype(fn(i)), bool>) {
                        if (!fn(i)) return;
                    } else {
                        fn(i);
                    }
                }
            }
    }

  private:
    int32_t cellOf(int32_t v, int32_t n) const { return std::clamp(v >> shift_, 0, n - 1); }
    void span(const GridBox& b, int32_t* c0, int32_t* c1, int32_t* r0, int32_t* r1) const {
        *c0 = cellOf(b.x, cols_);
        *c1 = cellOf(b.x + std::max(b.width, 1) - 1, cols_);
        *r0 = cellOf(b.top, rows_);
        *r1 = cellOf(b.bottom, rows_);
    }
    int32_t clampCell(int64_t v, int32_t n) const {
        int64_t c = v < 0 ? 0 : v >> shift_;
        return (int32_t)(c >= n ? n - 1 : c);
    }
    int32_t shift_ = 0, cell_ = 1, cols_ = 1, rows_ = 1;
    HeapArray<size_t> start_;
    HeapArray<int32_t> items_;
    HeapArray<GridBox> boxes_;
};

}  // namespace pxm::imginfo
