// The PixTran back end's scan: setting the parameters, starting the run,
// reading strips and ending the run.
#include <cstring>
#include <new>
#include <vector>

#include "pxwdriver.h"
#include "pxwload.h"
#include "zslog.h"
#include "zspagesize.h"

namespace {

// Division cuts toward zero: 1234 with step 8 gives 1232. A step of 0 or less leaves the value
// alone and avoids dividing by zero.
int32_t roundDown(int32_t v, int32_t step) {
    return step > 1 ? v / step * step : v;
}

int32_t roundUp(int32_t v, int32_t step) {
    if (step <= 1) return v;
    // The sum is made in 64 bits because v + step can pass INT32_MAX. With step 8, 1234 gives 1241
    // / 8 = 155, then 1240.
    const int64_t r = (int64_t{v} + step - 1) / step * step;
    return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

}  // namespace

std::string CPxwDriver::ModelText() {
    char model[PIX_MODEL_SIZE] = {};
    if (Send(PIX_MSG_MODEL, PIX_MODEL_PARAM, reinterpret_cast<intptr_t>(model)) < 0) return {};
    // The driver fills the buffer, so the last byte is forced to end the text whatever it wrote.
    model[sizeof model - 1] = '\0';
    return model;
}

// The colour type indexes both tables unchecked and must be 0 to 3; SetParam makes sure of that
// first. Type 3 is three samples of 8 bits, type 1 a single sample of 4.
bool CPxwDriver::SetSamplesAndBits(int32_t colortype) {
    static const int32_t kSamples[4] = {1, 1, 1, 3};
    static const int32_t kBits[4] = {1, 4, 8, 8};
    return Set(PIX_SAMPLESPERPIXEL, kSamples[colortype]) &&
           Set(PIX_BITSPERSAMPLE, kBits[colortype]);
}

// Returns the rounded position, not the one asked for, so that SetParam can widen the area by the
// difference.
int32_t CPxwDriver::SetXPosition(int32_t x) {
    ZsLog(kLogFine, "CPxwDriver::SetXPosition");
    int32_t step = 1;
    if (!Choice(PIX_IMAGEWIDTH, PIX_CHOICE_STEP, &step)) step = 1;
    x = roundDown(x, step);
    Set(PIX_XOFFSET, x);
    return x;
}

int32_t CPxwDriver::SetYPosition(int32_t y) {
    ZsLog(kLogFine, "CPxwDriver::SetYPosition()");
    int32_t step = 1;
    if (!Choice(PIX_IMAGEHEIGHT, PIX_CHOICE_STEP, &step)) step = 1;
    y = roundDown(y, step);
    Set(PIX_YOFFSET, y);
    return y;
}

int CPxwDriver::SetImageWidth(int32_t width) {
    ZsLog(kLogFine, "CPxwDriver::SetImageWidth()");
    int32_t step = 1, max = 0;
    if (!Choice(PIX_IMAGEWIDTH, PIX_CHOICE_STEP, &step)) step = 1;
    if (!Choice(PIX_IMAGEWIDTH, PIX_CHOICE_MAX, &max)) return ZS_BADPARAMETER;
    width = roundUp(width, step);
    // The cap comes after the rounding, so the maximum wins even when it is no multiple of the
    // step: 1001 with step 8 and maximum 1000 goes to 1008, then 1000.
    if (width > max) width = max;
    return Set(PIX_IMAGEWIDTH, width) ? ZS_OK : ZS_BADPARAMETER;
}

int CPxwDriver::SetImageHeight(int32_t height) {
    ZsLog(kLogFine, "CPxwDriver::SetImageHeight()");
    int32_t step = 1, max = 0, bits = 0;
    if (!Choice(PIX_IMAGEHEIGHT, PIX_CHOICE_STEP, &step)) step = 1;
    if (!Choice(PIX_IMAGEHEIGHT, PIX_CHOICE_MAX, &max)) return ZS_BADPARAMETER;
    // Reads the bits now set in the driver, so the colour type has to be sent before the height.
    // If they cannot be read, the driver's own maximum stands.
    if (Get(PIX_BITSPERSAMPLE, &bits)) max = PxwHeightMaximum(max, bits, ModelText().c_str());
    height = roundUp(height, step);
    if (height > max) height = max;
    return Set(PIX_IMAGEHEIGHT, height) ? ZS_OK : ZS_BADPARAMETER;
}

// Sends the settings in a fixed order and stops at the first one refused, with those before it
// already in the driver. The area comes last because its limits are asked for under the colour
// type, resolution and feeder mode just set.
int CPxwDriver::SetParam(ZS_SETUP_S* setup) {
    ZsLog(kLogDetail, "CPxwDriver::SetParam");
    if (!IsValidColorType(setup->colortype)) return ZS_BADPARAMETER;
    if (setup->colortype > 3 || setup->colortype < 0) return ZS_ERR_OPENFAILED;
    if (!SetSamplesAndBits(setup->colortype)) return ZS_ERR_DRIVER;

    ZsLog(kLogFine, "SetParam(set dpi)");
    if (!SetFraction(PIX_XRESOLUTION, setup->resolution, 1) ||
        !SetFraction(PIX_YRESOLUTION, setup->resolution, 1)) {
        return ZS_BADPARAMETER;
    }

    ZsLog(kLogFine, "SetParam(set brightness)");
    Brightness b;
    const bool readable = ReadBrightness(&b);
    switch (setup->brightnessSetting) {
        case 0:
            // Automatic brightness is sent only when the driver reported that it has it.
            if (!readable || !b.automatic || !Set(PIX_BRIGHTNESS, -3)) return ZS_BADPARAMETER;
            break;
        case 1: {
            const int32_t v = setup->brightnessValue;
            // A three-step driver takes 1 to 3 whatever its range says; others take their minimum
            // to maximum.
            const bool ok = b.threeStep ? (v >= 1 && v <= 3) : (v >= b.minimum && v <= b.maximum);
            if (!readable || !ok || !Set(PIX_BRIGHTNESS, v)) return ZS_BADPARAMETER;
            break;
        }
        case 3:
            if (!Reset(PIX_BRIGHTNESS)) return ZS_ERR_DRIVER;
            break;
        // Other settings leave the driver's brightness as it is.
        default:
            break;
    }

    ZsLog(kLogFine, "SetParam(set contrast)");
    switch (setup->contrastSetting) {
        case 0:
            if (!Set(PIX_CONTRAST, 0)) return ZS_BADPARAMETER;
            break;
        case 1:
            // Unlike brightness, the value is not checked here; the driver's refusal becomes the
            // bad parameter.
            if (!Set(PIX_CONTRAST, setup->contrastValue)) return ZS_BADPARAMETER;
            break;
        case 3:
            if (!Reset(PIX_CONTRAST)) return ZS_ERR_DRIVER;
            break;
        default:
            break;
    }

    ZsLog(kLogFine, "SetParam(set ADF)");
    if (!Set(PIX_SCANTYPE, setup->feederMode)) return ZS_BADPARAMETER;

    int32_t maxWidth = 0, maxHeight = 0;
    if (!Choice(PIX_IMAGEWIDTH, PIX_CHOICE_MAX, &maxWidth) ||
        !Choice(PIX_IMAGEHEIGHT, PIX_CHOICE_MAX, &maxHeight)) {
        return ZS_BADPARAMETER;
    }

    win::RECT& area = setup->scanArea;
    if (setup->scanAreaIndex != ZS_CUSTOM_AREA) {
        ZsLog(kLogFine, "SetParam(set page size)");
        if (!Set(PIX_XOFFSET, 0) || !Set(PIX_YOFFSET, 0)) return ZS_BADPARAMETER;
        const ZsPageSize& page = ZsPageSizeOf(setup->scanAreaIndex);
        // Millimetres to pixels, 254 tenths to the inch, cut to whole pixels: 210 mm at 300 dpi is
        // 630000 / 254 = 2480. The 64-bit product cannot overflow before the division.
        int64_t width = int64_t{page.widthMm} * setup->resolution * 10 / 254;
        int64_t height = int64_t{page.heightMm} * setup->resolution * 10 / 254;
        if (width > maxWidth) width = maxWidth;
        if (height > maxHeight) height = maxHeight;
        int rc = SetImageWidth(static_cast<int32_t>(width));
        if (rc != ZS_OK) return rc;
        rc = SetImageHeight(static_cast<int32_t>(height));
        if (rc != ZS_OK) return rc;
        int32_t x = 0, y = 0, w = 0, h = 0;
        // The setters may have rounded or capped the size, so the driver is asked what it holds,
        // and the caller's scanArea is overwritten with that.
        if (!Get(PIX_XOFFSET, &x) || !Get(PIX_YOFFSET, &y) || !Get(PIX_IMAGEWIDTH, &w) ||
            !Get(PIX_IMAGEHEIGHT, &h)) {
            return ZS_BADPARAMETER;
        }
        area.left = x;
        area.top = y;
        area.right = x + w;
        area.bottom = y + h;
    } else {
        ZsLog(kLogFine, "SetParam(set scan area)");
        int32_t left = area.left, top = area.top;
        int64_t width = int64_t{area.right} - area.left;
        int64_t height = int64_t{area.bottom} - area.top;
        if (width == 0 && height == 0) left = top = 0;
        const int32_t x = SetXPosition(left);
        // Keeps the right edge in place when the left one moves. With step 8, left 101 becomes 96
        // and a width of 1000 becomes 1005.
        width += left - x;
        if (!Set(PIX_YOFFSET, top)) return ZS_BADPARAMETER;
        // An area whose right or bottom lies before its left or top gives a negative size, which
        // becomes 0.
        auto clamp32 = [](int64_t v) {
            return static_cast<int32_t>(v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : v);
        };
        SetImageWidth(clamp32(width));
        SetImageHeight(clamp32(height));
    }
    progress_ = setup->progressFunc;
    return ZS_OK;
}

// Each NotSupported() judges the status of the Get just before it, so no other driver call may
// come between them. A query that fails for another reason counts as inverted.
bool CPxwDriver::IsInverted() {
    int32_t photometric = 0, flag = 0;
    if (Get(PIX_PHOTOMETRIC, &photometric)) {
        if (photometric == 0) return true;
        // For 2, 3 and 120 the inversion flag decides; other non-zero values, such as 1, mean not
        // inverted.
        if (photometric != 2 && photometric != 3 && photometric != 120) return false;
        if (Get(PIX_INVERSION, &flag)) return flag != 0;
        return !NotSupported();
    }
    if (!NotSupported()) return true;
    if (Get(PIX_INVERSION, &flag)) return flag != 0;
    if (!NotSupported()) return true;
    int32_t samples = 0;
    // With neither parameter supported, single-sample images count as inverted and colour ones do
    // not.
    return Get(PIX_SAMPLESPERPIXEL, &samples) && samples == 1;
}

// Opens the run that ScanOneStrip reads and EndScan closes. One run may be open at a time, and
// info must be kept for the strips, since it holds the row count and sizes.
int CPxwDriver::BeginScan(ZS_SETUP_S* setup, ZS_SCANINFO_S* info) {
    if (!Loaded()) return ZS_SEQUENCEERROR;
    if (setup == nullptr || info == nullptr) return ZS_BADPARAMETER;
    if (run_) return ZS_SEQUENCEERROR;
    const int rc = SetParam(setup);
    if (rc != ZS_OK) return rc;
    ZsLog(kLogFine, "After Set param");

    info->sourceBytesPerRow = 0;
    int32_t height = 0;
    if (!Get(PIX_IMAGEHEIGHT, &height) || height < 0) return ZS_ERR_DRIVER;
    info->totalRows = static_cast<uint32_t>(height);

    ZsLog(kLogDetail, "CPxwDriver::GetDataFormat");
    int32_t format = 0, flags = 0;
    if (Get(PIX_DATAFORMAT, &flags)) {
        // The lowest bits win: flags 3 gives format 1, flags 2 gives format 2, and flags without a
        // known bit fall back to 1.
        format = (flags & 1) != 0 ? 1 : (flags & 2) != 0 ? 2 : (flags & 0x1388) != 0 ? 3 : 1;
    } else {
        // Without a known layout three samples could not be put in order, so colour fails;
        // single-sample types need no order.
        if (setup->colortype >= 3) return ZS_ERR_DRIVER;
        format = 1;
    }
    // Format 3 is reported as 1 because ScanOneStrip turns its 24-bit rows into pixel triples.
    info->planarConfig = format == 3 ? 1 : static_cast<uint32_t>(format);
    info->currentPlane = 0;
    info->planeCount = 1;
    info->rowsScanned = 0;

    std::unique_ptr<PIXRUN> run(new (std::nothrow) PIXRUN{});
    if (!run) return ZS_ERR_NOMEMORY;

    int32_t align = 0, samples = 0, bits = 0, width = 0;
    if (!Choice(PIX_IMAGEWIDTH, PIX_CHOICE_STEP, &align) || !Get(PIX_SAMPLESPERPIXEL, &samples) ||
        !Get(PIX_BITSPERSAMPLE, &bits) || !Get(PIX_IMAGEWIDTH, &width) || samples <= 0 ||
        bits <= 0 || width < 0) {
        return ZS_ERR_DRIVER;
    }
    const uint32_t a = align > 0 ? static_cast<uint32_t>(align) : 1;
    if (format == 2) {
        info->planeCount = static_cast<uint32_t>(samples);
        // A row holds one sample per pixel here. For 1000 pixels of 3 samples of 8 bits with align
        // 8, that is 1000 bytes, against 3000 in the other formats.
        info->sourceBytesPerRow = PxwRowBytes(static_cast<uint32_t>(width), bits, 1, a);
    } else {
        info->sourceBytesPerRow = PxwRowBytes(static_cast<uint32_t>(width), bits, samples, a);
    }
    // Format 2 has equal minimum and maximum, so each strip is exactly one row. Otherwise
    // 3000-byte rows allow up to 10 whole rows a strip.
    info->maxStripBytes = format == 2 ? info->sourceBytesPerRow : 32766;
    info->minStripBytes = info->sourceBytesPerRow;

    lastStatus_ = pxw::DrvRunStart(&driver_, run.get());
    if (lastStatus_ < 0) {
        ZsLog(kLogError, "Error run start");
        return ZS_ERR_TRANSFER;
    }
    ZsLog(kLogFine, "After PixDrvRunStart");
    // The run is kept only once it has started. After a failed start run_ is still empty, so
    // BeginScan can be called again.
    run_ = std::move(run);
    lineInterleaved_ = format == 3;
    runBits_ = static_cast<uint32_t>(bits);
    runSamples_ = static_cast<uint32_t>(samples);

    info->scanFlags = IsInverted() ? 1 : 0;
    ZsLog(kLogDetail, "Successfully prepare scanner setting");
    info->bytesPerRow = info->sourceBytesPerRow;
    return ZS_OK;
}

int CPxwDriver::ScanOneStrip(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes) {
    if (!Loaded() || !run_) return ZS_SEQUENCEERROR;
    if (info == nullptr || buffer == nullptr) return ZS_BADPARAMETER;
    // Also rules out a row size of 0, by which the row check below divides.
    if (bytes < info->sourceBytesPerRow || bytes > info->maxStripBytes ||
        info->sourceBytesPerRow == 0) {
        ZsLog(kLogError, "BAD parameter in ScanONeStrip(..)");
        lastStatus_ = PIX_ERR_BADSTRIP;
        return ZS_BADPARAMETER;
    }
    if (info->rowsScanned >= info->totalRows) {
        ZsLog(kLogError, "rowOfTotalScan > height");
        return ZS_ENDOFDATA;
    }
    if (progress_ != nullptr) {
        // The product is 64-bit as rows times 100 may not fit 32 bits. 1500 of 3507 rows reports
        // 42.
        const uint64_t percent = uint64_t{info->rowsScanned} * 100 / info->totalRows;
        // A callback answering 0 cancels before anything is read. The run stays open, so EndScan
        // is still needed.
        if (progress_(UserValue(), static_cast<int32_t>(percent > 99 ? 99 : percent)) == 0)
            return ZS_ERR_CANCELLED;
    }
    lastStatus_ = pxw::DrvRunStep(run_->handle, buffer, bytes);
    if (lastStatus_ < 0) {
        // The error code sits in the upper half of the status; the cast brings the constant to the
        // same unsigned 16 bits for the comparison.
        if ((static_cast<uint32_t>(lastStatus_) >> 16) ==
            static_cast<uint16_t>(PIX_ERR_ENDOFZONE)) {
            ZsLog(kLogFine, "end zone return ZS_ENDOFDATA");
            return ZS_ENDOFDATA;
        }
        ZsLog(kLogError, "ScanIntoBuffer=>LStatus <0 NOT END ZONE");
        return ZS_ERR_TRANSFER;
    }
    // A status that is not negative is the number of rows read.
    const uint32_t rows = static_cast<uint32_t>(lastStatus_);
    // A driver that claims more rows than the buffer holds has failed.
    if (rows > bytes / info->sourceBytesPerRow) {
        ZsLog(kLogError, "ScanIntoBuffer=>more rows than the buffer holds");
        return ZS_ERR_TRANSFER;
    }
    if (lineInterleaved_ && runSamples_ == 3 && runBits_ * runSamples_ == 24) {
        // Each row comes as a red, a green and a blue run; make pixel triples.
        const uint32_t width = info->sourceBytesPerRow / 3;
        // The rows are rearranged in the caller's buffer, so each is copied first; otherwise
        // writing the triples would overwrite samples not yet read.
        std::vector<uint8_t> row(info->sourceBytesPerRow);
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* line = buffer + size_t{r} * info->sourceBytesPerRow;
            std::memcpy(row.data(), line, row.size());
            // With width 2, R0 R1 G0 G1 B0 B1 becomes R0 G0 B0 R1 G1 B1.
            for (uint32_t x = 0; x < width; ++x) {
                line[3 * x] = row[x];
                line[3 * x + 1] = row[width + x];
                line[3 * x + 2] = row[2 * width + x];
            }
        }
    }
    // Counts only rows delivered; the end test and the percentage of the next call rest on it.
    info->rowsScanned += rows;
    ZsLog(kLogFine, "end of ScanOneStrip");
    return ZS_OK;
}

int CPxwDriver::EndScan(ZS_SCANINFO_S*) {
    if (!Loaded() || !run_) return ZS_SEQUENCEERROR;
    lastStatus_ = pxw::DrvRunDone(run_->handle);
    // Dropped even when the driver reports a failure, so a new BeginScan is possible; the handle
    // is read from it before that.
    run_.reset();
    if (lastStatus_ < 0) return ZS_ERR_DRIVER;
    ZsLog(kLogFine, "endof EndScan");
    return ZS_OK;
}
