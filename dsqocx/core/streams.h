// Buffered byte streams. An input stream owns an optional buffer and a byte
// budget and gets raw bytes from its source through Fill; an output stream
// owns an optional buffer and passes bytes on through Emit. The fixed-width
// helpers (core/model/object.h) work on the buffer fields directly and call
// Read or Write only when the buffer cannot serve them.
#ifndef DSQ_CORE_STREAMS_H
#define DSQ_CORE_STREAMS_H

#include <cstdint>
#include <string>

#include "core/model/objectroot.h"

namespace dsq {

class InputFileC;
class DiskFileC;

inline constexpr uint32_t kUnlimited = 0xFFFFFFFF;

class InputStreamI : public ObjectC {
  public:
    // A buffer of bufferSize bytes (none for 0) and the coding kind: 0 plain,
    // 1 LZW-decoding, 2 LZSS-decoding. Unlimited, nothing buffered.
    InputStreamI(uint32_t bufferSize, uint32_t codingKind);
    ~InputStreamI() override;
    InputStreamI(const InputStreamI&) = delete;
    InputStreamI& operator=(const InputStreamI&) = delete;

    // Drops what is buffered.
    virtual void DiscardBuffer();
    // The stream whose limit bounds what this one delivers (itself here).
    virtual InputStreamI* GetSource();
    // Fetches up to n bytes from the source straight into the destination;
    // the count delivered, 0 at the end of the data.
    virtual uint32_t Fill(void* destination, uint32_t n) = 0;
    // Delivers up to n bytes: the buffered ones first, whole multiples of
    // the buffer size straight from the source, the rest through one refill.
    // Fewer than n only when the source runs dry, which is no error.
    virtual uint32_t Read(void* destination, uint32_t n);
    using ObjectC::Read;

    // Reads in pieces of at most 32768 bytes until a piece yields nothing.
    uint32_t ReadLarge(void* destination, uint32_t n);
    // Passes over n bytes (or to the end of the data); answers the count
    // passed. On a stream that fails short reads, fewer is the invalid-file
    // failure.
    uint32_t Skip(uint32_t n);
    // Gives a byte back: the next read delivers it first. Every stream has
    // room for two bytes given back right after a read, buffered or not.
    void Unread(uint8_t byte);
    void PutBack(uint8_t byte) { Unread(byte); }

    // A stream set so treats every fixed-width read, ReadBytes and Skip that
    // gets fewer bytes than asked as an invalid file (the chunk container
    // and the cache's reload streams set it).
    void SetShortReadInvalid(bool invalid) { shortReadInvalid = invalid; }

    // The buffer (its first usable byte), the next unread byte, and how many
    // bytes from there are buffered.
    uint8_t* buffer;
    uint8_t* cursor;
    uint32_t available = 0;
    const uint32_t bufferSize;
    // Bytes the stream may still take from its source (kUnlimited: no bound).
    uint32_t limit = kUnlimited;
    const uint32_t codingKind;
    bool shortReadInvalid = false;

  protected:
    // Fill, bounded by the limit and charged to it.
    uint32_t FillCharged(void* destination, uint32_t n);
    // Refills the whole buffer from the source; the count that came.
    uint32_t Refill();

  private:
    uint8_t* block_;  // two bytes of room for given-back bytes, then the buffer
};

class OutputStreamI : public ObjectC {
  public:
    // A buffer of bufferSize bytes (none for 0) and the coding kind: 0 plain,
    // 2 LZSS-encoding.
    OutputStreamI(uint32_t bufferSize, uint32_t codingKind);
    // Frees the buffer; buffered bytes that were not flushed are lost.
    ~OutputStreamI() override;
    OutputStreamI(const OutputStreamI&) = delete;
    OutputStreamI& operator=(const OutputStreamI&) = delete;

    // Emits the buffered bytes; answers the count emitted so far.
    virtual uint32_t Flush();
    // The stream whose emitted count measures this one's output (itself).
    virtual OutputStreamI* GetSink();
    // Passes n bytes on (and counts them in emitted).
    virtual void Emit(const void* source, uint32_t n) = 0;
    // Takes all n bytes: into the buffer, emitting it whenever it fills, and
    // whole multiples of the buffer size straight from the source.
    virtual void Write(const void* source, uint32_t n);
    using ObjectC::Write;

    // Writes in pieces of at most 32768 bytes.
    void WriteLarge(const void* source, uint32_t n);

    uint8_t* buffer;
    uint8_t* cursor;
    // Free bytes left in the buffer.
    uint32_t space;
    const uint32_t bufferSize;
    // Bytes passed on so far.
    uint32_t emitted = 0;
    const uint32_t codingKind;

  protected:
    void EmitBuffer();
};

// Reads a file through its own position, so that several streams can share
// one file: each seeks the file back to where it was when another moved it.
// The creator calls DiscardBuffer before the first read.
class FileInputStreamC : public InputStreamI {
  public:
    FileInputStreamC(InputFileC& file, uint32_t bufferSize);
    void DiscardBuffer() override;
    uint32_t Fill(void* destination, uint32_t n) override;

  private:
    InputFileC& file_;
    uint64_t position_ = 0;
};

class FileOutputStreamC : public OutputStreamI {
  public:
    FileOutputStreamC(DiskFileC& file, uint32_t bufferSize);
    void Emit(const void* source, uint32_t n) override;

  private:
    DiskFileC& file_;
};

// An unbuffered stream over a caller's block (not owned), limited to its
// length.
class MemoryInputStreamC : public InputStreamI {
  public:
    MemoryInputStreamC(const void* block, uint32_t length);
    uint32_t Fill(void* destination, uint32_t n) override;

  private:
    const uint8_t* start_;
    const uint8_t* read_;
    uint32_t remaining_;
};

// The same, for blocks of 65536 bytes and more.
class LargeMemoryInputStreamC : public MemoryInputStreamC {
  public:
    using MemoryInputStreamC::MemoryInputStreamC;
};

// An unbuffered stream that appends to a block it owns; the block grows by
// the shortfall, or by 1024 bytes when that is more. The block lives until
// the stream is destroyed.
class MemoryOutputStreamC : public OutputStreamI {
  public:
    MemoryOutputStreamC();
    ~MemoryOutputStreamC() override;
    void Emit(const void* source, uint32_t n) override;

    const uint8_t* Data() const { return data_; }
    uint32_t Size() const { return size_; }
    uint32_t Capacity() const { return capacity_; }

  private:
    uint32_t capacity_ = 0;
    uint8_t* data_ = nullptr;  // size-prefixed block
    uint32_t size_ = 0;
    uint8_t* write_ = nullptr;
};

// Reads a block whose size comes from a document: in pieces of at most
// 64 KB, the memory growing as the bytes arrive, so that a size the data
// does not hold fails (invalid file) having taken at most 64 KB more than
// came. ReadBlock answers a size-prefixed block (FreeBlock); ReadText
// replaces out with the bytes.
void* ReadBlock(InputStreamI& stream, uint32_t size);
void ReadText(InputStreamI& stream, uint32_t size, std::string& out);

}  // namespace dsq

#endif
