// TWAIN capabilities: the capability container CTwainCap, the generic get
// and set through DG_CONTROL / DAT_CAPABILITY, and the resolution, colour
// type, unit and feeder logic of a session.
#include "twcap.h"

#include <strings.h>
#include <win/memory.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "twaindrv.h"
#include "zslog.h"

using namespace twain;

namespace {

// An item as a signed integer by its type.
int32_t intOf(TW_UINT16 type, TW_UINT32 item) {
    // Only the low bytes that belong to the type count, and the cast decides the sign: a low byte
    // of 0xFF is -1 as TWTY_INT8 and 255 as TWTY_UINT8. The default keeps all 32 bits, so a
    // TWTY_UINT32 above INT32_MAX comes out negative.
    switch (type) {
        case TWTY_INT8:
            return static_cast<TW_INT8>(item);
        case TWTY_UINT8:
            return static_cast<TW_UINT8>(item);
        case TWTY_INT16:
            return static_cast<TW_INT16>(item);
        case TWTY_UINT16:
        case TWTY_BOOL:
            return static_cast<TW_UINT16>(item);
        default:
            return static_cast<int32_t>(item);
    }
}

bool isInteger(TW_UINT16 type) {
    // This relies on the protocol's numbering, where the integer types and TWTY_BOOL take 0 to 6
    // and TWTY_FIX32 follows as 7.
    return type <= TWTY_BOOL;
}

TW_UINT32 itemAt(const uint8_t* p, unsigned size) {
    // The copy avoids a misaligned read, because items are packed at their own size. The size must
    // not exceed 4, the width of v; the bytes not copied stay 0.
    TW_UINT32 v = 0;
    std::memcpy(&v, p, size);  // little-endian: the low bytes
    return v;
}

void setAll(ZsCapValues* v, int32_t i) {
    // A single value is its own minimum, maximum, default and current value, with step 0.
    v->iMin = v->iMax = v->iDefault = v->iCurrent = i;
    v->iStep = 0;
}

void setAll(ZsCapValues* v, double f) {
    v->fMin = v->fMax = v->fDefault = v->fCurrent = f;
    v->fStep = 0;
}

const char* messageName(TW_UINT16 msg) {
    switch (msg) {
        case MSG_GET:
            return "MSG_GET";
        case MSG_GETCURRENT:
            return "MSG_GETCURRENT";
        case MSG_GETDEFAULT:
            return "MSG_GETDEFAULT";
        case MSG_SET:
            return "MSG_SET";
        default:
            return "MSG_RESET";
    }
}

// Frees a container the source handed back.
void freeContainer(const TW_CAPABILITY& cap) {
    // The application owns a container returned by a get, so each reader in this file calls this
    // once it is done, whether or not the contents could be read.
    if (cap.hContainer != 0) win::GlobalFree(win::HGLOBAL(cap.hContainer));
}

// Reads a container handed back by the source; false when the block does
// not hold one.
bool readContainer(const TW_CAPABILITY& cap, const char* name, ZsCapValues* out) {
    win::HGLOBAL mem(cap.hContainer);
    // The block's real size goes to the parser, which checks the source's claims against it. The
    // handle is unlocked but not freed here; that remains with the caller.
    const size_t size = win::GlobalSize(mem);
    const void* p = win::GlobalLock(mem);
    if (p == nullptr) return false;
    const bool ok = ZsReadCapContainer(cap.ConType, p, size, name, out);
    win::GlobalUnlock(mem);
    return ok;
}

}  // namespace

bool ZsReadCapContainer(TW_UINT16 conType, const void* bytes, size_t size, const char* name,
                        ZsCapValues* out) {
    *out = ZsCapValues{};
    // The output is reset first and then filled step by step, so after a false answer it may be
    // partly written and should not be used.
    out->conType = conType;
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (conType == TWON_ONEVALUE) {
        if (size < sizeof(TW_ONEVALUE)) return false;
        TW_ONEVALUE one;
        std::memcpy(&one, b, sizeof one);
        out->itemType = one.ItemType;
        // A fixed-point value without a fraction is stored as an integer: 300.0 gives isFloat
        // false and iCurrent 300, while 0.5 gives isFloat true. itemType stays TWTY_FIX32 in both
        // cases, so code that needs the wire type must test itemType, not isFloat.
        if (one.ItemType == TWTY_FIX32) {
            const TW_FIX32 f = fix32Of(one.Item);
            if (f.Frac != 0) {
                out->isFloat = true;
                setAll(out, fromFix32(f));
            } else {
                setAll(out, static_cast<int32_t>(f.Whole));
            }
        } else if (isInteger(one.ItemType)) {
            setAll(out, intOf(one.ItemType, one.Item));
        } else {
            ZsLogNamed(kLogError, "unhandled ItemType in CTwainCap::GetOneValue:", name);
            return false;
        }
        return true;
    }
    if (conType == TWON_RANGE) {
        if (size < sizeof(TW_RANGE)) return false;
        TW_RANGE r;
        std::memcpy(&r, b, sizeof r);
        out->itemType = r.ItemType;
        // Unlike a single value, a fixed-point range stays floating even when its limits are
        // whole, because the step may still have a fraction.
        if (r.ItemType == TWTY_FIX32) {
            out->isFloat = true;
            out->fMin = fromFix32(fix32Of(r.MinValue));
            out->fMax = fromFix32(fix32Of(r.MaxValue));
            out->fStep = fromFix32(fix32Of(r.StepSize));
            out->fDefault = fromFix32(fix32Of(r.DefaultValue));
            out->fCurrent = fromFix32(fix32Of(r.CurrentValue));
        } else if (isInteger(r.ItemType)) {
            out->iMin = intOf(r.ItemType, r.MinValue);
            out->iMax = intOf(r.ItemType, r.MaxValue);
            out->iStep = intOf(r.ItemType, r.StepSize);
            out->iDefault = intOf(r.ItemType, r.DefaultValue);
            out->iCurrent = intOf(r.ItemType, r.CurrentValue);
        } else {
            ZsLogNamed(kLogError, "unhandled ItemType in CTwainCap::GetRange:", name);
            return false;
        }
        return true;
    }
    if (conType != TWON_ENUMERATION) {
        ZsLogNamed(kLogError, "unhandled ConType: CTwainCap::Get:", name);
        return false;
    }
    const size_t header = offsetof(TW_ENUMERATION, ItemList);
    if (size < header) return false;
    // Only the part before ItemList is copied, since a short block may end before a full
    // TW_ENUMERATION does.
    TW_ENUMERATION head;
    std::memcpy(&head, b, header);
    out->itemType = head.ItemType;
    // An unknown item type gives size 0, which must be caught before the division below. Dividing
    // the remaining bytes, rather than multiplying NumItems, keeps a huge count from overflowing:
    // 10 bytes of 2-byte items admit at most 5.
    const unsigned isize = itemSize(head.ItemType);
    if (isize == 0) {
        ZsLogNamed(kLogError, "unhandled ItemType in CTwainCap::GetEnumeration:", name);
        return true;  // the items are skipped
    }
    // Every item the enumeration claims must lie in the block.
    if (head.NumItems > (size - header) / isize) return false;
    const size_t n = head.NumItems;
    out->isFloat = head.ItemType == TWTY_FIX32;
    // An index past the end falls back to the first item, so a CurrentIndex of 7 among 3 items
    // becomes 0. The lookups after the loop depend on this.
    const size_t cur = head.CurrentIndex < n ? head.CurrentIndex : 0;
    const size_t def = head.DefaultIndex < n ? head.DefaultIndex : 0;
    if (out->isFloat) {
        // The limits start inverted so that the first item replaces both of them.
        out->fMin = 1e38;
        out->fMax = -1e38;
    } else {
        out->iMin = INT32_MAX;
        out->iMax = INT32_MIN;
    }
    for (size_t i = 0; i < n; ++i) {
        const TW_UINT32 item = itemAt(b + header + i * isize, isize);
        // raw grows in step with floats or ints, so one index reaches the same item in both;
        // GetResCaps relies on that.
        out->raw.push_back(item);
        if (out->isFloat) {
            const double f = fromFix32(fix32Of(item));
            out->floats.push_back(f);
            out->fMin = std::min(out->fMin, f);
            out->fMax = std::max(out->fMax, f);
        } else {
            const int32_t v = intOf(head.ItemType, item);
            out->ints.push_back(v);
            out->iMin = std::min(out->iMin, v);
            out->iMax = std::max(out->iMax, v);
        }
    }
    // With no items the inverted starting limits would remain, so they are set to 0. Returning
    // here also keeps the lookups below from indexing an empty list.
    if (n == 0) {
        out->fMin = out->fMax = 0;
        out->iMin = out->iMax = 0;
        return true;
    }
    if (out->isFloat) {
        out->fCurrent = out->floats[cur];
        out->fDefault = out->floats[def];
    } else {
        out->iCurrent = out->ints[cur];
        out->iDefault = out->ints[def];
    }
    return true;
}

bool ZsCapAccepts(const ZsCapValues& v, int32_t value) {
    // A floating capability is judged by the other overload, which comes back here only when
    // isFloat is false, so the two cannot call each other endlessly. A container that is neither
    // range nor enumeration accepts nothing.
    if (v.isFloat) return ZsCapAccepts(v, static_cast<double>(value));
    if (v.conType == TWON_RANGE) {
        if (value < v.iMin || value > v.iMax) return false;
        if (v.iStep == 0) return value == v.iMin;
        // A value must lie a whole number of steps above the minimum: for 100 to 300 in steps of
        // 50, 250 passes and 260 does not. The 64-bit difference cannot overflow when iMin is far
        // below 0. Step 0 was handled above, which also avoids a division by 0.
        return (int64_t{value} - v.iMin) % v.iStep == 0;
    }
    if (v.conType == TWON_ENUMERATION)
        return std::find(v.ints.begin(), v.ints.end(), value) != v.ints.end();
    return false;
}

bool ZsCapAccepts(const ZsCapValues& v, double value) {
    if (!v.isFloat) {
        // For an integer capability the value is rounded first, so 2.5 is judged as 3. The negated
        // test also refuses a NaN, and the range has to be checked before the cast.
        const double r = std::floor(value + 0.5);
        if (!(r >= INT32_MIN && r <= INT32_MAX)) return false;
        return ZsCapAccepts(v, static_cast<int32_t>(r));
    }
    if (v.conType == TWON_RANGE) {
        if (!(value >= v.fMin && value <= v.fMax)) return false;
        if (v.fStep == 0) return value == v.fMin;
        // The quotient has to be exactly whole: with minimum 50 and step 25, 100 gives 2 and
        // passes, while 110 gives 2.4 and fails.
        const double q = (value - v.fMin) / v.fStep;
        return q == std::floor(q);
    }
    if (v.conType == TWON_ENUMERATION)
        return std::find(v.floats.begin(), v.floats.end(), value) != v.floats.end();
    return false;
}

// Nothing is asked of the source until Get or SetOneValue. The owner is kept as a plain pointer
// and must outlive this object. A null name becomes empty, and longer names are cut to 39
// characters.
CTwainCap::CTwainCap(CTwainDriver* owner, TW_UINT16 cap, const char* name)
    : owner_(owner), cap_(cap), name_(name != nullptr ? std::string(name).substr(0, 39) : "") {}

int32_t CTwainCap::pick(int32_t i, double f) const {
    if (!values_.isFloat) return i;
    // Halves up, also below 0 (a minimum of -100 stays -100).
    const double r = std::floor(f + 0.5);
    // The clamp comes before the cast because converting a double outside the int32_t range is
    // undefined. With floor(f + 0.5), 2.5 becomes 3 and -2.5 becomes -2.
    return r >= INT32_MAX ? INT32_MAX : r <= INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}

bool CTwainCap::Get() {
    TW_CAPABILITY cap{};
    // The old values go before the query and a half-read container is discarded after it, so
    // values_ holds either a complete answer or nothing. condition_ is updated only when the query
    // itself fails, not when its container cannot be read.
    values_ = ZsCapValues{};
    if (!owner_->GetCapability(cap_, TWON_DONTCARE16, MSG_GET, &cap)) {
        ZsLogf(kLogError, "MSG_GET failed in CTwainCap::Get:%s", name_.c_str());
        condition_ = owner_->LastCondition();
        return false;
    }
    const bool ok = readContainer(cap, name_.c_str(), &values_);
    freeContainer(cap);
    if (!ok) values_ = ZsCapValues{};
    return ok;
}

bool CTwainCap::SetOneValue(int32_t value, uint16_t* condition) {
    // Brightness travels as fixed point, so it goes to the double overload, which in turn sends
    // the two 16-bit capabilities back here. The two sets do not overlap, so the redirection ends
    // after one step.
    if (cap_ == ICAP_BRIGHTNESS) return SetOneValue(static_cast<double>(value), condition);
    const bool small = cap_ == CAP_XFERCOUNT || cap_ == ICAP_BITDEPTHREDUCTION;
    win::HGLOBAL mem = win::GlobalAlloc(win::GHND, sizeof(TW_ONEVALUE));
    auto* one = static_cast<TW_ONEVALUE*>(win::GlobalLock(mem));
    if (one == nullptr) return false;
    one->ItemType = small ? TWTY_INT16 : TWTY_INT32;
    // The cast to 16 bits keeps the upper half of the item clear: -1 becomes 0x0000FFFF, which
    // reads back as -1 in a TWTY_INT16.
    one->Item = small ? static_cast<TW_UINT16>(value) : static_cast<TW_UINT32>(value);
    // The block is unlocked before the source gets it and freed afterwards whatever the result,
    // because the application keeps ownership of a container it passes to a set.
    win::GlobalUnlock(mem);
    const bool ok = owner_->SetCapability(cap_, TWON_ONEVALUE, MSG_SET, mem);
    win::GlobalFree(mem);
    if (!ok) {
        if (name_.empty())
            ZsLogf(kLogError, "MSG_SET failed in CTwainCap::SetOneValue:%x", cap_);
        else
            ZsLogf(kLogError, "MSG_SET failed in CTwainCap::SetOneValue:%s", name_.c_str());
        condition_ = owner_->LastCondition();
        if (condition != nullptr) *condition = condition_;
    }
    return ok;
}

bool CTwainCap::SetOneValue(double value, uint16_t* condition) {
    if (cap_ == CAP_XFERCOUNT || cap_ == ICAP_BITDEPTHREDUCTION)
        return SetOneValue(static_cast<int32_t>(value), condition);
    win::HGLOBAL mem = win::GlobalAlloc(win::GHND, sizeof(TW_ONEVALUE));
    auto* one = static_cast<TW_ONEVALUE*>(win::GlobalLock(mem));
    if (one == nullptr) return false;
    one->ItemType = TWTY_FIX32;
    one->Item = fix32Item(toFix32(value));
    win::GlobalUnlock(mem);
    const bool ok = owner_->SetCapability(cap_, TWON_ONEVALUE, MSG_SET, mem);
    win::GlobalFree(mem);
    if (!ok) {
        ZsLogf(kLogError, "MSG_SET failed in CTwainCap::SetOneValue:%s", name_.c_str());
        condition_ = owner_->LastCondition();
        if (condition != nullptr) *condition = condition_;
    }
    return ok;
}

// Opens the manager and the source when they are not open.
bool CTwainDriver::OpenForCapabilities(bool set) {
    // The manager has to be open before a source can be. The set flag changes nothing but the log
    // text.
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

bool CTwainDriver::GetCapability(TW_UINT16 capNumber, TW_UINT16 conType, TW_UINT16 msg,
                                 TW_CAPABILITY* cap) {
    // On success the container belongs to the caller, who must free it. On false there is nothing
    // to free.
    if (!OpenForCapabilities(false)) return false;
    *cap = TW_CAPABILITY{capNumber, conType, 0};
    if (Call(&sourceId_, DG_CONTROL, DAT_CAPABILITY, msg, cap) != TWRC_SUCCESS) {
        ZsLogNamed(kLogError, "DG_CONTROL/DAT_CAPABILITY/", messageName(msg));
        // The condition code is fetched before any further triplet can replace it. If the session
        // could not be opened, the method returned earlier and lastCondition_ still holds its
        // previous value.
        lastCondition_ = ConditionCode(true);
        return false;
    }
    return true;
}

bool CTwainDriver::SetCapability(TW_UINT16 capNumber, TW_UINT16 conType, TW_UINT16 msg,
                                 win::HGLOBAL container) {
    if (!OpenForCapabilities(true)) return false;
    // A reset carries no container, so conType and container are ignored for MSG_RESET. For a set,
    // the container remains the caller's to free.
    TW_CAPABILITY cap{capNumber, msg == MSG_RESET ? TWON_DONTCARE16 : conType,
                      msg == MSG_RESET ? 0 : container.value};
    if (Call(&sourceId_, DG_CONTROL, DAT_CAPABILITY, msg, &cap) != TWRC_SUCCESS) {
        ZsLogNamed(kLogError, "DG_CONTROL/DAT_CAPABILITY/", messageName(msg));
        lastCondition_ = ConditionCode(true);
        return false;
    }
    return true;
}

bool CTwainDriver::SetOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value) {
    win::HGLOBAL mem = win::GlobalAlloc(win::GHND, sizeof(TW_ONEVALUE));
    auto* one = static_cast<TW_ONEVALUE*>(win::GlobalLock(mem));
    if (one == nullptr) return false;
    // Here the caller chooses the type and supplies the matching bits, for example fix32Item
    // output with TWTY_FIX32; nothing is converted.
    one->ItemType = itemType;
    one->Item = value;
    win::GlobalUnlock(mem);
    const bool ok = SetCapability(cap, TWON_ONEVALUE, MSG_SET, mem);
    win::GlobalFree(mem);
    return ok;
}

bool CTwainDriver::GetCurrentOneValue(TW_UINT16 cap, TW_UINT32* value) {
    TW_CAPABILITY capability{};
    if (!GetCapability(cap, TWON_DONTCARE16, MSG_GETCURRENT, &capability)) return false;
    ZsCapValues v;
    // A source that answers with a range or an enumeration is refused even though the container
    // was readable. On failure *value is left alone; on success a fraction is dropped, so 1.75
    // gives 1.
    const bool ok = readContainer(capability, "", &v) && v.conType == TWON_ONEVALUE;
    freeContainer(capability);
    if (ok)
        *value = static_cast<TW_UINT32>(v.isFloat ? static_cast<int32_t>(v.fCurrent) : v.iCurrent);
    return ok;
}

bool CTwainDriver::GetFloatOneValue(TW_UINT16 cap, TW_UINT16 msg, double* value) {
    TW_CAPABILITY capability{};
    if (!GetCapability(cap, TWON_DONTCARE16, msg, &capability)) return false;
    ZsCapValues v;
    const bool ok =
        readContainer(capability, "", &v) && v.conType == TWON_ONEVALUE && v.itemType == TWTY_FIX32;
    freeContainer(capability);
    // The type test above uses itemType because a whole fixed-point value is stored as an integer:
    // 8.0 arrives with isFloat false and iCurrent 8, and is still delivered as 8.0.
    if (ok) *value = v.isFloat ? v.fCurrent : v.iCurrent;
    return ok;
}

void CTwainDriver::SetColortype(int32_t colortype) {
    // Any colortype other than 1, 2 or 3 is treated as black and white with depth 1.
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
    // The pixel type is set first because the bit depth applies to the pixel type in force. A
    // refused depth is logged but not fatal, and with TWCC_BADCAP, where the source does not offer
    // the capability, it is logged only as a detail. A refused pixel type, by contrast, leaves
    // colortype_ unchanged.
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

bool CTwainDriver::GetResCaps() {
    // The unit is needed first, since the source states its resolutions in dots per current unit.
    TW_UINT16 unit = 0;
    if (!GetUnitType(&unit)) return false;
    TW_CAPABILITY cap{};
    if (!GetCapability(ICAP_XRESOLUTION, TWON_DONTCARE16, MSG_GET, &cap)) {
        ZsLog(kLogError, "failed in MSG_GET/ICAP_XRESOLUTION");
        return false;
    }
    ZsCapValues v;
    const bool read = readContainer(cap, "ICAP_XRESOLUTION", &v);
    freeContainer(cap);
    if (!read) return false;
    // The factor turns dots per centimetre into dots per inch, and dots() then cuts the fraction.
    // Being slightly above 2.54 matters for that cut: 118.1102 gives about 300.0005 and so 300,
    // where 2.54 exactly would give 299.9999 and so 299.
    const float cm = unit == TWUN_CENTIMETERS ? 2.540005f : 1.0f;
    const auto dots = [&](double x) { return static_cast<int32_t>(static_cast<float>(x) * cm); };
    if (v.conType == TWON_ENUMERATION) {
        // A step of -1 marks the resolutions as a list; the range branch below replaces it with
        // the source's own step.
        resStep_ = -1;
        resList_.clear();
        resList_.reserve(v.raw.size());
        size_t currentIndex = 0;
        bool haveCurrent = false;
        for (size_t i = 0; i < v.raw.size(); ++i) {
            int32_t item = 0;
            if (v.itemType == TWTY_FIX32) {
                item = dots(v.floats[i]);
            } else if (v.itemType == TWTY_UINT16 || v.itemType == TWTY_UINT32 ||
                       v.itemType == TWTY_INT16 || v.itemType == TWTY_INT32) {
                item = static_cast<int32_t>(v.raw[i]);
            } else {
                ZsLog(kLogError, "unhandled ItemType GetResCaps()");
                continue;
            }
            // A zero ends the list, and the entries after it are dropped: 100, 200, 0, 300 leaves
            // 100 and 200.
            if (item == 0) {
                ZsLog(kLogError, "0 val in enum item list GetResCaps()");
                break;
            }
            if (!haveCurrent && (v.isFloat ? v.floats[i] == v.fCurrent : v.ints[i] == v.iCurrent)) {
                // The position is taken from resList_, not from i, because it indexes the list
                // being built. The first match wins, and if the current value is not found before
                // the list ends, index 0 stands in for it.
                currentIndex = resList_.size();
                haveCurrent = true;
            }
            resList_.push_back(item);
        }
        if (!resList_.empty()) {
            resCurrent_ = resList_[currentIndex];
            // The comparison is unsigned because a large TWTY_UINT32 item is held as a negative
            // int32_t; compared as signed, it would be taken for the minimum.
            resMin_ = static_cast<int32_t>(
                *std::min_element(resList_.begin(), resList_.end(),
                                  [](int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); }));
            resMax_ = static_cast<int32_t>(
                *std::max_element(resList_.begin(), resList_.end(),
                                  [](int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); }));
        } else {
            // An empty list still counts as an answer: the limits become 0 and resCurrent_ keeps
            // its earlier value.
            resMin_ = resMax_ = 0;
        }
        return true;
    }
    if (v.conType == TWON_RANGE) {
        // A list left from an earlier enumeration must not survive next to the range.
        resList_.clear();
        if (v.isFloat) {
            resMin_ = dots(v.fMin);
            resMax_ = dots(v.fMax);
            resStep_ = dots(v.fStep);
        } else {
            resMin_ = static_cast<int32_t>(v.iMin * cm);
            resMax_ = static_cast<int32_t>(v.iMax * cm);
            resStep_ = static_cast<int32_t>(v.iStep * cm);
        }
        const int32_t current = v.isFloat ? static_cast<int16_t>(std::floor(v.fCurrent))
                                          : static_cast<int16_t>(v.iCurrent);
        // For the source matched by name the reported current value is ignored: resCurrent_ keeps
        // what the session last set, and takes the default only while it is still 0.
        if (strcasecmp(sourceName_, "Logitech PageScan Color") == 0) {
            if (resCurrent_ == 0)
                resCurrent_ = v.isFloat ? static_cast<int32_t>(v.fDefault) : v.iDefault;
        } else {
            resCurrent_ = current;
        }
        return true;
    }
    // A single value also ends here, so SetResolution answers ZS_ERR_DRIVER for a source that
    // reports its resolution that way.
    return false;
}

int CTwainDriver::SetResolution(int32_t dpi) {
    // The resolution fields are refreshed before dpi is checked, and nothing has been sent to the
    // source when dpi is refused.
    if (!GetResCaps()) return ZS_ERR_DRIVER;
    if (!IsValidResolution(dpi)) return ZS_BADPARAMETER;
    TW_UINT16 unit = 0;
    if (!GetUnitType(&unit)) return ZS_ERR_DRIVER;
    double value = dpi;
    if (unit == TWUN_CENTIMETERS) {
        // Dots per inch become dots per centimetre: 300 is sent as about 118.11.
        value = static_cast<float>(dpi) * 0.3937f;
    } else if (unit != TWUN_INCHES) {
        ZsLogf(kLogError, "Bad unittype=%d in SetResolution()", unit);
        return ZS_ERR_DRIVER;
    }
    const TW_UINT32 item = fix32Item(toFix32(value));
    // Both axes get the same item. A refusal is only logged, and resCurrent_ takes dpi in either
    // case.
    if (!SetOneValue(ICAP_XRESOLUTION, TWTY_FIX32, item))
        ZsLog(kLogError, "failed in set xresolution");
    if (!SetOneValue(ICAP_YRESOLUTION, TWTY_FIX32, item))
        ZsLog(kLogError, "failed in set yresolution");
    resCurrent_ = dpi;
    return ZS_OK;
}

void CTwainDriver::UpdateColortypeCaps() {
    colortypes_.clear();
    // Support is found by trying each setting on the source, which changes its state, so the
    // colour type in use is remembered here and set again at the end.
    const int32_t before = colortype_;
    if (SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW)) colortypes_.push_back(0);
    if (SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY)) {
        const bool four = SetOneValue(ICAP_BITDEPTH, TWTY_UINT16, 4);
        const bool eight = SetOneValue(ICAP_BITDEPTH, TWTY_UINT16, 8);
        if (four) colortypes_.push_back(1);
        // Both depths accepted lists types 1 and 2, and 4 alone lists type 1. If neither is
        // accepted, type 2 is listed, so a source that offers gray but no bit depth setting still
        // has a gray type.
        if (eight || !four) colortypes_.push_back(2);
    }
    if (SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB)) colortypes_.push_back(3);
    SetColortype(before);
}

bool CTwainDriver::SetFeederEnabled(bool enabled) {
    return SetOneValue(CAP_FEEDERENABLED, TWTY_BOOL, enabled ? 1 : 0);
}

bool CTwainDriver::GetFeederEnabled(bool* enabled) {
    TW_CAPABILITY cap{};
    if (!GetCapability(CAP_FEEDERENABLED, TWON_DONTCARE16, MSG_GETCURRENT, &cap)) return false;
    ZsCapValues v;
    const bool ok = readContainer(cap, "CAP_FEEDERENABLED", &v) && v.conType == TWON_ONEVALUE &&
                    v.itemType <= TWTY_FIX32;
    freeContainer(cap);
    if (!ok) {
        ZsLog(kLogError, "Unhandled/bad ItemType:GetFeederEnabled");
        return false;
    }
    *enabled = v.isFloat ? v.fCurrent != 0 : v.iCurrent != 0;
    return true;
}

void CTwainDriver::ChooseFeederStrategy() {
    std::string strategy = hints_.Present() ? hints_.Lookup("ADF") : std::string();
    // Text that matches none of the names below ends in the same last branch as this default. YES,
    // NO, SHEET and HAND settle the answer without asking the source.
    if (strategy.empty()) strategy = "SET&TEST";
    const char* s = strategy.c_str();
    if (strcasecmp(s, "YES") == 0) {
        hasFeeder_ = hasFlatbed_ = true;
    } else if (strcasecmp(s, "NO") == 0) {
        hasFeeder_ = false;
        hasFlatbed_ = true;
    } else if (strcasecmp(s, "SHEET") == 0) {
        hasFeeder_ = true;
        hasFlatbed_ = false;
    } else if (strcasecmp(s, "HAND") == 0) {
        hasFeeder_ = hasFlatbed_ = false;
    } else if (strcasecmp(s, "SET") == 0) {
        // Here the source's acceptance of each setting is taken as proof. The feeder is switched
        // off second, so a source that accepts both is left with it disabled.
        hasFeeder_ = SetFeederEnabled(true);
        ZsLog(kLogDetail, hasFeeder_ ? "SetFeederEnabled(TRUE) succeded:GetFeederCapsSet"
                                     : "SetFeederEnabled(TRUE) failed:GetFeederCapsSet");
        hasFlatbed_ = SetFeederEnabled(false);
        ZsLog(kLogDetail, hasFlatbed_ ? "SetFeederEnabled(FALSE) succeded:GetFeederCapsSet"
                                      : "SetFeederEnabled(FALSE) failed:GetFeederCapsSet");
        if (!hasFeeder_ && !hasFlatbed_) ZsLog(kLogDetail, "neither ADF nor Flatbed reported:SET");
    } else if (strcasecmp(s, "SETADF") == 0) {
        hasFeeder_ = SetFeederEnabled(true);
        ZsLog(kLogDetail, hasFeeder_ ? "SetFeederEnabled(TRUE) succeded:GetFeederCapsSetADF"
                                     : "SetFeederEnabled(TRUE) failed:GetFeederCapsSetADF");
        // Only the feeder is tested; the flatbed is taken for granted, and the feeder is switched
        // off again without regard to the result.
        hasFlatbed_ = true;
        SetFeederEnabled(false);
    } else {
        bool before = false;
        const bool known = GetFeederEnabled(&before);
        bool now = false;
        // Each setting is read back, because a source may accept it without acting on it: if TRUE
        // is accepted but the state still reads 0, there is no feeder. A failed read also counts
        // as absent.
        hasFeeder_ = SetFeederEnabled(true) && GetFeederEnabled(&now) && now;
        ZsLog(kLogDetail, hasFeeder_ ? "SetFeederEnabled(TRUE) succeded:GetFeederCapsSetBoth"
                                     : "SetFeederEnabled(TRUE) failed:GetFeederCapsSetBoth");
        hasFlatbed_ = SetFeederEnabled(false) && GetFeederEnabled(&now) && !now;
        ZsLog(kLogDetail, hasFlatbed_ ? "SetFeederEnabled(FALSE) succeded:GetFeederCapsSetBoth"
                                      : "SetFeederEnabled(FALSE) failed:GetFeederCapsSetBoth");
        // The earlier state is put back only if it could be read at the start; otherwise the
        // feeder stays as the last test left it.
        if (known) SetFeederEnabled(before);
        if (!hasFeeder_ && !hasFlatbed_)
            ZsLog(kLogDetail, "neither ADF nor Flatbed reported:SET&TEST");
    }
}

int32_t CTwainDriver::UnitsToPixels(double value, TW_UINT16 unit) const {
    double px = 0;
    if (unit == TWUN_INCHES || unit == TWUN_POINTS)
        px = value * resCurrent_;
    else if (unit == TWUN_CENTIMETERS)
        px = value * resCurrent_ * 0.39370078740157477;
    else if (unit == TWUN_PIXELS)
        px = value;
    // An unhandled unit leaves px at 0. The negated test also turns a NaN or a value too large for
    // int32_t into 0 before the cast, which cuts the fraction: 21 cm at 300 dpi is 2480.3 and
    // gives 2480.
    if (!(px > INT32_MIN && px < INT32_MAX)) return 0;
    return static_cast<int32_t>(px);
}
