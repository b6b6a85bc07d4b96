// The hidden annotation form: one annotation control per tab slot (MKP(0)
// to MKP(15), the index is the slot) and the labels of a monitor of the last
// event. The form is loaded, never shown.
#ifndef APP_FRMMKP_H
#define APP_FRMMKP_H

#include <forms/controlarray.h>
#include <forms/controls.h>
#include <forms/form.h>
#include <forms/hosted.h>

#include <cstdint>

namespace qvimage {

class FrmMKP final : public win::forms::Form {
  public:
    FrmMKP() : Form("frmMKP") {}

    win::forms::ControlArray<win::forms::HostedControl>* MKP = nullptr;
    win::forms::Label* lblEvent = nullptr;
    win::forms::Label* lblObjCode = nullptr;
    win::forms::Label* lblObjID = nullptr;

  protected:
    void Design() override;
};

extern FrmMKP frmMKP;

inline constexpr const char* kMkpClass = "MkpLibCtl.MKP";

// Dispatch numbers of the annotation control.
inline constexpr win::DISPID kMkpHwndRedline = 9;
inline constexpr win::DISPID kMkpToolbarXPos = 16;
inline constexpr win::DISPID kMkpToolbarYPos = 17;
inline constexpr win::DISPID kMkpMode = 18;
inline constexpr win::DISPID kMkpPhysicalWidth = 19;
inline constexpr win::DISPID kMkpPhysicalHeight = 20;
inline constexpr win::DISPID kMkpVirtualWidth = 21;
inline constexpr win::DISPID kMkpVirtualHeight = 22;
inline constexpr win::DISPID kMkpOpen = 23;
inline constexpr win::DISPID kMkpSave = 24;
inline constexpr win::DISPID kMkpText = 43;
inline constexpr win::DISPID kMkpEnumerate = 44;
inline constexpr win::DISPID kMkpObjectID = 47;
inline constexpr win::DISPID kMkpErrCode = 49;
inline constexpr win::DISPID kMkpUserObjectData = 63;
inline constexpr win::DISPID kMkpIndirectType = 70;
inline constexpr win::DISPID kMkpLayer = 88;
inline constexpr win::DISPID kMkpLayerShow = 89;
inline constexpr win::DISPID kMkpLayerHide = 90;

// The slot's annotation control (the form is loaded first when it is not).
win::forms::HostedControl& Mkp(int slot);
// Sets a property of the slot's control.
void SetMkp(int slot, win::DISPID id, const win::forms::Variant& value);
// ErrCode of the slot's control; -22 (no annotation) when the control is
// not there.
int32_t MkpErrCode(int slot);

// The control array's event handler: the slot, the event and its arguments.
void MKP_Event(int index, win::DISPID event, afx::EventArgs args);

}  // namespace qvimage

#endif
