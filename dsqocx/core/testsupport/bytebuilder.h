// The first part of the DSQ test writer: a little-endian byte builder from
// which tests assemble records by hand, field by field.
#ifndef DSQ_CORE_TESTSUPPORT_BYTEBUILDER_H
#define DSQ_CORE_TESTSUPPORT_BYTEBUILDER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dsq {
class ObjectC;
}

namespace dsq::testsupport {

class ByteBuilder {
  public:
    ByteBuilder& u8(uint8_t v);
    ByteBuilder& u16(uint16_t v);
    ByteBuilder& u32(uint32_t v);
    ByteBuilder& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    ByteBuilder& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    // The bytes of a text, without a length or terminator.
    ByteBuilder& text(std::string_view t);
    // A text of a record: its u16 byte count, then the bytes.
    ByteBuilder& counted(std::string_view t);
    // A data reference: the u16 chunk, then, unless the chunk is 0xFFFF
    // (none), the u16 table, the u32 check value and the u32 length.
    ByteBuilder& dataRef(uint16_t chunk, uint16_t table = 0, uint32_t check = 0,
                         uint32_t length = 0);
    // n copies of a byte.
    ByteBuilder& fill(size_t n, uint8_t v);
    ByteBuilder& bytes(const std::vector<uint8_t>& b);

    const std::vector<uint8_t>& data() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
};

// The bytes of an object's document form, as its Write gives them.
std::vector<uint8_t> Written(ObjectC& object);

// Writes the bytes as the file folder/name (a seed of a fuzz corpus); false
// when that fails.
bool SaveSeed(const std::string& folder, const std::string& name,
              const std::vector<uint8_t>& bytes);

}  // namespace dsq::testsupport

#endif
