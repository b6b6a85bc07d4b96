// The version record of the software that wrote a document, and the version
// triples it and the document information record carry. The viewer keeps
// and writes back their values without interpreting them.
#ifndef DSQ_CORE_MODEL_VERSIONRECORD_H
#define DSQ_CORE_MODEL_VERSIONRECORD_H

#include <cstdint>

#include "core/bitset.h"

namespace dsq {

class InputStreamI;
class OutputStreamI;

// Three values, stored as one byte each (the low bytes).
class VersionTripleC final {
  public:
    VersionTripleC(uint32_t a = 0, uint32_t b = 0, uint32_t c = 0)
        : first(a), second(b), third(c) {}

    virtual void Read(InputStreamI& stream);
    virtual void Write(OutputStreamI& stream) const;

    bool operator==(const VersionTripleC& other) const {
        return first == other.first && second == other.second && third == other.third;
    }

    uint32_t first;
    uint32_t second;
    uint32_t third;
};

// Stored as u8 major, minor, release and stage code, u16 build number, u8
// value A, u8 value B, u16 value C, the flag block (a bit set) and the two
// triples; the wider fields keep the low bits the stored form carries.
class VersionRecordC final {
  public:
    // Version 7.0.1, stage 3, build 135, values 1, 0, 0, 34 flags clear,
    // triples {2, 0, 0} and {1, 0, 0}.
    VersionRecordC();
    VersionRecordC(const VersionRecordC& other) = default;
    VersionRecordC& operator=(const VersionRecordC& other) = default;

    virtual void Read(InputStreamI& stream);
    virtual void Write(OutputStreamI& stream);

    uint32_t major;
    uint32_t minor;
    uint32_t release;
    uint32_t stageCode;
    uint32_t buildNumber;
    uint32_t valueA;
    uint32_t valueB;
    uint16_t valueC;
    BitSetC flagBlock;
    VersionTripleC firstTriple;
    VersionTripleC secondTriple;
};

}  // namespace dsq

#endif
