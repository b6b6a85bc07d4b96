// Exports of a scan: ZS_BeginScan, ZS_ScanOneStrip (the strip read with its
// re-spacing of rows) and ZS_EndScan.
#include "zsscan.h"

#include <cstring>

#include "zscall.h"
#include "zsinstance.h"
#include "zslog.h"

// These exports take an instance's open source through a scan: begin, strips, end. Each finds the
// source by id inside ZsGuard and checks the caller's records before it passes them on. The order
// of the calls is not checked here but left to the source. Because dwSize is compared with sizeof,
// the record layouts are part of the interface, and this assertion stops the build if one changes
// size.
static_assert(sizeof(ZS_SCANINFO_S) == 48 && sizeof(ZS_CAPINFO_S) == 64);

int ZsReadStrip(CScanDriver& source, ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bufferSize) {
    if (info == nullptr || buffer == nullptr) {
        ZsLog(kLogError, "ZS_ScanOneStrip NULL arg!!");
        return ZS_BADPARAMETER;
    }
    if (info->dwSize != sizeof(ZS_SCANINFO_S)) {
        ZsLog(kLogError, "ZS_ScanOneStrip bad dwSize!!");
        return ZS_BADPARAMETER;
    }
    const uint32_t stride = info->bytesPerRow;
    const uint32_t sourceStride = info->sourceBytesPerRow;
    // The caller's rows may be wider than the source's but not narrower, since a source row would
    // then not fit in its slot.
    if (stride < sourceStride) {
        ZsLog(kLogError, "ZS_ScanOneStrip Bad BPR!!");
        return ZS_BADPARAMETER;
    }
    // With equal strides the rows already lie where the caller wants them, so the source gets the
    // whole buffer.
    if (stride == sourceStride) return source.ScanOneStrip(info, buffer, bufferSize);
    // The stride is above sourceStride here and so at least 1, which makes the division valid.
    // With a buffer of 1000 bytes, stride 104 and sourceStride 100, nine rows fit and the source
    // is offered 900 bytes.
    const uint32_t rows = bufferSize / stride;
    const int rc = source.ScanOneStrip(info, buffer, rows * sourceStride);
    // Goes from the last row down, because each row moves towards the end and would otherwise
    // overwrite rows not yet moved. In the example row 8 goes from 800 to 832 first and row 1 from
    // 100 to 104 last. With 0 or 1 rows the body does not run.
    for (uint32_t row = rows; row-- > 1;) {
        // Old and new place can overlap, as 100-199 and 104-203 do for row 1, so memcpy would not
        // do.
        std::memmove(buffer + size_t{row} * stride, buffer + size_t{row} * sourceStride,
                     sourceStride);
    }
    return rc;
}

extern "C" int ZS_BeginScan(uint32_t instanceId, ZS_SETUP_S* setup, ZS_SCANINFO_S* info) {
    ZsLog(kLogEntry, "ZS_BeginScan");
    return ZsGuard([&]() -> int {
        CScanDriver* source = ZsSourceOf(instanceId);
        if (source == nullptr) return ZS_ERR_NOSOURCE;
        if (setup == nullptr || info == nullptr || setup->dwSize != sizeof(ZS_SETUP_S) ||
            info->dwSize != sizeof(ZS_SCANINFO_S)) {
            return ZS_BADPARAMETER;
        }
        if (ZsLogEnabled(kLogDetail)) {
            ZsLogf(kLogDetail, "pSetUp->colortype=%d in ZS_BeginScan()", setup->colortype);
            ZsLogf(kLogDetail, "pSetUp->resolution=%d in ZS_BeginScan()", setup->resolution);
            ZsLogf(kLogDetail, "pSetUp->brightnessSetting=%d in ZS_BeginScan()",
                   setup->brightnessSetting);
            ZsLogf(kLogDetail, "pSetUp->brightnessValue=%d in ZS_BeginScan()",
                   setup->brightnessValue);
            ZsLogf(kLogDetail, "pSetUp->contrastSetting=%d in ZS_BeginScan()",
                   setup->contrastSetting);
            ZsLogf(kLogDetail, "pSetUp->contrastValue=%d in ZS_BeginScan()", setup->contrastValue);
            ZsLogf(kLogDetail, "pSetUp->scanAreaIndex=%d in ZS_BeginScan()", setup->scanAreaIndex);
        }
        return source->BeginScan(setup, info);
    });
}

extern "C" int ZS_ScanOneStrip(uint32_t instanceId, ZS_SCANINFO_S* info, uint8_t* buffer,
                               uint32_t bufferSize) {
    ZsLog(kLogEntry, "ZS_ScanOneStrip");
    return ZsGuard([&]() -> int {
        CScanDriver* source = ZsSourceOf(instanceId);
        if (source == nullptr) return ZS_ERR_NOSOURCE;
        return ZsReadStrip(*source, info, buffer, bufferSize);
    });
}

extern "C" int ZS_EndScan(uint32_t instanceId, ZS_SCANINFO_S* info) {
    ZsLog(kLogEntry, "ZS_EndScan");
    return ZsGuard([&]() -> int {
        CScanDriver* source = ZsSourceOf(instanceId);
        if (source == nullptr) return ZS_ERR_NOSOURCE;
        if (info == nullptr || info->dwSize != sizeof(ZS_SCANINFO_S)) return ZS_BADPARAMETER;
        return source->EndScan(info);
    });
}
