// A window of a document's stream as the codec libraries see a file: a
// position, reads that stop at the window's end, writes at or after its
// base. libtiff, libjpeg and giflib reach the caller's token only through
// one of these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream.h"

namespace zf {

class StreamWindow {
  public:
    // From `base` to the end of the stream, or to base + limit when limit >= 0.
    explicit StreamWindow(Stream& stream, int64_t base = 0, int64_t limit = -1)
        : stream_(stream), base_(base), limit_(limit) {}
    StreamWindow(const StreamWindow&) = delete;
    StreamWindow& operator=(const StreamWindow&) = delete;

    // Bytes in the window.
    int64_t size() const;
    int64_t position() const { return pos_; }
    // False for a negative offset.
    bool seek(int64_t offset);

    // Up to n bytes at the position: the bytes read (fewer at the end), or
    // -1 when the stream fails (failure() then says how).
    int64_t read(void* buffer, int64_t n);
    // n bytes at the position: n, or -1 when the stream fails.
    int64_t write(const void* buffer, int64_t n);

    // The result of the first failing stream call, 0 none.
    int32_t failure() const { return failure_; }
    // failure(), or `otherwise` when the stream never failed.
    int32_t failureOr(int32_t otherwise) const { return failure_ ? failure_ : otherwise; }

    // Keeps the first n (at most kHeld) bytes of the window in memory, the
    // stream holding zeros there, until release() writes them: a file that
    // is never finished carries no signature.
    static constexpr size_t kHeld = 8;
    void hold(size_t n);
    int32_t release();

    // From now on reads fail and writes are accepted and dropped, without
    // touching the stream: for tearing a library's handle down.
    void detach() { detached_ = true; }

  private:
    int32_t fail(int32_t r) {
        if (!failure_) failure_ = r;
        return r;
    }

    Stream& stream_;
    int64_t base_;
    int64_t limit_;
    int64_t pos_ = 0;
    int32_t failure_ = 0;
    bool detached_ = false;
    uint8_t held_[kHeld] = {};
    size_t heldLen_ = 0;
};

}  // namespace zf
