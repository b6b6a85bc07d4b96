// The PixTran back end's choices: resolutions, page sizes and colour modes,
// and the refresh after a change.
#include <cstring>

#include "pxwdriver.h"
#include "pxwload.h"
#include "zslog.h"
#include "zspagesize.h"

namespace {

// The sample count is tested first because a colour mode also has 8 bits per sample: 8 bits with 3
// samples is type 3, 8 bits with 1 sample is type 2. Whatever is left becomes 0, so keptMode has
// to sift out other depths beforehand.
int32_t colourTypeOf(int32_t bits, int32_t samples) {
    if (samples == 3) return 3;
    return bits == 8 ? 2 : bits == 4 ? 1 : 0;
}

// A 16-bit grey mode is dropped here; colourTypeOf would otherwise report it as type 0, black and
// white.
bool keptMode(int32_t bits, int32_t samples) {
    return (samples == 1 && (bits == 1 || bits == 4 || bits == 8)) || (samples == 3 && bits == 8);
}

// Cuts the text to 49 characters so that the terminator still fits into ZS_TEXT_MAX bytes.
void copyChoiceText(const std::string& text, char* out) {
    if (out == nullptr) return;
    const size_t n = text.size() < ZS_TEXT_MAX - 1 ? text.size() : ZS_TEXT_MAX - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// Refills resolutions_, which GetChoiceString then indexes. A range whose three fractions share a
// denominator goes through PxwRangeResolutions; a list, or a range that fails that test, is read
// entry by entry.
int CPxwDriver::BuildResolutions(int32_t* count) {
    ZsLog(kLogFine, "CPxwDriver::GetResCount()");
    resolutions_.clear();
    int32_t flags = 0;
    if (!ChoiceFlags(PIX_XRESOLUTION, &flags)) return ZS_ERR_DRIVER;
    bool done = false;
    if ((flags & PIX_CHOICEFLAG_RANGE) != 0) {
        ZsLog(kLogFine, "CPxwDriver::GetResCount()-RANGE");
        PIXFRACTION min{}, max{}, step{};
        if (!ChoiceFraction(PIX_XRESOLUTION, PIX_CHOICE_MIN, &min) ||
            !ChoiceFraction(PIX_XRESOLUTION, PIX_CHOICE_MAX, &max) ||
            !ChoiceFraction(PIX_XRESOLUTION, PIX_CHOICE_STEP, &step)) {
            return ZS_ERR_DRIVER;
        }
        if (min.denominator == max.denominator && min.denominator == step.denominator &&
            step.numerator > 0) {
            for (int32_t dpi : PxwRangeResolutions(min, max, step)) resolutions_.push_back(dpi);
            done = true;
        }
    }
    if (!done) {
        ZsLog(kLogFine, "CPxwDriver::GetResCount()- not choice_range");
        int32_t n = 0;
        if (!ChoiceCount(PIX_XRESOLUTION, &n)) return ZS_ERR_DRIVER;
        for (int32_t i = 0; i < n; ++i) {
            PIXFRACTION f{};
            if (!ChoiceFraction(PIX_XRESOLUTION, static_cast<uint32_t>(i), &f))
                return ZS_ERR_DRIVER;
            const int32_t dpi = PxwDpi(f);
            // The lower bound also keeps 0, PxwDpi's answer for a bad fraction, away from the
            // division. 300 stays because it divides 1200; 250 leaves a remainder of 200 and is
            // dropped.
            if (dpi >= 16 && 1200 % dpi == 0) resolutions_.push_back(dpi);
        }
    }
    *count = static_cast<int32_t>(resolutions_.size());
    return ZS_OK;
}

// Collects the ids of the page sizes that fit the largest scan area. The area is worked out from
// pixels and the resolution set at that moment, so the sizes must be counted again after
// SetScanRefresh has changed the dpi.
int CPxwDriver::BuildPageSizes(int32_t* count) {
    ZsLog(kLogFine, "CPxwDriver::GetPageSizeCount()");
    pageSizeCount_ = 0;
    int32_t mm[2] = {};
    const uint32_t dims[2] = {PIX_IMAGEWIDTH, PIX_IMAGEHEIGHT};
    const uint32_t resolutions[2] = {PIX_XRESOLUTION, PIX_YRESOLUTION};
    for (int i = 0; i < 2; ++i) {
        PIXFRACTION res{};
        int32_t max = 0, step = 1;
        if (!GetFraction(resolutions[i], &res) || !Choice(dims[i], PIX_CHOICE_MAX, &max) ||
            !Choice(dims[i], PIX_CHOICE_STEP, &step)) {
            return ZS_ERR_DRIVER;
        }
        if (res.numerator <= 0 || res.denominator <= 0) return ZS_ERR_DRIVER;
        if (step < 1) step = 1;
        // Goes to the last pixel of the maximum's step: 2550 with a step of 8 gives 2544 + 7 =
        // 2551.
        const int64_t pixels = int64_t{max} / step * step + step - 1;
        // 254 / 10 is the 25.4 mm of an inch in whole numbers, and 3 mm are added as tolerance.
        // 2551 pixels at 300 dpi come to 215 mm, then 218, so a sheet 216 mm wide still passes.
        mm[i] = static_cast<int32_t>(pixels * res.denominator * 254 / res.numerator / 10 + 3);
    }
    for (const ZsPageSize& p : kZsPageSizes) {
        if (p.widthMm <= mm[0] && p.heightMm <= mm[1] && pageSizeCount_ < 8)
            pageSizes_[pageSizeCount_++] = p.id;
    }
    *count = pageSizeCount_;
    return ZS_OK;
}

// Reads the driver's samples and bits pairs twice, first to size the table and then to fill it.
// Unlike the other two lists the result is kept until DeInitialize. Building it moves the driver's
// samples setting, so a caller that wants a certain mode must set it afterwards.
int CPxwDriver::BuildColourModes(int32_t* count) {
    ZsLog(kLogFine, "CPxwDriver::GetScanTypeCount");
    if (modesBuilt_) {
        *count = modeCount_;
        return ZS_OK;
    }
    int32_t samplesCount = 0;
    if (!ChoiceCount(PIX_SAMPLESPERPIXEL, &samplesCount) || samplesCount < 0 || samplesCount > 64) {
        return ZS_ERR_DRIVER;
    }
    int64_t pairs = 0;
    for (int32_t i = 0; i < samplesCount; ++i) {
        int32_t samples = 0, bitsCount = 0;
        // The samples value is set before the depths are counted, so that the count is the one
        // that goes with this value.
        if (!Choice(PIX_SAMPLESPERPIXEL, static_cast<uint32_t>(i), &samples) ||
            !Set(PIX_SAMPLESPERPIXEL, samples) || !ChoiceCount(PIX_BITSPERSAMPLE, &bitsCount) ||
            bitsCount < 0 || bitsCount > 64) {
            return ZS_ERR_DRIVER;
        }
        pairs += bitsCount;
    }
    // Both counts are capped at 64, so there are at most 4096 pairs and the size fits 32 bits.
    // Without pairs, room for one entry is still requested.
    auto* modes = static_cast<ColourMode*>(
        pxw::MemAlloc(static_cast<uint32_t>((pairs > 0 ? pairs : 1) * sizeof(ColourMode))));
    if (modes == nullptr) return ZS_ERR_NOMEMORY;
    int32_t kept = 0;
    for (int32_t i = 0; i < samplesCount; ++i) {
        int32_t samples = 0, bitsCount = 0;
        if (!Choice(PIX_SAMPLESPERPIXEL, static_cast<uint32_t>(i), &samples) ||
            !Set(PIX_SAMPLESPERPIXEL, samples) || !ChoiceCount(PIX_BITSPERSAMPLE, &bitsCount)) {
            return ZS_ERR_DRIVER;
        }
        // The second bound keeps the writes inside the block if the driver offers more depths now
        // than in the first pass.
        for (int32_t j = 0; j < bitsCount && kept < pairs; ++j) {
            int32_t bits = 0;
            if (!Choice(PIX_BITSPERSAMPLE, static_cast<uint32_t>(j), &bits)) return ZS_ERR_DRIVER;
            if (keptMode(bits, samples)) modes[kept++] = ColourMode{bits, samples};
        }
    }
    // The members change only when the whole table has been read; after a failure modesBuilt_ is
    // still false and the next call starts over.
    modes_ = modes;
    modeCount_ = kept;
    modesBuilt_ = true;
    *count = kept;
    return ZS_OK;
}

// Uses the texts Initialize fetched from the driver: colour puts the bits per pixel into
// formats_[0] (3 * 8 = 24), grey the number of levels into formats_[2] (16 or 256), and bilevel
// takes formats_[1] as it is.
std::string CPxwDriver::ModeString(const ColourMode& mode) const {
    ZsLog(kLogFine, "CPxwDriver::MakeModeString()");
    if (mode.samples > 1) return PxwFormat(formats_[0], int64_t{mode.samples} * mode.bits);
    if (mode.bits != 1) return PxwFormat(formats_[2], int64_t{1} << mode.bits);
    return formats_[1];
}

int CPxwDriver::GetChoiceCount(int32_t kind, int32_t* count) {
    if (!Loaded()) return ZS_SEQUENCEERROR;
    if (count == nullptr) return ZS_BADPARAMETER;
    switch (kind) {
        case ZS_DPI:
            return BuildResolutions(count);
        case ZS_PAGESIZE:
            return BuildPageSizes(count);
        case ZS_COLORTYPE:
            return BuildColourModes(count);
        default:
            return ZS_BADPARAMETER;
    }
}

// Reads the list that the last GetChoiceCount of the same kind built, so the count must be asked
// first. Either output may be null when the caller wants only the other.
int CPxwDriver::GetChoiceString(int32_t kind, int32_t index, char* text, uint16_t* value) {
    if (!Loaded()) return ZS_SEQUENCEERROR;
    if (index < 0) return ZS_BADPARAMETER;
    switch (kind) {
        case ZS_DPI: {
            if (static_cast<size_t>(index) >= resolutions_.size()) return ZS_BADPARAMETER;
            auto it = resolutions_.begin();
            std::advance(it, index);
            if (value != nullptr) *value = static_cast<uint16_t>(*it);
            if (text != nullptr) pxw::PrintDecimal(text, *it);
            return ZS_OK;
        }
        case ZS_PAGESIZE: {
            if (index >= pageSizeCount_) return ZS_BADPARAMETER;
            const ZsPageSize& p = ZsPageSizeOf(pageSizes_[index]);
            if (value != nullptr) *value = static_cast<uint16_t>(p.id);
            if (text != nullptr) {
                // Loaded into a local buffer first, so a failed lookup leaves the caller's text
                // alone. The copy then writes all ZS_TEXT_MAX bytes, however short the name is.
                char loaded[ZS_TEXT_MAX];
                if (!ZsLoadString(p.stringId, loaded)) {
                    ZsLog(kLogError, "GetPageString: string lookup failed!!");
                    return ZS_ERR_DRIVER;
                }
                std::memcpy(text, loaded, ZS_TEXT_MAX);
            }
            return ZS_OK;
        }
        case ZS_COLORTYPE: {
            ZsLog(kLogFine, "CPxwDriver::GetScanTypeString()");
            if (index >= modeCount_) return ZS_BADPARAMETER;
            const ColourMode& m = modes_[index];
            if (value != nullptr) *value = static_cast<uint16_t>(colourTypeOf(m.bits, m.samples));
            if (text != nullptr) copyChoiceText(ModeString(m), text);
            return ZS_OK;
        }
        default:
            return ZS_BADPARAMETER;
    }
}

int CPxwDriver::SetScanRefresh(int32_t kind, int32_t value) {
    if (!Loaded()) return ZS_SEQUENCEERROR;
    int rc = ZS_OK;
    switch (kind) {
        case ZS_DPI:
            if (!SetFraction(PIX_XRESOLUTION, value, 1) || !SetFraction(PIX_YRESOLUTION, value, 1))
                rc = ZS_ERR_DRIVER;
            break;
        case ZS_COLORTYPE:
            // The check may build the mode table and so move the samples setting; it therefore has
            // to come before SetSamplesAndBits.
            if (value < 0 || value > 3 || !IsValidColorType(value)) return ZS_BADPARAMETER;
            if (!SetSamplesAndBits(value)) rc = ZS_ERR_DRIVER;
            break;
        default:
            return ZS_BADPARAMETER;
    }
    ZsLog(kLogFine, "Endof SetScanRefresh");
    return rc;
}
