// How a site and a hosted control meet (in process, without OLE verbs or
// in-place activation): the site answers ambient properties and owns the
// parent window; the control makes its window inside it and takes its
// extent in HIMETRIC.
#ifndef AFX_HOSTING_H
#define AFX_HOSTING_H

#include <win/oleauto.h>

namespace afx {

inline constexpr win::IID IID_IControlHost = {
    0x6E3B0F11, 0x5C2A, 0x4D7E, {0x9A, 0x41, 0x2B, 0x8C, 0x61, 0x0D, 0x3E, 0x57}};
inline constexpr win::IID IID_IHostedControl = {
    0x6E3B0F12, 0x5C2A, 0x4D7E, {0x9A, 0x41, 0x2B, 0x8C, 0x61, 0x0D, 0x3E, 0x57}};

struct IControlHost : win::IUnknown {
    // An ambient property (DISPID_AMBIENT_...) into *value (the caller
    // clears it); DISP_E_MEMBERNOTFOUND for one the site does not offer.
    virtual win::HRESULT GetAmbientProperty(win::DISPID id, win::VARIANT* value) = 0;

  protected:
    ~IControlHost() = default;
};

struct IHostedControl : win::IUnknown {
    // Gives the control its site (null: none); the control keeps a
    // reference and reads its ambient properties again.
    virtual win::HRESULT SetHost(IControlHost* host) = 0;
    // Makes the control's window as a child of parent over rect (pixels).
    virtual win::HRESULT CreateControlWindow(win::HWND parent, const win::RECT& rect,
                                             win::HWND* window) = 0;
    // The extent the site asks for (HIMETRIC); the control may change it
    // (OnSetExtent): GetExtent answers what it took.
    virtual win::HRESULT SetExtent(const win::SIZEL& himetric) = 0;
    virtual win::HRESULT GetExtent(win::SIZEL* himetric) = 0;
    // Moves the control's window (pixels of the parent).
    virtual win::HRESULT SetObjectRect(const win::RECT& rect) = 0;
    // Draws the control into a DC (as its window paints).
    virtual win::HRESULT Draw(win::HDC dc, const win::RECT& bounds) = 0;
    // An ambient property changed (DISPID_UNKNOWN: any).
    virtual win::HRESULT AmbientPropertyChanged(win::DISPID id) = 0;
    // The identifier of the control's event interface (for Advise).
    virtual win::HRESULT GetEventInterface(win::IID* iid) = 0;
    // Destroys the window, lets go of the site and the event sinks.
    virtual win::HRESULT Close() = 0;

  protected:
    ~IHostedControl() = default;
};

}  // namespace afx

#endif
