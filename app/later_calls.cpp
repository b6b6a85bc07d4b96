// Procedures filled in by later parts of the program; they only tell the
// recorder that they ran.
#include "later_calls.h"

#include <forms/error.h>

#include <utility>

namespace qvimage {

namespace {
// Held inside a function so that it is constructed at first use. It can therefore be set or called
// while other files' globals are still being initialised.
LaterCallRecorder& recorder() {
    static LaterCallRecorder r;
    return r;
}
std::map<std::string, std::string>& answers() {
    static std::map<std::string, std::string> a;
    return a;
}
// The recorder hears of the call before the call can fail, so a call made to fail is still
// recorded. Answers are looked up by the part before the bracket: "GoToPage(3)" is found under
// "GoToPage".
void told(const std::string& call) {
    if (recorder()) recorder()(call);
    // "error N" as a call's answer makes it fail with that error.
    auto it = answers().find(call.substr(0, call.find('(')));
    if (it != answers().end() && it->second.starts_with("error "))
        win::forms::RaiseError(std::stol(it->second.substr(6)), "Failed: " + it->first);
}
std::string answer(const std::string& call, const std::string& fallback) {
    auto it = answers().find(call);
    return it == answers().end() ? fallback : it->second;
}
// The type of the fallback chooses between the two overloads, which is why callers spell out
// int16_t{0}. An "error N" answer doesn't reach the conversion, because told has raised by then.
int16_t answer(const std::string& call, int16_t fallback) {
    auto it = answers().find(call);
    return it == answers().end() ? fallback : static_cast<int16_t>(std::stoi(it->second));
}
std::string n(int value) {
    return std::to_string(value);
}
}  // namespace

void SetLaterCallRecorder(LaterCallRecorder r) {
    recorder() = std::move(r);
}

// Replaces the whole map, so answers from an earlier call are not kept.
void SetLaterCallAnswers(std::map<std::string, std::string> a) {
    answers() = std::move(a);
}

int16_t AnnotationToolsVisible = 0;
int16_t ScanRunning = 0;

// clang-format off
int16_t CloseDocument(int16_t& TabIndex, int16_t& UnloadControls, int16_t& AskSave, int16_t& CloseExternal) { told("CloseDocument(" + n(TabIndex) + "," + n(UnloadControls) + "," + n(AskSave) + "," + n(CloseExternal) + ")"); return answer("CloseDocument", int16_t{0}); }
// Recorded with a dot, so an answer for it must be stored under "frmImgScan.StartScan", not under
// the C++ name.
void frmImgScan_StartScan() { told("frmImgScan.StartScan()"); }
void GetScanDefaults() { told("GetScanDefaults()"); }
void GoToPage(int16_t& page) { told("GoToPage(" + n(page) + ")"); }
int16_t HasMapiProfile() { told("HasMapiProfile()"); return answer("HasMapiProfile", int16_t{0}); }
void HideAnnotationTools() { told("HideAnnotationTools()"); }
void mnuClose_Click() { told("mnuClose_Click()"); }
void LoadAnnotationDefaults() { told("LoadAnnotationDefaults()"); }
void mnuScanNewFile_Click() { told("mnuScanNewFile_Click()"); }
void PrintDocument() { told("PrintDocument()"); }
std::string ReadScannerName() { told("ReadScannerName()"); return answer("ReadScannerName", std::string("No Scanner")); }
void RegisterScanButtonApp() { told("RegisterScanButtonApp()"); }
void RotatePageLeft() { told("RotatePageLeft()"); }
void RotatePageRight() { told("RotatePageRight()"); }
void SaveAnnotationDefaults() { told("SaveAnnotationDefaults()"); }
void SendDocument() { told("SendDocument()"); }
void SetFaxDefaults() { told("SetFaxDefaults()"); }
void SetScannerDefaults() { told("SetScannerDefaults()"); }
void ShowAnnotationPalette() { told("ShowAnnotationPalette()"); }
// Path is a reference but is only read here, for the record.
int16_t ShowScanDialog(std::string& Path, int16_t PageMode, int16_t ShowBrowse, int16_t CurrentPage) { told("ShowScanDialog(" + Path + "," + n(PageMode) + "," + n(ShowBrowse) + "," + n(CurrentPage) + ")"); return 0; }
// clang-format on

}  // namespace qvimage
