// The resource base and the record fields the resources share.
#include "core/objects/graphicstate/graphicstate.h"

namespace dsq {

GraphicStateI::GraphicStateI(const GraphicStateI& other) : GraphicObjectI(other) {
    owner = nullptr;
    resourceIndex = kNoResourceIndex;
    useCount = kPrivateUse;
}

GraphicStateI& GraphicStateI::operator=(const GraphicStateI& other) {
    classTag = other.classTag;
    owner = other.owner;
    return *this;
}

void GraphicStateI::Transform(const TransformC&) {}

void ReadFixed(InputStreamI& stream, Fixed& value) {
    uint32_t raw = 0;
    ReadU32(stream, raw);
    value = static_cast<Fixed>(raw);
}

void WriteFixed(OutputStreamI& stream, Fixed value) {
    WriteU32(stream, static_cast<uint32_t>(value));
}

void ReadColour(InputStreamI& stream, RgbColor& colour) {
    colour.red = ReadU8(stream);
    colour.green = ReadU8(stream);
    colour.blue = ReadU8(stream);
}

void WriteColour(OutputStreamI& stream, const RgbColor& colour) {
    WriteU8(stream, colour.red);
    WriteU8(stream, colour.green);
    WriteU8(stream, colour.blue);
}

}  // namespace dsq
