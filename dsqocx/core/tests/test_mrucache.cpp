// The most-recently-used cache: eviction under the budget, use counts and
// ownership of keys and values.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/mrucache.h"

namespace dsq {
namespace {

// A numbered object that records its destruction.
class Tag : public ObjectC {
  public:
    Tag(int n, std::vector<int>* destroyed = nullptr) : n(n), destroyed_(destroyed) {}
    ~Tag() override {
        if (destroyed_ != nullptr) destroyed_->push_back(n);
    }
    bool IsEqual(const ObjectC& other) const override {
        return n == static_cast<const Tag&>(other).n;
    }
    int n;

  private:
    std::vector<int>* destroyed_;
};

class MruCache : public ::testing::Test {
  protected:
    // Adds the value n under the key n.
    Tag* add(MruCacheC& cache, int n, bool inUse = false, int cost = 1) {
        Tag* value = new Tag(n, &destroyedValues);
        cache.Add(value, new Tag(n, &destroyedKeys), cost, inUse);
        return value;
    }
    // The keys from the head (newest) to the tail, checked against the
    // count, the total cost and the back links.
    static std::vector<int> keys(const MruCacheC& cache) {
        std::vector<int> out;
        int32_t cost = 0;
        const MruCacheC::Entry* previous = nullptr;
        for (const MruCacheC::Entry* e = cache.GetHead(); e != nullptr; e = e->next) {
            EXPECT_EQ(e->previous, previous);
            EXPECT_GE(e->useCount, 0);
            out.push_back(static_cast<const Tag*>(e->key)->n);
            cost += e->cost;
            previous = e;
        }
        EXPECT_EQ(cache.GetTail(), previous);
        EXPECT_EQ(cache.GetCount(), static_cast<int32_t>(out.size()));
        EXPECT_EQ(cache.GetTotalCost(), cost);
        return out;
    }
    static int useCount(const MruCacheC& cache, int key) {
        for (const MruCacheC::Entry* e = cache.GetHead(); e != nullptr; e = e->next)
            if (static_cast<const Tag*>(e->key)->n == key) return e->useCount;
        return -1;
    }

    std::vector<int> destroyedValues, destroyedKeys;
};

TEST_F(MruCache, IdleEntriesBeyondTheBudgetGoOldestFirst) {
    MruCacheC cache(3);
    for (int n = 1; n <= 4; ++n) add(cache, n);
    EXPECT_EQ(keys(cache), (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(destroyedValues, (std::vector<int>{1}));
    EXPECT_EQ(destroyedKeys, (std::vector<int>{1}));

    // A costly entry evicts as many as it takes.
    add(cache, 5, false, 2);
    EXPECT_EQ(keys(cache), (std::vector<int>{5, 4}));
    EXPECT_EQ(destroyedValues, (std::vector<int>{1, 2, 3}));
}

TEST_F(MruCache, ANewIdleEntryGoesWhenEverythingOlderIsInUse) {
    MruCacheC cache(1);
    add(cache, 1, true);
    add(cache, 2);
    EXPECT_EQ(keys(cache), (std::vector<int>{1}));
    EXPECT_EQ(destroyedValues, (std::vector<int>{2}));
    // In use, it stays over the budget.
    add(cache, 3, true);
    EXPECT_EQ(keys(cache), (std::vector<int>{3, 1}));
}

TEST_F(MruCache, FindMovesToTheHeadAndCountsTheUse) {
    MruCacheC cache(3);
    Tag* one = add(cache, 1);
    add(cache, 2);
    add(cache, 3);
    EXPECT_EQ(cache.Find(Tag(1)), one);
    EXPECT_EQ(keys(cache), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(useCount(cache, 1), 1);
    EXPECT_EQ(cache.Find(Tag(9)), nullptr);
    EXPECT_TRUE(cache.Release(one));
    // Entry 1 is idle again, and 2 is now the oldest.
    add(cache, 4);
    EXPECT_EQ(keys(cache), (std::vector<int>{4, 1, 3}));
    EXPECT_EQ(destroyedValues, (std::vector<int>{2}));
}

TEST_F(MruCache, ReleaseCountsDownToZeroAndNeverEvicts) {
    MruCacheC cache(1);
    Tag* one = add(cache, 1, true);
    Tag stranger(7);
    EXPECT_TRUE(cache.Release(&stranger));
    EXPECT_EQ(cache.Find(Tag(1)), one);
    EXPECT_EQ(useCount(cache, 1), 2);
    EXPECT_FALSE(cache.Release(one));
    EXPECT_TRUE(cache.Release(one));
    EXPECT_TRUE(cache.Release(one));
    EXPECT_EQ(useCount(cache, 1), 0);
    cache.SetBudget(0);
    EXPECT_TRUE(keys(cache).empty());
    EXPECT_EQ(destroyedValues, (std::vector<int>{1}));
}

TEST_F(MruCache, LoweringTheBudgetEvictsAtOnceRaisingItNothing) {
    MruCacheC cache;
    EXPECT_EQ(cache.GetBudget(), 100);
    for (int n = 1; n <= 5; ++n) add(cache, n, n == 1);
    cache.SetBudget(200);
    EXPECT_EQ(keys(cache), (std::vector<int>{5, 4, 3, 2, 1}));
    cache.SetBudget(2);
    EXPECT_EQ(keys(cache), (std::vector<int>{5, 1}));
    EXPECT_EQ(destroyedValues, (std::vector<int>{2, 3, 4}));
}

TEST_F(MruCache, DestroyingTheCacheDestroysEntriesInUse) {
    {
        MruCacheC cache(10);
        add(cache, 1, true);
        add(cache, 2);
        cache.Find(Tag(2));
    }
    EXPECT_EQ(destroyedValues, (std::vector<int>{2, 1}));
    EXPECT_EQ(destroyedKeys, (std::vector<int>{2, 1}));
}

// Many adds, finds and releases: the cache never holds more than its budget
// plus the entries in use, and its list, count and cost always agree.
TEST_F(MruCache, StaysBoundedUnderLongUse) {
    constexpr int32_t kBudget = 50;
    MruCacheC cache(kBudget);
    std::mt19937 rng(90);
    std::vector<Tag*> held;  // values found and not yet released
    for (int n = 0; n < 100000; ++n) {
        add(cache, n);
        if (n % 3 == 0) {
            const int key = n - static_cast<int>(rng() % 60);
            if (Tag* v = static_cast<Tag*>(cache.Find(Tag(key)))) held.push_back(v);
        }
        if (!held.empty() && (n % 5 == 0 || held.size() > 20)) {
            const size_t i = rng() % held.size();
            cache.Release(held[i]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        }
        int32_t inUse = 0;
        for (const MruCacheC::Entry* e = cache.GetHead(); e != nullptr; e = e->next)
            inUse += e->useCount > 0;
        ASSERT_LE(cache.GetCount(), kBudget + inUse) << n;
        if (n % 97 == 0) keys(cache);
    }
    keys(cache);
    EXPECT_EQ(destroyedValues.size() + static_cast<size_t>(cache.GetCount()), 100000u);
}

}  // namespace
}  // namespace dsq
