// The engine's list: keyed finds with the cache, removal, iteration both
// ways, head and tail.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/list.h"
#include "engine/memory.h"

using namespace mkp;

namespace {

// Elements: a u32 key at 0 and a u16 tag at 4.
struct Element {
    uint32_t key;
    uint16_t tag;
};

// The elements are members of the fixture and the list holds only their addresses, so plain
// MKP_list_destroy is the right end for it. Three elements share key 7; the tags differ and tell
// them apart.
class List : public ::testing::Test {
  protected:
    void SetUp() override { list = MKP_list_create(); }
    void TearDown() override { MKP_list_destroy(list); }
    Element* find(uint32_t key) {
        // A find compares raw bytes: here the four bytes at offset 0 of each element against those
        // at &key.
        return static_cast<Element*>(MKP_list_find(list, &key, 0, sizeof key));
    }
    std::vector<uint16_t> forward() {
        std::vector<uint16_t> tags;
        MKP_list_iterator it;
        void* data;
        // The iterator and data start uninitialised; MKP_list_first fills them, and data is read
        // only after a nonzero answer.
        for (int more = MKP_list_first(list, &it, &data); more;
             more = MKP_list_next(list, &it, &data)) {
            tags.push_back(static_cast<Element*>(data)->tag);
        }
        return tags;
    }
    std::vector<uint16_t> backward() {
        std::vector<uint16_t> tags;
        MKP_list_iterator it;
        void* data;
        for (int more = MKP_list_last(list, &it, &data); more;
             more = MKP_list_previous(list, &it, &data)) {
            tags.push_back(static_cast<Element*>(data)->tag);
        }
        return tags;
    }

    MKP_list* list = nullptr;
    Element a{7, 1}, b{7, 2}, c{9, 3}, d{7, 4};
};

TEST_F(List, FindGivesTheMatchNearestTheHeadOrTheCachedOne) {
    ASSERT_TRUE(MKP_list_push_back(list, &a));
    ASSERT_TRUE(MKP_list_push_back(list, &b));
    ASSERT_TRUE(MKP_list_push_back(list, &c));
    // Pushed to the front, d comes before a, which gives the tag order 4, 1, 2, 3. With nothing
    // cached yet, key 7 therefore finds d, not a.
    ASSERT_TRUE(MKP_list_push_front(list, &d));
    EXPECT_EQ(forward(), (std::vector<uint16_t>{4, 1, 2, 3}));
    EXPECT_EQ(backward(), (std::vector<uint16_t>{3, 2, 1, 4}));
    EXPECT_EQ(find(7), &d);
    // A key of two bytes at another offset.
    uint16_t tag = 2;
    EXPECT_EQ(MKP_list_find(list, &tag, 4, sizeof tag), &b);
    // b is cached now and matches key 7 too.
    EXPECT_EQ(find(7), &b);
    EXPECT_EQ(find(8), nullptr);
    EXPECT_EQ(find(7), &b);  // a failed find leaves the cache
    EXPECT_EQ(MKP_list_count(list), 4);
}

TEST_F(List, RemovingTheCachedElementForgetsIt) {
    MKP_list_push_back(list, &a);
    MKP_list_push_back(list, &c);
    EXPECT_EQ(find(9), &c);
    // The key may point into the element that is being removed. The find just before has put c in
    // the cache, so a cache left alone would still answer c on the next line.
    EXPECT_TRUE(MKP_list_remove(list, &c.key, 0, 4));
    EXPECT_EQ(find(9), nullptr);
    EXPECT_FALSE(MKP_list_remove(list, &c.key, 0, 4));
    EXPECT_EQ(forward(), (std::vector<uint16_t>{1}));
    EXPECT_EQ(MKP_list_count(list), 1);
}

TEST_F(List, OneElementIsHeadAndTailAndRemovingItEmptiesTheList) {
    EXPECT_EQ(MKP_list_head(list), nullptr);
    EXPECT_EQ(MKP_list_tail(list), nullptr);
    MKP_list_push_back(list, &c);
    EXPECT_EQ(MKP_list_head(list), &c);
    EXPECT_EQ(MKP_list_tail(list), &c);
    MKP_list_remove(list, &c.key, 0, 4);
    // The header is read directly because the public calls would not show a stale cache or tail
    // pointer.
    const MKP_list_header& h = *list->header;
    EXPECT_EQ(h.head, nullptr);
    EXPECT_EQ(h.tail, nullptr);
    EXPECT_EQ(h.cache, nullptr);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(MKP_list_head(list), nullptr);
}

TEST_F(List, RemovingWhileIteratingPastTheCellAndDataOwnership) {
    MKP_list_push_back(list, &a);
    MKP_list_push_back(list, &c);
    MKP_list_push_back(list, &d);
    MKP_list_iterator it;
    void* data;
    std::vector<uint16_t> seen;
    for (int more = MKP_list_first(list, &it, &data); more;
         more = MKP_list_next(list, &it, &data)) {
        auto* e = static_cast<Element*>(data);
        seen.push_back(e->tag);
        // MKP_list_remove frees no element, so e stays valid, and the loop goes on to d: tags 1, 3
        // and 4 are all seen, though 3 is gone from the list afterwards.
        if (e->tag == 3) MKP_list_remove(list, &e->tag, 4, 2);  // the iterator is past it
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 3, 4}));
    EXPECT_EQ(forward(), (std::vector<uint16_t>{1, 4}));

    // The with-data forms free engine memory (LeakSanitizer sees the rest).
    MKP_list* owning = MKP_list_create();
    for (uint32_t k = 0; k < 3; ++k) {
        // The elements must come from MKP_mem_alloc, since the list frees them itself; the
        // fixture's members could not be used here.
        auto* e = static_cast<Element*>(MKP_mem_alloc(sizeof(Element)));
        *e = Element{k, uint16_t(k)};
        MKP_list_push_back(owning, e);
    }
    // The key is a local copy, not a pointer into the element, because this removal frees the
    // element. Keys 0 and 2 remain for the clear to free.
    uint32_t key = 1;
    EXPECT_TRUE(MKP_list_remove_with_data(owning, &key, 0, 4));
    MKP_list_clear_with_data(owning);
    EXPECT_EQ(MKP_list_count(owning), 0);
    MKP_list_destroy_with_data(owning);
}

}  // namespace
