// Exports that open, close, list and choose scan sources.
#include <zscan/zscan.h>

#include <memory>
#include <new>

#include "pxwdriver.h"
#include "twaindrv.h"
#include "zscall.h"
#include "zsinstance.h"
#include "zslog.h"

// Manages which driver an instance holds. Opening builds a PixTran or TWAIN driver, initializes it
// and hands it to the instance, which then owns it; closing shuts it down and releases it. The
// other exports call static functions of the driver classes, so they need a known instance but no
// open source. An instance holds at most one source, and listing drivers is refused while one is
// open.
extern "C" int ZS_InitializeScanSource(uint32_t instanceId, const char* sourceName,
                                       int32_t driverType, win::HWND window) {
    ZsLog(kLogEntry, "ZS_InitializeScanSource");
    return ZsGuard([&]() -> int {
        ZsInstance* instance = ZsFindInstance(instanceId);
        if (instance == nullptr) return ZS_ERR_UNKNOWNINSTANCE;
        if (instance->source) return ZS_ERR_ALREADYOPEN;
        // Kept in a local until Initialize succeeds. On every earlier return the new driver is
        // destroyed and the instance stays without a source, so the caller can try again.
        std::unique_ptr<CScanDriver> source;
        // Any type other than ZS_DRIVER_PIXTRAN opens as TWAIN; there is no ZS_ERR_DRIVERTYPE
        // here, unlike in the listing and configuring exports.
        if (driverType == ZS_DRIVER_PIXTRAN)
            source.reset(new (std::nothrow) CPxwDriver());
        else
            source.reset(new (std::nothrow) CTwainDriver(window));
        if (!source) return ZS_ERR_NOMEMORY;
        if (sourceName == nullptr) return ZS_ERR_OPENFAILED;
        const int rc = source->Initialize(sourceName);
        if (rc != ZS_OK) return rc;
        source->SetUserValue(instance->userValue);
        // Ownership passes to the instance as the last step, so other exports can only find a
        // source that is initialized and has its user value.
        instance->source = std::move(source);
        return ZS_OK;
    });
}

extern "C" int ZS_DeInitializeScanSource(uint32_t instanceId) {
    ZsLog(kLogEntry, "ZS_DeInitializeScanSource");
    return ZsGuard([&]() -> int {
        ZsInstance* instance = ZsFindInstance(instanceId);
        if (instance == nullptr || !instance->source) return ZS_ERR_NOSOURCE;
        const int rc = instance->source->DeInitialize();
        // The driver is released only after it shut down well. On failure it stays with the
        // instance, so the call can be repeated, and opening another source still answers
        // ZS_ERR_ALREADYOPEN. ZS_EndInstance drops it in any case.
        if (rc == ZS_OK) instance->source.reset();
        return rc;
    });
}

extern "C" int ZS_SetDefaultScanner(uint32_t instanceId, int32_t driverType, win::HWND window) {
    ZsLog(kLogEntry, "ZS_SetDefaultScanner");
    return ZsGuard([&]() -> int {
        // Only the instance's existence matters; the choice is not stored in it, and a source it
        // has open is left alone.
        if (ZsFindInstance(instanceId) == nullptr) return ZS_ERR_UNKNOWNINSTANCE;
        if (driverType == ZS_DRIVER_PIXTRAN) return CPxwDriver::SetDefaultDriver(window);
        return CTwainDriver::SelectDefaultSource(window);
    });
}

extern "C" int ZS_GetDefaultScanner(uint32_t instanceId, int32_t driverType, char* text,
                                    win::HWND window) {
    ZsLog(kLogEntry, "ZS_GetDefaultScanner");
    return ZsGuard([&]() -> int {
        if (ZsFindInstance(instanceId) == nullptr) return ZS_ERR_UNKNOWNINSTANCE;
        if (driverType == ZS_DRIVER_PIXTRAN) return CPxwDriver::GetDefaultDriver(text);
        return CTwainDriver::GetDefaultSource(text, window);
    });
}

extern "C" int ZS_GetEachScannerDriverName(uint32_t instanceId, int32_t driverType,
                                           char* displayName, char* driverName, uint32_t bufferSize,
                                           ZS_ENUMSTATE* state) {
    ZsLog(kLogEntry, "ZS_GetEachScannerDriverName");
    return ZsGuard([&]() -> int {
        ZsInstance* instance = ZsFindInstance(instanceId);
        if (instance == nullptr) return ZS_ERR_UNKNOWNINSTANCE;
        // Comes before the driver type is looked at, so an open source gives this code even for an
        // unknown type.
        if (instance->source) return ZS_ERR_ALREADYOPEN;
        switch (driverType) {
            case ZS_DRIVER_TWAIN:
                return CTwainDriver::GetEachSource(displayName, driverName, bufferSize, state);
            case ZS_DRIVER_PIXTRAN:
                return CPxwDriver::GetEachDriver(displayName, driverName, bufferSize, state);
            default:
                return ZS_ERR_DRIVERTYPE;
        }
    });
}

extern "C" int ZS_DrvConfigure(uint32_t instanceId, int32_t driverType, const char* driverName,
                               win::HWND window) {
    ZsLog(kLogEntry, "ZS_DrvConfigure");
    return ZsGuard([&]() -> int {
        if (ZsFindInstance(instanceId) == nullptr) return ZS_ERR_UNKNOWNINSTANCE;
        switch (driverType) {
            case ZS_DRIVER_TWAIN:
                // For TWAIN nothing is configured here: the call succeeds without looking at the
                // driver name or the window.
                return ZS_OK;
            case ZS_DRIVER_PIXTRAN:
                return CPxwDriver::Configure(driverName, window);
            default:
                return ZS_ERR_DRIVERTYPE;
        }
    });
}
