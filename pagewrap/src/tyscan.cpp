// Scanning exports: scan sources listed, opened and asked for their
// capabilities and choices, and pages scanned with or without the automatic
// processing of the enhance options.
#include "tyconv.h"

using namespace korvanta;

namespace {

// The main program's buffers for scanner names hold this many bytes.
constexpr int32_t kNameBufferBytes = 128;

bool driverType(int32_t type) {
    return type == 0 || type == 1;
}

bool choiceKind(int32_t kind) {
    return inRange(kind, 0, 2);
}

// The page API's scan settings from the caller's, the enumerated fields
// checked; false (nothing to call) when one holds a value not accepted. A
// null record stays null, for the page API to refuse.
bool scanSettings(const TyScanSettings* given, ZP_SCANSETTINGS_S& room,
                  const ZP_SCANSETTINGS_S*& settings) {
    settings = nullptr;
    if (!given) return true;
    const int32_t feeder = given->feederMode;
    if (!inRange(given->colourType, 0, 3) || !inRange(given->brightnessSetting, 0, 3) ||
        !inRange(given->contrastSetting, 0, 3) || !(feeder == 0 || inRange(feeder, 2, 4)))
        return false;
    room = ZP_SCANSETTINGS_S{};
    room.size = int32_t(sizeof room);
    room.colortype = given->colourType;
    room.resolution = given->resolution;
    room.brightnessSetting = given->brightnessSetting;
    room.brightnessValue = given->brightnessValue;
    room.contrastSetting = given->contrastSetting;
    room.contrastValue = given->contrastValue;
    room.scanAreaIndex = given->scanAreaIndex;
    room.scanArea = given->scanArea;
    room.feederMode = feeder;
    settings = &room;
    return true;
}

}  // namespace

/* driverType 0 PixTran, 1 TWAIN. */
int32_t InitializeScanSource(const char* sourceName, int32_t type, win::HWND window) {
    if (!driverType(type)) return kRefused;
    return forward([&] { return ZP_InitializeScanSource(sourceName, type, window); });
}

int32_t DeInitializeScanSource(void) {
    return forward([] { return ZP_DeInitializeScanSource(); });
}

int32_t GetScannerInfo(TyScannerInfo* info) {
    return throughRecord<ZP_SCANNERINFO_S>(
        info, [](ZP_SCANNERINFO_S* own) { return ZP_GetScannerInfo(own); });
}

/* 1 when the feeder holds a sheet, else 0 (every failure too). */
int32_t IsSheetWaiting(void) {
    enterPageApi();
    return ZP_IsSheetWaiting() != 0 ? 1 : 0;
}

int32_t CreateAutoScanThumbnailPage(int32_t colourType, int32_t width, int32_t height,
                                    int32_t* page) {
    if (!inRange(colourType, 0, 3)) return kRefused;
    return forward([&] { return ZP_CreateAutoScanThumbnailPage(colourType, width, height, page); });
}

int32_t ScanToPage(const TyScanSettings* settings, int32_t previewPage, int32_t* page) {
    ZP_SCANSETTINGS_S room;
    const ZP_SCANSETTINGS_S* own;
    if (!scanSettings(settings, room, own)) return kRefused;
    return forward([&] { return ZP_ScanToPage(own, previewPage, page); });
}

/* twoPass 0 or 1. */
int32_t AutoScanToPage(const TyScanSettings* settings, const TyEnhance* enhance,
                       const TyEnhanceOptions* options, int32_t twoPass, int32_t previewPage,
                       int32_t* page) {
    ZP_SCANSETTINGS_S room;
    const ZP_SCANSETTINGS_S* own;
    if (!scanSettings(settings, room, own) || !(twoPass == 0 || twoPass == 1)) return kRefused;
    ZP_ENHANCE_S enhanceRoom;
    const ZP_ENHANCE_S* steps = enhanceSettings(enhance, options, enhanceRoom);
    return forward([&] { return ZP_AutoScanToPage(own, steps, twoPass, previewPage, page); });
}

/* Each buffer takes 128 bytes. The window is not needed: the source manager
   opens without one. 8 after the last entry. */
int32_t GetEachScannerDriverName(char* name, char* displayName, int32_t type, win::HWND,
                                 uintptr_t* enumeration) {
    if (!driverType(type)) return kRefused;
    return forward([&] {
        return ZP_GetEachScannerDriverName(name, displayName, type, kNameBufferBytes, enumeration);
    });
}

/* kind 0 resolutions, 1 page sizes, 2 colour types. */
int32_t GetScannerChoiceCount(int32_t kind, int32_t* count) {
    if (!choiceKind(kind)) return kRefused;
    return forward([&] { return ZP_GetScannerChoiceCount(kind, count); });
}

/* text takes up to ZS_TEXT_MAX (50) bytes; the choice's 16-bit value goes
   to *value, sign-extended, when the call succeeds. */
int32_t GetScannerChoiceString(int32_t kind, int32_t index, char* text, int32_t* value) {
    if (!choiceKind(kind)) return kRefused;
    int16_t own = 0;
    const int32_t result = forward(
        [&] { return ZP_GetScannerChoiceString(kind, index, text, value ? &own : nullptr); });
    if (result == 0 && value) *value = own;
    return result;
}

/* kind 0 resolution or 2 colour type. */
int32_t SetScanRefresh(int32_t kind, int32_t value) {
    if (kind != 0 && kind != 2) return kRefused;
    return forward([&] { return ZP_SetScanRefresh(kind, value); });
}

/* 1 when the message was the scan source's, else 0 (every failure too). */
int32_t ProcessScannerMessage(const win::MSG* message) {
    enterPageApi();
    return ZP_ProcessScannerMessage(message) != 0 ? 1 : 0;
}
