// The engine's one allocator: movable global blocks, with the out-of-memory
// box when one cannot be had.
#ifndef MARKUP_ENGINE_MEMORY_H
#define MARKUP_ENGINE_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace mkp {

// A block of `size` bytes (not zeroed), or null. When the block cannot be
// had the user is asked: Abort ends the process, Retry tries again, Ignore
// gives null. Free it with MKP_mem_free.
void* MKP_mem_alloc(size_t size) noexcept;
// Frees a block of MKP_mem_alloc; null does nothing.
void MKP_mem_free(void* p) noexcept;

// MKP_mem_alloc filled with zeros.
void* MKP_mem_alloc_zero(size_t size) noexcept;
// A copy of a NUL-terminated text in engine memory, or null.
char* MKP_mem_strdup(const char* text) noexcept;

// Stores the process-wide favour-speed flag and answers the one before.
uint32_t MKP_favor_speed_set(uint32_t value) noexcept;

}  // namespace mkp

#endif
