// The page entry and the page label.
#include <win/system.h>

#include "core/exceptions.h"
#include "core/model/docpage.h"
#include "core/model/object.h"
#include "core/model/pagelist.h"
#include "core/streams.h"

namespace dsq {

namespace {

constexpr uint16_t kEntryBase = 12;
constexpr uint8_t kNoTextHint = 0x01;
constexpr uint8_t kWideText = 0x02;

char labelChar(uint32_t v) {
    return static_cast<char>(v % 224 + 32);
}

}  // namespace

void DocPageC::ReadEntry(InputStreamI& stream) {
    contentLoaded = false;
    uint16_t size = 0;
    uint32_t w = 0;
    uint32_t h = 0;
    uint16_t chunk = 0;
    ReadU16(stream, size);
    if (size < kEntryBase) ThrowInvalidFile();
    ReadU32(stream, w);
    ReadU32(stream, h);
    ReadU16(stream, chunk);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    contentChunk = static_cast<int16_t>(chunk);
    uint32_t remaining = size - kEntryBase;
    textHint = true;
    wideText = false;
    if (remaining > 0) {
        const uint8_t flags = ReadU8(stream);
        textHint = (flags & kNoTextHint) == 0;
        wideText = (flags & kWideText) != 0;
        --remaining;
    }
    if (remaining > 0) {
        if (remaining < 2) ThrowInvalidFile();
        uint16_t n = 0;
        ReadU16(stream, n);
        remaining -= 2;
        if (n > remaining) ThrowInvalidFile();
        ReadText(stream, n, label);
        labelFromFile = true;
        remaining -= n;
    }
    if (remaining > 0) stream.Skip(remaining);
    pageRecord.Read(stream);
    text.ReadDescriptor(stream);
}

void DocPageC::WriteEntry(OutputStreamI& stream) {
    if (label.empty()) MakeLabel();
    labelFromFile = true;
    const auto n = static_cast<uint16_t>(label.size());
    WriteU16(stream, static_cast<uint16_t>(n + 15));
    WriteU32(stream, static_cast<uint32_t>(width));
    WriteU32(stream, static_cast<uint32_t>(height));
    WriteU16(stream, static_cast<uint16_t>(contentChunk));
    WriteU8(stream,
            static_cast<uint8_t>((textHint ? 0 : kNoTextHint) | (wideText ? kWideText : 0)));
    WriteU16(stream, n);
    WriteBytes(stream, label.data(), n);
    pageRecord.Write(stream);
    text.WriteDescriptor(stream);
}

const std::string& DocPageC::GetLabel() {
    if (label.empty()) MakeLabel();
    return label;
}

void DocPageC::MakeLabel() {
    const auto self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
    const uint32_t ticks = win::GetTickCount();
    const auto owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(document));
    label.clear();
    for (uint32_t v : {self, self >> 8, ticks, ticks >> 8, owner}) label += labelChar(v);
    label += '.';
    labelFromFile = false;
}

}  // namespace dsq
