// qvimage: the main program. So far it shows the main window with its
// menus, tool bar and status bar in the empty state; documents, scanning
// and the dialogs come with the program's further parts.
#include <forms/loop.h>
#include <forms/runtime.h>
#include <win/combase.h>
#include <win/module.h>

#include <QApplication>

#include "frmImaging.h"
#include "frmImaging_context.h"
#include "frmImaging_layout.h"
#include "frmImaging_menus.h"
#include "frmImaging_status.h"
#include "frmImaging_tabs.h"
#include "frmImaging_texts.h"
#include "frmImaging_toolbar.h"
#include "regseed.h"
#include "settings.h"
#include "workspace/doctable.h"

using namespace qvimage;

namespace {

// Registers the imaging controls' module, as an installer does.
void registerImagingControls() {
    win::HMODULE module = win::LoadLibraryA("ImgCtl");
    if (!module) return;
    auto reg =
        reinterpret_cast<win::HRESULT (*)()>(win::GetProcAddress(module, "DllRegisterServer"));
    if (reg) reg();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    win::CoInitialize(nullptr);
    if (SeedRegistry(SeedFilePath())) registerImagingControls();
    win::forms::App.SetTitle("Quorvane Imaging");

    win::forms::Load(frmImaging);
    ConnectMenuHandlers();
    ConnectLayoutHandlers();
    ConnectTabHandlers();
    ConnectToolbarHandlers();
    ConnectStatusHandlers();
    ConnectContextHandlers();
    win::forms::App.SetHelpFile(win::forms::App.Path() + "\\QVIMAGE.HLP");
    if (!LoadSettings(-1)) return 0;
    DocumentRecord& empty = DocumentTable[0];
    empty.InUse = -1;
    empty.FileType = "TIF";
    empty.ReadOnly = -1;
    empty.DisplayMode = 1;
    empty.FitMode = Settings.FitTo;
    frmImaging.TabStrip->Tabs(1).SetTag("0");
    LocalizeMainWindow();
    RestoreWindowPosition(frmImaging, Settings.WindowPosition);
    frmImaging.Show();
    FirstActivationDone = -1;
    frmImaging_Resize();
    UpdateMenus();
    EnableDocumentMenus(0);
    const int code = win::forms::Run();
    win::CoUninitialize();
    return code;
}
