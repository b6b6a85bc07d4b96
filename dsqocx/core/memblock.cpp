// Size-prefixed blocks, the scratch buffer and number text.
#include "core/memblock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dsq {

namespace {

// The header in front of every block keeps the usable bytes aligned for any
// type; the size sits in its last four bytes.
constexpr size_t kHeader = alignof(std::max_align_t);

uint8_t* base(void* block) {
    return static_cast<uint8_t*>(block) - kHeader;
}

void* make(uint32_t size, bool zeroed) {
    void* raw = zeroed ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size);
    if (raw == nullptr) throw std::bad_alloc();
    uint8_t* bytes = static_cast<uint8_t*>(raw);
    // The stored size leaves out the header. With a 16-byte header it fills bytes 12 to 15, so
    // BlockSize finds it four bytes before the usable address.
    std::memcpy(bytes + kHeader - sizeof(uint32_t), &size, sizeof size);
    return bytes + kHeader;
}

void* remake(void* block, uint32_t size, bool zeroed) {
    // The new block is made before the old one is freed: if this throws, the caller still owns the
    // old block unchanged. Both exist at once during the copy.
    void* fresh = make(size, zeroed);
    if (block != nullptr) {
        uint32_t old = BlockSize(block);
        std::memcpy(fresh, block, old < size ? old : size);
        FreeBlock(block);
    }
    return fresh;
}

}  // namespace

void* AllocBlock(uint32_t size) {
    return make(size, false);
}

void* AllocZeroedBlock(uint32_t size) {
    return make(size, true);
}

void* ReallocBlock(void* block, uint32_t size) {
    return remake(block, size, false);
}

void* ReallocZeroedBlock(void* block, uint32_t size) {
    return remake(block, size, true);
}

void FreeBlock(void* block) noexcept {
    if (block != nullptr) std::free(base(block));
}

void FreeZeroedBlock(void* block) noexcept {
    FreeBlock(block);
}

// Unlike FreeBlock, this needs a non-null block that came from one of the allocating calls above.
uint32_t BlockSize(const void* block) noexcept {
    uint32_t size;
    std::memcpy(&size, static_cast<const uint8_t*>(block) - sizeof size, sizeof size);
    return size;
}

ScratchBufferC::~ScratchBufferC() {
    FreeBlock(block_);
}

void* ScratchBufferC::Acquire(uint32_t n) {
    if (inUse_) return AllocBlock(n);
    if (block_ == nullptr || size_ < n) {
        // The old block is freed first, as its contents need not survive. Clearing the fields
        // before allocating leaves an empty, reusable buffer if AllocBlock throws, instead of a
        // pointer to freed memory.
        FreeBlock(block_);
        block_ = nullptr;
        size_ = 0;
        block_ = AllocBlock(n);
        size_ = n;
    }
    inUse_ = true;
    return block_;
}

void ScratchBufferC::Release(void* block) noexcept {
    // The address alone tells the kept block from the extra ones handed out while it was in use.
    if (block == block_) {
        inUse_ = false;
    } else {
        FreeBlock(block);
    }
}

bool CopyText(char* buffer, size_t bufferSize, const char* source) noexcept {
    size_t n = std::strlen(source) + 1;
    if (buffer == nullptr || n > bufferSize) return false;
    std::memcpy(buffer, source, n);
    return true;
}

void FormatLong(char* buffer, int32_t value) noexcept {
    // The longest text, "-2147483648", has 11 characters and a terminator.
    std::snprintf(buffer, 12, "%ld", static_cast<long>(value));
}

int32_t ParseNumber(const char* text) noexcept {
    constexpr size_t kLook = 255;
    size_t i = 0;
    while (i < kLook && text[i] != '\0' && (text[i] < '0' || text[i] > '9')) ++i;
    if (i == kLook || text[i] == '\0') return 0;
    // Only the character directly before the first digit counts: "x-12y3" gives -12, "- 5" gives
    // 5.
    bool negative = i > 0 && text[i - 1] == '-';
    uint32_t value = 0;
    for (; i < kLook && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    // Negating while unsigned lets "-2147483648" come out as the smallest value without signed
    // overflow.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace dsq
