// Exports that ask the open source: choices, capabilities, validity, its
// last error, its messages and its identification.
#include <zscan/zscan.h>

#include <cstring>

#include "zscall.h"
#include "zsinstance.h"
#include "zslog.h"

namespace {

// Runs a truth-valued query of the instance's source; 0 without one.
template <class Query>
int askSource(uint32_t instanceId, Query&& query) noexcept {
    // The lookup runs inside the guard together with the query. An unknown instance, an instance
    // without a source and a source that says no all give 0, so a caller cannot tell them apart
    // from the result.
    return ZsGuardTruth([&] {
        CScanDriver* source = ZsSourceOf(instanceId);
        return source != nullptr ? query(*source) : 0;
    });
}

}  // namespace

extern "C" int ZS_SetScanRefresh(uint32_t instanceId, int32_t kind, int32_t value) {
    static const char* const kLines[] = {"ZS_SetScanRefresh(ZS_DPI)",
                                         "ZS_SetScanRefresh(ZS_PAGESIZE)",
                                         "ZS_SetScanRefresh(ZS_COLORTYPE)"};
    // The kind is used as an index into kLines, so only kinds in this range may be logged. Any
    // other kind skips the log line but still goes on to the source, which decides what to answer.
    if (kind >= ZS_DPI && kind <= ZS_COLORTYPE) ZsLog(kLogEntry, kLines[kind]);
    return ZsGuard([&]() -> int {
        CScanDriver* source = ZsSourceOf(instanceId);
        // ZsSourceOf gives null both for an unknown id and for an instance with nothing open, so
        // both cases end in this one code.
        if (source == nullptr) return ZS_ERR_NOSOURCE;
        return source->SetScanRefresh(kind, value);
    });
}

extern "C" int ZS_GetChoiceCount(uint32_t instanceId, int32_t kind, int32_t* count) {
    ZsLog(kLogEntry, "ZS_GetChoiceCount");
    return ZsGuard([&]() -> int {
        CScanDriver* source = ZsSourceOf(instanceId);
        if (source == nullptr) return ZS_ERR_NOSOURCE;
        // The kind and the count pointer go to the source unchecked by this export; a failure is
        // logged here and its code handed back unchanged.
        const int rc = source->GetChoiceCount(kind, count);
        if (rc != ZS_OK) ZsLog(kLogError, "Error in ZS_GetChoiceCount()");
        return rc;
    });
}

extern "C" int ZS_GetChoiceString(uint32_t instanceId, int32_t kind, int32_t index, char* text,
                                  uint16_t* value) {
    ZsLog(kLogEntry, "ZS_GetChoiceString");
    return ZsGuard([&]() -> int {
        CScanDriver* source = ZsSourceOf(instanceId);
        if (source == nullptr) return ZS_ERR_NOSOURCE;
        // A null text is passed on to the source as it is; the test below only keeps the log from
        // reading through it.
        const int rc = source->GetChoiceString(kind, index, text, value);
        // Only a text the source wrote, and no more of it than it may write.
        if (text != nullptr && rc == ZS_OK && ZsLogEnabled(kLogFine)) {
            char copy[ZS_TEXT_MAX];
            // The scan for the end stops one byte short of the copy's size. A text that fills all
            // ZS_TEXT_MAX bytes without a zero gives n = ZS_TEXT_MAX - 1, which leaves the last
            // byte of the copy for the terminator.
            const size_t n = strnlen(text, sizeof copy - 1);
            std::memcpy(copy, text, n);
            copy[n] = '\0';
            ZsLogNamed(kLogFine, "choise string:", copy);
        }
        return rc;
    });
}

extern "C" int ZS_GetScannerCapInfo(uint32_t instanceId, ZS_CAPINFO_S* info) {
    ZsLog(kLogEntry, "ZS_GetScannerCapInfo");
    return ZsGuard([&]() -> int {
        CScanDriver* source = ZsSourceOf(instanceId);
        if (source == nullptr) return ZS_ERR_NOSOURCE;
        // The caller must set dwSize before the call, and it must match exactly; a larger record
        // is refused too. The source is looked up first, so an instance without one answers
        // ZS_ERR_NOSOURCE even when info is null.
        if (info == nullptr || info->dwSize != sizeof(ZS_CAPINFO_S)) return ZS_BADPARAMETER;
        return source->GetScannerCapInfo(info);
    });
}

extern "C" int ZS_IsValidResolution(uint32_t instanceId, int32_t dpi) {
    ZsLog(kLogEntry, "ZS_IsValidResolution");
    return askSource(instanceId, [&](CScanDriver& s) { return s.IsValidResolution(dpi); });
}

extern "C" int ZS_IsValidBrightness(uint32_t instanceId, int32_t setting, int32_t value) {
    ZsLog(kLogEntry, "ZS_IsValidBrightness");
    return askSource(instanceId,
                     [&](CScanDriver& s) { return s.IsValidBrightness(setting, value); });
}

extern "C" int ZS_IsValidContrast(uint32_t instanceId, int32_t setting, int32_t value) {
    ZsLog(kLogEntry, "ZS_IsValidContrast");
    // There is no automatic contrast.
    return askSource(instanceId, [&](CScanDriver& s) {
        // Setting 0 is answered here with 0 whatever the value, and the source is not asked.
        // ZS_IsValidBrightness has no such case and passes setting 0 on.
        return setting == 0 ? 0 : s.IsValidContrast(setting, value);
    });
}

extern "C" int ZS_IsValidColorType(uint32_t instanceId, int32_t colortype) {
    ZsLog(kLogEntry, "ZS_IsValidColorType");
    return askSource(instanceId, [&](CScanDriver& s) { return s.IsValidColorType(colortype); });
}

extern "C" int ZS_IsValidScanType(uint32_t instanceId, int32_t scanType) {
    ZsLog(kLogEntry, "ZS_IsValidScanType");
    return askSource(instanceId, [&](CScanDriver& s) { return s.IsValidScanType(scanType); });
}

extern "C" int ZS_CanTwoPassScan(uint32_t instanceId) {
    ZsLog(kLogEntry, "ZS_CanTwoPassScan");
    return askSource(instanceId, [](CScanDriver& s) { return s.CanTwoPassScan(); });
}

extern "C" int ZS_HasSheetInADF(uint32_t instanceId) {
    ZsLog(kLogEntry, "ZS_HasSheetInADF");
    return askSource(instanceId, [](CScanDriver& s) { return s.HasSheetInADF(); });
}

extern "C" int ZS_GetLastError(uint32_t instanceId, char* text) {
    ZsLog(kLogEntry, "ZS_GetLastError");
    return ZsGuard([&]() -> int {
        CScanDriver* source = ZsSourceOf(instanceId);
        if (source == nullptr) return ZS_ERR_NOSOURCE;
        // The source can count on a non-null text, because a null one is turned away before the
        // call.
        if (text == nullptr) return ZS_BADPARAMETER;
        return source->GetLastError(text);
    });
}

extern "C" int ZS_ProcessScannerMessage(uint32_t instanceId, const win::MSG* message) {
    // Logged at level 4, not at level 2 like the plain queries above, so a log of export entries
    // does not show these calls. The 0 that askSource gives without a source reads as a message
    // not handled.
    ZsLog(kLogFine, "ZS_ProcessScannerMessage");
    return askSource(instanceId, [&](CScanDriver& s) { return s.ProcessScannerMessage(message); });
}

extern "C" int ZS_GetScannerID(uint32_t instanceId, char* buffer, uint32_t bufferSize,
                               uint32_t* length) {
    // Logged at level 3, so it is absent from a log set to entries only. The result is a truth
    // value and not a ZS_ code: 0 also stands for a missing source.
    ZsLog(kLogDetail, "ZS_GetScannerID");
    return askSource(instanceId,
                     [&](CScanDriver& s) { return s.GetScannerID(buffer, bufferSize, length); });
}
