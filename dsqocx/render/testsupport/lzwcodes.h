// The test side of LZW coding: a packer that makes code lists into bytes
// (least significant bit first, clear 256, end 257, 9 to 12 bits at the
// widths the decoder reads them) and an LZW encoder that makes bytes into
// such code lists.
#ifndef DSQ_RENDER_TESTSUPPORT_LZWCODES_H
#define DSQ_RENDER_TESTSUPPORT_LZWCODES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsq::testsupport {

constexpr uint16_t kLzwClear = 256;
constexpr uint16_t kLzwEnd = 257;

// Codes of given widths packed from the least significant bit up; the last
// byte is padded with 0 bits.
class LzwBitWriter {
  public:
    void Put(uint32_t code, int32_t width);
    std::vector<uint8_t> Bytes() const;

  private:
    std::vector<uint8_t> bytes_;
    uint64_t pending_ = 0;
    int32_t bits_ = 0;
};

// Packs the codes at the decoder's widths: 9 bits from a clear code on, one
// more once entry 511, 1023 or 2047 is assigned (with early change 510,
// 1022, 2046), where every code but the first after a clear assigns one.
std::vector<uint8_t> PackLzwCodes(const std::vector<uint16_t>& codes, bool earlyChange = false);

// The LZW codes of the bytes: a clear code first and whenever the table is
// full, the end code last.
std::vector<uint16_t> LzwCodesOf(const uint8_t* data, size_t n);

// The bytes LZW-coded.
std::vector<uint8_t> LzwEncode(const uint8_t* data, size_t n, bool earlyChange = false);
inline std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& data, bool earlyChange = false) {
    return LzwEncode(data.data(), data.size(), earlyChange);
}

}  // namespace dsq::testsupport

#endif
