// Heap blocks that know their size, the scratch buffer of a drawing port,
// and number text.
#ifndef DSQ_CORE_MEMBLOCK_H
#define DSQ_CORE_MEMBLOCK_H

#include <cstddef>
#include <cstdint>

namespace dsq {

// Size-prefixed blocks: callers hold the address of the first usable byte;
// the size lies in front of it. Every allocating call throws std::bad_alloc
// when the heap is exhausted; freeing null is allowed.

// A new block of size bytes, contents undefined.
void* AllocBlock(uint32_t size);
// A new block of size bytes, all 0.
void* AllocZeroedBlock(uint32_t size);
// A fresh block of the new size holding min(old, new) bytes of the old
// block, which is freed; a null block acts as AllocBlock. Bytes beyond the
// old size are undefined.
void* ReallocBlock(void* block, uint32_t size);
// As ReallocBlock, but bytes beyond the old size are 0.
void* ReallocZeroedBlock(void* block, uint32_t size);
void FreeBlock(void* block) noexcept;
void FreeZeroedBlock(void* block) noexcept;
// The size a block was made with.
uint32_t BlockSize(const void* block) noexcept;

// Reusable scratch memory of one owner. The kept block only grows (to
// exactly the largest size asked while it was free) and is freed with the
// buffer.
class ScratchBufferC {
  public:
    ScratchBufferC() = default;
    ~ScratchBufferC();
    ScratchBufferC(const ScratchBufferC&) = delete;
    ScratchBufferC& operator=(const ScratchBufferC&) = delete;

    // A block of at least n bytes: the kept block (replaced, contents lost,
    // when it is smaller), or, while the kept block is handed out, a fresh
    // block that Release frees.
    void* Acquire(uint32_t n);
    // Gives a block back: the kept block becomes free again, any other is
    // freed.
    void Release(void* block) noexcept;

  private:
    uint32_t size_ = 0;
    void* block_ = nullptr;
    bool inUse_ = false;
};

// Copies the zero-terminated text with its terminator into a buffer of
// bufferSize bytes; false, with nothing written, when it does not fit.
bool CopyText(char* buffer, size_t bufferSize, const char* source) noexcept;
// The decimal text of a signed 32-bit value ("%ld"); the buffer holds at
// least 12 bytes.
void FormatLong(char* buffer, int32_t value) noexcept;
// The first decimal number among the first 255 characters of the text: a
// "-" right before its first digit makes it negative; 0 without a digit.
// The value wraps modulo 2^32 on overflow.
int32_t ParseNumber(const char* text) noexcept;

}  // namespace dsq

#endif
