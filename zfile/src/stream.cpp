// The token adapter. Every transfer positions the token first when it stands
// elsewhere or the direction changes (the stdio rule), and transfers above
// 1 GiB go in parts.
#include "stream.h"

#include <algorithm>
#include <cstring>

namespace zf {

namespace {

// Turns the caller's token callbacks into buffered reads and writes at any offset. Small requests
// go through one read and one write buffer, while requests of a buffer's size or more pass
// straight through; both roads end in transfer(), whose parts fit the callbacks' 32-bit counts. A
// read first flushes pending writes and a write empties the read buffer, so neither hides the
// other's data. Buffered bytes reach the token only at a flush, so the last write needs one after
// it, and a write error may first show in a later call.
constexpr size_t kChunk = size_t{1} << 30;

}  // namespace

int32_t Stream::attach(const ZF_TOKEN_S* token, bool writable, bool empty) {
    if (!token || token->size != static_cast<int32_t>(sizeof(ZF_TOKEN_S))) return ZF_E_ARG;
    if (!token->read || !token->seek || !token->length) return ZF_E_ARG;
    if (writable && !token->write) return ZF_E_ARG;
    token_ = *token;
    // From here on a null write callback is what marks the stream as read-only.
    if (!writable) token_.write = nullptr;
    length_ = 0;
    if (!empty) {
        const int64_t n = token_.length(token_.stream);
        if (n < 0) return ZF_E_IO;
        length_ = n;
    }
    readBuf_.resize(kBufferBytes);
    if (writable) writeBuf_.resize(kBufferBytes);
    return ZF_OK;
}

int32_t Stream::place(int64_t offset, Op op) {
    // A short way forward while reading is read over: no seek, which a
    // buffered file stream may answer by dropping its buffer.
    const int64_t gap = offset - tokenPos_;
    if (op == Op::Read && last_ == Op::Read && tokenPos_ >= 0 && gap > 0 && gap <= 64) {
        uint8_t skip[64];
        const bool whole = token_.read(token_.stream, skip, static_cast<int32_t>(gap)) == gap;
        // After a short read the position is unknown; -1 matches no valid offset, so the seek
        // below follows.
        tokenPos_ = whole ? offset : -1;
    }
    // A change of direction seeks even when the position already fits, and so does the first
    // transfer, while last_ is None.
    if (tokenPos_ != offset || last_ != op) {
        if (token_.seek(token_.stream, offset) != offset) {
            tokenPos_ = -1;
            return ZF_E_IO;
        }
        tokenPos_ = offset;
    }
    last_ = op;
    return ZF_OK;
}

// Moves n bytes through `call` (the token's read or write) in parts of at
// most 1 GiB; a part moved short gives `shortResult`.
template <typename Buffer, typename Call>
int32_t Stream::transfer(int64_t offset, Op op, Buffer* buffer, size_t n, Call call,
                         int32_t shortResult) {
    if (int32_t r = place(offset, op)) return r;
    while (n > 0) {
        const size_t part = std::min(n, kChunk);
        const int32_t moved = call(token_.stream, buffer, static_cast<int32_t>(part));
        if (moved < 0 || static_cast<size_t>(moved) != part) {
            tokenPos_ = -1;
            return shortResult;
        }
        tokenPos_ += moved;
        buffer += part;
        n -= part;
    }
    return ZF_OK;
}

int32_t Stream::tokenRead(int64_t offset, uint8_t* buffer, size_t n) {
    return transfer(offset, Op::Read, buffer, n, token_.read, ZF_E_CORRUPT);
}

int32_t Stream::tokenWrite(int64_t offset, const uint8_t* buffer, size_t n) {
    if (!token_.write) return ZF_E_READONLY;
    const int32_t r = transfer(offset, Op::Write, buffer, n, token_.write, ZF_E_IO);
    if (r != ZF_OK) {
        // What was buffered is lost: the stream is as long as the token says.
        readLen_ = 0;
        const int64_t real = token_.length(token_.stream);
        if (real >= 0) length_ = real;
    }
    return r;
}

int32_t Stream::fill(int64_t start, size_t n) {
    // Emptied first, so that a failed read does not leave old bytes counted as valid.
    readLen_ = 0;
    if (int32_t r = tokenRead(start, readBuf_.data(), n)) return r;
    readStart_ = start;
    readLen_ = n;
    return ZF_OK;
}

int32_t Stream::readSpan(int64_t offset, size_t n, const uint8_t** bytes) {
    // Comparing n with length_ - offset avoids the sum offset + n, which could overflow for a
    // large offset.
    if (offset < 0 || n > kBufferBytes || static_cast<int64_t>(n) > length_ - offset) {
        return ZF_E_CORRUPT;
    }
    if (int32_t r = flush()) return r;
    if (offset < readStart_ ||
        offset + static_cast<int64_t>(n) > readStart_ + static_cast<int64_t>(readLen_)) {
        // Backwards walks (rows of top-down files) fill the buffer below the request.
        int64_t start = offset;
        if (readLen_ > 0 && offset < readStart_) {
            // Puts the end of the request at the end of the buffer. For 1000 bytes at 200000 the
            // read starts at 200000 + 1000 - 65536 = 135464, so the rows before it are already
            // loaded.
            start = std::max<int64_t>(
                0, offset + static_cast<int64_t>(n) - static_cast<int64_t>(kBufferBytes));
        }
        const size_t len = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(kBufferBytes), length_ - start));
        if (int32_t r = fill(start, len)) return r;
    }
    *bytes = readBuf_.data() + (offset - readStart_);
    return ZF_OK;
}

int32_t Stream::readAt(int64_t offset, void* buffer, size_t n) {
    if (offset < 0 || n > static_cast<uint64_t>(INT64_MAX) ||
        static_cast<int64_t>(n) > length_ - offset) {
        return ZF_E_CORRUPT;
    }
    if (n == 0) return ZF_OK;
    if (n >= kBufferBytes) return readDirect(offset, buffer, n);
    const uint8_t* p = nullptr;
    if (int32_t r = readSpan(offset, n, &p)) return r;
    std::memcpy(buffer, p, n);
    return ZF_OK;
}

int32_t Stream::writeSpan(int64_t offset, size_t n, uint8_t** bytes) {
    if (!token_.write) return ZF_E_READONLY;
    if (offset < 0 || n > kBufferBytes) return ZF_E_ARG;
    readLen_ = 0;
    // Only a write that continues the pending run and still fits joins it; any other sends the run
    // out and starts a new one.
    if (writeLen_ == 0 || offset != writeStart_ + static_cast<int64_t>(writeLen_) ||
        writeLen_ + n > kBufferBytes) {
        if (int32_t r = flush()) return r;
        writeStart_ = offset;
    }
    *bytes = writeBuf_.data() + writeLen_;
    // The span counts as written before the caller has filled it, so it must be filled whole
    // before anything flushes.
    writeLen_ += n;
    length_ = std::max(length_, offset + static_cast<int64_t>(n));
    return ZF_OK;
}

int32_t Stream::writeAt(int64_t offset, const void* buffer, size_t n) {
    if (n == 0) return ZF_OK;
    if (n >= kBufferBytes) return writeDirect(offset, buffer, n);
    uint8_t* p = nullptr;
    if (int32_t r = writeSpan(offset, n, &p)) return r;
    std::memcpy(p, buffer, n);
    return ZF_OK;
}

int32_t Stream::readDirect(int64_t offset, void* buffer, size_t n) {
    if (offset < 0 || offset > length_ || n > static_cast<uint64_t>(length_ - offset)) {
        return ZF_E_CORRUPT;
    }
    if (int32_t r = flush()) return r;
    return tokenRead(offset, static_cast<uint8_t*>(buffer), n);
}

int32_t Stream::writeDirect(int64_t offset, const void* buffer, size_t n) {
    if (offset < 0) return ZF_E_ARG;
    if (int32_t r = flush()) return r;
    readLen_ = 0;
    const int32_t r = tokenWrite(offset, static_cast<const uint8_t*>(buffer), n);
    if (r == ZF_OK) length_ = std::max(length_, offset + static_cast<int64_t>(n));
    return r;
}

int32_t Stream::flush() {
    if (writeLen_ == 0) return ZF_OK;
    const size_t n = writeLen_;
    // Cleared before the transfer, so bytes that failed to go out are not sent again by the next
    // flush.
    writeLen_ = 0;
    return tokenWrite(writeStart_, writeBuf_.data(), n);
}

}  // namespace zf
