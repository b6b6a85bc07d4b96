// qvimage: the main program.
#include <forms/loop.h>
#include <forms/runtime.h>
#include <win/combase.h>
#include <win/module.h>

#include <QApplication>
#include <string>
#include <vector>

#include "frmImaging_life.h"
#include "regseed.h"
#include "startup.h"

using namespace qvimage;

namespace {

// Registers the imaging controls' module, as an installer does.
void registerImagingControls() {
    win::HMODULE module = win::LoadLibraryA("ImgCtl");
    // Without the module or its export the program carries on starting up.
    if (!module) return;
    auto reg =
        reinterpret_cast<win::HRESULT (*)()>(win::GetProcAddress(module, "DllRegisterServer"));
    if (reg) reg();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Skips the program's name. With an argc of 0 there is no name to skip, and the list is empty.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    win::forms::App.SetVersionTable({QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_BUILD});
    win::forms::App.SetTitle("Quorvane Imaging");
    win::CoInitialize(nullptr);
    // SeedRegistry is true only when it has just filled an empty root, so the controls are
    // registered in that run and not in later ones.
    if (!win::forms::App.PrevInstance() && SeedRegistry(SeedFilePath())) registerImagingControls();
    ConnectLifeHandlers();
    int code = Main(arguments);
    // A negative code means startup went through and the message loop should run. Zero or more
    // ends the program with that code.
    if (code < 0) code = win::forms::Run();
    win::CoUninitialize();
    return code;
}
