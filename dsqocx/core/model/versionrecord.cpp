// Version triples and the version record in their stored forms.
#include "core/model/versionrecord.h"

#include "core/model/object.h"

namespace dsq {

// Three single bytes, so each field holds 0 to 255 after reading.
void VersionTripleC::Read(InputStreamI& stream) {
    first = ReadU8(stream);
    second = ReadU8(stream);
    third = ReadU8(stream);
}

void VersionTripleC::Write(OutputStreamI& stream) const {
    // Only the low byte is kept: a value of 258 is stored as 2.
    WriteU8(stream, static_cast<uint8_t>(first));
    WriteU8(stream, static_cast<uint8_t>(second));
    WriteU8(stream, static_cast<uint8_t>(third));
}

namespace {
// Number of bits the flag block is created with.
constexpr int32_t kVersionFlags = 34;
}  // namespace

VersionRecordC::VersionRecordC()
    : major(7),
      minor(0),
      release(1),
      stageCode(3),
      buildNumber(135),
      valueA(1),
      valueB(0),
      valueC(0),
      flagBlock(kVersionFlags),
      firstTriple(2, 0, 0),
      secondTriple(1, 0, 0) {}

// The order must match Write field by field, as nothing in the record names its fields. Ten bytes
// come before the flag block: four single bytes, a u16, two single bytes and a u16.
void VersionRecordC::Read(InputStreamI& stream) {
    major = ReadU8(stream);
    minor = ReadU8(stream);
    release = ReadU8(stream);
    stageCode = ReadU8(stream);
    // ReadU16 fills a 16-bit variable, so the 32-bit buildNumber needs this step in between;
    // valueC is 16 bits wide and is read directly.
    uint16_t build = 0;
    ReadU16(stream, build);
    buildNumber = build;
    valueA = ReadU8(stream);
    valueB = ReadU8(stream);
    ReadU16(stream, valueC);
    flagBlock.Read(stream);
    firstTriple.Read(stream);
    secondTriple.Read(stream);
}

void VersionRecordC::Write(OutputStreamI& stream) {
    WriteU8(stream, static_cast<uint8_t>(major));
    WriteU8(stream, static_cast<uint8_t>(minor));
    WriteU8(stream, static_cast<uint8_t>(release));
    WriteU8(stream, static_cast<uint8_t>(stageCode));
    // Keeps the low 16 bits: 65541 would be stored as 5.
    WriteU16(stream, static_cast<uint16_t>(buildNumber));
    WriteU8(stream, static_cast<uint8_t>(valueA));
    WriteU8(stream, static_cast<uint8_t>(valueB));
    WriteU16(stream, valueC);
    flagBlock.Write(stream);
    firstTriple.Write(stream);
    secondTriple.Write(stream);
}

}  // namespace dsq
