// Pointer tests. Reads and writes go through a pipe by raw system calls: the
// kernel copies the bytes and answers EFAULT for memory that is not mapped
// so, where touching it directly would fault. (Raw calls, so that no
// sanitizer checks a range the caller only asks about.) Code is found in the
// process's memory map.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <win/pointers.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace win {

namespace {

constexpr size_t kChunk = 4096;  // well within a pipe's room

struct Probe {
    std::mutex mutex;
    int read = -1, write = -1;
};

// Never destroyed: the tests may run from static destructors of other libraries.
Probe& probe() {
    static auto* p = new Probe;
    return *p;
}

bool openLocked(Probe& p) {
    if (p.read >= 0) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    p.read = fds[0];
    p.write = fds[1];
    return true;
}

void drainLocked(Probe& p) {
    unsigned char sink[64];
    while (syscall(SYS_read, p.read, sink, sizeof sink) > 0) {
    }
}

// Copies n (at most kChunk) bytes from `from` to `to` through the pipe;
// false when some byte of the source or the target is not accessible.
bool copyLocked(Probe& p, const void* from, void* to, size_t n) {
    long put = syscall(SYS_write, p.write, from, n);
    if (put != long(n)) {
        if (put > 0) drainLocked(p);
        return false;
    }
    long got = syscall(SYS_read, p.read, to, n);
    if (got != long(n)) {
        drainLocked(p);
        return false;
    }
    return true;
}

size_t pageSize() {
    static const size_t size = [] {
        long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? size_t(s) : size_t(4096);
    }();
    return size;
}

// Calls probe(address) for the first byte of the range and the first byte of
// every further page it reaches; false at the first probe that fails, or for
// a range that runs past the end of the address space.
template <class ProbeByte>
bool everyPage(uintptr_t begin, UINT_PTR size, ProbeByte probeByte) {
    if (begin == 0 || size - 1 > UINTPTR_MAX - begin) return false;
    const uintptr_t last = begin + (size - 1);
    const size_t page = pageSize();
    for (uintptr_t at = begin;;) {
        if (!probeByte(at)) return false;
        uintptr_t next = (at | (page - 1)) + 1;  // start of the next page
        if (next == 0 || next > last) return true;
        at = next;
    }
}

}  // namespace

BOOL IsBadReadPtr(const void* p, UINT_PTR size) noexcept {
    if (size == 0) return FALSE;
    Probe& pr = probe();
    std::lock_guard<std::mutex> lock(pr.mutex);
    if (!openLocked(pr)) return TRUE;
    bool good = everyPage(reinterpret_cast<uintptr_t>(p), size, [&](uintptr_t at) {
        unsigned char byte;
        return copyLocked(pr, reinterpret_cast<const void*>(at), &byte, 1);
    });
    return good ? FALSE : TRUE;
}

BOOL IsBadWritePtr(void* p, UINT_PTR size) noexcept {
    if (size == 0) return FALSE;
    Probe& pr = probe();
    std::lock_guard<std::mutex> lock(pr.mutex);
    if (!openLocked(pr)) return TRUE;
    bool good = everyPage(reinterpret_cast<uintptr_t>(p), size, [&](uintptr_t at) {
        unsigned char byte;
        void* address = reinterpret_cast<void*>(at);
        return copyLocked(pr, address, &byte, 1) && copyLocked(pr, &byte, address, 1);
    });
    return good ? FALSE : TRUE;
}

BOOL IsBadStringPtrA(LPCSTR p, UINT_PTR max) noexcept {
    if (max == 0) return FALSE;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (at == 0) return TRUE;
    Probe& pr = probe();
    std::lock_guard<std::mutex> lock(pr.mutex);
    if (!openLocked(pr)) return TRUE;
    const size_t page = pageSize();
    char buffer[kChunk];
    for (UINT_PTR left = max; left > 0;) {
        // Up to the end of the page (and of the chunk), so that a string
        // ending just before an unmapped page is read.
        size_t n = page - (at & (page - 1));
        if (n > kChunk) n = kChunk;
        if (n > left) n = size_t(left);
        if (n - 1 > UINTPTR_MAX - at) return TRUE;
        if (!copyLocked(pr, reinterpret_cast<const void*>(at), buffer, n)) return TRUE;
        if (std::memchr(buffer, 0, n) != nullptr) return FALSE;
        left -= n;
        at += n;
        if (at == 0) return left == 0 ? FALSE : TRUE;
    }
    return FALSE;
}

BOOL IsBadCodePtr(FARPROC p) noexcept {
    const auto at = reinterpret_cast<uintptr_t>(p);
    if (at == 0) return TRUE;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return TRUE;
    BOOL bad = TRUE;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%llx-%llx %4s", &begin, &end, perms) == 3 && at >= begin &&
            at < end) {
            bad = perms[0] == 'r' && perms[2] == 'x' ? FALSE : TRUE;
            break;
        }
        // A line longer than the buffer: skip its rest.
        while (std::strchr(line, '\n') == nullptr &&
               std::fgets(line, sizeof line, maps) != nullptr) {
        }
    }
    std::fclose(maps);
    return bad;
}

}  // namespace win
