// The main window's load, first activation and unload, and Exit.
#include "frmImaging_life.h"

#include <forms/error.h>
#include <forms/form.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <pagewrap/korvanta.h>
#include <win/drop.h>
#include <win/metrics.h>
#include <win/module.h>
#include <win/odma.h>
#include <win/registry.h>

#include <cctype>
#include <cmath>
#include <string>

#include "ctlcalls.h"
#include "fileassoc.h"
#include "forward_calls.h"
#include "frmAbout.h"
#include "frmImaging.h"
#include "frmImaging_context.h"
#include "frmImaging_dde.h"
#include "frmImaging_layout.h"
#include "frmImaging_menus.h"
#include "frmImaging_messages.h"
#include "frmImaging_status.h"
#include "frmImaging_tabs.h"
#include "frmImaging_texts.h"
#include "frmImaging_toolbar.h"
#include "frmMKP.h"
#include "frmSplash.h"
#include "helpers.h"
#include "langtext.h"
#include "later_calls.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/odmareg.h"
#include "workspace/opendoc.h"

namespace qvimage {

// Carries the main window from load to unload. frmImaging_Load connects the handlers, reads the
// settings and then runs the steps that need them. frmImaging_Activate does its long first pass
// once, guarded by FirstActivationDone, and there opens, scans, prints or sends what the start
// asked for. frmImaging_Unload first closes the current document, which can still cancel, and only
// then ends the instance and unloads the other forms. Load stops at a failure other than a missing
// file, while activation and unload pass over failed steps. LanguageLibrary is freed last.
win::HMODULE LanguageLibrary{};

namespace {

FrmImaging& W() {
    return frmImaging;
}

constexpr win::DISPID kImgEditSelectionAllowed = 33;
constexpr int kStatusBarPixels = 22;

template <class F>
void skipping(F&& step) {
    try {
        step();
    } catch (const win::forms::Error&) {
    }
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void showPublishWhenDossanePrinter() {
    // Hidden first, so the item shows only when a printer's DeviceName matches exactly.
    W().Menu("mnuPublishDossane").SetVisible(false);
    for (const win::forms::Printer& p : win::forms::Printers.List()) {
        if (p.DeviceName == "Dossane Driver") {
            W().Menu("mnuPublishDossane").SetVisible(true);
            break;
        }
    }
}

// Slot 0 stands for no document: read-only, page 0 of 0. It is marked in use, so a search over
// documents has to start at 1. The settings must be loaded before, for FitTo.
void setEmptySlot() {
    DocumentRecord& d = DocumentTable[0];
    d.InUse = -1;
    d.Directory.clear();
    d.FileName.clear();
    d.FileType = "TIF";
    d.ReadOnly = -1;
    d.OdmaDocId.clear();
    d.CurrentPage = 0;
    d.PageCount = 0;
    d.DisplayMode = 1;
    d.FitMode = Settings.FitTo;
}

// The system gives pixels, the controls take twips: 17 pixels at 15 twips become 255.
void sizeScrollBars() {
    const float tppX = win::forms::Screen.TwipsPerPixelX();
    const float tppY = win::forms::Screen.TwipsPerPixelY();
    (*W().picHScroll)(0).SetHeight(float(win::GetSystemMetrics(win::SM_CYHSCROLL)) * tppY);
    (*W().picVScroll)(0).SetWidth(float(win::GetSystemMetrics(win::SM_CXVSCROLL)) * tppX);
}

void readScanner() {
    // A name equal to string 2124 counts as no scanner; upper folds both sides, so case does not
    // matter.
    Settings.ScannerPresent = upper(ReadScannerName()) != upper(LoadLangString(2124)) ? -1 : 0;
    if (Settings.ScannerPresent) RegisterScanButtonApp();
    W().Menu("mnuScan").SetVisible(Settings.ScannerPresent != 0);
}

// The steps after LoadSettings; a step failing with file-not-found is
// skipped, any other failure ends the load with the error box.
bool runLoadStep(void (*step)()) {
    try {
        step();
        return true;
    } catch (const win::forms::Error& e) {
        // True lets the load go on with the next step, although this one broke off at the missing
        // file.
        if (e.Number == win::forms::vbErrFileNotFound) return true;
        // The splash goes first, so that it does not cover the error box.
        skipping([] { UnloadSplash(); });
        ShowErrorBox(static_cast<int16_t>(e.Number), e.Description, 919);
        return false;
    }
}

void connectHandlers() {
    ConnectMenuHandlers();
    ConnectLayoutHandlers();
    ConnectTabHandlers();
    ConnectToolbarHandlers();
    ConnectStatusHandlers();
    ConnectContextHandlers();
    ConnectMessageHandlers();
    W().Menu("mnuExit").Click = [](int) { mnuExit_Click(); };
    W().Menu("mnuAbout").Click = [](int) { mnuAbout_Click(); };
}

void unloadFormsExcept(const win::forms::Form* kept) {
    // Works on its own list, as unloading changes Forms, and from the end backwards; a form that
    // fails does not stop the others.
    std::vector<win::forms::Form*> forms = win::forms::Forms.List();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (*it != kept) skipping([&] { win::forms::Unload(**it); });
}

std::string twipsText(float v) {
    return std::to_string(std::lround(v));
}

void saveWindowPosition() {
    const int state = W().WindowState();
    // A minimized window has no useful place, so the earlier saved one stays.
    if (state == win::forms::vbMinimized) return;
    // A normal window at 1500, 750 of 9000 by 6000 twips gives 0,1500,750,9000,6000;
    // frmImaging_Load hands this text to RestoreWindowPosition.
    Settings.WindowPosition = std::to_string(state == win::forms::vbMaximized ? 2 : 0) + "," +
                              twipsText(W().Left()) + "," + twipsText(W().Top()) + "," +
                              twipsText(W().Width()) + "," + twipsText(W().Height());
    win::HKEY key{};
    if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER, kSettingsKey, 0, win::KEY_WRITE, &key) !=
        win::ERROR_SUCCESS)
        return;
    WriteRegString(key, "WindowPosition", Settings.WindowPosition);
    win::RegCloseKey(key);
}

}  // namespace

void frmImaging_Load() {
    // Before the settings: the steps that cannot fail for a missing file.
    const bool early = runLoadStep([] {
        connectHandlers();
        FirstActivationDone = 0;
        W().Menu("mnuRightClickMenus").SetVisible(false);
        FullScreenState.IsFullScreen = 0;
        W().AutoClose = 0;
        showPublishWhenDossanePrinter();
        W().StatusBar->SetHeight(float(kStatusBarPixels) * win::forms::Screen.TwipsPerPixelY());
    });
    if (!early) return;
    if (!LoadSettings(-1)) return;
    // The steps come after LoadSettings because several read Settings. The + turns each lambda
    // without captures into a plain function pointer, giving the list one element type.
    for (void (*step)() : {
             +[] { RestoreWindowPosition(W(), Settings.WindowPosition); },
             +[] { setEmptySlot(); },
             +[] { win::forms::App.SetHelpFile(win::forms::App.Path() + "\\QVIMAGE.HLP"); },
             +[] { sizeScrollBars(); },
             +[] { LocalizeMainWindow(); },
             +[] { readScanner(); },
             +[] { Settings.HasMapi = HasMapiProfile(); },
             +[] {
                 if (Settings.AutoAssociate) ReassertAssociations();
             },
             +[] { W().SetIcon(frmSplash.Icon()); },
             +[] {
                 W().Menu("mnuDocument").SetVisible(false);
                 W().Menu("mnuNewDocument").SetVisible(false);
             },
         })
        if (!runLoadStep(step)) return;
    // The window serves its topic; a second server of the name is refused.
    skipping([] { ConnectDdeHandlers(); });
}

void frmImaging_Activate() {
    if (FirstActivationDone) {
        if (frmProgress.Visible()) skipping([] { frmProgress.ZOrder(); });
        return;
    }
    // Set before the steps: DoEvents below can let another activation in, which must not repeat
    // them, and from now on a Resize also lays out the areas.
    FirstActivationDone = -1;
    skipping([] {
        UpdateMenus();
        EnableDocumentMenus(0);
    });
    skipping([] { ArrangeMainWindow(); });
    skipping([] {
        win::forms::HostedControl& edit = (*W().ImgEdit)(0);
        CallControl(edit, kImgEditSelectionAllowed, win::forms::vbLet, {false});
        edit.SetVisible(true);
    });
    skipping([] {
        LayoutDocumentView(0);
        ArrangeDsqView(0);
    });
    skipping([] { InitInstance(); });
    skipping([] { frmProgress.Load(); });
    skipping([] {
        if (W().DocID.empty()) return;
        // A copy goes to OpenDocument, so DocID stays as it was set.
        std::string path = W().DocID;
        OpenDocument(path, 1, 0, 0, 0, -1);
    });
    skipping([] { UnloadSplash(); });
    skipping([] { win::DragAcceptFiles(W().hWnd(), win::TRUE); });
    skipping([] { win::forms::Load(frmMKP); });
    skipping([] {
        if (!W().ShowScanNew) return;
        win::forms::DoEvents();
        mnuScanNewFile_Click();
    });
    const bool print = W().ShowPrint != 0, send = W().ShowSend != 0;
    if (print) skipping([] { PrintDocument(); });
    if (send) skipping([] { SendDocument(); });
    // With AutoClose, a start asked to print or send ends here, after the commands have returned.
    if ((print || send) && W().AutoClose) {
        skipping([] { win::forms::Unload(W()); });
        return;
    }
    skipping([] { W().SetFocus(); });
}

void frmImaging_Unload(int& Cancel) {
    skipping([] {
        if (AnnotationToolsVisible) HideAnnotationTools();
    });
    if (CurrentDocument > 0) {
        int16_t all = 0, unloadControls = 0, ask = -1, external = -1;
        int16_t cancelled = 0;
        skipping([&] { cancelled = CloseDocument(all, unloadControls, ask, external); });
        // A cancel stops here, with the ODMA registration, the instance and the other forms
        // untouched, so work can go on. If CloseDocument raises an error, cancelled stays 0 and
        // the unload continues.
        if (cancelled) {
            Cancel = -1;
            return;
        }
    }
    skipping([] {
        if (RegisterOdma()) win::ODMUnRegisterApp(OdmaSession());
    });
    skipping([] { EndInstance(); });
    skipping([] { saveWindowPosition(); });
    unloadFormsExcept(&W());
    if (LanguageLibrary) {
        win::FreeLibrary(LanguageLibrary);
        // Cleared after freeing, so that a second unload does not free the library again.
        LanguageLibrary = {};
    }
}

void mnuExit_Click() {
    // Runs frmImaging_Unload, so a cancelled close keeps the window open.
    win::forms::Unload(W());
}

void UnloadAllForms() {
    unloadFormsExcept(nullptr);
}

void ConnectLifeHandlers() {
    // These three must be connected before the window loads: frmImaging_Load connects the other
    // handlers but not these.
    W().Load = [] { frmImaging_Load(); };
    W().Activate = [] { frmImaging_Activate(); };
    W().Unload = [](int& cancel) { frmImaging_Unload(cancel); };
}

}  // namespace qvimage
