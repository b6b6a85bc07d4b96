// The drivers' entry: the messages and parameters answered from the SANE
// device's options.
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "options.h"
#include "pixtran_internal.h"

namespace pixtran::detail {

namespace {

constexpr double kMmPerInch = 25.4;
// Keeps a count of choices within the int32_t that the caller receives.
constexpr int64_t kMaxChoices = 0x7FFFFFFF;

PIXSTATUS fail(int32_t code) {
    return PixStatusOf(code);
}

// A resolution word as a fraction of whole dpi where it is whole.
PIXFRACTION fractionOf(int32_t denominator, int64_t raw) {
    // A fixed-point word counts 65536ths of a dpi: 19660800 becomes 300/1, while 19693568 (300.5
    // dpi) does not divide evenly and stays 19693568/65536.
    if (denominator > 1 && raw % denominator == 0)
        return PIXFRACTION{static_cast<int32_t>(raw / denominator), 1};
    return PIXFRACTION{static_cast<int32_t>(raw), denominator};
}

// Only the text is lowered, so the word must be given in lower case.
bool containsIgnoringCase(const std::string& text, const char* word) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

// Whole-number choices of a parameter: a range or a list.
struct Choices {
    bool range = false;
    // Used only when range is true. Both ends belong to the range, and step must be at least 1
    // because count() divides by it.
    int64_t min = 0, max = 0, step = 1;
    std::vector<int64_t> list;

    // A range from 75 to 600 in steps of 75 gives 525 / 75 + 1 = 8 choices.
    int64_t count() const {
        if (!range) return static_cast<int64_t>(list.size());
        return std::min<int64_t>((max - min) / step + 1, kMaxChoices);
    }
};

// Translates the driver's parameters to SANE options for the length of one message: dispatch
// builds it on an opened driver and drops it afterwards. Current values are read from the device
// each time, so a change of mode or resolution shows at once in the parameters derived from it.
// Apart from the lookups that answer a value directly, methods return 0 or a failure status.
class Scanner {
  public:
    explicit Scanner(Driver& d) : d_(d), o_(d.handle) {}

    PIXSTATUS get(uint32_t param, int32_t* out);
    PIXSTATUS set(uint32_t param, int32_t value);
    PIXSTATUS getFraction(uint32_t param, PIXFRACTION* out);
    PIXSTATUS setFraction(uint32_t param, const PIXFRACTION& value);
    PIXSTATUS getDefault(uint32_t param, int32_t* out);
    PIXSTATUS reset(uint32_t param);
    PIXSTATUS choiceCount(uint32_t param, int32_t* out);
    PIXSTATUS choice(uint32_t param, uint32_t which, int32_t* out);
    PIXSTATUS choiceFraction(uint32_t param, uint32_t which, PIXFRACTION* out);
    PIXSTATUS choiceFlags(uint32_t param, int32_t* out);
    PIXSTATUS text(uint32_t param, char* out, size_t size, int32_t* length);
    PIXSTATUS deviceStatus(int32_t* out);

  private:
    bool parameters(SANE_Parameters* p) const {
        return sane_get_parameters(d_.handle, p) == SANE_STATUS_GOOD;
    }
    // 0 means that no usable resolution is known; the geometry methods test for it before they
    // divide by it or scale with it. The one option serves both axes.
    double resolution() const {
        double r = 0;
        return o_.getNumber(o_.find(SANE_NAME_SCAN_RESOLUTION), &r) && r > 0 ? r : 0;
    }
    // An empty result covers both a device without the option and an option without a list of
    // strings; callers then fall back to a single fixed or current value.
    std::vector<std::string> strings(const char* name) const {
        Constraint c;
        if (!o_.constraint(o_.find(name), &c) || c.kind != Constraint::Strings) return {};
        return c.strings;
    }
    static int32_t samplesOfMode(const std::string& mode) {
        return containsIgnoringCase(mode, "color") ? 3 : 1;
    }
    int32_t samplesNow() const;
    std::vector<int64_t> samplesChoices() const;
    std::vector<int64_t> bitsChoices() const;
    int32_t feederFlags() const;
    PIXSTATUS setSamples(int32_t samples);
    PIXSTATUS setBits(int32_t bits);

    // Geometry: pixels at the current resolution to and from the option's unit.
    double toPixels(const SANE_Option_Descriptor& d, double v, double dpi) const {
        return d.unit == SANE_UNIT_PIXEL ? v : v * dpi / kMmPerInch;
    }
    // Divides by dpi for options not in pixels, so callers check first that it is positive. 3000
    // pixels at 300 dpi are 254 mm.
    double fromPixels(const SANE_Option_Descriptor& d, double px, double dpi) const {
        return d.unit == SANE_UNIT_PIXEL ? px : px * kMmPerInch / dpi;
    }
    bool rangeOf(const char* name, double* min, double* max) const;
    PIXSTATUS maximumPixels(bool vertical, int32_t* out) const;
    PIXSTATUS offset(bool vertical, int32_t* out) const;
    PIXSTATUS setOffset(bool vertical, int32_t px);
    PIXSTATUS setExtent(bool vertical, int32_t px);

    PIXSTATUS wholeChoices(uint32_t param, Choices* out) const;
    PIXSTATUS resolutionConstraint(Constraint* c, int32_t* denominator) const;
    PIXSTATUS optionNumber(const char* name, int32_t* out) const;

    Driver& d_;
    Options o_;
};

// 0 means the device gave no parameters. Any frame format other than grey counts as colour,
// including the separate red, green and blue frames.
int32_t Scanner::samplesNow() const {
    SANE_Parameters p{};
    if (!parameters(&p)) return 0;
    return p.format == SANE_FRAME_GRAY ? 1 : 3;
}

// Modes "Lineart", "Gray" and "Color" give 1 and 3: the first two share a sample count, which is
// listed once. Without a mode list the present count is the one choice.
std::vector<int64_t> Scanner::samplesChoices() const {
    std::vector<int64_t> out;
    for (const std::string& mode : strings(SANE_NAME_SCAN_MODE)) {
        const int64_t s = samplesOfMode(mode);
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    if (out.empty()) out.push_back(samplesNow());
    return out;
}

// A depth option with a word list decides alone. Otherwise the depths come from the names of the
// modes with the present sample count, so the answer depends on the current mode: with "Lineart",
// "Gray" and "Color" it is 1 and 8 while grey is set, but just 8 while colour is set.
std::vector<int64_t> Scanner::bitsChoices() const {
    Constraint c;
    std::vector<int64_t> out;
    if (o_.constraint(o_.find(SANE_NAME_BIT_DEPTH), &c) && c.kind == Constraint::List) {
        for (SANE_Word w : c.words) out.push_back(w);
        return out;
    }
    const std::vector<std::string> modes = strings(SANE_NAME_SCAN_MODE);
    const bool colour = samplesNow() == 3;
    for (const std::string& m : modes) {
        if (samplesOfMode(m) != (colour ? 3 : 1)) continue;
        const int64_t bits = containsIgnoringCase(m, "lineart") ? 1 : 8;
        if (std::find(out.begin(), out.end(), bits) == out.end()) out.push_back(bits);
    }
    // No mode name helped, so the depth the device reports now is the one choice.
    if (out.empty()) {
        SANE_Parameters p{};
        if (parameters(&p)) out.push_back(p.depth);
    }
    return out;
}

int32_t Scanner::feederFlags() const {
    const std::vector<std::string> sources = strings(SANE_NAME_SCAN_SOURCE);
    // A device that lists no sources is taken as a flatbed.
    if (sources.empty()) return 2;
    int32_t flags = 0;
    // Sources are told apart by words in their names: "Flatbed" and "ADF" together give 3. A name
    // with none of the words adds no bit, so the result can be 0.
    for (const std::string& s : sources) {
        if (containsIgnoringCase(s, "feeder") || containsIgnoringCase(s, "adf")) flags |= 1;
        if (containsIgnoringCase(s, "flatbed")) flags |= 2;
    }
    return flags;
}

PIXSTATUS Scanner::setSamples(int32_t samples) {
    // Keeps the current mode when it already fits, so asking for one sample while lineart is set
    // does not switch to grey.
    if (samplesNow() == samples) return 0;
    for (const std::string& mode : strings(SANE_NAME_SCAN_MODE)) {
        if (samplesOfMode(mode) != samples) continue;
        // Grey is preferred to lineart for one sample: coming from colour, the list "Lineart",
        // "Gray", "Color" yields "Gray".
        if (samples == 1 && containsIgnoringCase(mode, "lineart")) continue;
        return o_.setString(o_.find(SANE_NAME_SCAN_MODE), mode) ? 0 : fail(PIX_ERR_DEVICE);
    }
    // Second pass for devices whose one-sample modes are all lineart; here the first mode with the
    // right count is taken.
    for (const std::string& mode : strings(SANE_NAME_SCAN_MODE)) {
        if (samplesOfMode(mode) == samples)
            return o_.setString(o_.find(SANE_NAME_SCAN_MODE), mode) ? 0 : fail(PIX_ERR_DEVICE);
    }
    return fail(PIX_ERR_BADVALUE);
}

PIXSTATUS Scanner::setBits(int32_t bits) {
    // Checked against the same list that PIX_MSG_CHOICE offers, so a caller can set just the
    // depths it was shown for the present sample count.
    const std::vector<int64_t> choices = bitsChoices();
    if (std::find(choices.begin(), choices.end(), bits) == choices.end())
        return fail(PIX_ERR_BADVALUE);
    const SANE_Int depth = o_.find(SANE_NAME_BIT_DEPTH);
    if (depth != 0) return o_.setNumber(depth, bits) ? 0 : fail(PIX_ERR_DEVICE);
    // Without a depth option the mode carries it.
    const bool colour = samplesNow() == 3;
    // Stays among the modes with the present sample count: in "Gray", a request for 1 bit selects
    // "Lineart", and 8 bits selects the first one-sample mode that is not lineart.
    for (const std::string& m : strings(SANE_NAME_SCAN_MODE)) {
        if (samplesOfMode(m) != (colour ? 3 : 1)) continue;
        if ((containsIgnoringCase(m, "lineart") ? 1 : 8) == bits)
            return o_.setString(o_.find(SANE_NAME_SCAN_MODE), m) ? 0 : fail(PIX_ERR_DEVICE);
    }
    // Reached when bitsChoices fell back to the current depth: the request passed the check by
    // being equal to it, so nothing has to change.
    return 0;
}

// Answers the limits in the option's own unit, with fixed-point words already converted. An option
// with a list or no constraint gives false and leaves both results untouched.
bool Scanner::rangeOf(const char* name, double* min, double* max) const {
    const SANE_Int index = o_.find(name);
    const SANE_Option_Descriptor* d = o_.descriptor(index);
    Constraint c;
    if (d == nullptr || !readConstraint(*d, &c) || c.kind != Constraint::Range) return false;
    *min = wordValue(*d, c.min);
    *max = wordValue(*d, c.max);
    return true;
}

// The largest extent runs from the lowest near corner to the highest far corner, at the current
// resolution. It does not depend on the area now set, except in the fallback below.
PIXSTATUS Scanner::maximumPixels(bool vertical, int32_t* out) const {
    const double dpi = resolution();
    double tlMin = 0, tlMax = 0, brMin = 0, brMax = 0;
    const char* tl = vertical ? SANE_NAME_SCAN_TL_Y : SANE_NAME_SCAN_TL_X;
    const char* br = vertical ? SANE_NAME_SCAN_BR_Y : SANE_NAME_SCAN_BR_X;
    const SANE_Option_Descriptor* d = o_.descriptor(o_.find(br));
    // Without a resolution or ranges for both corners, the size the device reports now stands for
    // the maximum.
    if (dpi <= 0 || d == nullptr || !rangeOf(tl, &tlMin, &tlMax) || !rangeOf(br, &brMin, &brMax)) {
        SANE_Parameters p{};
        if (!parameters(&p)) return fail(PIX_ERR_DEVICE);
        const int32_t now = vertical ? p.lines : p.pixels_per_line;
        // SANE reports a negative line count when the length is not known in advance.
        if (now < 0) return fail(PIX_ERR_NOTSUPPORTED);
        *out = now;
        return 0;
    }
    // The small addend keeps a product that rounding left just under a whole number from losing a
    // pixel: 254 mm at 300 dpi must give 3000, not 2999.
    const double px = std::floor(toPixels(*d, brMax - tlMin, dpi) + 1e-6);
    *out = static_cast<int32_t>(std::clamp(px, 0.0, 2147483647.0));
    return 0;
}

// Rounds to the nearest pixel, unlike maximumPixels, which rounds down; 25.4 mm at 300 dpi gives
// 300. A negative position is answered as 0.
PIXSTATUS Scanner::offset(bool vertical, int32_t* out) const {
    const SANE_Int index = o_.find(vertical ? SANE_NAME_SCAN_TL_Y : SANE_NAME_SCAN_TL_X);
    const SANE_Option_Descriptor* d = o_.descriptor(index);
    double v = 0;
    const double dpi = resolution();
    if (d == nullptr || dpi <= 0 || !o_.getNumber(index, &v)) return fail(PIX_ERR_NOTSUPPORTED);
    *out = static_cast<int32_t>(std::clamp(std::floor(toPixels(*d, v, dpi) + 0.5), 0.0, 1e9));
    return 0;
}

// The area keeps its extent when its corner moves.
PIXSTATUS Scanner::setOffset(bool vertical, int32_t px) {
    const SANE_Int tl = o_.find(vertical ? SANE_NAME_SCAN_TL_Y : SANE_NAME_SCAN_TL_X);
    const SANE_Int br = o_.find(vertical ? SANE_NAME_SCAN_BR_Y : SANE_NAME_SCAN_BR_X);
    const SANE_Option_Descriptor* d = o_.descriptor(tl);
    const double dpi = resolution();
    double top = 0, bottom = 0, min = 0, max = 0;
    if (d == nullptr || dpi <= 0 || px < 0 || !o_.getNumber(tl, &top) ||
        !o_.getNumber(br, &bottom) ||
        !rangeOf(vertical ? SANE_NAME_SCAN_BR_Y : SANE_NAME_SCAN_BR_X, &min, &max)) {
        return fail(PIX_ERR_NOTSUPPORTED);
    }
    // Taken before either corner is written, since both setNumber calls below rely on the old
    // size.
    const double extent = bottom - top;
    const double wanted = fromPixels(*d, px, dpi);
    // Moving right first could push the far edge past its limit.
    if (wanted > top) {
        // Moving an area of 0 to 100 mm to 150 mm sets the far edge first, so the near corner does
        // not pass it on the way. The far edge becomes 250 mm, or the limit if that is lower; the
        // area then shrinks instead of the request failing.
        if (!o_.setNumber(br, std::min(wanted + extent, max))) return fail(PIX_ERR_BADVALUE);
        if (!o_.setNumber(tl, wanted)) return fail(PIX_ERR_BADVALUE);
    } else {
        // Moving back takes the opposite order: from 150-250 mm to 50 mm, the near corner goes
        // first, then the far edge follows to 150 mm.
        if (!o_.setNumber(tl, wanted)) return fail(PIX_ERR_BADVALUE);
        double now = wanted;
        // The device may have rounded the position, so the extent is added to the value it holds
        // now. If it cannot be read, the wanted position serves.
        o_.getNumber(tl, &now);
        if (!o_.setNumber(br, std::min(now + extent, max))) return fail(PIX_ERR_BADVALUE);
    }
    return 0;
}

// The size is turned into a far edge from the current near corner and resolution, so callers set
// those two first. 3000 pixels set at 300 dpi are 254 mm, and the same area is 6000 pixels once
// the resolution is 600 dpi.
PIXSTATUS Scanner::setExtent(bool vertical, int32_t px) {
    const SANE_Int tl = o_.find(vertical ? SANE_NAME_SCAN_TL_Y : SANE_NAME_SCAN_TL_X);
    const SANE_Int br = o_.find(vertical ? SANE_NAME_SCAN_BR_Y : SANE_NAME_SCAN_BR_X);
    const SANE_Option_Descriptor* d = o_.descriptor(br);
    const double dpi = resolution();
    double top = 0, min = 0, max = 0;
    if (d == nullptr || dpi <= 0 || px <= 0 || !o_.getNumber(tl, &top) ||
        !rangeOf(vertical ? SANE_NAME_SCAN_BR_Y : SANE_NAME_SCAN_BR_X, &min, &max)) {
        return fail(PIX_ERR_NOTSUPPORTED);
    }
    // A size that reaches past the limit is cut there without an error; the caller learns the real
    // size by reading PIX_IMAGEWIDTH or PIX_IMAGEHEIGHT.
    const double far = std::min(top + fromPixels(*d, px, dpi), max);
    return o_.setNumber(br, far) ? 0 : fail(PIX_ERR_BADVALUE);
}

// Leaves the constraint in raw words and gives the denominator that turns them into dpi, so that
// choiceFraction loses no precision.
PIXSTATUS Scanner::resolutionConstraint(Constraint* c, int32_t* denominator) const {
    const SANE_Int index = o_.find(SANE_NAME_SCAN_RESOLUTION);
    const SANE_Option_Descriptor* d = o_.descriptor(index);
    if (d == nullptr || !readConstraint(*d, c)) return fail(PIX_ERR_NOTSUPPORTED);
    *denominator = d->type == SANE_TYPE_FIXED ? 65536 : 1;
    // A range without a step gets one of 1 dpi, because choiceCount divides by the step.
    if (c->kind == Constraint::Range && c->quant <= 0) c->quant = *denominator;
    return 0;
}

PIXSTATUS Scanner::optionNumber(const char* name, int32_t* out) const {
    double v = 0;
    if (!o_.getNumber(o_.find(name), &v)) return fail(PIX_ERR_NOTSUPPORTED);
    *out = static_cast<int32_t>(std::lround(std::clamp(v, -2147483647.0, 2147483647.0)));
    return 0;
}

// The common source for choiceCount and choice, which keeps count and values in step for the
// parameters that both take from here.
PIXSTATUS Scanner::wholeChoices(uint32_t param, Choices* out) const {
    *out = Choices{};
    switch (param) {
        case PIX_IMAGEWIDTH:
        case PIX_IMAGEHEIGHT: {
            int32_t max = 0;
            const PIXSTATUS st = maximumPixels(param == PIX_IMAGEHEIGHT, &max);
            if (st < 0) return st;
            *out = Choices{true, 1, std::max<int64_t>(max, 1), 1, {}};
            return 0;
        }
        case PIX_BITSPERSAMPLE:
            out->list = bitsChoices();
            return 0;
        case PIX_SAMPLESPERPIXEL:
            out->list = samplesChoices();
            return 0;
        case PIX_SCANTYPE: {
            // A device without sources still offers index 0, the value that get answers and set
            // accepts for it.
            const size_t n = std::max<size_t>(strings(SANE_NAME_SCAN_SOURCE).size(), 1);
            for (size_t i = 0; i < n; ++i) out->list.push_back(static_cast<int64_t>(i));
            return 0;
        }
        // Offered as a single value, the combined bits; set refuses this parameter, and the source
        // is chosen through PIX_SCANTYPE.
        case PIX_FEEDER:
            out->list.push_back(feederFlags());
            return 0;
        case PIX_XRESOLUTION:
        case PIX_YRESOLUTION: {
            Constraint c;
            int32_t den = 1;
            const PIXSTATUS st = resolutionConstraint(&c, &den);
            if (st < 0) return st;
            // Rounds to the nearest whole dpi: 75.5 dpi is the word 4947968, and adding 32768
            // before dividing by 65536 gives 76. With denominator 1 the word is unchanged.
            auto dpi = [&](int64_t w) { return (w + den / 2) / den; };
            // A step under half a dpi rounds to 0 and is raised to 1, since Choices::count()
            // divides by it.
            if (c.kind == Constraint::Range) {
                *out =
                    Choices{true, dpi(c.min), dpi(c.max), std::max<int64_t>(dpi(c.quant), 1), {}};
            } else {
                for (SANE_Word w : c.words) out->list.push_back(dpi(w));
            }
            return 0;
        }
        case PIX_CONTRAST:
        case PIX_BRIGHTNESS: {
            const SANE_Int index =
                o_.find(param == PIX_CONTRAST ? SANE_NAME_CONTRAST : SANE_NAME_BRIGHTNESS);
            const SANE_Option_Descriptor* d = o_.descriptor(index);
            Constraint c;
            if (d == nullptr || !readConstraint(*d, &c)) {
                // Without the option: contrast is the one neutral value,
                // brightness offers nothing.
                if (param == PIX_CONTRAST) out->list.push_back(0);
                return 0;
            }
            auto whole = [&](SANE_Word w) { return std::llround(wordValue(*d, w)); };
            if (c.kind == Constraint::Range) {
                // A step of 0 means the range has none, and a fractional step can round to 0; both
                // become 1.
                const int64_t step = c.quant > 0 ? std::max<int64_t>(whole(c.quant), 1) : 1;
                *out = Choices{true, whole(c.min), whole(c.max), step, {}};
            } else {
                for (SANE_Word w : c.words) out->list.push_back(whole(w));
            }
            return 0;
        }
        default:
            return fail(PIX_ERR_NOTSUPPORTED);
    }
}

PIXSTATUS Scanner::get(uint32_t param, int32_t* out) {
    SANE_Parameters p{};
    switch (param) {
        case PIX_IMAGEWIDTH:
        case PIX_IMAGEHEIGHT:
        case PIX_BITSPERSAMPLE: {
            if (!parameters(&p)) return fail(PIX_ERR_DEVICE);
            const int32_t v = param == PIX_IMAGEWIDTH    ? p.pixels_per_line
                              : param == PIX_IMAGEHEIGHT ? p.lines
                                                         : p.depth;
            // An unknown number of lines comes as a negative value and is not passed on as a
            // height.
            if (v < 0) return fail(PIX_ERR_NOTSUPPORTED);
            *out = v;
            return 0;
        }
        case PIX_SAMPLESPERPIXEL:
            if ((*out = samplesNow()) == 0) return fail(PIX_ERR_DEVICE);
            return 0;
        // Follows from the current mode: colour gives 2, one-bit grey 0 and deeper grey 1.
        case PIX_PHOTOMETRIC:
            if (!parameters(&p)) return fail(PIX_ERR_DEVICE);
            // SANE's one-bit grey is 1 for black.
            *out = p.format != SANE_FRAME_GRAY ? 2 : p.depth == 1 ? 0 : 1;
            return 0;
        // Fixed at bit 0: samples of a pixel lie together.
        case PIX_DATAFORMAT:
            *out = 1;
            return 0;
        case PIX_XOFFSET:
        case PIX_YOFFSET:
            return offset(param == PIX_YOFFSET, out);
        case PIX_CONTRAST:
            // A device without the option reads as the neutral 0, which agrees with the single
            // choice in wholeChoices. Brightness has no such substitute and is refused as not
            // supported.
            if (o_.find(SANE_NAME_CONTRAST) == 0) {
                *out = 0;
                return 0;
            }
            return optionNumber(SANE_NAME_CONTRAST, out);
        case PIX_BRIGHTNESS:
            return optionNumber(SANE_NAME_BRIGHTNESS, out);
        case PIX_FEEDER:
            *out = feederFlags();
            return 0;
        // The position of the current source in the device's list. 0 also covers a device without
        // sources and a current name that is not in the list.
        case PIX_SCANTYPE: {
            const std::vector<std::string> sources = strings(SANE_NAME_SCAN_SOURCE);
            std::string now;
            *out = 0;
            if (sources.empty() || !o_.getString(o_.find(SANE_NAME_SCAN_SOURCE), &now)) return 0;
            const auto it = std::find(sources.begin(), sources.end(), now);
            if (it != sources.end()) *out = static_cast<int32_t>(it - sources.begin());
            return 0;
        }
        default:
            return fail(PIX_ERR_NOTSUPPORTED);
    }
}

PIXSTATUS Scanner::set(uint32_t param, int32_t value) {
    switch (param) {
        case PIX_IMAGEWIDTH:
        case PIX_IMAGEHEIGHT:
            return setExtent(param == PIX_IMAGEHEIGHT, value);
        case PIX_XOFFSET:
        case PIX_YOFFSET:
            return setOffset(param == PIX_YOFFSET, value);
        case PIX_BITSPERSAMPLE:
            return setBits(value);
        case PIX_SAMPLESPERPIXEL:
            return setSamples(value);
        case PIX_CONTRAST:
        case PIX_BRIGHTNESS: {
            const SANE_Int index =
                o_.find(param == PIX_CONTRAST ? SANE_NAME_CONTRAST : SANE_NAME_BRIGHTNESS);
            // Without the option just the neutral 0 is accepted, so PIX_MSG_RESET still succeeds:
            // PixDrvInitialize recorded 0 as the default in that case.
            if (index == 0) return value == 0 ? 0 : fail(PIX_ERR_BADVALUE);
            return o_.setNumber(index, value) ? 0 : fail(PIX_ERR_BADVALUE);
        }
        case PIX_SCANTYPE: {
            const std::vector<std::string> sources = strings(SANE_NAME_SCAN_SOURCE);
            // Index 0 is the one source offered for a device without a list, so setting it
            // succeeds and does nothing.
            if (sources.empty()) return value == 0 ? 0 : fail(PIX_ERR_BADVALUE);
            if (value < 0 || static_cast<size_t>(value) >= sources.size())
                return fail(PIX_ERR_BADVALUE);
            return o_.setString(o_.find(SANE_NAME_SCAN_SOURCE), sources[value])
                       ? 0
                       : fail(PIX_ERR_DEVICE);
        }
        // Resolutions end up here too: they are set as fractions through setFraction.
        default:
            return fail(PIX_ERR_NOTSUPPORTED);
    }
}

// Both axes read the same option, so they answer the same value.
PIXSTATUS Scanner::getFraction(uint32_t param, PIXFRACTION* out) {
    if (param != PIX_XRESOLUTION && param != PIX_YRESOLUTION) return fail(PIX_ERR_NOTSUPPORTED);
    const SANE_Int index = o_.find(SANE_NAME_SCAN_RESOLUTION);
    const SANE_Option_Descriptor* d = o_.descriptor(index);
    SANE_Word w = 0;
    if (d == nullptr || !o_.getWord(index, &w)) return fail(PIX_ERR_NOTSUPPORTED);
    *out = fractionOf(d->type == SANE_TYPE_FIXED ? 65536 : 1, w);
    return 0;
}

PIXSTATUS Scanner::setFraction(uint32_t param, const PIXFRACTION& value) {
    if (param != PIX_XRESOLUTION && param != PIX_YRESOLUTION) return fail(PIX_ERR_NOTSUPPORTED);
    // Refused before the division; a resolution must be above zero.
    if (value.denominator <= 0 || value.numerator <= 0) return fail(PIX_ERR_BADVALUE);
    // 600/2 asks for 300 dpi. Setting either axis changes both, as they share one option.
    const double dpi = static_cast<double>(value.numerator) / value.denominator;
    return o_.setNumber(o_.find(SANE_NAME_SCAN_RESOLUTION), dpi) ? 0 : fail(PIX_ERR_BADVALUE);
}

PIXSTATUS Scanner::getDefault(uint32_t param, int32_t* out) {
    if (param == PIX_CONTRAST)
        *out = d_.defaultContrast;
    else if (param == PIX_BRIGHTNESS)
        *out = d_.defaultBrightness;
    else
        return fail(PIX_ERR_NOTSUPPORTED);
    return 0;
}

// A parameter without a recorded default answers that failure and leaves the device untouched. The
// others go through set and meet the same checks as a value from the caller.
PIXSTATUS Scanner::reset(uint32_t param) {
    int32_t v = 0;
    const PIXSTATUS st = getDefault(param, &v);
    return st < 0 ? st : set(param, v);
}

PIXSTATUS Scanner::choiceCount(uint32_t param, int32_t* out) {
    // Counted on the raw words with the step that choiceFraction uses, so each index below the
    // count gives a value within the range there.
    if (param == PIX_XRESOLUTION || param == PIX_YRESOLUTION) {
        Constraint c;
        int32_t den = 1;
        const PIXSTATUS st = resolutionConstraint(&c, &den);
        if (st < 0) return st;
        *out = c.kind == Constraint::Range
                   ? static_cast<int32_t>(std::min<int64_t>(
                         (static_cast<int64_t>(c.max) - c.min) / c.quant + 1, kMaxChoices))
                   : static_cast<int32_t>(c.words.size());
        return 0;
    }
    Choices c;
    const PIXSTATUS st = wholeChoices(param, &c);
    if (st < 0) return st;
    *out = static_cast<int32_t>(c.count());
    return 0;
}

PIXSTATUS Scanner::choice(uint32_t param, uint32_t which, int32_t* out) {
    Choices c;
    const PIXSTATUS st = wholeChoices(param, &c);
    if (st < 0) return st;
    // Also guards the searches below, which must not dereference the result for an empty list.
    if (c.count() == 0) return fail(PIX_ERR_NOTSUPPORTED);
    int64_t v = 0;
    if (which == PIX_CHOICE_MIN) {
        // Lists are searched, as nothing here ensures that the device sorts them.
        v = c.range ? c.min : *std::min_element(c.list.begin(), c.list.end());
    } else if (which == PIX_CHOICE_MAX) {
        v = c.range ? c.max : *std::max_element(c.list.begin(), c.list.end());
    } else if (which == PIX_CHOICE_STEP) {
        if (!c.range) return fail(PIX_ERR_NOTSUPPORTED);
        v = c.step;
    } else {
        if (static_cast<int64_t>(which) >= c.count()) return fail(PIX_ERR_BADVALUE);
        // In a range from 75 to 600 with step 75, index 3 gives 75 + 3 * 75 = 300.
        v = c.range ? c.min + static_cast<int64_t>(which) * c.step : c.list[which];
    }
    *out = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return 0;
}

PIXSTATUS Scanner::choiceFraction(uint32_t param, uint32_t which, PIXFRACTION* out) {
    if (param != PIX_XRESOLUTION && param != PIX_YRESOLUTION) return fail(PIX_ERR_NOTSUPPORTED);
    Constraint c;
    int32_t den = 1;
    const PIXSTATUS st = resolutionConstraint(&c, &den);
    if (st < 0) return st;
    // 64 bits, because index times step can exceed 32: index 40000 with a step of 65536 is
    // 2621440000.
    int64_t v = 0;
    if (c.kind == Constraint::Range) {
        if (which == PIX_CHOICE_MIN)
            v = c.min;
        else if (which == PIX_CHOICE_MAX)
            v = c.max;
        else if (which == PIX_CHOICE_STEP)
            v = c.quant;
        else
            v = static_cast<int64_t>(c.min) + static_cast<int64_t>(which) * c.quant;
        // An index past the last step shows up as a value above the maximum; no count is needed.
        if (v > c.max) return fail(PIX_ERR_BADVALUE);
    } else if (c.kind == Constraint::List && !c.words.empty()) {
        if (which == PIX_CHOICE_MIN)
            v = *std::min_element(c.words.begin(), c.words.end());
        else if (which == PIX_CHOICE_MAX)
            v = *std::max_element(c.words.begin(), c.words.end());
        else if (which < c.words.size())
            v = c.words[which];
        else
            return fail(PIX_ERR_BADVALUE);
    } else {
        return fail(PIX_ERR_NOTSUPPORTED);
    }
    *out = fractionOf(den, v);
    return 0;
}

// Tells a caller whether to walk a range with minimum, maximum and step or to go through a list by
// index.
PIXSTATUS Scanner::choiceFlags(uint32_t param, int32_t* out) {
    if (param != PIX_XRESOLUTION && param != PIX_YRESOLUTION) return fail(PIX_ERR_NOTSUPPORTED);
    Constraint c;
    int32_t den = 1;
    const PIXSTATUS st = resolutionConstraint(&c, &den);
    if (st < 0) return st;
    *out = c.kind == Constraint::Range  ? PIX_CHOICEFLAG_RANGE
           : c.kind == Constraint::List ? PIX_CHOICEFLAG_LIST
                                        : 0;
    return 0;
}

PIXSTATUS Scanner::text(uint32_t param, char* out, size_t size, int32_t* length) {
    if (param != PIX_SCANNERID) return fail(PIX_ERR_NOTSUPPORTED);
    std::string id = d_.device.vendor;
    // The space goes in only between two non-empty parts, so a device without a vendor or model
    // has no stray blank.
    if (!id.empty() && !d_.device.model.empty()) id += ' ';
    id += d_.device.model;
    // The full length without the terminator, even when the text is cut to fit the buffer.
    if (length != nullptr) *length = static_cast<int32_t>(id.size());
    if (out != nullptr) copyText(id, out, size);
    return 0;
}

// A device without the "page-loaded" option, or one that fails to read it, answers 0, the same as
// an empty feeder.
PIXSTATUS Scanner::deviceStatus(int32_t* out) {
    SANE_Word loaded = 0;
    *out = o_.getWord(o_.find("page-loaded"), &loaded) && loaded != 0 ? PIX_STATUS_PAPER : 0;
    return 0;
}

// The messages that change device options, which dispatch refuses during a run. A new message that
// writes an option has to be added here.
bool isSetMessage(uint32_t message) {
    return message == PIX_MSG_SET || message == PIX_MSG_SETFRACTION || message == PIX_MSG_RESET;
}

// The order of the checks matters: the model is answered from the device list's data and works
// before PixDrvInitialize, while the messages after the handle check need an open device.
PIXSTATUS dispatch(Driver& d, uint32_t message, uint32_t parameter, intptr_t value) {
    if (message == PIX_MSG_MODEL) {
        auto* out = reinterpret_cast<char*>(value);
        if (out == nullptr) return fail(PIX_ERR_BADVALUE);
        copyText(d.device.model, out, PIX_MODEL_SIZE);
        return 0;
    }
    if (message == PIX_MSG_CONFIGURE) return fail(PIX_ERR_NOTSUPPORTED);  // no dialog
    if (d.handle == nullptr) return fail(PIX_ERR_SEQUENCE);
    // Changing options during a run could alter the row format that the run was started with;
    // reading them stays possible.
    if (d.run != 0 && isSetMessage(message)) return fail(PIX_ERR_SEQUENCE);
    Scanner scanner(d);
    // The low half names the parameter, the high half carries a choice index or a buffer size:
    // 0x0003011a asks for choice 3 of PIX_XRESOLUTION.
    const uint32_t param = parameter & 0xFFFFu;
    const uint32_t high = parameter >> 16;
    // Set and reset are handled before the null check, because their value is a number or unused
    // and 0 is a valid setting.
    if (message == PIX_MSG_SET) return scanner.set(param, static_cast<int32_t>(value));
    if (message == PIX_MSG_RESET) return scanner.reset(param);
    // From here on the value is a pointer whose type depends on the message.
    if (value == 0) return fail(PIX_ERR_BADVALUE);
    auto* whole = reinterpret_cast<int32_t*>(value);
    auto* fraction = reinterpret_cast<PIXFRACTION*>(value);
    switch (message) {
        case PIX_MSG_GET:
            return scanner.get(param, whole);
        case PIX_MSG_GETFRACTION:
            return scanner.getFraction(param, fraction);
        case PIX_MSG_SETFRACTION:
            return scanner.setFraction(param, *fraction);
        case PIX_MSG_GETDEFAULT:
            return scanner.getDefault(param, whole);
        case PIX_MSG_CHOICECOUNT:
            return scanner.choiceCount(param, whole);
        case PIX_MSG_CHOICE:
            return scanner.choice(param, high, whole);
        case PIX_MSG_CHOICEFRACTION:
            return scanner.choiceFraction(param, high, fraction);
        case PIX_MSG_CHOICEFLAGS:
            return scanner.choiceFlags(param, whole);
        case PIX_MSG_GETTEXTLENGTH:
            return scanner.text(param, nullptr, 0, whole);
        case PIX_MSG_GETTEXT:
            // A buffer of size 0 has no room even for the terminator.
            if (high == 0) return fail(PIX_ERR_BADVALUE);
            return scanner.text(param, reinterpret_cast<char*>(value), high, nullptr);
        case PIX_MSG_DEVICESTATUS:
            return scanner.deviceStatus(whole);
        default:
            return fail(PIX_ERR_NOTSUPPORTED);
    }
}

}  // namespace

// The address that PixDrvLoad puts into the caller's record. The lock is held for the whole
// message, so the driver cannot be unloaded while dispatch uses it.
PIXSTATUS driverEntry(uint32_t driver, uint32_t message, uint32_t parameter, intptr_t value) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Driver* d = findDriver(s, driver);
    if (d == nullptr) return fail(PIX_ERR_BADHANDLE);
    try {
        return dispatch(*d, message, parameter, value);
    } catch (...) {
        return fail(PIX_ERR_NOMEMORY);
    }
}

}  // namespace pixtran::detail
