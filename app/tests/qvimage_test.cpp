// The fixture of the main program's tests and their main.
#include "qvimage_test.h"

#include <forms/error.h>
#include <forms/form.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <unistd.h>
#include <win/combase.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "frmImaging_menus.h"
#include "settings.h"
#include "workspace/doctable.h"

namespace qvimagetest {

namespace {
// Drops unhandled errors of the forms runtime while a fixture is alive.
void quietReport(const win::forms::Error&) {}
}  // namespace

// Settings, documents and the main window are globals that outlive a test, so they are put back
// here before the window loads. Slot 0 is marked in use and is the current document. The hook is
// set before Load, so that calls to the controls during loading are recorded too.
QvimageTest::QvimageTest() {
    win::forms::SetUnhandledErrorReporter(quietReport);
    qvimage::Settings = qvimage::SettingsRecord{};
    for (auto& d : qvimage::DocumentTable) d = qvimage::DocumentRecord{};
    qvimage::CurrentDocument = 0;
    qvimage::DocumentTable[0].InUse = -1;
    qvimage::DocumentTable[0].FileType = "TIF";
    qvimage::DocumentTable[0].ReadOnly = -1;
    // The hook captures this fixture, so the destructor has to take it away. A call is put in
    // calls_ before the answer function runs, which can therefore find it there as the last entry.
    qvimage::SetControlCallHook([this](const win::forms::HostedControl& c, win::DISPID id, int kind,
                                       std::span<const win::forms::Variant> args) {
        ControlCall call{c.Name() + "(" + std::to_string(c.Index()) + ")", id, kind, {}};
        for (const auto& a : args) call.args.push_back(a.ToString());
        calls_.push_back(call);
        // Without an answer function the double returns an empty Variant.
        return answer_ ? answer_(call) : win::forms::Variant();
    });
    win::forms::Load(qvimage::frmImaging);
    qvimage::ConnectMenuHandlers();
}

// The forms are unloaded and the waiting messages handled while the hook is still in place. Only
// then is it removed, before calls_ and answer_, which it uses, are destroyed.
QvimageTest::~QvimageTest() {
    for (win::forms::Form* f : win::forms::Forms.List()) win::forms::Unload(*f);
    win::forms::DoEvents();
    qvimage::SetControlCallHook(nullptr);
    win::forms::SetUnhandledErrorReporter(nullptr);
}

void QvimageTest::storeSettings(const std::map<std::string, std::string>& values) {
    win::HKEY key{};
    // RegCreateKeyEx opens the key if it is already there, so a second call in a test adds to the
    // earlier values or replaces those of the same name.
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_CURRENT_USER, qvimage::kSettingsKey, 0, nullptr, 0,
                                   win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              win::ERROR_SUCCESS);
    for (const auto& [name, text] : values)
        win::RegSetValueExA(key, name.c_str(), 0, win::REG_SZ,
                            reinterpret_cast<const win::BYTE*>(text.data()),
                            static_cast<win::DWORD>(text.size()));
    win::RegCloseKey(key);
}

std::string QvimageTest::valueOf(win::HKEY root, const std::string& keyName,
                                 const std::string& name) {
    win::HKEY key{};
    if (win::RegOpenKeyExA(root, keyName.c_str(), 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
        return "<missing>";
    win::DWORD size = 0;
    std::string text = "<missing>";
    // The first query has no buffer and only asks for the size; the second fills a string of that
    // size. A value that exists but is empty gives an empty text, not "<missing>".
    if (win::RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size) ==
        win::ERROR_SUCCESS) {
        text.assign(size, '\0');
        win::RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                              reinterpret_cast<win::BYTE*>(text.data()), &size);
    }
    win::RegCloseKey(key);
    return text;
}

}  // namespace qvimagetest

// One Qt application on the offscreen platform at 15 twips per pixel, and
// the component layer's apartment.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_TWIPS_PER_PIXEL", "15", 0);
    // The desktop's folders (associations, applications, MIME database) of
    // the run's own, so that nothing reaches the user's.
    const std::filesystem::path desktop =
        std::filesystem::temp_directory_path() / ("qv-app-desktop-" + std::to_string(getpid()));
    // The process id in the path keeps test programs that run at the same time apart.
    for (const char* folder : {"data", "config", "system"})
        std::filesystem::create_directories(desktop / folder);
    // The 1 replaces values of the user's session, unlike the two settings above, which give way
    // to the caller's. All are set before QApplication is made.
    setenv("XDG_DATA_HOME", (desktop / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (desktop / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (desktop / "system").c_str(), 1);
    QApplication app(argc, argv);
    win::CoInitialize(nullptr);
    // The result is kept so that the apartment can be closed and the folders removed before
    // returning.
    const int rc = RUN_ALL_TESTS();
    win::CoUninitialize();
    std::filesystem::remove_all(desktop);
    return rc;
}
