// DAT_CAPABILITY: the capabilities a source offers, over the SANE options
// of its device ("resolution", "mode" and "depth", "brightness",
// "contrast", the scan area's "br-x" and "br-y", "source") and over values
// the source keeps itself (units, transfer mechanism and count,
// indicators). A capability neither holds is not supported (TWCC_BADCAP).
// Every message reads in states 4 to 7; MSG_SET and MSG_RESET only in
// state 4.
#include <sane/sane.h>
#include <win/memory.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "manager.h"

namespace twain::detail {

namespace {

// What a capability answers: its container for MSG_GET, its current and
// default values for the others (items as a container holds them).
struct Offer {
    // The defaults describe one 16-bit value, so a case in offerOf that fills in just current and
    // def answers as TWON_ONEVALUE. The items count only for an enumeration, and min, max and step
    // only for a range.
    TW_UINT16 conType = TWON_ONEVALUE;
    TW_UINT16 itemType = TWTY_UINT16;
    std::vector<TW_UINT32> items;  // enumeration
    TW_UINT32 current = 0, def = 0;
    TW_UINT32 min = 0, max = 0, step = 0;  // range
};

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// may hold for bytes above 127.
std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only the text is lowered, so the part must be given in lower case or it is never found.
bool contains(const std::string& text, const char* part) {
    return lower(text).find(part) != std::string::npos;
}

// The device's scan modes by kind, and whether its depth option offers 1
// and 8 bits.
struct Modes {
    // Each name keeps the device's own spelling, because it is compared with the current mode and
    // sent back to the device as it is. Empty means the device lists no mode of that kind.
    std::string lineart, gray, color;
    bool depthOption = false, depth1 = false, depth8 = false;
};

Modes modesOf(SANE_Handle h) {
    Modes m;
    for (const std::string& mode : stringChoices(findOption(h, SANE_NAME_SCAN_MODE))) {
        // The first entry of a kind stays: with "Gray" and then "True Gray" in the list, gray
        // remains "Gray".
        if (m.lineart.empty() && (contains(mode, "lineart") || contains(mode, "binary")))
            m.lineart = mode;
        else if (m.gray.empty() && (contains(mode, "gray") || contains(mode, "grey")))
            m.gray = mode;
        else if (m.color.empty() && (contains(mode, "color") || contains(mode, "colour")))
            m.color = mode;
    }
    Option depth = findOption(h, SANE_NAME_BIT_DEPTH);
    if (depth) {
        m.depthOption = true;
        for (double d : wordChoices(depth)) {
            m.depth1 = m.depth1 || d == 1;
            m.depth8 = m.depth8 || d == 8;
        }
        // A range replaces what the word list gave and is judged by its bounds: 1 to 16 offers
        // both depths, 8 to 16 only the 8 bits.
        double lo = 0, hi = 0, q = 0;
        if (numberRange(depth, &lo, &hi, &q)) {
            m.depth1 = lo <= 1 && hi >= 1;
            m.depth8 = lo <= 8 && hi >= 8;
        }
    }
    return m;
}

// The order black and white, grey, colour is relied on by offerOf, which takes the second entry as
// the default when there is one.
std::vector<TW_UINT32> offeredPixelTypes(const Modes& m) {
    std::vector<TW_UINT32> types;
    // A grey mode at 1 bit stands in for a missing line art mode. Modes "Gray" and "Color" with
    // depths 1 and 8 thus give all three types, but with depths 8 and 16 only grey and colour. A
    // device without a depth option is taken to scan grey and colour at 8 bits.
    if (!m.lineart.empty() || (!m.gray.empty() && m.depth1)) types.push_back(TWPT_BW);
    if (!m.gray.empty() && (m.depth8 || !m.depthOption)) types.push_back(TWPT_GRAY);
    if (!m.color.empty() && (m.depth8 || !m.depthOption)) types.push_back(TWPT_RGB);
    return types;
}

// False when the mode cannot be read or is none of the three names kept in Modes; type is then
// left untouched.
bool currentPixelType(SANE_Handle h, const Modes& m, TW_UINT16* type) {
    std::string mode;
    if (!getString(h, findOption(h, SANE_NAME_SCAN_MODE), &mode)) return false;
    // Starting at 8 makes a grey mode count as grey unless a depth of 1 is read from the device.
    double depth = 8;
    getNumber(h, findOption(h, SANE_NAME_BIT_DEPTH), &depth);
    if (!m.lineart.empty() && mode == m.lineart) {
        *type = TWPT_BW;
    } else if (!m.gray.empty() && mode == m.gray) {
        *type = depth == 1 ? TWPT_BW : TWPT_GRAY;
    } else if (!m.color.empty() && mode == m.color) {
        *type = TWPT_RGB;
    } else {
        return false;
    }
    return true;
}

bool setPixelType(SANE_Handle h, const Modes& m, TW_UINT32 type) {
    const std::vector<TW_UINT32> offered = offeredPixelTypes(m);
    // Refusing types that are not offered also ensures that the mode picked below is not empty.
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) return false;
    // Black and white prefers the line art mode and falls back to grey, which then needs a depth
    // of 1 below.
    const std::string& mode = type == TWPT_BW ? (m.lineart.empty() ? m.gray : m.lineart)
                                              : (type == TWPT_GRAY ? m.gray : m.color);
    if (!setString(h, findOption(h, SANE_NAME_SCAN_MODE), mode)) return false;
    // Line art needs no depth of its own. For the rest the depth is set after the mode, and its
    // option looked up only then, since in SANE setting one option may change others.
    if (!m.depthOption || (type == TWPT_BW && !m.lineart.empty())) return true;
    return setNumber(h, findOption(h, SANE_NAME_BIT_DEPTH), type == TWPT_BW ? 1 : 8);
}

// Dots per unit from dots per inch, and lengths in millimetres in units.
double perUnit(TW_UINT16 units) {
    // 300 dots per inch are 300 / 2.54 = 118.11 dots per centimetre. offerOf multiplies by this
    // factor and setCapability divides by it.
    return units == TWUN_CENTIMETERS ? 1 / 2.54 : 1.0;
}
// For example, 215.9 mm are 8.5 inches or 21.59 centimetres.
double mmInUnits(double mm, TW_UINT16 units) {
    return units == TWUN_CENTIMETERS ? mm / 10 : mm / 25.4;
}

// Packs a fixed-point number into the 32 bits of an item, so that Offer can hold it beside plain
// integers. Such an item must be unpacked with fix32Of before it is used as a number.
TW_UINT32 fixItem(double x) {
    return fix32Item(toFix32(x));
}

// The feeder's and the flatbed's entries of the "source" option.
struct Feeder {
    // The option is kept with the names so that callers can read or set it without another search.
    // It tests false when the device has no such option.
    Option option;
    std::string adf, flatbed;
};

Feeder feederOf(SANE_Handle h) {
    Feeder f;
    f.option = findOption(h, SANE_NAME_SCAN_SOURCE);
    for (const std::string& s : stringChoices(f.option)) {
        // An entry without a feeder word counts as the flatbed, and the first of each sort stays.
        // From "Flatbed", "ADF Front" and "ADF Duplex" the names kept are "Flatbed" and "ADF
        // Front".
        const bool adf = contains(s, "adf") || contains(s, "feeder") || contains(s, "document");
        if (adf && f.adf.empty()) f.adf = s;
        if (!adf && f.flatbed.empty()) f.flatbed = s;
    }
    return f;
}

bool feederEnabled(SANE_Handle h, const Feeder& f) {
    std::string current;
    // Without a feeder entry the answer is false before the device is asked; otherwise the current
    // entry must equal the one feederOf kept.
    return !f.adf.empty() && getString(h, f.option, &current) && current == f.adf;
}

// A numeric option as a fixed-point range (the step 1 where SANE's is 0, a
// continuous range) or as an enumeration of its word list; scale turns its
// values into the capability's.
bool numericOffer(SANE_Handle h, const Option& option, double scale, double def, Offer* out) {
    // Everything is read in the option's own unit and scaled only on its way into the offer. The
    // default must therefore come in that unit too, as the recorded defaults do.
    double current = 0, min = 0, max = 0, quant = 0;
    if (!getNumber(h, option, &current)) return false;
    out->itemType = TWTY_FIX32;
    out->current = fixItem(current * scale);
    out->def = fixItem(def * scale);
    if (numberRange(option, &min, &max, &quant)) {
        out->conType = TWON_RANGE;
        out->min = fixItem(min * scale);
        out->max = fixItem(max * scale);
        // The step is scaled like the bounds: 25 dots per inch become about 9.84 dots per
        // centimetre.
        out->step = fixItem((quant > 0 ? quant : 1) * scale);
        return true;
    }
    // An option with neither a range nor a list is offered as its current value alone.
    std::vector<double> choices = wordChoices(option);
    if (choices.empty()) {
        out->conType = TWON_ONEVALUE;
        return true;
    }
    out->conType = TWON_ENUMERATION;
    for (double c : choices) out->items.push_back(fixItem(c * scale));
    return true;
}

// A value within a numeric option's choices (a range's bounds, a list's
// entries to a hundredth).
bool withinChoices(const Option& option, double v) {
    // The value must already be in the option's unit, so setCapability converts a resolution to
    // dots per inch first.
    double min = 0, max = 0, quant = 0;
    if (numberRange(option, &min, &max, &quant)) return v >= min - 1e-6 && v <= max + 1e-6;
    std::vector<double> choices = wordChoices(option);
    // An option that names no choices sets no limit here; the device decides when the value is
    // set.
    if (choices.empty()) return true;
    // Fixed point loses a little on the way. 300 dots per inch go out as 118.11023 per centimetre
    // and come back as about 299.99998, which an exact comparison would refuse.
    return std::any_of(choices.begin(), choices.end(),
                       [&](double c) { return std::fabs(c - v) < 0.01; });
}

// Both resolution capabilities lead to the one SANE resolution, so setting either changes both.
// The null result is for capabilities that setCapability does not pass in.
const char* optionOfCap(TW_UINT16 cap) {
    switch (cap) {
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            return SANE_NAME_SCAN_RESOLUTION;
        case ICAP_BRIGHTNESS:
            return SANE_NAME_BRIGHTNESS;
        case ICAP_CONTRAST:
            return SANE_NAME_CONTRAST;
        default:
            return nullptr;
    }
}

// The offer of a capability; false with the condition code when there is none.
bool offerOf(Source& s, TW_UINT16 cap, Offer* o, TW_UINT16* cc) {
    // The code is set to TWCC_BADCAP before the switch, so each case below that fails just returns
    // false.
    SANE_Handle h = s.handle;
    *cc = TWCC_BADCAP;
    switch (cap) {
        case ICAP_UNITS:
            o->conType = TWON_ENUMERATION;
            o->items = {TWUN_INCHES, TWUN_CENTIMETERS};
            o->current = s.units;
            o->def = TWUN_INCHES;
            return true;
        case ICAP_XFERMECH:
            o->conType = TWON_ENUMERATION;
            o->items = {TWSX_NATIVE, TWSX_MEMORY};
            o->current = s.mechanism;
            o->def = TWSX_NATIVE;
            return true;
        case CAP_XFERCOUNT:
            o->itemType = TWTY_INT16;
            // The cast keeps the item to 16 bits: a count of -1, for any number of images, becomes
            // 0xFFFF and so equals the default below.
            o->current = static_cast<TW_UINT16>(s.xferCount);
            o->def = 0xFFFF;
            return true;
        case CAP_INDICATORS:
            o->itemType = TWTY_BOOL;
            o->current = s.indicators;
            o->def = 1;
            return true;
        case ICAP_PIXELTYPE:
        case ICAP_BITDEPTH:
        case ICAP_PIXELFLAVOR: {
            const Modes m = modesOf(h);
            TW_UINT16 type = 0;
            if (s.image.started) {
                // The device scans: the type of its image.
                const SANE_Parameters& p = s.image.params;
                // During a scan the type comes from the image's parameters, not from the current
                // mode. A frame other than grey means colour, whether it holds all channels or
                // one; a grey frame of 1 bit is black and white.
                type = s.image.first != SANE_FRAME_GRAY ? TWPT_RGB
                       : p.depth == 1                   ? TWPT_BW
                                                        : TWPT_GRAY;
            } else if (!currentPixelType(h, m, &type)) {
                return false;
            }
            if (cap == ICAP_PIXELFLAVOR) {
                // SANE's line art gives 1 for black; its grey and colour 0.
                o->current = o->def = type == TWPT_BW ? TWPF_VANILLA : TWPF_CHOCOLATE;
                return true;
            }
            o->conType = TWON_ENUMERATION;
            if (cap == ICAP_BITDEPTH) {
                // The depth follows from the pixel type, so the enumeration has one entry: 1 for
                // black and white, 8 for grey and colour.
                o->items = {type == TWPT_BW ? 1u : 8u};
                o->current = o->def = o->items[0];
                return true;
            }
            o->items = offeredPixelTypes(m);
            o->current = type;
            // Black and white, grey and colour give grey as the default, grey and colour give
            // colour, and a single entry gives itself. An empty list falls back to the current
            // type.
            o->def = o->items.empty() ? type : o->items[o->items.size() > 1 ? 1 : 0];
            return true;
        }
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            // The recorded default is in dots per inch and passes through the same scale as the
            // current value, so it follows a change of units.
            return numericOffer(h, findOption(h, SANE_NAME_SCAN_RESOLUTION), perUnit(s.units),
                                s.defaultResolution, o);
        case ICAP_BRIGHTNESS:
            return numericOffer(h, findOption(h, SANE_NAME_BRIGHTNESS), 1, s.defaultBrightness, o);
        case ICAP_CONTRAST:
            return numericOffer(h, findOption(h, SANE_NAME_CONTRAST), 1, s.defaultContrast, o);
        case ICAP_PHYSICALWIDTH:
        case ICAP_PHYSICALHEIGHT: {
            Option edge = findOption(
                h, cap == ICAP_PHYSICALWIDTH ? SANE_NAME_SCAN_BR_X : SANE_NAME_SCAN_BR_Y);
            double min = 0, max = 0, quant = 0;
            // Only a range in millimetres tells a physical size. An edge in pixels, or one with a
            // word list, leaves the capability unsupported.
            if (!edge || edge.desc->unit != SANE_UNIT_MM || !numberRange(edge, &min, &max, &quant))
                return false;
            o->itemType = TWTY_FIX32;
            o->current = o->def = fixItem(mmInUnits(max, s.units));
            return true;
        }
        case CAP_FEEDERENABLED:
        case CAP_FEEDERLOADED: {
            o->itemType = TWTY_BOOL;
            // While an image is being scanned the answer comes from the source's own record, and
            // the device's option is not read.
            bool enabled = s.feederOn;
            if (!s.image.started) {
                const Feeder f = feederOf(h);
                if (!f.option) return false;
                enabled = feederEnabled(h, f);
            }
            // The loaded state is the opposite of feederEmpty, which capability() refreshes before
            // each call. It has no default of its own, so the current value serves as one.
            o->current = cap == CAP_FEEDERENABLED ? enabled : !s.feederEmpty;
            o->def = cap == CAP_FEEDERENABLED ? s.defaultFeeder : o->current;
            return true;
        }
        default:
            return false;
    }
}

// The container of an offer for a message, in new global memory.
win::HGLOBAL containerOf(const Offer& o, TW_UINT16 msg, TW_UINT16* conType) {
    const unsigned size = itemSize(o.itemType);
    // The current and default values travel as a single value, even where MSG_GET would answer
    // with a range or an enumeration.
    if (msg != MSG_GET || o.conType == TWON_ONEVALUE) {
        win::HGLOBAL mem = win::GlobalAlloc(win::GHND, sizeof(TW_ONEVALUE));
        auto* one = static_cast<TW_ONEVALUE*>(win::GlobalLock(mem));
        // An empty handle tells capability() that memory ran out; conType is then not set.
        if (one == nullptr) return {};
        one->ItemType = o.itemType;
        one->Item = msg == MSG_GETDEFAULT ? o.def : o.current;
        win::GlobalUnlock(mem);
        *conType = TWON_ONEVALUE;
        return mem;
    }
    if (o.conType == TWON_RANGE) {
        win::HGLOBAL mem = win::GlobalAlloc(win::GHND, sizeof(TW_RANGE));
        auto* range = static_cast<TW_RANGE*>(win::GlobalLock(mem));
        // The braces below fill TW_RANGE in the order of its members, where the default comes
        // before the current value.
        if (range == nullptr) return {};
        *range = {o.itemType, o.min, o.max, o.step, o.def, o.current};
        win::GlobalUnlock(mem);
        *conType = TWON_RANGE;
        return mem;
    }
    // The structure declares only a first element of its list, so the size is counted from where
    // the list starts. Three items of 2 bytes take the header and 6 bytes more.
    const size_t header = offsetof(TW_ENUMERATION, ItemList);
    win::HGLOBAL mem = win::GlobalAlloc(win::GHND, header + o.items.size() * size);
    auto* bytes = static_cast<uint8_t*>(win::GlobalLock(mem));
    if (bytes == nullptr) return {};
    TW_ENUMERATION head{};
    head.ItemType = o.itemType;
    head.NumItems = static_cast<TW_UINT32>(o.items.size());
    // A value that is not in the list gets index 0. With 150 and 300 offered and 240 current, the
    // index points to 150.
    const auto at = [&](TW_UINT32 v) {
        auto it = std::find(o.items.begin(), o.items.end(), v);
        return static_cast<TW_UINT32>(it == o.items.end() ? 0 : it - o.items.begin());
    };
    head.CurrentIndex = at(o.current);
    head.DefaultIndex = at(o.def);
    std::memcpy(bytes, &head, header);
    // Items are kept in 32 bits but written in their own size. Copying the first bytes gives the
    // value because the machine is little-endian.
    for (size_t i = 0; i < o.items.size(); ++i)
        std::memcpy(bytes + header + i * size, &o.items[i], size);
    win::GlobalUnlock(mem);
    *conType = TWON_ENUMERATION;
    return mem;
}

// The one value an application sets: its item as a number and as sent.
bool valueOf(const TW_CAPABILITY& cap, double* value, TW_UINT32* raw) {
    win::HGLOBAL mem(cap.hContainer);
    // Only a single value can be set, so a range or an enumeration is refused. The size is checked
    // before the memory is read, as the application allocated it.
    if (cap.ConType != TWON_ONEVALUE || win::GlobalSize(mem) < sizeof(TW_ONEVALUE)) return false;
    const void* p = win::GlobalLock(mem);
    if (p == nullptr) return false;
    TW_ONEVALUE one;
    std::memcpy(&one, p, sizeof one);
    win::GlobalUnlock(mem);
    // The item's type decides how many bits count and whether they are signed. 0xFFFF sent as
    // TWTY_INT16 is -1, which the transfer count accepts; sent as TWTY_UINT16 it is 65535, which
    // it refuses.
    switch (one.ItemType) {
        case TWTY_INT8:
            *value = static_cast<TW_INT8>(one.Item);
            break;
        case TWTY_UINT8:
            *value = static_cast<TW_UINT8>(one.Item);
            break;
        case TWTY_INT16:
            *value = static_cast<TW_INT16>(one.Item);
            break;
        case TWTY_UINT16:
        case TWTY_BOOL:
            *value = static_cast<TW_UINT16>(one.Item);
            break;
        case TWTY_INT32:
            *value = static_cast<TW_INT32>(one.Item);
            break;
        case TWTY_UINT32:
            *value = one.Item;
            break;
        case TWTY_FIX32:
            *value = fromFix32(fix32Of(one.Item));
            break;
        default:
            return false;
    }
    *raw = one.Item;
    return true;
}

// Sets a capability to a value (MSG_SET) or to its default (MSG_RESET).
TW_UINT16 setCapability(Source& s, TW_UINT16 cap, double v) {
    SANE_Handle h = s.handle;
    switch (cap) {
        case ICAP_UNITS:
            // The comparison is made on the number as sent, before the cast, so 0.5 is refused and
            // not cut to 0.
            if (v != TWUN_INCHES && v != TWUN_CENTIMETERS) return TWCC_BADVALUE;
            s.units = static_cast<TW_UINT16>(v);
            return TWCC_SUCCESS;
        case ICAP_XFERMECH:
            if (v != TWSX_NATIVE && v != TWSX_MEMORY) return TWCC_BADVALUE;
            s.mechanism = static_cast<TW_UINT16>(v);
            return TWCC_SUCCESS;
        case CAP_XFERCOUNT:
            // -1 asks for any number of images; 0 and 32768 are refused.
            if (v != -1 && !(v >= 1 && v <= 32767)) return TWCC_BADVALUE;
            s.xferCount = static_cast<TW_INT16>(v);
            return TWCC_SUCCESS;
        case CAP_INDICATORS:
            s.indicators = v != 0;
            return TWCC_SUCCESS;
        case ICAP_PIXELTYPE:
            return setPixelType(h, modesOf(h), static_cast<TW_UINT32>(v)) ? TWCC_SUCCESS
                                                                          : TWCC_BADVALUE;
        case ICAP_BITDEPTH:
        case ICAP_PIXELFLAVOR: {
            Offer o;
            TW_UINT16 cc = 0;
            if (!offerOf(s, cap, &o, &cc)) return cc;
            // Depth and flavour follow the pixel type and cannot be changed by themselves. Setting
            // the value that already holds succeeds: 8 bits pass while the type is grey, 1 bit
            // does not.
            return v == o.current ? TWCC_SUCCESS : TWCC_BADVALUE;
        }
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
        case ICAP_BRIGHTNESS:
        case ICAP_CONTRAST: {
            Option option = findOption(h, optionOfCap(cap));
            if (!option) return TWCC_BADCAP;
            const bool resolution = cap == ICAP_XRESOLUTION || cap == ICAP_YRESOLUTION;
            // The value is read in the units set at this moment, so an application must set
            // ICAP_UNITS first. In centimetres, 118.11 becomes 300 dots per inch.
            const double value = resolution ? v / perUnit(s.units) : v;
            // A resolution a hundredth of a dot off its list is the list's.
            if (!withinChoices(option, value)) return TWCC_BADVALUE;
            return setNumber(h, option, value) ? TWCC_SUCCESS : TWCC_BADVALUE;
        }
        case CAP_FEEDERENABLED: {
            const Feeder f = feederOf(h);
            if (!f.option) return TWCC_BADCAP;
            // Turning the feeder off means choosing the flatbed entry. A device that lacks the
            // wanted entry gives TWCC_BADVALUE, one without the option TWCC_BADCAP.
            const std::string& choice = v != 0 ? f.adf : f.flatbed;
            if (choice.empty() || !setString(h, f.option, choice)) return TWCC_BADVALUE;
            return TWCC_SUCCESS;
        }
        default:
            return TWCC_BADCAP;
    }
}

// Defaults go through setCapability, so they meet the same checks as a value the application
// sends.
TW_UINT16 resetCapability(Source& s, TW_UINT16 cap) {
    switch (cap) {
        case ICAP_UNITS:
        case ICAP_XFERMECH:
        case CAP_XFERCOUNT:
        case CAP_INDICATORS:
        case ICAP_PIXELTYPE:
        case CAP_FEEDERENABLED: {
            Offer o;
            TW_UINT16 cc = 0;
            if (!offerOf(s, cap, &o, &cc)) return cc;
            // The default count is held as 0xFFFF and must become -1 again, since setCapability
            // would refuse 65535. The other defaults in this group are small whole numbers.
            const double v = o.itemType == TWTY_INT16 ? static_cast<TW_INT16>(o.def)
                                                      : static_cast<double>(o.def);
            return setCapability(s, cap, v);
        }
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            // setCapability divides by the same factor, so the device gets the recorded dots per
            // inch back whatever the units.
            return setCapability(s, cap, s.defaultResolution * perUnit(s.units));
        case ICAP_BRIGHTNESS:
            return setCapability(s, cap, s.defaultBrightness);
        case ICAP_CONTRAST:
            return setCapability(s, cap, s.defaultContrast);
        default:
            return TWCC_BADCAP;
    }
}

}  // namespace

// openSource calls this right after sane_open, before the application can change an option, so the
// values are those the device opened with.
void Manager::recordDefaults(Source& s) {
    SANE_Handle h = s.handle;
    getNumber(h, findOption(h, SANE_NAME_SCAN_RESOLUTION), &s.defaultResolution);
    getNumber(h, findOption(h, SANE_NAME_BRIGHTNESS), &s.defaultBrightness);
    getNumber(h, findOption(h, SANE_NAME_CONTRAST), &s.defaultContrast);
    s.defaultFeeder = feederEnabled(h, feederOf(h)) ? 1 : 0;
}

Manager::Answer Manager::capability(Source& source, TW_UINT16 msg, TW_CAPABILITY* cap) {
    if (cap == nullptr) return fail(TWCC_BADVALUE);
    // Empty feeders are remembered by device name in the manager; the copy made here is what
    // offerOf reads.
    source.feederEmpty = emptyFeeders_.count(source.device) != 0;
    switch (msg) {
        case MSG_GET:
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT: {
            Offer o;
            TW_UINT16 cc = 0;
            if (!offerOf(source, cap->Cap, &o, &cc)) return fail(cc);
            TW_UINT16 conType = 0;
            win::HGLOBAL mem = containerOf(o, msg, &conType);
            if (!mem) return fail(TWCC_LOWMEMORY);
            cap->ConType = conType;
            // From here the application owns the container and has to free it.
            cap->hContainer = mem.value;
            return ok();
        }
        case MSG_SET:
        case MSG_RESET: {
            // Options may change only while the source is open and not enabled.
            if (source.state != 4) return fail(TWCC_SEQERROR);
            TW_UINT16 cc = TWCC_SUCCESS;
            if (msg == MSG_RESET) {
                cc = resetCapability(source, cap->Cap);
            } else {
                double value = 0;
                TW_UINT32 raw = 0;
                if (!valueOf(*cap, &value, &raw)) return fail(TWCC_BADVALUE);
                cc = setCapability(source, cap->Cap, value);
            }
            return cc == TWCC_SUCCESS ? ok() : fail(cc);
        }
        default:
            return fail(TWCC_BADPROTOCOL);
    }
}

}  // namespace twain::detail
