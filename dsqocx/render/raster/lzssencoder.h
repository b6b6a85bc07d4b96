// The LZSS encoder: a match finder over binary search trees of the window's
// 18-byte strings, fed in pieces of any size; it suspends in the middle of a
// step when a piece runs out, so a stream of any length codes in fixed
// memory.
#ifndef DSQ_RENDER_RASTER_LZSSENCODER_H
#define DSQ_RENDER_RASTER_LZSSENCODER_H

#include <cstdint>

#include "render/raster/lzsswindow.h"

namespace dsq {

class OutputStreamI;

class LzssEncoderI : public LzssWindowI {
  public:
    static constexpr uint32_t kOutputBufferSize = 512;
    // Nodes 0 to 4095 are window positions, 4097 + b the root of the strings
    // that start with byte b; kNil means none.
    static constexpr uint16_t kNil = kWindowSize;
    static constexpr int32_t kRoots = kWindowSize + 1;
    static constexpr int32_t kNodeCount = kRoots + 256;

    // A tree node: its parent and its left (kLeft) and right (kRight)
    // children.
    static constexpr int kLeft = 0;
    static constexpr int kRight = 1;
    struct Node {
        uint16_t parent;
        uint16_t child[2];
    };

    LzssEncoderI();
    ~LzssEncoderI() override;
    LzssEncoderI(const LzssEncoderI&) = delete;
    LzssEncoderI& operator=(const LzssEncoderI&) = delete;

    // Empty trees and lookahead, the output holding its first flag byte.
    void Start() override;
    // Codes what is left (Encode (null, 0)), hands the filled part of the
    // output buffer to WriteOutput and ends.
    void Finish() override;
    // 9: takes count coded bytes.
    virtual void WriteOutput(const uint8_t* bytes, uint32_t count) = 0;

    // Codes n more bytes, continuing where the last call stopped; a null
    // pointer says that the input is complete.
    void Encode(const void* bytes, uint32_t n);

    // The next window position to be replaced (s) and the best match found.
    int32_t deletePosition = 0;
    int32_t matchPosition = 0;
    int32_t matchLength = 0;
    // The flag bit of the next item.
    uint32_t flagMask = 1;
    int32_t lookaheadLength = 0;
    int32_t lastMatchLength = 0;
    // The steps of the last item taken so far, and whether a piece ran out
    // in the middle of them.
    int32_t stepCounter = 0;
    int32_t suspended = 0;
    // Set until the first 18 bytes (or all there are) are in the lookahead.
    int32_t filling = 1;
    Node nodes[kNodeCount];
    uint32_t outputBufferSize = kOutputBufferSize;
    uint8_t* outputBuffer;
    uint8_t* outputPointer;
    uint8_t* flagPointer;

  private:
    void InsertNode(int32_t r);
    void DeleteNode(int32_t p);
};

// An encoder that writes its coded bytes into an output stream (not owned).
class StreamLzssEncoderC : public LzssEncoderI {
  public:
    void WriteOutput(const uint8_t* bytes, uint32_t count) override;

    OutputStreamI* target = nullptr;
};

}  // namespace dsq

#endif
