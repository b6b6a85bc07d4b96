// A cache of objects that are costly to rebuild, under a budget of abstract
// cost units. Entries are found by key (IsEqual), the most recently used
// stands at the head, and when the total cost passes the budget the least
// recently used entries that nobody uses are destroyed. Keys and values
// belong to the cache once added.
#ifndef DSQ_CORE_MRUCACHE_H
#define DSQ_CORE_MRUCACHE_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

class MruCacheC : public ObjectC {
  public:
    struct Entry {
        ObjectC* value;  // owned
        ObjectC* key;    // owned
        int32_t cost;
        Entry* next;      // toward the tail (older)
        Entry* previous;  // toward the head (newer)
        int32_t useCount;
    };

    MruCacheC() : MruCacheC(100) {}
    explicit MruCacheC(int32_t budget) : budget_(budget) {}
    // Destroys every entry with its value and key, in use or not.
    ~MruCacheC() override;
    MruCacheC(const MruCacheC&) = delete;
    MruCacheC& operator=(const MruCacheC&) = delete;

    // Adds the value under the key (both now owned) at the head, in use
    // once or idle, then trims. An idle entry can itself be evicted when
    // everything older is in use. On a failed allocation both stay the
    // caller's.
    void Add(ObjectC* value, ObjectC* key, int32_t cost, bool inUse);
    // The value of the first entry whose key equals this one, moved to the
    // head and used once more (give it back with Release); null when none.
    ObjectC* Find(const ObjectC& key);
    // Uses the entry holding this very value once less (not below 0);
    // whether it is now unused. A value not in the cache answers true.
    // Never evicts.
    bool Release(const ObjectC* value);
    // Stores the budget and trims.
    void SetBudget(int32_t budget);

    int32_t GetBudget() const { return budget_; }
    int32_t GetTotalCost() const { return totalCost_; }
    int32_t GetCount() const { return count_; }
    const Entry* GetHead() const { return head_; }
    const Entry* GetTail() const { return tail_; }

  private:
    void unlink(Entry* e);
    void linkAtHead(Entry* e);
    // While the total passes the budget, evicts unused entries from the
    // tail toward the head.
    void trim();

    int32_t budget_;
    int32_t totalCost_ = 0;
    int32_t count_ = 0;
    Entry* head_ = nullptr;
    Entry* tail_ = nullptr;
};

}  // namespace dsq

#endif
