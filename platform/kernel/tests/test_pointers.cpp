// Pointer tests against memory of known protection: a read-write page next
// to an inaccessible one, a read-only page, code and made-up addresses.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <win/pointers.h>

#include <cstring>

using namespace win;

namespace {

int answer() {
    return 42;
}

// Two pages: the first read-write, the second with the protection given.
class Pages : public ::testing::Test {
  protected:
    void SetUp() override {
        page = size_t(sysconf(_SC_PAGESIZE));
        void* p =
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base = static_cast<char*>(p);
        std::memset(base, 'a', 2 * page);
    }
    void TearDown() override { munmap(base, 2 * page); }
    void protectSecond(int protection) { ASSERT_EQ(mprotect(base + page, page, protection), 0); }

    size_t page = 0;
    char* base = nullptr;
};

TEST_F(Pages, ReadAndWriteStopAtAnInaccessiblePage) {
    protectSecond(PROT_NONE);
    EXPECT_FALSE(IsBadReadPtr(base, page));
    EXPECT_FALSE(IsBadWritePtr(base, page));
    EXPECT_TRUE(IsBadReadPtr(base + page - 4, 8));
    EXPECT_TRUE(IsBadWritePtr(base + page - 4, 8));
    EXPECT_TRUE(IsBadReadPtr(base + page, 1));
    EXPECT_FALSE(IsBadReadPtr(base + page, 0));  // nothing asked
    // The probe leaves the bytes as they were.
    EXPECT_EQ(base[0], 'a');
    EXPECT_EQ(base[page - 1], 'a');
}

TEST_F(Pages, AReadOnlyPageReadsButDoesNotWrite) {
    protectSecond(PROT_READ);
    EXPECT_FALSE(IsBadReadPtr(base, 2 * page));
    EXPECT_TRUE(IsBadWritePtr(base, 2 * page));
    EXPECT_FALSE(IsBadWritePtr(base, page));
    EXPECT_TRUE(IsBadWritePtr(base + page + 100, 1));
}

TEST_F(Pages, AStringIsReadUpToItsZeroOrItsLimit) {
    protectSecond(PROT_NONE);
    char* tail = base + page - 6;
    std::memcpy(tail, "abcde", 6);  // the zero is the page's last byte
    EXPECT_FALSE(IsBadStringPtrA(tail, 100));
    tail[5] = 'f';  // no zero before the unreadable page
    EXPECT_TRUE(IsBadStringPtrA(tail, 100));
    EXPECT_FALSE(IsBadStringPtrA(tail, 6));  // the limit comes first
    EXPECT_FALSE(IsBadStringPtrA(tail, 0));
    EXPECT_TRUE(IsBadStringPtrA(nullptr, 1));
    // A long string across pages.
    protectSecond(PROT_READ | PROT_WRITE);
    base[2 * page - 1] = 0;
    EXPECT_FALSE(IsBadStringPtrA(base, 3 * page));
}

TEST(Pointers, MadeUpAddressesAreBad) {
    EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
    EXPECT_TRUE(IsBadWritePtr(nullptr, 4));
    EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<void*>(16), 4));
    EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<void*>(~uintptr_t(0) - 2), 8));  // wraps
    int local = 5;
    EXPECT_FALSE(IsBadReadPtr(&local, sizeof local));
    EXPECT_FALSE(IsBadWritePtr(&local, sizeof local));
    EXPECT_EQ(local, 5);
}

TEST(Pointers, CodeIsFoundInTheMemoryMap) {
    EXPECT_FALSE(IsBadCodePtr(reinterpret_cast<FARPROC>(&answer)));
    EXPECT_FALSE(IsBadCodePtr(reinterpret_cast<FARPROC>(&std::memcpy)));
    static int data = 0;
    EXPECT_TRUE(IsBadCodePtr(reinterpret_cast<FARPROC>(&data)));
    EXPECT_TRUE(IsBadCodePtr(nullptr));
    EXPECT_TRUE(IsBadCodePtr(reinterpret_cast<FARPROC>(uintptr_t(4096))));
    EXPECT_EQ(answer(), 42);
}

}  // namespace
