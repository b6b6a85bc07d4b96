// The LZW-decoding input stream and the lending of the shared decoder.
#include "render/raster/decodingstream.h"

#include "core/exceptions.h"
#include "render/raster/lending.h"
#include "render/raster/lzwdecoder.h"

namespace dsq {

namespace {

// Shared by all decoding streams; the constructor and destructor report each stream to it.
CoderLenderC<StreamLzwDecoderC> gDecoders;

}  // namespace

DecodingInputStreamC::DecodingInputStreamC(InputStreamI* source, uint32_t bufferSize,
                                           int32_t codeSize, int32_t earlyChange, int32_t bitOrder,
                                           int32_t rowMode, int32_t rowParameter1,
                                           int32_t rowParameter2, int32_t rowParameter3)
    : InputStreamI(bufferSize, 1),
      source(source),
      codeSize(codeSize),
      earlyChange(earlyChange),
      bitOrder(bitOrder),
      rowMode(rowMode),
      rowParameters{rowParameter1, rowParameter2, rowParameter3} {
    gDecoders.StreamMade();
}

DecodingInputStreamC::~DecodingInputStreamC() {
    // The decoder goes back before the stream signs off, since the last stream's leaving deletes
    // the shared decoder.
    ReleaseDecoder();
    gDecoders.StreamGone();
}

void DecodingInputStreamC::DiscardBuffer() {
    if (source != nullptr) source->DiscardBuffer();
    InputStreamI::DiscardBuffer();
    ReleaseDecoder();
}

InputStreamI* DecodingInputStreamC::GetSource() {
    return source;
}

uint32_t DecodingInputStreamC::Fill(void* destination, uint32_t n) {
    // Checked before a decoder is attached, so a refused read borrows nothing.
    if (rowMode != 0) throw CNotSupportedException();
    if (decoder == nullptr) AttachDecoder();
    return decoder->Read(destination, n);
}

LzwDecoderC* DecodingInputStreamC::Decoder() const {
    return decoder;
}

LzwDecoderC* DecodingInputStreamC::SharedDecoder() {
    return gDecoders.Shared();
}

// Lends a decoder and sets it up for this stream. The lent one may have been built with another
// stream's settings, so they are all assigned again before Start; the buffer size is passed only
// at construction.
void DecodingInputStreamC::AttachDecoder() {
    decoder = gDecoders.Lend(
        this, [&] { return new StreamLzwDecoderC(codeSize, earlyChange, bitOrder, bufferSize); });
    // The shared decoder codes as this stream says.
    decoder->codeSize = codeSize;
    decoder->earlyChange = earlyChange;
    decoder->bitOrder = bitOrder;
    decoder->source = source;
    try {
        decoder->Start();
    } catch (...) {
        // Without this the decoder would stay lent, and the next Fill would find it attached and
        // read without a successful Start.
        ReleaseDecoder();
        throw;
    }
}

void DecodingInputStreamC::ReleaseDecoder() {
    if (decoder == nullptr) return;
    // Stop and the clearing of source come before Return, after which the decoder is no longer
    // this stream's to touch. The null pointer makes a repeated release harmless.
    decoder->Stop();
    decoder->source = nullptr;
    gDecoders.Return(decoder);
    decoder = nullptr;
}

}  // namespace dsq
