// DEVNAMES and DEVMODEA blocks.
#include "devblocks.h"

#include <win/memory.h>

#include <cstring>

namespace win::cdlg {
namespace {

// Converts DEVNAMES and DEVMODEA blocks between raw bytes and C++ values. The handle readers lock
// a block and pass its bytes and GlobalSize to readDevNames or readDevMode, which check offsets
// and sizes against that length and fill their outputs only when everything fits. The makers work
// the other way: they compute the whole size, then makeBlock allocates and fills a movable block.
bool nameAt(const BYTE* block, size_t size, WORD offset, std::string* out) {
    if (offset < sizeof(DEVNAMES) || offset >= size) return false;
    const void* end = std::memchr(block + offset, 0, size - offset);
    if (!end) return false;
    out->assign(reinterpret_cast<const char*>(block + offset),
                static_cast<const BYTE*>(end) - (block + offset));
    return true;
}

// Pairs a dmFields bit with the least dmSize at which that field lies wholly inside the structure.
struct FieldBit {
    DWORD bit;
    size_t end;  // offset just past the field
};
#define FIELD_END(member) (offsetof(DEVMODEA, member) + sizeof(DEVMODEA::member))
constexpr FieldBit kFields[] = {
    {0x00000001, FIELD_END(dmOrientation)},   {0x00000002, FIELD_END(dmPaperSize)},
    {0x00000004, FIELD_END(dmPaperLength)},   {0x00000008, FIELD_END(dmPaperWidth)},
    {0x00000010, FIELD_END(dmScale)},         {0x00000100, FIELD_END(dmCopies)},
    {0x00000200, FIELD_END(dmDefaultSource)}, {0x00000400, FIELD_END(dmPrintQuality)},
    {0x00000800, FIELD_END(dmColor)},         {0x00001000, FIELD_END(dmDuplex)},
    {0x00002000, FIELD_END(dmYResolution)},   {0x00004000, FIELD_END(dmTTOption)},
    {0x00008000, FIELD_END(dmCollate)},       {0x00010000, FIELD_END(dmFormName)},
};
#undef FIELD_END

// Answers a null handle when allocation or locking fails; `fill` runs only while the zeroed block
// is locked.
template <typename Fill>
HGLOBAL makeBlock(size_t size, Fill fill) noexcept {
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block) return block;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return HGLOBAL{};
    }
    fill(static_cast<BYTE*>(p));
    GlobalUnlock(block);
    return block;
}

}  // namespace

bool readDevNames(const BYTE* block, size_t size, DevNamesText* out) {
    if (!block || size < sizeof(DEVNAMES)) return false;
    DEVNAMES head;
    std::memcpy(&head, block, sizeof head);
    DevNamesText names;
    if (!nameAt(block, size, head.wDriverOffset, &names.driver) ||
        !nameAt(block, size, head.wDeviceOffset, &names.device) ||
        !nameAt(block, size, head.wOutputOffset, &names.port))
        return false;
    names.isDefault = (head.wDefault & DN_DEFAULTPRN) != 0;
    *out = std::move(names);
    return true;
}

bool readDevMode(const BYTE* block, size_t size, DEVMODEA* out, std::vector<BYTE>* extra) {
    if (!block || size < kDevModeMinSize) return false;
    DEVMODEA mode{};
    // Copies just the minimum part, since dmSize must be read before the record's real length is
    // known.
    std::memcpy(&mode, block, kDevModeMinSize);
    if (mode.dmSize < kDevModeMinSize || size_t(mode.dmSize) + mode.dmDriverExtra > size)
        return false;
    // A structure shorter than DEVMODEA is accepted, but a field flagged beyond dmSize would read
    // as zero while marked as set.
    for (const FieldBit& f : kFields)
        if ((mode.dmFields & f.bit) && f.end > mode.dmSize) return false;
    // When dmSize exceeds DEVMODEA the surplus is skipped; the driver's extra bytes still start at
    // dmSize, not at sizeof mode.
    std::memcpy(&mode, block, std::min<size_t>(mode.dmSize, sizeof mode));
    // The caller's name may fill the whole array without a NUL.
    mode.dmDeviceName[sizeof mode.dmDeviceName - 1] = 0;
    extra->assign(block + mode.dmSize, block + mode.dmSize + mode.dmDriverExtra);
    *out = mode;
    return true;
}

HGLOBAL makeDevNames(const DevNamesText& names) noexcept {
    // The 3 counts the NULs. With "drv", "Laser" and "LPT1" after the 8-byte header, the size is 8
    // + 3 + 5 + 4 + 3 = 23 and the names start at 8, 12 and 18.
    size_t size =
        sizeof(DEVNAMES) + names.driver.size() + names.device.size() + names.port.size() + 3;
    // The offsets are WORDs and could not reach into a larger block.
    if (size > 0xFFFF) return HGLOBAL{};
    return makeBlock(size, [&](BYTE* p) {
        DEVNAMES head;
        size_t at = sizeof head;
        head.wDriverOffset = WORD(at);
        std::memcpy(p + at, names.driver.c_str(), names.driver.size() + 1);
        at += names.driver.size() + 1;
        head.wDeviceOffset = WORD(at);
        std::memcpy(p + at, names.device.c_str(), names.device.size() + 1);
        at += names.device.size() + 1;
        head.wOutputOffset = WORD(at);
        std::memcpy(p + at, names.port.c_str(), names.port.size() + 1);
        head.wDefault = names.isDefault ? DN_DEFAULTPRN : 0;
        std::memcpy(p, &head, sizeof head);
    });
}

HGLOBAL makeDevMode(const DEVMODEA& mode, const std::vector<BYTE>& extra) noexcept {
    DEVMODEA m = mode;
    // A full DEVMODEA is written even if the record was read from a shorter one, so dmSize is
    // reset to match where the extra bytes go.
    m.dmSize = sizeof(DEVMODEA);
    m.dmDriverExtra = WORD(extra.size());
    return makeBlock(sizeof m + extra.size(), [&](BYTE* p) {
        std::memcpy(p, &m, sizeof m);
        if (!extra.empty()) std::memcpy(p + sizeof m, extra.data(), extra.size());
    });
}

namespace {
// The lock lasts only for the call, so `read` must copy what it needs and keep no pointer into the
// block.
template <typename Read>
bool readHandle(HGLOBAL block, Read read) {
    SIZE_T size = GlobalSize(block);
    auto* p = static_cast<const BYTE*>(GlobalLock(block));
    if (!p) return false;
    bool ok = read(p, size_t(size));
    GlobalUnlock(block);
    return ok;
}
}  // namespace

bool readDevNamesHandle(HGLOBAL block, DevNamesText* out) {
    return readHandle(block,
                      [&](const BYTE* p, size_t size) { return readDevNames(p, size, out); });
}

bool readDevModeHandle(HGLOBAL block, DEVMODEA* out, std::vector<BYTE>* extra) {
    return readHandle(block,
                      [&](const BYTE* p, size_t size) { return readDevMode(p, size, out, extra); });
}

}  // namespace win::cdlg
