// The records that cross the private escape to the format's own printer
// driver, and their byte grammar: little-endian u16 words, where 0xFFFF
// opens a group, 0xFFFE closes the innermost one and any other word n is an
// item of n bytes. A record is one group: (2, record type), (2, field code)
// and the payload items of its type.
#ifndef DSQ_RENDER_PRINT_DRIVERRECORD_H
#define DSQ_RENDER_PRINT_DRIVERRECORD_H

#include <cstdint>

namespace dsq {

class InputStreamI;
class OutputStreamI;

inline constexpr uint16_t kDriverGroupOpen = 0xFFFF;
inline constexpr uint16_t kDriverGroupClose = 0xFFFE;
// Longest string the grammar carries; longer ones are written cut to it.
inline constexpr uint32_t kDriverStringMost = 0x7FFE;
inline constexpr int16_t kDriverListMost = 16;

struct DriverPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct DriverRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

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

// Reads items of the grammar, remembering when the bytes run out (or a
// length could only move backwards) so that every later read delivers
// nothing.
class DriverItemReader {
  public:
    explicit DriverItemReader(InputStreamI& stream) : stream_(stream) {}
    bool Ended() const { return ended_; }
    // The next word; false at the end.
    bool Word(uint16_t& word);
    // A value item of width 2, 4, 8 or 16 bytes into the given u16/u32
    // fields; a u16 item into an i32 field is sign-extended.
    void U16(uint16_t& value);
    void I16(int32_t& value);
    void U32(uint32_t& value);
    void Pair(int32_t& first, int32_t& second);
    void Rect(DriverRect& rect);
    // A string item as a new heap copy; out is left alone when not even its
    // length came.
    void String(char*& out);
    // Consumes the rest of the current group, nested groups included.
    void SkipRest();

  private:
    bool bytes(void* destination, uint32_t n);
    void skip(uint32_t n);
    InputStreamI& stream_;
    bool ended_ = false;
};

void ReadIdStringList(DriverIdStringList& list, DriverItemReader& reader);
void ReadGeometryRecord(DriverGeometry& geometry, DriverItemReader& reader);

// Item writers of the grammar.
void WriteU16Item(OutputStreamI& stream, uint16_t value);
void WriteU32Item(OutputStreamI& stream, uint32_t value);
void WritePairItem(OutputStreamI& stream, int32_t first, int32_t second);
void WriteRectItem(OutputStreamI& stream, const DriverRect& rect);
// A null string goes out as the empty one.
void WriteStringItem(OutputStreamI& stream, const char* text);

}  // namespace dsq

#endif
