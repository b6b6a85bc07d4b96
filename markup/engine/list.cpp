// The linked list of the engine.
#include "engine/list.h"

#include <cstring>

#include "engine/memory.h"

namespace mkp {

namespace {

// Four bytes at a time, then the rest.
bool keyMatches(const void* data, const void* key, size_t offset, size_t length) {
    // The offset applies to the stored data only; the key points straight at the bytes to compare.
    // A length of 0 matches any data.
    const auto* a = static_cast<const unsigned char*>(data) + offset;
    const auto* b = static_cast<const unsigned char*>(key);
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        uint32_t x, y;
        // Copying through memcpy allows data and key at any alignment.
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        if (x != y) return false;
    }
    for (; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

MKP_list_cell* findCell(MKP_list_header* h, const void* key, size_t offset, size_t length) {
    // The cached cell is tried before the walk from the head. When several cells match, the answer
    // is thus the cached one, which need not be the nearest to the head.
    if (h->cache != nullptr && keyMatches(h->cache->data, key, offset, length)) return h->cache;
    for (MKP_list_cell* c = h->head; c != nullptr; c = c->next) {
        if (keyMatches(c->data, key, offset, length)) return c;
    }
    return nullptr;
}

// Only relinks the neighbours and the ends. The count and the cache are left to the caller, which
// lets the move functions reuse it without touching either.
void detach(MKP_list_header* h, MKP_list_cell* c) {
    if (c->previous != nullptr) {
        c->previous->next = c->next;
    } else {
        h->head = c->next;
    }
    if (c->next != nullptr) {
        c->next->previous = c->previous;
    } else {
        h->tail = c->previous;
    }
    c->next = c->previous = nullptr;
}

void attachFront(MKP_list_header* h, MKP_list_cell* c) {
    c->previous = nullptr;
    c->next = h->head;
    if (h->head != nullptr) {
        h->head->previous = c;
    } else {
        // An empty list has no tail either, so the new cell becomes both ends.
        h->tail = c;
    }
    h->head = c;
}

void attachBack(MKP_list_header* h, MKP_list_cell* c) {
    c->next = nullptr;
    c->previous = h->tail;
    if (h->tail != nullptr) {
        h->tail->next = c;
    } else {
        h->head = c;
    }
    h->tail = c;
}

MKP_list_cell* newCell(void* data) {
    auto* c = static_cast<MKP_list_cell*>(MKP_mem_alloc(sizeof(MKP_list_cell)));
    if (c != nullptr) *c = MKP_list_cell{data, nullptr, nullptr};
    return c;
}

int removeMatching(MKP_list* list, const void* key, size_t offset, size_t length, bool withData) {
    MKP_list_header* h = list->header;
    MKP_list_cell* c = findCell(h, key, offset, length);
    if (c == nullptr) return 0;
    // The data goes before the cell because the cell holds the only pointer to it used here. The
    // key is not read again after the search, so it may lie inside the data being freed.
    if (withData) MKP_mem_free(c->data);
    MKP_list_unlink(list, c);
    return 1;
}

void clearCells(MKP_list* list, bool withData) {
    MKP_list_header* h = list->header;
    for (MKP_list_cell* c = h->head; c != nullptr;) {
        // The successor is read before the cell is freed.
        MKP_list_cell* next = c->next;
        if (withData) MKP_mem_free(c->data);
        MKP_mem_free(c);
        c = next;
    }
    *h = MKP_list_header{};
}

}  // namespace

MKP_list* MKP_list_create() noexcept {
    auto* h = static_cast<MKP_list_header*>(MKP_mem_alloc(sizeof(MKP_list_header)));
    if (h == nullptr) return nullptr;
    *h = MKP_list_header{};
    auto* list = static_cast<MKP_list*>(MKP_mem_alloc(sizeof(MKP_list)));
    if (list == nullptr) {
        // The list is two allocations, and a failure of the second must give back the first.
        MKP_mem_free(h);
        return nullptr;
    }
    list->header = h;
    return list;
}

int MKP_list_push_back(MKP_list* list, void* data) noexcept {
    MKP_list_cell* c = newCell(data);
    // On failure the list is unchanged and the data still belongs to the caller.
    if (c == nullptr) return 0;
    attachBack(list->header, c);
    ++list->header->count;
    return 1;
}

int MKP_list_push_front(MKP_list* list, void* data) noexcept {
    return MKP_list_push_front_cell(list, data) != nullptr ? 1 : 0;
}

// Hands out the cell so that the caller can later unlink or move it without a search. The pointer
// holds until the cell is removed or the list is cleared or destroyed.
MKP_list_cell* MKP_list_push_front_cell(MKP_list* list, void* data) noexcept {
    MKP_list_cell* c = newCell(data);
    if (c == nullptr) return nullptr;
    attachFront(list->header, c);
    ++list->header->count;
    return c;
}

void* MKP_list_find(MKP_list* list, const void* key, size_t offset, size_t length) noexcept {
    MKP_list_header* h = list->header;
    MKP_list_cell* c = findCell(h, key, offset, length);
    if (c == nullptr) return nullptr;
    // Remembering the hit makes a repeated search for the same key a single comparison. A null
    // result can also mean a cell whose stored data is null.
    h->cache = c;
    return c->data;
}

int MKP_list_remove(MKP_list* list, const void* key, size_t offset, size_t length) noexcept {
    // The data outlives its cell here, so the caller must still hold a pointer to it if it is to
    // be freed.
    return removeMatching(list, key, offset, length, false);
}

int MKP_list_remove_with_data(MKP_list* list, const void* key, size_t offset,
                              size_t length) noexcept {
    return removeMatching(list, key, offset, length, true);
}

// The cell must belong to this list, as the ends, count and cache of its header are adjusted. The
// data is not freed.
void MKP_list_unlink(MKP_list* list, MKP_list_cell* cell) noexcept {
    MKP_list_header* h = list->header;
    // A cache left on this cell would make the next search read freed memory.
    if (h->cache == cell) h->cache = nullptr;
    detach(h, cell);
    MKP_mem_free(cell);
    --h->count;
}

// The cell is relinked, not reallocated, so pointers to it, the cache and the count stay valid.
// With a single cell, detaching empties the list and attaching sets both ends again.
void MKP_list_move_to_front(MKP_list* list, MKP_list_cell* cell) noexcept {
    detach(list->header, cell);
    attachFront(list->header, cell);
}

void MKP_list_move_to_back(MKP_list* list, MKP_list_cell* cell) noexcept {
    detach(list->header, cell);
    attachBack(list->header, cell);
}

void MKP_list_clear(MKP_list* list) noexcept {
    // Resets the header as well, cache included, so the list can be filled again.
    clearCells(list, false);
}

void MKP_list_clear_with_data(MKP_list* list) noexcept {
    clearCells(list, true);
}

void MKP_list_destroy(MKP_list* list) noexcept {
    // Null is accepted, so a caller can clean up a list that was never created.
    if (list == nullptr) return;
    clearCells(list, false);
    MKP_mem_free(list->header);
    MKP_mem_free(list);
}

void MKP_list_destroy_with_data(MKP_list* list) noexcept {
    if (list == nullptr) return;
    // Each data pointer is passed to MKP_mem_free, so the data must come from the engine's
    // allocator and appear in the list only once.
    clearCells(list, true);
    MKP_mem_free(list->header);
    MKP_mem_free(list);
}

int MKP_list_first(MKP_list* list, MKP_list_iterator* it, void** data) noexcept {
    *it = list->header->head;
    // Starting is the same step as continuing: an empty list leaves the iterator null, and the
    // shared code answers 0 with *data untouched.
    return MKP_list_next(list, it, data);
}

// The iterator already stands on the following cell when this returns. The cell just delivered may
// therefore be unlinked during a walk, but the one after it may not.
int MKP_list_next(MKP_list*, MKP_list_iterator* it, void** data) noexcept {
    if (*it == nullptr) return 0;
    *data = (*it)->data;
    *it = (*it)->next;
    return 1;
}

int MKP_list_last(MKP_list* list, MKP_list_iterator* it, void** data) noexcept {
    *it = list->header->tail;
    // Walks towards the head; an iterator from here belongs with MKP_list_previous, since it
    // already stands one cell before the one delivered.
    return MKP_list_previous(list, it, data);
}

int MKP_list_previous(MKP_list*, MKP_list_iterator* it, void** data) noexcept {
    if (*it == nullptr) return 0;
    *data = (*it)->data;
    *it = (*it)->previous;
    return 1;
}

void* MKP_list_head(MKP_list* list) noexcept {
    MKP_list_header* h = list->header;
    if (h->head == nullptr) return nullptr;
    // Caching the head lets a following search for that item succeed at once. Null is returned for
    // an empty list, with the cache unchanged.
    h->cache = h->head;
    return h->head->data;
}

void* MKP_list_tail(MKP_list* list) noexcept {
    MKP_list_header* h = list->header;
    if (h->tail == nullptr) return nullptr;
    h->cache = h->tail;
    return h->tail->data;
}

int32_t MKP_list_count(const MKP_list* list) noexcept {
    // Kept up to date by the push functions and MKP_list_unlink, so no walk is needed.
    return list->header->count;
}

}  // namespace mkp
