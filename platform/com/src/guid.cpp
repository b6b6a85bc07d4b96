// Class and interface identifiers as text.
#include <win/combase.h>
#include <win/oleauto.h>

#include <cstdio>

namespace win {

namespace {

// Converts identifiers between the GUID structure and the text "{8-4-4-4-12}", in narrow and wide
// characters. One template parses both widths, and guidToText does all the formatting, with the
// wide calls copying its output. The text calls differ on bad input: guidFromText leaves the
// output untouched, while CLSIDFromString and IIDFromString set it to GUID_NULL.
int hexDigit(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Reads "{8-4-4-4-12}" from 38 characters of any width.
template <class Char>
bool parseGuid(const Char* text, GUID* guid) {
    if (text == nullptr) return false;
    static constexpr char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    BYTE bytes[16];
    int nibbles = 0;
    for (int i = 0; i < 38; ++i) {
        // A negative char becomes a huge unsigned value here, so it matches neither the shape nor
        // a digit. A terminator fails the same way, which ends the loop before short text is read
        // past its end.
        const unsigned c = static_cast<unsigned>(text[i]);
        if (kShape[i] != 'X') {
            if (c != static_cast<unsigned char>(kShape[i])) return false;
            continue;
        }
        const int d = hexDigit(c);
        if (d < 0) return false;
        if (nibbles % 2 == 0) {
            // The first digit of a pair overwrites the byte and the second is merged in: "A5"
            // gives 0xA0, then 0xA5.
            bytes[nibbles / 2] = static_cast<BYTE>(d << 4);
        } else {
            bytes[nibbles / 2] |= static_cast<BYTE>(d);
        }
        ++nibbles;
    }
    // Anything after the closing brace makes the text invalid.
    if (text[38] != 0) return false;
    // The text shows the numeric fields with the high byte first, so they are put together by
    // shifts, whatever the machine's byte order. Data4 is a plain byte array and keeps the text
    // order.
    guid->Data1 =
        (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
    guid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
    return true;
}

}  // namespace

BOOL guidFromText(LPCSTR text, GUID* guid) noexcept {
    // Parsed into a local, so `*guid` changes only on success.
    GUID g;
    if (guid == nullptr || !parseGuid(text, &g)) return FALSE;
    *guid = g;
    return TRUE;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) noexcept {
    if (clsid == nullptr) return E_INVALIDARG;
    if (!parseGuid(text, clsid)) {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) noexcept {
    if (iid == nullptr) return E_INVALIDARG;
    if (!parseGuid(text, iid)) {
        *iid = GUID_NULL;
        return E_INVALIDARG;
    }
    return S_OK;
}

void guidToText(REFGUID g, char text[39]) noexcept {
    std::snprintf(text, 39, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size) noexcept {
    // `size` counts characters, terminator included, and so does the returned 39; 0 means nothing
    // was written.
    if (text == nullptr || size < 39) return 0;
    char narrow[39];
    guidToText(guid, narrow);
    for (int i = 0; i < 39; ++i) text[i] = static_cast<OLECHAR>(narrow[i]);
    return 39;
}

// On success the caller owns the block and frees it with CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) noexcept {
    if (text == nullptr) return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (*text == nullptr) return E_OUTOFMEMORY;
    StringFromGUID2(clsid, *text, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) noexcept {
    return StringFromCLSID(iid, text);
}

}  // namespace win
