// The font player's resources (memory or spill file, short data, removal
// and renumbering, stale handles) and its default character mapping.
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>
#include <win/files.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/fontlib/fontplayer.h"
#include "fonts/testsupport/fixtures.h"
#include "fonts/testsupport/pfrassembler.h"

namespace {

using namespace dsq;
using namespace win;

// PFR-shaped bytes of the given total length: the header names a glyph
// program section that ends 8 bytes before the end.
std::vector<uint8_t> pfrBytes(uint32_t total) {
    std::vector<uint8_t> d(total);
    for (uint32_t i = 0; i < total; ++i) d[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    const uint32_t size = 100, offset = total - 8 - size;
    d[32] = size >> 16, d[33] = size >> 8 & 0xFF, d[34] = size & 0xFF;
    d[35] = offset >> 16, d[36] = offset >> 8 & 0xFF, d[37] = offset & 0xFF;
    return d;
}

// A sequential reader over bytes that delivers at most `limit` bytes in all
// and records every count asked.
struct Reader {
    explicit Reader(const std::vector<uint8_t>* d, size_t cap = SIZE_MAX) : data(d), limit(cap) {}
    const std::vector<uint8_t>* data;
    size_t pos = 0, limit;
    std::vector<uint32_t> asked;
};
Reader* gReader;

uint32_t readProc(uint32_t, void* buffer, uint32_t count) {
    Reader& r = *gReader;
    r.asked.push_back(count);
    size_t n =
        std::min<size_t>({count, r.data->size() - r.pos, r.limit - std::min(r.limit, r.pos)});
    std::memcpy(buffer, r.data->data() + r.pos, n);
    r.pos += n;
    return static_cast<uint32_t>(n);
}

// This process's temporary files with the prefix.
std::vector<std::string> ownTempFiles(const char* prefix) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    char own[32];
    std::snprintf(own, sizeof own, "%s%X_", prefix, static_cast<unsigned>(getpid()));
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (strncasecmp(name.c_str(), own, std::strlen(own)) == 0) out.push_back(e.path());
    }
    return out;
}

struct Player : ::testing::Test {
    HGLOBAL inst = FontPlayerOpen(nullptr);
    void TearDown() override {
        EXPECT_EQ(FontPlayerClose(inst), 0u);
        EXPECT_TRUE(ownTempFiles("PFR").empty());
    }
    HGLOBAL add(Reader& r) {
        gReader = &r;
        return FontPlayerAddFontResource(
            inst, kPlayerSourceRead, reinterpret_cast<uintptr_t>(&readProc), 0, nullptr, nullptr);
    }
    FontPlayerResource record(HGLOBAL res) {
        FontPlayerResource copy = *static_cast<FontPlayerResource*>(GlobalLock(res));
        GlobalUnlock(res);
        return copy;
    }
};

TEST_F(Player, DataUpTo64KiBStaysInMemoryOneByteMoreSpills) {
    const auto small = pfrBytes(kPlayerMemoryLimit);
    Reader r1(&small);
    HGLOBAL a = add(r1);
    ASSERT_TRUE(a);
    EXPECT_TRUE(record(a).data);
    EXPECT_FALSE(record(a).spillName);
    EXPECT_EQ(GlobalSize(record(a).data), kPlayerMemoryLimit);
    EXPECT_TRUE(ownTempFiles("PFR").empty());

    const auto big = pfrBytes(kPlayerMemoryLimit + 1);
    Reader r2(&big);
    HGLOBAL b = add(r2);
    ASSERT_TRUE(b);
    EXPECT_FALSE(record(b).data);
    // Header, then a piece that brings the copy to a 4096-byte boundary.
    ASSERT_GE(r2.asked.size(), 3u);
    EXPECT_EQ(r2.asked[0], 43u);
    EXPECT_EQ(r2.asked[1], 4053u);
    EXPECT_EQ(r2.asked[2], 4096u);
    const auto files = ownTempFiles("PFR");
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, big);
    EXPECT_EQ(record(b).index, 1);

    // The spilled data reads back through the core's procedure.
    uint8_t got[16];
    ASSERT_EQ(FontPlayerReadSpillFile(got, 16, 65521, b.value, nullptr), 0);
    EXPECT_EQ(0, std::memcmp(got, big.data() + 65521, 16));
    EXPECT_EQ(FontPlayerReadSpillFile(got, 16, 65530, b.value, nullptr), 1);

    // Removing the first renumbers the second; its file stays until its own
    // removal.
    EXPECT_EQ(FontPlayerRemoveFontResource(inst, a), 0u);
    EXPECT_EQ(record(b).index, 0);
    EXPECT_EQ(ownTempFiles("PFR").size(), 1u);
    EXPECT_EQ(FontPlayerRemoveFontResource(inst, b), 0u);
    EXPECT_TRUE(ownTempFiles("PFR").empty());
}

TEST_F(Player, ShortDataGivesNullErrorOneAndNoFile) {
    struct Case {
        uint32_t total;
        size_t limit;
    } cases[] = {{1000, 42},
                 {1000, 999},
                 {kPlayerMemoryLimit + 5000, 42},
                 {kPlayerMemoryLimit + 5000, 4096},
                 {kPlayerMemoryLimit + 5000, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const auto data = pfrBytes(c.total);
        Reader r(&data, c.limit);
        EXPECT_FALSE(add(r));
        EXPECT_EQ(FontPlayerGetLastError(inst), kPlayerShortData);
        EXPECT_TRUE(ownTempFiles("PFR").empty());
    }
}

TEST_F(Player, MemoryAndFileSources) {
    const auto data = pfrBytes(3000);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, data.size());
    std::memcpy(GlobalLock(mem), data.data(), data.size());
    GlobalUnlock(mem);
    HGLOBAL a =
        FontPlayerAddFontResource(inst, kPlayerSourceMemory, mem.value, 0, nullptr, nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(0, std::memcmp(GlobalLock(record(a).data), data.data(), data.size()));
    GlobalUnlock(record(a).data);

    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    ASSERT_NE(GetTempFileNameA(folder, "TST", 0, path), 0u);
    HFILE f = _lcreat(path, 0);
    _lwrite(f, "0123456789", 10);
    _lwrite(f, reinterpret_cast<LPCSTR>(data.data()), static_cast<UINT>(data.size()));
    HGLOBAL b = FontPlayerAddFontResource(inst, kPlayerSourceFile, static_cast<uintptr_t>(f), 10,
                                          nullptr, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(0, std::memcmp(GlobalLock(record(b).data), data.data(), data.size()));
    GlobalUnlock(record(b).data);
    // Past the end of the memory block: short.
    GlobalReAlloc(mem, 2000, 0);
    EXPECT_FALSE(
        FontPlayerAddFontResource(inst, kPlayerSourceMemory, mem.value, 0, nullptr, nullptr));
    EXPECT_EQ(FontPlayerGetLastError(inst), kPlayerShortData);
    _lclose(f);
    DeleteFileA(path);
    GlobalFree(mem);
    EXPECT_EQ(FontPlayerRemoveFontResource(inst, b), 0u);
    EXPECT_EQ(FontPlayerRemoveFontResource(inst, a), 0u);
}

TEST_F(Player, MappingProcedureAndUserValue) {
    const auto data = pfrBytes(500);
    Reader r(&data);
    gReader = &r;
    auto proc = [](const void*, int32_t, uint32_t, void*, int32_t, uint32_t*, uint32_t) {
        return int32_t{1};
    };
    const uint32_t rec[2] = {7, 0x1234};
    HGLOBAL a =
        FontPlayerAddFontResource(inst, 0, reinterpret_cast<uintptr_t>(&readProc), 0, +proc, rec);
    ASSERT_TRUE(a);
    EXPECT_EQ(record(a).mapProc, +proc);
    EXPECT_EQ(record(a).mapUser, 0x1234u);
    r = Reader(&data);
    HGLOBAL b = add(r);
    EXPECT_EQ(record(b).mapProc, &FontPlayerDefaultCharMap);
    EXPECT_EQ(record(b).mapUser, 0u);
    FontPlayerRemoveFontResource(inst, a);
    FontPlayerRemoveFontResource(inst, b);
}

TEST_F(Player, StaleHandles) {
    HGLOBAL dead = FontPlayerOpen(nullptr);
    ASSERT_EQ(FontPlayerClose(dead), 0u);
    const auto data = pfrBytes(500);
    Reader r(&data);
    gReader = &r;
    EXPECT_FALSE(FontPlayerAddFontResource(dead, 0, reinterpret_cast<uintptr_t>(&readProc), 0,
                                           nullptr, nullptr));
    EXPECT_TRUE(r.asked.empty());
    EXPECT_EQ(FontPlayerRemoveFontResource(dead, nullptr), kPlayerBadInstance);
    EXPECT_EQ(FontPlayerGetLastError(dead), kPlayerBadInstance);
    EXPECT_EQ(FontPlayerClose(dead), kPlayerBadInstance);

    HGLOBAL a = add(r);
    ASSERT_TRUE(a);
    EXPECT_EQ(FontPlayerRemoveFontResource(inst, a), 0u);
    EXPECT_EQ(FontPlayerRemoveFontResource(inst, a), kPlayerBadResource);
    EXPECT_EQ(FontPlayerGetLastError(inst), kPlayerBadResource);
}

HGLOBAL memoryBlock(const std::vector<uint8_t>& data) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, data.size());
    std::memcpy(GlobalLock(mem), data.data(), data.size());
    GlobalUnlock(mem);
    return mem;
}

TEST_F(Player, CoreIsBuiltOnNeedAndDiscardedByResourceChanges) {
    const auto a = dsqtest::assemblePfr(dsqtest::fixtureBlockA());
    const auto b = dsqtest::assemblePfr(dsqtest::fixtureBlockB());
    HGLOBAL ma = memoryBlock(a), mb = memoryBlock(b);
    auto built = [&] {
        auto* p = static_cast<FontPlayerInstance*>(GlobalLock(inst));
        const bool on = p->coreBuilt;
        GlobalUnlock(inst);
        return on;
    };
    HGLOBAL ra =
        FontPlayerAddFontResource(inst, kPlayerSourceMemory, ma.value, 0, nullptr, nullptr);
    ASSERT_TRUE(ra);
    EXPECT_FALSE(built());
    PlayerFontInfo info{};
    ASSERT_EQ(FontPlayerGetFontInfo(inst, &info), 0u);
    EXPECT_TRUE(built());
    HGLOBAL rb =
        FontPlayerAddFontResource(inst, kPlayerSourceMemory, mb.value, 0, nullptr, nullptr);
    ASSERT_TRUE(rb);
    EXPECT_FALSE(built());
    ASSERT_EQ(FontPlayerGetFontInfo(inst, &info), 0u);
    EXPECT_TRUE(built());
    EXPECT_EQ(FontPlayerRemoveFontResource(inst, ra), 0u);
    EXPECT_FALSE(built());
    EXPECT_EQ(record(rb).index, 0);
    ASSERT_EQ(FontPlayerGetFontInfo(inst, &info), 0u);
    EXPECT_TRUE(built());
    EXPECT_EQ(FontPlayerRemoveFontResource(inst, rb), 0u);
    GlobalFree(ma);
    GlobalFree(mb);
}

TEST(PlayerFiles, BufferedOutputWithSeekAndTell) {
    char name[kPlayerNameBytes] = {};
    ASSERT_EQ(TtfFileOpen(name, 1), 0);
    EXPECT_EQ(ownTempFiles("TTF").size(), 1u);
    std::vector<uint8_t> expect;
    for (uint32_t i = 0; i < 10000; ++i) expect.push_back(static_cast<uint8_t>(i * 13));
    ASSERT_EQ(TtfFileWrite(expect.data(), 5000), 0);
    ASSERT_EQ(TtfFileWrite(expect.data() + 5000, 5000), 0);
    EXPECT_EQ(TtfFileTell(), 10000u);
    // A write after a seek lands at the position; the next goes on at the end.
    ASSERT_EQ(TtfFileSeek(100), 0);
    ASSERT_EQ(TtfFileWrite("\x01\x02\x03\x04", 4), 0);
    ASSERT_EQ(TtfFileWrite("\x05\x06", 2), 0);
    EXPECT_EQ(TtfFileTell(), 10002u);
    ASSERT_EQ(TtfFileClose(), 0);
    std::memcpy(expect.data() + 100, "\x01\x02\x03\x04", 4);
    expect.push_back(5);
    expect.push_back(6);
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, expect);
    EXPECT_TRUE(DeleteFileA(name));
}

TEST(PlayerFiles, ResourceFileNamesFollowThePatternAndVary) {
    char a[kPlayerNameBytes], b[kPlayerNameBytes], folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    FontPlayerMakeFotName(a, 0);
    FontPlayerMakeFotName(b, 1);
    const std::string s = a;
    ASSERT_EQ(s.size(), std::strlen(folder) + 12);
    EXPECT_EQ(s.substr(0, std::strlen(folder)), folder);
    EXPECT_EQ(s.substr(std::strlen(folder), 3), "tmp");
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF", std::strlen(folder) + 3), s.size() - 4);
    EXPECT_EQ(s.substr(s.size() - 4), ".FOT");
    EXPECT_STRNE(a, b);
}

TEST(PlayerCharMap, TablesAndDirections) {
    struct Case {
        uint32_t charset;
        uint8_t byte;
        uint16_t code;
    } cases[] = {{0, 0x41, 0x0041}, {0, 0x80, 0x0080}, {0, 0x8E, 0x008E}, {0, 0x9E, 0x009E},
                 {0, 0x81, 0x0081}, {0, 0x8A, 0x0160}, {0, 0xE9, 0x00E9}, {2, 0x41, 0x0041},
                 {2, 0x80, 0x00C4}, {2, 0xBD, 0x2126}, {2, 0xDA, 0x2215}, {2, 0xDB, 0x00A4},
                 {2, 0xDE, 0xF001}, {2, 0xDF, 0xF002}, {2, 0xF0, 0xF000}, {2, 0xFF, 0x02C7},
                 {3, 0x41, 0xF041}, {77, 0x00, 0xF000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.charset << " " << int{c.byte});
        uint16_t code = 0;
        uint32_t n = 9;
        EXPECT_EQ(FontPlayerDefaultCharMap(&c.byte, 1, 1, &code, 0, &n, c.charset), 0);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(n, 1u);
        uint8_t back = 0xFF;
        EXPECT_EQ(FontPlayerDefaultCharMap(&c.code, 0, 1, &back, 1, &n, c.charset), 0);
        EXPECT_EQ(back, c.byte);
    }
    const uint16_t none[2] = {0x20AC, 0x4E00};
    uint8_t out[2] = {1, 1};
    uint32_t n = 0;
    EXPECT_EQ(FontPlayerDefaultCharMap(none, 0, 2, out, 1, &n, 0), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    for (auto [s, d] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{2, 0}}) {
        n = 5;
        EXPECT_EQ(FontPlayerDefaultCharMap(none, s, 2, out, d, &n, 0), 1);
        EXPECT_EQ(n, 0u);
    }
}

}  // namespace
