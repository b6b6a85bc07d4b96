// The page text buffer's descriptor.
#include "core/text/pagetext.h"

#include "core/exceptions.h"
#include "core/model/object.h"
#include "core/streams.h"

namespace dsq {

namespace {
constexpr uint16_t kDescriptorLength = 12;
}

void PageTextBufferC::ReadDescriptor(InputStreamI& stream) {
    uint16_t size = 0;
    ReadU16(stream, size);
    if (size < kDescriptorLength) ThrowInvalidFile();
    uint32_t first = 0;
    uint32_t count = 0;
    uint16_t chunk = 0;
    ReadU32(stream, first);
    ReadU32(stream, count);
    ReadU16(stream, chunk);
    if (size > kDescriptorLength) stream.Skip(size - kDescriptorLength);
    start = first;
    startKnown = true;
    length = static_cast<uint16_t>(count);
    chunkIndex = static_cast<int16_t>(chunk);
    loaded = false;
}

void PageTextBufferC::WriteDescriptor(OutputStreamI& stream) const {
    WriteU16(stream, kDescriptorLength);
    WriteU32(stream, start);
    WriteU32(stream, length);
    WriteU16(stream, static_cast<uint16_t>(chunkIndex));
}

}  // namespace dsq
