// Reading and writing the page record.
#include "core/pagerecord.h"

#include "core/model/object.h"
#include "core/objects/objectframe.h"

namespace dsq {

namespace {

// Five u32 values and one u16 make 22. The 16 bytes of rect are read as well but not counted in
// the stored length.
constexpr uint16_t kBaseLength = 22;
// The base 22 plus 8 for value3 and value4.
constexpr uint16_t kWrittenLength = 30;

// Skips one element of the trailing list: u16, u32, a data reference, u16
// m and m bytes.
void skipListElement(InputStreamI& stream) {
    uint16_t word = 0;
    uint32_t value = 0;
    ReadU16(stream, word);
    ReadU32(stream, value);
    DataRefC reference;
    // Read just to move the stream past the reference; the object is then dropped.
    reference.Read(stream);
    uint16_t m = 0;
    ReadU16(stream, m);
    stream.Skip(m);
}

}  // namespace

void PageRecordC::Read(InputStreamI& stream) {
    uint16_t length = 0;
    ReadU16(stream, length);
    // Guards the unsigned subtraction below, which would wrap for a smaller length.
    if (length < kBaseLength) ThrowInvalidFile();
    ReadU32(stream, deviceUnitX);
    ReadU32(stream, deviceUnitY);
    ReadU32(stream, margin1);
    ReadU32(stream, margin2);
    for (uint32_t& v : rect) ReadU32(stream, v);
    ReadU32(stream, value11);
    uint16_t v12 = static_cast<uint16_t>(value12);
    ReadU16(stream, v12);
    value12 = v12;
    // Length 30 leaves 8, all used by the two values. Length 34 leaves 4 more to skip. Length 26
    // leaves 4, too few, so the device units are copied and the 4 are skipped.
    uint32_t extension = length - kBaseLength;
    if (extension >= 8) {
        ReadU32(stream, value3);
        ReadU32(stream, value4);
        extension -= 8;
    } else {
        value3 = deviceUnitX;
        value4 = deviceUnitY;
    }
    if (extension != 0) stream.Skip(extension);
    uint16_t count = 0;
    ReadU16(stream, count);
    for (uint16_t i = 0; i < count; ++i) skipListElement(stream);
}

void PageRecordC::Write(OutputStreamI& stream) {
    WriteU16(stream, kWrittenLength);
    WriteU32(stream, deviceUnitX);
    WriteU32(stream, deviceUnitY);
    WriteU32(stream, margin1);
    WriteU32(stream, margin2);
    for (uint32_t v : rect) WriteU32(stream, v);
    WriteU32(stream, value11);
    WriteU16(stream, static_cast<uint16_t>(value12));
    WriteU32(stream, value3);
    WriteU32(stream, value4);
    // Read keeps no list elements, so a record read and written again ends with an empty list.
    WriteU16(stream, 0);
}

}  // namespace dsq
