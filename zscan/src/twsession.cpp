// The TWAIN session: opening and closing the manager and the source,
// enabling and disabling the source, ending and resetting transfers.
#include <win/module.h>
#include <win/window.h>

#include <cstring>

#include "twaindrv.h"
#include "zslog.h"

using namespace twain;

namespace {

// Logs an operation's entry and, on leaving, "return " and the same text.
class OperationLog {
  public:
    // Keeps the pointer, not a copy, so the text must outlive the object; the callers here pass
    // string literals.
    explicit OperationLog(const char* name) : name_(name) { ZsLog(kLogDetail, name); }
    ~OperationLog() { ZsLogNamed(kLogDetail, "return ", name_); }
    // A copy would log the same return twice.
    OperationLog(const OperationLog&) = delete;
    OperationLog& operator=(const OperationLog&) = delete;

  private:
    const char* name_;
};

}  // namespace

// Always false, so a caller can log, fetch the condition code and leave in one statement. ofSource
// is true for operations sent to the source and false for those sent to the manager.
bool CTwainDriver::Failed(const char* text, bool ofSource) {
    ZsLog(kLogError, text);
    ConditionCode(ofSource);
    return false;
}

bool CTwainDriver::TWOpenDSM() {
    OperationLog log("TWOpenDSM()");
    if (managerOpen_) return true;
    // The parent window must belong to this thread, whose message queue BeginScan later reads for
    // the source's events.
    if (win::GetWindowThreadProcessId(parent_, nullptr) != win::GetCurrentThreadId()) {
        ZsLog(kLogError, "TWOpenDSM Bad thread window combination");
        return false;
    }
    // State 2 means that the manager is loaded but not open. If the open below fails, the library
    // stays loaded and the next attempt skips this step.
    if (state_ < 2) {
        if (!ZsLoadSourceManager(&manager_, &entry_)) return false;
        state_ = 2;
    }
    TW_HANDLE parent = parent_.value;
    if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS) {
        ZsLog(kLogError, "DG_CONTROL/DAT_PARENT/DS_OPENDSM, open DSM failed");
        return false;
    }
    managerOpen_ = true;
    state_ = 3;
    ZsLog(kLogDetail, "DG_CONTROL/DAT_PARENT/MDS_OPENDS,OPEN DSM() successfully");
    return true;
}

// The manager has to be closed before its library is freed, because the close call goes through
// entry_. If it refuses, the library and state_ are kept.
bool CTwainDriver::TWCloseDSM() {
    OperationLog log("TWCloseDSM()");
    if (state_ < 2) return false;
    if (managerOpen_) {
        TW_HANDLE parent = parent_.value;
        if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) != TWRC_SUCCESS) {
            return Failed("TWCloseDSM failed", false);
        }
        managerOpen_ = false;
    }
    state_ = 2;
    win::FreeLibrary(manager_);
    manager_ = nullptr;
    entry_ = nullptr;
    // The manager assigns this id when it is opened, so the old one is void for the next session.
    appId_.Id = 0;
    state_ = 1;
    return true;
}

bool CTwainDriver::TWOpenDS() {
    OperationLog log("TWOpenDS");
    if (sourceOpen_) return true;
    if (state_ != 3) {
        ZsLog(kLogError, "TWOpenDS failed!! No DSM");
        return false;
    }
    // The id is cleared because the manager fills it in; the name tells it which source to open.
    sourceId_.Id = 0;
    std::memset(sourceId_.ProductName, 0, kStr32Size);
    std::strcpy(sourceId_.ProductName, sourceName_);  // at most kMaxSourceName characters
    if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceId_) != TWRC_SUCCESS) {
        ConditionCode(false);
        ZsLog(kLogError, "TWOpenDS() failed!!");
        return false;
    }
    sourceOpen_ = true;
    state_ = 4;
    // With no name set, the manager opens its default source. Its name is remembered, so later
    // sessions ask for the same one.
    if (sourceName_[0] == '\0') {
        std::memcpy(sourceName_, sourceId_.ProductName, kMaxSourceName);
        sourceName_[kMaxSourceName] = '\0';
        ZsLogNamed(kLogDetail, "Default source opened:", sourceName_);
    }
    SetColortype(colortype_);
    // Inches are a wish: a refusal is only logged, and SetImageLayout asks for the unit again
    // before it converts.
    TW_UINT16 unit = 0;
    if (!SetUnitType(TWUN_INCHES) || !GetUnitType(&unit) || unit != TWUN_INCHES)
        ZsLog(kLogDetail, "TWOpenDS: possible unit-type problem");
    return true;
}

bool CTwainDriver::TWCloseDS() {
    OperationLog log("TWCloseDS");
    // Disabling brings the session back to state 4, the only state from which the source may be
    // closed. If that fails, the next check returns false.
    if (state_ >= 5) TWDisableDS();
    if (state_ != 4) return false;
    if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceId_) != TWRC_SUCCESS) {
        return Failed("TWCloseDS failed", false);
    }
    sourceOpen_ = false;
    state_ = 3;
    sourceId_.Id = 0;
    std::memset(sourceId_.ProductName, 0, kStr32Size);
    return true;
}

bool CTwainDriver::TWEnableDS(bool showInterface) {
    OperationLog log("TWEnableDS");
    if (sourceEnabled_) return true;
    // A source can be enabled only when it is open and idle, so a failed open also ends here.
    if (state_ != 4) return false;
    TW_USERINTERFACE ui{static_cast<TW_BOOL>(showInterface ? 1 : 0), 0, parent_.value};
    if (Call(&sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
        return Failed("TWEnableDS failed", true);
    }
    sourceEnabled_ = true;
    state_ = 5;
    return true;
}

bool CTwainDriver::TWDisableDS() {
    OperationLog log("CTwainDriver::TWDisableDS");
    if (state_ < 5) return false;
    // The order matters: ending the transfer leads to state 6 if images are pending and to 5 if
    // not, and the reset then discards those images. Disabling is allowed from state 5.
    if (state_ == 7) TW_EndXfer();
    if (state_ == 6) TW_ResetXfers();
    TW_USERINTERFACE ui{255, 0, parent_.value};
    if (Call(&sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) != TWRC_SUCCESS) {
        return Failed("TWDisableDS failed", true);
    }
    sourceEnabled_ = false;
    state_ = 4;
    return true;
}

// Undoes the session from the inside out: source disabled, source closed, manager closed. The
// flags skip steps that are not needed, so a second call after a full close does nothing but log.
void CTwainDriver::CloseDSConnection() {
    OperationLog log("CloseDSConnection");
    if (sourceEnabled_) TWDisableDS();
    if (sourceOpen_) TWCloseDS();
    if (managerOpen_) TWCloseDSM();
}

bool CTwainDriver::TW_EndXfer() {
    // pendingXfers_ is replaced only on success; after a failure DoMemTransfer still decides by
    // the old count.
    TW_PENDINGXFERS pending{pendingXfers_, 0};
    if (Call(&sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS) {
        return Failed("TW_EndXfer failed", true);
    }
    pendingXfers_ = pending.Count;
    // A nonzero count means that another image is ready (state 6). With 0 the source is merely
    // enabled again (state 5).
    state_ = pendingXfers_ != 0 ? 6 : 5;
    return true;
}

// Discards all the waiting images at once, where TW_EndXfer ends just the current one. The state
// is therefore 5 without a look at the count.
bool CTwainDriver::TW_ResetXfers() {
    TW_PENDINGXFERS pending{pendingXfers_, 0};
    if (Call(&sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending) != TWRC_SUCCESS) {
        return Failed("TW_ResetXfers failed", true);
    }
    pendingXfers_ = pending.Count;
    state_ = 5;
    return true;
}
