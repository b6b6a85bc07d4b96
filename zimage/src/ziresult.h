// Result codes: what the libraries' own numbers become.
#pragma once

#include <pixmill/context.h>
#include <zimage/zibase.h>

// Image-processing library number -> result: 0 -> 0, 1 -> -1000,
// 5000 -> 1, anything else -> -992.
ZI_Result ZiMapLibraryResult(PxmError number);

// Colour-library wrapper code -> result: 0 done, 1 call failed (-992),
// 2 bad argument (-999), 3 not loaded (-989), 4 profile cannot be opened
// (-990), 5 bitmap kind not supported (-993), 6 out of memory (-1000);
// anything else -992.
ZI_Result ZiMapColorResult(int32_t code);

inline bool ZiFailed(ZI_Result result) {
    return ZI_Failed(result) != 0;
}
