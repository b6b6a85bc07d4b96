// The shared tables used from several threads at once.
#include <gtest/gtest.h>
#include <unistd.h>
#include <win/files.h>
#include <win/handles.h>
#include <win/memory.h>
#include <win/module.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;

// Runs one body on several threads at once against tables they share: handles, global memory,
// temporary names and module handles. Bodies never assert; they count mismatches in an atomic,
// which the test compares with zero once the threads are joined. Each body works on values or
// blocks of its own, so a mismatch means that one thread disturbed another.
constexpr int kThreads = 8;

// Gives each thread its own copy of f and its index t. Joining before returning keeps the callers'
// locals, captured by reference, alive for as long as a thread uses them.
template <class F>
void onThreads(F f) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(f, t);
    for (std::thread& th : threads) th.join();
}

TEST(Threads, HandleTableKeepsEveryObjectApart) {
    HandleTable<int> table(HandleKind::Test);
    std::atomic<int> wrong{0};
    onThreads([&](int t) {
        std::vector<uint32_t> mine;
        for (int i = 0; i < 2000; ++i) {
            // The value carries its owner: thread 3 at i = 1999 stores 301999, and 301999 / 100000
            // is 3 again.
            mine.push_back(table.insert(std::make_unique<int>(t * 100000 + i)));
            if (i % 3 == 0) {
                uint32_t h = mine[mine.size() / 2];
                if (auto p = table.remove(h)) {
                    mine.erase(mine.begin() + static_cast<long>(mine.size() / 2));
                    // Other threads insert meanwhile, so this also fails if the removed handle
                    // value is reissued at once.
                    if (table.find(h) != nullptr) ++wrong;
                }
            }
        }
        for (size_t i = 0; i < mine.size(); ++i) {
            int* p = table.find(mine[i]);
            if (p == nullptr || *p / 100000 != t) ++wrong;
        }
        for (uint32_t h : mine) table.remove(h);
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(table.count(), 0u);
}

TEST(Threads, GlobalMemoryLocksAndFrees) {
    std::atomic<int> wrong{0};
    onThreads([&](int t) {
        for (int i = 0; i < 500; ++i) {
            HGLOBAL h = GlobalAlloc(GHND, 64);
            auto* p = static_cast<unsigned char*>(GlobalLock(h));
            if (p == nullptr) {
                ++wrong;
                continue;
            }
            std::memset(p, t, 64);
            GlobalLock(h);
            GlobalUnlock(h);
            // Two locks need two unlocks; the second must answer zero, as no lock is left.
            if (GlobalUnlock(h) || p[63] != t) ++wrong;
            if (GlobalFree(h)) ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Threads, TemporaryNamesAndModuleHandles) {
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    std::vector<std::vector<std::string>> names(kThreads);
    std::atomic<int> wrong{0};
    HMODULE self = ThisModule();
    onThreads([&](int t) {
        for (int i = 0; i < 100; ++i) {
            char name[MAX_PATH];
            if (GetTempFileNameA(folder, "~z", 0, name) == 0) ++wrong;
            names[t].push_back(name);
            unlink(name);
            if (ThisModule() != self) ++wrong;
        }
    });
    std::set<std::string> all;
    for (auto& v : names) all.insert(v.begin(), v.end());
    // Files are unlinked at once, so names must differ even when the earlier file is gone.
    EXPECT_EQ(all.size(), size_t{kThreads * 100});
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
