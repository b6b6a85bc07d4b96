// TWAIN capabilities: one-value containers set and read through
// DG_CONTROL / DAT_CAPABILITY, and the colour type and units a session
// sets when its source opens.
#include <win/memory.h>

#include <cstring>

#include "twaindrv.h"
#include "zslog.h"

using namespace twain;

namespace {

// A container the source handed back, checked for its size before use.
bool readOneValue(const TW_CAPABILITY& cap, TW_ONEVALUE* out) {
    win::HGLOBAL mem(cap.hContainer);
    if (cap.ConType != TWON_ONEVALUE || win::GlobalSize(mem) < sizeof(TW_ONEVALUE)) return false;
    const void* p = win::GlobalLock(mem);
    if (p == nullptr) return false;
    std::memcpy(out, p, sizeof *out);
    win::GlobalUnlock(mem);
    return true;
}

}  // namespace

// Opens the manager and the source when they are not open.
bool CTwainDriver::OpenForCapabilities(bool set) {
    if (!managerOpen_ && !TWOpenDSM()) {
        ZsLog(kLogError, set ? "Failed to Open DSMCapabilities" : "Failed in Open DSM()");
        return false;
    }
    if (!sourceOpen_ && !TWOpenDS()) {
        ZsLog(kLogError, set ? "Failed to open DS Capabilities" : "Failed in Open DS()");
        return false;
    }
    return true;
}

bool CTwainDriver::SetOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value) {
    if (!OpenForCapabilities(true)) return false;
    win::HGLOBAL mem = win::GlobalAlloc(win::GHND, sizeof(TW_ONEVALUE));
    if (!mem) return false;
    auto* one = static_cast<TW_ONEVALUE*>(win::GlobalLock(mem));
    one->ItemType = itemType;
    one->Item = value;
    win::GlobalUnlock(mem);
    TW_CAPABILITY capability{cap, TWON_ONEVALUE, mem.value};
    TW_UINT16 rc = Call(&sourceId_, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    win::GlobalFree(mem);
    if (rc != TWRC_SUCCESS) {
        ZsLogNamed(kLogError, "DG_CONTROL/DAT_CAPABILITY/", "MSG_SET");
        lastCondition_ = ConditionCode(true);
        return false;
    }
    return true;
}

bool CTwainDriver::GetCurrentOneValue(TW_UINT16 cap, TW_UINT32* value) {
    if (!OpenForCapabilities(false)) return false;
    TW_CAPABILITY capability{cap, TWON_DONTCARE16, 0};
    if (Call(&sourceId_, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &capability) != TWRC_SUCCESS) {
        ZsLogNamed(kLogError, "DG_CONTROL/DAT_CAPABILITY/", "MSG_GETCURRENT");
        lastCondition_ = ConditionCode(true);
        return false;
    }
    TW_ONEVALUE one{};
    bool ok = readOneValue(capability, &one);
    win::GlobalFree(win::HGLOBAL(capability.hContainer));
    if (ok) *value = one.Item;
    return ok;
}

void CTwainDriver::SetColortype(int32_t colortype) {
    TW_UINT16 pixelType = TWPT_BW, depth = 1;
    switch (colortype) {
        case 1:
            pixelType = TWPT_GRAY;
            depth = 4;
            break;
        case 2:
            pixelType = TWPT_GRAY;
            depth = 8;
            break;
        case 3:
            pixelType = TWPT_RGB;
            depth = 8;
            break;
        default:
            break;
    }
    if (!SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, pixelType)) {
        ZsLog(kLogError, "failed in SetColortype()");
        return;
    }
    if (!SetOneValue(ICAP_BITDEPTH, TWTY_UINT16, depth)) {
        if (lastCondition_ == TWCC_BADCAP)
            ZsLog(kLogDetail, "in SetColortype(), ICAP_BITDEPTH");
        else
            ZsLog(kLogError, "failed in SetColortype(), ICAP_BITDEPTH");
    }
    colortype_ = colortype;
}

bool CTwainDriver::SetUnitType(TW_UINT16 unit) {
    if (SetOneValue(ICAP_UNITS, TWTY_UINT16, unit)) return true;
    ZsLog(kLogError, "in SetUnitType()");
    return false;
}

bool CTwainDriver::GetUnitType(TW_UINT16* unit) {
    TW_UINT32 value = 0;
    if (!GetCurrentOneValue(ICAP_UNITS, &value)) {
        ZsLog(kLogError, "in GetUnitType()");
        return false;
    }
    *unit = static_cast<TW_UINT16>(value);
    return true;
}
