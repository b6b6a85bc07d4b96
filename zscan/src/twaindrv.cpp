// The TWAIN back end: the application's identity, loading the source
// manager, Initialize and DeInitialize, the message filter and the
// condition-code report.
#include "twaindrv.h"

#include <strings.h>
#include <unistd.h>
#include <win/folders.h>
#include <win/module.h>
#include <win/window.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zslog.h"

using namespace twain;

namespace {

// The text of a condition code; null for an unknown one.
const char* conditionText(uint16_t code) {
    // The null for an unlisted code lets ConditionCode log the bare number instead of a name.
    switch (code) {
        case TWCC_SUCCESS:
            return "Twain Condition Code TWCC_SUCCESS";
        case TWCC_BUMMER:
            return "Twain Condition Code TWCC_BUMMER";
        case TWCC_LOWMEMORY:
            return "Twain Condition Code TWCC_LOWMEMORY";
        case TWCC_NODS:
            return "Twain Condition Code TWCC_NODS";
        case TWCC_MAXCONNECTIONS:
            return "Twain Condition Code TWCC_MAXCONNECTIONS";
        case TWCC_OPERATIONERROR:
            return "Twain Condition Code TWCC_OPERATIONERROR";
        case TWCC_BADCAP:
            return "Twain Condition Code TWCC_BADCAP";
        case TWCC_BADPROTOCOL:
            return "Twain Condition Code TWCC_BADPROTOCOL";
        case TWCC_BADVALUE:
            return "Twain Condition Code TWCC_BADVALUE";
        case TWCC_SEQERROR:
            return "Twain Condition Code TWCC_SEQERROR";
        default:
            return nullptr;
    }
}

}  // namespace

TW_IDENTITY ZsApplicationIdentity() {
    TW_IDENTITY id{};
    // Id goes out as 0 because the source manager assigns the application's id when it is opened.
    // The session therefore keeps one copy in appId_, and Call presents that same copy with every
    // triplet.
    id.Id = 0;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    std::strcpy(id.Version.Info, "-");
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 5;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(id.Manufacturer, "Korvanta");
    std::strcpy(id.ProductFamily, "Lumorra API");
    std::strcpy(id.ProductName, "Zscan Module");
    return id;
}

// The manager is the file "TWAIN_32.DLL" of the Windows folder, loaded by
// that full path (never by its bare name, which a search could find
// elsewhere).
bool ZsLoadSourceManager(win::HMODULE* module, DSMENTRYPROC* entry) {
    char path[win::MAX_PATH + 16];
    win::UINT n = win::GetWindowsDirectoryA(path, win::MAX_PATH);
    // On success n is the length without the terminator; a value of MAX_PATH or more is the size
    // that would have been needed. With MAX_PATH at 260, 259 characters, a backslash, the 12 of
    // the file name and the terminator make 273 bytes, which the 16 extra bytes of path cover.
    if (n == 0 || n >= win::MAX_PATH) return false;
    if (path[n - 1] != '\\' && path[n - 1] != '/') path[n++] = '\\';
    std::strcpy(path + n, "TWAIN_32.DLL");
    if (access(win::ToNativePath(path).c_str(), F_OK) != 0) return false;
    win::HMODULE loaded = win::LoadLibraryA(path);
    if (!loaded) return false;
    auto found =
        reinterpret_cast<DSMENTRYPROC>(win::GetProcAddress(loaded, win::MAKEINTRESOURCEA(1)));
    // A library without the entry point is released here, so module and entry are written only
    // when both are good.
    if (found == nullptr) {
        win::FreeLibrary(loaded);
        return false;
    }
    *module = loaded;
    *entry = found;
    return true;
}

CTwainDriver::CTwainDriver(win::HWND window) : appId_(ZsApplicationIdentity()), parent_(window) {
    if (!win::IsWindow(window)) ZsLog(kLogError, "CTwainDriver:Bad Window");
    ZsLogNamed(kLogDetail, "Product name:", appId_.ProductName);
}

CTwainDriver::~CTwainDriver() {
    // The source has to be closed before the manager. State 2 means loaded but not yet open, so
    // the test also covers a manager that never got further than loading.
    CloseDSConnection();
    if (state_ >= 2) TWCloseDSM();
    FreeScanBuffers();
}

TW_UINT16 CTwainDriver::Call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                             void* data) {
    // A null dest addresses the manager itself, otherwise the source. The check lets callers send
    // triplets before a manager is loaded and see an ordinary failure.
    if (entry_ == nullptr) return TWRC_FAILURE;
    return entry_(&appId_, dest, dg, dat, msg, data);
}

uint16_t CTwainDriver::ConditionCode(bool ofSource) {
    if (entry_ == nullptr) {
        ZsLog(kLogError, "Twain Condition Code No DSM");
        return 0x8000;
    }
    // Ask directly after the failed triplet, since the code describes the latest failure and
    // another triplet can replace it. The answer 0x8000 stands for "could not be had", whether the
    // manager is absent or the status query itself failed.
    TW_STATUS status{};
    if (Call(ofSource ? &sourceId_ : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status) !=
        TWRC_SUCCESS) {
        ZsLog(kLogError, "Twain Condition Code None");
        return 0x8000;
    }
    const uint16_t code = status.ConditionCode;
    if (const char* text = conditionText(code))
        ZsLog(kLogError, text);
    else
        ZsLogf(kLogError, "Unknown Twain Condition Code:%d", code);
    return code;
}

int CTwainDriver::Initialize(const char* sourceName) {
    if (sourceName == nullptr) return ZS_BADPARAMETER;
    // That source is refused by name; a name that cannot stand in the
    // identity is refused rather than cut.
    if (strcasecmp(sourceName, "Corel Image Source 5") == 0 || sourceName_[0] != '\0' ||
        strnlen(sourceName, kMaxSourceName + 1) > kMaxSourceName) {
        return ZS_ERR_OPENFAILED;
    }
    std::strcpy(sourceName_, sourceName);
    if (!managerOpen_ && !TWOpenDSM()) return ZS_ERR_NOMANAGER;
    if (!sourceOpen_ && !TWOpenDS()) {
        TWCloseDSM();
        return ZS_ERR_OPENFAILED;
    }
    // Building the capability objects sends nothing to the source. The calls after them depend on
    // order: ReadHints needs the identity of the opened source, and ChooseFeederStrategy looks up
    // its "ADF" entry in the hints just read.
    autoBright_ = std::make_unique<CTwainCap>(this, ICAP_AUTOBRIGHT, "ICAP_AUTOBRIGHT");
    brightness_ = std::make_unique<CTwainCap>(this, ICAP_BRIGHTNESS, "ICAP_BRIGHTNESS");
    contrast_ = std::make_unique<CTwainCap>(this, ICAP_CONTRAST, "ICAP_CONTRAST");
    ReadHints();
    ChooseFeederStrategy();
    UpdateColortypeCaps();
    return ZS_OK;
}

// The hints of the source's model: section "<product name> Rev <major>.<minor>"
// of zscan32.dat beside the module.
void CTwainDriver::ReadHints() {
    char section[kStr32Size + 32];
    std::snprintf(section, sizeof section, "%s Rev %d.%d", sourceId_.ProductName,
                  sourceId_.Version.MajorNum, sourceId_.Version.MinorNum);
    char path[win::MAX_PATH + 16] = {};
    win::DWORD n = win::GetModuleFileNameA(win::ThisModule(), path, win::MAX_PATH);
    char* slash = n > 0 && n < win::MAX_PATH ? std::strrchr(path, '/') : nullptr;
    if (slash == nullptr) {
        hints_.Read(section, "zscan32.dat");
        return;
    }
    std::strcpy(slash + 1, "zscan32.dat");
    hints_.Read(section, path);
}

int CTwainDriver::DeInitialize() {
    // The session is taken down in the reverse of the order in which it was built: disable, close
    // the source, close the manager. Emptying the name afterwards allows a new Initialize.
    if (sourceEnabled_) TWDisableDS();
    if (sourceOpen_) TWCloseDS();
    if (state_ >= 2) TWCloseDSM();
    sourceName_[0] = '\0';
    FreeScanBuffers();
    return ZS_OK;
}

int CTwainDriver::GetLastError(char*) {
    return ZS_ERR_NODRIVERS;
}

int CTwainDriver::ProcessScannerMessage(const win::MSG* message) {
    if (!managerOpen_ || !sourceOpen_ || !sourceEnabled_ || message == nullptr) return 0;
    // TW_EVENT carries a pointer to a modifiable message, so the source is handed a copy and the
    // caller's const message stays as it was.
    win::MSG copy = *message;
    TW_EVENT event{&copy, MSG_NULL};
    TW_UINT16 rc = Call(&sourceId_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    // TWMessage is the source's notice to the application and is separate from rc, which tells
    // whether the window message was the source's own. State 6 is transfer ready. On a close
    // request the whole session goes down, yet rc was taken beforehand and still decides the
    // answer.
    if (event.TWMessage == MSG_XFERREADY) {
        state_ = 6;
        ZsLog(kLogDetail, "CTwainDriver::MSG_XFERREADY");
    } else if (event.TWMessage == MSG_CLOSEDSREQ) {
        ZsLog(kLogDetail, "CTwainDriver::MSG_CLOSEDSREQ");
        TWDisableDS();
        TWCloseDS();
        TWCloseDSM();
    }
    return rc == TWRC_DSEVENT ? 1 : 0;
}
