// Reading and appending chunks of a container.
#include "core/chunkcontainer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "core/exceptions.h"
#include "core/files.h"
#include "core/lzssstream.h"
#include "core/streams.h"
#include "render/raster/decodingstream.h"
#include "render/raster/encodingstream.h"

namespace dsq {

namespace {

// The directory is read in pieces of whole entries of about this size.
constexpr uint32_t kDirectoryPiece = 65536;

// Copies the bytes straight into T, so T must be a plain value type in the machine's own byte
// order. A short read is an invalid file.
template <typename T>
T readField(InputFileC& file) {
    T value;
    if (file.Read(&value, sizeof value) != sizeof value) ThrowInvalidFile();
    return value;
}

uint32_t le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Reading.

ChunkContainerC::~ChunkContainerC() {
    FreeStreams();
}

// The decoding stream holds a plain pointer to the source stream, so it is deleted first. The
// nulls make a repeated call harmless.
void ChunkContainerC::FreeStreams() {
    delete chunkStream;
    chunkStream = nullptr;
    delete sourceStream;
    sourceStream = nullptr;
}

// The size is used when the stream is created, so a change after that is ignored until Detach.
void ChunkContainerC::SetBufferSize(uint32_t size) {
    if (chunkStream == nullptr) bufferSize = size;
}

// Forgets the file without closing or deleting it. The entry size goes back to 4, which Open
// relies on when the header gives none.
void ChunkContainerC::Detach() {
    file = nullptr;
    FreeStreams();
    chunkOffsets.clear();
    chunkLengths.clear();
    directoryRead_ = false;
    chunkCount = 0;
    coding = 0;
    entrySize = 4;
}

// Reads just the header, starting at the file's current position; the directory waits until a
// chunk is first asked for.
void ChunkContainerC::Open(InputFileC* newFile, const uint32_t* signatures, uint32_t count) {
    Detach();
    file = newFile;
    try {
        signature = readField<uint32_t>(*file);
        if (std::find(signatures, signatures + count, signature) == signatures + count)
            ThrowInvalidFile();
        directoryOffset = readField<uint32_t>(*file);
        int32_t n = readField<int32_t>(*file);
        // A negative count means that an entry size follows: -3 and then 8 stand for three entries
        // of 8 bytes.
        if (n < 0) {
            entrySize = readField<uint16_t>(*file);
            // The smallest int32 has no positive counterpart, so negating it would overflow.
            if (n == std::numeric_limits<int32_t>::min()) ThrowInvalidFile();
            n = -n;
        }
        chunkCount = n;
    } catch (...) {
        // A failed open leaves the container detached, so GetChunkCount gives -1 and no half-read
        // header is used.
        Detach();
        throw;
    }
}

int32_t ChunkContainerC::GetChunkCount() const {
    return file == nullptr ? -1 : chunkCount;
}

void ChunkContainerC::SeekTo(uint32_t offset) {
    if (file->Seek(offset, 0) != offset) ThrowInvalidFile();
}

void ChunkContainerC::ReadChunkDirectory() {
    if (entrySize < 4) ThrowInvalidFile();
    // The directory must lie within the file.
    const uint64_t end = file->Seek(0, 2);
    // Two bytes of coding plus the entries, computed in 64 bits because count times entry size can
    // exceed 32. Checking this against the file length before the vectors are made keeps a false
    // count from causing a huge allocation.
    const uint64_t size = 2 + uint64_t{static_cast<uint32_t>(chunkCount)} * entrySize;
    if (directoryOffset > end || end - directoryOffset < size) ThrowInvalidFile();
    SeekTo(directoryOffset);
    coding = readField<int16_t>(*file);
    // Entries of 4 to 7 bytes give only an offset; from 8 bytes on, the second word is the length.
    // Further bytes are skipped by the stride.
    const bool lengths = entrySize >= 8;
    std::vector<uint32_t> offsets(static_cast<size_t>(chunkCount));
    std::vector<uint32_t> recorded(lengths ? offsets.size() : 0);
    const size_t perPiece = std::max<size_t>(1, kDirectoryPiece / entrySize);
    std::vector<uint8_t> piece(std::min(perPiece, offsets.size()) * entrySize);
    for (size_t at = 0; at < offsets.size();) {
        const size_t n = std::min(perPiece, offsets.size() - at);
        const auto bytes = static_cast<uint32_t>(n * entrySize);
        if (file->Read(piece.data(), bytes) != bytes) ThrowInvalidFile();
        for (size_t k = 0; k < n; ++k, ++at) {
            const uint8_t* entry = piece.data() + k * entrySize;
            offsets[at] = le32(entry);
            if (lengths) recorded[at] = le32(entry + 4);
        }
    }
    // Stored only once all entries are read: after a failure directoryRead_ stays false and the
    // next request tries again.
    chunkOffsets = std::move(offsets);
    chunkLengths = std::move(recorded);
    directoryRead_ = true;
}

// Coding 0 reads the file directly; 1 and 2 put a decoder on a file stream with buffer size 0, the
// buffer size going to the decoder instead. The unique pointers keep ownership until nothing more
// can throw.
void ChunkContainerC::CreateChunkStream() {
    std::unique_ptr<FileInputStreamC> source;
    std::unique_ptr<InputStreamI> stream;
    switch (coding) {
        case 0:
            stream = std::make_unique<FileInputStreamC>(*file, bufferSize);
            break;
        case 1:
            source = std::make_unique<FileInputStreamC>(*file, 0);
            stream = std::make_unique<DecodingInputStreamC>(source.get(), bufferSize, 8, 0, 0, 0, 0,
                                                            0, 0);
            break;
        case 2:
            source = std::make_unique<FileInputStreamC>(*file, 0);
            stream = std::make_unique<LzssDecodingStreamC>(source.get(), bufferSize);
            break;
        default:
            ThrowInvalidFile();
    }
    stream->SetShortReadInvalid(true);
    sourceStream = source.release();
    chunkStream = stream.release();
}

// The first valid request reads the directory, which moves the file position and can throw.
// Callers therefore seek after this call, not before.
bool ChunkContainerC::HasChunk(int32_t index) {
    if (file == nullptr || index < 0 || index >= chunkCount) return false;
    if (!directoryRead_) ReadChunkDirectory();
    return true;
}

uint32_t ChunkContainerC::GetChunkLength(int32_t index) {
    if (!HasChunk(index) || chunkLengths.empty()) return 0;
    return chunkLengths[static_cast<size_t>(index)];
}

// All chunks share one stream, owned by the container, so opening a chunk ends the use of the one
// before.
InputStreamI* ChunkContainerC::OpenChunkStream(int32_t index) {
    if (!HasChunk(index)) return nullptr;
    ++chunkOpens;
    if (chunkStream == nullptr) CreateChunkStream();
    const auto at = static_cast<size_t>(index);
    SeekTo(chunkOffsets[at]);
    // A length of 0 is not recorded: the chunk is then unbounded.
    const uint32_t length = chunkLengths.empty() ? 0 : chunkLengths[at];
    // The limit is set on the source, so it counts bytes as stored in the file, before decoding.
    chunkStream->GetSource()->limit = length != 0 ? length : kUnlimited;
    // Drops bytes still buffered from the previous chunk, which would otherwise be read as the
    // start of this one.
    chunkStream->DiscardBuffer();
    return chunkStream;
}

void ChunkContainerC::ReadChunkObject(ObjectC& object, int32_t index) {
    InputStreamI* stream = OpenChunkStream(index);
    if (stream == nullptr) ThrowInvalidFile();
    object.Read(*stream);
    stream->DiscardBuffer();
}

// The nested container shares this file and its position, so using it disturbs a chunk being read
// here. Its offsets also count from the start of the file. A missing chunk leaves it detached
// instead of throwing.
void ChunkContainerC::OpenNested(ChunkContainerC& nested, int32_t index) {
    if (!HasChunk(index)) {
        nested.Detach();
        return;
    }
    SeekTo(chunkOffsets[static_cast<size_t>(index)]);
    nested.Open(file, &kNestedSignature, 1);
}

// Appending.

ChunkWriterC::ChunkWriterC(DiskFileC& file, int32_t coding, uint32_t bufferSize)
    : file(file), coding(coding), bufferSize(bufferSize) {}

// Does not record the length of an open chunk; EndChunk must be called first.
ChunkWriterC::~ChunkWriterC() {
    delete chunkStream;
    delete sourceStream;
}

// Any other coding leaves the stream null, and BeginChunk then returns null after recording the
// offset.
void ChunkWriterC::CreateChunkStream() {
    if (coding == 0) {
        chunkStream = new FileOutputStreamC(file, bufferSize);
    } else if (coding == 2) {
        auto sink = std::make_unique<FileOutputStreamC>(file, 0);
        chunkStream = new EncodingOutputStreamC(sink.get(), bufferSize);
        sourceStream = sink.release();
    }
}

void ChunkWriterC::EndChunk() {
    if (chunkStream != nullptr && currentChunk >= 0) {
        // Flushed before the count is read, since buffered bytes reach the sink only then. The
        // sink counts stored bytes, the same measure the reader uses as its limit.
        chunkStream->Flush();
        chunkLengths[static_cast<size_t>(currentChunk)] = chunkStream->GetSink()->emitted;
    }
    currentChunk = -1;
}

OutputStreamI* ChunkWriterC::BeginChunk(int32_t* indexOut, int32_t index) {
    // The open chunk is ended first, so that its last bytes lie before the
    // new chunk's start.
    EndChunk();
    const uint64_t end = file.Seek(0, win::File::end);
    // Offsets are stored in 32 bits, so a chunk starting beyond that could not be recorded.
    if (end > std::numeric_limits<uint32_t>::max())
        throw CFileException(CFileException::diskFull, -1);
    if (chunkStream == nullptr) CreateChunkStream();
    // A negative index appends. Otherwise the list grows as needed: index 5 in a list of 2 makes
    // it 6 long, with entries 2 to 4 zero. Reusing an index points it at the new data, and the old
    // bytes stay in the file.
    if (index < 0) {
        chunkOffsets.push_back(static_cast<uint32_t>(end));
        chunkLengths.push_back(0);
        index = static_cast<int32_t>(chunkOffsets.size() - 1);
    } else {
        const auto size = static_cast<size_t>(index) + 1;
        if (chunkOffsets.size() < size) {
            chunkOffsets.resize(size);
            chunkLengths.resize(size);
        }
        chunkOffsets[static_cast<size_t>(index)] = static_cast<uint32_t>(end);
        chunkLengths[static_cast<size_t>(index)] = 0;
    }
    if (indexOut != nullptr) *indexOut = index;
    currentChunk = index;
    if (chunkStream != nullptr) {
        // Both counters restart because the streams are reused; otherwise EndChunk would add
        // earlier chunks to this one's length.
        chunkStream->emitted = 0;
        chunkStream->GetSink()->emitted = 0;
    }
    return chunkStream;
}

}  // namespace dsq
