// Stream windows of the codec libraries.
#include "window.h"

#include <algorithm>
#include <cstring>

namespace zf {

// The inner max makes a base past the stream's end an empty window. With a stream of 100 bytes and
// base 40, limit 30 gives 30 and limit -1 gives 60.
int64_t StreamWindow::size() const {
    const int64_t n = std::max<int64_t>(0, stream_.length() - base_);
    return limit_ >= 0 ? std::min(n, limit_) : n;
}

bool StreamWindow::seek(int64_t offset) {
    // The second test keeps base_ + offset from overflowing. An offset past the end is accepted,
    // and a read there returns 0.
    if (offset < 0 || offset > INT64_MAX - base_) return false;
    pos_ = offset;
    return true;
}

int64_t StreamWindow::read(void* buffer, int64_t n) {
    if (detached_ || n < 0) return -1;
    const int64_t k = std::clamp<int64_t>(size() - pos_, 0, n);
    if (k == 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (int32_t r = stream_.readAt(base_ + pos_, out, static_cast<size_t>(k))) {
        fail(r);
        return -1;
    }
    // Held bytes are the window's, not the zeros in the stream.
    for (int64_t i = pos_; i < pos_ + k && i < static_cast<int64_t>(heldLen_); ++i) {
        out[i - pos_] = held_[i];
    }
    pos_ += k;
    return k;
}

int64_t StreamWindow::write(const void* buffer, int64_t n) {
    if (n < 0) return -1;
    // The position still moves, so the library sees an ordinary successful write.
    if (detached_) {
        pos_ += n;
        return n;
    }
    // A write that would cross the limit is refused whole; nothing of it reaches the stream.
    if (limit_ >= 0 && pos_ + n > limit_) {
        fail(ZF_E_IO);
        return -1;
    }
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    // The held part goes to memory, zeros to the stream.
    static const uint8_t kZeros[kHeld] = {};
    // With 8 held bytes, position 6 and n = 5, two bytes go to held_ and three go to the stream at
    // base_ + 8.
    if (pos_ < static_cast<int64_t>(heldLen_) && n > 0) {
        const int64_t k = std::min<int64_t>(n, static_cast<int64_t>(heldLen_) - pos_);
        std::memcpy(held_ + pos_, in, static_cast<size_t>(k));
        if (int32_t r = stream_.writeAt(base_ + pos_, kZeros, static_cast<size_t>(k))) {
            fail(r);
            return -1;
        }
        done = k;
    }
    if (done < n) {
        if (int32_t r =
                stream_.writeAt(base_ + pos_ + done, in + done, static_cast<size_t>(n - done))) {
            fail(r);
            return -1;
        }
    }
    pos_ += n;
    return n;
}

void StreamWindow::hold(size_t n) {
    heldLen_ = std::min(n, kHeld);
    std::memset(held_, 0, sizeof held_);
}

int32_t StreamWindow::release() {
    const size_t n = heldLen_;
    // Cleared before the write, so a second release() does nothing and later reads and writes use
    // the stream's own bytes.
    heldLen_ = 0;
    if (n == 0 || detached_) return ZF_OK;
    // Only what was written: the stream may be shorter than the held part.
    const size_t written = static_cast<size_t>(std::clamp<int64_t>(size(), 0, n));
    if (written == 0) return ZF_OK;
    if (int32_t r = stream_.writeAt(base_, held_, written)) return fail(r);
    return ZF_OK;
}

}  // namespace zf
