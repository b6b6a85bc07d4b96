// Writes the seed corpus of the information-record fuzz target into a
// folder: records written by the core's own class and, for the forms it
// never writes (data references, other header lengths, unscrambled
// fields), by hand.
#include <cstdio>
#include <string>
#include <vector>

#include "core/model/docinfo.h"
#include "core/testsupport/bytebuilder.h"

using namespace dsq;
using namespace dsq::testsupport;

namespace {

// The fields in front of the header, as a new record writes them.
ByteBuilder front() {
    // Cuts the start out of a record written by the class, so the handmade records below follow
    // the class in these fields. The three parts make 12 + 23 + 7 = 42 bytes; if one of them
    // changes its size, the cut has to move too.
    DocumentInfoC info;
    const std::vector<uint8_t> all = Written(info);
    // Triples (12), version record (23) and flag block (7).
    return ByteBuilder().bytes(std::vector<uint8_t>(all.begin(), all.begin() + 42));
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when a seed could not be saved and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    // Left as constructed, to give the seed of a new record.
    DocumentInfoC fresh;

    // Gives values to the parts a new record leaves at their defaults, so that the reader meets
    // texts, descriptors and data in one record.
    DocumentInfoC full;
    full.wideText = true;
    full.headerValue = 0x2468;
    full.versions[1] = {3, 1, 4};
    full.versionRecord.flagBlock.Bytes()[2] = 0x81;
    // The position in this list is the field number passed to SetField, so the order matters and
    // the loop below must run over exactly these 13 entries. The second one is empty on purpose,
    // to have a field without text between filled ones.
    const char* texts[] = {"s3cret",
                           "",
                           "Pellworth",
                           "2026-12-28 03:00:00",
                           "A title",
                           "A subject",
                           "one, two",
                           "An author",
                           "Creator",
                           "Producer",
                           "Internal",
                           "en",
                           "2026-12-28 04:00:00"};
    for (int k = 0; k < 13; ++k) full.SetField(k, texts[k]);
    // The three arrays are read side by side, one descriptor per index. The flags run through the
    // four combinations of the two lowest bits.
    const uint16_t tags[] = {0xFE00, 0xFE01, 0xFE02, 0xFE03};
    const uint16_t flags[] = {0x0000, 0x0002, 0x0001, 0x0003};
    const uint32_t sizes[] = {24, 16, 0, 0};
    for (int k = 0; k < 4; ++k) {
        // The reference is good until the next emplace_back, which may move the descriptors, so it
        // is used within one pass of the loop.
        ClassDescriptorC& d = full.descriptors.emplace_back();
        d.tag = tags[k];
        d.flags = flags[k];
        d.size = sizes[k];
    }
    // 300 bytes, more than a length of one byte could express.
    const std::vector<uint8_t> block(300, 0x5A);
    full.SetData(block.data(), static_cast<uint32_t>(block.size()));

    // The first number after the front is the length of the header in bytes: 4, for the two 16-bit
    // values that follow. A full data reference stands between two of the short form, and the
    // closing data is its length, 5, followed by that many bytes.
    const std::vector<uint8_t> withReferences = front()
                                                    .u16(4)
                                                    .u16(0)
                                                    .u16(0x0002)
                                                    .u16(0)
                                                    .u16(3)
                                                    .dataRef(0xFFFF)
                                                    .dataRef(2, 1, 0x12345678, 640)
                                                    .dataRef(0xFFFF)
                                                    .u16(1)
                                                    .counted("\x66\xAC\x6F")
                                                    .u16(0)
                                                    .u32(5)
                                                    .fill(5, 1)
                                                    .data();
    // A header of 2 bytes holds just the one value 7. The two texts are stored as they read,
    // without scrambling.
    const std::vector<uint8_t> shortHeader = front()
                                                 .u16(2)
                                                 .u16(7)
                                                 .u16(0)
                                                 .u16(0)
                                                 .u16(2)
                                                 .counted("plain")
                                                 .counted("x")
                                                 .u16(0)
                                                 .u32(0)
                                                 .data();
    // A header of 9 bytes: two 16-bit values and 5 bytes of filler, which a reader has to pass
    // over by the stated length to find the rest of the record.
    const std::vector<uint8_t> longHeader = front()
                                                .u16(9)
                                                .u16(1)
                                                .u16(0x0001)
                                                .fill(5, 0xEE)
                                                .u16(1)
                                                .u16(0xFE10)
                                                .u16(0)
                                                .u16(2)
                                                .u16(0)
                                                .u16(0)
                                                .u16(0)
                                                .u32(0)
                                                .data();

    // The chain stops at the first seed that cannot be saved, so the later ones are then not
    // written.
    const bool ok = SaveSeed(folder, "new-record", Written(fresh)) &&
                    SaveSeed(folder, "all-fields", Written(full)) &&
                    SaveSeed(folder, "data-references", withReferences) &&
                    SaveSeed(folder, "header-two", shortHeader) &&
                    SaveSeed(folder, "header-nine", longHeader);
    return ok ? 0 : 1;
}
