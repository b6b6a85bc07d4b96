// The LZSS-decoding input stream (coding kind 2): decodes the coded bytes
// of a source stream with the LZSS decoder. One decoder serves the process
// and is lent to one stream at a time; a stream that finds it lent decodes
// with a private one.
#ifndef DSQ_CORE_LZSSSTREAM_H
#define DSQ_CORE_LZSSSTREAM_H

#include <cstdint>

#include "core/streams.h"
#include "render/raster/lzsswindow.h"

namespace dsq {

// The decoder, its coded bytes served from a source stream (not owned).
class LzssSourceDecoderC : public LzssInputStreamC {
  public:
    // Copies count bytes straight from the source's buffer when it holds
    // them, else reads through the source; the count that came.
    uint32_t ReadInput(uint8_t* buffer, uint32_t count) override;

    InputStreamI* source = nullptr;
};

class LzssDecodingStreamC : public InputStreamI {
  public:
    // Decodes what it reads from the source (not owned). The container
    // passes its chunk buffer size, the cache 2,048.
    LzssDecodingStreamC(InputStreamI* source, uint32_t bufferSize);
    // Releases the decoder; the last living decoding stream deletes the
    // shared one.
    ~LzssDecodingStreamC() override;

    // Drops the source's buffered bytes and this stream's and releases the
    // decoder: the next read decodes afresh, with a new window, from the
    // source's position.
    void DiscardBuffer() override;
    // The source: the coded bytes under the decoding.
    InputStreamI* GetSource() override;
    // Decodes up to n bytes, taking a decoder on first use.
    uint32_t Fill(void* destination, uint32_t n) override;

    // Nothing was delivered or buffered since construction or the last
    // DiscardBuffer: the source still stands where the coded data starts.
    bool IsFresh() const { return decoder == nullptr && available == 0; }

    // The process's shared decoder, or null while none exists.
    static LzssSourceDecoderC* SharedDecoder();

    InputStreamI* source;
    // The decoder in use, or null.
    LzssSourceDecoderC* decoder = nullptr;

  private:
    void ReleaseDecoder();
};

}  // namespace dsq

#endif
