// The layered page container: a 128-byte header with two commit slots, and
// chunks (page table, document information, pages) and payload extents
// anywhere after it. A change is written to the end of the stream and made
// live by writing the inactive slot with the next generation, so a torn
// write leaves the previous state readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"

namespace zf::zwf {

constexpr int64_t kHeaderBytes = 128;
constexpr int64_t kSlotBytes = 48;
constexpr int64_t kSlotOffset[2] = {32, 80};
constexpr int64_t kChunkHeaderBytes = 16;
constexpr int64_t kTableEntryBytes = 16;
constexpr uint32_t kFirstCapacity = 16;
constexpr uint16_t kMajor = 1;
constexpr uint16_t kMinor = 0;

constexpr size_t kPageHeaderBytes = 32;
constexpr size_t kImageRecordBytes = 96;
constexpr size_t kAnnotRecordBytes = 48;

// Feature bits this version knows (none yet).
constexpr uint32_t kKnownIncompatible = 0;
constexpr uint32_t kKnownReadOnly = 0;

// Page flags.
constexpr uint32_t kPageSwap = 1;

enum Codec : uint16_t { kRaw = 1, kTiff = 2, kJpeg = 3 };

constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t kTableTag = fourcc('P', 'T', 'B', 'L');
constexpr uint32_t kDocTag = fourcc('D', 'O', 'C', 'I');
constexpr uint32_t kPageTag = fourcc('P', 'A', 'G', 'E');

uint32_t crc32Of(const void* bytes, size_t n, uint32_t crc = 0);

// A commit slot.
struct Slot {
    uint64_t generation = 0;  // 0: empty
    uint64_t table = 0;       // PTBL chunk offset, 0 without a table
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint64_t doc = 0;  // DOCI chunk offset, 0 none
    uint32_t docLength = 0;
    uint32_t tableCrc = 0;  // of the first `count` entries
};
void encodeSlot(const Slot& slot, uint8_t* out);
// False when the slot's CRC fails or it is empty.
bool decodeSlot(const uint8_t* in, Slot& slot);

// The 128-byte header of a new file with `slot` in slot A.
void encodeHeader(const Slot& slot, uint8_t* out);

struct TableEntry {
    uint64_t offset = 0;
    uint32_t length = 0;  // PAGE payload bytes
};
void encodeEntry(const TableEntry& e, uint8_t* out);
TableEntry decodeEntry(const uint8_t* in);

// An image of a page as stored.
struct StoredImage {
    ImageRecord rec;  // role, type, geometry, mask links, option, quality, palette
    uint16_t codec = kRaw;
    uint16_t tiffCompression = 0;
    uint64_t dataOffset = 0;
    uint64_t dataLength = 0;
    uint32_t dataCrc = 0;
};

struct StoredAnnotation {
    int32_t wordA = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint64_t dataOffset = 0;
    uint32_t dataLength = 0;
    uint32_t dataCrc = 0;
};

struct Page {
    uint32_t flags = 0;
    std::vector<StoredImage> images;
    std::vector<StoredAnnotation> annotations;
};

// Palette entries stored for a type: 16, 256 or 0.
uint32_t paletteEntriesOf(int32_t type);

// The PAGE payload of a page.
std::vector<uint8_t> encodePage(const Page& page);
// Parses and checks a PAGE payload against the limits and a stream of
// `fileLength` bytes: ZF_E_CORRUPT for any inconsistency, ZF_E_LIMIT beyond
// the limits.
int32_t decodePage(const uint8_t* payload, size_t n, const Limits& limits, int64_t fileLength,
                   Page& page);

// The DOCI payload.
std::vector<uint8_t> encodeDocInfo(uint32_t referencePage, const std::string& author);

}  // namespace zf::zwf

namespace zf::zwf {

// The payload of an image written with `option`: codec, TIFF compression
// and the option written back (RAW 1, G4 2, Deflate 32, JPEG 64).
// Bilevel images and masks: G4, RAW for option 1. Others: RAW for options 0
// and 1, JPEG for option 64 on 8-bit grey and RGB, Deflate otherwise.
void planPayload(int32_t option, StoredImage& image);

// A writer of the image's payload at the end of the stream; its finish
// sets the image's extent and CRC.
int32_t openPayloadWriter(DocContext& ctx, StoredImage& image, int32_t quality,
                          std::unique_ptr<RowWriter>& writer);

// A reader of a stored image, top row first; its finish checks the CRC of
// the extent (ZF_E_CORRUPT). ZF_E_CORRUPT when an inner TIFF or JPEG header
// does not match the record.
int32_t openPayloadReader(DocContext& ctx, const StoredImage& image,
                          std::unique_ptr<RowReader>& reader);

// CRC of n bytes of the stream at offset.
int32_t crcOfExtent(Stream& stream, uint64_t offset, uint64_t n, uint32_t& crc);

}  // namespace zf::zwf
