// An index of object ids beside the object list: for each id the cell of
// the topmost node that has it and how many nodes have it. Open addressing
// in engine memory.
#ifndef MARKUP_ENGINE_IDINDEX_H
#define MARKUP_ENGINE_IDINDEX_H

#include <cstdint>

#include "engine/list.h"

namespace mkp {

struct MKP_id_entry {
    uint32_t id;
    uint32_t count;       // nodes with the id; 0 marks a free slot
    MKP_list_cell* cell;  // the topmost of them
};

struct MKP_id_index {
    MKP_id_entry* slots;
    uint32_t capacity;  // a power of two
    uint32_t used;
};

MKP_id_index* MKP_index_create() noexcept;
void MKP_index_destroy(MKP_id_index* index) noexcept;
// The entry of an id, or null.
MKP_id_entry* MKP_index_find(MKP_id_index* index, uint32_t id) noexcept;
// Makes room for one more id: false when memory fails.
bool MKP_index_reserve(MKP_id_index* index) noexcept;
// Counts a node that became topmost among those with its id (room
// reserved).
void MKP_index_add_top(MKP_id_index* index, uint32_t id, MKP_list_cell* cell) noexcept;
// Takes the entry of an id out.
void MKP_index_erase(MKP_id_index* index, uint32_t id) noexcept;

}  // namespace mkp

#endif
