// The program's start.
#include "startup.h"

#include <forms/error.h>
#include <forms/form.h>
#include <forms/runtime.h>
#include <unistd.h>
#include <win/module.h>

#include <cstdio>

#include "commandline.h"
#include "frmImaging.h"
#include "frmImaging_life.h"
#include "frmLink.h"
#include "frmSplash.h"
#include "helpers.h"
#include "later_calls.h"
#include "workspace/doctable.h"

namespace qvimage {

namespace {

using LangProc = int32_t (*)(char*);
using PathProc = int32_t (*)(const char*);

// The buffer is always 4096 characters long, so the path has to be cut at the terminator that
// getcwd writes. When the path does not fit, or the folder cannot be read, getcwd fails and the
// answer is the empty string.
std::string currentFolder() {
    std::string folder(4096, '\0');
    if (!::getcwd(folder.data(), folder.size())) return {};
    return TrimAtNul(folder);
}

int secondStart(const std::vector<std::string>& arguments, const CommandLineRequests& r) {
    bool unsendable = false;
    const std::vector<std::string> commands =
        ClientExecuteStrings(arguments, r, currentFolder(), &unsendable);
    if (unsendable)
        std::fputs(
            "qvimage: a file name with a double quote cannot be handed to the running "
            "instance; its other requests are sent\n",
            stderr);
    SendToRunningInstance(commands);
    return 0;
}

// Failures leave through RaiseError, which Main catches. The library handle may already be set by
// then, as when LoadLibraryA succeeds but an entry point is missing.
void loadLanguageLibrary() {
    const std::string folder = win::forms::App.Path();
    // Found beside the program as its library of that name.
    LanguageLibrary = win::LoadLibraryA("QV_LANG");
    if (!LanguageLibrary)
        win::forms::RaiseError(win::forms::vbErrFileNotFound, "File not found: QV_LANG");
    auto setPath =
        reinterpret_cast<PathProc>(win::GetProcAddress(LanguageLibrary, "SetLanguagePath"));
    auto load = reinterpret_cast<LangProc>(win::GetProcAddress(LanguageLibrary, "LoadLanguageDLL"));
    if (!setPath || !load) win::forms::RaiseError(453, "Can't find DLL entry point in QV_LANG");
    setPath((folder + "/QV_").c_str());
    // The loader gets 256 bytes to write into; what it leaves there is dropped on return.
    std::string buffer(256, '\0');
    load(buffer.data());
}

// Works after a failed load too: a handle that was never set is skipped, and clearing it makes a
// second call do nothing.
void freeLanguageLibrary() {
    if (!LanguageLibrary) return;
    win::FreeLibrary(LanguageLibrary);
    LanguageLibrary = {};
}

}  // namespace

int Main(const std::vector<std::string>& arguments) {
    const CommandLineRequests r = ReadCommandLine(arguments);
    // Tested before the language library and the windows are loaded, so a second start has nothing
    // to release when it returns.
    if (win::forms::App.PrevInstance()) return secondStart(arguments, r);
    try {
        loadLanguageLibrary();
    } catch (const win::forms::Error& e) {
        // Without the language library there is no title text to take.
        freeLanguageLibrary();
        win::forms::MsgBox("(" + std::to_string(e.Number) + ") - " + e.Description,
                           win::forms::vbCritical, "Initialize");
        return 1;
    }
    try {
        CurrentDocument = 0;
        ClosingDocuments = 0;
        OdmaHandle = 0;
        AnnotationToolsVisible = 0;
        frmSplash.Show();
        win::forms::Load(frmImaging);
        // A missing settings key has unloaded every window.
        if (!frmImaging.IsLoaded()) {
            freeLanguageLibrary();
            return 1;
        }
        // The requests are stored between Load and Show, so they are in place when the main window
        // appears.
        frmImaging.DocID = r.DocID;
        frmImaging.AutoClose = r.AutoClose;
        frmImaging.ShowScanNew = r.ShowScanNew;
        frmImaging.ShowPrint = r.ShowPrint;
        frmImaging.ShowSend = r.ShowSend;
        frmImaging.Show();
    } catch (const win::forms::Error& e) {
        // The windows are unloaded while the language library is still there; only then is it
        // freed.
        UnloadAllForms();
        freeLanguageLibrary();
        ShowErrorBox(static_cast<int16_t>(e.Number), e.Description, 917);
        return 1;
    }
    // The language library stays loaded on this path, because the main window goes on running
    // after the return.
    return -1;
}

}  // namespace qvimage
