// Scanning through the TWAIN back end: BeginScan turns the set-up into
// capability settings, enables the source and waits for its image in a
// modal loop; ScanOneStrip delivers the image from a native transfer (a
// packed device-independent bitmap) or from buffered memory transfers;
// EndScan closes the connection. Every size the source reports is checked
// against the buffers it is used with.
#include <strings.h>
#include <win/memory.h>
#include <win/message.h>
#include <win/window.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "twaindrv.h"
#include "zslog.h"
#include "zspagesize.h"

using namespace twain;

namespace {

// BeginScan calls waiting in their modal loop (process-wide).
int g_waiting = 0;

// The largest transfer buffer and row the session takes from a source.
constexpr uint32_t kMaxTransferBuffer = 64u << 20;
constexpr uint64_t kMaxRowBytes = 1u << 28;

// False when the source has no hints section, so callers word each test so that false means the
// default. Letter case is ignored, but the whole value must match: Lookup keeps trailing blanks,
// and "ON " is not "ON".
bool hintIs(const CScanHints& hints, const char* key, const char* value) {
    return hints.Present() && strcasecmp(hints.Lookup(key).c_str(), value) == 0;
}

// Copies the bytes instead of casting the pointer, since p need not be aligned. The caller must
// have checked that four bytes are there.
uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// Nonzero while a BeginScan pumps messages; another BeginScan started in that time gives up with
// ZS_ERR_NOIMAGE.
int CTwainDriver::WaitingScans() {
    return g_waiting;
}

// Modes 0 and 3 ask for the feeder, other values for the flatbed. feederInUse_ must be settled
// before SetImageLayout, which chooses between the REGADF and REGFLAT hints by it.
void CTwainDriver::SetScanType(int32_t scanType) {
    const bool enable = scanType == 0 || scanType == 3;
    bool enabled = enable;
    if (!SetFeederEnabled(enable)) {
        ZsLog(kLogError, "failed in set scan type(ADF/FLATBED)");
        // After a refusal the source is asked what is in force, so that feederInUse_ follows the
        // device and not the request. If that query fails too, the feeder counts as off.
        bool now = false;
        enabled = GetFeederEnabled(&now) && now;
    }
    // The hardware outranks the setting: without a feeder the flag is false, and with a feeder but
    // no flatbed it is true, whatever was asked or answered.
    if (!hasFeeder_)
        feederInUse_ = false;
    else if (!hasFlatbed_)
        feederInUse_ = true;
    else
        feederInUse_ = enabled;
}

// Sends the scan frame in the source's current unit. The final result is the TWAIN return code of
// the last attempt; BeginScan ignores it, so a refused frame does not stop the scan.
int CTwainDriver::SetImageLayout(int32_t areaIndex, win::RECT* area, int32_t resolution) {
    // No frame is sent for an automatic page. The origin is still cleared because BeginScan later
    // adds the real image size to it to get right and bottom.
    if (areaIndex == ZS_AUTOMATIC_PAGE) {
        area->left = area->top = 0;
        return ZS_OK;
    }
    TW_UINT16 unit = 0;
    if (!GetUnitType(&unit)) return ZS_ERR_DRIVER;
    const bool inches = unit == TWUN_INCHES || unit == TWUN_POINTS;
    float left = 0, top = 0, width = 0, height = 0;
    // A custom area comes in pixels at the given resolution, which therefore must be positive. For
    // example, 2550 pixels at 300 per inch become 8.5 inches, or 21.59 with the 2.54 factor.
    if (areaIndex == ZS_CUSTOM_AREA) {
        if (resolution <= 0) return ZS_BADPARAMETER;
        const float res = static_cast<float>(resolution);
        const float k = inches ? 1.0f : 2.54f;
        left = static_cast<float>(area->left) * k / res;
        top = static_cast<float>(area->top) * k / res;
        // The difference is taken in 64 bits because right minus left can overflow 32 bits when
        // the two have opposite signs.
        width = static_cast<float>(int64_t{area->right} - area->left) * k / res;
        height = static_cast<float>(int64_t{area->bottom} - area->top) * k / res;
    } else {
        // Named pages have sizes in millimetres and start at the origin. A width of 210 mm becomes
        // about 8.27 inches, 21 centimetres, or about 2480 pixels at a resolution of 300.
        const ZsPageSize& page = ZsPageSizeOf(areaIndex);
        area->left = area->top = 0;
        if (inches) {
            width = static_cast<float>(page.widthMm * 0.03937007874015748);
            height = static_cast<float>(page.heightMm * 0.03937007874015748);
        } else if (unit == TWUN_CENTIMETERS) {
            width = static_cast<float>(page.widthMm / 10);
            height = static_cast<float>(page.heightMm / 10);
        } else {
            width = static_cast<float>(page.widthMm * 0.03937007874015748 * resolution);
            height = static_cast<float>(page.heightMm * 0.03937007874015748 * resolution);
        }
    }
    const bool centre =
        feederInUse_ ? hintIs(hints_, "REGADF", "CENTER") : hintIs(hints_, "REGFLAT", "CENTER");
    // Centring moves the frame sideways by half the unused width: 8.5 inches physical and 8.27
    // wanted shift left by about 0.115. If the source does not tell its width, the frame stays
    // where it was.
    double physical = 0;
    if (centre && GetFloatOneValue(ICAP_PHYSICALWIDTH, MSG_GET, &physical))
        left += static_cast<float>((physical - width) * 0.5);
    TW_UINT16 rc = TWRC_FAILURE;
    // A refused frame gets one more try, smaller by 0.1 inch or by 1 in other units, for example
    // 8.5 by 11 and then 8.4 by 10.9. The left and top edges stay as computed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TW_IMAGELAYOUT layout{};
        layout.Frame = {toFix32(left), toFix32(top), toFix32(left + width), toFix32(top + height)};
        rc = Call(&sourceId_, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
        if (rc == TWRC_SUCCESS) break;
        ConditionCode(true);
        ZsLog(kLogError, " in SetImageLayout()");
        ZsLog(kLogError, "Down-sizing");
        const float less = inches ? 0.1f : 1.0f;
        width -= less;
        height -= less;
    }
    return rc;
}

// Setting 0 turns on automatic brightness, 1 sends the value, and 3 resets the capability to the
// source's default. Other settings leave the source alone without a log entry; a refusal is only
// logged, so the scan goes on.
void CTwainDriver::SetBrightness(int32_t setting, int32_t value) {
    bool done = false;
    if (setting == 0) {
        done = SetOneValue(ICAP_AUTOBRIGHT, TWTY_BOOL, 1);
    } else if (setting == 1) {
        // A null brightness_ counts as a failed setting and is logged, not dereferenced.
        done = brightness_ && brightness_->SetOneValue(static_cast<double>(value), nullptr);
    } else if (setting == 3) {
        done = SetCapability(ICAP_BRIGHTNESS, TWON_DONTCARE16, MSG_RESET, win::HGLOBAL());
    } else {
        return;
    }
    if (!done) ZsLog(kLogError, "failed in SetBrightness()");
}

// Works like SetBrightness but has no automatic mode, so setting 0 changes nothing here.
void CTwainDriver::SetContrast(int32_t setting, int32_t value) {
    bool done = false;
    if (setting == 1) {
        done = contrast_ && contrast_->SetOneValue(static_cast<double>(value), nullptr);
    } else if (setting == 3) {
        done = SetCapability(ICAP_CONTRAST, TWON_DONTCARE16, MSG_RESET, win::HGLOBAL());
    } else {
        return;
    }
    if (!done) ZsLog(kLogError, "failed in SetContrast()");
}

void CTwainDriver::SetHighlightShadowGamma(int32_t colortype) {
    // Colour scans get the full tonal range, from shadow 0 to highlight 255. A source that refuses
    // either limit is noted at detail level only.
    if (colortype == 3) {
        CTwainCap shadow(this, ICAP_SHADOW, "ICAP_SHADOW");
        if (!shadow.SetOneValue(0.0, nullptr))
            ZsLog(kLogDetail, "in SetHighlightShadowGamma(), SHADOW");
        CTwainCap highlight(this, ICAP_HIGHLIGHT, "ICAP_HIGHLIGHT");
        if (!highlight.SetOneValue(255.0, nullptr))
            ZsLog(kLogDetail, "in SetHighlightShadowGamma(), HIGHLIGHT");
    }
    const std::string hint = hints_.Present() ? hints_.Lookup("GAMMA") : std::string();
    double gamma = 0;
    if (hint.empty() || !GetFloatOneValue(ICAP_GAMMA, MSG_GETCURRENT, &gamma)) return;
    ZsLogf(kLogDetail, "Current Gamma=%f", gamma);
    // atof gives 0 for text that is not a number, so such a hint ends here just as a literal 0
    // does.
    if (std::atof(hint.c_str()) == 0.0) {
        ZsLog(kLogDetail, "in SetHighlightShadowGamma(), GAMMA==0?");
        return;
    }
    CTwainCap cap(this, ICAP_GAMMA, "ICAP_GAMMA");
    if (!cap.SetOneValue(gamma, nullptr)) {
        ZsLog(kLogDetail, "in SetHighlightShadowGamma(), GAMMA");
        return;
    }
    double after = 0;
    if (GetFloatOneValue(ICAP_GAMMA, MSG_GETCURRENT, &after))
        ZsLogf(kLogDetail, "Gamma reset to=%f", after);
}

// Negotiates in state 4, enables the source (state 5), waits for the image (state 6) and leaves
// the session in state 7, ready for ScanOneStrip. On success info describes the rows to come, and
// setup's scan area holds the size the source really delivers.
int CTwainDriver::BeginScan(ZS_SETUP_S* setup, ZS_SCANINFO_S* info) {
    if (setup == nullptr || info == nullptr) return ZS_BADPARAMETER;
    // The results of opening are not tested here. If opening fails, TWEnableDS refuses because
    // state_ is not 4, the wait loop is skipped, and the call ends with ZS_ERR_NOIMAGE, given a
    // window of this thread.
    if (!managerOpen_) TWOpenDSM();
    if (managerOpen_ && !sourceOpen_) TWOpenDS();

    // The capabilities are set before TWEnableDS because TWAIN normally takes them only in state
    // 4. The scan type comes before the layout, which reads feederInUse_.
    SetScanType(setup->feederMode);
    SetColortype(setup->colortype);
    if (setup->colortype == 0) {
        CTwainCap reduction(this, ICAP_BITDEPTHREDUCTION, "ICAP_BITDEPTHREDUCTION");
        reduction.SetOneValue(int32_t{TWBR_THRESHOLD}, nullptr);
    }
    SetResolution(setup->resolution);
    SetImageLayout(setup->scanAreaIndex, &setup->scanArea, setup->resolution);
    SetBrightness(setup->brightnessSetting, setup->brightnessValue);
    SetContrast(setup->contrastSetting, setup->contrastValue);
    SetHighlightShadowGamma(setup->colortype);
    if (!SetOneValue(CAP_INDICATORS, TWTY_BOOL, hintIs(hints_, "INDICATORS", "ON") ? 1 : 0))
        ZsLog(kLogError, "in SetIndicator()");
    progress_ = setup->progressFunc;
    // Memory transfer is the default; only the hint value NATIVE chooses the bitmap path.
    memoryTransfer_ = !hintIs(hints_, "XFERMECH", "NATIVE");
    if (!SetOneValue(ICAP_XFERMECH, TWTY_UINT16, memoryTransfer_ ? TWSX_MEMORY : TWSX_NATIVE))
        ZsLog(kLogError, "MsgSetCapability failed:SetXferMech");
    // A missing or non-numeric hint gives 0 and so becomes one image. Negative values pass
    // through; in TWAIN, -1 asks for as many images as the source can supply.
    int32_t count = hints_.Present() ? std::atoi(hints_.Lookup("XFERCOUNT").c_str()) : 0;
    if (count == 0) count = 1;
    CTwainCap xferCount(this, CAP_XFERCOUNT, "CAP_XFERCOUNT");
    xferCount.SetOneValue(count, nullptr);

    // The loop below dispatches messages to other window procedures, which may call BeginScan
    // again. A nested call must stop before it enables the source and starts a second loop.
    if (g_waiting > 0) {
        ZsLog(kLogError, "BeginScan failed re-entry gard");
        return ZS_ERR_NOIMAGE;
    }
    TWEnableDS(hintIs(hints_, "TWAINUI", "SHOW"));
    ++g_waiting;
    // GetMessageA sees only the calling thread's messages, so a parent window of another thread
    // would never get the source's events to this loop. From the increment above on, each exit
    // must lower g_waiting again, or later scans are refused.
    if (win::GetWindowThreadProcessId(parent_, nullptr) != win::GetCurrentThreadId()) {
        ZsLog(kLogError, "BeginScan Bad thread window combination");
        --g_waiting;
        return ZS_ERR_DRIVER;
    }
    // The source ends the wait; so do a quit message (posted again for the
    // caller's own loop) and the end of the parent window.
    bool quit = false;
    // ProcessScannerMessage hands events to the source and may change state_, which ends the loop.
    // Messages it reports as handled must not be dispatched a second time.
    while (state_ == 5 && win::IsWindow(parent_)) {
        win::MSG msg{};
        const win::BOOL got = win::GetMessageA(&msg, win::HWND(), 0, 0);
        if (got == 0) {
            win::PostQuitMessage(static_cast<int>(msg.wParam));
            quit = true;
            break;
        }
        // GetMessageA answers -1 on an error and leaves no usable message, so the loop stops
        // instead of dispatching it.
        if (got == -1) break;
        if (!ProcessScannerMessage(&msg)) {
            win::TranslateMessage(&msg);
            win::DispatchMessageA(&msg);
        }
    }
    --g_waiting;
    // Only state 6 means that an image is ready. Leaving the loop because the source was closed or
    // the window vanished gives no image.
    if (quit || state_ != 6) return ZS_ERR_NOIMAGE;

    TW_IMAGEINFO image{};
    if (Call(&sourceId_, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &image) != TWRC_SUCCESS) {
        ConditionCode(true);
        ZsLog(kLogError, "DG_IMAGE/DAT_IMAGEINFO/MSG_GET failed in BeginScan()");
        return ZS_ERR_DRIVER;
    }
    if (ZsLogEnabled(kLogDetail)) {
        ZsLogf(kLogDetail, "info.PixelType=%d in BeginScan()", image.PixelType);
        ZsLogf(kLogDetail, "info.BitsPerPixel=%d in BeginScan()", image.BitsPerPixel);
        ZsLogf(kLogDetail, "info.ImageWidth=%d in BeginScan()", image.ImageWidth);
        ZsLogf(kLogDetail, "info.ImageLength=%d in BeginScan()", image.ImageLength);
        ZsLogf(kLogDetail, "info.XResolution=%d in BeginScan()",
               static_cast<int>(fix32Item(image.XResolution)));
        ZsLogf(kLogDetail, "info.YResolution=%d in BeginScan()",
               static_cast<int>(fix32Item(image.YResolution)));
    }
    // Only these four depths are accepted. BitsPerPixel covers all the samples of a pixel, so a
    // planar image of three 8-bit planes is also kind 3.
    switch (image.BitsPerPixel) {
        case 24:
            info->dataKind = 3;
            break;
        case 1:
            info->dataKind = 0;
            break;
        case 8:
            info->dataKind = 2;
            break;
        case 4:
            info->dataKind = 1;
            break;
        default:
            return ZS_BADPARAMETER;
    }
    const bool planar = image.Planar != 0;
    // TWAIN lets a source report -1 for a size it does not know yet; such images are refused. The
    // check also keeps the later unsigned casts and the division by SamplesPerPixel valid.
    if (image.ImageWidth <= 0 || image.ImageLength <= 0 || (planar && image.SamplesPerPixel <= 0)) {
        ZsLog(kLogError, "bad image size in BeginScan()");
        return ZS_ERR_DRIVER;
    }
    setup->scanArea.right = static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{setup->scanArea.left} + image.ImageWidth, INT32_MIN, INT32_MAX));
    setup->scanArea.bottom = static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{setup->scanArea.top} + image.ImageLength, INT32_MIN, INT32_MAX));

    // Runs at most twice. The memory path always returns, and a native transfer that answers -1
    // switches to memory for the second pass.
    for (;;) {
        TW_SETUPMEMXFER memory{};
        if (memoryTransfer_) {
            if (Call(&sourceId_, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &memory) != TWRC_SUCCESS) {
                ConditionCode(true);
                return ZS_ERR_DRIVER;
            }
            // The preferred size wins, then the maximum. Zero or more than 64 MiB, such as the
            // all-ones "don't care" value, falls back to the minimum but at least 64 KiB: a
            // minimum of 1000 gives 65536 bytes.
            uint32_t size = memory.Preferred != 0 ? memory.Preferred : memory.MaxBufSize;
            if (size == 0 || size > kMaxTransferBuffer)
                size = std::min(kMaxTransferBuffer, std::max(memory.MinBufSize, 65536u));
            xferBuf_.clear();
            try {
                xferBuf_.resize(size);
            } catch (const std::bad_alloc&) {
                return ZS_ERR_NOMEMORY;
            }
        }
        info->rowsScanned = 0;
        info->totalRows = static_cast<uint32_t>(image.ImageLength);
        info->planarConfig = planar ? 2 : 1;
        info->planeCount = 1;
        info->currentPlane = 0;
        uint64_t bits = static_cast<uint16_t>(image.BitsPerPixel);
        // Planar data comes one plane at a time, so a row holds only one sample per pixel: 24 bits
        // over 3 planes makes 8.
        if (planar) {
            info->planeCount = static_cast<uint32_t>(image.SamplesPerPixel);
            bits /= static_cast<uint64_t>(image.SamplesPerPixel);
        }
        // Rounds a row up to whole 4-byte units, as bitmaps do. 2550 pixels of 1 bit give (2550 +
        // 31) / 8 = 322, masked to 320 bytes.
        const uint64_t row =
            ((bits * static_cast<uint64_t>(image.ImageWidth) + 31) / 8) & ~uint64_t{3};
        // Zero happens when there are more planes than bits, since the division above then leaves
        // no bits. Later code divides by the row size.
        if (row == 0 || row > kMaxRowBytes) {
            ZsLog(kLogError, "bad image size in BeginScan()");
            return ZS_ERR_DRIVER;
        }
        info->sourceBytesPerRow = static_cast<uint32_t>(row);
        TW_UINT32 flavor = 0;
        // With TWPF_CHOCOLATE a zero pixel is black; another flavour calls for inversion. If the
        // source does not answer, nothing is inverted. The hint flips this result instead of
        // forcing it, and the strip functions copy pixels unchanged, leaving the inversion to
        // whoever reads scanFlags.
        bool invert = GetCurrentOneValue(ICAP_PIXELFLAVOR, &flavor) && flavor != TWPF_CHOCOLATE;
        const char* key = colortype_ == 0 ? "INVERTB" : colortype_ == 3 ? "INVERTC" : "INVERTG";
        if (hintIs(hints_, key, "YES")) invert = !invert;
        info->scanFlags = invert ? 1 : 0;
        info->bytesPerRow = info->sourceBytesPerRow;
        uint32_t minStrip = memoryTransfer_ ? memory.MinBufSize : 0;
        uint32_t maxStrip = memoryTransfer_ ? memory.MaxBufSize : 0;
        if (minStrip >= 65536 || maxStrip <= 65536) {
            const uint32_t k = 65536 / info->sourceBytesPerRow;
            minStrip = (info->sourceBytesPerRow - 2) * k;
            maxStrip = (info->sourceBytesPerRow + 2) * k;
        }
        info->minStripBytes = minStrip;
        info->maxStripBytes = maxStrip;
        state_ = 7;
        if (memoryTransfer_) {
            // Starts with an empty buffer and a success code, the two conditions under which
            // DoMemTransfer fetches its first block.
            readPos_ = bytesLeft_ = 0;
            xferBytesPerRow_ = 0;
            lastMemRc_ = TWRC_SUCCESS;
            return ZS_OK;
        }
        const int rc = DoNativeTransfer();
        if (rc != -1) return rc;
        memoryTransfer_ = true;  // the source is low on memory: try memory transfers
        if (!SetOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY))
            ZsLog(kLogError, "MsgSetCapability failed:SetXferMech");
    }
}

// The native transfer: 0 with the bitmap kept, a result code, or -1 when the
// source asks to fall back to memory transfers.
int CTwainDriver::DoNativeTransfer() {
    ZsLog(kLogDetail, "DoNativeTransfer()");
    TW_HANDLE bitmap = 0;
    const TW_UINT16 rc = Call(&sourceId_, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &bitmap);
    ZsLog(kLogFine, "DG_IMAGE/DAT_IMAGENATIVEXFER/MSG_GET returned");
    // On TWRC_XFERDONE the bitmap handle belongs to the application, so it is kept until the next
    // native image or FreeScanBuffers frees it.
    if (rc == TWRC_XFERDONE) {
        if (nativeImage_) win::GlobalFree(nativeImage_);
        nativeImage_ = win::HGLOBAL(bitmap);
        return ZS_OK;
    }
    if (rc == TWRC_CANCEL) {
        ZsLog(kLogError, "DoNativeTransfer():TWRC_CANCEL");
        return ZS_ERR_NOIMAGE;
    }
    // The condition code has to be fetched before the reset, because a source keeps it only until
    // the next operation.
    const uint16_t condition = ConditionCode(true);
    if (!TW_ResetXfers()) state_ = 5;
    if (condition == TWCC_LOWMEMORY) {
        ZsLog(kLogError, "Native failed, low mem, trying TWSX_MEMORY");
        return -1;
    }
    return ZS_ERR_DRIVER;
}

int CTwainDriver::ScanOneStrip(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes) {
    if (state_ != 7) return ZS_SEQUENCEERROR;
    // The kept bitmap, not memoryTransfer_, chooses the path, so a leftover nativeImage_ would
    // hide a memory transfer. EndScan clears it.
    if (nativeImage_) return CopyFromNativeDIB(info, buffer, bytes);
    return DoMemTransfer(info, buffer, bytes);
}

// Delivers whole rows only and continues at rowsScanned, the only position kept between calls. The
// header is read and checked anew each time the bitmap is locked.
int CTwainDriver::CopyFromNativeDIB(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes) {
    ZsLog(kLogDetail, "CopyFromNativeDIB");
    if (info->rowsScanned >= info->totalRows) return ZS_ENDOFDATA;
    const uint32_t sourceRow = info->sourceBytesPerRow;
    if (sourceRow == 0) return ZS_ERR_DRIVER;
    const size_t size = win::GlobalSize(nativeImage_);
    const auto* dib = static_cast<const uint8_t*>(win::GlobalLock(nativeImage_));
    if (dib == nullptr) return ZS_ERR_DRIVER;
    int rc = ZS_OK;
    // The single-pass loop lets each check leave with break and still reach GlobalUnlock.
    do {
        // 40 bytes is the size of BITMAPINFOHEADER; the width, height, bit count and colour count
        // read below all lie within it.
        if (size < 40 || read32(dib) < 40) {
            rc = ZS_ERR_DRIVER;
            break;
        }
        const auto width = static_cast<int32_t>(read32(dib + 4));
        const auto height = static_cast<int32_t>(read32(dib + 8));
        uint16_t bitCount;
        std::memcpy(&bitCount, dib + 14, 2);
        const uint32_t colourCount = read32(dib + 32);
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) {
            ZsLog(kLogError, "Bad biBitCount:CopyFromNativeDIB()");
            rc = ZS_ERR_DRIVER;
            break;
        }
        // A colour count of 0 means a full palette: 256 entries for 8 bits, 2 for 1 bit, none for
        // 24 bits. Each entry takes 4 bytes between header and pixels.
        const uint64_t colours =
            colourCount != 0 ? colourCount : (bitCount <= 8 ? uint64_t{1} << bitCount : 0);
        // A negative height marks a bitmap stored top row first. It is widened before negation
        // because the lowest 32-bit value has no positive counterpart.
        const uint64_t rows = height < 0 ? -int64_t{height} : height;
        if (width <= 0) {
            rc = ZS_ERR_DRIVER;
            break;
        }
        const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32 * 4;
        const uint64_t pixels = uint64_t{read32(dib)} + colours * 4;
        // The bitmap must hold every row it claims.
        if (pixels > size || stride * rows > size - pixels) {
            ZsLog(kLogError, "Bad bitmap size:CopyFromNativeDIB()");
            rc = ZS_ERR_DRIVER;
            break;
        }
        if (info->rowsScanned >= rows) {
            rc = ZS_ENDOFDATA;  // the bitmap holds fewer rows than announced
            break;
        }
        // The smallest of three limits counts: whole rows that fit the buffer, rows still
        // announced, and rows left in the bitmap. A 10000-byte buffer with 320-byte rows takes 31.
        // The earlier exits keep both subtractions from going below zero.
        uint64_t count = std::min<uint64_t>(bytes / sourceRow, info->totalRows - info->rowsScanned);
        count = std::min<uint64_t>(count, rows - info->rowsScanned);
        // The bitmap's own stride may differ from the announced row. Copying the shorter length
        // stays within both; bytes left over in the caller's row are not written.
        const size_t copy = static_cast<size_t>(std::min<uint64_t>(stride, sourceRow));
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t n = info->rowsScanned;
            // Bottom-up bitmaps store the last row first, so with 3300 rows the top row is at
            // index 3299.
            const uint64_t at = height > 0 ? rows - 1 - n : n;
            std::memcpy(buffer + i * sourceRow, dib + pixels + at * stride, copy);
            ++info->rowsScanned;
        }
    } while (false);
    win::GlobalUnlock(nativeImage_);
    return rc;
}

// Replaces the whole transfer buffer, so it may be called only once bytesLeft_ is 0. False means
// that no rows came; lastMemRc_ then tells an empty block from a failure.
bool CTwainDriver::FillXferBuf() {
    ZsLog(kLogDetail, "FillXferBuf");
    // All-ones is TWAIN's "don't care" pattern, which marks the fields the source is expected to
    // fill in.
    std::memset(&memXfer_, 0xFF, sizeof memXfer_);
    memXfer_.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    memXfer_.Memory.Length = static_cast<TW_UINT32>(xferBuf_.size());
    memXfer_.Memory.TheMem = xferBuf_.data();
    lastMemRc_ = Call(&sourceId_, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &memXfer_);
    if (ZsLogEnabled(kLogFine)) {
        ZsLogf(kLogFine, "Compression=%d in FillXferBuf()", memXfer_.Compression);
        ZsLogf(kLogFine, "BytesPerRow=%d in FillXferBuf()", static_cast<int>(memXfer_.BytesPerRow));
        ZsLogf(kLogFine, "Columns=%d in FillXferBuf()", static_cast<int>(memXfer_.Columns));
        ZsLogf(kLogFine, "Rows=%d in FillXferBuf()", static_cast<int>(memXfer_.Rows));
        ZsLogf(kLogFine, "BytesWritten=%d in FillXferBuf()",
               static_cast<int>(memXfer_.BytesWritten));
    }
    readPos_ = bytesLeft_ = 0;
    // TWRC_XFERDONE comes together with the last block, so its data is used just like that of
    // TWRC_SUCCESS.
    if (lastMemRc_ != TWRC_SUCCESS && lastMemRc_ != TWRC_XFERDONE) {
        ZsLog(kLogError, "DG_IMAGE/DAT_IMAGEMEMXFER/MSG_GET failed in FillXferBuf()");
        ConditionCode(true);
        return false;
    }
    const uint32_t written = memXfer_.BytesWritten;
    const uint32_t perRow = memXfer_.BytesPerRow;
    if (written == 0) return false;
    // What the source says it wrote must lie in the buffer, in whole rows.
    if (written > xferBuf_.size() || perRow == 0 || perRow > written) {
        ZsLog(kLogError, "bad memory transfer in FillXferBuf()");
        // Overrides the source's own success code so that DoMemTransfer ends the transfer with
        // ZS_ERR_TRANSFER.
        lastMemRc_ = TWRC_FAILURE;
        return false;
    }
    xferBytesPerRow_ = perRow;
    // Drops a partial row at the end: 1000 bytes at 320 per row leave 960. The copy loop can thus
    // count bytesLeft_ down to exactly 0.
    bytesLeft_ = written - written % perRow;
    return true;
}

int CTwainDriver::DoMemTransfer(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes) {
    ZsLog(kLogDetail, "DoMemTransfer");
    ZsLog(kLogDetail, "Memory Transfer Attempt");
    // Once all the announced rows are delivered, the source is not asked again; EndScan then ends
    // the transfer by way of TWDisableDS.
    if (info->rowsScanned >= info->totalRows) return ZS_ENDOFDATA;
    const uint32_t sourceRow = info->sourceBytesPerRow;
    if (sourceRow == 0 || xferBuf_.empty()) return ZS_ERR_DRIVER;
    // A callback result of 0 cancels. The percentage is computed in 64 bits so that the
    // multiplication by 100 cannot overflow.
    if (progress_ != nullptr &&
        progress_(UserValue(),
                  static_cast<int32_t>(uint64_t{info->rowsScanned} * 100 / info->totalRows)) == 0) {
        TW_EndXfer();
        // With further images pending the connection stays open in state 6; otherwise the source
        // and manager are closed at once.
        if (pendingXfers_ == 0) CloseDSConnection();
        return ZS_ERR_CANCELLED;
    }
    uint8_t* out = buffer;
    uint32_t room = bytes;
    for (;;) {
        while (bytesLeft_ >= xferBytesPerRow_ && bytesLeft_ > 0 && room >= sourceRow &&
               info->rowsScanned < info->totalRows) {
            // Rows are packed at the source's spacing and delivered at the announced one, so the
            // two pointers advance by different steps and only the shorter length is copied.
            std::memcpy(out, xferBuf_.data() + readPos_, std::min(xferBytesPerRow_, sourceRow));
            readPos_ += xferBytesPerRow_;
            bytesLeft_ -= xferBytesPerRow_;
            out += sourceRow;
            room -= sourceRow;
            ++info->rowsScanned;
        }
        // The next block is fetched only when the last one is used up and its code was
        // TWRC_SUCCESS; after TWRC_XFERDONE there is nothing more to ask for.
        if (bytesLeft_ == 0 && room >= sourceRow && info->rowsScanned < info->totalRows &&
            lastMemRc_ == TWRC_SUCCESS && FillXferBuf()) {
            continue;
        }
        break;
    }
    // Rows of the transfer buffer still to come are delivered first.
    if (bytesLeft_ > 0 && info->rowsScanned < info->totalRows) return ZS_OK;
    switch (lastMemRc_) {
        case TWRC_SUCCESS:
            return ZS_OK;
        case TWRC_FAILURE:
            TW_EndXfer();
            if (pendingXfers_ == 0) CloseDSConnection();
            return ZS_ERR_TRANSFER;
        case TWRC_CANCEL:
            TW_EndXfer();
            if (pendingXfers_ == 0) CloseDSConnection();
            return ZS_ERR_CANCELLED;
        // The call that delivers the last rows can itself return ZS_ENDOFDATA, so a caller must
        // look at rowsScanned before it discards the buffer.
        case TWRC_XFERDONE:
            TW_EndXfer();
            if (pendingXfers_ == 0) CloseDSConnection();
            return ZS_ENDOFDATA;
        default:
            TW_EndXfer();
            if (pendingXfers_ != 0) return ZS_ERR_TRANSFER;
            state_ = 7;
            CloseDSConnection();
            return ZS_ERR_TRANSFER;
    }
}

// Clearing the handle prevents a second free and keeps ScanOneStrip off the old bitmap. clear
// alone would keep the vector's memory, hence shrink_to_fit.
void CTwainDriver::FreeScanBuffers() {
    if (nativeImage_) win::GlobalFree(nativeImage_);
    nativeImage_ = win::HGLOBAL();
    xferBuf_.clear();
    xferBuf_.shrink_to_fit();
    readPos_ = bytesLeft_ = 0;
}

int CTwainDriver::EndScan(ZS_SCANINFO_S*) {
    // Closing comes first, since a transfer still open in state 7 is ended there, before its
    // buffers are released. The result is ZS_OK even if closing fails.
    CloseDSConnection();
    FreeScanBuffers();
    return ZS_OK;
}
