// The LZW-decoding input stream and the lending of the shared decoder.
#include "render/raster/decodingstream.h"

#include "core/exceptions.h"
#include "render/raster/lzwdecoder.h"

namespace dsq {

namespace {

// The shared decoder (made on first need), the stream it is lent to, and
// the number of living decoding streams; used on the control's thread only.
StreamLzwDecoderC* gSharedDecoder = nullptr;
DecodingInputStreamC* gBorrower = nullptr;
int32_t gLivingStreams = 0;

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
    ++gLivingStreams;
}

DecodingInputStreamC::~DecodingInputStreamC() {
    ReleaseDecoder();
    if (--gLivingStreams == 0) {
        delete gSharedDecoder;
        gSharedDecoder = nullptr;
    }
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
    if (rowMode != 0) throw CNotSupportedException();
    if (decoder == nullptr) AttachDecoder();
    return decoder->Read(destination, n);
}

LzwDecoderC* DecodingInputStreamC::Decoder() const {
    return decoder;
}

LzwDecoderC* DecodingInputStreamC::SharedDecoder() {
    return gSharedDecoder;
}

void DecodingInputStreamC::AttachDecoder() {
    if (gBorrower != nullptr) {
        decoder = new StreamLzwDecoderC(codeSize, earlyChange, bitOrder, bufferSize);
    } else {
        if (gSharedDecoder == nullptr)
            gSharedDecoder = new StreamLzwDecoderC(codeSize, earlyChange, bitOrder, bufferSize);
        decoder = gSharedDecoder;
        gBorrower = this;
        // The shared decoder codes as this stream says.
        decoder->codeSize = codeSize;
        decoder->earlyChange = earlyChange;
        decoder->bitOrder = bitOrder;
    }
    decoder->source = source;
    try {
        decoder->Start();
    } catch (...) {
        ReleaseDecoder();
        throw;
    }
}

void DecodingInputStreamC::ReleaseDecoder() {
    if (decoder == nullptr) return;
    decoder->Stop();
    decoder->source = nullptr;
    if (decoder == gSharedDecoder)
        gBorrower = nullptr;
    else
        delete decoder;
    decoder = nullptr;
}

}  // namespace dsq
