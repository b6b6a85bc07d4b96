// The chunked container of DSQ documents: a header (signature, directory
// offset, chunk count and, for a negative count, an entry size), a
// directory (a 16-bit coding, then per chunk its offset, its stored length
// when entries have 8 bytes or more, and bytes not interpreted), and the
// chunks, stored plainly (coding 0), LZW-coded (1) or LZSS-coded (2). A
// chunk can hold a nested container (signature 0) whose header is read raw
// from the file. All integers little-endian, offsets absolute.
#ifndef DSQ_CORE_CHUNKCONTAINER_H
#define DSQ_CORE_CHUNKCONTAINER_H

#include <cstdint>
#include <vector>

#include "core/model/objectroot.h"

namespace dsq {

class DiskFileC;
class FileInputStreamC;
class FileOutputStreamC;
class InputFileC;
class InputStreamI;
class OutputStreamI;

inline constexpr uint32_t kDocumentSignature = 0x69E197B2;
inline constexpr uint32_t kDocumentSignature2 = 0x10105E32;
inline constexpr uint32_t kNestedSignature = 0;

// Reads a container. Bad headers, directories and chunk positions raise the
// invalid-file failure; bad LZW data raises CNotSupportedException when read.
class ChunkContainerC : public ObjectC {
  public:
    ChunkContainerC() : ChunkContainerC(0) {}
    explicit ChunkContainerC(uint32_t bufferSize) : bufferSize(bufferSize) {}
    // Frees the chunk stream and its source; the file stays open.
    ~ChunkContainerC() override;
    ChunkContainerC(const ChunkContainerC&) = delete;
    ChunkContainerC& operator=(const ChunkContainerC&) = delete;

    // The buffer size of the chunk stream, until it is made.
    void SetBufferSize(uint32_t size);
    void SetStreamBufferSize(uint32_t size) { SetBufferSize(size); }

    // Attaches the file (not owned; a file attached before is forgotten)
    // and reads the header where the file stands. A signature not among
    // the accepted ones, a header cut short or a count that cannot be made
    // positive is an invalid file; the directory is read on first use.
    void Open(InputFileC* file, const uint32_t* signatures, uint32_t count);
    // -1 without a file, else the chunk count.
    int32_t GetChunkCount() const;
    // The stored length of a chunk when the directory records lengths (0
    // not recorded, or no such chunk). Reads the directory.
    uint32_t GetChunkLength(int32_t index);
    // The chunk stream at the start of chunk index, bounded by its stored
    // length when one is recorded; null for an index outside the directory
    // (or without a file). There is one chunk stream: a stream handed out
    // before now stands on this chunk. Short reads through it are an
    // invalid file.
    InputStreamI* OpenChunkStream(int32_t index);
    // Opens chunk index, lets the object read itself from it and drops the
    // stream's buffer; an index outside the directory is an invalid file.
    void ReadChunkObject(ObjectC& object, int32_t index);
    void ReadChunkInto(ObjectC& object, int32_t index) { ReadChunkObject(object, index); }
    // Opens chunk index as the header of a nested container (signature 0)
    // on the same file; an index outside the directory leaves the nested
    // container without a file.
    void OpenNested(ChunkContainerC& nested, int32_t index);
    // Forgets the file, the directory and the chunk stream.
    void Detach();
    void Close() { Detach(); }

    InputFileC* file = nullptr;
    // The unbuffered file stream under a decoding chunk stream.
    FileInputStreamC* sourceStream = nullptr;
    InputStreamI* chunkStream = nullptr;
    uint32_t signature = 0;
    uint32_t directoryOffset = 0;
    int32_t chunkCount = 0;
    // Chunk streams opened so far.
    int32_t chunkOpens = 0;
    uint32_t bufferSize;
    int32_t coding = 0;
    // Empty until the directory is read; lengths only for entries of 8
    // bytes or more.
    std::vector<uint32_t> chunkOffsets;
    std::vector<uint32_t> chunkLengths;
    uint32_t entrySize = 4;

  private:
    void ReadChunkDirectory();
    void CreateChunkStream();
    void FreeStreams();
    // Reads the directory when it is not read yet; false for an index
    // outside it.
    bool HasChunk(int32_t index);
    void SeekTo(uint32_t offset);

    bool directoryRead_ = false;
};

// Appends chunks to a file. The caller writes header and directory; the
// viewer itself never writes a container.
class ChunkWriterC : public ObjectC {
  public:
    // Coding 0 writes chunks plainly, 2 LZSS-coded; any other gives no
    // chunk stream.
    ChunkWriterC(DiskFileC& file, int32_t coding, uint32_t bufferSize);
    ~ChunkWriterC() override;
    ChunkWriterC(const ChunkWriterC&) = delete;
    ChunkWriterC& operator=(const ChunkWriterC&) = delete;

    // Ends the open chunk and starts a new one at the end of the file:
    // index -1 appends it, another index sets that chunk (the arrays grow
    // as needed). Stores the index through indexOut when given; the chunk
    // stream, its counts reset (null for a coding without one).
    OutputStreamI* BeginChunk(int32_t* indexOut, int32_t index);
    // Flushes the open chunk (ending its coded segment) and records its
    // stored length; then no chunk is open.
    void EndChunk();

    DiskFileC& file;
    // The unbuffered file stream under the LZSS-encoding chunk stream.
    FileOutputStreamC* sourceStream = nullptr;
    OutputStreamI* chunkStream = nullptr;
    int32_t coding;
    uint32_t bufferSize;
    std::vector<uint32_t> chunkOffsets;
    std::vector<uint32_t> chunkLengths;
    // -1 when no chunk is open.
    int32_t currentChunk = -1;

  private:
    void CreateChunkStream();
};

}  // namespace dsq

#endif
