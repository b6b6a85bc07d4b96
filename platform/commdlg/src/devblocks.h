// The DEVNAMES and DEVMODEA blocks the print dialog reads back from its
// callers and hands out: read as untrusted bytes, every offset and size
// checked against the block.
#pragma once

#include <win/commdlg.h>
#include <win/print.h>

#include <cstddef>
#include <string>
#include <vector>

namespace win::cdlg {

struct DevNamesText {
    std::string driver, device, port;
    bool isDefault = false;
};

// Reads a DEVNAMES block of `size` bytes: false when it is shorter than the
// header, or an offset lies outside it, or a name has no NUL inside it.
bool readDevNames(const BYTE* block, size_t size, DevNamesText* out);

// Reads a DEVMODEA block of `size` bytes into *out (the fields past dmSize
// zero) and its driver's extra bytes into *extra: false when dmSize is
// below kDevModeMinSize, dmSize + dmDriverExtra exceeds the block, or
// dmFields claims a field that dmSize does not reach.
bool readDevMode(const BYTE* block, size_t size, DEVMODEA* out, std::vector<BYTE>* extra);

// Movable blocks of the two records; null when memory runs out.
HGLOBAL makeDevNames(const DevNamesText& names) noexcept;
HGLOBAL makeDevMode(const DEVMODEA& mode, const std::vector<BYTE>& extra) noexcept;

// Reads a caller's block through its handle (GlobalLock, GlobalSize);
// false for a bad handle or bad contents.
bool readDevNamesHandle(HGLOBAL block, DevNamesText* out);
bool readDevModeHandle(HGLOBAL block, DEVMODEA* out, std::vector<BYTE>* extra);

}  // namespace win::cdlg
