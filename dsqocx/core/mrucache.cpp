/*
 * Keeps owned key and value pairs in a doubly linked list ordered by last use, newest at the head.
 * Add and Find put an entry at the head, and a use count protects it from eviction until Release
 * has matched each use. Only Add and SetBudget evict, so the total cost can stay above the budget
 * after a Release until one of them runs again.
 */
#include "core/mrucache.h"

namespace dsq {

MruCacheC::~MruCacheC() {
    for (Entry* e = head_; e != nullptr;) {
        Entry* next = e->next;
        delete e->value;
        delete e->key;
        delete e;
        e = next;
    }
}

// Where a neighbour is missing, head_ or tail_ is updated in its place, so the ends need no
// separate cases. Count and cost are left to the caller.
void MruCacheC::unlink(Entry* e) {
    (e->previous != nullptr ? e->previous->next : head_) = e->next;
    (e->next != nullptr ? e->next->previous : tail_) = e->previous;
    e->next = e->previous = nullptr;
}

void MruCacheC::linkAtHead(Entry* e) {
    e->previous = nullptr;
    e->next = head_;
    (head_ != nullptr ? head_->previous : tail_) = e;
    head_ = e;
}

void MruCacheC::Add(ObjectC* value, ObjectC* key, int32_t cost, bool inUse) {
    Entry* e = new Entry{value, key, cost, nullptr, nullptr, inUse ? 1 : 0};
    linkAtHead(e);
    ++count_;
    totalCost_ += cost;
    if (totalCost_ > budget_) trim();
}

void MruCacheC::trim() {
    for (Entry* e = tail_; e != nullptr && totalCost_ > budget_;) {
        // Taken before the entry may be deleted, since the walk continues from it.
        Entry* newer = e->previous;
        // Entries in use are passed over, not waited for. With budget 100 and costs from the tail
        // of 40 (in use), 30 and 50, the 30 goes and the total falls from 120 to 90.
        if (e->useCount == 0) {
            unlink(e);
            totalCost_ -= e->cost;
            --count_;
            delete e->value;
            delete e->key;
            delete e;
        }
        e = newer;
    }
}

ObjectC* MruCacheC::Find(const ObjectC& key) {
    for (Entry* e = head_; e != nullptr; e = e->next) {
        if (!e->key->IsEqual(key)) continue;
        if (e != head_) {
            unlink(e);
            linkAtHead(e);
        }
        ++e->useCount;
        return e->value;
    }
    return nullptr;
}

bool MruCacheC::Release(const ObjectC* value) {
    for (Entry* e = head_; e != nullptr; e = e->next) {
        if (e->value != value) continue;
        if (e->useCount > 0) --e->useCount;
        return e->useCount == 0;
    }
    return true;
}

void MruCacheC::SetBudget(int32_t budget) {
    budget_ = budget;
    if (totalCost_ > budget_) trim();
}

}  // namespace dsq
