// Byte layout of the layered page container: header, slots, table entries,
// page and document records, and the checks of a page read from outside.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "bytes.h"
#include "pixels.h"
#include "zwf.h"

namespace zf::zwf {

namespace {

// The low half sits in the first four bytes. The high half is widened before its shift, because
// shifting a 32-bit value by 32 is undefined.
inline uint64_t le64(const uint8_t* p) {
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}
inline void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

constexpr uint8_t kMagic[8] = {0x89, 'Z', 'W', 'F', '\r', '\n', 0x1A, '\n'};

// TIFF compressions an inner stream may use: none, G3, G4, LZW, Deflate,
// PackBits.
bool tiffCompressionAllowed(uint16_t c) {
    return c == 1 || c == 3 || c == 4 || c == 5 || c == 8 || c == 32773;
}

// The offset is compared with the file length first, so the subtraction cannot wrap. The sum
// offset + length is never formed, since it could overflow on 64-bit values read from a file. In a
// file of 1000 bytes, an offset of 900 past the header takes a length of 100 but not 101.
// fileLength must not be negative.
bool extentInside(uint64_t offset, uint64_t length, int64_t fileLength) {
    return offset >= static_cast<uint64_t>(kHeaderBytes) &&
           offset <= static_cast<uint64_t>(fileLength) &&
           length <= static_cast<uint64_t>(fileLength) - offset;
}

}  // namespace

// Passing an earlier result as crc continues that checksum over more bytes, and n of 0 returns crc
// unchanged. zlib counts in uInt, which can be narrower than size_t, so a long buffer goes in as
// several parts.
uint32_t crc32Of(const void* bytes, size_t n, uint32_t crc) {
    const auto* p = static_cast<const Bytef*>(bytes);
    while (n > 0) {
        const uInt part = static_cast<uInt>(std::min<size_t>(n, UINT_MAX / 2));
        crc = static_cast<uint32_t>(crc32(crc, p, part));
        p += part;
        n -= part;
    }
    return crc;
}

void encodeSlot(const Slot& s, uint8_t* out) {
    // No field covers bytes 36 to 39, yet the checksum does, so they need a fixed value.
    std::memset(out, 0, kSlotBytes);
    put64(out, s.generation);
    put64(out + 8, s.table);
    put32(out + 16, s.capacity);
    put32(out + 20, s.count);
    put64(out + 24, s.doc);
    put32(out + 32, s.docLength);
    put32(out + 40, s.tableCrc);
    // This must stay the last write, as it covers the 44 bytes before it. A field added or changed
    // after it would make decodeSlot reject the slot.
    put32(out + 44, crc32Of(out, 44));
}

// The checksum is tested before any field is read, so a damaged slot leaves s untouched. A slot
// with generation 0 is refused too, but by then s has been overwritten, so use s only after a true
// result.
bool decodeSlot(const uint8_t* in, Slot& s) {
    if (le32(in + 44) != crc32Of(in, 44)) return false;
    s.generation = le64(in);
    s.table = le64(in + 8);
    s.capacity = le32(in + 16);
    s.count = le32(in + 20);
    s.doc = le64(in + 24);
    s.docLength = le32(in + 32);
    s.tableCrc = le32(in + 40);
    return s.generation != 0;
}

// Fills only the slot at kSlotOffset[0] and leaves the rest of the header zero.
void encodeHeader(const Slot& slot, uint8_t* out) {
    std::memset(out, 0, kHeaderBytes);
    std::memcpy(out, kMagic, sizeof kMagic);
    put16(out + 8, kMajor);
    put16(out + 10, kMinor);
    put32(out + 12, static_cast<uint32_t>(kHeaderBytes));
    // Covers bytes 0 to 27 only. The slot carries its own checksum, so it can be rewritten without
    // touching this one.
    put32(out + 28, crc32Of(out, 28));
    encodeSlot(slot, out + kSlotOffset[0]);
}

void encodeEntry(const TableEntry& e, uint8_t* out) {
    std::memset(out, 0, kTableEntryBytes);
    put64(out, e.offset);
    put32(out + 8, e.length);
}

TableEntry decodeEntry(const uint8_t* in) {
    return TableEntry{le64(in), le32(in + 8)};
}

// A result of 0 means the type stores no palette. Each entry takes 3 bytes, so the palettes are 48
// or 768 bytes long. encodePage sizes its buffer from this, and decodeImage demands the same
// count.
uint32_t paletteEntriesOf(int32_t type) {
    return type == ZF_TYPE_PALETTE4 ? 16 : type == ZF_TYPE_PALETTE8 ? 256 : 0;
}

// Lays out the page header, the image records, the annotation records and then the palettes, in
// one buffer sized beforehand. Palette offsets count from the start of the payload. With a
// 16-colour image followed by a 256-colour one, the palettes start at records and records + 48,
// and the buffer ends at records + 816.
std::vector<uint8_t> encodePage(const Page& page) {
    size_t paletteBytes = 0;
    for (const StoredImage& im : page.images) paletteBytes += 3 * paletteEntriesOf(im.rec.type);
    const size_t records = kPageHeaderBytes + kImageRecordBytes * page.images.size() +
                           kAnnotRecordBytes * page.annotations.size();
    // The full size is allocated once, so the pointers h and p stay valid throughout. The zero
    // fill also sets the gaps between fields, such as bytes 6 and 7 of the page header.
    std::vector<uint8_t> out(records + paletteBytes, 0);
    uint8_t* h = out.data();
    // The three record sizes are stored so that decodePage can step by them instead of by its own
    // constants.
    put16(h, kPageHeaderBytes);
    put16(h + 2, kImageRecordBytes);
    put16(h + 4, kAnnotRecordBytes);
    put32(h + 8, static_cast<uint32_t>(page.images.size()));
    put32(h + 12, static_cast<uint32_t>(page.annotations.size()));
    put32(h + 16, page.flags);
    size_t palette = records;
    uint8_t* p = h + kPageHeaderBytes;
    for (const StoredImage& im : page.images) {
        const ImageRecord& r = im.rec;
        put32(p, static_cast<uint32_t>(r.role));
        put32(p + 4, static_cast<uint32_t>(r.type));
        put32(p + 8, static_cast<uint32_t>(r.x));
        put32(p + 12, static_cast<uint32_t>(r.y));
        put32(p + 16, static_cast<uint32_t>(r.xDpi));
        put32(p + 20, static_cast<uint32_t>(r.yDpi));
        put32(p + 24, static_cast<uint32_t>(r.width));
        put32(p + 28, static_cast<uint32_t>(r.height));
        put32(p + 32, static_cast<uint32_t>(r.maskImage));
        put32(p + 36, static_cast<uint32_t>(r.baseImage));
        put32(p + 40, static_cast<uint32_t>(r.rowsPerStrip));
        put16(p + 44, im.codec);
        put16(p + 46, im.tiffCompression);
        put32(p + 48, static_cast<uint32_t>(r.option));
        put32(p + 52, static_cast<uint32_t>(r.quality));
        put64(p + 56, im.dataOffset);
        put64(p + 64, im.dataLength);
        put32(p + 72, im.dataCrc);
        const uint32_t entries = paletteEntriesOf(r.type);
        put32(p + 76, entries);
        put32(p + 80, entries ? static_cast<uint32_t>(palette) : 0);
        // The row size follows from type and width. It is stored as a cross-check, which
        // decodeImage compares with its own result.
        put32(p + 84, static_cast<uint32_t>(packedRowBytes(r.type, r.width)));
        if (entries) {
            std::memcpy(h + palette, r.palette, 3 * entries);
            palette += 3 * entries;
        }
        p += kImageRecordBytes;
    }
    // p already points just past the last image record, which is where decodePage expects the
    // annotations.
    for (const StoredAnnotation& a : page.annotations) {
        put32(p, static_cast<uint32_t>(a.wordA));
        put32(p + 4, static_cast<uint32_t>(a.x));
        put32(p + 8, static_cast<uint32_t>(a.y));
        put32(p + 12, static_cast<uint32_t>(a.width));
        put32(p + 16, static_cast<uint32_t>(a.height));
        put64(p + 24, a.dataOffset);
        put32(p + 32, a.dataLength);
        put32(p + 36, a.dataCrc);
        p += kAnnotRecordBytes;
    }
    return out;
}

namespace {

// Reads the fields first and then checks them, returning the first error found. The caller must
// have made sure that a whole record is readable at p. recordsEnd is the lowest offset at which a
// palette may start.
int32_t decodeImage(const uint8_t* p, const uint8_t* payload, size_t n, size_t recordsEnd,
                    const Limits& limits, int64_t fileLength, StoredImage& im) {
    ImageRecord& r = im.rec;
    r.role = le32s(p);
    r.type = le32s(p + 4);
    r.x = le32s(p + 8);
    r.y = le32s(p + 12);
    // These are read unsigned so that a stored negative value turns into a huge one and fails the
    // upper bounds below. A stored -1, for example, reads as 4294967295. They become signed only
    // after those checks.
    const uint32_t xDpi = le32(p + 16), yDpi = le32(p + 20);
    const uint32_t width = le32(p + 24), height = le32(p + 28);
    r.maskImage = le32s(p + 32);
    r.baseImage = le32s(p + 36);
    r.rowsPerStrip = le32s(p + 40);
    im.codec = le16(p + 44);
    im.tiffCompression = le16(p + 46);
    r.option = le32s(p + 48);
    r.quality = le32s(p + 52);
    im.dataOffset = le64(p + 56);
    im.dataLength = le64(p + 64);
    im.dataCrc = le32(p + 72);
    const uint32_t entries = le32(p + 76);
    const uint32_t paletteOffset = le32(p + 80);
    const uint32_t rowBytes = le32(p + 84);

    if (r.role < ZF_ROLE_FIRST || r.role > ZF_ROLE_MASK) return ZF_E_CORRUPT;
    if (bitsOfType(r.type) == 0) return ZF_E_CORRUPT;
    if (xDpi < 1 || yDpi < 1 || xDpi > 65535 || yDpi > 65535) return ZF_E_CORRUPT;
    if (width > INT32_MAX || height > INT32_MAX) return ZF_E_CORRUPT;
    if (int32_t e = checkImageSize(limits, width, height, r.type)) return e;
    r.xDpi = static_cast<int32_t>(xDpi);
    r.yDpi = static_cast<int32_t>(yDpi);
    r.width = static_cast<int32_t>(width);
    r.height = static_cast<int32_t>(height);
    const int64_t packed = packedRowBytes(r.type, r.width);
    // Compared in 64 bits, so a row too long for the 32-bit field cannot match by truncation.
    if (rowBytes != packed) return ZF_E_CORRUPT;
    switch (im.codec) {
        case kRaw:
            // Raw data must fill the rows exactly: 12 bytes per row and 4 rows need 48 bytes, no
            // more and no fewer. The cast widens the product before it is formed.
            if (im.dataLength != static_cast<uint64_t>(packed) * height) return ZF_E_CORRUPT;
            break;
        case kTiff:
            if (!tiffCompressionAllowed(im.tiffCompression) || im.dataLength == 0) {
                return ZF_E_CORRUPT;
            }
            // G3 and G4 are fax codings for two-level pixels only.
            if ((im.tiffCompression == 3 || im.tiffCompression == 4) && r.type != ZF_TYPE_BILEVEL) {
                return ZF_E_CORRUPT;
            }
            break;
        case kJpeg:
            if ((r.type != ZF_TYPE_GREY8 && r.type != ZF_TYPE_RGB) || im.dataLength == 0) {
                return ZF_E_CORRUPT;
            }
            break;
        default:
            return ZF_E_CORRUPT;
    }
    // Only raw data can still have length 0 here, as the other codecs refused it above. The offset
    // is then ignored.
    if (im.dataLength > 0 && !extentInside(im.dataOffset, im.dataLength, fileLength)) {
        return ZF_E_CORRUPT;
    }
    // After this test entries is 0, 16 or 256, so 3 * entries is at most 768 and cannot overflow
    // below.
    if (entries != paletteEntriesOf(r.type)) return ZF_E_CORRUPT;
    std::memset(r.palette, 0, sizeof r.palette);
    if (entries) {
        // The palette must start after all records and end within the payload. Testing the offset
        // against n first keeps n - paletteOffset from wrapping. With n 1000, a 48-byte palette
        // fits at offset 952 but not at 953.
        if (paletteOffset < recordsEnd || paletteOffset > n || 3 * entries > n - paletteOffset) {
            return ZF_E_CORRUPT;
        }
        std::memcpy(r.palette, payload + paletteOffset, 3 * entries);
    }
    return ZF_OK;
}

// Masks: a role-2 bilevel image after its base, of the base's size, linked
// both ways, never masked itself.
int32_t checkLinks(const std::vector<StoredImage>& images) {
    const int32_t count = static_cast<int32_t>(images.size());
    for (int32_t i = 0; i < count; ++i) {
        const ImageRecord& r = images[static_cast<size_t>(i)].rec;
        // Links count images from 1, and 0 means no link, hence the - 1 wherever a link becomes an
        // index.
        const int32_t number = i + 1;
        if ((i == 0) != (r.role == ZF_ROLE_FIRST)) return ZF_E_CORRUPT;
        if (r.role == ZF_ROLE_MASK) {
            if (r.type != ZF_TYPE_BILEVEL || r.maskImage != 0) return ZF_E_CORRUPT;
            if (r.baseImage < 1 || r.baseImage >= number) return ZF_E_CORRUPT;
            const ImageRecord& b = images[static_cast<size_t>(r.baseImage - 1)].rec;
            // The base must name this very mask, so two masks cannot share a base. If image 1
            // names image 2 as its mask, an image 3 that claims base 1 fails here.
            if (b.role == ZF_ROLE_MASK || b.maskImage != number) return ZF_E_CORRUPT;
            if (b.width != r.width || b.height != r.height) return ZF_E_CORRUPT;
        } else {
            if (r.baseImage != 0) return ZF_E_CORRUPT;
            if (r.maskImage != 0) {
                if (r.maskImage <= number || r.maskImage > count) return ZF_E_CORRUPT;
                const ImageRecord& m = images[static_cast<size_t>(r.maskImage - 1)].rec;
                // The mask's type and size are not tested here, because the loop tests them when
                // it reaches the mask itself.
                if (m.role != ZF_ROLE_MASK || m.baseImage != number) return ZF_E_CORRUPT;
            }
        }
    }
    return ZF_OK;
}

}  // namespace

int32_t decodePage(const uint8_t* payload, size_t n, const Limits& limits, int64_t fileLength,
                   Page& page) {
    // Clears results of an earlier call. After an error the page may be partly filled and should
    // not be used.
    page = Page{};
    if (n < kPageHeaderBytes) return ZF_E_CORRUPT;
    // Record sizes come from the payload and may exceed the known ones. The loops below step by
    // the stored size, so extra bytes at the end of a record are skipped.
    const size_t headerBytes = le16(payload);
    const size_t imageBytes = le16(payload + 2);
    const size_t annotBytes = le16(payload + 4);
    const uint32_t images = le32(payload + 8);
    const uint32_t annotations = le32(payload + 12);
    page.flags = le32(payload + 16);
    if (headerBytes < kPageHeaderBytes || imageBytes < kImageRecordBytes ||
        annotBytes < kAnnotRecordBytes) {
        return ZF_E_CORRUPT;
    }
    if (images < 1) return ZF_E_CORRUPT;
    // The counts are checked before the resize calls, so a payload cannot ask for more elements
    // than the limits allow.
    if (images > static_cast<uint32_t>(limits.maxImagesPerPage) ||
        annotations > static_cast<uint32_t>(limits.maxAnnotations)) {
        return ZF_E_LIMIT;
    }
    // Computed in 64 bits, where a 16-bit size times a 32-bit count cannot overflow. Once this end
    // lies within n, every record read below does too.
    const uint64_t recordsEnd =
        headerBytes + uint64_t{imageBytes} * images + uint64_t{annotBytes} * annotations;
    if (recordsEnd > n) return ZF_E_CORRUPT;
    page.images.resize(images);
    const uint8_t* p = payload + headerBytes;
    for (StoredImage& im : page.images) {
        if (int32_t e = decodeImage(p, payload, n, static_cast<size_t>(recordsEnd), limits,
                                    fileLength, im)) {
            return e;
        }
        p += imageBytes;
    }
    // Base images refer forward to their masks, so links can be checked only when all the records
    // are decoded.
    if (int32_t e = checkLinks(page.images)) return e;
    page.annotations.resize(annotations);
    for (StoredAnnotation& a : page.annotations) {
        a.wordA = le32s(p);
        a.x = le32s(p + 4);
        a.y = le32s(p + 8);
        a.width = le32s(p + 12);
        a.height = le32s(p + 16);
        a.dataOffset = le64(p + 24);
        a.dataLength = le32(p + 32);
        a.dataCrc = le32(p + 36);
        if (a.dataLength > static_cast<uint32_t>(limits.maxAnnotationBytes)) return ZF_E_LIMIT;
        if (a.dataLength > 0 && !extentInside(a.dataOffset, a.dataLength, fileLength)) {
            return ZF_E_CORRUPT;
        }
        p += annotBytes;
    }
    return ZF_OK;
}

// The author follows two 32-bit fields without a terminator, so its length comes from the second
// field. An author of three bytes gives 11 bytes, and an empty one gives 8.
std::vector<uint8_t> encodeDocInfo(uint32_t referencePage, const std::string& author) {
    std::vector<uint8_t> out(8 + author.size());
    put32(out.data(), referencePage);
    put32(out.data() + 4, static_cast<uint32_t>(author.size()));
    std::memcpy(out.data() + 8, author.data(), author.size());
    return out;
}

}  // namespace zf::zwf
