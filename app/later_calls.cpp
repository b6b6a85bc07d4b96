// Procedures filled in by later parts of the program; they only tell the
// recorder that they ran.
#include "later_calls.h"

#include <utility>

namespace qvimage {

namespace {
LaterCallRecorder& recorder() {
    static LaterCallRecorder r;
    return r;
}
void told(const std::string& call) {
    if (recorder()) recorder()(call);
}
std::string n(int value) {
    return std::to_string(value);
}
}  // namespace

void SetLaterCallRecorder(LaterCallRecorder r) {
    recorder() = std::move(r);
}

int16_t AnnotationToolsVisible = 0;

// clang-format off
int16_t CloseDocument(int16_t& TabIndex, int16_t& UnloadControls, int16_t& AskSave, int16_t& CloseExternal) { told("CloseDocument(" + n(TabIndex) + "," + n(UnloadControls) + "," + n(AskSave) + "," + n(CloseExternal) + ")"); return 0; }
void GoToPage(int16_t& page) { told("GoToPage(" + n(page) + ")"); }
void HideAnnotationTools() { told("HideAnnotationTools()"); }
void mnuScanNewFile_Click() { told("mnuScanNewFile_Click()"); }
void mnuZoomPer_Click(int16_t index) { told("mnuZoomPer_Click(" + n(index) + ")"); }
void RotatePageLeft() { told("RotatePageLeft()"); }
void RotatePageRight() { told("RotatePageRight()"); }
void SendDocument() { told("SendDocument()"); }
void ShowAnnotationPalette() { told("ShowAnnotationPalette()"); }
int16_t ShowScanDialog(std::string& Path, int16_t PageMode, int16_t ShowBrowse, int16_t CurrentPage) { told("ShowScanDialog(" + Path + "," + n(PageMode) + "," + n(ShowBrowse) + "," + n(CurrentPage) + ")"); return 0; }
void ShowZoomStatus() { told("ShowZoomStatus()"); }
void UnloadSplash() { told("UnloadSplash()"); }
void ZoomToImgEditSelection() { told("ZoomToImgEditSelection()"); }
void ZoomToPageSelection() { told("ZoomToPageSelection()"); }
// clang-format on

}  // namespace qvimage
