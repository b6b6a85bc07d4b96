// The scan source that the exports forward to: one abstract class, one
// concrete class per back end. A source is made closed; Initialize opens the
// driver or data source, BeginScan starts an image, ScanOneStrip reads it,
// EndScan ends it, DeInitialize closes everything. Truth-valued operations
// answer 0 whenever they cannot confirm the answer.
#ifndef ZSCAN_SRC_SCANDRV_H
#define ZSCAN_SRC_SCANDRV_H

#include <win/message.h>
#include <zscan/zscan.h>

#include <cstdint>

class CScanDriver {
  public:
    CScanDriver() = default;
    CScanDriver(const CScanDriver&) = delete;
    CScanDriver& operator=(const CScanDriver&) = delete;

    virtual int Initialize(const char* sourceName) = 0;
    virtual int DeInitialize() = 0;
    virtual int GetScannerCapInfo(ZS_CAPINFO_S* info) = 0;
    virtual int BeginScan(ZS_SETUP_S* setup, ZS_SCANINFO_S* info) = 0;
    // Delivers whole rows at info->sourceBytesPerRow apart, at most bytes.
    virtual int ScanOneStrip(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes) = 0;
    virtual int EndScan(ZS_SCANINFO_S* info) = 0;
    virtual int GetChoiceString(int32_t kind, int32_t index, char* text, uint16_t* value) = 0;
    virtual int GetChoiceCount(int32_t kind, int32_t* count) = 0;
    virtual int SetScanRefresh(int32_t kind, int32_t value) = 0;
    virtual int IsValidResolution(int32_t dpi) = 0;
    virtual int IsValidBrightness(int32_t setting, int32_t value) = 0;
    virtual int IsValidContrast(int32_t setting, int32_t value) = 0;
    virtual int IsValidColorType(int32_t colortype) = 0;
    virtual int IsValidScanType(int32_t scanType) = 0;
    virtual int CanTwoPassScan() = 0;
    virtual int HasSheetInADF() = 0;
    virtual int GetLastError(char* text) = 0;
    // Non-zero when the message belonged to the source.
    virtual int ProcessScannerMessage(const win::MSG* message) = 0;
    // 1 when the identification was copied, else 0.
    virtual int GetScannerID(char* buffer, uint32_t size, uint32_t* length) = 0;
    virtual ~CScanDriver() = default;

    // The user value of the instance the source belongs to, for the
    // progress function.
    void SetUserValue(uint32_t value) { userValue_ = value; }
    uint32_t UserValue() const { return userValue_; }

  private:
    uint32_t userValue_ = 0;
};

#endif
