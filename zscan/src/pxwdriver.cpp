// The PixTran back end: opening and closing the driver, capabilities,
// validity checks, the last error and the scanner's identification.
#include "pxwdriver.h"

#include <cmath>
#include <cstring>

#include "pxwload.h"
#include "zslog.h"

// Walks the range in numerators, which works only because all three fractions share a positive
// denominator; otherwise the list comes back empty. From 50 to 600 in steps of 50 it keeps 50,
// 100, 150, 200, 300, 400, 500 and 600, while 250, 350, 450 and 550 neither divide 1200 nor are
// multiples of 100.
std::vector<int32_t> PxwRangeResolutions(const PIXFRACTION& min, const PIXFRACTION& max,
                                         const PIXFRACTION& step) {
    std::vector<int32_t> out;
    if (min.denominator != max.denominator || min.denominator != step.denominator ||
        min.denominator <= 0 || step.numerator <= 0) {
        return out;
    }
    const int64_t den = min.denominator;
    // The 64-bit counter can step past a maximum near the 32-bit limit without overflowing, so the
    // loop ends.
    for (int64_t v = min.numerator; v <= max.numerator; v += step.numerator) {
        const int64_t dpi = (v + den / 2) / den;
        if (dpi > 1200 * 100) break;  // past every dpi a scanner offers
        if (dpi >= 16 && (1200 % dpi == 0 || dpi % 100 == 0))
            out.push_back(static_cast<int32_t>(dpi));
    }
    return out;
}

// Rounds to the nearest whole dpi: 2997/10 becomes 3002 / 10 = 300. A denominator that is not
// positive gives 0, which BuildResolutions drops.
int32_t PxwDpi(const PIXFRACTION& value) {
    if (value.denominator <= 0) return 0;
    return static_cast<int32_t>((int64_t{value.numerator} + value.denominator / 2) /
                                value.denominator);
}

// Lowers four known maxima for models with "3096" in their name, and only at 8 bits: 2803 becomes
// 2390 there but stays 2803 at 1 bit. Any other maximum passes through unchanged.
int32_t PxwHeightMaximum(int32_t maximum, int32_t bits, const char* model) {
    if (bits != 8 || model == nullptr || std::strstr(model, "3096") == nullptr) return maximum;
    switch (maximum) {
        case 2803:
            return 2390;
        case 3363:
            return 1990;
        case 4204:
            return 1592;
        case 5606:
            return 1192;
        default:
            return maximum;
    }
}

// The alignment is in bits, since it is applied before the division by 8. A row of 2550 one-bit
// pixels takes 319 bytes with align 0 or 1, and 2560 bits or 320 bytes with align 32. A result
// beyond 32 bits is held at the largest value instead of wrapping to a small one.
uint32_t PxwRowBytes(uint32_t width, uint32_t bits, uint32_t samples, uint32_t align) {
    uint64_t total = uint64_t{width} * bits * samples;
    if (align > 1) total = (total + align - 1) / align * align;
    const uint64_t bytes = (total + 7) / 8;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// Puts the number in place of one specifier by plain text replacement. The driver's text is never
// used as a printf format, so any other percent sign in it stays as an ordinary character. A null
// format gives an empty string.
std::string PxwFormat(const char* format, int64_t number) {
    std::string out = format != nullptr ? format : "";
    for (const char* spec : {"%ld", "%d", "%u", "%i"}) {
        const size_t at = out.find(spec);
        if (at != std::string::npos) {
            out.replace(at, std::strlen(spec), std::to_string(number));
            break;
        }
    }
    return out;
}

// Tears down in reverse order of set-up: the run needs the loaded driver, and the driver needs the
// library. DeInitialize clears the run and the library flag, so neither is released twice.
CPxwDriver::~CPxwDriver() {
    if (run_) pxw::DrvRunDone(run_->handle);
    if (Loaded()) pxw::DrvUnload(&driver_);
    if (libraryLoaded_) PxwUnloadLibrary();
}

// The parameter helpers below send through here, and each call overwrites lastStatus_, the status
// GetLastError turns into text. Negative statuses are failures; zero and positive ones count as
// success.
PIXSTATUS CPxwDriver::Send(uint32_t message, uint32_t parameter, intptr_t value) {
    lastStatus_ =
        Loaded() ? driver_.entry(driver_.handle, message, parameter, value) : PIX_ERR_NODRIVER;
    return lastStatus_;
}

bool CPxwDriver::Get(uint32_t param, int32_t* out) {
    return Send(PIX_MSG_GET, param, reinterpret_cast<intptr_t>(out)) >= 0;
}
bool CPxwDriver::GetFraction(uint32_t param, PIXFRACTION* out) {
    return Send(PIX_MSG_GETFRACTION, param, reinterpret_cast<intptr_t>(out)) >= 0;
}
bool CPxwDriver::Set(uint32_t param, int32_t value) {
    return Send(PIX_MSG_SET, param, value) >= 0;
}
bool CPxwDriver::SetFraction(uint32_t param, int32_t numerator, int32_t denominator) {
    PIXFRACTION f{numerator, denominator};
    return Send(PIX_MSG_SETFRACTION, param, reinterpret_cast<intptr_t>(&f)) >= 0;
}
// The choice goes into the upper 16 bits and the parameter into the lower 16, so both must fit 16
// bits. The same place takes an index from 0 or one of the PIX_CHOICE_ selectors.
bool CPxwDriver::Choice(uint32_t param, uint32_t which, int32_t* out) {
    return Send(PIX_MSG_CHOICE, (which << 16) | param, reinterpret_cast<intptr_t>(out)) >= 0;
}
bool CPxwDriver::ChoiceFraction(uint32_t param, uint32_t which, PIXFRACTION* out) {
    return Send(PIX_MSG_CHOICEFRACTION, (which << 16) | param, reinterpret_cast<intptr_t>(out)) >=
           0;
}
bool CPxwDriver::ChoiceCount(uint32_t param, int32_t* out) {
    return Send(PIX_MSG_CHOICECOUNT, param, reinterpret_cast<intptr_t>(out)) >= 0;
}
bool CPxwDriver::ChoiceFlags(uint32_t param, int32_t* out) {
    return Send(PIX_MSG_CHOICEFLAGS, param, reinterpret_cast<intptr_t>(out)) >= 0;
}
bool CPxwDriver::GetDefault(uint32_t param, int32_t* out) {
    return Send(PIX_MSG_GETDEFAULT, param, reinterpret_cast<intptr_t>(out)) >= 0;
}
bool CPxwDriver::Reset(uint32_t param) {
    return Send(PIX_MSG_RESET, param, 0) >= 0;
}

// Loads the library, then the driver, then initialises it, and undoes the finished steps when a
// later one fails. Until DrvLoad has succeeded the unload helper is enough; after that
// DeInitialize must do it, because the driver has to go before the library.
int CPxwDriver::Initialize(const char* sourceName) {
    if (Loaded()) return ZS_SEQUENCEERROR;
    if (PxwLoadLibrary() != 0) return ZS_ERR_NODRIVERS;
    libraryLoaded_ = true;
    auto unload = [&](int rc) {
        PxwUnloadLibrary();
        libraryLoaded_ = false;
        return rc;
    };
    if (sourceName == nullptr) return unload(ZS_BADPARAMETER);

    ZsLog(kLogDetail, "CPxwDriver::LoadDriver");
    char name[PIX_NAME_SIZE] = {};
    if (sourceName[0] == '\0') {
        // When the library has no default name to give, the load is tried with an empty name.
        if (pxw::DrvGetScanName(name) < 0) name[0] = '\0';
        name[sizeof name - 1] = '\0';
    } else {
        // A longer name would be cut into another device's name.
        if (strnlen(sourceName, sizeof name) >= sizeof name) return unload(ZS_ERR_OPENFAILED);
        std::strncpy(name, sourceName, sizeof name - 1);
    }
    lastStatus_ = pxw::DrvLoad(name, &driver_, 0);
    if (lastStatus_ < 0 || driver_.entry == nullptr) {
        // Cleared so that no half-filled driver record is left behind to be used or unloaded
        // later.
        driver_ = PIXDRIVER{};
        return unload(ZS_ERR_OPENFAILED);
    }
    name_ = name;
    lastStatus_ = pxw::DrvInitialize(&driver_, name);
    if (lastStatus_ < 0) {
        DeInitialize();
        return ZS_ERR_OPENFAILED;
    }
    // The order fixes the indexes ModeString uses: 0 colour, 1 bilevel, 2 grey. A text the driver
    // cannot give becomes empty and does not fail the opening.
    const int32_t codes[3] = {PIX_TEXT_COLORMODE, PIX_TEXT_BILEVEL, PIX_TEXT_GREYMODE};
    for (int i = 0; i < 3; ++i) {
        if (pxw::DrvGetError(&driver_, codes[i], formats_[i], sizeof formats_[i]) < 0)
            formats_[i][0] = '\0';
        formats_[i][sizeof formats_[i] - 1] = '\0';
    }
    if (pxw::DrvGetError(&driver_, PIX_TEXT_SCANNER, format4_, sizeof format4_) < 0)
        format4_[0] = '\0';
    format4_[sizeof format4_ - 1] = '\0';
    return ZS_OK;
}

// Ends a running scan before the driver is unloaded, and empties the choice lists so that the next
// source does not answer with this one's resolutions, page sizes or modes.
int CPxwDriver::DeInitialize() {
    if (!Loaded()) {
        lastStatus_ = PIX_ERR_NODRIVER;
        return ZS_SEQUENCEERROR;
    }
    if (run_) {
        pxw::DrvRunDone(run_->handle);
        run_.reset();
    }
    lastStatus_ = pxw::DrvUnload(&driver_);
    driver_ = PIXDRIVER{};
    name_.clear();
    pageSizeCount_ = 0;
    modeCount_ = 0;
    modes_ = nullptr;
    modesBuilt_ = false;
    resolutions_.clear();
    if (libraryLoaded_) PxwUnloadLibrary();
    libraryLoaded_ = false;
    return ZS_OK;
}

// Turns the driver's limits into the range callers see. A minimum of -3 means automatic brightness
// is offered. Limits of -3 and 255 give automatic and 1 to 255; -3 and -1 give automatic and three
// steps, 1 to 3; equal limits of 0 or less give 0 to 0. Without choices only the default is filled
// in.
bool CPxwDriver::ReadBrightness(Brightness* out) {
    *out = Brightness{};
    int32_t count = 0;
    if (!GetDefault(PIX_BRIGHTNESS, &out->defaultValue) || !ChoiceCount(PIX_BRIGHTNESS, &count))
        return false;
    if (count == 0) return true;
    int32_t min = 0, max = 0;
    if (!Choice(PIX_BRIGHTNESS, PIX_CHOICE_MIN, &min)) return false;
    out->automatic = min == -3;
    if (!Choice(PIX_BRIGHTNESS, PIX_CHOICE_MAX, &max)) return false;
    if (max > 0) {
        out->minimum = 1;
        out->maximum = max;
    } else if (min == max) {
        out->minimum = 0;
        out->maximum = 0;
    } else {
        out->minimum = 1;
        out->maximum = 3;
        out->threeStep = true;
    }
    return true;
}

// Fills the record field by field, so after an error it may be partly written and must not be
// used.
int CPxwDriver::GetScannerCapInfo(ZS_CAPINFO_S* info) {
    if (!Loaded()) return ZS_SEQUENCEERROR;
    if (info == nullptr) return ZS_BADPARAMETER;
    int32_t samples = 0, bits = 0;
    if (!Choice(PIX_SAMPLESPERPIXEL, PIX_CHOICE_MAX, &samples)) return ZS_ERR_DRIVER;
    info->maxColortype = 0;
    if (samples == 3) {
        info->maxColortype = 3;
    } else if (samples == 1) {
        if (!Choice(PIX_BITSPERSAMPLE, PIX_CHOICE_MAX, &bits)) return ZS_ERR_DRIVER;
        info->maxColortype = bits == 8 ? 2 : bits == 4 ? 1 : 0;
    }
    if (!Choice(PIX_IMAGEWIDTH, PIX_CHOICE_MAX, &info->physicalWidth) ||
        !Choice(PIX_IMAGEHEIGHT, PIX_CHOICE_MAX, &info->physicalHeight)) {
        return ZS_ERR_DRIVER;
    }
    PIXFRACTION min{}, max{};
    if (!ChoiceFraction(PIX_XRESOLUTION, PIX_CHOICE_MIN, &min) ||
        !ChoiceFraction(PIX_XRESOLUTION, PIX_CHOICE_MAX, &max)) {
        return ZS_ERR_DRIVER;
    }
    info->minResolution = min.numerator;
    info->maxResolution = max.numerator;
    int32_t flags = 0;
    if (!ChoiceFlags(PIX_XRESOLUTION, &flags)) return ZS_ERR_DRIVER;
    // Stays -1 when the driver reports no range; the step is asked for only when it does.
    info->resolutionStep = -1;
    if ((flags & PIX_CHOICEFLAG_RANGE) != 0 &&
        !Choice(PIX_XRESOLUTION, PIX_CHOICE_STEP, &info->resolutionStep)) {
        return ZS_ERR_DRIVER;
    }
    Brightness b;
    if (!ReadBrightness(&b)) return ZS_ERR_DRIVER;
    info->defaultBrightness = b.defaultValue;
    info->minBrightness = b.minimum;
    info->maxBrightness = b.maximum;
    info->autoBrightness = b.automatic ? 1 : 0;
    int32_t contrast = 0, cmin = 0, cmax = 0;
    if (!GetDefault(PIX_CONTRAST, &contrast) || !Choice(PIX_CONTRAST, PIX_CHOICE_MIN, &cmin) ||
        !Choice(PIX_CONTRAST, PIX_CHOICE_MAX, &cmax)) {
        return ZS_ERR_DRIVER;
    }
    // A default outside the limits is replaced by their middle: with limits 1 and 255 a default of
    // 0 becomes 128. The sum is taken in 64 bits so that it cannot overflow.
    if (cmin < cmax && (contrast < cmin || contrast > cmax))
        contrast = static_cast<int32_t>((int64_t{cmin} + cmax) / 2);
    info->defaultContrast = contrast;
    info->minContrast = cmin;
    info->maxContrast = cmax;
    int32_t feeder = 0;
    // Choice 0 is read as a set of bits, bit 0 for the feeder and bit 1 for the flatbed;
    // CanTwoPassScan and HasSheetInADF test the same bits.
    if (!Choice(PIX_FEEDER, 0, &feeder)) return ZS_ERR_DRIVER;
    info->hasFeeder = (feeder & 1) != 0 ? 1 : 0;
    info->hasFlatbed = (feeder & 2) != 0 ? 1 : 0;
    return ZS_OK;
}

// A list is judged by its first and last entries as lower and upper bounds, a range by its limits
// and its step. A driver that reports neither accepts any dpi. Failed queries answer 0.
int CPxwDriver::IsValidResolution(int32_t dpi) {
    if (!Loaded()) return 0;
    int32_t flags = 0;
    if (!ChoiceFlags(PIX_XRESOLUTION, &flags)) return 0;
    auto within = [](double v, const PIXFRACTION& lo, const PIXFRACTION& hi) {
        if (lo.denominator <= 0 || hi.denominator <= 0) return false;
        return v >= double(lo.numerator) / lo.denominator &&
               v <= double(hi.numerator) / hi.denominator;
    };
    if ((flags & PIX_CHOICEFLAG_LIST) != 0) {
        ZsLog(kLogFine, "IsValidResolution:: PIXCHOICEFLAG_LIST");
        int32_t count = 0;
        PIXFRACTION first{}, last{};
        if (!ChoiceCount(PIX_XRESOLUTION, &count) || count <= 0 ||
            !ChoiceFraction(PIX_XRESOLUTION, 0, &first) ||
            !ChoiceFraction(PIX_XRESOLUTION, static_cast<uint32_t>(count - 1), &last)) {
            return 0;
        }
        return within(dpi, first, last) ? 1 : 0;
    }
    if ((flags & PIX_CHOICEFLAG_RANGE) != 0) {
        ZsLog(kLogFine, "IsValidResolution::PIXCHOICEFLAG_RANGE");
        PIXFRACTION min{}, max{}, step{};
        if (!ChoiceFraction(PIX_XRESOLUTION, PIX_CHOICE_MIN, &min) ||
            !ChoiceFraction(PIX_XRESOLUTION, PIX_CHOICE_MAX, &max) ||
            !ChoiceFraction(PIX_XRESOLUTION, PIX_CHOICE_STEP, &step)) {
            return 0;
        }
        if (!within(dpi, min, max)) return 0;
        // On the range's grid: a whole number of steps from its minimum.
        if (step.denominator <= 0 || step.numerator <= 0 || min.denominator <= 0) return 1;
        // With a minimum of 50 and a step of 25, 125 is 3 steps and passes, while 130 is 3.2 and
        // is refused. The small tolerance absorbs the rounding of the floating-point divisions.
        const double steps = (dpi - double(min.numerator) / min.denominator) /
                             (double(step.numerator) / step.denominator);
        return std::fabs(steps - std::round(steps)) < 1e-6 ? 1 : 0;
    }
    return 1;
}

// Setting 0 depends only on the automatic flag and setting 2 ignores the value; every other
// setting has its value checked against the range from ReadBrightness. If the driver cannot be
// read, even setting 2 is refused.
int CPxwDriver::IsValidBrightness(int32_t setting, int32_t value) {
    if (!Loaded()) return 0;
    Brightness b;
    int valid = 0;
    if (ReadBrightness(&b)) {
        if (setting == 0)
            valid = b.automatic ? 1 : 0;
        else if (setting == 2)
            valid = 1;
        else
            valid = value >= b.minimum && value <= b.maximum ? 1 : 0;
    }
    ZsLog(kLogFine, "return IsValidBrightness");
    return valid;
}

// Beyond the limits, the value is tried out on the driver. The current contrast must be read
// before the trial and is put back after it; if that fails, the answer is 0 too. Setting 2 needs
// no query.
int CPxwDriver::IsValidContrast(int32_t setting, int32_t value) {
    if (!Loaded()) return 0;
    int valid = 0;
    int32_t min = 0, max = 0, now = 0;
    if (setting == 2) {
        valid = 1;
    } else if (Choice(PIX_CONTRAST, PIX_CHOICE_MIN, &min) &&
               Choice(PIX_CONTRAST, PIX_CHOICE_MAX, &max) && value >= min && value <= max &&
               Get(PIX_CONTRAST, &now) && Set(PIX_CONTRAST, value)) {
        valid = Set(PIX_CONTRAST, now) ? 1 : 0;
    }
    ZsLog(kLogFine, "return IsValidContrast");
    return valid;
}

// Builds the mode table on first use, so the caller need not have counted the colour types. The
// mapping must stay the same as colourTypeOf in pxwchoice.cpp, or the types listed and the types
// accepted would differ.
int CPxwDriver::IsValidColorType(int32_t colortype) {
    if (!Loaded()) return 0;
    int32_t count = 0;
    if (!modesBuilt_ && BuildColourModes(&count) != ZS_OK) return 0;
    for (int32_t i = 0; i < modeCount_; ++i) {
        const ColourMode& m = modes_[i];
        const int32_t type = m.samples == 3 ? 3 : m.bits == 8 ? 2 : m.bits == 4 ? 1 : 0;
        if (type == colortype) return 1;
    }
    return 0;
}

int CPxwDriver::IsValidScanType(int32_t scanType) {
    if (!Loaded()) return 0;
    int32_t count = 0;
    if (ChoiceCount(PIX_SCANTYPE, &count)) {
        for (int32_t i = 0; i < count; ++i) {
            int32_t v = 0;
            if (Choice(PIX_SCANTYPE, static_cast<uint32_t>(i), &v) && v == scanType) return 1;
        }
    }
    ZsLog(kLogFine, "FALSE IsValidScanType");
    return 0;
}

// Needs a flatbed and no paper in the feeder. HasSheetInADF also answers 0 without a feeder, so a
// flatbed-only device qualifies, while a device with both does so only when its feeder reports no
// sheet.
int CPxwDriver::CanTwoPassScan() {
    if (!Loaded()) return 0;
    int32_t feeder = 0;
    if (!Choice(PIX_FEEDER, 0, &feeder)) return 0;
    return (feeder & 2) != 0 && HasSheetInADF() == 0 ? 1 : 0;
}

// The device status is asked only when there is a feeder. A failed query counts as no sheet.
int CPxwDriver::HasSheetInADF() {
    if (!Loaded()) return 0;
    int32_t feeder = 0, status = 0;
    if (!Choice(PIX_FEEDER, 0, &feeder) || (feeder & 1) == 0) return 0;
    if (Send(PIX_MSG_DEVICESTATUS, 1, reinterpret_cast<intptr_t>(&status)) < 0) return 0;
    return (status & PIX_STATUS_PAPER) != 0 ? 1 : 0;
}

// Describes the most recent status, so it must be called before another request replaces it. The
// text is fetched without Send, so lastStatus_ is unchanged and a second call asks about the same
// error. The buffer must hold ZS_ERRORTEXT_MAX bytes.
int CPxwDriver::GetLastError(char* text) {
    if (!Loaded()) return ZS_SEQUENCEERROR;
    if (pxw::DrvGetError(&driver_, lastStatus_, text, ZS_ERRORTEXT_MAX) < 0) text[0] = '\0';
    text[ZS_ERRORTEXT_MAX - 1] = '\0';
    return ZS_OK;
}

// Claims no message, so the caller goes on to translate and dispatch each one itself.
int CPxwDriver::ProcessScannerMessage(const win::MSG*) {
    return 0;
}

// The identification must fit with its terminator.
int CPxwDriver::GetScannerID(char* buffer, uint32_t size, uint32_t* length) {
    if (!Loaded() || buffer == nullptr || size == 0) return 0;
    int32_t n = 0;
    // An identification whose length cannot be read is delivered as an empty one and counts as
    // success.
    if (Send(PIX_MSG_GETTEXTLENGTH, PIX_SCANNERID, reinterpret_cast<intptr_t>(&n)) < 0 || n < 0) {
        if (length != nullptr) *length = 0;
        buffer[0] = '\0';
        return 1;
    }
    if (length != nullptr) *length = static_cast<uint32_t>(n);
    // The length leaves out the terminator: 10 characters need a size of 11. *length is already
    // set at this point, so a caller that gets 0 here can come back with a larger buffer.
    if (static_cast<uint32_t>(n) >= size) return 0;
    // The size travels in the upper 16 bits of the parameter; without the limit a buffer of 65536
    // bytes would be passed as size 0.
    const uint32_t room = size > 0xFFFF ? 0xFFFF : size;
    if (Send(PIX_MSG_GETTEXT, (room << 16) | PIX_SCANNERID, reinterpret_cast<intptr_t>(buffer)) <
        0) {
        buffer[0] = '\0';
    }
    buffer[size - 1] = '\0';
    return 1;
}
