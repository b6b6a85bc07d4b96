/*
 * Keeps the state behind the test helpers in file-level variables, because the heap, clock and
 * progress callbacks are plain functions with no object to carry it. The static methods set up or
 * read that state, and the callbacks change it as the code under test calls them. Counters, a
 * planned failure and recorded calls therefore carry over from one test to the next until a reset.
 * The fixture opens an instance before a test and ends it afterwards.
 */
#include "zitest.h"

#include <win/system.h>

#include <cstdlib>

namespace zitest {

namespace {

long g_live = 0;
long g_allocations = 0;
// Allocations still to succeed before the planned failure; negative when none is planned.
long g_countdown = -1;
uint32_t g_userData = 0;

// The failure happens once: failAt(2) lets two requests pass, refuses the third and leaves -1, so
// later requests succeed again.
bool refuse() {
    if (g_countdown < 0) return false;
    return g_countdown-- == 0;
}

void* countIn(void* block) {
    if (block) {
        ++g_live;
        ++g_allocations;
    }
    return block;
}

void* heapAlloc(uint32_t user, uint32_t size) {
    g_userData = user;
    return refuse() ? nullptr : countIn(std::malloc(size));
}
void* heapCalloc(uint32_t user, uint32_t count, uint32_t size) {
    g_userData = user;
    return refuse() ? nullptr : countIn(std::calloc(count, size));
}
void* heapRealloc(uint32_t user, void* block, uint32_t size) {
    g_userData = user;
    if (refuse()) return nullptr;
    void* moved = std::realloc(block, size);
    // Only growing from null makes a new block; a resize leaves both counters alone.
    if (moved && !block) countIn(moved);
    return moved;
}
void heapFree(uint32_t user, void* block) {
    g_userData = user;
    if (block) --g_live;
    std::free(block);
}

int64_t g_seconds = 0;
uint16_t g_millis = 0;
int32_t g_step = 0;

void readClock(int64_t* seconds, uint16_t* millis) {
    *seconds = g_seconds;
    *millis = g_millis;
    // Adding in milliseconds carries into the seconds: 9 s 990 ms with a step of 20 becomes 10 s
    // 10 ms.
    const int64_t total = g_seconds * 1000 + g_millis + g_step;
    g_seconds = total / 1000;
    g_millis = static_cast<uint16_t>(total % 1000);
}

std::vector<ProgressLog::Call> g_calls;
long g_stopAt = -1;
ZI_Operation g_stopCode = -1;

}  // namespace

ZI_InstanceSettings CountingHeap::settings(uint32_t userData) {
    return {sizeof(ZI_InstanceSettings), userData, heapAlloc, heapCalloc, heapRealloc, heapFree};
}
void CountingHeap::reset() {
    g_live = 0;
    g_allocations = 0;
    g_countdown = -1;
}
void CountingHeap::failAt(long n) {
    g_countdown = n;
}
long CountingHeap::live() {
    return g_live;
}
long CountingHeap::allocations() {
    return g_allocations;
}
uint32_t CountingHeap::lastUserData() {
    return g_userData;
}

FakeClock::FakeClock(int64_t seconds, uint16_t millis, int32_t stepMillis) {
    set(seconds, millis);
    step(stepMillis);
    win::SetClock(readClock);
}
FakeClock::~FakeClock() {
    win::SetClock(nullptr);
}
void FakeClock::set(int64_t seconds, uint16_t millis) {
    g_seconds = seconds;
    g_millis = millis;
}
void FakeClock::step(int32_t stepMillis) {
    g_step = stepMillis;
}

void ProgressLog::reset(long stopAt) {
    g_calls.clear();
    g_stopAt = stopAt;
    g_stopCode = -1;
}
void ProgressLog::stopOnCode(ZI_Operation code) {
    g_stopCode = code;
}
const std::vector<ProgressLog::Call>& ProgressLog::calls() {
    return g_calls;
}
std::vector<ZI_Operation> ProgressLog::codes() {
    std::vector<ZI_Operation> out;
    for (const Call& c : g_calls) out.push_back(c.code);
    return out;
}
int32_t ProgressLog::callback(ZI_Handle instance, ZI_Operation code) {
    const long index = static_cast<long>(g_calls.size());
    g_calls.push_back({instance, code});
    // A stop code takes precedence: while one is set, stopAt is ignored.
    if (g_stopCode >= 0) return code == g_stopCode ? 1 : 0;
    return g_stopAt >= 0 && index >= g_stopAt ? 1 : 0;
}

void InstanceTest::SetUp() {
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &inst), ZI_OK);
}

void InstanceTest::TearDown() {
    // A test that ends the instance itself must set inst to 0, or it would be ended twice.
    if (inst) ZI_EndInstance(inst);
}

ZI_Handle InstanceTest::makeImage(ZI_ImageType type, uint32_t width, uint32_t height,
                                  uint32_t dpi) {
    ZI_Handle image = 0;
    EXPECT_EQ(ZI_CreateImage(inst, width, height, dpi, dpi, type, &image), ZI_OK);
    return image;
}

}  // namespace zitest
