// The container part of the DSQ test writer.
#include "core/testsupport/containerwriter.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/files.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "render/testsupport/lzwcodes.h"
#include "render/testsupport/samples.h"

namespace dsq::testsupport {

namespace {

// Writes a container front to back into a file, then returns to fill in the header, whose
// directory offset is known only at the end. WriteContainer calls itself for nested containers,
// which land in the same file between the chunks of their parent. ContainerBytes runs it on a
// temporary file and reads the result back, and SampleDocument supplies a ready layout for it. The
// header is 12 bytes, three 32-bit fields, or 14 when the 16-bit entry size follows.
uint32_t headerSize(const ContainerLayout& layout) {
    return layout.entrySize == 4 ? 12 : 14;
}

uint32_t fileEnd(DiskFileC& file) {
    return static_cast<uint32_t>(file.Seek(0, win::File::end));
}

void writeAll(DiskFileC& file, const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

WrittenContainer WriteContainer(DiskFileC& file, const ContainerLayout& layout) {
    WrittenContainer out;
    out.headerOffset = fileEnd(file);
    // Zeros hold the header's place so that the first chunk starts behind it.
    writeAll(file, std::vector<uint8_t>(headerSize(layout), 0));

    // Only coding 2 is left to the writer; for coding 1 the bytes are LZW-coded below and pass
    // through it as they are.
    ChunkWriterC writer(file, layout.coding == 2 ? 2 : 0, 512);
    const auto count = static_cast<int32_t>(layout.chunks.size());
    for (int32_t i = 0; i < count; ++i) {
        const ChunkLayout& chunk = layout.chunks[static_cast<size_t>(i)];
        if (chunk.nested != nullptr) {
            // The chunk before must be ended first, as the nested container is appended at the end
            // of the file.
            writer.EndChunk();
            const WrittenContainer nested = WriteContainer(file, *chunk.nested);
            // A nested container does not go through BeginChunk, so its slot is made and filled by
            // hand. The length is that of its header alone, 12 or 14, not of all it holds.
            writer.chunkOffsets.resize(static_cast<size_t>(i) + 1);
            writer.chunkLengths.resize(static_cast<size_t>(i) + 1);
            writer.chunkOffsets[static_cast<size_t>(i)] = nested.headerOffset;
            writer.chunkLengths[static_cast<size_t>(i)] = headerSize(*chunk.nested);
            continue;
        }
        OutputStreamI* stream = writer.BeginChunk(nullptr, i);
        const std::vector<uint8_t> stored =
            layout.coding == 1 ? LzwEncode(chunk.bytes) : chunk.bytes;
        stream->WriteLarge(stored.data(), static_cast<uint32_t>(stored.size()));
    }
    writer.EndChunk();

    out.directoryOffset = fileEnd(file);
    out.offsets = writer.chunkOffsets;
    out.lengths = writer.chunkLengths;
    ByteBuilder directory;
    directory.i16(layout.coding);
    for (int32_t i = 0; i < count; ++i) {
        directory.u32(out.offsets[static_cast<size_t>(i)]);
        if (layout.entrySize >= 8) directory.u32(out.lengths[static_cast<size_t>(i)]);
        // Entries of 12 bytes use 8 for offset and length and get 4 filler bytes; entries of 6
        // hold the offset and 2 filler bytes. The size must be at least 4, since the offset is
        // written in any case.
        const uint32_t used = layout.entrySize >= 8 ? 8 : 4;
        if (layout.entrySize > used) directory.fill(layout.entrySize - used, 0xA5);
    }
    writeAll(file, directory.data());

    ByteBuilder header;
    header.u32(layout.signature).u32(out.directoryOffset);
    // The sign tells the two forms apart: three chunks give 3 with 4-byte entries, but -3 and then
    // the size with others.
    if (layout.entrySize == 4)
        header.i32(count);
    else
        header.i32(-count).u16(layout.entrySize);
    file.Seek(out.headerOffset, win::File::begin);
    writeAll(file, header.data());
    // Leaves the position at the end, where a parent container goes on.
    file.Seek(0, win::File::end);
    return out;
}

std::vector<uint8_t> ContainerBytes(const ContainerLayout& layout, WrittenContainer* written) {
    std::string name = (std::filesystem::temp_directory_path() / "dsqcontainerXXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("no temporary file for the container");
    // mkstemp is used only to claim a free name; DiskFileC opens the file anew.
    close(fd);
    std::vector<uint8_t> bytes;
    try {
        DiskFileC file;
        if (!file.Open(name.c_str(), DiskFileC::modeReadWrite | DiskFileC::modeCreate, nullptr))
            throw std::runtime_error("cannot open " + name);
        WrittenContainer w = WriteContainer(file, layout);
        if (written != nullptr) *written = std::move(w);
        bytes.resize(static_cast<size_t>(file.GetLength()));
        file.Seek(0, win::File::begin);
        if (file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
            throw std::runtime_error("cannot read " + name);
        file.Close();
    } catch (...) {
        // Leaving the try block has already destroyed file, so the name is removed after that and
        // the error goes on to the caller.
        std::remove(name.c_str());
        throw;
    }
    std::remove(name.c_str());
    return bytes;
}

ContainerLayout SampleDocument(int16_t coding, const std::vector<uint8_t>& first,
                               uint32_t tableBytes) {
    ContainerLayout document;
    document.coding = coding;
    document.chunks.push_back(DataChunk(first));
    for (int t = 0; t < 6; ++t) {
        ContainerLayout table;
        table.signature = kNestedSignature;
        table.coding = coding;
        table.entrySize = t % 2 == 0 ? 8 : 12;
        for (int c = 0; c <= t; ++c) {
            // c stays below 100, so no two chunks share a seed. With tableBytes 1000, the third
            // table gets chunks of 1000, 501 and 1074 bytes and the seeds 201, 202 and 203.
            const auto seed = static_cast<uint32_t>(100 * t + c + 1);
            table.chunks.push_back(DataChunk(c % 2 == 0 ? SampleText(tableBytes + 37 * c, seed)
                                                        : RandomBytes(tableBytes / 2 + c, seed)));
        }
        document.chunks.push_back(NestedChunk(std::move(table)));
    }
    return document;
}

}  // namespace dsq::testsupport
