// Property pages: the page object, its window inside the frame and the
// exchange of its controls' values with the objects' properties.
#include <afx/propertypage.h>
#include <win/combase.h>
#include <win/comobject.h>
#include <win/strings.h>

#include <cstring>
#include <new>

namespace afx {

using namespace win;

namespace {

// Moves values between a page's member variables and the properties of the objects it edits,
// through IDispatch. SetObjects must come before Activate, because loading reads the first object
// into the members and remembers what was read. Apply runs the exchange the other way: the DDP_
// calls only queue their bindings, and DDP_PostProcessing, which must come last, compares the
// members with the remembered values and writes the changed ones to all objects. While the
// controls are being exchanged, a flag keeps their notifications from marking the page as changed.
DISPID propertyId(IDispatch* object, LPCSTR property) {
    const std::u16string name = wideFromAnsi(property);
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    DISPID id = DISPID_UNKNOWN;
    // A failed lookup and an unknown name look the same to callers: both skip the property.
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id))) return DISPID_UNKNOWN;
    return id;
}

// The property of the object in type vt (into *value, initialised).
bool readProperty(IDispatch* object, LPCSTR property, VARTYPE vt, VARIANT* value) {
    VariantInit(value);
    const DISPID id = propertyId(object, property);
    if (id == DISPID_UNKNOWN) return false;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The object answers in a type of its own choice, so the result lands here first and is then
    // converted to vt.
    VARIANT got;
    VariantInit(&got);
    if (FAILED(object->Invoke(id, IID_NULL, 0x0409, DISPATCH_PROPERTYGET, &none, &got, nullptr,
                              nullptr))) {
        return false;
    }
    const bool ok = SUCCEEDED(VariantChangeType(value, &got, 0, vt));
    // got is cleared whether or not the conversion worked, since it may own a string or an object.
    VariantClear(&got);
    return ok;
}

// The value stays the caller's, so one variant can be written to several objects in a row.
bool writeProperty(IDispatch* object, LPCSTR property, VARIANT* value) {
    const DISPID id = propertyId(object, property);
    if (id == DISPID_UNKNOWN) return false;
    // IDispatch requires the new value of a property put to be passed as an argument named
    // DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {value, &named, 1, 1};
    return SUCCEEDED(object->Invoke(id, IID_NULL, 0x0409, DISPATCH_PROPERTYPUT, &params, nullptr,
                                    nullptr, nullptr));
}

// A member's value as a variant of its type.
void memberValue(VARTYPE vt, const void* member, VARIANT* value) {
    // A type not handled below leaves the variant empty.
    VariantInit(value);
    switch (vt) {
        case VT_BOOL:
            value->vt = VT_BOOL;
            // VARIANT_TRUE is -1, so a member of 1 cannot simply be copied.
            value->boolVal = *static_cast<const int*>(member) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_I4:
            value->vt = VT_I4;
            value->lVal = *static_cast<const int*>(member);
            break;
        case VT_BSTR:
            // The variant owns the new string, and the caller has to clear it.
            value->vt = VT_BSTR;
            value->bstrVal =
                bstrFromAnsi(std::string_view(*static_cast<const std::string*>(member)));
            break;
        default:
            break;
    }
}

// The inverse of memberValue. The value must already have type vt, as readProperty ensures; it is
// copied and stays the caller's.
void setMember(VARTYPE vt, void* member, const VARIANT& value) {
    switch (vt) {
        case VT_BOOL:
            *static_cast<int*>(member) = value.boolVal != VARIANT_FALSE ? 1 : 0;
            break;
        case VT_I4:
            *static_cast<int*>(member) = static_cast<int>(value.lVal);
            break;
        case VT_BSTR:
            *static_cast<std::string*>(member) = ansiFromBstr(value.bstrVal);
            break;
        default:
            break;
    }
}

bool sameValue(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    switch (a.vt) {
        case VT_BOOL:
            return a.boolVal == b.boolVal;
        case VT_I4:
            return a.lVal == b.lVal;
        case VT_BSTR:
            // A null BSTR has length 0 and so equals an empty one. The length test also keeps null
            // pointers away from memcmp.
            return SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal) &&
                   (SysStringLen(a.bstrVal) == 0 ||
                    std::memcmp(a.bstrVal, b.bstrVal, SysStringByteLen(a.bstrVal)) == 0);
        default:
            return false;
    }
}

}  // namespace

// The page's side of DDP_ calls.
struct PageBindings {
    static void exchange(DataExchange* dx, VARTYPE vt, void* member, LPCSTR property) {
        // Exchanges that belong to a dialog other than a property page are ignored.
        auto* page = dx != nullptr ? dynamic_cast<PropertyPage*>(dx->m_pDlgWnd) : nullptr;
        if (page == nullptr || property == nullptr) return;
        try {
            if (dx->m_bSaveAndValidate) {
                // The member is not read yet, because the DDX_ call that fills it may still
                // follow. The pointer must stay valid until post runs.
                page->pending_.push_back({property, vt, member});
                return;
            }
            if (page->objects_.empty()) return;
            VARIANT value;
            // Without a readable property the member keeps its value and nothing is remembered, so
            // post has nothing to compare with and attempts the write.
            if (!readProperty(page->objects_.front(), property, vt, &value)) return;
            setMember(vt, member, value);
            for (PropertyPage::Loaded& l : page->loaded_) {
                if (l.property == property) {
                    VariantClear(&l.value);
                    // The remembered entry takes over the variant with any string in it, so value
                    // is not cleared here. There is one entry for a property, replaced at each
                    // load.
                    l.value = value;
                    return;
                }
            }
            page->loaded_.push_back({property, value});
        } catch (const std::bad_alloc&) {
            // Reported through the exchange, so that no exception leaves a DDP_ call.
            dx->m_bFailed = TRUE;
        }
    }

    static void post(DataExchange* dx) {
        auto* page = dx != nullptr ? dynamic_cast<PropertyPage*>(dx->m_pDlgWnd) : nullptr;
        if (page == nullptr || !dx->m_bSaveAndValidate) return;
        std::vector<PropertyPage::Binding> pending;
        // The queue is emptied before the failure test; otherwise bindings from a failed
        // validation would be handled again at the next Apply.
        pending.swap(page->pending_);
        if (dx->m_bFailed) return;
        for (const PropertyPage::Binding& b : pending) {
            VARIANT value;
            memberValue(b.vt, b.member, &value);
            PropertyPage::Loaded* loaded = nullptr;
            for (PropertyPage::Loaded& l : page->loaded_) {
                if (l.property == b.property) loaded = &l;
            }
            // Only what the user changed goes back.
            if (loaded != nullptr && sameValue(loaded->value, value)) {
                VariantClear(&value);
                continue;
            }
            // The value shown came from the first object, but a change goes to all of them.
            for (IDispatch* object : page->objects_)
                writeProperty(object, b.property.c_str(), &value);
            // The written value becomes the new base for comparison. If 5 was loaded and the user
            // enters 8, the first Apply writes 8 and the next finds 8 equal to 8 and writes
            // nothing.
            if (loaded != nullptr) {
                VariantClear(&loaded->value);
                loaded->value = value;
            } else {
                VariantClear(&value);
            }
        }
    }
};

void DDP_Check(DataExchange* dx, int, int& member, LPCSTR property) {
    PageBindings::exchange(dx, VT_BOOL, &member, property);
}
void DDP_Text(DataExchange* dx, int, int& member, LPCSTR property) {
    PageBindings::exchange(dx, VT_I4, &member, property);
}
void DDP_Text(DataExchange* dx, int, std::string& member, LPCSTR property) {
    PageBindings::exchange(dx, VT_BSTR, &member, property);
}
// The list index travels as a plain number, not as the item's text.
void DDP_CBIndex(DataExchange* dx, int, int& member, LPCSTR property) {
    PageBindings::exchange(dx, VT_I4, &member, property);
}
void DDP_PostProcessing(DataExchange* dx) {
    PageBindings::post(dx);
}

// ---- The page object ---------------------------------------------------------

PropertyPage::PropertyPage(UINT templateId, UINT captionId) noexcept
    : Dialog(templateId), templateId_(templateId), captionId_(captionId) {}

// The window goes first, while the objects and the site that its handlers may use still exist.
PropertyPage::~PropertyPage() {
    if (m_hWnd) DestroyWindow();
    releaseObjects();
    clearLoaded();
    if (site_ != nullptr) site_->Release();
}

void PropertyPage::releaseObjects() {
    for (IDispatch* d : objects_) d->Release();
    objects_.clear();
}

void PropertyPage::clearLoaded() {
    for (Loaded& l : loaded_) VariantClear(&l.value);
    loaded_.clear();
}

// The site hears about a page becoming dirty, but not about the flag being cleared.
void PropertyPage::SetModifiedFlag(BOOL modified) {
    dirty_ = modified != FALSE;
    if (dirty_ && site_ != nullptr) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

HRESULT PropertyPage::QueryInterface(REFIID iid, void** object) {
    return queryInterface(iid, object);
}

HRESULT PropertyPage::queryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    const bool known = iid == IID_IUnknown || iid == IID_IPropertyPage;
    return answerInterface(known ? static_cast<IPropertyPage*>(this) : nullptr, object);
}

// The new site is referenced before the old one is released, so passing the same site again cannot
// destroy it in between.
HRESULT PropertyPage::SetPageSite(IPropertyPageSite* site) {
    if (site != nullptr) site->AddRef();
    if (site_ != nullptr) site_->Release();
    site_ = site;
    return S_OK;
}

HRESULT PropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    // Checked before anything is released, so a bad call leaves the current objects in place. A
    // count of 0 with null is valid and empties the page.
    if (count != 0 && objects == nullptr) return E_POINTER;
    releaseObjects();
    clearLoaded();
    try {
        for (ULONG i = 0; i < count; ++i) {
            IDispatch* d = nullptr;
            if (objects[i] == nullptr ||
                FAILED(objects[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) {
                // The page holds either all objects or none: one without IDispatch drops those
                // already taken.
                releaseObjects();
                return E_NOINTERFACE;
            }
            objects_.push_back(d);
        }
    } catch (const std::bad_alloc&) {
        releaseObjects();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT PropertyPage::Activate(HWND parent, const RECT* rect, BOOL) {
    if (m_hWnd) return E_UNEXPECTED;
    if (module()) m_hInstance = module();
    // The frame wrapper lends Create the parent's handle and gives it up again straight away; the
    // page does not own that window.
    frame_.m_hWnd = parent;
    const BOOL made = Create(templateId_, &frame_);
    frame_.m_hWnd = HWND();
    if (!made) return E_FAIL;
    if (rect != nullptr) {
        RECT own;
        ::win::GetWindowRect(m_hWnd, &own);
        // A rectangle without extent sets the position alone: {7, 114, 7, 114} moves the page to
        // 7, 114 and keeps the template's size, while {10, 10, 110, 60} makes it 100 by 50.
        const bool sized = rect->right > rect->left && rect->bottom > rect->top;
        MoveWindow(rect->left, rect->top, sized ? rect->right - rect->left : own.right - own.left,
                   sized ? rect->bottom - rect->top : own.bottom - own.top);
    }
    return S_OK;
}

HRESULT PropertyPage::Deactivate() {
    if (m_hWnd) DestroyWindow();
    return S_OK;
}

// The caller frees pszTitle with CoTaskMemFree. The size stays 0 until Activate has made a window.
HRESULT PropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (info == nullptr) return E_POINTER;
    std::memset(info, 0, sizeof *info);
    info->cb = sizeof *info;
    char caption[256];
    const int n =
        LoadStringA(module() ? module() : m_hInstance, captionId_, caption, sizeof caption);
    // A caption that cannot be loaded gives an empty title rather than an error.
    const HRESULT made = AnsiToUnicode(n > 0 ? caption : "", &info->pszTitle);
    if (FAILED(made)) return made;
    if (m_hWnd) {
        RECT r;
        ::win::GetWindowRect(m_hWnd, &r);
        info->size = {r.right - r.left, r.bottom - r.top};
    }
    return S_OK;
}

HRESULT PropertyPage::Show(UINT command) {
    if (!m_hWnd) return E_UNEXPECTED;
    ShowWindow(static_cast<int>(command));
    return S_OK;
}

HRESULT PropertyPage::Move(const RECT* rect) {
    if (rect == nullptr) return E_POINTER;
    if (!m_hWnd) return E_UNEXPECTED;
    MoveWindow(*rect);
    return S_OK;
}

HRESULT PropertyPage::IsPageDirty() {
    return dirty_ ? S_OK : S_FALSE;
}

HRESULT PropertyPage::Apply() {
    // Without a window there are no controls to read, which counts as success.
    if (!m_hWnd) return S_OK;
    exchanging_ = true;
    const BOOL read = UpdateData(TRUE);
    exchanging_ = false;
    // The page stays dirty when validation or the exchange fails.
    if (!read) return E_FAIL;
    dirty_ = false;
    return S_OK;
}

BOOL PropertyPage::OnInitDialog() {
    // Filling the controls sends notifications such as EN_CHANGE, which must not count as edits by
    // the user.
    exchanging_ = true;
    const BOOL focus = Dialog::OnInitDialog();
    exchanging_ = false;
    dirty_ = false;
    return focus;
}

BOOL PropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(wParam);
    // lParam holds the control's window; it is 0 for menus and accelerators, which change no
    // value.
    if (!exchanging_ && lParam != 0 &&
        (code == BN_CLICKED || code == EN_CHANGE || code == CBN_SELCHANGE)) {
        SetModifiedFlag();
    }
    // Enter and Escape in a page belong to the frame.
    const UINT id = LOWORD(wParam);
    if (code == BN_CLICKED && (id == IDOK || id == IDCANCEL)) return TRUE;
    return Wnd::OnCommand(wParam, lParam);
}

}  // namespace afx
