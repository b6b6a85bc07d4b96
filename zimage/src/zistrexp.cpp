// Stream exports: queries, start, transfer and finish of get and put
// streams.
#include <type_traits>

#include "zicall.h"
#include "ziconvstream.h"
#include "zistream.h"

namespace {

// Bytes per line, band lines and flags a stream suggests for the image.
bool query(const ZiCall& call, const ZiImage& image, const ZI_GetDescriptor* descriptor,
           uint32_t* bytesPerLine, uint32_t* bandLines, ZI_StreamFlags* flags) {
    int32_t depth = 0;
    const PxmError err = pxmGetDepth(image.Context(), image.Library(), &depth);
    if (err != PXM_OK) {
        call.Instance().RecordLibrary(err);
        return false;
    }
    const uint64_t bits = descriptor ? ZiTypeBits(descriptor->targetType) : uint64_t(depth);
    const uint64_t width = descriptor ? descriptor->width : image.Width();
    const uint64_t bytes = (bits * width + 7) / 8;
    if (!call.Check(bytes <= UINT32_MAX, ZI_ERR_BAD_ARGUMENT)) return false;
    *bytesPerLine = static_cast<uint32_t>(bytes);
    *bandLines = descriptor ? 16 : 0;
    *flags = ZI_STREAM_BGR_ORDER | (depth != 1 ? ZI_STREAM_INVERT : 0);
    return true;
}

// Bytes per line must hold the line padded to whole words, since a put
// reads and a get writes whole words of every line.
bool lineFits(const ZiCall& call, const ZiImage& image, ZI_StreamFlags flags,
              uint32_t bytesPerLine) {
    if (!image.Library()) return true;  // the stream's set-up reports it
    const size_t line = ZiStreamLineBytes(image.Context(), image.Library(), flags);
    return call.Check(bytesPerLine >= ZiPaddedLine(line), ZI_ERR_BAD_ARGUMENT);
}

// The start exports: the checks in their order (reserved not 0 keeps
// -993), the operation announced, then a stream of class T set up on the
// image; its handle is handed out, or the stream is destroyed and the
// operation ends.
// A converting stream checks its band's lines itself, which need not be
// the image's.
template <typename T>
ZI_Result startStream(const char* name, ZI_Operation code, ZI_Handle instance, ZI_Handle image,
                      ZI_StreamFlags flags, uint32_t bytesPerLine, uint32_t reserved,
                      ZI_Handle* stream, uint32_t bandLines = 0,
                      const ZI_GetDescriptor* descriptor = nullptr) {
    ZiCall call(name);
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    ZiImage* found = call.Image(image, ZiCall::kAnyImage);
    if (!found || !call.Check(bytesPerLine != 0, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(reserved == 0, ZI_ERR_NOT_SUPPORTED) ||
        !call.Check(stream != nullptr, ZI_ERR_BAD_ARGUMENT) ||
        (!descriptor && !lineFits(call, *found, flags, bytesPerLine)))
        return call.Result();
    if (call.Announce(code)) {
        T* made = ZiMake<T>(&call.Instance());
        bool ok = false;
        if constexpr (std::is_same_v<T, ZiConvertGetStream>)
            ok = made && made->Start(*found, flags, bytesPerLine, bandLines, *descriptor);
        else
            ok = made && made->Init(found->Library(), flags, bytesPerLine);
        if (ok && !ZiFailed(call.Result())) {
            *stream = made->Handle();
            return call.Result();
        }
        ZiOwnedObject::Destroy(made);
    }
    call.Conclude();
    return call.Result();
}

// The finish exports: any stream kind ends; 0 once the handle is known.
ZI_Result finish(const char* name, ZI_Handle stream) {
    ZiCall call(name);
    ZiStream* found = call.EnterObject<ZiStream>(stream);
    if (!found) return ZI_ERR_BAD_HANDLE;
    call.Conclude();
    ZiOwnedObject::Destroy(found);
    return ZI_OK;
}

}  // namespace

extern "C" {

ZI_Result ZI_GetQuery(ZI_Handle instance, ZI_Handle image, const ZI_GetDescriptor* descriptor,
                      uint32_t* bytesPerLine, uint32_t* bandLines, ZI_StreamFlags* flags) {
    ZiCall call("ZI_GetQuery");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    const ZiImage* found = call.Image(image, ZiCall::kAnyImage);
    if (!found || !call.Check(bytesPerLine && bandLines && flags, ZI_ERR_BAD_ARGUMENT))
        return call.Result();
    query(call, *found, descriptor, bytesPerLine, bandLines, flags);
    return call.Result();
}

ZI_Result ZI_GetStart(ZI_Handle instance, ZI_Handle image, ZI_StreamFlags flags,
                      uint32_t bytesPerLine, uint32_t bandLines, const ZI_GetDescriptor* descriptor,
                      ZI_Handle* stream) {
    if (descriptor)
        return startStream<ZiConvertGetStream>("ZI_GetStart", ZI_OP_GET, instance, image, flags,
                                               bytesPerLine, 0, stream, bandLines, descriptor);
    return startStream<ZiGetStream>("ZI_GetStart", ZI_OP_GET, instance, image, flags, bytesPerLine,
                                    0, stream);
}

ZI_Result ZI_Get(ZI_Handle stream, void* buffer, uint32_t planeSelector, uint32_t lineCount) {
    ZiCall call("ZI_Get");
    ZiStream* found = call.EnterObject<ZiStream>(stream);
    if (!found) return ZI_ERR_BAD_HANDLE;
    if (call.Announce(ZI_OP_GET)) found->Get(buffer, planeSelector, lineCount);
    return call.Result();
}

ZI_Result ZI_GetFinish(ZI_Handle stream) {
    return finish("ZI_GetFinish", stream);
}

ZI_Result ZI_PutQuery(ZI_Handle instance, ZI_Handle image, uint32_t reserved,
                      uint32_t* bytesPerLine, uint32_t* bandLines, ZI_StreamFlags* flags) {
    ZiCall call("ZI_PutQuery");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    const ZiImage* found = call.Image(image, ZiCall::kAnyImage);
    if (!found || !call.Check(reserved == 0, ZI_ERR_NOT_SUPPORTED) ||
        !call.Check(bytesPerLine && bandLines && flags, ZI_ERR_BAD_ARGUMENT))
        return call.Result();
    query(call, *found, nullptr, bytesPerLine, bandLines, flags);
    return call.Result();
}

ZI_Result ZI_PutStart(ZI_Handle instance, ZI_Handle image, ZI_StreamFlags flags,
                      uint32_t bytesPerLine, uint32_t, uint32_t reserved, ZI_Handle* stream) {
    return startStream<ZiPutStream>("ZI_PutStart", ZI_OP_PUT, instance, image, flags, bytesPerLine,
                                    reserved, stream);
}

ZI_Result ZI_Put(ZI_Handle stream, const void* buffer, uint32_t planeSelector, uint32_t lineCount) {
    ZiCall call("ZI_Put");
    ZiStream* found = call.EnterObject<ZiStream>(stream);
    if (!found) return ZI_ERR_BAD_HANDLE;
    found->Put(buffer, planeSelector, lineCount);
    return call.Result();
}

ZI_Result ZI_PutFinish(ZI_Handle stream) {
    return finish("ZI_PutFinish", stream);
}

}  // extern "C"
