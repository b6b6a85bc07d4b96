// The property exchange: PX_ calls, and saving to and loading from streams
// and property bags.
#include <afx/propexchange.h>
#include <win/gdiobj.h>

#include <cstring>

#include "exchanges.h"

namespace afx {

using namespace win;

// Carries typed properties between a control's variables and a stored form. The PX_ functions add
// the kind to an untyped pointer and pass both to ExchangeProp, so the same sequence of calls
// saves or loads depending on the exchange object. The stream classes work on a list of plain
// values in memory, the bag classes on variants in an IPropertyBag. ExchangeVersion belongs before
// the properties: when a loader meets a stored version newer than the code's, it refuses and then
// fails the properties that follow.
BOOL PropExchange::ExchangeVersion(DWORD& version, DWORD, BOOL) {
    version_ = version;
    return TRUE;
}

// The kind is the sole record of what the pointer refers to, so it must match the variable's type
// exactly; the exchanges cast by it.
BOOL PX_Bool(PropExchange* px, const char* name, BOOL& value) {
    return px->ExchangeProp(name, PropKind::Bool, &value);
}
BOOL PX_Short(PropExchange* px, const char* name, short& value) {
    return px->ExchangeProp(name, PropKind::Short, &value);
}
BOOL PX_Long(PropExchange* px, const char* name, LONG& value) {
    return px->ExchangeProp(name, PropKind::Long, &value);
}
BOOL PX_Float(PropExchange* px, const char* name, float& value) {
    return px->ExchangeProp(name, PropKind::Float, &value);
}
// Color is a kind of its own, and a value saved as Long does not load from a stream as Color.
BOOL PX_Color(PropExchange* px, const char* name, OLE_COLOR& value) {
    return px->ExchangeProp(name, PropKind::Color, &value);
}
BOOL PX_String(PropExchange* px, const char* name, std::string& value) {
    return px->ExchangeProp(name, PropKind::String, &value);
}
BOOL PX_Picture(PropExchange* px, const char* name, PictureHolder& value) {
    return px->ExchangeProp(name, PropKind::Picture, &value);
}
BOOL PX_Font(PropExchange* px, const char* name, FontHolder& value) {
    return px->ExchangeProp(name, PropKind::Font, &value);
}

namespace detail {

namespace {

std::u16string wideName(const char* name) {
    return wideFromAnsi(name);
}

// The plain value of a kind from its C++ member, and back.
StoredProp storedOf(PropKind kind, const void* value) {
    StoredProp v;
    v.kind = kind;
    switch (kind) {
        case PropKind::Bool:
            v.b = *static_cast<const BOOL*>(value) != 0;
            break;
        case PropKind::Short:
            v.i = *static_cast<const short*>(value);
            break;
        case PropKind::Long:
            v.i = *static_cast<const LONG*>(value);
            break;
        case PropKind::Color:
            // The unsigned colour keeps its bits in the signed field: 0x80000005 is stored as a
            // negative number, and loadStored casts it back unchanged.
            v.i = static_cast<int32_t>(*static_cast<const OLE_COLOR*>(value));
            break;
        case PropKind::Float:
            v.f = *static_cast<const float*>(value);
            break;
        case PropKind::String:
            v.text = *static_cast<const std::string*>(value);
            break;
        case PropKind::Picture:
            // Replaces the whole value, including the kind, which storedPicture sets itself.
            v = storedPicture(*static_cast<const PictureHolder*>(value));
            break;
        case PropKind::Font:
            v = storedFont(*static_cast<const FontHolder*>(value));
            break;
    }
    return v;
}

bool loadStored(const StoredProp& v, PropKind kind, void* value) {
    // A value saved as another kind is not converted, and the variable stays as it was.
    if (v.kind != kind) return false;
    switch (kind) {
        case PropKind::Bool:
            *static_cast<BOOL*>(value) = v.b ? TRUE : FALSE;
            return true;
        case PropKind::Short:
            *static_cast<short*>(value) = static_cast<short>(v.i);
            return true;
        case PropKind::Long:
            *static_cast<LONG*>(value) = v.i;
            return true;
        case PropKind::Color:
            *static_cast<OLE_COLOR*>(value) = static_cast<OLE_COLOR>(v.i);
            return true;
        case PropKind::Float:
            *static_cast<float*>(value) = v.f;
            return true;
        case PropKind::String:
            *static_cast<std::string*>(value) = v.text;
            return true;
        case PropKind::Picture:
            return loadPicture(v, *static_cast<PictureHolder*>(value));
        case PropKind::Font:
            return loadFont(v, *static_cast<FontHolder*>(value));
    }
    return false;
}

}  // namespace

// ---- Pictures and fonts ------------------------------------------------------

StoredProp storedPicture(const PictureHolder& holder) {
    StoredProp v;
    v.kind = PropKind::Picture;
    const short type = holder.GetType();
    if (type == PICTYPE_ICON) {
        v.pictureType = 3;  // icons keep no pixels here: an empty picture comes back
        return v;
    }
    // For other picture types the value carries the kind but no pixels.
    if (type != PICTYPE_BITMAP) return v;
    const HBITMAP bitmap(holder.GetHandle());
    BITMAP info;
    if (GetObject(bitmap, sizeof info, &info) != sizeof info) return v;
    // Planes and bits per pixel are folded into one depth, because loadPicture makes the bitmap
    // with a single plane.
    const uint16_t bits = static_cast<uint16_t>(info.bmPlanes * info.bmBitsPixel);
    // Bitmap rows are padded to 16 bits. A width of 5 at 8 bits gives (40 + 15) / 16 * 2 = 6 bytes
    // a row, so a height of 4 needs 24 bytes.
    const LONG size = static_cast<LONG>(((info.bmWidth * bits + 15) / 16 * 2) * info.bmHeight);
    v.bits.resize(static_cast<size_t>(size));
    if (GetBitmapBits(bitmap, size, v.bits.data()) != size) {
        v.bits.clear();
        return v;
    }
    // Set only once all pixels are in, since loadPicture builds a bitmap just for type 1.
    v.pictureType = 1;
    v.width = info.bmWidth;
    v.height = info.bmHeight;
    v.bitsPixel = bits;
    return v;
}

bool loadPicture(const StoredProp& v, PictureHolder& holder) {
    // Anything that is not a stored bitmap, an icon included, comes back as an empty picture, and
    // that counts as loaded.
    if (v.pictureType != 1) return holder.CreateEmpty() != FALSE;
    const HBITMAP bitmap = CreateBitmap(v.width, v.height, 1, v.bitsPixel, v.bits.data());
    if (!bitmap) return false;
    if (!holder.CreateFromBitmap(bitmap, {}, TRUE)) {
        // The holder takes over the bitmap on success; after a failure it still has to be deleted
        // here.
        DeleteObject(bitmap);
        return false;
    }
    return true;
}

StoredProp storedFont(const FontHolder& holder) {
    StoredProp v;
    v.kind = PropKind::Font;
    IFont* font = holder.font();
    // A holder without a font still gives a value of kind Font, with its other fields at their
    // defaults.
    if (font == nullptr) return v;
    BSTR name = nullptr;
    CY size{};
    BOOL italic = FALSE, underline = FALSE, strike = FALSE;
    // The results of the getters are not tested; these starting values stand for a property that
    // cannot be read.
    SHORT weight = 400, charset = 0;
    font->get_Name(&name);
    font->get_Size(&size);
    font->get_Italic(&italic);
    font->get_Underline(&underline);
    font->get_Strikethrough(&strike);
    font->get_Weight(&weight);
    font->get_Charset(&charset);
    v.text = ansiFromBstr(name);
    SysFreeString(name);
    // Longer names are cut to their first 31 bytes.
    if (v.text.size() > 31) v.text.resize(31);
    // The size is kept as the raw CY, which counts ten-thousandths: 8.25 points are 82500.
    v.fontSize = size.int64;
    v.weight = weight;
    v.charset = charset;
    // One bit for each style: italic with strikethrough gives 1 | 4 = 5. loadFont tests the same
    // bits.
    v.fontFlags = static_cast<uint8_t>((italic ? 1 : 0) | (underline ? 2 : 0) | (strike ? 4 : 0));
    return v;
}

bool loadFont(const StoredProp& v, FontHolder& holder) {
    // desc points into this string, so it must live until InitializeFont has returned.
    std::u16string terminated = wideFromAnsi(v.text);
    FONTDESC desc{sizeof(FONTDESC),
                  terminated.data(),
                  {},
                  v.weight,
                  v.charset,
                  (v.fontFlags & 1) != 0,
                  (v.fontFlags & 2) != 0,
                  (v.fontFlags & 4) != 0};
    desc.cySize.int64 = v.fontSize;
    holder.InitializeFont(&desc);
    // Success is judged by whether the holder now has a font.
    return holder.font() != nullptr;
}

// ---- Streams -----------------------------------------------------------------

BOOL StreamSaver::ExchangeVersion(DWORD& version, DWORD, BOOL) {
    version_ = version;
    // version_ serves code that asks the exchange during saving, and the copy in contents_ goes
    // with the stored properties.
    contents_.version = version;
    return TRUE;
}

// Appends without looking for the name. If a name is saved twice, StreamLoader finds the first
// entry.
BOOL StreamSaver::ExchangeProp(const char* name, PropKind kind, void* value) {
    contents_.props.emplace_back(name, storedOf(kind, value));
    return TRUE;
}

StreamLoader::StreamLoader(PropStreamContents contents)
    : PropExchange(true), contents_(std::move(contents)) {
    // The version is known before any ExchangeVersion call. It is read from the member, because
    // the parameter has been moved from.
    version_ = contents_.version;
}

BOOL StreamLoader::ExchangeVersion(DWORD& version, DWORD, BOOL) {
    // With code at version 2, stored version 3 is refused, while stored version 1 is accepted and
    // handed back in version, so the caller can load the older layout.
    if (contents_.version > version) {
        refused_ = true;
        return FALSE;
    }
    version = contents_.version;
    return TRUE;
}

BOOL StreamLoader::ExchangeProp(const char* name, PropKind kind, void* value) {
    if (refused_) return FALSE;
    for (const auto& [stored, v] : contents_.props) {
        if (stored == name) return loadStored(v, kind, value) ? TRUE : FALSE;
    }
    // A missing property leaves the variable untouched, so a default set beforehand survives.
    return FALSE;
}

// ---- Property bags -----------------------------------------------------------

BOOL BagSaver::ExchangeVersion(DWORD& version, DWORD, BOOL) {
    version_ = version;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(version);
    const std::u16string name = wideName("_Version");
    // A failed write is noted in failed_ and the exchange goes on; the return value does not show
    // it.
    if (FAILED(bag_->Write(name.c_str(), &v))) failed_ = true;
    return TRUE;
}

// Packs the value into a variant of the type that BagLoader asks for under the same kind. Pictures
// and fonts go in as objects rather than as pixels or a description.
BOOL BagSaver::ExchangeProp(const char* name, PropKind kind, void* value) {
    VARIANT v;
    VariantInit(&v);
    switch (kind) {
        case PropKind::Bool:
            v.vt = VT_BOOL;
            v.boolVal = *static_cast<BOOL*>(value) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case PropKind::Short:
            v.vt = VT_I2;
            v.iVal = *static_cast<short*>(value);
            break;
        case PropKind::Long:
            v.vt = VT_I4;
            v.lVal = *static_cast<LONG*>(value);
            break;
        case PropKind::Color:
            v.vt = VT_I4;
            // OLE_COLOR is unsigned, so it goes into the signed VT_I4 with its bits unchanged.
            v.lVal = static_cast<LONG>(*static_cast<OLE_COLOR*>(value));
            break;
        case PropKind::Float:
            v.vt = VT_R4;
            v.fltVal = *static_cast<float*>(value);
            break;
        case PropKind::String:
            v.vt = VT_BSTR;
            v.bstrVal = bstrFromAnsi(std::string_view(*static_cast<std::string*>(value)));
            break;
        case PropKind::Picture: {
            v.vt = VT_DISPATCH;
            v.pdispVal = static_cast<PictureHolder*>(value)->GetPictureDispatch();
            break;
        }
        case PropKind::Font:
            v.vt = VT_DISPATCH;
            v.pdispVal = static_cast<FontHolder*>(value)->GetFontDispatch();
            break;
    }
    const std::u16string wide = wideName(name);
    if (FAILED(bag_->Write(wide.c_str(), &v))) failed_ = true;
    // Frees the string or releases the object made for this call, so the bag must have taken its
    // own copy or reference in Write.
    VariantClear(&v);
    return TRUE;
}

BOOL BagLoader::ExchangeVersion(DWORD& version, DWORD, BOOL) {
    VARIANT v;
    VariantInit(&v);
    // The type set beforehand tells the bag which type to return.
    v.vt = VT_I4;
    const std::u16string name = wideName("_Version");
    // A bag without a readable version is not refused: version keeps the caller's value and
    // loading goes on as if the data were current.
    if (SUCCEEDED(bag_->Read(name.c_str(), &v, log_)) && v.vt == VT_I4) {
        // Compared as unsigned, so a version with its top bit set counts as large rather than
        // negative.
        const DWORD stored = static_cast<DWORD>(v.lVal);
        if (stored > version) {
            refused_ = true;
            return FALSE;
        }
        version = stored;
    }
    version_ = version;
    VariantClear(&v);
    return TRUE;
}

// Names the wanted type, reads, checks the type that came back and only then stores it. On failure
// before that point the variable keeps its value, so a default survives.
BOOL BagLoader::ExchangeProp(const char* name, PropKind kind, void* value) {
    if (refused_) return FALSE;
    VARIANT v;
    VariantInit(&v);
    switch (kind) {
        case PropKind::Bool:
            v.vt = VT_BOOL;
            break;
        case PropKind::Short:
            v.vt = VT_I2;
            break;
        case PropKind::Long:
        case PropKind::Color:
            v.vt = VT_I4;
            break;
        case PropKind::Float:
            v.vt = VT_R4;
            break;
        case PropKind::String:
            v.vt = VT_BSTR;
            break;
        case PropKind::Picture:
        case PropKind::Font:
            v.vt = VT_EMPTY;
            break;  // as stored: an object
    }
    // Read overwrites vt, so the wanted type is kept apart for the check below.
    const VARTYPE wanted = v.vt;
    const std::u16string wide = wideName(name);
    if (FAILED(bag_->Read(wide.c_str(), &v, log_))) return FALSE;
    BOOL loaded = FALSE;
    // A bag may answer in another type than the one asked for, and reading the wrong member of the
    // variant's union would give a meaningless value.
    if (wanted != VT_EMPTY && v.vt != wanted) {
        VariantClear(&v);
        return FALSE;
    }
    switch (kind) {
        case PropKind::Bool:
            *static_cast<BOOL*>(value) = v.boolVal != 0;
            loaded = TRUE;
            break;
        case PropKind::Short:
            *static_cast<short*>(value) = v.iVal;
            loaded = TRUE;
            break;
        case PropKind::Long:
            *static_cast<LONG*>(value) = v.lVal;
            loaded = TRUE;
            break;
        case PropKind::Color:
            *static_cast<OLE_COLOR*>(value) = static_cast<OLE_COLOR>(v.lVal);
            loaded = TRUE;
            break;
        case PropKind::Float:
            *static_cast<float*>(value) = v.fltVal;
            loaded = TRUE;
            break;
        case PropKind::String:
            *static_cast<std::string*>(value) = ansiFromBstr(v.bstrVal);
            loaded = TRUE;
            break;
        case PropKind::Picture:
        case PropKind::Font: {
            // Bags may hand objects back under either type; both lead to a QueryInterface for the
            // interface needed.
            IUnknown* object = v.vt == VT_DISPATCH  ? v.pdispVal
                               : v.vt == VT_UNKNOWN ? v.punkVal
                                                    : nullptr;
            // No object under a picture's name means an empty picture and counts as loaded. A font
            // has no such empty form, so it reports FALSE and the holder keeps what it had.
            if (object == nullptr) {
                if (v.vt == VT_EMPTY || v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
                    if (kind == PropKind::Picture) {
                        loaded = static_cast<PictureHolder*>(value)->CreateEmpty();
                    }
                }
                break;
            }
            if (kind == PropKind::Picture) {
                IDispatch* picture = nullptr;
                if (SUCCEEDED(object->QueryInterface(IID_IPictureDisp,
                                                     reinterpret_cast<void**>(&picture)))) {
                    static_cast<PictureHolder*>(value)->SetPictureDispatch(picture);
                    // Gives back the reference from QueryInterface; the holder must have taken its
                    // own in SetPictureDispatch.
                    picture->Release();
                    loaded = TRUE;
                }
            } else {
                IFont* font = nullptr;
                // Asks for IFont and not the dispatch interface, because SetFont takes the font
                // itself.
                if (SUCCEEDED(object->QueryInterface(IID_IFont, reinterpret_cast<void**>(&font)))) {
                    static_cast<FontHolder*>(value)->SetFont(font);
                    font->Release();
                    loaded = TRUE;
                }
            }
            break;
        }
    }
    // Frees a string already copied out, or the bag's object reference, which is no longer needed
    // once the holder has its own.
    VariantClear(&v);
    return loaded;
}

}  // namespace detail

}  // namespace afx
