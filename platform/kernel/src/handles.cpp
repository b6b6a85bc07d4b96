// The handle table shared by the platform layers.
#include <win/handles.h>

namespace win {

// Gives out 32-bit values for objects and finds the objects again, under one mutex. A value packs
// the table's kind, the slot's generation and the slot's index, and a lookup must match all three.
// Freed slots form a queue linked through the slots, and reuse raises the generation, so old
// values stop matching.
HandleTableCore::HandleTableCore(HandleKind kind, uint32_t maxSlots) noexcept
    : kind_(kind), maxSlots_(maxSlots < kMaxSlots ? maxSlots : kMaxSlots) {}

uint32_t HandleTableCore::insert(void* object) noexcept {
    if (object == nullptr) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t index;
    if (freeHead_ != 0) {
        // Links hold index + 1, so that 0 can mean the end of the queue.
        index = freeHead_ - 1;
        freeHead_ = slots_[index].nextFree;
        if (freeHead_ == 0) freeTail_ = 0;
    } else {
        if (slots_.size() >= maxSlots_) return 0;
        try {
            slots_.emplace_back();
        } catch (...) {
            // bad_alloc, or whatever a process-wide new-handler throws
            return 0;
        }
        index = static_cast<uint32_t>(slots_.size() - 1);
    }
    Slot& slot = slots_[index];
    slot.object = object;
    slot.nextFree = 0;
    ++live_;
    return (static_cast<uint32_t>(kind_) << kKindShift) | (slot.generation << kIndexBits) | index;
}

void* HandleTableCore::findLocked(uint32_t value) const noexcept {
    if (kindOf(value) != kind_) return nullptr;
    uint32_t index = value & (kMaxSlots - 1);
    uint32_t generation = (value >> kIndexBits) & kMaxGeneration;
    if (index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    // A stale value reaches a slot that is empty or has moved on to another generation.
    if (slot.object == nullptr || slot.generation != generation) return nullptr;
    return slot.object;
}

void* HandleTableCore::find(uint32_t value) const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return findLocked(value);
}

void* HandleTableCore::takeLocked(uint32_t index) noexcept {
    Slot& slot = slots_[index];
    void* object = slot.object;
    slot.object = nullptr;
    // Wraps to 1, passing over 0.
    slot.generation = slot.generation == kMaxGeneration ? 1 : slot.generation + 1;
    slot.nextFree = 0;
    if (freeTail_ != 0) {
        // Added at the tail, so the slot freed longest ago is reused first. With slots 3 and 5
        // freed in that order, the next insert takes 3.
        slots_[freeTail_ - 1].nextFree = index + 1;
    } else {
        freeHead_ = index + 1;
    }
    freeTail_ = index + 1;
    --live_;
    return object;
}

void* HandleTableCore::remove(uint32_t value) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (findLocked(value) == nullptr) return nullptr;
    return takeLocked(value & (kMaxSlots - 1));
}

std::vector<void*> HandleTableCore::removeAll() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<void*> objects;
    try {
        // Reserved before a slot is emptied, so push_back cannot fail and lose an object; if this
        // fails, the table stays full.
        objects.reserve(live_);
    } catch (...) {
        return objects;
    }
    for (uint32_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].object != nullptr) objects.push_back(takeLocked(i));
    }
    return objects;
}

size_t HandleTableCore::count() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

}  // namespace win
