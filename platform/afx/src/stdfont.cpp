// The standard font object: IFont and its dispatch face.
#include <afx/stdole.h>
#include <win/comobject.h>
#include <win/font.h>
#include <win/gdiobj.h>

#include <cstring>
#include <new>
#include <string>

namespace win {

namespace {

// Keeps a font as plain values and makes the GDI font from them only when get_hFont is asked for
// it. Each setter that accepts its value ends in changed(), which drops the cached handle, so the
// next get_hFont builds a new one from the current values. The dispatch side works on the same
// state: GetIDsOfNames matches names without regard to ASCII case, and Invoke converts the
// argument and calls the ordinary setters. OleCreateFontIndirect creates the object, fills it from
// the description while no handle exists yet, and hands it out through QueryInterface.
bool sameNameNoCase(LPCOLESTR a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        char16_t x = *a;
        char y = *b;
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != static_cast<char16_t>(y)) return false;
    }
    return *a == 0 && *b == 0;
}

// One object with two interface bases, IFont and IDispatch. The destructor is private, with
// RefCounted as a friend, so outside code gives the object up through Release and cannot delete
// it.
class StdFont final : public RefCounted<StdFont, IFont, IDispatch> {
  public:
    StdFont() = default;
    // handle_ is left out on purpose: two objects holding the same handle would both delete it.
    // The base is default-constructed, so the copy starts with a reference count of its own.
    StdFont(const StdFont& other)
        : RefCounted(),
          name_(other.name_),
          size_(other.size_),
          weight_(other.weight_),
          charset_(other.charset_),
          italic_(other.italic_),
          underline_(other.underline_),
          strike_(other.strike_) {}

    // Does not call changed(), so it may run only while no handle has been made, as in
    // OleCreateFontIndirect. A null name leaves the name empty instead of keeping the default.
    void describe(const FONTDESC& d) {
        name_.clear();
        if (d.lpstrName != nullptr) {
            for (LPCOLESTR p = d.lpstrName; *p != 0; ++p) name_ += *p;
        }
        size_ = d.cySize;
        weight_ = d.sWeight;
        charset_ = d.sCharset;
        italic_ = d.fItalic != 0;
        underline_ = d.fUnderline != 0;
        strike_ = d.fStrikethrough != 0;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        IUnknown* found = nullptr;
        // IUnknown is reachable through both bases, but COM identity needs the same pointer for
        // each request, so it is always answered through IFont.
        if (iid == IID_IUnknown || iid == IID_IFont) {
            found = static_cast<IFont*>(this);
        } else if (iid == IID_IDispatch || iid == IID_IFontDisp) {
            found = static_cast<IDispatch*>(this);
        }
        return answerInterface(found, object);
    }

    HRESULT get_Name(BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        // A null result for an empty name still counts as success, since a null BSTR stands for an
        // empty string.
        return *name != nullptr || name_.empty() ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_Name(BSTR name) override {
        if (name == nullptr) return E_INVALIDARG;
        name_.assign(name, SysStringLen(name));
        changed();
        return S_OK;
    }
    HRESULT get_Size(CY* size) override { return get(size, size_); }
    HRESULT put_Size(CY size) override {
        if (size.int64 < 0) return E_INVALIDARG;
        size_ = size;
        changed();
        return S_OK;
    }
    HRESULT get_Bold(BOOL* bold) override {
        // Bold is not stored but derived from the weight: 550 reads as not bold, 551 and 700 as
        // bold.
        if (bold == nullptr) return E_POINTER;
        *bold = weight_ > 550 ? TRUE : FALSE;
        return S_OK;
    }
    // Setting Bold replaces the weight, so a font of weight 900 set to bold ends up at 700.
    HRESULT put_Bold(BOOL bold) override { return put_Weight(bold ? 700 : 400); }
    HRESULT get_Italic(BOOL* v) override { return getFlag(v, italic_); }
    HRESULT put_Italic(BOOL v) override { return putFlag(italic_, v); }
    HRESULT get_Underline(BOOL* v) override { return getFlag(v, underline_); }
    HRESULT put_Underline(BOOL v) override { return putFlag(underline_, v); }
    HRESULT get_Strikethrough(BOOL* v) override { return getFlag(v, strike_); }
    HRESULT put_Strikethrough(BOOL v) override { return putFlag(strike_, v); }
    HRESULT get_Weight(SHORT* weight) override { return get(weight, weight_); }
    HRESULT put_Weight(SHORT weight) override {
        weight_ = weight;
        changed();
        return S_OK;
    }
    HRESULT get_Charset(SHORT* charset) override { return get(charset, charset_); }
    HRESULT put_Charset(SHORT charset) override {
        charset_ = charset;
        changed();
        return S_OK;
    }
    // The font object keeps ownership of the handle. It stays valid until a setter takes a new
    // value or the object goes away, so callers must not delete it or hold it beyond that. If
    // creation fails, nothing is cached and the next call tries again.
    HRESULT get_hFont(HFONT* font) override {
        if (font == nullptr) return E_POINTER;
        if (!handle_) handle_ = makeHandle();
        *font = handle_;
        return handle_ ? S_OK : E_FAIL;
    }
    // The copy has the same values but no handle, and its first reference belongs to the caller.
    HRESULT Clone(IFont** copy) override {
        if (copy == nullptr) return E_POINTER;
        *copy = new (std::nothrow) StdFont(*this);
        return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // Reads the other font through its interface alone, so it may be any IFont implementation.
    // S_FALSE is a success code too: callers must compare with S_OK, as SUCCEEDED holds for both
    // answers.
    HRESULT IsEqual(IFont* other) override {
        if (other == nullptr) return E_POINTER;
        BSTR name = nullptr;
        CY size{};
        SHORT weight = 0, charset = 0;
        BOOL italic = FALSE, underline = FALSE, strike = FALSE;
        other->get_Name(&name);
        other->get_Size(&size);
        other->get_Weight(&weight);
        other->get_Charset(&charset);
        other->get_Italic(&italic);
        other->get_Underline(&underline);
        other->get_Strikethrough(&strike);
        // A null name compares as an empty one. The BOOLs are reduced to true or false first,
        // because another implementation may return any nonzero value for true.
        const bool same =
            std::u16string(name != nullptr ? name : u"", SysStringLen(name)) == name_ &&
            size.int64 == size_.int64 && weight == weight_ && charset == charset_ &&
            (italic != 0) == italic_ && (underline != 0) == underline_ && (strike != 0) == strike_;
        SysFreeString(name);
        return same ? S_OK : S_FALSE;
    }

    // The dispatch face: Name 0, Size 2, Bold 3, Italic 4, Underline 5,
    // Strikethrough 6, Weight 7, Charset 8.
    HRESULT GetTypeInfoCount(UINT* count) override {
        // Zero says that there is no type information, in line with GetTypeInfo below; clients
        // have to use GetIDsOfNames and Invoke.
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static constexpr struct {
            const char* name;
            DISPID id;
        } kMembers[] = {{"Name", DISPID_FONT_NAME},       {"Size", DISPID_FONT_SIZE},
                        {"Bold", DISPID_FONT_BOLD},       {"Italic", DISPID_FONT_ITALIC},
                        {"Underline", DISPID_FONT_UNDER}, {"Strikethrough", DISPID_FONT_STRIKE},
                        {"Weight", DISPID_FONT_WEIGHT},   {"Charset", DISPID_FONT_CHARSET}};
        if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
        // Only names[0] can be a member; further entries would name arguments, and these
        // properties have none. So "Size" with one extra name gives ids of 2 and DISPID_UNKNOWN
        // and returns DISP_E_UNKNOWNNAME.
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (const auto& m : kMembers) {
            if (sameNameNoCase(names[0], m.name)) {
                ids[0] = m.id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT* argErr) override;

  private:
    friend RefCounted;
    ~StdFont() {
        if (handle_) DeleteObject(handle_);
    }
    template <class T>
    static HRESULT get(T* out, const T& value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    static HRESULT getFlag(BOOL* out, bool value) {
        if (out == nullptr) return E_POINTER;
        *out = value ? TRUE : FALSE;
        return S_OK;
    }
    // Takes the member itself by reference, so one body serves all three style flags. Any nonzero
    // BOOL is stored as true.
    HRESULT putFlag(bool& flag, BOOL value) {
        flag = value != 0;
        changed();
        return S_OK;
    }
    void changed() {
        if (handle_) DeleteObject(handle_);
        // Without this reset get_hFont would go on returning the deleted handle, and the
        // destructor would delete it a second time.
        handle_ = HFONT();
    }
    HFONT makeHandle() const;

    std::u16string name_ = u"MS Sans Serif";
    // CY counts ten-thousandths, so 80000 is 8 points.
    CY size_{{80000, 0}};
    SHORT weight_ = 400;
    SHORT charset_ = 0;
    bool italic_ = false, underline_ = false, strike_ = false;
    // A cache owned by this object, empty until get_hFont fills it.
    HFONT handle_;
};

// Builds a new font on each call and stores nothing; get_hFont does the caching.
HFONT StdFont::makeHandle() const {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    // Points to pixels at 96 dots per inch, rounded; negative: the
    // character height.
    const int64_t tenThousandths = size_.int64 * 96 / 72;
    // For 8 points, 80000 * 96 / 72 is 106666; adding 5000 and dividing by 10000 gives 11, so
    // lfHeight is -11.
    lf.lfHeight = -static_cast<LONG>((tenThousandths + 5000) / 10000);
    lf.lfWeight = weight_;
    lf.lfItalic = italic_ ? 1 : 0;
    lf.lfUnderline = underline_ ? 1 : 0;
    lf.lfStrikeOut = strike_ ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(charset_);
    const std::string face = ansiFromWide(name_.data(), name_.size());
    // Copies at most LF_FACESIZE - 1 characters; the zero fill above supplies the terminator when
    // a longer name is cut.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

HRESULT StdFont::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO*, UINT* argErr) {
    // Done first, so each failure below leaves the caller an empty variant.
    if (result != nullptr) VariantInit(result);
    // Stands in for a null params, so the argument counts below can be read without another test.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    if (params == nullptr) params = &none;
    VARTYPE vt;
    // Fixes the variant type of the member for both directions, put and get, and turns away
    // unknown ids before anything is changed.
    switch (member) {
        case DISPID_FONT_NAME:
            vt = VT_BSTR;
            break;
        case DISPID_FONT_SIZE:
            vt = VT_CY;
            break;
        case DISPID_FONT_BOLD:
        case DISPID_FONT_ITALIC:
        case DISPID_FONT_UNDER:
        case DISPID_FONT_STRIKE:
            vt = VT_BOOL;
            break;
        case DISPID_FONT_WEIGHT:
        case DISPID_FONT_CHARSET:
            vt = VT_I2;
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
    if ((flags & DISPATCH_PROPERTYPUT) != 0) {
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        VARIANT v;
        VariantInit(&v);
        // Converts into a local copy and leaves the caller's argument alone. An integer 12 passed
        // for Size becomes the currency value 12, held as 120000.
        if (FAILED(VariantChangeType(&v, &params->rgvarg[0], 0, vt))) {
            if (argErr != nullptr) *argErr = 0;
            return DISP_E_TYPEMISMATCH;
        }
        HRESULT r = S_OK;
        switch (member) {
            case DISPID_FONT_NAME:
                r = put_Name(v.bstrVal != nullptr ? v.bstrVal : const_cast<BSTR>(u""));
                break;
            case DISPID_FONT_SIZE:
                r = put_Size(v.cyVal);
                break;
            case DISPID_FONT_BOLD:
                r = put_Bold(v.boolVal != 0);
                break;
            case DISPID_FONT_ITALIC:
                r = put_Italic(v.boolVal != 0);
                break;
            case DISPID_FONT_UNDER:
                r = put_Underline(v.boolVal != 0);
                break;
            case DISPID_FONT_STRIKE:
                r = put_Strikethrough(v.boolVal != 0);
                break;
            case DISPID_FONT_WEIGHT:
                r = put_Weight(v.iVal);
                break;
            case DISPID_FONT_CHARSET:
                r = put_Charset(v.iVal);
                break;
        }
        // Frees the string the conversion may have made, so it has to follow put_Name, which
        // copies the characters.
        VariantClear(&v);
        return r;
    }
    // DISPATCH_METHOD is accepted as well because some automation clients set both flags when they
    // read a property.
    if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (result == nullptr) return S_OK;
    BOOL flag = FALSE;
    result->vt = vt;
    switch (member) {
        case DISPID_FONT_NAME:
            // The new string goes straight into the variant, and the caller frees it by clearing
            // that variant.
            return get_Name(&result->bstrVal);
        case DISPID_FONT_SIZE:
            return get_Size(&result->cyVal);
        case DISPID_FONT_BOLD:
            get_Bold(&flag);
            break;
        case DISPID_FONT_ITALIC:
            flag = italic_;
            break;
        case DISPID_FONT_UNDER:
            flag = underline_;
            break;
        case DISPID_FONT_STRIKE:
            flag = strike_;
            break;
        case DISPID_FONT_WEIGHT:
            result->iVal = weight_;
            return S_OK;
        case DISPID_FONT_CHARSET:
            result->iVal = charset_;
            return S_OK;
    }
    // VARIANT_TRUE is -1, so a BOOL of 1 cannot be stored as it is.
    result->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

}  // namespace

// A null desc gives the default font. Since the function is noexcept, an exception from copying
// the name has to be caught here and becomes E_OUTOFMEMORY.
HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID iid, void** object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    auto* font = new (std::nothrow) StdFont;
    if (font == nullptr) return E_OUTOFMEMORY;
    try {
        if (desc != nullptr) font->describe(*desc);
    } catch (...) {
        static_cast<IFont*>(font)->Release();
        return E_OUTOFMEMORY;
    }
    const HRESULT result = font->QueryInterface(iid, object);
    // Drops the reference from creation. After a successful QueryInterface the caller's reference
    // remains; after a failed one this destroys the object.
    static_cast<IFont*>(font)->Release();
    return result;
}

}  // namespace win
