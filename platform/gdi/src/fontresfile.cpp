// Reading and writing font-resource files.
#include "fontresfile.h"

#include <cstring>

namespace win::gdi {

namespace {

// Goes from the last byte to the first, so the bytes 0x34 0x12 give 0x1234. The result holds at
// most four bytes.
uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void putLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Used by both writer and reader, so a path that can be written is also accepted when read back.
// The zero test matters because a std::string may contain one.
bool validPath(const std::string& path) {
    return !path.empty() && path.size() <= kFontResourceMaxPath && path[0] == '/' &&
           path.find('\0') == std::string::npos;
}

}  // namespace

std::vector<uint8_t> writeFontResource(const FontResource& resource) {
    std::vector<uint8_t> out;
    if (!validPath(resource.fontFile)) return out;
    out.reserve(kFontResourceHeader + resource.fontFile.size());
    for (char c : kFontResourceMagic) out.push_back(uint8_t(c));
    putLe(out, 1, 2);
    putLe(out, resource.hidden ? 1 : 0, 2);
    putLe(out, uint32_t(resource.fontFile.size()), 4);
    for (char c : resource.fontFile) out.push_back(uint8_t(c));
    return out;
}

bool looksLikeFontResource(const uint8_t* data, size_t size) {
    return data != nullptr && size >= sizeof kFontResourceMagic &&
           std::memcmp(data, kFontResourceMagic, sizeof kFontResourceMagic) == 0;
}

std::optional<FontResource> readFontResource(const uint8_t* data, size_t size) {
    // The header size is checked before the fields at offsets 8 to 15 are read.
    if (!looksLikeFontResource(data, size) || size < kFontResourceHeader) return std::nullopt;
    const uint32_t version = le(data + 8, 2), flags = le(data + 10, 2), n = le(data + 12, 4);
    // Unknown flag bits are refused, and the size must match exactly: a path of 5 bytes needs a
    // file of 21. Bounding n first keeps that sum small.
    if (version != 1 || (flags & ~1u) != 0 || n == 0 || n > kFontResourceMaxPath ||
        size != kFontResourceHeader + n)
        return std::nullopt;
    FontResource r;
    r.fontFile.assign(reinterpret_cast<const char*>(data + kFontResourceHeader), n);
    r.hidden = (flags & 1) != 0;
    // The length is already checked, so this catches relative paths and embedded zero bytes.
    if (!validPath(r.fontFile)) return std::nullopt;
    return r;
}

}  // namespace win::gdi
