// The standard picture object: IPicture and its dispatch face.
#include <afx/controlbase.h>
#include <afx/stdole.h>
#include <win/bitblt.h>
#include <win/comobject.h>
#include <win/cursor.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/metrics.h>

#include <new>

namespace win {

namespace {

// Wraps a bitmap, an icon or nothing at all as a picture that can report its size and draw itself.
// The constructor measures the image once, keeping pixels for Render and HIMETRIC units for Width
// and Height, and nothing changes these fields afterwards. Invoke answers from the same fields and
// offers reads only. OleCreatePictureIndirect checks the descriptor before it creates the object,
// then hands it out through QueryInterface. The own flag given at creation decides whether the
// handle is destroyed along with the picture.
class StdPicture final : public RefCounted<StdPicture, IPicture, IDispatch> {
  public:
    StdPicture(SHORT type, UINT handle, HPALETTE palette, bool own)
        : type_(type), handle_(handle), palette_(palette), own_(own) {
        int w = 0, h = 0;
        if (type == PICTYPE_BITMAP) {
            BITMAP info;
            // GetObject returns the number of bytes it filled in, so anything but the full size
            // means the handle gave no bitmap data, and the picture then measures 0 by 0.
            if (GetObject(HBITMAP(handle), sizeof info, &info) == sizeof info) {
                w = info.bmWidth;
                h = info.bmHeight;
            }
        } else if (type == PICTYPE_ICON) {
            // Icons take the system icon size because DrawIcon, which Render uses, draws at that
            // size.
            w = GetSystemMetrics(SM_CXICON);
            h = GetSystemMetrics(SM_CYICON);
        }
        pixelsW_ = w;
        pixelsH_ = h;
        width_ = afx::pixelsToHimetric(w);
        height_ = afx::pixelsToHimetric(h);
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        IUnknown* found = nullptr;
        // Both bases lead to IUnknown; always answering through IPicture keeps the object's COM
        // identity a single pointer.
        if (iid == IID_IUnknown || iid == IID_IPicture) {
            found = static_cast<IPicture*>(this);
        } else if (iid == IID_IDispatch || iid == IID_IPictureDisp) {
            found = static_cast<IDispatch*>(this);
        }
        return answerInterface(found, object);
    }

    // Lends the handle without passing on ownership: a picture created with own set will still
    // destroy it.
    HRESULT get_Handle(OLE_HANDLE* handle) override { return get(handle, handle_); }
    HRESULT get_Type(SHORT* type) override { return get(type, type_); }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override { return get(width, width_); }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override { return get(height, height_); }
    HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                   OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                   const RECT*) override {
        if (!dc) return E_INVALIDARG;
        // For an icon only the position counts; the target size and the source rectangle are
        // ignored.
        if (type_ == PICTYPE_ICON) return DrawIcon(dc, x, y, HICON(handle_)) ? S_OK : E_FAIL;
        // An empty picture draws nothing and reports success.
        if (type_ != PICTYPE_BITMAP) return S_OK;
        HDC memory = CreateCompatibleDC(dc);
        if (!memory) return E_FAIL;
        const HGDIOBJ old = SelectObject(memory, HBITMAP(handle_));
        // HIMETRIC grows upwards from the picture's bottom edge.
        const int sx = afx::himetricToPixels(xSrc);
        const int sw = afx::himetricToPixels(cxSrc);
        // Bitmap rows are counted from the top, so the start is flipped and the height changes
        // sign. For a picture 100 pixels high, a ySrc worth 100 pixels and a cySrc worth -100 give
        // top 0 and height 100, the whole image upright.
        const int top = pixelsH_ - afx::himetricToPixels(ySrc);
        const int sh = -afx::himetricToPixels(cySrc);
        const BOOL ok = StretchBlt(dc, x, y, cx, cy, memory, sx, top, sw, sh, SRCCOPY);
        // The bitmap must be out of the memory DC before that DC goes: a bitmap can be selected
        // into only one DC at a time, and later Render calls need it again.
        SelectObject(memory, old);
        DeleteDC(memory);
        return ok ? S_OK : E_FAIL;
    }

    // The dispatch face: Handle 0, Width 3, Height 4, Type 5 (all read-only).
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
        // Filled in first, so names that are not found, and any argument names after the first,
        // come back as DISPID_UNKNOWN.
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        static constexpr struct {
            const char16_t* name;
            DISPID id;
        } kMembers[] = {{u"Handle", DISPID_PICT_HANDLE},
                        {u"Width", DISPID_PICT_WIDTH},
                        {u"Height", DISPID_PICT_HEIGHT},
                        {u"Type", DISPID_PICT_TYPE}};
        for (const auto& m : kMembers) {
            if (std::u16string_view(names[0]) == m.name) {
                ids[0] = m.id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override {
        if (result != nullptr) VariantInit(result);
        // A call that asks only to put a value ends here, which is what makes the properties
        // read-only.
        if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        // The answer is gathered locally, so an unknown member leaves the caller's result empty.
        VARIANT v;
        VariantInit(&v);
        switch (member) {
            case DISPID_PICT_HANDLE:
                v.vt = VT_I4;
                v.lVal = static_cast<LONG>(handle_);
                break;
            case DISPID_PICT_WIDTH:
                v.vt = VT_I4;
                v.lVal = width_;
                break;
            case DISPID_PICT_HEIGHT:
                v.vt = VT_I4;
                v.lVal = height_;
                break;
            case DISPID_PICT_TYPE:
                v.vt = VT_I2;
                v.iVal = type_;
                break;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
        // A plain copy is enough because v holds only integers, with no string or interface to
        // share.
        if (result != nullptr) *result = v;
        return S_OK;
    }

  private:
    friend RefCounted;
    ~StdPicture() {
        // Without ownership the handle belongs to whoever supplied it and must outlive this
        // object.
        if (!own_) return;
        if (type_ == PICTYPE_BITMAP) DeleteObject(HBITMAP(handle_));
        if (type_ == PICTYPE_ICON) DestroyIcon(HICON(handle_));
    }
    template <class T, class U>
    static HRESULT get(T* out, U value) {
        if (out == nullptr) return E_POINTER;
        *out = static_cast<T>(value);
        return S_OK;
    }

    SHORT type_;
    // Holds either a bitmap or an icon handle as a bare number; type_ tells which, and must be
    // checked before it is turned back.
    UINT handle_;
    HPALETTE palette_;
    bool own_;
    int pixelsW_ = 0, pixelsH_ = 0;
    LONG width_ = 0, height_ = 0;
};

}  // namespace

// A null desc makes an empty picture. The returns for a bad descriptor come before any object
// exists, so the handle is then still the caller's, even with own set.
HRESULT OleCreatePictureIndirect(const PICTDESC* desc, REFIID iid, BOOL own,
                                 void** object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    SHORT type = PICTYPE_NONE;
    UINT handle = 0;
    HPALETTE palette;
    if (desc != nullptr) {
        if (desc->cbSizeofstruct != sizeof(PICTDESC)) return E_INVALIDARG;
        if (desc->picType == static_cast<UINT>(PICTYPE_BITMAP)) {
            BITMAP info;
            // Asking for the bitmap's data proves that the handle is a bitmap before the picture
            // takes it; an icon is only checked for not being null.
            if (GetObject(desc->bmp.hbitmap, sizeof info, &info) != sizeof info)
                return E_INVALIDARG;
            type = PICTYPE_BITMAP;
            handle = desc->bmp.hbitmap.value;
            palette = desc->bmp.hpal;
        } else if (desc->picType == static_cast<UINT>(PICTYPE_ICON)) {
            if (!desc->icon.hicon) return E_INVALIDARG;
            type = PICTYPE_ICON;
            handle = desc->icon.hicon.value;
        } else if (desc->picType != static_cast<UINT>(PICTYPE_NONE)) {
            return E_INVALIDARG;
        }
    }
    auto* picture = new (std::nothrow) StdPicture(type, handle, palette, own != 0);
    if (picture == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = picture->QueryInterface(iid, object);
    // If QueryInterface failed, this was the last reference: the picture goes away and, with own
    // set, takes the handle with it.
    static_cast<IPicture*>(picture)->Release();
    return result;
}

}  // namespace win
