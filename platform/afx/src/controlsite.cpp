// The in-process host of a control.
#include <afx/controlbase.h>
#include <afx/controlsite.h>
#include <afx/stdole.h>
#include <win/combase.h>
#include <win/comobject.h>
#include <win/dc.h>
#include <win/paint.h>
#include <win/typelib.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace afx {

using namespace win;

// The site's face to the control: ambient properties and the event sink.
class ControlSite::Host final : public RefCounted<Host, IControlHost, IDispatch> {
  public:
    explicit Host(ControlSite* site) : site_(site) {}
    // Cuts the link back to the site. A control may keep its reference to the host after the site
    // is gone; from then on ambient requests answer DISP_E_MEMBERNOTFOUND and events are dropped.
    void detach() { site_ = nullptr; }

    // Both bases derive from IUnknown, so each answer names its base explicitly. IUnknown must
    // yield the same pointer on every query, and the IControlHost side is the one chosen for it.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        IUnknown* found = nullptr;
        if (iid == IID_IUnknown || iid == IID_IControlHost) {
            found = static_cast<IControlHost*>(this);
        } else if (iid == IID_IDispatch || (iid == events_ && events_ != GUID_NULL)) {
            found = static_cast<IDispatch*>(this);
        }
        return answerInterface(found, object);
    }

    HRESULT GetAmbientProperty(DISPID id, VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        // Initialised before any check can fail, so a caller may clear the variant whatever the
        // result.
        VariantInit(value);
        if (site_ == nullptr) return DISP_E_MEMBERNOTFOUND;
        switch (id) {
            case DISPID_AMBIENT_USERMODE:
                value->vt = VT_BOOL;
                value->boolVal = site_->userMode_ ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            case DISPID_AMBIENT_BACKCOLOR:
            case DISPID_AMBIENT_FORECOLOR:
                value->vt = VT_I4;
                value->lVal =
                    static_cast<LONG>(id == DISPID_AMBIENT_BACKCOLOR ? site_->back_ : site_->fore_);
                return S_OK;
            case DISPID_AMBIENT_LOCALEID:
                value->vt = VT_I4;
                // The same locale number that ControlSite::invoke passes to the control.
                value->lVal = 0x0409;
                return S_OK;
            case DISPID_AMBIENT_FONT:
                if (site_->font_ == nullptr) return DISP_E_MEMBERNOTFOUND;
                value->vt = VT_DISPATCH;
                value->pdispVal = site_->font_;
                // The variant carries its own reference, which the caller gives up by clearing it;
                // the site keeps the one in font_.
                site_->font_->AddRef();
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

    // The event sink.
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    // Hands each event to the site's handler. Without a site or a handler the event still
    // succeeds, so the control sees no error for an event nobody wants.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (result != nullptr) VariantInit(result);
        if (site_ != nullptr && site_->handler_) {
            // A C++ exception must not travel through the control's COM call, so it ends here as
            // E_UNEXPECTED.
            try {
                site_->handler_(id, EventArgs(params));
            } catch (...) {
                return E_UNEXPECTED;
            }
        }
        return S_OK;
    }

    // Set by ControlSite::Create before it connects, so that QueryInterface can recognise the
    // event interface.
    IID events_{};

  private:
    friend RefCounted;
    ~Host() = default;
    ControlSite* site_;
};

namespace {

// Horizontal pixels per inch of the screen. It falls back to 96 when there is no DC or the device
// reports nothing positive, so the conversions in Move get a positive value.
int screenDpi() {
    HDC dc = GetDC(HWND());
    if (!dc) return 96;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(HWND(), dc);
    return dpi > 0 ? dpi : 96;
}

// The class "<library>Ctl.<class>" names among the registered libraries.
HRESULT classOfLibraryName(const std::string& name, CLSID* clsid) {
    const size_t mark = name.find("Ctl.");
    // Both halves must be non-empty. "FooCtl.Bar" has its mark at 3, giving library "Foo" and
    // class "Bar" from position 7; "Ctl.Bar" and "FooCtl." are refused.
    if (mark == std::string::npos || mark == 0 || mark + 4 >= name.size()) return CO_E_CLASSSTRING;
    const std::string lib = name.substr(0, mark), cls = name.substr(mark + 4);
    ITypeLib* typeLib = nullptr;
    if (FAILED(loadRegTypeLibByName(lib.c_str(), &typeLib))) return CO_E_CLASSSTRING;
    HRESULT found = CO_E_CLASSSTRING;
    // Walks the library until a coclass matches, ignoring case. A match whose type information
    // can't be read leaves found as a failure, so the search goes on.
    for (UINT i = 0; i < typeLib->GetTypeInfoCount() && FAILED(found); ++i) {
        TYPEKIND kind;
        BSTR typeName = nullptr;
        if (FAILED(typeLib->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) continue;
        typeLib->GetDocumentation(static_cast<INT>(i), &typeName, nullptr, nullptr, nullptr);
        const bool same = _mbsicmp(ansiFromBstr(typeName).c_str(), cls.c_str()) == 0;
        SysFreeString(typeName);
        if (!same) continue;
        ITypeInfo* info = nullptr;
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(typeLib->GetTypeInfo(i, &info)) && SUCCEEDED(info->GetTypeAttr(&attr))) {
            *clsid = attr->guid;
            info->ReleaseTypeAttr(attr);
            found = S_OK;
        }
        if (info != nullptr) info->Release();
    }
    typeLib->Release();
    return found;
}

}  // namespace

ControlSite::ControlSite() : host_(new Host(this)) {
    static OLECHAR face[] = u"MS Sans Serif";
    FONTDESC desc{sizeof(FONTDESC), face, {}, 400, 0, FALSE, FALSE, FALSE};
    // The size is a CY, a fixed-point number scaled by 10000, so 80000 means 8 points.
    desc.cySize.int64 = 80000;
    OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&font_));
}

ControlSite::~ControlSite() {
    // The order matters: the control is disconnected and closed while the host can still reach the
    // site, then the host is detached, and only then is the site's reference dropped. The host may
    // live on if the control still holds it.
    Destroy();
    host_->detach();
    host_->Release();
    if (font_ != nullptr) font_->Release();
}

// Tries the name as a ProgID first and as a "<library>Ctl.<class>" name only when that fails.
// Allocation failures during the second lookup are turned into E_OUTOFMEMORY.
HRESULT ControlSite::Create(const char* name, HWND parent, const RECT& rect) {
    if (name == nullptr) return E_INVALIDARG;
    CLSID clsid;
    HRESULT result = clsidFromProgIdA(name, &clsid);
    if (FAILED(result)) {
        try {
            result = classOfLibraryName(name, &clsid);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    if (FAILED(result)) return result;
    return Create(clsid, parent, rect);
}

HRESULT ControlSite::Create(const CLSID& clsid, HWND parent, const RECT& rect) {
    // A site holds one control at a time, so an earlier one is let go before the new one is made,
    // even if making it then fails.
    Destroy();
    HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      reinterpret_cast<void**>(&control_));
    if (FAILED(result)) return result;
    // IDispatch is required, because invoke reaches the control only through it. IHostedControl,
    // by contrast, is optional: a control without it stays usable for calls but gets no window.
    result = control_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    if (FAILED(result)) {
        Destroy();
        return result;
    }
    parent_ = parent;
    if (SUCCEEDED(
            control_->QueryInterface(IID_IHostedControl, reinterpret_cast<void**>(&hosted_)))) {
        // The host is given before InitNew, so a control that reads ambient properties while
        // initialising can already reach them.
        hosted_->SetHost(host_);
    }
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(
            control_->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        persist->InitNew();
        persist->Release();
    }
    // Events: the control's event interface, else the class's source
    // interface of its type information.
    IID events = GUID_NULL;
    if (hosted_ != nullptr) hosted_->GetEventInterface(&events);
    IConnectionPointContainer* container = nullptr;
    if (events != GUID_NULL &&
        SUCCEEDED(control_->QueryInterface(IID_IConnectionPointContainer,
                                           reinterpret_cast<void**>(&container)))) {
        // Stored before Advise, because the connection point may query the sink for exactly this
        // interface while connecting.
        host_->events_ = events;
        if (SUCCEEDED(container->FindConnectionPoint(events, &point_)) &&
            FAILED(point_->Advise(static_cast<IDispatch*>(host_), &cookie_))) {
            // Without a connection the point is dropped at once; Destroy takes a non-null point_
            // to mean that cookie_ is valid.
            point_->Release();
            point_ = nullptr;
        }
        container->Release();
    }
    // Without a parent the control stays windowless and creation still succeeds. With one, Move
    // sizes the control and creates its window; a failure there undoes the whole creation.
    if (hosted_ != nullptr && parent) {
        result = Move(rect);
        if (FAILED(result)) {
            Destroy();
            return result;
        }
    }
    return S_OK;
}

// Unwinds Create in reverse: events are disconnected first, then the control is closed, then the
// references go. Pointers are nulled on the way, so it can run on an empty or half-built site, as
// Create does on failure.
void ControlSite::Destroy() {
    if (point_ != nullptr) {
        point_->Unadvise(cookie_);
        point_->Release();
        point_ = nullptr;
    }
    if (hosted_ != nullptr) {
        hosted_->Close();
        hosted_->Release();
        hosted_ = nullptr;
    }
    if (dispatch_ != nullptr) dispatch_->Release();
    if (control_ != nullptr) control_->Release();
    dispatch_ = nullptr;
    control_ = nullptr;
    window_ = HWND();
}

SIZEL ControlSite::extent() const {
    SIZEL e{0, 0};
    if (hosted_ != nullptr) hosted_->GetExtent(&e);
    return e;
}

// The control has the last word on its size: the wanted size is offered in HIMETRIC, and the size
// it really took is read back and used. At 96 dpi a 96 pixel width is offered as 2540; a control
// that settles on 1270 is placed 48 pixels wide, with the top left corner unchanged.
HRESULT ControlSite::Move(const RECT& rect) {
    if (hosted_ == nullptr) return E_UNEXPECTED;
    const int dpi = screenDpi();
    const SIZEL asked{pixelsToHimetric(rect.right - rect.left, dpi),
                      pixelsToHimetric(rect.bottom - rect.top, dpi)};
    hosted_->SetExtent(asked);
    SIZEL taken{0, 0};
    hosted_->GetExtent(&taken);
    const RECT placed{rect.left, rect.top, rect.left + himetricToPixels(taken.cx, dpi),
                      rect.top + himetricToPixels(taken.cy, dpi)};
    // The first call with a parent creates the window; later calls only reposition it.
    if (!window_) {
        if (!parent_) return S_OK;
        return hosted_->CreateControlWindow(parent_, placed, &window_);
    }
    return hosted_->SetObjectRect(placed);
}

HRESULT ControlSite::invoke(DISPID id, WORD flags, std::span<const VARIANT> args,
                            const VARIANT* value, VARIANT* result, EXCEPINFO* excepInfo) {
    if (dispatch_ == nullptr) return E_UNEXPECTED;
    std::vector<VARIANT> reversed;
    try {
        // IDispatch wants arguments last to first, with a named one ahead of them. Arguments {1,
        // 2} with the new value 9 become {9, 2, 1}, three in all and one named. The copies are
        // shallow: the caller still owns the contents and nothing is cleared here.
        reversed.reserve(args.size() + 1);
        if (value != nullptr) reversed.push_back(*value);
        for (size_t i = args.size(); i-- > 0;) reversed.push_back(args[i]);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // A property's new value must be passed as the named argument DISPID_PROPERTYPUT; gets and
    // method calls name none.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(),
                         value != nullptr ? &named : nullptr, static_cast<UINT>(reversed.size()),
                         value != nullptr ? 1u : 0u};
    UINT argErr = 0;
    return dispatch_->Invoke(id, IID_NULL, 0x0409, flags, &params, result, excepInfo, &argErr);
}

HRESULT ControlSite::GetProperty(DISPID id, VARIANT* result, std::span<const VARIANT> index,
                                 EXCEPINFO* excepInfo) {
    return invoke(id, DISPATCH_PROPERTYGET, index, nullptr, result, excepInfo);
}

HRESULT ControlSite::PutProperty(DISPID id, const VARIANT& value, std::span<const VARIANT> index,
                                 EXCEPINFO* excepInfo) {
    return invoke(id, DISPATCH_PROPERTYPUT, index, &value, nullptr, excepInfo);
}

HRESULT ControlSite::Call(DISPID id, std::span<const VARIANT> args, VARIANT* result,
                          EXCEPINFO* excepInfo) {
    return invoke(id, DISPATCH_METHOD, args, nullptr, result, excepInfo);
}

void ControlSite::ambientChanged(DISPID id) {
    if (hosted_ != nullptr) hosted_->AmbientPropertyChanged(id);
}

void ControlSite::SetUserMode(BOOL userMode) {
    userMode_ = userMode;
    ambientChanged(DISPID_AMBIENT_USERMODE);
}

void ControlSite::SetAmbientColors(OLE_COLOR back, OLE_COLOR fore) {
    // Both colours are stored before either notice goes out, so a control that reads both on the
    // first notice sees the new pair.
    back_ = back;
    fore_ = fore;
    ambientChanged(DISPID_AMBIENT_BACKCOLOR);
    ambientChanged(DISPID_AMBIENT_FORECOLOR);
}

void ControlSite::SetAmbientFont(IDispatch* font) {
    // The new font gains its reference before the old one loses its own, so setting the same font
    // again can't free it in between. Null is accepted and makes the ambient font answer not
    // found.
    if (font != nullptr) font->AddRef();
    if (font_ != nullptr) font_->Release();
    font_ = font;
    ambientChanged(DISPID_AMBIENT_FONT);
}

}  // namespace afx
