// The token adapter: positioning before every change of direction,
// transfers split at 1 GiB, bounded reads, failed writes and buffering.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "stream.h"
#include "zftest.h"

namespace {

// A token that logs its calls; reads fill nothing, writes keep nothing.
struct Log {
    int64_t length = 0;
    int64_t pos = 0;
    std::vector<std::string> calls;
    int32_t shortBy = 0;
    bool badSeek = false;

    static int32_t read(void* s, void*, int32_t n) {
        auto& l = *static_cast<Log*>(s);
        l.calls.push_back("r" + std::to_string(n));
        l.pos += n;
        return n - l.shortBy;
    }
    static int32_t write(void* s, const void*, int32_t n) {
        auto& l = *static_cast<Log*>(s);
        l.calls.push_back("w" + std::to_string(n));
        l.pos += n;
        return n - l.shortBy;
    }
    static int64_t seek(void* s, int64_t offset) {
        auto& l = *static_cast<Log*>(s);
        l.calls.push_back("s" + std::to_string(offset));
        l.pos = offset;
        return l.badSeek ? offset + 1 : offset;
    }
    static int64_t size(void* s) { return static_cast<Log*>(s)->length; }

    ZF_TOKEN_S token() {
        ZF_TOKEN_S t{};
        t.size = sizeof t;
        t.stream = this;
        t.read = read;
        t.write = write;
        t.seek = seek;
        t.length = size;
        return t;
    }
    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
};

using Calls = std::vector<std::string>;

TEST(Stream, SeeksBeforeEveryChangeOfDirection) {
    Log log;
    log.length = 100;
    ZF_TOKEN_S token = log.token();
    zf::Stream s;
    ASSERT_EQ(s.attach(&token, true, false), ZF_OK);
    uint8_t b[16];
    ASSERT_EQ(s.readAt(0, b, 10), ZF_OK);
    EXPECT_EQ(log.take(), (Calls{"s0", "r100"}));
    ASSERT_EQ(s.readAt(10, b, 10), ZF_OK);  // from the buffer
    EXPECT_EQ(log.take(), Calls{});
    ASSERT_EQ(s.writeAt(50, b, 5), ZF_OK);
    ASSERT_EQ(s.writeAt(55, b, 5), ZF_OK);  // joins the buffered write
    EXPECT_EQ(log.take(), Calls{});
    ASSERT_EQ(s.readAt(0, b, 4), ZF_OK);  // writes go first, the read buffer is stale
    EXPECT_EQ(log.take(), (Calls{"s50", "w10", "s0", "r100"}));
    ASSERT_EQ(s.writeAt(100, b, 8), ZF_OK);
    ASSERT_EQ(s.flush(), ZF_OK);
    ASSERT_EQ(s.writeAt(108, b, 8), ZF_OK);
    ASSERT_EQ(s.flush(), ZF_OK);  // the token stands there, writing
    EXPECT_EQ(log.take(), (Calls{"s100", "w8", "w8"}));
    EXPECT_EQ(s.length(), 116);

    // Direct reads: a short way forward is read over, a long one sought.
    ASSERT_EQ(s.readDirect(0, b, 10), ZF_OK);
    ASSERT_EQ(s.readDirect(13, b, 10), ZF_OK);
    ASSERT_EQ(s.readDirect(100, b, 10), ZF_OK);
    EXPECT_EQ(log.take(), (Calls{"s0", "r10", "r3", "r10", "s100", "r10"}));
    EXPECT_EQ(s.readDirect(110, b, 7), ZF_E_CORRUPT);
    EXPECT_EQ(s.readDirect(200, b, 0), ZF_E_CORRUPT);
}

TEST(Stream, TransfersSplitAtOneGiB) {
    const size_t n = (size_t{3} << 29);  // 1.5 GiB, never touched
    void* big = mmap(nullptr, n, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(big, MAP_FAILED);
    Log log;
    log.length = int64_t{2} << 30;
    ZF_TOKEN_S token = log.token();
    zf::Stream s;
    ASSERT_EQ(s.attach(&token, true, false), ZF_OK);
    EXPECT_EQ(s.readAt(0, big, n), ZF_OK);
    EXPECT_EQ(s.writeAt(0, big, n), ZF_OK);
    EXPECT_EQ(log.take(),
              (Calls{"s0", "r1073741824", "r536870912", "s0", "w1073741824", "w536870912"}));
    munmap(big, n);
}

TEST(Stream, FailuresAndBounds) {
    Log log;
    log.length = 1000;
    ZF_TOKEN_S token = log.token();
    zf::Stream s;
    ASSERT_EQ(s.attach(&token, true, false), ZF_OK);
    uint8_t b[16];
    EXPECT_EQ(s.readAt(995, b, 6), ZF_E_CORRUPT);  // past the end: no call
    EXPECT_EQ(s.readAt(-1, b, 1), ZF_E_CORRUPT);
    EXPECT_EQ(log.take(), Calls{});
    log.shortBy = 1;
    EXPECT_EQ(s.readAt(0, b, 4), ZF_E_CORRUPT);
    ASSERT_EQ(s.writeAt(1000, b, 16), ZF_OK);
    EXPECT_EQ(s.length(), 1016);
    EXPECT_EQ(s.flush(), ZF_E_IO);
    EXPECT_EQ(s.length(), 1000);  // what the token holds
    log.shortBy = 0;
    log.badSeek = true;
    EXPECT_EQ(s.readAt(500, b, 4), ZF_E_IO);

    // Without a write callback nothing is written.
    ZF_TOKEN_S readOnly = log.token();
    readOnly.write = nullptr;
    zf::Stream r;
    ASSERT_EQ(r.attach(&readOnly, false, false), ZF_OK);
    EXPECT_EQ(r.writeAt(0, b, 4), ZF_E_READONLY);
}

// Rows read from the end backwards (top-down files) are served by few reads.
TEST(Stream, BackwardWalksReuseTheBuffer) {
    std::vector<uint8_t> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    zftest::MemStream file(bytes);
    ZF_TOKEN_S token = file.token();
    zf::Stream s;
    ASSERT_EQ(s.attach(&token, false, false), ZF_OK);
    for (int64_t row = 999; row >= 0; --row) {
        const uint8_t* p = nullptr;
        ASSERT_EQ(s.readSpan(row * 1000, 1000, &p), ZF_OK);
        ASSERT_EQ(p[17], static_cast<uint8_t>((row * 1000 + 17) * 7));
    }
    EXPECT_LE(file.reads, 17);
}

}  // namespace
