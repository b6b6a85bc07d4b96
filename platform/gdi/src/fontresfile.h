// Font-resource files: a small file of our own that names a TrueType or
// OpenType font file for AddFontResourceA.
//
//   offset  size  field
//   0       8     "QVFONTRS"
//   8       2     version, 1 (little-endian, as every field)
//   10      2     flags: bit 0 the faces are hidden from enumeration
//   12      4     n, the length of the font file's path, 1 .. 4095
//   16      n     the path: absolute, no zero byte
// and nothing after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win::gdi {

struct FontResource {
    std::string fontFile;
    bool hidden = false;
};

inline constexpr char kFontResourceMagic[8] = {'Q', 'V', 'F', 'O', 'N', 'T', 'R', 'S'};
inline constexpr size_t kFontResourceHeader = 16;
inline constexpr size_t kFontResourceMaxPath = 4095;

// The file's bytes; empty when the path does not fit the format.
std::vector<uint8_t> writeFontResource(const FontResource& resource);
// What the bytes name; nothing for bytes that are not such a file.
std::optional<FontResource> readFontResource(const uint8_t* data, size_t size);
// True when the bytes start like a font-resource file (the magic).
bool looksLikeFontResource(const uint8_t* data, size_t size);

}  // namespace win::gdi
