// Buffered input and output streams, the file and memory streams, and the
// reader of blocks sized by a document.
#include "core/streams.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/exceptions.h"
#include "core/files.h"
#include "core/memblock.h"
#include "core/model/object.h"

namespace dsq {

namespace {

// Bytes of room kept in front of the buffer, so that Unread can step back even when the cursor is
// at the buffer's start.
constexpr uint32_t kPushBack = 2;
constexpr uint32_t kLargePiece = 32768;
constexpr uint32_t kSkipScratch = 16384;
constexpr uint32_t kBlockPiece = 65536;

}  // namespace

// Input streams.

InputStreamI::InputStreamI(uint32_t bufferSize, uint32_t codingKind)
    : bufferSize(bufferSize), codingKind(codingKind) {
    // Without this check the allocation size would wrap: 0xFFFFFFFE + 2 is 0.
    if (bufferSize > kUnlimited - kPushBack) throw std::bad_alloc();
    block_ = new uint8_t[kPushBack + bufferSize];
    buffer = block_ + kPushBack;
    cursor = buffer;
}

InputStreamI::~InputStreamI() {
    delete[] block_;
}

// Bytes given back are dropped too, and the limit is not credited for what was thrown away.
void InputStreamI::DiscardBuffer() {
    available = 0;
    cursor = buffer;
}

InputStreamI* InputStreamI::GetSource() {
    return this;
}

// Only bytes that came are charged: with a limit of 100, a request for 4096 asks for 100, and if
// 60 arrive 40 remain. The unlimited value is a marker and is not counted down.
uint32_t InputStreamI::FillCharged(void* destination, uint32_t n) {
    if (limit == kUnlimited) return Fill(destination, n);
    uint32_t got = Fill(destination, std::min(n, limit));
    limit -= got;
    return got;
}

// Overwrites the buffer from its start, so callers use up the available bytes first.
uint32_t InputStreamI::Refill() {
    uint32_t got = FillCharged(buffer, bufferSize);
    cursor = buffer;
    available = got;
    return got;
}

uint32_t InputStreamI::Read(void* destination, uint32_t n) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Bytes given back (all an unbuffered stream holds), or buffered.
    uint32_t k = std::min(n, available);
    if (k != 0) std::memcpy(out, cursor, k);
    cursor += k;
    available -= k;
    if (bufferSize == 0) {
        // A request for 0 bytes does not return here; it still reaches Fill with a count of 0.
        if (k == n && n != 0) return n;
        return k + FillCharged(out + k, n - k);
    }
    if (k == n) return n;
    out += k;
    uint32_t wanted = n - k;
    // With a 4096-byte buffer and 10000 bytes wanted, 8192 go straight to the destination and 1808
    // come through the refill. The buffer is empty at this point, so the order of the bytes is
    // kept.
    uint32_t direct = wanted / bufferSize * bufferSize;
    if (direct != 0) {
        uint32_t got = FillCharged(out, direct);
        out += got;
        wanted -= got;
    }
    if (wanted != 0) {
        // One refill only: after a short direct read this may still leave wanted above 0, and the
        // result is then less than n.
        uint32_t got = std::min(Refill(), wanted);
        std::memcpy(out, cursor, got);
        cursor += got;
        available -= got;
        wanted -= got;
    }
    return n - wanted;
}

uint32_t InputStreamI::ReadLarge(void* destination, uint32_t n) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t total = 0;
    while (n != 0) {
        uint32_t piece = std::min(n, kLargePiece);
        uint32_t got;
        if (available >= piece) {
            std::memcpy(out, cursor, piece);
            cursor += piece;
            available -= piece;
            got = piece;
        } else {
            got = Read(out, piece);
        }
        // A short piece does not end the loop, only an empty one does.
        if (got == 0) break;
        out += got;
        total += got;
        n -= got;
    }
    return total;
}

uint32_t InputStreamI::Skip(uint32_t n) {
    uint32_t rest = n;
    uint32_t k = std::min(rest, available);
    cursor += k;
    available -= k;
    rest -= k;
    if (bufferSize != 0) {
        // Bytes beyond the skipped ones stay buffered: skipping 10 with a refill of 100 leaves 90
        // available.
        while (rest != 0 && Refill() != 0) {
            k = std::min(rest, available);
            cursor += k;
            available -= k;
            rest -= k;
        }
    } else if (rest != 0) {
        // Without a buffer the bytes must still be fetched to be passed over, so they land in a
        // scratch block of at most 16384 bytes.
        std::vector<uint8_t> scratch(std::min(rest, kSkipScratch));
        while (rest != 0) {
            uint32_t ask = std::min(rest, kSkipScratch);
            uint32_t got = FillCharged(scratch.data(), ask);
            rest -= got;
            if (got < ask) break;
        }
    }
    // The bytes that did come are already consumed when this throws.
    if (rest != 0 && shortReadInvalid) ThrowInvalidFile();
    return n - rest;
}

void InputStreamI::Unread(uint8_t byte) {
    if (cursor == block_) {
        // No room in front (more bytes given back than were read since the
        // last refill): move the buffered bytes up one place when the block
        // has room behind them.
        if (available >= kPushBack + bufferSize) return;
        // Source and target overlap, hence memmove. The cursor then steps back onto the freed
        // first place of the block.
        std::memmove(block_ + 1, block_, available);
        cursor = block_ + 1;
    }
    *--cursor = byte;
    ++available;
}

// Output streams.

OutputStreamI::OutputStreamI(uint32_t bufferSize, uint32_t codingKind)
    : buffer(bufferSize != 0 ? new uint8_t[bufferSize] : nullptr),
      cursor(buffer),
      space(bufferSize),
      bufferSize(bufferSize),
      codingKind(codingKind) {}

// Emit is pure virtual here and a derived override is already out of reach, so flushing must
// happen before destruction.
OutputStreamI::~OutputStreamI() {
    delete[] buffer;
}

OutputStreamI* OutputStreamI::GetSink() {
    return this;
}

// The buffer is marked empty before Emit runs, so if Emit throws, the same bytes are not sent
// again by a later flush.
void OutputStreamI::EmitBuffer() {
    uint32_t held = bufferSize - space;
    cursor = buffer;
    space = bufferSize;
    if (held != 0) Emit(buffer, held);
}

uint32_t OutputStreamI::Flush() {
    if (bufferSize != 0) EmitBuffer();
    return emitted;
}

void OutputStreamI::Write(const void* source, uint32_t n) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (bufferSize == 0) {
        Emit(in, n);
        return;
    }
    uint32_t k = std::min(n, space);
    if (k != 0) std::memcpy(cursor, in, k);
    cursor += k;
    space -= k;
    // A buffer filled exactly is emitted at once. With a buffer of 100, 30 free and 250 bytes to
    // write, 30 complete the buffer, 200 go directly and 20 stay, leaving 80 free.
    if (space != 0) return;
    EmitBuffer();
    in += k;
    uint32_t rest = n - k;
    uint32_t direct = rest / bufferSize * bufferSize;
    if (direct != 0) Emit(in, direct);
    in += direct;
    rest -= direct;
    if (rest != 0) std::memcpy(cursor, in, rest);
    cursor += rest;
    space -= rest;
}

void OutputStreamI::WriteLarge(const void* source, uint32_t n) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (n != 0) {
        uint32_t piece = std::min(n, kLargePiece);
        // A piece may fill the buffer exactly and leave space at 0; the next Write then copies
        // nothing, emits the buffer and goes on. An unbuffered stream has no space, so its pieces
        // go through Write.
        if (piece <= space) {
            std::memcpy(cursor, in, piece);
            cursor += piece;
            space -= piece;
        } else {
            Write(in, piece);
        }
        in += piece;
        n -= piece;
    }
}

// File streams.

FileInputStreamC::FileInputStreamC(InputFileC& file, uint32_t bufferSize)
    : InputStreamI(bufferSize, 0), file_(file) {}

// Takes over the file's current position as the stream's own. Without this call the first Fill
// would go to position 0.
void FileInputStreamC::DiscardBuffer() {
    InputStreamI::DiscardBuffer();
    position_ = file_.GetPosition();
}

uint32_t FileInputStreamC::Fill(void* destination, uint32_t n) {
    if (file_.GetPosition() != position_) file_.Seek(static_cast<int64_t>(position_), 0);
    uint32_t got = file_.Read(destination, n);
    position_ += got;
    return got;
}

FileOutputStreamC::FileOutputStreamC(DiskFileC& file, uint32_t bufferSize)
    : OutputStreamI(bufferSize, 0), file_(file) {}

void FileOutputStreamC::Emit(const void* source, uint32_t n) {
    file_.Write(source, n);
    // Counted after the write, so a write that throws adds nothing.
    emitted += n;
}

// Memory streams.

MemoryInputStreamC::MemoryInputStreamC(const void* block, uint32_t length)
    : InputStreamI(0, 0),
      start_(static_cast<const uint8_t*>(block)),
      read_(start_),
      remaining_(length) {
    // The budget matches the block, while Fill is bounded by remaining_ as well, which also holds
    // when the length equals the unlimited marker.
    limit = length;
}

uint32_t MemoryInputStreamC::Fill(void* destination, uint32_t n) {
    uint32_t k = std::min(n, remaining_);
    if (k != 0) std::memcpy(destination, read_, k);
    read_ += k;
    remaining_ -= k;
    return k;
}

MemoryOutputStreamC::MemoryOutputStreamC() : OutputStreamI(0, 0) {}

MemoryOutputStreamC::~MemoryOutputStreamC() {
    FreeBlock(data_);
}

void MemoryOutputStreamC::Emit(const void* source, uint32_t n) {
    if (capacity_ - size_ < n) {
        // Checked first so that size_ + n below cannot wrap.
        if (n > kUnlimited - size_) throw std::bad_alloc();
        uint32_t shortfall = size_ + n - capacity_;
        // With capacity 1024 and size 1000, 100 more bytes fall short by 76 and grow the block by
        // 1024; 3000 more fall short by 2976 and grow it by just that.
        uint32_t grow = shortfall > 1024 ? shortfall : 1024;
        if (grow > kUnlimited - capacity_) grow = kUnlimited - capacity_;
        data_ = static_cast<uint8_t*>(ReallocBlock(data_, capacity_ + grow));
        capacity_ += grow;
        // The block may have moved, so the write pointer is rebuilt; pointers taken earlier from
        // Data() are stale after growth.
        write_ = data_ + size_;
    }
    if (n != 0) std::memcpy(write_, source, n);
    write_ += n;
    size_ += n;
    emitted += n;
}

// Blocks sized by a document.

namespace {

void readExactly(InputStreamI& stream, uint8_t* destination, uint32_t n) {
    uint32_t got;
    if (n <= stream.available) {
        std::memcpy(destination, stream.cursor, n);
        stream.cursor += n;
        stream.available -= n;
        got = n;
    } else {
        got = stream.Read(destination, n);
    }
    // Fails whatever shortReadInvalid says, since a block cut short is of no use to the callers.
    if (got != n) ThrowInvalidFile();
}

// Reads size bytes and hands them to make(size), which answers where the
// whole block goes. A block of one piece is read there directly; a larger
// one piece by piece first, so that memory follows the bytes that came.
template <typename Make>
void readPieces(InputStreamI& stream, uint32_t size, Make make) {
    if (size <= kBlockPiece) {
        readExactly(stream, make(size), size);
        return;
    }
    std::vector<std::unique_ptr<uint8_t[]>> pieces;
    for (uint32_t have = 0; have < size;) {
        // A size of 150000 is read as 65536, 65536 and 18928 bytes. The copy loop below repeats
        // this split, so the two must change together.
        uint32_t piece = std::min(size - have, kBlockPiece);
        pieces.emplace_back(new uint8_t[piece]);
        readExactly(stream, pieces.back().get(), piece);
        have += piece;
    }
    // The final block is requested only after all bytes have come; until the pieces are freed,
    // both copies are in memory.
    uint8_t* out = make(size);
    uint32_t left = size;
    for (const auto& piece : pieces) {
        uint32_t k = std::min(left, kBlockPiece);
        std::memcpy(out, piece.get(), k);
        out += k;
        left -= k;
    }
}

}  // namespace

void* ReadBlock(InputStreamI& stream, uint32_t size) {
    // Kept outside the lambda so that the handler can free it when the read fails after the
    // allocation. It is still null when a larger block fails among its pieces.
    void* block = nullptr;
    try {
        readPieces(stream, size, [&](uint32_t n) {
            block = AllocBlock(n);
            return static_cast<uint8_t*>(block);
        });
    } catch (...) {
        FreeBlock(block);
        throw;
    }
    return block;
}

// On failure a text of more than one piece leaves out untouched, but a smaller one has already
// resized it and may have overwritten part of it.
void ReadText(InputStreamI& stream, uint32_t size, std::string& out) {
    readPieces(stream, size, [&](uint32_t n) {
        out.resize(n);
        return reinterpret_cast<uint8_t*>(out.data());
    });
}

}  // namespace dsq
