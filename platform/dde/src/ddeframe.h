// The server's reader of execute frames from a connection's bytes.
#ifndef DDE_DDEFRAME_H
#define DDE_DDEFRAME_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace win::dde {

enum class FrameState { more, frame, bad };

// Collects bytes and hands out whole frames. bad is final: a length of 0 or
// above the maximum.
class FrameReader {
  public:
    // Takes up to size bytes and answers how many were used; stops after the
    // end of a frame (state() is then frame) or at a bad header.
    size_t feed(const uint8_t* data, size_t size);
    FrameState state() const { return state_; }
    // True while part of a frame has arrived.
    bool partial() const { return state_ == FrameState::more && (have_ > 0 || !body_.empty()); }
    // The frame's bytes; valid in the frame state until next().
    const std::string& frame() const { return body_; }
    // Drops the frame handed out and waits for the next one.
    void next();

  private:
    uint8_t header_[4] = {};
    size_t have_ = 0;  // header bytes so far
    uint32_t length_ = 0;
    std::string body_;
    FrameState state_ = FrameState::more;
};

}  // namespace win::dde

#endif
