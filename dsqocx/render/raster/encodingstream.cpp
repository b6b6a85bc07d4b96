// The LZSS-encoding output stream and the lending of the shared encoder.
#include "render/raster/encodingstream.h"

#include "render/raster/lzssencoder.h"

namespace dsq {

namespace {

// The shared encoder (made on first need), the stream it is lent to, and
// the number of living encoding streams; used on the control's thread only.
StreamLzssEncoderC* gSharedEncoder = nullptr;
EncodingOutputStreamC* gBorrower = nullptr;
int32_t gLivingStreams = 0;

}  // namespace

EncodingOutputStreamC::EncodingOutputStreamC(OutputStreamI* target, uint32_t bufferSize)
    : OutputStreamI(bufferSize, 2), target(target) {
    ++gLivingStreams;
}

EncodingOutputStreamC::~EncodingOutputStreamC() {
    ReleaseEncoder();
    if (--gLivingStreams == 0) {
        delete gSharedEncoder;
        gSharedEncoder = nullptr;
    }
}

uint32_t EncodingOutputStreamC::Flush() {
    OutputStreamI::Flush();
    if (encoder != nullptr) {
        try {
            encoder->Finish();
        } catch (...) {
            ReleaseEncoder();
            throw;
        }
        ReleaseEncoder();
    }
    return emitted;
}

OutputStreamI* EncodingOutputStreamC::GetSink() {
    return target;
}

void EncodingOutputStreamC::Emit(const void* source, uint32_t n) {
    if (encoder == nullptr) AttachEncoder();
    // A null pointer would end the encoder's input.
    if (n != 0) encoder->Encode(source, n);
    emitted += n;
}

LzssEncoderI* EncodingOutputStreamC::Encoder() const {
    return encoder;
}

LzssEncoderI* EncodingOutputStreamC::SharedEncoder() {
    return gSharedEncoder;
}

void EncodingOutputStreamC::AttachEncoder() {
    if (gBorrower != nullptr) {
        encoder = new StreamLzssEncoderC;
    } else {
        if (gSharedEncoder == nullptr) gSharedEncoder = new StreamLzssEncoderC;
        encoder = gSharedEncoder;
        gBorrower = this;
    }
    encoder->target = target;
    encoder->Start();
}

void EncodingOutputStreamC::ReleaseEncoder() {
    if (encoder == nullptr) return;
    encoder->target = nullptr;
    if (encoder == gSharedEncoder)
        gBorrower = nullptr;
    else
        delete encoder;
    encoder = nullptr;
}

}  // namespace dsq
