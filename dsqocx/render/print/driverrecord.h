// The records that cross the private escape to the format's own printer
// driver, and their byte grammar: little-endian u16 words, where 0xFFFF
// opens a group, 0xFFFE closes the innermost one and any other word n is an
// item of n bytes. A record is one group: (2, record type), (2, field code)
// and the payload items of its type.
#ifndef DSQ_RENDER_PRINT_DRIVERRECORD_H
#define DSQ_RENDER_PRINT_DRIVERRECORD_H

#include <cstdint>

#include "render/print/driveritems.h"
#include "render/print/pageitemrecords.h"

namespace dsq {

// Type 1: up to 16 (id, string) pairs.
struct DriverIdStringList {
    int16_t count = 0;
    uint16_t ids[kDriverListMost] = {};
    char* strings[kDriverListMost] = {};
};

// Type 3; the names are positions only.
struct DriverGeometry {
    uint16_t value1 = 0;
    uint16_t value2 = 0;
    DriverPoint pointA;
    uint16_t value3 = 0;
    uint16_t value4 = 0;
    DriverPoint pointB;
    uint16_t value5 = 0;
    uint16_t value6 = 0;
    uint16_t value7 = 0;
    uint16_t value8 = 0;
    DriverRect rectangle;
};

// One record in memory. The caller owns it and every string it points to;
// size is the caller's and never sent.
struct DriverRecord {
    uint32_t size = sizeof(DriverRecord);
    int16_t recordType = 0;
    uint16_t fieldCode = 0;
    // Type 0: value names a record type; answer is the driver's (non-zero:
    // accepted).
    uint16_t queryValue = 0;
    int32_t answer = 0;
    // Type 1.
    DriverIdStringList list;
    // Types 2 and 5.
    char* text = nullptr;
    // Type 3.
    DriverGeometry geometry;
    // Types 5 and 6, sent as u16.
    int32_t value = 0;
    // Types 4 and 7 (7 with its placement).
    DriverPageItem pageItem;
};

// Writes the record; types outside 0 to 7 give the header group alone.
void DriverRequestWriter(const DriverRecord& record, OutputStreamI& stream);
// Reads one record group into the record: the reply's header replaces the
// record's, its payload is read for the reply's type, and the rest of the
// group is passed over. Every string read is a new heap copy (delete[]);
// fields the reply does not deliver keep their values. A reply that ends,
// or whose lengths run past its end, ends the reading there.
void DriverReplyReader(DriverRecord& record, InputStreamI& stream);
// Frees the strings a reader stored in the record and nulls them.
void FreeDriverReply(DriverRecord& record);

void WriteIdStringList(const DriverIdStringList& list, OutputStreamI& stream);
void WriteGeometryRecord(const DriverGeometry& geometry, OutputStreamI& stream);

void ReadIdStringList(DriverIdStringList& list, DriverItemReader& reader);
void ReadGeometryRecord(DriverGeometry& geometry, DriverItemReader& reader);

}  // namespace dsq

#endif
