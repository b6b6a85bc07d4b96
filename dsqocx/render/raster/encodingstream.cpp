// The LZSS-encoding output stream and the lending of the shared encoder.
#include "render/raster/encodingstream.h"

#include "render/raster/lending.h"
#include "render/raster/lzssencoder.h"

namespace dsq {

namespace {

// Shared by all encoding streams, and told of each one made and gone.
CoderLenderC<StreamLzssEncoderC> gEncoders;

}  // namespace

EncodingOutputStreamC::EncodingOutputStreamC(OutputStreamI* target, uint32_t bufferSize)
    : OutputStreamI(bufferSize, 2), target(target) {
    gEncoders.StreamMade();
}

EncodingOutputStreamC::~EncodingOutputStreamC() {
    ReleaseEncoder();
    gEncoders.StreamGone();
}

uint32_t EncodingOutputStreamC::Flush() {
    // Runs first because the bytes still buffered pass through Emit, which may only now attach the
    // encoder tested below.
    OutputStreamI::Flush();
    if (encoder != nullptr) {
        try {
            encoder->Finish();
        } catch (...) {
            // A failed Finish still gives the encoder back, so that the next write starts with a
            // fresh attachment.
            ReleaseEncoder();
            throw;
        }
        ReleaseEncoder();
    }
    // The total since the stream was made, counted before coding; Flush does not reset it between
    // segments.
    return emitted;
}

OutputStreamI* EncodingOutputStreamC::GetSink() {
    return target;
}

void EncodingOutputStreamC::Emit(const void* source, uint32_t n) {
    // Happens even when n is 0, so an empty write also opens a segment that Flush then finishes.
    if (encoder == nullptr) AttachEncoder();
    // A null pointer would end the encoder's input.
    if (n != 0) encoder->Encode(source, n);
    emitted += n;
}

LzssEncoderI* EncodingOutputStreamC::Encoder() const {
    return encoder;
}

LzssEncoderI* EncodingOutputStreamC::SharedEncoder() {
    return gEncoders.Shared();
}

void EncodingOutputStreamC::AttachEncoder() {
    encoder = gEncoders.Lend(this, [] { return new StreamLzssEncoderC; });
    encoder->target = target;
    encoder->Start();
}

void EncodingOutputStreamC::ReleaseEncoder() {
    if (encoder == nullptr) return;
    // Cleared before Return, so that the encoder does not keep a pointer to a target it no longer
    // serves.
    encoder->target = nullptr;
    gEncoders.Return(encoder);
    encoder = nullptr;
}

}  // namespace dsq
