// The message control: a new message with its text and one attachment,
// handed to the composer on send.
#include <win/combase.h>

#include "mapi_internal.h"

namespace win {

// Builds a mail draft as an automation object and hands it to the composer. Invoke is the single
// way in: property ids read or write the stored fields, the compose id empties the draft, and the
// send id passes attachment path and text to startComposer. The session number and the attachment
// index, position and type are only kept for reading back and play no part in sending.
const CLSID CLSID_MAPIMessages = {
    0xed66afdc, 0x6839, 0x489a, {0xad, 0x5e, 0xc3, 0x08, 0xc5, 0x41, 0x76, 0x1a}};

namespace mapi {
namespace {

class Messages final : public Control<Messages> {
  public:
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* info, UINT* argErr) override {
        try {
            switch (member) {
                case DISPID_MAPIMESSAGES_SESSIONID:
                    return longProperty(session_, flags, params, result, argErr);
                case DISPID_MAPIMESSAGES_ATTACHMENTINDEX:
                    return longProperty(attachmentIndex_, flags, params, result, argErr);
                case DISPID_MAPIMESSAGES_ATTACHMENTPOSITION:
                    return longProperty(attachmentPosition_, flags, params, result, argErr);
                case DISPID_MAPIMESSAGES_ATTACHMENTTYPE:
                    return longProperty(attachmentType_, flags, params, result, argErr);
                case DISPID_MAPIMESSAGES_MSGNOTETEXT:
                    return textProperty(text_, flags, params, result, argErr);
                case DISPID_MAPIMESSAGES_ATTACHMENTPATH:
                    return textProperty(attachment_, flags, params, result, argErr);
                case DISPID_MAPIMESSAGES_COMPOSE:
                    // Clears the draft but leaves session_ alone, so a session id set before
                    // composing survives it.
                    text_.clear();
                    attachment_.clear();
                    attachmentIndex_ = attachmentPosition_ = attachmentType_ = 0;
                    return S_OK;
                case DISPID_MAPIMESSAGES_SEND:
                    // The composer always shows its window; the flag asks for it.
                    if (!composerPresent() || !startComposer(attachment_, text_))
                        return raise(mapiFailure, "Unspecified failure has occurred", info);
                    return S_OK;
                default:
                    return DISP_E_MEMBERNOTFOUND;
            }
        } catch (...) {
            // No C++ exception may cross the COM boundary, so whatever is thrown above becomes
            // this code.
            return E_OUTOFMEMORY;
        }
    }

  private:
    LONG session_ = 0;
    LONG attachmentIndex_ = 0;
    LONG attachmentPosition_ = 0;
    LONG attachmentType_ = 0;
    std::string text_;
    std::string attachment_;
};

// The constant exists for its initializer, which registers the class while statics are set up.
const bool registered =
    comAddBuiltInClass(CLSID_MAPIMessages, "MSMAPI.MAPIMessages", &createControl<Messages>);

}  // namespace
}  // namespace mapi
}  // namespace win
