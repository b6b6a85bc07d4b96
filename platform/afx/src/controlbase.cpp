// The control base: interfaces, ambient properties, the control's window,
// its extent, the stock properties.
#include <afx/controlbase.h>
#include <win/dc.h>
#include <win/error.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/message.h>
#include <win/module.h>
#include <win/paint.h>
#include <win/update.h>

#include <cstring>

#include "exchanges.h"

namespace afx {

using namespace win;

namespace {

constexpr char kWindowClass[] = "QvControlWindow";
constexpr DWORD kVersion10 = 0x00010000;

// Registers the window class on the first call and remembers the outcome, failure included. A
// class that already exists counts as success. Returns null if the class cannot be used.
const char* windowClass() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &ControlBase::windowProc;
        wc.hInstance = ThisModule();
        wc.lpszClassName = kWindowClass;
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered ? kWindowClass : nullptr;
}

// Multiplies in 64 bits so the product cannot overflow, then rounds to nearest, with halves going
// away from zero. c must be positive. For 100 pixels at 96 dpi: 254000 + 48 = 254048, divided by
// 96 gives 2646. Back again: 254016 + 1270 = 255286, divided by 2540 gives 100.
LONG mulDivRound(LONG a, LONG b, LONG c) {
    const int64_t n = int64_t{a} * b;
    const int64_t q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
    return static_cast<LONG>(q);
}

// Falls back to 96 when there is no screen context or the device reports no usable value, so the
// conversions that divide by the result never see zero.
int screenDpi() {
    HDC dc = GetDC(HWND());
    if (!dc) return 96;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(HWND(), dc);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

LONG pixelsToHimetric(int pixels, int dpi) {
    return mulDivRound(pixels, 2540, dpi);
}

int himetricToPixels(LONG himetric, int dpi) {
    return mulDivRound(himetric, dpi, 2540);
}

ControlBase::ControlBase() {
    extent_ = {pixelsToHimetric(100), pixelsToHimetric(50)};
}

ControlBase::~ControlBase() {
    // The window goes first, while the members are still intact. Then the references held on the
    // sinks, the host and the type library are given back.
    destroyWindow();
    for (Sink& s : sinks_) s.dispatch->Release();
    sinks_.clear();
    if (host_ != nullptr) host_->Release();
    if (typeLib_ != nullptr) typeLib_->Release();
    freeEventPoint(eventPoint_);
}

void ControlBase::InitializeIIDs(const IID& dispatch, const IID& events) {
    dispatchIid_ = dispatch;
    eventIid_ = events;
}

void ControlBase::setTypeLib(const GUID& libid, WORD major, WORD minor) {
    libid_ = libid;
    libMajor_ = major;
    libMinor_ = minor;
}

HMODULE ControlBase::resourceModule() const {
    return module();
}

// ---- IUnknown ----------------------------------------------------------------

HRESULT ControlBase::queryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    void* found = nullptr;
    // IUnknown, IDispatch and the control's own dispatch interface all return the same pointer,
    // which keeps the object's COM identity stable. The GUID_NULL test stops a control that set no
    // dispatch interface from answering a query for the null id.
    if (iid == IID_IUnknown || iid == IID_IDispatch ||
        (dispatchIid_ != GUID_NULL && iid == dispatchIid_)) {
        found = static_cast<IDispatch*>(this);
    } else if (iid == IID_IConnectionPointContainer) {
        found = static_cast<IConnectionPointContainer*>(this);
    } else if (iid == IID_IPersistStreamInit) {
        found = static_cast<IPersistStreamInit*>(this);
    } else if (iid == IID_IPersistPropertyBag) {
        found = static_cast<IPersistPropertyBag*>(this);
    } else if (iid == IID_IPersist) {
        // IPersist is a base of both persistence interfaces, so the cast has to go through one of
        // them to be unambiguous.
        found = static_cast<IPersist*>(static_cast<IPersistStreamInit*>(this));
    } else if (iid == IID_IHostedControl) {
        found = static_cast<IHostedControl*>(this);
    }
    *object = found;
    if (found == nullptr) return E_NOINTERFACE;
    // The caller receives its own reference. On failure *object has already been set to null and
    // no reference is taken.
    addRef();
    return S_OK;
}

HRESULT ControlBase::QueryInterface(REFIID iid, void** object) {
    return queryInterface(iid, object);
}

// ---- Ambient properties ------------------------------------------------------

BOOL ControlBase::GetAmbientProperty(DISPID id, VARTYPE vt, void* value) {
    if (host_ == nullptr || value == nullptr) return FALSE;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(host_->GetAmbientProperty(id, &v))) return FALSE;
    VARIANT c;
    VariantInit(&c);
    const bool ok = SUCCEEDED(VariantChangeType(&c, &v, 0, vt));
    VariantClear(&v);
    if (!ok) return FALSE;
    switch (vt) {
        case VT_BOOL:
            *static_cast<BOOL*>(value) = c.boolVal != 0;
            break;
        case VT_I2:
            *static_cast<SHORT*>(value) = c.iVal;
            break;
        case VT_I4:
            *static_cast<LONG*>(value) = c.lVal;
            break;
        case VT_UI4:
            *static_cast<ULONG*>(value) = c.ulVal;
            break;
        case VT_DISPATCH:
            *static_cast<IDispatch**>(value) = c.pdispVal;
            // Returning before VariantClear passes the reference held by c to the caller, who must
            // release it.
            return TRUE;  // reference kept
        default:
            VariantClear(&c);
            return FALSE;
    }
    VariantClear(&c);
    return TRUE;
}

BOOL ControlBase::AmbientUserMode() {
    BOOL mode = TRUE;
    GetAmbientProperty(DISPID_AMBIENT_USERMODE, VT_BOOL, &mode);
    return mode;
}

OLE_COLOR ControlBase::AmbientBackColor() {
    // The high bit marks a system colour index, so the default is 0x80000005. It stands when there
    // is no host or the host does not supply the property.
    ULONG colour = 0x80000000u | 5;  // COLOR_WINDOW
    GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, VT_UI4, &colour);
    return colour;
}

OLE_COLOR ControlBase::AmbientForeColor() {
    ULONG colour = 0x80000000u | 8;  // COLOR_WINDOWTEXT
    GetAmbientProperty(DISPID_AMBIENT_FORECOLOR, VT_UI4, &colour);
    return colour;
}

LCID ControlBase::AmbientLocaleID() {
    ULONG lcid = 0x0409;
    GetAmbientProperty(DISPID_AMBIENT_LOCALEID, VT_UI4, &lcid);
    return lcid;
}

// The caller owns the returned reference and must release it. Null means that no ambient font was
// obtained.
IDispatch* ControlBase::AmbientFont() {
    IDispatch* font = nullptr;
    if (!GetAmbientProperty(DISPID_AMBIENT_FONT, VT_DISPATCH, &font)) return nullptr;
    return font;
}

void ControlBase::OnAmbientPropertyChange(DISPID) {}

// ---- Overridables ------------------------------------------------------------

void ControlBase::DoPropExchange(PropExchange* px) {
    // The version is exchanged before any property, so a loader learns it first. Overrides that
    // add properties should keep this order.
    ExchangeVersion(px, kVersion10);
    ExchangeStockProps(px);
}

void ControlBase::OnResetState() {
    IDispatch* ambient = AmbientFont();
    static OLECHAR face[] = u"MS Sans Serif";
    FONTDESC desc{sizeof(FONTDESC), face, {}, 400, 0, FALSE, FALSE, FALSE};
    // cySize is a currency value scaled by 10000: 80000 / 10000 = 8.
    desc.cySize.int64 = 80000;  // 8 points
    font_.InitializeFont(&desc, ambient);
    if (ambient != nullptr) ambient->Release();
    // Assigned directly rather than through SetBackColor, so a reset neither marks the control
    // modified nor calls OnBackColorChanged.
    backColor_ = AmbientBackColor();
}

void ControlBase::OnDraw(HDC, const RECT&, const RECT&) {}

BOOL ControlBase::OnSetExtent(SIZEL*) {
    return TRUE;
}

BOOL ControlBase::PreCreateWindow(CREATESTRUCTA&) {
    return TRUE;
}

void ControlBase::OnFontChanged() {
    InvalidateControl();
}

void ControlBase::OnBackColorChanged() {
    InvalidateControl();
}

// *clsid is written even when the result is E_FAIL, which reports a control without a class id.
HRESULT ControlBase::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = classId();
    return *clsid == GUID_NULL ? E_FAIL : S_OK;
}

// ---- Services ------------------------------------------------------------------

void ControlBase::InvalidateControl(const RECT* rect, BOOL erase) {
    // Without a window there is nothing to repaint, so callers need not check for one.
    if (hwnd_) InvalidateRect(hwnd_, rect, erase);
}

void ControlBase::GetControlSize(int* cx, int* cy) const {
    const int dpi = screenDpi();
    if (cx != nullptr) *cx = himetricToPixels(extent_.cx, dpi);
    if (cy != nullptr) *cy = himetricToPixels(extent_.cy, dpi);
}

// Takes pixels, but the stored size is in HIMETRIC. SetExtent lets OnSetExtent adjust or refuse
// the request, so the window is sized from the extent read back, not from cx and cy. A refusal
// leaves both extent and window unchanged.
BOOL ControlBase::SetControlSize(int cx, int cy) {
    const int dpi = screenDpi();
    SIZEL asked{pixelsToHimetric(cx, dpi), pixelsToHimetric(cy, dpi)};
    if (FAILED(SetExtent(asked))) return FALSE;
    if (hwnd_) {
        int w, h;
        GetControlSize(&w, &h);
        SetWindowPos(hwnd_, HWND(), 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    }
    return TRUE;
}

IDispatch* ControlBase::GetFont() {
    return font_.GetFontDispatch();
}

void ControlBase::SetFont(IDispatch* font) {
    IFont* f = nullptr;
    // f stays null if font is null or does not offer IFont, and that null is then passed on. The
    // Release below balances the reference this query added.
    if (font != nullptr) font->QueryInterface(IID_IFont, reinterpret_cast<void**>(&f));
    font_.SetFont(f);
    if (f != nullptr) f->Release();
    SetModifiedFlag();
    OnFontChanged();
}

void ControlBase::SetBackColor(OLE_COLOR colour) {
    backColor_ = colour;
    SetModifiedFlag();
    OnBackColorChanged();
}

void ControlBase::Refresh() {
    if (!hwnd_) return;
    InvalidateRect(hwnd_, nullptr, TRUE);
    UpdateWindow(hwnd_);
}

// The version read goes into a local and is dropped here; loaders report an unacceptable one
// through refusedVersion().
void ControlBase::ExchangeVersion(PropExchange* px, DWORD versionDefault, BOOL convert) {
    DWORD version = versionDefault;
    px->ExchangeVersion(version, versionDefault, convert);
}

void ControlBase::ExchangeExtent(PropExchange* px) {
    // Works on copies, so a partial or invalid load leaves extent_ alone. A loaded size is taken
    // only if both values are present and positive, and it goes through SetExtent so that
    // OnSetExtent can still adjust or refuse it.
    LONG cx = extent_.cx, cy = extent_.cy;
    const BOOL gotX = PX_Long(px, "_ExtentX", cx);
    const BOOL gotY = PX_Long(px, "_ExtentY", cy);
    if (px->IsLoading() && gotX && gotY && cx > 0 && cy > 0) {
        SIZEL asked{cx, cy};
        SetExtent(asked);
    }
}

void ControlBase::ExchangeStockProps(PropExchange* px) {
    // A stock property is exchanged only if the control lists it in its dispatch entries. The
    // change notification runs only after a value was really loaded, never when saving.
    if (findEntry(DISPID_FONT) != nullptr) {
        const BOOL loaded = PX_Font(px, "Font", font_);
        if (px->IsLoading() && loaded) OnFontChanged();
    }
    if (findEntry(DISPID_BACKCOLOR) != nullptr) {
        const BOOL loaded = PX_Color(px, "BackColor", backColor_);
        if (px->IsLoading() && loaded) OnBackColorChanged();
    }
}

// ---- Persistence -------------------------------------------------------------

HRESULT ControlBase::InitNew() {
    OnResetState();
    modified_ = false;
    return S_OK;
}

HRESULT ControlBase::loadStream(IStream* stream) {
    // The header, then exactly the length it gives: a block that grows only
    // as the bytes arrive, so a length beyond the stream allocates nothing.
    std::string bytes(12, '\0');
    ULONG got = 0;
    if (FAILED(stream->Read(bytes.data(), 12, &got)) || got != 12) return STG_E_READFAULT;
    // The length field occupies bytes 8 to 11 of the header and counts only what follows those 12
    // bytes.
    uint32_t length;
    std::memcpy(&length, bytes.data() + 8, 4);
    while (bytes.size() - 12 < length) {
        // Reads at most 64 KB at a time. A length of 100000 takes two reads, of 65536 and 34464
        // bytes; a short read in either ends the load with STG_E_READFAULT.
        const size_t want = std::min<size_t>(length - (bytes.size() - 12), 65536);
        const size_t at = bytes.size();
        bytes.resize(at + want);
        if (FAILED(stream->Read(bytes.data() + at, static_cast<ULONG>(want), &got)) ||
            got != want) {
            return STG_E_READFAULT;
        }
    }
    PropStreamContents contents;
    const HRESULT read =
        readPropStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &contents);
    if (FAILED(read)) return read;
    detail::StreamLoader loader(std::move(contents));
    DoPropExchange(&loader);
    // A refused version returns before the extent is exchanged, the modified flag cleared or a
    // repaint requested.
    if (loader.refusedVersion()) return STG_E_OLDFORMAT;
    ExchangeExtent(&loader);
    modified_ = false;
    InvalidateControl();
    return S_OK;
}

// An exception must not cross a COM interface, so running out of memory is turned into a result
// code here. The other persistence methods do the same.
HRESULT ControlBase::Load(IStream* stream) {
    if (stream == nullptr) return E_POINTER;
    try {
        return loadStream(stream);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ControlBase::Save(IStream* stream, BOOL clearDirty) {
    if (stream == nullptr) return E_POINTER;
    try {
        // The properties are collected in memory first and written as one block, so nothing
        // reaches the stream if the exchange runs out of memory.
        detail::StreamSaver saver;
        DoPropExchange(&saver);
        ExchangeExtent(&saver);
        const std::string bytes = writePropStream(saver.contents());
        ULONG written = 0;
        const HRESULT result =
            stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (FAILED(result)) return result;
        // A write can succeed and still be short, so the count is checked too. The modified flag
        // is cleared only after every byte was accepted.
        if (written != bytes.size()) return STG_E_MEDIUMFULL;
        if (clearDirty) modified_ = false;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ControlBase::GetSizeMax(ULARGE_INTEGER* size) {
    if (size == nullptr) return E_POINTER;
    try {
        // Performs a complete save into memory and measures it, so the size is that of the current
        // property values and costs as much as building the real block.
        detail::StreamSaver saver;
        DoPropExchange(&saver);
        ExchangeExtent(&saver);
        size->QuadPart = writePropStream(saver.contents()).size();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ControlBase::Load(IPropertyBag* bag, IErrorLog* log) {
    if (bag == nullptr) return E_POINTER;
    try {
        detail::BagLoader loader(bag, log);
        DoPropExchange(&loader);
        if (loader.refusedVersion()) return STG_E_OLDFORMAT;
        ExchangeExtent(&loader);
        modified_ = false;
        InvalidateControl();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Runs the same exchange as the stream form, with a bag as the target. The last argument is not
// used. Failures are gathered by the saver and checked once at the end, so some properties may
// already be in the bag when E_FAIL is returned.
HRESULT ControlBase::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
    if (bag == nullptr) return E_POINTER;
    try {
        detail::BagSaver saver(bag);
        DoPropExchange(&saver);
        ExchangeExtent(&saver);
        if (saver.failed()) return E_FAIL;
        if (clearDirty) modified_ = false;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---- Hosting -----------------------------------------------------------------

HRESULT ControlBase::SetHost(IControlHost* host) {
    // The new host is referenced before the old one is released, so setting the same host again
    // cannot drop its last reference in between.
    if (host != nullptr) host->AddRef();
    if (host_ != nullptr) host_->Release();
    host_ = host;
    // DISPID_UNKNOWN tells the control that any ambient property may differ under the new host.
    if (host_ != nullptr) OnAmbientPropertyChange(DISPID_UNKNOWN);
    return S_OK;
}

HRESULT ControlBase::CreateControlWindow(HWND parent, const RECT& rect, HWND* window) {
    if (window != nullptr) *window = HWND();
    // A control has at most one window at a time; a second request is refused until the first
    // window is gone.
    if (hwnd_) return E_UNEXPECTED;
    const char* cls = windowClass();
    if (cls == nullptr) return E_FAIL;
    CREATESTRUCTA cs{};
    cs.lpCreateParams = this;
    cs.hInstance = module();
    cs.hwndParent = parent;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE);
    cs.lpszClass = cls;
    cs.lpszName = "";
    // The override may change styles, position, size, name and instance, which are read back from
    // cs below. Class, parent and creation parameter are passed from this method's own values,
    // because windowProc relies on the last one being this control.
    if (!PreCreateWindow(cs)) return E_FAIL;
    const HWND hwnd =
        CreateWindowExA(cs.dwExStyle, cls, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                        cs.cx, cs.cy, parent, HMENU(), cs.hInstance, this);
    if (!hwnd) return E_FAIL;
    // windowProc has already set hwnd_ during WM_NCCREATE, so handlers that run inside
    // CreateWindowExA can use it.
    hwnd_ = hwnd;
    if (window != nullptr) *window = hwnd;
    return S_OK;
}

HRESULT ControlBase::SetExtent(const SIZEL& himetric) {
    // OnSetExtent gets a copy it may alter, for example to snap to a fixed size. extent_ changes
    // only if it agrees, and the window is not resized here.
    SIZEL asked = himetric;
    if (!OnSetExtent(&asked)) return E_FAIL;
    extent_ = asked;
    return S_OK;
}

HRESULT ControlBase::GetExtent(SIZEL* himetric) {
    if (himetric == nullptr) return E_POINTER;
    *himetric = extent_;
    return S_OK;
}

// Moves and sizes the window in the parent's pixels and leaves extent_ as it is; the host sets the
// extent separately.
HRESULT ControlBase::SetObjectRect(const RECT& rect) {
    if (!hwnd_) return E_UNEXPECTED;
    return MoveWindow(hwnd_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                      TRUE)
               ? S_OK
               : E_FAIL;
}

HRESULT ControlBase::Draw(HDC dc, const RECT& bounds) {
    // The bounds are passed twice because the whole area is to be drawn; in WM_PAINT the second
    // rectangle is the part that needs repainting.
    OnDraw(dc, bounds, bounds);
    return S_OK;
}

HRESULT ControlBase::AmbientPropertyChanged(DISPID id) {
    OnAmbientPropertyChange(id);
    InvalidateControl();
    return S_OK;
}

HRESULT ControlBase::GetEventInterface(IID* iid) {
    if (iid == nullptr) return E_POINTER;
    *iid = eventIid_;
    return eventIid_ == GUID_NULL ? E_NOINTERFACE : S_OK;
}

HRESULT ControlBase::Close() {
    // Releasing the sinks or the host can make them drop their references to this control. The
    // extra reference keeps it alive until the release() at the end, after which no member may be
    // touched.
    addRef();
    destroyWindow();
    std::vector<Sink> sinks;
    // The list is emptied before any sink is released, so a call that comes back into the control
    // finds no sinks left. host_ is cleared before its Release for the same reason.
    sinks.swap(sinks_);
    for (Sink& s : sinks) s.dispatch->Release();
    if (host_ != nullptr) {
        IControlHost* host = host_;
        host_ = nullptr;
        host->Release();
    }
    release();
    return S_OK;
}

void ControlBase::destroyWindow() {
    if (hwnd_) {
        const HWND hwnd = hwnd_;
        // Both links between window and control are cut before DestroyWindow. The messages it
        // sends then go to DefWindowProcA and not to handleMessage, which matters because the
        // destructor also comes through here. Cleanup placed in a WM_DESTROY handler will not run
        // on this path.
        hwnd_ = HWND();
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
}

// ---- The control's window ----------------------------------------------------

LRESULT ControlBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

LRESULT ControlBase::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The control's own message map comes first, and the first matching entry ends the search. Its
    // result is final: the built-in handling below is skipped, so a handler that wants the default
    // behaviour must call DefWindowProc itself.
    for (const MessageEntry& e : GetMessageMap()) {
        if (e.message == message) return e.handler(*this, wParam, lParam);
    }
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint also validates the update region; without it Windows would keep sending
            // WM_PAINT.
            HDC dc = BeginPaint(hwnd_, &ps);
            if (dc) {
                RECT client;
                GetClientRect(hwnd_, &client);
                OnDraw(dc, client, ps.rcPaint);
                EndPaint(hwnd_, &ps);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            // The stock event fires only if the control lists it among its events. Default
            // processing follows either way.
            if (findEvent(DISPID_CLICK) != nullptr) FireClick();
            break;
        case WM_LBUTTONDBLCLK:
            if (findEvent(DISPID_DBLCLICK) != nullptr) FireDblClick();
            break;
        default:
            break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT ControlBase::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the creation parameter, which CreateControlWindow sets to the control.
    // Storing it in the window's user data lets later messages find their object.
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* self = static_cast<ControlBase*>(cs->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<ControlBase*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or after destroyWindow has cut the link, have no
    // control and get default handling.
    if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    // The last message a window receives. If something else destroyed it, such as the parent going
    // away, clearing hwnd_ here keeps the control from using a dead handle and allows a new window
    // to be created.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = HWND();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return self->handleMessage(message, wParam, lParam);
}

}  // namespace afx
