// The control base: what a control class of the framework is to its
// container. It answers IDispatch through the control's dispatch map,
// IConnectionPointContainer for its event interface, IPersistStreamInit and
// IPersistPropertyBag through DoPropExchange, and IHostedControl to its
// site; it keeps the control's window (a child of the site's window), its
// extent in HIMETRIC and the stock properties.
//
// A control derives from ControlBase, gives its maps and class answers, and
// is made by an ObjectFactory (afx::createObject<CMyCtrl>):
//
//   class CMyCtrl : public afx::ControlBase {
//     public:
//       CMyCtrl() { InitializeIIDs(kDispIid, kEventIid); setTypeLib(kLibId, 1, 0); }
//       std::span<const afx::DispatchEntry> GetDispatchMap() const override;
//       ...
//   };
//
// All calls run on the user-interface thread. Events fire synchronously,
// inside the call that causes them, to every connected sink in the order
// they were connected; never queued.
#ifndef AFX_CONTROLBASE_H
#define AFX_CONTROLBASE_H

#include <afx/controlmodule.h>
#include <afx/dispatchmap.h>
#include <afx/hosting.h>
#include <afx/propexchange.h>
#include <afx/stdole.h>
#include <win/objidl.h>
#include <win/ocidl.h>
#include <win/typelib.h>
#include <win/window.h>

#include <atomic>
#include <span>
#include <string>
#include <vector>

namespace afx {

inline constexpr win::HRESULT CONNECT_E_CANNOTCONNECT = win::HRESULT(0x80040202u);

class ControlBase : public ComObject,
                    public win::IDispatch,
                    public win::IConnectionPointContainer,
                    public win::IPersistStreamInit,
                    public win::IPersistPropertyBag,
                    public IHostedControl {
  public:
    // ---- What a control gives -------------------------------------------
    virtual std::span<const DispatchEntry> GetDispatchMap() const = 0;
    virtual std::span<const EventEntry> GetEventMap() const { return {}; }
    virtual std::span<const MessageEntry> GetMessageMap() const { return {}; }
    // The registered type library (LoadRegTypeLib with the identifier and
    // version given to setTypeLib), cached by the control.
    virtual win::HRESULT GetTypeLib(win::LCID lcid, win::ITypeLib** lib);
    virtual std::span<const win::CLSID> GetPropPageIDs() const { return {}; }
    virtual win::DWORD GetMiscStatus() const { return 0; }
    // Saving and loading the properties; the framework's version and stock
    // properties are the control's to call (ExchangeVersion,
    // ExchangeStockProps) first.
    virtual void DoPropExchange(PropExchange* px);
    // The state of a new control: the stock font from the ambient font, the
    // back colour from the ambient back colour.
    virtual void OnResetState();
    // Draws the control into bounds (the window's client area when it
    // paints).
    virtual void OnDraw(win::HDC dc, const win::RECT& bounds, const win::RECT& invalid);
    // The extent the site asks for (HIMETRIC): TRUE takes it as it is now in
    // *extent (the control may change it first), FALSE keeps the old one.
    virtual win::BOOL OnSetExtent(win::SIZEL* extent);
    virtual void OnAmbientPropertyChange(win::DISPID id);
    // The window's creation parameters (class, style) before it is made.
    virtual win::BOOL PreCreateWindow(win::CREATESTRUCTA& cs);
    // Messages the maps do not take.
    virtual win::LRESULT DefWindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    // The stock font changed.
    virtual void OnFontChanged();
    virtual void OnBackColorChanged();

    // ---- Services ------------------------------------------------------------
    // The site's ambient properties (defaults when it has no site or lacks
    // one: UserMode TRUE, colours of the window and its text, locale 0x0409,
    // no font).
    win::BOOL AmbientUserMode();
    win::OLE_COLOR AmbientBackColor();
    win::OLE_COLOR AmbientForeColor();
    win::LCID AmbientLocaleID();
    // The ambient font with a reference added, or null.
    win::IDispatch* AmbientFont();
    // One ambient property coerced to vt into *value (BOOL, LONG, OLE_COLOR
    // ...). FALSE when the site does not give it.
    win::BOOL GetAmbientProperty(win::DISPID id, win::VARTYPE vt, void* value);

    win::HWND GetHwnd() const { return hwnd_; }
    win::HMODULE resourceModule() const;  // the module's handle for resource loads
    // Repaints the control's window (all of it when rect is null).
    void InvalidateControl(const win::RECT* rect = nullptr, win::BOOL erase = win::TRUE);
    void SetModifiedFlag(win::BOOL modified = win::TRUE) { modified_ = modified != 0; }
    win::BOOL IsModified() const { return modified_; }
    // The extent in HIMETRIC, and the size in pixels of the screen.
    win::SIZEL GetExtent() const { return extent_; }
    void GetControlSize(int* cx, int* cy) const;
    win::BOOL SetControlSize(int cx, int cy);

    // Raise an automation exception from inside a dispatch call: the call
    // answers DISP_E_EXCEPTION with the code and text in EXCEPINFO.
    [[noreturn]] void ThrowError(win::SCODE scode, const char* description = nullptr,
                                 win::UINT helpContext = 0) {
        throw DispatchException{scode, description != nullptr ? description : "", helpContext};
    }
    // The framework's write-only (CTL_E_GETNOTSUPPORTED) and read-only
    // (CTL_E_SETNOTSUPPORTED) errors.
    [[noreturn]] void GetNotSupported() {
        ThrowError(win::CTL_E_GETNOTSUPPORTED, "Property is write-only.");
    }
    [[noreturn]] void SetNotSupported() {
        ThrowError(win::CTL_E_SETNOTSUPPORTED, "Property is read-only.");
    }

    // Fires an event of the event map to every connected sink, now: the
    // arguments as its codes say (values for value codes; for VT_BYREF
    // codes pointers to the caller's values, which hold what the sinks wrote
    // when FireEvent returns; a std::string* for VT_BYREF | VT_BSTR passes a
    // new automation string and reads back its replacement). FALSE when the
    // event is not in the map or the arguments do not fit its codes.
    template <class... A>
    win::BOOL FireEvent(win::DISPID id, A... args);
    void FireClick() { FireEvent(win::DISPID_CLICK); }
    void FireDblClick() { FireEvent(win::DISPID_DBLCLICK); }

    // The stock properties.
    FontHolder& InternalGetFont() { return font_; }
    win::IDispatch* GetFont();  // with a reference added
    void SetFont(win::IDispatch* font);
    win::OLE_COLOR GetBackColor() const { return backColor_; }
    void SetBackColor(win::OLE_COLOR colour);
    win::OLE_HANDLE GetHwndProperty() const { return hwnd_.value; }
    void Refresh();

    // Saving and loading helpers for DoPropExchange.
    void ExchangeVersion(PropExchange* px, win::DWORD versionDefault,
                         win::BOOL convert = win::TRUE);
    void ExchangeExtent(PropExchange* px);
    void ExchangeStockProps(PropExchange* px);

    // ---- IUnknown ------------------------------------------------------------
    win::HRESULT QueryInterface(win::REFIID iid, void** object) override;
    win::ULONG AddRef() override { return addRef(); }
    win::ULONG Release() override { return release(); }
    win::HRESULT queryInterface(win::REFIID iid, void** object) override;

    // ---- IDispatch -----------------------------------------------------------
    win::HRESULT GetTypeInfoCount(win::UINT* count) override;
    win::HRESULT GetTypeInfo(win::UINT index, win::LCID lcid, win::ITypeInfo** info) override;
    win::HRESULT GetIDsOfNames(win::REFIID iid, win::LPOLESTR* names, win::UINT count,
                               win::LCID lcid, win::DISPID* ids) override;
    win::HRESULT Invoke(win::DISPID member, win::REFIID iid, win::LCID lcid, win::WORD flags,
                        win::DISPPARAMS* params, win::VARIANT* result, win::EXCEPINFO* excepInfo,
                        win::UINT* argErr) override;

    // ---- IConnectionPointContainer ------------------------------------------
    win::HRESULT EnumConnectionPoints(win::IEnumConnectionPoints** points) override;
    win::HRESULT FindConnectionPoint(win::REFIID iid, win::IConnectionPoint** point) override;

    // ---- IPersistStreamInit and IPersistPropertyBag ------------------------
    // The control's class: its factory's unless overridden.
    win::HRESULT GetClassID(win::CLSID* clsid) override;
    win::HRESULT IsDirty() override { return modified_ ? win::S_OK : win::S_FALSE; }
    win::HRESULT Load(win::IStream* stream) override;
    win::HRESULT Save(win::IStream* stream, win::BOOL clearDirty) override;
    win::HRESULT GetSizeMax(win::ULARGE_INTEGER* size) override;
    win::HRESULT InitNew() override;
    win::HRESULT Load(win::IPropertyBag* bag, win::IErrorLog* log) override;
    win::HRESULT Save(win::IPropertyBag* bag, win::BOOL clearDirty, win::BOOL saveAll) override;

    // ---- IHostedControl ------------------------------------------------------
    win::HRESULT SetHost(IControlHost* host) override;
    win::HRESULT CreateControlWindow(win::HWND parent, const win::RECT& rect,
                                     win::HWND* window) override;
    win::HRESULT SetExtent(const win::SIZEL& himetric) override;
    win::HRESULT GetExtent(win::SIZEL* himetric) override;
    win::HRESULT SetObjectRect(const win::RECT& rect) override;
    win::HRESULT Draw(win::HDC dc, const win::RECT& bounds) override;
    win::HRESULT AmbientPropertyChanged(win::DISPID id) override;
    win::HRESULT GetEventInterface(win::IID* iid) override;
    win::HRESULT Close() override;

    // For the framework: a ThrowError caught in a dispatch call.
    void noteError(const DispatchException& e);
    // The window procedure of every control window.
    static win::LRESULT windowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                   win::LPARAM lParam);

  protected:
    ControlBase();
    ~ControlBase() override;
    // The control's dispatch and event interfaces (for QueryInterface,
    // FindConnectionPoint and the type information).
    void InitializeIIDs(const win::IID& dispatch, const win::IID& events);
    void setTypeLib(const win::GUID& libid, win::WORD major, win::WORD minor);

  private:
    class EventPoint;
    friend class EventPoint;
    static void freeEventPoint(EventPoint* point);
    struct Sink {
        win::DWORD cookie;
        win::IDispatch* dispatch;
    };

    // Member and event by DISPID: the entry found last first, then a search
    // that notes where it found one.
    const DispatchEntry* findEntry(win::DISPID id) const {
        const std::span<const DispatchEntry> map = GetDispatchMap();
        const std::size_t hint = entryHint_.load(std::memory_order_relaxed);
        if (hint < map.size() && map[hint].id == id) return &map[hint];
        return searchEntry(map, id);
    }
    const EventEntry* findEvent(win::DISPID id) const {
        const std::span<const EventEntry> map = GetEventMap();
        const std::size_t hint = eventHint_.load(std::memory_order_relaxed);
        if (hint < map.size() && map[hint].id == id) return &map[hint];
        return searchEvent(map, id);
    }
    const DispatchEntry* searchEntry(std::span<const DispatchEntry> map, win::DISPID id) const;
    const EventEntry* searchEvent(std::span<const EventEntry> map, win::DISPID id) const;
    win::BOOL fireEventArgs(win::DISPID id, win::VARIANT* reversed, win::UINT count);
    win::HRESULT invokeEntry(const DispatchEntry& e, win::WORD flags, win::DISPPARAMS* params,
                             win::VARIANT* result, win::UINT* argErr);
    win::HRESULT loadStream(win::IStream* stream);
    win::LRESULT handleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    void destroyWindow();

    win::IID dispatchIid_{};
    win::IID eventIid_{};
    win::GUID libid_{};
    win::WORD libMajor_ = 0, libMinor_ = 0;
    win::ITypeLib* typeLib_ = nullptr;
    IControlHost* host_ = nullptr;
    win::HWND hwnd_;
    win::SIZEL extent_{};
    bool modified_ = false;
    FontHolder font_;
    win::OLE_COLOR backColor_ = 0x80000000u | 5;  // COLOR_WINDOW
    std::vector<Sink> sinks_;
    win::DWORD nextCookie_ = 1;
    EventPoint* eventPoint_ = nullptr;
    DispatchException pending_{};
    bool hasPending_ = false;
    mutable std::atomic<std::size_t> entryHint_{0}, eventHint_{0};
};

namespace detail {

// A value for an event argument of code vt, put into slot; false when the
// argument does not fit the code.
template <class T>
bool eventValue(win::VARIANT& slot, win::VARTYPE vt, T value) {
    using namespace win;
    initVariant(&slot);
    if constexpr (std::is_arithmetic_v<T>) {
        switch (vt) {
            case VT_BOOL:
                slot.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
                break;
            case VT_I2:
                slot.iVal = static_cast<SHORT>(value);
                break;
            case VT_I4:
                slot.lVal = static_cast<LONG>(value);
                break;
            case VT_UI4:
                slot.ulVal = static_cast<ULONG>(value);
                break;
            case VT_R4:
                slot.fltVal = static_cast<float>(value);
                break;
            case VT_R8:
                slot.dblVal = static_cast<double>(value);
                break;
            default:
                return false;
        }
        slot.vt = vt;
        return true;
    } else if constexpr (std::is_same_v<T, BSTR>) {
        if (vt != VT_BSTR) return false;
        slot.vt = VT_BSTR;
        slot.bstrVal = value;  // borrowed: the caller keeps it
        return true;
    } else if constexpr (std::is_pointer_v<T>) {
        using Base = std::remove_pointer_t<T>;
        const VARTYPE base = vt & VT_TYPEMASK;
        if ((vt & VT_BYREF) == 0) return false;
        bool fits = (base == VT_I2 && std::is_same_v<Base, SHORT>) ||
                    (base == VT_BOOL && std::is_same_v<Base, VARIANT_BOOL>) ||
                    (base == VT_I4 && std::is_same_v<Base, LONG>) ||
                    (base == VT_UI4 && std::is_same_v<Base, ULONG>) ||
                    (base == VT_R4 && std::is_same_v<Base, float>) ||
                    (base == VT_R8 && std::is_same_v<Base, double>) ||
                    (base == VT_BSTR && std::is_same_v<Base, BSTR>) ||
                    (base == VT_VARIANT && std::is_same_v<Base, VARIANT>);
        if (!fits) return false;
        slot.vt = vt;
        slot.byref = value;
        return true;
    } else {
        return false;
    }
}

// An argument of FireEvent: a std::string* travels as a new automation
// string by reference and takes back its replacement.
template <class T>
struct EventArg {
    T value;
    bool put(win::VARIANT& slot, win::VARTYPE vt) { return eventValue(slot, vt, value); }
    void finish() {}
};
template <>
struct EventArg<std::string*> {
    std::string* text;
    win::BSTR bstr = nullptr;
    bool put(win::VARIANT& slot, win::VARTYPE vt) {
        if (vt != (win::VT_BYREF | win::VT_BSTR) || text == nullptr) return false;
        bstr = win::bstrFromAnsi(std::string_view(*text));
        return eventValue(slot, vt, &bstr);
    }
    void finish() {
        if (text != nullptr) *text = win::ansiFromBstr(bstr);
        win::SysFreeString(bstr);
    }
};

}  // namespace detail

template <class... A>
win::BOOL ControlBase::FireEvent(win::DISPID id, A... args) {
    const EventEntry* e = findEvent(id);
    constexpr std::size_t n = sizeof...(A);
    if (e == nullptr || e->params.size() != n) return win::FALSE;
    std::tuple<detail::EventArg<A>...> slots{detail::EventArg<A>{args}...};
    win::VARIANT reversed[n == 0 ? 1 : n];
    bool fits = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((fits = fits && std::get<I>(slots).put(reversed[n - 1 - I], e->params[I])), ...);
    }
    (std::make_index_sequence<n>{});
    win::BOOL fired = win::FALSE;
    if (fits) fired = fireEventArgs(id, reversed, static_cast<win::UINT>(n));
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (std::get<I>(slots).finish(), ...);
    }
    (std::make_index_sequence<n>{});
    return fired;
}

// Pixels of the screen and HIMETRIC (0.01 mm), rounded to nearest.
win::LONG pixelsToHimetric(int pixels, int dpi = 96);
int himetricToPixels(win::LONG himetric, int dpi = 96);

}  // namespace afx

#endif
