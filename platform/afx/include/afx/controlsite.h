// The in-process host of one control: creates it by ProgID, by class
// identifier or by "<type library>Ctl.<class>", gives it its ambient
// properties (user mode TRUE, the container's font and colours, locale
// 0x0409), sizes it from pixels into HIMETRIC and back, makes its window a
// child of the site's window, hands its events to a callback, and gets,
// puts and calls members by DISPID.
#ifndef AFX_CONTROLSITE_H
#define AFX_CONTROLSITE_H

#include <afx/hosting.h>
#include <win/ocidl.h>
#include <win/oleauto.h>

#include <functional>
#include <span>

namespace afx {

// An event's arguments in declaration order (a view of the DISPPARAMS the
// control passed; by-reference arguments may be written through).
class EventArgs {
  public:
    explicit EventArgs(win::DISPPARAMS* params) : params_(params) {}
    win::UINT size() const { return params_ != nullptr ? params_->cArgs : 0; }
    win::VARIANT& operator[](win::UINT i) const { return params_->rgvarg[params_->cArgs - 1 - i]; }

  private:
    win::DISPPARAMS* params_;
};

class ControlSite {
  public:
    using EventHandler = std::function<void(win::DISPID id, EventArgs args)>;

    ControlSite();
    ~ControlSite();
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;

    // Creates the control (in the apartment) over rect (pixels of parent):
    // by ProgID, else a name "<library>Ctl.<class>" looked up among the
    // registered type libraries. The result of the first step that fails
    // (CO_E_CLASSSTRING for a name that names no class).
    win::HRESULT Create(const char* name, win::HWND parent, const win::RECT& rect);
    win::HRESULT Create(const win::CLSID& clsid, win::HWND parent, const win::RECT& rect);
    // Closes the control and lets it go.
    void Destroy();

    win::IDispatch* dispatch() const { return dispatch_; }
    win::HWND window() const { return window_; }
    win::HWND parent() const { return parent_; }
    // The control's extent (HIMETRIC).
    win::SIZEL extent() const;
    // Moves and sizes the control: pixels into HIMETRIC for its extent, then
    // its window at the size the extent gives back.
    win::HRESULT Move(const win::RECT& rect);

    // Members by DISPID; index arguments (an indexed property's) and
    // arguments in declaration order. What Invoke answers.
    win::HRESULT GetProperty(win::DISPID id, win::VARIANT* result,
                             std::span<const win::VARIANT> index = {},
                             win::EXCEPINFO* excepInfo = nullptr);
    win::HRESULT PutProperty(win::DISPID id, const win::VARIANT& value,
                             std::span<const win::VARIANT> index = {},
                             win::EXCEPINFO* excepInfo = nullptr);
    win::HRESULT Call(win::DISPID id, std::span<const win::VARIANT> args, win::VARIANT* result,
                      win::EXCEPINFO* excepInfo = nullptr);

    void SetEventHandler(EventHandler handler) { handler_ = std::move(handler); }
    // Ambient properties; a change is told to the control.
    void SetUserMode(win::BOOL userMode);
    void SetAmbientColors(win::OLE_COLOR back, win::OLE_COLOR fore);
    void SetAmbientFont(win::IDispatch* font);

  private:
    class Host;
    friend class Host;
    win::HRESULT invoke(win::DISPID id, win::WORD flags, std::span<const win::VARIANT> args,
                        const win::VARIANT* value, win::VARIANT* result, win::EXCEPINFO* excepInfo);
    void ambientChanged(win::DISPID id);

    Host* host_;
    win::IUnknown* control_ = nullptr;
    win::IDispatch* dispatch_ = nullptr;
    IHostedControl* hosted_ = nullptr;
    win::IConnectionPoint* point_ = nullptr;
    win::DWORD cookie_ = 0;
    win::HWND parent_;
    win::HWND window_;
    EventHandler handler_;
    win::BOOL userMode_ = win::TRUE;
    win::OLE_COLOR back_ = 0x80000000u | 5;  // COLOR_WINDOW
    win::OLE_COLOR fore_ = 0x80000000u | 8;  // COLOR_WINDOWTEXT
    win::IDispatch* font_ = nullptr;
};

}  // namespace afx

#endif
