// The LZSS-decoding input stream and the lending of the shared decoder.
#include "core/lzssstream.h"

#include <cstring>

#include "render/raster/lending.h"

namespace dsq {

namespace {

CoderLenderC<LzssSourceDecoderC> gDecoders;

}  // namespace

uint32_t LzssSourceDecoderC::ReadInput(uint8_t* buffer, uint32_t count) {
    if (source == nullptr) return 0;
    // The fast path needs the whole count in the buffer; cursor and available move together so
    // that later reads of the source continue at the next coded byte.
    if (source->available >= count) {
        std::memcpy(buffer, source->cursor, count);
        source->cursor += count;
        source->available -= count;
        return count;
    }
    return source->Read(buffer, count);
}

LzssDecodingStreamC::LzssDecodingStreamC(InputStreamI* source, uint32_t bufferSize)
    : InputStreamI(bufferSize, 2), source(source) {
    gDecoders.StreamMade();
}

LzssDecodingStreamC::~LzssDecodingStreamC() {
    // The decoder goes back before this stream is counted out, because the last stream to go
    // deletes the shared one.
    ReleaseDecoder();
    gDecoders.StreamGone();
}

void LzssDecodingStreamC::DiscardBuffer() {
    if (source != nullptr) source->DiscardBuffer();
    InputStreamI::DiscardBuffer();
    ReleaseDecoder();
}

InputStreamI* LzssDecodingStreamC::GetSource() {
    return source;
}

uint32_t LzssDecodingStreamC::Fill(void* destination, uint32_t n) {
    if (decoder == nullptr) {
        decoder = gDecoders.Lend(this, [] { return new LzssSourceDecoderC; });
        // Set before Start, since ReadInput delivers nothing while the source is null.
        decoder->source = source;
        decoder->Start();
    }
    return decoder->Read(destination, n);
}

LzssSourceDecoderC* LzssDecodingStreamC::SharedDecoder() {
    return gDecoders.Shared();
}

void LzssDecodingStreamC::ReleaseDecoder() {
    if (decoder == nullptr) return;
    // Finish runs with the source still attached. Clearing both pointers afterwards keeps the
    // returned decoder from referring to this source and makes a second release do nothing.
    decoder->Finish();
    decoder->source = nullptr;
    gDecoders.Return(decoder);
    decoder = nullptr;
}

}  // namespace dsq
