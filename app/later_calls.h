// Procedures of the document workspace and of scanning that the shell calls
// before their own parts fill them in. Until then each one does nothing but
// tell the recorder that it ran. One declaration a line, in alphabetical
// order.
#ifndef APP_LATER_CALLS_H
#define APP_LATER_CALLS_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "workspace/view.h"
#include "workspace/zoom.h"

namespace qvimage {

// Each call below is told to the recorder as its name and arguments, for
// example "GoToPage(3)" (null: nobody listens).
using LaterCallRecorder = std::function<void(const std::string& call)>;
void SetLaterCallRecorder(LaterCallRecorder recorder);
// What the calls below that answer something answer, by name (tests): a
// number as text for the 16-bit answers. Without one they answer their
// default; the answer "error N" makes a call fail with error N. An empty
// map clears them.
void SetLaterCallAnswers(std::map<std::string, std::string> answers);

// The annotation tools are shown.
extern int16_t AnnotationToolsVisible;
// A scan waits for the user's choice in its own message loop.
extern int16_t ScanRunning;

// clang-format off
int16_t CloseDocument(int16_t& TabIndex, int16_t& UnloadControls, int16_t& AskSave, int16_t& CloseExternal);
void frmImgScan_StartScan();
void GetScanDefaults();
void GoToPage(int16_t& page);
int16_t HasMapiProfile();
void HideAnnotationTools();
void mnuClose_Click();
void LoadAnnotationDefaults();
void mnuScanNewFile_Click();
void PrintDocument();
std::string ReadScannerName();
void RegisterScanButtonApp();
void RotatePageLeft();
void RotatePageRight();
void SaveAnnotationDefaults();
void SendDocument();
void SetFaxDefaults();
void SetScannerDefaults();
void ShowAnnotationPalette();
int16_t ShowScanDialog(std::string& Path, int16_t PageMode, int16_t ShowBrowse, int16_t CurrentPage);
// clang-format on

}  // namespace qvimage

#endif
