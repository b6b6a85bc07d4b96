// The TWAIN back end: a scan source that speaks the TWAIN 1.x protocol to
// the source manager "TWAIN_32.DLL" of the Windows folder, loaded at run
// time. The session moves through the protocol's states: 1 nothing loaded,
// 2 manager loaded, 3 manager open, 4 source open, 5 source enabled,
// 6 transfer ready, 7 transferring. It belongs to the thread that owns the
// parent window given at construction.
#ifndef ZSCAN_SRC_TWAINDRV_H
#define ZSCAN_SRC_TWAINDRV_H

#include <twain/protocol.h>
#include <win/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "scandrv.h"
#include "twcap.h"
#include "zshints.h"

class CTwainDriver : public CScanDriver {
  public:
    // The longest source name: what the identity's product name holds.
    static constexpr size_t kMaxSourceName = twain::kStr32Size - 1;

    explicit CTwainDriver(win::HWND window);
    ~CTwainDriver() override;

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

    // Session operations; each answers whether it succeeded.
    bool TWOpenDSM();
    bool TWCloseDSM();
    bool TWOpenDS();
    bool TWCloseDS();
    bool TWEnableDS(bool showInterface);
    bool TWDisableDS();
    void CloseDSConnection();
    // Ending the transfer under way, and dropping the pending ones.
    bool TW_EndXfer();
    bool TW_ResetXfers();

    // The condition code of the source (else of the manager) after a failed
    // triplet, logged; 0x8000 when it cannot be had.
    uint16_t ConditionCode(bool ofSource);

    int State() const { return state_; }
    const char* SourceName() const { return sourceName_; }
    const twain::TW_IDENTITY& SourceIdentity() const { return sourceId_; }
    const CScanHints& Hints() const { return hints_; }
    // The hints in use, for tests that give their own after Initialize.
    CScanHints& HintsInUse() { return hints_; }

    // The source list behind ZS_GetEachScannerDriverName: the next source's
    // product name into display and, when given, driver (within size bytes,
    // cut and terminated); *state 0 starts the list. It keeps a session of
    // its own with the manager from the first call to the end of the list.
    static int GetEachSource(char* display, char* driver, uint32_t size, ZS_ENUMSTATE* state);
    // The default source: the user's choice (ZS_SetDefaultScanner), and its
    // name into text (ZS_GetDefaultScanner).
    static int SelectDefaultSource(win::HWND window);
    static int GetDefaultSource(char* text, win::HWND window);

    // Generic capability calls (twcap.cpp): MSG_GET, MSG_GETCURRENT or
    // MSG_GETDEFAULT into cap (the caller reads and frees its container), and
    // MSG_SET or MSG_RESET of a container; false on failure, with the
    // source's condition code kept as LastCondition().
    bool GetCapability(twain::TW_UINT16 capNumber, twain::TW_UINT16 conType, twain::TW_UINT16 msg,
                       twain::TW_CAPABILITY* cap);
    bool SetCapability(twain::TW_UINT16 capNumber, twain::TW_UINT16 conType, twain::TW_UINT16 msg,
                       win::HGLOBAL container);
    uint16_t LastCondition() const { return lastCondition_; }
    // The session's view of the source's resolutions (after GetResCaps).
    int32_t ResolutionMin() const { return resMin_; }
    int32_t ResolutionMax() const { return resMax_; }
    int32_t ResolutionStep() const { return resStep_; }
    const std::vector<int32_t>& Resolutions() const { return resList_; }
    const std::vector<int32_t>& Colortypes() const { return colortypes_; }
    bool HasFeeder() const { return hasFeeder_; }
    bool HasFlatbed() const { return hasFlatbed_; }

    // How many BeginScan calls wait in their modal loop now.
    static int WaitingScans();

  private:
    // A triplet from this application; TWRC_FAILURE without a manager.
    twain::TW_UINT16 Call(twain::TW_IDENTITY* dest, twain::TW_UINT32 dg, twain::TW_UINT16 dat,
                          twain::TW_UINT16 msg, void* data);
    void ReadHints();
    // Logs the failure of a triplet and the condition code it left; false.
    bool Failed(const char* text, bool ofSource);

    // Capability calls (twcap.cpp).
    bool OpenForCapabilities(bool set);
    bool SetOneValue(twain::TW_UINT16 cap, twain::TW_UINT16 itemType, twain::TW_UINT32 value);
    bool GetCurrentOneValue(twain::TW_UINT16 cap, twain::TW_UINT32* value);
    // A fixed-point one value of a capability (MSG_GET or MSG_GETCURRENT).
    bool GetFloatOneValue(twain::TW_UINT16 cap, twain::TW_UINT16 msg, double* value);
    void SetColortype(int32_t colortype);
    bool SetUnitType(twain::TW_UINT16 unit);
    bool GetUnitType(twain::TW_UINT16* unit);
    bool GetResCaps();
    int SetResolution(int32_t dpi);
    void UpdateColortypeCaps();
    void ChooseFeederStrategy();
    bool SetFeederEnabled(bool enabled);
    bool GetFeederEnabled(bool* enabled);
    // A length in the source's units as pixels at the current resolution.
    int32_t UnitsToPixels(double value, twain::TW_UINT16 unit) const;
    int PageSizeChoices(std::vector<int32_t>* ids);

    // Scanning (twscan.cpp).
    void SetScanType(int32_t scanType);
    int SetImageLayout(int32_t areaIndex, win::RECT* area, int32_t resolution);
    void SetBrightness(int32_t setting, int32_t value);
    void SetContrast(int32_t setting, int32_t value);
    void SetHighlightShadowGamma(int32_t colortype);
    int DoNativeTransfer();
    int CopyFromNativeDIB(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes);
    int DoMemTransfer(ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bytes);
    bool FillXferBuf();
    void FreeScanBuffers();

    twain::TW_IDENTITY appId_;
    twain::TW_IDENTITY sourceId_{};
    char sourceName_[kMaxSourceName + 1] = {};
    int state_ = 1;
    bool managerOpen_ = false;
    bool sourceOpen_ = false;
    bool sourceEnabled_ = false;
    win::HMODULE manager_;
    twain::DSMENTRYPROC entry_ = nullptr;
    win::HWND parent_;
    uint16_t lastCondition_ = 0;
    int32_t colortype_ = 0;
    uint16_t pendingXfers_ = 0;
    CScanHints hints_;

    // Capabilities and choices.
    std::unique_ptr<CTwainCap> autoBright_, brightness_, contrast_;
    int32_t resMin_ = 0, resMax_ = 0, resStep_ = -1, resCurrent_ = 0;
    std::vector<int32_t> resList_;
    std::vector<int32_t> colortypes_;
    bool hasFeeder_ = false, hasFlatbed_ = false;

    // Acquisition.
    bool feederInUse_ = false;
    ZS_PROGRESSFUNC progress_ = nullptr;
    win::HGLOBAL nativeImage_;
    bool memoryTransfer_ = false;
    std::vector<uint8_t> xferBuf_;
    twain::TW_IMAGEMEMXFER memXfer_{};
    size_t readPos_ = 0, bytesLeft_ = 0;
    uint32_t xferBytesPerRow_ = 0;
    twain::TW_UINT16 lastMemRc_ = 0;
};

// Loads the source manager from the Windows folder by its full path and
// finds its entry point (ordinal 1); false when it is not there.
bool ZsLoadSourceManager(win::HMODULE* module, twain::DSMENTRYPROC* entry);
// The identity the module presents to the manager.
twain::TW_IDENTITY ZsApplicationIdentity();

#endif
