// The container part of the DSQ test writer: a container described as a
// layout (signature, coding, entry size, chunks of bytes or nested
// containers) is written with ChunkWriterC, then given its directory and
// header. Coding 2 chunks go through the LZSS-encoding stream, coding 1
// chunks are coded by the test-side LZW encoder, any other coding writes the
// bytes as they are.
#ifndef DSQ_CORE_TESTSUPPORT_CONTAINERWRITER_H
#define DSQ_CORE_TESTSUPPORT_CONTAINERWRITER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "core/chunkcontainer.h"

namespace dsq {
class DiskFileC;
}

namespace dsq::testsupport {

struct ContainerLayout;

// A chunk: its (decoded) bytes, or a nested container.
struct ChunkLayout {
    std::vector<uint8_t> bytes;
    std::shared_ptr<const ContainerLayout> nested;
};

struct ContainerLayout {
    uint32_t signature = kDocumentSignature;
    int16_t coding = 0;
    // 4: a positive count and 4-byte entries; any other: a negative count
    // and entries of this size (lengths recorded from 8 on).
    uint16_t entrySize = 4;
    std::vector<ChunkLayout> chunks;
};

inline ChunkLayout DataChunk(std::vector<uint8_t> bytes) {
    return {std::move(bytes), nullptr};
}
inline ChunkLayout NestedChunk(ContainerLayout layout) {
    return {{}, std::make_shared<const ContainerLayout>(std::move(layout))};
}

// Where a container went: its header, its directory and the directory's
// entries.
struct WrittenContainer {
    uint32_t headerOffset = 0;
    uint32_t directoryOffset = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> lengths;
};

// Appends the container to a file open for writing: its header first (at
// offset 0 in an empty file), then its chunks, nested containers where they
// stand, and its directory; the header is written last.
WrittenContainer WriteContainer(DiskFileC& file, const ContainerLayout& layout);

// The bytes of the container written alone into a temporary file.
std::vector<uint8_t> ContainerBytes(const ContainerLayout& layout,
                                    WrittenContainer* written = nullptr);

// The seven-chunk document of the tests: chunk 0 of the given bytes, chunks
// 1 to 6 tables (nested containers) alternately with 8- and 12-byte
// entries, table t holding t chunks of sample bytes; every container
// of the given coding.
ContainerLayout SampleDocument(int16_t coding, const std::vector<uint8_t>& first,
                               uint32_t tableBytes);

}  // namespace dsq::testsupport

#endif
