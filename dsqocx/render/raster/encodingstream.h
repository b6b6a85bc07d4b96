// The LZSS-encoding output stream of coded chunks (coding kind 2). One
// encoder serves the process and is lent to one stream at a time; a stream
// that finds it lent codes with a private one.
#ifndef DSQ_RENDER_RASTER_ENCODINGSTREAM_H
#define DSQ_RENDER_RASTER_ENCODINGSTREAM_H

#include <cstdint>

#include "core/streams.h"

namespace dsq {

class LzssEncoderI;
class StreamLzssEncoderC;

class EncodingOutputStreamC : public OutputStreamI {
  public:
    // Codes what is written to it into the target (not owned).
    EncodingOutputStreamC(OutputStreamI* target, uint32_t bufferSize);
    // Releases the encoder without finishing it: the target lacks the items
    // still held. The last living encoding stream deletes the shared one.
    ~EncodingOutputStreamC() override;

    // 7: codes the buffered bytes, ends the coded segment (the encoder
    // hands its last items to the target and is released) and answers the
    // count of bytes handed to the stream. The next write starts a new
    // segment.
    uint32_t Flush() override;
    // 8: the target stream, which counts the coded bytes.
    OutputStreamI* GetSink() override;
    // 9: codes n bytes (attaching and starting an encoder on first use).
    void Emit(const void* source, uint32_t n) override;

    // The attached encoder, or null.
    LzssEncoderI* Encoder() const;
    // The process's shared encoder, or null while none exists.
    static LzssEncoderI* SharedEncoder();

    OutputStreamI* target;
    StreamLzssEncoderC* encoder = nullptr;

  private:
    void AttachEncoder();
    void ReleaseEncoder();
};

}  // namespace dsq

#endif
