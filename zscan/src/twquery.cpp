// Capability, choice and validity queries of the TWAIN back end.
#include <strings.h>
#include <win/memory.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "twaindrv.h"
#include "zslog.h"
#include "zspagesize.h"

using namespace twain;

// Opens the manager and the source when needed, then fills info field by field. A setting that
// cannot be read is reported as 0, but an unreadable unit ends the call with the later fields
// unwritten.
int CTwainDriver::GetScannerCapInfo(ZS_CAPINFO_S* info) {
    if (info == nullptr) {
        ZsLog(kLogError, "GetScannerCapInfo():ZS_BADPARAMETER");
        return ZS_BADPARAMETER;
    }
    if (sourceName_[0] == '\0') {
        ZsLog(kLogError, "GetScannerCapInfo():ZS_SEQUENCEERROR");
        return ZS_SEQUENCEERROR;
    }
    if (!managerOpen_ && !TWOpenDSM()) return ZS_ERR_NOMANAGER;
    if (!sourceOpen_ && !TWOpenDS()) return ZS_ERR_NOSOURCE;
    info->hasFeeder = hasFeeder_ ? 1 : 0;
    info->hasFlatbed = hasFlatbed_ ? 1 : 0;
    // Get refreshes the stored container, so the getters below are used only after it succeeds. A
    // null pointer counts as a setting the source does not have.
    const bool bright = brightness_ && brightness_->Get();
    info->defaultBrightness = bright ? brightness_->GetDefault() : 0;
    info->minBrightness = bright ? brightness_->GetMinimum() : 0;
    info->maxBrightness = bright ? brightness_->GetMaximum() : 0;
    // The maximum serves as the flag: 0 means no automatic brightness, the same test
    // IsValidBrightness makes for setting 0.
    info->autoBrightness = autoBright_ && autoBright_->Get() ? autoBright_->GetMaximum() : 0;
    const bool contrast = contrast_ && contrast_->Get();
    info->defaultContrast = contrast ? contrast_->GetDefault() : 0;
    info->minContrast = contrast ? contrast_->GetMinimum() : 0;
    info->maxContrast = contrast ? contrast_->GetMaximum() : 0;

    TW_UINT16 unit = 0;
    // Needed before the physical sizes, which UnitsToPixels converts from this unit.
    if (!GetUnitType(&unit)) return ZS_ERR_DRIVER;
    if (!GetResCaps()) ZsLog(kLogError, "GetResCaps() failed");
    info->minResolution = resMin_;
    // A step of -1 means the resolutions are a list rather than a range, as in GetChoiceCount.
    info->resolutionStep = resStep_;
    info->maxResolution = resMax_;

    const struct {
        TW_UINT16 cap;
        double inches;
        const char* found;
        const char* failed;
        int32_t* out;
    } edges[] = {
        {ICAP_PHYSICALHEIGHT, 11.0, "Phisical height=%f in GetScannerCapInfo()",
         "failed in MSG_GET/ICAP_PHYSICALHEIGHT", &info->physicalHeight},
        {ICAP_PHYSICALWIDTH, 8.5, "Phisical width=%f in GetScannerCapInfo()",
         "failed in MSG_GET/ICAP_PHYSICALWIDTH", &info->physicalWidth},
    };
    // Each edge first gets a letter-size default at the current resolution, which a successful
    // reading then replaces. At 300 dpi the defaults are 11.0 * 300 = 3300 and 8.5 * 300 = 2550
    // pixels.
    for (const auto& e : edges) {
        *e.out = static_cast<int32_t>(e.inches * resCurrent_);
        double value = 0;
        if (GetFloatOneValue(e.cap, MSG_GET, &value)) {
            ZsLogf(kLogDetail, e.found, value);
            *e.out = UnitsToPixels(value, unit);
        } else {
            ZsLog(kLogError, e.failed);
            // -1 marks a size the source does not support; after other failures the letter-size
            // default stays. lastCondition_ must be read before another call to the source can
            // change it.
            if (lastCondition_ == TWCC_BADCAP) *e.out = -1;
        }
    }
    // Takes the last entry, which is the highest type only while colortypes_ is in rising order.
    info->maxColortype = colortypes_.empty() ? 0 : colortypes_.back();
    return ZS_OK;
}

// The page sizes the source's bed holds (or the automatic page alone).
int CTwainDriver::PageSizeChoices(std::vector<int32_t>* ids) {
    ids->clear();
    // This hint, in upper or lower case, settles the answer without asking the source for its unit
    // or size.
    if (hints_.Present() && strcasecmp(hints_.Lookup("PAGESIZE").c_str(), "AUTOMATIC") == 0) {
        ids->push_back(ZS_AUTOMATIC_PAGE);
        return ZS_OK;
    }
    TW_UINT16 unit = 0;
    if (!GetUnitType(&unit)) return ZS_ERR_DRIVER;
    double x = 0;
    if (!GetFloatOneValue(ICAP_XRESOLUTION, MSG_GETCURRENT, &x))
        ZsLog(kLogError, "failed in MSG_GETCURRENT/ICAP_XRESOLUTION");
    const auto millimetres = [&](TW_UINT16 cap, int32_t fallback) {
        double value = 0;
        if (!GetFloatOneValue(cap, MSG_GET, &value)) return fallback;
        // Adding 0.5 before truncation rounds to the nearest millimetre: 8.5 inches give 215.9,
        // then 216.4, then 216.
        if (unit == TWUN_INCHES || unit == TWUN_POINTS) value = std::trunc(value * 25.4 + 0.5);
        // Written as a negated range so that NaN also takes the fallback. The bounds keep the cast
        // below within int32_t.
        if (!(value >= 1 && value < 1e6)) return fallback;
        return static_cast<int32_t>(value);
    };
    // The fallbacks are letter size, 279 by 216 mm.
    const int32_t height = millimetres(ICAP_PHYSICALHEIGHT, 279);
    const int32_t width = millimetres(ICAP_PHYSICALWIDTH, 216);
    for (const ZsPageSize& p : kZsPageSizes) {
        // Both edges must fit as they stand, with no turned sheet tried: 210 by 297 mm does not
        // fit a bed of 216 by 279. Table order is kept, and GetChoiceString's index relies on it.
        if (p.widthMm <= width && p.heightMm <= height) ids->push_back(p.id);
    }
    return ZS_OK;
}

int CTwainDriver::GetChoiceCount(int32_t kind, int32_t* count) {
    if (sourceName_[0] == '\0') return ZS_SEQUENCEERROR;
    if (count == nullptr) return ZS_BADPARAMETER;
    if (!managerOpen_ && !TWOpenDSM()) return ZS_ERR_NOMANAGER;
    if (!sourceOpen_ && !TWOpenDS()) return ZS_ERR_NOSOURCE;
    switch (kind) {
        case ZS_DPI:
            // Refreshes the resolution members; GetChoiceString relies on this when it computes
            // the value for an index.
            if (!GetResCaps()) return ZS_ERR_DRIVER;
            // -1 selects the list. Otherwise the steps are counted with the minimum included: 100
            // to 600 by 100 gives 500 / 100 + 1 = 6, and a maximum of 650 still gives 6 because
            // the division drops the rest.
            if (resStep_ == -1) {
                *count = static_cast<int32_t>(resList_.size());
            } else if (resMax_ < resMin_) {
                *count = 0;
            } else {
                // A range without a step offers its minimum alone.
                *count = resStep_ <= 0 ? 1 : (resMax_ - resMin_) / resStep_ + 1;
            }
            return ZS_OK;
        case ZS_PAGESIZE: {
            std::vector<int32_t> ids;
            const int rc = PageSizeChoices(&ids);
            // On failure *count is left untouched.
            if (rc == ZS_OK) *count = static_cast<int32_t>(ids.size());
            return rc;
        }
        case ZS_COLORTYPE:
            *count = static_cast<int32_t>(colortypes_.size());
            return ZS_OK;
        default:
            return ZS_BADPARAMETER;
    }
}

// Gives the text, and optionally the number, of one choice. Valid indexes run from 0 to one less
// than GetChoiceCount reports for the same kind.
int CTwainDriver::GetChoiceString(int32_t kind, int32_t index, char* text, uint16_t* value) {
    if (sourceName_[0] == '\0') return ZS_SEQUENCEERROR;
    if (text == nullptr) return ZS_BADPARAMETER;
    if (!managerOpen_ && !TWOpenDSM()) return ZS_ERR_NOMANAGER;
    if (!sourceOpen_ && !TWOpenDS()) return ZS_ERR_NOSOURCE;
    if (index < 0) return ZS_BADPARAMETER;
    uint16_t v = 0;
    switch (kind) {
        case ZS_DPI: {
            int32_t count = 0;
            const int rc = GetChoiceCount(ZS_DPI, &count);
            if (rc != ZS_OK) return rc;
            if (index >= count) return ZS_BADPARAMETER;
            // The check against count keeps a range within its maximum. With a minimum of 100 and
            // a step of 100, index 2 gives 300; without a step only index 0 passes, which gives
            // the minimum.
            const int32_t dpi =
                resStep_ == -1 ? resList_[static_cast<size_t>(index)] : resMin_ + index * resStep_;
            v = static_cast<uint16_t>(dpi);
            char number[ZS_TEXT_MAX];
            std::snprintf(number, sizeof number, "%d", dpi);
            ZsLogNamed(kLogFine, number, " DPI STRING");
            std::strcpy(text, number);
            break;
        }
        case ZS_PAGESIZE: {
            std::vector<int32_t> ids;
            const int rc = PageSizeChoices(&ids);
            if (rc != ZS_OK) return rc;
            // The list is rebuilt on each call, so the index counts only the sizes that fit the
            // bed now, not the rows of the table.
            if (static_cast<size_t>(index) >= ids.size()) return ZS_BADPARAMETER;
            const int32_t id = ids[static_cast<size_t>(index)];
            const uint32_t string =
                id == ZS_AUTOMATIC_PAGE ? kZsAutomaticPageString : ZsPageSizeOf(id).stringId;
            if (!ZsLoadString(string, text)) {
                ZsLog(kLogError, "GetPageString: string lookup failed!!");
                return ZS_ERR_DRIVER;
            }
            v = static_cast<uint16_t>(id);
            break;
        }
        case ZS_COLORTYPE: {
            if (static_cast<size_t>(index) >= colortypes_.size()) return ZS_BADPARAMETER;
            const int32_t type = colortypes_[static_cast<size_t>(index)];
            const uint32_t string = ZsColortypeString(type);
            // 0 means the type has no string, and the call ends before text is touched.
            if (string == 0) return ZS_BADPARAMETER;
            if (!ZsLoadString(string, text)) {
                ZsLog(kLogError, "GetColortypeString: bad hInst");
                return ZS_ERR_DRIVER;
            }
            v = static_cast<uint16_t>(type);
            break;
        }
        default:
            return ZS_BADPARAMETER;
    }
    // Reached only once text is filled, so a failed call leaves *value unchanged.
    if (value != nullptr) *value = v;
    return ZS_OK;
}

// Only a resolution passes on the result of setting it. A page size is refused, a colour type
// answers ZS_OK whatever the value, and unknown kinds are accepted without effect.
int CTwainDriver::SetScanRefresh(int32_t kind, int32_t value) {
    switch (kind) {
        case ZS_DPI:
            return SetResolution(value);
        case ZS_PAGESIZE:
            return ZS_BADPARAMETER;
        case ZS_COLORTYPE:
            SetColortype(value);
            return ZS_OK;
        default:
            return ZS_OK;
    }
}

// 0 also covers no selected source and resolutions that cannot be read.
int CTwainDriver::IsValidResolution(int32_t dpi) {
    if (sourceName_[0] == '\0' || !GetResCaps()) return 0;
    if (resStep_ == -1) {
        for (int32_t r : resList_) {
            if (r == dpi) return 1;
        }
        return 0;
    }
    if (dpi < resMin_ || dpi > resMax_) return 0;
    // Must come before the remainder, which would divide by zero for a step of 0.
    if (resStep_ <= 0) return dpi == resMin_ ? 1 : 0;
    // Steps count from the minimum, not from zero: for 100 to 600 by 50, 250 passes (150 % 50 = 0)
    // and 275 does not (175 % 50 = 25).
    return (dpi - resMin_) % resStep_ == 0 ? 1 : 0;
}

// Setting 0 asks whether automatic brightness exists and ignores value, 2 accepts any value, and
// the others check value against the source's container, read anew.
int CTwainDriver::IsValidBrightness(int32_t setting, int32_t value) {
    if (sourceName_[0] == '\0') return 0;
    if (setting == 0) return autoBright_ && autoBright_->Get() && autoBright_->GetMaximum() != 0;
    if (setting == 2) return 1;
    return brightness_ && brightness_->Get() && brightness_->IsValid(value) ? 1 : 0;
}

int CTwainDriver::IsValidContrast(int32_t setting, int32_t value) {
    // Setting 0 is refused outright here, whereas IsValidBrightness looks for an automatic mode.
    if (sourceName_[0] == '\0' || setting == 0) return 0;
    if (setting == 2) return 1;
    return contrast_ && contrast_->Get() && contrast_->IsValid(value) ? 1 : 0;
}

int CTwainDriver::IsValidColorType(int32_t colortype) {
    if (sourceName_[0] == '\0') return 0;
    for (int32_t t : colortypes_) {
        if (t == colortype) return 1;
    }
    return 0;
}

int CTwainDriver::IsValidScanType(int32_t scanType) {
    if (sourceName_[0] == '\0') return 0;
    // 2 needs a flatbed and 3 a feeder. 0 is refused silently, other numbers with a log line.
    switch (scanType) {
        case 0:
            return 0;
        case 2:
            return hasFlatbed_ ? 1 : 0;
        case 3:
            return hasFeeder_ ? 1 : 0;
        default:
            ZsLog(kLogError, "Bad input value");
            return 0;
    }
}

int CTwainDriver::CanTwoPassScan() {
    // The feeder is asked last, and only when there is a flatbed, since that query goes to the
    // source. An unreadable feeder state counts as no sheet, so it does not rule out two passes.
    return sourceName_[0] != '\0' && hasFlatbed_ && !HasSheetInADF() ? 1 : 0;
}

// 0 means no feeder, no sheet or a failed query alike.
int CTwainDriver::HasSheetInADF() {
    if (!hasFeeder_) return 0;
    if (!OpenForCapabilities(false)) return 0;
    TW_CAPABILITY cap{};
    if (!GetCapability(CAP_FEEDERLOADED, TWON_DONTCARE16, MSG_GET, &cap)) {
        ZsLog(kLogError, "failed in MSG_GET/CAP_FEEDERLOADER");
        return 0;
    }
    // After a successful MSG_GET the application owns the container block, so each path from here
    // on must free it.
    win::HGLOBAL mem(cap.hContainer);
    ZsCapValues v;
    const void* p = win::GlobalLock(mem);
    // The lock is tested before the bytes are parsed, and GlobalSize limits how far the parser may
    // read.
    const bool ok =
        p != nullptr && cap.ConType == TWON_ONEVALUE &&
        ZsReadCapContainer(cap.ConType, p, win::GlobalSize(mem), "CAP_FEEDERLOADED", &v);
    if (p != nullptr) win::GlobalUnlock(mem);
    win::GlobalFree(mem);
    // v holds its own copy of the value, so it can be used after the block is freed.
    if (!ok) return 0;
    return (v.isFloat ? v.fCurrent != 0 : v.iCurrent != 0) ? 1 : 0;
}

int CTwainDriver::GetScannerID(char* buffer, uint32_t size, uint32_t* length) {
    const std::string id = hints_.Present() ? hints_.Lookup("SCANNERID") : std::string();
    // The length is reported even when the copy fails, so a caller can ask with a null buffer
    // first. It leaves out the terminator: an ID of 8 characters needs a size of 9.
    if (length != nullptr) *length = static_cast<uint32_t>(id.size());
    if (buffer == nullptr || id.size() >= size) return 0;
    std::memcpy(buffer, id.c_str(), id.size() + 1);
    return 1;
}
