// The sign-on control: a profile name, a sign-on that needs the composer,
// the session identifier, and the sign-off.
#include <win/combase.h>

#include <atomic>

#include "mapi_internal.h"

namespace win {

// Provides the sign-on object, whose state is a user name and a session number. Creating one first
// brings the registry in line with the composer's presence. Signing on checks that presence again
// and draws a number from a counter shared by all session objects; signing off sets the number
// back to zero.
const CLSID CLSID_MAPISession = {
    0x943ccc06, 0x6946, 0x4215, {0x8a, 0xc9, 0x37, 0xa9, 0xdb, 0x58, 0x6d, 0xbf}};

namespace mapi {
namespace {

std::atomic<LONG> lastSession{0};

class Session final : public Control<Session> {
  public:
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* info, UINT* argErr) override {
        try {
            switch (member) {
                case DISPID_MAPISESSION_USERNAME:
                    return textProperty(userName_, flags, params, result, argErr);
                case DISPID_MAPISESSION_SESSIONID:
                    // The identifier is read-only; a put is refused here before it could be
                    // answered as a read.
                    if (flags & DISPATCH_PROPERTYPUT) return CTL_E_SETNOTSUPPORTED;
                    if (result) {
                        VariantInit(result);
                        result->vt = VT_I4;
                        result->lVal = session_;
                    }
                    return S_OK;
                case DISPID_MAPISESSION_SIGNON:
                    // No profile to check: the composer's presence is the sign-on.
                    if (!composerPresent())
                        return raise(mapiLoginFailure, "Login has failed", info);
                    // Zero means signed off. A repeated sign-on keeps its number, while signing
                    // off and on again draws a new one: 1, then 2.
                    if (session_ == 0) session_ = ++lastSession;
                    return S_OK;
                case DISPID_MAPISESSION_SIGNOFF:
                    session_ = 0;
                    return S_OK;
                default:
                    return DISP_E_MEMBERNOTFOUND;
            }
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

  private:
    std::string userName_;
    LONG session_ = 0;
};

HRESULT createSession(REFIID iid, void** object) {
    // Runs on each creation, so a composer that comes or goes later shows in the registry only
    // with the next object.
    syncRegistry(composerPresent());
    return createControl<Session>(iid, object);
}

const bool registered = comAddBuiltInClass(CLSID_MAPISession, "MSMAPI.MAPISession", &createSession);

}  // namespace
}  // namespace mapi
}  // namespace win
