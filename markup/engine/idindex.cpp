// The id index: linear probing, backward-shift deletion, growth at half
// load.
#include "engine/idindex.h"

#include <cstring>

#include "engine/memory.h"

namespace mkp {

namespace {

// Maps an object id to its list cell and node count in an open-addressed table. Lookups start at
// the slot the id hashes to and walk on until they meet the id or a free slot, so the table must
// keep free slots. A caller therefore calls MKP_index_reserve before MKP_index_add_top, which does
// not grow the table itself. Growing and erasing move entries, so an entry pointer from
// MKP_index_find does not outlast them.
constexpr uint32_t kInitialCapacity = 16;

uint32_t slotOf(uint32_t id, uint32_t capacity) {
    // The mask replaces a modulo only because the capacity is a power of two. At capacity 16 ids 1
    // and 17 share slot 1; at 32 they part, to slots 17 and 1.
    return (id * 0x9E3779B1u) & (capacity - 1);
}

MKP_id_entry* newSlots(uint32_t capacity) {
    return static_cast<MKP_id_entry*>(MKP_mem_alloc_zero(sizeof(MKP_id_entry) * capacity));
}

void placeLocked(MKP_id_entry* slots, uint32_t capacity, const MKP_id_entry& e) {
    // Expects an id that is not in the table and at least one free slot; in a full table the probe
    // would not end.
    uint32_t i = slotOf(e.id, capacity);
    while (slots[i].count != 0) i = (i + 1) & (capacity - 1);
    slots[i] = e;
}

}  // namespace

MKP_id_index* MKP_index_create() noexcept {
    auto* index = static_cast<MKP_id_index*>(MKP_mem_alloc(sizeof(MKP_id_index)));
    if (index == nullptr) return nullptr;
    index->slots = newSlots(kInitialCapacity);
    if (index->slots == nullptr) {
        MKP_mem_free(index);
        return nullptr;
    }
    index->capacity = kInitialCapacity;
    index->used = 0;
    return index;
}

void MKP_index_destroy(MKP_id_index* index) noexcept {
    if (index == nullptr) return;
    MKP_mem_free(index->slots);
    MKP_mem_free(index);
}

MKP_id_entry* MKP_index_find(MKP_id_index* index, uint32_t id) noexcept {
    const uint32_t mask = index->capacity - 1;
    for (uint32_t i = slotOf(id, index->capacity);; i = (i + 1) & mask) {
        MKP_id_entry& e = index->slots[i];
        if (e.count == 0) return nullptr;
        if (e.id == id) return &e;
    }
}

bool MKP_index_reserve(MKP_id_index* index) noexcept {
    // Keeps the table at most half full: at capacity 16 the eighth id still fits (2 * 8 = 16), the
    // ninth doubles it to 32.
    if (2 * (index->used + 1) <= index->capacity) return true;
    const uint32_t capacity = index->capacity * 2;
    // Doubling 2^31 wraps to 0.
    if (capacity == 0) return false;
    MKP_id_entry* slots = newSlots(capacity);
    if (slots == nullptr) return false;
    // Entries are placed afresh because their slots depend on the capacity. The old table is freed
    // only afterwards, so a failed allocation leaves the index as it was.
    for (uint32_t i = 0; i < index->capacity; ++i) {
        if (index->slots[i].count != 0) placeLocked(slots, capacity, index->slots[i]);
    }
    MKP_mem_free(index->slots);
    index->slots = slots;
    index->capacity = capacity;
    return true;
}

void MKP_index_add_top(MKP_id_index* index, uint32_t id, MKP_list_cell* cell) noexcept {
    // A known id takes no new slot; its count rises and the new cell replaces the former topmost
    // one.
    if (MKP_id_entry* e = MKP_index_find(index, id)) {
        ++e->count;
        e->cell = cell;
        return;
    }
    placeLocked(index->slots, index->capacity, MKP_id_entry{id, 1, cell});
    ++index->used;
}

void MKP_index_erase(MKP_id_index* index, uint32_t id) noexcept {
    MKP_id_entry* e = MKP_index_find(index, id);
    if (e == nullptr) return;
    const uint32_t mask = index->capacity - 1;
    uint32_t hole = uint32_t(e - index->slots);
    // Pull back every later entry of the run that may live in the hole.
    for (uint32_t i = (hole + 1) & mask; index->slots[i].count != 0; i = (i + 1) & mask) {
        const uint32_t home = slotOf(index->slots[i].id, index->capacity);
        // True when the entry's home lies after the hole, up to its own slot, so it must stay.
        // With hole 3 and i 5, home 4 stays and home 3 moves; the second form handles wrapping, as
        // with hole 14 and i 1, where homes 15, 0 and 1 stay.
        const bool between = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!between) {
            index->slots[hole] = index->slots[i];
            hole = i;
        }
    }
    // Only the final hole is cleared; it ends the run for later probes.
    index->slots[hole] = MKP_id_entry{};
    --index->used;
}

}  // namespace mkp
