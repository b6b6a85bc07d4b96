// The little-endian byte builder of the tests.
#include "core/testsupport/bytebuilder.h"

#include <cstdio>

#include "core/streams.h"

namespace dsq::testsupport {

// Appends fields to one growing byte vector, low byte first whatever the machine, and each call
// returns the builder so that a record reads as a chain of its fields. Written and SaveSeed stand
// at the ends of that path, turning an object into bytes and bytes into a file.
ByteBuilder& ByteBuilder::u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

ByteBuilder& ByteBuilder::u16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

ByteBuilder& ByteBuilder::u32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
}

ByteBuilder& ByteBuilder::text(std::string_view t) {
    bytes_.insert(bytes_.end(), t.begin(), t.end());
    return *this;
}

// The count has 16 bits, so a text may have at most 65535 bytes; a longer one would wrap the
// count.
ByteBuilder& ByteBuilder::counted(std::string_view t) {
    return u16(static_cast<uint16_t>(t.size())).text(t);
}

ByteBuilder& ByteBuilder::dataRef(uint16_t chunk, uint16_t table, uint32_t check, uint32_t length) {
    u16(chunk);
    if (chunk != 0xFFFF) u16(table).u32(check).u32(length);
    return *this;
}

ByteBuilder& ByteBuilder::fill(size_t n, uint8_t v) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
}

// b must not be this builder's own data(), as a vector cannot insert a range of itself.
ByteBuilder& ByteBuilder::bytes(const std::vector<uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}

std::vector<uint8_t> Written(ObjectC& object) {
    MemoryOutputStreamC out;
    object.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

bool SaveSeed(const std::string& folder, const std::string& name,
              const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered bytes may be lost there.
    return std::fclose(f) == 0 && ok;
}

}  // namespace dsq::testsupport
