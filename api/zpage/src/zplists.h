// Checks of the records the exports receive, and the counted lists the
// page module hands out.
#ifndef ZPAGE_ZPLISTS_H
#define ZPAGE_ZPLISTS_H

#include <zpage/zprecords.h>

#include <cstdint>

// A required record: null, or a size word other than size, raises 4.
void CheckRecord(const void* record, int32_t size);
// An optional record: null passes; otherwise as CheckRecord.
void CheckOptionalRecord(const void* record, int32_t size);

template <class Record>
void CheckRecord(const Record* record) {
    CheckRecord(record, int32_t(sizeof(Record)));
}
template <class Record>
void CheckOptionalRecord(const Record* record) {
    CheckOptionalRecord(record, int32_t(sizeof(Record)));
}

// A rectangle list of count entries (count 0 or more) set to zero, with
// its count written; freed with FreeRectList. Out of memory raises 2.
ZP_RECTLIST_S* NewRectList(int32_t count);
void FreeRectList(ZP_RECTLIST_S* list);

#endif
