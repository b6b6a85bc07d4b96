// Automation colours to COLORREFs.
#include <win/metrics.h>
#include <win/ocidl.h>
#include <win/palette.h>

namespace win {

// Turns an OLE_COLOR into a COLORREF, with the top byte choosing how the rest is read; other top
// bytes are refused.
HRESULT OleTranslateColor(OLE_COLOR colour, HPALETTE palette, COLORREF* result) noexcept {
    COLORREF out;
    switch (colour >> 24) {
        case 0x00:
            out = colour;
            break;
        case 0x02:
            // Only the marker byte is dropped: 0x02112233 becomes 0x00112233.
            out = colour & 0x00FFFFFF;
            break;
        case 0x80: {
            // The low 24 bits are a system colour index: 0x80000005 asks for index 5.
            const int index = static_cast<int>(colour & 0xFFFFFF);
            if (index > COLOR_INFOBK) return E_INVALIDARG;
            out = GetSysColor(index);
            break;
        }
        case 0x01: {
            // A palette index has 16 bits, so bits 16 to 23 must be clear.
            if (!palette || (colour & 0x00FF0000) != 0) return E_INVALIDARG;
            PALETTEENTRY entry;
            if (GetPaletteEntries(palette, colour & 0xFFFF, 1, &entry) != 1) return E_INVALIDARG;
            out = entry.peRed | (DWORD{entry.peGreen} << 8) | (DWORD{entry.peBlue} << 16);
            break;
        }
        default:
            return E_INVALIDARG;
    }
    // A null `result` is allowed and makes the call a mere validity check.
    if (result != nullptr) *result = out;
    return S_OK;
}

}  // namespace win
