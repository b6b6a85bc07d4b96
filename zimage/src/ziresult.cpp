// Translation of library numbers into results.
#include "ziresult.h"

// Turns the two libraries' status numbers into the module's results, the image library's by a
// switch and the colour wrapper's by a table; numbers neither knows become ZI_ERR_PROCESSING.
ZI_Result ZiMapLibraryResult(PxmError number) {
    switch (number) {
        case PXM_OK:
            return ZI_OK;
        case PXM_ERR_NO_MEMORY:
            return ZI_ERR_NO_MEMORY;
        case PXM_ERR_BLANK_PAGE:
            return ZI_BLANK_PAGE;
        default:
            return ZI_ERR_PROCESSING;
    }
}

ZI_Result ZiMapColorResult(int32_t code) {
    // The code is the index, so the order of the entries is the mapping: code 3 gives
    // ZI_ERR_NO_COLOR_LIBRARY.
    static constexpr ZI_Result kResults[] = {
        ZI_OK,        ZI_ERR_PROCESSING,    ZI_ERR_BAD_ARGUMENT, ZI_ERR_NO_COLOR_LIBRARY,
        ZI_ERR_COLOR, ZI_ERR_NOT_SUPPORTED, ZI_ERR_NO_MEMORY,
    };
    if (code < 0 || code >= static_cast<int32_t>(sizeof kResults / sizeof kResults[0]))
        return ZI_ERR_PROCESSING;
    return kResults[code];
}
