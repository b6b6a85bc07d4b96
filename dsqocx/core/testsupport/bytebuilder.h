// The first part of the DSQ test writer: a little-endian byte builder from
// which tests assemble records by hand, field by field.
#ifndef DSQ_CORE_TESTSUPPORT_BYTEBUILDER_H
#define DSQ_CORE_TESTSUPPORT_BYTEBUILDER_H

#include <cstdint>
#include <string_view>
#include <vector>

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
    // n copies of a byte.
    ByteBuilder& fill(size_t n, uint8_t v);
    ByteBuilder& bytes(const std::vector<uint8_t>& b);

    const std::vector<uint8_t>& data() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace dsq::testsupport

#endif
