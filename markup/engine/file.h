// The annotation file: a 256-byte header, the object records in painting
// order, then the texts, fonts and bitmaps the records name, then whatever
// the caller's callback writes. Written into and read from handle files at
// their current position, or saved and opened by name.
#ifndef MARKUP_ENGINE_FILE_H
#define MARKUP_ENGINE_FILE_H

#include <markup/mkp.h>
#include <win/dib.h>
#include <win/gdiobj.h>

#include <cstdint>

namespace mkp {

struct Annotation;

inline constexpr uint32_t kFileHeaderSize = 256;
inline constexpr uint32_t kFileMagic = 0xD2A45F9C;
inline constexpr uint32_t kFileVersion = 0x0001005D;  // 1.0.93

// Header fields by offset.
inline constexpr uint32_t kFileOffVersion = 8;
inline constexpr uint32_t kFileOffObjects = 20;
inline constexpr uint32_t kFileOffStrings = 32;
inline constexpr uint32_t kFileOffFonts = 44;
inline constexpr uint32_t kFileOffBitmaps = 56;
inline constexpr uint32_t kFileOffLock = 68;

// A bitmap as a DIB of the file and the clipboard: the 40-byte header, the
// colour table of ((1 << bit count) & 0x7FF) x 4 bytes, then the bits.
struct MKP_dib_header {
    win::BITMAPINFOHEADER header;
    win::RGBQUAD table[256];
};
uint32_t MKP_dib_table_bytes(uint32_t bitCount) noexcept;
// Fills the header and table of a bitmap (1, 4, 8 bits, others as 24) and
// its biSizeImage; false when the bitmap is none.
bool MKP_dib_prepare(win::HDC screen, win::HBITMAP bitmap, MKP_dib_header* info) noexcept;
// Fetches the bits (biSizeImage bytes); false on failure.
bool MKP_dib_fetch(win::HDC screen, win::HBITMAP bitmap, MKP_dib_header* info,
                   uint8_t* bits) noexcept;
// The bytes of table and bits that a header from outside bytes needs, or 0
// when it is not a DIB we read (header size 40, 1 plane, 1, 4, 8, 16, 24 or
// 32 bits, width and height above 0, at most 2^31 - 1 bytes of bits).
uint64_t MKP_dib_body_bytes(const win::BITMAPINFOHEADER& header) noexcept;
// A bitmap compatible with the screen holding a checked packed DIB's pixels,
// or null.
win::HBITMAP MKP_dib_bitmap(win::HDC screen, const uint8_t* packed) noexcept;

// Writes the annotation at the file's position: 0, -15 for a failed write
// or no memory for a bitmap's bits, -31 for a failed seek. With a callback
// the file is left after the sections once it returns, else at S + 256.
MKP_error_code MKP_file_write(Annotation* ann, int32_t file, MKP_file_fn callback,
                              uint32_t user) noexcept;
// Writes a temporary file beside the name, flushes it and renames it over
// the name (keeping an old file's permissions); the temporary file is held
// under an exclusive advisory lock meanwhile: 0, -12 when it cannot be made,
// or the write's error (no temporary file is left, the old file unchanged).
MKP_error_code MKP_file_save(Annotation* ann, const char* name, MKP_file_fn callback,
                             uint32_t user) noexcept;
// Reads an annotation at the file's position: a new handle, or -1, -3,
// -14, -16, -31 with no annotation left behind.
MKP_error_code MKP_file_read(int32_t file, MKP_file_fn callback, uint32_t user) noexcept;
// Opens the file by name denying others write access: the handle, -13, or
// an error of the read.
MKP_error_code MKP_file_open(const char* name, MKP_file_fn callback, uint32_t user) noexcept;

}  // namespace mkp

#endif
