// Record checks and counted lists of the page API.
#include "zplists.h"

#include <cstring>
#include <new>

#include "zpexcept.h"

void CheckRecord(const void* record, int32_t size) {
    if (!record) ZpRaise(kZpBadArgument);
    // Copied out bytewise, since a void pointer promises no alignment for a direct int32_t read.
    int32_t word;
    memcpy(&word, record, sizeof word);
    if (word != size) ZpRaise(kZpBadArgument);
}

void CheckOptionalRecord(const void* record, int32_t size) {
    if (record) CheckRecord(record, size);
}

ZP_RECTLIST_S* NewRectList(int32_t count) {
    if (count < 0) ZpRaise(kZpBadArgument);
    size_t bytes = ZP_RECTLIST_BYTES(count);
    void* block = ::operator new(bytes, std::nothrow);
    if (!block) ZpRaise(kZpNoMemory);
    // Zeroing comes before the count is written, or the count would be wiped.
    memset(block, 0, bytes);
    auto* list = static_cast<ZP_RECTLIST_S*>(block);
    list->count = count;
    return list;
}

// Matches the plain operator new in NewRectList; a null list is accepted.
void FreeRectList(ZP_RECTLIST_S* list) { ::operator delete(list); }
