// The LZW-decoding input stream of coded chunks (coding kind 1). One
// decoder serves the process and is lent to one stream at a time; a stream
// that finds it lent decodes with a private one.
#ifndef DSQ_RENDER_RASTER_DECODINGSTREAM_H
#define DSQ_RENDER_RASTER_DECODINGSTREAM_H

#include <cstdint>

#include "core/streams.h"

namespace dsq {

class LzwDecoderC;
class StreamLzwDecoderC;

class DecodingInputStreamC : public InputStreamI {
  public:
    // Decodes what it reads from the source (not owned). The chunk container
    // passes its buffer size and 8, 0, 0, 0, 0, 0, 0. Row mode is not built:
    // a stream with it set throws CNotSupportedException at its first read.
    DecodingInputStreamC(InputStreamI* source, uint32_t bufferSize, int32_t codeSize,
                         int32_t earlyChange, int32_t bitOrder, int32_t rowMode,
                         int32_t rowParameter1, int32_t rowParameter2, int32_t rowParameter3);
    // Releases the decoder; the last living decoding stream deletes the
    // shared one.
    ~DecodingInputStreamC() override;

    // 7: the source's buffered bytes and this stream's are dropped and the
    // decoder released, so that the next read decodes afresh from the
    // source's position.
    void DiscardBuffer() override;
    // 8: the source stream.
    InputStreamI* GetSource() override;
    // 9: decodes up to n bytes (attaching a decoder on first use); invalid
    // data throws CNotSupportedException.
    uint32_t Fill(void* destination, uint32_t n) override;

    // The attached decoder, or null.
    LzwDecoderC* Decoder() const;
    // The process's shared decoder, or null while none exists.
    static LzwDecoderC* SharedDecoder();

    InputStreamI* source;
    StreamLzwDecoderC* decoder = nullptr;
    int32_t codeSize;
    int32_t earlyChange;
    int32_t bitOrder;
    int32_t rowMode;
    int32_t rowParameters[3];

  private:
    void AttachDecoder();
    void ReleaseDecoder();
};

}  // namespace dsq

#endif
