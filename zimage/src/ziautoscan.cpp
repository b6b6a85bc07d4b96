// Autoscan session exports. Sessions are not offered yet: the start keeps
// -993 after its checks, and the session-only exports find no session.
// ZI_TaskPutStart and ZI_TaskPutFinish ask any stream, which keeps -993
// unless it offers them.
#include <zimage/ziautoscan.h>

#include "zicall.h"
#include "zistream.h"

namespace {

// The exports that take only sessions: -995 for anything else.
ZiStream* findSession(ZiCall& call, ZI_Handle session) {
    ZiStream* found = ZiFind<ZiStream>(session);
    return found && found->IsAutoscanSession() ? call.EnterObject<ZiStream>(session) : nullptr;
}

}  // namespace

extern "C" {

ZI_Result ZI_AutoscanStart(ZI_Handle instance, const ZI_AutoscanParams* params, ZI_Handle preview,
                           ZI_Handle* session) {
    ZiCall call("ZI_AutoscanStart");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    if ((preview != 0 && !call.Image(preview)) ||
        !call.Check(params != nullptr, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(session != nullptr, ZI_ERR_BAD_ARGUMENT))
        return call.Result();
    if (call.Announce(ZI_OP_AUTOSCAN)) call.Keep(ZI_ERR_NOT_SUPPORTED);
    call.Conclude();
    return call.Result();
}

ZI_Result ZI_TaskPutStart(ZI_Handle session, ZI_StreamFlags flags, uint32_t bytesPerLine,
                          uint32_t word1, uint32_t word2) {
    ZiCall call("ZI_TaskPutStart");
    ZiStream* found = call.EnterObject<ZiStream>(session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    if (call.Announce(ZI_OP_PUT)) found->TaskPutStart(flags, bytesPerLine, word1, word2);
    if (ZiFailed(call.Result())) call.Conclude();
    return call.Result();
}

ZI_Result ZI_TaskPutFinish(ZI_Handle session) {
    ZiCall call("ZI_TaskPutFinish");
    ZiStream* found = call.EnterObject<ZiStream>(session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    found->TaskPutFinish();
    call.Conclude();
    return call.Result();
}

ZI_Result ZI_AutoscanPassComplete(ZI_Handle session, ZI_Rect*) {
    ZiCall call("ZI_AutoscanPassComplete");
    if (!findSession(call, session)) return ZI_ERR_BAD_HANDLE;
    if (call.Announce(ZI_OP_AUTOSCAN)) call.Keep(ZI_ERR_NOT_SUPPORTED);
    if (ZiFailed(call.Result())) call.Conclude();
    return call.Result();
}

ZI_Result ZI_GetResultBufSize(ZI_Handle session, uint32_t*) {
    ZiCall call("ZI_GetResultBufSize");
    if (!findSession(call, session)) return ZI_ERR_BAD_HANDLE;
    return call.Keep(ZI_ERR_NOT_SUPPORTED);
}

ZI_Result ZI_GetResultBuf(ZI_Handle session, void*) {
    ZiCall call("ZI_GetResultBuf");
    if (!findSession(call, session)) return ZI_ERR_BAD_HANDLE;
    return call.Keep(ZI_ERR_NOT_SUPPORTED);
}

ZI_Result ZI_AutoscanFinish(ZI_Handle session) {
    ZiCall call("ZI_AutoscanFinish");
    ZiStream* found = call.EnterObject<ZiStream>(session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    call.Conclude();
    ZiOwnedObject::Destroy(found);
    return ZI_OK;
}

}  // extern "C"
