// Execute frames: a u32 little-endian length and that many bytes.
#include "ddeframe.h"

#include <win/dde.h>

#include <algorithm>

namespace win::dde {

// Rebuilds frames from a byte stream cut at arbitrary points, header first and then body. feed
// stops at the end of a frame and returns the bytes it used, so the caller can take the frame,
// call next and feed the rest.
size_t FrameReader::feed(const uint8_t* data, size_t size) {
    size_t used = 0;
    while (used < size && state_ == FrameState::more) {
        if (have_ < 4) {
            header_[have_++] = data[used++];
            if (have_ == 4) {
                length_ = uint32_t(header_[0]) | uint32_t(header_[1]) << 8 |
                          uint32_t(header_[2]) << 16 | uint32_t(header_[3]) << 24;
                // Checked before reserving memory. The bad state is final, since next only leaves
                // a finished frame.
                if (length_ == 0 || length_ > DDE_MAX_EXECUTE) {
                    state_ = FrameState::bad;
                    return used;
                }
                body_.reserve(length_);
            }
            continue;
        }
        const size_t take = std::min(size - used, size_t(length_) - body_.size());
        body_.append(reinterpret_cast<const char*>(data + used), take);
        used += take;
        if (body_.size() == length_) state_ = FrameState::frame;
    }
    return used;
}

void FrameReader::next() {
    if (state_ != FrameState::frame) return;
    have_ = 0;
    length_ = 0;
    body_.clear();
    state_ = FrameState::more;
}

}  // namespace win::dde
