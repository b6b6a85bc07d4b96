/*
 * Turns a DriverRecord into the byte grammar exchanged with a printer driver, and decodes the
 * driver's reply back into a record. Both directions take the record type and field code first and
 * let the type choose the fields that follow, so a writer and its reader must keep the same fields
 * in the same order. Decoding runs through one DriverItemReader, whose ended flag is shared by all
 * its steps: once it is set, later reads leave their targets as they were. Strings gained by
 * decoding are heap copies, which FreeDriverReply releases once the caller has taken what it
 * needs.
 */
#include "render/print/driverrecord.h"

#include <cstring>

#include "core/model/object.h"
#include "core/streams.h"

namespace dsq {

// --- writing ---------------------------------------------------------------

void WriteU16Item(OutputStreamI& stream, uint16_t value) {
    WriteU16(stream, 2);
    WriteU16(stream, value);
}

void WriteU32Item(OutputStreamI& stream, uint32_t value) {
    WriteU16(stream, 4);
    WriteU32(stream, value);
}

void WritePairItem(OutputStreamI& stream, int32_t first, int32_t second) {
    WriteU16(stream, 8);
    WriteU32(stream, static_cast<uint32_t>(first));
    WriteU32(stream, static_cast<uint32_t>(second));
}

void WriteRectItem(OutputStreamI& stream, const DriverRect& rect) {
    WriteU16(stream, 16);
    WriteU32(stream, static_cast<uint32_t>(rect.left));
    WriteU32(stream, static_cast<uint32_t>(rect.top));
    WriteU32(stream, static_cast<uint32_t>(rect.right));
    WriteU32(stream, static_cast<uint32_t>(rect.bottom));
}

// The cut keeps the length word below both group markers, so a reader can tell a string from a
// marker. Neither a terminator nor padding is written; the next item starts right after the last
// character, even at an odd offset.
void WriteStringItem(OutputStreamI& stream, const char* text) {
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > kDriverStringMost) length = kDriverStringMost;
    WriteU16(stream, static_cast<uint16_t>(length));
    WriteBytes(stream, text, static_cast<uint32_t>(length));
}

static int16_t listCount(int16_t count) {
    return count < 0 ? 0 : (count > kDriverListMost ? kDriverListMost : count);
}

// The clamped count is both written and used as the loop bound, so it equals the number of pairs
// that follow: a count of 20 sends 16 and 16 pairs, a count of -3 sends 0 and none.
void WriteIdStringList(const DriverIdStringList& list, OutputStreamI& stream) {
    const int16_t count = listCount(list.count);
    WriteU16Item(stream, static_cast<uint16_t>(count));
    for (int16_t i = 0; i < count; ++i) {
        WriteU16Item(stream, list.ids[i]);
        WriteStringItem(stream, list.strings[i]);
    }
}

void WriteGeometryRecord(const DriverGeometry& g, OutputStreamI& stream) {
    WritePairItem(stream, g.pointA.x, g.pointA.y);
    WritePairItem(stream, g.pointB.x, g.pointB.y);
    WriteRectItem(stream, g.rectangle);
    for (uint16_t v :
         {g.value1, g.value2, g.value3, g.value4, g.value5, g.value6, g.value7, g.value8})
        WriteU16Item(stream, v);
}

// A record of type 6 with value 5 goes out as eight words: open, 2, 6, 2, field code, 2, 5, close.
// A type without a case sends its header alone inside the group.
void DriverRequestWriter(const DriverRecord& record, OutputStreamI& stream) {
    WriteU16(stream, kDriverGroupOpen);
    WriteU16Item(stream, static_cast<uint16_t>(record.recordType));
    WriteU16Item(stream, record.fieldCode);
    switch (record.recordType) {
        case 0:
            WriteU16Item(stream, record.queryValue);
            WriteU16Item(stream, static_cast<uint16_t>(record.answer));
            break;
        case 1:
            WriteIdStringList(record.list, stream);
            break;
        case 2:
            WriteStringItem(stream, record.text);
            break;
        case 3:
            WriteGeometryRecord(record.geometry, stream);
            break;
        case 5:
            WriteU16Item(stream, static_cast<uint16_t>(record.value));
            WriteStringItem(stream, record.text);
            break;
        case 6:
            WriteU16Item(stream, static_cast<uint16_t>(record.value));
            break;
        case 4:
        case 7:
            WritePageItemRecord(stream, record.pageItem, record.recordType == 7);
            break;
        default:
            break;
    }
    WriteU16(stream, kDriverGroupClose);
}

// --- reading ---------------------------------------------------------------

bool DriverItemReader::bytes(void* destination, uint32_t n) {
    if (ended_) return false;
    if (ReadBytes(stream_, destination, n) != n) ended_ = true;
    return !ended_;
}

void DriverItemReader::skip(uint32_t n) {
    if (!ended_ && stream_.Skip(n) != n) ended_ = true;
}

bool DriverItemReader::Word(uint16_t& word) {
    uint8_t b[2];
    if (!bytes(b, 2)) return false;
    word = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted by
// 24 would not fit a signed int.
static uint32_t le32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void DriverItemReader::U16(uint16_t& value) {
    uint16_t length;
    uint16_t v;
    if (Word(length) && Word(v)) value = v;
}

// The cast through int16_t carries the sign: the word 0xFFFF arrives as -1, not 65535.
void DriverItemReader::I16(int32_t& value) {
    uint16_t v = static_cast<uint16_t>(value);
    uint16_t length;
    if (Word(length) && Word(v)) value = static_cast<int16_t>(v);
}

void DriverItemReader::U32(uint32_t& value) {
    uint16_t length;
    uint8_t b[4];
    if (Word(length) && bytes(b, 4)) value = le32(b);
}

void DriverItemReader::Pair(int32_t& first, int32_t& second) {
    uint16_t length;
    uint8_t b[8];
    if (!Word(length) || !bytes(b, 8)) return;
    first = static_cast<int32_t>(le32(b));
    second = static_cast<int32_t>(le32(b + 4));
}

void DriverItemReader::Rect(DriverRect& rect) {
    uint16_t length;
    uint8_t b[16];
    if (!Word(length) || !bytes(b, 16)) return;
    rect.left = static_cast<int32_t>(le32(b));
    rect.top = static_cast<int32_t>(le32(b + 4));
    rect.right = static_cast<int32_t>(le32(b + 8));
    rect.bottom = static_cast<int32_t>(le32(b + 12));
}

// The pointer already in out is overwritten, not deleted, so it must be null or owned elsewhere.
// The new copy is the caller's to release with delete[].
void DriverItemReader::String(char*& out) {
    uint16_t length;
    if (!Word(length)) return;
    // A length no writer gives (a marker or what would read as a backward
    // move) ends the reading; the string comes out empty.
    uint32_t n = length;
    if (n > 0x7FFF) {
        ended_ = true;
        n = 0;
    }
    char* copy = new char[n + 1];
    uint32_t got = 0;
    if (!ended_) {
        got = ReadBytes(stream_, copy, n);
        if (got != n) ended_ = true;
    }
    // Terminates after the bytes that came, not the length announced: length 5 with three bytes
    // left gives a three-character string and ends the reading.
    copy[got] = '\0';
    out = copy;
}

// Depth starts at 1 because the caller has already consumed the opening marker. With 2, 7, open,
// 2, 9, close, close left, depth goes 1, 2, 1, 0, and 7 and 9 are skipped as item contents. A word
// from 0x8000 to 0xFFFD sets ended_, so the next Word fails and the loop stops.
void DriverItemReader::SkipRest() {
    int depth = 1;
    uint16_t w;
    while (depth > 0 && Word(w)) {
        if (w == kDriverGroupOpen)
            ++depth;
        else if (w == kDriverGroupClose)
            --depth;
        else if (w >= 0x8000)
            ended_ = true;
        else
            skip(w);
    }
}

// The record's own count stands in when none arrives. If the bytes end among the entries,
// list.count stays as announced and the entries not reached keep what they held.
void ReadIdStringList(DriverIdStringList& list, DriverItemReader& reader) {
    int32_t count = list.count;
    reader.I16(count);
    // Entries past the 16th are left to the skip rule.
    list.count = listCount(static_cast<int16_t>(count));
    for (int16_t i = 0; i < list.count && !reader.Ended(); ++i) {
        reader.U16(list.ids[i]);
        reader.String(list.strings[i]);
    }
}

void ReadGeometryRecord(DriverGeometry& g, DriverItemReader& reader) {
    reader.Pair(g.pointA.x, g.pointA.y);
    reader.Pair(g.pointB.x, g.pointB.y);
    reader.Rect(g.rectangle);
    for (uint16_t* v :
         {&g.value1, &g.value2, &g.value3, &g.value4, &g.value5, &g.value6, &g.value7, &g.value8})
        reader.U16(*v);
}

// The type in the reply replaces the record's and picks the layout, so the answer may differ in
// kind from the request. An all-zero reply therefore decodes as type 0 with an answer of 0.
void DriverReplyReader(DriverRecord& record, InputStreamI& stream) {
    DriverItemReader reader(stream);
    uint16_t open;
    reader.Word(open);
    uint16_t type = static_cast<uint16_t>(record.recordType);
    reader.U16(type);
    record.recordType = static_cast<int16_t>(type);
    reader.U16(record.fieldCode);
    switch (record.recordType) {
        case 0:
            reader.U16(record.queryValue);
            reader.I16(record.answer);
            break;
        case 1:
            ReadIdStringList(record.list, reader);
            break;
        case 2:
            reader.String(record.text);
            break;
        case 3:
            ReadGeometryRecord(record.geometry, reader);
            break;
        case 5:
            reader.I16(record.value);
            reader.String(record.text);
            break;
        case 6:
            reader.I16(record.value);
            break;
        case 4:
        case 7:
            ReadPageItemRecord(reader, record.pageItem, record.recordType == 7);
            break;
        default:
            break;
    }
    // Passes over extra fields after the known ones, and the whole body of a type without a case.
    reader.SkipRest();
}

// Walks the whole string array rather than list.count entries, relying on unused ones being null.
// Call it just on records whose strings came from the reader.
void FreeDriverReply(DriverRecord& record) {
    delete[] record.text;
    record.text = nullptr;
    for (char*& s : record.list.strings) {
        delete[] s;
        s = nullptr;
    }
    FreePageItemReply(record.pageItem);
}

}  // namespace dsq
