// The LZSS coding of chunks: items grouped by eight behind a flag byte read
// from bit 0, a set bit a literal byte, a clear bit a match of two bytes
// b1, b2 that copies (b2 & 0x0F) + 3 bytes from the absolute window
// position b1 | (b2 & 0xF0) << 4. The window holds 4096 bytes and the
// write position starts at 4078; the data ends where the input ends.
#ifndef DSQ_RENDER_RASTER_LZSSWINDOW_H
#define DSQ_RENDER_RASTER_LZSSWINDOW_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

// The window that the decoder and the encoder share.
class LzssWindowI : public ObjectC {
  public:
    static constexpr int32_t kWindowSize = 4096;
    static constexpr int32_t kWindowMask = kWindowSize - 1;
    static constexpr int32_t kMaxMatch = 18;
    static constexpr int32_t kMinMatch = 3;
    // Window positions 0 to 16 repeated behind the window, for comparisons
    // that run past its end.
    static constexpr int32_t kMirror = kMaxMatch - 1;
    static constexpr int32_t kStartPosition = kWindowSize - kMaxMatch;

    LzssWindowI();

    // 7: started, the write position at 4078 and the whole window, mirror
    // included, spaces: what a chunk decodes to depends on its bytes alone.
    virtual void Start();
    // 8: no longer started.
    virtual void Finish();

    // 1 started, 0 not.
    int32_t state = 0;
    int32_t writePosition = kStartPosition;
    uint8_t window[kWindowSize + kMirror];
};

// The decoder. A subclass supplies the coded bytes through ReadInput.
class LzssInputStreamC : public LzssWindowI {
  public:
    static constexpr uint32_t kInputBufferSize = 512;

    LzssInputStreamC();
    ~LzssInputStreamC() override;
    LzssInputStreamC(const LzssInputStreamC&) = delete;
    LzssInputStreamC& operator=(const LzssInputStreamC&) = delete;

    // Also clears the flags, the input and the pending bytes.
    void Start() override;
    void Finish() override;
    // 9: fetches up to size coded bytes into the buffer; the count, 0 at the
    // end of the input.
    virtual uint32_t ReadInput(uint8_t* buffer, uint32_t size) = 0;

    // Delivers up to n decoded bytes; fewer only at the end of the input
    // (which may cut a match's two bytes short).
    uint32_t Read(void* destination, uint32_t n);
    using ObjectC::Read;

    // The flag byte being worked through, its spent bits shifted out, with
    // a bit above it for every item still to come.
    uint32_t flags = 0;
    uint32_t inputBufferSize = kInputBufferSize;
    uint32_t inputLeft = 0;
    uint8_t* inputBuffer;
    uint8_t* inputPointer;
    // The part of a match that did not fit the caller's request.
    uint8_t pending[kMaxMatch];
    uint8_t* pendingPointer = pending;
    uint32_t pendingCount = 0;
};

}  // namespace dsq

#endif
