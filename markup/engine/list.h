// The engine's one collection: a doubly linked list of untyped data
// pointers with a one-entry lookup cache. Elements are found by a key of a
// given length at a given offset inside their data. All memory comes from
// MKP_mem_alloc.
#ifndef MARKUP_ENGINE_LIST_H
#define MARKUP_ENGINE_LIST_H

#include <cstddef>
#include <cstdint>

namespace mkp {

struct MKP_list_cell {
    void* data;
    MKP_list_cell* next;
    MKP_list_cell* previous;
};

struct MKP_list_header {
    MKP_list_cell* head;
    MKP_list_cell* tail;
    MKP_list_cell* cache;  // the cell of the last successful search
    int32_t count;
};

// The handle: it refers to the header, which may be replaced behind it.
struct MKP_list {
    MKP_list_header* header;
};

// Iteration position: the cell whose data comes next, or null.
using MKP_list_iterator = MKP_list_cell*;

// An empty list, or null when memory fails.
MKP_list* MKP_list_create() noexcept;
// 1, or 0 (the list unchanged) when memory fails.
int MKP_list_push_back(MKP_list* list, void* data) noexcept;
int MKP_list_push_front(MKP_list* list, void* data) noexcept;
// The data of the first element whose `length` bytes at `offset` equal the
// key (the cached element first), or null.
void* MKP_list_find(MKP_list* list, const void* key, size_t offset, size_t length) noexcept;
// Removes the first matching element: 1, or 0 when none matches. The
// with-data form frees the element's data too.
int MKP_list_remove(MKP_list* list, const void* key, size_t offset, size_t length) noexcept;
int MKP_list_remove_with_data(MKP_list* list, const void* key, size_t offset,
                              size_t length) noexcept;
// Empties the list (cells only, or cells and data).
void MKP_list_clear(MKP_list* list) noexcept;
void MKP_list_clear_with_data(MKP_list* list) noexcept;
// Clears and frees the list; null does nothing.
void MKP_list_destroy(MKP_list* list) noexcept;
void MKP_list_destroy_with_data(MKP_list* list) noexcept;
// Head to tail (first, next) and tail to head (last, previous): 1 and the
// element's data, or 0 when the iterator is exhausted. The cache stays.
int MKP_list_first(MKP_list* list, MKP_list_iterator* it, void** data) noexcept;
int MKP_list_next(MKP_list* list, MKP_list_iterator* it, void** data) noexcept;
int MKP_list_last(MKP_list* list, MKP_list_iterator* it, void** data) noexcept;
int MKP_list_previous(MKP_list* list, MKP_list_iterator* it, void** data) noexcept;
// The data of the head or tail (which becomes the cache), or null.
void* MKP_list_head(MKP_list* list) noexcept;
void* MKP_list_tail(MKP_list* list) noexcept;
int32_t MKP_list_count(const MKP_list* list) noexcept;

// Cell operations for indexes kept beside a list.
// Inserts at the head and answers the new cell, or null when memory fails.
MKP_list_cell* MKP_list_push_front_cell(MKP_list* list, void* data) noexcept;
// Unlinks and frees a cell of the list (not its data).
void MKP_list_unlink(MKP_list* list, MKP_list_cell* cell) noexcept;
// Moves a cell of the list to the head or the tail.
void MKP_list_move_to_front(MKP_list* list, MKP_list_cell* cell) noexcept;
void MKP_list_move_to_back(MKP_list* list, MKP_list_cell* cell) noexcept;

}  // namespace mkp

#endif
