// The token adapter: positioned, buffered reads and writes over the caller's
// stream callbacks.
#pragma once

#include <zfile/zfrecords.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zf {

class Stream {
  public:
    static constexpr size_t kBufferBytes = 64 * 1024;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Copies the token. ZF_E_ARG for a bad size word or a missing callback
    // (write only when `writable`). With `empty` the stream's content is
    // ignored (length 0); otherwise its length is asked once (ZF_E_IO when
    // it fails).
    int32_t attach(const ZF_TOKEN_S* token, bool writable, bool empty);

    // Length: the stream's, grown by every write.
    int64_t length() const { return length_; }

    // Reads n bytes at offset: ZF_E_CORRUPT past the end or on a short read,
    // ZF_E_IO when positioning fails.
    int32_t readAt(int64_t offset, void* buffer, size_t n);
    // Points at n bytes at offset inside the read buffer (n <= kBufferBytes),
    // valid until the next call on the stream.
    int32_t readSpan(int64_t offset, size_t n, const uint8_t** bytes);

    // Writes n bytes at offset (buffered); ZF_E_IO when the token refuses.
    int32_t writeAt(int64_t offset, const void* buffer, size_t n);
    // Room for n bytes at offset inside the write buffer (n <= kBufferBytes),
    // to be filled before the next call on the stream.
    int32_t writeSpan(int64_t offset, size_t n, uint8_t** bytes);
    // Hands buffered writes to the token.
    int32_t flush();

    // Unbuffered transfers straight between the token and the caller's
    // memory, for rows that need no conversion; checks as readAt/writeAt.
    int32_t readDirect(int64_t offset, void* buffer, size_t n);
    int32_t writeDirect(int64_t offset, const void* buffer, size_t n);

  private:
    enum class Op { None, Read, Write };

    int32_t place(int64_t offset, Op op);
    template <typename Buffer, typename Call>
    int32_t transfer(int64_t offset, Op op, Buffer* buffer, size_t n, Call call,
                     int32_t shortResult);
    int32_t tokenRead(int64_t offset, uint8_t* buffer, size_t n);
    int32_t tokenWrite(int64_t offset, const uint8_t* buffer, size_t n);
    int32_t fill(int64_t start, size_t n);

    ZF_TOKEN_S token_{};
    int64_t length_ = 0;
    int64_t tokenPos_ = -1;  // where the token stands, -1 unknown
    Op last_ = Op::None;

    std::vector<uint8_t> readBuf_;
    int64_t readStart_ = 0;
    size_t readLen_ = 0;

    std::vector<uint8_t> writeBuf_;
    int64_t writeStart_ = 0;
    size_t writeLen_ = 0;
};

}  // namespace zf
