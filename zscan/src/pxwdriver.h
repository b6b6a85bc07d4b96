// The PixTran back end: a scan source over a driver of the PixTran
// interface library. The driver answers messages about parameters
// (pixtran.h); every answer is kept as the last driver status.
#ifndef ZSCAN_SRC_PXWDRIVER_H
#define ZSCAN_SRC_PXWDRIVER_H

#include <pixtran/pixtran.h>
#include <win/types.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "scandrv.h"

// Resolution choices of a range walked from min to max by step: each value
// rounded to whole dpi, kept when 1200 is a multiple of it or it is a
// multiple of 100, and it is at least 16. Empty when the denominators
// differ or the step is not positive (the caller then asks for the list).
std::vector<int32_t> PxwRangeResolutions(const PIXFRACTION& min, const PIXFRACTION& max,
                                         const PIXFRACTION& step);
// A fraction as whole dpi, rounded; 0 for a denominator that is not positive.
int32_t PxwDpi(const PIXFRACTION& value);
// The height maximum the height setter keeps to: the models "3096" cannot
// scan their full length in 8 bits.
int32_t PxwHeightMaximum(int32_t maximum, int32_t bits, const char* model);
// Bytes of a row of width pixels of bits x samples, the bits rounded up to
// a multiple of align.
uint32_t PxwRowBytes(uint32_t width, uint32_t bits, uint32_t samples, uint32_t align);
// A format text with its first "%d" (or "%ld", "%u", "%i") replaced by the number;
// no other text of it is read as a format.
std::string PxwFormat(const char* format, int64_t number);

class CPxwDriver final : public CScanDriver {
  public:
    CPxwDriver() = default;
    ~CPxwDriver() override;

    int Initialize(const char* sourceName) override;
    int DeInitialize() override;
    int GetScannerCapInfo(ZS_CAPINFO_S* info) override;
    int BeginScan(ZS_SETUP_S* setup, ZS_SCANINFO_S* info) override;
    int ScanOneStrip(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes) override;
    int EndScan(ZS_SCANINFO_S* info) override;
    int GetChoiceString(int32_t kind, int32_t index, char* text, uint16_t* value) override;
    int GetChoiceCount(int32_t kind, int32_t* count) override;
    int SetScanRefresh(int32_t kind, int32_t value) override;
    int IsValidResolution(int32_t dpi) override;
    int IsValidBrightness(int32_t setting, int32_t value) override;
    int IsValidContrast(int32_t setting, int32_t value) override;
    int IsValidColorType(int32_t colortype) override;
    int IsValidScanType(int32_t scanType) override;
    int CanTwoPassScan() override;
    int HasSheetInADF() override;
    int GetLastError(char* text) override;
    int ProcessScannerMessage(const win::MSG* message) override;
    int GetScannerID(char* buffer, uint32_t size, uint32_t* length) override;

    // The driver list of ZS_GetEachScannerDriverName (type 0).
    static int GetEachDriver(char* display, char* driver, uint32_t size, ZS_ENUMSTATE* state);
    // ZS_SetDefaultScanner, ZS_GetDefaultScanner and ZS_DrvConfigure of type 0.
    static int SetDefaultDriver(win::HWND window);
    static int GetDefaultDriver(char* text);
    static int Configure(const char* name, win::HWND window);

    int32_t LastStatus() const { return lastStatus_; }

  private:
    struct ColourMode {
        int32_t bits;
        int32_t samples;
    };
    struct Brightness {
        int32_t defaultValue = 0, minimum = 0, maximum = 0;
        bool automatic = false, threeStep = false;
    };

    bool Loaded() const { return driver_.entry != nullptr; }
    // One driver call; its status is kept.
    PIXSTATUS Send(uint32_t message, uint32_t parameter, intptr_t value);
    bool Get(uint32_t param, int32_t* out);
    bool GetFraction(uint32_t param, PIXFRACTION* out);
    bool Set(uint32_t param, int32_t value);
    bool SetFraction(uint32_t param, int32_t numerator, int32_t denominator);
    bool Choice(uint32_t param, uint32_t which, int32_t* out);
    bool ChoiceFraction(uint32_t param, uint32_t which, PIXFRACTION* out);
    bool ChoiceCount(uint32_t param, int32_t* out);
    bool ChoiceFlags(uint32_t param, int32_t* out);
    bool GetDefault(uint32_t param, int32_t* out);
    bool Reset(uint32_t param);
    bool NotSupported() const { return PixStatusCode(lastStatus_) == PIX_ERR_NOTSUPPORTED; }

    bool ReadBrightness(Brightness* out);
    bool SetSamplesAndBits(int32_t colortype);
    int SetParam(ZS_SETUP_S* setup);
    int32_t SetXPosition(int32_t x);
    int32_t SetYPosition(int32_t y);
    int SetImageWidth(int32_t width);
    int SetImageHeight(int32_t height);
    bool IsInverted();
    std::string ModelText();
    int BuildResolutions(int32_t* count);
    int BuildPageSizes(int32_t* count);
    int BuildColourModes(int32_t* count);
    std::string ModeString(const ColourMode& mode) const;

    std::string name_;
    PIXDRIVER driver_{};
    bool libraryLoaded_ = false;
    std::unique_ptr<PIXRUN> run_;
    ZS_PROGRESSFUNC progress_ = nullptr;
    int32_t lastStatus_ = 0;
    char formats_[3][48] = {};
    char format4_[32] = {};
    bool lineInterleaved_ = false;
    uint32_t runBits_ = 0;
    uint32_t runSamples_ = 0;

    std::list<int32_t> resolutions_;
    int32_t pageSizes_[8] = {};
    int32_t pageSizeCount_ = 0;
    ColourMode* modes_ = nullptr;  // from PixMemAlloc, the library's until it is done
    int32_t modeCount_ = 0;
    bool modesBuilt_ = false;
};

#endif
